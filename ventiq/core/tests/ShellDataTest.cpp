// The data module against the real marlun.so on a fresh site database: start
// and end, login, options, display settings, palette, rights, failure texts,
// the event sink and the login.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "testsupport/database/TestDatabase.h"
#include "ventiq/core/InterfaceConfigurationAction.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/LoginDialog.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/StringTable.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/tests/ForwardingMarlun.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

// Reads the environment at each call; an unset variable gives an empty string. The data module
// takes this directory at construction, and the tests load the language files from it.
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

// Records the messages posted to the thread.
class HubRecorder : public QObject
{
public:
    // An event filter sees an event before the hub itself does. Posted messages arrive when the
    // event loop runs, so a test must process events before it looks into Seen.
    HubRecorder() { VentiqMessage::ThreadHub()->installEventFilter(this); }
    ~HubRecorder() override { VentiqMessage::ThreadHub()->removeEventFilter(this); }
    QList<QPair<int, uint64_t>> Seen;

protected:
    // IsVentiqMessage must come before the cast: it is what tells that the event really is a
    // TVentiqMessageEvent. Returning false lets the event go on to the hub, so recording changes
    // nothing in the delivery.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (VentiqMessage::IsVentiqMessage(e->type()))
            Seen << qMakePair(int(e->type()), static_cast<TVentiqMessageEvent *>(e)->WParam);
        return false;
    }
};

// Stands in for the main window: a real widget, so that a balloon has something to hang on, with a
// Closing flag that makes IsAlive answer false without closing anything.
class Window : public QWidget, public IMainWindowLink
{
public:
    bool Closing = false;
    bool IsAlive() const override { return !Closing; }
    void ChangeMenuStatus(bool) override {}
    QWidget *BalloonAnchor() override { return this; }
};

// One object plays the structure tree, the answer handler and the progress window. Calls go as
// text into one shared list, which also shows their order across the three roles. GetFanAddresses
// leaves no entry; it hands out what the test put into Fans.
struct Recorders : IStructureTree, IFCLAnswerHandler, IStartupProgress
{
    QStringList Calls;
    QList<TFanAddress> Fans;
    void SetAllFansToCommunicationError(int32_t computerID) override { Calls << QStringLiteral("allfans:%1").arg(computerID); }
    QList<TFanAddress> GetFanAddresses() override { return Fans; }
    void ProcessFCLAnswer(const QString &a) override { Calls << "answer:" + a; }
    void SetHighlightScanned(bool on) override { Calls << QStringLiteral("scan:%1").arg(on); }
    void OnInterfaceInitDone(int32_t s, int32_t i, int32_t e) override { Calls << QStringLiteral("205:%1:%2:%3").arg(s).arg(i).arg(e); }
    void OnServerStartupFailed(int32_t s, int32_t e, const QString &m) override
    {
        Calls << QStringLiteral("206:%1:%2:%3").arg(s).arg(e).arg(m);
    }
};
} // namespace

class DataModule : public ::testing::Test
{
protected:
    // The variable must be set before DataModuleCreate, which opens the database. If an ASSERT
    // fails here, GoogleTest skips the test body but still runs TearDown, which therefore has to
    // cope with an empty data pointer.
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        data = std::make_unique<TData>(binDir());
        ASSERT_EQ(data->DataModuleCreate(), TData::CreateResult::Ok);
    }
    // The module goes first because it holds an object of the library. One test also calls this by
    // hand before GoogleTest does, so the steps must bear being run twice.
    void TearDown() override
    {
        data.reset();
        UnloadLanguageLibrary();
        // The library's connection closes once no object is left.
        IruvoMarlun *m = TMarlunLibrary::Instance().CreateObject();
        m->CloseDatabaseConnection();
        m->Release();
    }
    void Login()
    {
        ASSERT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
    }
    // For calls that answer through an out parameter: checks the HRESULT and hands back the value.
    // The check is an EXPECT, so a failed call is reported and the test goes on with whatever v
    // holds, 0 if the call left it alone.
    int32_t Call(const std::function<HRESULT(int32_t &)> &f)
    {
        int32_t v = 0;
        EXPECT_EQ(f(v), S_OK);
        return v;
    }

    // Declared before data, so it is destroyed after it: the directory with the database outlives
    // the module that works in it.
    TestDatabase tdb;
    std::unique_ptr<TData> data;
};

TEST_F(DataModule, StartUpReadsConfigurationsAndEndsCleanly)
{
    // -1 means that no login was tried yet; a refused login sets 0 instead, as OpenUserOutcomes
    // shows. The configuration stays at 3 here, while a login through the dialog puts the chosen
    // one in its place.
    EXPECT_EQ(data->FActiveUserID, -1);
    EXPECT_EQ(data->FActiveConfigurationID, 3);
    ASSERT_EQ(data->ConfigList.size(), 1);
    EXPECT_EQ(data->ConfigList[0].first, QStringLiteral("Konfiguration 1"));
    EXPECT_EQ(data->ConfigList[0].second->FID, 1);
    EXPECT_EQ(data->Branding(), nullptr); // the neutral file of the build is shorter than a block
    ASSERT_NE(Language(), nullptr);
    EXPECT_EQ(Language()->langID(), 9); // the English library of the build
    LogMark log;
    // The end is run by hand so that its log lines can be checked. TearDown destroys the same
    // object afterwards, so the module must bear an end followed by its destruction.
    data->DataModuleDestroy();
    // Nobody logged in: the connection is closed instead of a logout.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Keine zu speichernden Anzeigeeinstellungen"))) << log.Text().toStdString();
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Fehler beim Beenden")));
}

