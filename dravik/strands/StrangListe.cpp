/*
 * Brings up the strands for one computer's interfaces from the database and then passes traffic
 * between them and the host. The constructor does the whole set-up: connect, count the interfaces,
 * load them, close the database; after that the list works from memory. FCL lines enter through
 * Write, are acknowledged in the answer queue and go to the strand with the matching interface id;
 * the strands write their answers to the same queue, which TakeNextAnswer empties. Connection
 * events return through TCPEvent and become status messages. Device set-up goes to FGeraete, which
 * holds this list as its partner.
 */
#include "dravik/strands/StrangListe.h"

#include "dravik/fcl/WriteKeyProvider.h"
#include "dravik/strands/ScanQueue.h"
#include "dravik/strands/StrangInit.h"
#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <exception>

namespace {

const QString kCategory = QStringLiteral("StrangListe");

// Thread messages that end a wait of the transport library on this thread.
constexpr int kFirstLibraryMessage = 2026;
// Both ends belong to the range, so the destructor posts five events. The numbers lie above
// QEvent::User (1000), clear of Qt's own event types.
constexpr int kLastLibraryMessage = 2030;

// The fallback stands in for a null and for text that is no number; a stored 0 stays 0.
int32_t IntOr(const QVariant &v, int32_t fallback = -1)
{
    bool ok = false;
    const int32_t i = v.isNull() ? fallback : v.toInt(&ok);
    return ok ? i : fallback;
}

QString TextOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Qt registers database connections by name, and a second one under the same name would replace
// the first. The atomic counter gives each list its own name even when lists are created at the
// same time.
QString NewConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("StrangListe-%1").arg(++counter);
}

} // namespace

// ---- strand list --------------------------------------------------------------

TStrangListeFactory TStrangListe::Factory(Options Opts)
{
    // The options are captured by value, so each list gets a copy. A key provider set in them is
    // only a pointer, shared by the lists made here, and must outlive them.
    return [Opts](const TStrangListeStart &start, IDravikHost &host) -> std::unique_ptr<IStrangListe> {
        return std::make_unique<TStrangListe>(start, host, Opts);
    };
}

TStrangListe::TStrangListe(const TStrangListeStart &Start, IDravikHost &Host, Options Opts)
    : FHost(Host), FOptions(std::move(Opts)), FConfigurationID(Start.configurationId),
      FComputerID(Start.computerId), FUserGroupID(Start.userGroupId), FConnectionName(NewConnectionName()),
      FGeraete(std::make_unique<TStrangListeGeraete>(static_cast<IGeraeteStrangListe &>(*this), Host))
{
    // Set before the strands exist, because they can write answers from the moment they are
    // created.
    FAnswers.SetNotify([this] { FHost.AnswersWaiting(); });
    // A provider is created only when the options bring none. The strands keep the plain pointer,
    // so FOwnKeys has to live until the destructor has emptied the strand list.
    if (!FOptions.Keys) {
        FOwnKeys = std::make_unique<TRelvoWriteKeyProvider>();
        FOptions.Keys = FOwnKeys.get();
    }
    try {
        if (!ConnectDatabase(Start.databaseText, Start.databaseRefused)) {
            FDatabaseFailed = true;
            CloseDatabase();
            return;
        }
        if (!CountInterfaces()) {
            FDatabaseFailed = true;
            CloseDatabase();
            return;
        }
        // With two interfaces the host receives code -302 and then code 0, both with the number 2;
        // with none it receives 303 both times.
        if (FNumberOfLines > 0)
            Status(FNumberOfLines, 0, -302, QString(), 0);
        else
            Status(0, 0, 303, QString(), 0);
        if (FNumberOfLines < 1)
            Status(0, 0, 303, QString(), 0);
        else
            Status(FNumberOfLines, 0, 0, QString(), 0);
        // Called even when there are no interfaces, since it then still loads the first bus stack.
        LoadInterfaces();
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Fehler bei Initialisierung: ") + QString::fromLocal8Bit(e.what()));
    }
    // Queries on FDb end here. What later calls need must already be in FTables, the strands or
    // the bus stacks.
    CloseDatabase();
}

