// The communication process: serves the bus interfaces of one control
// computer for the API library. Runs headless; logging switches /L, /LL, /LF;
// --service for a start by the service manager.

#include "dravik/console/SystemInfo.h"
#include "dravik/program/OwnerWatch.h"
#include "dravik/server/ConnectionSettings.h"
#include "dravik/server/Dravik.h"
#include "dravik/strands/StrangListe.h"
#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/EpollEventDispatcher.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/platform/StopSignals.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#ifdef VENTIQ_DRAVIK_CONSOLE
#include "dravik/console/MainForm.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlDatabase>
#include <QTimer>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

// The administrator console where the program has one.
#ifdef VENTIQ_DRAVIK_CONSOLE
using TDravikConsole = TMainForm;
#else
struct TDravikConsole
{
};
#endif

const char kSecondInstance[] = "There is already a running instance of the server on this PC.\n\r"
                               "Two instances on the same PC are not possible.\n\r"
                               "You may close the running instance via its system tray icon.";

// After the control connection was closed the process lets queued work run
// out before it ends.
constexpr int kEndDelayMs = 2000;
// The longest a stop signal's shutdown may take before the process ends
// regardless (the control connection's own waits are 3 s at most).
constexpr int kStopDeadlineMs = 8000;

QString trayText(TInitStatus s)
{
    switch (s) {
    case TInitStatus::none: return QStringLiteral("none");
    case TInitStatus::init: return QStringLiteral("init");
    case TInitStatus::done: return QStringLiteral("done");
    case TInitStatus::error: return QStringLiteral("error");
    }
    return QString();
}

