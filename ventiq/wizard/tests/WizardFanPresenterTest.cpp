// The fan search presenter: the preconfigured search's lines and finds, the
// feature words of new self-describing MODBUS fans, and cancelling the
// search for new fans while fans still run. Answers are written as the
// communication process writes them and delivered through the event loop.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "ventiq/wizard/UpDetectWizardFanPresenter.h"

#include <QProgressBar>
#include <QTest>

namespace {
// Stands in for the bus behind the presenter: commands go in as text, are answered from the table
// of fans, and may change that table. A key with a slash, such as "1:2/5", is a ruvoBUS fan (group
// 2, fan 5 on interface 1); "2:17" is a MODBUS fan. A test may change the table while a search
// runs to connect or remove a fan.
class Line
{
public:
    // "interface:address" to the attributes of a fan that is there.
    std::map<QString, std::map<QString, QString>> Fans;
    // Commands in the order sent, recorded before they are parsed, so those that time out count
    // too.
    QStringList Sent;
    int Repeat = 1; // how often each answer arrives
    // The returned function holds a pointer to this object, so the object must live as long as a
    // presenter may still send. It works out the result at once but delivers the answer later, so
    // the caller never gets its callback from inside its own send call.
    TFCLSend Sender()
    {
        return [this](int32_t, const QString &line, const TFCLAdhocAnswer &cb) {
            Sent << line;
            TAnswerRecord cmd;
            ParseFCLCommand(line, cmd);
            // Drops the closing semicolon, because the answer wraps the command: "GET(2:17,
            // DETECT);" comes back as "RETURN(GET(2:17, DETECT), 20);".
            const QString head = line.left(line.size() - 1);
            // Stays the result for an address at which no fan is entered, which is how a search
            // learns that an address is empty.
            QString result = QStringLiteral("ERR_TIMEOUT");
            if (cmd.befehl == QLatin1String("CANCEL"))
                result = QStringLiteral("ERR_OK");
            else if (cmd.parameter == QLatin1String("ADDRESSBROADCAST")) {
                // The broadcast read: group and fan of the one ruvoBUS fan, in hex.
                for (const auto &[key, attributes] : Fans)
                    if (key.startsWith(QString::number(cmd.interfaceID) + QLatin1Char(':')) && key.contains(QLatin1Char('/'))) {
                        // Fan "1:2/3" answers "0203", two hex digits each for group and fan.
                        // MODBUS keys have no slash and so do not answer here. With several
                        // ruvoBUS fans on the interface the last key in map order would win, so a
                        // test should keep one at a time.
                        const QString a = key.section(QLatin1Char(':'), 1);
                        result = QStringLiteral("%1%2").arg(a.section(QLatin1Char('/'), 0, 0).toInt(), 2, 16, QLatin1Char('0'))
                                     .arg(a.section(QLatin1Char('/'), 1).toInt(), 2, 16, QLatin1Char('0'))
                                     .toUpper();
                    }
            } else if (auto it = Fans.find(cmd.FCLFanAddress); it != Fans.end()) {
                // Reading an attribute the fan does not have gives an empty result, not a timeout,
                // and leaves an empty entry in the table.
                if (cmd.befehl == QLatin1String("GET"))
                    result = it->second[cmd.parameter];
                else {
                    result = QStringLiteral("ERR_OK");
                    if (cmd.parameter != QLatin1String("RESET")) {
                        // A written address is only stored as an attribute here; the fan keeps
                        // answering at its old key until RESET.
                        it->second[cmd.parameter] = cmd.wert;
                    } else if (it->second.count(QStringLiteral("DEVICE_ADDRESS"))) {
                        // Copied before the erase, which destroys the entry the iterator points
                        // to. Example: "2:5" with DEVICE_ADDRESS 2 becomes "2:2", and a fan
                        // already entered there would be replaced.
                        auto attributes = it->second;
                        const QString moved = QStringLiteral("%1:%2").arg(cmd.interfaceID).arg(attributes[QStringLiteral("DEVICE_ADDRESS")]);
                        // The pending address is removed, so that a later RESET does not move the
                        // fan again.
                        attributes.erase(QStringLiteral("DEVICE_ADDRESS"));
                        Fans.erase(it);
                        Fans[moved] = attributes;
                    } else if (it->second.count(QStringLiteral("FAN_GROUP")) && it->second.count(QStringLiteral("FAN_ADDRESS"))) {
                        // A ruvoBUS fan moves to its written address at the reset.
                        auto attributes = it->second;
                        // Both parts must have been written; with only group or fan address set,
                        // RESET answers ERR_OK and the fan stays where it is.
                        const QString moved = QStringLiteral("%1:%2/%3").arg(cmd.interfaceID).arg(attributes[QStringLiteral("FAN_GROUP")],
                                                                                                 attributes[QStringLiteral("FAN_ADDRESS")]);
                        attributes.erase(QStringLiteral("FAN_GROUP"));
                        attributes.erase(QStringLiteral("FAN_ADDRESS"));
                        Fans.erase(it);
                        Fans[moved] = attributes;
                    }
                }
            }
            const QString answer = QStringLiteral("RETURN(") + head + QStringLiteral(", ") + result + QStringLiteral(");");
            // Turns null when the receiving object is deleted, so an answer still queued at that
            // moment is dropped instead of calling into a destroyed presenter.
            QPointer<QObject> guard = cb.Guard;
            for (int n = 0; n < Repeat; ++n)
                QTimer::singleShot(0, [guard, cb, answer] {
                    if (!guard)
                        return;
                    TAnswerRecord a;
                    ParseFCLAnswer(answer, a);
                    int own = 0;
                    cb.Call(answer, a, own);
                });
        };
    }
};
// An interface as the presenter reads it from its rows. Stack 2 gets the MODBUS name, any other
// number the ruvoBUS one; the tests use only 1 and 2.
TInterfaceData Row(int32_t id, int32_t stack, const char *address)
{
    TInterfaceData r;
    r.InterfaceID = id;
    r.StackID = stack;
    r.StackName = stack == 2 ? QStringLiteral("MODBUS") : QStringLiteral("ruvoBUS V3");
    r.InterfaceAdr = QString::fromLatin1(address);
    r.Timeout = 100;
    return r;
}
} // namespace

