#pragma once
// The common base of the fan presenters: the found-fan list, the fan view,
// the progress of the running search, the save passes and the placement of
// new fans.

#include "ventiq/wizard/UpDetectWizardFanList.h"
#include "ventiq/wizard/UpDetectWizardTypes.h"

#include <functional>

class IFanLayoutGroupData;
class TFanProfileList;
class TUpDetectWizardInterfacePresenter;

// The fan pages of the wizard window.
struct TolvaDetectWizardFans
{
    std::function<void()> ClearPreconfiguredFans;
    std::function<void()> ClearAutoAddressedFans;
    std::function<void(const QString &address, const QString &protocol, const QString &interfaceAddress, const QString &fanType,
                       int32_t interfaceID, int32_t protocolID, TFanEntryType entryType)>
        AddFan;
    std::function<void(const QString &temporaryAddress, const QString &serialNumber)> AddFanAutoaddress;
    std::function<void(const QString &temporaryAddress, const QString &finalAddress, const QString &serialNumber)> ChangeFanAutoaddress;
    std::function<void(int percentDone, const QString &timeLeft)> UpdateProgress;
    std::function<void()> Finished;
    std::function<void()> DisableCancelSearch;
    std::function<void()> FinishedAutoAddressSearch;
    std::function<void()> FinishedAutoaddressing;
    std::function<bool(const QString &addressFound, const QString &newAddress, const QString &interfaceName)> ChangeFanAddressQuery;
    std::function<void(const QString &addressFound, const QString &interfaceName)> NoFreeAddressAvailableError;
    std::function<void()> DisplayLastFanAddress;
    std::function<void()> MayConnectNext;
    std::function<bool()> AskIfFanConnected;
    std::function<void()> SwitchToRangeSearch;
    std::function<void()> SwitchToInitialSearch;
    std::function<bool()> AskIfBroadcastSearch;
};

class TGrafik;

class TUpDetectWizardFanPresenterBasis
{
public:
    // The list belongs to the wizard window; so does the interface presenter.
    TUpDetectWizardFanPresenterBasis(TUpDetectWizardFanList *data, const TolvaDetectWizardFans &view,
                                     TUpDetectWizardInterfacePresenter *interfaces = nullptr, const TFanProfileList *profiles = nullptr);
    virtual ~TUpDetectWizardFanPresenterBasis() = default;

    void DeleteFan(int32_t interfaceID, const QString &address) { FData->DeleteFan(interfaceID, address); }
    void ReplaceInterface(int32_t oldID, int32_t newID, const QString &name) { FData->ReplaceInterface(oldID, newID, name); }
    void ReplaceInterfaceID(int32_t oldID, int32_t newID) { FData->ReplaceInterfaceID(oldID, newID); }
    void ReplaceGroupID(int32_t oldID, int32_t newID) { FData->ReplaceGroupID(oldID, newID); }
    TSaveResult SaveNewandChangedFans();
    TSaveResult SaveDeleted();
    void InitView(int32_t groupID);
    void InitAutoaddressView(int32_t groupID);
    bool ExistsNewSelfdescribingModbusFan() const;
    void UpdateProgressDisplay();
    // The new fans' places keep their marks and names apart as the plant
    // view shows them (at 100 % in its paint box when one is given).
    void AutogenerateFanPositions(int fanWidth, int fanHeight, int spacing, const IFanLayoutGroupData &groupData,
                                  const TGrafik *view = nullptr);

    // Starts the progress of a search: 0 percent, no lines, the clock now.
    void StartProgress();
    // The millisecond tick count (a steady clock unless a test sets one).
    void SetClock(std::function<int64_t()> clock) { FClock = std::move(clock); }
    TUpDetectWizardFanList *Data() const { return FData; }

    int FDetectCommands = 0;
    int FDetectAnswers = 0;

protected:
    TUpDetectWizardFanList *FData;
    TolvaDetectWizardFans FPreassignedView;
    TUpDetectWizardInterfacePresenter *FIntfPres;
    const TFanProfileList *FProfiles;
    int FOldPercent = -1;
    int64_t FStartTime = 0;
    // The time left shown last (seconds, -1: none yet) and the elapsed
    // seconds when it was shown: the next estimate is blended with what the
    // last one predicts, so the display counts down instead of jumping.
    int64_t FShownLeft = -1;
    int64_t FShownAt = 0;
    std::function<int64_t()> FClock;

private:
    TSaveResult SavePass(bool deleted);
    // The time left as shown: it only falls; "cannot tell yet" when the
    // search has become slower than the time shown promised.
    QString TimeLeftText(int percent, int64_t elapsed);
};

// Hours, minutes and seconds with two digits each.
QString FormatTimeLeft(int64_t seconds);
