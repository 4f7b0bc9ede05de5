// Failure rows that wait for a lost database server survive the end of the
// program however it comes: the program is a child process that loads
// marlun.so as the main program does, reaches a simulated Modbus fan through
// the real communication process and is killed with SIGKILL while the rows
// wait; a later start, with the server back, writes every row once with its
// own time. The child can also be made to die at a chosen write of its own
// (see write() below): in the middle of a row's journal line, and right
// after a row's commit, before the journal learns of it.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/api/IruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "testsupport/database/OwnProcesses.h"
#include "testsupport/database/PrivateFirebirdServer.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// The child's chosen death. Every write of the process comes here (the
// program exports it, so marlun.so's calls bind to it) and goes on to the
// kernel unchanged, unless VENTIQ_JOURNAL_DIE names a moment:
//   "row:<n>"  the n-th row line appended to the journal is written in half,
//              then the process is killed (a kill in the middle of a write);
//   "written"  the first line that tells the journal a row is written is not
//              written: the process is killed before it, after the commit.
namespace
{
std::atomic<int> rowLines{0};

bool isJournal(int fd)
{
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const char *name = std::strrchr(target, '/');
    return name && std::strcmp(name, "/fehlerprotokoll.journal") == 0;
}

ssize_t kernelWrite(int fd, const void *buf, size_t count)
{
    return ssize_t(::syscall(SYS_write, fd, buf, count));
}
} // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t count)
{
    static const char *die = ::getenv("VENTIQ_JOURNAL_DIE");
    if (!die || count < 3 || !isJournal(fd))
        return kernelWrite(fd, buf, count);
    const char *text = static_cast<const char *>(buf);
    if (*text == '\n') {
        ++text;
        --count;
    }
    if (std::strcmp(die, "written") == 0 && text[0] == 'W' && text[1] == '\t')
        ::raise(SIGKILL);
    if (std::strncmp(die, "row:", 4) == 0 && std::strncmp(text, "R2\t", 3) == 0 && ++rowLines == std::atoi(die + 4)) {
        kernelWrite(fd, buf, count / 2);
        ::raise(SIGKILL);
    }
    return kernelWrite(fd, buf, count);
}

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
const QString kServerMutex = QStringLiteral("VentiqServerMutex");

// ---------------------------------------------------------------------------
// The child: marlun.so on the site database named in the settings. It says
// "ready" once the connection step (and with it the writing of rows an
// earlier run left) is done, then follows the lines of its standard input:
//   status <word>   asks the fan for its status; "answered" once the answer
//                   with that word has come (its failure reaction is done);
//   waiting         "waiting <n>", the rows that wait;
//   quit            ends as the main program does.
// With the argument "communication" it starts the communication first.

QString readCommand()
{
    static std::string buffer;
    for (;;) {
        const size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            const std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return QString::fromStdString(line);
        }
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 2) > 0) {
            char chunk[256];
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n <= 0)
                return QStringLiteral("quit");
            buffer.append(chunk, size_t(n));
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    kernelWrite(1, bytes.constData(), size_t(bytes.size()));
}

int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool communication = app.arguments().contains(QStringLiteral("communication"));
    auto failed = [](const QString &why) {
        say(QStringLiteral("failed: ") + why);
        return 2;
    };
    QLibrary lib(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/marlun.so"));
    if (!lib.load())
        return failed(lib.errorString());
    auto create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
    IruvoMarlun *m = nullptr;
    RecordingSink sink;
    if (!create || create(&m) != S_OK || m->Advise(&sink) != S_OK)
        return failed(QStringLiteral("no object"));
    int32_t v = 0;
    if (m->InitDatabaseConnection(1, v) != S_OK || v != 0)
        return failed(QStringLiteral("InitDatabaseConnection"));
    if (m->LoginUser(kAdmin, kAdminPassword, 1, v) != S_OK || v != 1)
        return failed(QStringLiteral("LoginUser %1").arg(v));
    if (communication) {
        FanEntry fan;
        m->GetFanFirst(v);
        while (m->GetFanNext(fan) == S_OK && fan.LastFan == 0) {
        }
        if (m->InitCommunicationInterfaces(v) != S_OK ||
            !WaitFor([&] { return sink.Heard.contains(QStringLiteral("205:1:1:0")); }, 60000))
            return failed(QStringLiteral("communication ") + sink.Heard.join(QLatin1Char(' ')));
    }
    say(QStringLiteral("ready"));
    for (;;) {
        const QString command = readCommand();
        if (command.startsWith(QStringLiteral("status "))) {
            const QString expected = QStringLiteral("RETURN(GET(1:1, STATUS), %1);").arg(command.mid(7));
            m->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);"));
            QStringList got;
            const bool ok = WaitFor(
                [&] {
                    QString a;
                    while (m->GetNextFCLAnswer(a) == S_OK && !a.isEmpty())
                        got << a;
                    return got.contains(expected);
                },
                30000);
            say(ok ? QStringLiteral("answered") : QStringLiteral("no answer: ") + got.join(QLatin1Char(' ')));
        } else if (command == QStringLiteral("waiting")) {
            int32_t waiting = -1;
            m->GetWaitingFailureRows(waiting);
            say(QStringLiteral("waiting %1").arg(waiting));
        } else if (command == QStringLiteral("quit")) {
            if (communication) {
                m->PrepareCommunicationInterfaceShutdown();
                m->ShutdownCommunicationInterfaces();
            }
            m->LogoutUser(v);
            m->Release();
            say(QStringLiteral("bye"));
            return 0;
        }
    }
}

