// The communication client against a peer on loopback that speaks the
// communication process's side: control commands, notifications to events,
// the data path through the decoupling thread, the answer queue, the start
// timer's give-up paths and the shutdown of the entries.

#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "marlun/model/ClientSocket.h"
#include "marlun/model/DravikEintrag.h"
#include "marlun/model/EventClientSocket.h"
#include "marlun/model/FCLDecouplingThread.h"
#include "marlun/model/MarlunAntwortQueue.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunKommunikation.h"
#include "marlun/model/StartupTimer.h"
#include "marlun/model/datenmodul.h"
#include "marlun/model/tests/ClientTestSupport.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <signal.h>

using namespace DravikFrames;

namespace {

QByteArray Frame(const QByteArray &payload) { return BuildFrame(payload); }

// Short limits so that the give-up paths take a moment.
void FastTimings()
{
    TClientTimings &t = ClientTimings();
    t = TClientTimings();
    t.tickMs = 5;
    t.pipeWaitMs = 500;
    t.pipeReadMs = 1000;
    t.connectWaitMs = 3000;
    t.prepareDrainMs = 1500;
    t.destroyDrainMs = 100;
    t.destroyCloseMs = 500;
    t.detachWaitMs = 3000;
}

class Client : public ::testing::Test
{
protected:
    void SetUp() override { FastTimings(); }
    void TearDown() override
    {
        DravikListe::Free();
        TFCLDecouplingThread::QuitThread();
    }

    // An entry whose control connection to the peer stands.
    std::unique_ptr<TDravikEintrag> ConnectedEntry(PeerHost &peer, int32_t computer = 1)
    {
        auto entry = std::make_unique<TDravikEintrag>(
            computer, QStringLiteral("127.0.0.1"), &sink, [this](const QString &a) { answers << a; },
            [this](const QString &address) { reported << address; }, [this] { ++ready; });
        entry->AttachControlConnection(std::make_unique<TEventClientSocket>(QStringLiteral("127.0.0.1"), peer->ControlPort()));
        TEventClientSocket *s = entry->FEventClientSocket.get();
        EXPECT_TRUE(WaitFor([&] { return s->IsConnected() && !peer->ControlLines().empty(); }));
        return entry;
    }

    RecordingSink sink;
    QStringList answers;
    QStringList reported;
    int ready = 0;
};

} // namespace

TEST_F(Client, ControlCommandsAreWrittenByteForByte)
{
    Peer::Options o;
    o.answerShutdown = false;
    PeerHost peer(o);
    auto entry = ConnectedEntry(peer);
    TEventClientSocket &s = *entry->FEventClientSocket;

    // The first line after connecting is the keep-alive with the local time:
    // 8 bytes of a day count in memory order and two zero bytes, 20 hex digits.
    const QByteArray keepAlive = peer->ControlLines().front();
    ASSERT_EQ(keepAlive.size(), 4 + 20 + 9);
    const std::optional<QByteArray> ka = VerifyFrame(keepAlive);
    ASSERT_TRUE(ka);
    EXPECT_TRUE(ka->startsWith("0003"));
    EXPECT_TRUE(ka->endsWith("0000"));
    double stamp = 0;
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(*ReadHex(QByteArrayView(*ka).sliced(4 + 2 * i, 2), 2));
    std::memcpy(&stamp, bytes, 8);
    EXPECT_NEAR(stamp, TEventClientSocket::NowAsDayCount(), 1.0 / 24 / 60);
    EXPECT_EQ(TEventClientSocket::KeepAliveStamp(1.0), QByteArray("000000000000F03F0000"));

    const QByteArray mac = "00:11:22:33:44:55";
    struct Case
    {
        const char *name;
        std::function<int()> send;
        QByteArray payload; // empty: nothing may be sent
    };
    const std::vector<Case> cases = {
        {"init", [&] { return s.cmd_init(1, 7, 2, "/data/ventiq.fdb", -1); },
         "0001" "0001" "0001" "00000007" "00000002" "FFFFFFFF" "/data/ventiq.fdb"},
        {"shutdown", [&] { return s.cmd_shutdown(); }, "0002"},
        {"discovery", [&] { return s.cmd_devicediscovery(5); }, "00040005"},
        {"pairing", [&] { return s.cmd_BluetoothPairing(mac); }, "0005" + mac},
        {"configure", [&] { return s.cmd_ConfigureDevice(5, mac, 115200, 8, 1, 2); },
         "0006" "0005" + mac + "0001C200" "0008" "0001" "0002"},
        {"configure with a 16-character address", [&] { return s.cmd_ConfigureDevice(5, mac.left(16), 9600, 8, 1, 0); },
         QByteArray()},
        {"rename", [&] { return s.cmd_RenameBluetoothAdapter(mac, "Fan"); },
         "0007" + mac + "46616E" + QByteArray(28 * 2, '0').replace("00", "20")},
        {"temporary connection",
         [&] { return s.cmd_CreateTemporaryConnection(3, 4, "192.168.1.50", 9600, 1, 0, 2, 300); },
         "0008" "0003" "0004" "192.168.1.50         " "0002" "00002580" "0001" "0000" "012C"},
        {"temporary connection, long address",
         [&] { return s.cmd_CreateTemporaryConnection(3, 1, "/dev/serial/by-id/usb-123456", 19200, 2, 1, 1, 100); },
         "0008" "0003" "0001" "/dev/serial/by-id/usb" "0001" "00004B00" "0002" "0001" "0064"},
        {"close temporary connection", [&] { return s.cmd_CloseConnectionTemporarily(0x12345); }, "00092345"},
        // Through the entry: the name is cut to 30 characters (then padded to
        // 31), the time-out is clamped, a refused address gives 213 with 317.
        {"entry rename", [&] { entry->RenameBluetoothAdapter(mac, QByteArray(40, 'N')); return 1; },
         "0007" + mac + QByteArray(30, 'N').toHex().toUpper() + "20"},
        {"entry temporary interface", [&] { entry->AddTemporaryInterface(9, 9600, "COM3", 1, 1, 0, 2, 20); return 1; },
         "0008" "0009" "0001" "COM3                 " "0002" "00002580" "0001" "0000" "0064"},
        {"entry configure refused", [&] { entry->ConfigureSerialParams(5, "00:11:22:33:44", 9600, 8, 1, 0); return -1; },
         QByteArray()},
    };
    size_t expectedLines = peer->ControlLines().size();
    for (const Case &c : cases) {
        const int result = c.send();
        if (c.payload.isEmpty()) {
            EXPECT_EQ(result, -1) << c.name;
            continue;
        }
        EXPECT_GT(result, 0) << c.name;
        ++expectedLines;
        ASSERT_TRUE(WaitFor([&] { return peer->ControlLines().size() >= expectedLines; })) << c.name;
        EXPECT_EQ(peer->ControlLines().back(), Frame(c.payload)) << c.name;
    }
    // One literal frame with its check, as a fixed point of the framing.
    EXPECT_EQ(Frame("0002"), QByteArray("0002FAC8\x07\x08\x09\x0A\x0D"));
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("213:317")});
}

