// The parts of the installation tree and the communication start that need
// no database: node counters and their sums over the zones, the tree model,
// the interface look-up and the computer model's rules, the interface wait's
// limit, the scanning marks, answer matching texts, console pause lines and
// the start-up progress window.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FCLScript.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TickClock.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WaitWindow.h"

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
// A small tree: root A (1) > zone B (2) > fans 10, 11; fan 12 directly in A.
struct Nodes
{
    std::vector<std::unique_ptr<TStructureTreeNodeData>> all;
    TStructureTreeNodeData *add(int id, int parent, TStructureTreeNodeType t, const QString &title)
    {
        auto n = std::make_unique<TStructureTreeNodeData>(0);
        n->ID = n->NodeID = id;
        n->ParentID = parent;
        n->NodeType = n->FType = t;
        n->Title = title;
        all.push_back(std::move(n));
        return all.back().get();
    }
    TStructureTreeNodeData *get(int id)
    {
        for (auto &n : all)
            if (n->ID == id)
                return n.get();
        return nullptr;
    }
    void link()
    {
        for (auto &n : all)
            n->ParentNodeData = get(n->ParentID);
    }
    std::vector<TStructureTreeNodeData *> list()
    {
        std::vector<TStructureTreeNodeData *> r;
        for (auto &n : all)
            r.push_back(n.get());
        return r;
    }
};

Nodes sample()
{
    Nodes n;
    n.add(1, 0, stGroupNode, QStringLiteral("A"));
    n.add(2, 1, stGroupNode, QStringLiteral("B"));
    n.add(10, 2, stFanNode, QStringLiteral("F10"));
    n.add(11, 2, stFanNode, QStringLiteral("F11"));
    n.add(12, 1, stFanNode, QStringLiteral("F12"));
    n.link();
    return n;
}
} // namespace

