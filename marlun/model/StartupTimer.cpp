/*
 * Brings up the control connections to all computers of a configuration, one computer at a time. A
 * single-shot timer picks the next unsettled entry of the shared list; for the local computer the
 * process is started first if needed, then the port is read from the pipe, the TCP connection is
 * opened and the init command sent. Each of these steps is asynchronous and ends in `resume`,
 * without which no further tick would come. Failures are counted per entry until it is given up.
 * Once every entry is settled the object waits for the ready reports where they can still all
 * arrive, and then deletes itself.
 */
#include "marlun/model/StartupTimer.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/datenmodul.h"
#include "marlun/types/IruvoMarlunEvents.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>

#include <dlfcn.h>

#include <stdexcept>

namespace {

const QString kLogSource = QStringLiteral("starttimer");
const QString kServerMutex = QStringLiteral("VentiqServerMutex");
const QString kLocalAddress = QStringLiteral("127.0.0.1");
// Setting (machine scope) of the TCP port on which the control computers serve
// the pipe's 8 bytes to other computers; the communication process reads the
// same value. Without it only the local computer's pipe can be read.
const QString kPipePortKey = QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\Dravik");
const QString kPipePortValue = QStringLiteral("PipePort");

// Both values belong to the process and not to one timer object, so a later start-up still knows
// that the local process was told to end.
qint64 g_lastStarted = 0;
bool g_localEndRequested = false;

// Builds the Windows-style pipe name, with "." for the local computer. It serves the log messages
// only; the connection itself uses a local socket path or a TCP port.
QString pipeName(const QString &address)
{
    return QStringLiteral("\\\\") + (address == kLocalAddress ? QStringLiteral(".") : address) +
           QStringLiteral("\\pipe\\") + QLatin1String(PipeEndpoint::kServerPipe);
}

// Reads the control port of a computer from its pipe: up to 8 bytes, the
// port as up to four UTF-16 hex digits. Calls `done` once with the port, or
// 0 when there is none; frees itself afterwards.
class PortReader : public QObject
{
public:
    // A quiet reader logs no failure (a start's first looks at a pipe that
    // may not be open yet).
    PortReader(QObject *parent, const QString &address, std::function<void(uint16_t)> done, bool quiet = false)
        : QObject(parent), FAddress(address), FName(pipeName(address)), FDone(std::move(done)), FQuiet(quiet)
    {
        // One timer guards two phases: `pipeWaitMs` until the connection opens, then `pipeReadMs`
        // for the data. Running out in the first phase is a failure, while in the second whatever
        // has arrived by then is evaluated.
        const TClientTimings &t = ClientTimings();
        FTimer.setSingleShot(true);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            if (!FOpened)
                fail(QStringLiteral("Pipe nicht verfügbar: "), QStringLiteral("Zeitüberschreitung"), 0);
            else
                evaluate();
        });
        FTimer.start(t.pipeWaitMs);
        if (address == kLocalAddress) {
            auto *socket = watch(new QLocalSocket(this));
            QString error;
            const QString path = PipeEndpoint::LocalPath(QLatin1String(PipeEndpoint::kServerPipe), &error);
            if (path.isEmpty()) {
                // The failure is reported from the event loop, so that `done` does not run while
                // the constructor is still at work. `watch` has been called by now, which `finish`
                // depends on because it uses `FDevice`.
                QTimer::singleShot(0, this, [this, error] { fail(QStringLiteral("Pipe nicht verfügbar: "), error, 0); });
                return;
            }
            socket->connectToServer(path, QIODevice::ReadOnly);
        } else {
            auto *socket = watch(new QTcpSocket(this));
            const uint16_t port = TStartupTimer::PipePortOfComputer();
            if (port == 0) {
                QTimer::singleShot(0, this, [this] {
                    fail(QStringLiteral("Pipe nicht verfügbar: "), QStringLiteral("kein Port eingestellt"), 0);
                });
                return;
            }
            socket->connectToHost(address, port, QIODevice::ReadOnly);
        }
    }

