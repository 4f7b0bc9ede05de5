// The router and the communication control of the API object against two
// in-test peers on loopback that speak the communication process's side of
// the pipe, the control and the data connection: computer 1 (127.0.0.1,
// interfaces 1 and 7) and computer 2 (127.0.0.2, interface 3).

#include "marlun/model/tests/ClientTestSupport.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/model/DravikEintrag.h"
#include "marlun/model/FCLDecouplingThread.h"
#include "marlun/model/MarlunKommunikation.h"
#include "marlun/model/MarlunSchnittstellen.h"
#include "marlun/model/MarlunVentilatoren.h"
#include "marlun/model/datenmodul.h"
#include "testsupport/database/TestDatabase.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace DravikFrames;

// Runs one client call whose out-parameter is written as v in the expression and yields v, so a
// call can stand inside a comparison or a loop condition. A result other than S_OK is recorded as
// a failure, but the test goes on with whatever v holds. Since v is value-initialised, a call that
// does not touch it gives 0 or an empty value.
#define VAL(T, expr)                                                                                                   \
    ([&] {                                                                                                             \
        T v{};                                                                                                         \
        EXPECT_EQ((expr), S_OK) << #expr;                                                                              \
        return v;                                                                                                      \
    }())

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
// The result that calls needing the communication give while it is stopped. The cast turns the
// unsigned literal, whose top bit is set, into HRESULT so that it compares with what the calls
// return.
constexpr HRESULT kNotStarted = HRESULT(0x80004005u);

// Adds the loss of a connection to the events the base class records. It ends up in the same list
// as the others, so a test can check the order of 206 and 208 with one comparison.
class Sink : public RecordingSink
{
public:
    HRESULT OnConnectionLost(int32_t c, int32_t t) override
    {
        events << QStringLiteral("208:%1,%2").arg(c).arg(t);
        return S_OK;
    }
};

// One line as a peer received it, with the interface and device type from its data frame. Cancels
// and UNDEFINE_LOCAL_ALL carry device type 0.
struct Sent
{
    char peer; // 'a' computer 1, 'b' computer 2
    int32_t iface, device;
    QByteArray text;
    // Compares all four fields, so a line that reached the right peer with the wrong device type
    // still fails a test. Comparing vectors of these also checks the order.
    bool operator==(const Sent &o) const
    {
        return peer == o.peer && iface == o.iface && device == o.device && text == o.text;
    }
};
// GoogleTest finds this by argument-dependent lookup, which is why it stands in the namespace of
// Sent. A failed comparison then shows a line as, for example, "b 3/2 GET(3:5, SPEED);" instead of
// raw bytes.
void PrintTo(const Sent &s, std::ostream *os)
{
    *os << s.peer << " " << s.iface << "/" << s.device << " " << s.text.toStdString();
}