TEST(NodeData, CountersAddUpThroughTheZones)
{
    struct Case
    {
        const char *name;
        void (TStructureTreeNodeData::*set)(int32_t);
        int32_t (TStructureTreeNodeData::*get)() const;
        const char *wrongText;
    };
    const Case cases[] = {
        {"failure", &TStructureTreeNodeData::SetFailureCount, &TStructureTreeNodeData::FailureCount, "Falsche Aufsummierung von Fehlern bei Ventilator F10"},
        {"warning", &TStructureTreeNodeData::SetWarningCount, &TStructureTreeNodeData::WarningCount, "Falsche Aufsummierung von Warnungen bei Ventilator F10"},
        {"zero speed", &TStructureTreeNodeData::SetZeroSpeedCount, &TStructureTreeNodeData::ZeroSpeedCount, "Falsche Aufsummierung von ZeroSpeeds bei Ventilator F10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Nodes n = sample();
        TStructureTreeNodeData *a = n.get(1), *b = n.get(2), *f10 = n.get(10), *f11 = n.get(11), *f12 = n.get(12);
        (f10->*c.set)(1);
        (f10->*c.set)(1); // the same value twice counts once
        EXPECT_EQ((b->*c.get)(), 1);
        EXPECT_EQ((a->*c.get)(), 1);
        (f11->*c.set)(1);
        (f12->*c.set)(1);
        EXPECT_EQ((b->*c.get)(), 2);
        EXPECT_EQ((a->*c.get)(), 3);
        LogMark log;
        (f10->*c.set)(2); // refused and logged
        EXPECT_EQ((f10->*c.get)(), 1);
        EXPECT_EQ((a->*c.get)(), 3);
        EXPECT_EQ(log.Count(QString::fromLatin1(c.wrongText)), 1) << log.Text().toStdString();
        (f10->*c.set)(0);
        EXPECT_EQ((b->*c.get)(), 1);
        EXPECT_EQ((a->*c.get)(), 2);
        // A zone reset to 0 is not driven below 0 by later drops.
        b->ResetOtherFailureCounter();
        b->ResetWarningsCounter();
        b->ResetZeroSpeedCounter();
        (f11->*c.set)(0);
        EXPECT_EQ((b->*c.get)(), 0);
        EXPECT_EQ((a->*c.get)(), 2); // adjusted only while B could go down
    }
}

TEST(NodeData, EveryEntryIntoNoCommunicationCountsOnceUpTheTree)
{
    Nodes n = sample();
    TStructureTreeNodeData *f10 = n.get(10);
    for (uint32_t s : {10u, 10u, 8u, 10u})
        f10->SetFailureStatus(s);
    EXPECT_EQ(f10->TimeoutCount(), 2);
    EXPECT_EQ(n.get(2)->TimeoutCount(), 2);
    EXPECT_EQ(n.get(1)->TimeoutCount(), 2);
    n.get(1)->ResetTimeoutCounter();
    EXPECT_EQ(n.get(1)->TimeoutCount(), 0);
    EXPECT_EQ(f10->TimeoutCount(), 2); // resets act on the node alone
    for (int i = 0; i < 3; ++i) {
        f10->IncrementAnswerCount();
        f10->IncrementAllTimeout();
    }
    EXPECT_EQ(f10->AnswerCount(), 3u);
    EXPECT_EQ(f10->GetAllTimeouts(), 3u);
}

TEST(NodeData, PathTimerMembershipAndDefaults)
{
    Nodes n = sample();
    EXPECT_EQ(n.get(10)->GetNameAndPath(), QStringLiteral("A\\B\\F10"));
    EXPECT_EQ(n.get(1)->GetNameAndPath(), QStringLiteral("A"));
    EXPECT_FALSE(n.get(10)->IsGlobalTimerMember());
    n.get(2)->TimeSwitchID = 4;
    EXPECT_TRUE(n.get(10)->IsGlobalTimerMember());
    EXPECT_FALSE(n.get(12)->IsGlobalTimerMember());
    const TStructureTreeNodeData fresh(0x11223344u);
    EXPECT_EQ(fresh.FailureStatus(), 12u);
    EXPECT_EQ(fresh.PWMColor, 0x00443322u); // red and blue exchanged, no alpha
    EXPECT_EQ(fresh.SetValueRPM, -1);
    EXPECT_EQ(fresh.MaxSpeedRPM, -1); // unknown until the fan gives it
    EXPECT_EQ(fresh.FanStatusText, QStringLiteral("ERR_UNKNOWN"));
    n.get(10)->FanAdress = QStringLiteral("5");
    n.get(10)->FanInterfaceAddress = QStringLiteral("COM1");
    EXPECT_EQ(n.get(10)->GetFanCommunicationPath(), QStringLiteral("5@COM1"));
    EXPECT_EQ(n.get(10)->GetParentData(), static_cast<IFanGroupData *>(n.get(2)));
}

TEST(VirtualTree, PlacesEveryNodeUnderItsParentWhateverTheOrder)
{
    // Zone 2 (child of 7) comes before its parent; 8 and 9 form a cycle and
    // 20 has no parent: none of those three is shown.
    Nodes n;
    n.add(1, 0, stGroupNode, QStringLiteral("Root"));
    n.add(2, 7, stGroupNode, QStringLiteral("Inner"));
    n.add(7, 1, stGroupNode, QStringLiteral("Outer"));
    n.add(8, 9, stGroupNode, QStringLiteral("C1"));
    n.add(9, 8, stGroupNode, QStringLiteral("C2"));
    n.add(30, 2, stFanNode, QStringLiteral("Fan"));
    n.add(20, 99, stFanNode, QStringLiteral("Orphan"));
    TVirtualTree tree;
    tree.Init(n.list());
    QStringList order;
    for (QStandardItem *i = tree.GetFirstNode(); i; i = TVirtualTree::GetNextNode(i))
        order << tree.GetTitle(i);
    EXPECT_EQ(order, (QStringList{"Root", "Outer", "Inner", "Fan"}));
    EXPECT_EQ(tree.Count(), 4);
    EXPECT_EQ(n.get(8)->Node, nullptr);
    EXPECT_EQ(n.get(20)->Node, nullptr);
    ASSERT_NE(n.get(30)->Node, nullptr);
    EXPECT_EQ(tree.GetNodeData(n.get(30)->Node), n.get(30));
    EXPECT_EQ(tree.GetImageIndex(nullptr), 6);
    EXPECT_EQ(tree.GetNodeID(nullptr), 0);
    EXPECT_EQ(tree.GetStructurList().size(), 4);

    // The floor plan is looked for from the parent up; a root has none.
    n.get(1)->FloorPlanFileName = QStringLiteral("hall.jpg");
    QStandardItem *node = n.get(1)->Node;
    EXPECT_TRUE(tree.GetFloorplanForNode(node).isEmpty());
    EXPECT_EQ(node, nullptr);
    node = n.get(30)->Node;
    EXPECT_EQ(tree.GetFloorplanForNode(node), QStringLiteral("hall.jpg"));
    EXPECT_EQ(node, n.get(1)->Node);
}

TEST(InterfaceList, LookUpByIdAndAddress)
{
    TECInterfaceList list(1);
    list.AddOrReplace(0, QStringLiteral("ignored"), 1, 1, 1, QString());
    list.AddOrReplace(4, QStringLiteral("10.0.0.5:4001"), 1, 2, 4, QString());
    list.AddOrReplace(2, QStringLiteral("10.0.0.5:4001"), 1, 1, 4, QString());
    list.AddOrReplace(3, QStringLiteral("x"), 1, 9, 5, QStringLiteral("BT"));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Read(0), nullptr);
    EXPECT_EQ(list.Read(1), nullptr);
    EXPECT_EQ(list.Read(5), nullptr);
    ASSERT_NE(list.Read(4), nullptr);
    EXPECT_EQ(list.GetID(QStringLiteral("10.0.0.5:4001")), 2);
    EXPECT_EQ(list.GetID(QStringLiteral("none")), -1);
    EXPECT_EQ(list.Read(4)->StackName(), QStringLiteral("MODBUS"));
    EXPECT_EQ(list.Read(2)->StackName(), QStringLiteral("ruvoBUS V3"));
    EXPECT_EQ(list.Read(3)->StackName(), QStringLiteral("invalid/unknown value!"));
    list.AddOrReplace(4, QStringLiteral("COM2"), 1, 2, 1, QString());
    EXPECT_EQ(list.Read(4)->Address(), QStringLiteral("COM2"));
}

