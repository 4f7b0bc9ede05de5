/*
 * Runs the command lines of one bus connection, one at a time. NextCommand takes a line from the
 * reader, ProcessFCLCommand splits and checks it, and GetCommand or SetCommand sends the first
 * request; from then on each reply comes in through BusstackCallback, which either sends the next
 * request or finishes the command with its RETURN line. FDependencyList holds the attributes still
 * involved, with the commanded one at the back, and FDependencyIndex the one being read; both must
 * be set before a request goes out. A command that ends has to call ScheduleNext or start the
 * pause timer, otherwise the strand stands still.
 */
#include "dravik/fcl/DynaFCLInterpreter.h"

#include "dravik/fcl/FanAnswerCache.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString kCategory = QStringLiteral("dynaFCL");

// The error words, by code.
QString ErrorWord(int code)
{
    // The position in this table is the error code. The empty entry at 0 only shifts the others so
    // that they start at 1.
    static const char *const words[] = {
        "",
        "ERR_SYNTAX_ERROR",
        "ERR_ATTRIBUTE_NOT_AVAILABLE",
        "ERR_WRONG_PARAMETER",
        "ERR_WRONG_COMMAND",
        "ERR_CONVERT_ERROR",
        "ERR_NO_PERMISSION",
        "ERR_VALUE_OUT_OF_RANGE",
        "ERR_DATAWIDTH_NOT_SUPPORTED",
        "ERR_TIMEOUT",
    };
    // The range test keeps the index inside the ten entries; other codes give an empty text. A new
    // word needs this limit and the loop in ErrorCode raised together.
    return code >= 1 && code <= 9 ? QString::fromLatin1(words[code]) : QString();
}

// The way back from word to code, by comparing with each word in turn: "ERR_TIMEOUT" gives 9.
// SendWrite needs it because a write result carries its error as a word while SendError takes a
// code.
int ErrorCode(const QString &word)
{
    for (int code = 1; code <= 9; ++code)
        if (ErrorWord(code) == word)
            return code;
    // A word that is not in the table is reported as ERR_CONVERT_ERROR, so the answer still
    // carries an error word.
    return 5;
}

// Commands after which no cached value of the fan may be used again, one-time values included. The
// other commands drop just the dependency values. The comparison is exact, including upper case.
bool ClearsWholeCache(const QString &name)
{
    return name == QLatin1String("RESET") || name == QLatin1String("RESET_FULL")
           || name == QLatin1String("DATASET_QRV_RESTORE") || name == QLatin1String("DATASET_CUSTOMER_RESTORE");
}

// The attribute types whose GET needs other attributes read first. Every other type is read with a
// single request. Types 6 and 7 additionally compute their address from the value read before, see
// ReadText.
bool ReadsDependencies(int32_t type)
{
    switch (type) {
    case 4: case 6: case 7: case 8: case 9: case 11: case 12: case 13: case 14:
        return true;
    default:
        return false;
    }
}

// Cuts the line at its first semicolon, because the RETURN line brings its own: "GET(1:2, X);"
// becomes "GET(1:2, X)".
QString Head(const QString &line)
{
    const int semi = line.indexOf(QLatin1Char(';'));
    return semi < 0 ? line : line.left(semi);
}

} // namespace

