// The global time switch without a database: quarter-hour indexes, the
// command lists built from linked fans, the pacing of a switch in batches
// with its time-out, the first tick, pattern changes and patterns without a
// state; the week grid and its template files (label timeswitch).

#include "ventiq/core/tests/ShellTestSupport.h"

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/timeswitch/IOSettingsModel.h"
#include "ventiq/timeswitch/RelaySettingsTimerForm.h"
#include "ventiq/timeswitch/SelectFanAndGroupsForm.h"
#include "ventiq/timeswitch/TimeManipulationForm.h"
#include "ventiq/timeswitch/TimePicker.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/timeswitch/UpSchaltuhr.h"
#include "ventiq/timeswitch/WeekGrid.h"

#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// The wall clock of this process, moved by the tests.
QDateTime gNow;
struct WallClock
{
    WallClock(const QDateTime &start)
    {
        gNow = start;
        TManipulateDateTime::SetWallClock([] { return gNow; });
    }
    ~WallClock() { TManipulateDateTime::SetWallClock(nullptr); }
};

// Sunday 2026-12-20; the week starts on Sunday.
QDateTime at(int dayFromSunday, int h, int m) { return QDateTime(QDate(2026, 12, 20).addDays(dayFromSunday), QTime(h, m)); }

struct Fans
{
    std::vector<std::unique_ptr<TStructureTreeNodeData>> nodes;
    TECInterfaceList interfaces;
    Fans()
    {
        interfaces.AddOrReplace(1, QStringLiteral("127.0.0.1:1"), 1, 1, 4, QStringLiteral("ruvo"));
        interfaces.AddOrReplace(2, QStringLiteral("127.0.0.1:2"), 1, 2, 4, QStringLiteral("modbus"));
        interfaces.AddOrReplace(3, QStringLiteral("127.0.0.1:3"), 1, 7, 4, QStringLiteral("other"));
    }
    const TStructureTreeNodeData *fan(int interfaceID, const QString &address)
    {
        auto n = std::make_unique<TStructureTreeNodeData>(0);
        n->NodeType = stFanNode;
        n->FanInterfaceID = interfaceID;
        n->FanAdress = address;
        nodes.push_back(std::move(n));
        return nodes.back().get();
    }
};

TimerTimeDefinition definition(int rate1, int rate2, const QString &times)
{
    TimerTimeDefinition t;
    t.SetValueRate1 = rate1;
    t.SetValueRate2 = rate2;
    t.Times = times;
    t.TimeType = 1;
    return t;
}

QStringList lines(const std::vector<TSchaltuhr::TCommand> &list)
{
    QStringList out;
    for (const auto &c : list)
        out << QString::number(c.InterfaceID) + QLatin1Char(' ') + c.Line;
    return out;
}

} // namespace

TEST(TimeSwitch, QuarterHourIndexOfTheWeek)
{
    const struct
    {
        int day, h, m, index;
    } cases[] = {{0, 0, 0, 1}, {0, 0, 14, 1}, {0, 0, 15, 2}, {1, 8, 30, 131}, {6, 23, 45, 672}, {6, 23, 59, 672}, {3, 12, 0, 337}};
    for (const auto &c : cases)
        EXPECT_EQ(QuarterHourIndex(at(c.day, c.h, c.m)), c.index) << c.day << " " << c.h << ":" << c.m;
}

