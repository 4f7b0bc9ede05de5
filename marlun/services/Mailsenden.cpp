/*
 * Sends mails over SMTP with libcurl on one background thread, which runs while mails are queued
 * and is started again for the next mail. SendMailAsync and SendMailSync hand a job to startMail,
 * which queues it; mailThread takes jobs from the head and deliver offers each to its servers in
 * order until one accepts. Servers reached by dial-up are wrapped in dialUp and hangUp, which run
 * nmcli. The queue and its flags live in the single TMailUnit under its Lock, while the atomics
 * Cancel and Stop end an attempt that is already running. Jobs with Retry go back to the head with
 * growing pauses, and the functions in mailtext turn addresses, subject and body into what SMTP
 * may carry.
 */
#include "marlun/services/Mailsenden.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/services/ReportLanguageTexts.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
const QString kSource = QStringLiteral("E-Mail Versand");

void logLine(uint16_t level, const QString &text) { Log()->Send(level, kSource, text); }

using TClock = std::chrono::steady_clock;

// A mail appended to a waiting one because the queue was full.
struct TFoldedMail
{
    QString Subject;
    QStringList Body;
};

// One entry of the queue with its retry state. An entry moves between the queue and the mail
// thread and is never in both, so the thread works on its fields without the lock.
struct TQueuedMail
{
    TQueuedMail() = default;
    TQueuedMail(TMailJob job, std::shared_ptr<std::promise<QString>> result) : Job(std::move(job)), Result(std::move(result)) {}

    TMailJob Job;
    std::shared_ptr<std::promise<QString>> Result; // set for SendMailSync
    // Counts rounds over all servers, not single server attempts. Zero means that no failure has
    // been reported to Done yet.
    int FailedRounds = 0;
    int PauseMs = 0;              // the pause after the last failed round
    // A new entry holds the clock's epoch, which lies in the past, so its first round is due at
    // once.
    TClock::time_point NotBefore; // start of the next round
    // Kept apart from the job's own body so that the oldest appended text can still be dropped;
    // composed joins them only for sending.
    std::deque<TFoldedMail> Folded;
};

// The mail thread and what it works on; one per process.
class TMailUnit
{
public:
    // The thread must be joined before the members go, since it uses them and destroying a
    // joinable std::thread ends the process.
    ~TMailUnit() { Shutdown(); }

    // Drops the waiting mails, aborts the running attempt and returns once the thread has ended.
    // Callers blocked in SendMailSync get an empty name, which means not sent. Stop is cleared at
    // the end, so a later mail can start a new thread.
    void Shutdown()
    {
        // The thread is moved out under the lock but joined without it, because it needs the same
        // lock to finish its round.
        std::thread worker;
        {
            std::lock_guard<std::mutex> guard(Lock);
            if (!Queue.empty())
                logLine(TLogging::LevelError, QStringLiteral("e-mail Versand beendet, nicht versendete e-mails: ") +
                                                  QString::number(Queue.size()));
            for (TQueuedMail &m : Queue)
                if (m.Result)
                    m.Result->set_value(QString());
            Queue.clear();
            // Set under the lock: otherwise the mail thread could test Stop, miss the change, and
            // go to sleep just after the notification.
            Stop = true;
            worker = std::move(Worker);
        }
        Wake.notify_all(); // ends a pause before the next round
        if (worker.joinable())
            worker.join();
        Stop = false;
    }

    // Offers the queued mails (also those waiting for their next round) at
    // once and waits until none is left or the time is up.
    void Finish(int ms)
    {
        // Waiting releases the lock, so the mail thread can go on working. When the time is up
        // nothing is cancelled; ending the rest is left to Shutdown.
        std::unique_lock<std::mutex> guard(Lock);
        if (!InProgress)
            return;
        // One time serves as due time for the mails and as start of the waiting limit. Pauses are
        // skipped only once: a mail that fails again now gets a new pause.
        const TClock::time_point now = TClock::now();
        for (TQueuedMail &m : Queue)
            m.NotBefore = now;
        Wake.notify_all();
        Idle.wait_until(guard, now + std::chrono::milliseconds(qMax(0, ms)), [this] { return !InProgress; });
    }

    // Guards Queue, InProgress, Sending and Worker. It is not held while a mail is delivered or a
    // Done callback runs, so callbacks may queue further mails.
    std::mutex Lock;
    std::deque<TQueuedMail> Queue;
    std::condition_variable Wake; // with Lock: Stop was set or the head of the queue is due
    std::condition_variable Idle; // with Lock: InProgress became false
    // True from the start of the thread until it decides to leave, pauses between rounds included.
    // It is cleared in the same locked section that finds the queue empty or Stop set, so
    // startMail can tell whether a new thread is needed.
    bool InProgress = false;
    bool Sending = false; // a mail is out of the queue and being offered to its servers
    std::thread Worker;
    // Reset by deliver before each server, so a cancel ends one attempt and the next server is
    // still tried.
    std::atomic<bool> Cancel{false}; // ends the running server attempt
    std::atomic<bool> Stop{false};   // ends the mail thread
    // Result of the latest server attempt: an SMTP reply code from 400 up, otherwise a libcurl
    // code, -1 after an exception, and 0 at the start of an attempt.
    std::atomic<int32_t> LastError{0};
};

TMailUnit &unit()
{
    // Created on first use; C++ makes this initialisation thread-safe, and the destructor stops
    // the thread at process exit.
    static TMailUnit u;
    return u;
}