// A start by the service manager on a control computer: nobody is there to
// read a notification, so a computer that cannot serve ends at once, with the
// reason on standard error (the journal) and in the log. It needs the
// machine-wide settings file and a database: the configured one ("dbpfad")
// must open and be of this version; without one, the database server that
// an init command may name ("DatabaseHost") must be set. Empty when the start
// may go on, else the reason; *configuration tells a fault of the settings
// (which a new try cannot mend) from a database that does not open now.
QString ServiceStartError(const TConnectionSettings &settings, bool *configuration)
{
    *configuration = true;
    const QString file = Settings::FilePath(Settings::Scope::System);
    if (!QFileInfo(file).isFile())
        return QStringLiteral("Einstellungsdatei fehlt: ") + file;
    if (const QFileInfo info(file); !info.isReadable()) {
        // Who may read it: the service's user needs the file's group (or
        // to own it).
        struct stat st {};
        ::stat(QFile::encodeName(file).constData(), &st);
        const struct passwd *self = ::getpwuid(::geteuid());
        return QStringLiteral("Einstellungsdatei nicht lesbar für Benutzer %1: %2 (%3:%4, Modus %5)")
            .arg(self ? QString::fromLocal8Bit(self->pw_name) : QString::number(::geteuid()), file, info.owner(),
                 info.group(), QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    }
    const QString database = settings.configuredDatabase;
    if (database.isEmpty()) {
        if (settings.databaseHost.isEmpty())
            return QStringLiteral("Keine Datenbank eingestellt (dbpfad oder DatabaseHost in ") + file +
                   QStringLiteral(")");
        return QString();
    }
    const auto target = DatabaseTools::ParseDatabaseText(database);
    if (!target)
        return QStringLiteral("Datenbankangabe ungültig: ") + database;
    if (target->host.isEmpty() && !QFileInfo(target->path).isFile())
        return QStringLiteral("Datenbank fehlt: ") + target->path;
    QString error;
    DatabaseTools::PrepareFirebirdEnvironment();
    DatabaseTools::Credentials creds;
    if (!DatabaseTools::LoadCredentialsFor(database, DatabaseTools::CredentialsFilePath(), creds, &error))
        return error;
    *configuration = false;
    const QString name = QStringLiteral("dravik_service_check");
    {
        const DatabaseTools::KeepStopSignals keep;
        if (DatabaseTools::OpenFirebirdConnection(name, database, creds, &error)) {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            error = DatabaseTools::CheckSchemaVersion(db, database);
            // A database of another version stays one.
            *configuration = !error.isEmpty();
            db.close();
        } else if (const QString damaged = DatabaseTools::DamagedDatabaseFile(target->path, error, target->host.isEmpty());
                   !damaged.isEmpty()) {
            // A file that is no database stays so until someone replaces it.
            *configuration = true;
            error = damaged + (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
        } else if (error.isEmpty()) {
            error = QStringLiteral("Datenbank nicht geöffnet: ") + database;
        } else {
            // A user or password that the server does not know stays so: a
            // fault of the credentials file, not of the moment.
            *configuration = error.contains(QLatin1String("user name and password are not defined"), Qt::CaseInsensitive);
            error = QStringLiteral("Datenbank nicht geöffnet: ") + database + QStringLiteral(": ") + error;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// The language of what the service says on standard error, as the main
// program chooses its own: the user's stored language, else the initial
// language of ventiq.ini in the data folder, English by default. The log
// keeps its German texts.
bool SpeaksGerman()
{
    const QVariant stored = Settings::Read(Settings::Scope::User, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/Sprache"));
    bool ok = false;
    int id = stored.toString().trimmed().toInt(&ok);
    if (!ok) {
        const QSettings ini(QDir(DatabaseTools::DataFolder()).filePath(QStringLiteral("ventiq.ini")), QSettings::IniFormat);
        id = ini.value(QStringLiteral("sprache/initialid"), 9).toString().trimmed().toInt(&ok);
    }
    return ok && (id & 0x3FF) == 7;
}

// What a second start of the service says: another dravik of this user
// holds the instance mutex, with its process id where it can be found.
QString ServiceRunningText(bool german, const QList<qint64> &holders)
{
    const QString pid = holders.isEmpty() ? QString() : QStringLiteral(" (PID %1)").arg(holders.first());
    return german ? QStringLiteral("läuft für diesen Benutzer bereits%1; eine zweite Instanz kann nicht dienen, "
                                   "dieser Start endet").arg(pid)
                  : QStringLiteral("already running for this user%1; a second instance cannot serve, this start ends")
                        .arg(pid);
}

// The service's line on standard error once it serves: its version, the
// database, where it listens for control clients and hands out the control
// port, and the data port each client's start opens.
QString ServiceStartedText(bool german, const TConnectionSettings &settings, const TDravik &dravik)
{
    const QString version = GetFileVersionText(OwnExecutablePath());
    QString database = settings.configuredDatabase;
    if (database.isEmpty())
        database = german ? QStringLiteral("die der Client nennt, auf ") + settings.databaseHost
                          : QStringLiteral("the one the client names, on ") + settings.databaseHost;
    QString handOut = dravik.HandOutPath();
    if (dravik.HandOutPort() != 0)
        handOut += (handOut.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("TCP %1").arg(dravik.HandOutPort());
    const QString address = settings.listenAddress.toString();
    const QString format = german ? QStringLiteral("Dienst %1 gestartet; Datenbank %2; Steuerport %3 auf %4 (Port-Ausgabe: %5); "
                                                   "Datenport ab %6 beim Start jedes Clients")
                                  : QStringLiteral("service %1 started; database %2; control port %3 on %4 (port hand-out: %5); "
                                                   "data port from %6 up at each client's start");
    return format.arg(version, database).arg(dravik.ControlPort()).arg(address, handOut).arg(TServerSocket::kFirstPort);
}

// Takes the instance mutex: false, reported, when that fails or another
// instance holds it already. A second start of the service ends with 78, a
// fault of the set-up that the service manager does not retry (the running
// instance keeps serving; the tray icon of the desktop's wording is no way
// out for a service); every other refusal with 1.
bool OnlyInstance(NamedMutex &instance, bool service, int *status)
{
    QString error;
    *status = 1;
    if (!instance.Create(&error)) {
        Log()->Send(TLogging::LevelError, QStringLiteral("main"), QStringLiteral("Fehler bei Initialisierung: ") + error);
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    if (!instance.AlreadyExisted())
        return true;
    if (service) {
        const QList<qint64> holders = NamedMutex::Holders(instance.Name());
        Log()->Send(TLogging::LevelError, QStringLiteral("main"),
                    QStringLiteral("Fehler bei Initialisierung: Dravik ") + ServiceRunningText(true, holders));
        std::fprintf(stderr, "dravik: %s\n", qPrintable(ServiceRunningText(SpeaksGerman(), holders)));
        *status = 78;
        return false;
    }
    Log()->Send(TLogging::LevelError, QStringLiteral("main"), QString::fromLatin1(kSecondInstance));
    std::fprintf(stderr, "%s\n", kSecondInstance);
    return false;
}


// A reason of ServiceStartError in English: the database's fixed reasons
// of the common table, and the service's own beginnings, replaced; the
// names and paths after them kept.
QString InEnglish(const QString &german)
{
    using DatabaseTools::Reason;
    if (const std::optional<DatabaseTools::RecognisedReason> known = DatabaseTools::RecogniseReason(german)) {
        QString pattern;
        switch (known->reason) {
        case Reason::NoDatabaseGiven: pattern = QStringLiteral("no database given"); break;
        case Reason::InvalidDatabaseText: pattern = QStringLiteral("database text not valid: %1"); break;
        case Reason::ServerNotAllowed: pattern = QStringLiteral("database server not allowed for this computer: %1"); break;
        case Reason::FileMissing: pattern = QStringLiteral("database file missing: %1"); break;
        case Reason::FileDamaged: pattern = QStringLiteral("database file damaged or not a database: %1"); break;
        case Reason::CredentialsOpen:
            pattern = QStringLiteral("database credentials file open to others (its mode must be 0600): %1");
            break;
        case Reason::CredentialsUnreadable: pattern = QStringLiteral("database credentials file not readable: %1"); break;
        case Reason::CredentialsDamaged: pattern = QStringLiteral("database credentials file damaged: %1"); break;
        case Reason::CredentialsMissing:
            pattern = QStringLiteral("database credentials file missing (the database server needs it, mode 0600): %1");
            break;
        case Reason::NoSchemaVersion: pattern = QStringLiteral("database without a version (RUVO_DBVERSION): %1"); break;
        case Reason::UnknownSchemaVersion: pattern = QStringLiteral("unknown database version %1 (expected %2): %3"); break;
        case Reason::DriverMissing: pattern = QStringLiteral("database driver QIBASE not available"); break;
        case Reason::NotOpened: pattern = QStringLiteral("database not opened"); break;
        }
        return DatabaseTools::FillReason(pattern, known->parts);
    }
    static const struct
    {
        const char *german, *english;
    } kTexts[] = {
        {"Einstellungsdatei fehlt: ", "settings file missing: "},
        {"Einstellungsdatei nicht lesbar für Benutzer ", "settings file not readable for the user "},
        {"Keine Datenbank eingestellt (dbpfad oder DatabaseHost in ", "no database set (dbpfad or DatabaseHost in "},
        {"Datenbankangabe ungültig: ", "database setting not valid: "},
        {"Datenbank fehlt: ", "database file missing: "},
        {"Datenbank nicht geöffnet: ", "database not opened: "},
    };
    static const QRegularExpression mode(QStringLiteral(", Modus (\\d+)\\)$"));
    const QString text = QString(german).replace(mode, QStringLiteral(", mode \\1)"));
    for (const auto &t : kTexts) {
        const QString prefix = QString::fromUtf8(t.german);
        if (text.startsWith(prefix))
            return QString::fromUtf8(t.english) + text.mid(prefix.size());
    }
    return german;
}

// The server object's settings, strand lists and log reports.
TDravik::Options ServerOptions()
{
    TDravik::Options options;
    options.settings = TConnectionSettings::Load();
    // Every init command builds the strand list afresh.
    options.strangListeFactory = TStrangListe::Factory();
    options.trayStatus = [](TInitStatus s) {
        Log()->Send(TLogging::LevelDetail, QStringLiteral("dravik_kapselung"), QStringLiteral("Status: ") + trayText(s));
    };
    options.connectionEvent = [](TConEvent e) {
        Log()->Send(TLogging::LevelDetail, QStringLiteral("dravik_kapselung"), QStringLiteral("Verbindungsereignis"),
                    int32_t(e));
    };
    return options;
}


// The application object on the event loop that suits the start. Qt's own
// loop instead of GLib's: nothing here uses a GLib main context, and GLib's
// loop signals its wake-up descriptor for every posted event and every
// socket notifier switched on or off, several system calls and an extra pass
// of the loop for each polled answer. Set before the application object so
// that every thread gets it; an explicit setting of the variable is left as
// it is.
std::unique_ptr<QCoreApplication> CreateApplication(int &argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
#ifdef VENTIQ_DRAVIK_CONSOLE
    // With a reachable display the program gets its tray icon and console;
    // without one it runs headless.
    const bool withDisplay = DisplayReachable();
#else
    const bool withDisplay = false;
#endif
    // Headless, the main thread's loop runs on epoll: it wakes twice per bus
    // transaction on every strand, and the loop's own work per wake-up is
    // then a good part of the process's. With a display the platform brings
    // the loop that its windows need.
    if (!withDisplay) {
        auto *dispatcher = new TEpollEventDispatcher;
        if (dispatcher->IsValid())
            QCoreApplication::setEventDispatcher(dispatcher);
        else
            delete dispatcher;
    }
#ifdef VENTIQ_DRAVIK_CONSOLE
    return CreateDravikApplication(argc, argv, withDisplay);
#else
    return std::make_unique<QCoreApplication>(argc, argv);
#endif
}

// A start by the service manager that cannot serve: the reason in the log
// and on standard error; false with the exit status, 78 (EX_CONFIG) for a
// fault of the site's set-up, which the service manager does not retry.
bool ServiceMayStart(const TConnectionSettings &settings, int *status)
{
    bool configuration = false;
    const QString error = ServiceStartError(settings, &configuration);
    if (error.isEmpty())
        return true;
    Log()->Send(TLogging::LevelError, QStringLiteral("main"), QStringLiteral("Fehler bei Initialisierung: ") + error);
    std::fprintf(stderr, "dravik: %s\n", qPrintable(SpeaksGerman() ? error : InEnglish(error)));
    *status = configuration ? 78 : 1;
    return false;
}

// The serving of one process life: a server object per client, the stop
// signals, the watch of the program that started it and the memory watch.
class TServerRun
{
public:
    // The service on a control computer serves afresh after the shutdown
    // command of an operator's program that quits or reloads: the next start
    // of an operator's program finds it. A client that goes without it is
    // only logged; the server object takes the next client, whose init
    // replaces the strand list. A dravik that a main program started ends
    // with its client.
    TServerRun(TDravik::Options options, bool service, TDravikConsole *console)
        : FOptions(std::move(options)), FService(service), FConsole(console)
    {
    }
    // Serves until the process is to end; the event loop's exit status.
    int Exec(const QStringList &arguments);

private:
    void serve();
    void onFinished();
    void onStopSignal(int sig);
    // The orderly way out of a stop request, bounded in time.
    void shutDown();

    TDravik::Options FOptions;
    const bool FService;
    TDravikConsole *FConsole;
    std::unique_ptr<TDravik> FDravik;
    bool FStopping = false;
    int FStopRequests = 0;
    int FStopSignal = 0;
    // The service has said that it serves (once, not for every client).
    bool FAnnounced = false;
};

int TServerRun::Exec(const QStringList &arguments)
{
    // A stop request of the service manager or the terminal takes the same
    // orderly way as the shutdown command; should that not end the process
    // in time (or a second request come), it ends at once.
    TStopSignals stopSignals([this](int sig) { onStopSignal(sig); });
    // Started by a main program (not as a service): when that program ends
    // without the shutdown command (a crash), this process ends the same
    // orderly way as on a stop request.
    std::unique_ptr<TOwnerWatch> ownerWatch;
    if (const pid_t owner = TOwnerWatch::FromArguments(arguments); owner > 0 && !FService) {
        ownerWatch = std::make_unique<TOwnerWatch>(owner, [this, owner] {
            Log()->Send(TLogging::LevelInfo, QStringLiteral("main"),
                        QStringLiteral("Startendes Programm %1 beendet; Dravik endet").arg(owner));
            shutDown();
        });
    }
    // The console watches the memory while it exists; without it the watch
    // runs on its own.
    std::unique_ptr<TMemoryMonitor> memoryMonitor;
    if (!FConsole)
        memoryMonitor = std::make_unique<TMemoryMonitor>([this] {
            if (FDravik)
                FDravik->ReportMemoryLow();
        });
    serve();
    const int result = QCoreApplication::exec();
    FDravik.reset();
    // A service that served and ends the orderly way says so.
    if (FService && FAnnounced && result == 0) {
        const bool german = SpeaksGerman();
        QString line = german ? QStringLiteral("Dienst beendet") : QStringLiteral("service stopped");
        if (FStopSignal != 0)
            line += (german ? QStringLiteral(" auf Signal %1") : QStringLiteral(" on signal %1")).arg(FStopSignal);
        std::fprintf(stderr, "dravik: %s\n", qPrintable(line));
    }
    return result;
}

// A fresh server object: its control server, data server and port hand-out
// start anew; the one before (its strands already freed) goes first, so
// that the hand-out port is free again.
void TServerRun::serve()
{
#ifdef VENTIQ_DRAVIK_CONSOLE
    if (FConsole)
        FConsole->SetDravik(nullptr);
#endif
    FDravik.reset();
    FDravik = std::make_unique<TDravik>(FOptions);
#ifdef VENTIQ_DRAVIK_CONSOLE
    if (FConsole)
        FConsole->SetDravik(FDravik.get());
#endif
    FDravik->onFinished = [this] { onFinished(); };
    const bool pipe = FDravik->Start();
    if (!pipe)
        Log()->Send(TLogging::LevelError, QStringLiteral("main"),
                    QStringLiteral("Fehler bei Initialisierung: Pipe nicht eingerichtet"));
    if (FDravik->ControlPort() == 0)
        Log()->Send(TLogging::LevelError, QStringLiteral("main"),
                    QStringLiteral("Fehler bei Initialisierung: kein freier Steuerport"));
    // A service that cannot hand out its port serves nobody: it ends with
    // 1, and the service manager starts it again.
    if (FService && (!pipe || FDravik->ControlPort() == 0)) {
        std::fprintf(stderr, "dravik: %s\n",
                     SpeaksGerman() ? "Port-Ausgabe oder Steuerport nicht eingerichtet"
                                    : "port hand-out or control port not set up");
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    } else if (FService && !FAnnounced) {
        FAnnounced = true;
        std::fprintf(stderr, "dravik: %s\n", qPrintable(ServiceStartedText(SpeaksGerman(), FOptions.settings, *FDravik)));
    }
}

void TServerRun::onFinished()
{
    if (FService && !FStopping) {
        Log()->Send(TLogging::LevelInfo, QStringLiteral("main"),
                    QStringLiteral("Client beendet, der Dienst wartet auf den nächsten"));
        QTimer::singleShot(0, qApp, [this] { serve(); });
        return;
    }
    QTimer::singleShot(kEndDelayMs, qApp, &QCoreApplication::quit);
}

void TServerRun::onStopSignal(int sig)
{
    Log()->Send(TLogging::LevelInfo, QStringLiteral("main"), QStringLiteral("Beenden auf Signal %1").arg(sig));
    FStopping = true;
    if (FStopSignal == 0)
        FStopSignal = sig;
    if (++FStopRequests > 1) {
        QCoreApplication::quit();
        return;
    }
    shutDown();
}

void TServerRun::shutDown()
{
    QTimer::singleShot(kStopDeadlineMs, qApp, &QCoreApplication::quit);
    if (FDravik)
        FDravik->DoShutdown();
}

} // namespace

int main(int argc, char *argv[])
{
    const std::unique_ptr<QCoreApplication> application = CreateApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ventiq communication component"));
    Log();
    InstallCrashHandler(QStringLiteral("dravik"));

    const QString path = OwnExecutablePath();
    Log()->Send(TLogging::LevelInfo, QStringLiteral("datenmodul"),
                QStringLiteral("Dravik gestartet: Version: ") + GetFileVersionText(path) + QStringLiteral("Pfad: ") + path);

    const QStringList arguments = QCoreApplication::arguments();
    const bool service = arguments.contains(QStringLiteral("--service"));
    // One instance per computer and user; the mutex stays held until the end.
    NamedMutex instance(QStringLiteral("VentiqServerMutex"));
    if (int status = 1; !OnlyInstance(instance, service, &status))
        return status;

    TDravik::Options options = ServerOptions();
    if (int status = 0; service && !ServiceMayStart(options.settings, &status))
        return status;

    // The console outlives the server object, which reports to it until it
    // is gone.
    std::unique_ptr<TDravikConsole> console;
#ifdef VENTIQ_DRAVIK_CONSOLE
    if (TMainForm::TrayAvailable()) {
        console = std::make_unique<TMainForm>();
        console->WrapOptions(options);
        console->ShowTray();
    }
#endif
    int result = 0;
    {
        TServerRun run(std::move(options), service, console.get());
        result = run.Exec(arguments);
    }
    Log()->Send(TLogging::LevelEnd, QStringLiteral("datenmodul"), QStringLiteral("Dravik wurde beendet"));
    return result;
}
