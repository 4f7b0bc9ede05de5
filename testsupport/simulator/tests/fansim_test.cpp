// The fan simulator's own contract: the model file is checked line by line,
// and the fansim program serves a model over TCP and takes commands on its
// standard input.

#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUdpSocket>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

TEST(FanSimulatorModel, RefusesMalformedLinesNamingThem)
{
    // Numbers are hexadecimal: 1FF does not fit a one-byte address, and two values starting at
    // FFFF would need a register 10000, past the 16-bit range. Most cases expect the number of the
    // offending line in the message, the others a piece of its text.
    struct Case
    {
        const char *model;
        const char *fragment; // expected in the error
    } cases[] = {
        {"holding 0010 0001\n", "line 1"},                       // no device yet
        {"modbus 11\nholding 0010\n", "line 2"},                 // no value
        {"modbus 11\nruvobus 01/05\n", "one protocol"},
        {"ruvobus 01/20\n", "line 1"},                           // address not below 20
        {"modbus 1FF\n", "line 1"},
        {"modbus 11 serial 0102\n", "line 1"},
        {"modbus 11\nfault split 0\n", "line 2"},
        {"modbus 11\nfault pace fast\n", "line 2"},
        {"modbus 11\nholding FFFF 0001 0002\n", "FFFF"},
        {"modbus 11\nwhatever\n", "line 2"},
    };
    for (const Case &c : cases) {
        // A fresh simulator per case, so that a device declared by one model cannot make the next
        // one valid.
        fansim::TFanSimulator sim;
        std::string error;
        EXPECT_FALSE(sim.LoadModel(c.model, &error)) << c.model;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.model << " -> " << error;
    }
    // The counterpart to the refusals: a comment line, an empty line, a trailing comment, a serial
    // number of six bytes and the address flag are all accepted.
    fansim::TFanSimulator sim;
    std::string error;
    EXPECT_TRUE(sim.LoadModel("# comment\n\nmodbus 11 serial A1B2C3D4E5F6 # trailing\nholding D100 0011 address\n", &error))
        << error;
}

// "move" takes the selected slave to another address: it answers there, its
// address register holds it, and the old address is silent.
TEST(FanSimulatorModel, MovedSlaveAnswersUnderItsNewAddress)
{
    fansim::TFanSimulator sim;
    std::string error;
    ASSERT_TRUE(sim.LoadModel("modbus 01\nholding D001 0190\nholding D100 0001 address\n", &error)) << error;
    // Sends a read of one holding register, D001, to the given slave and returns the reply bytes,
    // empty when nobody answers.
    auto read = [&](uint8_t slave) {
        fansim::Bytes req{slave, 0x03, 0xD0, 0x01, 0x00, 0x01};
        fansim::AppendModbusCrc(req);
        fansim::Bytes reply;
        // A reply may come as several outputs, so their bytes are joined before the size is
        // checked.
        for (const fansim::Output &o : sim.Feed(req.data(), req.size()))
            reply.insert(reply.end(), o.bytes.begin(), o.bytes.end());
        return reply;
    };
    // Seven bytes: address, function, byte count, two data bytes and two CRC bytes.
    ASSERT_EQ(read(0x01).size(), 7u);
    // 1FF is more than one byte can hold, so the move is refused.
    EXPECT_FALSE(sim.Command("move 1FF", &error));
    // "move" acts on the selected device, so the device is selected first.
    ASSERT_TRUE(sim.Command("device 01", &error)) << error;
    ASSERT_TRUE(sim.Command("move 05", &error)) << error;
    EXPECT_TRUE(read(0x01).empty());
    const fansim::Bytes reply = read(0x05);
    ASSERT_EQ(reply.size(), 7u);
    EXPECT_EQ(reply[0], 0x05);
    // Low byte of 0190, the value loaded into D001: the registers moved along with the slave.
    EXPECT_EQ(reply[4], 0x90);
    // D100 was loaded as 0001 with the address flag, so the move has rewritten it.
    EXPECT_EQ(sim.Holding(0x05, 0xD100), 0x0005);
}