void globalInit()
{
    // Both send functions call this before a thread can exist, so libcurl is set up once and
    // before its first handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ---------------------------------------------------------------------------
// Checks of what reaches SMTP

// A text for a log line: control characters shown as "?".
QString printable(QString text)
{
    for (QChar &ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = QLatin1Char('?');
    return text;
}

// The host is put into a URL, where characters such as "/" or "@" would change its meaning.
// Accepted are names and IPv4 addresses by the first pattern, and IPv6 addresses by the second,
// which needs a colon: "::1" passes. An empty name fails both, so an accepting server always has a
// name to report.
bool isSafeHost(const QString &host)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    return host.size() <= 253 && (name.match(host).hasMatch() || (host.contains(QLatin1Char(':')) && v6.match(host).hasMatch()));
}

// ---------------------------------------------------------------------------
// Message

QByteArray dateHeader()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Minutes east of UTC. Sign and amount are formatted apart, so that -12600 seconds become -210
    // minutes and then "-0330".
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    // The C locale gives the English day and month names that a mail header requires, whatever
    // language the process runs in.
    return (QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

// Builds headers, an empty line and the body, each line ended by CRLF. Bcc receivers are not
// passed in, so they cannot show up in the message; they appear only in the envelope that
// deliverTo builds.
QByteArray buildMessage(const TMailJob &job, const QStringList &to, const QStringList &cc, const QString &from)
{
    QByteArray m;
    m += "Date: " + dateHeader() + "\r\n";
    if (!from.isEmpty())
        m += "From: <" + from.toUtf8() + ">\r\n";
    auto list = [](const QStringList &addresses) {
        QStringList quoted;
        for (const QString &a : addresses)
            quoted << QLatin1Char('<') + a + QLatin1Char('>');
        return quoted.join(QStringLiteral(", ")).toUtf8();
    };
    if (!to.isEmpty())
        m += "To: " + list(to) + "\r\n";
    if (!cc.isEmpty())
        m += "Cc: " + list(cc) + "\r\n";
    // EncodeHeader replaces control characters by spaces, so a line break in the subject cannot
    // begin another header line.
    m += "Subject: " + mailtext::EncodeHeader(job.Subject) + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    QByteArray encoding;
    // PlainBody chooses the transfer encoding while it builds the body, so it has to run before
    // the header that names the encoding is written.
    const QByteArray body = mailtext::PlainBody(job.Body.join(QLatin1Char('\n')), encoding);
    m += "Content-Transfer-Encoding: " + encoding + "\r\n";
    m += "\r\n";
    m += body;
    return m;
}

// The message and how far it has been read. It must outlive curl_easy_perform, which reads from it
// through readMessage.
struct TUpload
{
    QByteArray Data;
    qsizetype Pos = 0;
};

// libcurl's read callback: copies the next piece and moves Pos on; returning 0 tells libcurl that
// the message is complete. With 40000 bytes and room for 16384 the calls return 16384, 16384, 7232
// and 0.
size_t readMessage(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *upload = static_cast<TUpload *>(userdata);
    const qsizetype room = qsizetype(size * count);
    const qsizetype n = qMin(room, upload->Data.size() - upload->Pos);
    if (n <= 0)
        return 0;
    memcpy(buffer, upload->Data.constData() + upload->Pos, size_t(n));
    upload->Pos += n;
    return size_t(n);
}

// libcurl calls this repeatedly during a transfer, and any value other than 0 aborts it. This is
// how CancelMail and Shutdown reach a running attempt from other threads.
int progress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return unit().Cancel || unit().Stop ? 1 : 0; }

struct TCurlDeleter
{
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct TSlistDeleter
{
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// Splits a list and leaves out the addresses that fail the check, so one bad entry does not keep
// the mail from the other receivers. The log names the list, not the address.
QStringList safeAddresses(const QString &list, const QString &what)
{
    QStringList out;
    for (const QString &a : mailtext::SplitAddresses(list)) {
        if (mailtext::IsSafeAddress(a))
            out << a;
        else
            logLine(TLogging::LevelError, what + QStringLiteral(": Adresse mit Steuerzeichen übergangen"));
    }
    return out;
}

// One attempt on one server; true when the server took the mail.
bool deliverTo(const TMailJob &job, const TMailServerEntry &server)
{
    // Cleared first, so that an error of the previous server is not taken for one of this attempt.
    unit().LastError = 0;
    if (!isSafeHost(server.ServerName) || server.ServerPort < 1 || server.ServerPort > 65535) {
        logLine(TLogging::LevelError, QStringLiteral("Ungültiger e-mail Server oder Port: ") + printable(server.ServerName) +
                                          QLatin1Char(':') + QString::number(server.ServerPort));
        return false;
    }

    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    // The exception ends this attempt only: deliver catches it, sets LastError to -1 and goes on
    // to the next server.
    if (!curl)
        throw std::runtime_error("libcurl: kein Handle");
    std::unique_ptr<curl_slist, TSlistDeleter> recipients;
    TUpload upload;
    // libcurl writes its detailed message here during the transfer, so the buffer has to live as
    // long as the transfer. Empty at first, which later tells whether there is a message.
    char errorText[CURL_ERROR_SIZE] = {0};
    QByteArray url, user, password, from, caFile;
    try {
        QString sender = job.MailSender.e_mail.trimmed();
        if (!sender.isEmpty() && !mailtext::IsSafeAddress(sender)) {
            logLine(TLogging::LevelError, QStringLiteral("Absenderadresse mit Steuerzeichen übergangen"));
            sender.clear();
        }
        const QStringList to = safeAddresses(job.MailToList, QStringLiteral("An"));
        const QStringList cc = safeAddresses(job.MailCcList, QStringLiteral("Cc"));
        const QStringList bcc = safeAddresses(job.MailBccList, QStringLiteral("Bcc"));
        // All three lists become envelope receivers, which is what the server delivers to. The To
        // and Cc headers are for display only.
        for (const QStringList *l : {&to, &cc, &bcc})
            for (const QString &a : *l) {
                const QByteArray rcpt = '<' + a.toUtf8() + '>';
                // The append returns the head of the list, normally the same pointer as before.
                // Ownership is therefore released before the reset, which would otherwise free the
                // list it is about to keep. On failure the old list stays owned and is freed
                // during unwinding.
                curl_slist *grown = curl_slist_append(recipients.get(), rcpt.constData());
                if (!grown)
                    throw std::bad_alloc();
                (void)recipients.release();
                recipients.reset(grown);
            }
        upload.Data = buildMessage(job, to, cc, sender);
        // Without a sender this is "<>", the empty return path of SMTP.
        from = '<' + sender.toUtf8() + '>';

        // Port 465 speaks TLS from the first byte; on other ports the connection starts in plain
        // text and may change to TLS by STARTTLS.
        const bool implicitTls = server.ServerPort == 465;
        const QString host = server.ServerName.contains(QLatin1Char(':')) ? QLatin1Char('[') + server.ServerName + QLatin1Char(']')
                                                                           : server.ServerName;
        url = (QLatin1String(implicitTls ? "smtps://" : "smtp://") + host + QLatin1Char(':') +
               QString::number(server.ServerPort))
                  .toUtf8();
        user = server.ServerUser.toUtf8();
        password = server.ServerPasswort.toUtf8();
        caFile = QFile::encodeName(Settings::Read(Settings::Scope::System, QLatin1String(MailCaFileSetting)).toString());
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler bei e-mail Initialisierung: "), e);
    }

    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L); // its output would carry the credentials
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(MailLimits().ConnectMs));
    // Limits the whole attempt, connecting included, so a server that answers slowly cannot hold
    // up the queue for longer than this.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(MailLimits().AttemptMs));
    // libcurl calls the progress function only when progress is switched on; without this line
    // neither Cancel nor Stop would end a transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    // libcurl keeps the pointer and does not copy the list, so recipients must stay alive until
    // the transfer is over.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // Checks the certificate chain, and the next option checks that the certificate belongs to the
    // host. Both apply only when the connection uses TLS.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        // The site's CA beside the system's store.
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    long useSsl = CURLUSESSL_TRY; // STARTTLS when the server offers it
    // Without a user there is no login, and TLS stays optional. With a user TLS becomes a
    // condition, so the password is not sent in plain text, unless the system setting lists this
    // server by name, in any case of letters.
    if (!user.isEmpty()) {
        const QStringList plainAllowed =
            Settings::Read(Settings::Scope::System, QLatin1String(MailPlainAuthSetting)).toStringList();
        if (plainAllowed.contains(server.ServerName, Qt::CaseInsensitive)) {
            logLine(TLogging::LevelWarning, QStringLiteral("Anmeldung ohne TLS zugelassen für Server: ") + server.ServerName);
        } else {
            useSsl = CURLUSESSL_ALL; // no AUTH without TLS
        }
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(c, CURLOPT_USE_SSL, useSsl);

    const CURLcode rc = curl_easy_perform(c);
    bool accepted = rc == CURLE_OK;
    if (!accepted) {
        // The server's refusal, else libcurl's own error (a failure on this
        // side follows a positive reply).
        long reply = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
        // A refusal such as 550 is stored as 550. If the connection is refused there is no reply,
        // and libcurl's code 7 is stored. A reply such as 250 followed by a local failure also
        // gives libcurl's code.
        unit().LastError = reply >= 400 ? int32_t(reply) : int32_t(rc);
        const QString message = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(rc));
        logLine(TLogging::LevelError, QStringLiteral("Smtp Fehler: Code: ") + QString::number(unit().LastError) +
                                          QStringLiteral(" Meldung: ") + message);
    }
    logLine(TLogging::LevelDetail, QStringLiteral("Smtp Logout erfolgt"));
    return accepted;
}

// ---------------------------------------------------------------------------
// Dial-up through NetworkManager

struct TNmcliResult
{
    // Stays false when nmcli did not start, was killed or crashed. ExitCode tells about success
    // only when this is true.
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Gives the program to run, or an empty string when there is none. A setting with a slash is taken
// as a path and must be executable; a bare name is looked up in PATH.
QString nmcliProgram()
{
    const QString configured =
        Settings::Read(Settings::Scope::System, QLatin1String(MailNmcliSetting), QStringLiteral("nmcli")).toString();
    if (configured.contains(QLatin1Char('/')))
        return QFileInfo(configured).isExecutable() ? configured : QString();
    return QStandardPaths::findExecutable(configured);
}

// Runs nmcli and waits for it in steps, so that the time limit, Cancel and Stop are noticed within
// about 200 ms. In each of these cases the process is killed and the result stays unfinished.
TNmcliResult runNmcli(const QString &program, const QStringList &args, int timeoutMs)
{
    TNmcliResult r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.Err = p.errorString();
        return r;
    }
    // Closes nmcli's standard input, so a question from it meets the end of input and does not
    // wait for an answer.
    p.closeWriteChannel();
    QElapsedTimer clock;
    clock.start();
    while (!p.waitForFinished(200)) {
        // waitForFinished also returns false when the process has already ended, so the state
        // decides whether to go on waiting.
        if (p.state() == QProcess::NotRunning)
            break;
        if (clock.elapsed() > timeoutMs || unit().Cancel || unit().Stop) {
            p.kill();
            p.waitForFinished(5000);
            r.Err = QStringLiteral("Zeitüberschreitung");
            return r;
        }
    }
    r.Finished = p.exitStatus() == QProcess::NormalExit;
    r.ExitCode = p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.Err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

// nmcli's terse output: fields split at ":", "\:" and "\\" escaped.
QStringList terseFields(const QString &line)
{
    // Starts with one empty field, so the result always has at least one. "My\:Net:gsm" gives
    // "My:Net" and "gsm"; a backslash at the very end has nothing to escape and is kept.
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (ch == QLatin1Char('\\') && i + 1 < line.size()) {
            fields.last() += line.at(++i);
        } else if (ch == QLatin1Char(':')) {
            fields << QString();
        } else {
            fields.last() += ch;
        }
    }
    return fields;
}

// Types of NetworkManager connections that count as dial-up; others, such as Ethernet or Wi-Fi,
// are neither listed nor dialled.
bool isDialUpType(const QString &type)
{
    return type == QLatin1String("gsm") || type == QLatin1String("cdma") || type == QLatin1String("pppoe") ||
           type == QLatin1String("bluetooth");
}

struct TProfile
{
    QString Name;
    QString Type;
};

// The dial-up profiles; false with the log line of the failure.
bool listProfiles(const QString &program, QVector<TProfile> &profiles, bool logging)
{
    // The order NAME,TYPE fixes the fields read below: 0 is the name, 1 the type. Terse output has
    // no heading line to skip.
    const TNmcliResult r = runNmcli(program, {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,TYPE"),
                                              QStringLiteral("connection"), QStringLiteral("show")},
                                    30000);
    if (!r.Finished || r.ExitCode != 0) {
        if (logging)
            logLine(TLogging::LevelError,
                    QStringLiteral("DFÜ-Verbindungsaufbau: Fehler bei Ermittlung Telefonbucheinträge: ") +
                        (r.Err.isEmpty() ? QStringLiteral("Code ") + QString::number(r.ExitCode) : r.Err));
        return false;
    }
    for (const QString &line : r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = terseFields(line);
        if (f.size() >= 2 && isDialUpType(f.at(1)))
            profiles.append({f.at(0), f.at(1)});
    }
    return true;
}

// Brings up the profile named by the server entry and returns true only when nmcli reports
// success. The name is looked up first, with exact spelling, so an unknown name gets its own log
// line and nmcli is not asked to connect.
bool dialUp(const TMailServerEntry &server)
{
    const QString program = nmcliProgram();
    if (program.isEmpty()) {
        logLine(TLogging::LevelError,
                QStringLiteral("Fehler in DFÜ-Verbindungsaufbau zu: ") + server.Connection + QStringLiteral(" Kein RAS vorhanden"));
        return false;
    }
    QVector<TProfile> profiles;
    if (!listProfiles(program, profiles, true))
        return false;
    if (profiles.isEmpty()) {
        logLine(TLogging::LevelError, QStringLiteral("DFÜ-Verbindungsaufbau: Keine Telefonbucheinträge gefunden "));
        return false;
    }
    // Points into profiles, which must not be changed while entry is in use.
    const TProfile *entry = nullptr;
    for (const TProfile &p : profiles)
        if (p.Name == server.Connection) {
            entry = &p;
            break;
        }
    if (!entry) {
        logLine(TLogging::LevelError, QStringLiteral("Verbindung ") + server.Connection + QStringLiteral(" nicht gefunden"));
        return false;
    }

    // nmcli takes whole seconds, and 0 would mean not waiting at all. A limit of 500 ms therefore
    // becomes 1 second, and 2500 ms become 2.
    const int waitSeconds = qMax(1, MailLimits().DialUpMs / 1000);
    QStringList args{QStringLiteral("--wait"), QString::number(waitSeconds), QStringLiteral("connection"),
                     QStringLiteral("up"), QStringLiteral("id"), entry->Name};
    // The password goes to nmcli in a file only this user can read, never on
    // its command line; the profile keeps its own user name.
    QTemporaryFile secrets;
    if (!server.ConnectionPassword.isEmpty()) {
        // The file holds one secret per line, so a line break would cut the password and start a
        // second entry.
        if (server.ConnectionPassword.contains(QLatin1Char('\n')) || server.ConnectionPassword.contains(QLatin1Char('\r'))) {
            logLine(TLogging::LevelError, QStringLiteral("Fehler in DFÜ-Verbindungsaufbau zu: ") + server.Connection +
                                              QStringLiteral(" Passwort mit Zeilenumbruch"));
            return false;
        }
        // The file names the password by the setting it belongs to, as in "gsm.password:". For a
        // Bluetooth profile the gsm setting is the one used.
        const QString setting = entry->Type == QLatin1String("bluetooth") ? QStringLiteral("gsm") : entry->Type;
        // The flush matters: nmcli opens the file by name and would not see what is still in this
        // process's buffer. The file is removed when secrets goes out of scope, which is after
        // nmcli has ended.
        if (!secrets.open() || !secrets.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            secrets.write((setting + QStringLiteral(".password:") + server.ConnectionPassword + QLatin1Char('\n')).toUtf8()) < 0 ||
            !secrets.flush()) {
            logLine(TLogging::LevelError, QStringLiteral("Fehler in DFÜ-Verbindungsaufbau zu: ") + server.Connection +
                                              QStringLiteral(" Passwortdatei nicht geschrieben"));
            return false;
        }
        args << QStringLiteral("passwd-file") << secrets.fileName();
    }
    // Ten seconds more than nmcli's own limit, so that nmcli normally gives up first and its own
    // message reaches the log.
    const TNmcliResult r = runNmcli(program, args, MailLimits().DialUpMs + 10000);
    if (r.Finished && r.ExitCode == 0) {
        logLine(TLogging::LevelInfo, QStringLiteral("DFÜ-Verbindungsaufbau erfolgreich: ") + r.Out + QStringLiteral(" / -1"));
        return true;
    }
    if (!r.Finished) {
        // Neither up nor failed in time: taken down again.
        logLine(TLogging::LevelError, QStringLiteral("Fehler bei DFÜ-Verbindungsaufbau: ") + r.Err + QStringLiteral(" / 0"));
        runNmcli(program, {QStringLiteral("--wait"), QString::number(qMax(1, MailLimits().HangUpMs / 1000)),
                           QStringLiteral("connection"), QStringLiteral("down"), QStringLiteral("id"), entry->Name},
                 MailLimits().HangUpMs + 10000);
        return false;
    }
    logLine(TLogging::LevelError, QStringLiteral("Fehler bei DFÜ-Verbindungsaufbau: ") +
                                      (r.Err.isEmpty() ? r.Out : r.Err) + QStringLiteral(" / 0"));
    return false;
}

// Takes the connection down after an attempt, whether or not the mail was accepted. Failures are
// only logged, so they do not turn an accepted mail into a failed one.
void hangUp(const TMailServerEntry &server)
{
    try {
        const QString program = nmcliProgram();
        if (program.isEmpty())
            return;
        const TNmcliResult r =
            runNmcli(program,
                     {QStringLiteral("--wait"), QString::number(qMax(1, MailLimits().HangUpMs / 1000)),
                      QStringLiteral("connection"), QStringLiteral("down"), QStringLiteral("id"), server.Connection},
                     MailLimits().HangUpMs + 10000);
        if (!r.Finished || r.ExitCode != 0)
            logLine(TLogging::LevelError, QStringLiteral("Fehler bei Verbindungsabbau von: ") + server.Connection +
                                              QStringLiteral(" Code: ") + QString::number(r.ExitCode));
    } catch (const std::exception &e) {
        Log()->SendException(kSource,
                             QStringLiteral("Ausnahme bei Verbindungsabbau von: ") + server.Connection +
                                 QStringLiteral(" Meldung: "),
                             e);
    }
}

// ---------------------------------------------------------------------------
// The mail thread

QString deliver(const TMailJob &job)
{
    // Name of the server that took the mail; it stays empty when none did, and callers take empty
    // as failure.
    QString used;
    try {
        for (const TMailServerEntry &server : job.Servers) {
            // Checked before each server, so a shutdown does not go on to the remaining ones.
            if (unit().Stop)
                break;
            unit().Cancel = false;
            const bool dial = server.ConnectionType == MailDialUpConnectionType;
            if (dial && !dialUp(server)) {
                logLine(TLogging::LevelError, QStringLiteral("DFÜ Verbindungsaufbau gescheitert zu: ") + server.ServerName);
                continue;
            }
            bool accepted = false;
            // Caught here, inside the loop, so that the dial-up connection is still taken down
            // below and the next server gets its turn.
            try {
                accepted = deliverTo(job, server);
            } catch (const std::exception &e) {
                Log()->SendException(kSource, QStringLiteral("Fehler beim e-mail Versand: "), e);
                unit().LastError = -1;
            }
            if (dial)
                hangUp(server);
            if (accepted) {
                used = server.ServerName;
                logLine(TLogging::LevelDetail, QStringLiteral("DFÜ-Verbindung abgebaut"));
                break;
            }
            logLine(TLogging::LevelError, QStringLiteral("Nachrichtenschleife nach Connect wegen Fehler beendet"));
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Übergeordnete Exception beim e-mail Versand: "), e);
    }
    return used;
}

// The mail as it goes out: its own text, then the mails appended to it.
TMailJob composed(const TQueuedMail &mail)
{
    // Works on a copy: the entry keeps its own body and its appended mails apart, so a later round
    // composes them afresh, together with mails appended during the pause.
    TMailJob job = mail.Job;
    job.Done = nullptr;
    for (const TFoldedMail &f : mail.Folded) {
        job.Body << QString() << QStringLiteral("----------------------------------------") << f.Subject << QString();
        job.Body << f.Body;
    }
    return job;
}

bool sameServer(const TMailServerEntry &a, const TMailServerEntry &b)
{
    // Login and dial-up data count too, since a mail joined to another goes out with the other's
    // server entries.
    return a.ServerName == b.ServerName && a.ServerPort == b.ServerPort && a.ServerUser == b.ServerUser &&
           a.ServerPasswort == b.ServerPasswort && a.ConnectionType == b.ConnectionType && a.Connection == b.Connection &&
           a.ConnectionPassword == b.ConnectionPassword;
}

// Same servers, receivers and sender: one mail may carry the other's text.
bool sameAddressing(const TMailJob &a, const TMailJob &b)
{
    // Servers are compared in order, because the order decides which one is tried first.
    if (a.Servers.size() != b.Servers.size())
        return false;
    for (qsizetype i = 0; i < a.Servers.size(); ++i)
        if (!sameServer(a.Servers.at(i), b.Servers.at(i)))
            return false;
    return a.MailToList == b.MailToList && a.MailCcList == b.MailCcList && a.MailBccList == b.MailBccList &&
           a.MailSender.e_mail == b.MailSender.e_mail && a.MailSender.firma == b.MailSender.firma &&
           a.MailSender.telefon == b.MailSender.telefon;
}

// With the queue full: appends a mail with Retry to the newest waiting mail
// it can travel with, so that its text is not lost. Called with the lock.
bool foldIntoQueue(std::deque<TQueuedMail> &queue, TMailJob &job)
{
    // Goes from the newest mail to the oldest. Mails with a waiting SendMailSync caller and mails
    // without Retry are passed over. When none fits, job is left unchanged, so the caller can
    // still log its subject.
    for (auto it = queue.rbegin(); it != queue.rend(); ++it) {
        if (it->Result || !it->Job.Retry || !sameAddressing(it->Job, job))
            continue;
        it->Folded.push_back({job.Subject, job.Body});
        logLine(TLogging::LevelWarning,
                QStringLiteral("e-mail Warteschlange voll, e-mail an wartende e-mail angehängt: ") + printable(job.Subject));
        // Makes room by dropping the oldest appended text. With a bound of 3, a fourth appended
        // mail pushes out the first; a bound below 1 counts as 1, so the mail just added stays.
        while (int(it->Folded.size()) > qMax(1, MailLimits().FoldBound)) {
            logLine(TLogging::LevelError, QStringLiteral("e-mail verworfen, Warteschlange voll, älteste angehängte e-mail: ") +
                                              printable(it->Folded.front().Subject));
            it->Folded.pop_front();
        }
        if (job.Done) {
            // Its text travels with another mail; it hears that one's result.
            auto before = std::move(it->Job.Done);
            it->Job.Done = [before = std::move(before), after = std::move(job.Done)](const QString &used) {
                if (before)
                    before(used);
                after(used);
            };
        }
        return true;
    }
    return false;
}

void callDone(const TMailJob &job, const QString &used)
{
    if (!job.Done)
        return;
    // An exception leaving the thread function would end the process, so errors of the callback
    // stop here.
    try {
        job.Done(used);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler nach e-mail Versand: "), e);
    }
}

// Loop of the mail thread: wait until the head is due, take it out, deliver it without the lock,
// then report and put it back or drop it. The thread leaves when the queue is empty or Stop is
// set, and clears InProgress under the lock as it does so.
void mailThread()
{
    TMailUnit &u = unit();
    for (;;) {
        TQueuedMail mail;
        {
            std::unique_lock<std::mutex> guard(u.Lock);
            if (u.Queue.empty() || u.Stop) {
                u.InProgress = false;
                u.Idle.notify_all();
                return;
            }
            // A mail waiting for its next round holds up the ones behind it
            // (a mail put before it wakes the thread).
            const TClock::time_point due = u.Queue.front().NotBefore;
            // After waking, the loop starts again from the top, because the queue may meanwhile
            // have a new head, be empty or be stopped.
            if (TClock::now() < due) {
                u.Wake.wait_until(guard, due, [&u] {
                    return u.Stop || u.Queue.empty() || u.Queue.front().NotBefore <= TClock::now();
                });
                continue;
            }
            mail = std::move(u.Queue.front());
            u.Queue.pop_front();
            u.Sending = true;
        }
        const QString used = deliver(composed(mail));
        // A mail with a SendMailSync caller gets one round only, even with Retry, since the caller
        // is blocked until the result is there.
        const bool again = used.isEmpty() && mail.Job.Retry && !mail.Result;
        // A mail with Retry reports its first failure and its end.
        if (!used.isEmpty() || mail.FailedRounds == 0)
            callDone(mail.Job, used);
        // The pause doubles up to the limit. With a first pause of 1000 ms and a longest of 5000
        // the pauses are 1000, 2000, 4000 and then 5000 each time. Doubling in 64 bits keeps a
        // large pause from overflowing before the limit is applied.
        if (again) {
            ++mail.FailedRounds;
            const int first = qMax(1, MailLimits().RetryFirstMs);
            const int longest = qMax(first, MailLimits().RetryMaxMs);
            mail.PauseMs = mail.FailedRounds == 1 ? first : int(qMin<qint64>(qint64(mail.PauseMs) * 2, longest));
            mail.NotBefore = TClock::now() + std::chrono::milliseconds(mail.PauseMs);
        }
        // The flag is cleared before a waiting caller hears the result, so
        // that its next mail is not refused as one sent at the same time.
        bool last;
        {
            std::lock_guard<std::mutex> guard(u.Lock);
            u.Sending = false;
            // A server took a mail: the one waiting for its next round is
            // offered again at once.
            if (!used.isEmpty() && !u.Queue.empty() && u.Queue.front().NotBefore > TClock::now())
                u.Queue.front().NotBefore = TClock::now();
            // Back to the head, not the end, so the mails keep their order. From here on the entry
            // is in the queue and the local mail is moved from, which is why the log line below
            // reads the queue's head.
            if (again && !u.Stop)
                u.Queue.push_front(std::move(mail));
            else if (again)
                logLine(TLogging::LevelError, QStringLiteral("e-mail Versand beendet, e-mail nicht versendet: ") +
                                                  printable(mail.Job.Subject));
            last = u.Queue.empty() || u.Stop;
            if (last) {
                u.InProgress = false;
                u.Idle.notify_all();
            }
            if (again && !u.Stop) {
                const TQueuedMail &waiting = u.Queue.front();
                logLine(TLogging::LevelWarning,
                        QStringLiteral("e-mail von keinem Server angenommen, Versuch %1, neuer Versuch in %2 s: ")
                                .arg(waiting.FailedRounds)
                                .arg((waiting.PauseMs + 999) / 1000) +
                            printable(waiting.Job.Subject));
            }
        }
        logLine(TLogging::LevelDetail, QStringLiteral("e-mail Versand Thread beendet"));
        // Wakes the caller in SendMailSync. Entries that went back to the queue have no Result, so
        // a promise is not set twice.
        if (mail.Result)
            mail.Result->set_value(used);
        if (last)
            return;
    }
}

// Starts the mail thread with the mail, or queues the mail behind the running
// one. False when the mail was not taken.
bool startMail(TQueuedMail mail, bool queueWhenBusy)
{
    // The lock is held throughout, so the thread cannot leave its loop between the test of
    // InProgress and the queuing of the mail.
    TMailUnit &u = unit();
    std::lock_guard<std::mutex> guard(u.Lock);
    if (u.InProgress) {
        if (!queueWhenBusy) {
            // While the thread only waits for the next round of a mail, this
            // mail goes first (the test mail must not wait out an outage).
            if (u.Sending || u.Stop || u.Queue.empty() || u.Queue.front().NotBefore <= TClock::now())
                return false;
            u.Queue.push_front(std::move(mail));
            u.Wake.notify_all();
            return true;
        }
        if (int(u.Queue.size()) >= MailLimits().QueueBound) {
            if (mail.Job.Retry && foldIntoQueue(u.Queue, mail.Job))
                return true;
            logLine(TLogging::LevelError, QStringLiteral("e-mail verworfen, Warteschlange voll: ") + printable(mail.Job.Subject));
            return false;
        }
        // No wake is needed: the head has not changed, and the thread looks at the queue again
        // under the lock before it leaves.
        u.Queue.push_back(std::move(mail));
        return true;
    }
    // Joining with the lock held cannot block for good: once InProgress is false, the old thread
    // no longer takes this lock. Without the join, assigning a new thread to a joinable one would
    // end the process.
    if (u.Worker.joinable())
        u.Worker.join(); // the previous thread has left its loop
    u.Cancel = false;
    u.Queue.push_back(std::move(mail));
    u.InProgress = true;
    try {
        u.Worker = std::thread(mailThread);
    } catch (...) {
        // No thread came up, so the state goes back to idle. Otherwise later mails would queue
        // behind a thread that does not exist.
        u.InProgress = false;
        u.Queue.clear();
        throw;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------

TMailLimits &MailLimits()
{
    // Handed out by reference and read anew at each use, so a changed limit applies from the next
    // attempt or pause on.
    static TMailLimits limits;
    return limits;
}

// Also true while the thread only waits for the next round of a mail; MailBeingSent is the
// narrower question.
bool MailInProgress()
{
    std::lock_guard<std::mutex> guard(unit().Lock);
    return unit().InProgress;
}

bool MailBeingSent()
{
    std::lock_guard<std::mutex> guard(unit().Lock);
    return unit().Sending;
}

int32_t LastSmtpError() { return unit().LastError; }

// Returns without waiting for delivery; the outcome arrives through the job's Done, which runs on
// the mail thread. A job without servers is ignored, and its Done is not called.
void SendMailAsync(TMailJob job)
{
    if (job.Servers.isEmpty())
        return;
    globalInit();
    try {
        startMail({std::move(job), nullptr}, true);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Ausnahme in SendMailAsync: "), e);
    }
}

// Blocks until the mail's single round is over and returns the name of the accepting server, or an
// empty string on failure, refusal or shutdown. It does not queue behind other mails. Called from
// a Done callback it is refused, because Sending is still set there.
QString SendMailSync(TMailJob job)
{
    if (job.Servers.isEmpty())
        return QString();
    globalInit();
    QString used;
    try {
        // Shared between this function and the queue entry, so the promise lives on whichever side
        // finishes first.
        auto result = std::make_shared<std::promise<QString>>();
        std::future<QString> done = result->get_future();
        if (!startMail({std::move(job), result}, false)) {
            logLine(TLogging::LevelError, QStringLiteral("SendMailSync: es wird bereits eine e-mail versendet"));
            return QString();
        }
        used = done.get();
        logLine(TLogging::LevelDetail, QStringLiteral("Mail versendet über: ") + used);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Exception in SendMailAsync: "), e);
    }
    return used;
}

// Ends the running server attempt only; deliver goes on with the next server, and mails in the
// queue stay there.
void CancelMail() { unit().Cancel = true; }

void ShutdownMailSending() { unit().Shutdown(); }

// Gives queued mails a last chance within FinishMs. It stops nothing, so ShutdownMailSending
// belongs after it when the process ends.
void FinishMailSending() { unit().Finish(MailLimits().FinishMs); }

// Appends the header lines and an empty line to Body, so it is called before the text of the mail
// is added.
void AddMailHeader(QStringList &Body, const QString &PersonName, const QString &ConfigurationName,
                   const tMailSenderEntry &Sender)
{
    const TReportLanguageTexts t = ReportLanguageTexts();
    const QDateTime now = QDateTime::currentDateTime();
    // The process's short date with a four-digit year.
    QString dateFormat = QLocale().dateFormat(QLocale::ShortFormat);
    // "dd.MM.yy" becomes "dd.MM.yyyy". Without the test, a format that already has four digits
    // would have each "yy" doubled.
    if (!dateFormat.contains(QLatin1String("yyyy")))
        dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    Body << t.date + QStringLiteral(": ") + QLocale().toString(now.date(), dateFormat) + QStringLiteral(" - ") +
                QLocale().toString(now.time(), QLocale::LongFormat);
    Body << t.from + QStringLiteral(":");
    Body << PersonName + QStringLiteral(" - ") + Sender.e_mail;
    Body << t.company + QStringLiteral(": ") + Sender.firma;
    Body << t.phone + QStringLiteral(": ") + Sender.telefon;
    Body << t.Configuration + QStringLiteral(": ") + ConfigurationName;
    Body << QString();
}

// Names of the dial-up profiles that dialUp would accept. Empty, without a log line from here,
// when nmcli is missing or fails.
QStringList MailDialUpProfiles()
{
    QStringList names;
    const QString program = nmcliProgram();
    if (program.isEmpty())
        return names;
    QVector<TProfile> profiles;
    if (listProfiles(program, profiles, false))
        for (const TProfile &p : profiles)
            names << p.Name;
    return names;
}

// ---------------------------------------------------------------------------

namespace mailtext
{
// Refuses blank addresses and those with control or line-separating characters, since a line break
// could start a new header or SMTP command. It does not test whether the text has the form of an
// address.
bool IsSafeAddress(const QString &address)
{
    if (address.trimmed().isEmpty())
        return false;
    for (const QChar ch : address)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F || ch.category() == QChar::Other_Control ||
            ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            return false;
    return true;
}

// Cuts at semicolons, trims the parts and drops empty ones: "a; ;b;" gives "a" and "b".
QStringList SplitAddresses(const QString &list)
{
    QStringList out;
    for (const QString &part : list.split(QLatin1Char(';'))) {
        const QString a = part.trimmed();
        if (!a.isEmpty())
            out << a;
    }
    return out;
}

// Encodes the UTF-8 bytes of each line, so the result is pure ASCII: "=" becomes "=3D" and "é"
// becomes "=C3=A9". Line breaks of the text stay real CRLF breaks, and the result always ends with
// one.
QByteArray QuotedPrintable(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const QByteArray bytes = lines.at(l).toUtf8();
        QByteArray line;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes.at(i));
            const bool last = i + 1 == bytes.size();
            QByteArray token;
            // Printable characters stay as they are. A space or tab at the end of a line is
            // encoded, because it could get lost on the way. A dot at the start of a line is
            // encoded too, since a line with only a dot ends the message in SMTP.
            if ((b >= 33 && b <= 126 && b != '=' && !(b == '.' && line.isEmpty())) ||
                ((b == ' ' || b == '\t') && !last))
                token = QByteArray(1, char(b));
            else
                token = QByteArray("=") + hex[b >> 4] + hex[b & 15];
            // One place is kept for the "=" of the soft line break, which makes 76 characters, the
            // longest line allowed. Tokens move to the next line whole, so an escape is not cut in
            // two.
            if (line.size() + token.size() > 75) {
                out += line + "=\r\n";
                line.clear();
                // The dot was judged as being inside a line, but after the break it stands at the
                // start of one and needs encoding after all.
                if (b == '.')
                    token = "=2E";
            }
            line += token;
        }
        out += line;
        if (l + 1 < lines.size())
            out += "\r\n";
    }
    return out + "\r\n";
}

// Sends the text unchanged where SMTP can carry it and sets encoding to match. One line over 998
// bytes, or one control character other than tab, changes the whole text to quoted-printable, and
// the part built so far is thrown away.
QByteArray PlainBody(const QString &text, QByteArray &encoding)
{
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    bool ascii = true;
    QByteArray out;
    for (const QString &line : lines) {
        const QByteArray bytes = line.toUtf8();
        if (bytes.size() > 998) {
            encoding = "quoted-printable";
            return QuotedPrintable(text);
        }
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if ((b < 0x20 && b != '\t') || b == 0x7F) {
                encoding = "quoted-printable";
                return QuotedPrintable(text);
            }
            ascii = ascii && b < 0x80;
        }
        out += bytes + "\r\n";
    }
    // "8bit" as soon as one byte is 128 or above, which is the case for every non-ASCII character
    // in UTF-8.
    encoding = ascii ? "7bit" : "8bit";
    return out;
}

// Makes a header value of one logical line. Plain ASCII is returned readable; anything else
// becomes Base64 words in UTF-8, each of which can be decoded by itself.
QByteArray EncodeHeader(const QString &value)
{
    QString clean;
    for (const QChar ch : value)
        clean += (ch.unicode() < 0x20 || ch.unicode() == 0x7F) ? QChar(QLatin1Char(' ')) : ch;
    bool ascii = true;
    for (const QChar ch : clean)
        ascii = ascii && ch.unicode() < 0x7F;
    if (ascii)
        return clean.toLatin1();
    // Encoded words of whole characters, at most 45 bytes each.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        QString one(clean.at(i));
        // Keeps the two halves of a surrogate pair together; converted one by one they would not
        // give valid UTF-8.
        if (clean.at(i).isHighSurrogate() && i + 1 < clean.size())
            one += clean.at(++i);
        const QByteArray bytes = one.toUtf8();
        // 45 bytes give 60 Base64 characters, and with the 12 of the frame the word has 72, within
        // the 75 allowed. A character has at most 4 bytes, so chunk is not empty when it is stored
        // here.
        if (chunk.size() + bytes.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // A line break followed by a space continues the header. Readers drop the space between
        // two encoded words, so the text joins up without a gap.
        if (i)
            out += "\r\n ";
        out += "=?UTF-8?B?" + words.at(i).toBase64() + "?=";
    }
    return out;
}
} // namespace mailtext