private:
    // The pipe's reading device: a local socket, or a TCP socket to another
    // computer. An error before the pipe opened fails the read; after, it
    // ends it like a close.
    template <typename Socket>
    Socket *watch(Socket *socket)
    {
        FDevice = socket;
        connect(socket, &Socket::connected, this, [this] { opened(); });
        connect(socket, &Socket::readyRead, this, [this] { read(); });
        connect(socket, &Socket::disconnected, this, [this] { closed(); });
        // An error can be followed by a disconnect signal for the same event; `FFinished` makes
        // the second one do nothing.
        connect(socket, &Socket::errorOccurred, this, [this, socket](auto e) {
            if (!FOpened)
                fail(QStringLiteral("Pipe nicht verfügbar: "), socket->errorString(), int(e));
            else
                closed();
        });
        return socket;
    }
    void opened()
    {
        FOpened = true;
        FTimer.start(ClientTimings().pipeReadMs);
        // Bytes may have arrived together with the connection, so the first read does not wait for
        // a `readyRead`.
        read();
    }
    void read()
    {
        if (FFinished)
            return;
        // Asks only for what is missing from 8 bytes, so `FBytes` never grows beyond that. Pieces
        // may arrive in any split, for example 3 and then 5.
        FBytes += FDevice->read(8 - FBytes.size());
        if (FBytes.size() >= 8)
            evaluate();
    }
    void closed()
    {
        if (FFinished)
            return;
        // Data that came in just before the close is still in the socket's buffer and is collected
        // before judging the result.
        FBytes += FDevice->read(8 - FBytes.size());
        evaluate();
    }
    // Decodes the collected bytes as little-endian UTF-16 and reads the text as a hex number. The
    // bytes 31 00 46 00 39 00 30 00 give "1F90", which is port 8080. An odd last byte is ignored,
    // less than one whole character counts as a failure, and text that is not hex yields port 0.
    void evaluate()
    {
        if (FFinished)
            return;
        if (FBytes.size() < 2) {
            fail(QStringLiteral("ReadFile zur Pipe fehlgeschlagen: "), QStringLiteral("keine Daten"), 0);
            return;
        }
        QString text;
        for (qsizetype i = 0; i + 1 < FBytes.size(); i += 2)
            text.append(QChar(char16_t(uint8_t(FBytes[i]) | (uint8_t(FBytes[i + 1]) << 8))));
        Log()->Send(TLogging::LevelInfo, kLogSource, QStringLiteral("Port (hex): ") + text);
        uint16_t port = 0;
        if (IsHex(text))
            port = uint16_t(HexToInt(text));
        finish(port);
    }
    void fail(const QString &what, const QString &reason, int code)
    {
        if (FFinished)
            return;
        if (!FQuiet)
            Log()->Send(TLogging::LevelError, kLogSource,
                        what + FName + QStringLiteral(" Grund: ") + reason + QStringLiteral(" (") +
                            QString::number(code) + QLatin1Char(')'));
        finish(0);
    }
    // The single exit of the reader. `FFinished` is set first and the device's signals are cut
    // before `close()`, since closing could otherwise call back into `closed`. The callback is
    // moved into a local so that it can run exactly once, as the last action.
    void finish(uint16_t port)
    {
        FFinished = true;
        FTimer.stop();
        FDevice->disconnect(this);
        FDevice->close();
        // `done` may start the next tick; this object goes after the signal.
        auto done = std::move(FDone);
        deleteLater();
        done(port);
    }

    QString FAddress;
    QString FName;
    std::function<void(uint16_t)> FDone;
    // Created with this object as Qt parent, so it is freed together with the reader.
    QIODevice *FDevice = nullptr;
    QTimer FTimer;
    QByteArray FBytes;
    bool FOpened = false;
    bool FFinished = false;
    bool FQuiet = false;
};

// An address in this library: its folder is the library's own.
void libraryAnchor() {}

} // namespace