// SetUp leaves an object that is connected to the database but neither logged in nor started. A
// test then calls login() and start() itself, in that order, because a start without a login is
// refused. This leaves room to test the states in between.
class Routing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // Set before the library starts and the object connects, so that both work with this
        // test's own data folder.
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        TClientTimings &t = ClientTimings();
        // The timings are shared by the whole process. They go back to their defaults first, so a
        // value changed elsewhere cannot leak in, and are then shortened to keep ticks and
        // shutdowns quick.
        t = TClientTimings();
        t.tickMs = 5;
        t.destroyDrainMs = 100;
        t.destroyCloseMs = 500;
        // The local process "runs": the start timer goes to the pipe.
        ASSERT_TRUE(serverMutex.Create());
        // Port 0 lets the system pick a free port on computer 2's address. The socket is closed
        // again because start() makes the second peer listen on that same port.
        QTcpServer slot;
        ASSERT_TRUE(slot.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        t.remotePipePort = slot.serverPort();
        slot.close();

        {
            // The handle and its query go out of scope with this block, before the object opens
            // its own connection.
            QSqlDatabase c = tdb.Open();
            QSqlQuery q(c);
            // The order follows the references: computer 2 before its interface, interfaces before
            // fans, fans before their zone entries. Interfaces 1 and 3 use stack 2 and interface 7
            // uses stack 1, so the update gives them default device types 22, 22 and 21. The fans'
            // own types are 2, 1 and 2, which lets a received device type show whether it came
            // from the fan or from the stack.
            const char *rows[] = {
                "insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (1, 2, '127.0.0.2')",
                "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) values (1, 1, 1, 'a', 2, 4)",
                "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) values (1, 3, 2, 'b', 2, 4)",
                "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) values (1, 7, 1, 'c', 1, 4)",
                // The stacks' default device types differ from the fans' own.
                "update ruvo_stack set standardgeraetekennung = 20 + stackid",
                "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) values (1, 10, '5', 2, 3)",
                "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) values (1, 11, '2/4', 1, 7)",
                "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) values (1, 12, '8', 2, 1)",
                "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)",
                "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 11)",
                "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 12)",
            };
            for (const char *sql : rows)
                ASSERT_TRUE(q.exec(QLatin1String(sql))) << sql << ": " << q.lastError().text().toStdString();
        }
        MarlunLibraryStart();
        // The sink is attached right after the object is made, so events from the very first call
        // on are recorded.
        m = std::make_unique<TruvoMarlun>();
        ASSERT_EQ(m->Advise(&sink), S_OK);
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    }
    void TearDown() override
    {
        // The object goes before the peers. In the other order it would see its connections break
        // while it is still alive and would report losses.
        m.reset();
        a.reset();
        b.reset();
        // What follows is state of the whole process and not of the object. Left behind, the
        // computer list, the decoupling thread, the open database or the short timings would carry
        // over into the next test.
        DravikListe::Free();
        TFCLDecouplingThread::QuitThread();
        datenmodul()->Close();
        ClientTimings() = TClientTimings();
    }

    void login()
    {
        // LoginUser answers 1 on success, unlike the calls around it, which answer 0.
        ASSERT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
        // The fan list fills the fan cache.
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        // The entries themselves are thrown away, as just the filling of the cache is wanted. The
        // entry with LastFan set marks the end and ends the loop.
        while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
        }
    }

    // Both peers, then the communication started through the object.
    void start(std::function<void(Peer &, const QByteArray &)> onA = {},
               std::function<void(Peer &, const QByteArray &)> onB = {})
    {
        // Computer 1 is reached through the local pipe and has two interfaces, 1 and 7. With
        // echoing off, the answer queue holds what the client answered itself or what a test lets
        // a peer send.
        Peer::Options oa;
        oa.localPipe = true;
        oa.scriptInit = true;
        oa.interfaces = 2;
        oa.echoData = false;
        a = std::make_unique<PeerHost>(oa, onA);
        // Computer 2 starts from the same options but is reached over TCP, on the port reserved in
        // SetUp and on its own loopback address, with interface 3 alone.
        Peer::Options ob = oa;
        ob.localPipe = false;
        ob.interfaces = 1;
        ob.pipeTcpPort = ClientTimings().remotePipePort;
        ob.listenAddress = QHostAddress(QStringLiteral("127.0.0.2"));
        b = std::make_unique<PeerHost>(ob, onB);
        ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
        // Event 217 is what the client reports, while the connection counts are what the peers
        // see. Both are awaited so that a line sent right after start() has a data connection to
        // travel on at either computer.
        ASSERT_TRUE(WaitFor([&] { return sink.events.contains(QStringLiteral("217")) && (*a)->DataConnections() == 1 &&
                                         (*b)->DataConnections() == 1; },
                            20000))
            << sink.events.join(QLatin1Char(' ')).toStdString();
    }

    // What both peers received since the last call: a marker line sent to
    // each after the case shows that everything before it has arrived.
    std::vector<Sent> received()
    {
        // A fresh number for each call keeps an older marker from being taken for the new one.
        ++marker;
        // An interface's cancel needs no cached fan.
        const QString mark = QStringLiteral("CANCEL(%1:MARK%2);");
        // Interface 1 belongs to computer 1 and interface 3 to computer 2, so each peer gets one
        // marker, such as "CANCEL(1:MARK4);". A cancel for a known interface is not answered
        // locally, so the markers leave the answer queue as it is.
        EXPECT_EQ(m->SendFCLCommand(0, mark.arg(1).arg(marker)), S_OK);
        EXPECT_EQ(m->SendFCLCommand(0, mark.arg(3).arg(marker)), S_OK);
        // The tail includes the word before the number and the closing bracket, so "MARK1);" does
        // not match a line that ends in "MARK11);".
        const QByteArray tail = "MARK" + QByteArray::number(marker) + ");";
        std::vector<Sent> out;
        // Computer 1's lines are collected before computer 2's whatever the real order in time.
        // Expected lists must therefore name the lines of peer 'a' first.
        for (auto [name, host] : {std::pair{'a', a.get()}, std::pair{'b', b.get()}}) {
            size_t &seen = name == 'a' ? seenA : seenB;
            std::vector<DataLine> lines;
            // The lines of one connection arrive in the order they were sent, so once the marker
            // is the last line, everything sent before it is there too. This is how a case can
            // show that nothing was sent, without a fixed waiting time.
            EXPECT_TRUE(WaitFor([&] {
                lines = (*host)->DataLines();
                return !lines.empty() && lines.back().text.endsWith(tail);
            }));
            for (size_t i = seen; i + 1 < lines.size(); ++i)
                out.push_back({name, lines[i].interfaceId, lines[i].deviceId, lines[i].text});
            // Counts the marker as well, so the next call starts behind it.
            seen = lines.size();
        }
        return out;
    }
    // Empties the answer queue without waiting; an empty string from the getter means that nothing
    // is left. Lines that come back later from a peer are not caught by it, so tests that expect
    // one wait for the queue first.
    QStringList answers()
    {
        QStringList out;
        for (QString s = VAL(QString, m->GetNextFCLAnswer(v)); !s.isEmpty(); s = VAL(QString, m->GetNextFCLAnswer(v)))
            out << s;
        return out;
    }
    // Looks the fan up afresh by interface and address and gives null when the cache has no such
    // entry. The key follows the fan's current address, so after a re-key the same fan is found
    // under another string.
    TFanEntry *cached(int32_t iface, const char *address) { return m->Fans().GetCachedFanDetails(iface, QLatin1String(address)); }

    TestDatabase tdb;
    // Held for the whole test, it makes this computer's communication process appear to be
    // running, with peer a answering in its place.
    NamedMutex serverMutex{QStringLiteral("VentiqServerMutex")};
    Sink sink;
    // Peers for computers 1 and 2. Both are null until start() has run.
    std::unique_ptr<PeerHost> a, b;
    std::unique_ptr<TruvoMarlun> m;
    int marker = 0;
    // How many lines of each peer received() has already handed out or skipped as markers.
    size_t seenA = 0, seenB = 0;
};
} // namespace

