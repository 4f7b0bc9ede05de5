#pragma once
// Automatic addressing of new MODBUS fans on one interface. All new fans
// leave the factory at the same address; the communication process's
// underscore attributes find them one by one by serial number. Each
// operation sends one FCL line and waits in a nested event loop for the
// answer to exactly that line, its time-out, or the application's end.

#include "ventiq/wizard/UpDetectWizardFCLSend.h"
#include "ventiq/wizard/UpDetectWizardFanPresBasis.h"

#include <QObject>

#include <functional>
#include <map>


class TMODBUSAutoAddress : public QObject
{
public:
    enum TTimeoutState {
        sInitAutoAddressing,
        sEndAutoAddressing,
        sCheckAutoaddressing1,
        sCheckAutoaddressingAdr247,
        sCheckAutoaddressingAdr1,
        sAutoaddressing,
        sChangeAddress,
        sReset,
        sSetDataCrash,
        sResetAddressToDefault
    };
    enum class TReadResult { rOK, rTimeout, rDataCrash };
    // The waits (ms): the start, end and data-crash lines, the addressing
    // lines, and the check's reads at 247 and 1.
    struct TIntervals
    {
        int Init = 300;
        int Short = 250;
        int Long = 1250;
    };

    TMODBUSAutoAddress(int32_t interfaceID, int32_t groupID, TFCLSend send = {});
    ~TMODBUSAutoAddress() override;

    void SetInterface(int32_t interfaceID, int32_t groupID)
    {
        FInterfaceID = interfaceID;
        FGroupID = groupID;
    }
    int32_t GroupID() const { return FGroupID; }
    int32_t InterfaceID() const { return FInterfaceID; }
    void SetIntervals(const TIntervals &i) { FIntervals = i; }

    bool StartAutoadressing();
    bool StopAutoadressing();
    bool SetDataCrashDetection(bool on);
    bool ChangeAddress(const QString &serialNumber, uint8_t newAddress);
    bool Reset(const QString &serialNumber);
    TReadResult DetectSerialNextNumber(QString &serialNumber, const QString &checkSN);
    bool IsAutoAddressingPossible();

    // Steps the search mask (12 hex digits) at pair 1..6; false when the
    // pair has no further value (the mask is left as it was).
    static bool StepMask(QString &mask, int position);
    // Byte 1 and 2 in decimal, then the remaining bytes as characters: 17/23 A1B2.
    static QString DisplaySerial(const QString &serialNumber);

private:
    bool SendAndWait(TTimeoutState mode, int intervalMs, const QString &command, const QString &address, const QString &attribute,
                     const QString &value, bool wait = true);
    void FCLCallback(const QString &raw, TAnswerRecord &answer, int &ownIndex);
    void Accept();

    int32_t FInterfaceID;
    int32_t FGroupID;
    TFCLSend FSend;
    TIntervals FIntervals;
    TTimeoutState FTimeoutMode = sInitAutoAddressing;
    QString FAwaitedLine;
    QString FDetectedSerialNo;
    TReadResult FSerialNoStatus = TReadResult::rTimeout;
    class QEventLoop *FLoop = nullptr;
    bool FAccepted = false;
    static bool FWaiting;
};

// The MODBUS automatic addressing part of the fan search presenter.
class TUpDetectWizardAutoAddressing : public TUpDetectWizardFanPresenterBasis
{
public:
    using TUpDetectWizardFanPresenterBasis::TUpDetectWizardFanPresenterBasis;
    ~TUpDetectWizardAutoAddressing() override;
    void SetFCLSend(TFCLSend send) { FSend = std::move(send); }
    void SetAutoAddressIntervals(const TMODBUSAutoAddress::TIntervals &i) { FIntervals = i; }

    bool StartMODBUSAutoaddressing(int32_t interfaceID, int32_t groupID);
    bool CheckAutoaddressingPossible();
    void CancelMODBUSAutoaddressing() { FCancelAutoAddr = true; }
    void DoAutoaddressing();
    TMODBUSAutoAddress *Engine() const { return FMODBUSAutoAddress; }

private:
    TMODBUSAutoAddress *FMODBUSAutoAddress = nullptr;
    TFCLSend FSend;
    TMODBUSAutoAddress::TIntervals FIntervals;
    bool FCancelAutoAddr = false;
};
