// The failure log when its database cannot be written: a private Firebird
// server killed and started again while failures arrive, and an embedded
// database on a filesystem that runs full. The failures come through the
// answer queue into the API object's failure reaction, as from the
// communication processes. No row may be lost, the client must hear of the
// state (event 220) when it changes and when it is over, and the log must
// hold each change at its level also with logging off (the test process
// runs with a log file and without /L).

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "marlun/model/MarlunAntwortQueue.h"
#include "marlun/model/MarlunFehler.h"
#include "marlun/model/datenmodul.h"
#include "testsupport/database/PrivateFirebirdServer.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/ExecSelf.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sched.h>
#include <unistd.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
const QString kCheck = QStringLiteral("outage-check");
// Whether this process has a mount namespace of its own (made in main),
// in which the test may mount a small filesystem that nobody else sees.
bool ownMounts = false;

// The lines of this process's log from the moment the mark is made.
class LogMark
{
public:
    LogMark() : FStart(QFile(path()).size()) {}
    QString Text() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(FStart))
            return QString();
        return QString::fromUtf8(f.readAll());
    }
    bool Has(const QString &what) const { return Text().contains(what); }
    static QString path() { return qEnvironmentVariable("VENTIQ_OUTAGE_LOG"); }

private:
    qint64 FStart;
};

// A journal line as the failure log writes it, and the line of change n of
// fan 5 at 10:00:0n (failure or recovery as the changes of the fixture).
QByteArray journalLine(const QByteArray &body)
{
    return body + '\t' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(16) + '\n';
}
QByteArray journalRow(const QByteArray &key, int n, const QByteArray &fan = "5")
{
    return journalLine("R2\t" + key + "\t2026-05-31T10:00:0" + QByteArray::number(n) + ".000\t" + (n % 2 ? "21" : "40") +
                       '\t' + fan + "\t1\t\t1");
}

class FailureOutage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        QSqlDatabase c = tdb.Open(QStringLiteral("outage-setup"));
        QString error;
        for (const char *sql : {
                 "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp) values (1, 1, 1, 'COM-A', 2, 4)",
                 "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 10, '5', 2, 1, 'Halle 1')",
                 "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 10)",
             })
            ASSERT_TRUE(RunSql(c, QString::fromLatin1(sql), {}, &error)) << error.toStdString();
        c.close();
        TMarlunFehler::RetryMs = 200;
        TMarlunFehler::WatchMs = 200;
        TMarlunFehler::ProbeMs = 500;
    }
    void TearDown() override
    {
        queue.reset();
        if (m) {
            m.reset();
            datenmodul()->Close();
        }
        {
            QSqlDatabase c = QSqlDatabase::database(kCheck, false);
            c.close();
        }
        QSqlDatabase::removeDatabase(kCheck);
        TMarlunFehler::RetryMs = 2000;
        TMarlunFehler::MaxWaiting = 10000;
        TMarlunFehler::WatchMs = 3000;
        TMarlunFehler::ProbeMs = 2000;
    }

    void start()
    {
        MarlunLibraryStart();
        m = std::make_unique<TruvoMarlun>();
        m->Now = [this] { return clock; };
        ASSERT_EQ(m->Advise(&sink), S_OK);
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        ASSERT_GT(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 0);
        ASSERT_EQ(VAL(int32_t, m->GetFanFirst(v)), 0);
        while (VAL(FanEntry, m->GetFanNext(v)).LastFan == 0) {
        }
        queue = std::make_unique<TAntwortQueue>(&sink, m->OnFailureAnswer);
    }
    // One more status change of fan 5, a second later than the last.
    void failureArrives()
    {
        clock = clock.addSecs(1);
        ++sent;
        queue->Add(sent % 2 ? QStringLiteral("RETURN(GET(1:5, STATUS), ERR_MOTOR_BLOCKED);")
                            : QStringLiteral("RETURN(GET(1:5, STATUS), FAN_OK);"));
    }
    bool heard(const QString &prefix) const
    {
        for (const QString &e : sink.Heard)
            if (e.startsWith(prefix))
                return true;
        return false;
    }
    // The rows are the given changes (numbered from 1), in the order of the
    // changes; without a list every change.
    void expectChangesLogged(QSqlDatabase check, QList<int> changes = {})
    {
        if (changes.isEmpty())
            for (int i = 1; i <= sent; ++i)
                changes << i;
        const QStringList rows =
            SqlRows(check, QStringLiteral("select fehlercode, zeit from ruvo_fehlerlog order by fehlernummer"));
        ASSERT_EQ(rows.size(), changes.size()) << rows.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < changes.size(); ++i) {
            const QTime at = QTime(10, 0, 0).addSecs(changes[i]);
            EXPECT_TRUE(rows[i].endsWith(QLatin1Char('|') + at.toString(QStringLiteral("HH:mm:ss.zzz"))))
                << i << ": " << rows[i].toStdString();
            EXPECT_EQ(rows[i].startsWith(QStringLiteral("21|")), changes[i] % 2 == 1) << rows[i].toStdString();
        }
    }
    // The site database on a private server, the program's settings naming it.
    void startOnServer(PrivateFirebirdServer &server)
    {
        QString error;
        ASSERT_TRUE(server.Start(&error)) << error.toStdString();
        ASSERT_TRUE(QFile::copy(tdb.Path(), server.Folder() + QStringLiteral("/ventiq.fdb")));
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(data.path()));
        const QString credentialsFile = data.path() + QStringLiteral("/database.conf");
        credentials = {QStringLiteral("SYSDBA"), server.Password()};
        ASSERT_TRUE(DatabaseTools::SaveCredentials(credentialsFile, credentials));
        ownCredentials = qgetenv("VENTIQ_DB_CREDENTIALS");
        qputenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(credentialsFile));
        text = server.Text(QStringLiteral("ventiq.fdb"));
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"), text));
        restore = std::shared_ptr<void>(nullptr, [this](void *) {
            Settings::Remove(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"));
            qputenv("VENTIQ_DB_CREDENTIALS", ownCredentials);
        });
        ASSERT_NO_FATAL_FAILURE(start());
    }
    // The lines of the journal file.
    static QList<QByteArray> journalLines()
    {
        QFile f(TMarlunFehler::JournalPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // One change is written, then the server goes away, more changes come
    // and the program ends: they are left in the journal.
    void quitDuringOutage(PrivateFirebirdServer &server, int more)
    {
        failureArrives();
        ASSERT_TRUE(server.Kill());
        for (int i = 0; i < more; ++i)
            failureArrives();
        ASSERT_TRUE(WaitFor([&] { return m->FailureLog().State() == TFailureLogState::ConnectionLost; }, 10000));
        EXPECT_EQ(m->FailureLog().Waiting(), size_t(more));
        int32_t waiting = -1;
        EXPECT_EQ(m->GetWaitingFailureRows(waiting), S_OK);
        EXPECT_EQ(waiting, more);
        LogMark log;
        queue.reset();
        m.reset();
        datenmodul()->Close();
        EXPECT_TRUE(log.Has(QStringLiteral("Fehlerprotokoll: %1 Einträge im Journal %2").arg(more).arg(TMarlunFehler::JournalPath())))
            << log.Text().toStdString();
        EXPECT_FALSE(log.Has(QStringLiteral("nicht geschrieben"))) << log.Text().toStdString();
    }
    QSqlDatabase checkOnServer()
    {
        QString error;
        EXPECT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, text, credentials, &error)) << error.toStdString();
        return QSqlDatabase::database(kCheck, false);
    }

    TestDatabase tdb;
    RecordingSink sink;
    std::unique_ptr<TruvoMarlun> m;
    std::unique_ptr<TAntwortQueue> queue;
    QDateTime clock{QDate(2026, 5, 31), QTime(10, 0, 0)};
    int sent = 0;
    QTemporaryDir data;
    DatabaseTools::Credentials credentials;
    QByteArray ownCredentials;
    QString text;
    std::shared_ptr<void> restore;
};