TStartupTimer::TStartupTimer(int32_t ConfigID, int32_t UserGroupID, IruvoMarlunEvents *ComEvents, const QString &db,
                             TAnswerAvailableEvent OnAnswer, TPCErrorReporter OnPCError, TMarlunDatenbank &Database)
    : FConfigurationID(ConfigID), FDatabaseFileName(db), FCurrentUserGroup(UserGroupID), FEvents(ComEvents)
{
    init(ReadComputers(Database, ConfigID), std::move(OnAnswer), std::move(OnPCError));
}

TStartupTimer::TStartupTimer(int32_t ConfigID, int32_t UserGroupID, IruvoMarlunEvents *ComEvents, const QString &db,
                             TAnswerAvailableEvent OnAnswer, TPCErrorReporter OnPCError,
                             const std::vector<TRechnerZeile> &Computers)
    : FConfigurationID(ConfigID), FDatabaseFileName(db), FCurrentUserGroup(UserGroupID), FEvents(ComEvents)
{
    init(Computers, std::move(OnAnswer), std::move(OnPCError));
}

TStartupTimer::~TStartupTimer() { FTimer.stop(); }

void TStartupTimer::init(const std::vector<TRechnerZeile> &computers, TAnswerAvailableEvent OnAnswer,
                         TPCErrorReporter OnPCError)
{
    FTimer.setInterval(ClientTimings().tickMs);
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { onTick(); });

    // The entries live in a list outside this object, and their callbacks may fire after it is
    // gone. They therefore hold a `QPointer`, which turns null when the timer is deleted.
    TDravikListe &list = DravikListe::MakeNew(this);
    QPointer<TStartupTimer> self(this);
    for (const TRechnerZeile &row : computers) {
        list.push_back(std::make_unique<TDravikEintrag>(row.rechnerid, row.rechnerip, FEvents, OnAnswer, OnPCError,
                                                        [self] {
                                                            if (self)
                                                                self->ReportServerReady();
                                                        }));
        list.back()->FOnServerFailed = [self] {
            if (self)
                self->ReportServerFailed();
        };
        Log()->Send(TLogging::LevelDetail, kLogSource,
                    QStringLiteral("Dravikeintrag erzeugt für ID: ") + QString::number(row.rechnerid));
        // The number that the ready reports must reach before all computers count as initialized.
        ++FServerCount;
    }
    // The first computer is taken up at once; the interval lies between the
    // later ticks.
    FTimer.start(0);
}

// Reads the computers of the configuration, or returns an empty list when the module is missing or
// the query fails. An empty list is not an error for the timer: its first tick finds nothing to do
// and completes the run.
std::vector<TRechnerZeile> TStartupTimer::ReadComputers(TMarlunDatenbank &Database, int32_t ConfigID)
{
    std::vector<TRechnerZeile> rows;
    Tdatenmodul *module = Database.Module();
    if (!module) {
        Log()->Send(TLogging::LevelError, kLogSource, QStringLiteral("Fehler bei StartupTimer Erzeugung: kein Datenmodul"));
        return rows;
    }
    // The query object belongs to the shared module, so the lock is held from fetching it until
    // `finish()` has released its result.
    std::lock_guard<std::recursive_mutex> guard(Database.FLock);
    QSqlQuery &q = module->SQLDataSetInterfaceInit();
    try {
        if (!q.prepare(QStringLiteral("select rechnerid, rechnerip from ruvo_rechner where konfigurationid = ?")))
            throw std::runtime_error(q.lastError().text().toStdString());
        q.addBindValue(ConfigID);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
        // The address is trimmed because it is later compared as exact text with the local
        // address; padding would make the local computer look like a remote one.
        while (q.next())
            rows.push_back(TRechnerZeile{q.value(0).toInt(), q.value(1).toString().trimmed()});
    } catch (const std::exception &e) {
        Log()->SendException(kLogSource,
                             QStringLiteral("Fehler bei StartupTimer Erzeugung: ") + QString::fromUtf8(e.what()), e);
    }
    q.finish();
    return rows;
}