// Sends each line and then checks three things: how many 201 events came, what was answered
// locally and what the peers got. Checking all three every time also catches a line that is both
// sent and answered, or one that quietly goes to the wrong computer.
TEST_F(Routing, LinesGoToTheirComputerInterfaceAndDeviceTypeOrAreAnsweredHere)
{
    login();
    start();
    // A refused line comes back inside RETURN without its closing semicolon, whether or not the
    // caller wrote one.
    const QString wrong = QStringLiteral("RETURN(%1, ERR_WRONG_INTERFACE);");
    struct Case
    {
        const char *line;
        // The interface number handed to SendFCLCommand next to the line. It counts when the line
        // names no usable interface itself: 0 and -1 lead to a search of the fan cache, and a
        // number such as 3 or 9 is taken as the interface.
        int32_t argument;
        std::vector<Sent> sent;
        QStringList local;
    };
    // 9 characters in front, 1000 in the middle and 2 at the end make 1011, more than the 1004
    // that fit into a data frame.
    const QByteArray longText = "GET(1:8, " + QByteArray(1000, 'X') + ");";
    // Two examples of how the expected values come about. "SET(7:9, FAN_ADDRESS, 3);" names a fan
    // the cache lacks, so the device type comes from interface 7's stack 1: 20 + 1 = 21. The euro
    // sign has a place in Windows-1252 and goes out as byte 0x80, while the check mark has none
    // and becomes "?". Cases with neither a sent line nor a local answer still return S_OK.
    const Case cases[] = {
        // The line's interface overrides the argument.
        {"GET(3:5, SPEED);", 0, {{'b', 3, 2, "GET(3:5, SPEED);"}}, {}},
        {"GET(7:2/4, SPEED);", 3, {{'a', 7, 1, "GET(7:2/4, SPEED);"}}, {}},
        // Without an interface the cache finds the fan (under interface 3).
        {"GET(5, SPEED);", 0, {{'b', 3, 2, "GET(5, SPEED);"}}, {}},
        {"GET(5, SPEED);", -1, {{'b', 3, 2, "GET(5, SPEED);"}}, {}},
        {"GET(5, SPEED);", 3, {{'b', 3, 2, "GET(5, SPEED);"}}, {}},
        {"GET(x:5, SPEED);", 3, {{'b', 3, 2, "GET(x:5, SPEED);"}}, {}},
        {"GET(6, SPEED);", 0, {}, {wrong.arg("GET(6, SPEED)")}},
        // Unknown interface, uncached fan; a set-up line goes out with the
        // stack's default device type.
        {"GET(9:5, SPEED);", 0, {}, {wrong.arg("GET(9:5, SPEED)")}},
        {"GET(5, SPEED)", 9, {}, {wrong.arg("GET(5, SPEED)")}},
        {"GET(7:9, SPEED);", 0, {}, {wrong.arg("GET(7:9, SPEED)")}},
        {"SET(7:9, FAN_ADDRESS, 3);", 0, {{'a', 7, 21, "SET(7:9, FAN_ADDRESS, 3);"}}, {}},
        {"SET(3:44, DEVICE_ADDRESS, 3);", 0, {{'b', 3, 22, "SET(3:44, DEVICE_ADDRESS, 3);"}}, {}},
        // Ignored: arguments below -1, empty lines, no fan address.
        {"GET(3:5, SPEED);", -2, {}, {}},
        {"", 1, {}, {}},
        {"GET SPEED;", 1, {}, {}},
        {"GET(3:, SPEED);", 1, {}, {}},
        // Cancels.
        {"CANCEL(3:5);", 0, {{'b', 3, 0, "CANCEL(3:5);"}}, {}},
        {"CANCEL(x:1);", 0, {}, {wrong.arg("CANCEL(x:1)")}},
        {"CANCEL(12:1);", 0, {}, {}},
        {"UNDEFINE_LOCAL_ALL;", 5, {{'a', 0, 0, "UNDEFINE_LOCAL_ALL;"}, {'b', 0, 0, "UNDEFINE_LOCAL_ALL;"}}, {}},
        // Characters outside Windows-1252 go out as "?"; an overlong line not at all.
        {"SET(1:8, NAME, \u20ac\u2713);", 0, {{'a', 1, 2, "SET(1:8, NAME, \x80?);"}}, {}},
        {longText.constData(), 0, {}, {}},
    };
    for (const Case &c : cases) {
        // The events pile up over all cases, so each case compares the growth of the count and not
        // the count itself.
        const int heard = sink.events.count(QStringLiteral("201"));
        EXPECT_EQ(m->SendFCLCommand(c.argument, QString::fromUtf8(c.line)), S_OK) << c.line;
        // Local answers raise 201 before the call returns.
        EXPECT_EQ(sink.events.count(QStringLiteral("201")) - heard, c.local.size()) << c.line;
        EXPECT_EQ(answers(), c.local) << c.line;
        EXPECT_EQ(received(), c.sent) << c.line;
    }

    // Cancel everything: once per interface, one answer here.
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("CANCEL(0:0);")), S_OK);
    EXPECT_EQ(answers(), QStringList{QStringLiteral("RETURN(CANCEL(0:0), ERR_OK);")});
    EXPECT_EQ(received(), (std::vector<Sent>{{'a', 1, 0, "CANCEL(0:0);"}, {'a', 7, 0, "CANCEL(0:0);"},
                                             {'b', 3, 0, "CANCEL(0:0);"}}));
}