// The order matters: the sender must exist before the connection is opened, since its token is
// registered with the library, and the timers must be set up before the first NextCommand. The
// result of the open goes out through InterfaceError. Tables, cache and keys are kept as plain
// pointers and used for as long as the interpreter works.
TDynaFCLInterpreter::TDynaFCLInterpreter(const tbusstackapi &BusStack, InterpreterCallback FCLCallback,
                                         TStrangRead Reader, const QString &ComInterface, int32_t &InterfaceError,
                                         TTCPEventCallbackLight TCPEvents, int32_t DataWidth, TFanAnswerCache *Cache,
                                         const TInterfaceParams &InterfaceSettings, TInMemTables *Tables,
                                         TWriteKeyProvider *Keys, QObject *parent)
    : QObject(parent), FCLAnswerCallback(std::move(FCLCallback)), FBusstackApi(BusStack),
      FBufferReader(std::move(Reader)), FInterfaceID(InterfaceSettings.IntfID), FInterfaceaddress(ComInterface),
      FDataWidth(DataWidth), FAnswerCache(Cache), FTables(Tables), FKeys(Keys), FTCPEvents(std::move(TCPEvents))
{
    // The context is handed to the reply conversion and to the building of writes. It points at
    // this object's own formula and PID handlers, so their state is shared with the address
    // calculation in ReadText.
    FContext.Tables = FTables;
    FContext.Cache = FAnswerCache;
    FContext.Formel = &FFormelHandler;
    FContext.PID = &FV3PIDHandler;
    FContext.DataWidth = FDataWidth;

    FSender = std::make_unique<TBusstackSender>(
        FBusstackApi.send,
        [this](const QString &fan, const QString &data, bool error) { BusstackCallback(fan, data, error); },
        ComInterface, InterfaceSettings.IntfType, InterfaceSettings.StackID, InterfaceSettings.Baudrate,
        InterfaceSettings.Timeout);
    FSender->SetTCPEventCallback([this](int32_t errCode, int32_t socketError) {
        if (FTCPEvents)
            FTCPEvents(errCode, socketError);
    });

    Log()->Send(TLogging::LevelDetail, QStringLiteral("formel"), QStringLiteral("Vor Verbindungserzeugung: ") + ComInterface);
    TAddress address;
    TAddress local;
    StringToAddress(ComInterface, address);
    StringToAddress(QString(), local);
    const int32_t type = InterfaceSettings.IntfType;
    if (type == ComTypeRS232 || type == ComTypeUSB) {
        const int32_t stack = InterfaceSettings.StackID;
        // Settings that were not given get defaults: stack 2 takes 19200 baud and parity 2, the
        // others 9600 and 0. Baud rate 0 counts as not given, but parity 0 and stop bits 0 are
        // passed on as real values, because there only negative numbers mean "not given".
        const int32_t baud = InterfaceSettings.Baudrate < 1 ? (stack == 2 ? 19200 : 9600) : InterfaceSettings.Baudrate;
        const int32_t parity = InterfaceSettings.Parity < 0 ? (stack == 2 ? 2 : 0) : InterfaceSettings.Parity;
        const int32_t stopbits = InterfaceSettings.Stopbits < 0 ? 1 : InterfaceSettings.Stopbits;
        // The entry points are function pointers that may be null. A missing one is reported as
        // kEntryMissing instead of being called.
        InterfaceError = FBusstackApi.createConnectionEx
                             ? FBusstackApi.createConnectionEx(uint8_t(type), &address, &local,
                                                               &TBusstackSender::AnswerCallback, FSender->CallbackObject(),
                                                               &TBusstackSender::TCPEventCallback,
                                                               FSender->CallbackObject(), baud, 8, stopbits, parity)
                             : busstack::kEntryMissing;
    } else {
        InterfaceError = FBusstackApi.createConnection
                             ? FBusstackApi.createConnection(uint8_t(type), &address, &local,
                                                             &TBusstackSender::AnswerCallback, FSender->CallbackObject(),
                                                             &TBusstackSender::TCPEventCallback,
                                                             FSender->CallbackObject())
                             : busstack::kEntryMissing;
    }
    Log()->Send(TLogging::LevelDetail, QStringLiteral("formel"), QStringLiteral("Nach Verbindungserzeugung: ") + ComInterface);
    // A refused open (for example a name that another strand has open
    // already) leaves nothing of this interpreter in the library: requests
    // and switches by this address would reach the other strand's connection.
    FConnectionOpen = InterfaceError == RC_OK;
    if (!FConnectionOpen)
        FSender->Unbind();

    // Two ways back to NextCommand: this timer is the pause after an empty reader or after a
    // command that failed before its request went out, FNextTimer continues as soon as the event
    // loop is reached again. Both are single-shot, so each start leads to one call.
    FCmdPipeEmptyTimer.setSingleShot(true);
    FCmdPipeEmptyTimer.setInterval(kCommandPause);
    connect(&FCmdPipeEmptyTimer, &QTimer::timeout, this, &TDynaFCLInterpreter::NextCommand);
    FNextTimer.setSingleShot(true);
    FNextTimer.setInterval(0);
    connect(&FNextTimer, &QTimer::timeout, this, &TDynaFCLInterpreter::NextCommand);
    // Has to stay the last step: it may call the reader and send a request before the constructor
    // returns.
    NextCommand();
}

TDynaFCLInterpreter::~TDynaFCLInterpreter()
{
    FCmdPipeEmptyTimer.stop();
    FNextTimer.stop();
}

// The bus address and the cache key are the same text. FDependencyFan can therefore serve both as
// the target of a request and as the key of the cached values.
QString TDynaFCLInterpreter::BusAddress(const QString &FanAddress, int32_t StackID, QString *error)
{
    return TFanAnswerCache::CacheKey(FanAddress, StackID, error);
}

// The result is true only if the library confirmed the switch with 0. False can also mean that the
// library has no such function or that the connection was not opened.
bool TDynaFCLInterpreter::SwitchDataCrashDetectionMode(bool State)
{
    TEnableDisableBusCrashDetection fn =
        State ? FBusstackApi.enablebuscrashdetection : FBusstackApi.disablebuscrashdetection;
    if (!fn || !FConnectionOpen)
        return false;
    TAddress address;
    StringToAddress(FInterfaceaddress, address);
    return fn(&address) == 0;
}

