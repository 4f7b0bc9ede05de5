#include "FCLAnswerHandler.h"

#include "ComApi.h"
#include "Logging.h"
#include "StringTable.h"
#include "StructureTreeController.h"
#include "StructureTreeNodeData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {
const QString kSource = QStringLiteral("UpFCLAntwortverarbeitung");
// The answer of a fan whose device type lacks the attribute asked for.
constexpr char kAttributeNotAvailable[] = "ERR_ATTRIBUTE_NOT_AVAILABLE";
TFCLAnswerHandler *g_handler = nullptr;
TProtocolVersionDetect *g_detect = nullptr;

int64_t defaultClock()
{
    static QElapsedTimer t = [] {
        QElapsedTimer x;
        x.start();
        return x;
    }();
    return t.elapsed();
}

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

int32_t strToInt(const QString &text)
{
    int32_t v = 0;
    if (!toInt(text, v))
        throw EConvertError(text);
    return v;
}

TStructureTreeController *tree()
{
    TData *d = TData::Data();
    return d ? d->Tree() : nullptr;
}
} // namespace

// ---------------------------------------------------------------- scanning

TScanningIndicatorManager::TScanningIndicatorManager()
{
    FScannedFansUnshown.reserve(500);
}

void TScanningIndicatorManager::MarkFanAsScanned(TStructureTreeNodeData *fan)
{
    if (!fan || (fan->ScanStatus != fsUnscanned && fan->ScanStatus != fsScannedAfterShow))
        return;
    FScannedFansUnshown.append(fan);
    fan->ScanStatus = fsScannedNotShown;
}

void TScanningIndicatorManager::UpdateAllStates()
{
    for (TStructureTreeNodeData *f : FScannedAndShownFans)
        f->ScanStatus = fsScannedAfterShow;
    FScannedAndShownFans = FScannedFansUnshown;
    FScannedFansUnshown.clear();
    for (TStructureTreeNodeData *f : FScannedAndShownFans)
        f->ScanStatus = fsScannedShown;
}

void TScanningIndicatorManager::Clear()
{
    FScannedFansUnshown.clear();
    FScannedAndShownFans.clear();
    FScannedFansUnshown.reserve(500);
    FScannedAndShownFans.reserve(500);
}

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

void TProtocolVersionDetect::FreeInstance() { delete g_detect; }

TProtocolVersionDetect::~TProtocolVersionDetect()
{
    if (g_detect == this)
        g_detect = nullptr;
}

void TProtocolVersionDetect::AddRequest(int32_t interfaceID, const QString &fanAddress)
{
    FPendingRequests.push_back({interfaceID, fanAddress});
}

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
    if (TData *d = TData::Data(); d && d->FCLAnswerHandler == this)
        d->FCLAnswerHandler = nullptr;
}

TFCLAnswerHandler *TFCLAnswerHandler::Global() { return g_handler; }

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

bool TFCLAnswerHandler::expired(const TFCLAdhocQuery &q) const { return FClock() - q.FCreationTime >= kQueryLifetimeMs; }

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

void TFCLAnswerHandler::SendFCLCancel(int32_t interfaceID, const TFCLAdhocAnswer &answerCallback, int ownIndex)
{
    DeletePendingDetectQueries(interfaceID, ownIndex);
    SendFCL(interfaceID, QStringLiteral("CANCEL(%1:0);").arg(interfaceID), answerCallback);
}

void TFCLAnswerHandler::DeletePendingDetectQueries(int32_t interfaceID, int ownIndex)
{
    if (interfaceID == 0) {
        FAdhocQueries.clear();
        return;
    }
    const QString get = QStringLiteral("GET(%1:").arg(interfaceID);
    size_t i = size_t(std::max(ownIndex + 1, 0));
    while (i < FAdhocQueries.size()) {
        const TFCLAdhocQuery &q = FAdhocQueries[i];
        if ((q.query.contains(get) && q.query.contains(QLatin1String("DETECT"))) || expired(q))
            FAdhocQueries.erase(FAdhocQueries.begin() + ptrdiff_t(i));
        else
            ++i;
    }
}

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