TEST_F(Client, NotificationsBecomeEvents)
{
    PeerHost peer;
    auto entry = ConnectedEntry(peer, 4);

    auto lower = [](QByteArray payload) {
        return payload + CheckText(payload).toLower() + QByteArray(kEndSequence, kEndLength);
    };
    const QByteArray address = "00:11:22:33:44:55";
    struct Case
    {
        const char *name;
        QByteArray line;
        QStringList events;
    };
    const std::vector<Case> cases = {
        {"queue init done", NotificationFrame(QueueInitDone(3, 10, 0)), {"205:4,3,0"}},
        {"queue init done, one byte more", ControlFrame(4, Hex8(3) + Hex8(10) + Hex8(0) + "0"), {}},
        {"queue init done, non-hex field", ControlFrame(4, Hex8(3) + "0000000G" + Hex8(0)), {}},
        {"startup failed", NotificationFrame(StartupFailed(302, "Datenbank fehlt")), {"206:4,302,Datenbank fehlt"}},
        {"startup failed, no message (21 bytes)", ControlFrame(6, Hex8(305)), {"206:4,305,"}},
        {"startup failed, 20 bytes", ControlFrame(6, Hex8(305).left(7)), {}},
        {"startup end of 22 bytes", ControlFrame(5, Hex8(4) + "0"), {}},
        {"startup end", NotificationFrame(ComputerNotification(NotificationId::StartupEnd, 4)), {"ready"}},
        {"lower-case check", lower("0008" + Hex8(4)), {}},
        {"wrong check", Frame("0008" + Hex8(4)).replace(12, 1, "X"), {}},
        // Unasked by this side: the process is gone, a loss of the computer.
        {"shutdown end", NotificationFrame(ComputerNotification(NotificationId::ShutdownEnd, 4)), {"210:4", "206:4,312,"}},
        {"lower-case id and fields", Frame("000e" "00ff"), {"212:255"}},
        {"pairing finished", NotificationFrame(StatusNotification(NotificationId::PairingEnd, 0)), {"212:0"}},
        {"pairing finished, non-hex", Frame("000E" "00Z1"), {}},
        {"pairing finished, short", Frame("000E" "01"), {}},
        {"configuration finished", NotificationFrame(StatusNotification(NotificationId::ConfigurationFinished, 317)),
         {"213:317"}},
        {"renaming finished", NotificationFrame(StatusNotification(NotificationId::RenameAdapterFinished, 1)), {"214:1"}},
        {"temporary connection", NotificationFrame(TemporaryConnectionCreated(12, 308)), {"215:12,308"}},
        {"ids 1 and 18 are not acted upon", Frame("0001" + Hex8(1)) + Frame("0012" + Hex8(1)), {}},
        {"keep-alive echo", NotificationFrame(KeepAliveEcho("000000000000F03F0000")), {}},
        {"memory low, wants close", Frame("000B" + Hex8(4)) + Frame("000A"), {}},
        {"discovery 1 of 3", NotificationFrame(DeviceFound(3, 1, 5, address, "Fan one", true)), {}},
        {"discovery 2 of 3", NotificationFrame(DeviceFound(3, 2, 5, "00:11:22:33:44:56", "Fan two", false)), {}},
        {"discovery 3 of 3", NotificationFrame(DeviceFound(3, 3, 1, "/dev/ttyS0", "Port", false)), {"211:3"}},
        {"discovery, device type not hex", Frame("000D" "0101" "00G5" + QByteArray(104, '2') + "00"), {}},
        {"discovery, truncated", Frame("000D" "0101" "0005" + QByteArray(40, '2')), {}},
    };
    for (const Case &c : cases) {
        sink.events.clear();
        ready = 0;
        peer.Sync([&](Peer &p) { p.SendControl(c.line); });
        // A marker behind each case: everything before it has been read.
        peer.Sync([](Peer &p) { p.SendControl(NotificationFrame(StatusNotification(NotificationId::RenameAdapterFinished, 999))); });
        ASSERT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("214:999")); })) << c.name;
        sink.events.removeAll(QStringLiteral("214:999"));
        if (ready)
            sink.events << QStringLiteral("ready");
        EXPECT_EQ(sink.events, c.events) << c.name;
    }

    ASSERT_EQ(entry->DeviceCount(), 3);
    const TDevice *first = entry->GetDeviceEntry(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FInterfaceType, 5);
    EXPECT_EQ(first->FAddress, QStringLiteral("00:11:22:33:44:55   ")); // fill blanks kept
    EXPECT_EQ(first->FDescription.trimmed(), QStringLiteral("Fan one"));
    EXPECT_TRUE(first->FPaired);
    EXPECT_EQ(entry->GetDeviceEntry(2)->FAddress.trimmed(), QStringLiteral("/dev/ttyS0"));
    EXPECT_FALSE(entry->GetDeviceEntry(-1));
    EXPECT_FALSE(entry->GetDeviceEntry(3));

    // A discovery that found nothing: the list is empty and 211 reports 0.
    sink.events.clear();
    peer.Sync([](Peer &p) { p.SendControl(NotificationFrame(DeviceFound(0, 1, 0, "", "", false))); });
    ASSERT_TRUE(WaitFor([&] { return !sink.events.isEmpty(); }));
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("211:0")});
    EXPECT_EQ(entry->DeviceCount(), 0);
    EXPECT_FALSE(entry->GetDeviceEntry(0));
}

TEST_F(Client, DataPathHoldsEarlyLinesLimitsLengthAndDropsAcks)
{
    PeerHost peer;
    auto entry = ConnectedEntry(peer);
    TDravikEintrag *e = entry.get();
    // A line sent from inside event 219 goes out once the connection stands.
    sink.on219 = [e] { e->SendFCL(1, 7, QStringLiteral("GET(1:5,SPEED);")); };
    peer.Sync([&](Peer &p) { p.SendControl(NotificationFrame(DataPortReady(p.DataPort()))); });
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.front(), QStringLiteral("RETURN GET(1:5,SPEED);"));
    ASSERT_EQ(peer->DataLines().size(), 1u);
    EXPECT_EQ(peer->DataLines()[0].interfaceId, 1);
    EXPECT_EQ(peer->DataLines()[0].deviceId, 7);

    // 1,004 characters fill a frame (1,024 bytes before the end sequence);
    // 1,005 are not sent. Negative ids are written as 0.
    const QString fits = QString(1004, QLatin1Char('A'));
    e->SendFCL(2, 3, fits);
    e->SendFCL(2, 3, QString(1005, QLatin1Char('B')));
    e->SendFCL(-5, -1, QStringLiteral("SET(1:5,MODE,1);"));
    // (The peer's echo of the long line does not fit a frame.)
    ASSERT_TRUE(WaitFor([&] { return peer->DataLines().size() == 3 && answers.size() == 2; }));
    const auto lines = peer->DataLines();
    EXPECT_EQ(lines[1].text.size(), 1004);
    EXPECT_EQ(lines[2].text, QByteArray("SET(1:5,MODE,1);"));
    EXPECT_EQ(lines[2].interfaceId, 0);
    EXPECT_EQ(lines[2].deviceId, 0);

    // From the process: a keep-alive, a frame with a lower-case check and a
    // short frame never arrive; ACK lines end in the entry; the rest is queued.
    answers.clear();
    const QByteArray payload = Hex8(0) + Hex8(0) + "RETURN X;";
    peer.Sync([&](Peer &p) {
        p.SendData(BuildDataFrame(0, 0, "KEEPALIVE;"));
        p.SendData(payload + CheckText(payload).toLower() + QByteArray(kEndSequence, kEndLength));
        p.SendData(Frame("0000000000"));
        p.SendData(BuildDataFrame(0, 0, "ACK GET(1:5,SPEED);"));
        p.SendData(BuildDataFrame(0, 0, "RETURN(1:5,SPEED,100.0,FAN_OK);"));
    });
    ASSERT_TRUE(WaitFor([&] { return answers.size() >= 1; }));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(answers, QStringList{QStringLiteral("RETURN(1:5,SPEED,100.0,FAN_OK);")});
}

