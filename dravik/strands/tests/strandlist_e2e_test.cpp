// End to end: the strand list on the fixture database drives the real
// protocol libraries against the fan simulator, Modbus on a TCP listener
// (interface 1) and ruvoBUS V3 on a pseudo-terminal (interface 2).

#include "dravik/testsupport/StrandFixture.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

using namespace strandtest;

#include <QFile>

namespace {

// Builds the path from the environment variable VENTIQ_SOURCE_DIR. If it is unset, the prefix is
// empty and the path starts at /marlun. A file that cannot be opened gives an empty string and no
// failure at this point.
std::string ReadModel(const char *name)
{
    QFile f(QString::fromLocal8Bit(qgetenv("VENTIQ_SOURCE_DIR")) + QStringLiteral("/marlun/model/sql/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

// The delivered Modbus fan once per slave address.
std::string ModbusModel(std::initializer_list<const char *> slaves)
{
    const std::string fan = ReadModel("default-modbus.model");
    std::string out;
    // Only the first "modbus 01" of each copy is replaced, nine characters long. The slave text is
    // hexadecimal: "32" yields "modbus 32", which is the fan that FCL lines address as 1:50.
    for (const char *s : slaves) {
        std::string copy = fan;
        const auto at = copy.find("modbus 01");
        if (at != std::string::npos)
            copy.replace(at, 9, std::string("modbus ") + s);
        out += copy + "\n";
    }
    return out;
}

// Runs one strand list against two live simulators. The simulators are declared before the lines
// built on them and the list comes last, so destruction in reverse order never leaves a line
// without its simulator.
struct StrandEndToEnd : ::testing::Test
{
    TestDatabase db;
    fansim::TFanSimulator modbusSim;
    fansim::TFanSimulator ruvoSim;
    fansim::TSimulatorLine modbusLine{modbusSim};
    fansim::TSimulatorLine ruvoLine{ruvoSim};
    RecordingHost host;
    std::unique_ptr<TStrangListe> list;

    // The order matters: the TCP port and the pseudo-terminal path exist only once the lines are
    // open, the configuration needs both, and the list reads that configuration while it is
    // constructed.
    void SetUp() override
    {
        ASSERT_TRUE(db.IsValid()) << db.Error().toStdString();
        std::string error;
        // Slaves 01, 02 and 03 are the configured fans behind the report "1/3". Slaves 05 and 32
        // (decimal 50) answer on the bus but are not among the scanned fans; the cancel test uses
        // them.
        ASSERT_TRUE(modbusSim.LoadModel(ModbusModel({"01", "02", "03", "05", "32"}), &error)) << error;
        ASSERT_TRUE(ruvoSim.LoadModel(ReadModel("default-ruvobus.model"), &error)) << error;
        // Port 0 lets the system pick a free port, so the real number has to be read back with
        // TcpPort().
        ASSERT_TRUE(modbusLine.ListenTcp(0, &error)) << error;
        ASSERT_TRUE(ruvoLine.OpenPty(&error)) << error;
        modbusLine.Start();
        ruvoLine.Start();
        QSqlDatabase c = db.Open();
        FillConfiguration(c, QStringLiteral("127.0.0.1:%1").arg(modbusLine.TcpPort()),
                          QString::fromStdString(ruvoLine.PtyPath()));
        list = std::make_unique<TStrangListe>(StartFor(db), host, OptionsFor(db));
        host.list = list.get();
        list->MarkInitialized();
        ASSERT_EQ(list->Straenge().size(), 2u);
        // The TCP interface is ready once it reported its connection.
        ASSERT_TRUE(WaitFor([&] { return Reported(-304, QStringLiteral("1/3")); }));
    }
    // The host's pointer is cleared before the list is destroyed, so nothing can reach the list
    // through it meanwhile. The lines stop last because the list talks to them until it is gone.
    void TearDown() override
    {
        host.list = nullptr;
        list.reset();
        modbusLine.Stop();
        ruvoLine.Stop();
    }
    // Code and text must both match exactly. The text is the interface and its number of fans, so
    // "1/3" means interface 1 with three fans.
    bool Reported(int32_t code, const QString &text) const
    {
        for (const auto &s : host.statuses)
            if (s.code == code && s.text == text)
                return true;
        return false;
    }
    // Matches a whole answer line, including the value and the closing semicolon, and gives -1 if
    // there is none. Use WaitAnswer when only the beginning of the line is known.
    int IndexOf(const QString &line, int from = 0) const { return int(host.answers.indexOf(line, from)); }
    // Searches again from the given index on each check, since answers are only appended while
    // waiting. Take that index before writing the line; otherwise an equal answer from earlier
    // ends the wait at once.
    bool WaitAnswer(const QString &prefix, int from = 0, int timeoutMs = 20000)
    {
        return WaitFor(
            [&] {
                for (int i = from; i < host.answers.size(); ++i)
                    if (host.answers.at(i).startsWith(prefix))
                        return true;
                return false;
            },
            timeoutMs);
    }
    // Fan address of every RETURN line of a GET on the interface, from index from on.
    QStringList FansAnswered(const QString &iface, int from, const QString &attribute = QString()) const
    {
        QStringList out;
        for (int i = from; i < host.answers.size(); ++i) {
            const QString &a = host.answers.at(i);
            // The colon belongs to the prefix, so interface "1" cannot match an interface such as
            // "12". Acknowledgements and answers to SET lines drop out here too.
            if (!a.startsWith(QStringLiteral("RETURN(GET(") + iface + QLatin1Char(':')))
                continue;
            TAnswerRecord rec;
            ParseFCLAnswer(a, rec);
            if (attribute.isEmpty() || rec.parameter == attribute)
                out << rec.ventilatoradresse;
        }
        return out;
    }
};

} // namespace

// Mixes reads and writes on both interfaces and checks, for each line, that its acknowledgement
// has a lower index than its RETURN line.
TEST_F(StrandEndToEnd, StartupReportsThenAcknowledgementsBeforeAnswers)
{
    // -302 and 0 first; each interface once, the TCP interface only after
    // its connection was reported.
    std::vector<int32_t> codes;
    for (const auto &s : host.statuses)
        codes.push_back(s.code);
    // The list can be compared as a whole because SetUp has already waited for the late TCP
    // report, the second -304.
    ASSERT_EQ(codes, (std::vector<int32_t>{-302, 0, -304, -304}));
    EXPECT_EQ(host.statuses[0].anz, 2);
    EXPECT_TRUE(Reported(-304, QStringLiteral("2/1")));
    for (const auto &s : host.statuses)
        EXPECT_EQ(s.interr, 0) << s;

    const int from = int(host.answers.size());
    const QStringList lines = {"GET(1:1, SET_VALUE_RPM);", "SET(1:1, SET_VALUE_PWM, 50);", "GET(2:1/1, START_PWM);",
                               "SET(2:1/1, START_PWM, 30);"};
    // Character 4 is the interface digit: "GET(2:1/1" gives 2. This holds only for three-letter
    // commands and one-digit interfaces, so other lines in this table would need a different way
    // to find it.
    for (const QString &l : lines)
        list->Write(l.mid(4, 1).toInt(), l.contains(QLatin1String("2:")) ? 1 : 2, l);
    for (const QString &l : lines) {
        // Dropping the semicolon makes a prefix that fits both answer forms: "RETURN(GET(1:1,
        // SET_VALUE_RPM)" is followed by a comma and then the value or the error code.
        const QString head = l.left(l.size() - 1);
        ASSERT_TRUE(WaitAnswer(QStringLiteral("RETURN(") + head, from)) << l.toStdString();
        const int ack = IndexOf(QStringLiteral("ACK") + l, from);
        int ret = -1;
        for (int i = from; i < host.answers.size() && ret < 0; ++i)
            if (host.answers.at(i).startsWith(QStringLiteral("RETURN(") + head))
                ret = i;
        EXPECT_GE(ack, from) << l.toStdString();
        EXPECT_LT(ack, ret) << l.toStdString();
    }
    EXPECT_GE(IndexOf(QStringLiteral("RETURN(SET(1:1, SET_VALUE_PWM, 50), ERR_OK);"), from), 0);
    EXPECT_GE(IndexOf(QStringLiteral("RETURN(SET(2:1/1, START_PWM, 30), ERR_OK);"), from), 0);
    // The register holds ten times the value of the FCL line, so a set value of 50 arrives as 500.
    // START_PWM on the other interface is stored unscaled, as 30.
    EXPECT_EQ(modbusSim.Holding(0x01, 0xD001), 500);
    EXPECT_EQ(ruvoSim.Param(1, 1, 0x13), 30);
    // The read was written before the SET of the same parameter, so it must still return the old
    // value 20. An answer of 30 would mean that the two lines had changed places.
    EXPECT_GE(IndexOf(QStringLiteral("RETURN(GET(2:1/1, START_PWM), 20);"), from), 0)
        << host.answers.mid(from).join(QLatin1Char('\n')).toStdString();
    // The scan runs on both interfaces meanwhile.
    EXPECT_TRUE(WaitFor([&] { return !FansAnswered(QStringLiteral("1"), 0, QStringLiteral("STATUS")).isEmpty(); }));
    EXPECT_TRUE(WaitFor([&] { return !FansAnswered(QStringLiteral("2"), 0, QStringLiteral("STATUS")).isEmpty(); }));
}

// With fan 2 declared local, the scan is expected to go 2, 1, 2, 3, 2, and so on: every second set
// belongs to the local fan and the others take turns in between.
TEST_F(StrandEndToEnd, ScanAlternatesLocalAndOtherFans)
{
    list->Write(1, 2, QStringLiteral("DEFINE_LOCAL(1:2);"));
    const int from = int(host.answers.size());
    // Forty lines at three per set make about 14 runs, well above the eight required below.
    ASSERT_TRUE(WaitFor([&] { return FansAnswered(QStringLiteral("1"), from).size() >= 40; }, 30000));
    // Runs of one fan's complete set (three lines each).
    QStringList fans = FansAnswered(QStringLiteral("1"), from);
    QStringList runs;
    QList<int> lengths;
    for (const QString &f : fans) {
        // Neighbouring answers of the same fan are folded into one run, with its length kept at
        // the same index in the second list.
        if (runs.isEmpty() || runs.last() != f) {
            runs << f;
            lengths << 1;
        } else {
            ++lengths.last();
        }
    }
    // The first and the last run may be cut off.
    ASSERT_GE(runs.size(), 8);
    for (int i = 1; i + 1 < runs.size(); ++i)
        EXPECT_EQ(lengths[i], 3) << "run " << i << " of " << runs.join(QLatin1Char(' ')).toStdString();
    // Run 0 may be incomplete, so the local fan is looked for at index 1 or 2; from there on it
    // must hold every second place.
    const int first = runs[1] == QStringLiteral("2") ? 1 : 2;
    for (int i = first; i + 1 < runs.size(); i += 2)
        EXPECT_EQ(runs[i], QStringLiteral("2")) << runs.join(QLatin1Char(' ')).toStdString();
    // Compares two neighbouring sets of the other fans, with one local set between them; they must
    // not be the same fan. The bound keeps the last run, which may be cut off, out of the
    // comparison.
    for (int i = first + 1; i + 3 < runs.size(); i += 2)
        EXPECT_NE(runs[i], runs[i + 2]) << runs.join(QLatin1Char(' ')).toStdString();
}

// Checks the brake of the Modbus strand: while ad-hoc lines are waiting, one scan line is let
// through after every 15 of them.
TEST_F(StrandEndToEnd, FifteenModbusCommandsThenOneScanLine)
{
    // The 48 lines are enough for the worst case: up to 15 before the first scan line, then two
    // full runs of 15, make 45. The remaining three ensure that the last scan line has been
    // answered before the wait ends.
    const int from = int(host.answers.size());
    for (int i = 0; i < 48; ++i)
        list->Write(1, 2, QStringLiteral("GET(1:1, SET_VALUE_RPM);"));
    ASSERT_TRUE(WaitFor([&] { return FansAnswered(QStringLiteral("1"), from, QStringLiteral("SET_VALUE_RPM")).size() == 48; },
                        60000));
    QString pattern;
    for (int i = from; i < host.answers.size(); ++i) {
        const QString &a = host.answers.at(i);
        // SET_VALUE_RPM tells the lines apart because the cyclic sets of the Modbus fans do not
        // ask for it: 'a' is a line of this test, 'S' one of the scan.
        if (a.startsWith(QStringLiteral("RETURN(GET(1:")))
            pattern += a.contains(QLatin1String("SET_VALUE_RPM")) ? QLatin1Char('a') : QLatin1Char('S');
    }
    // Whatever the brake's count when the lines came: after the first scan
    // line among them, runs of exactly 15.
    const QString a15 = QString(15, QLatin1Char('a'));
    // The search needs an 'a' before the 'S', so scan lines answered ahead of the first command
    // are skipped. Adding 2 starts the comparison right behind that scan line.
    const qsizetype firstScan = pattern.indexOf(QLatin1String("aS"));
    ASSERT_GE(firstScan, 0) << pattern.toStdString();
    EXPECT_TRUE(pattern.mid(firstScan + 2).startsWith(a15 + QLatin1Char('S') + a15 + QLatin1Char('S')))
        << pattern.toStdString();
}

// Address 5 is the beginning of address 50, so a cancel that compared only the start of the text
// would remove the lines of both fans.
TEST_F(StrandEndToEnd, CancelOfFanFiveLeavesFanFifty)
{
    const int from = int(host.answers.size());
    for (int i = 0; i < 10; ++i) {
        list->Write(1, 2, QStringLiteral("GET(1:5, SET_VALUE_RPM);"));
        list->Write(1, 2, QStringLiteral("GET(1:50, SET_VALUE_RPM);"));
    }
    list->Write(1, 2, QStringLiteral("CANCEL(1:5);"));
    ASSERT_TRUE(
        WaitFor([&] { return FansAnswered(QStringLiteral("1"), from, QStringLiteral("SET_VALUE_RPM")).count("50") == 10; }));
    // The wait above ends with fan 50, so late answers of fan 5 get a moment to arrive. One is
    // allowed because its line may already have been on the bus when the cancel came.
    Spin(300);
    EXPECT_LE(FansAnswered(QStringLiteral("1"), from, QStringLiteral("SET_VALUE_RPM")).count("5"), 1);
    EXPECT_GE(IndexOf(QStringLiteral("RETURN(CANCEL(1:5), ERR_OK);"), from), 0);
}

TEST_F(StrandEndToEnd, RuvobusAddressChangeMovesTheFanOnReset)
{
    TStrangEntry &ruvo = *list->Straenge()[1];
    list->Write(2, 1, QStringLiteral("SET(2:1/1, FAN_GROUP, 2);"));
    list->Write(2, 1, QStringLiteral("SET(2:1/1, FAN_ADDRESS, 3);"));
    // The two SET lines are merged into one pending address: the group replaces the first part and
    // the address the second, so 1/1 becomes 2/3. The scan queue stays as it was until the reset.
    EXPECT_EQ(ruvo.PendingAddress(QStringLiteral("1/1")), QStringLiteral("2/3"));
    EXPECT_EQ(ruvo.ScanQueue()->ReadAllQueryEntries(QStringLiteral("2/3")).size(), 0);
    list->Write(2, 1, QStringLiteral("SET(2:1/1, RESET, 1);"));
    // Checked without waiting: the cyclic set has to move while the RESET line is being written,
    // not when its answer arrives.
    EXPECT_EQ(ruvo.ScanQueue()->ReadAllQueryEntries(QStringLiteral("2/3")),
              (QStringList{"GET(2:2/3, CURRENT_PWM);", "GET(2:2/3, SET_VALUE_RPM);", "GET(2:2/3, STATUS);"}));
    EXPECT_TRUE(ruvo.ScanQueue()->ReadAllQueryEntries(QStringLiteral("1/1")).isEmpty());
    ASSERT_TRUE(WaitAnswer(QStringLiteral("RETURN(SET(2:1/1, RESET, 1)")));
    // No wait is needed, because both lines were written before the RESET whose answer has just
    // been seen.
    EXPECT_GE(IndexOf(QStringLiteral("RETURN(SET(2:1/1, FAN_GROUP, 2), ERR_OK);")), 0);
    EXPECT_GE(IndexOf(QStringLiteral("RETURN(SET(2:1/1, FAN_ADDRESS, 3), ERR_OK);")), 0);
    // The simulated fan took its new group and address at the reset.
    EXPECT_EQ(ruvoSim.Param(2, 3, 0x02), 2);
    EXPECT_EQ(ruvoSim.Param(2, 3, 0x01), 3);
    // No simulated fan may be left at the old address; an empty optional is the sign of that.
    EXPECT_EQ(ruvoSim.Param(1, 1, 0x01), std::nullopt);
    // From now on the scan asks the fan under its new address.
    const int from = int(host.answers.size());
    ASSERT_TRUE(WaitFor([&] { return FansAnswered(QStringLiteral("2"), from).contains(QStringLiteral("2/3")); }, 30000));
    EXPECT_FALSE(FansAnswered(QStringLiteral("2"), from).contains(QStringLiteral("1/1")));
}

TEST_F(StrandEndToEnd, IdleStrandKeepsItsOwnLineToItself)
{
    // These three lines are the entire cyclic set of the only fan on interface 2, so its strand
    // has nothing left to scan.
    for (const char *l : {"UNDEFINE_SCANNING(2:1/1, STATUS);", "UNDEFINE_SCANNING(2:1/1, CURRENT_PWM);",
                          "UNDEFINE_SCANNING(2:1/1, SET_VALUE_RPM);"})
        list->Write(2, 1, QString::fromLatin1(l));
    EXPECT_TRUE(list->Straenge()[1]->ScanQueue()->ReadAllQueryEntries(QStringLiteral("1/1")).isEmpty());
    // A line of the test's own goes out after the scan line that may still
    // be on the way: once it is answered, the scan of the strand is over.
    const int asked = int(host.answers.size());
    list->Write(2, 1, QStringLiteral("GET(2:1/1, SET_VALUE_RPM);"));
    ASSERT_TRUE(WaitAnswer(QStringLiteral("RETURN(GET(2:1/1, SET_VALUE_RPM)"), asked));
    const uint32_t failures = list->GetStatistik().errors_since_start;
    const int from = int(host.answers.size());
    Spin(1500);
    // The idle line ran all the while, yet nothing of it reached the client
    // or the failure count.
    EXPECT_TRUE(host.With(QStringLiteral("START_PWM")).isEmpty())
        << host.With(QStringLiteral("START_PWM")).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(FansAnswered(QStringLiteral("2"), from).isEmpty());
    // The counter covers the whole list, so an error on interface 1 during the pause would fail
    // this check as well.
    EXPECT_EQ(list->GetStatistik().errors_since_start, failures);
    // The other strand goes on scanning.
    EXPECT_TRUE(WaitFor([&] { return !FansAnswered(QStringLiteral("1"), from).isEmpty(); }));
}

// Goes through an addressing run in its required order: start, crash detection on, the queries and
// the new address, crash detection off, end. The strand stays suspended from start to end.
TEST_F(StrandEndToEnd, AutomaticAddressingRun)
{
    std::string error;
    // A new fan at the delivery address 247 with its serial number, and two
    // fans that both answer at 248.
    ASSERT_TRUE(modbusSim.Command("modbus F7 serial 010203040506", &error)) << error;
    ASSERT_TRUE(modbusSim.Command("holding D100 00F7 address", &error)) << error;
    ASSERT_TRUE(modbusSim.Command("modbus F8", &error)) << error;
    ASSERT_TRUE(modbusSim.Command("holding D100 00F8 address", &error)) << error;
    ASSERT_TRUE(modbusSim.Command("modbus F8", &error)) << error;
    ASSERT_TRUE(modbusSim.Command("holding D100 00F8 address", &error)) << error;

    // Sends one line and blocks until its answer is there, so the steps cannot overlap. The first
    // matching answer is compared in full and with regard to case; without an answer both
    // expectations fail.
    auto ask = [&](const QString &line, const QString &expected) {
        const int from = int(host.answers.size());
        list->Write(1, 2, line);
        const QString head = QStringLiteral("RETURN(") + line.left(line.size() - 1);
        EXPECT_TRUE(WaitAnswer(head, from)) << line.toStdString();
        QString got;
        for (int i = from; i < host.answers.size() && got.isEmpty(); ++i)
            if (host.answers.at(i).startsWith(head))
                got = host.answers.at(i);
        EXPECT_EQ(got, expected);
    };
    ask(QStringLiteral("SET(1:247, _STARTAUTOADDRESSING, 1);"),
        QStringLiteral("RETURN(SET(1:247, _STARTAUTOADDRESSING, 1), ERR_OK);"));
    EXPECT_TRUE(list->Straenge()[0]->Suspended());
    ask(QStringLiteral("SET(1:247, _DATACRASHDETECT, ON);"),
        QStringLiteral("RETURN(SET(1:247, _DATACRASHDETECT, ON), ERR_OK);"));
    // Taken after the start was answered, so that scan answers from before the suspension do not
    // count.
    const int during = int(host.answers.size());
    ask(QStringLiteral("GET(1:247, _DEVICE_ADDRESS);"), QStringLiteral("RETURN(GET(1:247, _DEVICE_ADDRESS), 247);"));
    // The fan is addressed by its serial number with 00 in front. The new address 18 is 0x12 in
    // the register, and the answer carries a lower-case err_ok, unlike those of the control lines.
    ask(QStringLiteral("SET(1:00010203040506, _DEVICE_ADDRESS, 18);"),
        QStringLiteral("RETURN(SET(1:00010203040506, _DEVICE_ADDRESS, 18), err_ok);"));
    EXPECT_EQ(modbusSim.HoldingBySerial({1, 2, 3, 4, 5, 6}, 0xD100), 0x12);
    ask(QStringLiteral("GET(1:18, _DEVICE_ADDRESS);"), QStringLiteral("RETURN(GET(1:18, _DEVICE_ADDRESS), 18);"));
    // Both fans at 248 reply to the same query, and the collision must come back as err_datacrash
    // instead of an address.
    ask(QStringLiteral("GET(1:248, _DEVICE_ADDRESS);"), QStringLiteral("RETURN(GET(1:248, _DEVICE_ADDRESS), err_datacrash);"));
    // No polling while the addressing runs.
    EXPECT_TRUE(FansAnswered(QStringLiteral("1"), during, QStringLiteral("STATUS")).isEmpty());
    ask(QStringLiteral("SET(1:247, _DATACRASHDETECT, OFF);"),
        QStringLiteral("RETURN(SET(1:247, _DATACRASHDETECT, OFF), ERR_OK);"));
    ask(QStringLiteral("SET(1:247, _ENDAUTOADDRESSING, 1);"),
        QStringLiteral("RETURN(SET(1:247, _ENDAUTOADDRESSING, 1), ERR_OK);"));
    EXPECT_FALSE(list->Straenge()[0]->Suspended());
    const int after = int(host.answers.size());
    EXPECT_TRUE(WaitFor([&] { return !FansAnswered(QStringLiteral("1"), after, QStringLiteral("STATUS")).isEmpty(); }));
}

int main(int argc, char **argv)
{
    // The application object has to exist before the first fixture opens a database and must
    // outlive all tests, since Qt's SQL drivers and event delivery depend on it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