// Can be reached from either timer, from the event posted by Wake or directly from ScheduleNext.
// It therefore first cancels all other pending ways, so that one wake-up does not take two
// commands.
void TDynaFCLInterpreter::NextCommand()
{
    const TWorking working(FWorking);
    FNextScheduled = false;
    FPolling = false;
    FCmdPipeEmptyTimer.stop();
    FNextTimer.stop();
    // The event posted by Wake cannot be called back. If it arrives while a command is running,
    // nothing is read here; the end of that command asks for the next one.
    if (Busy())
        return;
    const TQueueCommand cmd = FBufferReader ? FBufferReader() : TQueueCommand{};
    if (!cmd.FCLCommand.isEmpty()) {
        ProcessFCLCommand(cmd.FCLCommand, cmd.DeviceTypeID);
    } else {
        // Set only when the reader had nothing. The same timer also runs after a failed command,
        // but then with FPolling false, so Wake does not shorten that pause.
        FPolling = true;
        FCmdPipeEmptyTimer.start();
    }
}

// Must be called in the thread of this object, since a QTimer cannot be stopped from another one.
// Several calls in a row post one event: the first clears FPolling and the next ones return at
// once.
void TDynaFCLInterpreter::Wake()
{
    if (!FPolling)
        return;
    FPolling = false;
    FCmdPipeEmptyTimer.stop();
    // A line written from outside the loop's timers (a client's line) is
    // taken up by a posted event, ahead of any timer.
    if (FNextScheduled)
        return;
    FNextScheduled = true;
    QMetaObject::invokeMethod(this, &TDynaFCLInterpreter::NextCommand, Qt::QueuedConnection);
}

// The next command is asked for at once when a command ends outside of the
// work on another one (a bus reply, a time-out): the request then waits for
// the pause after the reply anyway. Inside that work it is asked for from
// the event loop, never by recursion: a strand whose commands are all
// answered at once (from the cache) would otherwise grow the stack without
// bound. A zero timer of this thread does it without a posted event, whose
// wake-up costs two system calls more.
void TDynaFCLInterpreter::ScheduleNext()
{
    // A continuation is already on its way; a second one would be superfluous. Example for the two
    // cases below: a GET answered from the cache runs inside ProcessFCLCommand, so FWorking is not
    // 0 and the timer is used, while the final bus reply normally finds 0 and calls NextCommand
    // directly.
    if (FNextScheduled)
        return;
    if (FWorking == 0) {
        NextCommand();
        return;
    }
    FNextScheduled = true;
    FNextTimer.start();
}

void TDynaFCLInterpreter::Answer(const QString &line)
{
    if (FCLAnswerCallback)
        FCLAnswerCallback(line);
}

// Echoes the line as it was received, so even a line that could not be split gets its answer, for
// example "RETURN(GET(1:2, X), ERR_TIMEOUT);". It only answers: clearing the dependency list and
// arranging the next command stay with the caller.
void TDynaFCLInterpreter::SendError(int code)
{
    Answer(QStringLiteral("RETURN(") + Head(FOriginalCommand) + QStringLiteral(", ") + ErrorWord(code)
           + QStringLiteral(");"));
}

// Judges the line last put into FCLSplitter. Whatever is not GET is treated as a write.
bool TDynaFCLInterpreter::IsGet() const
{
    return FCLSplitter.Command() == QLatin1String("GET");
}

// The target is always FDependencyFan, so that must hold the converted address of the current
// command before anything is sent.
void TDynaFCLInterpreter::Send(const QString &Text, bool Confidential)
{
    FSender->StackSend(FDependencyFan, Text, Confidential);
}

// FanAddress is the address as written in the line, CacheKey the converted one. Both belong to the
// current command only after ProcessFCLCommand has set FCLSplitter and FDependencyFan.
TWriteRequest TDynaFCLInterpreter::WriteRequest() const
{
    TWriteRequest req;
    req.Value = FCLSplitter.Parameter();
    req.FanAddress = FCLSplitter.FanAddress();
    req.InterfaceID = FInterfaceID;
    req.CacheKey = FDependencyFan;
    req.KeyProvider = FKeys;
    return req;
}

// A hit lets the line skip splitting, attribute lookup, rights and address conversion. It
// therefore counts only for the same device type and the same generation of the tables; otherwise
// the line is checked in full and its entry is overwritten. The pointer leads into FCheckedLines
// and must not be kept beyond the next change of that container.
TDynaFCLInterpreter::TCheckedLine *TDynaFCLInterpreter::CheckedLine(const QString &FCLCommand, int32_t DeviceTypeID)
{
    if (!FTables)
        return nullptr;
    const auto it = FCheckedLines.find(FCLCommand);
    if (it == FCheckedLines.end() || it->DeviceTypeID != DeviceTypeID || it->Generation != FTables->Generation())
        return nullptr;
    return &*it;
}

