/*
 * Runs one strand: it takes the client's command lines, decides which line goes to the bus next
 * and passes the answers back. Write sorts a line into the ad-hoc queue, the cyclic queue or the
 * special addressing commands; the interpreter fetches its work through Read and returns answers
 * through FromInterpreter. Address changes are noted in FruvoBUSAdrlst when they are queued and
 * reach the cyclic queue and the answer cache with the fan's RESET. While automatic addressing
 * runs, FSuspended keeps Read from giving out anything, and the handler talks to the sender
 * directly.
 */
#include "dravik/strands/StrangEntry.h"

#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/strands/MODBUSAutoAddressHandler.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

namespace {

const QString kCategory = QStringLiteral("StrangEntry");

// Pending address changes per strand: far more than one bus carries, so that
// only a client flooding the strand with addresses it makes up reaches it.
constexpr size_t kMaxPendingAddresses = 1024;

// Cuts at the first semicolon, so that a command can be quoted inside a RETURN line.
QString HeadOf(const QString &line)
{
    const qsizetype semi = line.indexOf(QLatin1Char(';'));
    return semi < 0 ? line : line.left(semi);
}

} // namespace

const QString TStrangEntry::kIdleLine = QStringLiteral("GET(1:1, START_PWM);");

// The order of the steps matters: the cyclic queue creates FAnswerCache and knows the number of
// fans, the ad-hoc queue needs that number, and the interpreter gets the cache and a callback that
// reads both queues. Without init_dll no interpreter is made, which is why the other methods test
// FInterpreter before using it.
TStrangEntry::TStrangEntry(Setup setup, int32_t &InterfaceInitResult)
    : FConfigID(setup.ConfigurationID), FInterfaceID(setup.IntfParams.IntfID), FStackID(setup.IntfParams.StackID),
      FAddress(setup.remoteadr), FConnection(setup.Connection), FStrangListTCPEvent(std::move(setup.TCPEvents)),
      FAnswerWriter(std::move(setup.Writer))
{
    // The number of looks at the ad-hoc queue before a cyclic line gets its turn, see Read.
    FAdhocBremse = FStackID == 1 ? 5 : FStackID == 2 ? 15 : 10;
    FScanQueue = std::make_unique<TScanQueue>(FConfigID, FInterfaceID, setup.Fans, FAnswerCache, FStackID,
                                              setup.DbFanCount);
    FAdhocQueue = std::make_unique<TAbfrageQueue>(FInterfaceID, FScanQueue->GetFanCount(), setup.Tables);
    if (FConnection.init_dll) {
        FInterpreter = std::make_unique<TDynaFCLInterpreter>(
            FConnection, [this](const QString &a) { FromInterpreter(a); }, [this] { return Read(); }, FAddress,
            InterfaceInitResult, [this](int32_t e, int32_t s) { TCPEvent(e, s); }, setup.DataWidth,
            FAnswerCache.get(), setup.IntfParams, setup.Tables, setup.Keys);
        FConnectionOpen = FInterpreter->ConnectionOpen();
    }
}

TStrangEntry::~TStrangEntry()
{
    // The handler sends through the interpreter's sender: it goes first.
    if (FInterpreter)
        FInterpreter->Sender()->SetAutoAddrCallback(nullptr);
    FAutoAddress.reset();
    // Goes while the queues and the cache still exist, because its callbacks use this object and
    // it was given a plain pointer to the cache. The connection is closed after it.
    FInterpreter.reset();
    CloseConnection();
}

// Returns the library's result, or 0 when there is nothing to close, as on a second call. The flag
// is cleared before the library is called, so a failed close is not tried again.
int32_t TStrangEntry::CloseConnection()
{
    if (!FConnectionOpen || !FConnection.closeConnection)
        return 0;
    // Closed once: the library closes by name, and after this call the name
    // may belong to another strand's connection.
    FConnectionOpen = false;
    TAddress address;
    StringToAddress(FAddress, address);
    return FConnection.closeConnection(&address);
}

void TStrangEntry::Answer(const QString &line)
{
    if (FAnswerWriter)
        FAnswerWriter(line);
}

void TStrangEntry::FromInterpreter(const QString &line)
{
    // The idle line is the strand's own traffic: its answer (whatever fan it
    // names) goes to nobody, so it can neither reach the client nor fill the
    // failure log.
    if (FIdleInFlight) {
        // The first line after the idle request ends the waiting, whether it matches or not; one
        // that does not match goes on to the client.
        FIdleInFlight = false;
        if (line.startsWith(QStringLiteral("RETURN(") + HeadOf(kIdleLine)))
            return;
    }
    Answer(line);
}