TEST(InterfaceWait, LimitGrowsWithManyInterfaces)
{
    struct Case
    {
        int total, missing;
        int64_t limit;
    };
    const Case cases[] = {
        {3, 3, 30000},  // phase 1 only
        {24, 1, 10469}, // d = 21
        {23, 1, 10000}, // d = 20 gives 9,826: phase 1 holds
        {33, 1, 16645}, // d = 30
        {53, 2, 64672}, // d = 50, two missing
        {5, 0, 0},
        {5, -1, 0}, // more reported than exist
    };
    for (const Case &c : cases) {
        EXPECT_EQ(InterfaceWaitLimitMs(c.total, c.missing), c.limit) << c.total << "/" << c.missing;
        EXPECT_EQ(InterfaceWaitGoesOn(c.total, c.missing, c.limit - 1), c.limit > 0);
        EXPECT_FALSE(InterfaceWaitGoesOn(c.total, c.missing, c.limit));
    }
}

TEST(ScanningIndication, EachAnswerHighlightsForOneCycle)
{
    Nodes n = sample();
    TStructureTreeNodeData *f = n.get(10), *g = n.get(11);
    TScanningIndicatorManager m;
    m.MarkFanAsScanned(f);
    m.MarkFanAsScanned(f); // listed once
    EXPECT_EQ(m.Unshown().size(), 1);
    EXPECT_EQ(f->ScanStatus, fsScannedNotShown);
    m.UpdateAllStates();
    EXPECT_TRUE(f->ShowAsScanned());
    m.MarkFanAsScanned(f); // while highlighted: not taken
    m.MarkFanAsScanned(g);
    m.UpdateAllStates();
    EXPECT_EQ(f->ScanStatus, fsScannedAfterShow);
    EXPECT_TRUE(g->ShowAsScanned());
    m.UpdateAllStates();
    m.UpdateAllStates();
    EXPECT_FALSE(f->ShowAsScanned());
    EXPECT_FALSE(g->ShowAsScanned());
    m.MarkFanAsScanned(f); // after show it is taken again
    EXPECT_EQ(f->ScanStatus, fsScannedNotShown);
    m.Clear();
    EXPECT_TRUE(m.Unshown().isEmpty());
}