// Follows a fan through a change of address, for both address forms and for a change reported by
// the fan itself. What matters is that the cache entry moves to the new key along with its device
// type, since later lines are routed by that key.
TEST_F(Routing, AddressChangesReKeyTheCachedFan)
{
    login();
    start();
    // ruvoBUS: group and address wait in the entry until the RESET.
    for (const char *line : {"SET(7:2/4, FAN_GROUP, 3);", "SET(7:2/4, FAN_ADDRESS, 9);"})
        EXPECT_EQ(m->SendFCLCommand(0, QLatin1String(line)), S_OK);
    // The pointer is used on the next line, so a missing entry must end the test here.
    ASSERT_TRUE(cached(7, "2/4"));
    EXPECT_EQ(cached(7, "2/4")->FruvoBUSGroup, QStringLiteral("3"));
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("SET(7:2/4, RESET, 1);")), S_OK);
    // The key is group and address joined by a slash: the waiting values 3 and 9 turn "2/4" into
    // "3/9".
    EXPECT_FALSE(cached(7, "2/4"));
    ASSERT_TRUE(cached(7, "3/9"));
    // The RESET uses the waiting values up. If they stayed, a later RESET would apply them once
    // more.
    EXPECT_TRUE(cached(7, "3/9")->FruvoBUSGroup.isEmpty() && cached(7, "3/9")->FruvoBUSAddr.isEmpty());
    // A RESET with nothing waiting must leave the key as it is.
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("SET(7:3/9, RESET, 1);")), S_OK);
    EXPECT_TRUE(cached(7, "3/9"));
    // Every line went out unchanged with the fan's device type.
    const std::vector<Sent> ruvobus = received();
    // Two SET lines and two RESET lines were sent. The exact size is required before the third one
    // is read by index.
    ASSERT_EQ(ruvobus.size(), 4u);
    for (const Sent &s : ruvobus)
        EXPECT_TRUE(s.peer == 'a' && s.iface == 7 && s.device == 1) << s.text.toStdString();
    EXPECT_EQ(ruvobus[2].text, QByteArray("SET(7:2/4, RESET, 1);"));

    // Modbus: the new address takes over at the RESET; the old one is unknown.
    EXPECT_EQ(m->SendFCLCommand(1, QStringLiteral("SET(8, DEVICE_ADDRESS, 12);")), S_OK);
    // Between the SET and the RESET the fan still counts under its old address, as the change is
    // just noted.
    EXPECT_TRUE(cached(1, "8"));
    EXPECT_EQ(m->SendFCLCommand(1, QStringLiteral("SET(8, RESET, 1);")), S_OK);
    // Goes out with device type 2 because the re-keyed entry kept it, although no database row has
    // a fan at address 12.
    EXPECT_EQ(m->SendFCLCommand(1, QStringLiteral("GET(12, SPEED);")), S_OK);
    EXPECT_EQ(m->SendFCLCommand(1, QStringLiteral("GET(8, SPEED);")), S_OK);
    EXPECT_EQ(answers(), QStringList{QStringLiteral("RETURN(GET(8, SPEED), ERR_WRONG_INTERFACE);")});
    // Computer 2 got nothing, so the last entry is computer 1's last line. That is the GET to
    // address 12, because the one to address 8 was answered locally and not sent.
    EXPECT_EQ(received().back(), (Sent{'a', 1, 2, "GET(12, SPEED);"}));

    // A fan that answers with its new address is found under it.
    b->Sync([](Peer &p) { p.SendData(BuildDataFrame(3, 2, "RETURN(GET(3:5, DEVICE_ADDRESS_OEM), 6);")); });
    // Waits on the queue's count, which leaves the answer in place for the getter below.
    ASSERT_TRUE(WaitFor([&] { return m->Communication().AnswerQueue()->Count() == 1; }));
    // The caller gets the answer with the old address 5 in it, as the fan sent it. Just the cache
    // moves on to 6, the value in the answer.
    EXPECT_EQ(VAL(QString, m->GetNextFCLAnswer(v)), QStringLiteral("RETURN(GET(3:5, DEVICE_ADDRESS_OEM), 6);"));
    EXPECT_FALSE(cached(3, "5"));
    ASSERT_TRUE(cached(3, "6"));
    EXPECT_EQ(cached(3, "6")->FdeviceID, 2);
}