void TDynaFCLInterpreter::RememberLine(const QString &FCLCommand, int32_t DeviceTypeID, bool ClearsAll)
{
    // Only GET lines that name their interface: a SET line carries its value
    // (each one new), and a line without an interface would keep the one of
    // the line before.
    if (!FTables || !IsGet() || !FCLSplitter.InterfaceGiven())
        return;
    // Limits the memory: a new line that finds the store full empties it completely. A line that
    // is already in it, though outdated, replaces its own entry and needs no room.
    if (FCheckedLines.size() >= kMaxCheckedLines && !FCheckedLines.contains(FCLCommand))
        FCheckedLines.clear();
    TCheckedLine &line = FCheckedLines[FCLCommand];
    line.DeviceTypeID = DeviceTypeID;
    line.Generation = FTables->Generation();
    line.Splitter = FCLSplitter;
    line.Details = FCommandDetails;
    line.Bus = FDependencyFan;
    line.ClearsAll = ClearsAll;
    // An overwritten entry may still hold the request text of the earlier tables. GetCommand
    // builds it anew when it is empty.
    line.ReadText.clear();
    FLine = &line;
}

// The checks run in a fixed order: syntax, attribute, rights, direction, address. The first that
// fails gives the one answer and starts the pause timer, without any bus traffic.
void TDynaFCLInterpreter::ProcessFCLCommand(const QString &FCLCommand, int32_t DeviceTypeID)
{
    const TWorking working(FWorking);
    FOriginalCommand = FCLCommand;
    FOriginalDeviceID = DeviceTypeID;
    FDependencyList.clear();
    FV3MultibyteStack.clear();
    FLine = nullptr;
    try {
        // Only checked GET lines are stored, so this path can go straight to GetCommand. The cache
        // must still be cleared as on the full path, or dependency values of an earlier command
        // would be used.
        if (TCheckedLine *line = CheckedLine(FCLCommand, DeviceTypeID)) {
            FCLSplitter = line->Splitter;
            FCommandDetails = line->Details;
            FDependencyFan = line->Bus;
            FLine = line;
            if (FAnswerCache)
                FAnswerCache->ClearAttributCache(FDependencyFan, line->ClearsAll ? TAttributCacheClearMethod::clearall
                                                                                 : TAttributCacheClearMethod::dependencyonly);
            GetCommand(FCommandDetails);
            FLine = nullptr;
            return;
        }
        if (!FCLSplitter.SplittFCL(FCLCommand)) {
            SendError(1);
            FCmdPipeEmptyTimer.start();
            return;
        }
        FCommandDetails =
            FTables ? FTables->GetAttributeDetails(FCLSplitter.Attribute(), DeviceTypeID) : TAttributeDetails{};
        const TAttributeDetails details = FCommandDetails;
        // A negative number means that the attribute was not found for this device type.
        if (details.AttributID < 0) {
            SendError(2);
            FCmdPipeEmptyTimer.start();
            return;
        }
        const TRights rights = FTables->GetRights(details.AuthorizationID);
        const bool get = IsGet();
        if ((get && !rights.read) || (!get && !rights.write)) {
            SendError(6);
            FCmdPipeEmptyTimer.start();
            return;
        }
        // GetSet holds letters: L allows GET, S allows every other command. With "L" alone a write
        // is answered with ERR_WRONG_COMMAND, with "LS" both pass. Upper and lower case count the
        // same.
        const QString letters = fcltext::UpperCase(details.GetSet);
        if ((get && !letters.contains(QLatin1Char('L'))) || (!get && !letters.contains(QLatin1Char('S')))) {
            SendError(4);
            FCmdPipeEmptyTimer.start();
            return;
        }
        const int32_t stack = FTables->GetStackIDForDevice(DeviceTypeID);
        QString error;
        const QString bus = BusAddress(FCLSplitter.FanAddress(), stack, &error);
        if (!error.isEmpty()) {
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Fehler bei Adressumwandlung. Adresse: ") + FCLSplitter.FanAddress()
                            + QStringLiteral("Fehler: ") + error);
            // An address that is no number cannot reach any device.
            SendError(1);
            FCmdPipeEmptyTimer.start();
            return;
        }
        FDependencyFan = bus;
        const bool clearsAll = ClearsWholeCache(details.FCLName);
        // Comes after all checks, so a refused line is never stored, and before GetCommand, which
        // uses the FLine set here to keep the request text.
        RememberLine(FCLCommand, DeviceTypeID, clearsAll);
        if (FAnswerCache)
            FAnswerCache->ClearAttributCache(bus, clearsAll ? TAttributCacheClearMethod::clearall
                                                            : TAttributCacheClearMethod::dependencyonly);
        if (get)
            GetCommand(details);
        else
            SetCommand(details);
        FLine = nullptr;
    } catch (const std::exception &e) {
        FLine = nullptr;
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Fehler bei Befehlsverarbeitung: ") + QString::fromLocal8Bit(e.what()));
        // Removes the entries of the failed command, so that a later reply cannot be matched to
        // them.
        FDependencyList.clear();
        SendError(5);
        FCmdPipeEmptyTimer.start();
    }
}