TEST(FanPresenter, PreconfiguredSearchAsksEveryFreeAddressOnce)
{
    struct Case
    {
        TDialogMode style;
        QList<TInterfaceData> rows;
        QStringList held; // "interface:address" already in the list
        // Expected number of commands, which is the address range less the held addresses. MODBUS
        // has 247 addresses: 247 - 2 = 245 in the second case and 247 - 1 = 246 in the third, so
        // the mode makes no difference there. ruvoBUS has 155 in small mode, and 154 with "1/1"
        // held.
        int lines;
    };
    const Case cases[] = {
        {dmSmall, {Row(1, 1, "COM1")}, {}, 155},
        {dmLarge, {Row(2, 2, "COM2")}, {"2:3", "2:246"}, 245},
        {dmSmall, {Row(1, 1, "COM1"), Row(2, 2, "COM2")}, {"1:1/1", "2:1"}, 154 + 246},
    };
    for (const Case &k : cases) {
        Line line;
        // Although this answer is a number, the test expects type -1 and the unknown name for this
        // fan as well.
        line.Fans["2:17"] = {{"DETECT", "20"}};
        line.Fans["1:2/5"] = {{"DETECT", "abc"}}; // not a number: unknown type
        TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
        // Splits "2:246" into address "246" and interface 2. Held fans enter as feExisting, which
        // makes the search leave their addresses out.
        for (const QString &h : k.held)
            list.AddFan(h.section(QLatin1Char(':'), 1), 9, h.section(QLatin1Char(':'), 0, 0).toInt(), QString(), QString(), 1, 1, feExisting);
        int finished = 0;
        QStringList added;
        QList<int> percents;
        TolvaDetectWizardFans view;
        view.Finished = [&] { ++finished; };
        view.AddFan = [&](const QString &a, const QString &, const QString &, const QString &type, int32_t i, int32_t, TFanEntryType) {
            added << QStringLiteral("%1:%2 %3").arg(i).arg(a, type);
        };
        view.UpdateProgress = [&](int p, const QString &) { percents << p; };
        TUpDetectWizardFanPresenter p(&list, view, nullptr);
        // Rows come through a function, so the presenter needs no database here.
        p.SetInterfaceRows([&] { return k.rows; });
        p.SetSender(line.Sender());
        p.SetIntervals(1, 20, 5, 1000);
        p.StartDetectPreassigned(k.style, 4);
        ASSERT_TRUE(p.TimeoutTimer());
        // Runs the event loop while waiting; without it the queued answers would never reach the
        // presenter.
        QTRY_COMPARE(finished, 1);
        EXPECT_EQ(line.Sent.size(), k.lines);
        // Equal sizes of list and set mean that no command was sent twice.
        EXPECT_EQ(QSet<QString>(line.Sent.begin(), line.Sent.end()).size(), k.lines); // each address once
        for (const QString &h : k.held)
            EXPECT_FALSE(line.Sent.contains(QStringLiteral("GET(%1, DETECT);").arg(h))) << h.toStdString();
        EXPECT_EQ(percents.last(), 100);
        // The timer exists only while the search runs: present right after the start, gone once it
        // has finished.
        EXPECT_EQ(p.TimeoutTimer(), nullptr);
        QStringList expected;
        for (const TInterfaceData &r : k.rows)
            expected << (r.StackID == 1 ? QStringLiteral("1:2/5 Unknown device type") : QStringLiteral("2:17 Unknown device type"));
        // Compared unsorted, so in the third case the find on interface 1 must be reported before
        // the one on interface 2.
        EXPECT_EQ(added, expected);
        const TUpDetectWizardFanDataEntry *found = list.GetFan(k.rows[0].InterfaceID, k.rows[0].StackID == 1 ? QStringLiteral("2/5") : QStringLiteral("17"));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->FStatus, feThisTime);
        // The 4 given to StartDetectPreassigned ends up as the group of each fan found.
        EXPECT_EQ(found->FGroupID, 4);
        EXPECT_EQ(found->FFanType, -1);
    }
}