// Rewrites the database text so that another computer can reach a database lying on this one. With
// OWN as this computer's address, "/data/a.fdb" becomes "OWN:/data/a.fdb", and
// "localhost/3050:/data/a.fdb" becomes "OWN/3050:/data/a.fdb" if `IsLocalHost` accepts the host. A
// text naming another host is returned unchanged, as is any text meant for the local computer.
QString TStartupTimer::DatabaseTextForComputer(const QString &computerAddress, const QString &db,
                                               const QHostAddress &ownAddress)
{
    if (computerAddress == kLocalAddress || db.isEmpty())
        return db;
    // An IPv6 address contains colons itself and needs brackets to stand apart from the ":" before
    // the path.
    const QString own = ownAddress.protocol() == QAbstractSocket::IPv6Protocol
                            ? QLatin1Char('[') + ownAddress.toString() + QLatin1Char(']')
                            : ownAddress.toString();
    // The leading "/" is tested along with the colon, so a path that happens to contain a colon is
    // still recognised as a path.
    const qsizetype colon = db.indexOf(QLatin1Char(':'));
    if (db.startsWith(QLatin1Char('/')) || colon < 0)
        return own + QLatin1Char(':') + db; // a plain path of this computer
    // "host:path" or "host/port:path": a loopback host means this computer.
    const QString hostPart = db.left(colon);
    const qsizetype slash = hostPart.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? hostPart : hostPart.left(slash);
    if (PipeEndpoint::IsLocalHost(host))
        return own + db.mid(slash < 0 ? colon : slash);
    return db;
}

// A nonzero port in the client timings takes precedence over the stored setting. Values outside 1
// to 65535, or text that is no number, give 0, which `PortReader` treats as no port being
// configured.
uint16_t TStartupTimer::PipePortOfComputer()
{
    if (ClientTimings().remotePipePort)
        return ClientTimings().remotePipePort;
    bool ok = false;
    const int port = Settings::Read(Settings::Scope::System, Settings::Key(kPipePortKey, kPipePortValue), 0).toInt(&ok);
    return (ok && port > 0 && port < 65536) ? uint16_t(port) : 0;
}

qint64 TStartupTimer::LastStartedProcess() { return g_lastStarted; }

// Leaves a note for the next `startLocal`, which must not mistake the ending process for a usable
// one. Requests to other computers have no effect here.
void TStartupTimer::NoteLocalEndRequested(const QString &computerAddress)
{
    if (computerAddress == kLocalAddress)
        g_localEndRequested = true;
}

QString TStartupTimer::DravikProgram()
{
    if (!ClientTimings().dravikProgram.isEmpty())
        return ClientTimings().dravikProgram;
    // `dladdr` names the binary that contains `libraryAnchor`, so the program is looked for next
    // to this library, even when the host application lies elsewhere. The application's folder is
    // the fallback.
    Dl_info info{};
    QString folder;
    if (dladdr(reinterpret_cast<void *>(&libraryAnchor), &info) && info.dli_fname)
        folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    else
        folder = QCoreApplication::applicationDirPath();
    return QDir(folder).filePath(QStringLiteral("dravik"));
}

// Looks the list up anew on each call and falls back to a static empty one, so callers can iterate
// without a null check. Nothing may be added to that fallback, as it is shared by all calls.
TDravikListe &TStartupTimer::entries()
{
    static TDravikListe empty;
    TDravikListe *list = DravikListe::Current();
    return list ? *list : empty;
}

// Arms the next tick. Every path that ends an attempt has to come through here, because the timer
// fires once per start; after completion it does nothing.
void TStartupTimer::resume()
{
    if (!FCompleted)
        FTimer.start(ClientTimings().tickMs);
}