void TFCLAnswerHandler::DeletePendingAdhocQueriesOfOwner(const void *owner)
{
    std::erase_if(FAdhocQueries, [owner](const TFCLAdhocQuery &q) { return q.Callback.Owner == owner; });
}

void TFCLAnswerHandler::DeletePendingAdhocQueries() { FAdhocQueries.clear(); }
void TFCLAnswerHandler::DeletePendingAdhocAnswers() { FAnswerList.clear(); }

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

void TFCLAnswerHandler::DoProcessAdhocAnswer()
{
    if (FAnswerList.empty())
        return;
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
        if (FAdhocQueries[i].query == command) {
            // The callback may send further lines (appended) or drop queries;
            // the matched one is removed only when it is still in its place.
            const TFCLAdhocAnswer callback = FAdhocQueries[i].Callback;
            int ownindex = int(i);
            const QString matched = FAdhocQueries[i].query;
            bool failed = false;
            try {
                if (callback.Call)
                    callback.Call(a.FFCLAnswer, a.FSplittedAnswer, ownindex);
            } catch (...) {
                failed = true;
            }
            if (!failed && ownindex >= 0 && i < FAdhocQueries.size() && FAdhocQueries[i].query == matched &&
                FAdhocQueries[i].Callback.Owner == callback.Owner && FAdhocQueries[i].Callback.Tag == callback.Tag)
                FAdhocQueries.erase(FAdhocQueries.begin() + ptrdiff_t(i));
            break;
        }
        if (now - FAdhocQueries[i].FCreationTime >= kQueryLifetimeMs)
            FAdhocQueries.erase(FAdhocQueries.begin() + ptrdiff_t(i));
        else
            ++i;
    }
}

void TFCLAnswerHandler::BufferAdhocAnswer()
{
    if (FAdhocQueries.empty())
        return;
    FAnswerList.push_back({FFCLAnswer, FAnswer});
    DoProcessAdhocAnswer();
}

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
    if (!d || d->ViewState == TData::TViewState::None || d->ViewState == TData::TViewState::Edit)
        return;
    // Answers can arrive nested (an API call made while processing raises
    // the next event); the outer answer's state comes back afterwards.
    struct Saved
    {
        TFCLAnswerHandler *h;
        QString raw;
        TAnswerRecord rec;
        TStructureTreeNodeData *fan;
        int32_t old;
        ~Saved()
        {
            h->FFCLAnswer = raw;
            h->FAnswer = rec;
            h->FFan = fan;
            h->FOldStatus = old;
        }
    } saved{this, FFCLAnswer, FAnswer, FFan, FOldStatus};
    if (fcl.contains(QLatin1String("TORQUE")))
        QThread::msleep(10);
    FFCLAnswer = fcl;
    FAnswer = TAnswerRecord();
    ParseFCLAnswer(fcl, FAnswer);
    FFan = nullptr;
    if (FAnswer.ventilatoradresse.isEmpty())
        return;
    BufferAdhocAnswer();
    if (FAnswer.befehl == QLatin1String("SET") && FanSetList)
        FanSetList(FFCLAnswer, FAnswer);
    if (FAnswer.befehl == QLatin1String("GET"))
        ProcessGet();
    else if (FAnswer.befehl == QLatin1String("SET"))
        ProcessSet();
}

void TFCLAnswerHandler::PassToQueryList(const QString &statusText)
{
    if (!FanQueryList)
        return;
    try {
        FanQueryList(FFCLAnswer, FAnswer, statusText);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Ventilatorantwortverarbeitung -> Status: ") + QString::fromUtf8(e.what()), e);
    }
}

