#pragma once
// Run indication of a newly found fan: it reads the fan's minimum and
// maximum modulation and ramp-up time, lets it run at full speed for about
// ten seconds so that the operator sees which fan it is, and writes every
// value back. The list drives the clock of all indications still busy.

#include "ventiq/wizard/UpDetectWizardFCLSend.h"

#include <QDialog>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QLabel;
class QProgressBar;

enum TRunIndicatorStatus {
    riMODBUSReadMotorStopEnable,
    riMODBUSReadParameterSet,
    riReadMinPWM,
    riReadMaxPWM,
    riReadRampUpTime,
    riWriteRampUpTime,
    riWriteRampUpReset,
    riResetRampUpTime,
    riResetRampUpTimeReset,
    riMODBUSDisableMotorStopEnable,
    riMODBUSDisableMotorStopEnableReset,
    riMODBUSResetMotorStopEnable,
    riMODBUSResetMotorStopEnableReset,
    riWriteMinPWM,
    riWriteMinPWMReset,
    riResetMinPWM,
    riResetMinPWMReset
};

class ERunIndicatorException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
class ERunIndicatorWrongValueException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TIndividualFanIndicator : public QObject
{
public:
    using TOnFinished = std::function<void(TIndividualFanIndicator *)>;
    // Sends the first line at once; raises ERunIndicatorException for a stack
    // other than ruvoBUS (1) and MODBUS (2).
    TIndividualFanIndicator(const QString &fanFCLAddress, int32_t stackID, int32_t interfaceID, TOnFinished onFinished, TFCLSend send,
                            std::function<int64_t()> clock = {}, int64_t runMs = 10000);
    ~TIndividualFanIndicator() override;

    void OnFanAnswer(const QString &raw, TAnswerRecord &answer, int &ownIndex);
    void OnRunTimer();
    void Cancel() { FCancelRun = true; }
    const QString &FanFCLAddress() const { return FFanFCLAddress; }
    TRunIndicatorStatus Status() const { return FFanStatus; }
    bool IsRunning() const { return FIsRunning; }

private:
    void ProcessCurrentStep();
    void GetAndProcessNextStep();
    void Finish();
    void Send(bool set, const QString &attribute, const QString &value = QString());
    QString ParameterSetAttribute(const char *base, const char *routine) const;
    void StoreReadValue(const TAnswerRecord &answer);

    QString FFanFCLAddress;
    int32_t FStackID;
    int32_t FInterfaceID;
    TRunIndicatorStatus FFanStatus = riReadMinPWM;
    QString FMotorStopEnable;
    int32_t FActParameterSet = 0;
    int32_t FMinPWM = 0, FMaxPWM = 0;
    float FRampUpTime = 0;
    int64_t FStartTime = 0;
    TOnFinished FOnFinished;
    TFCLSend FFCLSend;
    std::function<int64_t()> FClock;
    int64_t FRunMs;
    bool FCancelRun = false;
    bool FIsRunning = false;
    bool FWritten = false;  // a write step was sent: a cancel must restore
    bool FStopped = false;  // too many wrong values: waits for the cancel
    bool FFinished = false;
    int FWrongValueRedoCount = 0;
    QString FAwaitedLine;
};

class TFanDetectedIndicatorList : public QObject
{
public:
    TFanDetectedIndicatorList(TFCLSend send, std::function<void(TIndividualFanIndicator *)> onFanFinished);
    ~TFanDetectedIndicatorList() override;
    // A stack the indication cannot handle is logged and skipped.
    void AddFan(const QString &fanFCLAddress, int32_t stackID, int32_t interfaceID);
    void InitCancelAll();
    int FansFoundToBeSignalled() const { return int(FFanList.size()); }
    QTimer *RunTimer() { return &FRunTimer; }
    // For tests: the tick counts and the length of a run.
    void SetClock(std::function<int64_t()> clock, int64_t runMs)
    {
        FClock = std::move(clock);
        FRunMs = runMs;
    }
    void OnRunTimer();

private:
    void OnFanFinished(TIndividualFanIndicator *sender);

    std::vector<std::pair<QString, TIndividualFanIndicator *>> FFanList;
    QTimer FRunTimer;
    TFCLSend FFCLSend;
    std::function<void(TIndividualFanIndicator *)> FOnFanFinished;
    std::function<int64_t()> FClock;
    int64_t FRunMs = 10000;
};

// The window shown while the wizard waits for the last indications.
class Tf_DetectWaitDlg : public QDialog
{
public:
    Tf_DetectWaitDlg(QWidget *owner, int max, const QString &text = QString());
    void SetProgressBarPosition(int fansLeft);
    QLabel *Label1;
    QProgressBar *JvProgress;

protected:
    void paintEvent(QPaintEvent *e) override;
};