void TStartupTimer::onTick()
{
    FTimer.stop();
    if (IsInitDone()) {
        ShutdownOnCompleted();
        return;
    }
    TDravikListe &list = entries();
    const int count = int(list.size());
    if (count == 0) {
        ShutdownOnCompleted();
        return;
    }
    // `FIndex` is raised after failures without regard to the list's size, so it is wrapped here
    // before use.
    if (FIndex >= count || FIndex < 0)
        FIndex = 0;
    int tries = 0;
    // Passes over settled entries, whether connected or given up. With three entries, `FIndex` 2
    // and entries 2 and 0 settled, it stops at 1. If all are settled, `tries` ends the loop and
    // the check of `FInit` below completes the run.
    while (list[size_t(FIndex)]->FInit && tries < count) {
        FIndex = (FIndex + 1) % count;
        ++tries;
    }
    TDravikEintrag *entry = list[size_t(FIndex)].get();
    if (entry->FInit) {
        ShutdownOnCompleted();
        return;
    }

    // The address must be a host address before anything is started or
    // connected with it.
    if (QHostAddress(entry->FIPAddress).isNull()) {
        Log()->Send(TLogging::LevelError, kLogSource,
                    QStringLiteral("Ungültige Adresse des Steuerrechners: ") + entry->FIPAddress);
        // A bad address will not improve with another attempt, so the entry is given up at once.
        // `giveUp` neither moves the index nor arms the timer, so both follow here.
        giveUp(entry, DravikStatus::ControlConnection);
        ++FIndex;
        resume();
        return;
    }
    // The local process is started only until `FLocalStarted` is set; later attempts for the same
    // entry go straight to the port.
    if (entry->FIPAddress == kLocalAddress && !FLocalStarted)
        startLocal(entry);
    else
        determinePort(entry);
}

void TStartupTimer::startLocal(TDravikEintrag *entry)
{
    try {
        if (g_localEndRequested && NamedMutex::Exists(kServerMutex)) {
            // The process told to end still holds its mutex: wait for it to
            // go (within startWaitMs), then start a new one.
            if (!FEndWaitClock.isValid())
                FEndWaitClock.start();
            // While waiting, the method schedules itself again and no tick is armed, so the other
            // computers wait too. `FEndWaitClock` is started only on the first pass, which makes
            // the limit cover all passes together.
            if (FEndWaitClock.elapsed() < ClientTimings().startWaitMs) {
                QTimer::singleShot(ClientTimings().startPollMs, this, [this, entry] { startLocal(entry); });
                return;
            }
            Log()->Send(TLogging::LevelError, kLogSource,
                        QStringLiteral("Der beendete Dravik hält seinen Mutex noch; er wird weiter benutzt"));
        }
        g_localEndRequested = false;
        FEndWaitClock.invalidate();
        // A held mutex means that a process is already running, possibly started by another
        // program; it is used as it is and no second one is launched.
        if (NamedMutex::Exists(kServerMutex)) {
            FLocalStarted = true;
            determinePort(entry);
            return;
        }
        const QString program = DravikProgram();
        qint64 pid = 0;
        // The process ends by itself should this program end without the
        // shutdown command (a crash): it watches the process named here.
        const QStringList arguments{QStringLiteral("--owner"), QString::number(QCoreApplication::applicationPid())};
        if (!QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath(), &pid)) {
            Log()->Send(TLogging::LevelError, kLogSource,
                        QStringLiteral("Fehler beim Starten einer Verbindung zum Dravik. Code: ") +
                            QString::number(0) + QStringLiteral(" (") + program + QLatin1Char(')'));
            // A failed launch still goes on to the port read. If no pipe answers there, the
            // failure is counted, so the attempts come to an end; `FLocalStarted` stays false and
            // the next round tries the launch again.
            determinePort(entry);
            return;
        }
        FLocalStarted = true;
        g_lastStarted = pid;
        Log()->Send(TLogging::LevelDetail, kLogSource,
                    QStringLiteral("Dravik gestartet: ") + program + QStringLiteral(" Prozess: ") + QString::number(pid));
        FStartClock.start();
        pollServerMutex(entry);
    } catch (const std::exception &e) {
        Log()->SendException(kLogSource,
                             QStringLiteral("Fehler beim Starten des Draviks: ") + QString::fromLocal8Bit(e.what()), e);
        determinePort(entry);
    }
}