void TFCLAnswerHandler::ProcessGet()
{
    TStructureTreeController *t = tree();
    FFan = t ? t->GetFanDataByCommunicationAddress(FAnswer.interfaceID, FAnswer.ventilatoradresse) : nullptr;
    if (!FFan)
        return;
    FFan->IncrementAnswerCount();
    if (IsCommunicationErrorValue(FAnswer.wert, &FAnswer))
        FFan->IncrementAllTimeout();
    const QString &p = FAnswer.parameter;
    const bool errorParameter = p.contains(QLatin1String("ERROR")) && !p.contains(QLatin1String("ERROR_TIME"));
    if (p != QLatin1String("STATUS") && !errorParameter)
        PassToQueryList(QString());
    if (!FFirstOK && !FAnswer.wert.isEmpty()) {
        FFirstOK = true;
        const QString raw = FFCLAnswer;
        const TAnswerRecord rec = FAnswer;
        TProtocolVersionDetect::GetInstance()->SendRequests();
        // Sending may have processed other answers or reloaded the tree.
        FFCLAnswer = raw;
        FAnswer = rec;
        TStructureTreeController *t2 = tree();
        FFan = t2 ? t2->GetFanDataByCommunicationAddress(FAnswer.interfaceID, FAnswer.ventilatoradresse) : nullptr;
    }
    if (!FFan)
        return;
    ProcessSetValueAnswer();
    if (p == QLatin1String("SET_VALUE_RPM"))
        ProcessValueAnswer(FFan->SetValueRPM);
    else if (p == QLatin1String("CURRENT_SPEED"))
        ProcessValueAnswer(FFan->CurrentSpeedRPM);
    else if (p == QLatin1String("CURRENT_PWM"))
        ProcessValueAnswer(FFan->CurrentSpeedPWM);
    else if (p == QLatin1String("STATUS"))
        ProcessStatusAnswer();
    else if (p == QLatin1String("INITIAL_ERROR") || errorParameter)
        PassToQueryList(TData::Data()->GetFCLErrorData(FAnswer.wert).Text);
    else if (p == QLatin1String("IDENTIFICATION") && FAnswer.wert != QLatin1String("ERR_TIMEOUT"))
        ProcessIdentification();
}

void TFCLAnswerHandler::ProcessIdentification()
{
    try {
        const int32_t version = strToInt(FAnswer.wert);
        if (version == FFan->FanProtocolVersion)
            return;
        FFan->FanProtocolVersion = version;
        IruvoMarlun *com = TData::Data()->Com();
        int32_t v = 0;
        OleCheck(com->DeleteFanFeatures(FFan->NodeID, v), "DeleteFanFeatures");
        OleCheck(com->InsertFanFeatures(FFan->NodeID, FFan->MODBUSFanFeatures, version, v), "InsertFanFeatures");
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Ventilatorantwortverarbeitung -> Protokollversion: ") + QString::fromUtf8(e.what()), e);
    }
}

void TFCLAnswerHandler::ProcessSet()
{
    try {
        TStructureTreeController *t = tree();
        FFan = t ? t->GetFanDataByCommunicationAddress(FAnswer.interfaceID, FAnswer.ventilatoradresse) : nullptr;
        if (!FFan)
            return;
        FFan->IncrementAnswerCount();
        const bool commError = IsCommunicationErrorValue(FAnswer.status, &FAnswer);
        if (commError) {
            FFan->IncrementAllTimeout();
            MarkFanCommunicationError();
        } else {
            ProcessSetValueAnswer();
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in Antwort auf SET Befehl: ") + QString::fromUtf8(e.what()), e);
    }
}

void TFCLAnswerHandler::ProcessSetValueAnswer()
{
    const QString &p = FAnswer.parameter;
    // The fan's device type has no such attribute: its value stays absent.
    if (FAnswer.wert == QLatin1String(kAttributeNotAvailable))
        return;
    try {
        if (p == QLatin1String("SET_VALUE_RPM") || p == QLatin1String("CURRENT_SET_VALUE_RPM")) {
            FFan->SetValueRPM = strToInt(FAnswer.wert);
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Sollwert: ") + FAnswer.wert);
        } else if (p == QLatin1String("MAX_SPEED")) {
            FFan->MaxSpeedRPM = strToInt(FAnswer.wert);
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("nMax: ") + FAnswer.wert);
        }
        if (IsSetValueParameter(p))
            FFan->SetZeroSpeedCount(strToInt(FAnswer.wert) == 0 ? 1 : 0);
    } catch (const std::exception &e) {
        if (FAnswer.wert != QLatin1String("ERR_TIMEOUT"))
            Log()->SendException(kSource,
                                 QStringLiteral("Konvertierungsfehler für Parameter ") + p + QStringLiteral(" Wert: ") + FAnswer.wert +
                                     QStringLiteral(" Status: ") + FAnswer.status + QStringLiteral(" Ventilator: ") + FAnswer.FCLFanAddress +
                                     QStringLiteral(" Grund: ") + QString::fromUtf8(e.what()),
                                 e);
    }
}