TEST(AnswerTexts, CommandOfAnAnswerAndPauseLines)
{
    EXPECT_EQ(TFCLAnswerHandler::ReduceToCommand(QStringLiteral("RETURN(GET(1:5, SET_VALUE_RPM), 1200);")),
              QStringLiteral("GET(1:5, SET_VALUE_RPM);"));
    EXPECT_EQ(TFCLAnswerHandler::ReduceToCommand(QStringLiteral("RETURN(SET(2:3/4, X, 7), 7, ERR_OK);")), QStringLiteral("SET(2:3/4, X, 7);"));
    for (const char *w : {"ERR_TIMEOUT", "ERR_CONVERT_ERROR", "ERR_ATTRIBUTE_NOT_AVAILABLE", "ERR_SYNTAX_ERROR", "ERR_WRONG_INTERFACE"})
        EXPECT_TRUE(TFCLAnswerHandler::IsCommunicationErrorValue(QString::fromLatin1(w))) << w;
    for (const char *w : {"ERR_MOTOR_BLOCKED", "err_timeout", "", "FAN_OK"})
        EXPECT_FALSE(TFCLAnswerHandler::IsCommunicationErrorValue(QString::fromLatin1(w))) << w;

    struct Case
    {
        const char *line;
        bool pause;
        int ms;
    };
    const Case cases[] = {{"SLEEP(500)", true, 500}, {"sleep(20);", true, 20}, {" SLEEP(500)", true, -1}, {"SLEEP(abc)", true, -1},
                          {"GET(1:5, STATUS);", false, -1}, {"", false, -1}};
    for (const Case &c : cases) {
        int ms = 0;
        EXPECT_EQ(Tf_FCLSkript::PauseLine(QString::fromLatin1(c.line), ms), c.pause) << c.line;
        EXPECT_EQ(ms, c.ms) << c.line;
    }
}

TEST(LocalHandler, SwitchedOffItOnlyKeepsItsList)
{
    TLocalHandler h;
    h.DefineLocal(QStringLiteral("5"), 1);
    h.DefineLocal(QStringLiteral("5"), 2); // the address counts, not the interface
    h.DefineLocal(QStringLiteral("12/3"), 2);
    EXPECT_EQ(h.LocalFans().size(), 2);
    EXPECT_EQ(h.LocalFans().value(QStringLiteral("5")), 1);
    h.SendLocalDefinition(); // off: nothing is sent (there is no API object here)
    h.ResetAll();
    EXPECT_TRUE(h.LocalFans().isEmpty());
}

class WaitWindow : public ::testing::Test
{
protected:
    void TearDown() override { TickClock::SetScale(1.0); }
    Tf_Wait w;
};

TEST_F(WaitWindow, InterfaceReportsFillTheTreeAndTheBar)
{
    QTreeWidgetItem *c = w.AddComputer(1, QStringLiteral("127.0.0.1"), 0);
    QTreeWidgetItem *i1 = w.AddInterface(c, 1, QStringLiteral("127.0.0.1:5000"));
    QTreeWidgetItem *i2 = w.AddInterface(c, 2, QStringLiteral("127.0.0.1:5001"));
    w.UpdateTreeViewStatus();
    EXPECT_EQ(w.InterfaceBar()->maximum(), 2);
    EXPECT_EQ(w.ComputerInfo(c)->GetStatus(), sInArbeit);
    w.OnInterfaceInitDone(1, 1, 0);
    w.OnInterfaceInitDone(1, 2, 8);
    w.OnInterfaceInitDone(1, 77, 0); // not in the tree: changes nothing
    EXPECT_EQ(i1->text(0), QStringLiteral("127.0.0.1:5000 - OK"));
    EXPECT_EQ(i2->text(0), QStringLiteral("127.0.0.1:5001 - Timeout"));
    EXPECT_EQ(w.InterfaceBar()->value(), 2);
    EXPECT_EQ(w.initschnittstellen(), 2);
    EXPECT_TRUE(w.HasError());
    EXPECT_EQ(w.ComputerInfo(c)->GetStatus(), sFehler);
    w.InitErrorState();
    EXPECT_TRUE(w.findChild<QPushButton *>(QStringLiteral("b_schliessen"))->isVisibleTo(&w));
    EXPECT_TRUE(w.Tree()->isEnabled());
}

