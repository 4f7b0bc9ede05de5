// The time switch and its dialogs on the real stack (harness of
// testsupport/ventiq): the program core logged in on a fixture database,
// the real marlun.so and dravik, a simulated Modbus fan (1:1) and a
// simulated ruvoBUS V3 fan (5:1/1) in zone "Halle", the relay box through
// its driver double (label timeswitch).

#include "testsupport/ventiq/VentiqHarness.h"

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/tests/ForwardingMarlun.h"
#include "ventiq/timeswitch/RelaySettingsForm.h"
#include "ventiq/timeswitch/RelaySettingsTimerForm.h"
#include "ventiq/timeswitch/TimeManipulationForm.h"
#include "ventiq/timeswitch/TimePicker.h"
#include "ventiq/timeswitch/TimeSwitchDlg.h"
#include "ventiq/timeswitch/TimeSwitchWindows.h"
#include "ventiq/timeswitch/UpSchaltuhr.h"
#include "ventiq/timeswitch/UpTimerStatus.h"
#include "ventiq/timeswitch/WeekGrid.h"

#include <QCheckBox>
#include <QPointer>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QDateEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTreeView>

#include <dlfcn.h>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
QString bin(const QString &name) { return qEnvironmentVariable("VENTIQ_BIN_DIR") + QLatin1Char('/') + name; }

QDateTime gNow;

QStringList sqlRows(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("check"));
    const QStringList rows = SqlRows(c, sql);
    c.close();
    return rows;
}

// Lines of the whole log that contain a word (shown with a failure).
std::string logLines(const QString &word)
{
    QFile f(LogMark::path());
    f.open(QIODevice::ReadOnly);
    QStringList out;
    for (const QString &l : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')))
        if (l.contains(word))
            out << l;
    return out.mid(std::max(0, int(out.size()) - 30)).join(QLatin1Char('\n')).toStdString();
}

// Monday 2026-12-21 at h:m.
QDateTime monday(int h, int m, int s = 0) { return QDateTime(QDate(2026, 12, 21), QTime(h, m, s)); }

// The relay box's driver double, loaded by marlun.so from its setting.
struct RelayDouble
{
    void *lib = nullptr;
    template <class F>
    F fn(const char *name) { return reinterpret_cast<F>(dlsym(lib, name)); }
    void open() { lib = dlopen(QFile::encodeName(bin(QStringLiteral("relaydouble.so"))).constData(), RTLD_NOW | RTLD_LOCAL); }
    uint8_t relays() { return fn<uint8_t (*)()>("relaydouble_relays")(); }
    void setRelays(uint8_t v) { fn<void (*)(uint8_t)>("relaydouble_set_relays")(v); }
    void inputs(uint8_t v) { fn<void (*)(uint8_t)>("relaydouble_set_inputs")(v); }
};

class Stack : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        TManipulateDateTime::SetWallClock([] { return gNow; });
        gNow = monday(8, 29, 50);
        Settings::Write(Settings::Scope::System, QStringLiteral("RelayDriverLibrary"), bin(QStringLiteral("relaydouble.so")));
        relay.open();
        RegisterTimeSwitchWindows();
        // Answers of a loaded machine may take longer than the designed
        // 350 ms per line; the test of the time-out puts that back.
        TSchaltuhr::TimeoutPerCommandMs = 5000;
        if (!TFCLAnswerHandler::Global())
            TFCLAnswerHandler::CreateGlobal();
        h = new TVentiqHarness;
        if (!h->Start()) {
            error = h->Error();
            return;
        }
        // A ruvoBUS V3 line with its fan beside the harness's Modbus fan.
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-ruvobus.model"));
        model.open(QIODevice::ReadOnly);
        std::string e;
        ruvo = new fansim::TFanSimulator;
        ruvo->LoadModel(model.readAll().toStdString(), &e);
        ruvoLine = new fansim::TSimulatorLine(*ruvo);
        ruvoLine->ListenTcp(0, &e);
        ruvoLine->Start();
        QSqlDatabase c = h->Database().Open(QStringLiteral("setup"));
        QSqlQuery q(c);
        const QStringList sql{
            QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) "
                           "values (1, 5, 1, '127.0.0.1:%1', 1, 4, -1, 300)")
                .arg(ruvoLine->TcpPort()),
            QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 20, '1/1', 1, 5, 'Sued')"),
            QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 20, 30, 10)"),
            // Week program: '0' up to Monday 08:15-08:29 (index 130), then '1'.
            QStringLiteral("insert into ruvo_zeitschaltuhrdetails (konfigurationid, zeitdetailid, reduktion1, reduktion2, zeiten, zeittyp) "
                           "values (1, 1, 30, 80, '%1', 1)")
                .arg(QString(130, QLatin1Char('0')) + QString(542, QLatin1Char('1'))),
            QStringLiteral("insert into ruvo_zeitschaltuhr (konfigurationid, aktiv, interval) values (1, 1, 15)"),
            // Zone "Halle" (both fans) and the ruvoBUS fan alone.
            QStringLiteral("insert into ruvo_zeitschaltuhrluefter (konfigurationid, eintragtyp, id, zeitdetailid) values (1, 1, 2, 1)"),
            QStringLiteral("insert into ruvo_zeitschaltuhrluefter (konfigurationid, eintragtyp, id, zeitdetailid) values (1, 0, 20, 1)"),
        };
        for (const QString &s : sql)
            if (!q.exec(s)) {
                error = s + QStringLiteral(": ") + q.lastError().text();
                return;
            }
        c.close();
        if (!h->AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4)
            || !h->AddUser(QStringLiteral("service"), QStringLiteral("Service-1"), 2)) {
            error = QStringLiteral("user not added");
            return;
        }
        h->Data()->ViewState = TData::TViewState::View;
        if (!h->StartMainWindow(kAdmin, kAdminPassword))
            error = QStringLiteral("main window not started");
    }
    static void TearDownTestSuite()
    {
        delete h;
        h = nullptr;
        if (ruvoLine)
            ruvoLine->Stop();
        delete ruvoLine;
        delete ruvo;
        TManipulateDateTime::SetWallClock(nullptr);
    }
    void SetUp() override
    {
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    static TSchaltuhr *timer()
    {
        TTimerStatusManager *m = TTimerStatusManager::Instance();
        return m ? m->GlobalTimer() : nullptr;
    }
    static std::optional<uint8_t> reduction() { return ruvo->Param(0x01, 0x01, 0x60); }
    static std::optional<uint16_t> parameterSet() { return h->Fan().Holding(0x01, 0xD0E8); }
    static Tf_Struktur *w() { return h->Window(); }

    static TVentiqHarness *h;
    static fansim::TFanSimulator *ruvo;
    static fansim::TSimulatorLine *ruvoLine;
    static RelayDouble relay;
    static QString error;
};
TVentiqHarness *Stack::h = nullptr;
fansim::TFanSimulator *Stack::ruvo = nullptr;
fansim::TSimulatorLine *Stack::ruvoLine = nullptr;
RelayDouble Stack::relay;
QString Stack::error;