TEST(TimeSwitch, CommandListsFromLinkedFans)
{
    Fans f;
    const auto *ruvo = f.fan(1, QStringLiteral("1/2"));
    const auto *ruvo2 = f.fan(1, QStringLiteral("1/3"));
    const auto *modbus = f.fan(2, QStringLiteral("12"));
    const auto *lost = f.fan(9, QStringLiteral("1"));
    const auto *otherStack = f.fan(3, QStringLiteral("1"));
    TSchaltuhr s;
    s.SetTimes(definition(30, 80, QString(672, QLatin1Char('0'))));
    LogMark log;
    // Alone and again through the zone: ruvoBUS keeps the later pair, Modbus
    // is listed twice; unknown interfaces and stacks are left out.
    s.BuildSwitchCommands({ruvo, modbus, ruvo2, lost, otherStack, ruvo, modbus}, &f.interfaces);
    EXPECT_EQ(lines(s.Commands1()), (QStringList{QStringLiteral("2 SET(2:12, PARAMETER_SWITCH_INTERNAL, P1);"),
                                                 QStringLiteral("1 SET(1:1/3, REDUCTION_FACTOR, 30);"),
                                                 QStringLiteral("1 SET(1:1/2, REDUCTION_FACTOR, 30);"),
                                                 QStringLiteral("2 SET(2:12, PARAMETER_SWITCH_INTERNAL, P1);")}));
    EXPECT_EQ(lines(s.Commands2()), (QStringList{QStringLiteral("2 SET(2:12, PARAMETER_SWITCH_INTERNAL, P2);"),
                                                 QStringLiteral("1 SET(1:1/3, REDUCTION_FACTOR, 80);"),
                                                 QStringLiteral("1 SET(1:1/2, REDUCTION_FACTOR, 80);"),
                                                 QStringLiteral("2 SET(2:12, PARAMETER_SWITCH_INTERNAL, P2);")}));
    EXPECT_EQ(log.Count(QStringLiteral("Schnittstelle nicht gefunden. ID: 9")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("Unbekannter Busstack: 7")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("4 Umschaltbefehle erzeugt")), 1);

    // Without a stored definition (rates -1) no line is built: each would be
    // refused.
    TimerTimeDefinition none;
    none.SetValueRate1 = none.SetValueRate2 = none.TimeType = -1;
    s.SetTimes(none);
    s.BuildSwitchCommands({ruvo, modbus}, &f.interfaces);
    EXPECT_TRUE(s.Commands1().empty());
    EXPECT_TRUE(s.Commands2().empty());
}

// 45 fans on a pattern that turns to '1' at Monday 08:30: the first tick
// never switches, the change sends list 2 in batches of 20, 20 and 5 (one
// per turn of the event loop) with a time-out of 45 x 350 ms; the answers end
// the switch and the clock runs again.
TEST(TimeSwitch, APatternChangeSendsTheOtherListInBatches)
{
    WallClock clock(at(1, 8, 29));
    Fans f;
    QList<const TStructureTreeNodeData *> linked;
    for (int i = 1; i <= 45; ++i)
        linked << f.fan(2, QString::number(i));
    QString times(672, QLatin1Char('0'));
    times.replace(130, 542, QString(542, QLatin1Char('1')));
    TSchaltuhr s;
    s.SetTimes(definition(0, 100, times));
    QList<QStringList> batches;
    s.Sender = [&](int32_t, const QString &line) {
        if (batches.isEmpty() || batches.last().size() == 20)
            batches << QStringList();
        batches.last() << line;
    };
    int starts = 0, ends = 0;
    s.OnSwitchStart = [&] { ++starts; };
    s.OnSwitchEnd = [&] { ++ends; };
    s.BuildSwitchCommands(linked, &f.interfaces);
    EXPECT_TRUE(batches.isEmpty()) << "inactive: nothing sent";

    // Switching on sends the state of now ('0', list 1) at once.
    s.SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches.size() == 3 && batches.last().size() == 5; }, 5000));
    EXPECT_TRUE(batches[0][0].endsWith(QStringLiteral("P1);")));
    int own = 0;
    TAnswerRecord rec;
    for (int i = 0; i < 45; ++i)
        s.OnSwitchAnswer(QString(), rec, own);
    EXPECT_FALSE(s.Switching());
    batches.clear();

    // The first tick only notes the quarter hour.
    s.SwitchTick();
    EXPECT_EQ(s.LastIndex(), 130);
    EXPECT_EQ(starts, 0);
    gNow = at(1, 8, 30);
    s.SwitchTick();
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(s.SwitchTimerRunning());
    EXPECT_EQ(s.TimeoutInterval(), 15750);
    EXPECT_TRUE(batches.isEmpty()) << "the first batch goes out from the event loop";
    QCoreApplication::processEvents();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].size(), 20);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[1].size(), 20);
    EXPECT_EQ(batches[2].size(), 5);
    EXPECT_EQ(batches[2][4], QStringLiteral("SET(2:45, PARAMETER_SWITCH_INTERNAL, P2);"));
    for (int i = 0; i < 44; ++i)
        s.OnSwitchAnswer(QString(), rec, own);
    EXPECT_TRUE(s.Switching());
    s.OnSwitchAnswer(QString(), rec, own);
    EXPECT_FALSE(s.Switching());
    EXPECT_TRUE(s.SwitchTimerRunning());
    EXPECT_EQ(ends, 2);

    // The same state again: no switch.
    gNow = at(1, 8, 45);
    s.SwitchTick();
    EXPECT_EQ(starts, 1);
}

