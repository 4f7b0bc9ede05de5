#pragma once
// What the detect wizard's data classes, presenters and views share: the
// entry classes of the working lists, the records that carry one entry to a
// view, the enumerations, and the view records. A view record is a plain
// struct of callables that the window fills with its own functions; a
// presenter keeps a copy, never owns the window, and never calls an unset
// field.

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

enum TGroupType { TGroup, TFan };
enum TWizardStatus { sNone, sNew, sChanged, sDeleted, sDeletionPending };
// Scoped: the program core has classes of these names.
enum class TInterfaceEntryType { TComputer, TInterface };
enum TInterfaceType { TRS232, TTCP, TBluetooth, TUSB };
enum TFanEntryType { feExisting, feFound, feThisTime, feDeleted, feChanged };
enum TSaveResult { rOK, rError, rPermission };
enum TInterfaceDialogMode { dmNew, dmEdit };
enum TSaveDialogState { dsSave, dsFinish };
enum TGroupManagementMode { gmManagement, gmSelectOnly };

// The wizard's reading of an API result code: 0 or more is fine, -2 means
// the user lacks the right, anything else is an error.
inline TSaveResult SaveResultOf(int32_t code)
{
    if (code >= 0)
        return rOK;
    return code == -2 ? rPermission : rError;
}

// Called when a group or interface gets its stored id.
using TUpdateGroupIDs = std::function<void(int32_t oldID, int32_t newID)>;
using TIsNodeAllowedTarget = std::function<bool(int32_t nodeID)>;
using TCanMoveFansInterface = std::function<bool(int32_t oldInterfaceID, int32_t newInterfaceID)>;

// One group or fan of the wizard's group list. Zone ids and fan ids come
// from different tables and may be equal.
class TUpDetectWizardGroupDataEntry
{
public:
    TUpDetectWizardGroupDataEntry(TGroupType nodeType, int32_t id, int32_t parentID, const QString &name, const QString &fanAddress,
                                  int32_t fanInterface, const QString &fanInterfaceAdr, const QString &mapFile)
        : FNodeType(nodeType)
        , FID(id)
        , FParentID(parentID)
        , FName(name)
        , FFanAddress(fanAddress)
        , FInterfaceAdr(fanInterfaceAdr)
        , FInterfaceID(fanInterface)
        , FMapFileName(mapFile)
    {
    }
    TGroupType FNodeType;
    int32_t FID;
    int32_t FParentID;
    QString FName;
    QString FFanAddress;
    TWizardStatus FStatus = sNone;
    QString FInterfaceAdr;
    int32_t FInterfaceID;
    QString FMapFileName;
    // The zone's stored rectangle on its parent's floor plan, carried so that
    // saving a changed group keeps it. A new group gets (0,0)-(1,1).
    int32_t FTopLeftX = 0, FTopLeftY = 0, FBottomRightX = 1, FBottomRightY = 1;
    // False for a group made in this run until it is inserted: its id is a
    // temporary one, which the database may give to another zone meanwhile,
    // so deleting it must not reach the database.
    bool FStored = true;
};

// One computer row or interface row of the wizard.
class TUpDetectWizardInterfaceDataEntry
{
public:
    TUpDetectWizardInterfaceDataEntry(TInterfaceEntryType entryType, int32_t interfaceID, int32_t computerID, TInterfaceType interfaceType,
                                      const QString &interfaceAddress, const QString &macAddress, int32_t stackID, const QString &stackName,
                                      int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout);

    TInterfaceEntryType EntryType() const { return FEntryType; }
    int32_t InterfaceID() const { return FInterfaceID; }
    void SetInterfaceID(int32_t id) { FInterfaceID = id; }
    int32_t ComputerID() const { return FComputerID; }
    TInterfaceType InterfaceType() const { return FInterfaceType; }
    const QString &InterfaceAddress() const { return FInterfaceAdr; }
    void SetInterfaceAddress(const QString &address);
    const QString &BluetoothName() const { return FBluetoothName; }
    void SetBluetoothName(const QString &name) { FBluetoothName = name; }
    int32_t StackID() const { return FStackID; }
    const QString &StackName() const { return FStackName; }
    void SetStackName(const QString &name) { FStackName = name; }
    TWizardStatus Status() const { return FStatus; }
    void SetStatus(TWizardStatus s) { FStatus = s; }
    bool TemporaryAdded() const { return FTemporaryAdded; }
    void SetTemporaryAdded(bool on) { FTemporaryAdded = on; }
    int32_t BaudrateID() const { return FBaudrateID; }
    void SetBaudrateID(int32_t v) { FBaudrateID = v; }
    int32_t Baudrate() const { return FBaudrate; }
    void SetBaudrate(int32_t v) { FBaudrate = v; }
    int32_t ParityID() const { return FParityID; }
    void SetParityID(int32_t v) { FParityID = v; }
    int32_t Parity() const { return FParity; }
    void SetParity(int32_t v) { FParity = v; }
    int32_t Stopbits() const { return FStopbits; }
    // Above 1 is two stop bits, anything else one.
    void SetStopbits(int32_t v) { FStopbits = v > 1 ? 2 : 1; }
    int32_t Timeout() const { return FTimeout; }
    // Kept within 100 to 5,000 ms.
    void SetTimeout(int32_t v) { FTimeout = ClampTimeout(v); }
    bool IsVFan() const { return FIsVFan; }