// Takes one object through its states in order: not started, not logged in, locked, running,
// locked while running and shut down. Each step relies on the state the one before it left, so the
// order cannot be changed freely.
TEST_F(Routing, WithoutARunningCommunicationLinesFailAndLockedLookupsRefuse)
{
    // Before the first start: lines that would go out or be answered fail
    // with a message; ignored lines and the answer getter do not.
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("CANCEL(0:0);")), kNotStarted);
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(3:5, SPEED);")), kNotStarted);
    // An argument below -1 makes the line ignored, and that is decided before the check for a
    // running communication. The same line with argument 0 fails just above.
    EXPECT_EQ(m->SendFCLCommand(-2, QStringLiteral("GET(3:5, SPEED);")), S_OK);
    EXPECT_EQ(VAL(QString, m->GetNextFCLAnswer(v)), QString());
    EXPECT_EQ(m->StartDeviceDiscovery(1), kNotStarted);
    EXPECT_EQ(m->CreateBluetoothPairing(1, QStringLiteral("00:11:22:33:44:55")), kNotStarted);
    // A pairing refused because nothing runs must not leave the restart signal held.
    EXPECT_FALSE(RestartSignalHeld());
    // Not logged in, then locked: the start is refused.
    EXPECT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), -1);
    login();
    ASSERT_EQ(VAL(int32_t, m->LockServer(v)), 0);
    EXPECT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), -1);
    // A refused start has not set up a list of computers either.
    EXPECT_FALSE(DravikListe::Current());
    ASSERT_EQ(VAL(int32_t, m->UnlockServer(kAdminPassword, v)), 0);
    start();

    // While locked the cached fans are still polled; uncached ones and
    // interface cancels find no interface.
    ASSERT_EQ(VAL(int32_t, m->LockServer(v)), 0);
    // The cached fan 3:5 has its interface and device type at hand, so its line goes out even now.
    // "CANCEL(3:5);" ends without a line or an answer. "CANCEL(0:0);" finds no interface to send
    // to but is still answered with ERR_OK.
    for (const char *line : {"GET(3:5, SPEED);", "SET(7:9, FAN_ADDRESS, 3);", "CANCEL(3:5);", "CANCEL(0:0);"})
        EXPECT_EQ(m->SendFCLCommand(0, QLatin1String(line)), S_OK) << line;
    EXPECT_EQ(answers(), (QStringList{"RETURN(SET(7:9, FAN_ADDRESS, 3), ERR_WRONG_INTERFACE);", "RETURN(CANCEL(0:0), ERR_OK);"}));
    // The unlock has to come before received(), whose markers are interface cancels and would not
    // go out while the server is locked.
    ASSERT_EQ(VAL(int32_t, m->UnlockServer(kAdminPassword, v)), 0);
    EXPECT_EQ(received(), (std::vector<Sent>{{'b', 3, 2, "GET(3:5, SPEED);"}}));

    // After the shutdown: pending answers are gone, lines fail again, the
    // fan cache is empty.
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(7:9, SPEED);")), S_OK);
    // Shows that an answer really is waiting, so that the empty result after the shutdown proves
    // it was dropped.
    EXPECT_EQ(m->Communication().AnswerQueue()->Count(), 1);
    EXPECT_EQ(m->ShutdownCommunicationInterfaces(), S_OK);
    EXPECT_EQ(VAL(QString, m->GetNextFCLAnswer(v)), QString());
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(7:9, SPEED);")), kNotStarted);
    EXPECT_FALSE(cached(3, "5"));
    EXPECT_FALSE(DravikListe::Current());
}