TEST_F(FailureOutage, DatabaseServerGoesAwayAndComesBack)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    PrivateFirebirdServer server;
    ASSERT_NO_FATAL_FAILURE(startOnServer(server));
    for (int i = 0; i < 3; ++i)
        failureArrives();
    EXPECT_FALSE(heard(QStringLiteral("220:")));

    // The server goes away: the rows wait, the client hears it at once
    // (from the first row that meets the lost connection, or from the
    // watch when it came first).
    ASSERT_TRUE(server.Kill());
    for (int i = 0; i < 6; ++i)
        failureArrives();
    EXPECT_TRUE(heard(QStringLiteral("220:1:1:0")) || heard(QStringLiteral("220:1:0:0")))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m->FailureLog().Waiting(), 6u);
    EXPECT_EQ(m->FailureLog().State(), TFailureLogState::ConnectionLost);
    // Retries while the server is away change nothing.
    sink.Heard.clear();
    WaitFor([] { return false; }, 3 * TMarlunFehler::RetryMs);
    EXPECT_FALSE(heard(QStringLiteral("220:"))) << sink.Heard.join(QLatin1Char(' ')).toStdString();

    // It comes back: the connection is opened again without any new row and
    // the waiting rows are written; so is every row after.
    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return heard(QStringLiteral("220:0:0:0")); }, 30000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m->FailureLog().Waiting(), 0u);
    failureArrives();
    failureArrives();
    expectChangesLogged(checkOnServer());
    // Reads of the object work again on the new connection.
    FailureEntry e = VAL(FailureEntry, m->GetFailureFirst(0, 0, QString(), 0, QString(), 0, QString(), 0, QString(),
                                                           0, QString(), 0, 0, v));
    EXPECT_EQ(e.returncode, 0);
    EXPECT_EQ(e.ID, sent);
}