template <class T>
T *openWindow()
{
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(t); d && d->isVisible())
            return d;
    return nullptr;
}
} // namespace

// Start-up step 10 made the status manager: the global switch is active,
// its lists hold the ruvoBUS fan once (zone and alone) and the Modbus fan,
// the state of now ('0') went out, and the change at Monday 08:30 sends the
// other list: the simulated fans take rate 2 and parameter set P2.
TEST_F(Stack, TheGlobalTimeSwitchSwitchesTheSimulatedFans)
{
    TSchaltuhr *s = timer();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TTimerStatusManager::Instance()->TimerStatus(), tsGlobalTimer);
    EXPECT_FALSE(w()->i_TimerOn->isHidden());
    EXPECT_TRUE(w()->Action(QStringLiteral("mi_Timer"))->isEnabled());
    EXPECT_EQ(w()->Action(QStringLiteral("mi_Timer"))->property("ImageIndex").toInt(), 78);
    EXPECT_TRUE(w()->Action(QStringLiteral("mi_IOSettings"))->isEnabled());
    QStringList lines1;
    for (const auto &c : s->Commands1())
        lines1 << c.Line;
    EXPECT_EQ(lines1, (QStringList{QStringLiteral("SET(1:1, PARAMETER_SWITCH_INTERNAL, P1);"), QStringLiteral("SET(5:1/1, REDUCTION_FACTOR, 30);")}))
        << lines1.join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return reduction() == std::optional<uint8_t>(30); }, 30000)) << int(reduction().value_or(255)) << logLines(QStringLiteral("SET("));
    ASSERT_TRUE(QTest::qWaitFor([s] { return !s->Switching(); }, 30000));
    EXPECT_EQ(parameterSet(), std::optional<uint16_t>(0));

    s->SwitchTick();
    EXPECT_EQ(s->LastIndex(), 130);
    LogMark log;
    gNow = monday(8, 30, 1);
    s->SwitchTick();
    EXPECT_TRUE(s->Switching());
    ASSERT_TRUE(QTest::qWaitFor([] { return reduction() == std::optional<uint8_t>(80) && parameterSet() == std::optional<uint16_t>(1); }, 30000))
        << int(reduction().value_or(255)) << " " << parameterSet().value_or(9);
    ASSERT_TRUE(QTest::qWaitFor([s] { return !s->Switching(); }, 30000));
    EXPECT_TRUE(s->SwitchTimerRunning());
    EXPECT_EQ(log.Count(QStringLiteral("Alle 2 Umschaltbefehle abgearbeitet")), 1) << log.Text().toStdString();
}

// A fan that does not answer: the time-out ends the switch and the clock
// runs on.
TEST_F(Stack, ASilentFanEndsTheSwitchByTheTimeOut)
{
    TSchaltuhr *s = timer();
    ASSERT_NE(s, nullptr);
    std::string e;
    ASSERT_TRUE(ruvo->Command("device 01/01", &e) && ruvo->Command("silent on", &e)) << e;
    ASSERT_TRUE(h->Fan().Command("device 01", &e) && h->Fan().Command("silent on", &e)) << e;
    TSchaltuhr::TimeoutPerCommandMs = 350;
    LogMark log;
    // Sunday: the pattern says '0' again.
    gNow = monday(8, 30, 1).addDays(6);
    s->SwitchTick();
    ASSERT_TRUE(s->Switching());
    EXPECT_EQ(s->TimeoutInterval(), 700);
    ASSERT_TRUE(QTest::qWaitFor([s] { return !s->Switching(); }, 30000));
    EXPECT_EQ(log.Count(QStringLiteral("mit Timeout beendet")), 1);
    EXPECT_TRUE(s->SwitchTimerRunning());
    TSchaltuhr::TimeoutPerCommandMs = 5000;
    ruvo->Command("device 01/01", &e);
    ruvo->Command("silent off", &e);
    h->Fan().Command("device 01", &e);
    h->Fan().Command("silent off", &e);
    gNow = monday(8, 29, 50);
}

