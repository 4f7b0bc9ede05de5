// The alarm path end to end: the API object starts the real communication
// process, which reads a simulated Modbus fan whose status register holds a
// failure bit; the status answer is logged, printed to a private CUPS queue
// and switches the failure relay (a hook here: the relay box is hardware)
// before event 201, then the mail reaches an SMTP server on loopback. A
// killed communication process leaves a log row for its computer.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "marlun/model/datenmodul.h"
#include "marlun/services/ErrorReportPrinter.h"
#include "marlun/services/Mailsenden.h"
#include "testsupport/database/OwnProcesses.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/mail/SmtpTestServer.h"
#include "testsupport/printing/CupsTestScheduler.h"
#include "testsupport/printing/PdfTools.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <signal.h>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
// The tests take this named mutex as the sign that a communication process is still up: TearDown
// and the restarts wait until it no longer exists before they go on.
const QString kServerMutex = QStringLiteral("VentiqServerMutex");
// Points at the scheduler that lives in main() and is set there just before the tests run. The
// fixtures do not own it.
CupsTestScheduler *cups = nullptr;
// Empty when the private CUPS scheduler and the PDF tools can be used, otherwise the reason as
// text, which the FailureEndToEnd fixture gives as its skip message. FreshSite prints nothing and
// does not look at it.
QString cupsMissing;

// A recording sink with a hook inside the event itself. A test can so look at the state at the
// moment the client is told, which a check made after waiting could not tell apart from work
// finished later.
class Sink : public RecordingSink
{
public:
    // May be empty, and then just the recording of the base class happens. The hooks capture
    // locals of the test body by reference, so a test sets this back to nullptr once it is done
    // with them.
    std::function<void()> On201;
    HRESULT OnFCLQueryResultAvailable() override
    {
        // The hook runs before the base class handles the event, so a snapshot is taken before the
        // event is recorded.
        if (On201)
            On201();
        return RecordingSink::OnFCLQueryResultAvailable();
    }
};

class FailureEndToEnd : public ::testing::Test
{
protected:
    // The order carries the set-up: skip checks before anything is started, then the simulator,
    // whose port goes into the database rows, then the mail server and print queue, and last the
    // API object, which needs a login before it takes the mail and failure settings. A skip or a
    // failed ASSERT leaves m null, which TearDown allows for.
    void SetUp() override
    {
        if (!QFile::exists(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/dravik")))
            GTEST_SKIP() << "no dravik program next to the tests";
        if (const QString why = SmtpTestServer::Unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        if (!cupsMissing.isEmpty())
            GTEST_SKIP() << cupsMissing.toStdString();
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // Set before the API object exists, since the communication process is started later and a
        // child process inherits the environment as it is then.
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));

        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        std::string error;
        ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
        // Port 0 lets the system choose a free port. The port really taken is asked for with
        // TcpPort() below, so listening has to come before the interface row is written.
        ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
        line.Start();
        {
            // The inner scope ends the query and this database handle before the API opens its own
            // connection.
            QSqlDatabase c = tdb.Open();
            QSqlQuery q(c);
            // The address is bound as a value because its port differs from run to run; the other
            // columns are fixed. Interface 1 is the one the fan row below refers to.
            ASSERT_TRUE(q.prepare(QStringLiteral(
                "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp,"
                " baudrateid, timeout) values (1, 1, 1, ?, 2, 4, -1, 300)")));
            q.addBindValue(QStringLiteral("127.0.0.1:%1").arg(line.TcpPort()));
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            // The fan has the id 10 but the address '1'. The id links it to its zone in the next
            // insert, while the log rows checked by the tests carry the address.
            ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, "
                                              "interfaceid, standort) values (1, 10, '1', 2, 1, 'Halle 1')")));
            ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)")));
        }

        ASSERT_TRUE(certs.isValid());
        // The server insists on STARTTLS and on a login, so a mail arrives just when the client
        // does both. The user and password here have to match those given to InsertMailServer
        // below.
        ASSERT_TRUE(smtp.Start({QStringLiteral("--cert-dir"), certs.path(), QStringLiteral("--require-starttls"),
                                QStringLiteral("--auth"), QStringLiteral("mailer:Pass-1")}))
            << smtp.Error().toStdString();
        // The server's certificate comes from its own directory, so the mail client is told
        // through this setting which certificate file to accept as CA. It is a system-wide setting
        // and is therefore removed again in TearDown.
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(MailCaFileSetting), smtp.CertFile()));
        // The queue prints to the port of the listener, where the tests fetch the documents. Its
        // name has to be the same here, in ChangeFailureSettings and in TearDown. It is added
        // before Printer().Refresh() is called.
        ASSERT_TRUE(cups->AddQueue(QStringLiteral("Stoerung"), listener.Port(), false)) << cups->Error().toStdString();
        Printer().Refresh();

        MarlunLibraryStart();
        m = std::make_unique<TruvoMarlun>();
        // The sink is attached before the connection and the login, so that no event of the later
        // start is missed.
        ASSERT_EQ(m->Advise(&sink), S_OK);
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        // The good result differs from call to call: 1 for the login, 0 for the connection before
        // it and for the first fan after it.
        ASSERT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        // The body is empty because the calls themselves do the work: walking to the entry marked
        // as the last fan reads the structure and fills the fan index.
        while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
        }
        ASSERT_EQ(VAL(int32_t, m->InsertMailServer(QStringLiteral("localhost"), smtp.Port(), QStringLiteral("mailer"),
                                                    QStringLiteral("Pass-1"), 0, QString(), QString(), v)),
                  0);
        ASSERT_GT(VAL(int32_t, m->InsertMailReceiver(1, QStringLiteral("wartung@example.com"), v)), 0);
        ASSERT_EQ(VAL(int32_t, m->ChangeMailSender(QStringLiteral("Lüftung GmbH"), QStringLiteral("anlage@example.com"),
                                                    QString(), v)),
                  0);
        // The texts are bound to the codes found in the log: register value 0002 is answered as
        // ERR_MOTOR_BLOCKED and logged as 21, value 0004 is answered as ERR_OVERTEMPERATURE and
        // belongs to 22. The reports are searched for these texts.
        ASSERT_EQ(m->DefineFailureText(21, QStringLiteral("Motor blockiert")), S_OK);
        ASSERT_EQ(m->DefineFailureText(22, QStringLiteral("Übertemperatur")), S_OK);
        // The first five values line up with the columns FreshSite reads from ruvo_fehlerreaktion:
        // log to the database, deletion time of the log entries, print, printer name, mail. The
        // last one is 1 here, where the relay is expected to switch, and 0 in the test that turns
        // on mail and print alone.
        ASSERT_EQ(VAL(int32_t, m->ChangeFailureSettings(1, 12, 1, QStringLiteral("Stoerung"), 1, 1, v)), 0);
    }
    // GoogleTest calls this also after a skip or a failed SetUp, hence the checks of m and cups.
    // The communication goes down first, then a mail under way is cancelled and waited for, and
    // just then the API object is destroyed and the data module closed, so that no mail is still
    // running when they go.
    void TearDown() override
    {
        if (m) {
            m->PrepareCommunicationInterfaceShutdown();
            m->ShutdownCommunicationInterfaces();
            CancelMail();
            WaitFor([] { return !MailInProgress(); }, 60000);
            m.reset();
            datenmodul()->Close();
        }
        // If the mutex is still there after 15 seconds the processes left over are killed, so that
        // a hanging one cannot disturb the next test. The simulator line is stopped after this,
        // when nothing should be reading from it any more.
        if (!WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000))
            for (pid_t pid : OwnDravikProcesses())
                ::kill(pid, SIGKILL);
        line.Stop();
        if (cups)
            cups->RemoveQueue(QStringLiteral("Stoerung"));
        Settings::Remove(Settings::Scope::System, QLatin1String(MailCaFileSetting));
    }

    // Counts the log rows that match a condition, over a connection of its own name. A query that
    // fails gives -1, so a mistake in the condition is not taken for an empty log. The condition
    // is pasted into the statement as it stands; the default matches every row.
    int logRows(const QString &where = QStringLiteral("1 = 1"))
    {
        QSqlQuery q(tdb.Open(QStringLiteral("check")));
        return q.exec(QStringLiteral("select count(*) from ruvo_fehlerlog where ") + where) && q.next() ? q.value(0).toInt()
                                                                                                         : -1;
    }
    // Polls until an answer equal to the whole expected text is in the list. Each poll empties the
    // answer queue, so other answers are used up too and are found in got, which callers print
    // when the wait fails. The list is not cleared here: an equal answer still in it from before
    // ends the wait at once, so callers pass a new list or clear it first.
    bool answered(const QString &expected, QStringList &got, int ms = 30000)
    {
        return WaitFor(
            [&] {
                QString a;
                while (m->GetNextFCLAnswer(a) == S_OK && !a.isEmpty())
                    got << a;
                return got.contains(expected);
            },
            ms);
    }

    // Members are destroyed in reverse order, so the order counts: the simulator line is built on
    // the fan and comes after it, and the API object comes last, after the sink it has been given.
    TestDatabase tdb;
    Sink sink;
    fansim::TFanSimulator fan;
    fansim::TSimulatorLine line{fan};
    QTemporaryDir certs;
    SmtpTestServer smtp;
    PrintListener listener;
    std::unique_ptr<TruvoMarlun> m;
};