TEST_F(Client, AnswersOfTwoComputersArriveInOrderAndLinesKeepTheirComputer)
{
    PeerHost a;
    PeerHost b;
    auto first = ConnectedEntry(a, 1);
    auto second = ConnectedEntry(b, 2);
    a.Sync([](Peer &p) { p.SendControl(NotificationFrame(DataPortReady(p.DataPort()))); });
    ASSERT_TRUE(WaitFor([&] { return first->FClientSocket && a->DataConnections() == 1; }));
    TFCLDecouplingThread *thread = TFCLDecouplingThread::Instance();
    ASSERT_TRUE(thread);
    b.Sync([](Peer &p) { p.SendControl(NotificationFrame(DataPortReady(p.DataPort()))); });
    ASSERT_TRUE(WaitFor([&] { return second->FClientSocket && b->DataConnections() == 1; }));
    // The second data connection reuses the running thread.
    EXPECT_EQ(TFCLDecouplingThread::Instance(), thread);
    EXPECT_EQ(thread->SocketCount(), 2);

    for (int i = 0; i < 20; ++i) {
        (i % 2 ? second : first)->SendFCL(i, 0, QStringLiteral("GET(%1:1,SPEED);").arg(i));
    }
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 20; }));
    auto texts = [](const std::vector<DataLine> &lines) {
        QStringList out;
        for (const DataLine &l : lines)
            out << QString::fromLatin1(l.text);
        return out;
    };
    QStringList expectA, expectB;
    for (int i = 0; i < 20; ++i)
        (i % 2 ? expectB : expectA) << QStringLiteral("GET(%1:1,SPEED);").arg(i);
    EXPECT_EQ(texts(a->DataLines()), expectA);
    EXPECT_EQ(texts(b->DataLines()), expectB);

    // Answers are handed over one by one in the order they were read.
    answers.clear();
    const QStringList order = {"RETURN A1;", "RETURN B1;", "RETURN A2;", "RETURN B2;"};
    for (const QString &t : order) {
        PeerHost &peer = t.contains(QLatin1Char('A')) ? a : b;
        const int before = int(answers.size());
        peer.Sync([&](Peer &p) { p.SendData(BuildDataFrame(0, 0, t.toLatin1())); });
        ASSERT_TRUE(WaitFor([&] { return answers.size() > before; }));
    }
    EXPECT_EQ(answers, order);
}

TEST_F(Client, DecouplingThreadIsMadeAnewAfterQuitting)
{
    PeerHost peer;
    auto entry = ConnectedEntry(peer);
    peer.Sync([](Peer &p) { p.SendControl(NotificationFrame(DataPortReady(p.DataPort()))); });
    ASSERT_TRUE(WaitFor([&] { return peer->DataConnections() == 1; }));
    ASSERT_TRUE(TFCLDecouplingThread::Instance());

    // Ending the thread closes its connections; the entry's next data
    // connection makes a new thread that carries lines again.
    entry->FClientSocket.reset();
    TFCLDecouplingThread::QuitThread();
    EXPECT_FALSE(TFCLDecouplingThread::Instance());
    peer.Sync([](Peer &p) { p.SendControl(NotificationFrame(DataPortReady(p.DataPort()))); });
    ASSERT_TRUE(WaitFor([&] { return peer->DataConnections() == 2; }));
    ASSERT_TRUE(TFCLDecouplingThread::Instance());
    entry->SendFCL(1, 1, QStringLiteral("GET(1:1,SPEED);"));
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers.front(), QStringLiteral("RETURN GET(1:1,SPEED);"));
}

TEST_F(Client, LostConnectionsAreReportedOncePerComputer)
{
    PeerHost peer;
    auto entry = ConnectedEntry(peer, 3);
    peer.Sync([](Peer &p) { p.SendControl(NotificationFrame(DataPortReady(p.DataPort()))); });
    // Connected on both sides: the peer has taken the data connection too.
    ASSERT_TRUE(WaitFor([&] {
        return entry->FClientSocket && entry->FClientSocket->IsConnected() && peer->DataConnections() == 1;
    }));
    sink.events.clear();

    peer.Sync([](Peer &p) { p.AbortData(); });
    ASSERT_TRUE(WaitFor([&] { return !sink.events.isEmpty(); }));
    peer.Sync([](Peer &p) { p.AbortControl(); });
    ASSERT_TRUE(WaitFor([&] { return !entry->FEventClientSocket->IsConnected(); }));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("206:3,312,")});
    EXPECT_EQ(reported, QStringList{QStringLiteral("127.0.0.1")});
    // Lines for the lost connection are dropped quietly.
    entry->SendFCL(1, 1, QStringLiteral("GET(1:1,SPEED);"));
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(answers.isEmpty());
}

TEST_F(Client, ShutdownOfTheProcessIsNoLoss)
{
    PeerHost peer;
    auto entry = ConnectedEntry(peer, 5);
    peer.Sync([](Peer &p) { p.SendControl(NotificationFrame(DataPortReady(p.DataPort()))); });
    // Connected on both sides: the peer has taken the data connection too.
    ASSERT_TRUE(WaitFor([&] {
        return entry->FClientSocket && entry->FClientSocket->IsConnected() && peer->DataConnections() == 1;
    }));
    sink.events.clear();

    // The peer answers the shutdown command with 7 and 8 and closes: event
    // 210 arrives during the wait, and the closing raises no 206.
    entry->PrepareDestruction();
    EXPECT_TRUE(peer->ControlLines().back() == Frame("0002"));
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("210:1")});
    peer.Sync([](Peer &p) { p.AbortData(); });
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("210:1")});
    EXPECT_TRUE(reported.isEmpty());

    // Freeing the entry detaches its data connection from the thread.
    TFCLDecouplingThread *thread = TFCLDecouplingThread::Instance();
    ASSERT_TRUE(thread);
    entry.reset();
    EXPECT_EQ(thread->SocketCount(), 0);
}

// The process announces its end (7 and 8) without the shutdown command of
// this side (a stop signal, its service stopped) and closes: a loss of its
// computer at the announcement, reported once; 210 still comes.
TEST_F(Client, AnEndThatThisSideDidNotAskForIsALoss)
{
    PeerHost peer;
    auto entry = ConnectedEntry(peer, 5);
    peer.Sync([](Peer &p) { p.SendControl(NotificationFrame(DataPortReady(p.DataPort()))); });
    ASSERT_TRUE(WaitFor([&] {
        return entry->FClientSocket && entry->FClientSocket->IsConnected() && peer->DataConnections() == 1;
    }));
    sink.events.clear();

    peer.Sync([](Peer &p) {
        p.SendControl(NotificationFrame(ComputerNotification(NotificationId::ShutdownBegin, 1)));
        p.SendControl(NotificationFrame(ComputerNotification(NotificationId::ShutdownEnd, 1)));
    });
    ASSERT_TRUE(WaitFor([&] { return sink.events.size() == 2; }));
    EXPECT_EQ(sink.events, (QStringList{QStringLiteral("206:5,312,"), QStringLiteral("210:1")}));
    EXPECT_EQ(reported, QStringList{QStringLiteral("127.0.0.1")});
    peer.Sync([](Peer &p) {
        p.AbortData();
        p.AbortControl();
    });
    ASSERT_TRUE(WaitFor([&] { return !entry->FEventClientSocket->IsConnected(); }));
    WaitFor([] { return false; }, 100);
    EXPECT_EQ(sink.events.size(), 2);
    EXPECT_EQ(reported.size(), 1);
}