// Lost answers: the time-out ends the switch and the clock goes on; later
// answers still count without ending it twice.
TEST(TimeSwitch, TheTimeOutEndsASwitchWithoutAnswers)
{
    WallClock clock(at(0, 0, 10));
    TSchaltuhr::TimeoutPerCommandMs = 20;
    Fans f;
    TSchaltuhr s;
    s.SetTimes(definition(10, 90, QStringLiteral("0") + QString(671, QLatin1Char('1'))));
    int sent = 0, ends = 0;
    s.Sender = [&](int32_t, const QString &) { ++sent; };
    s.OnSwitchEnd = [&] { ++ends; };
    s.BuildSwitchCommands({f.fan(1, QStringLiteral("1/1")), f.fan(2, QStringLiteral("3"))}, &f.interfaces);
    s.SwitchTick();
    s.SetActive(true);
    LogMark log;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 5000));
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(log.Count(QStringLiteral("Zeitschaltuhr Umschaltung mit Timeout beendet. 0 Befehle")), 1);
    EXPECT_TRUE(s.SwitchTimerRunning());
    int own = 0;
    TAnswerRecord rec;
    s.OnSwitchAnswer(QString(), rec, own);
    s.OnSwitchAnswer(QString(), rec, own);
    EXPECT_EQ(s.CommandsDone(), 2);
    EXPECT_EQ(ends, 1);
    TSchaltuhr::TimeoutPerCommandMs = 350;
}

// A pattern shorter than the quarter hour, or with another character, has no
// state there: nothing is switched and that is logged once.
TEST(TimeSwitch, AnIndexWithoutAStateSwitchesNothing)
{
    WallClock clock(at(6, 23, 40));
    Fans f;
    TSchaltuhr s;
    s.SetTimes(definition(10, 90, QString(600, QLatin1Char('1'))));
    int sent = 0;
    s.Sender = [&](int32_t, const QString &) { ++sent; };
    s.BuildSwitchCommands({f.fan(2, QStringLiteral("3"))}, &f.interfaces);
    LogMark log;
    s.SetActive(true);
    s.SwitchTick();
    gNow = at(6, 23, 50);
    s.SwitchTick();
    gNow = at(0, 0, 5).addDays(7);
    s.SwitchTick();
    QCoreApplication::processEvents();
    // Back at index 1: its state '1' is known again and is sent.
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(log.Count(QStringLiteral("Kein Schaltzustand")), 1);
    QString bad(672, QLatin1Char('0'));
    bad[0] = QLatin1Char('2');
    s.SetTimes(definition(10, 90, bad));
    gNow = at(0, 0, 1);
    s.SetActive(true);
    EXPECT_EQ(log.Count(QStringLiteral("Kein Schaltzustand")), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent, 1);
}