// Three phases over one running communication: a first failure with the whole reaction, a second
// one whose relay hook throws, and the death of the process. The log count grows with them, 1,
// then 2, then one more row with code -3.
TEST_F(FailureEndToEnd, AStatusFailureIsLoggedPrintedSwitchedAndMailed)
{
    bool relay1 = false;
    // The two hooks stand for the relay box: one reports the state, the other switches it on. They
    // are set before the communication starts, so they are in place for the first answer.
    m->FailureRelaySet = [&] { return relay1; };
    m->SetFailureRelay = [&] { relay1 = true; };
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    // The register is changed after both events have been heard, so the failure falls into a
    // running communication and not into its start.
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("217")) &&
                                     sink.Heard.contains(QStringLiteral("205:1:1:0")); },
                        60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();

    // Motor blocked (bit 2 of the status register).
    std::string error;
    ASSERT_TRUE(fan.Command("input D011 0002", &error)) << error;
    // What had already happened when event 201 came: the rows in the log, the relay, and whether
    // the report was still being printed.
    struct AtEvent
    {
        int rows;
        bool relay;
        bool printing;
    };
    QList<AtEvent> seen;
    // The event may come more than once while the answer is awaited, so the snapshots are
    // collected and the last one is checked.
    sink.On201 = [&] { seen << AtEvent{logRows(), relay1, FailureReportPrinting()}; };
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    QStringList got;
    ASSERT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, STATUS), ERR_MOTOR_BLOCKED);"), got))
        << got.join(QLatin1Char('\n')).toStdString();
    // The hook writes to a local list of this test and is detached before the checks, so that
    // later events add nothing to it.
    sink.On201 = nullptr;
    // Has to be fatal: last() on an empty list is not allowed.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().rows, 1);
    EXPECT_TRUE(seen.last().relay);
    EXPECT_FALSE(seen.last().printing); // the report was handed to the spooler before
    // The logged interface holds the address with the port, which is chosen anew for each run, so
    // the condition compares the beginning only.
    EXPECT_EQ(logRows(QStringLiteral("fehlercode = 21 and luefteradresse = '1' and schnittstelle starting with '127.0.0.1:'")), 1);

    const QList<QByteArray> docs = listener.Documents(1);
    ASSERT_EQ(docs.size(), 1);
    QString printed;
    for (const PdfPage &p : PdfWordsOfData(docs[0]))
        printed += p.Text();
    EXPECT_TRUE(printed.contains(QStringLiteral("Motor blockiert"))) << printed.toStdString();
    // The report names the fan by its location from the fan row, joined by @ with the address of
    // its interface.
    EXPECT_TRUE(printed.contains(QStringLiteral("Halle 1@127.0.0.1")));
    const QList<QJsonObject> mails = smtp.Mails(1);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_TRUE(mails[0].value(QStringLiteral("body")).toString().contains(QStringLiteral("Motor blockiert")));

    // A step of the reaction that raises: the client still hears of the answer.
    relay1 = false;
    // The hook now throws in the middle of the reaction. The answer, the event and the log row are
    // expected all the same: this is the second row, after that of the blocked motor.
    m->SetFailureRelay = [] { throw std::runtime_error("relay driver gone"); };
    // Another bit than before, because a failure that merely goes on is not logged again and the
    // count would stay at 1.
    ASSERT_TRUE(fan.Command("input D011 0004", &error)) << error;
    int events = 0;
    sink.On201 = [&] { ++events; };
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    got.clear();
    ASSERT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, STATUS), ERR_OVERTEMPERATURE);"), got));
    EXPECT_GE(events, 1);
    sink.On201 = nullptr;
    EXPECT_EQ(logRows(), 2);

    // The communication process dies: a row of code -3 for its computer.
    const QList<pid_t> pids = OwnDravikProcesses();
    // Exactly one process has to be found: the next line kills the first of the list, and the row
    // expected afterwards is meant to belong to it.
    ASSERT_EQ(pids.size(), 1);
    // SIGKILL cannot be caught, so the dying process has no chance to log anything itself. The row
    // has to come from the side that watches it.
    ASSERT_EQ(::kill(pids.first(), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return logRows(QStringLiteral("fehlercode = -3")) == 1; }, 20000));
    // Here the interface column holds the bare address of the computer without a port, unlike the
    // row of a fan above, because the whole process failed and not a fan on one interface.
    EXPECT_EQ(logRows(QStringLiteral("fehlercode = -3 and schnittstelle = '127.0.0.1' and luefteradresse = ''")), 1);
}