TEST_F(DataModule, OpenUserOutcomes)
{
    // The heading that the boxes for a refused login share. The recorded text starts with the kind
    // of box, here "error: ", and the reason follows after the line break.
    const QString prefix = QStringLiteral("error: Login failed.\r\n");
    {
        MessageMark m;
        EXPECT_FALSE(data->OpenUser(kAdmin, QStringLiteral("wrong"), 1));
        EXPECT_EQ(data->FActiveUserID, 0);
        EXPECT_EQ(m.Boxes(), QStringList{prefix + QStringLiteral("Wrong username/password \r\nor user is locked.")});
    }
    {
        MessageMark m;
        EXPECT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
        EXPECT_GT(data->FActiveUserID, 0);
        EXPECT_TRUE(m.Boxes().isEmpty());
        EXPECT_EQ(data->Fclfehler.size(), 24u); // with FAN_OK
        ASSERT_NE(data->FanDeviceTypes, nullptr);
        EXPECT_EQ(data->FanDeviceTypes->Count(), 2);
    }
    {
        // A locked server refuses even the right password and gives no reason: the box equals the
        // heading alone. Unlocking takes the administrator's password, and both calls must answer
        // 0.
        EXPECT_EQ(Call([&](int32_t &v) { return data->Com()->LockServer(v); }), 0);
        MessageMark m;
        EXPECT_FALSE(data->OpenUser(kAdmin, kAdminPassword, 1));
        EXPECT_EQ(m.Boxes(), QStringList{prefix});
        EXPECT_EQ(Call([&](int32_t &v) { return data->Com()->UnlockServer(kAdminPassword, v); }), 0);
    }
    // The reasons of the other codes.
    struct Code : TForwardingMarlun
    {
        using TForwardingMarlun::TForwardingMarlun;
        // The code that the double answers as the outcome of the login. Calls it does not override
        // go through to the real object, so the rest of OpenUser meets the real library.
        int32_t Result = 0;
        HRESULT LoginUser(const QString &, const QString &, int32_t, int32_t &v) override
        {
            v = Result;
            return S_OK;
        }
        // Does nothing on purpose: the double lives on the stack and the real object behind it is
        // still needed, so a Release by the module must end neither.
        HRESULT Release() override { return S_OK; }
    } code(data->Com());
    // The real pointer is kept because ReplaceCom puts another in its place. It has to go back
    // before the test ends: the double dies with this scope, the module lives on until TearDown.
    IruvoMarlun *real = data->Com();
    data->ReplaceCom(&code);
    const struct
    {
        int32_t result;
        QString box; // empty: none
    } cases[] = {{-3, prefix + QStringLiteral("Start of system failed regardless of correct login")},
                 // The database did not answer: no word of a wrong password.
                 {UserResult::DatabaseError, prefix + QStringLiteral("The database server cannot be reached.\r\nTry again when it is back.")},
                 {-7, prefix + QStringLiteral("Undefined error")},
                 {0, QString()}};
    // In all four cases OpenUser answers false and the user id is 0. They differ in the box: -7
    // has no reason of its own and gets the general text, and 0 refuses without a box.
    for (const auto &c : cases) {
        code.Result = c.result;
        MessageMark m;
        EXPECT_FALSE(data->OpenUser(kAdmin, kAdminPassword, 1)) << c.result;
        EXPECT_EQ(data->FActiveUserID, 0) << c.result;
        EXPECT_EQ(m.Boxes(), c.box.isEmpty() ? QStringList() : QStringList{c.box}) << c.result;
    }
    data->ReplaceCom(real);
}

TEST_F(DataModule, WithoutADatabaseTheStartFailsAndNoLoginWorks)
{
    // SetUp has already connected to the good database. Taking everything down first closes that
    // connection, so the new module has to open its own in the empty directory, which fails.
    TearDown();
    QTemporaryDir empty;
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(empty.path()));
    MessageMark m;
    data = std::make_unique<TData>(binDir());
    EXPECT_EQ(data->DataModuleCreate(), TData::CreateResult::DatabaseFailed);
    EXPECT_EQ(m.Boxes(), QStringList{QStringLiteral("warning: Could not open connection\r\nto database.\r\nThe application will be aborted.")});
    EXPECT_TRUE(data->ConfigList.isEmpty());
    // A second mark, so that the box of the failed start does not count among those of the login.
    MessageMark m2;
    EXPECT_FALSE(data->OpenUser(kAdmin, kAdminPassword, 1));
    EXPECT_EQ(m2.Boxes(), QStringList{QStringLiteral("error: Login failed.\r\nNo connection to database")});
    // The temporary directory disappears at the end of this test, and TearDown runs once more
    // after it. The variable must point to the existing directory again by then.
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
}

TEST_F(DataModule, EveryTextIdOfTheSeedHasAText)
{
    QSqlQuery q(tdb.Open());
    // "union" drops duplicates, so an id that several tables use is looked up once. Rows without a
    // text id come back as null and are skipped below; read as a number, null would be taken for
    // text 0.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select SprachID from RUVO_FCLFEHLER union select sprachid from RUVO_GERAETEATTRIBUTE "
        "union select sprachid from RUVO_GERAETEATTRIBUTGRUPPEN union select sprachid from RUVO_FCLATTRIBUTFIXPAR "
        "union select sprachid from RUVO_FCLFELDZUFELDREGELN")));
    int ids = 0;
    while (q.next()) {
        if (q.value(0).isNull())
            continue;
        ++ids;
        EXPECT_FALSE(StringTable::LoadStr(q.value(0).toInt()).isEmpty()) << q.value(0).toInt();
    }
    // Guards the loop itself: a query without rows would let the test pass without having checked
    // a single text.
    EXPECT_GT(ids, 90);
    LogMark log;
    // An id without a text gives an empty string and a log line, no exception, so a caller has to
    // deal with empty text.
    EXPECT_EQ(StringTable::LoadStr(999999), QString());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Text fehlt in der Stringtabelle"))) << log.Text().toStdString();

    // The failure definitions take the table's texts (the seed stores none).
    Login();
    EXPECT_EQ(data->GetFCLErrorData(QStringLiteral("ERR_TIMEOUT")).Text, QStringLiteral("Timeout"));
}

