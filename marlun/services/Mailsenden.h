#pragma once
// Sending mails from a thread of their own.
//
// A mail is offered to its servers in their order until one accepts it; a
// server with connection type 1 (dial-up) is reached after bringing its
// NetworkManager profile up, which is taken down afterwards. SMTP goes
// through libcurl, one connection per server attempt: EHLO, STARTTLS or
// implicit TLS (port 465), AUTH with the mechanism the server offers, MAIL,
// RCPT, DATA, QUIT.
//
// Credentials never travel in the clear: a server with a user name is spoken
// to with TLS only (STARTTLS or implicit TLS), unless the system-scope
// setting "MailPlainAuthServers" names it (a warning is logged each time);
// without a user name STARTTLS is used when the server offers it.
// Certificates and host names are checked against the system's store and
// the CA file that the system-scope setting "MailCaFile" names, if any.
//
// One mail thread serves the mails in the order they were started: a mail
// started while another is being sent waits in a bounded queue. Each mail
// carries its own copy of servers, receivers and sender (TMailJob), taken
// when it is started.
//
// A mail started with Retry (failure mails and batched reports) is not given
// up when no server takes it: it keeps its place at the head of the queue and
// is offered again after a pause that grows from RetryFirstMs, doubling up to
// RetryMaxMs; the mails behind it wait, so they still go out in order. Each
// failed round is logged as a warning. It ends when a server takes the mail
// or when the mail thread is shut down. When the queue is full, a mail with
// Retry is appended to the newest waiting mail with the same servers,
// receivers and sender instead of being dropped; that mail keeps at most
// FoldBound appended mails, the oldest one giving way (logged).

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

struct TMailServerEntry
{
    QString ServerName;
    int32_t ServerPort = 0;
    QString ServerUser;
    QString ServerPasswort; // plain text
    int32_t ConnectionType = 0;
    QString Connection; // NetworkManager profile of a dial-up server
    QString ConnectionPassword;
};

struct tMailSenderEntry
{
    QString firma;
    QString e_mail;
    QString telefon;
};

// One mail with everything it needs until it is sent.
struct TMailJob
{
    QVector<TMailServerEntry> Servers;
    QString Subject;
    QStringList Body; // one line per entry
    // Receiver texts: each address followed by ";".
    QString MailToList;
    QString MailCcList;
    QString MailBccList;
    tMailSenderEntry MailSender;
    // Offered again after a pause while no server takes it (only for mails
    // started with SendMailAsync).
    bool Retry = false;
    // Run in the mail thread when the mail is done: the name of the server
    // that took it, empty when none did. A mail with Retry hears empty once,
    // after its first failed round, and the server's name when one takes it
    // later.
    std::function<void(const QString &serverUsed)> Done;
};

// The connection type that asks for a dial-up first.
inline constexpr int32_t MailDialUpConnectionType = 1;

// System-scope settings of the mail unit.
inline constexpr const char *MailCaFileSetting = "MailCaFile";
inline constexpr const char *MailNmcliSetting = "MailNmcliProgram";
inline constexpr const char *MailPlainAuthSetting = "MailPlainAuthServers";

// Time limits of the mail thread; tests shorten them.
struct TMailLimits
{
    int ConnectMs = 30000;   // TCP connect of one server attempt
    int AttemptMs = 300000;  // one whole server attempt
    int DialUpMs = 120000;   // bringing a dial-up profile up
    int HangUpMs = 5000;     // taking it down
    int QueueBound = 200;    // mails waiting behind the running one
    int RetryFirstMs = 60000;   // pause after the first failed round of a mail with Retry
    int RetryMaxMs = 1800000;   // the longest pause; it doubles up to this
    int FoldBound = 50;         // mails appended to one waiting mail when the queue is full
    int FinishMs = 15000;       // the longest wait of FinishMailSending
};
TMailLimits &MailLimits();

// A mail thread has been started and has not ended (mails still queued
// count as in progress, also while they wait for their next round).
bool MailInProgress();
// A mail is being offered to its servers right now (not only waiting for
// its next round).
bool MailBeingSent();
// Result of the last SMTP attempt: 0 none, the server's reply code, or
// libcurl's error code when the server gave none; -1 an exception.
int32_t LastSmtpError();

// Starts the mail (or queues it behind the running one) and returns at once.
// Without servers nothing is sent.
void SendMailAsync(TMailJob job);
// Sends the mail and waits for its end: the name of the server that took it,
// or empty (also without servers, and at once while another mail is being
// sent). While the thread only waits for the next round of a mail with
// Retry, this mail goes first; when a server takes it, the waiting mail is
// offered again at once.
QString SendMailSync(TMailJob job);
// Ends the running server attempt as failed; the next server is tried.
void CancelMail();

// Appends the seven header lines of every mail to the body.
void AddMailHeader(QStringList &Body, const QString &PersonName, const QString &ConfigurationName,
                   const tMailSenderEntry &Sender);

// The dial-up profiles that NetworkManager knows (mobile broadband, PPPoE,
// Bluetooth dial-up); empty without nmcli.
QStringList MailDialUpProfiles();

// Offers every queued mail, also one waiting for its next round, at once,
// and waits until the queue is empty, at most FinishMs. Run while everything
// is still there at the end of a session (the release of an API object,
// the unload of the library while the program runs), so that mails queued
// last are not left to the shutdown below. A mail with Retry that no server
// takes stays queued for its next round.
void FinishMailSending();

// Ends the mail thread: the running attempt is cancelled, a pause before the
// next round ends at once, queued mails (also those waiting for their next
// round) are dropped with a log line. Also run when the library unloads.
void ShutdownMailSending();

// Message building, exposed for tests.
namespace mailtext
{
// Refuses empty texts and texts with a line break or another control
// character.
bool IsSafeAddress(const QString &address);
// The addresses of a ";"-separated text, trimmed, empty parts dropped.
QStringList SplitAddresses(const QString &list);
// Quoted-printable body with CRLF line ends.
QByteArray QuotedPrintable(const QString &text);
// The body as it goes on the wire and its Content-Transfer-Encoding: the
// lines whole with CRLF ends ("7bit" for ASCII, "8bit" for other UTF-8),
// so that a reader shows every row of a report as one line; quoted-printable
// only for a line longer than SMTP carries (998 octets) or one with a
// control character.
QByteArray PlainBody(const QString &text, QByteArray &encoding);
// A header value: ASCII as it is, else RFC 2047 encoded words; line breaks
// become blanks.
QByteArray EncodeHeader(const QString &value);
} // namespace mailtext