// No failure comes while the server is away: the watch notices it, the
// client and the log hear it within a few probes, and rows that come
// meanwhile wait without a try on the lost connection; once the server is
// back the connection is opened again and every row is written in order.
TEST_F(FailureOutage, AServerThatGoesAwayIsNoticedWithoutAFailure)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    PrivateFirebirdServer server;
    ASSERT_NO_FATAL_FAILURE(startOnServer(server));
    failureArrives();
    LogMark log;
    ASSERT_TRUE(server.Kill());
    ASSERT_TRUE(WaitFor([&] { return heard(QStringLiteral("220:")); }, 10 * TMarlunFehler::WatchMs + TMarlunFehler::ProbeMs))
        << "the watch did not notice the lost server";
    EXPECT_EQ(sink.Heard.filter(QStringLiteral("220:")), QStringList{QStringLiteral("220:1:0:0")});
    EXPECT_EQ(m->FailureLog().State(), TFailureLogState::ConnectionLost);
    const QString lost = QStringLiteral("[FEHLER ] marlun_fehler: Fehlerprotokoll kann nicht geschrieben werden: "
                                        "Datenbankverbindung verloren (0 Einträge warten, 0 verworfen): "
                                        "Datenbankserver antwortet nicht: 127.0.0.1:%1")
                             .arg(server.Port());
    EXPECT_TRUE(log.Has(lost)) << log.Text().toStdString();
    EXPECT_FALSE(log.Has(QStringLiteral("AUSNAHM"))) << log.Text().toStdString();

    // Probes that keep failing change nothing; a failure and a lost control
    // computer meanwhile wait for the server.
    sink.Heard.clear();
    failureArrives();
    ASSERT_TRUE(m->OnPCConnectionError);
    m->OnPCConnectionError(QStringLiteral("10.0.0.9"));
    EXPECT_EQ(m->FailureLog().Waiting(), 2u);
    WaitFor([] { return false; }, 5 * TMarlunFehler::WatchMs);
    EXPECT_EQ(sink.Heard.filter(QStringLiteral("220:")), QStringList{});

    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return heard(QStringLiteral("220:0:0:0")); }, 30000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m->FailureLog().State(), TFailureLogState::Written);
    EXPECT_TRUE(log.Has(QStringLiteral("[INFO   ] marlun_fehler: Fehlerprotokoll wird wieder geschrieben"))) << log.Text().toStdString();
    failureArrives();
    const QStringList rows = SqlRows(
        checkOnServer(), QStringLiteral("select fehlercode, schnittstelle from ruvo_fehlerlog order by fehlernummer"));
    ASSERT_EQ(rows.size(), 4) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("21|COM-A"));
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("|COM-A")) && !rows[1].startsWith(QStringLiteral("21|"))) << rows[1].toStdString();
    EXPECT_EQ(rows[2], QStringLiteral("-3|10.0.0.9"));
    EXPECT_EQ(rows[3], QStringLiteral("21|COM-A"));
}

// Every row that waits is in the journal at once, also those beyond the
// bound in memory (and every row after them); once the server is back all
// of them are written in the order of the changes, and the journal goes.
TEST_F(FailureOutage, RowsBeyondTheMemoryBoundGoToTheJournalAndAreWrittenInOrder)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    TMarlunFehler::MaxWaiting = 4;
    PrivateFirebirdServer server;
    ASSERT_NO_FATAL_FAILURE(startOnServer(server));
    failureArrives();
    ASSERT_TRUE(server.Kill());
    for (int i = 0; i < 7; ++i)
        failureArrives();
    EXPECT_EQ(m->FailureLog().Waiting(), 7u);
    EXPECT_EQ(m->FailureLog().Dropped(), 0);
    EXPECT_EQ(journalLines().size(), 7);
    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return heard(QStringLiteral("220:0:0:0")); }, 30000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFile::exists(TMarlunFehler::JournalPath()));
    failureArrives();
    expectChangesLogged(checkOnServer());
}