// Every word that can reach the failure log: the fixed-value names of the
// status attributes of the delivered device types (the simulator's fans
// answer them bit by bit), FAN_OK when none matches, and every status word
// the communication process and the API library answer by themselves (taken
// from their sources, so a new word without a row fails here). Each has its
// row in the error table and a text in English and in German; without a row
// a logged word gets code -1 and the failure list shows "?".
TEST_F(DataModule, EveryWordTheDeliveredFansAndTheCommunicationAnswerHasARowAndTexts)
{
    QSet<QString> words{QStringLiteral("FAN_OK")};
    QSqlQuery q(tdb.Open());
    // Takes the fixed-value names of attributes of type 5 and of those that another attribute
    // names as its alias, whatever their own type. The names are trimmed below because the later
    // lookup needs an exact key.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select distinct p.fclname from RUVO_FCLATTRIBUTFIXPAR p join RUVO_FCLATTRIBUTE a on a.attributid = p.attributid "
        "where a.attributtyp = 5 or a.attributid in (select aliasattributid from RUVO_FCLATTRIBUTE where aliasattributid > 0)")));
    int fixed = 0;
    while (q.next()) {
        words.insert(q.value(0).toString().trimmed());
        ++fixed;
    }
    EXPECT_GE(fixed, 8);
    // The word must end in a letter and stand alone. "ERR_TIMEOUT" matches; "ERR_" does not, since
    // no letter follows, nor does "MY_ERR_TIMEOUT", since an underscore is no word boundary. A
    // word with a digit, such as "ERR_X2", is not found either.
    const QRegularExpression word(QStringLiteral(R"re(\b(ERR|WAR|FAN)_[A-Z_]*[A-Z]\b)re"));
    const QDir source(qEnvironmentVariable("VENTIQ_SOURCE_DIR"));
    for (const char *dir : {"dravik", "marlun/api", "marlun/model", "gemeinsamme_bibliotheken/fcl"}) {
        QDirIterator it(source.filePath(QLatin1String(dir)), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Tests and fuzz targets may use invented words, which need no row in the table.
            if (path.contains(QLatin1String("/tests/")) || path.contains(QLatin1String("/fuzz/")))
                continue;
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            // Only words inside string literals are answers.
            const QRegularExpression literal(QStringLiteral(R"re("([^"\\]|\\.)*")re"));
            for (auto m = literal.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();)
                for (auto w = word.globalMatch(m.next().captured(0)); w.hasNext();)
                    words.insert(w.next().captured(0));
        }
    }
    // Names of attributes are no status words.
    for (const char *notAWord : {"FAN_ADDRESS", "FAN_GROUP", "FAN_NAME"})
        words.remove(QLatin1String(notAWord));
    // Keeps the scan from passing unnoticed with too little: iterating over a directory that does
    // not exist gives no files and no error. The check of fixed above does the same for the query.
    EXPECT_GE(words.size(), 20);

    // Loaded once but not installed yet. Until the loop installs it for a single lookup, texts
    // come from the English library that the start loaded.
    QTranslator german;
    ASSERT_TRUE(german.load(QDir(binDir()).filePath(QStringLiteral("Ventiq.DEU"))));
    Login();
    QStringList faults;
    for (const QString &w : std::as_const(words)) {
        const auto it = data->Fclfehler.find(w);
        if (it == data->Fclfehler.end()) {
            faults << w + QStringLiteral(": no row");
            continue;
        }
        const QString english = data->GetFCLErrorData(w).Text;
        // Besides an empty text, two placeholders count as missing: "?" is what GetFCLErrorData
        // gives for a blank status, and "XXX" what it gives for an ERR_ or WAR_ word without a
        // row.
        if (english.isEmpty() || english == QLatin1String("?") || english == QLatin1String("XXX"))
            faults << w + QStringLiteral(": no English text");
        // Qt asks the translator installed last first, so German wins while it is in place. It is
        // removed right after the lookup, or the next word's English text would come out in
        // German. A German text equal to the English one is counted as missing below.
        QCoreApplication::installTranslator(&german);
        const QString de = StringTable::LoadStr(it->second.FSprachID);
        QCoreApplication::removeTranslator(&german);
        if (de.isEmpty() || de == english)
            faults << w + QStringLiteral(": no German text");
    }
    // The faults are collected and compared once, so one run names them all. The set has no fixed
    // order; sorting keeps the output the same from run to run.
    faults.sort();
    EXPECT_EQ(faults.join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(data->GetFCLErrorData(QStringLiteral("FAN_OK")).Text, QStringLiteral("Fan OK"));
}

TEST_F(DataModule, FailureTextsOfStatusWords)
{
    Login();
    // The expected ids come from the loaded table, so the cases do not depend on its numbering. As
    // the cases have it, a single known word answers with its FSprachID, a list in which one known
    // word remains with that row's FID, and the others with -1.
    const auto timeout = data->Fclfehler.at(QStringLiteral("ERR_TIMEOUT"));
    const auto fanBad = data->Fclfehler.at(QStringLiteral("ERR_FAN_BAD"));
    // How lists are put together: an error of the answer itself displaces the fan's states, so
    // "ERR_FAN_BAD,ERR_TIMEOUT" gives "Timeout". A word without a known prefix is dropped, a
    // repeated word appears once, and two different states are joined with a comma and a space.
    // Blanks around the words do not matter.
    const struct
    {
        const char *status;
        int32_t id;
        QString text;
    } cases[] = {
        {"  ", -1, QStringLiteral("?")},
        {"ERR_TIMEOUT", timeout.FSprachID, QStringLiteral("Timeout")},
        {"ERR_FAN_BAD,ERR_TIMEOUT", -1, QStringLiteral("Timeout")},
        {"ERR_FAN_BAD,UNDEFINED_WORD", fanBad.FID, QStringLiteral("Fan failure")},
        {"ERR_FAN_BAD, ERR_FAN_BAD", -1, QStringLiteral("Fan failure")},
        {"ERR_MOTOR_BLOCKED, ERR_OVERTEMPERATURE", -1, QStringLiteral("Motor blocked, Overtemperature")},
        {"UNDEFINED_WORD", -1, QString()},
        {"ERR_NOT_IN_TABLE", -1, QStringLiteral("XXX")},
        {"WAR_NOT_IN_TABLE", -1, QStringLiteral("XXX")},
    };
    for (const auto &c : cases) {
        const TErrorRec r = data->GetFCLErrorData(QString::fromLatin1(c.status));
        EXPECT_EQ(r.ID, c.id) << c.status;
        EXPECT_EQ(r.Text, c.text) << c.status;
    }
}

// A state the fan reports (one status word or a list of them) has the
// table's text; an error of the answer itself, an unknown word or a plain
// value has none, so the field says "n/a" or shows the value.
TEST_F(DataModule, FanStateTextsAreTheTablesAndNoAnswerError)
{
    Login();
    // One unsuitable entry empties the whole text: "ERR_MOTOR_BLOCKED, ERR_TIMEOUT" gives nothing
    // although the first word has a text, and "FAN_OK, 12" fails on the 12. GetFCLErrorData treats
    // such lists differently and still gives a text.
    const struct
    {
        const char *value;
        QString text;
    } cases[] = {
        {"FAN_OK", QStringLiteral("Fan OK")},
        {"WAR_TEMPERATURE_HIGH, WAR_LINE_VOLTAGE", QStringLiteral("Temperature high, Line voltage")},
        {"ERR_MOTOR_BLOCKED,ERR_OVERTEMPERATURE", QStringLiteral("Motor blocked, Overtemperature")},
        {"ERR_TIMEOUT", QString()},
        {"ERR_NO_PERMISSION", QString()},
        {"ERR_MOTOR_BLOCKED, ERR_TIMEOUT", QString()},
        {"ERR_NOT_IN_TABLE", QString()},
        {"FAN_OK, 12", QString()},
        {"1234", QString()},
        {"", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(data->FanStateText(QString::fromLatin1(c.value)), c.text) << c.value;
}

TEST_F(DataModule, PaletteSkipsEmptyColorsButCountsThem)
{
    Login();
    // The stored colours must go first, since a colour's place in the list decides its percentage.
    EXPECT_EQ(Call([&](int32_t &v) { return data->Com()->DeleteColors(v); }), 0);
    // Each place stands for ten percent, from 0 to 50. The empty entry at 20 and the unreadable
    // "blue" at 40 are left out but keep their places, so 0, 10, 30 and 50 remain.
    const QStringList colors = {"$00000000", "$00DFDF00", "", "$00B8A000", "blue", "$008A7000"};
    for (const QString &c : colors)
        Call([&](int32_t &v) { return data->Com()->InsertColor(c, v); });
    LogMark log;
    data->LoadFanPWMColors();
    QList<int> percents;
    for (uint32_t i = 0; i < data->PWMColors.Count(); ++i)
        percents << data->PWMColors.GetPWMColor(i)->PercentNum();
    EXPECT_EQ(percents, (QList<int>{0, 10, 30, 50}));
    // The index counts the colours that were kept, not the places: index 2 is the entry for 30
    // percent, the fourth one inserted.
    EXPECT_EQ(data->PWMColors.GetPWMColor(2)->ColorABGR(), QStringLiteral("$00B8A000"));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Ungültiger Farbwert: blue"))) << log.Text().toStdString();
}

TEST_F(DataModule, LoadTimeIsStoredScaledAtTheEnd)
{
    // The counter is stored times 1.2 as a whole number: 5 becomes 6, and 1002 gives 1202.4,
    // stored as 1202.
    for (auto [counter, stored] : {std::pair{1000, 1200}, {1002, 1202}, {0, 0}, {5, 6}})
        EXPECT_EQ(TData::ScaledLoadTime(counter), stored) << counter;
    Login();
    data->ConnectWaitCounter = 1002;
    // Destroying the module is what stores the load time; nothing in this test saves it
    // explicitly.
    data.reset();
    IruvoMarlun *m = TMarlunLibrary::Instance().CreateObject();
    // The new object needs a connection and a login of its own before it can read the user's
    // value. The two results are not checked here; a failure would show in the load time below.
    int32_t r = 0;
    m->InitDatabaseConnection(1, r);
    m->LoginUser(kAdmin, kAdminPassword, 1, r);
    int32_t loadTime = 0;
    EXPECT_EQ(m->GetLoadTime(loadTime), S_OK);
    EXPECT_EQ(loadTime, 1202);
    // Log out and release before the test ends, because TearDown can close the library's
    // connection once no object is left.
    m->LogoutUser(r);
    m->Release();
}

// A user without stored display settings gets the API library's defaults,
// and the program reads them in its own colour order: failures red,
// warnings orange, no communication yellow.
TEST_F(DataModule, DefaultDisplayColorsKeepTheirMeaning)
{
    Login();
    data->LoadOptionen();
    const TGraphicsDataColors &c = data->DisplayProperties()->Colors();
    // Stored colours have red in the lowest byte, the program's 32-bit values have it above green
    // and blue with a full alpha byte on top. So "$000000FF" becomes 0xFFFF0000, which is red in
    // both. Mixing up the two orders would turn failures blue.
    EXPECT_EQ(c.FanColorFailure32, 0xFFFF0000u);
    EXPECT_EQ(c.FanColorWarning32, 0xFFFF8000u);
    EXPECT_EQ(c.FanColorNoCom32, 0xFFFFFF00u);
    // Blue comes from the library's defaults. The program's own fallback for an empty stored value
    // is another colour, "$0000FF00", as the next test shows.
    EXPECT_EQ(c.FanColorOK32, 0xFF0000FFu);
}

TEST_F(DataModule, DisplaySettingsFromStoredValues)
{
    Login();
    DisplaySettingsEntry s;
    // The whole entry is read first and then changed in part, because WriteDisplaySettings takes a
    // complete one. The fields not named below keep the values they had.
    ASSERT_EQ(data->Com()->ReadDisplaySettings(s), S_OK);
    s.Zoom1 = 99;
    s.Zoom2 = 3001;
    s.Zoom3 = 100;
    s.Zoom4 = 3000;
    s.Textpos = 5;
    s.fancolor = QString();
    s.fancolorerror = QStringLiteral("blue");
    s.fancolorwarning = QStringLiteral("clRed");
    s.locktime = -1;
    s.BalloonTime = 3;
    s.FanOkMap = QStringLiteral("no_ok.bmp");
    s.FanWarningBitmap = QStringLiteral("no_warning.bmp");
    s.FanStoerungMap = QStringLiteral("no_failure.bmp");
    s.FanAusfallMap = QStringLiteral("no_nocom.bmp");
    s.FanUnknownMap = QStringLiteral("no_unknown.bmp");
    s.FanScanningBitmap = QStringLiteral("no_scanning.bmp");
    s.backgroundimagefile = QStringLiteral("no_background.jpg");
    int32_t w = 0;
    ASSERT_EQ(data->Com()->WriteDisplaySettings(s, w), S_OK);

    LogMark log;
    MessageMark m;
    data->LoadOptionen();
    TGraphicsData &g = *data->DisplayProperties();
    // Zoom levels from 100 to 3000 are valid, both ends included. 99 and 3001 lie just outside and
    // fall back to the default of their own level, 250 for the first and 500 for the second; 100
    // and 3000 stay.
    EXPECT_EQ(g.ZoomLevel1, 250);
    EXPECT_EQ(g.ZoomLevel2, 500);
    EXPECT_EQ(g.ZoomLevel3, 100);
    EXPECT_EQ(g.ZoomLevel4, 3000);
    EXPECT_EQ(g.Colors().TextPosition, tpBelowIcon);
    EXPECT_EQ(log.Count(QStringLiteral("Unbekannte Textposition: 5")), 1);
    // An empty colour takes the default without a log line, an unreadable one such as "blue" takes
    // it with one. A colour name like "clRed" is understood and kept.
    EXPECT_EQ(g.Colors().FanColorOK, QStringLiteral("$0000FF00"));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Ventilator OK")));
    EXPECT_EQ(g.Colors().FanColorFailure, QStringLiteral("$000000FF"));
    EXPECT_EQ(log.Count(QStringLiteral("Ungültiger Farbwert für Ventilatorfehler: ")), 1);
    EXPECT_EQ(g.Colors().FanColorWarning32, 0xFFFF0000u);
    // A negative lock time falls back to 15 minutes, kept in seconds as well: 15 × 60 = 900. The
    // balloon time is stored in seconds and held in milliseconds, so 3 becomes 3000.
    EXPECT_EQ(g.LockScreenTime, 15);
    EXPECT_EQ(g.LockScreenTimeSec, 900);
    EXPECT_EQ(g.TooltipTime, 3000);
    // Missing icons: the built-in ones (32 × 33) and one box naming all six.
    EXPECT_EQ(g.Bitmaps().FanOKBitmap.size(), QSize(32, 33));
    EXPECT_EQ(g.Bitmaps().GetFanStatusBitmapRect(3, false), g.Bitmaps().FanUnknownBitmapRect);
    ASSERT_EQ(m.Boxes().size(), 2);
    EXPECT_EQ(m.Boxes()[0], QStringLiteral("error: The following file(s) could not be loaded:\r\nno_ok.bmp\r\nno_warning.bmp"
                                           "\r\nno_failure.bmp\r\nno_nocom.bmp\r\nno_unknown.bmp\r\nno_scanning.bmp"));
    EXPECT_EQ(m.Boxes()[1], QStringLiteral("error: File no_background.jpg could not be found."));

    // Status colours.
    LogMark colorLog;
    // The pair (9, true) gives the warning colour until SetShowScanned(true) is called, and the
    // scanning colour from then on. An unknown state such as 7 gets the colour for "not
    // initialised" and a log line.
    EXPECT_EQ(g.Colors().GetFanStatusColor(9, true), g.Colors().FanColorWarning32);
    g.SetShowScanned(true);
    EXPECT_EQ(g.Colors().GetFanStatusColor(9, true), g.Colors().FanColorScanning32);
    EXPECT_EQ(g.Colors().GetFanStatusColor(2, false), g.Colors().FanColorWarning32);
    EXPECT_EQ(g.Colors().GetFanStatusColor(7, false), g.Colors().FanColorNotInit32);
    EXPECT_EQ(colorLog.Count(QStringLiteral("Unbekannter Ventilatorzustand: 7")), 1);
    g.SetZoomLevel2(500);
    g.SetZoomLevel3(800);
    g.SetZoomLevel4(1000);
    // Levels 2, 3 and 4 are the thresholds for the font size, and a zoom equal to a level already
    // counts as reached: 499 gives 0, meaning no text size, while 500 gives 6.
    for (auto [zoom, size] : {std::pair{499, 0}, {500, 6}, {800, 8}, {1000, 10}})
        EXPECT_EQ(g.GetFontSizeForZoomLevel(uint16_t(zoom)), size) << zoom;

    // What the writers changed is written back at the end.
    data.reset();
    IruvoMarlun *api = TMarlunLibrary::Instance().CreateObject();
    int32_t r = 0;
    api->InitDatabaseConnection(1, r);
    api->LoginUser(kAdmin, kAdminPassword, 1, r);
    DisplaySettingsEntry back;
    ASSERT_EQ(api->ReadDisplaySettings(back), S_OK);
    EXPECT_EQ(back.ShowScanning, 1);
    EXPECT_EQ(back.Zoom2, 500);
    // The corrections made while loading are stored too: zoom 99 comes back as 250 and text
    // position 5 as 1, which is below the icon. The colour name "clRed" survives as it was
    // written.
    EXPECT_EQ(back.Zoom1, 250);
    EXPECT_EQ(back.Textpos, 1);
    EXPECT_EQ(back.fancolorwarning, QStringLiteral("clRed"));
    api->LogoutUser(r);
    api->Release();
}

TEST_F(DataModule, NothingChangedNothingWritten)
{
    Login();
    // Text below the icon and black text, as a reload starts from: a second
    // load of the same values changes nothing.
    DisplaySettingsEntry s;
    ASSERT_EQ(data->Com()->ReadDisplaySettings(s), S_OK);
    s.Textpos = 1;
    s.Fontcolor = QStringLiteral("clBlack");
    int32_t w = 0;
    ASSERT_EQ(data->Com()->WriteDisplaySettings(s, w), S_OK);
    data->LoadOptionen();
    data->LoadOptionen();
    LogMark log;
    data->DisplayProperties()->SaveData(data->Com());
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Keine zu speichernden Anzeigeeinstellungen"))) << log.Text().toStdString();
    // A change of one through the setter is enough for the next SaveData to write. The mark before
    // it covers the save without changes, log2 the save after it.
    data->DisplayProperties()->SetFanBoxWidth(data->DisplayProperties()->FanBoxWidth + 1);
    LogMark log2;
    data->DisplayProperties()->SaveData(data->Com());
    EXPECT_TRUE(log2.Text().contains(QStringLiteral("Anzeigeeinstellungen gespeichert")));
}

TEST_F(DataModule, RightsOfSeedGroupsAndReLogin)
{
    Login();
    // The rights belong to the user who is logged in, so they have to be loaded again after each
    // OpenUser.
    data->Authorization.LoadPermissions(1);
    EXPECT_TRUE(data->Authorization.HasWritePermission(4010));
    EXPECT_TRUE(data->Authorization.HasReadPermission(3004));
    EXPECT_FALSE(data->Authorization.HasWritePermission(3004));
    EXPECT_FALSE(data->Authorization.HasWritePermission(5));

    const int32_t user = Call([&](int32_t &v) {
        // Created in the administrator's session. The answer is the id of the new user and must be
        // positive; the OpenUser that follows replaces the administrator without a separate
        // logout.
        return data->Com()->InsertUser(1, QStringLiteral("bediener"), QStringLiteral("Bed-1234"), QStringLiteral("Bediener"), 3, 1, v);
    });
    ASSERT_GT(user, 0);
    ASSERT_TRUE(data->OpenUser(QStringLiteral("bediener"), QStringLiteral("Bed-1234"), 1));
    data->Authorization.LoadPermissions(1);
    EXPECT_TRUE(data->Authorization.HasReadPermission(1000));
    EXPECT_FALSE(data->Authorization.HasWritePermission(1000));
    EXPECT_TRUE(data->Authorization.HasWritePermission(4010));
    // The administrator could read 3004. That this user has no right to it at all shows that
    // nothing is left over from the first login.
    EXPECT_FALSE(data->Authorization.HasPermission(3004));

    // A re-login whose rights cannot be read clears every entry, also those
    // the failing call did not reach.
    struct FailingRights : TForwardingMarlun
    {
        using TForwardingMarlun::TForwardingMarlun;
        int calls = 0;
        HRESULT GetUserAuthorisation(int32_t id, QString &v) override
        {
            // The third request fails: two entries have been read by then and the later ones have
            // not been asked for. Both groups must end up without rights, or the previous user's
            // rights would live on in the unread entries.
            return ++calls == 3 ? MarlunResult::Unexpected : Real->GetUserAuthorisation(id, v);
        }
    } failing(data->Com());
    data->Authorization.SetComserverInstance(&failing);
    EXPECT_THROW(data->Authorization.LoadPermissions(1), EOleException);
    for (int i = 0; i < data->Authorization.Count(); ++i) {
        EXPECT_FALSE(data->Authorization.GetAuthorizationEntry(i)->Read);
        EXPECT_FALSE(data->Authorization.GetAuthorizationEntry(i)->Write);
    }
    // The double is a local object, and the module lives longer than this test. The list of rights
    // must have the real object back before the scope ends.
    data->Authorization.SetComserverInstance(data->Com());
}

namespace {
// Device types of our own choosing; a failure at a chosen index.
struct ProfileDouble : TForwardingMarlun
{
    using TForwardingMarlun::TForwardingMarlun;
    QList<DeviceTypeEntry> Types;
    // The requested indexes start at 1, so 0 means that no request fails.
    int FailAt = 0;
    HRESULT GetDeviceTypeCount(int32_t &v) override
    {
        v = int32_t(Types.size());
        return S_OK;
    }
    HRESULT GetDeviceType(int32_t i, DeviceTypeEntry &v) override
    {
        if (i == FailAt)
            return MarlunResult::Unexpected;
        // Turns the index, which starts at 1, into a place in the list. An index outside the list
        // gives an empty entry, not an error.
        v = Types.value(i - 1);
        return S_OK;
    }
};
DeviceTypeEntry type(int id, const char *name, int stack, int device, int min, int max)
{
    DeviceTypeEntry e;
    e.ID = id;
    e.DeviceTypeName = QString::fromLatin1(name);
    e.stackID = stack;
    e.stackIDdeviceID = device;
    e.MinProtocolID = min;
    e.MaxProtocolID = max;
    return e;
}
} // namespace

TEST_F(DataModule, ConfigurationsAndDeviceTypeNames)
{
    struct Configs : TForwardingMarlun
    {
        using TForwardingMarlun::TForwardingMarlun;
        int Count = 0;
        bool FailCount = false;
        int Calls = 0;
        HRESULT GetConfigurationCount(int32_t &v) override
        {
            // The count is set even when the call reports a failure. That lets the test tell the
            // two cases apart: a count of 0 that is valid, and one that must not be believed.
            v = Count;
            return FailCount ? MarlunResult::Unexpected : S_OK;
        }
        HRESULT Configuration(int32_t i, ConfigurationEntry &v) override
        {
            ++Calls;
            return Real->Configuration(i, v);
        }
        HRESULT Release() override { return S_OK; }
    } configs(data->Com());
    IruvoMarlun *real = data->Com();
    data->ReplaceCom(&configs);
    // The start left one configuration in the list. Finding it empty now shows that loading
    // replaces the list and does not add to it, and that a count of 0 reads no entry.
    data->LoadConfigurations();
    EXPECT_TRUE(data->ConfigList.isEmpty());
    EXPECT_EQ(configs.Calls, 0);
    // A failing count: the notice once per process, one entry read anyway.
    configs.FailCount = true;
    MessageMark m;
    data->LoadConfigurations();
    data->LoadConfigurations();
    // The notice appears once per process, so no other test in the same run may provoke it
    // earlier. The two loads read one entry each, which makes two calls, and the list still holds
    // one because the second load replaces the first.
    EXPECT_EQ(m.Boxes(), QStringList{QStringLiteral("error: Some important application module does not react anymore.\r\n"
                                                    "Quit the application and restart it.")});
    EXPECT_EQ(data->ConfigList.size(), 1);
    EXPECT_EQ(configs.Calls, 2);
    data->ReplaceCom(real);

    Login();
    data->LoadFanDeviceTypes();
    // Two stored types and, in front of them, an entry with id 0 for fans without a type.
    ASSERT_EQ(data->FanTypeList.size(), 3);
    EXPECT_EQ(data->FanTypeList[0], qMakePair(QStringLiteral("keine Gerätekennung"), 0));
    EXPECT_EQ(data->FanTypeList[2], qMakePair(QStringLiteral("MODBUS Ventilator"), 2));
    // The names stay as stored; the interface shows them in its language:
    // English through the English catalogue, German as they are.
    const QString base = QDir(binDir()).filePath(QStringLiteral("Ventiq"));
    // The language library is chosen by number, and the base path has no extension: the loader
    // picks the file that belongs to the language. A name without a translation, such as "Own
    // type", comes back unchanged.
    ASSERT_TRUE(LoadLanguageLibrary(9, base));
    EXPECT_EQ(DeviceTypeText(data->FanTypeList[0].first), QStringLiteral("no device type"));
    EXPECT_EQ(DeviceTypeText(data->FanTypeList[1].first), QStringLiteral("ruvoBUS V3 fan"));
    EXPECT_EQ(DeviceTypeText(data->FanTypeList[2].first), QStringLiteral("MODBUS fan"));
    EXPECT_EQ(DeviceTypeText(QStringLiteral("Own type")), QStringLiteral("Own type"));
    ASSERT_TRUE(LoadLanguageLibrary(1031, base));
    EXPECT_EQ(DeviceTypeText(data->FanTypeList[2].first), QStringLiteral("MODBUS Ventilator"));
    // TearDown unloads the library again, so unloading must be harmless when none is loaded.
    UnloadLanguageLibrary();
}

// The fan hint belongs to the main window: when another window comes to the
// front (the parameter editor a double click opens) it goes instead of lying
// over that window's title bar.
TEST_F(DataModule, TheHintGoesWhenAnotherWindowComesToTheFront)
{
    Window window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    data->SetMainWindowLink(&window);
    // The hint is given 60000, far longer than the 5000 the test waits below. If it disappears in
    // that time, the change of window has ended it and not its own timer.
    data->ShowBalloon(QPoint(10, 10), QStringLiteral("Fan 1"), QStringLiteral("phys. Adr.: 1"), false, 60000);
    EXPECT_TRUE(data->BalloonVisible());
    QWidget editor;
    editor.resize(300, 200);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !data->BalloonVisible(); }, 5000));
    // Back in the main window, a new hint shows as before.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    data->ShowBalloon(QPoint(10, 10), QStringLiteral("Fan 1"), QStringLiteral("phys. Adr.: 1"), false, 60000);
    EXPECT_TRUE(data->BalloonVisible());
    data->CancelHint();
    // The window is destroyed at the end of this test, before the module. The link must be cleared
    // first, or the module would keep a pointer to a dead widget.
    data->SetMainWindowLink(nullptr);
}

TEST_F(DataModule, DeviceProfiles)
{
    Login();
    TFanProfileList real(data->Com());
    EXPECT_EQ(real.Count(), 2);
    EXPECT_EQ(real.GetDeviceType(2), QStringLiteral("MODBUS Ventilator"));

    ProfileDouble d(data->Com());
    // Each type has a stack, a device number and a protocol range. (2, 50) finds "Outside" by its
    // device number although 50 is not in the range 1 to 9, and (2, 5) finds it by the range. (2,
    // 61) meets neither, so the name is empty.
    d.Types = {type(1, "Range", 1, 99, 10, 20), type(2, "Exact", 1, 15, 0, 0), type(3, "Outside", 2, 50, 1, 9),
               type(4, "Fourth", 2, 60, 0, 0)};
    TFanProfileList list(&d);
    EXPECT_EQ(list.GetDeviceType(1, 15), QStringLiteral("Range")); // an earlier range wins
    EXPECT_EQ(list.GetDeviceType(2, 50), QStringLiteral("Outside"));
    EXPECT_EQ(list.GetDeviceType(2, 5), QStringLiteral("Outside"));
    EXPECT_EQ(list.GetDeviceType(2, 61), QString());
    EXPECT_EQ(list.GetDeviceTypeEntry(4)->StackIDdeviceID, 60);
    EXPECT_EQ(list.GetDeviceTypeEntry(9), nullptr);

    // Reading the third type fails while the list is being built. The constructor does not throw:
    // it keeps the two entries it has and logs the failure once.
    d.FailAt = 3;
    LogMark log;
    TFanProfileList partial(&d);
    EXPECT_EQ(partial.Count(), 2);
    EXPECT_EQ(log.Count(QStringLiteral("Liste der Geräteprofile erstellen")), 1) << log.Text().toStdString();
}

TEST_F(DataModule, EventSink)
{
    Login();
    Window window;
    window.resize(400, 300);
    window.show();
    data->SetMainWindowLink(&window);
    Recorders rec;
    data->ComputerList = {{QStringLiteral("10.0.0.7"), 4}};
    TruvoMarlunEvents *sink = data->EventSink();
    HubRecorder hub;

    // 201: nothing without the answer handler or while the window closes.
    EXPECT_EQ(sink->OnFCLQueryResultAvailable(), S_OK);
    data->FCLAnswerHandler = &rec;
    window.Closing = true;
    EXPECT_EQ(sink->OnFCLQueryResultAvailable(), S_OK);
    EXPECT_TRUE(rec.Calls.isEmpty());
    EXPECT_FALSE(data->MustUpdateDisplay);
    window.Closing = false;
    // A failing fetch: E_FAIL and the flag as it was.
    struct FailingAnswer : TForwardingMarlun
    {
        using TForwardingMarlun::TForwardingMarlun;
        HRESULT GetNextFCLAnswer(QString &) override { return MarlunResult::Unexpected; }
        HRESULT Release() override { return S_OK; }
    } failing(data->Com());
    IruvoMarlun *real = data->Com();
    data->ReplaceCom(&failing);
    // The event reports the failure to the library and leaves MustUpdateDisplay alone, since no
    // answer arrived that could change the display.
    EXPECT_EQ(sink->OnFCLQueryResultAvailable(), TruvoMarlunEvents::E_FAIL_);
    EXPECT_FALSE(data->MustUpdateDisplay);
    data->ReplaceCom(real);

    // 205, 206: only with the progress window.
    EXPECT_EQ(sink->OnInterfaceInitDone(1, 2, 0), S_OK);
    EXPECT_EQ(sink->OnServerStartupFailed(1, 312, QStringLiteral("gone")), S_OK);
    EXPECT_TRUE(rec.Calls.isEmpty());
    data->ProgressWindow = &rec;
    sink->OnInterfaceInitDone(1, 2, 0);
    sink->OnServerStartupFailed(1, 312, QStringLiteral("gone"));
    EXPECT_EQ(rec.Calls, (QStringList{"205:1:2:0", "206:1:312:gone"}));
    rec.Calls.clear();

    // 208: balloon, fans, flags and a refresh.
    data->TreeStruktur = &rec;
    // Computer 4 is in the list, so its address appears; connection type 3 has no name and leaves
    // its line empty, unlike type 1 below. The tree is told to mark that computer's fans as
    // unreachable, and both flags ask for a redraw.
    EXPECT_EQ(sink->OnConnectionLost(4, 3), S_OK);
    EXPECT_TRUE(data->BalloonVisible());
    EXPECT_EQ(data->BalloonText(), QStringLiteral("Connection lost\r\nComputer address: 10.0.0.7\r\nType of connection: \r\n"
                                                 "To connect again: log in anew as any user (File > Lock/New login), or quit and start Ventiq."));
    EXPECT_EQ(rec.Calls, QStringList{"allfans:4"});
    EXPECT_TRUE(data->MustUpdateFanblocks && data->MustUpdateDisplay);
    // 209 with an unknown computer.
    sink->OnConnectionReestablished(9, 1);
    EXPECT_EQ(data->BalloonText(), QStringLiteral("Connection reestablished\r\nComputer address: \r\nType of connection: Control connection"));
    data->CancelHint();
    EXPECT_FALSE(data->BalloonVisible());

    // 218: the status as word parameter; 211 calls the wizard's handler.
    sink->OnUSBChanged(0);
    // The status travels as an unsigned 32-bit value in a 64-bit parameter: -3 arrives as
    // 0xFFFFFFFD, without ones in the upper half. A receiver has to cast back to 32 bits to see
    // the sign.
    sink->OnUSBChanged(-3);
    int discoveries = 0;
    data->FOnDiscoveryEnd = [&] { ++discoveries; };
    sink->OnDeviceDiscoveryCompleted(5);
    EXPECT_EQ(discoveries, 1);
    // The messages were posted, not sent, so the recorder sees them once the event loop has run.
    // The discovery handler is called directly, which is why its counter could be checked before
    // this.
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub.Seen.contains(qMakePair(int(VentiqMessage::wm_refreshdisplay), uint64_t(0))));
    EXPECT_TRUE(hub.Seen.contains(qMakePair(int(VentiqMessage::wm_relayboxstatus), uint64_t(0))));
    EXPECT_TRUE(hub.Seen.contains(qMakePair(int(VentiqMessage::wm_relayboxstatus), uint64_t(0xFFFFFFFDu))));

    // 212 to 215: the steps of an open configuration dialog.
    EXPECT_EQ(sink->OnBluetoothPairingFinished(17), S_OK); // no dialog: nothing
    // The sink is not given the dialog; it finds the open one by itself. Without one, the event
    // above answers S_OK and does nothing. The QPointer becomes null when the dialog has been
    // deleted, which the wait after close() relies on.
    QPointer<Tf_InterfaceConfigurationAction> dlg = new Tf_InterfaceConfigurationAction(nullptr, nullptr, 60000, QString());
    for (int step = 1; step <= 4; ++step)
        dlg->AddAction(step, QStringLiteral("step %1").arg(step));
    // Each of the four events settles one line of the dialog, in the order of the steps. Code 0
    // means success, 17 has a text of its own, and 99 is shown with its number as an unknown
    // failure.
    sink->OnBluetoothPairingFinished(17);
    sink->OnConfigurationFinished(0);
    sink->OnAdapterRenamingFinished(99);
    sink->OnTemporaryConnectionCreated(7, 0);
    EXPECT_EQ(dlg->LineStatus(0), sFailure);
    EXPECT_EQ(dlg->LineStatusText(0), QStringLiteral("Authentication failure"));
    EXPECT_EQ(dlg->LineStatus(1), sOK);
    EXPECT_EQ(dlg->LineStatusText(1), QStringLiteral("Success"));
    EXPECT_EQ(dlg->LineStatusText(2), QStringLiteral("Unknown failure. Code: 99"));
    EXPECT_EQ(dlg->LineStatus(3), sOK);
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 5000));
    // The recorder and the window are local objects, while the module lives until TearDown. It
    // must let go of them all before the test ends.
    data->TreeStruktur = nullptr;
    data->ProgressWindow = nullptr;
    data->FCLAnswerHandler = nullptr;
    data->SetMainWindowLink(nullptr);
}

