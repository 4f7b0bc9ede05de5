// Serial connections over pseudo-terminal pairs.
#include "TransportFixture.h"

#include <QDir>
#include <QFile>

#include <termios.h>
#include <unistd.h>

namespace {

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