// The journal goes (removed by hand, or its folder cleared) while rows
// wait in it and in memory: the copies in memory are the only ones left
// and are written once the server is back, none of them dropped.
TEST_F(FailureOutage, RowsWaitingInMemoryAreWrittenWhenTheirJournalIsGone)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    PrivateFirebirdServer server;
    ASSERT_NO_FATAL_FAILURE(startOnServer(server));
    failureArrives();
    ASSERT_TRUE(server.Kill());
    for (int i = 0; i < 3; ++i)
        failureArrives();
    ASSERT_EQ(m->FailureLog().Waiting(), 3u);
    ASSERT_EQ(journalLines().size(), 3);
    ASSERT_TRUE(QFile::remove(TMarlunFehler::JournalPath()));
    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    ASSERT_TRUE(WaitFor([&] { return heard(QStringLiteral("220:0:")); }, 30000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(m->FailureLog().Waiting(), 0u);
    failureArrives();
    expectChangesLogged(checkOnServer());
    EXPECT_FALSE(QFile::exists(TMarlunFehler::JournalPath()));
}

// The program ends while the server is away: every waiting row goes into
// the journal (owner-only), the next start writes them with their own
// times, and a start after that writes nothing again.
TEST_F(FailureOutage, AQuitDuringAnOutageKeepsTheRowsInTheJournalForTheNextStart)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    TMarlunFehler::MaxWaiting = 3;
    PrivateFirebirdServer server;
    ASSERT_NO_FATAL_FAILURE(startOnServer(server));
    ASSERT_NO_FATAL_FAILURE(quitDuringOutage(server, 6));
    EXPECT_EQ(journalLines().size(), 6);
    struct stat journal {};
    ASSERT_EQ(::stat(QFile::encodeName(TMarlunFehler::JournalPath()).constData(), &journal), 0);
    EXPECT_EQ(journal.st_mode & 0777, 0600u);

    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    LogMark log;
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(QFile::exists(TMarlunFehler::JournalPath()));
    EXPECT_TRUE(log.Has(QStringLiteral("6 Einträge aus dem Journal nachgetragen"))) << log.Text().toStdString();
    expectChangesLogged(checkOnServer());

    queue.reset();
    m.reset();
    datenmodul()->Close();
    ASSERT_NO_FATAL_FAILURE(start());
    expectChangesLogged(checkOnServer());
}

// A login while the database server is away has its own result, the
// database error, whatever the password: it is no wrong password and no
// "P" row is journalled for it. Once the server is back the login itself
// opens the lost connection again (the failure log's watch is kept out of
// the way) and succeeds; a wrong password is one again.
TEST_F(FailureOutage, ALoginWhileTheServerIsAwayIsADatabaseErrorNotAWrongPassword)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    TMarlunFehler::WatchMs = 3600000;
    PrivateFirebirdServer server;
    ASSERT_NO_FATAL_FAILURE(startOnServer(server));
    ASSERT_TRUE(server.Kill());
    for (const QString &password : {kAdminPassword, QStringLiteral("falsch")}) {
        SCOPED_TRACE(password.toStdString());
        EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, password, 1, v)), UserResult::DatabaseError);
        EXPECT_EQ(VAL(UserEntry, m->GetCurrentUserInformation(v)).userid, -1);
    }
    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, QStringLiteral("falsch"), 1, v)), -1);
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    // The start's login, then the two after the server came back.
    EXPECT_EQ(SqlRows(checkOnServer(), QStringLiteral("select event from ruvo_logins order by event")),
              (QStringList{QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("P")}));
}

// A journal with a line whose check sum fails and a last line cut short is
// renamed and named in the log; its good rows are written.
TEST_F(FailureOutage, ADamagedJournalIsKeptAsideAndItsGoodRowsWritten)
{
    if (!PrivateFirebirdServer::Available())
        GTEST_SKIP() << "firebird3.0-server is not installed";
    PrivateFirebirdServer server;
    ASSERT_NO_FATAL_FAILURE(startOnServer(server));
    ASSERT_NO_FATAL_FAILURE(quitDuringOutage(server, 5));
    QList<QByteArray> lines = journalLines();
    ASSERT_EQ(lines.size(), 5);
    // Change 3 (the second line) names another fan than its check sum;
    // change 6 (the last) is cut in the middle.
    lines[1].replace("\t5\t", "\t6\t");
    lines[4].truncate(lines[4].size() / 2);
    {
        QFile f(TMarlunFehler::JournalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.mid(0, 4).join('\n') + '\n' + lines[4]);
    }

    QString error;
    ASSERT_TRUE(server.Restart(&error)) << error.toStdString();
    LogMark log;
    ASSERT_NO_FATAL_FAILURE(start());
    const QStringList aside =
        QDir(data.path()).entryList({QStringLiteral("fehlerprotokoll.journal.beschaedigt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << QDir(data.path()).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(log.Has(QStringLiteral("Journal beschädigt, aufbewahrt als ") + data.path() + QLatin1Char('/') + aside[0]))
        << log.Text().toStdString();
    QFile kept(data.path() + QLatin1Char('/') + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), lines.mid(0, 4).join('\n') + '\n' + lines[4]);
    EXPECT_FALSE(QFile::exists(TMarlunFehler::JournalPath()));
    expectChangesLogged(checkOnServer(), {1, 2, 4, 5});
}

// A journal as a crash can leave it, rows of both formats: one whose insert
// was committed before the journal heard of it (its number holds it), one
// whose number went to no row, one whose number went to another row, one
// the journal knows is written, and rows of neither kind. The next start
// writes every row the log does not hold, once and in order, and no row
// twice.
TEST_F(FailureOutage, AJournalLeftByACrashIsWrittenOnceWhateverItsRowsReached)
{
    ASSERT_TRUE(QFile::copy(tdb.Path(), data.path() + QStringLiteral("/ventiq.fdb")));
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(data.path()));
    QString error;
    ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, data.path() + QStringLiteral("/ventiq.fdb"),
                                                      DatabaseTools::Credentials(), &error))
        << error.toStdString();
    QSqlDatabase check = QSqlDatabase::database(kCheck, false);
    ASSERT_TRUE(RunSql(check,
                       QStringLiteral("insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                                      "luefteradresse, quittierung, schnittstelle) values (1, 1, '2026-05-31', '10:00:01', 21, '5', '', 'COM-A')"),
                       {}, &error))
        << error.toStdString();
    check.close();
    auto line = [](const QByteArray &body) {
        return body + '\t' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(16) + '\n';
    };
    // Change n of fan 5 at 10:00:0n, failure or recovery as the changes of
    // the fixture.
    auto row = [&](const QByteArray &key, int n) {
        const QByteArray fields = "2026-05-31T10:00:0" + QByteArray::number(n) + ".000\t" + (n % 2 ? "21" : "40") + "\t5\t1\t\t1";
        return line(key.isEmpty() ? "R1\t" + fields : "R2\t" + key + '\t' + fields);
    };
    {
        QFile f(TMarlunFehler::JournalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(row("a1", 1) + line("P\ta1\t1") + row("b2", 2) + line("P\tb2\t7") + row("c3", 3) + line("P\tc3\t1") +
                row({}, 4) + row("e5", 5) + line("W\te5") + row("f6", 6));
    }
    LogMark log;
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(QFile::exists(TMarlunFehler::JournalPath()));
    EXPECT_TRUE(log.Has(QStringLiteral("4 Einträge aus dem Journal nachgetragen (1 schon vorher geschrieben)"))) << log.Text().toStdString();
    EXPECT_FALSE(log.Has(QStringLiteral("beschädigt"))) << log.Text().toStdString();
    ASSERT_TRUE(check.open());
    expectChangesLogged(check, {1, 2, 3, 4, 6});
}