// ---------------------------------------------------------------------------
// The test's side.

class Child
{
public:
    ~Child()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
    bool Start(const QString &log, bool communication, const QByteArray &die = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VENTIQ_JOURNAL_CHILD"), QStringLiteral("1"));
        if (!die.isEmpty())
            env.insert(QStringLiteral("VENTIQ_JOURNAL_DIE"), QString::fromLatin1(die));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("/LF") + log};
        if (communication)
            args << QStringLiteral("communication");
        FProcess.start(QStringLiteral("/proc/self/exe"), args);
        return FProcess.waitForStarted() && Reply().startsWith(QStringLiteral("ready"));
    }
    // The child's next line; empty when it ended first.
    QString Reply(int ms = 90000)
    {
        WaitFor([&] { return FProcess.canReadLine() || FProcess.state() == QProcess::NotRunning; }, ms);
        return FProcess.canReadLine() ? QString::fromUtf8(FProcess.readLine()).trimmed() : QString();
    }
    QString Ask(const QString &command)
    {
        FProcess.write(command.toUtf8() + '\n');
        return Reply();
    }
    // Killed as a failing machine or an operator's kill -9 ends it.
    void Kill()
    {
        ::kill(pid_t(FProcess.processId()), SIGKILL);
        Ended();
    }
    // It ends by itself: the exit as the kill signal ended it.
    bool Ended()
    {
        WaitFor([&] { return FProcess.state() == QProcess::NotRunning; }, 30000);
        // Its communication process goes with it, as the machine's would.
        for (pid_t pid : OwnDravikProcesses())
            ::kill(pid, SIGKILL);
        WaitFor([] { return OwnDravikProcesses().isEmpty(); }, 10000);
        return FProcess.state() == QProcess::NotRunning && FProcess.exitStatus() == QProcess::CrashExit;
    }
    bool Quit() { return Ask(QStringLiteral("quit")) == QStringLiteral("bye") && FProcess.waitForFinished(30000); }

private:
    QProcess FProcess;
};