// A failure still present at the next start of the program is no new one:
// no row, no mail, no print; the failure relay of the new start is set all
// the same.
TEST_F(FailureEndToEnd, AFailureStillPresentAtTheNextStartIsNeitherLoggedNorReportedAgain)
{
    bool relay1 = false;
    // One start of the communication up to the reported failure, used for both program starts. A
    // failed ASSERT leaves the lambda and not the test, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    auto begin = [&] {
        // Set on each start, since the second one works with a new API object that knows nothing
        // of the hooks given to the first.
        m->FailureRelaySet = [&] { return relay1; };
        m->SetFailureRelay = [&] { relay1 = true; };
        // The sink outlives the restart and keeps what it heard. Without clearing, the event of
        // the first start would end the wait of the second one too early.
        sink.Heard.clear();
        ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
        ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
            << sink.Heard.join(QLatin1Char(' ')).toStdString();
        std::string error;
        ASSERT_TRUE(fan.Command("input D011 0002", &error)) << error;
        ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
        QStringList got;
        ASSERT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, STATUS), ERR_MOTOR_BLOCKED);"), got))
            << got.join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(begin());
    // The first start must report in full, one mail and one document, or the unchanged counts
    // after the second start would prove nothing.
    ASSERT_EQ(smtp.Mails(1).size(), 1);
    ASSERT_EQ(listener.Documents(1).size(), 1);
    EXPECT_TRUE(relay1);

    // The program quits (communication down, logout) and starts again, the
    // relay off meanwhile.
    m->PrepareCommunicationInterfaceShutdown();
    m->ShutdownCommunicationInterfaces();
    ASSERT_EQ(VAL(int32_t, m->LogoutUser(v)), 0);
    m.reset();
    datenmodul()->Close();
    // The old process has to be gone before the new start, or the wait and the process checks of
    // the two starts would mix.
    ASSERT_TRUE(WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000));
    // Switched off by hand, so that finding it on at the end shows that the second start set it.
    relay1 = false;
    m = std::make_unique<TruvoMarlun>();
    // The sink was attached to the object just destroyed, so it has to be given to the new one,
    // and the login and the reading of the fans are repeated as well.
    ASSERT_EQ(m->Advise(&sink), S_OK);
    ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    ASSERT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
    while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
    }
    ASSERT_NO_FATAL_FAILURE(begin());
    EXPECT_EQ(logRows(), 1);
    EXPECT_TRUE(relay1);
    // A condition that is never true makes this a plain pause of 1.5 seconds, its result ignored
    // on purpose. It gives an unwanted second mail time to arrive before the mails are counted.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(smtp.Mails().size(), 1);
    // Asks for a second document with a limit of 1500 ms and expects that there is still just the
    // first.
    EXPECT_EQ(listener.Documents(2, 1500).size(), 1);
}

