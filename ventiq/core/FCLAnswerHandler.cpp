/*
 * Turns the answer lines of the fans into values and states of the tree's fan nodes, and hands
 * answers to callers who sent a command of their own. ProcessFCLAnswer parses a line, offers it to
 * the pending ad hoc queries, passes it to ProcessGet or ProcessSet and then schedules the reads a
 * fan still needs. Sending a command or raising a signal can deliver further answers or reload the
 * tree, so steps that follow one look the fan up again by interface and address. Failure status 8
 * means in order, 9 warning, 10 out of communication, 11 failure.
 */
#include "ventiq/core/FCLAnswerHandler.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/AttributeRanges.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/StringTable.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {
const QString kSource = QStringLiteral("UpFCLAntwortverarbeitung");
// The answer of a fan whose device type lacks the attribute asked for.
constexpr char kAttributeNotAvailable[] = "ERR_ATTRIBUTE_NOT_AVAILABLE";
// The destructors reset these pointers, so that deleting an instance directly leaves no stale
// global behind.
TFCLAnswerHandler *g_handler = nullptr;
TProtocolVersionDetect *g_detect = nullptr;

// Milliseconds since the first call. Only differences between two readings have a meaning.
int64_t defaultClock()
{
    static QElapsedTimer t = [] {
        QElapsedTimer x;
        x.start();
        return x;
    }();
    return t.elapsed();
}

// Surrounding blanks are ignored. On failure, which includes an empty text, the caller's value
// stays as it was.
bool toInt(const QString &text, int32_t &value)
{
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &text)
        : std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString())
    {
    }
};

// The throwing form of toInt, for callers that handle a bad number together with their other
// errors.
int32_t strToInt(const QString &text)
{
    int32_t v = 0;
    if (!toInt(text, v))
        throw EConvertError(text);
    return v;
}

void logUnreadable(const TAnswerRecord &answer)
{
    Log()->Send(TLogging::LevelInfo, QStringLiteral("UpFCLAntwortverarbeitung"),
                QStringLiteral("Wert von Ventilator %1 nicht lesbar: %2 = %3").arg(answer.FCLFanAddress, answer.parameter, answer.wert));
}

TStructureTreeController *tree()
{
    TData *d = TData::Data();
    return d ? d->Tree() : nullptr;
}

// The node of the fan that answered, or null.
TStructureTreeNodeData *fanOf(const TAnswerRecord &answer)
{
    TStructureTreeController *t = tree();
    return t ? t->GetFanDataByCommunicationAddress(answer.interfaceID, answer.ventilatoradresse) : nullptr;
}

// Notes the time of an answer that gave the fan's speed, highest speed or
// rpm set value (or told that it has none). A fan out of communication has
// none of them known.
void stampValue(TStructureTreeNodeData *fan, const QString &p)
{
    if (fan->FailureStatus() == 10)
        return;
    const int64_t now = TStructureTreeNodeData::ValueClockMs();
    // The two set value names share one time because both fill SetValueRPM.
    if (p == QLatin1String("CURRENT_SPEED"))
        fan->CurrentSpeedAt = now;
    else if (p == QLatin1String("MAX_SPEED"))
        fan->MaxSpeedAt = now;
    else if (p == QLatin1String("SET_VALUE_RPM") || p == QLatin1String("CURRENT_SET_VALUE_RPM"))
        fan->SetValueAt = now;
}
} // namespace

// ---------------------------------------------------------------- scanning

TScanningIndicatorManager::TScanningIndicatorManager()
{
    FScannedFansUnshown.reserve(500);
}

void TScanningIndicatorManager::MarkFanAsScanned(TStructureTreeNodeData *fan)
{
    // A fan that waits to be shown or is shown at the moment is already in one of the lists;
    // taking it again would enter it twice.
    if (!fan || (fan->ScanStatus != fsUnscanned && fan->ScanStatus != fsScannedAfterShow))
        return;
    FScannedFansUnshown.append(fan);
    fan->ScanStatus = fsScannedNotShown;
}

// One display step. A fan marked between the first and second call is fsScannedShown from the
// second call to the third, then fsScannedAfterShow, and from there MarkFanAsScanned accepts it
// again.
void TScanningIndicatorManager::UpdateAllStates()
{
    // The former group has to be moved on before its list is overwritten, otherwise its fans would
    // keep the state of being shown.
    for (TStructureTreeNodeData *f : FScannedAndShownFans)
        f->ScanStatus = fsScannedAfterShow;
    FScannedAndShownFans = FScannedFansUnshown;
    FScannedFansUnshown.clear();
    for (TStructureTreeNodeData *f : FScannedAndShownFans)
        f->ScanStatus = fsScannedShown;
}