void TFCLAnswerHandler::ProcessValueAnswer(int32_t &value)
{
    FOldStatus = value;
    // A device type without the attribute: the value is absent (-1). The fan
    // answered, so its communication state stays as it is.
    if (FAnswer.wert == QLatin1String(kAttributeNotAvailable)) {
        value = -1;
        NotifyFanChange(value, false, false);
        return;
    }
    int32_t v = 0;
    if (FAnswer.wert != QLatin1String("ERR_TIMEOUT") && toInt(FAnswer.wert, v)) {
        value = v;
        ClearFanCommunicationError();
        NotifyFanChange(value, false, false);
        return;
    }
    if (FAnswer.wert != QLatin1String("ERR_TIMEOUT")) {
        const EConvertError e(FAnswer.wert);
        Log()->SendException(kSource,
                             QStringLiteral("Konvertierungsfehler für Parameter ") + FAnswer.parameter + QStringLiteral(" Wert: ") +
                                 FAnswer.wert + QStringLiteral(" Status: ") + FAnswer.status + QStringLiteral(" Ventilator: ") +
                                 FAnswer.FCLFanAddress + QStringLiteral(" Grund: ") + QString::fromUtf8(e.what()),
                             e);
    }
    value = -1;
    MarkFanCommunicationError();
}

void TFCLAnswerHandler::ProcessStatusAnswer()
{
    try {
        FOldStatus = int32_t(FFan->FailureStatus());
        FFan->FanStatusText = FAnswer.wert;
        const QString &w = FAnswer.wert;
        if (w == QLatin1String("FAN_OK")) {
            FFan->SetFailureStatus(8);
            FFan->SetWarningCount(0);
            FFan->SetFailureCount(0);
        } else if (IsCommunicationErrorValue(w)) {
            FFan->SetFailureStatus(10);
            FFan->SetWarningCount(0);
            FFan->SetFailureCount(0);
        } else if (w.contains(QLatin1String("ERR_"))) {
            FFan->SetFailureStatus(11);
            FFan->SetWarningCount(0);
            FFan->SetFailureCount(1);
        } else {
            FFan->SetFailureStatus(9);
            FFan->SetWarningCount(1);
            FFan->SetFailureCount(0);
        }
        if (FShowScanned)
            FScanIndicationManager.MarkFanAsScanned(FFan);
        NotifyFanChange(int32_t(FFan->FailureStatus()), true, true);
    } catch (const std::exception &) {
        FFan->FanStatusText = QCoreApplication::translate("TFCLAnswerHandler", "n/a");
        MarkFanCommunicationError();
        return;
    }
    PassToQueryList(TData::Data()->GetFCLErrorData(FAnswer.wert).Text);
}

void TFCLAnswerHandler::updateTree()
{
    if (TStructureTreeController *t = tree())
        t->ChangeNodeFailureStatus(FFan->ID, int32_t(FFan->FailureStatus()), FFan->ShowAsScanned());
    TData::Data()->MustUpdateTree = true;
}

void TFCLAnswerHandler::NotifyFanChange(int32_t newValue, bool updateTreeToo, bool force)
{
    if (!force && newValue == FOldStatus)
        return;
    TData::Data()->MustUpdateFanblocks = true;
    if (updateTreeToo)
        updateTree();
}

void TFCLAnswerHandler::MarkFanCommunicationError()
{
    if (FFan->FailureStatus() != 11) {
        FFan->SetFailureStatus(10);
        FFan->FanStatusText = QStringLiteral("ERR_TIMEOUT");
    }
    updateTree();
}

void TFCLAnswerHandler::ClearFanCommunicationError()
{
    if (FFan->FailureStatus() == 10) {
        FFan->SetFailureStatus(8);
        FFan->FanStatusText = QStringLiteral("FAN_OK");
    }
    updateTree();
}

void TFCLAnswerHandler::UpdateScanStates() { FScanIndicationManager.UpdateAllStates(); }
void TFCLAnswerHandler::ClearScanStateManager() { FScanIndicationManager.Clear(); }