// Picks the next command: ad-hoc lines first, then cyclic ones, then the idle line. With
// FAdhocBremse = 5 and a full ad-hoc queue, five ad-hoc lines go out, the sixth call skips that
// queue and takes a cyclic line, and the count restarts at 0. A steady stream of client commands
// therefore cannot stop the cyclic queries.
TQueueCommand TStrangEntry::Read()
{
    // A client may ask for the same line as the idle one; with the flag cleared here, the answer
    // to its own request is delivered.
    FIdleInFlight = false;
    if (FSuspended)
        return TQueueCommand{};
    TQueueCommand c;
    if (FAdhocCount != FAdhocBremse) {
        c = FAdhocQueue->Read();
        // Counts looks, not lines: an empty ad-hoc queue raises the count as well.
        ++FAdhocCount;
    }
    if (c.FCLCommand.isEmpty()) {
        c = FScanQueue->Read();
        if (FAdhocCount == FAdhocBremse)
            FAdhocCount = 0;
    }
    // Reached when both queues gave nothing; a strand without fans returns the empty command
    // instead.
    if (c.FCLCommand.isEmpty() && FScanQueue->GetFanCount() > 0) {
        c.FCLCommand = kIdleLine;
        c.DeviceTypeID = 1;
        FIdleInFlight = true;
    }
    return c;
}

// Logs at most 200 characters of the line, but answers with the whole command, so that the client
// can match the refusal with what it sent.
void TStrangEntry::Refuse(const QString &fcl)
{
    Log()->Send(TLogging::LevelError, kCategory,
                QStringLiteral("Befehlsliste voll, Befehl abgewiesen: Interface: ") + QString::number(FInterfaceID)
                    + QStringLiteral(" ") + fcl.left(200));
    Answer(QStringLiteral("RETURN(") + HeadOf(fcl) + QStringLiteral(", ERR_UNKNOWN);"));
}

// Handles the attributes that begin with an underscore. Start, end and crash detection are carried
// out here and confirmed at once; the others go to the running handler, which answers them itself.
void TStrangEntry::SpecialCommand(const TAnswerRecord &rec, const QString &fcl)
{
    // Carries the strand's own interface id: on interface 3, fan 0 and value ON give
    // RETURN(SET(3:0, _STARTAUTOADDRESSING, ON), ERR_OK);.
    const QString confirmation = QStringLiteral("RETURN(") + rec.befehl + QLatin1Char('(') + QString::number(FInterfaceID)
                                 + QLatin1Char(':') + rec.ventilatoradresse + QStringLiteral(", ") + rec.parameter
                                 + QStringLiteral(", ") + rec.wert + QStringLiteral("), ERR_OK);");
    TBusstackSender *sender = FInterpreter ? FInterpreter->Sender() : nullptr;
    const bool set = rec.befehl == QLatin1String("SET");
    if (set && rec.parameter == QLatin1String("_STARTAUTOADDRESSING")) {
        // From here on Read returns empty commands, so normal traffic does not mix with the
        // addressing.
        FSuspended = true;
        Answer(confirmation);
        if (sender)
            sender->SetAutoAddrCallback(nullptr);
        // A repeated start replaces the handler. The sender's callback holds a plain pointer to
        // the old one and therefore had to be removed before this.
        FAutoAddress.reset();
        // The handler keeps the sender as a plain pointer, so it must not outlive FInterpreter;
        // the destructor keeps to that order.
        FAutoAddress = std::make_unique<TMODBUSAutoAddressHandler>(
            [sender](const QString &fan, const QString &data) {
                if (sender)
                    sender->RawSend(fan, data);
            },
            [this](const QString &a) { Answer(a); });
        if (sender) {
            TMODBUSAutoAddressHandler *handler = FAutoAddress.get();
            sender->SetAutoAddrCallback(
                [handler](const QString &fan, const QString &data, int32_t error) { handler->OnAnswer(fan, data, error); });
        }
        return;
    }
    if (set && rec.parameter == QLatin1String("_ENDAUTOADDRESSING")) {
        if (sender)
            sender->SetAutoAddrCallback(nullptr);
        // Again after the callback is gone, since that callback points to the handler.
        FAutoAddress.reset();
        FSuspended = false;
        Answer(confirmation);
        // Read gave out nothing during the addressing, so lines may have gathered in the queues
        // meanwhile.
        WakeInterpreter();
        return;
    }
    if (set && rec.parameter == QLatin1String("_DATACRASHDETECT")) {
        if (FInterpreter)
            FInterpreter->SwitchDataCrashDetectionMode(rec.wert == QLatin1String("ON"));
        Answer(confirmation);
        return;
    }
    if (FAutoAddress)
        FAutoAddress->SendFCL(rec);
    else
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("Adressierbefehl ohne laufende Adressierung verworfen: ") + fcl.left(200));
}