// The write log keeps every register or parameter a device took, in the
// order of the requests; refused writes and reads leave no record.
TEST(FanSimulatorModel, WriteLogHoldsWhatTheDevicesTook)
{
    // Appends the check bytes of the protocol in use, so that the frames below list just their
    // contents. Replies are dropped, as the test looks at the log alone.
    auto feed = [](fansim::TFanSimulator &sim, fansim::Bytes req, bool modbus) {
        if (modbus)
            fansim::AppendModbusCrc(req);
        else
            req.push_back(fansim::RuvobusChecksum(req.data(), req.size()));
        (void)sim.Feed(req.data(), req.size());
    };
    // Puts the log on one line, each record as device:target=value in hex with a space after it,
    // so that one comparison covers content, order and count.
    auto text = [](const std::vector<fansim::Write> &writes) {
        std::string s;
        char buf[32];
        for (const fansim::Write &w : writes) {
            std::snprintf(buf, sizeof buf, "%s:%04X=%X ", w.device.c_str(), w.target, w.value);
            s += buf;
        }
        return s;
    };
    fansim::TFanSimulator modbus;
    std::string error;
    ASSERT_TRUE(modbus.LoadModel("modbus 01\nholding D000 0000 0000 0000\nholding D009 0000 ro\n", &error)) << error;
    feed(modbus, {0x01, 0x06, 0xD0, 0x01, 0x02, 0xBC}, true);                         // D001 = 700
    feed(modbus, {0x01, 0x06, 0xD0, 0x09, 0x00, 0x01}, true);                         // refused
    feed(modbus, {0x01, 0x03, 0xD0, 0x00, 0x00, 0x03}, true);                         // a read
    // Function 10 writes two registers in one request, 5 to D001 and 6 to D002, and leaves two
    // records, one per register.
    feed(modbus, {0x01, 0x10, 0xD0, 0x01, 0x00, 0x02, 0x04, 0x00, 0x05, 0x00, 0x06}, true); // D001..D002
    // Slave 0 addresses all devices on the line; the record carries the address of the device that
    // took the write, 01.
    feed(modbus, {0x00, 0x06, 0xD0, 0x00, 0x00, 0x01}, true);                         // broadcast
    // Four records from five requests: the refused write and the read are absent, and the double
    // write counts twice. 2BC is 700.
    EXPECT_EQ(text(modbus.Writes()), "01:D001=2BC 01:D001=5 01:D002=6 01:D000=1 ");
    modbus.ClearWrites();
    EXPECT_TRUE(modbus.Writes().empty());

    fansim::TFanSimulator ruvo;
    ASSERT_TRUE(ruvo.LoadModel("ruvobus 01/02\nparam 03 00\n", &error)) << error;
    // The second byte carries the command in its top three bits and the address in the low five:
    // 42 is command 2 for address 02, C2 command 6 and 02 command 0, all for address 02. The third
    // byte is the group, 01.
    feed(ruvo, {0x24, 0x42, 0x01, 0xB2}, false);       // command 02: set point B2
    feed(ruvo, {0x44, 0xC2, 0x01, 0x03, 0x01}, false); // command 06: parameter 03 = 1
    feed(ruvo, {0x24, 0x02, 0x01, 0x03}, false);       // command 00: a read
    // The set point is logged as parameter 0000, in the same form as a write that names its
    // parameter.
    EXPECT_EQ(text(ruvo.Writes()), "01/02:0000=B2 01/02:0003=1 ");
}

