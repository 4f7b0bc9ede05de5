#pragma once
// Every fan the detect wizard deals with: the installation's fans, the fans
// found or auto-addressed meanwhile, and the operator's changes. Nothing is
// written before the save passes. The list also hands out the bus address
// for the next new fan of an interface.

#include "ventiq/wizard/UpDetectWizardTypes.h"

#include <QStringList>

#include <memory>
#include <set>
#include <vector>

class IruvoMarlun;
class TVirtualTree;
class TFanProfileList;
class TECInterfaceList;

class TUpDetectWizardFanDataEntry
{
public:
    TUpDetectWizardFanDataEntry(const QString &fanAddress, int32_t groupID, int32_t interfaceID, const QString &interfaceAddress, int32_t fanType,
                                const QString &stackName, int32_t fanIdentification)
        : FFanAddress(fanAddress)
        , FGroupID(groupID)
        , FOldGroupID(groupID)
        , FInterfaceID(interfaceID)
        , FInterfaceAddress(interfaceAddress)
        , FFanType(fanType)
        , FStackName(stackName)
        , FFanIdentification(fanIdentification)
    {
    }
    int32_t FID = -1;
    QString FFanAddress;
    int32_t FGroupID;
    int32_t FOldGroupID;
    int32_t FInterfaceID;
    QString FInterfaceAddress;
    int32_t FFanType;
    QString FStackName;
    int32_t FFanIdentification;
    QStringList FFanFeatures;
    TFanEntryType FStatus = feExisting;
    int32_t FXPos = 0;
    int32_t FYPos = 0;
    QString FSerialNumber;
    // The name the database holds for a stored fan, and whether it is the
    // name the wizard generated for it where it was stored.
    QString FStoredName;
    bool FStoredNameGenerated = true;

    // The name a found fan gets: its protocol, then its interface id and
    // address, so that "ruvoBUS V3" and interface 2 stay apart.
    QString Location() const { return FStackName + QLatin1Char(' ') + QString::number(FInterfaceID) + QLatin1Char('_') + FFanAddress; }
    // The name a changed stored fan is saved with: a name someone gave it
    // stays; a generated one follows the fan to its new interface.
    QString ChangedName() const { return FStoredNameGenerated ? Location() : FStoredName; }
};

class TUpDetectWizardFanList
{
public:
    // Filled from the installation tree (the data module's tree, profiles,
    // interface list and API object for each null argument).
    explicit TUpDetectWizardFanList(const TVirtualTree *tree = nullptr, IruvoMarlun *com = nullptr, const TFanProfileList *profiles = nullptr,
                                    const TECInterfaceList *interfaces = nullptr);
    // An empty list on that API object.
    struct Empty {};
    TUpDetectWizardFanList(Empty, IruvoMarlun *com);

    TUpDetectWizardFanDataEntry *AddFan(const QString &address, int32_t groupID, int32_t interfaceID, const QString &interfaceAddress,
                                        const QString &stackName, int32_t fanType, int32_t fanIdentification, TFanEntryType status);
    TUpDetectWizardFanDataEntry *AddFanBySerial(const QString &serialNumber, int32_t interfaceID, const QString &interfaceAddr, int32_t groupID,
                                                const QString &stackName, int32_t fanType, int32_t fanIdentification);
    int Count() const { return int(FFoundFanList.size()); }
    TUpDetectWizardFanDataEntry *GetFan(int index) const;
    TUpDetectWizardFanDataEntry *GetFan(int32_t interfaceID, const QString &address) const;
    bool ExistsFanAddress(const QString &address, int32_t interfaceID) const { return GetFan(interfaceID, address) != nullptr; }
    std::vector<TUpDetectWizardFanDataEntry *> GetFansForGroup(int32_t groupID) const;
    void DeleteFan(int32_t interfaceID, const QString &fanAddress);
    void DeleteFans(int32_t interfaceID);
    void UpdateStatusToFoundInThisSession();
    void ReplaceInterface(int32_t oldID, int32_t newID, const QString &name);
    void ReplaceInterfaceID(int32_t oldID, int32_t newID);
    void ReplaceGroupID(int32_t oldID, int32_t newID);
    void SetFanAddressBySerialNumber(const QString &serialNumber, const QString &address);
    QString GetNextAvailableAddress(const QString &address, int32_t interfaceID, int32_t stackID) const;
    TSaveResult SaveNewAndChangedFan(int index);
    TSaveResult SaveDeletedFan(int index);

    // The save step replaces temporary group and interface ids by stored
    // ones. A stored id may equal a later temporary id; between these two
    // calls an entry whose id was replaced once is not replaced again.
    void BeginIDReplacement();
    void EndIDReplacement();

private:
    IruvoMarlun *FCom;
    std::vector<std::unique_ptr<TUpDetectWizardFanDataEntry>> FFoundFanList;
    bool FOnce = false;
    std::set<const TUpDetectWizardFanDataEntry *> FGroupReplaced, FInterfaceReplaced;
};