// Covers device discovery, pairing, temporary interfaces, a restart and the prepared shutdown in
// one run. The later parts build on the earlier ones: the restart pause and the final interface
// count depend on the two temporary interfaces made before.
TEST_F(Routing, CommunicationControlAgainstThePeers)
{
    login();
    // Computer 1 finds nothing, computer 2 two devices.
    auto discovery = [](int devices) {
        // Serves as a peer's handler for control payloads and reacts to discovery requests alone.
        // The number of devices is captured by value because the handler outlives the call that
        // made it.
        return [devices](Peer &p, const QByteArray &payload) {
            if (!payload.startsWith("0004"))
                return;
            // A computer without devices still sends one notification, with zeros and empty texts.
            // The loop below then does not run.
            if (devices == 0)
                p.SendControl(NotificationFrame(DeviceFound(0, 0, 0, "", "", false)));
            // Numbers run from 1, giving addresses that end in 51 and 52. The second device is the
            // paired one, which the walk below shows as a trailing 1.
            for (int i = 1; i <= devices; ++i)
                p.SendControl(NotificationFrame(DeviceFound(devices, i, 5, "00:11:22:33:44:5" + QByteArray::number(i), "Fan", i == 2)));
        };
    };
    start(discovery(0), discovery(2));

    // Drops the events of the start, so the count below covers the discovery alone.
    sink.events.clear();
    EXPECT_EQ(m->StartDeviceDiscovery(5), S_OK);
    ASSERT_TRUE(WaitFor([&] { return sink.events.size() == 2; })) << sink.events.join(QLatin1Char(' ')).toStdString();
    QStringList walk;
    // An entry with computer 0 marks the end of the list.
    for (DeviceDiscoveryEntry d = VAL(DeviceDiscoveryEntry, m->GetFoundDeviceFirst(v)); d.computerid != 0;
         d = VAL(DeviceDiscoveryEntry, m->GetFoundDeviceNext(v)))
        walk << QStringLiteral("%1 %2 %3 %4 %5").arg(d.computerid).arg(d.devicetype).arg(d.address.trimmed()).arg(d.name.trimmed()).arg(d.Paired);
    EXPECT_EQ(walk, (QStringList{"2 5 00:11:22:33:44:51 Fan 0", "2 5 00:11:22:33:44:52 Fan 1"}));
    // Asking again past the end gives the empty entry once more and does not start over.
    EXPECT_EQ(VAL(DeviceDiscoveryEntry, m->GetFoundDeviceNext(v)).computerid, 0);

    // Pairing twice holds one restart signal; an unknown computer gets nothing.
    const size_t linesA = (*a)->ControlLines().size();
    // Later checks compare against these counts, since the start already sent control lines to
    // both peers.
    const size_t linesB = (*b)->ControlLines().size();
    EXPECT_EQ(m->CreateBluetoothPairing(2, QStringLiteral("00:11:22:33:44:55")), S_OK);
    EXPECT_EQ(m->CreateBluetoothPairing(2, QStringLiteral("00:11:22:33:44:56")), S_OK);
    EXPECT_TRUE(RestartSignalHeld());
    // Taken before the first temporary interface, as the base for the counts below.
    const int32_t interfaces = VAL(int32_t, m->GetInterfaceCount(v));
    // Calls for the unknown computer 9 return S_OK and send nothing. TemporaryInitConnection shows
    // the refusal by giving -1 as the interface number.
    EXPECT_EQ(m->CreateBluetoothPairing(9, QStringLiteral("00:11:22:33:44:57")), S_OK);
    EXPECT_EQ(m->RenameBluetoothAdapter(9, QStringLiteral("00:11:22:33:44:57"), QStringLiteral("x")), S_OK);
    EXPECT_EQ(VAL(int32_t, m->TemporaryInitConnection(9, 4, QStringLiteral("10.0.0.9"), 2, 9600, 1, 0, 300, v)), -1);
    EXPECT_EQ(m->TemporaryChangeConnection(9, 40, 4, QStringLiteral("10.0.0.9"), 9600, 1, 0, 2, 300), S_OK);
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), interfaces);
    // A temporary interface on computer 2.
    const int32_t temporary = VAL(int32_t, m->TemporaryInitConnection(2, 4, QStringLiteral("10.0.0.9"), 2, 9600, 1, 0, 300, v));
    // The highest configured interface is 7, so the temporary one becomes 8 and the next one,
    // further down, 9.
    EXPECT_EQ(temporary, 8);
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), interfaces + 1);
    // Two pairings and one temporary connection make three new lines. The four calls for computer
    // 9 must not add to them.
    ASSERT_TRUE(WaitFor([&] { return (*b)->ControlLines().size() == linesB + 3; }));
    EXPECT_EQ(VerifyFrame((*b)->ControlLines().back())->left(8), QByteArray("00080008"));
    EXPECT_EQ((*a)->ControlLines().size(), linesA);

    // The restart pause follows the interface count (temporary ones
    // included); what comes during it meets a set without entries.
    std::vector<int> pauses;
    // Both start with values the checks below would reject, so a hook that is not called cannot
    // pass unnoticed.
    HRESULT during = MarlunResult::False;
    int32_t second = 0;
    // Takes the place of the real wait, so the test does not sit through the pause. It also uses
    // that moment, in the middle of the restart, to send a line and to try a second start.
    m->Communication().Pause = [&](int ms) {
        pauses.push_back(ms);
        during = m->SendFCLCommand(0, QStringLiteral("GET(7:9, SPEED);"));
        m->InitCommunicationInterfaces(second);
    };
    EXPECT_EQ(VAL(int32_t, m->TemporaryInitConnection(2, 4, QStringLiteral("10.0.0.8"), 2, 9600, 1, 0, 300, v)), 9);
    EXPECT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    // Exactly one pause is asked for, of 2000 + 7000 = 9000 ms.
    EXPECT_EQ(pauses, std::vector<int>{2000 + 2 * 3500});
    EXPECT_EQ(during, S_OK);
    // A start attempted while another one is still under way is refused.
    EXPECT_EQ(second, -1);
    EXPECT_EQ(answers(), QStringList{QStringLiteral("RETURN(GET(7:9, SPEED), ERR_WRONG_INTERFACE);")});
    EXPECT_FALSE(cached(3, "5")); // the restart emptied the fan cache
    // The peers count connections over their whole life: 1 from the first start and 1 from the
    // restart.
    ASSERT_TRUE(WaitFor([&] { return (*a)->DataConnections() == 2 && (*b)->DataConnections() == 2; }, 20000));

    // Prepare: temporary interfaces go, every computer is told, the signal released.
    sink.events.clear();
    EXPECT_EQ(m->PrepareCommunicationInterfaceShutdown(), S_OK);
    // Interfaces 8 and 9 are gone again, which brings the count back to the configured ones.
    EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), interfaces);
    EXPECT_FALSE(RestartSignalHeld());
    // One event for each of the two computers. A shutdown that was announced is not a loss, so no
    // 208 may appear beside them.
    EXPECT_EQ(sink.events, (QStringList{"210:1", "210:1"}));
    EXPECT_FALSE(sink.events.join(QLatin1Char(' ')).contains(QStringLiteral("208")));
    // The answer queue survives the prepare.
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("CANCEL(0:0);")), S_OK);
    EXPECT_EQ(VAL(QString, m->GetNextFCLAnswer(v)), QStringLiteral("RETURN(CANCEL(0:0), ERR_OK);"));
}