// The reference points at FCommandDetails or at FLookedUp. In the second case the next lookup
// through this method overwrites it, so two results must not be held side by side.
const TAttributeDetails &TDynaFCLInterpreter::Details(int32_t AttributID) const
{
    // The tables are loaded before the strands exist and stay as they are
    // while a strand runs: the command's own attribute need not be looked
    // up again for its request text and its answer.
    if (AttributID > 0 && AttributID == FCommandDetails.AttributID)
        return FCommandDetails;
    FLookedUp = FTables ? FTables->GetAttributeDetails(AttributID, FOriginalDeviceID) : TAttributeDetails{};
    return FLookedUp;
}

// Puts each attribute in front of the one that needs it, so the list can be read from front to
// back. Example: 10 needs 12 and 11, and 11 needs 12. The list grows from {10} to {12, 10} and
// {11, 12, 10}; then 12 is found again and moved to the front, giving {12, 11, 10}. An attribute
// already listed is moved but not followed again, which ends the recursion even if two attributes
// name each other.
void TDynaFCLInterpreter::CollectDependencies(int32_t AttributID)
{
    if (!FTables)
        return;
    const QStringList deps = FTables->GetDependendAttributes(AttributID);
    for (const QString &text : deps) {
        bool ok = false;
        const int32_t id = text.toInt(&ok);
        if (!ok)
            continue;
        const auto it = std::find(FDependencyList.begin(), FDependencyList.end(), id);
        if (it == FDependencyList.end()) {
            FDependencyList.insert(FDependencyList.begin(), id);
            CollectDependencies(id);
        } else if (it != FDependencyList.begin()) {
            FDependencyList.erase(it);
            FDependencyList.insert(FDependencyList.begin(), id);
        }
    }
}

// Ends in one of three ways: an answer from the cache without a request, a request for the first
// dependency that is not cached, or the read of the attribute itself. The rest happens in
// BusstackCallback.
void TDynaFCLInterpreter::GetCommand(const TAttributeDetails &d)
{
    if (d.ReadOnce && FAnswerCache) {
        const TAttributCacheData cached = FAnswerCache->GetAttributeCacheData(d.AttributID, FDependencyFan);
        if (!cached.StackCommandData.isEmpty()) {
            // The interface number is put in front only if the line contained a colon, so the
            // cached answer has the same form as the command: "1:2" or just "2".
            const QString fan = FOriginalCommand.contains(QLatin1Char(':'))
                                    ? QString::number(FCLSplitter.InterfaceID()) + QLatin1Char(':') + FCLSplitter.FanAddress()
                                    : FCLSplitter.FanAddress();
            Answer(QStringLiteral("RETURN(") + FCLSplitter.Command() + QLatin1Char('(') + fan + QStringLiteral(", ")
                   + FCLSplitter.Attribute() + QStringLiteral("), ") + cached.StackCommandData + QStringLiteral(");"));
            ScheduleNext();
            return;
        }
    }
    FDependencyList = {d.AttributID};
    FDependencyIndex = 0;
    if (ReadsDependencies(d.AttributeType))
        CollectDependencies(d.AttributID);
    const int last = int(FDependencyList.size()) - 1;
    QString previous;
    // Skips the leading dependencies whose values are cached and enters each again under the
    // variable name of its position, where the conversion looks for it. With {12, 11, 10} and only
    // 12 cached, the index becomes 1, previous holds the value of 12 and 11 is requested. The
    // commanded attribute itself is never skipped.
    while (FDependencyList.size() > 1 && FDependencyIndex < last && FAnswerCache) {
        const int32_t id = FDependencyList[size_t(FDependencyIndex)];
        const TAttributCacheData cached = FAnswerCache->GetAttributeCacheData(id, FDependencyFan);
        if (cached.StackCommandData.isEmpty())
            break;
        const TAttributeDetails dep = FTables->GetAttributeDetails(id, FOriginalDeviceID);
        FAnswerCache->AddAttributeCacheData(FDependencyFan, id, cached.StackCommandData,
                                            TAttributCacheEntryType::onetimedependency, VariableName(FDependencyIndex),
                                            dep.Format);
        previous = cached.StackCommandData;
        ++FDependencyIndex;
    }
    // A ring buffer whose pointer came from the cache is addressed by that value.
    if (FLine && FDependencyList.size() == 1 && d.AttributeType != 6 && d.AttributeType != 7) {
        // A plain read: its request text is the same every time.
        if (FLine->ReadText.isEmpty())
            FLine->ReadText = ReadText(d.AttributID, previous);
        // Copied before FLine is released, so the request does not depend on an entry of the
        // store.
        const QString text = FLine->ReadText;
        FLine = nullptr;
        Send(text);
        return;
    }
    FLine = nullptr;
    Send(ReadText(FDependencyList[size_t(FDependencyIndex)], previous));
}