TEST_F(DataModule, QueriesForOpcWhenTheConnectionIsReady)
{
    Login();
    Recorders rec;
    rec.Fans = {{3, QStringLiteral("17")}};
    data->TreeStruktur = &rec;
    TruvoMarlunEvents *sink = data->EventSink();
    {
        LogMark log;
        EXPECT_EQ(sink->OnFCLConnectionReady(), S_OK);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("OnFCLConnectionReady")));
        EXPECT_FALSE(log.Text().contains(QStringLiteral("OPC Ventilatordaten werden abgefragt")));
    }
    // This change of the remote settings is what makes the same event start the queries: the block
    // above sent nothing, the one below does.
    ASSERT_EQ(Call([&](int32_t &v) { return data->Com()->ChangeRemoteSettings(1, 0, 4840, 0, 0, 80, 10, v); }), 0);
    // The communication is not started: the first line fails and the event reports it.
    struct Lines : TForwardingMarlun
    {
        using TForwardingMarlun::TForwardingMarlun;
        QStringList Sent;
        HRESULT SendFCLCommand(int32_t i, const QString &l) override
        {
            // Noted before it is passed on, so that a line whose sending fails is still in the
            // list.
            Sent << QStringLiteral("%1 %2").arg(i).arg(l);
            return Real->SendFCLCommand(i, l);
        }
        HRESULT Release() override { return S_OK; }
    } lines(data->Com());
    IruvoMarlun *real = data->Com();
    data->ReplaceCom(&lines);
    {
        LogMark log;
        EXPECT_EQ(sink->OnFCLConnectionReady(), TruvoMarlunEvents::E_FAIL_);
        EXPECT_TRUE(log.Text().contains(QStringLiteral("OPC Ventilatordaten werden abgefragt")));
        // Computer 3 with fan 17 becomes "GET(3:17, MAX_SPEED);", sent to computer 3. The list
        // holds one line because the first failure ends the queries.
        EXPECT_EQ(lines.Sent, QStringList{"3 GET(3:17, MAX_SPEED);"});
    }
    rec.Fans.clear();
    lines.Sent.clear();
    // The communication is still not running, but without fans there is no line that could fail,
    // so the event succeeds.
    EXPECT_EQ(sink->OnFCLConnectionReady(), S_OK);
    EXPECT_TRUE(lines.Sent.isEmpty());
    data->ReplaceCom(real);
    data->TreeStruktur = nullptr;
}

