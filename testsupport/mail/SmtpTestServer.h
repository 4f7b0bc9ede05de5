#pragma once
// An SMTP server for a test: smtp_test_server.py (aiosmtpd) on 127.0.0.1
// with a port of its own, in a process that ends with the object. Every
// line the server prints (connections, AUTH attempts, refused senders,
// accepted mails) is kept as a JSON object.
//
//   SmtpTestServer s;
//   ASSERT_TRUE(s.Start({"--cert-dir", dir, "--auth", "u:p"})) << s.Error();
//   ... send to 127.0.0.1:s.Port() ...
//   QList<QJsonObject> mails = s.Mails(1);   // waits for one mail (bounded)

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class SmtpTestServer
{
public:
    SmtpTestServer();
    ~SmtpTestServer();

    SmtpTestServer(const SmtpTestServer &) = delete;
    SmtpTestServer &operator=(const SmtpTestServer &) = delete;

    // Empty when the server can run here, else why not (for GTEST_SKIP).
    static QString Unavailable();
    // The stand-in for nmcli.
    static QString FakeNmcli();

    // Starts the server with the script's options and waits for it to listen.
    bool Start(const QStringList &options);
    QString Error() const { return FError; }
    int Port() const { return FPort; }
    QString CertFile() const { return FCert; }

    // Everything printed so far (after reading what is waiting).
    QList<QJsonObject> Lines();
    // The accepted mails ("mail" objects); waits until at least count have
    // arrived or timeoutMs has passed.
    QList<QJsonObject> Mails(int count = 0, int timeoutMs = 60000);
    // Waits until count lines with this key have arrived; false after
    // timeoutMs.
    bool WaitFor(const QString &key, int timeoutMs = 60000, int count = 1);
    // The lines with this key so far.
    int Count(const QString &key);
    // Sends a line to the running server ("refuse ADDR", "accept") and waits
    // for its acknowledgement.
    bool Command(const QString &line);

private:
    void readLines();

    std::unique_ptr<QProcess> FProcess;
    QByteArray FPending;
    QList<QJsonObject> FLines;
    QString FError;
    QString FCert;
    int FPort = 0;
};
