#pragma once
// The wizard's private copy of the control computers and bus interfaces, the
// bus protocol stacks with their baud rates and parities, and the interface
// presenter's reads and saves that the fan side uses.

#include "ventiq/wizard/UpDetectWizardInterfaceIP.h"
#include "ventiq/wizard/UpDetectWizardTypes.h"

#include <functional>
#include <memory>
#include <vector>

class IruvoMarlun;
class QTimer;

// The converter dialog's search view: the ports and adapters a device search
// found.
struct TolvaDetectWizardInterfacesDetect_intf
{
    std::function<void()> ClearInterfaceList;
    std::function<void(int32_t deviceType, const QString &address, const QString &name, bool isPaired)> AddInterfaceToList;
    std::function<void()> InterfaceSearchFinished;
    std::function<void()> InterfaceSearchTimedOut;
};

class TUpDetectWizardInterfaceData
{
public:
    // Loads the computers and interfaces (the data module's API object when null).
    explicit TUpDetectWizardInterfaceData(IruvoMarlun *com = nullptr);

    void AddInterface(std::unique_ptr<TUpDetectWizardInterfaceDataEntry> entry);
    void ChangeInterface(std::unique_ptr<TUpDetectWizardInterfaceDataEntry> entry);
    void DeleteInterface(int32_t interfaceID);
    void MarkInterfaceForDeletion(int32_t interfaceID);
    // Puts an interface back to a status it had (UpDetectWizardInterfacePresenter.cpp).
    void SetInterfaceStatus(int32_t interfaceID, TWizardStatus status);
    // The interface entry of an id; null when none.
    TUpDetectWizardInterfaceDataEntry *Entry(int32_t interfaceID);
    int GetCount() const { return int(FInterfaces.size()); }
    int GetCountForStack(int32_t stackID) const;
    int GetInterfaceCount() const;
    int GetInterfaceCountForStack(int32_t stackID) const;
    TInterfaceData GetInterface(int index) const;
    TInterfaceData GetInterfaceForID(int32_t interfaceID) const;
    bool IsInterfaceAvailable(int32_t computerID, const QString &address) const;
    int32_t GetMaxComputerID() const;
    int32_t GetMaxInterfaceID() const;
    TSaveResult SaveNewAndChanged(const TUpdateGroupIDs &updateIDs);
    TSaveResult SaveDeleted();

    // API type numbers and the wizard's interface types.
    static TInterfaceType TypeFromApi(int32_t apiType);
    static int32_t TypeToApi(TInterfaceType type);
    // The stop bits as the API stores them: 1 is written as 0, above 2 as 2.
    static int32_t StopbitsToApi(int32_t stopbits) { return stopbits == 1 ? 0 : (stopbits > 2 ? 2 : stopbits); }

private:
    void LoadInterfaces();
    QString StackName(int32_t stackID) const;
    static TInterfaceData Record(const TUpDetectWizardInterfaceDataEntry *e);

    IruvoMarlun *FCom;
    std::vector<std::unique_ptr<TUpDetectWizardInterfaceDataEntry>> FInterfaces;
};

struct TUpDetectWizardStackEntryValue
{
    int32_t FStackID = 0;
    int32_t FBaudrateParityID = 0;
    int32_t FValue = 0;
    bool FIsDefault = false;
    int32_t FEthernetID = 0;
};

class TUpDetectWizardStackEntry
{
public:
    TUpDetectWizardStackEntry(IruvoMarlun *com, int32_t stackID, const QString &name);
    int32_t StackID() const { return FStackID; }
    const QString &Name() const { return FName; }
    bool Stopbits2Supported() const { return FStopbits2Supported; }
    int GetBaudRateCount() const { return int(FBaudrates.size()); }
    const TUpDetectWizardStackEntryValue *GetBaudrate(int index) const;
    int GetParityCount() const { return int(FParity.size()); }
    const TUpDetectWizardStackEntryValue *GetParity(int index) const;

private:
    friend class TUpDetectWizardStackData;
    int32_t FStackID;
    QString FName;
    std::vector<TUpDetectWizardStackEntryValue> FBaudrates;
    std::vector<TUpDetectWizardStackEntryValue> FParity;
    bool FStopbits2Supported;
};

class TUpDetectWizardStackData
{
public:
    explicit TUpDetectWizardStackData(IruvoMarlun *com = nullptr);
    int GetStackCount() const { return int(FStackList.size()); }
    const TUpDetectWizardStackEntry *GetStackEntry(int index) const;
    int32_t GetTelnetConfigValueForBaudrate(int32_t baudrateID) const;
    int32_t GetTelnetConfigValueForParity(int32_t parityID) const;

private:
    std::vector<std::unique_ptr<TUpDetectWizardStackEntry>> FStackList;
};

// The interface presenter's reads and saves; the windows add the rest.
class TUpDetectWizardInterfacePresenter
{
public:
    explicit TUpDetectWizardInterfacePresenter(const TolvaDetectWizardInterfaces_Intf &view, IruvoMarlun *com = nullptr);
    TInterfaceData GetInterface(int index) const { return FData->GetInterface(index); }
    TInterfaceData GetInterfaceFromID(int32_t id) const { return FData->GetInterfaceForID(id); }
    int GetInterfaceCount() const { return FData->GetCount(); }
    int GetInterfaceOnlyCount() const { return FData->GetInterfaceCount(); }
    int GetCountForStack(int32_t stackID) const { return FData->GetCountForStack(stackID); }
    TSaveResult SaveNewAndChanged(const TUpdateGroupIDs &updateIDs) { return FData->SaveNewAndChanged(updateIDs); }
    TSaveResult SaveDeleted() { return FData->SaveDeleted(); }
    TUpDetectWizardInterfaceData *Data() const { return FData.get(); }

