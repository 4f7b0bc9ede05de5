// TCP connections to a converter stub on 127.0.0.1 and the UDP receiver.
#include "buslib/transport/tests/TransportFixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// An Ethernet-to-serial converter: accepts connections, records what it
// gets, sends on request, can be switched off and can drop its sessions.
class TConverterStub
{
public:
    // Stop cuts the signal handlers first, because they capture this and write to members that are
    // about to go away.
    ~TConverterStub() { Stop(); }

    // The handler is connected before listening starts, so that not even the first session can be
    // missed. The result is that of ListenWith on the reserved port, which refuses connections
    // until then.
    bool Start(TReservedTcpPort &port)
    {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting sessions, so the queue is
            // emptied until it returns null.
            while (QTcpSocket *s = FServer.nextPendingConnection()) {
                FClients.append(s);
                ++accepted;
                // Bytes of all sessions are appended to the same array, which is not cleared on a
                // drop; a test that reconnects sees old and new bytes together.
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { received += s->readAll(); });
            }
        });
        return port.ListenWith(FServer);
    }
    void DropClients()
    {
        // An orderly close. The sockets are deleted later by the event loop, but they leave the
        // list at once, so Connected() is 0 right after this call and no deleted socket can be
        // reached through it.
        for (QTcpSocket *s : FClients) {
            s->disconnectFromHost();
            s->deleteLater();
        }
        FClients.clear();
    }
    void Stop()
    {
        DropClients();
        FServer.close();
        // Removes the handler that Start connected, which holds a pointer to this stub.
        QObject::disconnect(&FServer, nullptr, nullptr, nullptr);
    }
    // Resets every session (RST instead of an orderly close).
    void ResetClients()
    {
        for (QTcpSocket *s : FClients) {
            // Linger switched on with a time of zero makes closing the descriptor send a reset and
            // discard unsent data. It has to be set before abort(), which closes the descriptor.
            const linger hard{1, 0};
            setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            s->abort();
            s->deleteLater();
        }
        FClients.clear();
    }
    bool Send(const QByteArray &bytes)
    {
        if (FClients.isEmpty())
            return false;
        // Only the most recently accepted session gets the bytes. The flush hands them to the
        // kernel now instead of at the next turn of the event loop.
        FClients.last()->write(bytes);
        FClients.last()->flush();
        return true;
    }
    int Connected() const
    {
        // Sessions closed by the library stay in the list until the next drop, so the socket state
        // is counted and not the length of the list.
        int n = 0;
        for (QTcpSocket *s : FClients)
            n += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return n;
    }

    QByteArray received;
    // Counts sessions ever accepted and does not go down on a drop: one connect and two reconnects
    // give 3.
    int accepted = 0;

private:
    QTcpServer FServer;
    // Not owned here: Qt makes each accepted socket a child of the server, which deletes those
    // still left when it is destroyed.
    QList<QTcpSocket *> FClients;
};

class TcpTest : public TransportTest
{
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        port = reserved.Port();
        // Host and port joined by a colon are the connection's name, as expected from
        // get_handle_interface, in receptions and in the event log.
        name = QStringLiteral("127.0.0.1:%1").arg(port);
    }

    int32_t Open(bool withStatus = true)
    {
        const int32_t h = init_connection(ComTypeTCP, Addr(QStringLiteral("127.0.0.1")), port,
                                          &TReceiveRecorder::Callback, &rec);
        if (withStatus && h >= RUVOCOM_FIRST_HANDLE) {
            // The status channel can only be attached once the handle exists, that is, after
            // init_connection has returned. The tests still expect the outcome of the first
            // attempt through it.
            EXPECT_EQ(RC_OK, init_tcp_eventchannel(h, &TStatusRecorder::Callback, &status));
        }
        return h;
    }

    // The converter's port: refused until a stub listens on it.
    TReservedTcpPort reserved;
    uint16_t port = 0;
    QString name;
    // Both recorders serve every connection a test opens through Open(), so pieces and reports of
    // successive handles add up.
    TReceiveRecorder rec;
    TStatusRecorder status;
};

std::string show(const std::vector<int32_t> &v)
{
    std::string s;
    for (int32_t x : v)
        s += std::to_string(x) + " ";
    return s;
}

} // namespace