// ---- answer queue -------------------------------------------------------

TEST(AnswerQueue, FailureReactionTableAndOrder)
{
    struct Case
    {
        const char *text;
        bool reacts;
    };
    const Case cases[] = {
        {"RETURN(1:5,SPEED,100.0,FAN_OK);", false},
        {"RETURN(1:5,STATUS,0x0004,FAN_OK);", true},
        {"RETURN(1:5,SPEED,ERR_TIMEOUT);", true},
        {"RETURN(1:5,STATUS,ERR_FCLSYNTAX);", false},
        {"RETURN(1:5,SPEED,ERR_TIMEOUT,ERR_WRONG_INTERFACE);", false},
        {"RETURN(9:5,SPEED,ERR_WRONG_INTERFACE);", false},
        {"RETURN(1:5,status,err_timeout);", false}, // case-sensitive
        {"ACK STATUS", true},
    };
    RecordingSink sink;
    QStringList seen;
    QStringList order; // what happened, in order
    sink.on201 = [&] { order << QStringLiteral("event"); };
    TAntwortQueue queue(&sink, [&](const QString &t) {
        seen << t;
        order << QStringLiteral("logger");
    });
    for (const Case &c : cases) {
        order.clear();
        queue.Add(QString::fromLatin1(c.text));
        EXPECT_EQ(TAntwortQueue::NeedsFailureReaction(QString::fromLatin1(c.text)), c.reacts) << c.text;
        const QStringList expected = c.reacts ? QStringList{"logger", "event"} : QStringList{"event"};
        EXPECT_EQ(order, expected) << c.text;
    }
    // FIFO, then empty.
    for (const Case &c : cases)
        EXPECT_EQ(queue.GetNextAnswer(), QString::fromLatin1(c.text));
    EXPECT_EQ(queue.GetNextAnswer(), QString());
}

TEST(AnswerQueue, SinkTakesTheAnswerFromInsideTheEventAndNoSinkIsSilent)
{
    RecordingSink sink;
    TAntwortQueue queue(&sink, nullptr);
    QStringList fetched;
    sink.on201 = [&] { fetched << queue.GetNextAnswer(); };
    queue.Add(QStringLiteral("RETURN A;"));
    queue.Add(QStringLiteral("RETURN(1:1,STATUS,ERR_TIMEOUT);")); // no logger set: nothing to call
    EXPECT_EQ(fetched, (QStringList{"RETURN A;", "RETURN(1:1,STATUS,ERR_TIMEOUT);"}));
    EXPECT_EQ(queue.Count(), 0);

    TAntwortQueue silent(nullptr, nullptr);
    silent.Add(QStringLiteral("RETURN B;"));
    silent.Add(QStringLiteral("RETURN C;"));
    EXPECT_EQ(silent.GetNextAnswer(), QStringLiteral("RETURN B;"));
    EXPECT_EQ(silent.GetNextAnswer(), QStringLiteral("RETURN C;"));
}

// A peer script that answers a discovery command with the given number of
// found devices.
static auto discovery(int devices)
{
    return [devices](Peer &p, const QByteArray &payload) {
        if (payload.startsWith("0004"))
            for (int i = 1; i <= devices; ++i)
                p.SendControl(NotificationFrame(DeviceFound(devices, i, 5, "00:11:22:33:44:5" + QByteArray::number(i),
                                                            "Fan", false)));
    };
}

// ---- start timer ----------------------------------------------------------

