/*
 * Runs a Firebird server process of the test's own out of a temporary folder. Start builds the
 * root folder, configuration and security database, then hands over to launch, which Restart
 * shares. Port, password and process environment stay in the members, so Restart needs an earlier
 * Start, and the bind address counts only if set before it. Kill ends the process at once, while
 * the destructor first lets it shut down by itself.
 */
#include "testsupport/database/PrivateFirebirdServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

namespace {

const QString kServer = QStringLiteral("/usr/sbin/firebird");
const QString kSystemRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");

// A free port below the kernel's range for ports picked at random (32768
// and up): the server binds it seconds later, and meanwhile no socket of this
// machine that asks for any free port can be given it.
int freePort()
{
    // The upper bound is exclusive, so ports run from 20000 to 31999. Listening proves the port
    // free, and the socket closes on leaving the scope so that the server can bind it. After 100
    // taken ports the result is -1, which Start refuses.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = QRandomGenerator::global()->bounded(20000, 32000);
        QTcpServer s;
        if (s.listen(QHostAddress::LocalHost, quint16(port)))
            return port;
    }
    return -1;
}

} // namespace

bool PrivateFirebirdServer::Available()
{
    // Looks only for the server program; a lacking db_probe shows later, as a failure of Start.
    return QFileInfo::exists(kServer);
}

bool PrivateFirebirdServer::Start(QString *error)
{
    // Writes through error unchecked, so callers must pass a valid string.
    auto fail = [&](const QString &m) {
        *error = m;
        return false;
    };
    if (!FDir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString root = FDir.path() + QStringLiteral("/root");
    const QString lock = FDir.path() + QStringLiteral("/lock");
    QDir().mkpath(root);
    QDir().mkpath(lock);
    // The engine finds these parts under the root named by FIREBIRD. Linking them one by one
    // leaves room there for a firebird.conf that differs from the system's.
    for (const char *part : {"plugins", "intl", "lib", "firebird.msg", "plugins.conf"})
        QFile::link(kSystemRoot + QLatin1Char('/') + QLatin1String(part), root + QLatin1Char('/') + QLatin1String(part));
    FSecurity = FDir.path() + QStringLiteral("/security3.fdb");
    FPort = freePort();
    QFile conf(root + QStringLiteral("/firebird.conf"));
    if (FPort <= 0 || !conf.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("no port or no configuration"));
    // The placeholders are filled by number, not by position: the port is %1, then the
    // two-argument call puts FSecurity into %2 and FBindAddress into %3, although %3 stands
    // earlier in the text.
    conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = %3\nSecurityDatabase = %2\n"
                              "ServerMode = Super\n")
                   .arg(FPort)
                   .arg(FSecurity, FBindAddress)
                   .toUtf8());
    // Closing writes the buffered text out before the helper and the server read the file.
    conf.close();
    // The first 20 of 32 hex digits: no quote can occur that would end the password early in the
    // SQL statement below.
    FPassword = QUuid::createUuid().toString(QUuid::Id128).left(20);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
    // A security database of its own: created empty through the embedded
    // engine, its SYSDBA made with the generated password (which goes in
    // through standard input, never an argument).
    const QString probe = qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/db_probe");
    QProcess create;
    create.setProcessEnvironment(env);
    create.start(probe, {QStringLiteral("--create"), FSecurity});
    if (!create.waitForFinished(60000) || create.exitCode() != 0)
        return fail(QStringLiteral("security database not created: ") + QString::fromUtf8(create.readAllStandardError()));
    QProcess setPw;
    setPw.setProcessEnvironment(env);
    setPw.start(probe, {FSecurity, QStringLiteral("-")});
    setPw.write(QStringLiteral("create or alter user SYSDBA password '%1' using plugin Srp\n").arg(FPassword).toUtf8());
    // Ends the helper's input, so that it does not wait for further statements.
    setPw.closeWriteChannel();
    if (!setPw.waitForFinished(60000) || setPw.exitCode() != 0)
        return fail(QStringLiteral("SYSDBA password not set: ") + QString::fromUtf8(setPw.readAllStandardError()));

    // The environment stays with FProcess, so a later Restart uses the same root and lock folder.
    // Merged channels let launch report both output streams with one read.
    FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    return launch(error);
}

bool PrivateFirebirdServer::Restart(QString *error)
{
    if (FPort <= 0) {
        *error = QStringLiteral("never started");
        return false;
    }
    // A server still running counts as success and is not started a second time.
    if (FProcess.state() != QProcess::NotRunning)
        return true;
    return launch(error);
}

bool PrivateFirebirdServer::launch(QString *error)
{
    auto fail = [&](const QString &m) {
        *error = m;
        return false;
    };
    // No arguments are needed: port, address and security database come from the firebird.conf
    // below FIREBIRD.
    FProcess.start(kServer, {});
    if (!FProcess.waitForStarted(30000))
        return fail(QStringLiteral("server did not start"));
    // Bounded wait for the server's port (a connection attempt is the event awaited).
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, FPort);
        if (s.waitForConnected(1000))
            return true;
        if (FProcess.state() == QProcess::NotRunning)
            return fail(QStringLiteral("server ended: ") + QString::fromUtf8(FProcess.readAll()));
        QThread::msleep(100);
    }
    return fail(QStringLiteral("server does not listen"));
}

bool PrivateFirebirdServer::Kill()
{
    if (FProcess.state() == QProcess::NotRunning)
        return true;
    FProcess.kill();
    // Waiting also brings the state to NotRunning, without which a following Restart would return
    // without starting anything.
    return FProcess.waitForFinished(30000);
}

PrivateFirebirdServer::~PrivateFirebirdServer()
{
    // Runs before the members are destroyed, so the server is given time to end before FDir
    // removes the files it works on.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(20000)) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
        }
    }
}

QString PrivateFirebirdServer::Text(const QString &file) const
{
    return TextForPath(FDir.path() + QLatin1Char('/') + file);
}

QString PrivateFirebirdServer::TextForPath(const QString &path) const
{
    // Uses the loopback address whatever the bind address is. The path is filled in last, so a
    // percent sign in it is not taken for a placeholder.
    return QStringLiteral("127.0.0.1/%1:%2").arg(FPort).arg(path);
}