    // The windows' part (UpDetectWizardInterfacePresenter.cpp).
    void ShowInterfaces() { ShowInterfaces(FView); }
    void ShowInterfaces(const TolvaDetectWizardInterfaces_Intf &target);
    void ShowInterfaces(const TolvaDetectWizardInterfaces_Intf &target, int32_t stackID);
    bool IsAddingAllowed();
    // 0: deleted, no fan used it; above 0: the interface that takes over its
    // fans; -1: not deleted.
    int32_t DeleteInterface(int32_t interfaceID);
    // Adds the entry with the next free id and opens its temporary
    // connection; answers the id.
    // onDone runs when the progress dialog of the connection has ended.
    int32_t AddNewInterface(std::unique_ptr<TUpDetectWizardInterfaceDataEntry> entry, std::function<void()> onDone = {});
    // Edit mode of the converter dialog: the edited entry (its own address
    // stays selectable in searches).
    TInterfaceData InitConverterEdit(int32_t interfaceID);
    // Replaces the entry of the same id and changes its temporary connection.
    void ChangeInterface(std::unique_ptr<TUpDetectWizardInterfaceDataEntry> entry, std::function<void()> onDone = {});
    // An interface was added or changed.
    bool Changed() const { return FChanged; }
    TUpDetectWizardStackData *Stacks();

    // The converter set-up over telnet (UpDetectWizardInterfaceTelnet.cpp):
    // runs the script with the stack's serial values; the result is empty
    // when the converter took the whole script, else the reason (the only
    // message of a failed run). The telnet session stays open after the run
    // until the next run or the end of the program.
    QString ExecuteTelnetConfiguration(const QString &fileName, const QString &ipAddress, bool showDebugWindow, int32_t baudrateID,
                                       int32_t parityID, int32_t stopbits);
    // The converter's value of a baud-rate or parity id; -1 when unknown.
    int32_t GetTelnetValueForBaudrate(int32_t baudrateID) { return Stacks()->GetTelnetConfigValueForBaudrate(baudrateID); }
    int32_t GetTelnetValueForParity(int32_t parityID) { return Stacks()->GetTelnetConfigValueForParity(parityID); }
    // The local adapter whose network holds the address; -1 when none.
    int GetIPInterfaceIndex(const QString &ipAddress);
    // The progress of a telnet run while it lasts: status text, number of
    // commands, the command confirmed, finished, failed.
    std::function<void(const QString &, int, int, bool, bool)> FOnTelnetStatus;
    // Options of the telnet run that tests shorten (the run's 40,000 ms).
    int FTelnetRunTimeoutMs = 40000;
    // Replaces the adapter list (tests).
    std::function<QList<struct TAdapterInfo>()> FReadAdapterList;

    // The IP assignment (UpDetectWizardInterfaceIP.cpp).
    // Reads the adapters and proposes one free address for each (empty when
    // every candidate answered); the list belongs to the presenter.
    TIPAddressList &GetFreeIPAddresses();
    void UpdateIPDetectProgress(int percent);
    // Static ARP entry for the MAC address (12 hex digits), then up to four
    // echo requests; empty on success, else the reason.
    QString AssignIPAddress(const QString &macAddress, const QString &newIPAddress);
    // The converter dialog's percentage bar.
    std::function<void(int)> FOnIPDetectProgress;
    // Replaces the echo requests (tests) and the ARP helper's path.
    TWizardPingFn FPingHook;
    QString FHalvrinPath;
    TIPAddressList FIPInterfaces;

    // The device search of the converter dialog (API device type 1 serial
    // ports, 3 USB converters, 5 Bluetooth adapters): the found devices of
    // the computer whose address is still free there go to the view; a
    // search that does not end in time (45 s Bluetooth, else 3 s) is
    // reported as timed out.
    void SetDetectView(const TolvaDetectWizardInterfacesDetect_intf &view) { FDetectView = view; }
    void StartAutodetect(int32_t interfaceType, int32_t computerID);
    void OnDetectTimer();
    void OnDiscoveryEnd();
    // Ends a search whose view goes away: a late end is not delivered.
    void StopAutodetect();
    int FDetectTimeoutMs = 0; // 0: the times above (tests shorten them)
    // The Bluetooth set-up's progress time-out (0: 60,000 ms; tests shorten it).
    int FBluetoothTimeoutMs = 0;

private:
    void StartConnection(TUpDetectWizardInterfaceDataEntry &entry, bool change, std::function<void()> onDone);
    // Pairing, serial settings and name of a Bluetooth adapter, each an
    // action of the progress dialog.
    void BluetoothSetup(TUpDetectWizardInterfaceDataEntry &entry, bool change, const std::function<void()> &onDone);
    int32_t FEditInterfaceID = -1;
    TolvaDetectWizardInterfacesDetect_intf FDetectView;
    std::shared_ptr<QTimer> FDetectTimer;
    int32_t FCurrentComputerID = 0;
    TolvaDetectWizardInterfaces_Intf FView;
    std::unique_ptr<TUpDetectWizardInterfaceData> FData;
    bool FChanged = false;
    std::unique_ptr<TUpDetectWizardStackData> FStackData;
};