class StartTimer : public Client
{
protected:
    void SetUp() override
    {
        Client::SetUp();
        // The local process "runs": the timer goes straight to the pipe.
        ASSERT_TRUE(serverMutex.Create());
    }
    QPointer<TStartupTimer> Start(const std::vector<TRechnerZeile> &computers)
    {
        return new TStartupTimer(
            7, 3, &sink, QStringLiteral("/srv/ventiq/ventiq.fdb"), [this](const QString &a) { answers << a; },
            [this](const QString &a) { reported << a; }, computers);
    }
    // Both computers started; the remote one is told where this computer's
    // database is.
    void expectBothComputersStarted(TMarlunKommunikation &k, PeerHost &b)
    {
        ASSERT_EQ(k.InitCommunicationInterfaces(1, 1, 2), 0);
        ASSERT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("217")); }, 20000));
        EXPECT_TRUE(sink.events.contains(QStringLiteral("205:1,1,0")));
        EXPECT_TRUE(sink.events.contains(QStringLiteral("205:2,1,0")));
        EXPECT_EQ(sink.events.count(QStringLiteral("219")), 2);
        ControlCommand init;
        ASSERT_EQ(ParseControlCommand(*VerifyFrame(b->ControlLines().at(1)), init), ControlParse::Ok);
        EXPECT_EQ(init.init.databaseText, QByteArray("127.0.0.1:/srv/ventiq/ventiq.fdb"));
    }

    void expectDiscoveryOnEveryComputer(TMarlunKommunikation &k)
    {
        sink.events.clear();
        k.StartDeviceDiscovery(5);
        ASSERT_TRUE(WaitFor([&] { return sink.events.size() == 2; }));
        EXPECT_TRUE(sink.events.contains(QStringLiteral("211:2")) && sink.events.contains(QStringLiteral("211:1")));
        QStringList walk;
        TFoundDeviceEntry d;
        for (bool ok = k.GetFoundDeviceFirst(d); ok; ok = k.GetFoundDeviceNext(d))
            walk << QStringLiteral("%1 %2").arg(d.ComputerID).arg(d.Address.trimmed());
        EXPECT_EQ(walk, (QStringList{"1 00:11:22:33:44:51", "1 00:11:22:33:44:52", "2 00:11:22:33:44:51"}));
        EXPECT_FALSE(k.GetFoundDeviceNext(d));
    }

    void expectPairingOnItsComputerOnly(TMarlunKommunikation &k, PeerHost &a, PeerHost &b)
    {
        const size_t linesA = a->ControlLines().size();
        k.CreateBluetoothPairing(2, QStringLiteral("00:11:22:33:44:55"));
        EXPECT_TRUE(RestartSignalHeld());
        ASSERT_TRUE(WaitFor([&] { return VerifyFrame(b->ControlLines().back()) == QByteArray("000500:11:22:33:44:55"); }));
        EXPECT_EQ(a->ControlLines().size(), linesA);
        sink.events.clear();
        k.ConfigureDevice(1, 5, QStringLiteral("COM1"), 9600, 8, 1, 0);
        EXPECT_EQ(sink.events, QStringList{QStringLiteral("213:317")});
    }

    void expectATemporaryInterfaceOnItsComputer(TMarlunKommunikation &k, PeerHost &a)
    {
        EXPECT_TRUE(k.AddTemporaryInterface(1, 40, 4, QStringLiteral("10.0.0.9"), 2, 9600, 1, 0, 6000));
        ASSERT_TRUE(WaitFor([&] {
            return VerifyFrame(a->ControlLines().back()) ==
                   QByteArray("0008" "0028" "0004" "10.0.0.9             " "0002" "00002580" "0001" "0000" "1388");
        }));
        EXPECT_TRUE(k.TemporaryCloseConnection(1, 40));
        ASSERT_TRUE(WaitFor([&] { return VerifyFrame(a->ControlLines().back()) == QByteArray("00090028"); }));
        EXPECT_FALSE(k.TemporaryCloseConnection(9, 40));
    }

    void expectAnswersFromAComputerAndMadeHere(TMarlunKommunikation &k, const QStringList &reactions)
    {
        sink.events.clear();
        k.SendFCLToComputer(2, 1, 0, QStringLiteral("GET(1:1,ERR_TIMEOUT);"));
        ASSERT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("201")); }));
        EXPECT_EQ(k.GetNextFCLAnswer(), QStringLiteral("RETURN GET(1:1,ERR_TIMEOUT);"));
        EXPECT_EQ(reactions, QStringList{QStringLiteral("RETURN GET(1:1,ERR_TIMEOUT);")});
        k.AddLocalAnswer(QStringLiteral("RETURN(9:1,SPEED,ERR_WRONG_INTERFACE);"));
        EXPECT_EQ(sink.events.count(QStringLiteral("201")), 2);
        EXPECT_EQ(k.GetNextFCLAnswer(), QStringLiteral("RETURN(9:1,SPEED,ERR_WRONG_INTERFACE);"));
        EXPECT_EQ(k.GetNextFCLAnswer(), QString());
        EXPECT_FALSE(k.SendFCLToComputer(7, 1, 0, QStringLiteral("GET(1:1,SPEED);")));
    }

    void expectShutdownEndedByTheStarterOnly(TMarlunKommunikation &k, TMarlunDatenbank &db)
    {
        sink.events.clear();
        k.PrepareCommunicationInterfaceShutdown();
        EXPECT_EQ(sink.events, (QStringList{"210:1", "210:1"}));
        EXPECT_FALSE(RestartSignalHeld());
        // A client that did not start the communication (a second API object)
        // leaves it running when it goes; the one that started it ends it.
        {
            TMarlunKommunikation other(db, &sink, {}, {});
        }
        ASSERT_TRUE(DravikListe::Current());
        EXPECT_FALSE(DravikListe::Current()->empty());
        {
            TMarlunKommunikation starter(db, &sink, {}, {});
            starter.FRestartPauseMs = 0;
            starter.FPausePerInterfaceMs = 0;
            ASSERT_EQ(starter.InitCommunicationInterfaces(1, 1, 2), 0);
        }
        EXPECT_FALSE(DravikListe::Current());
        k.ShutdownCommunicationInterfaces();
        EXPECT_FALSE(DravikListe::Current());
        EXPECT_FALSE(k.AnswerQueue());
        EXPECT_FALSE(TFCLDecouplingThread::Instance());
        EXPECT_TRUE(reported.isEmpty());
    }

    NamedMutex serverMutex{QStringLiteral("VentiqServerMutex")};
};

TEST_F(StartTimer, WithoutComputersTheFirstTickCompletes)
{
    QPointer<TStartupTimer> timer = Start({});
    ASSERT_TRUE(WaitFor([&] { return timer.isNull(); }));
    EXPECT_TRUE(sink.events.isEmpty());
}

TEST_F(StartTimer, LocalComputerStartsUpThroughPipeAndControlConnection)
{
    Peer::Options o;
    o.localPipe = true;
    o.scriptInit = true;
    PeerHost peer(o);
    QPointer<TStartupTimer> timer = Start({{1, QStringLiteral("127.0.0.1")}});
    ASSERT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("217")) && timer.isNull(); }));
    EXPECT_EQ(sink.events, (QStringList{"205:1,1,0", "205:1,2,0", "219", "217"}));

    // keep-alive, then init with the configuration, computer, user group
    // and the database text unchanged for the local computer.
    const auto lines = peer->ControlLines();
    ASSERT_GE(lines.size(), 2u);
    ControlCommand init;
    ASSERT_EQ(ParseControlCommand(*VerifyFrame(lines[1]), init), ControlParse::Ok);
    EXPECT_EQ(init.id, ControlId::Init);
    EXPECT_EQ(init.init.configurationId, 7);
    EXPECT_EQ(init.init.computerId, 1);
    EXPECT_EQ(init.init.userGroupId, 3);
    EXPECT_EQ(init.init.databaseText, QByteArray("/srv/ventiq/ventiq.fdb"));

    // The data connection carries lines right away.
    DravikListe::Find(1)->SendFCL(1, 0, QStringLiteral("GET(1:1,SPEED);"));
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 1; }));
}

TEST_F(StartTimer, GiveUpPaths)
{
    // No pipe answers for the local computer: three ticks, then 314.
    // A remote computer whose pipe gives a port where nothing listens: five
    // attempts, then 307. An address that is no host address: 307 at once.
    // A pipe text with a blank among its digits counts as no port.
    // The port stays bound, not listened on, for the whole test: connections
    // to it are refused, and no socket of a parallel test run can take it.
    QTcpSocket closed;
    ASSERT_TRUE(closed.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
    const quint16 closedPort = closed.localPort();
    QTcpServer pipeSlot;
    ASSERT_TRUE(pipeSlot.listen(QHostAddress::Any, 0));
    const quint16 pipePort = pipeSlot.serverPort();
    pipeSlot.close();
    ClientTimings().remotePipePort = pipePort;
    QByteArray pipeText;
    for (char c : Hex4(closedPort)) {
        pipeText.append(c);
        pipeText.append('\0');
    }
    Peer::Options o;
    o.pipeTcpPort = pipePort;
    o.pipeBytes = pipeText;
    o.listenAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    PeerHost remote(o);

    QPointer<TStartupTimer> timer = Start({{1, QStringLiteral("127.0.0.1")},
                                           {2, QStringLiteral("127.0.0.2")},
                                           {3, QStringLiteral("not a host")}});
    ASSERT_TRUE(WaitFor([&] { return timer.isNull(); }, 30000));
    QStringList sorted = sink.events;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"206:1,314,", "206:2,307,", "206:3,307,"}));
    EXPECT_FALSE(sink.events.contains(QStringLiteral("217")));
    ASSERT_TRUE(DravikListe::Find(1));
    EXPECT_EQ(DravikListe::Find(1)->FInitCount, 5); // two counts per failed read, three reads
    EXPECT_EQ(DravikListe::Find(2)->FInitCount, 4);
    EXPECT_EQ(DravikListe::Find(2)->FControlChannelPort, closedPort);

    sink.events.clear();
    ClientTimings().remotePipePort = 0;
}

TEST_F(StartTimer, BlankInPipeTextCountsAsNoPort)
{
    Peer::Options o;
    o.localPipe = true;
    o.pipeBytes = QByteArray("2\0003\0 \0" "7\0", 8);
    PeerHost peer(o);
    QPointer<TStartupTimer> timer = Start({{1, QStringLiteral("127.0.0.1")}});
    ASSERT_TRUE(WaitFor([&] { return timer.isNull(); }, 20000));
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("206:1,314,")});
}