// A damaged journal on a folder without space for its replacement stays
// where it is, and its good rows are written from it; once there is space
// the next start keeps it aside and writes no row twice.
TEST_F(FailureOutage, ADamagedJournalStaysInPlaceWhileItsReplacementCannotBeWritten)
{
    if (!ownMounts)
        GTEST_SKIP() << "no mount namespace of its own (needs root)";
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    const QByteArray where = QFile::encodeName(mountPoint.path());
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", 0, "size=1048576"), 0) << strerror(errno);
    const std::shared_ptr<void> unmount(nullptr, [&](void *) { ::umount2(where.constData(), MNT_DETACH); });
    // The database elsewhere: only the journal's folder is full.
    const QString db = data.path() + QStringLiteral("/ventiq.fdb");
    ASSERT_TRUE(QFile::copy(tdb.Path(), db));
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"), db));
    const std::shared_ptr<void> forget(nullptr, [](void *) {
        Settings::Remove(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"));
    });
    qputenv("VENTIQ_DATA_DIR", where);
    auto line = [](const QByteArray &body) {
        return body + '\t' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(16) + '\n';
    };
    auto row = [&](const QByteArray &key, int n) {
        const QByteArray fields = "2026-05-31T10:00:0" + QByteArray::number(n) + ".000\t" + (n % 2 ? "21" : "40") + "\t5\t1\t\t1";
        return line("R2\t" + key + '\t' + fields);
    };
    const QByteArray damaged = row("a1", 1) + row("b2", 2) + "R2\tc3\tbroken";
    {
        QFile f(TMarlunFehler::JournalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(damaged), damaged.size());
    }
    const QString fillerPath = mountPoint.path() + QStringLiteral("/filler");
    {
        QFile filler(fillerPath);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QStringList asideFilter{QStringLiteral("fehlerprotokoll.journal.beschaedigt-*")};
    LogMark log;
    ASSERT_NO_FATAL_FAILURE(start());
    QString error;
    ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, db, DatabaseTools::Credentials(), &error)) << error.toStdString();
    QSqlDatabase check = QSqlDatabase::database(kCheck, false);
    expectChangesLogged(check, {1, 2});
    ASSERT_TRUE(QFile::exists(TMarlunFehler::JournalPath()));
    {
        // As it was, with at most lines appended for its rows.
        QFile journal(TMarlunFehler::JournalPath());
        ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
        const QByteArray now = journal.readAll();
        EXPECT_TRUE(now.startsWith(damaged)) << now.toStdString();
    }
    EXPECT_EQ(QDir(mountPoint.path()).entryList(asideFilter, QDir::Files), QStringList{});
    EXPECT_FALSE(log.Has(QStringLiteral("aufbewahrt"))) << log.Text().toStdString();
    EXPECT_EQ(log.Text().count(QStringLiteral("bleibt, wie es ist")), 1) << log.Text().toStdString();

    check.close();
    queue.reset();
    m.reset();
    datenmodul()->Close();
    ASSERT_TRUE(QFile::remove(fillerPath));
    ASSERT_NO_FATAL_FAILURE(start());
    const QStringList aside = QDir(mountPoint.path()).entryList(asideFilter, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << QDir(mountPoint.path()).entryList().join(QLatin1Char(' ')).toStdString();
    QFile kept(mountPoint.path() + QLatin1Char('/') + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith(damaged));
    EXPECT_FALSE(QFile::exists(TMarlunFehler::JournalPath()));
    ASSERT_TRUE(check.open());
    expectChangesLogged(check, {1, 2});
}

// The data folder may be writable by the group: a link put in the place of
// the journal or of its replacement is never written through, and the files
// the links name stay as they were. A replacement's link is replaced by a
// file of its own and the rows are written; a journal that is a link cannot
// take a row's number before its commit, so its rows wait and the operator
// is told.
TEST_F(FailureOutage, LinksInThePlaceOfTheJournalFilesAreNotWrittenThrough)
{
    auto line = [](const QByteArray &body) {
        return body + '\t' + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(16) + '\n';
    };
    auto row = [&](const QByteArray &key, int n) {
        const QByteArray fields = "2026-05-31T10:00:0" + QByteArray::number(n) + ".000\t" + (n % 2 ? "21" : "40") + "\t5\t1\t\t1";
        return line("R2\t" + key + '\t' + fields);
    };
    const QByteArray journal = row("a1", 1) + row("b2", 2);
    const QByteArray damaged = journal + "R2\tc3\tbroken\n";
    const struct
    {
        const char *name;
        // The journal a link to a file with these bytes (else a file).
        bool journalLinked;
        QByteArray bytes;
        // The replacement's name a link to a file of its own.
        bool replacementLinked;
        // Whether the rows are written: not while the journal, a link, cannot
        // take the number of a row before its commit (the operator is told).
        bool written;
    } cases[] = {
        {"journal a link", true, journal, false, false},
        {"replacement a link", false, damaged, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString db = folder.path() + QStringLiteral("/ventiq.fdb");
        ASSERT_TRUE(QFile::copy(tdb.Path(), db));
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(folder.path()));
        const QString target = folder.path() + QStringLiteral("/elsewhere");
        const QString other = folder.path() + QStringLiteral("/other");
        const QByteArray otherBytes = "not a journal\n";
        auto put = [](const QString &path, const QByteArray &bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        ASSERT_TRUE(put(c.journalLinked ? target : TMarlunFehler::JournalPath(), c.bytes));
        if (c.journalLinked) {
            ASSERT_TRUE(QFile::link(target, TMarlunFehler::JournalPath()));
        }
        ASSERT_TRUE(put(other, otherBytes));
        if (c.replacementLinked) {
            ASSERT_TRUE(QFile::link(other, TMarlunFehler::JournalPath() + QStringLiteral(".neu")));
        }
        LogMark log;
        ASSERT_NO_FATAL_FAILURE(start());
        auto bytesOf = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
        };
        if (c.journalLinked) {
            EXPECT_EQ(bytesOf(target).toStdString(), c.bytes.toStdString());
        }
        EXPECT_EQ(bytesOf(other).toStdString(), otherBytes.toStdString());
        QString error;
        ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, db, DatabaseTools::Credentials(), &error))
            << error.toStdString();
        if (c.written) {
            EXPECT_FALSE(QFileInfo::exists(TMarlunFehler::JournalPath()));
            expectChangesLogged(QSqlDatabase::database(kCheck, false), {1, 2});
        } else {
            EXPECT_TRUE(QFileInfo(TMarlunFehler::JournalPath()).isSymLink());
            EXPECT_TRUE(heard(QStringLiteral("220:4:2:0"))) << sink.Heard.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(log.Has(QStringLiteral("Fehlerprotokoll kann nicht geschrieben werden: das Journal ")))
                << log.Text().toStdString();
            EXPECT_EQ(m->FailureLog().Waiting(), 2u);
            EXPECT_EQ(SqlRows(QSqlDatabase::database(kCheck, false), QStringLiteral("select count(*) from ruvo_fehlerlog")),
                      QStringList(QStringLiteral("0")));
        }
        QSqlDatabase::database(kCheck, false).close();
        queue.reset();
        m.reset();
        datenmodul()->Close();
    }
}