// Drops the pointers without touching the fans, whose ScanStatus stays as it is.
void TScanningIndicatorManager::Clear()
{
    FScannedFansUnshown.clear();
    FScannedAndShownFans.clear();
    FScannedFansUnshown.reserve(500);
    FScannedAndShownFans.reserve(500);
}

// Has to be called for a node that is going to be deleted, because UpdateAllStates writes through
// the stored pointers. Only the pointer value is compared here; the node is not read.
void TScanningIndicatorManager::Forget(const TStructureTreeNodeData *fan)
{
    FScannedFansUnshown.removeAll(const_cast<TStructureTreeNodeData *>(fan));
    FScannedAndShownFans.removeAll(const_cast<TStructureTreeNodeData *>(fan));
}

// ---------------------------------------------------------------- detection

TProtocolVersionDetect *TProtocolVersionDetect::GetInstance()
{
    if (!g_detect)
        g_detect = new TProtocolVersionDetect();
    return g_detect;
}

// The destructor clears g_detect, so a later GetInstance starts with a new instance and an empty
// request list.
void TProtocolVersionDetect::FreeInstance() { delete g_detect; }

TProtocolVersionDetect::~TProtocolVersionDetect()
{
    if (g_detect == this)
        g_detect = nullptr;
}

// Only collects. The requests go out when ProcessGet sees the first GET answer that carries a
// value.
void TProtocolVersionDetect::AddRequest(int32_t interfaceID, const QString &fanAddress)
{
    FPendingRequests.push_back({interfaceID, fanAddress});
}

// Asks each collected fan for its protocol version; the answers come back through
// ProcessIdentification. The list is not emptied, so another call would ask the same fans again. A
// refused send throws and ends the round.
void TProtocolVersionDetect::SendRequests()
{
    IruvoMarlun *com = TData::Data() ? TData::Data()->Com() : nullptr;
    if (!com)
        return;
    // A copy: an answer raised inside a send may reload the tree.
    const std::vector<TDetectEntry> entries = FPendingRequests;
    for (const TDetectEntry &e : entries)
        OleCheck(com->SendFCLCommand(e.FInterfaceID, QStringLiteral("GET(%1:%2, IDENTIFICATION);").arg(e.FInterfaceID).arg(e.FFanAddress)),
                 "SendFCLCommand");
}

// ---------------------------------------------------------------- handler

TFCLAnswerHandler::TFCLAnswerHandler()
    : FClock(defaultClock)
{
}

TFCLAnswerHandler::~TFCLAnswerHandler()
{
    if (g_handler == this)
        g_handler = nullptr;
    // Another handler may be registered in TData by now; only the entry for this one is withdrawn.
    if (TData *d = TData::Data(); d && d->FCLAnswerHandler == this)
        d->FCLAnswerHandler = nullptr;
}

TFCLAnswerHandler *TFCLAnswerHandler::Global() { return g_handler; }

// May be called repeatedly: the existing handler is kept and entered in TData again, which also
// covers a TData that was created after the handler.
void TFCLAnswerHandler::CreateGlobal()
{
    if (!g_handler)
        g_handler = new TFCLAnswerHandler();
    if (TData *d = TData::Data())
        d->FCLAnswerHandler = g_handler;
}

void TFCLAnswerHandler::FreeGlobal()
{
    delete g_handler;
    TProtocolVersionDetect::FreeInstance();
}

// A query whose age equals the lifetime already counts as expired.
bool TFCLAnswerHandler::expired(const TFCLAdhocQuery &q) const { return FClock() - q.FCreationTime >= kQueryLifetimeMs; }

// Sends a command whose answer goes to the given callback. The text must have the exact form that
// ReduceToCommand recovers from the answer, since the two are compared as strings. If the send
// throws, the query stays in the list until it expires or is deleted.
void TFCLAnswerHandler::SendFCL(int32_t interfaceID, const QString &fclCommand, const TFCLAdhocAnswer &answerCallback)
{
    // Registered first: the API object may answer the line itself before
    // the send returns.
    TFCLAdhocQuery q;
    q.FCreationTime = FClock();
    q.query = fclCommand;
    q.Callback = answerCallback;
    FAdhocQueries.push_back(std::move(q));
    IruvoMarlun *com = TData::Data() ? TData::Data()->Com() : nullptr;
    if (!com)
        throw std::runtime_error("SendFCL: no API object");
    OleCheck(com->SendFCLCommand(interfaceID, fclCommand), "SendFCLCommand");
}