// A started process takes its mutex and opens its pipe a moment later: the
// port is read as soon as the pipe serves it, and nothing counts as failed.
// A process whose pipe never opens leaves, after the settle time, the
// ordinary reads that count (three, then 314); the early looks count nothing.
TEST_F(Client, StartedProcessIsReadOnceItsPipeServes)
{
    ASSERT_FALSE(NamedMutex::Exists(QStringLiteral("VentiqServerMutex")));
    ClientTimings().dravikProgram = QStringLiteral("/bin/true"); // starts, and the test plays the process
    const auto start = [this] {
        return QPointer<TStartupTimer>(new TStartupTimer(1, 1, &sink, QString(), [this](const QString &a) { answers << a; },
                                                         nullptr, std::vector<TRechnerZeile>{{1, QStringLiteral("127.0.0.1")}}));
    };
    {
        NamedMutex mutex{QStringLiteral("VentiqServerMutex")};
        std::unique_ptr<PeerHost> peer;
        QTimer::singleShot(50, [&] { ASSERT_TRUE(mutex.Create()); });
        QTimer::singleShot(300, [&] {
            Peer::Options o;
            o.localPipe = true;
            o.scriptInit = true;
            peer = std::make_unique<PeerHost>(o);
        });
        const qint64 before = TStartupTimer::LastStartedProcess();
        QPointer<TStartupTimer> timer = start();
        ASSERT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("217")) && timer.isNull(); }, 20000))
            << sink.events.join(QLatin1Char(' ')).toStdString();
        EXPECT_NE(TStartupTimer::LastStartedProcess(), before);
        ASSERT_TRUE(DravikListe::Find(1));
        EXPECT_EQ(DravikListe::Find(1)->FInitCount, 0);
        EXPECT_FALSE(sink.events.join(QLatin1Char(' ')).contains(QStringLiteral("206")));
        DravikListe::Free();
    }
    sink.events.clear();
    {
        ClientTimings().startSettleMs = 200;
        NamedMutex mutex{QStringLiteral("VentiqServerMutex")};
        QTimer::singleShot(50, [&] { ASSERT_TRUE(mutex.Create()); });
        QPointer<TStartupTimer> timer = start();
        ASSERT_TRUE(WaitFor([&] { return timer.isNull(); }, 20000));
        EXPECT_EQ(sink.events, QStringList{QStringLiteral("206:1,314,")});
        ASSERT_TRUE(DravikListe::Find(1));
        EXPECT_EQ(DravikListe::Find(1)->FInitCount, 5); // two counts per failed read, three reads
        DravikListe::Free();
    }
    ClientTimings().dravikProgram.clear();
}

// A start right after the local process was told to end (a new login): the
// ending process still holds its mutex for a while. The start waits for it
// to go and starts a new process, instead of reading the pipe of the one on
// its way out and giving up with 314.
TEST_F(Client, AStartWhileTheEndingProcessHoldsItsMutexWaitsForIt)
{
    ASSERT_FALSE(NamedMutex::Exists(QStringLiteral("VentiqServerMutex")));
    ClientTimings().dravikProgram = QStringLiteral("/bin/true"); // starts, and the test plays the process
    auto ending = std::make_unique<NamedMutex>(QStringLiteral("VentiqServerMutex"));
    ASSERT_TRUE(ending->Create());
    TStartupTimer::NoteLocalEndRequested(QStringLiteral("127.0.0.1"));
    NamedMutex fresh{QStringLiteral("VentiqServerMutex")};
    std::unique_ptr<PeerHost> peer;
    QTimer::singleShot(300, [&] { ending.reset(); });
    QTimer::singleShot(350, [&] { ASSERT_TRUE(fresh.Create()); });
    QTimer::singleShot(450, [&] {
        Peer::Options o;
        o.localPipe = true;
        o.scriptInit = true;
        peer = std::make_unique<PeerHost>(o);
    });
    const qint64 before = TStartupTimer::LastStartedProcess();
    QPointer<TStartupTimer> timer(new TStartupTimer(1, 1, &sink, QString(), [this](const QString &a) { answers << a; },
                                                    nullptr, std::vector<TRechnerZeile>{{1, QStringLiteral("127.0.0.1")}}));
    ASSERT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("217")) && timer.isNull(); }, 20000))
        << sink.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(TStartupTimer::LastStartedProcess(), before) << "a new process is started";
    EXPECT_FALSE(sink.events.join(QLatin1Char(' ')).contains(QStringLiteral("206")));
    ASSERT_TRUE(DravikListe::Find(1));
    EXPECT_EQ(DravikListe::Find(1)->FInitCount, 0);
    DravikListe::Free();
    ClientTimings().dravikProgram.clear();
}

TEST_F(Client, LocalStartThatFailsIsRetriedAndEndsWithPipeFailure)
{
    // No process runs and the program cannot be started: every tick tries
    // the start again, then the pipe; the third failed read gives up (314).
    ClientTimings().dravikProgram = QStringLiteral("/nonexistent/dravik");
    ASSERT_FALSE(NamedMutex::Exists(QStringLiteral("VentiqServerMutex")));
    const qint64 before = TStartupTimer::LastStartedProcess();
    QPointer<TStartupTimer> timer(new TStartupTimer(1, 1, &sink, QString(), nullptr, nullptr,
                                                    std::vector<TRechnerZeile>{{1, QStringLiteral("127.0.0.1")}}));
    ASSERT_TRUE(WaitFor([&] { return timer.isNull(); }, 20000));
    EXPECT_EQ(sink.events, QStringList{QStringLiteral("206:1,314,")});
    EXPECT_EQ(TStartupTimer::LastStartedProcess(), before);
    ClientTimings().dravikProgram.clear();
}

// ---- operations of the API object -----------------------------------------

