#pragma once
// In-memory attribute model of the communication process: every FCL
// attribute with its bus command, formulas, limits and access letters, the
// fixed values of enumerated attributes, the dependency lists, the protocol
// stack of each device type and the FCL rights of the logged-in user group.
// Loaded once from the database; the interpreter never reads the database
// while it works.

#include "gemeinsamme_bibliotheken/database/SZHash.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QSqlDatabase;

// One attribute, shared by all device types that have it.
struct TFCLAttribute
{
    int32_t FAttributID = 0;
    QString FFclName;
    QString FGetSet; // access letters: "L" read, "S" write
    int32_t FAttributType = 0;
    float FMinValue = 0;
    float FMaxValue = 0;
    QString FFormulaToBus;
    QString FFormulaToFcl;
    int32_t FAuthorizationID = 0; // permission object id (5000 and up)
    QString FStackCommandAddress;
    QString FStackReadCommand;
    QString FStackWriteCommand;
    QString FStackCommandData;
    QString FStackCommandLength;
    QString FReadOnce; // "X" = read once
    QString FFormat;   // one format letter
    int32_t FAliasAttributeID = 0;
    int32_t FKey = 0; // write key
    std::vector<int32_t> DependantAttributes;
};

struct TFCLAttributIDEntry
{
    int32_t FAttributID = 0;
};

struct TRightsCache
{
    QString FRights;
};

// One fixed value of an enumerated attribute (absolute values of the columns).
struct TFixParamData2
{
    QString FFCLName;
    int64_t FBitMask = 0;
    int64_t FSetBits = 0;
    int64_t FGetBits = 0;
};
using TFixParamList = std::vector<TFixParamData2>;

struct TAttributeDetails
{
    int32_t AttributID = -1; // -1 = not found
    QString GetSet;
    QString FCLName;
    int32_t AttributeType = 0;
    float MinValue = 0;
    float MaxValue = 0;
    QString FormulaToBus;
    QString FormulaToFCL;
    int32_t AuthorizationID = 0;
    QString StackCommandAddress;
    QString StackCommandRead;
    QString StackCommandWrite;
    QString StackCommandData;
    QString StackCommandRegCount;
    bool ReadOnce = false;
    QChar Format = QLatin1Char(' ');
    int32_t AliasAttributID = 0;
    int32_t WriteKey = 0;
};

struct TFixParamData
{
    QString FCLName; // not filled
    int32_t BitMask = -1;
    int32_t SetBits = -1;
    int32_t GetBits = -1; // not filled
};

struct TRights
{
    bool read = false;
    bool write = false;
};

class TInMemTables
{
public:
    // Ranges given to attributes without a stored limit.
    static constexpr float kNoMinimum = -2147483648.0f;
    static constexpr float kNoMaximum = 2147483648.0f;

    TInMemTables();
    ~TInMemTables();
    TInMemTables(const TInMemTables &) = delete;
    TInMemTables &operator=(const TInMemTables &) = delete;

    // Empties the tables and loads device types, fixed values, the user
    // group's rights, attributes and dependencies, in this order. A loader
    // that fails is logged and leaves its table as far as it got; the next
    // one still runs. False when any loader failed.
    bool LoadTables(const QSqlDatabase &db, int32_t UserGroupID);
    // Frees and recreates the five tables.
    void Reset();

    // Filling from code (the loaders use the same calls).
    void AddDeviceType(int32_t DeviceTypeID, int32_t StackID);
    // Appends a fixed value to the attribute's list (negative values stored positive).
    void AddFixParameter(int32_t AttributID, const QString &FCLName, int32_t BitMask, int32_t GetValue,
                         int32_t SetValue);
    // The letters are stored upper-cased.
    void AddRight(int32_t ObjectID, const QString &Letters);
    // Adds the attribute unless its id is known, and the name key
    // DeviceTypeID-FCLName unless present. False when the name key was present.
    bool AddAttribute(const TFCLAttribute &Attribute, int32_t DeviceTypeID);
    // The attribute's dependency list; false when the attribute is unknown.
    bool SetDependencies(int32_t AttributID, const std::vector<int32_t> &DependsOn);

    TAttributeDetails GetAttributeDetails(int32_t AttributID, int32_t DeviceTypeID);
    TAttributeDetails GetAttributeDetails(const QString &AttributName, int32_t DeviceTypeID);
    QStringList GetDependendAttributes(int32_t AttributID);
    TFixParamData GetFixParameterData(int32_t AttributID, const QString &Parameter);
    QString GetAttributFixParameter(int32_t AttributID, int32_t GetValue, bool Multipas);
    TRights GetRights(int32_t ObjectID);
    int32_t GetStackIDForDevice(int32_t DeviceTypeID);

    int32_t AttributeCount() const { return FAttributeCount; }
    // Changes with every change of the tables: what was derived from them
    // before holds while it stays the same.
    uint64_t Generation() const { return FGeneration; }

private:
    void Create();
    bool LoadGeraetekennung(const QSqlDatabase &db);
    bool LoadFCLAttributFixParameters(const QSqlDatabase &db);
    bool LoadUserRights(const QSqlDatabase &db, int32_t UserGroupID);
    bool LoadFCLAttribute(const QSqlDatabase &db);
    bool LoadFCLAbhaengig(const QSqlDatabase &db);

    std::unique_ptr<TSZHash> FFCLAttributeHash;
    std::unique_ptr<TSZHash> FFCLAttributeNameHash;
    std::unique_ptr<TSZHash> FRightsHash;
    std::unique_ptr<TSZHash> FStackDeviceHash;
    std::unique_ptr<TSZHash> FFCLFixParamHash;
    int32_t FAttributeCount = 0;
    uint64_t FGeneration = 0;
};