// Parses the line and carries it out or queues it. The result is no plain success flag: CANCEL and
// the commands for local fans return false although they are carried out, and UNDEFINE_SCANNING
// returns true even if there was nothing to delete.
bool TStrangEntry::Write(const QString &fcl, int32_t DeviceID)
{
    TAnswerRecord rec;
    ParseFCLCommand(fcl, rec);
    if (rec.parameter.startsWith(QLatin1Char('_'))) {
        SpecialCommand(rec, fcl);
        // Commands passed on to the handler return false, whether they were sent or dropped.
        return rec.befehl == QLatin1String("SET")
               && (rec.parameter == QLatin1String("_STARTAUTOADDRESSING")
                   || rec.parameter == QLatin1String("_ENDAUTOADDRESSING")
                   || rec.parameter == QLatin1String("_DATACRASHDETECT"));
    }
    const QString fanAddress = QString::number(FInterfaceID) + QLatin1Char(':') + rec.ventilatoradresse;
    // Fan 0 clears the whole ad-hoc queue, even if an attribute is given. Another fan with an
    // attribute loses the lines of that attribute, and without one it loses its GET lines while
    // its SET lines stay.
    if (rec.befehl == QLatin1String("CANCEL")) {
        if (rec.ventilatoradresse == QLatin1String("0"))
            FAdhocQueue->Clear();
        else if (!rec.parameter.isEmpty())
            FAdhocQueue->DeleteFCLCommandForFan(fanAddress, rec.parameter);
        else
            FAdhocQueue->DeleteGetQueriesForFan(fanAddress);
        return false;
    }
    if (rec.befehl != QLatin1String("SET") && rec.befehl != QLatin1String("GET")) {
        if (rec.befehl == QLatin1String("DEFINE_SCANNING")) {
            // The text from the bracket on is kept and gets GET in front: DEFINE_SCANNING(3:5,
            // START_PWM); is stored as GET(3:5, START_PWM);.
            const qsizetype open = fcl.indexOf(QLatin1Char('('));
            if (open < 0)
                return false;
            if (FScanQueue->AddQueryEntry(rec.ventilatoradresse, QStringLiteral("GET") + fcl.mid(open).trimmed())) {
                WakeInterpreter();
                return true;
            }
            // A fan of this strand whose cyclic set is full: refused, not lost in silence.
            if (FScanQueue->ReadAllQueryEntries(rec.ventilatoradresse).size() >= TScanQueue::kMaxLinesPerFan)
                Refuse(fcl);
            return false;
        }
        if (rec.befehl == QLatin1String("UNDEFINE_SCANNING")) {
            // Built the same way as in DEFINE_SCANNING, because the entry is found by its exact
            // text; a different blank inside the brackets would miss it.
            const qsizetype open = fcl.indexOf(QLatin1Char('('));
            if (open >= 0)
                FScanQueue->DeleteQueryEntry(rec.ventilatoradresse, QStringLiteral("GET") + fcl.mid(open).trimmed());
            return true;
        }
        // This command has no brackets and no fan, so the whole line is compared.
        if (fcl.trimmed() == QLatin1String("UNDEFINE_LOCAL_ALL;")) {
            FScanQueue->ResetLocal();
            return false;
        }
        if (rec.befehl == QLatin1String("DEFINE_LOCAL"))
            FScanQueue->Setlocal(rec.ventilatoradresse);
        return false;
    }
    // Queued before the address changes are noted: a refused command never reaches the device, so
    // its new address must not be remembered either.
    if (FAdhocQueue->Write(fcl, DeviceID) == TAbfrageQueue::kRefused) {
        Refuse(fcl);
        return false;
    }
    // Without a value there is no new address to note, as in a plain GET.
    if (!rec.wert.isEmpty()) {
        if (rec.parameter == QLatin1String("DEVICE_ADDRESS"))
            ChangeFanAddress(rec.ventilatoradresse, rec.wert, QString(), QString());
        else if (rec.parameter == QLatin1String("FAN_GROUP"))
            ChangeFanAddress(rec.ventilatoradresse, QString(), rec.wert, QString());
        else if (rec.parameter == QLatin1String("FAN_ADDRESS"))
            ChangeFanAddress(rec.ventilatoradresse, QString(), QString(), rec.wert);
    }
    // The new address is applied when the RESET is queued, not when the device answers it. Lines
    // already in the ad-hoc queue keep the old address.
    if (rec.parameter == QLatin1String("RESET") && !FruvoBUSAdrlst.empty())
        ApplyFanAddressChanges(rec.ventilatoradresse);
    WakeInterpreter();
    return true;
}