class FailureJournal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PrivateFirebirdServer::Available())
            GTEST_SKIP() << "firebird3.0-server is not installed";
        if (!QFile::exists(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/dravik")))
            GTEST_SKIP() << "no dravik program next to the tests";
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        ASSERT_TRUE(data.isValid());
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        std::string error;
        ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
        ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
        line.Start();
        {
            QSqlDatabase c = tdb.Open(QStringLiteral("journal-setup"));
            QString err;
            ASSERT_TRUE(RunSql(c,
                               QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                                              " stackid, interfacetyp, baudrateid, timeout) values (1, 1, 1, ?, 2, 4, -1, 300)"),
                               {QStringLiteral("127.0.0.1:%1").arg(line.TcpPort())}, &err))
                << err.toStdString();
            for (const char *sql : {"insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) "
                                    "values (1, 10, '1', 2, 1, 'Halle 1')",
                                    "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)"})
                ASSERT_TRUE(RunSql(c, QString::fromLatin1(sql), {}, &err)) << err.toStdString();
            c.close();
        }
        QString err;
        ASSERT_TRUE(server.Start(&err)) << err.toStdString();
        ASSERT_TRUE(QFile::copy(tdb.Path(), server.Folder() + QStringLiteral("/ventiq.fdb")));
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(data.path()));
        const QString credentialsFile = data.path() + QStringLiteral("/database.conf");
        credentials = {QStringLiteral("SYSDBA"), server.Password()};
        ASSERT_TRUE(DatabaseTools::SaveCredentials(credentialsFile, credentials));
        ownCredentials = qgetenv("VENTIQ_DB_CREDENTIALS");
        qputenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(credentialsFile));
        text = server.Text(QStringLiteral("ventiq.fdb"));
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"), text));
    }
    void TearDown() override
    {
        for (pid_t pid : OwnDravikProcesses())
            ::kill(pid, SIGKILL);
        line.Stop();
        {
            QSqlDatabase c = QSqlDatabase::database(kCheck, false);
            c.close();
        }
        QSqlDatabase::removeDatabase(kCheck);
        Settings::Remove(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"));
        qputenv("VENTIQ_DB_CREDENTIALS", ownCredentials);
        // The server's own end on SIGTERM can take its 20 s; nothing of it
        // is needed any more.
        server.Kill();
    }

    // The fan's status register, then the child asks for the status; the
    // moments around it bound the time of the row it logs.
    void change(Child &child, bool failure)
    {
        std::string error;
        ASSERT_TRUE(fan.Command(failure ? "input D011 0002" : "input D011 0000", &error)) << error;
        const QDateTime before = QDateTime::currentDateTime();
        ASSERT_EQ(child.Ask(failure ? QStringLiteral("status ERR_MOTOR_BLOCKED") : QStringLiteral("status FAN_OK")),
                  QStringLiteral("answered"));
        changes.push_back({before, QDateTime::currentDateTime(), failure});
    }
    // A child with the communication, the fan OK (its first state is no
    // change), the server killed and `count` changes that wait.
    void rowsWaitInAnOutage(Child &child, int count, const QByteArray &die = {})
    {
        ASSERT_TRUE(child.Start(log(), true, die));
        ASSERT_NO_FATAL_FAILURE(change(child, false));
        changes.clear();
        ASSERT_TRUE(server.Kill());
        for (int i = 0; i < count; ++i)
            ASSERT_NO_FATAL_FAILURE(change(child, i % 2 == 0));
        ASSERT_EQ(child.Ask(QStringLiteral("waiting")), QStringLiteral("waiting %1").arg(count));
    }
    // The log file of the children.
    QString log() const { return data.path() + QStringLiteral("/child.log"); }
    QString logText() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QSqlDatabase check()
    {
        if (!QSqlDatabase::contains(kCheck)) {
            QString error;
            EXPECT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, text, credentials, &error)) << error.toStdString();
        }
        return QSqlDatabase::database(kCheck, false);
    }
    // The log holds the first `count` changes, each once, in order, each
    // with the time it was logged at (not the time it was written).
    void expectChangesOnce(size_t count)
    {
        // A fresh transaction sees what the children committed.
        {
            QSqlDatabase c = QSqlDatabase::database(kCheck, false);
            c.close();
        }
        QSqlDatabase::removeDatabase(kCheck);
        const QStringList rows =
            SqlRows(check(), QStringLiteral("select fehlercode, datum, zeit from ruvo_fehlerlog order by fehlernummer"));
        ASSERT_EQ(size_t(rows.size()), count) << rows.join(QLatin1Char('\n')).toStdString();
        for (size_t i = 0; i < count; ++i) {
            const QStringList f = rows[qsizetype(i)].split(QLatin1Char('|'));
            ASSERT_EQ(f.size(), 3);
            const QDateTime at(QDate::fromString(f[1], Qt::ISODate), QTime::fromString(f[2], QStringLiteral("HH:mm:ss.zzz")));
            // ERR_MOTOR_BLOCKED and FAN_OK in the delivered word table.
            EXPECT_EQ(f[0], changes[i].failure ? QStringLiteral("21") : QStringLiteral("40")) << i;
            EXPECT_TRUE(at >= changes[i].before.addMSecs(-1) && at <= changes[i].after)
                << i << ": " << rows[qsizetype(i)].toStdString() << " not within "
                << changes[i].before.toString(Qt::ISODateWithMs).toStdString() << " .. "
                << changes[i].after.toString(Qt::ISODateWithMs).toStdString();
        }
    }
    QString journal() const { return data.path() + QStringLiteral("/fehlerprotokoll.journal"); }

    struct Change
    {
        QDateTime before, after;
        bool failure = false;
    };
    static inline const QString kCheck = QStringLiteral("journal-check");
    TestDatabase tdb;
    QTemporaryDir data;
    PrivateFirebirdServer server;
    fansim::TFanSimulator fan;
    fansim::TSimulatorLine line{fan};
    DatabaseTools::Credentials credentials;
    QByteArray ownCredentials;
    QString text;
    std::vector<Change> changes;
};

