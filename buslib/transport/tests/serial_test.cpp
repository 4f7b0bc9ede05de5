// Serial connections over pseudo-terminal pairs.
#include "buslib/transport/tests/TransportFixture.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// The kernel's second settings structure, which carries the speeds as
// numbers; its own header cannot stand beside <termios.h>.
struct KernelSettings
{
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};
constexpr tcflag_t kFreeSpeed = 0010000; // BOTHER

class SerialTest : public TransportTest
{
protected:
    int32_t Open(TPtyPair &pty, TReceiveRecorder &rec)
    {
        return init_connection(ComTypeRS232, Addr(pty.SlavePath()), 0, &TReceiveRecorder::Callback, &rec);
    }
};

} // namespace

TEST_F(SerialTest, ReceptionsArriveInPiecesOf256InOrderWithThePortName)
{
    struct Case { int count; std::vector<int> sizes; };
    const Case cases[] = {{300, {256, 44}}, {600, {256, 256, 88}}, {256, {256}}, {1, {1}}};
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    EXPECT_STREQ(("\\\\.\\" + pty.SlavePath()).toLatin1().constData(), get_handle_interface(handle));

    int seed = 0;
    for (const Case &c : cases) {
        rec.pieces.clear();
        const QByteArray sent = PatternBytes(c.count, ++seed);
        // Everything is waiting at the port before the library looks: one reception.
        pty.WriteMaster(sent);
        ASSERT_TRUE(pty.WaitSlavePending(c.count));
        ASSERT_TRUE(SpinUntil([&] { return rec.All().size() >= c.count; })) << c.count;
        Spin(20);
        EXPECT_EQ(c.sizes, rec.Sizes()) << c.count;
        EXPECT_EQ(sent, rec.All()) << c.count;
        for (const auto &p : rec.pieces)
            EXPECT_EQ(pty.SlavePath(), p.name);
    }
}

TEST_F(SerialTest, SendDiscardsAStaleReplyFirst)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);

    pty.WriteMaster("STALE");
    ASSERT_TRUE(pty.WaitSlavePending(5));
    const QByteArray request("\x01\x03\x00\x10", 4);
    EXPECT_EQ(RC_OK, send_data(handle, reinterpret_cast<const uint8_t *>(request.constData()), int32_t(request.size())));
    EXPECT_EQ(request, pty.ReadMaster(int(request.size())));

    pty.WriteMaster("FRESH");
    ASSERT_TRUE(SpinUntil([&] { return rec.All().size() >= 5; }));
    Spin(20);
    EXPECT_EQ(QByteArray("FRESH"), rec.All());
}

TEST_F(SerialTest, CommunicationParamsAreCheckedThenApplied)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);

    struct Case { uint16_t parity, databits, stopbits; int32_t result; };
    const Case cases[] = {
        {5, 8, 0, RC_INVALID_VALUE}, {0, 6, 0, RC_INVALID_VALUE}, {0, 9, 0, RC_INVALID_VALUE},
        {0, 8, 1, RC_INVALID_VALUE}, {0, 8, 3, RC_INVALID_VALUE},
        {0, 8, 0, RC_OK}, {2, 8, 0, RC_OK}, {4, 7, 2, RC_OK},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, set_communication_params(handle, 19200, c.parity, c.databits, c.stopbits))
            << c.parity << "/" << c.databits << "/" << c.stopbits;

    // The last accepted set is on the line. A pseudo-terminal keeps the
    // speed and the stop bits; it always reports 8 data bits and no parity.
    termios t{};
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &t));
    EXPECT_EQ(B19200, cfgetospeed(&t));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    ASSERT_EQ(RC_OK, set_communication_params(handle, 9600, 2, 8, 0));
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &t));
    EXPECT_EQ(B9600, cfgetospeed(&t));
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    // A speed without a termios constant is set as a free value.
    ASSERT_EQ(RC_OK, set_communication_params(handle, 250000, 0, 8, 0));
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &t));
    EXPECT_NE(B9600, cfgetospeed(&t));
    EXPECT_NE(B38400, cfgetospeed(&t));
    ASSERT_EQ(RC_OK, set_communication_params(handle, 9600, 2, 8, 0));

    // The port was reopened and still works.
    pty.WriteMaster("OK");
    EXPECT_TRUE(SpinUntil([&] { return rec.All() == "OK"; }));

    EXPECT_EQ(RC_INVALID_HANDLE, set_communication_params(handle + 1, 9600, 0, 8, 0));
    EXPECT_EQ(RC_INVALID_HANDLE, set_communication_params(99, 9600, 0, 8, 0));
    EXPECT_EQ(RC_INVALID_VALUE, set_communication_params(handle, -5, 0, 8, 0));
}