TEST(WeekGrid, PatternsTemplatesAndClicks)
{
    TWeekGrid grid(QColor(0, 255, 255), 18);
    // 600 characters: 6 rows and one row of '0'; 700: 7 rows, 28 dropped.
    grid.SetPattern(QString(600, QLatin1Char('1')));
    EXPECT_EQ(grid.Pattern(), QString(576, QLatin1Char('1')) + QString(96, QLatin1Char('0')));
    grid.SetPattern(QString(672, QLatin1Char('1')) + QString(28, QLatin1Char('0')));
    EXPECT_EQ(grid.Pattern(), QString(672, QLatin1Char('1')));
    grid.Clear();
    TWeekRuler ruler(&grid);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellCenter(1, 35));
    EXPECT_EQ(grid.Rows()[1][34], QLatin1Char('1'));
    EXPECT_EQ(grid.Pattern().count(QLatin1Char('1')), 1);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellCenter(1, 35));
    EXPECT_EQ(grid.Pattern().count(QLatin1Char('1')), 0);
    // From another cell first: a move to where the pointer already is (a
    // repeated run) gives the grid no move event.
    QTest::mouseMove(&grid, grid.CellCenter(3, 10));
    QTest::mouseMove(&grid, grid.CellCenter(0, 35));
    EXPECT_EQ(ruler.TimeText(), QStringLiteral(" 8:30"));
    // The cells are wide enough to hit and grow with the widget; a click
    // still takes the cell under it.
    EXPECT_GE(grid.CellWidth(), TWeekGrid::kMinCellWidth);
    EXPECT_GE(grid.minimumSizeHint().width(), grid.DayColumnWidth() + 96 * TWeekGrid::kMinCellWidth);
    grid.resize(grid.DayColumnWidth() + 96 * 14 + 1, grid.height());
    EXPECT_EQ(grid.CellWidth(), 14);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(grid.DayColumnWidth() + 95 * 14 + 2, grid.CellCenter(6, 1).y()));
    EXPECT_EQ(grid.Rows()[6][95], QLatin1Char('1'));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellCenter(6, 96));
    EXPECT_EQ(grid.Pattern().count(QLatin1Char('1')), 0);
    // A drag sets every quarter hour between the pressed cell and the
    // pointer to what the pressed cell took, over the days passed too;
    // moving back shrinks the range again.
    QSignalSpy changed(&grid, &TWeekGrid::Changed);
    QTest::mousePress(&grid, Qt::LeftButton, {}, grid.CellCenter(2, 10));
    for (int c = 11; c <= 20; ++c)
        QTest::mouseMove(&grid, grid.CellCenter(2, c));
    QTest::mouseMove(&grid, grid.CellCenter(3, 20));
    QTest::mouseMove(&grid, grid.CellCenter(3, 16));
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, grid.CellCenter(3, 16));
    EXPECT_EQ(grid.Rows()[2], QString(9, QLatin1Char('0')) + QString(7, QLatin1Char('1')) + QString(80, QLatin1Char('0')));
    EXPECT_EQ(grid.Rows()[3], grid.Rows()[2]);
    EXPECT_EQ(grid.Pattern().count(QLatin1Char('1')), 14);
    EXPECT_GE(changed.count(), 2);
    // A drag from a set cell clears; a move without the button sets nothing.
    QTest::mousePress(&grid, Qt::LeftButton, {}, grid.CellCenter(2, 12));
    QTest::mouseMove(&grid, grid.CellCenter(3, 16));
    QTest::mouseRelease(&grid, Qt::LeftButton, {}, grid.CellCenter(3, 16));
    EXPECT_EQ(grid.Pattern().count(QLatin1Char('1')), 4);
    QTest::mouseMove(&grid, grid.CellCenter(5, 40));
    EXPECT_EQ(grid.Pattern().count(QLatin1Char('1')), 4);
    grid.Clear();
    // The longest day name (of the language shown) fits its column with
    // room before the grid.
    EXPECT_GE(grid.DayColumnWidth() - 4 - grid.fontMetrics().horizontalAdvance(QStringLiteral("Wednesday")), 8);
    grid.SetEditable(false);
    QTest::mouseClick(&grid, Qt::LeftButton, {}, grid.CellCenter(2, 2));
    EXPECT_EQ(grid.Pattern().count(QLatin1Char('1')), 0);

    QTemporaryDir dir;
    const QString good = QString(96, QLatin1Char('1'));
    struct Case
    {
        const char *name;
        QStringList lines;
        bool ok;
    };
    QStringList seven;
    for (int i = 0; i < 7; ++i)
        seven << (i == 3 ? good : QString(96, QLatin1Char('0')));
    QStringList eight = seven;
    eight << good;
    QStringList shortLine = seven;
    shortLine[2] = QString(95, QLatin1Char('0'));
    QStringList two = seven;
    two[5][7] = QLatin1Char('2');
    const Case cases[] = {{"seven", seven, true}, {"eight lines", eight, false}, {"95 characters", shortLine, false}, {"a 2", two, false}};
    for (const Case &c : cases) {
        const QString file = dir.filePath(QLatin1String(c.name));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((c.lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
        f.close();
        QStringList rows;
        QString error;
        EXPECT_EQ(WeekTemplate::Load(file, rows, &error), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(rows, seven);
        } else {
            EXPECT_EQ(error, QStringLiteral("File format error")) << c.name;
        }
    }
    // A saved template loads back; the extension follows the first filter.
    EXPECT_EQ(WeekTemplate::WithExtension(dir.filePath(QStringLiteral("week")), true), dir.filePath(QStringLiteral("week.txt")));
    EXPECT_EQ(WeekTemplate::WithExtension(dir.filePath(QStringLiteral("WEEK.TXT")), true), dir.filePath(QStringLiteral("WEEK.TXT")));
    EXPECT_EQ(WeekTemplate::WithExtension(dir.filePath(QStringLiteral("week")), false), dir.filePath(QStringLiteral("week")));
    ASSERT_TRUE(WeekTemplate::Save(dir.filePath(QStringLiteral("saved.txt")), seven, nullptr));
    QStringList back;
    ASSERT_TRUE(WeekTemplate::Load(dir.filePath(QStringLiteral("saved.txt")), back, nullptr));
    EXPECT_EQ(back, seven);
}

namespace {
// A small tree: root zone 1 with zone 2 (fans 10, 11) and fan 12.
struct Tree
{
    std::vector<std::unique_ptr<TStructureTreeNodeData>> nodes;
    TStructureTreeNodeData *add(int id, TStructureTreeNodeType type, const QString &title, TStructureTreeNodeData *parent)
    {
        auto n = std::make_unique<TStructureTreeNodeData>(0);
        n->ID = id;
        n->NodeType = type;
        n->Title = title;
        n->ParentNodeData = parent;
        nodes.push_back(std::move(n));
        return nodes.back().get();
    }
    Tree()
    {
        auto *root = add(1, stGroupNode, QStringLiteral("Root"), nullptr);
        auto *zone = add(2, stGroupNode, QStringLiteral("Halle"), root);
        add(10, stFanNode, QStringLiteral("F10"), zone);
        add(11, stFanNode, QStringLiteral("F11"), zone);
        add(12, stFanNode, QStringLiteral("F12"), root);
    }
    QList<IFanGroupData *> list() const
    {
        QList<IFanGroupData *> out;
        for (const auto &n : nodes)
            out << n.get();
        return out;
    }
    IFanGroupData *node(int i) const { return nodes[size_t(i)].get(); }
};
QList<int> statuses(TIOSetting &s)
{
    QList<int> out;
    for (const auto &e : s.FanGroupList)
        out << int(e->Status);
    return out;
}
} // namespace

// Link states through add, delete and OK or Cancel of the selection.
// The ruler's last label ends inside the ruler: centred on the 24-hour
// mark at the right edge it was cut to "24:0". The band of the labels (below
// the moon and sun, above the marks) has no ink in the ruler's last column,
// and its ink reaches to the last few columns (the label is there).
TEST(WeekGrid, TheRulersLastLabelStaysInside)
{
    TWeekGrid grid(QColor(0, 255, 255), 18);
    TWeekRuler ruler(&grid);
    // Side by side in the window, grid and ruler have one width.
    grid.resize(grid.sizeHint());
    ruler.resize(ruler.sizeHint());
    const QImage image = ruler.grab().toImage();
    const QColor background = ruler.palette().color(QPalette::Window);
    auto ink = [&](int x) {
        for (int y = 14; y < image.height() - 12; ++y)
            if (image.pixelColor(x, y) != background)
                return true;
        return false;
    };
    const int last = image.width() - 1;
    EXPECT_FALSE(ink(last));
    bool labelAtTheEnd = false;
    for (int x = last - 6; x < last; ++x)
        labelAtTheEnd = labelAtTheEnd || ink(x);
    EXPECT_TRUE(labelAtTheEnd);
}

TEST(IOSettings, LinkStatesThroughTheSelection)
{
    Tree t;
    struct Step
    {
        const char *what;
        std::function<void(TIOSetting &)> act;
        QList<int> expected;
        bool changed;
    };
    TIOSetting s;
    s.FanGroupList.push_back(std::make_unique<TFanGroupEntry>(t.node(2), gesNone)); // stored
    const Step steps[] = {
        {"selection opens", [](TIOSetting &x) { x.SaveLinkState(); }, {gesNone}, false},
        {"stored link removed", [](TIOSetting &x) { x.DeleteGroupFanLink(x.FanGroupList[0].get()); }, {gesDelete}, true},
        {"and added again", [&](TIOSetting &x) { EXPECT_EQ(x.AddGroupFanLink(t.node(2), gesNewSelectionMask), 0); }, {gesNone}, false},
        {"a new link", [&](TIOSetting &x) { EXPECT_EQ(x.AddGroupFanLink(t.node(3), gesNewSelectionMask), 1); }, {gesNone, gesNewSelectionMask}, true},
        {"twice", [&](TIOSetting &x) { EXPECT_EQ(x.AddGroupFanLink(t.node(3), gesNewSelectionMask), -1); }, {gesNone, gesNewSelectionMask}, true},
        {"removed", [](TIOSetting &x) { x.DeleteGroupFanLink(x.FanGroupList[1].get()); }, {gesNone, gesNewDeleted}, true},
        {"added again", [&](TIOSetting &x) { EXPECT_EQ(x.AddGroupFanLink(t.node(3), gesNewSelectionMask), 1); }, {gesNone, gesNewSelectionMask}, true},
        {"OK", [](TIOSetting &x) { x.ApplySelectionMaskChanges(); }, {gesNone, gesNew}, true},
        {"selection opens again", [](TIOSetting &x) { x.SaveLinkState(); }, {gesNone, gesNew}, false},
        {"all removed", [](TIOSetting &x) { x.DeleteAllGroupFanLinks(); }, {gesDelete, gesNewDeleted}, true},
        {"one more", [&](TIOSetting &x) { x.AddGroupFanLink(t.node(4), gesNewSelectionMask); }, {gesDelete, gesNewDeleted, gesNewSelectionMask}, true},
        {"Cancel", [](TIOSetting &x) { x.UndoLinkChanges(); }, {gesNone, gesNew}, false},
        {"removed and OK", [](TIOSetting &x) { x.DeleteAllGroupFanLinks(); x.ApplySelectionMaskChanges(); }, {gesDelete}, true},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.what);
        st.act(s);
        EXPECT_EQ(statuses(s), st.expected);
        EXPECT_EQ(s.getLinkChangedStatus(), st.changed);
    }
}

