/*
 * Holds the state and the entry points of a search that walks one interface through finding and
 * readdressing a fan. The caller starts it with a wizard style and a group id and hands in replies
 * through OnInitialAnswer; a send callback is taken at construction. FState says which step is
 * current, while run indications sit in a separate list that this object owns and that the cancel
 * and count calls go to directly.
 */
#pragma once
// Search for brand-new fans on one interface: poll the delivery address with
// DETECT, give a fan that answers the next free address, reset it, check it
// at the new address, record it, start its run indication, and poll again.

#include "ventiq/wizard/UpDetectWizardFanFoundIndicator.h"
#include "ventiq/wizard/UpDetectWizardFanPresBasis.h"

#include <QObject>

enum TInitialSearchState {
    isSearchInitial,
    isSearchNewAddress,
    isAddressChangeMODBUS,
    isGroupAddressChangeruvoBUS,
    isFanAddressChangeruvoBUS,
    isAddressChangeResetInitial,
    isAddressChangeResetNew,
    isCancel
};

class TInitialFanDetectStateMachine : public QObject, public TUpDetectWizardFanPresenterBasis
{
public:
    TInitialFanDetectStateMachine(int32_t stackID, int32_t interfaceID, const TolvaDetectWizardFans &view, TUpDetectWizardFanList *data,
                                  const QString &interfaceName, const QString &stackName, TFCLSend sendCmdMethod,
                                  const TFanProfileList *profiles = nullptr);
    ~TInitialFanDetectStateMachine() override;

    void StartDetectMultipleInitial(int wizardStyle, int32_t groupID);
    void OnInitialAnswer(const QString &raw, TAnswerRecord &answer, int &ownIndex);
    void CancelDetection();
    void SetCancelState();
    void CancelRunIndications() { FFanDetectIdentList->InitCancelAll(); }
    int FansFoundToBeSignalled() const { return FFanDetectIdentList->FansFoundToBeSignalled(); }
    TInitialSearchState State() const { return FState; }
    // The list stays owned by this object, so the pointer must not be deleted or kept beyond the
    // state machine's life.
    TFanDetectedIndicatorList *Indicators() const { return FFanDetectIdentList.get(); }

private:
    void Send(const QString &command, const QString &address, const QString &attribute, const QString &value = QString());
    void ProcessState();
    TInitialSearchState NextState(const TAnswerRecord &answer, bool timeout);
    void AddFoundFanToList(const TAnswerRecord &answer);
    QString DeliveryAddress() const;
    void Detail(const QString &text);

    // State() gives isSearchInitial before the first start as well, so that value alone does not
    // prove a search is running.
    TInitialSearchState FState = isSearchInitial;
    int32_t FGroupID = 0;
    int32_t FStackID;
    QString FStackName;
    int32_t FInterfaceID;
    QString FInterfaceName;
    QString FNewFanAddress;
    QString FInitialDetectCmd;
    int FResetTimeouts = 0;
    TFCLSend FSendCmdMethod;
    std::unique_ptr<TFanDetectedIndicatorList> FFanDetectIdentList;
    bool FLastAddressAssigned = false;
    QString FAwaitedLine;
};
