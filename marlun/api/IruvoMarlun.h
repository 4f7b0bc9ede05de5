#pragma once
// The interface of the API object: the one door of the main program into the
// library. Every read and write of the installation, the login, the start of
// the communication and the FCL traffic go through these methods; state
// changes come back through the connected IruvoMarlunEvents sink.
//
// Conventions of every method:
// - The result is an HRESULT. S_OK when the body completed, refusals
//   included: a refusal is a value in the last reference parameter (the
//   retval; GetRelais has a second out parameter), never an error code.
// - A failing HRESULT (E_UNEXPECTED, E_NOTIMPL for a method whose family is
//   not built yet, RPC_E_WRONG_THREAD for a call from another thread than the
//   creator's) comes with error information, read with
//   marlun_GetErrorInfo on the calling thread.
// - The retval is set to its start value before any work, so a failure part
//   way through leaves that value.
// - The object belongs to the thread that created it; that thread runs a Qt
//   event loop for the library's timers, and events reach the sink on it,
//   also from inside calls.
//
// The methods are declared in slot order (the number after each).

#include "IruvoMarlunEvents.h"
#include "MarlunHResult.h"
#include "MarlunRecords.h"

#include <QString>
#include <QVector>

#include <cstdint>

class IruvoMarlun
{
public:
    virtual HRESULT LoginUser(const QString &username, const QString &password, int32_t konfigurationID, int32_t &success) = 0; // 7
    virtual HRESULT LogoutUser(int32_t &Value) = 0; // 8
    virtual HRESULT Configuration(int32_t Index, ConfigurationEntry &Value) = 0; // 9
    virtual HRESULT InitDatabaseConnection(int32_t dbType, int32_t &success) = 0; // 10
    virtual HRESULT GetConfigurationCount(int32_t &Value) = 0; // 11
    virtual HRESULT GetZonesCount(int32_t &Value) = 0; // 12
    virtual HRESULT GetZone(int32_t Index, ZoneEntry &Value) = 0; // 13
    virtual HRESULT InsertZone(int32_t parentid, const QString &name, const QString &filename, int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value) = 0; // 14
    virtual HRESULT UpdateZone(int32_t zoneid, int32_t newparentid, const QString &newname, const QString &newfilename, int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value) = 0; // 15
    virtual HRESULT DeleteZone(int32_t zoneid, int32_t &Value) = 0; // 16
    virtual HRESULT GetFanCountForZone(int32_t zoneid, int32_t &Value) = 0; // 17
    virtual HRESULT GetFanFromZone(int32_t zoneid, int32_t Index, FanEntry &Value) = 0; // 18
    virtual HRESULT InsertFan(const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location, const QString &swversion, int32_t &Value) = 0; // 19
    virtual HRESULT UpdateFan(int32_t fanID, const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location, const QString &swversion, int32_t &Value) = 0; // 20
    virtual HRESULT DeleteFan(int32_t fanID, int32_t &Value) = 0; // 21
    virtual HRESULT InsertFanIntoZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value) = 0; // 22
    virtual HRESULT UpdateFanInZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value) = 0; // 23
    virtual HRESULT DeleteFanFromZone(int32_t fanID, int32_t zoneid, int32_t &Value) = 0; // 24
    virtual HRESULT InsertConfiguration(const QString &name, const QString &rootzone, const QString &floorplan, int32_t &Value) = 0; // 25
    virtual HRESULT UpdateConfiguration(int32_t configurationID, const QString &name, int32_t &Value) = 0; // 26
    virtual HRESULT DeleteConfiguration(int32_t configurationID, int32_t &Value) = 0; // 27
    virtual HRESULT InsertUser(int32_t configurationID, const QString &username, const QString &password, const QString &realname, int32_t usergroupid, int32_t MayClose, int32_t &Value) = 0; // 28
    virtual HRESULT UpdateUser(int32_t configurationID, int32_t userid, const QString &username, const QString &realname, int32_t lock, int32_t usergroupid, int32_t MayClose, int32_t &Value) = 0; // 29
    virtual HRESULT DeleteUser(int32_t configurationID, int32_t userid, int32_t &Value) = 0; // 30
    virtual HRESULT ChangePassword(int32_t configurationID, int32_t userid, const QString &oldpassword, const QString &newpassword, int32_t &Value) = 0; // 31
    virtual HRESULT GetUserAuthorisation(int32_t objectID, QString &Value) = 0; // 32
    virtual HRESULT GetDeviceTypeCount(int32_t &Value) = 0; // 33
    virtual HRESULT GetDeviceType(int32_t Index, DeviceTypeEntry &Value) = 0; // 34
    virtual HRESULT GetFanFirst(int32_t &Value) = 0; // 35
    virtual HRESULT GetFanNext(FanEntry &Value) = 0; // 36
    virtual HRESULT GetComputerCount(int32_t &Value) = 0; // 37
    virtual HRESULT GetComputer(int32_t Index, ComputerEntry &Value) = 0; // 38
    virtual HRESULT InsertComputer(const QString &ipadress, const QString &rechnerip, int32_t &Value) = 0; // 39
    virtual HRESULT UpdateComputer(int32_t computerid, const QString &ipadress, const QString &rechnerip, int32_t &Value) = 0; // 40
    virtual HRESULT DeleteComputer(int32_t computerid, int32_t &Value) = 0; // 41
    virtual HRESULT GetInterfaceCount(int32_t &Value) = 0; // 42
    virtual HRESULT GetInterface(int32_t Index, InterfaceEntry &Value) = 0; // 43
    virtual HRESULT InsertInterface(int32_t computerid, const QString &interfaceadress, int32_t stackID, int32_t interfacetype, const QString &interfacename, int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value) = 0; // 44
    virtual HRESULT UpdateInterface(int32_t interfaceID, int32_t computerid, const QString &interfaceadress, int32_t stackID, int32_t interfacetype, const QString &interfacename, int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value) = 0; // 45
    virtual HRESULT DeleteInterface(int32_t interfaceID, int32_t &Value) = 0; // 46
    virtual HRESULT GetInterfaceFromID(int32_t interfaceID, InterfaceEntry &Value) = 0; // 47
    virtual HRESULT GetStackCount(int32_t &Value) = 0; // 48
    virtual HRESULT GetStack(int32_t Index, StackEntry &Value) = 0; // 49
    virtual HRESULT GetStackFromID(int32_t stackID, StackEntry &Value) = 0; // 50
    virtual HRESULT GetFanInfoEntryCount(int32_t &Value) = 0; // 51
    virtual HRESULT GetFanInfoEntry(int32_t Index, FanInfoEntry &Value) = 0; // 52
    virtual HRESULT GetFanCount(int32_t &Value) = 0; // 53
    virtual HRESULT InsertFanIconInfo(int32_t fanID, int32_t typ, int32_t infoid1, int32_t infoid2, int32_t infoid3, int32_t &Value) = 0; // 54
    virtual HRESULT UpdateFanIconInfo(int32_t ID, int32_t typ, int32_t informationID1, int32_t informationID2, int32_t informationID3, int32_t &Value) = 0; // 55
    virtual HRESULT DeleteFanIconInfo(int32_t fanID, int32_t typ, int32_t &Value) = 0; // 56
    virtual HRESULT DeleteFanIconInfoAll(int32_t fanID, int32_t &Value) = 0; // 57
    virtual HRESULT ReadDisplaySettings(DisplaySettingsEntry &Value) = 0; // 58
    virtual HRESULT OpenFanIconInfo(int32_t &Value) = 0; // 59
    virtual HRESULT GetFanIconInfo(FanIconInfoEntry &Value) = 0; // 60
    virtual HRESULT WriteDisplaySettings(const DisplaySettingsEntry &settings, int32_t &Value) = 0; // 61
    virtual HRESULT LockServer(int32_t &result) = 0; // 62
    virtual HRESULT UnlockServer(const QString &password, int32_t &result) = 0; // 63
    virtual HRESULT GetUserGroupFirst(UserGroupEntry &Value) = 0; // 64
    virtual HRESULT GetUserGroupNext(UserGroupEntry &Value) = 0; // 65
    virtual HRESULT GetUserFirst(int32_t configurationID, UserEntry &Value) = 0; // 66
    virtual HRESULT GetUserNext(UserEntry &Value) = 0; // 67
    virtual HRESULT GetFanFromID(int32_t configurationID, int32_t fanID, FanEntry &Value) = 0; // 68
    virtual HRESULT DeleteAllFansAndZones(int32_t &Value) = 0; // 69
    virtual HRESULT GetFailureSettings(FailureSettingsEntry &Value) = 0; // 70
    virtual HRESULT ChangeFailureSettings(int32_t savefailures, int32_t failurekeeptime, int32_t printfailures, const QString &printername, int32_t emailfailures, int32_t userelaisbox, int32_t &returncode) = 0; // 71
    virtual HRESULT GetMailSender(MailSenderEntry &Value) = 0; // 72
    virtual HRESULT ChangeMailSender(const QString &company, const QString &email, const QString &phone, int32_t &returncode) = 0; // 73
    virtual HRESULT GetMailReceiverFirst(MailReceiverEntry &Value) = 0; // 74
    virtual HRESULT GetMailReceiverNext(MailReceiverEntry &Value) = 0; // 75
    virtual HRESULT InsertMailReceiver(int32_t receiverType, const QString &receiverAddress, int32_t &receiverID) = 0; // 76
    virtual HRESULT DeleteMailReceiver(int32_t receiverID, int32_t &Value) = 0; // 77
    virtual HRESULT GetMailServerFirst(MailServerEntry &Value) = 0; // 78
    virtual HRESULT GetMailServerNext(MailServerEntry &Value) = 0; // 79
    virtual HRESULT InsertMailServer(const QString &ServerName, int32_t ServerPort, const QString &ServerUser, const QString &ServerPassword, int32_t ConnectionType, const QString &Connection, const QString &ConnectionPassword, int32_t &Value) = 0; // 80
    virtual HRESULT DeleteAllMailServers(int32_t &Value) = 0; // 81
    virtual HRESULT GetCurrentUserInformation(UserEntry &Value) = 0; // 82
    virtual HRESULT GetFailureFirst(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter, FailureEntry &Value) = 0; // 83
    virtual HRESULT GetFailureNext(FailureEntry &Value) = 0; // 84
    virtual HRESULT AcknowledgeFailure(int32_t failureID, int32_t &Value) = 0; // 85
    virtual HRESULT GetColorFirst(ColorEntry &Value) = 0; // 86
    virtual HRESULT GetColorNext(ColorEntry &Value) = 0; // 87
    virtual HRESULT DeleteColors(int32_t &Value) = 0; // 88
    virtual HRESULT InsertColor(const QString &color, int32_t &Value) = 0; // 89
    virtual HRESULT InitCommunicationInterfaces(int32_t &result) = 0; // 90
    virtual HRESULT ShutdownCommunicationInterfaces() = 0; // 91
    virtual HRESULT GetLoadTime(int32_t &result) = 0; // 92
    virtual HRESULT SetLoadTime(int32_t loadtime) = 0; // 93
    virtual HRESULT SendFCLCommand(int32_t interfaceID, const QString &fcl) = 0; // 94
    virtual HRESULT GetNextFCLAnswer(QString &result) = 0; // 95
    virtual HRESULT SendTestMail(QString &Value) = 0; // 96
    virtual HRESULT SendFailureListAsMail(const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgefilter, QString &Value) = 0; // 97
    virtual HRESULT DefineReportLanguageTexts(const QString &testsubject, const QString &testtext, const QString &date, const QString &from, const QString &phone, const QString &company, const QString &Configuration, const QString &errorlist, const QString &errorlistsubject, const QString &failurereport, const QString &furthererrors, const QString &fan, const QString &failure, const QString &time) = 0; // 98
    virtual HRESULT DefineFailureText(int32_t ID, const QString &text) = 0; // 99
    virtual HRESULT SetFanInfoEntryText(int32_t Index, const QString &text) = 0; // 100
    virtual HRESULT CleanUpFailureLog() = 0; // 101
    virtual HRESULT GetFailureCount(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter, int32_t &Value) = 0; // 102
    virtual HRESULT GetAttributeDetailsFirst(int32_t DeviceID, int32_t Key, AttributEntry &Value) = 0; // 103
    virtual HRESULT GetAttributeDetailsNext(AttributEntry &Value) = 0; // 104
    virtual HRESULT GetAttributeFixEntryDetailsFirst(int32_t attributID, AttributFixEntry &Value) = 0; // 105
    virtual HRESULT GetAttributeFixEntryDetailsNext(AttributFixEntry &Value) = 0; // 106
    virtual HRESULT GetAttributeDisableEntryFirst(int32_t attributID, AttributDisableEntry &Value) = 0; // 107
    virtual HRESULT GetAttributeDisableEntryNext(AttributDisableEntry &Value) = 0; // 108
    virtual HRESULT SaveDisplayPosition(const DisplayPositionEntry &settings, int32_t &Value) = 0; // 109
    virtual HRESULT LoadDisplayPosition(DisplayPositionEntry &Value) = 0; // 110
    virtual HRESULT GetRuleEntryFirst(int32_t DeviceID, RuleEntry &Value) = 0; // 111
    virtual HRESULT GetRuleEntryNext(RuleEntry &Value) = 0; // 112
    virtual HRESULT DeleteFailureEntries(int32_t startID, int32_t endID, int32_t &Value) = 0; // 113
    virtual HRESULT PrepareCommunicationInterfaceShutdown() = 0; // 114
    virtual HRESULT GetFailureDefinitionFirst(FailureDefinitionEntry &Value) = 0; // 115
    virtual HRESULT GetFailureDefinitionNext(FailureDefinitionEntry &Value) = 0; // 116
    virtual HRESULT DisableConfigurationAssistantFlag(int32_t configurationID, int32_t &result) = 0; // 117
    virtual HRESULT StartDeviceDiscovery(int32_t devicetype) = 0; // 118
    virtual HRESULT GetFoundDeviceFirst(DeviceDiscoveryEntry &result) = 0; // 119
    virtual HRESULT GetFoundDeviceNext(DeviceDiscoveryEntry &result) = 0; // 120
    virtual HRESULT CreateBluetoothPairing(int32_t computerid, const QString &macaddress) = 0; // 121
    virtual HRESULT ConfigureDevice(int32_t computerid, int32_t devicetype, const QString &macadr, int32_t baud, int32_t databits, int32_t stopbits, int32_t parity) = 0; // 122
    virtual HRESULT GetBaudrateFirst(int32_t stackID, BaudrateEntry &Value) = 0; // 123
    virtual HRESULT GetBaudrateNext(BaudrateEntry &Value) = 0; // 124
    virtual HRESULT GetParityFirst(int32_t stackID, ParityEntry &Value) = 0; // 125
    virtual HRESULT GetParityNext(ParityEntry &Value) = 0; // 126
    virtual HRESULT GetDefaultBaudrate(int32_t stackID, BaudrateEntry &Value) = 0; // 127
    virtual HRESULT GetDefaultParity(int32_t stackID, ParityEntry &Value) = 0; // 128
    virtual HRESULT RenameBluetoothAdapter(int32_t computerid, const QString &macaddress, const QString &name) = 0; // 129
    virtual HRESULT TemporaryInitConnection(int32_t computerid, int32_t ConnectionType, const QString &address, int32_t stackID, int32_t baudrate, int32_t stopbits, int32_t parity, int32_t timeout, int32_t &interfaceID) = 0; // 130
    virtual HRESULT TemporaryChangeConnection(int32_t computerid, int32_t interfaceID, int32_t interfacetype, const QString &address, int32_t baudrate, int32_t stopbits, int32_t parity, int32_t stackID, int32_t timeout) = 0; // 131
    virtual HRESULT InsertFanFeatures(int32_t fanID, const QString &features, int32_t protocolID, int32_t &Value) = 0; // 132
    virtual HRESULT DeleteFanFeatures(int32_t fanID, int32_t &Value) = 0; // 133
    virtual HRESULT GetFanAttributGroupFirst(int32_t DeviceID, int32_t attributID, AttributGroupEntry &Value) = 0; // 134
    virtual HRESULT GetFanAttributGroupNext(AttributGroupEntry &Value) = 0; // 135
    virtual HRESULT GetAttributGroupFirst(AttributGroupDefinition &Value) = 0; // 136
    virtual HRESULT GetAttributGroupNext(AttributGroupDefinition &Value) = 0; // 137
    virtual HRESULT GetFanFeatures(int32_t fanID, FanFeatureEntry &Value) = 0; // 138
    virtual HRESULT DeleteAllInterfaces(int32_t &Value) = 0; // 139
    virtual HRESULT GetGlobalTimerSettings(GlobalTimerSettings &Value) = 0; // 140
    virtual HRESULT SetGlobalTimerSettings(int32_t active, int32_t interval, int32_t &Value) = 0; // 141
    virtual HRESULT DeleteTimeDefinition(int32_t ID, int32_t &Value) = 0; // 142
    virtual HRESULT InsertTimeDefinition(int32_t SetValueRate1, int32_t SetValueRate2, const QString &Times, int32_t &Value) = 0; // 143
    virtual HRESULT DeleteTimeDefinitionLink(int32_t ID, int32_t &Value) = 0; // 144
    virtual HRESULT InsertTimeDefinitionLink(int32_t EntryType, int32_t ID, int32_t TimeDefinitionID, int32_t &Value) = 0; // 145
    virtual HRESULT DeleteAllTimeDefinitionLinks(int32_t &Value) = 0; // 146
    virtual HRESULT GetTimeSettings(int32_t ID, TimerTimeDefinition &Value) = 0; // 147
    virtual HRESULT GetFirstFanTimerSettingsEntry(FanTimerEntry &Value) = 0; // 148
    virtual HRESULT GetNextFanTimerSettings(FanTimerEntry &Value) = 0; // 149
    virtual HRESULT IsRelaisboxAvailable(int32_t &Value) = 0; // 150
    virtual HRESULT OpenRelaisBox(int32_t &Value) = 0; // 151
    virtual HRESULT CloseRelaisBox(int32_t &Value) = 0; // 152
    virtual HRESULT SetRelais(int32_t SetMask, int32_t ClearMask, int32_t &Value) = 0; // 153
    virtual HRESULT GetRelais(int32_t &RelaisStatus, int32_t &Value) = 0; // 154
    virtual HRESULT GetIOSettings(int32_t IOID, IOFunctionEntry &Value) = 0; // 155
    virtual HRESULT SetIOSettings(int32_t IOID, int32_t active, int32_t Setvalue1, int32_t Setvalue2, int32_t OutputFunction, int32_t InputFunction, const QString &SwitchTimes, int32_t &Value) = 0; // 156
    virtual HRESULT AddIOSettingsLink(int32_t IOID, int32_t ID, int32_t EntryType, int32_t &Value) = 0; // 157
    virtual HRESULT DeleteIOSettingsLink(int32_t IOID, int32_t ID, int32_t &Value) = 0; // 158
    virtual HRESULT ActivateIOSettings() = 0; // 159
    virtual HRESULT GetIOSettingsLinkFirst(int32_t IOID, int32_t &Value) = 0; // 160
    virtual HRESULT GetIOSettingsLinkNext(int32_t &Value) = 0; // 161
    virtual HRESULT GetIOSettingsStatus(int32_t &Value) = 0; // 162
    virtual HRESULT GetIOSettingsTimerExists(int32_t &Value) = 0; // 163
    virtual HRESULT SetFakeDateForIOTimer(const QString &date) = 0; // 164
    virtual HRESULT SetFakeTimeForIOTimer(const QString &time) = 0; // 165
    virtual HRESULT StopFakeDateTime() = 0; // 166
    virtual HRESULT IsFanIOTimer(const QString &FanAddress, int32_t &Value) = 0; // 167
    virtual HRESULT GetRemoteSettings(RemoteSettings &Value) = 0; // 168
    virtual HRESULT ChangeRemoteSettings(int32_t OPC, int32_t OPCHTTPS, int32_t OPCPort, int32_t StatusWebsite, int32_t StatusHTTPS, int32_t StatusPort, int32_t RefreshInterval, int32_t &Value) = 0; // 169
    virtual HRESULT SetRemoteLogin(const QString &username, const QString &password, int32_t &Value) = 0; // 170
    virtual HRESULT GetProtocolSubfamily(int32_t Identification, ProtocolFamily &Value) = 0; // 171
    virtual HRESULT CheckPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value) = 0; // 172
    virtual HRESULT SetAutoLoginPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value) = 0; // 173
    virtual HRESULT GetEncryptedAutoLognUserData(AutoLoginData &Value) = 0; // 174
    virtual HRESULT CloseDatabaseConnection() = 0; // 175

    // Connects the one event sink. A null sink gives E_POINTER, a second one
    // CONNECT_E_ADVISELIMIT while one is connected. The sink hears
    // OnUSBChanged with the relay box's status before Advise returns. The
    // sink stays the caller's; it is never called after Unadvise.
    virtual HRESULT Advise(IruvoMarlunEvents *Sink) = 0;
    // Disconnects the sink; CONNECT_E_NOCONNECTION when none is connected.
    virtual HRESULT Unadvise() = 0;
    // Ends the communication, frees the object and everything it owns. The
    // pointer is invalid afterwards. From another thread: RPC_E_WRONG_THREAD
    // and nothing is freed.
    virtual HRESULT Release() = 0;

    // Appended after the slots above, so that every one of them keeps its
    // place. Acknowledges a list of failures in one transaction: each as
    // AcknowledgeFailure does (the logged-in user's name as acknowledger,
    // also over an earlier one; a number that does not exist changes
    // nothing), all of them or none. 0 done (also for an empty list), -1
    // refused (login, lock, or no write right on 4016), -2 database error:
    // nothing was changed.
    virtual HRESULT AcknowledgeFailures(const QVector<int32_t> &failureIDs, int32_t &Value) = 0;

protected:
    virtual ~IruvoMarlun() = default;
};

extern "C" {
// Creates a new API object (every call makes its own; they share the
// library's database connection). The first call starts the library, so the
// host's Qt application object must exist by then. E_POINTER for a null
// argument, E_UNEXPECTED when the object could not be made.
typedef HRESULT (*marlun_CreateObject_t)(IruvoMarlun **Object);
// The error information of the last failing call on the calling thread:
// source ("marlun.ruvoMarlun") and message. S_OK and the texts when there is
// some (reading clears it), S_FALSE and empty texts when there is none.
typedef HRESULT (*marlun_GetErrorInfo_t)(QString *Source, QString *Description);
}