TEST_F(SerialTest, EchoTestFindsAnEchoingConverterAndDeliversNothingOfIt)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    {
        TEchoPeer peer(pty.Master(), true);
        EXPECT_EQ(-1, has_echo(handle));
        EXPECT_EQ(QByteArray("A"), peer.Received());
    }
    Spin(50);
    EXPECT_TRUE(rec.pieces.empty()) << "echoed test character was delivered";
    EXPECT_EQ(-1, get_echo_state(handle));

    // After the test, receptions are delivered again.
    pty.WriteMaster("X");
    EXPECT_TRUE(SpinUntil([&] { return rec.All() == "X"; }));

    // The test character can be changed.
    EXPECT_EQ(0x55, set_test_char(0x55));
    {
        TEchoPeer peer(pty.Master(), true);
        EXPECT_EQ(-1, has_echo(handle));
        EXPECT_EQ(QByteArray("\x55"), peer.Received());
    }
}

TEST_F(SerialTest, EchoTestOfASilentConverterIsFalse)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    TEchoPeer peer(pty.Master(), false);
    EXPECT_EQ(0, has_echo(handle));
    EXPECT_EQ(0, get_echo_state(handle));
    EXPECT_EQ(0, has_echo(handle + 1));
    EXPECT_EQ(0, get_echo_state(handle + 1));
}

TEST_F(SerialTest, OtherConnectionsKeepReceivingDuringAnEchoTest)
{
    TPtyPair tested, other;
    TReceiveRecorder testedRec, otherRec;
    const int32_t handle = Open(tested, testedRec);
    ASSERT_GE(Open(other, otherRec), RUVOCOM_FIRST_HANDLE);
    other.WriteMaster("meanwhile");
    ASSERT_TRUE(other.WaitSlavePending(9));
    TEchoPeer silent(tested.Master(), false);
    // The test waits its window without blocking the thread: the other
    // connection's reception is delivered before it returns.
    EXPECT_EQ(0, has_echo(handle));
    EXPECT_EQ(QByteArray("meanwhile"), otherRec.All());
}

TEST_F(SerialTest, DataWithoutCallbackIsDroppedAndLogged)
{
    TPtyPair pty;
    const int32_t handle = init_connection(ComTypeRS232, Addr(pty.SlavePath()), 0, nullptr, nullptr);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    pty.WriteMaster("lost");
    EXPECT_TRUE(SpinUntil([&] { return events->Has(1026, pty.SlavePath()); })) << events->Dump().toStdString();
    EXPECT_EQ(buslib::EventError, events->With(1026).at(0).type);
}