void TStrangEntry::WakeInterpreter()
{
    // A strand with nothing to do polls its queues; a line that arrives then
    // is taken on the next pass of the event loop, not at the next poll.
    // Read decides what runs, so the order of the queues stays as it is.
    if (FInterpreter)
        FInterpreter->Wake();
}

// Notes the address a fan will have after its reset, under the address it has now. The caller
// fills one of the three new parts: a whole address, a group, or a number within the group.
void TStrangEntry::ChangeFanAddress(const QString &OldAddress, const QString &NewAddress, const QString &NewGroup,
                                    const QString &NewFan)
{
    // The limit applies to new entries; a fan that already has a pending change may still alter
    // it.
    if (FruvoBUSAdrlst.size() >= kMaxPendingAddresses && FruvoBUSAdrlst.find(OldAddress) == FruvoBUSAdrlst.end()) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Zu viele offene Adressänderungen, nicht vorgemerkt: Interface: ")
                        + QString::number(FInterfaceID) + QStringLiteral(" ") + OldAddress.left(200));
        return;
    }
    QString address = NewAddress;
    if (!NewGroup.isEmpty() || !NewFan.isEmpty()) {
        const auto it = FruvoBUSAdrlst.find(OldAddress);
        if (it == FruvoBUSAdrlst.end()) {
            // A device told only its new group keeps its number in the group,
            // and the other way round: the part not given comes from the old
            // address, so that a reset never moves the fan to "14/" or "5".
            QString group = NewGroup;
            QString fan = NewFan;
            const qsizetype slash = OldAddress.indexOf(QLatin1Char('/'));
            if (slash > 0) {
                if (group.isEmpty())
                    group = OldAddress.left(slash);
                if (fan.isEmpty())
                    fan = OldAddress.mid(slash + 1);
            }
            // Fan 14/5 told the new group 20 is noted as group 20 and number 5. The whole-address
            // text stays empty here, so the assignment at the end is skipped.
            FruvoBUSAdrlst[OldAddress] = TruvoBUSAdrBuffer{group, fan};
        } else {
            const QString group = NewGroup.isEmpty() ? it->second.FGroup : NewGroup;
            const QString fan = NewFan.isEmpty() ? it->second.FAddress : NewFan;
            FruvoBUSAdrlst.erase(it);
            // Joins the new part with the one noted earlier: group 20 is pending, number 7
            // arrives, and 20/7 is stored below as a whole address with an empty group.
            address = group + QLatin1Char('/') + fan;
        }
    }
    // The latest request wins: it is the address the device was told last.
    if (!address.isEmpty())
        FruvoBUSAdrlst[OldAddress] = TruvoBUSAdrBuffer{QString(), address};
}

// Moves the cyclic lines and the cached answers to the noted address; without a pending change
// nothing happens.
void TStrangEntry::ApplyFanAddressChanges(const QString &OldAddress)
{
    const auto it = FruvoBUSAdrlst.find(OldAddress);
    if (it == FruvoBUSAdrlst.end())
        return;
    const QString newAddress =
        it->second.FGroup.isEmpty() ? it->second.FAddress : it->second.FGroup + QLatin1Char('/') + it->second.FAddress;
    // The new address was put together before this, since the erase invalidates the iterator. With
    // the entry gone, a further RESET does not apply the change twice.
    FruvoBUSAdrlst.erase(it);
    FScanQueue->ChangeFanAddress(OldAddress, newAddress);
    if (FAnswerCache)
        FAnswerCache->ChangeFanAddress(OldAddress, newAddress);
}

// Puts the address together as ApplyFanAddressChanges does but leaves the entry in place; empty
// when nothing is pending.
QString TStrangEntry::PendingAddress(const QString &OldAddress) const
{
    const auto it = FruvoBUSAdrlst.find(OldAddress);
    if (it == FruvoBUSAdrlst.end())
        return QString();
    return it->second.FGroup.isEmpty() ? it->second.FAddress : it->second.FGroup + QLatin1Char('/') + it->second.FAddress;
}

// Adds the interface id, so that the receiver can tell which strand the event belongs to.
void TStrangEntry::TCPEvent(int32_t errCode, int32_t WinSockErrCode)
{
    if (FStrangListTCPEvent)
        FStrangListTCPEvent(errCode, WinSockErrCode, FInterfaceID);
}