// Another computer on the same database holds an uncommitted row at the
// number the journal's first row is about to take, and commits it while that
// row's insert waits on it. The row is written at the next number, not
// refused and dropped; a row the database does refuse is logged with its
// values and counted apart from those written.
TEST_F(FailureOutage, AJournalRowWhoseNumberAnotherWriterTakesIsWrittenAtTheNextNumber)
{
    const QString db = data.path() + QStringLiteral("/ventiq.fdb");
    ASSERT_TRUE(QFile::copy(tdb.Path(), db));
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(data.path()));
    {
        QFile f(TMarlunFehler::JournalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The third row's fan address is longer than its column.
        f.write(journalRow("a1", 1) + journalRow("b2", 2) + journalRow("c3", 3, QByteArray(80, '7')));
    }
    std::atomic<bool> holding{false};
    std::atomic<bool> sawInsertWait{false};
    QString otherError;
    std::thread other([&] {
        const QString name = QStringLiteral("other-writer");
        const QString watchName = QStringLiteral("other-watch");
        [&] {
            if (!DatabaseTools::OpenFirebirdConnection(name, db, DatabaseTools::Credentials(), &otherError) ||
                !DatabaseTools::OpenFirebirdConnection(watchName, db, DatabaseTools::Credentials(), &otherError))
                return;
            QSqlDatabase c = QSqlDatabase::database(name, false);
            QSqlDatabase watch = QSqlDatabase::database(watchName, false);
            QSqlQuery own(c);
            if (!own.exec(QStringLiteral("select current_connection from rdb$database")) || !own.next()) {
                otherError = own.lastError().text();
                return;
            }
            const qint64 ownAttachment = own.value(0).toLongLong();
            own.finish();
            c.transaction();
            QSqlQuery q(c);
            if (!q.exec(QStringLiteral("insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                                       "luefteradresse, quittierung, schnittstelle) values (1, 1, '2026-05-31', '11:00:00', 99, '7', '', 'COM-A')"))) {
                otherError = q.lastError().text();
                return;
            }
            holding = true;
            // The failure log's insert is running (it waits on this row):
            // each look is a transaction of its own, which sees the engine
            // as it is now.
            for (const QDeadlineTimer bound(60000); !sawInsertWait && !bound.hasExpired();) {
                QSqlQuery look(watch);
                if (look.exec(QStringLiteral("select count(*) from mon$statements where mon$state = 1 "
                                             "and mon$attachment_id <> current_connection and mon$attachment_id <> ? "
                                             "and mon$sql_text containing 'insert into' and mon$sql_text containing 'ruvo_fehlerlog'")
                                  .replace(QLatin1Char('?'), QString::number(ownAttachment))) &&
                    look.next() && look.value(0).toInt() > 0)
                    sawInsertWait = true;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            c.commit();
        }();
        holding = true;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::database(watchName, false).close();
        QSqlDatabase::removeDatabase(name);
        QSqlDatabase::removeDatabase(watchName);
    });
    // The other writer holds its row (or has given up with its error).
    for (const QDeadlineTimer bound(60000); !holding && !bound.hasExpired();)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!holding) {
        other.join(); // its connection attempt ends by the engine's own time-out
        FAIL() << "the other writer held no row within 60 s: " << otherError.toStdString();
    }
    LogMark log;
    ASSERT_NO_FATAL_FAILURE(start());
    other.join();
    ASSERT_TRUE(otherError.isEmpty()) << otherError.toStdString();
    ASSERT_TRUE(sawInsertWait);
    QString error;
    ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, db, DatabaseTools::Credentials(), &error)) << error.toStdString();
    EXPECT_EQ(SqlRows(QSqlDatabase::database(kCheck, false),
                      QStringLiteral("select fehlernummer, fehlercode, zeit from ruvo_fehlerlog order by fehlernummer")),
              QStringList({QStringLiteral("1|99|11:00:00.000"), QStringLiteral("2|21|10:00:01.000"),
                           QStringLiteral("3|40|10:00:02.000")}));
    EXPECT_FALSE(QFile::exists(TMarlunFehler::JournalPath()));
    EXPECT_TRUE(log.Has(QStringLiteral("Fehlerprotokoll: 2 Einträge aus dem Journal nachgetragen"))) << log.Text().toStdString();
    EXPECT_TRUE(log.Has(QStringLiteral("Fehlerprotokoll: Eintrag abgewiesen (Zeit 2026-05-31T10:00:03.000, Fehlercode 21, Lüfter ") +
                        QString(80, QLatin1Char('7')) + QStringLiteral(", Schnittstelle 1, Konfiguration 1): ")))
        << log.Text().toStdString();
    EXPECT_TRUE(log.Has(QStringLiteral("Fehlerprotokoll: 1 Einträge des Journals abgewiesen, nicht geschrieben")))
        << log.Text().toStdString();
}