// A fan that falls silent: the time-out of its status query is logged once,
// also when the set value written to it times out too, and the report it
// opens lists it (the row is read after it was written).
TEST_F(FailureEndToEnd, TheReportASilentFanOpensListsItsTimeOut)
{
    // Code 9 is the time-out. Its text is what the mail body is searched for at the end.
    ASSERT_EQ(m->DefineFailureText(9, QStringLiteral("Keine Kommunikation")), S_OK);
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    QStringList got;
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    // A good answer first, so that the time-out afterwards is a change of state.
    ASSERT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, STATUS), FAN_OK);"), got)) << got.join(QLatin1Char('\n')).toStdString();
    // The mails so far are counted, so that the mail of the time-out can be picked by its position
    // whatever came before it.
    const int before = int(smtp.Mails().size());

    std::string error;
    // The first command selects the device, the second silences it. The && keeps the second from
    // running when the selection has failed.
    ASSERT_TRUE(fan.Command("device 01", &error) && fan.Command("silent on", &error)) << error;
    got.clear();
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    ASSERT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, STATUS), ERR_TIMEOUT);"), got, 60000)) << got.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("SET(1:1, SET_VALUE_PWM, 50);")), S_OK);
    ASSERT_TRUE(WaitFor([&] {
        QString a;
        while (m->GetNextFCLAnswer(a) == S_OK && !a.isEmpty())
            got << a;
        // Compared by a part of the text, because the end of the answer to the write is not what
        // matters here: the test goes on as soon as the write has been answered in some way.
        return !got.filter(QStringLiteral("RETURN(SET(1:1, SET_VALUE_PWM")).isEmpty();
    }, 60000)) << got.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    // The list still holds the ERR_TIMEOUT answer of the first query, which would end the next
    // wait at once.
    got.clear();
    ASSERT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, STATUS), ERR_TIMEOUT);"), got, 60000));
    // Two status queries and one write met the silent fan, yet one row is expected: the later ones
    // repeat a state already logged.
    EXPECT_EQ(logRows(QStringLiteral("fehlercode = 9")), 1);

    const QList<QJsonObject> mails = smtp.Mails(before + 1);
    ASSERT_GE(mails.size(), before + 1);
    // With n mails counted before, index n is the first new one, for example mails[0] when there
    // was none. More may have followed, so the size is checked with at least.
    const QString body = mails[before].value(QStringLiteral("body")).toString();
    EXPECT_TRUE(body.contains(QStringLiteral("Keine Kommunikation"))) << body.toStdString();
}

// Rows logged after the last batched report are mailed when the program
// ends, also when none of them opens a batch (a recovery): each row once,
// the list ending with the end line in the report language.
TEST_F(FailureEndToEnd, RowsAfterTheLastReportAreMailedOnceAtTheEnd)
{
    // Code 40 is the recovery. The text, the end line and the headings are defined in German, so
    // the checks below can tell them from the English defaults.
    ASSERT_EQ(m->DefineFailureText(40, QStringLiteral("Lüfter in Ordnung")), S_OK);
    ASSERT_EQ(m->DefineReportEndOfListText(QStringLiteral("Ende der Liste")), S_OK);
    ASSERT_EQ(m->DefineReportRecoveryTexts(QStringLiteral("Entwarnung"), QStringLiteral("Wieder in Ordnung")), S_OK);
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    // Sets the status register, asks for the status and waits for the matching answer. The answer
    // list is new on each call, so an answer collected by an earlier call cannot be taken for this
    // one.
    auto status = [&](const char *registerValue, const QString &expected) {
        std::string error;
        ASSERT_TRUE(fan.Command(std::string("input D011 ") + registerValue, &error)) << error;
        ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
        QStringList got;
        ASSERT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, STATUS), %1);").arg(expected), got))
            << got.join(QLatin1Char('\n')).toStdString();
    };
    // The first failure is reported at once; the recovery within the
    // interval only logged.
    ASSERT_NO_FATAL_FAILURE(status("0002", QStringLiteral("ERR_MOTOR_BLOCKED")));
    ASSERT_EQ(smtp.Mails(1).size(), 1);
    ASSERT_NO_FATAL_FAILURE(status("0000", QStringLiteral("FAN_OK")));
    EXPECT_EQ(logRows(), 2);
    // Time for a mail that should not come: the recovery is in the log as the second row, but the
    // count of mails has to stay at 1.
    WaitFor([] { return false; }, 1000);
    EXPECT_EQ(smtp.Mails().size(), 1);

    // The end, as the main program quits: communication down, logout.
    m->PrepareCommunicationInterfaceShutdown();
    m->ShutdownCommunicationInterfaces();
    ASSERT_EQ(VAL(int32_t, m->LogoutUser(v)), 0);
    // The second mail is expected from shutting down and logging out alone; no further failure is
    // produced to cause it.
    const QList<QJsonObject> mails = smtp.Mails(2);
    ASSERT_EQ(mails.size(), 2);
    const QString first = mails[0].value(QStringLiteral("body")).toString();
    const QString last = mails[1].value(QStringLiteral("body")).toString();
    // The two bodies are checked against each other: the failure in the first one only, the
    // recovery in the last one only, so that each row is mailed once.
    EXPECT_TRUE(first.contains(QStringLiteral("Motor blockiert"))) << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Lüfter in Ordnung"))) << first.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("Lüfter in Ordnung"))) << last.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("Motor blockiert"))) << last.toStdString();
    // Mail lines may end in CR LF or LF alone, and both are split. Trimming first removes empty
    // lines at the end, so that lines.last() is the closing line of the list.
    const QStringList lines = last.trimmed().split(QRegularExpression(QStringLiteral("\r?\n")));
    EXPECT_EQ(lines.last().trimmed(), QStringLiteral("Ende der Liste")) << last.toStdString();
    // A report of a recovery alone is a recovery report, its row under the
    // heading of recoveries.
    EXPECT_EQ(mails[1].value(QStringLiteral("subject")).toString(), QStringLiteral("Entwarnung"));
    EXPECT_EQ(lines.first().trimmed(), QStringLiteral("Entwarnung")) << last.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("Failure report"))) << last.toStdString();
    // Looks for a line equal to the heading, colon included. The index is -1 when there is none,
    // and it is checked together with the length before the line after it is read.
    const qsizetype heading = lines.indexOf(QStringLiteral("Wieder in Ordnung:"));
    ASSERT_GE(heading, 0) << last.toStdString();
    ASSERT_GT(lines.size(), heading + 1);
    EXPECT_TRUE(lines[heading + 1].contains(QStringLiteral("Lüfter in Ordnung"))) << last.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("End of list"))) << last.toStdString();
    // Nothing more comes: no row is mailed twice.
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(smtp.Mails().size(), 2);
}