// Waits for the new process to take its mutex, looking every `startPollMs`. If it has not appeared
// within `startWaitMs`, the ordinary port read takes over and settles whether the attempt failed.
void TStartupTimer::pollServerMutex(TDravikEintrag *entry)
{
    const TClientTimings &t = ClientTimings();
    if (NamedMutex::Exists(kServerMutex)) {
        // The process runs and opens its pipe a moment later: the port is
        // read as soon as the pipe serves it, within startSettleMs.
        FSettleClock.start();
        awaitPipe(entry);
        return;
    }
    if (FStartClock.elapsed() >= t.startWaitMs) {
        determinePort(entry);
        return;
    }
    QTimer::singleShot(t.startPollMs, this, [this, entry] { pollServerMutex(entry); });
}

void TStartupTimer::awaitPipe(TDravikEintrag *entry)
{
    // Each look uses a new quiet reader that frees itself. As a child of this timer it also
    // disappears with it, so the captured `this` stays valid inside the callback.
    new PortReader(
        this, entry->FIPAddress,
        [this, entry](uint16_t port) {
            const TClientTimings &t = ClientTimings();
            if (port != 0) {
                entry->FControlChannelPort = port;
                connectControl(entry);
            } else if (FSettleClock.elapsed() + t.startPollMs < t.startSettleMs) {
                QTimer::singleShot(t.startPollMs, this, [this, entry] { awaitPipe(entry); });
            } else {
                // Not within the time: the ordinary read, which counts the failure.
                determinePort(entry);
            }
        },
        true);
}

// Gets the port from the pipe unless an earlier attempt already found it; a failed TCP connection
// leaves the stored port in place, so a retry skips the pipe. The callbacks keep the bare `entry`
// pointer, so the entry must stay in the list while an attempt is under way.
void TStartupTimer::determinePort(TDravikEintrag *entry)
{
    if (entry->FControlChannelPort != 0) {
        connectControl(entry);
        return;
    }
    new PortReader(this, entry->FIPAddress, [this, entry](uint16_t port) {
        entry->FControlChannelPort = port;
        if (port == 0) {
            // The failed read counts itself, and the tick counts it again.
            ++entry->FInitCount;
            entry->FLastError = TDravikError::NoPipe;
            handleInitFailure(entry, TDravikError::NoPipe);
            resume();
            return;
        }
        connectControl(entry);
    });
}

void TStartupTimer::connectControl(TDravikEintrag *entry)
{
    auto socket = std::make_unique<TEventClientSocket>(entry->FIPAddress, entry->FControlChannelPort);
    TEventClientSocket *s = socket.get();
    // The entry takes ownership here; `s` remains only for setting the handlers and for
    // recognising this attempt's socket later.
    entry->AttachControlConnection(std::move(socket));

    // Whichever comes first: the connection, its failure or the time limit.
    auto *limit = new QTimer(this);
    limit->setSingleShot(true);
    // The socket belongs to the entry and can outlive this object, so its handlers test `self`
    // before touching anything. `limit` is a child of this object, so it must not be used either
    // once `self` is null.
    QPointer<TStartupTimer> self(this);
    // Shared by the copies of both handlers: whichever runs first sets it, and a late timeout or
    // connection error then does nothing.
    auto finished = std::make_shared<bool>(false);
    auto failed = [self, entry, s, limit, finished](const QString &reason) {
        if (!self || *finished)
            return;
        *finished = true;
        limit->deleteLater();
        Log()->Send(TLogging::LevelError, kLogSource,
                    QStringLiteral("Keine Steuerverbindung zu ") + entry->FIPAddress + QStringLiteral(": ") + reason);
        // The handlers stay (they may be the one running now); `finished`
        // keeps them from acting again. The connection of the failed attempt
        // is released.
        if (entry->FEventClientSocket.get() == s)
            entry->AttachControlConnection(nullptr);
        self->handleInitFailure(entry, TDravikError::TCPError);
        self->resume();
    };
    s->FOnConnectFailed = failed;
    connect(limit, &QTimer::timeout, this, [failed] { failed(QStringLiteral("Zeitüberschreitung")); });
    s->FOnEstablished = [self, entry, s, limit, finished] {
        if (!self || *finished)
            return;
        *finished = true;
        limit->deleteLater();
        // The local end of the established connection is the address this computer uses towards
        // that control computer, which makes it the right one to put into the database text.
        const QString db = DatabaseTextForComputer(entry->FIPAddress, self->FDatabaseFileName,
                                                   s->Socket()->localAddress());
        s->cmd_init(1, self->FConfigurationID, entry->ComputerID, Windows1252::Encode(db), self->FCurrentUserGroup);
        // Settled means that the init command has been sent, not that the computer is ready;
        // readiness arrives later through `ReportServerReady`. The index need not move, as the
        // next tick skips settled entries.
        entry->FInit = true;
        ++self->FInitServerCount;
        self->resume();
    };
    limit->start(ClientTimings().connectWaitMs);
}