// The data folder cannot be written while the database can: a journal row
// whose number cannot go into the journal before its commit would be
// written again at the next start. Nothing is committed, the operator hears
// why, and once the folder can be written the rows are written once.
TEST_F(FailureOutage, JournalRowsWaitUncommittedWhileTheJournalCannotTakeTheirNumber)
{
    if (!ownMounts)
        GTEST_SKIP() << "no mount namespace of its own (needs root)";
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    const QByteArray where = QFile::encodeName(mountPoint.path());
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", 0, "size=1048576"), 0) << strerror(errno);
    const std::shared_ptr<void> unmount(nullptr, [&](void *) { ::umount2(where.constData(), MNT_DETACH); });
    // The database lies elsewhere, named by the setting.
    const QString db = data.path() + QStringLiteral("/ventiq.fdb");
    const QString dbSetting = QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad");
    ASSERT_TRUE(QFile::copy(tdb.Path(), db));
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, dbSetting, db));
    const std::shared_ptr<void> forget(nullptr, [&](void *) { Settings::Remove(Settings::Scope::System, dbSetting); });
    qputenv("VENTIQ_DATA_DIR", where);
    const QByteArray journal = journalRow("a1", 1) + journalRow("b2", 2);
    {
        QFile f(TMarlunFehler::JournalPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(journal);
    }
    ASSERT_EQ(::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << strerror(errno);
    LogMark log;
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(heard(QStringLiteral("220:4:2:0"))) << sink.Heard.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(log.Has(QStringLiteral("Fehlerprotokoll kann nicht geschrieben werden: das Journal ") +
                        TMarlunFehler::JournalPath() + QStringLiteral(" nimmt die Nummer eines Eintrags nicht auf")))
        << log.Text().toStdString();
    EXPECT_EQ(m->FailureLog().Waiting(), 2u);
    QString error;
    ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, db, DatabaseTools::Credentials(), &error)) << error.toStdString();
    EXPECT_EQ(SqlRows(QSqlDatabase::database(kCheck, false), QStringLiteral("select count(*) from ruvo_fehlerlog")),
              QStringList(QStringLiteral("0")));
    QSqlDatabase::database(kCheck, false).close();
    {
        QFile f(TMarlunFehler::JournalPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), journal);
    }

    queue.reset();
    m.reset();
    datenmodul()->Close();
    ASSERT_EQ(::mount(nullptr, where.constData(), nullptr, MS_REMOUNT, nullptr), 0) << strerror(errno);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(QFile::exists(TMarlunFehler::JournalPath()));
    ASSERT_TRUE(QSqlDatabase::database(kCheck, false).open());
    expectChangesLogged(QSqlDatabase::database(kCheck, false), {1, 2});
}