// The selection dialog over a tree: ">" and ">>" link (nothing twice), "<"
// and "<<" unlink; Cancel with Yes restores, OK hides a link marked for
// deletion.
TEST(IOSettings, TheLinkSelectionDialog)
{
    Tree t;
    TIOSetting s;
    s.FanGroupList.push_back(std::make_unique<TFanGroupEntry>(t.node(4), gesNone)); // F12 stored
    s.SaveLinkState();
    Tf_SelectGroupsAndFans dlg(nullptr, &s, t.list());
    ASSERT_EQ(dlg.tv_Available->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.tv_Available->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(dlg.lb_Selected->count(), 1);
    // ">" for F10.
    QTreeWidgetItem *zone = dlg.tv_Available->topLevelItem(0)->child(0);
    zone->child(0)->setSelected(true);
    dlg.b_Add->click();
    EXPECT_EQ(dlg.lb_Selected->count(), 2);
    // ">>": the other three, F10 and F12 not twice.
    dlg.b_AddAll->click();
    EXPECT_EQ(dlg.lb_Selected->count(), 5);
    dlg.b_AddAll->click();
    EXPECT_EQ(dlg.lb_Selected->count(), 5);
    // "<" on the stored F12, "<<" on the rest.
    dlg.lb_Selected->item(0)->setSelected(true);
    dlg.b_Remove->click();
    EXPECT_EQ(dlg.lb_Selected->count(), 4);
    EXPECT_EQ(s.FanGroupList[0]->Status, gesDelete);
    dlg.b_RemoveAll->click();
    EXPECT_EQ(dlg.lb_Selected->count(), 0);
    EXPECT_FALSE(dlg.b_Remove->isEnabled());
    // Cancel, "Yes": everything as before the dialog.
    MessageBoxes::SetAnswerer([](MessageBoxes::Kind, const QString &) { return QMessageBox::Yes; });
    dlg.b_Cancel->click();
    EXPECT_TRUE(dlg.FGUIUpdateNeeded);
    EXPECT_EQ(statuses(s), QList<int>{gesNone});
    // Again: the stored link removed and OK: marked, hidden.
    s.SaveLinkState();
    dlg.ReloadSelectedItems(&s);
    dlg.lb_Selected->item(0)->setSelected(true);
    dlg.b_Remove->click();
    dlg.b_Ok->click();
    EXPECT_TRUE(dlg.FGUIUpdateNeeded);
    EXPECT_EQ(statuses(s), QList<int>{gesDelete});
    QListWidget shown;
    Tf_BasicGroupFanSelectionForm::AddGroupAndFanImageListBoxItem(&shown, s.FanGroupList);
    EXPECT_EQ(shown.count(), 0);
    MessageBoxes::SetAnswerer(nullptr);
}

// The IO time program: a Times text that is not 672 '0'/'1' opens as an
// empty week; the legend shows both set values.
TEST(IOSettings, TheTimeProgramForm)
{
    QString two(672, QLatin1Char('1'));
    two[100] = QLatin1Char('2');
    const struct
    {
        const char *what;
        QString times;
        int ones;
    } cases[] = {{"672", QString(672, QLatin1Char('1')), 672}, {"671", QString(671, QLatin1Char('1')), 0}, {"a 2", two, 0}};
    for (const auto &c : cases) {
        TIOSettingsTimerForm f(nullptr, 0, 100, c.times, true);
        EXPECT_EQ(f.GetSwitchTimes().size(), 672) << c.what;
        EXPECT_EQ(f.GetSwitchTimes().count(QLatin1Char('1')), c.ones) << c.what;
        EXPECT_EQ(f.l_SetValue1->text(), QStringLiteral("0"));
        EXPECT_EQ(f.l_SetValue2->text(), QStringLiteral("100"));
    }
    TIOSettingsTimerForm readOnly(nullptr, 10, 20, QString(672, QLatin1Char('0')), false);
    EXPECT_FALSE(readOnly.b_Ok->isEnabled());
    EXPECT_FALSE(readOnly.Grid->Editable());
}

// The test clock's time field in English and German: typed digits overwrite
// the time at the cursor, a short time is completed, Up and Down carry and
// wrap, letters are dropped; "25:99" is refused with a message, the clock
// stays untouched.
TEST(TestClock, TheTimeFieldTakesTypedDigitsAndWraps)
{
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    struct Language
    {
        int lcid;
        QLocale locale;
        const char *refusal;
    };
    const Language languages[] = {{9, QLocale(QLocale::English, QLocale::UnitedStates), "is no time of day"},
                                  {1031, QLocale(QLocale::German, QLocale::Germany), "ist keine Uhrzeit"}};
    for (const Language &l : languages) {
        SCOPED_TRACE(l.lcid);
        ASSERT_TRUE(LoadLanguageLibrary(l.lcid, base));
        QLocale::setDefault(l.locale);
        auto *d = new Tf_TimeManipulation(nullptr, nullptr);
        d->show();
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        TTimePicker *t = d->dtp_Time;
        t->setFocus();
        t->setTime(QTime(11, 0));
        t->setCursorPosition(0);
        QTest::keyClicks(t, QStringLiteral("0745"));
        EXPECT_EQ(t->text(), QStringLiteral("07:45:00"));
        QTest::keyClicks(t, QStringLiteral("ab"));
        EXPECT_EQ(t->time(), QTime(7, 45));
        // Select all, type short, leave: completed.
        t->selectAll();
        QTest::keyClicks(t, QStringLiteral("1430"));
        d->cb_Active->setFocus();
        EXPECT_EQ(t->text(), QStringLiteral("14:30:00"));
        struct Arrow
        {
            QTime from;
            int cursor;
            Qt::Key key;
            QTime to;
        };
        const Arrow arrows[] = {{QTime(11, 59), 4, Qt::Key_Up, QTime(12, 0)},  {QTime(0, 0), 4, Qt::Key_Down, QTime(23, 59)},
                                {QTime(0, 30), 1, Qt::Key_Down, QTime(23, 30)}, {QTime(23, 59, 59), 7, Qt::Key_Up, QTime(0, 0)},
                                {QTime(11, 55), 3, Qt::Key_PageUp, QTime(12, 5)}};
        for (const Arrow &a : arrows) {
            t->setTime(a.from);
            t->setCursorPosition(a.cursor);
            QTest::keyClick(t, a.key);
            EXPECT_EQ(t->time(), a.to) << a.from.toString().toStdString() << " key " << a.key;
            EXPECT_EQ(t->cursorPosition(), a.cursor);
        }
        // A time that is none: refused, nothing set.
        t->setFocus();
        t->selectAll();
        QTest::keyClicks(t, QStringLiteral("25:99"));
        EXPECT_EQ(t->text(), QStringLiteral("25:99"));
        d->cb_Active->setChecked(true);
        TManipulateDateTime *clock = TManipulateDateTime::Create();
        const bool before = clock->FIsManipulating;
        MessageMark boxes;
        EXPECT_FALSE(d->Apply());
        EXPECT_EQ(clock->FIsManipulating, before);
        clock->Free();
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_TRUE(boxes.Boxes().first().contains(QLatin1String(l.refusal))) << boxes.Boxes().first().toStdString();
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(t->hasFocus() || !QApplication::focusWidget());
        d->cb_Active->setChecked(false);
        d->close();
    }
    UnloadLanguageLibrary();
    QLocale::setDefault(QLocale::c());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
