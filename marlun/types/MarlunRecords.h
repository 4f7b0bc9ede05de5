#pragma once
// The records that cross the API object's interface, fields in their
// interface order. Integers are 32-bit signed, R4 fields float, DATE fields
// QDateTime, texts QString. A record starts with integers 0 and empty texts;
// each method sets the start values it documents (a refusal or the end of a
// list is marked inside the record). The user, user-group, auto-login and
// configuration records keep the start values the user and configuration
// managers have always handed out (ids -1).

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>

// Results of the user methods beside their ids, 0 and -1 (refused): a user
// name that the configuration has already (InsertUser, UpdateUser; a second
// user of one name would lock both out), and a login that could not reach
// the database, as CheckPassword answers a database error (LoginUser; the
// password was not judged).
namespace UserResult
{
inline constexpr int32_t NameTaken = -2;
inline constexpr int32_t DatabaseError = -5;
// A text the store cannot hold whole (an auto-login password longer than
// its cipher takes, or with characters it cannot carry): nothing stored.
inline constexpr int32_t NotStorableWhole = -6;
} // namespace UserResult

struct ConfigurationEntry
{
    int32_t configurationID = -1;
    QString ConfigurationName;
    int32_t ConfigurationAssistantRun = 0;
};

struct ZoneEntry
{
    int32_t zoneid = 0;
    int32_t parentid = 0;
    QString name;
    QString filename;
    int32_t topx = 0;
    int32_t topy = 0;
    int32_t bottomx = 0;
    int32_t bottomy = 0;
};

struct FanEntry
{
    QString FanAdress;
    QString FanDeviceType;
    QString FanLocation;
    int32_t MapX = 0;
    int32_t MapY = 0;
    int32_t fanID = 0;
    int32_t LastFan = 0;
    int32_t parentid = 0;
    int32_t hwInterface = 0;
    int32_t FanDeviceTypeID = 0;
    int32_t ErrorListSize = 0;
    int32_t ErrorTime = 0;
};

struct UserEntry
{
    int32_t userid = -1;
    QDateTime date;
    QDateTime time;
    QString username;
    QString realname;
    int32_t UserLock = 0;
    int32_t usergroupid = -1;
    int32_t MayClose = 0;
    int32_t IsAutoLoginUser = 0;
};

struct AuthorisationEntry
{
    int32_t objectID = 0;
    QString authorisation;
};

struct DeviceTypeEntry
{
    int32_t ID = 0;
    QString DeviceTypeName;
    int32_t stackID = 0;
    int32_t stackIDdeviceID = 0;
    int32_t ErrorListSize = 0;
    int32_t ErrorTime = 0;
    int32_t MinProtocolID = 0;
    int32_t MaxProtocolID = 0;
    int32_t SelfDescribing = 0;
};

struct ComputerEntry
{
    int32_t computerid = 0;
    QString computerIP;
    QString faninterfaceIP;
};

struct InterfaceEntry
{
    int32_t interfaceID = 0;
    int32_t computerid = 0;
    QString interfaceadress;
    int32_t stackID = 0;
    int32_t interfacetype = 0;
    QString interfacename;
    int32_t baudrateID = 0;
    int32_t parityID = 0;
    int32_t temporary = 0;
    int32_t stopbits = 0;
    int32_t timeout = 0;
};

struct StackEntry
{
    int32_t stackID = 0;
    QString stackname;
    int32_t defaultdeviceprofile = 0;
};

struct FanInfoEntry
{
    int32_t ID = 0;
    QString infoname;
};

struct FanIconInfoEntry
{
    int32_t ID = 0;
    int32_t isEOF = 0;
    int32_t EntryType = 0;
    int32_t infoid1 = 0;
    int32_t infoid2 = 0;
    int32_t infoid3 = 0;
};