TEST_F(FailureOutage, FullDiskKeepsTheRowsUntilThereIsSpace)
{
    if (!ownMounts)
        GTEST_SKIP() << "no mount namespace of its own (needs root)";
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    const QByteArray where = QFile::encodeName(mountPoint.path());
    const qint64 size = QFileInfo(tdb.Path()).size() + 4 * 1024 * 1024;
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", 0, QByteArray("size=" + QByteArray::number(size)).constData()), 0)
        << strerror(errno);
    const std::shared_ptr<void> unmount(nullptr, [&](void *) { ::umount2(where.constData(), MNT_DETACH); });
    const QString folder = mountPoint.path();
    ASSERT_TRUE(QFile::copy(tdb.Path(), folder + QStringLiteral("/ventiq.fdb")));
    qputenv("VENTIQ_DATA_DIR", where);
    ASSERT_NO_FATAL_FAILURE(start());
    failureArrives();

    // Fill the disk, then changes go on until the file must grow.
    const QString fillerPath = folder + QStringLiteral("/filler");
    {
        QFile filler(fillerPath);
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray small(512, 'x');
        while (filler.write(small) == small.size() && filler.flush()) {
        }
    }
    while (!heard(QStringLiteral("220:")) && sent < 20000)
        failureArrives();
    ASSERT_TRUE(heard(QStringLiteral("220:2:"))) << sink.Heard.join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < 5; ++i)
        failureArrives();
    EXPECT_GE(m->FailureLog().Waiting(), 6u);

    // Space again: the rows that waited are written without a new one.
    ASSERT_TRUE(QFile::remove(fillerPath));
    ASSERT_TRUE(WaitFor([&] { return heard(QStringLiteral("220:0:0:0")); }, 30000))
        << sink.Heard.join(QLatin1Char(' ')).toStdString();
    failureArrives();
    QString error;
    ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(kCheck, folder + QStringLiteral("/ventiq.fdb"),
                                                      DatabaseTools::Credentials(), &error))
        << error.toStdString();
    expectChangesLogged(QSqlDatabase::database(kCheck, false));
}

} // namespace

int main(int argc, char **argv)
{
    // The process starts itself once more with a log file of its own and
    // without /L: the lines of the failure log's state must be written with
    // logging off.
    if (qEnvironmentVariableIsEmpty("VENTIQ_OUTAGE_LOG")) {
        char folder[] = "/tmp/outage-log-XXXXXX";
        if (!::mkdtemp(folder))
            return 127;
        const std::string file = std::string(folder) + "/log.txt";
        setenv("VENTIQ_OUTAGE_LOG", file.c_str(), 1);
        setenv("VENTIQ_OUTAGE_LOG_FOLDER", folder, 1);
        QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
        return ExecSelfWith(argc, argv, {"/LF" + file});
    }
    // A mount namespace of its own, made while the process has one thread;
    // its mounts are private, so that the small filesystem of the test is
    // seen by nobody else and goes with the process.
    ownMounts = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    const int rc = RunApiTests(argc, argv);
    // Only the folder made above goes: a log named from outside may be in a
    // folder that holds other files.
    if (const QString folder = qEnvironmentVariable("VENTIQ_OUTAGE_LOG_FOLDER");
        !folder.isEmpty() && QFileInfo(LogMark::path()).path() == folder)
        QDir(folder).removeRecursively();
    return rc;
}