TEST_F(SerialTest, APortThatCannotBeOpenedKeepsItsHandleAndSendsFail)
{
    TReceiveRecorder rec;
    const int32_t handle = init_connection(ComTypeRS232, Addr(QStringLiteral("ttyVENTIQ_MISSING")), 0,
                                           &TReceiveRecorder::Callback, &rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    EXPECT_TRUE(events->Has(1006, QStringLiteral("ttyVENTIQ_MISSING")));
    EXPECT_TRUE(events->Has(1009, QStringLiteral("ttyVENTIQ_MISSING")));
    const uint8_t byte = 1;
    EXPECT_EQ(RC_SEND_FAILED, send_data(handle, &byte, 1));
    // Reopening through the parameters fails the same way.
    EXPECT_EQ(RC_INVALID_VALUE, set_communication_params(handle, 9600, 0, 8, 0));
}

TEST_F(SerialTest, APortInUseUnderAnotherNameIsNotOpenedTwice)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t first = Open(pty, rec);
    ASSERT_GE(first, RUVOCOM_FIRST_HANDLE);
    // The same device under a second name: refused while the first holds it.
    const QString alias = QDir::temp().filePath(QStringLiteral("ventiq-serial-alias-%1").arg(getpid()));
    QFile::remove(alias);
    ASSERT_TRUE(QFile::link(pty.SlavePath(), alias));
    TReceiveRecorder otherRec;
    const int32_t second = init_connection(ComTypeRS232, Addr(alias), 0, &TReceiveRecorder::Callback, &otherRec);
    EXPECT_TRUE(events->Has(1006, alias)) << events->Dump().toStdString();
    // The refused opener leaves the holder's exclusive mode in place.
    int exclusive = 0;
    ASSERT_EQ(0, ioctl(pty.Slave(), TIOCGEXCL, &exclusive));
    EXPECT_EQ(1, exclusive);
    const uint8_t byte = 1;
    EXPECT_EQ(RC_SEND_FAILED, send_data(second, &byte, 1));
    // Free again once the first connection is closed.
    EXPECT_EQ(RC_OK, close_connection(first));
    EXPECT_EQ(RC_OK, set_communication_params(second, 9600, 0, 8, 0));
    EXPECT_EQ(RC_OK, send_data(second, &byte, 1));
    QFile::remove(alias);
}

TEST_F(SerialTest, ACallbackMayCloseItsOwnConnection)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    rec.onPiece = [&] { EXPECT_EQ(RC_OK, close_connection(handle)); };
    pty.WriteMaster(PatternBytes(600));
    ASSERT_TRUE(pty.WaitSlavePending(600));
    ASSERT_TRUE(SpinUntil([&] { return !rec.pieces.empty(); }));
    Spin(50);
    EXPECT_EQ(1u, rec.pieces.size()) << "delivery went on after the close";
    EXPECT_EQ(0, check_handle(handle));
}

TEST_F(SerialTest, BadSendArgumentsAreRefused)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    const uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(RC_SEND_FAILED, send_data(handle, bytes, -1));
    EXPECT_EQ(RC_SEND_FAILED, send_data(handle, nullptr, 2));
    EXPECT_EQ(RC_INVALID_HANDLE, send_data(handle + 1, bytes, 2));
    EXPECT_EQ(RC_INVALID_HANDLE, send_data(5, bytes, 2));
    EXPECT_EQ(RC_OK, send_data(handle, bytes, 0));
}

TEST_F(SerialTest, AReadableNoticeWithNothingLeftToReadKeepsTheLineWatched)
{
    // Each callback sends on the other connection, which discards that one's
    // pending input: whichever of the two is handled second in the same
    // round is told it is readable and finds nothing.
    TPtyPair a, b;
    TReceiveRecorder recA, recB;
    const int32_t handleA = Open(a, recA);
    const int32_t handleB = Open(b, recB);
    ASSERT_GE(handleA, RUVOCOM_FIRST_HANDLE);
    ASSERT_GE(handleB, RUVOCOM_FIRST_HANDLE);
    const uint8_t request = 0x11;
    recA.onPiece = [&] { send_data(handleB, &request, 1); };
    recB.onPiece = [&] { send_data(handleA, &request, 1); };
    a.WriteMaster("first");
    b.WriteMaster("first");
    ASSERT_TRUE(a.WaitSlavePending(5));
    ASSERT_TRUE(b.WaitSlavePending(5));
    ASSERT_TRUE(SpinUntil([&] { return !recA.pieces.empty() || !recB.pieces.empty(); }));
    Spin(50);
    recA.onPiece = nullptr;
    recB.onPiece = nullptr;

    a.WriteMaster("again");
    b.WriteMaster("again");
    EXPECT_TRUE(SpinUntil([&] { return recA.All().endsWith("again"); })) << recA.All().toStdString();
    EXPECT_TRUE(SpinUntil([&] { return recB.All().endsWith("again"); })) << recB.All().toStdString();
}

