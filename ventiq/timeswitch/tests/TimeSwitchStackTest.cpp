// The time switch and its dialogs on the real stack (harness of
// testsupport/ventiq): the program core logged in on a fixture database,
// the real marlun.so and dravik, a simulated Modbus fan (1:1) and a
// simulated ruvoBUS V3 fan (5:1/1) in zone "Halle", the relay box through
// its driver double (label timeswitch).

#include "VentiqHarness.h"

#include "FCLAnswerHandler.h"
#include "FakeTime.h"
#include "FanStructureWindow.h"
#include "RelaySettingsForm.h"
#include "Settings.h"
#include "StructureTreeController.h"
#include "TimeManipulationForm.h"
#include "TimeSwitchDlg.h"
#include "TimeSwitchWindows.h"
#include "UpSchaltuhr.h"
#include "UpTimerStatus.h"
#include "WeekGrid.h"

#include <QCheckBox>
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
        if (!h->AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4)) {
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
    LogMark log;
    // Sunday: the pattern says '0' again.
    gNow = monday(8, 30, 1).addDays(6);
    s->SwitchTick();
    ASSERT_TRUE(s->Switching());
    EXPECT_EQ(s->TimeoutInterval(), 700);
    ASSERT_TRUE(QTest::qWaitFor([s] { return !s->Switching(); }, 30000));
    EXPECT_EQ(log.Count(QStringLiteral("mit Timeout beendet")), 1);
    EXPECT_TRUE(s->SwitchTimerRunning());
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
    w()->Action(QStringLiteral("mi_Timer"))->trigger();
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

    // Only the Modbus fan, added twice from the tree's selection.
    dlg->a_DeleteAll->trigger();
    w()->f_FanStruktur->SelectFan(h->Data()->Tree()->GetNodeDataForID(10), true);
    dlg->a_AddSelected->trigger();
    dlg->a_AddSelected->trigger();
    ASSERT_EQ(dlg->LinkedNodes().size(), 1);
    EXPECT_EQ(dlg->LinkedNodes()[0]->ID, 10);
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
    EXPECT_EQ(sqlRows(h->Database(), QStringLiteral("select eintragtyp, id, zeitdetailid from ruvo_zeitschaltuhrluefter")),
              QStringList{QStringLiteral("0|10|1")});
    // The tree re-reads the links, then the time switch is rebuilt.
    TSchaltuhr *s = timer();
    ASSERT_TRUE(QTest::qWaitFor([s] { return s->Commands1().size() == 1; }, 5000));
    EXPECT_EQ(s->Commands1()[0].Line, QStringLiteral("SET(1:1, PARAMETER_SWITCH_INTERNAL, P1);"));
    EXPECT_EQ(h->Data()->Tree()->GetNodeDataForID(20)->TimeSwitchID, 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return w()->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));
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
        if (c.errorBox)
            EXPECT_TRUE(boxes.Boxes().value(0).contains(QStringLiteral("Unknown time definition type")));
        delete dlg;
    }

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
    gNow = monday(8, 29, 50);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