// Breaks a data connection at one computer and a control connection at the other. Either way there
// must be one 206 and one 208 for that computer, even if its other connection breaks later.
TEST_F(Routing, LossOfAConnectionThatStoodIsReportedOnceWith206And208)
{
    login();
    start();
    sink.events.clear();
    b->Sync([](Peer &p) { p.AbortData(); });
    ASSERT_TRUE(WaitFor([&] { return sink.events.size() >= 2; }));
    // The condition cannot come true, so this is a plain wait of 200 ms that gives a surplus event
    // time to show up before the exact comparison.
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(sink.events, (QStringList{"206:2,312,", "208:2,2"}));
    sink.events.clear();
    a->Sync([](Peer &p) { p.AbortControl(); });
    ASSERT_TRUE(WaitFor([&] { return sink.events.size() >= 2; }));
    // Computer 2 has already been reported as lost through its data connection. Breaking its
    // control connection as well must add nothing to the list below.
    b->Sync([](Peer &p) { p.AbortControl(); });
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(sink.events, (QStringList{"206:1,312,", "208:1,1"}));
}

TEST_F(Routing, EveryRequestThatNeedsTheCommunicationFailsWhileItIsStopped)
{
    // The six requests of the detect wizard and a line that would go out,
    // before the first start and after a shutdown: an error with a message,
    // no temporary interface left in the cache.
    const std::pair<const char *, std::function<HRESULT()>> requests[] = {
        {"StartDeviceDiscovery", [&] { return m->StartDeviceDiscovery(1); }},
        {"CreateBluetoothPairing", [&] { return m->CreateBluetoothPairing(1, QStringLiteral("00:11:22:33:44:55")); }},
        {"ConfigureDevice",
         [&] { return m->ConfigureDevice(1, 5, QStringLiteral("00:11:22:33:44:55"), 9600, 8, 1, 0); }},
        {"RenameBluetoothAdapter",
         [&] { return m->RenameBluetoothAdapter(1, QStringLiteral("00:11:22:33:44:55"), QStringLiteral("x")); }},
        {"TemporaryInitConnection",
         [&] {
             // Starts at 0, so the -1 checked below must have been written by the failing call.
             int32_t id = 0;
             const HRESULT hr = m->TemporaryInitConnection(1, 4, QStringLiteral("10.0.0.9"), 2, 9600, 1, 0, 300, id);
             EXPECT_EQ(id, -1);
             return hr;
         }},
        {"TemporaryChangeConnection",
         [&] { return m->TemporaryChangeConnection(1, 1, 4, QStringLiteral("10.0.0.9"), 9600, 1, 0, 2, 300); }},
        {"SendFCLCommand", [&] { return m->SendFCLCommand(0, QStringLiteral("GET(3:5, SPEED);")); }},
    };
    login();
    const int32_t interfaces = VAL(int32_t, m->GetInterfaceCount(v));
    // Runs the whole table in one stopped state. It is called twice because the state before the
    // first start and the one after a shutdown come about in different ways.
    auto allFail = [&](const char *when) {
        for (const auto &[name, call] : requests) {
            EXPECT_EQ(call(), kNotStarted) << name << " " << when;
            QString source, text;
            // The message is fetched straight after its own call, before the next request can put
            // another in its place.
            ASSERT_TRUE(MarlunErrorInfo::Take(source, text)) << name << " " << when;
            EXPECT_TRUE(text.contains(QStringLiteral("nicht gestartet"))) << name << ": " << text.toStdString();
        }
        EXPECT_EQ(VAL(int32_t, m->GetInterfaceCount(v)), interfaces) << when;
        EXPECT_FALSE(RestartSignalHeld()) << when;
    };
    allFail("before the start");
    start();
    ASSERT_EQ(m->ShutdownCommunicationInterfaces(), S_OK);
    allFail("after the shutdown");
}