// True when connecting or counting failed. Trouble while loading single interfaces does not count,
// and the strands already made stay in use.
bool TStrangListe::StartFailed() const { return FDatabaseFailed; }

TStrangListe::~TStrangListe()
{
    // Closing a TCP strand waits for the transport's close timer in a nested
    // event loop. The pending set-up requests go first, without running, so
    // that none of them (a queued temporary connection) adds a strand to the
    // list while it is torn down; then each strand leaves the list before it
    // goes, so that what it reports while closing finds the list whole.
    FClosing = true;
    FGeraete->Shutdown();
    while (!FStraenge.empty()) {
        std::unique_ptr<TStrangEntry> strand = std::move(FStraenge.back());
        FStraenge.pop_back();
        strand.reset();
    }
    // The strands call through function tables taken from these stacks, so the stacks may go only
    // after the last strand.
    FBusStacks.clear();
    // End any wait that a protocol or transport library still runs on this thread.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        for (int m = kFirstLibraryMessage; m <= kLastLibraryMessage; ++m)
            QCoreApplication::postEvent(dispatcher, new QEvent(QEvent::Type(m)));
    if (QSqlDatabase::contains(FConnectionName)) {
        // Qt wants no handle left on a connection when it is removed, so the member is emptied
        // first. The name is missing from the registry when no connection was ever set up, hence
        // the check.
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

void TStrangListe::Status(int32_t anz, int32_t geladen, int32_t code, const QString &text, int32_t interr)
{
    FHost.StatusAusgabe(anz, geladen, code, text, interr);
}

void TStrangListe::CloseDatabase()
{
    if (FDb.isValid() && FDb.isOpen())
        FDb.close();
    // After a failed open the handle is valid but not open, and its error text is logged here. The
    // connection itself stays registered until the destructor removes it.
    if (FDb.isValid() && FDb.isOpenError())
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung: ") + FDb.lastError().text());
}

// The error text decides the outcome: empty means success, anything else is logged and reported as
// 302. A refusal is looked at before the missing name, so its reason is not replaced by the
// general one. An incompletely loaded attribute model is only logged, and the start goes on.
bool TStrangListe::ConnectDatabase(const QString &text, const QString &refused)
{
    QString error;
    if (!refused.isEmpty()) {
        // The init named a database that this computer may not use: the
        // client learns why, not merely that none was given.
        error = refused;
    } else if (text.isEmpty()) {
        // A missing database name gets its own code in addition to the 302 that follows for any
        // failure.
        Status(0, 0, 306, QString(), 0);
        error = DatabaseTools::ReasonText(DatabaseTools::Reason::NoDatabaseGiven);
    } else {
        DatabaseTools::PrepareFirebirdEnvironment();
        DatabaseTools::Credentials creds;
        const QString file =
            FOptions.CredentialsFile.isEmpty() ? DatabaseTools::CredentialsFilePath() : FOptions.CredentialsFile;
        if (!DatabaseTools::LoadCredentialsFor(text, file, creds, &error)) {
            // A password file that others can read is not used, and a server
            // is never tried without one.
        } else if (DatabaseTools::OpenFirebirdConnection(FConnectionName, text, creds, &error)) {
            // Drops whatever text the successful open left behind, so that only the checks that
            // follow can fail the start.
            error.clear();
            // The false keeps Qt from opening the connection a second time.
            FDb = QSqlDatabase::database(FConnectionName, false);
            // Only a database of the version this program knows is read.
            error = DatabaseTools::CheckSchemaVersion(FDb, text);
            // The model and the rights of this init's user group, loaded
            // afresh every time.
            if (error.isEmpty() && !FTables.LoadTables(FDb, FUserGroupID))
                Log()->Send(TLogging::LevelError, kCategory,
                            QStringLiteral("Attributmodell nicht vollständig geladen"));
        } else {
            // The handle is taken after a failure too, so that CloseDatabase can log the driver's
            // error.
            FDb = QSqlDatabase::database(FConnectionName, false);
            if (error.isEmpty())
                error = DatabaseTools::ReasonText(DatabaseTools::Reason::NotOpened);
        }
    }
    if (error.isEmpty())
        return true;
    Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Datenbank nicht geöffnet: ") + error);
    Status(0, 0, 302, error, 0);
    Status(0, 0, 302, error, 0);
    return false;
}

bool TStrangListe::CountInterfaces()
{
    QSqlQuery q(FDb);
    if (q.prepare(QStringLiteral("select count(*) as icnt from RUVO_INTERFACE where konfigurationid = ? and rechnerid = ?"))) {
        q.addBindValue(FConfigurationID);
        q.addBindValue(FComputerID);
        if (q.exec() && q.next()) {
            FNumberOfLines = q.value(0).toInt();
            return true;
        }
    }
    // The -1 marks a failed count, unlike 0 for a computer without interfaces, and it goes out to
    // the host with the status.
    FNumberOfLines = -1;
    Status(FNumberOfLines, 0, 304, q.lastError().text(), 0);
    return false;
}

// Table and column are put into the SQL text, because only values can be bound; callers must pass
// fixed names. The result is -1 both without a default row and after an error, but only the error
// is reported.
int32_t TStrangListe::GetStackDefault(const char *table, const char *column, int32_t StackID)
{
    QSqlQuery q(FDb);
    if (q.prepare(QStringLiteral("select %1 from %2 where stackid = ? and defaultvalue = 1")
                      .arg(QLatin1String(column), QLatin1String(table)))) {
        q.addBindValue(StackID);
        if (q.exec())
            return q.next() ? IntOr(q.value(0)) : -1;
    }
    Status(FNumberOfLines, FLoadedLines, 304, q.lastError().text(), 0);
    return -1;
}

TBusstack *TStrangListe::StackFor(int32_t StackID, const QString &FileName, const QString &Name)
{
    Q_UNUSED(Name);
    // Stacks are matched by file name, not by id, so interfaces whose stacks name the same file
    // share one library. A stack that failed to load is found again as well, so its 308 is sent
    // once and not for each interface.
    for (const auto &s : FBusStacks)
        if (s->FFileName == FileName)
            return s.get();
    TBusstack *stack = &AddBusStack(StackID, FileName);
    if (!stack->FLoaded)
        Status(FNumberOfLines, FLoadedLines, 308, FileName, 0);
    return stack;
}

// Works in two passes: first all interface rows are read into memory, then a strand is created for
// each row in turn. An error in the query is reported and leaves the list without strands.
void TStrangListe::LoadInterfaces()
{
    TStrangInit init(FDb, FConfigurationID);
    // The result is not needed: if the rows cannot be read, the strands come up without fans, but
    // their interfaces are still opened.
    init.LoadData();
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    const bool ok =
        q.prepare(QStringLiteral(
            "select i.interfaceid, i.interfaceadresse, i.interfacetyp, s.stackid, s.bezeichnung, s.dateiname,"
            " s.datenbreite, b.baudrate, p.paritaet, i.stoppbits, r.ipadresse, i.timeout"
            " from RUVO_INTERFACE i"
            " left join RUVO_STACK s on s.stackid = i.stackid"
            " left join RUVO_INTFSTACK_BAUDRATE b on b.baudrateid = i.baudrateid"
            " left join RUVO_INTFSTACK_PARITAET p on p.paritaetid = i.paritaetid"
            " left join RUVO_RECHNER r on r.rechnerid = i.rechnerid and r.konfigurationid = i.konfigurationid"
            " where i.konfigurationid = ? and i.rechnerid = ?"));
    if (ok) {
        q.addBindValue(FConfigurationID);
        q.addBindValue(FComputerID);
    }
    if (!ok || !q.exec()) {
        const QString error = q.lastError().text();
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung aus der Datenbank: ") + error);
        Status(FNumberOfLines, FLoadedLines, 304, error, 0);
        return;
    }
    struct Row
    {
        TInterfaceParams params;
        QString address, stackName, fileName;
        int32_t dataWidth = 16;
    };
    std::vector<Row> rows;
    while (q.next()) {
        Row r;
        r.params.IntfID = IntOr(q.value(0));
        r.address = TextOf(q.value(1));
        r.params.IntfType = IntOr(q.value(2));
        r.params.StackID = IntOr(q.value(3));
        r.stackName = TextOf(q.value(4));
        r.fileName = TextOf(q.value(5));
        // A stack without a stored data width counts as 16, the same default as in the strand's
        // setup.
        r.dataWidth = IntOr(q.value(6), 16);
        r.params.Baudrate = IntOr(q.value(7));
        r.params.Parity = IntOr(q.value(8));
        r.params.Stopbits = IntOr(q.value(9));
        r.params.Timeout = IntOr(q.value(11), 100);
        rows.push_back(std::move(r));
    }
    // The query is released before the second pass, which runs further queries on the same
    // connection.
    q.finish();

    for (Row &r : rows) {
        TBusstack *stack = StackFor(r.params.StackID, r.fileName, r.stackName);
        // A -1 means that the interface has no value of its own, so the stack's default is asked
        // for; it can come back as -1 again. Stop bits have no such table and fall back to 0.
        if (r.params.Baudrate == -1)
            r.params.Baudrate = GetStackDefault("RUVO_INTFSTACK_BAUDRATE", "baudrate", r.params.StackID);
        if (r.params.Parity == -1)
            r.params.Parity = GetStackDefault("RUVO_INTFSTACK_PARITAET", "paritaet", r.params.StackID);
        if (r.params.Stopbits == -1)
            r.params.Stopbits = 0;

        TStrangEntry::Setup setup;
        // Without a loaded library no bus connection is opened: reported as
        // the library's load failure.
        setup.Connection = stack->FLoaded ? stack->FStackAPI : tbusstackapi{};
        setup.remoteadr = r.address;
        init.GetFans(r.params.IntfID, setup.Fans);
        setup.DataWidth = r.dataWidth;
        setup.IntfParams = r.params;
        setup.DbFanCount = TScanQueue::CountFans(FDb, FConfigurationID, r.params.IntfID);
        // Runs inside AddStrand once the strand is in the list and counted, so back() is the new
        // strand and the references stay valid. Interface 7 with 12 fans is reported as "7/12".
        // TCP strands are left out because TCPEvent reports them when they connect.
        AddStrand(std::move(setup), [&](int32_t interfaceError) {
            if (r.params.IntfType != ComTypeTCP)
                Status(FNumberOfLines, FLoadedLines, -304,
                       QString::number(r.params.IntfID) + QLatin1Char('/')
                           + QString::number(FStraenge.back()->GetFanCount()),
                       interfaceError);
        });
    }
    if (FBusStacks.empty())
        ForceLoadFirstStack();
}

int32_t TStrangListe::AddStrand(TStrangEntry::Setup setup, const std::function<void(int32_t)> &added)
{
    // Read before setup is moved into the strand; afterwards its contents are no longer reliable.
    const int32_t id = setup.IntfParams.IntfID;
    setup.ConfigurationID = FConfigurationID;
    setup.Writer = [this](const QString &a) { FAnswers.Write(a); };
    setup.TCPEvents = [this](int32_t e, int32_t s, int32_t interfaceId) { TCPEvent(e, s, interfaceId); };
    setup.Tables = &FTables;
    setup.Keys = FOptions.Keys;
    // The strand leaves this value alone when it has no interpreter, so a library that is not
    // loaded shows up as a load failure.
    int32_t interfaceError = busstack::kLoadFailed;
    // Marks the strand under construction. It enters the list only after its constructor returns,
    // but opening the connection can already report events, which TCPEvent holds back for this id.
    FCreating = id;
    FDeferredTCPEvents.clear();
    FStraenge.push_back(std::make_unique<TStrangEntry>(std::move(setup), interfaceError));
    FCreating = -1;
    ++FLoadedLines;
    // The callback comes before the deferred events, so the host hears of the new strand first and
    // of its connection after that.
    if (added)
        added(interfaceError);
    // Moved to a local list before the replay, so that a strand added meanwhile, which clears the
    // member, cannot disturb the loop. The clear that follows gives the moved-from member a
    // defined state.
    const auto deferred = std::move(FDeferredTCPEvents);
    FDeferredTCPEvents.clear();
    for (const auto &[code, socketError] : deferred)
        TCPEvent(code, socketError, id);
    return interfaceError;
}

// Loads the stack with the lowest id when no interface has brought one in. It can add the stack
// directly, without the search by file name, because the list is empty at this point.
void TStrangListe::ForceLoadFirstStack()
{
    QSqlQuery q(FDb);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select stackid, bezeichnung, dateiname from RUVO_STACK order by stackid"))) {
        Status(FNumberOfLines, FLoadedLines, 304, q.lastError().text(), 0);
        return;
    }
    if (!q.next())
        return;
    const int32_t id = IntOr(q.value(0));
    const QString file = TextOf(q.value(2));
    q.finish();
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("Zwangsladen des Busstacks ") + file);
    if (!AddBusStack(id, file).FLoaded)
        Status(FNumberOfLines, FLoadedLines, 308, file, 0);
}