// Removes the waiting detection queries before the cancel command registers its own query. A
// callback that cancels passes its own index, so that its query and those before it keep their
// places.
void TFCLAnswerHandler::SendFCLCancel(int32_t interfaceID, const TFCLAdhocAnswer &answerCallback, int ownIndex)
{
    DeletePendingDetectQueries(interfaceID, ownIndex);
    SendFCL(interfaceID, QStringLiteral("CANCEL(%1:0);").arg(interfaceID), answerCallback);
}

void TFCLAnswerHandler::DeletePendingDetectQueries(int32_t interfaceID, int ownIndex)
{
    // Interface 0 stands for every interface here: the whole list goes, whatever ownIndex says.
    if (interfaceID == 0) {
        FAdhocQueries.clear();
        return;
    }
    // The colon belongs to the pattern: GET(1: must not match a query for interface 12.
    const QString get = QStringLiteral("GET(%1:").arg(interfaceID);
    // An ownIndex of 2 starts the walk at 3; -1 starts it at 0 and covers the whole list.
    size_t i = size_t(std::max(ownIndex + 1, 0));
    while (i < FAdhocQueries.size()) {
        const TFCLAdhocQuery &q = FAdhocQueries[i];
        // Expired queries are dropped on the way, whatever their interface or content.
        if ((q.query.contains(get) && q.query.contains(QLatin1String("DETECT"))) || expired(q))
            FAdhocQueries.erase(FAdhocQueries.begin() + ptrdiff_t(i));
        else
            ++i;
    }
}

// Owner and tag together identify a callback; the function itself is not compared. Several queries
// may match, and each of them is removed.
void TFCLAnswerHandler::DeletePendingAdhocQueriesForCallback(const TFCLAdhocAnswer &callback)
{
    for (size_t i = 0; i < FAdhocQueries.size();) {
        const TFCLAdhocAnswer &c = FAdhocQueries[i].Callback;
        if (c.Owner == callback.Owner && c.Tag == callback.Tag) {
            FAdhocQueries.erase(FAdhocQueries.begin() + ptrdiff_t(i));
            Log()->Send(TLogging::LevelQuery, kSource, QStringLiteral("DeletePendingAdhocQueriesForCallback"));
        } else {
            ++i;
        }
    }
}

// For an owner that goes away: removes its queries under every tag. The pointer is only compared,
// so the owner need not be alive any more.
void TFCLAnswerHandler::DeletePendingAdhocQueriesOfOwner(const void *owner)
{
    std::erase_if(FAdhocQueries, [owner](const TFCLAdhocQuery &q) { return q.Callback.Owner == owner; });
}

void TFCLAnswerHandler::DeletePendingAdhocQueries() { FAdhocQueries.clear(); }
void TFCLAnswerHandler::DeletePendingAdhocAnswers() { FAnswerList.clear(); }

// Recovers the command from an answer that wraps it in parentheses: X(GET(1:5, STATUS)=7) loses
// everything up to the first bracket, is cut after the next closing one and becomes GET(1:5,
// STATUS); with its semicolon. Without an opening bracket nothing is cut in front, without a
// closing one nothing behind.
QString TFCLAnswerHandler::ReduceToCommand(const QString &answer)
{
    QString s = answer;
    const int open = s.indexOf(QLatin1Char('('));
    s.remove(0, open + 1);
    const int close = s.indexOf(QLatin1Char(')'));
    if (close >= 0)
        s.truncate(close + 1);
    return s + QLatin1Char(';');
}