// Mail and print switched on while failures were logged without them: the
// first report, mailed and printed, lists the rows logged before (each once)
// as the batch they opened, failures first and the recovery under its own
// heading; the report after it lists only what is logged from then on, a
// recovery alone making it a recovery report on paper as in the mail.
TEST_F(FailureEndToEnd, SwitchingMailOnReportsTheRowsLoggedBeforeOnceAndARecoveryAsSuch)
{
    ASSERT_EQ(m->DefineFailureText(40, QStringLiteral("Lüfter in Ordnung")), S_OK);
    // The English headings (an empty text gives them back).
    ASSERT_EQ(m->DefineReportRecoveryTexts(QString(), QString()), S_OK);
    ASSERT_EQ(VAL(int32_t, m->ChangeFailureSettings(1, 12, 0, QString(), 0, 0, v)), 0); // log only
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    // The answers heard so far are dropped first: the one awaited is new.
    auto status = [&](const char *registerValue, const QString &expected) {
        std::string error;
        ASSERT_TRUE(fan.Command(std::string("input D011 ") + registerValue, &error)) << error;
        QString stale;
        // Reads the queue until it is empty. FAN_OK is awaited twice in this test, and an old
        // answer of the same text would otherwise satisfy the second wait.
        while (m->GetNextFCLAnswer(stale) == S_OK && !stale.isEmpty()) {
        }
        ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
        QStringList got;
        ASSERT_TRUE(answered(QStringLiteral("RETURN(GET(1:1, STATUS), %1);").arg(expected), got))
            << got.join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(status("0002", QStringLiteral("ERR_MOTOR_BLOCKED")));
    ASSERT_NO_FATAL_FAILURE(status("0000", QStringLiteral("FAN_OK")));
    ASSERT_NO_FATAL_FAILURE(status("0004", QStringLiteral("ERR_OVERTEMPERATURE")));
    // Three changes of state, three rows: blocked motor, recovery, overtemperature. With mail off,
    // none of them may have been sent.
    EXPECT_EQ(logRows(), 3);
    WaitFor([] { return false; }, 500);
    ASSERT_TRUE(smtp.Mails().isEmpty());

    // Mail and print on: the next answer (the same failure again) closes the batch.
    ASSERT_EQ(VAL(int32_t, m->ChangeFailureSettings(1, 12, 1, QStringLiteral("Stoerung"), 1, 0, v)), 0);
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    ASSERT_TRUE(WaitFor([&] {
        QString a;
        while (m->GetNextFCLAnswer(a) == S_OK && !a.isEmpty()) {
        }
        // Asks for the mail with no waiting time of its own, so the loop around it does the
        // waiting and keeps emptying the answer queue meanwhile.
        return !smtp.Mails(1, 0).isEmpty();
    }, 30000));
    EXPECT_EQ(logRows(), 3); // the repeat is not logged
    QList<QJsonObject> mails = smtp.Mails(1);
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].value(QStringLiteral("subject")).toString(), QStringLiteral("Failure report"));
    const QString first = mails[0].value(QStringLiteral("body")).toString();
    const QStringList lines = first.trimmed().split(QRegularExpression(QStringLiteral("\r?\n")));
    // Index of the first line that contains the text, or -1. The -1 is written as qsizetype
    // because both returns of the lambda need the same type.
    auto lineOf = [&](const QString &text) {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return qsizetype(-1);
    };
    // The heading has to match a whole line, while the failure texts are searched within a line,
    // since a row holds more than its text.
    const qsizetype blocked = lineOf(QStringLiteral("Motor blockiert")), hot = lineOf(QStringLiteral("Übertemperatur")),
                    recoveries = lines.indexOf(QStringLiteral("Recoveries:")), ok = lineOf(QStringLiteral("Lüfter in Ordnung"));
    EXPECT_EQ(lines.first().trimmed(), QStringLiteral("Failure report")) << first.toStdString();
    ASSERT_TRUE(blocked > 0 && hot > 0 && recoveries > 0 && ok > 0) << first.toStdString();
    // Both failures have to stand above the heading, so the lower of the two is compared. The
    // recovery then has to be the very next line after the heading.
    EXPECT_LT(std::max(blocked, hot), recoveries) << first.toStdString();
    EXPECT_EQ(ok, recoveries + 1) << first.toStdString();
    EXPECT_EQ(first.count(QStringLiteral("Motor blockiert")), 1) << first.toStdString();
    // The printed report: the same parts under the same title.
    auto printedText = [](const QByteArray &doc) {
        QString text;
        for (const PdfPage &p : PdfWordsOfData(doc))
            text += p.Text() + QLatin1Char(' ');
        return text;
    };
    QList<QByteArray> docs = listener.Documents(1);
    ASSERT_EQ(docs.size(), 1);
    const QString printed = printedText(docs[0]);
    EXPECT_EQ(printed.count(QStringLiteral("Failure report")), 1) << printed.toStdString(); // the heading, once
    EXPECT_FALSE(printed.contains(QStringLiteral("Recovery report"))) << printed.toStdString();
    const qsizetype printedHeading = printed.indexOf(QStringLiteral("Recoveries:"));
    ASSERT_GT(printedHeading, 0) << printed.toStdString();
    EXPECT_LT(printed.indexOf(QStringLiteral("Motor blockiert")), printedHeading) << printed.toStdString();
    EXPECT_LT(printed.indexOf(QStringLiteral("Übertemperatur")), printedHeading) << printed.toStdString();
    EXPECT_GT(printed.indexOf(QStringLiteral("Lüfter in Ordnung")), printedHeading) << printed.toStdString();
    EXPECT_EQ(printed.count(QStringLiteral("Lüfter in Ordnung")), 1) << printed.toStdString();

    // From then on only new rows: a recovery logged now goes in the next
    // report (here the one at the end) and nothing of before.
    ASSERT_NO_FATAL_FAILURE(status("0000", QStringLiteral("FAN_OK")));
    EXPECT_EQ(logRows(), 4);
    m->PrepareCommunicationInterfaceShutdown();
    m->ShutdownCommunicationInterfaces();
    ASSERT_EQ(VAL(int32_t, m->LogoutUser(v)), 0);
    mails = smtp.Mails(2);
    ASSERT_EQ(mails.size(), 2);
    const QString last = mails[1].value(QStringLiteral("body")).toString();
    EXPECT_EQ(mails[1].value(QStringLiteral("subject")).toString(), QStringLiteral("Recovery report"));
    EXPECT_EQ(last.count(QStringLiteral("Lüfter in Ordnung")), 1) << last.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("Übertemperatur"))) << last.toStdString();
    EXPECT_FALSE(last.contains(QStringLiteral("Motor blockiert"))) << last.toStdString();
    // The second document comes from the same shut-down as the second mail, and is held to the
    // same content: the recovery alone under its title.
    docs = listener.Documents(2);
    ASSERT_EQ(docs.size(), 2);
    const QString printedLast = printedText(docs[1]);
    EXPECT_EQ(printedLast.count(QStringLiteral("Recovery report")), 1) << printedLast.toStdString();
    EXPECT_FALSE(printedLast.contains(QStringLiteral("Failure report"))) << printedLast.toStdString();
    EXPECT_LT(printedLast.indexOf(QStringLiteral("Recoveries:")), printedLast.indexOf(QStringLiteral("Lüfter in Ordnung")))
        << printedLast.toStdString();
    EXPECT_EQ(printedLast.count(QStringLiteral("Lüfter in Ordnung")), 1) << printedLast.toStdString();
    EXPECT_FALSE(printedLast.contains(QStringLiteral("Übertemperatur"))) << printedLast.toStdString();
}