// The dialog shows what is stored, lists a node dropped twice once, and OK
// stores the flag, the 672 characters and the links (zone 1, fan 0); the
// new links switch at once, without a restart.
TEST_F(Stack, TheDialogStoresAndNewLinksSwitchAtOnce)
{
    // A double click on the timer picture opens it, as the menu entry does.
    QTest::mouseDClick(w()->i_TimerOn, Qt::LeftButton);
    auto *dlg = openWindow<TTimeSwitchDlg>();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(w()->Action(QStringLiteral("mi_Quit"))->isEnabled()) << "menus off while open";
    EXPECT_TRUE(dlg->cb_Active->isChecked());
    EXPECT_EQ(dlg->SpinEditRate1->text(), QStringLiteral("30"));
    EXPECT_EQ(dlg->SpinEditRate2->text(), QStringLiteral("80"));
    QStringList names;
    for (const TStructureTreeNodeData *n : dlg->LinkedNodes())
        names << n->GetTitle();
    EXPECT_EQ(names.size(), 2) << names.join('|').toStdString();
    EXPECT_EQ(dlg->Grid->Pattern(), QString(130, QLatin1Char('0')) + QString(542, QLatin1Char('1')));
    // Pictures of both pages for a look (VENTIQ_SCREENSHOT_DIR).
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty()) {
        dlg->resize(560, 480);
        for (int page : {0, 1}) {
            dlg->Pages->setCurrentIndex(page);
            QTest::qWait(50);
            dlg->grab().save(shots + QStringLiteral("/timeswitch-%1.png").arg(page));
        }
        dlg->Pages->setCurrentIndex(0);
    }

    // The Modbus fan and the zone, added twice from the tree's selection.
    dlg->a_DeleteAll->trigger();
    w()->f_FanStruktur->SelectFan(h->Data()->Tree()->GetNodeDataForID(10), true);
    w()->f_FanStruktur->SelectFan(h->Data()->Tree()->GetNodeDataForID(2), false);
    dlg->a_AddSelected->trigger();
    dlg->a_AddSelected->trigger();
    ASSERT_EQ(dlg->LinkedNodes().size(), 2);
    // A rate that is no number keeps the dialog open with nothing stored.
    dlg->SpinEditRate2->setText(QStringLiteral("1x"));
    MessageMark boxes;
    dlg->b_Ok->click();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select count(*) from ruvo_zeitschaltuhrluefter")), QStringList{QStringLiteral("2")});
    dlg->SpinEditRate2->setText(QStringLiteral("70"));
    dlg->Grid->Toggle(0, 1);
    MessageMark saveBoxes;
    dlg->b_Ok->click();
    EXPECT_TRUE(saveBoxes.Boxes().isEmpty()) << saveBoxes.Boxes().join('|').toStdString() << logLines(QStringLiteral("GlobalSettings"));
    ASSERT_TRUE(QTest::qWaitFor([] { return !openWindow<TTimeSwitchDlg>(); }, 5000));
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select aktiv, interval from ruvo_zeitschaltuhr")), QStringList{QStringLiteral("1|15")});
    const QStringList def = sqlRows(h->Database(), QStringLiteral("select zeitdetailid, reduktion1, reduktion2, char_length(zeiten), zeittyp from ruvo_zeitschaltuhrdetails"));
    EXPECT_EQ(def, QStringList{QStringLiteral("1|30|70|672|1")});
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select eintragtyp, id, zeitdetailid from ruvo_zeitschaltuhrluefter order by eintragtyp")),
              (QStringList{QStringLiteral("0|10|1"), QStringLiteral("1|2|1")}));
    // The tree re-reads the links, then the time switch is rebuilt: the
    // ruvoBUS fan now comes through the zone only, the Modbus fan twice.
    TSchaltuhr *s = timer();
    ASSERT_TRUE(QTest::qWaitFor([s] { return s->Commands1().size() == 3; }, 5000));
    EXPECT_EQ(s->Commands2()[1].Line, QStringLiteral("SET(5:1/1, REDUCTION_FACTOR, 70);"));
    EXPECT_EQ(h->Data()->Tree()->GetNodeDataForID(20)->TimeSwitchID, 0);
    EXPECT_EQ(h->Data()->Tree()->GetNodeDataForID(2)->TimeSwitchID, 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return w()->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));
}

// A step of the save sequence that the library refuses: its name in the
// box, the steps before it stay done, the dialog closes.
TEST_F(Stack, AFailingSaveStepIsShownByName)
{
    struct Refusing : TForwardingMarlun
    {
        using TForwardingMarlun::TForwardingMarlun;
        HRESULT DeleteTimeDefinition(int32_t, int32_t &Value) override
        {
            Value = -2;
            return S_OK;
        }
    };
    IruvoMarlun *real = h->Data()->Com();
    auto *refusing = new Refusing(real);
    h->Data()->ReplaceCom(refusing);
    auto *dlg = new TTimeSwitchDlg(h->Data(), w()->f_FanStruktur, w());
    dlg->show();
    MessageMark boxes;
    dlg->b_Ok->click();
    h->Data()->ReplaceCom(real);
    refusing->Real = nullptr;
    delete refusing;
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("Failed to save settings (DeteteTimeDefinition)"))) << boxes.Boxes()[0].toStdString();
    EXPECT_TRUE(sqlRows(h->Database(), QStringLiteral("select id from ruvo_zeitschaltuhrluefter")).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([] { return !openWindow<TTimeSwitchDlg>(); }, 5000));
    // Its closing message reaches the main window.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The links are stored again for the tests after this one.
    int32_t r = -1;
    real->InsertTimeDefinitionLink(0, 10, 1, r);
}