TEST_F(WaitWindow, ComputerFailuresAreShownOnce)
{
    struct Case
    {
        int code;
        const char *message;
        const char *ending;
    };
    const Case cases[] = {
        {313, "", " (313) dravik software too old?"},
        {303, "", " (303) Server does not contain any interfaces"}, // it has some here: they are not served
        {305, "given text", " (305) Database type not supported"},
        {302, "Verbindung verweigert", " (302) Error during establishment of database connection: Verbindung verweigert"},
        {304, "", " (304) Failure during loading of interface information"},
        {304, "9/0", " (304) Failure during loading of interface information: 9/0"}, // no interface of its own
        {999, "raw text", " (999) raw text"},
        {999, "", " (999) Unknown failure(999)"},
    };
    for (const Case &k : cases) {
        Tf_Wait x;
        QTreeWidgetItem *c = x.AddComputer(3, QStringLiteral("10.0.0.3"), 0);
        QTreeWidgetItem *a = x.AddInterface(c, 5, QStringLiteral("COM1"));
        x.AddInterface(c, 6, QStringLiteral("COM2"));
        x.OnServerStartupFailed(3, k.code, QString::fromLatin1(k.message));
        x.OnServerStartupFailed(3, k.code, QString::fromLatin1(k.message)); // shown once
        x.OnServerStartupFailed(4, k.code, QString()); // another computer: nothing
        EXPECT_EQ(c->text(0), QStringLiteral("10.0.0.3") + QString::fromLatin1(k.ending)) << k.code;
        EXPECT_EQ(x.initschnittstellen(), 2);
        EXPECT_EQ(x.InterfaceInfo(a)->status, sFehler);
        EXPECT_TRUE(x.HasError());
        // An interface report after the failure stays failed, says why and
        // is not counted twice.
        x.OnInterfaceInitDone(3, 5, 0);
        EXPECT_EQ(x.InterfaceInfo(a)->status, sFehler);
        EXPECT_EQ(a->text(0), QStringLiteral("COM1 - not in operation, its control computer failed")) << k.code;
        EXPECT_EQ(Tf_Wait::Picture(a), 0);
        EXPECT_EQ(x.initschnittstellen(), 2);
    }
}