TEST_F(TcpTest, ConverterOffAtOpenReconnectsWhenItComesUp)
{
    // Shortens the pause between attempts to 150 ms, so that several retries fit into the test.
    setenv("VENTIQ_RUVOCOM_RECONNECT_MS", "150", 1);
    const int32_t handle = Open();
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    EXPECT_STREQ(name.toLatin1().constData(), get_handle_interface(handle));
    EXPECT_TRUE(events->Has(1009, QStringLiteral("127.0.0.1")));

    // Two repeated losses show that the attempts go on after the first retry. Only the very first
    // failure is reported as LOST, the later ones as LOST_AGAIN.
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_LOST_AGAIN) >= 2; })) << show(status.Statuses());
    const std::vector<int32_t> seen = status.Statuses();
    EXPECT_EQ(TCP_STATUS_LOST, seen.front());
    for (int32_t s : seen)
        EXPECT_TRUE(s == TCP_STATUS_LOST || s == TCP_STATUS_LOST_AGAIN) << show(seen);
    // The port is reserved but nobody listens, so the connect is refused; 10061 is the Winsock
    // number for that, reported on this platform too.
    EXPECT_EQ(10061, status.reports.front().error);
    // The report carries the handle in 16 bits, hence the cast.
    EXPECT_EQ(uint16_t(handle), status.reports.front().handle);
    EXPECT_TRUE(events->Has(1006, name + QStringLiteral(". Fehlermeldung: 10061 - Gegenstelle verweigert Verbindungsaufbau")))
        << events->Dump().toStdString();
    EXPECT_TRUE(events->Has(1030, name));

    // Sending while unconnected.
    const uint8_t ping[] = {'P', 'I', 'N', 'G'};
    EXPECT_EQ(RC_NOT_CONNECTED, send_data(handle, ping, 4));
    // Read without running the event loop: the report has to be made inside send_data, before it
    // returns.
    EXPECT_EQ(TCP_STATUS_NOT_CONNECTED, status.reports.back().status);
    EXPECT_EQ(0, status.reports.back().error);

    // The converter comes up: the next attempt connects.
    TConverterStub stub;
    ASSERT_TRUE(stub.Start(reserved));
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_CONNECTED) == 1 && stub.Connected() == 1; }))
        << show(status.Statuses());
    EXPECT_TRUE(events->Has(1042, name));
    EXPECT_EQ(RC_OK, send_data(handle, ping, 4));
    ASSERT_TRUE(SpinUntil([&] { return stub.received == "PING"; }));

    const QByteArray reply = PatternBytes(300, 3);
    ASSERT_TRUE(stub.Send(reply));
    ASSERT_TRUE(SpinUntil([&] { return rec.All().size() >= 300; }));
    EXPECT_EQ(reply, rec.All());
    for (const auto &p : rec.pieces) {
        // Only the upper limit is checked, since TCP may split the 300 bytes anywhere; the order
        // is covered by the comparison of the whole.
        EXPECT_LE(p.bytes.size(), 256);
        EXPECT_EQ(name, p.name);
    }
}

TEST_F(TcpTest, DroppedSessionReportsNineOnceThenEleven)
{
    setenv("VENTIQ_RUVOCOM_RECONNECT_MS", "150", 1);
    TConverterStub stub;
    ASSERT_TRUE(stub.Start(reserved));
    const int32_t handle = Open();
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    // Each session is dropped once the library reported it and the stub has
    // taken it: the two need not happen in that order.
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_CONNECTED) == 1 && stub.Connected() == 1; }));

    stub.DropClients();
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_CONNECTED) == 2 && stub.Connected() == 1; }))
        << show(status.Statuses());
    stub.DropClients();
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_CONNECTED) == 3; })) << show(status.Statuses());
    // Traced: connected 0, first drop 9, reconnected 0, second drop 11, reconnected 0. The
    // successful reconnect in between does not turn the next loss back into a 9.
    EXPECT_EQ((std::vector<int32_t>{0, 9, 0, 11, 0}), status.Statuses());
    EXPECT_EQ(3, stub.accepted);
}

TEST_F(TcpTest, ASendThatFailsIsReportedAndTheConnectionComesBack)
{
    setenv("VENTIQ_RUVOCOM_RECONNECT_MS", "150", 1);
    TConverterStub stub;
    ASSERT_TRUE(stub.Start(reserved));
    const int32_t handle = Open();
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_CONNECTED) == 1 && stub.Connected() == 1; }));

    // The converter resets the session; the library has not seen it yet.
    stub.ResetClients();
    // The thread does not run its event loop meanwhile, so that a failing
    // send is how the library learns of the reset.
    const uint8_t byte = 0x11;
    int32_t result = RC_OK;
    // Sends succeed until the kernel has processed the reset, so the byte is repeated every 10 ms,
    // for 20 seconds at most. The pause is usleep and not Spin, because Spin would run the event
    // loop.
    for (QDeadlineTimer deadline(20000); result == RC_OK && !deadline.hasExpired();) {
        result = send_data(handle, &byte, 1);
        if (result == RC_OK)
            usleep(10000);
    }
    EXPECT_EQ(RC_SEND_FAILED, result);
    ASSERT_TRUE(events->Has(1018, name)) << events->Dump().toStdString();
    EXPECT_EQ(TCP_STATUS_RECEIVE_ERROR, status.reports.back().status);
    // Winsock numbers for a connection reset by the peer and for a socket already shut down;
    // either may be what the failing send meets.
    EXPECT_TRUE(status.reports.back().error == 10054 || status.reports.back().error == 10058)
        << status.reports.back().error;

    // The loss is seen, the connection is made again and works.
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_CONNECTED) == 2 && stub.Connected() == 1; }))
        << show(status.Statuses());
    // The failed send was reported as a receive error, so the loss itself must still appear, and
    // just once.
    EXPECT_EQ(1, status.Count(TCP_STATUS_LOST));
    EXPECT_EQ(RC_OK, send_data(handle, &byte, 1));
    EXPECT_TRUE(SpinUntil([&] { return stub.received.endsWith(char(0x11)); }));
}