// What "show" prints is the devices' state as model lines: loaded again, it
// gives the same devices (flags, serial numbers, reply addresses included).
TEST(FanSimulatorModel, ShowPrintsTheStateAsModelLinesThatLoadBack)
{
    const char *models[] = {
        "modbus 01 serial 0A0B0C0D0E0F\nholding 0010 0001 0002 0003\nholding 0020 0007 ro\nholding 0021 0008\n"
        "holding 0030 0009 wo\nholding D100 0001 address\ninput D010 0000 0019\nmodbus 02 silent\nholding 0001 FFFF\n",
        "ruvobus 01/02 replyas 03/04\nstatus 2B\nparam 00 B2\nparam 05 01 wo\nextended 10 20\nruvobus 01/03\n",
    };
    for (const char *model : models) {
        // The model goes into a, what a shows goes into b, and the two printouts are compared. The
        // original text is not used for this, since the same state can be written in more than one
        // way.
        fansim::TFanSimulator a, b;
        std::string error, first, second;
        ASSERT_TRUE(a.LoadModel(model, &error)) << error;
        ASSERT_TRUE(a.Show("", first, &error)) << error;
        ASSERT_TRUE(b.LoadModel(first, &error)) << error << "\n" << first;
        ASSERT_TRUE(b.Show("", second, &error)) << error;
        EXPECT_EQ(first, second);
        // Equal printouts would not reveal a flag lost on the first printing, so one flagged line
        // is looked for by its text. The first letter tells the Modbus model from the ruvoBUS one.
        EXPECT_NE(first.find(model[0] == 'm' ? "holding 0020 0007 ro\n" : "param 05 01 wo\n"), std::string::npos) << first;
    }
    fansim::TFanSimulator sim;
    std::string error, one;
    ASSERT_TRUE(sim.LoadModel(models[0], &error)) << error;
    // Naming a device limits the output to it; the empty name used above prints the whole line.
    ASSERT_TRUE(sim.Show("02", one, &error)) << error;
    EXPECT_EQ(one, "modbus 02 silent\nholding 0001 FFFF\n");
    EXPECT_FALSE(sim.Show("03", one, &error));
    EXPECT_EQ(error, "no such device 03");
    EXPECT_FALSE(sim.Show("01/02", one, &error)); // a group/address on a Modbus line
}

// Qt's sockets and processes need an application object, and a program may have just one. It is
// made on the first call and shared by the tests. QCoreApplication keeps references to argc and
// argv, so these are static too and outlive it.
QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "fansim_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(FanSimulatorLine, UdpRepliesGoToTheSender)
{
    App();
    fansim::TFanSimulator sim;
    ASSERT_TRUE(sim.LoadModel("ruvobus 01/05\nstatus 7F\n"));
    // Declared after sim, so it is destroyed first and its thread is joined while the simulator
    // still exists.
    fansim::TSimulatorLine line(sim);
    ASSERT_TRUE(line.BindUdp());
    line.Start();
    QUdpSocket s;
    // Port 0 takes any free port on the loopback address; the reply has to come back to it.
    ASSERT_TRUE(s.bind(QHostAddress::LocalHost, 0));
    // 25 is command 1 for address 05, and 01 is the group, which matches the device in the model.
    fansim::Bytes req{0x15, 0x25, 0x01};
    req.push_back(fansim::RuvobusChecksum(req.data(), req.size()));
    s.writeDatagram(reinterpret_cast<const char *>(req.data()), qint64(req.size()), QHostAddress::LocalHost, line.UdpPort());
    // The waitFor... calls drive the socket themselves, so no event loop has to run here.
    ASSERT_TRUE(s.waitForReadyRead(20000));
    QByteArray reply(64, 0);
    // The buffer starts with 64 bytes and is cut to the length received, so that surplus bytes
    // fail the comparison too.
    reply.resize(s.readDatagram(reply.data(), reply.size()));
    // The device's status, 7F in the model, comes as the last byte before the checksum.
    fansim::Bytes expected{0x20, 0x25, 0x01, 0x7F};
    expected.push_back(fansim::RuvobusChecksum(expected.data(), expected.size()));
    EXPECT_EQ(reply, QByteArray(reinterpret_cast<const char *>(expected.data()), qsizetype(expected.size())));
}