// Gives the oldest buffered answer to the first query with the same command text. One answer
// serves one query, so of two equal queries the older is served first. Queries passed on the way
// are dropped when their owner is gone or their time is up.
void TFCLAnswerHandler::DoProcessAdhocAnswer()
{
    if (FAnswerList.empty())
        return;
    // Taken out of the list before any callback runs, so that a nested answer does not process
    // this one again.
    TFCLAdhocAnswerObject a = std::move(FAnswerList.front());
    FAnswerList.erase(FAnswerList.begin());
    const QString command = ReduceToCommand(a.FFCLAnswer);
    const int64_t now = FClock(); // one reading for the walk
    size_t i = 0;
    while (i < FAdhocQueries.size()) {
        if (FAdhocQueries[i].Callback.OwnerGone()) {
            FAdhocQueries.erase(FAdhocQueries.begin() + ptrdiff_t(i));
            continue;
        }
        // Tested before the age, so a late answer still reaches its query if no earlier walk has
        // removed it.
        if (FAdhocQueries[i].query == command) {
            // The callback may send further lines (appended) or drop queries;
            // the matched one is removed only when it is still in its place.
            const TFCLAdhocAnswer callback = FAdhocQueries[i].Callback;
            // The copies above and below are needed because the callback can change FAdhocQueries,
            // which would invalidate references into it.
            int ownindex = int(i);
            const QString matched = FAdhocQueries[i].query;
            bool failed = false;
            try {
                if (callback.Call)
                    callback.Call(a.FFCLAnswer, a.FSplittedAnswer, ownindex);
            } catch (...) {
                failed = true;
            }
            // Compares text, owner and tag, because after a deletion another query may stand at
            // this index. The query also stays when the callback threw or ownindex is negative
            // after the call.
            if (!failed && ownindex >= 0 && i < FAdhocQueries.size() && FAdhocQueries[i].query == matched &&
                FAdhocQueries[i].Callback.Owner == callback.Owner && FAdhocQueries[i].Callback.Tag == callback.Tag)
                FAdhocQueries.erase(FAdhocQueries.begin() + ptrdiff_t(i));
            // The walk ends with the match; the queries behind it are checked for age by a later
            // answer.
            break;
        }
        if (now - FAdhocQueries[i].FCreationTime >= kQueryLifetimeMs)
            FAdhocQueries.erase(FAdhocQueries.begin() + ptrdiff_t(i));
        else
            ++i;
    }
}

void TFCLAnswerHandler::BufferAdhocAnswer(const QString &raw, const TAnswerRecord &answer)
{
    // With nobody waiting the answer is not stored, so it cannot be matched to a query sent later.
    if (FAdhocQueries.empty())
        return;
    // A copy: the callback may change the parsed answer it gets.
    FAnswerList.push_back({raw, answer});
    DoProcessAdhocAnswer();
}

// Tells the words that count as lost communication from other values. ERR_ATTRIBUTE_NOT_AVAILABLE
// is one of them, so callers that treat a missing attribute differently have to test for it first.
// Pass logFor in one place per answer only, or the same error is logged twice; a plain time-out is
// not logged.
bool TFCLAnswerHandler::IsCommunicationErrorValue(const QString &value, const TAnswerRecord *logFor)
{
    if (value == QLatin1String("ERR_TIMEOUT"))
        return true;
    if (value == QLatin1String("ERR_CONVERT_ERROR") || value == QLatin1String("ERR_ATTRIBUTE_NOT_AVAILABLE") ||
        value == QLatin1String("ERR_SYNTAX_ERROR") || value == QLatin1String("ERR_WRONG_INTERFACE")) {
        if (logFor)
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Timeout: ") + logFor->FCLFanAddress + QStringLiteral(" / ") + logFor->befehl + QStringLiteral(" / ") +
                            logFor->parameter + QStringLiteral(" / ") + logFor->wert + QStringLiteral(" / ") + logFor->status);
        return true;
    }
    return false;
}

bool TFCLAnswerHandler::IsSetValueParameter(const QString &p)
{
    static const QStringList kNames = {QStringLiteral("SET_VALUE_IO"),          QStringLiteral("SET_VALUE_RPM"),
                                       QStringLiteral("SET_VALUE_PWM"),         QStringLiteral("REDUCTION_FACTOR"),
                                       QStringLiteral("SET_VALUE_REDUCTION"),   QStringLiteral("CURRENT_SET_VALUE_RPM"),
                                       QStringLiteral("CURRENT_SET_VALUE_PWM")};
    return kNames.contains(p);
}

void TFCLAnswerHandler::ProcessFCLAnswer(const QString &fcl)
{
    TData *d = TData::Data();
    // Outside the View state answers are dropped completely, including those an ad hoc query waits
    // for.
    if (!d || d->ViewState != TData::TViewState::View)
        return;
    // The answer lives in this call: answers that arrive nested (an API call
    // made while processing raises the next event) have their own.
    const QString raw = fcl;
    if (raw.contains(QLatin1String("TORQUE")))
        QThread::msleep(10);
    TAnswerRecord answer;
    ParseFCLAnswer(raw, answer);
    // Without a fan address the answer belongs to no node, and the ad hoc queries do not see it
    // either.
    if (answer.ventilatoradresse.isEmpty())
        return;
    // Runs before the nodes are updated: callbacks, and the receivers of the signal below, still
    // find the fan's former values.
    BufferAdhocAnswer(raw, answer);
    if (answer.befehl == QLatin1String("SET"))
        Q_EMIT SetAnswerReceived(raw, answer);
    // An answer to any other command ends here and does not trigger the pending value reads.
    if (answer.befehl == QLatin1String("GET"))
        ProcessGet(raw, answer);
    else if (answer.befehl == QLatin1String("SET"))
        ProcessSet(answer);
    else
        return;
    ScheduleValueReads(answer);
}