// Returns the first strand with this id, or null when there is none; callers have to test for
// that.
TStrangEntry *TStrangListe::Strand(int32_t InterfaceID) const
{
    for (const auto &s : FStraenge)
        if (s->InterfaceID() == InterfaceID)
            return s.get();
    return nullptr;
}

void TStrangListe::Write(int32_t interfaceId, int32_t deviceId, const QString &fcl)
{
    TAnswerRecord rec;
    ParseFCLCommand(fcl, rec);
    const QString ack = QStringLiteral("ACK") + fcl;
    // A SET without parameter or value is acknowledged and goes no further. Parameters that begin
    // with RESET are the exception, as they need no value.
    if (rec.befehl == QLatin1String("SET") && (rec.parameter.isEmpty() || rec.wert.isEmpty())
        && !rec.parameter.startsWith(QLatin1String("RESET"))) {
        FAnswers.WriteACK(ack);
        return;
    }
    // These two commands need a parameter as well and end here without one.
    if ((rec.befehl == QLatin1String("GET") || rec.befehl == QLatin1String("DEFINE_SCANNING")) && rec.parameter.isEmpty()) {
        FAnswers.WriteACK(ack);
        return;
    }
    // The acknowledgement leaves before anything the strand answers.
    FAnswers.WriteACK(ack);
    // The search for a strand lets temporary connections work on a computer without configured
    // interfaces: with FNumberOfLines at 0, a line for an existing temporary strand still passes.
    if (interfaceId > 0 && (FDatabaseFailed || (FNumberOfLines < 1 && !Strand(interfaceId)))) {
        // A start without its database, or one whose configuration has no
        // interface for this computer, has no strand for the line: it is
        // answered at once instead of waiting for an answer that never comes.
        const qsizetype end = fcl.indexOf(QLatin1Char(';'));
        // The command is repeated up to its semicolon, or whole if it has none: "GET(5:12,
        // STATUS);" becomes "RETURN(GET(5:12, STATUS), ERR_WRONG_INTERFACE);".
        FAnswers.Write(QStringLiteral("RETURN(") + (end < 0 ? fcl.trimmed() : fcl.left(end).trimmed()) +
                       QStringLiteral(", ERR_WRONG_INTERFACE);"));
        return;
    }
    // An id of 0 or less names no single strand. Only UNDEFINE_LOCAL_ALL goes to all strands;
    // other lines end with their acknowledgement.
    if (interfaceId <= 0) {
        if (fcl.trimmed() == QLatin1String("UNDEFINE_LOCAL_ALL;"))
            for (const auto &s : FStraenge)
                s->Write(fcl, deviceId);
        return;
    }
    if (TStrangEntry *s = Strand(interfaceId))
        s->Write(fcl, deviceId);
    // The list confirms a cancel itself, after the strand has been given the line. For interface 5
    // and fan address 12 the text ends in "(5:12), ERR_OK);".
    if (fcl.contains(QLatin1String("CANCEL(")))
        FAnswers.WriteACK(QStringLiteral("RETURN(") + rec.befehl + QLatin1Char('(') + QString::number(interfaceId)
                          + QLatin1Char(':') + rec.ventilatoradresse + QStringLiteral("), ERR_OK);"));
}