    static int32_t ClampTimeout(int32_t v) { return v < 100 ? 100 : (v > 5000 ? 5000 : v); }
    // A TCP connection to this computer's fan simulator.
    static bool IsSimulatorAddress(TInterfaceType type, const QString &address)
    {
        return type == TTCP && address.startsWith(QLatin1String("127.0.0.1"));
    }

private:
    TInterfaceEntryType FEntryType;
    int32_t FInterfaceID;
    int32_t FComputerID;
    TInterfaceType FInterfaceType;
    QString FInterfaceAdr;
    QString FBluetoothName;
    int32_t FStackID;
    QString FStackName;
    TWizardStatus FStatus = sNone;
    bool FTemporaryAdded = false;
    int32_t FBaudrateID;
    int32_t FBaudrate = 0;
    int32_t FParityID;
    int32_t FParity = 0;
    int32_t FStopbits;
    bool FIsVFan = false;
    int32_t FTimeout;
};

// One row of the wizard's fan lists: a search result, or a fan of the
// automatic addressing known by its serial number.
class TUpDetectWizardFanListEntry
{
public:
    TUpDetectWizardFanListEntry(const QString &fanAddress, int32_t protocolID, const QString &protocolName, int32_t interfaceID,
                                const QString &interfaceAdr, const QString &fanType, TFanEntryType entryType)
        : FFanAddress(fanAddress)
        , FProtocolID(protocolID)
        , FProtocolName(protocolName)
        , FInterfaceID(interfaceID)
        , FInterfaceAdr(interfaceAdr)
        , FFanType(fanType)
        , FEntryType(entryType)
    {
    }
    explicit TUpDetectWizardFanListEntry(const QString &serialNumber)
        : FSerialNumber(serialNumber)
    {
    }
    QString FFanAddress;
    int32_t FProtocolID = 0;
    QString FProtocolName;
    int32_t FInterfaceID = 0;
    QString FInterfaceAdr;
    QString FFanType;
    TFanEntryType FEntryType = feFound;
    QString FSerialNumber;
    QString FTempAddress;
};

struct TGroupData
{
    int32_t ID = -1;
    int32_t parentID = -1;
    QString Name;
    QString FanAddress;
    TGroupType Art = TGroup;
    TWizardStatus Status = sNone;
    int32_t InterfaceID = -1;
    QString InterfaceAdr;
    QString MapFileName;
    int32_t Width = 0;
    int32_t Height = 0;
    // The zone's stored rectangle on the plan it is shown on (empty when it
    // has none).
    QRect Area;
};

struct TInterfaceData
{
    TInterfaceEntryType EntryType = TInterfaceEntryType::TInterface;
    int32_t InterfaceID = -1;
    int32_t ComputerID = -1;
    TInterfaceType InterfaceType = TRS232;
    QString InterfaceAdr;
    QString BluetoothMAC;
    int32_t StackID = -1;
    QString StackName;
    TWizardStatus Status = sNone;
    bool TemporaryAdded = false;
    int32_t BaudrateID = -1;
    int32_t ParityID = -1;
    int32_t StopBits = -1;
    int32_t Timeout = 0;
    bool IsVFan = false;
};

// The root group's page.
struct TolvaDetectWizard_Intfr
{
    std::function<void(const QString &rootName)> ShowRootName;
    std::function<QString()> GetRootName;
    std::function<void(const QString &fileName)> ShowFloorPlanFile;
    std::function<QString()> GetFloorPlanFile;
};

// A group tree (the wizard's or the parent-group dialog's).
struct TolvaDetectWizardGroupFull_Intf
{
    std::function<void()> ClearGroupTree;
    std::function<void(TGroupType art, int32_t id, int32_t parentID, const QString &name, const QString &fanAddress, int32_t interfaceID,
                       const QString &interfaceAdr, const QString &mapFileName)>
        AddGroupToTree;
    // The new parent for the children of a deleted group; negative: cancelled.
    std::function<int32_t(int32_t deletedGroupID)> SelectNewParentGroupNode;
};

// The interface tree of the interface presenter.
struct TolvaDetectWizardInterfaces_Intf
{
    std::function<void()> ClearInterfaceList;
    std::function<void(const TInterfaceData &data, int32_t id, int32_t parentID)> AddInterfaceToList;
    std::function<int32_t(int32_t deletedInterfaceID, int32_t stackID)> SelectNewParentInterfaceNode;
    std::function<bool(int32_t interfaceID)> IsInterfaceInUse;
};

// Calls a view field only when the window set it; an unset field answers
// with the result type's default.
template <typename F, typename... A>
auto CallView(const std::function<F> &f, A &&...args)
{
    using R = typename std::function<F>::result_type;
    if (!f) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    return f(std::forward<A>(args)...);
}