TEST_F(DataModule, LoginReachesTheMainWindow)
{
    TFrm_LogIn login(data.get(), nullptr, false);
    login.Init();
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    EXPECT_EQ(login.cb_Config->currentText(), QStringLiteral("Konfiguration 1"));
    // The field may already hold a name after Init, and keyClicks adds to the text that is there.
    login.e_User->clear();
    QTest::keyClicks(login.e_User, kAdmin);
    QTest::keyClicks(login.e_Passwort, QStringLiteral("falsch"));
    {
        MessageMark m;
        QTest::mouseClick(login.b_anmeld, Qt::LeftButton);
        EXPECT_EQ(m.Boxes().size(), 1);
        EXPECT_TRUE(login.isVisible());
        // A refused login empties the password and leaves the dialog open with the user name in
        // place. The second attempt relies on this, since it types the right password alone.
        EXPECT_TRUE(login.e_Passwort->text().isEmpty());
    }
    QTest::keyClicks(login.e_Passwort, kAdminPassword);
    QTest::mouseClick(login.b_anmeld, Qt::LeftButton);
    EXPECT_EQ(login.FLoginResult, 1);
    // The dialog passes on the id of the configuration shown in its list, 1, which replaces the
    // value 3 from the start.
    EXPECT_EQ(data->FActiveConfigurationID, 1);
    EXPECT_EQ(data->FActiveUserName, kAdmin);
    EXPECT_TRUE(data->Authorization.HasWritePermission(4010));

    Tf_Struktur window(data.get());
    // Stopped at once so that the timer's periodic work cannot run during the checks.
    window.t_SystemTimer->stop();
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Ventiq Version ")));
    // The constructor enters the window as the module's link, with no call from outside. The
    // window is a local object and so is gone before TearDown destroys the module.
    EXPECT_EQ(data->MainWindowLink(), &window);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