// Returns false and leaves line untouched when nothing is waiting, so a caller can repeat it until
// then.
bool TStrangListe::TakeNextAnswer(QString &line)
{
    if (!FAnswers.DataAvailable())
        return false;
    line = FAnswers.Read();
    return true;
}

void TStrangListe::MarkInitialized()
{
    FAnswers.SetInitialized(true);
}

void TStrangListe::ChangeFanAddressFromAnswer(const QString &line)
{
    TAnswerRecord rec;
    ParseFCLAnswer(line, rec);
    TStrangEntry *s = Strand(rec.interfaceID);
    // In the answer the fan address is the old one and the value the new one; without both, or
    // without the strand, nothing is changed.
    if (!s || rec.ventilatoradresse.isEmpty() || rec.wert.isEmpty())
        return;
    // The first call hands over the new address and the second applies it under the old one, so
    // the order matters.
    s->ChangeFanAddress(rec.ventilatoradresse, rec.wert, QString(), QString());
    s->ApplyFanAddressChanges(rec.ventilatoradresse);
}

void TStrangListe::TCPEvent(int32_t errCode, int32_t WinSockErrCode, int32_t InterfaceID)
{
    // The strand being created is not in the list yet, so its fan count could not be found. Code 0
    // for interface 7 would be reported as "7/0"; held back and replayed, it gives the real count,
    // such as "7/12". Codes 6, 10 and 11 pass, as they are only logged.
    if (InterfaceID == FCreating && errCode != 6 && errCode != 10 && errCode != 11) {
        FDeferredTCPEvents.emplace_back(errCode, WinSockErrCode);
        return;
    }
    // Connected (0) and the steps of connecting and closing (6, 10, 11) are
    // the normal course; only other codes mean that something failed.
    const bool normal = errCode == 0 || errCode == 6 || errCode == 10 || errCode == 11;
    Log()->Send(normal ? TLogging::LevelDetail : TLogging::LevelError, kCategory,
                QStringLiteral("TCPEvent: ") + QString::number(errCode) + QStringLiteral(" / ")
                    + QString::number(WinSockErrCode) + QStringLiteral(" / Interface: ") + QString::number(InterfaceID));
    if (errCode == 6 || errCode == 10 || errCode == 11)
        return;
    if (errCode == 0) {
        const TStrangEntry *s = Strand(InterfaceID);
        Status(FNumberOfLines, FLoadedLines, -304,
               QString::number(InterfaceID) + QLatin1Char('/') + QString::number(s ? s->GetFanCount() : 0), 0);
        return;
    }
    // A failure uses the same "interface/fans" form with 0 fans and carries the event code as the
    // interface error.
    Status(FNumberOfLines, FLoadedLines, 304, QString::number(InterfaceID) + QStringLiteral("/0"), errCode);
}