// Stored definitions as the dialog reads them: short and long patterns,
// type -1 against type 1, an unknown type; templates refused or kept.
TEST_F(Stack, TheDialogReadsStoredDefinitionsAndTemplates)
{
    struct Case
    {
        const char *name;
        int length, type;
        QString rate1, rate2;
        int ones;
        bool errorBox;
    };
    const Case cases[] = {{"600 characters", 600, 1, "30", "80", 576, false},
                          {"700 characters", 700, 1, "30", "80", 672, false},
                          {"type -1", 672, -1, "0", "100", 672, false},
                          {"type 7", 672, 7, "0", "0", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSqlDatabase db = h->Database().Open(QStringLiteral("def"));
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_zeitschaltuhrdetails set reduktion1 = 30, reduktion2 = 80, zeittyp = %1, zeiten = '%2'")
                                   .arg(c.type)
                                   .arg(QString(c.length, QLatin1Char('1')))))
                << q.lastError().text().toStdString();
            db.close();
        }
        MessageMark boxes;
        auto *dlg = new TTimeSwitchDlg(h->Data(), w()->f_FanStruktur, w());
        EXPECT_EQ(dlg->SpinEditRate1->text(), c.rate1);
        EXPECT_EQ(dlg->SpinEditRate2->text(), c.rate2);
        EXPECT_EQ(dlg->Grid->Pattern().count(QLatin1Char('1')), c.ones);
        EXPECT_EQ(dlg->Grid->Pattern().size(), 672);
        EXPECT_EQ(boxes.Boxes().size(), c.errorBox ? 1 : 0);
        if (c.errorBox) {
            EXPECT_TRUE(boxes.Boxes().value(0).contains(QStringLiteral("Unknown time definition type")));
        }
        delete dlg;
    }

    // Escape closes like Cancel: the menus come back.
    w()->Action(QStringLiteral("mi_Timer"))->trigger();
    ASSERT_NE(openWindow<TTimeSwitchDlg>(), nullptr);
    ASSERT_FALSE(w()->Action(QStringLiteral("mi_Quit"))->isEnabled());
    QTest::keyClick(openWindow<TTimeSwitchDlg>(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return w()->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));

    auto *dlg = new TTimeSwitchDlg(h->Data(), w()->f_FanStruktur, w());
    QTemporaryDir dir;
    const QString before = dlg->Grid->Pattern();
    QFile bad(dir.filePath(QStringLiteral("bad.txt")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write((QString(96, QLatin1Char('0')) + QStringLiteral("\n")).repeated(8).toLatin1());
    bad.close();
    MessageMark boxes;
    EXPECT_FALSE(dlg->LoadTemplate(bad.fileName()));
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("File format error")));
    EXPECT_EQ(dlg->Grid->Pattern(), before);
    EXPECT_TRUE(dlg->SaveTemplate(dir.filePath(QStringLiteral("week")), true));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("week.txt"))));
    EXPECT_TRUE(dlg->SaveTemplate(dir.filePath(QStringLiteral("WEEK.TXT")), true));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("WEEK.TXT"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("WEEK.TXT.txt"))));
    dlg->Grid->Clear();
    EXPECT_TRUE(dlg->LoadTemplate(dir.filePath(QStringLiteral("week.txt"))));
    EXPECT_EQ(dlg->Grid->Pattern(), before);
    delete dlg;
}

// An active IO with the week program wins over the global time switch.
TEST_F(Stack, AnActiveTimerIOKeepsTheGlobalSwitchOff)
{
    int32_t r = -1;
    ASSERT_EQ(h->Data()->Com()->SetIOSettings(4, 1, 20, 60, 0, 1, QString(672, QLatin1Char('0')), r), S_OK);
    ASSERT_EQ(r, 0);
    TTimerStatusManager::Instance()->UpdateTimerStatus();
    EXPECT_EQ(TTimerStatusManager::Instance()->TimerStatus(), tsIOGroupTimer);
    EXPECT_FALSE(timer()->Active());
    EXPECT_FALSE(w()->i_IOGroupTimer->isHidden());
    EXPECT_FALSE(w()->Action(QStringLiteral("mi_Timer"))->isEnabled());
    ASSERT_EQ(h->Data()->Com()->SetIOSettings(4, 0, 20, 60, 0, 1, QString(672, QLatin1Char('0')), r), S_OK);
    TTimerStatusManager::Instance()->UpdateTimerStatus();
    EXPECT_EQ(TTimerStatusManager::Instance()->TimerStatus(), tsGlobalTimer);
    EXPECT_TRUE(timer()->Active());
}

// The test clock dialog: Saturday 23:50 gives index 672, ten minutes later
// 1; the library's clock takes the same texts; unticked, both clocks stop.
TEST_F(Stack, TheTimeManipulationKeepsBothClocksInStep)
{
    // IO 7: a week program that is '1' only on Saturday 23:45-23:59, 25 % and
    // 75 %, on the ruvoBUS fan; on the library's own (real) clock: 25 %.
    IruvoMarlun *com = h->Data()->Com();
    int32_t r = -1;
    ASSERT_EQ(com->SetIOSettings(7, 1, 25, 75, 0, 1, QString(671, QLatin1Char('0')) + QLatin1Char('1'), r), S_OK);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(com->AddIOSettingsLink(7, 20, 1, r), S_OK);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(com->ActivateIOSettings(), S_OK);
    const auto setPoint = [] { return ruvo->Param(0x01, 0x01, 0x00).value_or(0); };
    // The real clock itself may stand in that quarter hour (late on a
    // Saturday): then its value is the 75 %.
    const int real = QuarterHourIndex(QDateTime::currentDateTime()) == 672 ? 75 : 25;
    ASSERT_TRUE(QTest::qWaitFor([&] { return setPoint() == qRound(real * 2.55); }, 30000)) << int(setPoint());

    auto *dlg = new Tf_TimeManipulation(h->Data(), w());
    EXPECT_FALSE(dlg->cb_Active->isChecked());
    dlg->dtp_Date->setDate(QDate(2026, 12, 26));
    dlg->dtp_Time->setTime(QTime(23, 50));
    dlg->cb_Active->setChecked(true);
    ASSERT_TRUE(dlg->Apply());
    delete dlg;
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    EXPECT_TRUE(clock->FIsManipulating);
    EXPECT_EQ(QuarterHourIndex(TManipulateDateTime::ToQDateTime(clock->GetDateTime())), 672);
    // The library reads the same texts: re-applied, the timer IO takes the
    // set value of the simulated quarter hour.
    ASSERT_EQ(com->ActivateIOSettings(), S_OK);
    ASSERT_TRUE(QTest::qWaitFor([&] { return setPoint() == qRound(75 * 2.55); }, 30000)) << int(setPoint());
    gNow = gNow.addSecs(600);
    EXPECT_EQ(QuarterHourIndex(TManipulateDateTime::ToQDateTime(clock->GetDateTime())), 1);
    w()->UpdateTimeManipulationIcon();
    EXPECT_FALSE(w()->i_DateManipulation->isHidden());
    // Reopened: ticked, showing the simulated time; unticked OK ends both.
    dlg = new Tf_TimeManipulation(h->Data(), w());
    EXPECT_TRUE(dlg->cb_Active->isChecked());
    EXPECT_EQ(dlg->dtp_Date->date(), QDate(2026, 12, 27));
    dlg->cb_Active->setChecked(false);
    ASSERT_TRUE(dlg->Apply());
    delete dlg;
    EXPECT_FALSE(clock->FIsManipulating);
    dlg = new Tf_TimeManipulation(h->Data(), w());
    EXPECT_FALSE(dlg->cb_Active->isChecked());
    EXPECT_EQ(dlg->dtp_Date->date(), gNow.date());
    delete dlg;
    clock->Free();
    // Stopped in the library too: the real quarter hour's value again.
    ASSERT_EQ(com->ActivateIOSettings(), S_OK);
    EXPECT_TRUE(QTest::qWaitFor([&] { return setPoint() == qRound(real * 2.55); }, 30000)) << int(setPoint());
    com->DeleteIOSettingsLink(7, 20, r);
    com->SetIOSettings(7, 0, 100, 100, 0, 0, QString(), r);
    com->ActivateIOSettings();
    gNow = monday(8, 29, 50);
}