TEST_F(SerialTest, AReceptionLargerThanOneReadArrivesWholeAndInOrder)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    ASSERT_GE(Open(pty, rec), RUVOCOM_FIRST_HANDLE);
    // A pattern that does not repeat every 256 bytes, so that pieces out of
    // order would show.
    QByteArray sent(20000, '\0');
    for (int i = 0; i < sent.size(); ++i)
        sent[i] = char((i * 7 + i / 251) & 0xFF);
    // More than the pseudo-terminal holds: the device writes while the
    // library reads.
    std::thread device([&] { pty.WriteMaster(sent); });
    const bool all = SpinUntil([&] { return rec.All().size() >= sent.size(); });
    device.join();
    ASSERT_TRUE(all) << rec.All().size();
    Spin(20);
    EXPECT_EQ(sent, rec.All());
    for (int size : rec.Sizes())
        EXPECT_LE(size, 256);
}

TEST_F(SerialTest, ACallbackMayChangeTheParametersOfItsOwnConnection)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    int32_t result = -1;
    rec.onPiece = [&] {
        if (rec.pieces.size() == 1)
            result = set_communication_params(handle, 19200, 2, 8, 0);
    };
    const QByteArray sent = PatternBytes(600);
    pty.WriteMaster(sent);
    ASSERT_TRUE(pty.WaitSlavePending(600));
    ASSERT_TRUE(SpinUntil([&] { return rec.All().size() >= 600; }));
    EXPECT_EQ(RC_OK, result);
    // What was read before the change is delivered whole; the reopened port
    // receives with the new settings.
    pty.WriteMaster("AFTER");
    EXPECT_TRUE(SpinUntil([&] { return rec.All() == sent + "AFTER"; })) << rec.All().size();
    termios t{};
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &t));
    EXPECT_EQ(B19200, cfgetospeed(&t));
}

TEST_F(SerialTest, ClosingRestoresTheEarlierSettingsOfTheDevice)
{
    TPtyPair pty;
    // A device left in cooked mode at 4800 baud by its last user.
    termios before{};
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &before));
    before.c_iflag |= ICRNL | IXON;
    before.c_lflag |= ICANON | ECHO;
    cfsetispeed(&before, B4800);
    cfsetospeed(&before, B4800);
    ASSERT_EQ(0, tcsetattr(pty.Slave(), TCSANOW, &before));
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &before));

    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    termios open{};
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &open));
    EXPECT_EQ(0u, open.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(0u, open.c_iflag & (ICRNL | IXON));
    // A free baud rate goes through the kernel's second settings structure.
    ASSERT_EQ(RC_OK, set_communication_params(handle, 250000, 0, 8, 0));
    ASSERT_EQ(RC_OK, close_connection(handle));

    termios after{};
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &after));
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_cflag, after.c_cflag);
    EXPECT_EQ(B4800, cfgetospeed(&after));
    int exclusive = 1;
    ASSERT_EQ(0, ioctl(pty.Slave(), TIOCGEXCL, &exclusive));
    EXPECT_EQ(0, exclusive);

    // A device left at a free baud rate gets that rate back as well.
    KernelSettings k{};
    ASSERT_EQ(0, ioctl(pty.Slave(), _IOR('T', 0x2A, KernelSettings), &k));
    k.c_cflag = (k.c_cflag & ~tcflag_t(CBAUD | (CBAUD << 16))) | kFreeSpeed | (kFreeSpeed << 16);
    k.c_ispeed = k.c_ospeed = 123456;
    ASSERT_EQ(0, ioctl(pty.Slave(), _IOW('T', 0x2B, KernelSettings), &k));
    const int32_t again = Open(pty, rec);
    ASSERT_GE(again, RUVOCOM_FIRST_HANDLE);
    ASSERT_EQ(RC_OK, close_connection(again));
    k = {};
    ASSERT_EQ(0, ioctl(pty.Slave(), _IOR('T', 0x2A, KernelSettings), &k));
    EXPECT_EQ(123456u, k.c_ospeed);
    EXPECT_EQ(123456u, k.c_ispeed);
    EXPECT_EQ(kFreeSpeed, k.c_cflag & CBAUD);
}