struct DisplaySettingsEntry
{
    int32_t fanwidth = 0;
    int32_t fanheight = 0;
    int32_t fanspacing = 0;
    QString fancolor;
    QString fancolorerror;
    QString fancolorcommunication;
    QString zonecolor;
    int32_t zonecolorintensity = 0;
    QString groupcolor;
    int32_t groupcolorintensity = 0;
    QString backgroundimagefile;
    int32_t zoomfactor = 0;
    int32_t xpos = 0;
    int32_t ypos = 0;
    int32_t lastzone = 0;
    int32_t locktime = 0;
    int32_t autocollapse = 0;
    int32_t Zoom1 = 0;
    int32_t Zoom2 = 0;
    int32_t Zoom3 = 0;
    int32_t Zoom4 = 0;
    QString FanOkMap;
    QString FanStoerungMap;
    QString FanAusfallMap;
    int32_t BalloonTime = 0;
    QString Fontcolor;
    int32_t Textpos = 0;
    int32_t Bitmapzoom = 0;
    int32_t Sonderbitmap = 0;
    int32_t ZoneEditmode = 0;
    int32_t ZoneView = 0;
    int32_t StandardZoom = 0;
    int32_t ZoomFensterScreen = 0;
    int32_t ProgressBarWaittime = 0;
    QString fancolorwarning;
    QString FanWarningBitmap;
    QString fancolorunknown;
    QString FanUnknownMap;
    QString FanColorScanning;
    QString FanScanningBitmap;
    int32_t ShowScanning = 0;
    int32_t MaximizeGroup = 0;

    bool operator==(const DisplaySettingsEntry &) const = default;
};

struct UserGroupEntry
{
    int32_t usergroupid = -1;
    QString groupname;
};

struct FailureSettingsEntry
{
    int32_t savefailures = 0;
    int32_t failurekeeptime = 0;
    int32_t printfailures = 0;
    QString printername;
    int32_t MailFailures = 0;
    int32_t returncode = 0;
    int32_t Relaisbox = 0;
};

struct MailSenderEntry
{
    QString company;
    QString email;
    QString phone;
    int32_t returncode = 0;
};

struct MailReceiverEntry
{
    int32_t receiverID = 0;
    int32_t receiverType = 0;
    QString receiverAddress;
    int32_t returncode = 0;
};

struct MailServerEntry
{
    QString ServerName;
    int32_t ServerPort = 0;
    QString ServerUser;
    QString ServerPassword;
    int32_t ConnectionType = 0;
    QString Connection;
    QString ConnectionPassword;
    int32_t returncode = 0;
};

struct FailureEntry
{
    QString date;
    QString time;
    QString failure;
    QString FanAddress;
    QString Acknowledger;
    QString interfaceaddress;
    int32_t returncode = 0;
    int32_t ID = 0;
};

struct ColorEntry
{
    QString color;
    int32_t returncode = 0;
};

struct AttributEntry
{
    int32_t attributID = 0;
    QString FCLName;
    int32_t Read = 0;
    int32_t Write = 0;
    float Min = 0;
    float Max = 0;
    int32_t ReadOnce = 0;
    QString NumberFormat;
    int32_t Attributtype = 0;
    int32_t ShowAllowed = 0;
    int32_t DisableOthers = 0;
    int32_t Parameterset = 0;
    int32_t HelpID = 0;
    int32_t ZeroAllowed = 0;
    int32_t ProcotolSubfamily = 0;
};

struct AttributFixEntry
{
    QString FCLName;
    int32_t LanguageID = 0;
    int32_t MinID = 0;
    int32_t ProtocolSubfamily = 0;
    int32_t MaxID = 0;
};

struct AttributDisableEntry
{
    int32_t attributID = 0;
    QString Value;
    QString Constraint;
    int32_t SubID = 0;
    int32_t AttributDisableID = 0;
    int32_t DisableType = 0;
    int32_t GroupID = 0;
    int32_t ProtocolSubfamily = 0;
};

struct DisplayPositionEntry
{
    int32_t HLeft = 0;
    int32_t HTop = 0;
    int32_t HWidth = 0;
    int32_t HHeight = 0;
    int32_t BLeft = 0;
    int32_t BTop = 0;
    int32_t BWidth = 0;
    int32_t BHeight = 0;
    int32_t TreeDockState = 0;
    int32_t ZLeft = 0;
    int32_t ZTop = 0;
    int32_t ZWidth = 0;
    int32_t ZHeight = 0;
    int32_t ZoomWindowState = 0;
    int32_t xpos = 0;
    int32_t ypos = 0;
    int32_t zoomfactor = 0;
    int32_t lastzone = 0;
    int32_t HWindowState = 0;

    bool operator==(const DisplayPositionEntry &) const = default;
};

struct RuleEntry
{
    int32_t attributID = 0;
    QString FCLName;
    int32_t LanguageID = 0;
    QString RuleOperator;
    int32_t Parameterset = 0;
    int32_t ProtocolSubfamily = 0;
};