// The global time switch on the real clocks of both modules, moved by the
// time manipulation dialog as an engineer does: Thursday 17:45 and 18:15
// marked; the dialog puts both clocks a few seconds before 18:15, so the
// jump lands in the 18:00 quarter ('0', P1) and the switch timer itself,
// not a test, reaches 18:15 ('1'): the Modbus fan's parameter set goes to P2
// and the ruvoBUS fan takes rate 2. Twice, as a program is checked again.
TEST_F(Stack, TheGlobalTimeSwitchSwitchesAtATestClockPoint)
{
    TManipulateDateTime::SetWallClock(nullptr);
    IruvoMarlun *com = h->Data()->Com();
    int32_t r = -1;
    const int thursday = 5 * 96 - 96; // characters before Thursday
    QString times(672, QLatin1Char('0'));
    times[thursday + 17 * 4 + 3] = QLatin1Char('1');
    times[thursday + 18 * 4 + 1] = QLatin1Char('1');
    ASSERT_EQ(com->DeleteTimeDefinition(1, r), S_OK);
    ASSERT_EQ(com->InsertTimeDefinition(40, 90, times, r), S_OK);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(com->SetGlobalTimerSettings(1, 15, r), S_OK);
    // Zone "Halle" with both fans.
    ASSERT_EQ(com->DeleteAllTimeDefinitionLinks(r), S_OK);
    ASSERT_EQ(com->InsertTimeDefinitionLink(1, 2, 1, r), S_OK);
    ASSERT_EQ(r, 0);
    TTimerStatusManager::ReapplyAfterLinksChanged();
    TSchaltuhr *s = timer();
    ASSERT_TRUE(QTest::qWaitFor([s] { return s->Commands2().size() == 2 && s->Commands2()[1].Line.endsWith(QStringLiteral(", 90);")); }, 5000));
    ASSERT_EQ(TTimerStatusManager::Instance()->TimerStatus(), tsGlobalTimer);
    ASSERT_TRUE(s->SwitchTimerRunning());
    ASSERT_TRUE(QTest::qWaitFor([s] { return s->LastIndex() != 0 && !s->Switching(); }, 30000));
    QDate day = QDate::currentDate();
    while (day.dayOfWeek() != Qt::Thursday)
        day = day.addDays(1);
    const auto manipulate = [](const QDate &date, const QTime &time) {
        auto *dlg = new Tf_TimeManipulation(h->Data(), w());
        dlg->dtp_Date->setDate(date);
        dlg->dtp_Time->setTime(time);
        dlg->cb_Active->setChecked(true);
        const bool ok = dlg->Apply();
        delete dlg;
        return ok;
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(manipulate(day, QTime(17, 46)));
        ASSERT_TRUE(QTest::qWaitFor([] { return parameterSet() == std::optional<uint16_t>(1) && reduction() == std::optional<uint8_t>(90); }, 30000))
            << parameterSet().value_or(9) << " " << int(reduction().value_or(255)) << logLines(QStringLiteral("UpSchaltuhr"));
        ASSERT_TRUE(QTest::qWaitFor([s] { return !s->Switching(); }, 30000));
        ASSERT_TRUE(manipulate(day, QTime(18, 14, 56)));
        ASSERT_TRUE(QTest::qWaitFor([] { return parameterSet() == std::optional<uint16_t>(0) && reduction() == std::optional<uint8_t>(40); }, 30000))
            << parameterSet().value_or(9) << " " << int(reduction().value_or(255));
        ASSERT_TRUE(QTest::qWaitFor([] { return parameterSet() == std::optional<uint16_t>(1) && reduction() == std::optional<uint8_t>(90); }, 20000))
            << parameterSet().value_or(9) << " " << int(reduction().value_or(255)) << logLines(QStringLiteral("UpSchaltuhr"));
        ASSERT_TRUE(QTest::qWaitFor([s] { return !s->Switching(); }, 30000));
    }
    auto *dlg = new Tf_TimeManipulation(h->Data(), w());
    dlg->cb_Active->setChecked(false);
    EXPECT_TRUE(dlg->Apply());
    delete dlg;
    TManipulateDateTime::SetWallClock([] { return gNow; });
    gNow = monday(8, 29, 50);
}

