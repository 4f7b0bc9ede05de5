#pragma once
// The main program's single sender of FCL lines that expect an answer and
// the single consumer of every FCL answer: answers find their pending query
// and its callback, are announced by signals (the parameter editor's lists
// take them from there), and keep the fan nodes of the installation tree up
// to date. Also the protocol version
// detection of self-describing Modbus fans and the scanning indication.

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "ventiq/core/TolvaData.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TStructureTreeNodeData;

// Fans whose status answer has just arrived, highlighted for one display
// cycle.
class TScanningIndicatorManager
{
public:
    TScanningIndicatorManager();
    void MarkFanAsScanned(TStructureTreeNodeData *fan);
    void UpdateAllStates();
    void Clear();
    // Forgets a node that is about to be freed.
    void Forget(const TStructureTreeNodeData *fan);
    const QList<TStructureTreeNodeData *> &Unshown() const { return FScannedFansUnshown; }
    const QList<TStructureTreeNodeData *> &Shown() const { return FScannedAndShownFans; }

private:
    QList<TStructureTreeNodeData *> FScannedFansUnshown;
    QList<TStructureTreeNodeData *> FScannedAndShownFans;
};

// Asks every Modbus fan without a stored protocol version once for its
// identification.
class TProtocolVersionDetect
{
public:
    struct TDetectEntry
    {
        int32_t FInterfaceID = 0;
        QString FFanAddress;
    };
    static TProtocolVersionDetect *GetInstance();
    static void FreeInstance();
    ~TProtocolVersionDetect();
    void AddRequest(int32_t interfaceID, const QString &fanAddress);
    // Sends "GET(i:a, IDENTIFICATION);" for every entry; a failing send raises.
    void SendRequests();
    const std::vector<TDetectEntry> &Pending() const { return FPendingRequests; }

private:
    TProtocolVersionDetect() = default;
    std::vector<TDetectEntry> FPendingRequests;
};

// The answer callback of a query: (raw answer, parsed answer, ownindex).
// Setting ownindex below 0 keeps the query for further answers.
using TFCLAdhocCallback = std::function<void(const QString &, TAnswerRecord &, int &)>;

// A callback with its owner object and a tag that names the owner's method;
// two callbacks are the same when owner and tag are.
struct TFCLAdhocAnswer
{
    const void *Owner = nullptr;
    QString Tag;
    TFCLAdhocCallback Call;
    // Set for an owner that is a QObject: once it is destroyed its queries
    // are dropped unanswered.
    QPointer<QObject> Guard;
    bool Guarded = false;

    static TFCLAdhocAnswer For(QObject *owner, const QString &tag, TFCLAdhocCallback call)
    {
        TFCLAdhocAnswer a;
        a.Owner = owner;
        a.Tag = tag;
        a.Call = std::move(call);
        a.Guard = owner;
        a.Guarded = true;
        return a;
    }
    // An owner that is not a QObject (it drops its queries itself).
    static TFCLAdhocAnswer Of(const void *owner, const QString &tag, TFCLAdhocCallback call)
    {
        TFCLAdhocAnswer a;
        a.Owner = owner;
        a.Tag = tag;
        a.Call = std::move(call);
        return a;
    }
    bool OwnerGone() const { return Guarded && Guard.isNull(); }
};

struct TFCLAdhocQuery
{
    int64_t FCreationTime = 0; // handler clock, ms
    QString query;
    TFCLAdhocAnswer Callback;
};

struct TFCLAdhocAnswerObject
{
    QString FFCLAnswer;
    TAnswerRecord FSplittedAnswer;
};

class TFCLAnswerHandler : public QObject, public IFCLAnswerHandler
{
    Q_OBJECT
public:
    // A query 0.1 day old or older is dropped unanswered.
    static constexpr int64_t kQueryLifetimeMs = 8640000;

    TFCLAnswerHandler();
    ~TFCLAnswerHandler() override;

    // The one handler of the process (made at start-up, before the
    // single-instance guard).
    static TFCLAnswerHandler *Global();
    static void CreateGlobal();
    static void FreeGlobal();