// Counts a failed attempt, or gives the entry up once the count has passed 3. A connection failure
// adds one per attempt, so from a count of 0 the fifth such failure ends it.
void TStartupTimer::handleInitFailure(TDravikEintrag *entry, TDravikError reason)
{
    if (entry->FInitCount > 3) {
        int32_t code = 0;
        switch (entry->FLastError) {
        case TDravikError::NoPipe: code = DravikStatus::Pipe; break;
        case TDravikError::TCPError: code = DravikStatus::ControlConnection; break;
        default:
            Log()->Send(TLogging::LevelError, kLogSource,
                        QStringLiteral("Unbekannter Fehler: ") + QString::number(int(entry->FLastError)));
            break;
        }
        giveUp(entry, code);
    } else {
        entry->FLastError = reason;
        ++entry->FInitCount;
    }
    // Moves on in either case, so the other computers get their turn before this one is tried
    // again.
    ++FIndex;
}

// Marks the entry as settled although it failed, so that ticks skip it and the run can complete.
// `FGivenUp` records that the ready count can no longer reach the total, which keeps the timer
// from waiting for it at the end.
void TStartupTimer::giveUp(TDravikEintrag *entry, int32_t code)
{
    ++FGivenUp;
    entry->FInit = true;
    ++FInitServerCount;
    if (FEvents)
        FEvents->OnServerStartupFailed(entry->ComputerID, code, QString());
}

void TStartupTimer::ReportServerReady()
{
    ++FServerReadyCount;
    // With three computers the event is raised by the third report. The flag limits it to once per
    // run.
    if (FServerReadyCount == FServerCount && !FAllReadyRaised) {
        FAllReadyRaised = true;
        Log()->Send(TLogging::LevelDetail, kLogSource, QStringLiteral("Alle Dravik initialisiert"));
        if (FEvents)
            FEvents->OnAllServersInitialized();
        // If ticks are still to come, the object has to stay; `ShutdownOnCompleted` then sees
        // `FAllReadyRaised` and releases it.
        if (FCompleted)
            release();
    }
}

void TStartupTimer::ReportServerFailed()
{
    // Its start-up end never comes: 217 cannot be raised any more.
    ++FGivenUp;
    // Before completion only the count is noted, and `ShutdownOnCompleted` acts on it later.
    if (FCompleted)
        release();
}

void TStartupTimer::ShutdownOnCompleted()
{
    FTimer.stop();
    if (FCompleted)
        return;
    // Set before anything else happens, so that a second call returns early and `resume` arms no
    // more ticks.
    FCompleted = true;
    Log()->Send(TLogging::LevelDetail, kLogSource, QStringLiteral("Shutdown der Dravik beendet"));
    // The start-up ends of processes that got their init command come a
    // little later; the timer waits for them unless 217 has been raised or
    // can no longer come (no computers, or one was given up).
    if (FAllReadyRaised || FServerCount == 0 || FGivenUp > 0)
        release();
}

// Detaches the entries, which stay in the list without this object, and then deletes it.
// `deleteLater` is needed because methods of this object are still on the call stack; it also
// means that the timer must have been created with `new`.
void TStartupTimer::release()
{
    for (const auto &entry : entries()) {
        entry->FOnServerReady = nullptr;
        entry->FOnServerFailed = nullptr;
    }
    deleteLater();
}
