/*
 * Runs a Python SMTP script as a child process and turns each line of its standard output that is
 * a JSON object into an entry of one growing list. Start has to succeed first; Mails, Count,
 * WaitFor and Command then work on that list, which is never cleared, so their numbers cover the
 * object's whole life. No event loop is needed, but output is taken in only while one of these
 * calls pumps the process.
 */
#include "testsupport/mail/SmtpTestServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>

SmtpTestServer::SmtpTestServer() = default;

SmtpTestServer::~SmtpTestServer()
{
    // Kills instead of asking the script to end, then waits up to 10 s so that the process is gone
    // before its QProcess is destroyed.
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        FProcess->kill();
        FProcess->waitForFinished(10000);
    }
}

QString SmtpTestServer::Unavailable()
{
    const QString python = QStringLiteral(VENTIQ_SMTP_PYTHON);
    if (python.isEmpty())
        return QStringLiteral("no Python 3 with aiosmtpd was found when the build was configured (package python3-aiosmtpd)");
    if (!QFileInfo(python).isExecutable())
        return python + QStringLiteral(" is gone");
    return QString();
}

QString SmtpTestServer::FakeNmcli() { return QStringLiteral(VENTIQ_FAKE_NMCLI); }

bool SmtpTestServer::Start(const QStringList &options)
{
    FError = Unavailable();
    if (!FError.isEmpty())
        return false;
    FProcess = std::make_unique<QProcess>();
    FProcess->setProcessChannelMode(QProcess::SeparateChannels);
    FProcess->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    FProcess->start(QStringLiteral(VENTIQ_SMTP_PYTHON), QStringList{QStringLiteral(VENTIQ_SMTP_SCRIPT)} + options);
    if (!FProcess->waitForStarted(30000)) {
        FError = FProcess->errorString();
        return false;
    }
    // A started process does not listen yet; the port is known only once the line with the key
    // "ready" has arrived.
    if (!WaitFor(QStringLiteral("ready"), 60000)) {
        FError = QStringLiteral("the server did not start: ") + QString::fromUtf8(FProcess->readAllStandardError());
        return false;
    }
    for (const QJsonObject &o : FLines)
        if (o.contains(QStringLiteral("ready"))) {
            FPort = o.value(QStringLiteral("ready")).toInt();
            FCert = o.value(QStringLiteral("cert")).toString();
        }
    return FPort > 0;
}

void SmtpTestServer::readLines()
{
    if (!FProcess)
        return;
    FPending += FProcess->readAllStandardOutput();
    qsizetype end;
    // A read can end in the middle of a line, so the rest stays in FPending until its newline
    // comes: of "{"mail":{}}\n{"re" the first object is stored and "{"re" waits. Lines that are
    // not a JSON object are dropped.
    while ((end = FPending.indexOf('\n')) >= 0) {
        const QByteArray line = FPending.left(end);
        FPending.remove(0, end + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            FLines << doc.object();
    }
}

QList<QJsonObject> SmtpTestServer::Lines()
{
    if (FProcess)
        FProcess->waitForReadyRead(0);
    readLines();
    return FLines;
}

QList<QJsonObject> SmtpTestServer::Mails(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QList<QJsonObject> mails;
    for (;;) {
        if (FProcess)
            FProcess->waitForReadyRead(0);
        readLines();
        mails.clear();
        for (const QJsonObject &o : FLines)
            if (o.contains(QStringLiteral("mail")))
                mails << o.value(QStringLiteral("mail")).toObject();
        // Checked after reading, so mails already in hand are returned even when time is up or the
        // process has ended. The list may then be shorter than count, and with count 0 the call
        // returns at once.
        if (mails.size() >= count || deadline.hasExpired() || !FProcess ||
            FProcess->state() == QProcess::NotRunning)
            return mails;
        // The floor of 1 matters because waitForReadyRead takes -1 as no timeout at all, and a
        // deadline that never expires reports -1.
        FProcess->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

int SmtpTestServer::Count(const QString &key)
{
    int n = 0;
    for (const QJsonObject &o : Lines())
        if (o.contains(key))
            ++n;
    return n;
}

bool SmtpTestServer::Command(const QString &line)
{
    if (!FProcess || FProcess->state() != QProcess::Running)
        return false;
    // Counted before the write, so that an older acknowledgement is not taken for this one: with
    // two "mode" lines present, the call waits for a third.
    const int before = Count(QStringLiteral("mode"));
    FProcess->write(line.toUtf8() + '\n');
    if (!FProcess->waitForBytesWritten(30000))
        return false;
    return WaitFor(QStringLiteral("mode"), 30000, before + 1);
}

// Counts matching lines from the very start, not just new ones, so waiting for a further line
// means passing the number already seen plus one.
bool SmtpTestServer::WaitFor(const QString &key, int timeoutMs, int count)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (FProcess)
            FProcess->waitForReadyRead(0);
        readLines();
        int found = 0;
        for (const QJsonObject &o : FLines)
            if (o.contains(key))
                ++found;
        if (found >= count)
            return true;
        if (deadline.hasExpired() || !FProcess || FProcess->state() == QProcess::NotRunning)
            return false;
        FProcess->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}