// A communication process says why it did not open its database in its own
// German words, which a peer reads as they are, shortened to the message's
// length. The window shows its fixed texts in the program's language with
// what varies kept (a path with a percent sign and parentheses too, or "…"
// for what the shortening cut off), and the engine's own words as they
// stand.
TEST_F(WaitWindow, ADatabaseReasonIsShownInTheProgramsLanguage)
{
    const QString longPath = QStringLiteral("/srv/ventiq/") + QString(60, QLatin1Char('x')) + QStringLiteral(".conf");
    // The database text of the version's reason in its first 127 bytes.
    const QString cutText = (QStringLiteral("dbserver:") + longPath).left(127 - 44) + QChar(0x2026);
    const struct
    {
        QString sent, english, german; // german: empty when it is the text sent
    } cases[] = {
        {"Keine Datenbank angegeben", "no database given", {}},
        {"Ungültige Datenbankangabe: [::1:/srv/v.fdb", "database text not valid: [::1:/srv/v.fdb", {}},
        {"Datenbankserver nicht zugelassen: 10.1.1.1", "database server not allowed for this computer: 10.1.1.1", {}},
        {"Datenbankdatei nicht vorhanden: /srv/50%1 (alt).fdb", "database file missing: /srv/50%1 (alt).fdb", {}},
        {"Datenbankdatei beschädigt oder keine Datenbank: /srv/v.fdb", "database file damaged or not a database: /srv/v.fdb", {}},
        {"Zugangsdatei der Datenbank ist für andere lesbar oder schreibbar (Modus muss 0600 sein): /etc/db.conf",
         "database credentials file open to others (its mode must be 0600): /etc/db.conf", {}},
        {"Zugangsdatei der Datenbank nicht lesbar: /etc/db.conf", "database credentials file not readable: /etc/db.conf", {}},
        {"Zugangsdatei der Datenbank fehlerhaft: /etc/db.conf", "database credentials file damaged: /etc/db.conf", {}},
        {"Zugangsdatei der Datenbank fehlt (für den Datenbankserver nötig, Modus 0600): /etc/db.conf",
         "database credentials file missing (the database server needs it, mode 0600): /etc/db.conf", {}},
        {"Datenbank ohne Versionsangabe (RUVO_DBVERSION): dbserver:/srv/v.fdb",
         "database without a version (RUVO_DBVERSION): dbserver:/srv/v.fdb", {}},
        {"Unbekannte Datenbankversion 2 (erwartet 3): dbserver:/srv/v.fdb",
         "unknown database version 2 (expected 3): dbserver:/srv/v.fdb", {}},
        {"Datenbanktreiber QIBASE nicht verfügbar", "database driver QIBASE not available", {}},
        {"Datenbank nicht geöffnet", "database not opened", {}},
        {"I/O error during \"open\" operation for file \"/srv/v.fdb\"", "I/O error during \"open\" operation for file \"/srv/v.fdb\"", {}},
        {"Datenbank nicht geöffnet, sagt jemand", "Datenbank nicht geöffnet, sagt jemand", {}}, // no fixed text
        // Too long for the message: cut inside the last part (after a word,
        // or in it when its second half has none), or before it.
        {"Datenbankdatei nicht vorhanden: /srv/old " + longPath + " copy/" + longPath, "database file missing: /srv/old " + longPath + "…",
         "Datenbankdatei nicht vorhanden: /srv/old " + longPath + "…"},
        {"Zugangsdatei der Datenbank fehlt (für den Datenbankserver nötig, Modus 0600): " + longPath,
         "database credentials file missing (the database server needs it, mode 0600): …",
         "Zugangsdatei der Datenbank fehlt (für den Datenbankserver nötig, Modus 0600): …"},
        {"Unbekannte Datenbankversion 2 (erwartet 3): dbserver:" + longPath, "unknown database version 2 (expected 3): " + cutText,
         "Unbekannte Datenbankversion 2 (erwartet 3): " + cutText},
    };
    // What the client reads of a reason sent.
    auto received = [](const QString &sent) {
        return Windows1252::Decode(DravikFrames::ShortenedMessage(Windows1252::Encode(sent), DravikFrames::kStartupMessageLength));
    };
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    const std::shared_ptr<void> unload(nullptr, [](void *) { UnloadLanguageLibrary(); });
    ASSERT_TRUE(LoadLanguageLibrary(9, base));
    for (const auto &c : cases)
        EXPECT_EQ(Tf_Wait::ServerFailureText(302, received(c.sent)),
                  QStringLiteral("Error during establishment of database connection: ") + c.english)
            << c.sent.toStdString();
    ASSERT_TRUE(LoadLanguageLibrary(1031, base));
    for (const auto &c : cases)
        EXPECT_EQ(Tf_Wait::ServerFailureText(302, received(c.sent)),
                  QStringLiteral("Fehler beim Aufbau der Datenbankverbindung: ") + (c.german.isEmpty() ? c.sent : c.german))
            << c.sent.toStdString();
}