// The IO model against the library: an IO never stored loads and is stored
// inactive with 100/100; set values outside 0..100 are refused; the
// group-failure mask; links stored with 0 for a zone and 1 for a fan, read
// back as stored; the result texts of the persistence.
TEST_F(Stack, TheIOModelAgainstTheLibrary)
{
    QList<IFanGroupData *> nodes;
    for (TStructureTreeNodeData *n : w()->f_FanStruktur->GetAllNodes())
        nodes << n;
    TIOSettingsPersistance persistance(h->Data()->Com(), nodes);
    {
        TRelaySettingsController c(&h->Data()->Authorization, &persistance, 8);
        ASSERT_TRUE(c.MayChangeSettings());
        const TIOSetting *io5 = c.GetSettings(5);
        EXPECT_FALSE(io5->Active());
        EXPECT_EQ(io5->SetValue1(), 100);
        EXPECT_EQ(io5->SetValue2(), 100);
        c.SetSetValue1(5, 40);
        for (int bad : {101, -1})
            EXPECT_THROW(c.SetSetValue1(5, bad), ERangeError) << bad;
        EXPECT_EQ(io5->SetValue1(), 40);
        EXPECT_THROW(c.GetSettings(9), ERangeError);
        c.SetOutputFunction(3, ofGroupFailure);
        c.SetOutputFunction(5, ofGroupFailure);
        EXPECT_EQ(c.GetAllGroupFailureRelays(), 20);
        IFanGroupData *zone = h->Data()->Tree()->GetNodeDataForID(2);
        IFanGroupData *fan = h->Data()->Tree()->GetNodeDataForID(10);
        EXPECT_EQ(c.AddGroupFanLink(6, zone, gesNew), 0);
        EXPECT_EQ(c.AddGroupFanLink(6, fan, gesNew), 1);
        EXPECT_EQ(c.AddGroupFanLink(6, fan, gesNew), -1);
        EXPECT_TRUE(c.GetChanged());
        ASSERT_TRUE(c.SaveSettings());
        // Saving again stores no link twice.
        c.SetSetValue2(6, 55);
        ASSERT_TRUE(c.SaveSettings());
    }
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select ioid, aktiv, sollwert1, sollwert2, ausgangsfunktion, eingangsfunktion from ruvo_io_funktionen where ioid in (5, 6) order by ioid")),
              (QStringList{QStringLiteral("5|0|40|100|1|0"), QStringLiteral("6|0|100|55|0|0")}));
    // Never stored before: saved inactive with 100/100.
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select aktiv, sollwert1, sollwert2, ausgangsfunktion, eingangsfunktion from ruvo_io_funktionen where ioid = 8")),
              QStringList{QStringLiteral("0|100|100|0|0")});
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select eintragtyp, id from ruvo_io_funktionen_gruppe where ioid = 6 order by eintragtyp")),
              (QStringList{QStringLiteral("0|2"), QStringLiteral("1|10")}));
    TRelaySettingsController again(&h->Data()->Authorization, &persistance, 8);
    TIOSetting *io6 = again.GetSettings(6);
    ASSERT_EQ(io6->FanGroupList.size(), 2u);
    EXPECT_EQ(io6->FanGroupList[0]->Status, gesNone);
    EXPECT_FALSE(again.GetChanged());
    // Remove the zone's link again: deleted on save.
    again.SaveGroupFanLinkStates(6);
    again.DeleteGroupFanLink(6, io6->FanGroupList[0].get());
    ASSERT_TRUE(again.SaveSettings());
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select eintragtyp, id from ruvo_io_funktionen_gruppe where ioid = 6")), QStringList{QStringLiteral("1|10")});

    const struct
    {
        int result;
        const char *text;
    } results[] = {{-3, "Specified input number is too small"}, {-2, "Error on database operation"}, {-1, "No user is logged in or application is locked"}, {-7, "Unknown error"}};
    for (const auto &r : results) {
        try {
            TIOSettingsPersistance::CheckResult(r.result, QStringLiteral("x"));
            ADD_FAILURE() << r.result;
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QLatin1String(r.text));
        }
    }
    EXPECT_NO_THROW(TIOSettingsPersistance::CheckResult(0, QStringLiteral("x")));
    // Clean up for the dialog's test.
    QSqlDatabase db = h->Database().Open(QStringLiteral("clean"));
    QSqlQuery q(db);
    q.exec(QStringLiteral("delete from ruvo_io_funktionen_gruppe"));
    q.exec(QStringLiteral("delete from ruvo_io_funktionen"));
    db.close();
}