// The fansim program on a model, serving TCP on a free port: its port, 0
// when it did not start (with a failure added).
quint16 StartOnTcp(QProcess &p, QTemporaryFile &model, const char *text)
{
    if (!model.open()) {
        ADD_FAILURE() << "no model file";
        return 0;
    }
    model.write(text);
    // The program reads the file in another process, so the text has to leave Qt's write buffer
    // first.
    model.flush();
    // Port 0 lets the system choose, so that tests running side by side do not collide; the number
    // is read from the program's output.
    p.start(qEnvironmentVariable("VENTIQ_BIN_DIR") + "/fansim", {model.fileName(), "--tcp", "0"});
    // The program prints its TCP line after listen() has succeeded, so a client may connect from
    // then on. One that comes before the serving thread runs waits in the listen queue.
    if (!p.waitForStarted(20000) || !p.waitForReadyRead(20000)) {
        ADD_FAILURE() << "fansim did not start";
        return 0;
    }
    const QByteArray first = p.readLine().trimmed();
    if (!first.startsWith("TCP ")) {
        ADD_FAILURE() << first.toStdString();
        return 0;
    }
    // Skips the four characters "TCP ". Text that is no number converts to 0, which the callers
    // take as a failed start.
    return quint16(first.mid(4).toUInt());
}

TEST(FanSimulatorProgram, ServesTcpAndTakesCommands)
{
    App();
    QTemporaryFile model;
    QProcess p;
    const quint16 port = StartOnTcp(p, model, "modbus 11\nholding 0010 1234\n");
    ASSERT_NE(port, 0);

    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    ASSERT_TRUE(s.waitForConnected(20000));
    fansim::Bytes req{0x11, 0x03, 0x00, 0x10, 0x00, 0x01};
    fansim::AppendModbusCrc(req);
    // TCP may deliver the reply in pieces, so it is collected until the seven bytes are there or a
    // wait fails.
    auto ask = [&] {
        s.write(reinterpret_cast<const char *>(req.data()), qint64(req.size()));
        QByteArray reply;
        while (reply.size() < 7 && s.waitForReadyRead(20000))
            reply += s.readAll();
        return reply;
    };
    fansim::Bytes expected{0x11, 0x03, 0x02, 0x12, 0x34};
    fansim::AppendModbusCrc(expected);
    EXPECT_EQ(ask(), QByteArray(reinterpret_cast<const char *>(expected.data()), qsizetype(expected.size())));

    // Reads a single line, which fits commands answered by OK or ERR alone.
    auto command = [&](const char *line) {
        p.write(line);
        p.write("\n");
        EXPECT_TRUE(p.waitForReadyRead(20000));
        return p.readLine().trimmed();
    };
    EXPECT_EQ(command("fault badcrc on"), "OK");
    // A refused command leaves the earlier fault switched on, as the next reply shows.
    EXPECT_TRUE(command("fault nonsense").startsWith("ERR "));
    const QByteArray bad = ask();
    ASSERT_EQ(bad.size(), 7);
    // The last two bytes, at offsets 5 and 6, are the CRC; they must differ from the correct ones
    // while the length stays the same.
    EXPECT_NE(bad.right(2), QByteArray(reinterpret_cast<const char *>(expected.data()) + 5, 2));

    // "quit" leaves the command loop, after which the program stops its line and returns 0.
    p.write("quit\n");
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0);
}