// The same test body runs in two processes. Without logging it starts itself again with a log file
// and examines that file; with logging it sends the two lines.
TEST_F(Routing, ALineTooLongForADataFrameIsDroppedWithALogLine)
{
    // A data frame holds 1,004 characters of text: the longest line goes
    // out, one character more is dropped, not answered, and logged. The log
    // is read in a second run of this test that logs into a file.
    const QByteArray fits = "GET(1:8, " + QByteArray(1004 - 11, 'X') + ");";
    // The frame around the filler takes 9 + 2 = 11 characters, so 994 of them give 1005. The line
    // above has 993 and lands exactly on the limit of 1004.
    const QByteArray tooLong = "GET(1:8, " + QByteArray(1005 - 11, 'Y') + ");";
    if (!Log()->Enabled()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("routing.log"));
        // The link leads to the running test program. The filter limits the second run to this
        // test, and the call waits for its end and gives its exit code, so a failed check over
        // there shows up here as a value other than 0.
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=Routing.ALineTooLongForADataFrameIsDroppedWithALogLine"),
                                          QStringLiteral("/L"), QStringLiteral("/LF") + file});
        EXPECT_EQ(rc, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(log.contains(QStringLiteral("FCL-Zeile zu lang für einen Datenrahmen (1005 Zeichen), nicht gesendet: GET(1:8, YYY")))
            << log.right(2000).toStdString();
        // The line that just fits must not be reported as too long.
        EXPECT_FALSE(log.contains(QStringLiteral("(1004 Zeichen)")));
        return;
    }
    login();
    start();
    ASSERT_EQ(fits.size(), 1004);
    EXPECT_EQ(m->SendFCLCommand(0, QString::fromLatin1(fits)), S_OK);
    EXPECT_EQ(m->SendFCLCommand(0, QString::fromLatin1(tooLong)), S_OK);
    EXPECT_EQ(answers(), QStringList());
    // The longest allowed line arrives whole, and nothing of the other one does.
    EXPECT_EQ(received(), (std::vector<Sent>{{'a', 1, 2, fits}}));
}

// The level word ("INFO", "FEHLER", ...) of the log line that holds the text;
// empty when no line does.
QString levelOfLine(const QString &log, const QString &text)
{
    // The first line that contains the text decides; later ones are not looked at.
    for (const QString &line : log.split(QLatin1Char('\n')))
        if (line.contains(text)) {
            // Takes what stands between the first "[" and the next "]" after it, without padding.
            // In "x [INFO ] y" the brackets are at 2 and 8, so 5 characters are cut out and
            // trimmed to "INFO".
            const qsizetype open = line.indexOf(QLatin1Char('['));
            return line.mid(open + 1, line.indexOf(QLatin1Char(']'), open) - open - 1).trimmed();
        }
    return QString();
}

// Works in two processes like the test before it. The second run sends one set-up line and one
// query to uncached fans, and the first run then compares the levels of the two log lines.
TEST_F(Routing, LinesToFansNotInTheStructureAreLoggedAsWhatTheyAre)
{
    // A search or an address being given reaches fans not yet in the
    // structure by the thousand: information. A query for such a fan is
    // refused: an error. The log is read in a second run that logs to a file.
    if (!Log()->Enabled()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("routing.log"));
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=Routing.LinesToFansNotInTheStructureAreLoggedAsWhatTheyAre"),
                                          QStringLiteral("/L"), QStringLiteral("/LF") + file});
        EXPECT_EQ(rc, 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        // The fan addresses tell the two messages apart: 9 comes from the SET line and 8 from the
        // GET line sent in the second run.
        EXPECT_EQ(levelOfLine(log, QStringLiteral("Ventilator nicht im Cache gefunden: 9 Interf.: 7")), QStringLiteral("INFO"))
            << log.right(2000).toStdString();
        EXPECT_EQ(levelOfLine(log, QStringLiteral("Ventilator nicht im Cache gefunden: 8 Interf.: 7")), QStringLiteral("FEHLER"))
            << log.right(2000).toStdString();
        return;
    }
    login();
    start();
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("SET(7:9, FAN_ADDRESS, 3);")), S_OK);
    EXPECT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(7:8, SPEED);")), S_OK);
    EXPECT_EQ(answers(), QStringList{QStringLiteral("RETURN(GET(7:8, SPEED), ERR_WRONG_INTERFACE);")});
    // The set-up line goes out with stack 1's default device type, 20 + 1 = 21, while the query
    // does not reach the peer.
    EXPECT_EQ(received(), (std::vector<Sent>{{'a', 7, 21, "SET(7:9, FAN_ADDRESS, 3);"}}));
}

int main(int argc, char **argv)
{
    // Declared first, so the folder is removed last, after the application object is gone. The
    // variables are set before any test runs and point runtime files, settings and credentials
    // into it, away from those of the user. A second run started by a test makes a folder of its
    // own.
    QTemporaryDir runtime;
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(runtime.path() + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(runtime.path() + QStringLiteral("/sysconfig")).constData(), 1);
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(runtime.path() + QStringLiteral("/none.conf")).constData(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