TEST_F(StartTimer, OperationsOfTheApiObjectOnTwoComputers)
{
    // Computer 1 (127.0.0.1) of the configuration answers on the local
    // pipe, computer 2 (127.0.0.2) on the pipe's TCP port.
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    {
        QSqlDatabase c = tdb.Open();
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (1, 2, '127.0.0.2')")));
    }
    Tdatenmodul module;
    QString error;
    ASSERT_TRUE(module.Open(tdb.Path(), &error)) << error.toStdString();
    TMarlunDatenbank db(&module);

    QTcpServer slot;
    ASSERT_TRUE(slot.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    ClientTimings().remotePipePort = slot.serverPort();
    slot.close();
    std::vector<QByteArray> commandsA, commandsB;
    Peer::Options oa;
    oa.localPipe = true;
    oa.scriptInit = true;
    oa.interfaces = 1;
    PeerHost a(oa, discovery(2));
    Peer::Options ob = oa;
    ob.localPipe = false;
    ob.pipeTcpPort = ClientTimings().remotePipePort;
    ob.listenAddress = QHostAddress(QStringLiteral("127.0.0.2"));
    PeerHost b(ob, discovery(1));

    QStringList reactions;
    TMarlunKommunikation k(db, &sink, [&](const QString &t) { reactions << t; },
                           [this](const QString &address) { reported << address; });
    k.FDatabaseText = QStringLiteral("/srv/ventiq/ventiq.fdb");
    k.FRestartPauseMs = 0;
    k.FPausePerInterfaceMs = 0;
    ASSERT_NO_FATAL_FAILURE(expectBothComputersStarted(k, b));

    // Discovery goes to every computer; the walk lists the devices of both.
    ASSERT_NO_FATAL_FAILURE(expectDiscoveryOnEveryComputer(k));

    // Pairing raises the restart signal and goes to its computer only.
    ASSERT_NO_FATAL_FAILURE(expectPairingOnItsComputerOnly(k, a, b));

    // A temporary interface opens and closes on its computer's process.
    ASSERT_NO_FATAL_FAILURE(expectATemporaryInterfaceOnItsComputer(k, a));

    // Answers: from a computer, and made here (201 before the call returns).
    ASSERT_NO_FATAL_FAILURE(expectAnswersFromAComputerAndMadeHere(k, reactions));

    // A second start shuts the first down and starts again.
    sink.events.clear();
    ASSERT_EQ(k.InitCommunicationInterfaces(1, 1, 2), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("217")); }, 20000));
    EXPECT_FALSE(sink.events.join(QLatin1Char(' ')).contains(QStringLiteral("206")));

    // Shutdown: both processes are told (210 each) and the signal released.
    ASSERT_NO_FATAL_FAILURE(expectShutdownEndedByTheStarterOnly(k, db));
    ClientTimings().remotePipePort = 0;
}

// ---- against the real communication process -------------------------------

// The start timer starts the dravik program next to the tests, with the
// waits of a real start; false when there is none.
static bool UseRealDravik()
{
    const QString program = qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/dravik");
    if (!QFileInfo::exists(program))
        return false;
    ClientTimings().dravikProgram = program;
    ClientTimings().pipeWaitMs = 1000;
    ClientTimings().startWaitMs = 4000;
    ClientTimings().startSettleMs = 700;
    return true;
}

TEST_F(Client, RealDravikIsStartedShutDownRestartedAndItsLossReported)
{
    if (!UseRealDravik())
        GTEST_SKIP() << "no dravik program next to the tests";
    ASSERT_FALSE(NamedMutex::Exists(QStringLiteral("VentiqServerMutex")));
    // The fixture database has no interface for the computer: a good start.
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    QString database = tdb.Path();

    auto start = [&] {
        return QPointer<TStartupTimer>(new TStartupTimer(
            1, 1, &sink, database, [this](const QString &a) { answers << a; },
            [this](const QString &a) { reported << a; }, std::vector<TRechnerZeile>{{1, QStringLiteral("127.0.0.1")}}));
    };
    auto startedAndReady = [&] {
        QPointer<TStartupTimer> timer = start();
        EXPECT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("217")) && timer.isNull(); }, 20000))
            << sink.events.join(QLatin1Char(' ')).toStdString();
        EXPECT_GT(TStartupTimer::LastStartedProcess(), 0);
        EXPECT_TRUE(NamedMutex::Exists(QStringLiteral("VentiqServerMutex")));
        // 219 (data connection made) before 217 (every process started).
        EXPECT_LT(sink.events.indexOf(QStringLiteral("219")), sink.events.indexOf(QStringLiteral("217")));
        TDravikEintrag *entry = DravikListe::Find(1);
        EXPECT_TRUE(entry && WaitFor([&] { return entry->FClientSocket && entry->FClientSocket->IsConnected(); }));
        return entry;
    };

    // Start, then shut down: 210 arrives during the wait and the process ends.
    TDravikEintrag *entry = startedAndReady();
    ASSERT_TRUE(entry);
    const qint64 first = TStartupTimer::LastStartedProcess();
    sink.events.clear();
    entry->PrepareDestruction();
    EXPECT_TRUE(sink.events.contains(QStringLiteral("210:1"))) << sink.events.join(QLatin1Char(' ')).toStdString();
    DravikListe::Free();
    TFCLDecouplingThread::QuitThread();
    ASSERT_TRUE(WaitFor([] { return !NamedMutex::Exists(QStringLiteral("VentiqServerMutex")); }, 15000));
    EXPECT_FALSE(sink.events.join(QLatin1Char(' ')).contains(QStringLiteral("206")));

    // The next start-up starts the process again; its end by a kill or by a
    // stop signal (which it announces with 7 and 8, unasked) is a loss,
    // reported once.
    qint64 previous = first;
    for (const int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig == SIGKILL ? "SIGKILL" : "SIGTERM");
        sink.events.clear();
        reported.clear();
        entry = startedAndReady();
        ASSERT_TRUE(entry);
        const qint64 started = TStartupTimer::LastStartedProcess();
        EXPECT_NE(started, previous);
        previous = started;
        sink.events.clear();
        ASSERT_EQ(::kill(pid_t(started), sig), 0);
        ASSERT_TRUE(WaitFor([&] { return !sink.events.isEmpty(); }, 10000));
        ASSERT_TRUE(WaitFor([] { return !NamedMutex::Exists(QStringLiteral("VentiqServerMutex")); }, 15000));
        WaitFor([] { return false; }, 200);
        const QStringList expected = sig == SIGKILL ? QStringList{QStringLiteral("206:1,312,")}
                                                    : QStringList{QStringLiteral("206:1,312,"), QStringLiteral("210:1")};
        EXPECT_EQ(sink.events, expected);
        EXPECT_EQ(reported, QStringList{QStringLiteral("127.0.0.1")});
        DravikListe::Free();
        TFCLDecouplingThread::QuitThread();
    }

    // A start whose database cannot be opened: 206 with 302 and the reason,
    // never 217, and the start-up timer does not wait for it forever.
    sink.events.clear();
    database = QStringLiteral("/nonexistent/ventiq.fdb");
    QPointer<TStartupTimer> timer = start();
    EXPECT_TRUE(WaitFor([&] { return timer.isNull(); }, 20000)) << sink.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sink.events.contains(QStringLiteral("206:1,302,Datenbankdatei nicht vorhanden: /nonexistent/ventiq.fdb")))
        << sink.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(sink.events.contains(QStringLiteral("217"))) << sink.events.join(QLatin1Char(' ')).toStdString();
    // The process still runs and takes the shutdown.
    entry = DravikListe::Find(1);
    ASSERT_TRUE(entry);
    sink.events.clear();
    entry->PrepareDestruction();
    EXPECT_TRUE(sink.events.contains(QStringLiteral("210:1"))) << sink.events.join(QLatin1Char(' ')).toStdString();
    DravikListe::Free();
    TFCLDecouplingThread::QuitThread();
    EXPECT_TRUE(WaitFor([] { return !NamedMutex::Exists(QStringLiteral("VentiqServerMutex")); }, 15000));
    ClientTimings().dravikProgram.clear();
}