// ---- device set-up ----------------------------------------------------------

QList<TFoundDevice> TStrangListe::DeviceDiscovery(uint16_t discoveryType)
{
    return FGeraete->DeviceDiscovery(discoveryType);
}

int32_t TStrangListe::BluetoothPair(const QString &address)
{
    return FGeraete->BluetoothPair(address);
}

void TStrangListe::ConfigureDevice(const DravikFrames::ConfigureDeviceCommand &cmd)
{
    FGeraete->ConfigureDevice(cmd);
}

void TStrangListe::RenameAdapter(const QString &macAddress, const QString &newName)
{
    FGeraete->RenameAdapter(macAddress, newName);
}

void TStrangListe::CreateTemporaryConnection(const DravikFrames::TemporaryConnectionCommand &cmd)
{
    FGeraete->CreateTemporaryConnection(cmd);
}

void TStrangListe::CloseTemporaryConnection(int32_t interfaceId)
{
    FGeraete->CloseTemporaryConnection(interfaceId);
}

bool TStrangListe::LibraryCallRunning() const
{
    return FGeraete->LibraryCallRunning();
}

// Adds a stack without looking for an existing one; StackFor does that search. The reference stays
// valid while the list grows, because the vector holds pointers and not the stacks themselves.
TBusstack &TStrangListe::AddBusStack(int32_t StackID, const QString &FileName)
{
    FBusStacks.push_back(std::make_unique<TBusstack>(StackID, FileName, FOptions.LibraryFolder));
    return *FBusStacks.back();
}