// A computer without interfaces of its own (the operator's computer of a
// plant whose lines hang on another) says so twice at every start: its line
// says it and stays done, and only the computer that is down is a fault.
TEST_F(WaitWindow, AComputerWithoutInterfacesIsNoFaultButADownOneIs)
{
    QTreeWidgetItem *own = w.AddComputer(1, QStringLiteral("127.0.0.1"), 0);
    QTreeWidgetItem *other = w.AddComputer(2, QStringLiteral("10.99.74.2"), 0);
    QTreeWidgetItem *line = w.AddInterface(other, 5, QStringLiteral("10.99.74.20:502"));
    w.UpdateTreeViewStatus();
    w.OnServerStartupFailed(1, 303, QString());
    w.OnServerStartupFailed(1, 303, QString());
    EXPECT_EQ(own->text(0), QStringLiteral("127.0.0.1 - no interfaces of its own"));
    EXPECT_EQ(Tf_Wait::Picture(own), 2);
    EXPECT_EQ(w.ComputerInfo(own)->GetStatus(), sFertig);
    EXPECT_EQ(w.initschnittstellen(), 0); // computer 2's line is still awaited
    w.OnServerStartupFailed(2, 314, QString());
    w.UpdateTreeViewStatus();
    EXPECT_EQ(Tf_Wait::Picture(own), 2);
    EXPECT_EQ(other->text(0), QStringLiteral("10.99.74.2 (314) Failure during connection establishment"));
    EXPECT_EQ(Tf_Wait::Picture(other), 0);
    EXPECT_EQ(line->text(0), QStringLiteral("10.99.74.20:502 - not in operation, its control computer failed"));
    EXPECT_TRUE(w.HasError());
    EXPECT_EQ(w.initschnittstellen(), 1);
}

// dravik reports an interface it could not open as code 304 of its computer
// with "<interface id>/<fans>": that interface's line says so, the other
// keeps its own report, and the picture of each line agrees with its text,
// whichever report comes first.
TEST_F(WaitWindow, OneDeadInterfaceIsNamedAndTheOtherStaysOK)
{
    for (const bool deadFirst : {true, false}) {
        Tf_Wait x;
        QTreeWidgetItem *c = x.AddComputer(1, QStringLiteral("127.0.0.1"), 0);
        QTreeWidgetItem *alive = x.AddInterface(c, 1, QStringLiteral("127.0.0.1:5201"));
        QTreeWidgetItem *dead = x.AddInterface(c, 2, QStringLiteral("127.0.0.1:5202"));
        if (deadFirst)
            x.OnServerStartupFailed(1, 304, QStringLiteral("2/0"));
        x.OnInterfaceInitDone(1, 1, 0);
        x.OnServerStartupFailed(1, 304, QStringLiteral("2/0")); // twice: counted once
        EXPECT_EQ(c->text(0), QStringLiteral("127.0.0.1 - 1 of 2 interfaces not in operation")) << deadFirst;
        EXPECT_EQ(Tf_Wait::Picture(c), 0);
        EXPECT_EQ(alive->text(0), QStringLiteral("127.0.0.1:5201 - OK"));
        EXPECT_EQ(Tf_Wait::Picture(alive), 2);
        EXPECT_EQ(dead->text(0), QStringLiteral("127.0.0.1:5202 - no connection to the interface (304: Failure during loading of interface information)"));
        EXPECT_EQ(Tf_Wait::Picture(dead), 0);
        EXPECT_EQ(x.initschnittstellen(), 2);
        EXPECT_EQ(x.InterfaceBar()->value(), 2);
        EXPECT_TRUE(x.HasError());
        // The report tells the operator how to go on.
        EXPECT_FALSE(x.Advice()->isVisibleTo(&x));
        x.InitErrorState();
        EXPECT_TRUE(x.Advice()->isVisibleTo(&x));
        EXPECT_TRUE(x.Advice()->text().contains(QStringLiteral("Computer and interfaces")));
    }
}