// The I/O functions dialog: rows numbered 2 to 7; a new output function
// clears the relay first, "Test" on row 4 sets bit 4 (mask 16); "On"
// without links warns and keeps the tick; an active timer IO asks while the
// global switch runs (No: nothing saved; Yes: the global switch goes off);
// unplugging greys the relay controls; after OK the digital input of IO 3
// switches the linked simulated fan to set value 2.
TEST_F(Stack, TheIOFunctionsDialog)
{
    int32_t r = -1;
    ASSERT_EQ(h->Data()->Com()->SetGlobalTimerSettings(1, 15, r), S_OK);
    TTimerStatusManager::Instance()->UpdateTimerStatus();
    ASSERT_EQ(TTimerStatusManager::Instance()->TimerStatus(), tsGlobalTimer);
    VentiqMessage::Post(VentiqMessage::wm_relayboxstatus, 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return w()->FRelaisBoxStatus == 0; }, 5000));
    w()->Action(QStringLiteral("mi_IOSettings"))->trigger();
    Tf_RelaySettings *dlg = openWindow<Tf_RelaySettings>();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return dlg->RowsBuilt(); }, 5000));
    EXPECT_EQ(Tf_Struktur::IOSettingsWindowHandle(), dlg);
    for (int id = 3; id <= 8; ++id)
        EXPECT_EQ(dlg->RowControl<QLabel>("l", 0, id)->text(), QStringLiteral("I/O %1").arg(id - 1));
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(50);
        dlg->grab().save(shots + QStringLiteral("/iofunctions.png"));
    }
    EXPECT_TRUE(dlg->l_NoRelaybox->isHidden());
    EXPECT_TRUE(dlg->l_ReadOnly->isHidden());
    // Reset and test only for group-failure outputs.
    EXPECT_FALSE(dlg->RowControl<QPushButton>("b", 12, 8)->isEnabled());
    EXPECT_FALSE(dlg->RowControl<QPushButton>("b", 11, 8)->isEnabled());

    // Row "4" (IOID 5): group failure enables Test, which sets bit 4 (16);
    // another output function clears that relay first.
    auto *output = dlg->RowControl<QComboBox>("cb", 10, 5);
    output->setCurrentIndex(1);
    Q_EMIT output->activated(1);
    auto *test = dlg->RowControl<QPushButton>("b", 12, 5);
    ASSERT_TRUE(test->isEnabled());
    MessageMark boxes;
    test->click();
    EXPECT_EQ(relay.relays() & 16, 16);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("Relay 4 successfully set")));
    output->setCurrentIndex(2);
    Q_EMIT output->activated(2);
    EXPECT_EQ(relay.relays() & 16, 0);
    EXPECT_FALSE(test->isEnabled());
    output->setCurrentIndex(1);
    Q_EMIT output->activated(1);

    // "On" without links: warned, the tick stays.
    auto *on = dlg->RowControl<QCheckBox>("c", 1, 4);
    on->click();
    EXPECT_TRUE(on->isChecked());
    ASSERT_EQ(boxes.Boxes().size(), 2);
    EXPECT_TRUE(boxes.Boxes()[1].contains(QStringLiteral("without assigned fans or groups")));
    on->click();

    // IO 3: the Modbus fan dropped on it, digital input, set values 20 and 60.
    w()->f_FanStruktur->SelectFan(h->Data()->Tree()->GetNodeDataForID(10), true);
    dlg->DropOnRow(3);
    EXPECT_EQ(dlg->RowControl<QListWidget>("lb", 2, 3)->count(), 1);
    dlg->RowControl<QCheckBox>("c", 1, 3)->click();
    dlg->RowControl<QLineEdit>("tf", 6, 3)->setText(QStringLiteral("20"));
    dlg->RowControl<QLineEdit>("tf", 8, 3)->setText(QStringLiteral("60"));
    // IO 4: the week program, accepted unchanged, and active.
    const QString v1 = dlg->RowControl<QLineEdit>("tf", 6, 4)->text(), v2 = dlg->RowControl<QLineEdit>("tf", 8, 4)->text();
    Tf_RelaySettings::ExecTimerForm() = [v1, v2](TIOSettingsTimerForm *f) {
        EXPECT_EQ(f->l_SetValue1->text(), v1);
        EXPECT_EQ(f->l_SetValue2->text(), v2);
        return int(QDialog::Accepted);
    };
    auto *input = dlg->RowControl<QComboBox>("cb", 4, 4);
    input->setCurrentIndex(1);
    Q_EMIT input->activated(1);
    EXPECT_TRUE(dlg->RowControl<QPushButton>("b", 5, 4)->isEnabled());
    dlg->RowControl<QCheckBox>("c", 1, 4)->click();
    EXPECT_EQ(dlg->Controller()->GetSettings(4)->SwitchTimes(), QString(672, QLatin1Char('0')));

    // The global switch runs: No saves nothing and keeps the dialog open.
    h->Answer(QMessageBox::No);
    EXPECT_FALSE(dlg->OkClicked());
    EXPECT_TRUE(sqlRows(h->Database(), QStringLiteral("select ioid from ruvo_io_funktionen")).isEmpty());
    h->Answer(QMessageBox::Yes);
    relay.inputs(4); // input 3 on
    ASSERT_TRUE(dlg->OkClicked());
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select aktiv from ruvo_zeitschaltuhr")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(TTimerStatusManager::Instance()->TimerStatus(), tsIOGroupTimer);
    EXPECT_FALSE(timer()->Active());
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select ioid, aktiv, sollwert1, sollwert2, eingangsfunktion from ruvo_io_funktionen where aktiv = 1 order by ioid")),
              (QStringList{QStringLiteral("3|1|20|60|0"), QStringLiteral("4|1|%1|%2|1").arg(v1, v2)}));
    // The input is on: the IO engine gives the linked fan set value 2 (x10).
    ASSERT_TRUE(QTest::qWaitFor([] { return h->Fan().Holding(0x01, 0xD001) == std::optional<uint16_t>(600); }, 30000))
        << h->Fan().Holding(0x01, 0xD001).value_or(0);
    EXPECT_TRUE(QTest::qWaitFor([] { return !Tf_Struktur::IOSettingsWindowHandle(); }, 5000));
    relay.inputs(0);
    Tf_RelaySettings::ExecTimerForm() = nullptr;
}

