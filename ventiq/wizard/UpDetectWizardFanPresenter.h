#pragma once
// The fan searches of the detect wizard over all of its interfaces: fans
// with addresses (DETECT over the address range), brand-new fans (one search
// machine per interface), the feature words of new self-describing MODBUS
// fans, and the automatic addressing.

#include "ventiq/wizard/UpDetectWizardAutoAddress.h"
#include "ventiq/wizard/UpDetectWizardInitialState.h"
#include "ventiq/wizard/UpDialogStepPosition.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>

class TUpDetectWizardStackData;

enum TSearchMode { smPreconfigured, smSingleBroadcast, smMultipleInitial };

class TUpDetectWizardFanPresenter : public QObject, public TUpDetectWizardAutoAddressing
{
public:
    TUpDetectWizardFanPresenter(TUpDetectWizardFanList *data, const TolvaDetectWizardFans &view, TUpDetectWizardInterfacePresenter *intfPres,
                                const TFanProfileList *profiles = nullptr, const TUpDetectWizardStackData *stacks = nullptr);
    ~TUpDetectWizardFanPresenter() override;

    // The interface rows of the wizard (the interface presenter's unless a
    // test sets its own), the sender and the intervals: 50 ms batches, the
    // 2 s wind-down, the 100 ms watch of ending run indications and its 30 s
    // limit.
    void SetInterfaceRows(std::function<QList<TInterfaceData>()> rows) { FRows = std::move(rows); }
    void SetSender(TFCLSend send)
    {
        FFCLSend = send;
        FOwnSender = true;
        SetFCLSend(std::move(send));
    }
    void SetIntervals(int batchMs, int cancelMs, int watchMs, int watchLimitMs);
    void SetRunClock(std::function<int64_t()> clock, int64_t runMs)
    {
        FRunClock = std::move(clock);
        FRunMs = runMs;
    }

    void StartDetectPreassigned(TDialogMode wizardStyle, int32_t groupID);
    void StartDetectMultipleInitial(TDialogMode wizardStyle, int32_t groupID);
    void StartDetectBroadcastSingle(int32_t groupID);
    void CancelDetect();
    void StartCollectingModbusDeviceFeatures();
    void CancelCollectMODBUSDeviceFeatures() { FDetectCommandList.clear(); }
    int EstimateScanTime(int32_t stackID, int addressCount) const;

    TSearchMode SearchMode() const { return FSearchMode; }
    QTimer *TimeoutTimer() const { return FTimeoutTimer.get(); }
    Tf_DetectWaitDlg *WaitDialog() const { return FFanRunIdentWaitDlg.get(); }
    TInitialFanDetectStateMachine *Machine(int32_t interfaceID) const;

private:
    QList<TInterfaceData> Rows() const;
    static QString InterfaceText(const TInterfaceData &row);
    void BatchSendCommands();
    void OnPreassignedAnswer(const QString &raw, TAnswerRecord &answer, int &ownIndex);
    void OnBroadcastSingleAnswer(const QString &raw, TAnswerRecord &answer, int &ownIndex);
    // A fan found by the single search: the interface's other queries end.
    void CancelOtherDetects(int32_t interfaceID, int ownIndex);
    // Records the found fan; one at a used address gets the next free one
    // when the operator agrees. True when that move was sent (the search
    // waits for the moved fan's answer).
    bool TakeSingleFan(const TInterfaceData &row, int32_t interfaceID, const QString &address, const QString &value, bool detectFind);
    void SendLine(int32_t interfaceID, const QString &line);
    void OnSelfdescribingAnswer(const QString &raw, TAnswerRecord &answer, int &ownIndex);
    void RecordFan(const TInterfaceData &row, const QString &address, const QString &deviceValue);
    void EndSearch();
    void OnTimeoutTimer();
    void OnCancelTimer();
    void CancelDetectInitial();
    void CancelAllDetectInitial();
    void OnRunIdentWatch();
    int FansStillSignalled() const;
    TFCLAdhocAnswer Callback(const char *tag, void (TUpDetectWizardFanPresenter::*method)(const QString &, TAnswerRecord &, int &));

    TSearchMode FSearchMode = smPreconfigured;
    QTimer FDetectTimer;
    std::unique_ptr<QTimer> FTimeoutTimer;
    std::unique_ptr<QTimer> FCancelTimer;
    std::vector<std::pair<QString, int32_t>> FDetectCommandList;
    int32_t FGroupID = 0;
    QList<int32_t> FInterfacesDone;
    QString FLastBroadcastAnswer;
    bool FOwnSender = false;
    TDialogMode FWizardStyle = dmLarge;
    std::unique_ptr<Tf_DetectWaitDlg> FFanRunIdentWaitDlg;
    QTimer FFanRunIdentTimeout;
    int64_t FFanRunIdentStartTime = 0;
    std::map<int32_t, std::unique_ptr<TInitialFanDetectStateMachine>> FSearchInitialStates;
    const TUpDetectWizardStackData *FStacks;
    std::function<QList<TInterfaceData>()> FRows;
    TFCLSend FFCLSend;
    int FCancelMs = 2000;
    int FWatchLimitMs = 30000;
    std::function<int64_t()> FRunClock;
    int64_t FRunMs = 10000;
};