TEST_F(WaitWindow, TimeBarFollowsTheLastLoadTime)
{
    TickClock::SetScale(50.0);
    w.InitializeProgressBar(80);
    w.Start();
    w.SetProgressbarToMax();
    EXPECT_EQ(w.TimeBar()->value(), 80); // short: filled at the end of loading

    Tf_Wait longer;
    longer.InitializeProgressBar(5000);
    longer.Start();
    QTest::qWait(20);
    longer.SetProgressbarToMax();
    EXPECT_LT(longer.TimeBar()->value(), 5000); // stays where the time reached
    EXPECT_TRUE(QTest::qWaitFor([&] { return longer.TimeBar()->value() >= 5000; }, 30000));
}

namespace {
class Link : public QWidget, public IMainWindowLink
{
public:
    int MenuOn = 0;
    bool IsAlive() const override { return true; }
    void ChangeMenuStatus(bool on) override { MenuOn += on ? 1 : 0; }
    QWidget *BalloonAnchor() override { return this; }
};

// Records the private messages an object receives.
class Received : public QObject
{
public:
    explicit Received(QObject *target) { target->installEventFilter(this); }
    QList<int> Types;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (VentiqMessage::IsVentiqMessage(e->type()))
            Types << int(e->type());
        return false;
    }
};
} // namespace

TEST(WaitWindowClosing, SwitchesMenusOnAndTellsTheOpenWindows)
{
    TData data(QCoreApplication::applicationDirPath());
    Link main;
    QWidget editor, parameters;
    editor.show();
    parameters.show();
    data.SetMainWindowLink(&main);
    data.StructureEditor = &editor;
    data.ParameterDialog = &parameters;
    data.ReloadNotice = new Tf_WaitDlg(&main);
    Received toMain(&main), toEditor(&editor);
    {
        Tf_Wait w;
        w.show();
        w.close();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(main.MenuOn, 1); // once, though closed and then destroyed
    EXPECT_TRUE(data.ReloadNotice.isNull());
    EXPECT_EQ(toMain.Types, QList<int>{VentiqMessage::wm_refreshfanparams});
    EXPECT_EQ(toEditor.Types, QList<int>{VentiqMessage::wm_reloadcompleted});
    data.SetMainWindowLink(nullptr);
}

TEST(Console, MenusShortcutsAndEnduranceInterval)
{
    Tf_FCLSkript c;
    const QPair<const char *, QKeySequence> shortcuts[] = {
        {"a_oeffnen", QKeySequence(Qt::CTRL | Qt::Key_O)}, {"a_speichern", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"a_senden", QKeySequence(Qt::CTRL | Qt::Key_F)},  {"a_kopieren", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"a_einfuegen", QKeySequence(Qt::CTRL | Qt::Key_V)}, {"a_empfangloeschen", QKeySequence(Qt::CTRL | Qt::Key_D)}};
    for (const auto &s : shortcuts) {
        auto *a = c.findChild<QAction *>(QString::fromLatin1(s.first));
        ASSERT_NE(a, nullptr) << s.first;
        EXPECT_EQ(a->shortcut(), s.second) << s.first;
    }
    EXPECT_EQ(c.windowTitle(), QStringLiteral("FCL script processing"));
    EXPECT_EQ(c.tf_interval->text(), QStringLiteral("750"));
    c.tf_interval->setText(QStringLiteral("40"));
    c.ToggleEnduranceTest();
    EXPECT_TRUE(c.DauertestTimer->isActive());
    EXPECT_EQ(c.DauertestTimer->interval(), 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.l_dauertestzaehler->text().toInt() >= 2; }, 30000));
    c.ToggleEnduranceTest();
    EXPECT_FALSE(c.DauertestTimer->isActive());
    c.tf_interval->clear(); // an empty field keeps the interval
    c.ToggleEnduranceTest();
    EXPECT_EQ(c.DauertestTimer->interval(), 40);
    c.ToggleEnduranceTest();
    c.FEmpfang->setPlainText(QStringLiteral("x"));
    c.findChild<QAction *>(QStringLiteral("a_empfangloeschen"))->trigger();
    EXPECT_TRUE(c.FEmpfang->toPlainText().isEmpty());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