TEST_F(SerialTest, ADeviceThatHangsUpIsLeftAloneUntilItIsReopened)
{
    // The port is opened under a name that, like a converter's device node,
    // points to a new device once the old one is gone.
    auto pty = std::make_unique<TPtyPair>();
    const QString alias = QDir::temp().filePath(QStringLiteral("ventiq-serial-hangup-%1").arg(getpid()));
    QFile::remove(alias);
    ASSERT_TRUE(QFile::link(pty->SlavePath(), alias));
    TReceiveRecorder rec;
    const int32_t handle = init_connection(ComTypeRS232, Addr(alias), 0, &TReceiveRecorder::Callback, &rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    pty->WriteMaster("one");
    ASSERT_TRUE(SpinUntil([&] { return rec.All() == "one"; }));

    // The other side goes away: the master is replaced by /dev/null.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    ASSERT_GE(::dup2(null, pty->Master()), 0);
    ::close(null);
    // The hung-up device is not polled on and on: the thread stays idle.
    timespec cpu0{}, cpu1{}, wall0{}, wall1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    clock_gettime(CLOCK_MONOTONIC, &wall0);
    Spin(300);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    auto ms = [](const timespec &a, const timespec &b) {
        return (b.tv_sec - a.tv_sec) * 1000.0 + (b.tv_nsec - a.tv_nsec) / 1e6;
    };
    EXPECT_LT(ms(cpu0, cpu1), ms(wall0, wall1) / 2) << "busy loop on a hung-up device";
    const uint8_t byte = 7;
    EXPECT_EQ(RC_SEND_FAILED, send_data(handle, &byte, 1));
    EXPECT_NE(0, check_handle(handle));

    // A new device under the same name: setting the parameters reopens it.
    pty.reset();
    TPtyPair next;
    QFile::remove(alias);
    ASSERT_TRUE(QFile::link(next.SlavePath(), alias));
    ASSERT_EQ(RC_OK, set_communication_params(handle, 9600, 0, 8, 0));
    next.WriteMaster("two");
    EXPECT_TRUE(SpinUntil([&] { return rec.All() == "onetwo"; })) << rec.All().toStdString();
    EXPECT_EQ(RC_OK, send_data(handle, &byte, 1));
    EXPECT_EQ(QByteArray(1, char(7)), next.ReadMaster(1));
    QFile::remove(alias);
}

TEST_F(SerialTest, OpensThatFailOnTheWayLeaveNoDescriptorOpen)
{
    TPtyPair held;
    TReceiveRecorder rec;
    ASSERT_GE(Open(held, rec), RUVOCOM_FIRST_HANDLE);
    const QString alias = QDir::temp().filePath(QStringLiteral("ventiq-serial-held-%1").arg(getpid()));
    QFile::remove(alias);
    ASSERT_TRUE(QFile::link(held.SlavePath(), alias));
    // Refused at the open, at the lock, and at the settings (not a terminal).
    const QString paths[] = {QStringLiteral("/dev/ventiq-missing"), alias, QStringLiteral("/dev/null")};
    auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
    auto tryAll = [&] {
        for (const QString &path : paths) {
            TReceiveRecorder other;
            const int32_t handle = init_connection(ComTypeRS232, Addr(path), 0, &TReceiveRecorder::Callback, &other);
            ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE) << path.toStdString();
            EXPECT_TRUE(events->Has(1006, path)) << path.toStdString();
            EXPECT_EQ(RC_INVALID_VALUE, set_communication_params(handle, 250000, 0, 8, 0)) << path.toStdString();
            EXPECT_EQ(RC_OK, close_connection(handle));
        }
    };
    tryAll(); // whatever the library opens once for itself
    const auto before = openDescriptors();
    for (int round = 0; round < 3; ++round)
        tryAll();
    EXPECT_EQ(before, openDescriptors());
    QFile::remove(alias);
}