TEST(FanPresenter, FeatureWordsOfNewSelfDescribingFans)
{
    Line line;
    std::map<QString, QString> words;
    // Word n is n * 1111 padded to four digits, so a word stored in the wrong place shows up in
    // the joined text below.
    for (int n = 1; n <= 8; ++n)
        words[QStringLiteral("DEVICE_FEATURES%1").arg(n)] = QStringLiteral("%1").arg(n * 1111, 4, 10, QLatin1Char('0'));
    line.Fans["2:5"] = words;
    line.Fans["2:6"] = words;
    // Each fan holds its own copy of the words, so this failure touches fan 6 alone.
    line.Fans["2:6"]["DEVICE_FEATURES3"] = QStringLiteral("ERR_TIMEOUT");
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    auto *five = list.AddFan(QStringLiteral("5"), 1, 2, QString(), QStringLiteral("MODBUS"), 2, 6, feThisTime);
    auto *six = list.AddFan(QStringLiteral("6"), 1, 2, QString(), QStringLiteral("MODBUS"), 2, 100, feFound);
    list.AddFan(QStringLiteral("7"), 1, 2, QString(), QStringLiteral("MODBUS"), 2, 5, feThisTime);   // not self-describing
    list.AddFan(QStringLiteral("8"), 1, 2, QString(), QStringLiteral("MODBUS"), 2, 20, feExisting); // not new
    int finished = 0;
    TolvaDetectWizardFans view;
    view.Finished = [&] { ++finished; };
    TUpDetectWizardFanPresenter p(&list, view, nullptr);
    p.SetSender(line.Sender());
    p.StartCollectingModbusDeviceFeatures();
    QTRY_COMPARE(finished, 1);
    // Two fans qualify, types 6 and 100 with the states feThisTime and feFound, at eight words
    // each. The total of 16 also shows that the failed third word of fan 6 does not stop the
    // remaining ones.
    EXPECT_EQ(line.Sent.size(), 16);
    EXPECT_EQ(five->FFanFeatures.join(QLatin1Char(' ')), QStringLiteral("1111 2222 3333 4444 5555 6666 7777 8888"));
    // Index 2 is DEVICE_FEATURES3: the error text must not be stored as if it were a feature word.
    EXPECT_EQ(six->FFanFeatures.value(2), QString());
}