// kill -9 while rows wait for the server; the next start with the server
// back writes each of them once, with its own time, and the journal goes;
// a start after that writes nothing again.
TEST_F(FailureJournal, RowsThatWaitSurviveAKillAndAreWrittenOnceAtTheNextStart)
{
    Child child;
    ASSERT_NO_FATAL_FAILURE(rowsWaitInAnOutage(child, 5));
    child.Kill();
    ASSERT_TRUE(QFile::exists(journal()));
    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();

    Child next;
    ASSERT_TRUE(next.Start(log(), false));
    EXPECT_FALSE(QFile::exists(journal()));
    EXPECT_TRUE(logText().contains(QStringLiteral("Fehlerprotokoll: 5 Einträge aus dem Journal nachgetragen"))) << logText().toStdString();
    ASSERT_TRUE(next.Quit());
    ASSERT_NO_FATAL_FAILURE(expectChangesOnce(5));

    Child third;
    ASSERT_TRUE(third.Start(log(), false));
    ASSERT_TRUE(third.Quit());
    ASSERT_NO_FATAL_FAILURE(expectChangesOnce(5));
}

// The kill comes in the middle of the journal line of the fourth row: the
// three rows before it are written once, the cut line is not read as a row
// and the log names the journal kept aside with it.
TEST_F(FailureJournal, ALineCutByAKillIsSkippedAndTheRowsBeforeItAreWritten)
{
    Child child;
    ASSERT_TRUE(child.Start(log(), true, "row:4"));
    ASSERT_NO_FATAL_FAILURE(change(child, false));
    changes.clear();
    ASSERT_TRUE(server.Kill());
    for (int i = 0; i < 3; ++i)
        ASSERT_NO_FATAL_FAILURE(change(child, i % 2 == 0));
    std::string error;
    ASSERT_TRUE(fan.Command("input D011 0000", &error)) << error;
    EXPECT_EQ(child.Ask(QStringLiteral("status FAN_OK")), QString());
    EXPECT_TRUE(child.Ended());
    QFile cut(journal());
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const QByteArray before = cut.readAll();
    cut.close();
    ASSERT_FALSE(before.endsWith('\n')) << before.toStdString();

    QString err;
    ASSERT_TRUE(server.Restart(&err)) << err.toStdString();
    Child next;
    ASSERT_TRUE(next.Start(log(), false));
    ASSERT_TRUE(next.Quit());
    ASSERT_NO_FATAL_FAILURE(expectChangesOnce(3));
    const QStringList aside =
        QDir(data.path()).entryList({QStringLiteral("fehlerprotokoll.journal.beschaedigt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << QDir(data.path()).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(logText().contains(QStringLiteral("Journal beschädigt, aufbewahrt als %1/%2; 3 lesbare Einträge werden "
                                                  "nachgetragen, nicht lesbare Zeilen ausgelassen: 1 (die letzte unvollständig)")
                                       .arg(data.path(), aside[0])))
        << logText().toStdString();
    QFile kept(data.path() + QLatin1Char('/') + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
    EXPECT_FALSE(QFile::exists(journal()));
}

// The start after the kill dies itself right after the commit of the
// first row, before the journal hears that the row is written: the start
// after that finds the row at its number and writes it no second time.
TEST_F(FailureJournal, ARowCommittedBeforeADeathIsNotWrittenTwice)
{
    Child child;
    ASSERT_NO_FATAL_FAILURE(rowsWaitInAnOutage(child, 3));
    child.Kill();
    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();

    Child dying;
    EXPECT_FALSE(dying.Start(log(), false, "written"));
    EXPECT_TRUE(dying.Ended());
    EXPECT_EQ(SqlRows(check(), QStringLiteral("select count(*) from ruvo_fehlerlog")), QStringList{QStringLiteral("1")});
    ASSERT_TRUE(QFile::exists(journal()));

    Child next;
    ASSERT_TRUE(next.Start(log(), false));
    ASSERT_TRUE(next.Quit());
    ASSERT_NO_FATAL_FAILURE(expectChangesOnce(3));
    EXPECT_FALSE(QFile::exists(journal()));
    EXPECT_TRUE(logText().contains(QStringLiteral("Fehlerprotokoll: 2 Einträge aus dem Journal nachgetragen (1 schon vorher geschrieben)")))
        << logText().toStdString();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("VENTIQ_JOURNAL_CHILD"))
        return childMain(argc, argv);
    return RunApiTests(argc, argv);
}