struct FailureDefinitionEntry
{
    int32_t ID = 0;
    QString FCLName;
    int32_t LanguageID = 0;
    QString LanguageText;
};

struct DeviceDiscoveryEntry
{
    int32_t computerid = 0;
    int32_t devicetype = 0;
    QString address;
    QString name;
    int32_t Paired = 0;
};

// "default" of the interface is a C++ keyword: the field is Default.
struct BaudrateEntry
{
    int32_t baudrateID = 0;
    int32_t stackID = 0;
    int32_t baudrate = 0;
    int32_t Default = 0;
    int32_t ethernetID = 0;
};

struct ParityEntry
{
    int32_t parityID = 0;
    int32_t stackID = 0;
    int32_t parity = 0;
    int32_t Default = 0;
    int32_t ethernetID = 0;
};

struct AttributGroupEntry
{
    int32_t GroupID = 0;
    int32_t SortID = 0;
    int32_t HelpID = 0;
    int32_t AssignmentCount = 0;
    int32_t LanguageID = 0;
};

struct AttributGroupDefinition
{
    int32_t GroupID = 0;
    int32_t ParentGroupID = 0;
    int32_t LanguageID = 0;
    int32_t SortID = 0;
    int32_t GroupCount = 0;
    int32_t StaticID = 0;
    QString GroupType;
    int32_t Subfamilies = 0;
};

struct FanFeatureEntry
{
    QString features;
    int32_t protocolID = 0;
};

struct GlobalTimerSettings
{
    int32_t active = 0;
    int32_t interval = 0;
};

struct TimerTimeDefinition
{
    int32_t SetValueRate1 = 0;
    int32_t SetValueRate2 = 0;
    QString Times;
    int32_t TimeType = 0;
};

struct FanTimerEntry
{
    int32_t ID = 0;
    int32_t TimerSettingsID = 0;
};

struct IOFunctionEntry
{
    int32_t IOID = 0;
    int32_t active = 0;
    int32_t Setvalue1 = 0;
    int32_t Setvalue2 = 0;
    int32_t OutputFunction = 0;
    int32_t InputFunction = 0;
    QString SwitchTimes;
};

struct RemoteSettings
{
    int32_t OPC = 0;
    int32_t OPCHTTPS = 0;
    int32_t OPCPort = 0;
    int32_t StatusWebsite = 0;
    int32_t StatusHTTPS = 0;
    int32_t StatusPort = 0;
    QString username;
    int32_t RefreshInterval = 0;
    int32_t IsInitial = 0;
    QString PasswordHash;
};

struct ProtocolFamily
{
    int32_t Found = 0;
    int32_t Subfamily = 0;
};

struct AutoLoginData
{
    QString username;
    QString password; // enciphered as stored
    int32_t configurationID = -1;
};

// The whole installation structure that ReplaceStructure stores in place of
// the configuration's zones, fans and interfaces. Ids are the caller's own:
// they only link a fan to its zone and interface and a zone to its parent
// (parentid 0: the root zone); a zone comes before the zones and fans in it.
// Tag is the caller's number of the entry (the structure file's line); the
// method names the entry it could not store by it.
struct StructureInterfaceEntry
{
    int32_t id = 0;
    int32_t computerid = 0;
    QString interfaceadress;
    int32_t stackID = 0;
    int32_t interfacetype = 0;
    int32_t Tag = 0;
};

struct StructureNodeEntry
{
    int32_t IsFan = 0; // 0 a zone, 1 a fan
    int32_t id = 0;
    int32_t parentid = 0;
    QString name;      // zone name or fan location
    QString floorplan; // zones
    int32_t posx = 0;  // fans: position in the zone
    int32_t posy = 0;
    QString fanadress; // fans
    int32_t modelID = 0;
    int32_t interfaceID = 0;
    int32_t Tag = 0;
};

struct StructureEntry
{
    QList<StructureInterfaceEntry> Interfaces;
    QList<StructureNodeEntry> Nodes;
};

// One FCL attribute of a device type as the communication process checks a
// write against it. Found: 1 the type has the attribute, 0 it has none, -1
// refused (before login, while locked, unreadable). HasRange 0: the
// attribute takes any value (no or the "no range" minimum); Min and Max are
// in the attribute's FCL units. Readable/Writable: its get/set letters.
struct AttributeRange
{
    int32_t Found = -1;
    int32_t HasRange = 0;
    float Min = 0;
    float Max = 0;
    int32_t Readable = 0;
    int32_t Writable = 0;
};