// Starts the reading of values for a fan that is marked for it, as soon as an answer shows it in a
// known state of communication. The mark is set again by ReadValuesAgain when a read could not be
// requested.
void TFCLAnswerHandler::ScheduleValueReads(const TAnswerRecord &answer)
{
    TStructureTreeNodeData *fan = fanOf(answer);
    // 10: still out of communication; 12: no state known yet.
    if (!fan || !fan->ValuesToRead() || fan->FailureStatus() == 10 || fan->FailureStatus() == 12)
        return;
    // Cleared before the call is queued, so that further answers arriving until then do not queue
    // it again. The queued call carries interface and address instead of the node, which may be
    // gone when it runs.
    fan->SetValuesToRead(false);
    // Not from inside the answer: sending may deliver answers and reload
    // the tree while this one is still being processed.
    QMetaObject::invokeMethod(
        this, [iface = fan->FanInterfaceID, address = fan->FanAdress] { ReadValuesAgain(iface, address); }, Qt::QueuedConnection);
}

// Asks the fan for its set value, its highest speed and, on some interfaces, its identification,
// limited to what its device type offers. The fan may have disappeared or lost communication since
// the call was queued, so both are checked again.
void TFCLAnswerHandler::ReadValuesAgain(int32_t interfaceID, const QString &fanAddress)
{
    TStructureTreeController *t = tree();
    TStructureTreeNodeData *fan = t ? t->GetFanDataByCommunicationAddress(interfaceID, fanAddress) : nullptr;
    if (!fan || fan->FailureStatus() == 10 || fan->FailureStatus() == 12)
        return;
    TData *d = TData::Data();
    IruvoMarlun *com = d->Com();
    bool unanswered = false;
    // What the fan's device type lets be read; a type without the attribute
    // is not asked (its answer would be an error word, not a value).
    auto readable = [&](const char *name) {
        // No result means that the library did not answer, which is not the same as an attribute
        // that is missing or not readable. The first leads to another try, the second is final for
        // this round.
        const std::optional<AttributeRange> r = AttributeRanges::Of(com, fan->FanDeviceTypeID, QLatin1String(name));
        unanswered = unanswered || !r;
        return r && r->Found == 1 && r->Readable == 1;
    };
    QStringList names;
    // The set value in effect is preferred. SET_VALUE_RPM is asked only in its place, because both
    // answers are written to SetValueRPM.
    if (readable("CURRENT_SET_VALUE_RPM"))
        names << QStringLiteral("CURRENT_SET_VALUE_RPM");
    else if (readable("SET_VALUE_RPM"))
        names << QStringLiteral("SET_VALUE_RPM");
    if (readable("MAX_SPEED"))
        names << QStringLiteral("MAX_SPEED");
    // The identification tells a Modbus fan's protocol version: a fan
    // replaced by another model brings its own.
    const TECInterface *i = d->InterfaceList ? d->InterfaceList->Read(interfaceID) : nullptr;
    if (i && i->StackID() == 2 && readable("IDENTIFICATION"))
        names << QStringLiteral("IDENTIFICATION");
    // Looks the fan up anew, since a send before it may have reloaded the tree.
    auto askAgain = [&] {
        TStructureTreeController *now = tree();
        if (TStructureTreeNodeData *again = now ? now->GetFanDataByCommunicationAddress(interfaceID, fanAddress) : nullptr)
            again->SetValuesToRead(true);
    };
    // The names found so far are still requested below; the next round asks for the complete set
    // again.
    if (unanswered)
        askAgain(); // the library refused: the next answer tries again
    if (names.isEmpty())
        return;
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Ventilator %1:%2 in Kommunikation, Werte werden gelesen: %3").arg(interfaceID).arg(fanAddress, names.join(QLatin1Char(' '))));
    // This runs from the event loop, which an exception must not pass through. After a failure the
    // names already sent are asked again too.
    try {
        for (const QString &name : names)
            OleCheck(com->SendFCLCommand(interfaceID, QStringLiteral("GET(%1:%2, %3);").arg(interfaceID).arg(fanAddress, name)), "SendFCLCommand");
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("Werte von Ventilator %1:%2 nicht angefragt: %3").arg(interfaceID).arg(fanAddress, QString::fromUtf8(e.what())));
        askAgain();
    }
}