// A person at the simulator's terminal sees what reached a fan: each write as
// it is taken, with its time, and the registers the fan holds now.
TEST(FanSimulatorProgram, ShowsRegistersAndLogsWrites)
{
    App();
    QTemporaryFile model;
    QProcess p;
    const quint16 port = StartOnTcp(p, model, "modbus 11\nholding 0010 1234 0000\n");
    ASSERT_NE(port, 0);
    // Lines up to and with the answer OK or ERR.
    auto command = [&](const char *line) {
        p.write(line);
        p.write("\n");
        QByteArrayList lines;
        // Works for answers of several lines, such as those of "show" and "help". If the program
        // falls silent, the lines so far are returned and the comparison fails.
        while (lines.isEmpty() || (lines.last() != "OK" && !lines.last().startsWith("ERR "))) {
            // Lines already buffered raise no new signal, so they are checked for before waiting.
            if (!p.canReadLine() && !p.waitForReadyRead(20000))
                break;
            while (p.canReadLine())
                lines << p.readLine().trimmed();
        }
        return lines;
    };
    EXPECT_EQ(command("show 11"), (QByteArrayList{"modbus 11", "holding 0010 1234 0000", "OK"}));
    EXPECT_EQ(command("show 12"), QByteArrayList{"ERR no such device 12"});
    EXPECT_TRUE(command("help").join('\n').contains("log writes on|off"));
    EXPECT_EQ(command("log writes maybe"), QByteArrayList{"ERR log writes on|off"});
    EXPECT_EQ(command("log writes on"), QByteArrayList{"OK"});

    QTcpSocket s;
    s.connectToHost("127.0.0.1", port);
    ASSERT_TRUE(s.waitForConnected(20000));
    fansim::Bytes req{0x11, 0x10, 0x00, 0x10, 0x00, 0x02, 0x04, 0x05, 0xDC, 0x00, 0x01}; // 0010 = 1500, 0011 = 1
    fansim::AppendModbusCrc(req);
    s.write(reinterpret_cast<const char *>(req.data()), qint64(req.size()));
    // Without an event loop the bytes stay in the socket's buffer until a wait like this sends
    // them.
    ASSERT_TRUE(s.waitForBytesWritten(20000));
    QByteArrayList writes;
    // WRITE lines are not followed by OK, so command() cannot collect them. The loop ends with two
    // lines or when 20 seconds have passed in total, however the output is split up.
    for (QDeadlineTimer until(20000); writes.size() < 2 && !until.hasExpired();) {
        if (p.canReadLine() || p.waitForReadyRead(int(until.remainingTime())))
            while (p.canReadLine())
                writes << p.readLine().trimmed();
    }
    ASSERT_EQ(writes.size(), 2);
    // The time varies and is checked for its form alone; the captures are the register, the value
    // in hex and the value in decimal.
    const QRegularExpression line(QStringLiteral(R"(^WRITE \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} 11 register (\S+) = (\S+) \((\d+)\)$)"));
    const auto one = line.match(QString::fromUtf8(writes[0])), two = line.match(QString::fromUtf8(writes[1]));
    ASSERT_TRUE(one.hasMatch()) << writes[0].toStdString();
    ASSERT_TRUE(two.hasMatch()) << writes[1].toStdString();
    // The bytes 05 DC of the request form one value, 1500, and show up in both notations.
    EXPECT_EQ(one.captured(1) + " " + one.captured(2) + " " + one.captured(3), "0010 05DC 1500");
    EXPECT_EQ(two.captured(1) + " " + two.captured(2) + " " + two.captured(3), "0011 0001 1");
    // The log tells what arrived; this checks that the registers hold it too, against 1234 0000
    // before the write.
    EXPECT_EQ(command("show 11"), (QByteArrayList{"modbus 11", "holding 0010 05DC 0001", "OK"}));

    p.write("quit\n");
    EXPECT_TRUE(p.waitForFinished(20000));
}

TEST(FanSimulatorProgram, HelpAndWrongCommandLines)
{
    App();
    const QString fansim = qEnvironmentVariable("VENTIQ_BIN_DIR") + "/fansim";
    const QString model = qEnvironmentVariable("VENTIQ_SOURCE_DIR") + "/marlun/model/sql/default-modbus.model";
    // args, exit code, text expected on standard output, on standard error.
    const struct {
        QStringList args;
        int code;
        const char *out, *err;
    } cases[] = {
        {{"--help"}, 0, "--tcp PORT", ""},
        {{"-h"}, 0, "Ethernet/TCP, address 127.0.0.1:5020", ""},
        {{model, "--help"}, 0, "usage: fansim MODEL", ""},
        {{}, 2, "", "fansim --help"},
        {{model, "--tcp"}, 2, "", "bad argument --tcp"},
        {{"/nonexistent.model"}, 2, "", "cannot read /nonexistent.model"},
    };
    for (const auto &c : cases) {
        QProcess p;
        p.start(fansim, c.args);
        // These command lines end before the program reads standard input, so no "quit" is needed.
        ASSERT_TRUE(p.waitForFinished(20000)) << c.args.join(' ').toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput()), err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.out))) << c.args.join(' ').toStdString() << ": " << out.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.err))) << c.args.join(' ').toStdString() << ": " << err.toStdString();
    }
}

} // namespace