// Unplugging the box while the dialog is open shows the notice and greys
// the relay controls; plugging it in gives them back.
TEST_F(Stack, UnpluggingTheRelayBoxGreysTheRelayControls)
{
    w()->Action(QStringLiteral("mi_IOSettings"))->trigger();
    Tf_RelaySettings *dlg = openWindow<Tf_RelaySettings>();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return dlg->RowsBuilt(); }, 5000));
    ASSERT_TRUE(dlg->RowControl<QPushButton>("b", 12, 5)->isEnabled());
    VentiqMessage::Post(VentiqMessage::wm_relayboxstatus, 1);
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return !dlg->l_NoRelaybox->isHidden(); }, 5000));
    EXPECT_FALSE(dlg->RowControl<QComboBox>("cb", 10, 5)->isEnabled());
    EXPECT_EQ(dlg->RowControl<QComboBox>("cb", 10, 5)->currentIndex(), 1);
    EXPECT_FALSE(dlg->RowControl<QPushButton>("b", 11, 5)->isEnabled());
    EXPECT_FALSE(dlg->RowControl<QPushButton>("b", 12, 5)->isEnabled());
    EXPECT_FALSE(dlg->b_ResetAll->isEnabled());
    VentiqMessage::Post(VentiqMessage::wm_relayboxstatus, 0);
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return dlg->l_NoRelaybox->isHidden(); }, 5000));
    EXPECT_TRUE(dlg->RowControl<QPushButton>("b", 12, 5)->isEnabled());
    dlg->CancelClicked();
    EXPECT_TRUE(QTest::qWaitFor([] { return !Tf_Struktur::IOSettingsWindowHandle(); }, 5000));
}

// A user with only write right 4021 (and no 4018): the IO settings are
// read-only but reset and test work and OK is enabled; the time switch
// dialog is read-only on both pages.
TEST_F(Stack, RightsMakeTheDialogsReadOnly)
{
    {
        QSqlDatabase db = h->Database().Open(QStringLiteral("rights"));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'LS' where gruppenid = 4 and objektid = 4021")));
        db.close();
    }
    // The service user may manipulate the clock.
    // Dialogs open over a reload (another user at the lock screen) end
    // unsaved instead of keeping the freed nodes.
    w()->ChangeMenuStatus(false);
    QPointer<TTimeSwitchDlg> openTimer = new TTimeSwitchDlg(h->Data(), w()->f_FanStruktur, w());
    openTimer->show();
    QPointer<Tf_RelaySettings> openIO = ShowIOSettingsDialog(w(), QStringLiteral("VST"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openIO->RowsBuilt(); }, 5000));
    ASSERT_TRUE(openTimer && openIO);
    const QStringList linksBefore = sqlRows(h->Database(), QStringLiteral("select eintragtyp, id from ruvo_zeitschaltuhrluefter order by id"));
    TVentiqHarness::LoginWhenShown(QStringLiteral("service"), QStringLiteral("Service-1"));
    w()->NeuAnmeldenClick();
    ASSERT_EQ(h->Data()->FActiveUserName, QStringLiteral("service"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !openTimer && !openIO; }, 5000));
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select eintragtyp, id from ruvo_zeitschaltuhrluefter order by id")), linksBefore);
    EXPECT_TRUE(QTest::qWaitFor([] { return w()->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));
    EXPECT_TRUE(w()->Action(QStringLiteral("mi_ManipulateTime"))->isVisible());
    EXPECT_TRUE(w()->Action(QStringLiteral("mi_ManipulateTime"))->isEnabled());
    w()->Action(QStringLiteral("mi_ManipulateTime"))->trigger();
    auto *clockDialog = openWindow<Tf_TimeManipulation>();
    ASSERT_NE(clockDialog, nullptr);
    EXPECT_FALSE(w()->Action(QStringLiteral("mi_Quit"))->isEnabled());
    clockDialog->b_Cancel->click();
    EXPECT_TRUE(QTest::qWaitFor([] { return w()->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));
    TVentiqHarness::LoginWhenShown(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"));
    w()->NeuAnmeldenClick();
    ASSERT_EQ(h->Data()->FActiveUserName, QStringLiteral("beobachter"));
    // Without 4018 the "Timer" entry is off.
    EXPECT_FALSE(w()->Action(QStringLiteral("mi_Timer"))->isEnabled());
    w()->ChangeMenuStatus(false);
    Tf_RelaySettings *dlg = ShowIOSettingsDialog(w(), QStringLiteral("VST"), true);
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return dlg->RowsBuilt(); }, 5000));
    EXPECT_FALSE(dlg->RowControl<QCheckBox>("c", 1, 5)->isEnabled());
    EXPECT_TRUE(dlg->RowControl<QLineEdit>("tf", 6, 5)->isReadOnly());
    // The window says why its rows are grey.
    EXPECT_TRUE(dlg->l_ReadOnly->isVisible());
    EXPECT_EQ(dlg->l_ReadOnly->text(), QStringLiteral("Read only: your user group has no write right for the I/O settings."));
    EXPECT_FALSE(dlg->RowControl<QComboBox>("cb", 10, 5)->isEnabled());
    EXPECT_FALSE(dlg->RowControl<QPushButton>("b", 3, 5)->isEnabled());
    EXPECT_TRUE(dlg->RowControl<QPushButton>("b", 11, 5)->isEnabled());
    EXPECT_TRUE(dlg->RowControl<QPushButton>("b", 12, 5)->isEnabled());
    EXPECT_TRUE(dlg->b_ResetAll->isEnabled());
    EXPECT_TRUE(dlg->b_Ok->isEnabled());
    dlg->RowControl<QPushButton>("b", 12, 5)->click();
    ASSERT_EQ(relay.relays() & 16, 16);
    dlg->b_ResetAll->click();
    EXPECT_EQ(relay.relays() & 16, 0);
    dlg->CancelClicked();

    auto *ts = new TTimeSwitchDlg(h->Data(), w()->f_FanStruktur, w());
    EXPECT_FALSE(ts->l_ReadOnly->isHidden());
    EXPECT_EQ(ts->l_ReadOnly->text(), QStringLiteral("Read only: your user group has no write right for the timer."));
    for (int page : {0, 1}) {
        ts->Pages->setCurrentIndex(page);
        EXPECT_FALSE(ts->b_Ok->isEnabled()) << page;
        EXPECT_FALSE(ts->cb_Active->isEnabled());
        EXPECT_FALSE(ts->a_AddSelected->isEnabled());
        EXPECT_FALSE(ts->a_LoadTemplate->isEnabled());
    }
    delete ts;
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