TEST(FanPresenter, CancellingWhileTwoFansRunOpensTheWaitWindow)
{
    Line line;
    const std::map<QString, QString> fan{{"DETECT", "5"}, {"MIN_PWM_P1", "20"}, {"MAX_PWM_P1", "80"}, {"RAMP_UP_TIME", "3"}};
    line.Fans["1:1/1"] = fan;
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    int may = 0, finished = 0;
    TolvaDetectWizardFans view;
    view.MayConnectNext = [&] { ++may; };
    view.Finished = [&] { ++finished; };
    TUpDetectWizardFanPresenter p(&list, view, nullptr);
    p.SetInterfaceRows([] { return QList<TInterfaceData>{Row(1, 1, "COM1")}; });
    p.SetSender(line.Sender());
    p.SetIntervals(1, 20, 5, 60000);
    int64_t now = 0;
    // The run time is measured on this hand-set clock, so both runs stay pending until the test
    // moves it past 10000, however slow the machine is.
    p.SetRunClock([&] { return now; }, 10000);
    p.StartDetectMultipleInitial(dmSmall, 3);
    // Two fans, one after the other: the line moves each to its new address.
    for (int k = 1; k <= 2; ++k) {
        QTRY_COMPARE(may, k);
        const QString moved = k == 1 ? QStringLiteral("1:1/2") : QStringLiteral("1:1/3");
        // A query at the new address shows that the fan has left 1/1. One key holds one fan, so
        // connecting the next one too early would overwrite the first.
        QTRY_VERIFY(line.Sent.contains(QStringLiteral("GET(%1, DETECT);").arg(moved)));
        if (k == 1)
            line.Fans["1:1/1"] = fan; // the operator connects the next one
    }
    ASSERT_TRUE(p.Machine(1));
    // Cancelling before both runs are counted would give the wait window a smaller maximum than
    // the 2 checked below.
    QTRY_COMPARE(p.Machine(1)->FansFoundToBeSignalled(), 2);
    p.CancelDetect();
    ASSERT_TRUE(p.WaitDialog());
    EXPECT_EQ(p.WaitDialog()->JvProgress->maximum(), 2);
    EXPECT_EQ(p.WaitDialog()->JvProgress->value(), 0);
    // The runs end, the window closes, the search finishes.
    now = 10001;
    // Calls the timer's handler directly, so the runs are seen as over at 10001 without waiting
    // for a tick.
    p.Machine(1)->Indicators()->OnRunTimer();
    QTRY_VERIFY(!p.WaitDialog());
    QTRY_COMPARE(finished, 1);
    EXPECT_EQ(p.Machine(1)->State(), isCancel);
}