void TFCLAnswerHandler::LogGetAnswerFailure(const std::exception &e)
{
    Log()->SendException(kSource, QStringLiteral("Ventilatorantwortverarbeitung -> Status: ") + QString::fromUtf8(e.what()), e);
}

// Updates the fan node from a GET answer and signals the answer to the receivers. Several steps
// may look at the same parameter: SET_VALUE_RPM goes through ProcessSetValueAnswer for the zero
// speed count and through ProcessValueAnswer for the communication state.
void TFCLAnswerHandler::ProcessGet(const QString &raw, const TAnswerRecord &answer)
{
    TStructureTreeNodeData *fan = fanOf(answer);
    if (!fan)
        return;
    fan->IncrementAnswerCount();
    // Each of the communication error words adds to the time-out count, not just ERR_TIMEOUT.
    if (IsCommunicationErrorValue(answer.wert, &answer))
        fan->IncrementAllTimeout();
    const QString &p = answer.parameter;
    // ERROR_TIME parameters carry a time, not an error code, so no error text is looked up for
    // them.
    const bool errorParameter = p.contains(QLatin1String("ERROR")) && !p.contains(QLatin1String("ERROR_TIME"));
    // Status and error answers are signalled further down with their error text; signalling them
    // here as well would deliver them twice.
    if (p != QLatin1String("STATUS") && !errorParameter)
        Q_EMIT GetAnswerReceived(raw, answer, QString());
    if (!FFirstOK && !answer.wert.isEmpty()) {
        // Set before the sending, because an answer nested in SendRequests comes through here too
        // and would start the requests again.
        FFirstOK = true;
        TProtocolVersionDetect::GetInstance()->SendRequests();
        // Sending may have processed other answers or reloaded the tree.
        fan = fanOf(answer);
    }
    if (!fan)
        return;
    ProcessSetValueAnswer(answer, fan);
    if (p == QLatin1String("SET_VALUE_RPM"))
        ProcessValueAnswer(answer, fan, fan->SetValueRPM);
    else if (p == QLatin1String("CURRENT_SPEED"))
        ProcessValueAnswer(answer, fan, fan->CurrentSpeedRPM);
    else if (p == QLatin1String("CURRENT_PWM"))
        ProcessValueAnswer(answer, fan, fan->CurrentSpeedPWM);
    else if (p == QLatin1String("STATUS"))
        ProcessStatusAnswer(raw, answer, fan);
    else if (p == QLatin1String("INITIAL_ERROR") || errorParameter)
        Q_EMIT GetAnswerReceived(raw, answer, TData::Data()->GetFCLErrorData(answer.wert).Text);
    else if (p == QLatin1String("IDENTIFICATION") && !answer.wert.startsWith(QLatin1String("ERR_")))
        // An error answer (a time-out, a refusal of the user's rights) is
        // not a version; the next detection asks again.
        ProcessIdentification(answer, fan);
    // Looked up again: a receiver of the signals above may have reloaded the tree.
    if (TStructureTreeNodeData *answered = fanOf(answer))
        stampValue(answered, p);
}

// Takes over a protocol version that differs from the stored one. The same version returns early,
// which saves two API calls for each repeated identification.
void TFCLAnswerHandler::ProcessIdentification(const TAnswerRecord &answer, TStructureTreeNodeData *fan)
{
    try {
        const int32_t version = strToInt(answer.wert);
        if (version == fan->FanProtocolVersion)
            return;
        fan->FanProtocolVersion = version;
        IruvoMarlun *com = TData::Data()->Com();
        int32_t v = 0;
        // The fan's stored features go with the former version, so they are removed before those
        // for the new one are inserted. OleCheck turns a refusal into an exception that is logged
        // below.
        OleCheck(com->DeleteFanFeatures(fan->NodeID, v), "DeleteFanFeatures");
        OleCheck(com->InsertFanFeatures(fan->NodeID, fan->MODBUSFanFeatures, version, v), "InsertFanFeatures");
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Ventilatorantwortverarbeitung -> Protokollversion: ") + QString::fromUtf8(e.what()), e);
    }
}

void TFCLAnswerHandler::ProcessSet(const TAnswerRecord &answer)
{
    try {
        TStructureTreeNodeData *fan = fanOf(answer);
        if (!fan)
            return;
        fan->IncrementAnswerCount();
        // A SET answer is judged by its status; the value field is used only after the status has
        // passed.
        const bool commError = IsCommunicationErrorValue(answer.status, &answer);
        if (commError) {
            fan->IncrementAllTimeout();
            // ERR_OK begins like an error word but reports success, so it is let through
            // explicitly.
            MarkFanCommunicationError(fan);
        } else if (!answer.status.startsWith(QLatin1String("ERR_")) || answer.status == QLatin1String("ERR_OK")) {
            ProcessSetValueAnswer(answer, fan);
            stampValue(fan, answer.parameter);
        }
        // Else the fan or the communication process refused the write (a
        // value out of range, a right missing): the fan keeps what it had.
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in Antwort auf SET Befehl: ") + QString::fromUtf8(e.what()), e);
    }
}