// Builds the request text for one attribute. For types 6 and 7 the address is calculated from the
// value read before, otherwise the stored one is used. An unknown attribute gives an empty text.
QString TDynaFCLInterpreter::ReadText(int32_t AttributID, const QString &PreviousValue)
{
    const TAttributeDetails &d = Details(AttributID);
    if (d.AttributID < 0)
        return QString();
    QString address = d.StackCommandAddress;
    if (d.AttributeType == 6 || d.AttributeType == 7) {
        // Limits of attributes without a stored range lie just outside 32 bits.
        const int64_t minimum = std::clamp<int64_t>(conv::ToInt64(d.MinValue), INT32_MIN, INT32_MAX);
        const int64_t maximum = std::clamp<int64_t>(conv::ToInt64(d.MaxValue), INT32_MIN, INT32_MAX);
        QString prev = PreviousValue;
        prev.remove(QLatin1Char(' '));
        // Starting value if the pointer read before is not a number: the calculation then uses the
        // lowest address.
        int64_t a = minimum;
        if (auto v = conv::ParseInteger(prev))
            a = *v;
        else
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Konvertierungsfehler beim Ringpufferlesen. Data: ") + PreviousValue.left(100));
        // The handler is shared with the conversions through FContext. Without clearing, the
        // formula or variables of an earlier calculation could flow into this one.
        FFormelHandler.Clear();
        FFormelHandler.SetFormel(d.FormulaToBus);
        FFormelHandler.SetVar(QLatin1Char('A'), double(a));
        double r = 0;
        if (!FFormelHandler.DoCalculation(r)) {
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Konvertierungsfehler beim Ringpufferlesen (DoCalculation)"));
        } else {
            int64_t p = conv::ToInt64(r);
            // The ring continues at its upper end. With limits 256 and 510 and a calculated 254,
            // the formula gives 254 + (510 - 256) + 2 = 510, so two below the minimum is the
            // maximum. If the calculation fails, the minimum is used.
            if (p < minimum) {
                FFormelHandler.Clear();
                FFormelHandler.SetFormel(QStringLiteral("B+(C-A)+2"));
                FFormelHandler.SetVar(QLatin1Char('A'), double(minimum));
                FFormelHandler.SetVar(QLatin1Char('B'), double(p));
                FFormelHandler.SetVar(QLatin1Char('C'), double(maximum));
                double wrapped = 0;
                if (FFormelHandler.DoCalculation(wrapped)) {
                    p = conv::ToInt64(wrapped);
                } else {
                    p = minimum;
                    Log()->Send(TLogging::LevelError, kCategory,
                                QStringLiteral("Konvertierungsfehler beim Ringpufferlesen (DoCalculation 2)"));
                }
            }
            // Four upper-case hex digits, filled with zeros: 510 becomes "01FE". Only the lower 16
            // bits are kept.
            address = QStringLiteral("%1").arg(uint16_t(p), 4, 16, QLatin1Char('0')).toUpper();
        }
    }
    return ReadForm(address, d.StackCommandRead, d.StackCommandRegCount);
}

// A write that depends on other values first reads them and is built in NextDependencyStep once
// they are all there. Any other write is built and sent at once.
void TDynaFCLInterpreter::SetCommand(const TAttributeDetails &d)
{
    FDependencyList = {d.AttributID};
    FDependencyIndex = 0;
    if (IsDependentWriteType(d.AttributeType)) {
        CollectDependencies(d.AttributID);
        if (FDependencyList.size() == 1) {
            // Nothing to read first: write at once.
            NextDependencyStep(QString());
            return;
        }
        // The first dependency is always read from the bus here; there is no value before it from
        // which an address could be calculated. Cached values are considered from the second one
        // on.
        const TAttributeDetails first = FTables->GetAttributeDetails(FDependencyList.front(), FOriginalDeviceID);
        Send(ReadForm(first.StackCommandAddress, first.StackCommandRead, first.StackCommandRegCount));
        return;
    }
    SendWrite(BuildWrite(d, WriteRequest(), FContext));
}

// A write can consist of several parts: Text goes out now, the Multibyte entries follow one per
// reply, and FollowUp is a complete command line for afterwards. The last two are stored before
// sending, because BusstackCallback needs them when the reply arrives.
void TDynaFCLInterpreter::SendWrite(const TWriteResult &w)
{
    if (!w.Ok()) {
        FDependencyList.clear();
        SendError(ErrorCode(w.Error));
        FCmdPipeEmptyTimer.start();
        return;
    }
    FV3MultibyteStack = w.Multibyte;
    FV3PFaktorStack = w.FollowUp;
    Send(w.Text, w.Confidential);
}