int32_t TStrangListe::AddTemporaryStrand(const tbusstackapi &Connection, const QString &Address, int32_t DataWidth,
                                         const TInterfaceParams &Params)
{
    // While the destructor runs, no strand may be added; the caller sees the same result as for a
    // library that did not load.
    if (FClosing)
        return busstack::kLoadFailed;
    // No fans are set, so a temporary strand starts without any. The configuration id, answer
    // writer, tables and keys are filled in by AddStrand.
    TStrangEntry::Setup setup;
    setup.Connection = Connection;
    setup.remoteadr = Address;
    setup.DataWidth = DataWidth;
    setup.IntfParams = Params;
    return AddStrand(std::move(setup));
}

// Removes a strand whether or not closing its connection succeeds; a failure is only logged. An
// unknown id does nothing.
void TStrangListe::CloseStrand(int32_t InterfaceID)
{
    const auto it = std::find_if(FStraenge.begin(), FStraenge.end(),
                                 [InterfaceID](const std::unique_ptr<TStrangEntry> &s) {
                                     return s->InterfaceID() == InterfaceID;
                                 });
    if (it == FStraenge.end())
        return;
    // Only a connection that the strand opened itself is closed: the library
    // closes by address, and a strand whose open was refused shares its
    // address with the strand that holds the connection.
    if ((*it)->ConnectionOpen()) {
        const int32_t result = (*it)->CloseConnection();
        if (result != 0)
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Fehler in DoTemporaryCloseConnection. InterfaceID: ") + QString::number(InterfaceID)
                            + QStringLiteral(" / Fehler: ") + QString::number(result));
    } else {
        Log()->Send(TLogging::LevelDetail, kCategory,
                    QStringLiteral("DoTemporaryCloseConnection: Interface ") + QString::number(InterfaceID)
                        + QStringLiteral(" hat keine eigene Verbindung, es wird nur entfernt"));
    }
    // Take the strand out of the list before it goes, so that nothing it
    // reports while closing finds it half destroyed.
    std::unique_ptr<TStrangEntry> strand = std::move(*it);
    // Erases only the emptied pointer. The strand is destroyed in the next step, when a search for
    // its id no longer finds it.
    FStraenge.erase(it);
    strand.reset();
}

TStatistikDaten TStrangListe::GetStatistik() const
{
    TStatistikDaten d;
    d.current_errors = FAnswers.CurrentFailureCount();
    d.errors_since_start = FAnswers.FailureCountSum();
    d.answers_since_start = FAnswers.AnswerCount();
    const dravik::TAnswerQueueFillPercentage fill = FAnswers.GetFillPercentage();
    d.current_error_percentage = uint16_t(fill.FailureQueue);
    d.current_answer_percentage = uint16_t(fill.AnswerQueue);
    int64_t percent = 0;
    for (const auto &s : FStraenge) {
        d.current_queries += uint32_t(s->GetFillCount());
        percent += s->GetFillPercentage();
    }
    // The mean over the strands, rounded down: 10 and 25 percent give 17. The check for an empty
    // list avoids a division by zero.
    d.current_query_percentage = FStraenge.empty() ? 0 : uint16_t(percent / int64_t(FStraenge.size()));
    return d;
}