// Writes the rpm set value or the highest speed, for GET and SET answers alike; -1 stands for
// unknown. For other parameters the node stays unchanged.
void TFCLAnswerHandler::ProcessSetValueAnswer(const TAnswerRecord &answer, TStructureTreeNodeData *fan)
{
    const QString &p = answer.parameter;
    const bool setValue = p == QLatin1String("SET_VALUE_RPM") || p == QLatin1String("CURRENT_SET_VALUE_RPM");
    // A value the fan did not give (its type lacks the attribute, a
    // time-out, a text that is no number) is unknown, not the one before.
    auto unknown = [&] {
        if (setValue)
            fan->SetValueRPM = -1;
        else if (p == QLatin1String("MAX_SPEED"))
            fan->MaxSpeedRPM = -1;
    };
    // Has to come before the test below, since IsCommunicationErrorValue counts this word as lost
    // communication.
    if (answer.wert == QLatin1String(kAttributeNotAvailable)) {
        unknown();
        return;
    }
    // The fan answered with an error word (a register it refuses to give):
    // the value is unknown; no number was garbled on the way.
    if (answer.wert.startsWith(QLatin1String("ERR_")) && !IsCommunicationErrorValue(answer.wert)) {
        unknown();
        // SET_VALUE_RPM is logged with its value step.
        if (p == QLatin1String("CURRENT_SET_VALUE_RPM") || p == QLatin1String("MAX_SPEED"))
            logUnreadable(answer);
        return;
    }
    try {
        if (setValue) {
            // The conversion throws before anything is assigned. Time-outs and garbled numbers
            // therefore end in the catch block, where the value becomes -1.
            fan->SetValueRPM = strToInt(answer.wert);
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Sollwert: ") + answer.wert);
        } else if (p == QLatin1String("MAX_SPEED")) {
            fan->MaxSpeedRPM = strToInt(answer.wert);
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("nMax: ") + answer.wert);
        }
        // A fan stands for want of speed when its rpm set value (the one in
        // effect where the type tells it) is 0. The other set values (a PWM
        // value, a reduction factor) are 0 on a fan that runs by its rpm
        // set value: they count neither way.
        if (setValue)
            fan->SetZeroSpeedCount(strToInt(answer.wert) == 0 ? 1 : 0);
    } catch (const std::exception &e) {
        unknown();
        // A time-out is a normal event here and would only fill the log.
        if (answer.wert != QLatin1String("ERR_TIMEOUT"))
            Log()->SendException(kSource,
                                 QStringLiteral("Konvertierungsfehler für Parameter ") + p + QStringLiteral(" Wert: ") + answer.wert +
                                     QStringLiteral(" Status: ") + answer.status + QStringLiteral(" Ventilator: ") + answer.FCLFanAddress +
                                     QStringLiteral(" Grund: ") + QString::fromUtf8(e.what()),
                                 e);
    }
}

// Stores a measured or set value through the reference into the node and derives the communication
// state from it. A number clears a communication error; a time-out, another communication error
// word or an unreadable text sets one. A missing attribute or some other error word makes the
// value -1 but leaves the state alone.
void TFCLAnswerHandler::ProcessValueAnswer(const TAnswerRecord &answer, TStructureTreeNodeData *fan, int32_t &value)
{
    // Kept so that the fan blocks are redrawn only when the value differs from the one before.
    const int32_t old = value;
    // A device type without the attribute: the value is absent (-1). The fan
    // answered, so its communication state stays as it is.
    if (answer.wert == QLatin1String(kAttributeNotAvailable)) {
        value = -1;
        NotifyFanChange(fan, value != old, false);
        return;
    }
    // An error word the fan answered (not one of lost communication): it
    // is in communication, the value is unknown.
    if (answer.wert.startsWith(QLatin1String("ERR_")) && !IsCommunicationErrorValue(answer.wert)) {
        value = -1;
        logUnreadable(answer);
        NotifyFanChange(fan, value != old, false);
        return;
    }
    int32_t v = 0;
    // The conversion goes to a local variable, so a text that is no number does not reach the
    // node.
    if (answer.wert != QLatin1String("ERR_TIMEOUT") && toInt(answer.wert, v)) {
        value = v;
        ClearFanCommunicationError(fan);
        NotifyFanChange(fan, value != old, false);
        return;
    }
    if (answer.wert != QLatin1String("ERR_TIMEOUT")) {
        // Built only to be logged; nothing is thrown here.
        const EConvertError e(answer.wert);
        Log()->SendException(kSource,
                             QStringLiteral("Konvertierungsfehler für Parameter ") + answer.parameter + QStringLiteral(" Wert: ") +
                                 answer.wert + QStringLiteral(" Status: ") + answer.status + QStringLiteral(" Ventilator: ") +
                                 answer.FCLFanAddress + QStringLiteral(" Grund: ") + QString::fromUtf8(e.what()),
                             e);
    }
    value = -1;
    MarkFanCommunicationError(fan);
}