// Called with the index already on the next attribute. It passes over cached values until
// something has to be sent, and sends exactly one request: a read, or for a write command the
// write itself once the last position is reached.
void TDynaFCLInterpreter::NextDependencyStep(const QString &PreviousValue)
{
    QString previous = PreviousValue;
    try {
        const int last = int(FDependencyList.size()) - 1;
        while (true) {
            // Reached after a failed dependency: with three entries the callback sets the index to
            // 2 and counts on to 3. The error has been answered by then, so only the next command
            // is asked for.
            if (FDependencyIndex > last) {
                FDependencyList.clear();
                ScheduleNext();
                return;
            }
            const int32_t id = FDependencyList[size_t(FDependencyIndex)];
            if (FDependencyIndex == last && !IsGet()) {
                SendWrite(DependentWriteText(FTables->GetAttributeDetails(id, FOriginalDeviceID), WriteRequest(), FContext));
                return;
            }
            const TAttributeDetails d = FTables->GetAttributeDetails(id, FOriginalDeviceID);
            // The commanded attribute at the last position is excluded, so it is read from the
            // device and not replaced by a cached value.
            if (d.ReadOnce && FAnswerCache && FDependencyIndex < last) {
                const TAttributCacheData cached = FAnswerCache->GetAttributeCacheData(id, FDependencyFan);
                if (!cached.StackCommandData.isEmpty()) {
                    FAnswerCache->AddAttributeCacheData(FDependencyFan, id, cached.StackCommandData,
                                                        TAttributCacheEntryType::onetimedependency,
                                                        VariableName(FDependencyIndex), d.Format);
                    previous = cached.StackCommandData;
                    ++FDependencyIndex;
                    continue;
                }
            }
            Send(ReadText(id, previous));
            return;
        }
    } catch (const std::exception &e) {
        // The index may lie behind the end of the list; the log then shows -1.
        const int32_t id = FDependencyIndex < int(FDependencyList.size()) ? FDependencyList[size_t(FDependencyIndex)] : -1;
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Fehler bei Befehlsverarbeitung. Attribut: %1Fehler: ").arg(id)
                        + QString::fromLocal8Bit(e.what()));
        FDependencyList.clear();
        SendError(5);
        FCmdPipeEmptyTimer.start();
    }
}

// Tells three kinds of reply apart: the value of a dependency, the confirmation of one byte of a
// longer write, and the final reply. Only the last one goes to FinishCommand.
void TDynaFCLInterpreter::BusstackCallback(const QString &FanAddress, const QString &ReceivedData, bool Error)
{
    if (!Busy()) {
        // No command waits for a reply (late or unsolicited): dropping it keeps
        // it from being taken as the answer of the next command.
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("Antwort ohne laufenden Befehl verworfen: ") + ReceivedData.left(300));
        return;
    }
    QString data = ReceivedData;
    // An error that brings no error word is passed on as ERR_NO_PERMISSION; a word such as
    // ERR_TIMEOUT stays as it is.
    if (Error && !data.contains(QLatin1String("ERR_")))
        data = QStringLiteral("ERR_NO_PERMISSION");

    const int last = int(FDependencyList.size()) - 1;
    if (FDependencyList.size() > 1 && FDependencyIndex < last) {
        const int32_t id = FDependencyList[size_t(FDependencyIndex)];
        const TAttributeDetails d = FTables->GetAttributeDetails(id, FOriginalDeviceID);
        if (Error) {
            // Gives up the remaining dependencies: the increment below moves the index past the
            // end, where NextDependencyStep stops without sending.
            FDependencyIndex = last;
            // The answer is put together from the split parts and so always names the interface,
            // even if the line did not. The parameter of a write is left out.
            FOriginalCommand = FCLSplitter.Command() + QLatin1Char('(') + QString::number(FCLSplitter.InterfaceID())
                               + QLatin1Char(':') + FCLSplitter.FanAddress() + QStringLiteral(", ")
                               + FCLSplitter.Attribute() + QStringLiteral(");");
            SendError(9);
            // The values read so far belong to this command only.
            if (FAnswerCache)
                FAnswerCache->CleanupDependencyCache(FDependencyFan);
        } else {
            QString value;
            bool hasData = false;
            const QString received = TBusstackSplitter::DataOf(ReceivedData, &hasData);
            if (hasData && ConvertReply(FDependencyFan, received, value, d, FContext)) {
                data = value;
                // The value is stored under the variable name of its position, so that the
                // formulas of the following attributes can use it. It is also handed on as the
                // previous value, from which a ring buffer takes its address.
                if (FAnswerCache)
                    FAnswerCache->AddAttributeCacheData(FDependencyFan, id, data,
                                                        d.ReadOnce && IsGet() ? TAttributCacheEntryType::onetimedependency
                                                                              : TAttributCacheEntryType::dependency,
                                                        VariableName(FDependencyIndex), d.Format);
            } else {
                data = QStringLiteral("ERR_CONVERT_ERROR");
            }
        }
        ++FDependencyIndex;
        NextDependencyStep(data);
        return;
    }

    // The final reply. The bytes of a multi-byte write go out one by one; the
    // command is answered once, with the reply to the last of them.
    if (!Error && !FV3MultibyteStack.isEmpty()) {
        // The dependency list stays as it is, so the command is still running. With two entries on
        // the stack there are three requests and three replies, but one answer.
        Send(FV3MultibyteStack.takeFirst());
        return;
    }
    // After an error the bytes not yet sent are dropped; otherwise they would go out with a later
    // command.
    FV3MultibyteStack.clear();
    // The device took the write unless the bus reported an error or nothing came back.
    const bool written = !Error && !data.startsWith(QLatin1String("ERR_"));
    // Must run before the list is cleared, because FinishCommand takes the attribute from its last
    // entry.
    FinishCommand(FanAddress, data, Error);
    if (FAnswerCache && FDependencyList.size() != 1)
        FAnswerCache->CleanupDependencyCache(FDependencyFan);
    FDependencyList.clear();

    if (!FV3PFaktorStack.isEmpty()) {
        // Taken out first: the follow-up line is a command of its own and may store a new
        // follow-up while it is processed.
        const QString line = FV3PFaktorStack;
        FV3PFaktorStack.clear();
        // The multiplier belongs to the factor code just written: after a
        // failed write it would turn the device's old code into a factor
        // nobody asked for.
        if (written) {
            // The follow-up goes through the full checks and sends its own RETURN line. It also
            // asks for the next command when it ends, hence the return without ScheduleNext.
            ProcessFCLCommand(line, FOriginalDeviceID);
            return;
        }
        Log()->Send(TLogging::LevelWarning, kCategory,
                    QStringLiteral("Multiplikator nicht geschrieben, da der P-Faktor nicht geschrieben wurde: ") + line);
    }
    ScheduleNext();
}