TEST_F(TcpTest, DataWithoutCallbackIsDroppedAndLogged)
{
    TConverterStub stub;
    ASSERT_TRUE(stub.Start(reserved));
    const int32_t handle = init_connection(ComTypeTCP, Addr(QStringLiteral("127.0.0.1")), port, nullptr, nullptr);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    ASSERT_TRUE(SpinUntil([&] { return stub.Connected() == 1; }));
    stub.Send("lost");
    ASSERT_TRUE(SpinUntil([&] { return events->Has(1026, name); }));
    // The same event is logged as an error for a serial port, but as information for TCP.
    EXPECT_EQ(buslib::EventInformation, events->With(1026, name).at(0).type);
}

TEST_F(TcpTest, ReconnectAttemptsFollowEveryFiveSecondsByDefault)
{
    const int32_t handle = Open();
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);
    // No shorter interval is set here, so the wait has to allow for the full default pause.
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_LOST_AGAIN) >= 1; }, 20000)) << show(status.Statuses());
    const qint64 first = status.reports.front().atMs;
    qint64 retry = 0;
    for (const auto &r : status.reports)
        if (r.status == TCP_STATUS_LOST_AGAIN) {
            retry = r.atMs;
            break;
        }
    // Measured from the first report to the first repeated loss. One second of slack below the
    // nominal five allows for timer tolerance: 4900 ms passes, an immediate retry does not.
    EXPECT_GE(retry - first, 4000);
}

TEST_F(TcpTest, CloseOfAConnectedHandleReportsZeroAndFreesIt)
{
    TConverterStub stub;
    ASSERT_TRUE(stub.Start(reserved));
    const int32_t handle = Open();
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_CONNECTED) == 1 && stub.Connected() == 1; }));
    EXPECT_EQ(RC_OK, close_connection(handle));
    // The first 0 is the connect, the second the requested close. It is checked without spinning,
    // so close_connection must report before it returns.
    EXPECT_EQ((std::vector<int32_t>{0, 0}), status.Statuses());
    EXPECT_EQ(0, check_handle(handle));
    EXPECT_TRUE(events->Has(1011, name));
    EXPECT_TRUE(SpinUntil([&] { return stub.Connected() == 0; }));
    // No reconnect after a requested close.
    Spin(300);
    EXPECT_EQ(1, stub.accepted);
}

TEST_F(TcpTest, EchoTestIsFalseAndSendsNothing)
{
    TConverterStub stub;
    ASSERT_TRUE(stub.Start(reserved));
    const int32_t handle = Open();
    ASSERT_TRUE(SpinUntil([&] { return status.Count(TCP_STATUS_CONNECTED) == 1 && stub.Connected() == 1; }));
    EXPECT_EQ(0, has_echo(handle));
    EXPECT_EQ(0, get_echo_state(handle));
    // Gives a test character sent by mistake time to reach the stub.
    Spin(150);
    EXPECT_TRUE(stub.received.isEmpty());
    EXPECT_EQ(RC_WRONG_TYPE, set_communication_params(handle, 9600, 0, 8, 0));
}

TEST_F(TcpTest, CallbacksMayCloseTheirOwnConnection)
{
    setenv("VENTIQ_RUVOCOM_RECONNECT_MS", "150", 1);
    // From the status report of the failed first attempt.
    const int32_t first = Open();
    ASSERT_GE(first, RUVOCOM_FIRST_HANDLE);
    // Closes the handle while the library is still inside its own status callback; the 300 ms that
    // follow cover two retry intervals.
    status.onStatus = [&](int32_t) { close_connection(first); };
    ASSERT_TRUE(SpinUntil([&] { return check_handle(first) == 0; }));
    Spin(300);
    // Cleared before the second connection, whose reports would otherwise close the first handle
    // again.
    status.onStatus = nullptr;

    // From a reception.
    TConverterStub stub;
    ASSERT_TRUE(stub.Start(reserved));
    const int32_t second = Open();
    ASSERT_TRUE(SpinUntil([&] { return stub.Connected() == 1; }));
    rec.onPiece = [&] { close_connection(second); };
    stub.Send(PatternBytes(1000));
    ASSERT_TRUE(SpinUntil([&] { return check_handle(second) == 0; }));
    Spin(50);
    // 1000 bytes would make at least four pieces of up to 256; closing in the first must hold back
    // the rest.
    EXPECT_EQ(1u, rec.pieces.size());
}