// A site as `ventiq-createdb` makes it logs a fan failure from its first
// start: configuration 1 comes with its failure reaction, and nobody has to
// open the failure reaction settings first.
class FreshSite : public ::testing::Test
{
protected:
    // Uses a database made by the real creation program and changes nothing about mail, printing
    // or the failure reaction, since what the program sets by itself is under test. Just the
    // interface, the fan and its zone are added. No print queue is needed, so these tests run
    // without CUPS too.
    void SetUp() override
    {
        const QString bin = qEnvironmentVariable("VENTIQ_BIN_DIR");
        if (!QFile::exists(bin + QStringLiteral("/dravik")))
            GTEST_SKIP() << "no dravik program next to the tests";
        ASSERT_TRUE(dir.isValid());
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(dir.path()));
        QProcess create;
        // The password is handed over on standard input. Closing the write channel afterwards
        // tells the program that nothing more will come.
        create.start(bin + QStringLiteral("/ventiq-createdb"),
                     {dir.filePath(QStringLiteral("ventiq.fdb")), QStringLiteral("--password-stdin")});
        ASSERT_TRUE(create.waitForStarted());
        create.write("Fresh-Site-1\n");
        create.closeWriteChannel();
        ASSERT_TRUE(create.waitForFinished(120000));
        ASSERT_EQ(create.exitCode(), 0) << create.readAllStandardError().toStdString();

        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        std::string error;
        ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
        ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
        line.Start();
        QString err;
        // Opened under its own name beside the connection of the API. It writes the rows of the
        // fan here and stays open for the tests to read the log until TearDown removes it.
        ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, dir.filePath(QStringLiteral("ventiq.fdb")),
                                                          DatabaseTools::Credentials(), &err))
            << err.toStdString();
        const QString iface = QStringLiteral("127.0.0.1:%1").arg(line.TcpPort());
        ASSERT_TRUE(RunSql(check(),
                           QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                                          " stackid, interfacetyp, baudrateid, timeout) values (1, 1, 1, ?, 2, 4, -1, 300)"),
                           {iface}, &err))
            << err.toStdString();
        ASSERT_TRUE(RunSql(check(), QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, "
                                                   "interfaceid, standort) values (1, 10, '1', 2, 1, 'Halle 1')"),
                           {}, &err))
            << err.toStdString();
        ASSERT_TRUE(RunSql(check(), QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)"),
                           {}, &err))
            << err.toStdString();

        MarlunLibraryStart();
        m = std::make_unique<TruvoMarlun>();
        ASSERT_EQ(m->Advise(&sink), S_OK);
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        // The password is the one piped to the creation program above.
        ASSERT_EQ(VAL(int32_t, m->LoginUser(QStringLiteral("admin"), QStringLiteral("Fresh-Site-1"), 1, v)), 1);
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
        }
    }
    // Like the tear-down of the other fixture, but without waiting for mail or removing a queue,
    // as none was set up.
    void TearDown() override
    {
        if (m) {
            m->PrepareCommunicationInterfaceShutdown();
            m->ShutdownCommunicationInterfaces();
            m.reset();
            datenmodul()->Close();
        }
        if (!WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000))
            for (pid_t pid : OwnDravikProcesses())
                ::kill(pid, SIGKILL);
        line.Stop();
        {
            // The handle has to be gone before removeDatabase() is called, because Qt expects no
            // user of a connection to be left when it is removed. The scope sees to that.
            QSqlDatabase c = QSqlDatabase::database(kCheck, false);
            c.close();
        }
        QSqlDatabase::removeDatabase(kCheck);
    }
    // The false keeps Qt from opening the connection when it is closed, so a caller gets it in the
    // state it is in.
    static QSqlDatabase check() { return QSqlDatabase::database(kCheck, false); }

    // Sets the simulated fan's status register and asks the fan for its
    // status until the answer with the expected word has come.
    ::testing::AssertionResult StatusAnswered(const char *registerValue, const QString &expected)
    {
        std::string error;
        if (!fan.Command(std::string("input D011 ") + registerValue, &error))
            return ::testing::AssertionFailure() << error;
        if (m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")) != S_OK)
            return ::testing::AssertionFailure() << "the status command was not taken";
        QStringList got;
        if (!WaitFor(
                [&] {
                    QString a;
                    while (m->GetNextFCLAnswer(a) == S_OK && !a.isEmpty())
                        got << a;
                    return got.contains(QStringLiteral("RETURN(GET(1:1, STATUS), %1);").arg(expected));
                },
                30000))
            return ::testing::AssertionFailure() << got.join(QLatin1Char('\n')).toStdString();
        return ::testing::AssertionSuccess();
    }

    static inline const QString kCheck = QStringLiteral("fresh-site-check");
    QTemporaryDir dir;
    RecordingSink sink;
    fansim::TFanSimulator fan;
    // Built on the fan and so declared after it. The API object follows last and is the first to
    // be destroyed.
    fansim::TSimulatorLine line{fan};
    std::unique_ptr<TruvoMarlun> m;
};