// Runs that do not end within the watch's limit (30 s in the program) are
// cancelled with a message, and the search ends.
TEST(FanPresenter, RunIndicationsThatDoNotEndAreCancelledAfterTheWatchLimit)
{
    Line line;
    line.Fans["1:1"] = {{"DETECT", "5"}, {"MIN_PWM_P1", "20"}, {"MAX_PWM_P1", "80"}, {"RAMP_UP_TIME", "3"}};
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    int may = 0, finished = 0;
    TolvaDetectWizardFans view;
    view.MayConnectNext = [&] { ++may; };
    view.Finished = [&] { ++finished; };
    TUpDetectWizardFanPresenter p(&list, view, nullptr);
    p.SetInterfaceRows([] { return QList<TInterfaceData>{Row(1, 2, "COM1")}; });
    p.SetSender(line.Sender());
    // The last interval is the watch limit, 300 here against 60000 in the test above, where the
    // runs must end by themselves first.
    p.SetIntervals(1, 20, 5, 300);
    int64_t now = 0; // the run clock stands still: the run never ends by itself
    p.SetRunClock([&] { return now; }, 10000);
    p.StartDetectMultipleInitial(dmSmall, 3);
    QTRY_COMPARE(may, 1);
    ASSERT_TRUE(p.Machine(1));
    QTRY_COMPARE(p.Machine(1)->FansFoundToBeSignalled(), 1);
    // Both marks are set before the cancel, since the log line and the message box checked below
    // only come once the limit has passed.
    LogMark log;
    MessageMark boxes;
    p.CancelDetect();
    ASSERT_TRUE(p.WaitDialog());
    QTRY_VERIFY_WITH_TIMEOUT(!p.WaitDialog(), 20000);
    EXPECT_EQ(log.Count(QStringLiteral("Wartezeit für Beenden der Laufindikation überschritten")), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("Timeout on stopping pending run indications")));
    EXPECT_EQ(p.Machine(1)->State(), isCancel);
    // Giving up on the runs also sends a cancel for the whole interface, at address 0.
    EXPECT_TRUE(line.Sent.contains(QStringLiteral("CANCEL(1:0);")));
    QTRY_COMPARE(finished, 1);
}

TEST(FanPresenter, BroadcastSearchReaddressesATakenAddressOnBothStacks)
{
    Line line;
    line.Repeat = 2; // every raw answer twice: handled once
    line.Fans["1:2/3"] = {{"DETECT", "1"}};
    line.Fans["2:5"] = {{"DETECT", "20"}};
    TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, nullptr);
    // Both connected fans sit on addresses the list already holds, which is what forces the
    // question about a new address.
    list.AddFan(QStringLiteral("2/3"), 9, 1, QString(), QString(), 1, 1, feExisting);
    list.AddFan(QStringLiteral("5"), 9, 2, QString(), QString(), 2, 20, feExisting);
    int finished = 0;
    QStringList asked, added;
    TolvaDetectWizardFans view;
    view.Finished = [&] { ++finished; };
    view.ChangeFanAddressQuery = [&](const QString &found, const QString &next, const QString &i) {
        asked << QStringLiteral("%1>%2@%3").arg(found, next, i);
        // Agreeing lets the presenter write the offered address and reset the fan.
        return true;
    };
    view.AddFan = [&](const QString &a, const QString &, const QString &, const QString &, int32_t i, int32_t, TFanEntryType) {
        added << QStringLiteral("%1:%2").arg(i).arg(a);
    };
    TUpDetectWizardFanPresenter p(&list, view, nullptr);
    p.SetInterfaceRows([] { return QList<TInterfaceData>{Row(1, 1, "COM1"), Row(2, 2, "COM2")}; });
    p.SetSender(line.Sender());
    p.SetIntervals(1, 20, 5, 1000);
    p.StartDetectBroadcastSingle(4);
    QTRY_COMPARE(finished, 1);
    asked.sort();
    // Sorted first, because the order in which the two interfaces ask is not part of the test. The
    // offers start at 1/2 and 2 even though 1/1 and 1 are not in the list.
    EXPECT_EQ(asked, (QStringList{"2/3>1/2@COM1", "5>2@COM2"}));
    EXPECT_TRUE(line.Sent.contains(QStringLiteral("SET(2:5, DEVICE_ADDRESS, 2);")));
    EXPECT_TRUE(line.Sent.contains(QStringLiteral("SET(1:2/3, FAN_GROUP, 1);")));
    EXPECT_TRUE(line.Sent.contains(QStringLiteral("SET(1:2/3, RESET);")));
    added.sort();
    // Fans are reported at their new addresses only, so after the reset and not when first found.
    EXPECT_EQ(added, (QStringList{"1:1/2", "2:2"}));
    EXPECT_EQ(line.Sent.count(QStringLiteral("SET(2:5, RESET);")), 1);
    // The broadcast at the start and once after the reset, not once per copy.
    EXPECT_EQ(line.Sent.count(QStringLiteral("GET(1:0/0, ADDRESSBROADCAST);")), 2);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