    // The clock of query ages (ms, monotonic); tests put their own.
    void SetClock(std::function<int64_t()> clock) { FClock = std::move(clock); }

    void SendFCL(int32_t interfaceID, const QString &fclCommand, const TFCLAdhocAnswer &answerCallback);
    void SendFCLCancel(int32_t interfaceID, const TFCLAdhocAnswer &answerCallback, int ownIndex);
    // Removes the pending queries of that owner and tag.
    void DeletePendingAdhocQueriesForCallback(const TFCLAdhocAnswer &callback);
    // Removes every pending query of an owner (an owner that goes away).
    void DeletePendingAdhocQueriesOfOwner(const void *owner);
    void DeletePendingAdhocQueries();
    void DeletePendingAdhocAnswers();
    void DoProcessAdhocAnswer();
    void ProcessFCLAnswer(const QString &fcl) override;
    void SetHighlightScanned(bool on) override { FShowScanned = on; }
    void UpdateScanStates();
    void ClearScanStateManager();

    const std::vector<TFCLAdhocQuery> &PendingQueries() const { return FAdhocQueries; }
    TScanningIndicatorManager &ScanManager() { return FScanIndicationManager; }
    bool FirstOK() const { return FFirstOK; }
    // The command text an answer repeats: "RETURN(GET(1:5, X), 7);" gives "GET(1:5, X);".
    static QString ReduceToCommand(const QString &answer);
    static bool IsCommunicationErrorValue(const QString &value, const TAnswerRecord *logFor = nullptr);
    static bool IsSetValueParameter(const QString &parameter);
    // Logs a failure that a receiver of GetAnswerReceived caught, as the
    // handler logs the failures of its own steps.
    static void LogGetAnswerFailure(const std::exception &e);

Q_SIGNALS:
    // Every SET answer of a fan (raw line, parsed line), after the pending
    // queries had it and before the fan's node takes it up.
    void SetAnswerReceived(const QString &raw, const TAnswerRecord &answer);
    // A GET answer of a fan in the tree, once: other values at once, STATUS
    // after the node took it up, the error attributes with the failure text
    // of their value (empty for the others). A receiver catches what it
    // throws (see LogGetAnswerFailure).
    void GetAnswerReceived(const QString &raw, const TAnswerRecord &answer, const QString &statusText);

private:
    void DeletePendingDetectQueries(int32_t interfaceID, int ownIndex);
    void BufferAdhocAnswer(const QString &raw, const TAnswerRecord &answer);
    void ProcessGet(const QString &raw, const TAnswerRecord &answer);
    void ProcessSet(const TAnswerRecord &answer);
    static void ProcessSetValueAnswer(const TAnswerRecord &answer, TStructureTreeNodeData *fan);
    void ProcessValueAnswer(const TAnswerRecord &answer, TStructureTreeNodeData *fan, int32_t &value);
    void ProcessStatusAnswer(const QString &raw, const TAnswerRecord &answer, TStructureTreeNodeData *fan);
    static void ProcessIdentification(const TAnswerRecord &answer, TStructureTreeNodeData *fan);
    static void NotifyFanChange(TStructureTreeNodeData *fan, bool changed, bool updateTree);
    static void MarkFanCommunicationError(TStructureTreeNodeData *fan);
    static void ClearFanCommunicationError(TStructureTreeNodeData *fan);
    static void updateTree(TStructureTreeNodeData *fan);
    // After an answer: a fan that answers again after a loss (or for the
    // first time) has its set value, highest speed and identification read
    // again, once, from the event loop.
    void ScheduleValueReads(const TAnswerRecord &answer);
    static void ReadValuesAgain(int32_t interfaceID, const QString &fanAddress);
    bool expired(const TFCLAdhocQuery &q) const;

    std::vector<TFCLAdhocQuery> FAdhocQueries;
    std::vector<TFCLAdhocAnswerObject> FAnswerList;
    bool FFirstOK = false;
    bool FShowScanned = false;
    TScanningIndicatorManager FScanIndicationManager;
    std::function<int64_t()> FClock;
};