TEST_F(Client, RealDravikAndSimulatedFanAnswerAGetThroughTheOperations)
{
    // The operations of the API object start the real communication process
    // on a database with one Modbus interface whose fan is the simulator on
    // loopback TCP; a GET comes back as its RETURN with the simulator's value.
    if (!UseRealDravik())
        GTEST_SKIP() << "no dravik program next to the tests";
    ClientTimings().connectWaitMs = 20000;
    ASSERT_FALSE(NamedMutex::Exists(QStringLiteral("VentiqServerMutex")));

    fansim::TFanSimulator fan;
    fansim::TSimulatorLine line(fan);
    QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    std::string error;
    ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
    ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
    line.Start();

    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    {
        QSqlDatabase c = tdb.Open();
        QSqlQuery q(c);
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp,"
            " baudrateid, timeout) values (1, 1, 1, ?, 2, 4, -1, 300)")));
        q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(line.TcpPort()));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("insert into RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, "
                                          "interfaceid) values (1, 10, '1', 2, 1)")))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.exec(QStringLiteral("insert into RUVO_ZONENLUEFTER (konfigurationid, zonenid, luefterid) "
                                          "values (1, 1, 10)")))
            << q.lastError().text().toStdString();
    }
    // The started process finds no credentials file: the embedded engine.
    qputenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(tdb.Dir() + QStringLiteral("/none.conf")));
    Tdatenmodul module;
    ASSERT_TRUE(module.Open(tdb.Path(), nullptr));
    TMarlunDatenbank db(&module);
    db.FSystemStarted = true;

    QStringList reactions;
    TMarlunKommunikation k(db, &sink, [&](const QString &t) { reactions << t; },
                           [this](const QString &address) { reported << address; });
    k.FDatabaseText = tdb.Path();
    k.FRestartPauseMs = 0;
    k.FPausePerInterfaceMs = 0;
    // Whatever fails below, no started process outlives the test.
    const qint64 before = TStartupTimer::LastStartedProcess();
    const std::shared_ptr<void> cleanup(nullptr, [&](void *) {
        k.PrepareCommunicationInterfaceShutdown();
        k.ShutdownCommunicationInterfaces();
        const qint64 pid = TStartupTimer::LastStartedProcess();
        if (pid > 0 && pid != before && !WaitFor([] { return !NamedMutex::Exists(QStringLiteral("VentiqServerMutex")); }, 15000))
            ::kill(pid_t(pid), SIGKILL);
        line.Stop();
        qunsetenv("VENTIQ_DB_CREDENTIALS");
        ClientTimings().dravikProgram.clear();
    });
    ASSERT_EQ(k.InitCommunicationInterfaces(1, 1, 1), 0);
    // The data connection comes before the end of every start-up; a TCP
    // interface is reported once its connection stands, which may be later.
    auto started = [&] {
        return sink.events.contains(QStringLiteral("217")) && sink.events.contains(QStringLiteral("205:1,1,0"));
    };
    ASSERT_TRUE(WaitFor(started, 60000)) << sink.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(sink.events.indexOf(QStringLiteral("219")), sink.events.indexOf(QStringLiteral("217")));
    EXPECT_EQ(sink.events.count(QStringLiteral("205:1,1,0")), 1);
    const qint64 first = TStartupTimer::LastStartedProcess();
    EXPECT_GT(first, 0);

    // Scan answers of the start-up may be waiting too; the GET's answer is
    // among them, with the simulator's start PWM.
    ASSERT_TRUE(k.SendFCLToComputer(1, 1, 2, QStringLiteral("GET(1:1, START_PWM);")));
    const QString expected = QStringLiteral("RETURN(GET(1:1, START_PWM), %1);").arg(*fan.Holding(0x01, 0xD003));
    QStringList got;
    EXPECT_TRUE(WaitFor(
        [&] {
            for (QString a = k.GetNextFCLAnswer(); !a.isEmpty(); a = k.GetNextFCLAnswer())
                got << a;
            return got.contains(expected);
        },
        30000))
        << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sink.events.contains(QStringLiteral("201")));
    EXPECT_FALSE(got.join(QLatin1Char('\n')).contains(QStringLiteral("ACK"))); // acknowledgements stay inside

    // Shutdown: 210 during the wait, the process ends, the entries go.
    sink.events.clear();
    k.PrepareCommunicationInterfaceShutdown();
    EXPECT_TRUE(sink.events.contains(QStringLiteral("210:1"))) << sink.events.join(QLatin1Char(' ')).toStdString();
    k.ShutdownCommunicationInterfaces();
    EXPECT_FALSE(DravikListe::Current());
    EXPECT_FALSE(k.AnswerQueue());
    ASSERT_TRUE(WaitFor([] { return !NamedMutex::Exists(QStringLiteral("VentiqServerMutex")); }, 15000));

    // The next start starts the process again.
    sink.events.clear();
    ASSERT_EQ(k.InitCommunicationInterfaces(1, 1, 1), 0);
    ASSERT_TRUE(WaitFor(started, 60000)) << sink.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(TStartupTimer::LastStartedProcess(), first);
    k.PrepareCommunicationInterfaceShutdown();
    k.ShutdownCommunicationInterfaces();
    EXPECT_TRUE(WaitFor([] { return !NamedMutex::Exists(QStringLiteral("VentiqServerMutex")); }, 15000));
    EXPECT_TRUE(reported.isEmpty());
}

TEST(StartTimerHelpers, DatabaseTextForComputer)
{
    const QHostAddress own(QStringLiteral("192.168.0.10"));
    struct Case
    {
        const char *computer, *db, *expected;
    };
    const Case cases[] = {
        {"127.0.0.1", "/var/lib/ventiq/ventiq.fdb", "/var/lib/ventiq/ventiq.fdb"},
        {"192.168.0.20", "/var/lib/ventiq/ventiq.fdb", "192.168.0.10:/var/lib/ventiq/ventiq.fdb"},
        {"192.168.0.20", "ventiq.fdb", "192.168.0.10:ventiq.fdb"},
        {"192.168.0.20", "localhost:/data/v.fdb", "192.168.0.10:/data/v.fdb"},
        {"192.168.0.20", "127.0.0.1/3051:/data/v.fdb", "192.168.0.10/3051:/data/v.fdb"},
        {"192.168.0.20", "dbhost:/data/v.fdb", "dbhost:/data/v.fdb"},
        {"192.168.0.20", "dbhost/3051:/data/v.fdb", "dbhost/3051:/data/v.fdb"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TStartupTimer::DatabaseTextForComputer(QLatin1String(c.computer), QLatin1String(c.db), own),
                  QLatin1String(c.expected))
            << c.computer << " " << c.db;
}

TEST(StartTimerHelpers, ComputersOfTheConfigurationFromTheDatabase)
{
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    {
        QSqlDatabase c = tdb.Open();
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (1, 2, ' 10.0.0.5 ')")))
            << q.lastError().text().toStdString();
    }
    Tdatenmodul module;
    QString error;
    ASSERT_TRUE(module.Open(tdb.Path(), &error)) << error.toStdString();
    TMarlunDatenbank db(&module);
    std::vector<TRechnerZeile> rows = TStartupTimer::ReadComputers(db, 1);
    std::sort(rows.begin(), rows.end(), [](auto &a, auto &b) { return a.rechnerid < b.rechnerid; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].rechnerid, 1);
    EXPECT_EQ(rows[0].rechnerip, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(rows[1].rechnerip, QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(TStartupTimer::ReadComputers(db, 99).empty());
}

int main(int argc, char **argv)
{
    // A private runtime folder and settings: the lock files and the pipe of
    // these tests meet no communication process of other tests.
    QTemporaryDir runtime;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(runtime.path() + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(runtime.path() + QStringLiteral("/sysconfig")).constData(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