TEST_F(TcpTest, AHostNameTooLongForTheConnectionNameIsRefused)
{
    const QString host(60, QLatin1Char('h'));
    EXPECT_EQ(RC_CONNECT_FAILED,
              init_connection(ComTypeTCP, Addr(host), 4001, &TReceiveRecorder::Callback, &rec));
    EXPECT_TRUE(events->Has(1006, QStringLiteral("String zu lang!")));
    // The refused call must not use up a handle, so the next connection gets 100, even though its
    // device is missing.
    EXPECT_EQ(100, init_connection(ComTypeRS232, Addr(QStringLiteral("ttyVENTIQ0")), 0, nullptr, nullptr));
}

namespace {

uint16_t freeUdpPort()
{
    QUdpSocket probe;
    // Port 0 lets the system pick a free port; it is released when the probe is destroyed on
    // return.
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

} // namespace

TEST_F(TcpTest, UdpReceiverDeliversToTheConnectionNamedAfterTheSender)
{
    const uint16_t listenPort = freeUdpPort();
    EXPECT_EQ(RC_OK, init_udp_receive(Addr(QStringLiteral("127.0.0.1")), listenPort));
    EXPECT_TRUE(events->Has(1024, QStringLiteral("127.0.0.1")));
    EXPECT_EQ(RC_DUPLICATE_NAME, init_udp_receive(Addr(QStringLiteral("127.0.0.1")), listenPort));

    QUdpSocket converter;
    ASSERT_TRUE(converter.bind(QHostAddress::LocalHost, 0));
    // The receiver finds the connection by the sender's address and port, so the handle is opened
    // with the port this socket sends from.
    const QString converterName = QStringLiteral("127.0.0.1:%1").arg(converter.localPort());
    // The converter's TCP side is never up; its datagrams still arrive.
    const int32_t handle = init_connection(ComTypeTCP, Addr(QStringLiteral("127.0.0.1")), converter.localPort(),
                                           &TReceiveRecorder::Callback, &rec);
    ASSERT_GE(handle, RUVOCOM_FIRST_HANDLE);

    const QByteArray datagram = PatternBytes(600, 9);
    converter.writeDatagram(datagram, QHostAddress::LocalHost, listenPort);
    ASSERT_TRUE(SpinUntil([&] { return rec.All().size() >= 600; }));
    // Exact sizes can be expected here, unlike with TCP, because a datagram arrives whole: 600 is
    // 256 + 256 + 88.
    EXPECT_EQ((std::vector<int>{256, 256, 88}), rec.Sizes());
    EXPECT_EQ(datagram, rec.All());
    for (const auto &p : rec.pieces)
        EXPECT_EQ(converterName, p.name);

    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    stranger.writeDatagram("??", QHostAddress::LocalHost, listenPort);
    const QString strangerName = QStringLiteral("127.0.0.1:%1").arg(stranger.localPort());
    // No connection bears this sender's name, so the datagram is dropped and logged under that
    // name.
    ASSERT_TRUE(SpinUntil([&] { return events->Has(1026, strangerName); }));
    EXPECT_EQ(buslib::EventInformation, events->With(1026, strangerName).at(0).type);

    shutdown_dll();
    EXPECT_TRUE(events->Has(1025));
}

TEST_F(TcpTest, UdpReceiverThatCannotBindReportsNineAndMayBeStartedAgain)
{
    const uint16_t listenPort = freeUdpPort();
    // An address of no interface of this host.
    EXPECT_EQ(RC_CONNECT_FAILED, init_udp_receive(Addr(QStringLiteral("192.0.2.1")), listenPort));
    EXPECT_TRUE(events->Has(1022, QStringLiteral("192.0.2.1")));
    EXPECT_EQ(RC_CONNECT_FAILED, init_udp_receive(Addr(QStringLiteral("not-an-address")), listenPort));
    // Neither failed start may leave the receiver registered: the same port now starts, and only
    // the call after this success counts as a duplicate.
    EXPECT_EQ(RC_OK, init_udp_receive(Addr(QStringLiteral("127.0.0.1")), listenPort));
    EXPECT_EQ(RC_DUPLICATE_NAME, init_udp_receive(Addr(QStringLiteral("127.0.0.1")), listenPort));
}