TEST_F(FreshSite, ASimulatedFanFailureIsLoggedWithoutOpeningTheSettings)
{
    // The columns come joined by a bar: logging on, deletion time 0, printing off, no printer
    // name, mailing off. This is checked before the communication starts, so the values are those
    // of the new database.
    EXPECT_EQ(SqlRows(check(), QStringLiteral("select fehler_sichern_db, loeschzeit_logeintraege, fehler_drucken, "
                                              "druckername, fehler_mailen from ruvo_fehlerreaktion where konfigurationid = 1")),
              QStringList{QStringLiteral("1|0|0||0")});
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    std::string error;
    ASSERT_TRUE(fan.Command("input D011 0002", &error)) << error; // motor blocked
    ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    QStringList got;
    ASSERT_TRUE(WaitFor(
        [&] {
            QString a;
            while (m->GetNextFCLAnswer(a) == S_OK && !a.isEmpty())
                got << a;
            return got.contains(QStringLiteral("RETURN(GET(1:1, STATUS), ERR_MOTOR_BLOCKED);"));
        },
        30000))
        << got.join(QLatin1Char('\n')).toStdString();
    // One row in all: configuration 1, code 21 for the blocked motor, fan address 1.
    EXPECT_EQ(SqlRows(check(), QStringLiteral("select konfigurationid, fehlercode, luefteradresse from ruvo_fehlerlog")),
              QStringList{QStringLiteral("1|21|1")});
}

// A start of a site whose fans are all OK logs nothing: the first FAN_OK of
// a fan is no change. A failure and the recovery from it are logged.
TEST_F(FreshSite, TheFirstFanOkIsNoChangeButARecoveryIs)
{
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    // Uses EXPECT, so a missing answer is reported while the test goes on to the checks of the
    // log.
    auto status = [&](const char *registerValue, const QString &expected) {
        EXPECT_TRUE(StatusAnswered(registerValue, expected));
    };
    // Asked twice: neither the first good answer nor its repetition may leave a row.
    status("0000", QStringLiteral("FAN_OK"));
    status("0000", QStringLiteral("FAN_OK"));
    EXPECT_EQ(SqlRows(check(), QStringLiteral("select fehlercode from ruvo_fehlerlog")), QStringList{});
    status("0002", QStringLiteral("ERR_MOTOR_BLOCKED"));
    status("0000", QStringLiteral("FAN_OK"));
    // Sorted by the running number of the entries, so rows[0] is the failure and the recovery
    // comes after it.
    const QStringList rows = SqlRows(check(), QStringLiteral("select fehlercode from ruvo_fehlerlog order by fehlernummer"));
    ASSERT_EQ(rows.size(), 2) << rows.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("21"));
}

