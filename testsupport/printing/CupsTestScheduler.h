#pragma once
// A private CUPS scheduler for a test: cupsd in the foreground with its own
// configuration, spool and state in a temporary folder, listening only on a
// local socket there. Start() points this process at it (CUPS_SERVER, and
// HOME so that no personal lpoptions choose a default); call it before the
// first use of the print support in the process.
//
// Queues are raw and send with the socket backend to a listener of the test
// on loopback, which receives exactly the document (a PDF from Qt).

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

class CupsTestScheduler
{
public:
    CupsTestScheduler();
    ~CupsTestScheduler();
    CupsTestScheduler(const CupsTestScheduler &) = delete;
    CupsTestScheduler &operator=(const CupsTestScheduler &) = delete;

    // Empty when cupsd and lpadmin are installed, else why not (for GTEST_SKIP).
    static QString Unavailable();

    bool Start();
    QString Error() const { return FError; }
    QString Socket() const;

    // A raw queue that sends to 127.0.0.1:port; optionally the default.
    bool AddQueue(const QString &name, int port, bool makeDefault);
    bool RemoveQueue(const QString &name);

private:
    bool lpadmin(const QStringList &args);
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<QProcess> FProcess;
    QString FError;
};

// Receives what printer queues send: one document per connection.
class PrintListener
{
public:
    PrintListener();
    int Port() const { return int(FServer.serverPort()); }
    // Waits (bounded, dispatching events) until count documents have arrived.
    QList<QByteArray> Documents(int count, int timeoutMs = 60000);

private:
    QTcpServer FServer;
    QList<QByteArray> FDone;
    int FOpen = 0;
};