// Sets state and counts from the status text. FAN_OK gives 8 with no warning or failure,
// ERR_TIMEOUT gives 10, another text containing ERR_ gives 11 with one failure, and everything
// else gives 9 with one warning.
void TFCLAnswerHandler::ProcessStatusAnswer(const QString &raw, const TAnswerRecord &answer, TStructureTreeNodeData *fan)
{
    try {
        fan->FanStatusText = answer.wert;
        const QString &w = answer.wert;
        if (w == QLatin1String("FAN_OK")) {
            fan->SetFailureStatus(8);
            fan->SetWarningCount(0);
            // The communication words also contain ERR_, so they are tested before the general
            // error case; otherwise a time-out would show as a failure of the fan.
            fan->SetFailureCount(0);
        } else if (IsCommunicationErrorValue(w)) {
            fan->SetFailureStatus(10);
            fan->SetWarningCount(0);
            fan->SetFailureCount(0);
        } else if (w.contains(QLatin1String("ERR_"))) {
            fan->SetFailureStatus(11);
            fan->SetWarningCount(0);
            fan->SetFailureCount(1);
        } else {
            fan->SetFailureStatus(9);
            fan->SetWarningCount(1);
            fan->SetFailureCount(0);
        }
        // Marked before the notification, because updateTree reads ShowAsScanned of the same fan.
        if (FShowScanned)
            FScanIndicationManager.MarkFanAsScanned(fan);
        // A status answer always redraws, changed or not.
        NotifyFanChange(fan, true, true);
    } catch (const std::exception &) {
        fan->FanStatusText = QCoreApplication::translate("TFCLAnswerHandler", "n/a");
        MarkFanCommunicationError(fan);
        return;
    }
    Q_EMIT GetAnswerReceived(raw, answer, TData::Data()->GetFCLErrorData(answer.wert).Text);
}

// Passes the state on to the tree and sets a flag; nothing is drawn here. The node has to have its
// new failure status before the call.
void TFCLAnswerHandler::updateTree(TStructureTreeNodeData *fan)
{
    if (TStructureTreeController *t = tree())
        t->ChangeNodeFailureStatus(fan->ID, int32_t(fan->FailureStatus()), fan->ShowAsScanned());
    TData::Data()->MustUpdateTree = true;
}

void TFCLAnswerHandler::NotifyFanChange(TStructureTreeNodeData *fan, bool changed, bool updateTreeToo)
{
    if (!changed)
        return;
    TData::Data()->MustUpdateFanblocks = true;
    if (updateTreeToo)
        updateTree(fan);
}

// A fan with a reported failure (11) keeps status and text, so that a time-out does not hide the
// failure. From 8, 9 or 12 the state goes to 10. The tree is updated in either case.
void TFCLAnswerHandler::MarkFanCommunicationError(TStructureTreeNodeData *fan)
{
    if (fan->FailureStatus() != 11) {
        fan->SetFailureStatus(10);
        fan->FanStatusText = QStringLiteral("ERR_TIMEOUT");
    }
    updateTree(fan);
}

// A readable number proves that the fan answers again, so 10 becomes 8. Warning and failure (9 and
// 11) come from a status answer and are not lifted by a mere value; the next status answer also
// replaces the 8 set here.
void TFCLAnswerHandler::ClearFanCommunicationError(TStructureTreeNodeData *fan)
{
    if (fan->FailureStatus() == 10) {
        fan->SetFailureStatus(8);
        fan->FanStatusText = QStringLiteral("FAN_OK");
    }
    updateTree(fan);
}

// Each call moves the scan marks on by one display step.
void TFCLAnswerHandler::UpdateScanStates() { FScanIndicationManager.UpdateAllStates(); }
void TFCLAnswerHandler::ClearScanStateManager() { FScanIndicationManager.Clear(); }