// A restart of the communication (as leaving the Edit-Mode reloads the
// structure) forgets every fan's last value; a fan whose failure goes on is
// not logged again, while a state that differs from the last one is.
TEST_F(FreshSite, AnOngoingFailureIsNotLoggedAgainAfterARestartOfTheCommunication)
{
    ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
    ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    // Asks for the status without touching the register, because here the state of the fan is
    // changed by silencing it. The waiting time is longer, as a silent fan is answered for only
    // after its time-out.
    auto status = [&](const QString &expected) {
        sink.Heard.clear();
        ASSERT_EQ(m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
        QStringList got;
        ASSERT_TRUE(WaitFor(
            [&] {
                QString a;
                while (m->GetNextFCLAnswer(a) == S_OK && !a.isEmpty())
                    got << a;
                return got.contains(QStringLiteral("RETURN(GET(1:1, STATUS), %1);").arg(expected));
            },
            60000))
            << got.join(QLatin1Char('\n')).toStdString();
    };
    // With false the communication is started over the running one; with true it is shut down
    // first, and the mutex has to be gone before the new start.
    auto restart = [&](bool shutdownFirst) {
        sink.Heard.clear();
        if (shutdownFirst) {
            m->PrepareCommunicationInterfaceShutdown();
            m->ShutdownCommunicationInterfaces();
            ASSERT_TRUE(WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000));
        }
        ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
        ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
            << sink.Heard.join(QLatin1Char(' ')).toStdString();
        // The structure is read again, which fills the fan index anew.
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
        }
    };
    auto rows = [&] { return SqlRows(check(), QStringLiteral("select fehlercode from ruvo_fehlerlog order by fehlernummer")); };

    ASSERT_NO_FATAL_FAILURE(status(QStringLiteral("FAN_OK")));
    std::string error;
    // From here on the fan stays silent over both kinds of restart, so each later query gives the
    // same ERR_TIMEOUT and the log has to keep its single 9.
    ASSERT_TRUE(fan.Command("device 01", &error) && fan.Command("silent on", &error)) << error;
    ASSERT_NO_FATAL_FAILURE(status(QStringLiteral("ERR_TIMEOUT")));
    ASSERT_EQ(rows(), QStringList{QStringLiteral("9")});

    // Both ways the communication starts again: a new start over a running
    // one (the reload of the structure) and a shut-down followed by a start.
    ASSERT_NO_FATAL_FAILURE(restart(false));
    ASSERT_NO_FATAL_FAILURE(status(QStringLiteral("ERR_TIMEOUT")));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("9")});
    ASSERT_NO_FATAL_FAILURE(restart(true));
    ASSERT_NO_FATAL_FAILURE(status(QStringLiteral("ERR_TIMEOUT")));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("9")});

    // The fan answers again after a restart: that is a change, logged.
    ASSERT_TRUE(fan.Command("silent off", &error)) << error;
    ASSERT_NO_FATAL_FAILURE(restart(true));
    ASSERT_NO_FATAL_FAILURE(status(QStringLiteral("FAN_OK")));
    // The extra parentheses are needed: the comma between the braces would otherwise split the
    // macro's arguments.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("9"), QStringLiteral("40")}));
}

// A failure that goes on over a start of the program is not a new one: the
// fan's newest log entry already records it. A recovery and a failure after
// it are changes, logged across starts as within one.
TEST_F(FreshSite, AFailureStillPresentAtTheNextStartIsNotLoggedAgain)
{
    // Clears the recorded events first, so that the wait is for the event of this start and not of
    // an earlier one.
    auto start = [&] {
        sink.Heard.clear();
        ASSERT_EQ(VAL(int32_t, m->InitCommunicationInterfaces(v)), 0);
        ASSERT_TRUE(WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
            << sink.Heard.join(QLatin1Char(' ')).toStdString();
    };
    // The program ends and starts again: a new API object, login, structure.
    auto restart = [&] {
        m->PrepareCommunicationInterfaceShutdown();
        m->ShutdownCommunicationInterfaces();
        m.reset();
        datenmodul()->Close();
        ASSERT_TRUE(WaitFor([] { return !NamedMutex::Exists(kServerMutex); }, 15000));
        m = std::make_unique<TruvoMarlun>();
        ASSERT_EQ(m->Advise(&sink), S_OK);
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        ASSERT_EQ(VAL(int32_t, m->LoginUser(QStringLiteral("admin"), QStringLiteral("Fresh-Site-1"), 1, v)), 1);
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
        }
        start();
    };
    auto status = [&](const char *registerValue, const QString &expected) {
        ASSERT_TRUE(StatusAnswered(registerValue, expected));
    };
    // The codes in the order they were logged, as one text, so that a whole history is compared at
    // once: "21 40 21" is failure, recovery, failure.
    auto rows = [&] { return SqlRows(check(), QStringLiteral("select fehlercode from ruvo_fehlerlog order by fehlernummer")).join(QLatin1Char(' ')); };

    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(status("0002", QStringLiteral("ERR_MOTOR_BLOCKED")));
    ASSERT_EQ(rows(), QStringLiteral("21"));
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(status("0002", QStringLiteral("ERR_MOTOR_BLOCKED")));
    EXPECT_EQ(rows(), QStringLiteral("21"));
    // The recovery comes in the second run while its failure was logged in the first, and it still
    // counts as a change.
    ASSERT_NO_FATAL_FAILURE(status("0000", QStringLiteral("FAN_OK")));
    EXPECT_EQ(rows(), QStringLiteral("21 40"));
    // The newest entry is the recovery: the same failure after the next
    // start is a new one.
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(status("0002", QStringLiteral("ERR_MOTOR_BLOCKED")));
    EXPECT_EQ(rows(), QStringLiteral("21 40 21"));
}

} // namespace

int main(int argc, char **argv)
{
    // Declared first and so removed last, after the application and the scheduler that may still
    // use the paths below it.
    QTemporaryDir runtime;
    // The runtime and configuration directories are moved into the temporary one before anything
    // reads them, so programs that follow the XDG variables keep clear of the user's own files.
    // The processes started by the tests inherit this.
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(runtime.path() + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(runtime.path() + QStringLiteral("/sysconfig")).constData(), 1);
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(runtime.path() + QStringLiteral("/none.conf")).constData(), 1);
    // Has to be set before QApplication is created, which picks its platform then. Offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fixes the default formats for numbers and dates, whatever the language of the machine.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CupsTestScheduler scheduler;
    cupsMissing = CupsTestScheduler::Unavailable();
    // The reasons are tried in turn and the first one found stays: CUPS not there, the scheduler
    // not starting, the PDF tools not there. The scheduler is started just when CUPS is available.
    if (cupsMissing.isEmpty() && !scheduler.Start())
        cupsMissing = QStringLiteral("private CUPS scheduler: ") + scheduler.Error();
    if (cupsMissing.isEmpty())
        cupsMissing = PdfToolsMissing();
    // Set also when a reason to skip was found, as the tests go by cupsMissing. The scheduler is a
    // local of main() and so outlives the whole test run.
    cups = &scheduler;
    return RUN_ALL_TESTS();
}