// Turns the final reply into the result text, brings the cache up to date and answers. Error words
// are passed on unchanged. A GET returns the converted value, while a write returns ERR_OK instead
// of the value echoed by the device. A reply without usable data gives ERR_CONVERT_ERROR.
void TDynaFCLInterpreter::FinishCommand(const QString &FanAddress, const QString &Data, bool Error)
{
    Q_UNUSED(FanAddress);
    QString result;
    const bool get = IsGet();
    const TAttributeDetails &d = Details(FDependencyList.back());
    if (Data.startsWith(QLatin1String("ERR_")) || Error) {
        result = Data;
    } else {
        QString value;
        bool hasData = false;
        const QString data = TBusstackSplitter::DataOf(Data, &hasData);
        if (!get && hasData && data.trimmed().isEmpty())
            result = QStringLiteral("ERR_OK"); // a write acknowledged without data (ruvoBUS)
        else if (hasData && ConvertReply(FDependencyFan, data, value, d, FContext))
            result = (!get && !value.startsWith(QLatin1String("ERR_"))) ? QStringLiteral("ERR_OK") : value;
        else
            result = value.startsWith(QLatin1String("ERR_")) ? value : QStringLiteral("ERR_CONVERT_ERROR");
    }
    // Built in one buffer: "RETURN(" head ", " result ");".
    const qsizetype semi = FOriginalCommand.indexOf(QLatin1Char(';'));
    const QStringView head = semi < 0 ? QStringView(FOriginalCommand) : QStringView(FOriginalCommand).left(semi);
    QString answer;
    // The numbers are the lengths of the fixed parts "RETURN(", ", " and ");". For "GET(1:2, X)"
    // and the result "42" this is 7 + 11 + 2 + 2 + 2 = 24 characters, so the text is built without
    // growing the buffer.
    answer.reserve(7 + head.size() + 2 + result.size() + 2);
    answer.append(QLatin1StringView("RETURN(")).append(head).append(QLatin1StringView(", ")).append(result);
    answer.append(QLatin1StringView(");"));
    if (FAnswerCache) {
        // After a bus error nothing cached for this fan is relied on any longer. A read-once value
        // is stored complete, so that GetCommand can answer the next GET without the bus. A write
        // removes the stored value of its attribute, otherwise the next GET would return the old
        // one.
        if (Error)
            FAnswerCache->ClearAttributCache(FDependencyFan, TAttributCacheClearMethod::clearall);
        else if (get && d.ReadOnce && !result.startsWith(QLatin1String("ERR_")))
            FAnswerCache->AddAttributeCacheData(FDependencyFan, d.AttributID, result, TAttributCacheEntryType::onetime,
                                                QLatin1Char(' '), d.Format);
        else if (!get)
            FAnswerCache->ClearAttributCacheForAttributID(FDependencyFan, d.AttributID);
    }
    Answer(answer);
}