TEST_F(SerialTest, ReceptionsStayInOrderWhenACallbackWaits)
{
    TPtyPair pty, silent;
    TReceiveRecorder rec, otherRec;
    ASSERT_GE(Open(pty, rec), RUVOCOM_FIRST_HANDLE);
    const int32_t other = Open(silent, otherRec);
    ASSERT_GE(other, RUVOCOM_FIRST_HANDLE);
    TEchoPeer peer(silent.Master(), false);
    // The first piece's callback waits (an echo test of another connection
    // runs the event loop) while more bytes arrive on this port.
    rec.onPiece = [&] {
        if (rec.pieces.size() == 1) {
            pty.WriteMaster("LATER");
            ASSERT_TRUE(pty.WaitSlavePending(5));
            EXPECT_EQ(0, has_echo(other));
        }
    };
    const QByteArray sent = PatternBytes(600);
    pty.WriteMaster(sent);
    ASSERT_TRUE(pty.WaitSlavePending(600));
    ASSERT_TRUE(SpinUntil([&] { return rec.All().size() >= 605; })) << rec.All().size();
    Spin(20);
    EXPECT_EQ(sent + "LATER", rec.All());
}

TEST_F(SerialTest, TheLineIsRawWithTheGivenParityAndStopBits)
{
    TPtyPair pty;
    // The last user left flow control, echo and line editing on.
    termios before{};
    ASSERT_EQ(0, tcgetattr(pty.Slave(), &before));
    before.c_iflag |= IXON | IXOFF | ICRNL;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ICANON | ECHO | ISIG;
    before.c_cflag |= CRTSCTS;
    ASSERT_EQ(0, tcsetattr(pty.Slave(), TCSANOW, &before));
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);

    // A pseudo-terminal keeps the parity kind and the stop bits, though it
    // reports 8 data bits and the parity as off.
    struct Case { uint16_t parity, stopbits; tcflag_t kind; bool checked; };
    const Case cases[] = {
        {0, 0, 0, false}, {1, 0, PARODD, true}, {2, 2, 0, true},
        {3, 0, PARODD | CMSPAR, true}, {4, 2, CMSPAR, true}, {0, 2, 0, false},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(RC_OK, set_communication_params(handle, 9600, c.parity, 8, c.stopbits)) << c.parity;
        termios t{};
        ASSERT_EQ(0, tcgetattr(pty.Slave(), &t));
        EXPECT_EQ(c.kind, t.c_cflag & (PARODD | CMSPAR)) << c.parity;
        EXPECT_EQ(c.checked, (t.c_iflag & INPCK) != 0) << c.parity;
        EXPECT_EQ(c.stopbits != 0, (t.c_cflag & CSTOPB) != 0) << c.parity;
        EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP | PARMRK | IGNPAR)) << c.parity;
        EXPECT_EQ(0u, t.c_oflag & OPOST) << c.parity;
        EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) << c.parity;
        EXPECT_EQ(tcflag_t(CLOCAL | CREAD), t.c_cflag & (CLOCAL | CREAD | CRTSCTS)) << c.parity;
        EXPECT_EQ(0, t.c_cc[VMIN]) << c.parity;
        EXPECT_EQ(0, t.c_cc[VTIME]) << c.parity;
    }
}

TEST_F(SerialTest, ABlockThePortCannotTakeAtOnceIsAFailedSendWithoutWaiting)
{
    TPtyPair pty;
    TReceiveRecorder rec;
    const int32_t handle = Open(pty, rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    // Far more than the device's queue holds while nobody reads the other side.
    const QByteArray block = PatternBytes(1 << 20);
    EXPECT_EQ(RC_SEND_FAILED,
              send_data(handle, reinterpret_cast<const uint8_t *>(block.constData()), int32_t(block.size())));
    // Once the other side has taken what was written, sends work again.
    while (!pty.ReadMaster(1, 200).isEmpty()) {
    }
    const uint8_t request[3] = {1, 2, 3};
    EXPECT_EQ(RC_OK, send_data(handle, request, 3));
    EXPECT_EQ(QByteArray("\x01\x02\x03", 3), pty.ReadMaster(3));
}
