#pragma once
// The API object: implements IruvoMarlun on the managers of the data model.
// It owns every manager it creates (in the order of its fields, freed in the
// reverse order, the SQL layer last), one forwarding event sink and the
// communication client. Every method body runs in one frame (Run): the thread
// check, the retval's start value, and any escaping exception turned into a
// failing HRESULT with error information; the object works on afterwards.

#include "marlun/api/IruvoMarlun.h"
#include "marlun/api/MarlunFrame.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>

class TLoginOperations;
class TMarlunAnzeigeeinstellungen;
class TMarlunBenutzer;
class TMarlunBerechtigungen;
class TMarlunDatenbank;
class TMarlunFarben;
class TMarlunKommunikation;
class TMarlunKonfigurationen;
class TMarlunLadezeit;
class TMarlunVentilatorIconInfos;
class TMarlunSchnittstellen;
class TMarlunComputer;
class TMarlunStacks;
class TMarlunBaudraten;
class TMarlunParitaet;
class TMarlunGeraetetypen;
class TMarlunGruppen;
class TMarlunVentilatoren;
class IFanCacheReader;
class ILogicalGroupCacheReader;
class TMarlunAttribute;
class TMarlunFCLFehler;
class TMarlunRegeln;
class TMarlunFehler;
class TMarlunFehlereinstellungen;
struct TFailureFilter;

// Passes every event on to the connected client sink, or drops it when none
// is connected. The object hands this one (never the client's pointer) to
// whatever raises events, so a client that disconnected is never called.
// The interface whose line a start-up failure of the communication process
// reports lost (code 304 with "<interface>/0", a converter's TCP end that
// failed); 0 for any other failure.
int32_t LostLineOfStartupFailure(int32_t ErrorCode, const QString &Message);

class TMarlunEventForwarder final : public IruvoMarlunEvents
{
public:
    IruvoMarlunEvents *Client() const { return FClient; }
    void SetClient(IruvoMarlunEvents *client) { FClient = client; }
    // The state of a bus interface as the communication process reports it
    // (its line lost: notification 6 with 304 and "<interface>/0", or an
    // interface that did not open; back: its init done without error),
    // before the client hears of it.
    std::function<void(int32_t interfaceID, bool lost)> OnLineState;

    HRESULT OnFCLQueryResultAvailable() override;
    HRESULT OnFanError() override;
    HRESULT OnSystemError() override;
    HRESULT OnStartupCompleted() override;
    HRESULT OnInterfaceInitDone(int32_t ComputerID, int32_t InterfaceID, int32_t ErrorCode) override;
    HRESULT OnServerStartupFailed(int32_t ComputerID, int32_t ErrorCode, const QString &Message) override;
    HRESULT OnMailError() override;
    HRESULT OnConnectionLost(int32_t ComputerID, int32_t ConnectionType) override;
    HRESULT OnConnectionReestablished(int32_t ComputerID, int32_t ConnectionType) override;
    HRESULT OnServerShutdown(int32_t ComputerID) override;
    HRESULT OnDeviceDiscoveryCompleted(int32_t Count) override;
    HRESULT OnBluetoothPairingFinished(int32_t Status) override;
    HRESULT OnConfigurationFinished(int32_t Status) override;
    HRESULT OnAdapterRenamingFinished(int32_t Status) override;
    HRESULT OnTemporaryConnectionCreated(int32_t InterfaceID, int32_t Status) override;
    HRESULT OnCloseConnectionTemporarily(int32_t InterfaceID) override;
    HRESULT OnAllServersInitialized() override;
    HRESULT OnUSBChanged(int32_t RelaisboxStatus) override;
    HRESULT OnFCLConnectionReady() override;
    HRESULT OnFailureLogStateChanged(int32_t State, int32_t Waiting, int32_t Dropped) override;

private:
    IruvoMarlunEvents *FClient = nullptr;
};

// Mail settings and remote settings (ruvoMarlunMail.cpp).
class TMarlunEMailEmpfaenger;
class TMarlunEMailSender;
class TMarlunEMailServer;
class TMarlunRemoteSettings;

// Time switch, IO settings and engine (ruvoMarlunIO.cpp).
class TMarlunZeitschaltuhr;
class TMarlunIOSettings;
class TIOManager;

class TruvoMarlun final : public IruvoMarlun
{
public:
    // Initialize: creates the managers and resets the state; the library
    // must have been started (MarlunLibraryStart).
    TruvoMarlun();
    // Destroy: ends a running communication, frees the managers.
    ~TruvoMarlun() override;

    TruvoMarlun(const TruvoMarlun &) = delete;
    TruvoMarlun &operator=(const TruvoMarlun &) = delete;

    HRESULT LoginUser(const QString &username, const QString &password, int32_t konfigurationID, int32_t &success) override;
    HRESULT LogoutUser(int32_t &Value) override;
    HRESULT Configuration(int32_t Index, ConfigurationEntry &Value) override;
    HRESULT InitDatabaseConnection(int32_t dbType, int32_t &success) override;
    HRESULT GetConfigurationCount(int32_t &Value) override;
    HRESULT GetZonesCount(int32_t &Value) override;
    HRESULT GetZone(int32_t Index, ZoneEntry &Value) override;
    HRESULT InsertZone(int32_t parentid, const QString &name, const QString &filename, int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value) override;
    HRESULT UpdateZone(int32_t zoneid, int32_t newparentid, const QString &newname, const QString &newfilename, int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value) override;
    HRESULT DeleteZone(int32_t zoneid, int32_t &Value) override;
    HRESULT GetFanCountForZone(int32_t zoneid, int32_t &Value) override;
    HRESULT GetFanFromZone(int32_t zoneid, int32_t Index, FanEntry &Value) override;
    HRESULT InsertFan(const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location, const QString &swversion, int32_t &Value) override;
    HRESULT UpdateFan(int32_t fanID, const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location, const QString &swversion, int32_t &Value) override;
    HRESULT DeleteFan(int32_t fanID, int32_t &Value) override;
    HRESULT InsertFanIntoZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value) override;
    HRESULT UpdateFanInZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value) override;
    HRESULT DeleteFanFromZone(int32_t fanID, int32_t zoneid, int32_t &Value) override;
    HRESULT InsertConfiguration(const QString &name, const QString &rootzone, const QString &floorplan, int32_t &Value) override;
    HRESULT UpdateConfiguration(int32_t configurationID, const QString &name, int32_t &Value) override;
    HRESULT DeleteConfiguration(int32_t configurationID, int32_t &Value) override;
    HRESULT InsertUser(int32_t configurationID, const QString &username, const QString &password, const QString &realname, int32_t usergroupid, int32_t MayClose, int32_t &Value) override;
    HRESULT UpdateUser(int32_t configurationID, int32_t userid, const QString &username, const QString &realname, int32_t lock, int32_t usergroupid, int32_t MayClose, int32_t &Value) override;
    HRESULT DeleteUser(int32_t configurationID, int32_t userid, int32_t &Value) override;
    HRESULT ChangePassword(int32_t configurationID, int32_t userid, const QString &oldpassword, const QString &newpassword, int32_t &Value) override;
    HRESULT GetUserAuthorisation(int32_t objectID, QString &Value) override;
    HRESULT GetDeviceTypeCount(int32_t &Value) override;
    HRESULT GetDeviceType(int32_t Index, DeviceTypeEntry &Value) override;
    HRESULT GetFanFirst(int32_t &Value) override;
    HRESULT GetFanNext(FanEntry &Value) override;
    HRESULT GetComputerCount(int32_t &Value) override;
    HRESULT GetComputer(int32_t Index, ComputerEntry &Value) override;
    HRESULT InsertComputer(const QString &ipadress, const QString &rechnerip, int32_t &Value) override;
    HRESULT UpdateComputer(int32_t computerid, const QString &ipadress, const QString &rechnerip, int32_t &Value) override;
    HRESULT DeleteComputer(int32_t computerid, int32_t &Value) override;
    HRESULT GetInterfaceCount(int32_t &Value) override;
    HRESULT GetInterface(int32_t Index, InterfaceEntry &Value) override;
    HRESULT InsertInterface(int32_t computerid, const QString &interfaceadress, int32_t stackID, int32_t interfacetype, const QString &interfacename, int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value) override;
    HRESULT UpdateInterface(int32_t interfaceID, int32_t computerid, const QString &interfaceadress, int32_t stackID, int32_t interfacetype, const QString &interfacename, int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value) override;
    HRESULT DeleteInterface(int32_t interfaceID, int32_t &Value) override;
    HRESULT GetInterfaceFromID(int32_t interfaceID, InterfaceEntry &Value) override;
    HRESULT GetStackCount(int32_t &Value) override;
    HRESULT GetStack(int32_t Index, StackEntry &Value) override;
    HRESULT GetStackFromID(int32_t stackID, StackEntry &Value) override;
    HRESULT GetFanInfoEntryCount(int32_t &Value) override;
    HRESULT GetFanInfoEntry(int32_t Index, FanInfoEntry &Value) override;
    HRESULT GetFanCount(int32_t &Value) override;
    HRESULT InsertFanIconInfo(int32_t fanID, int32_t typ, int32_t infoid1, int32_t infoid2, int32_t infoid3, int32_t &Value) override;
    HRESULT UpdateFanIconInfo(int32_t ID, int32_t typ, int32_t informationID1, int32_t informationID2, int32_t informationID3, int32_t &Value) override;
    HRESULT DeleteFanIconInfo(int32_t fanID, int32_t typ, int32_t &Value) override;
    HRESULT DeleteFanIconInfoAll(int32_t fanID, int32_t &Value) override;
    HRESULT ReadDisplaySettings(DisplaySettingsEntry &Value) override;
    HRESULT OpenFanIconInfo(int32_t &Value) override;
    HRESULT GetFanIconInfo(FanIconInfoEntry &Value) override;
    HRESULT WriteDisplaySettings(const DisplaySettingsEntry &settings, int32_t &Value) override;
    HRESULT LockServer(int32_t &result) override;
    HRESULT UnlockServer(const QString &password, int32_t &result) override;
    HRESULT GetUserGroupFirst(UserGroupEntry &Value) override;
    HRESULT GetUserGroupNext(UserGroupEntry &Value) override;
    HRESULT GetUserFirst(int32_t configurationID, UserEntry &Value) override;
    HRESULT GetUserNext(UserEntry &Value) override;
    HRESULT GetFanFromID(int32_t configurationID, int32_t fanID, FanEntry &Value) override;
    HRESULT DeleteAllFansAndZones(int32_t &Value) override;
    HRESULT GetFailureSettings(FailureSettingsEntry &Value) override;
    HRESULT ChangeFailureSettings(int32_t savefailures, int32_t failurekeeptime, int32_t printfailures, const QString &printername, int32_t emailfailures, int32_t userelaisbox, int32_t &returncode) override;
    HRESULT GetMailSender(MailSenderEntry &Value) override;
    HRESULT ChangeMailSender(const QString &company, const QString &email, const QString &phone, int32_t &returncode) override;
    HRESULT GetMailReceiverFirst(MailReceiverEntry &Value) override;
    HRESULT GetMailReceiverNext(MailReceiverEntry &Value) override;
    HRESULT InsertMailReceiver(int32_t receiverType, const QString &receiverAddress, int32_t &receiverID) override;
    HRESULT DeleteMailReceiver(int32_t receiverID, int32_t &Value) override;
    HRESULT GetMailServerFirst(MailServerEntry &Value) override;
    HRESULT GetMailServerNext(MailServerEntry &Value) override;
    HRESULT InsertMailServer(const QString &ServerName, int32_t ServerPort, const QString &ServerUser, const QString &ServerPassword, int32_t ConnectionType, const QString &Connection, const QString &ConnectionPassword, int32_t &Value) override;
    HRESULT DeleteAllMailServers(int32_t &Value) override;
    HRESULT GetCurrentUserInformation(UserEntry &Value) override;
    HRESULT GetFailureFirst(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter, FailureEntry &Value) override;
    HRESULT GetFailureNext(FailureEntry &Value) override;
    HRESULT AcknowledgeFailure(int32_t failureID, int32_t &Value) override;
    HRESULT AcknowledgeFailures(const QVector<int32_t> &failureIDs, int32_t &Value) override;
    HRESULT DefineReportEndOfListText(const QString &text) override;
    HRESULT DefineReportRecoveryTexts(const QString &recoveryreport, const QString &recoveries) override;
    HRESULT GetWaitingFailureRows(int32_t &Value) override;
    HRESULT GetColorFirst(ColorEntry &Value) override;
    HRESULT GetColorNext(ColorEntry &Value) override;
    HRESULT DeleteColors(int32_t &Value) override;
    HRESULT InsertColor(const QString &color, int32_t &Value) override;
    HRESULT InitCommunicationInterfaces(int32_t &result) override;
    HRESULT ShutdownCommunicationInterfaces() override;
    HRESULT GetLoadTime(int32_t &result) override;
    HRESULT SetLoadTime(int32_t loadtime) override;
    HRESULT SendFCLCommand(int32_t interfaceID, const QString &fcl) override;
    HRESULT GetNextFCLAnswer(QString &result) override;
    HRESULT SendTestMail(QString &Value) override;
    HRESULT SendFailureListAsMail(const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgefilter, QString &Value) override;
    HRESULT DefineReportLanguageTexts(const QString &testsubject, const QString &testtext, const QString &date, const QString &from, const QString &phone, const QString &company, const QString &Configuration, const QString &errorlist, const QString &errorlistsubject, const QString &failurereport, const QString &furthererrors, const QString &fan, const QString &failure, const QString &time) override;
    HRESULT DefineFailureText(int32_t ID, const QString &text) override;
    HRESULT SetFanInfoEntryText(int32_t Index, const QString &text) override;
    HRESULT CleanUpFailureLog() override;
    HRESULT GetFailureCount(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter, int32_t &Value) override;
    HRESULT GetAttributeDetailsFirst(int32_t DeviceID, int32_t Key, AttributEntry &Value) override;
    HRESULT GetAttributeDetailsNext(AttributEntry &Value) override;
    HRESULT GetAttributeFixEntryDetailsFirst(int32_t attributID, AttributFixEntry &Value) override;
    HRESULT GetAttributeFixEntryDetailsNext(AttributFixEntry &Value) override;
    HRESULT GetAttributeDisableEntryFirst(int32_t attributID, AttributDisableEntry &Value) override;
    HRESULT GetAttributeDisableEntryNext(AttributDisableEntry &Value) override;
    HRESULT SaveDisplayPosition(const DisplayPositionEntry &settings, int32_t &Value) override;
    HRESULT LoadDisplayPosition(DisplayPositionEntry &Value) override;
    HRESULT GetRuleEntryFirst(int32_t DeviceID, RuleEntry &Value) override;
    HRESULT GetRuleEntryNext(RuleEntry &Value) override;
    HRESULT DeleteFailureEntries(int32_t startID, int32_t endID, int32_t &Value) override;
    HRESULT PrepareCommunicationInterfaceShutdown() override;
    HRESULT GetFailureDefinitionFirst(FailureDefinitionEntry &Value) override;
    HRESULT GetFailureDefinitionNext(FailureDefinitionEntry &Value) override;
    HRESULT DisableConfigurationAssistantFlag(int32_t configurationID, int32_t &result) override;
    HRESULT StartDeviceDiscovery(int32_t devicetype) override;
    HRESULT GetFoundDeviceFirst(DeviceDiscoveryEntry &result) override;
    HRESULT GetFoundDeviceNext(DeviceDiscoveryEntry &result) override;
    HRESULT CreateBluetoothPairing(int32_t computerid, const QString &macaddress) override;
    HRESULT ConfigureDevice(int32_t computerid, int32_t devicetype, const QString &macadr, int32_t baud, int32_t databits, int32_t stopbits, int32_t parity) override;
    HRESULT GetBaudrateFirst(int32_t stackID, BaudrateEntry &Value) override;
    HRESULT GetBaudrateNext(BaudrateEntry &Value) override;
    HRESULT GetParityFirst(int32_t stackID, ParityEntry &Value) override;
    HRESULT GetParityNext(ParityEntry &Value) override;
    HRESULT GetDefaultBaudrate(int32_t stackID, BaudrateEntry &Value) override;
    HRESULT GetDefaultParity(int32_t stackID, ParityEntry &Value) override;
    HRESULT RenameBluetoothAdapter(int32_t computerid, const QString &macaddress, const QString &name) override;
    HRESULT TemporaryInitConnection(int32_t computerid, int32_t ConnectionType, const QString &address, int32_t stackID, int32_t baudrate, int32_t stopbits, int32_t parity, int32_t timeout, int32_t &interfaceID) override;
    HRESULT TemporaryChangeConnection(int32_t computerid, int32_t interfaceID, int32_t interfacetype, const QString &address, int32_t baudrate, int32_t stopbits, int32_t parity, int32_t stackID, int32_t timeout) override;
    HRESULT InsertFanFeatures(int32_t fanID, const QString &features, int32_t protocolID, int32_t &Value) override;
    HRESULT DeleteFanFeatures(int32_t fanID, int32_t &Value) override;
    HRESULT GetFanAttributGroupFirst(int32_t DeviceID, int32_t attributID, AttributGroupEntry &Value) override;
    HRESULT GetFanAttributGroupNext(AttributGroupEntry &Value) override;
    HRESULT GetAttributGroupFirst(AttributGroupDefinition &Value) override;
    HRESULT GetAttributGroupNext(AttributGroupDefinition &Value) override;
    HRESULT GetFanFeatures(int32_t fanID, FanFeatureEntry &Value) override;
    HRESULT DeleteAllInterfaces(int32_t &Value) override;
    HRESULT GetGlobalTimerSettings(GlobalTimerSettings &Value) override;
    HRESULT SetGlobalTimerSettings(int32_t active, int32_t interval, int32_t &Value) override;
    HRESULT DeleteTimeDefinition(int32_t ID, int32_t &Value) override;
    HRESULT InsertTimeDefinition(int32_t SetValueRate1, int32_t SetValueRate2, const QString &Times, int32_t &Value) override;
    HRESULT DeleteTimeDefinitionLink(int32_t ID, int32_t &Value) override;
    HRESULT InsertTimeDefinitionLink(int32_t EntryType, int32_t ID, int32_t TimeDefinitionID, int32_t &Value) override;
    HRESULT DeleteAllTimeDefinitionLinks(int32_t &Value) override;
    HRESULT GetTimeSettings(int32_t ID, TimerTimeDefinition &Value) override;
    HRESULT GetFirstFanTimerSettingsEntry(FanTimerEntry &Value) override;
    HRESULT GetNextFanTimerSettings(FanTimerEntry &Value) override;
    HRESULT IsRelaisboxAvailable(int32_t &Value) override;
    HRESULT OpenRelaisBox(int32_t &Value) override;
    HRESULT CloseRelaisBox(int32_t &Value) override;
    HRESULT SetRelais(int32_t SetMask, int32_t ClearMask, int32_t &Value) override;
    HRESULT GetRelais(int32_t &RelaisStatus, int32_t &Value) override;
    HRESULT GetIOSettings(int32_t IOID, IOFunctionEntry &Value) override;
    HRESULT SetIOSettings(int32_t IOID, int32_t active, int32_t Setvalue1, int32_t Setvalue2, int32_t OutputFunction, int32_t InputFunction, const QString &SwitchTimes, int32_t &Value) override;
    HRESULT AddIOSettingsLink(int32_t IOID, int32_t ID, int32_t EntryType, int32_t &Value) override;
    HRESULT DeleteIOSettingsLink(int32_t IOID, int32_t ID, int32_t &Value) override;
    HRESULT ActivateIOSettings() override;
    HRESULT GetIOSettingsLinkFirst(int32_t IOID, int32_t &Value) override;
    HRESULT GetIOSettingsLinkNext(int32_t &Value) override;
    HRESULT GetIOSettingsStatus(int32_t &Value) override;
    HRESULT GetIOSettingsTimerExists(int32_t &Value) override;
    HRESULT SetFakeDateForIOTimer(const QString &date) override;
    HRESULT SetFakeTimeForIOTimer(const QString &time) override;
    HRESULT StopFakeDateTime() override;
    HRESULT IsFanIOTimer(const QString &FanAddress, int32_t &Value) override;
    HRESULT GetRemoteSettings(RemoteSettings &Value) override;
    HRESULT ChangeRemoteSettings(int32_t OPC, int32_t OPCHTTPS, int32_t OPCPort, int32_t StatusWebsite, int32_t StatusHTTPS, int32_t StatusPort, int32_t RefreshInterval, int32_t &Value) override;
    HRESULT SetRemoteLogin(const QString &username, const QString &password, int32_t &Value) override;
    HRESULT RenewRemotePasswordHash(const QString &password, int32_t &Value) override;
    HRESULT GetProtocolSubfamily(int32_t Identification, ProtocolFamily &Value) override;
    HRESULT GetAttributeRange(int32_t DeviceID, const QString &FCLName, AttributeRange &Value) override;
    HRESULT DefineReportConnectionTexts(const QString &linedown, const QString &interfaceword, const QString &computerlost,
                                        const QString &computer) override;
    HRESULT CheckPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value) override;
    HRESULT SetAutoLoginPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value) override;
    HRESULT GetEncryptedAutoLognUserData(AutoLoginData &Value) override;
    HRESULT CloseDatabaseConnection() override;
    HRESULT ReplaceStructure(const StructureEntry &Structure, int32_t &FailedTag, int32_t &Value) override;

    HRESULT Advise(IruvoMarlunEvents *Sink) override;
    HRESULT Unadvise() override;
    HRESULT Release() override;

    // The frame of a method with a retval: the retval gets its start value,
    // then the body runs with it.
    template <class T, class Body>
    HRESULT Run(const char *method, T &retval, const std::type_identity_t<T> &start, Body &&body)
    {
        if (!OnOwnThread())
            return WrongThread(method);
        retval = start;
        try {
            body(retval);
            return S_OK;
        } catch (const EOleException &e) {
            return Failed(method, e.Code(), QString::fromStdString(e.what()));
        } catch (const std::exception &e) {
            return Failed(method, MarlunResult::Unexpected, QString::fromStdString(e.what()));
        } catch (...) {
            return Failed(method, MarlunResult::Unexpected, QStringLiteral("unbekannte Ausnahme"));
        }
    }
    // The frame of a method without a retval.
    template <class Body>
    HRESULT Run(const char *method, Body &&body)
    {
        int32_t none = 0;
        return Run(method, none, 0, [&](int32_t &) { body(); });
    }

    // The system-started gate of this object, mirrored into its SQL layer.
    void SetSystemStarted(bool started);

    // Hooks of families that come later: run when the database connection
    // is up (FCL error table), after a successful login (failure-log
    // clean-up), when a logout has passed its checks (the pending failure
    // report) and at logout (caches of zones, fans, device types and
    // interfaces). Empty until set.
    std::function<void()> OnDatabaseConnected;
    std::function<void()> AfterLogin;
    std::function<void()> BeforeLogout;
    std::function<void()> ClearCaches;
    // Sends the pending report of the failures logged since the last one
    // when the reaction ends (logout, release of the object, end of the
    // library), so that none of them misses its mail.
    void CloseFailureBatchAtEnd();

    TMarlunDatenbank &Database() { return *FDB; }
    TLoginOperations &LoginOperations() { return *FLogin; }
    // The installation structure, for the families that route, react and
    // switch on it; the IO engine borrows the two readers.
    TMarlunSchnittstellen &Interfaces() { return *FInterfaces; }
    TMarlunStacks &Stacks() { return *FStacks; }
    TMarlunVentilatoren &Fans() { return *FFans; }
    TMarlunGruppen &Zones() { return *FGroups; }
    IFanCacheReader &FanCacheReader();
    ILogicalGroupCacheReader &ZoneCacheReader();

    // FCL routing, communication control and the attribute metadata
    // (ruvoMarlunRouting.cpp, ruvoMarlunAttributes.cpp). The error-word
    // table is made anew at every connection step; readers that must follow
    // it hold a reference to this field.
    const std::unique_ptr<TMarlunFCLFehler> &FCLErrors() const { return FFCLErrors; }
    TMarlunKommunikation &Communication() { return *FCommunication; }
    // The failure reaction and the connection-error reporter that the
    // communication hands its failure answers and lost computers to; empty
    // until their family sets them.
    std::function<void(const QString &fcl)> OnFailureAnswer;
    std::function<void(const QString &address)> OnPCConnectionError;

    // Failure reaction and failure log (ruvoMarlunFailures.cpp). The
    // reaction runs for every status or time-out answer before event 201:
    // it logs, mails, prints and switches as the configuration's failure
    // settings say; it never lets an exception out.
    void ProcessFailureAnswer(const QString &fcl);
    // A row of code -3 for a control computer whose connection is lost.
    void LogPCConnectionError(const QString &PCIPAddress);
    // Reports a row that names no fan (a lost line or computer; saved is its
    // number, -1 when it waits) as a failure is reported.
    void ReportConnectionRow(int32_t saved);
    // A bus interface lost or back (OnLineState): its loss is logged once,
    // as the interface's row; while it lasts the time-outs of its fans are
    // no failures of theirs.
    void NoteLineState(int32_t interfaceID, bool lost);
    // The sink the communication reports to (the client's events pass it).
    TMarlunEventForwarder &EventSink() { return FEvents; }
    TMarlunFehler &FailureLog() { return *FFailures; }
    TMarlunFehlereinstellungen &FailureActions() { return *FFailureActions; }

    // The current local time of the failure reaction (mail interval, save
    // and report times) and of the failure-log clean-up; tests inject theirs.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // Outputs of the failure reaction that the IO services own; the object
    // wires them to its relay routine and IO engine, tests replace them.
    // FailureRelaySet: relay 1 of the relay box is set (no
    // further call then); SetFailureRelay: sets relay 1 (set mask 1, clear
    // mask 0; its result is not looked at); SignalFanError: tells a running
    // IO engine of a fan failure (interface:address).
    std::function<bool()> FailureRelaySet;
    std::function<void()> SetFailureRelay;
    std::function<void(const QString &FCLFanAddress)> SignalFanError;

    // Relay routine of the relay box (ruvoMarlunIO.cpp): sets and clears
    // relays with the box's answer (0 success); FErrorRelais1 follows relay 1
    // after every successful change. Called by SetRelais, the IO engine and
    // the failure reaction; no guard.
    int32_t SetRelaisMasks(uint8_t SetMask, uint8_t ClearMask);
    // The relay box's listener: reads the box's availability again, tells the
    // engine and fires 218.
    void OnUSBChanged(int32_t RelaisboxStatus);
    bool ErrorRelais1() const { return FErrorRelais1; }
    // The IO engine; null until the first ActivateIOSettings.
    TIOManager *IOManager() const { return FIOManager.get(); }
    TMarlunIOSettings &IOSettings() { return *FIOSettings; }

private:
    bool OnOwnThread() const { return std::this_thread::get_id() == FThread; }
    HRESULT WrongThread(const char *method);
    HRESULT Failed(const char *method, HRESULT code, const QString &message);
    // Closes the shared connection unless another object still uses it.
    bool CloseSharedConnection();
    // Installation structure: made after the load-time manager, freed before it.
    void CreateStructureManagers();
    void FreeStructureManagers();
    int32_t replaceStructure(const StructureEntry &Structure, int32_t &FailedTag);
    // Attribute metadata, rules and error words: made after the structure.
    void CreateMetadataManagers();
    void FreeMetadataManagers();
    // Failure log, settings and reaction (ruvoMarlunFailures.cpp): made
    // after the error-word table, whose field the log follows.
    void CreateFailureManagers();
    void FreeFailureManagers();
    void reactTo(const QString &fcl);
    // True when the failure words of the answer are those of the fan's
    // newest entry in the failure log (a failure that went on over a start).
    bool isLastLoggedState(const QString &fcl, const QString &fanAddress, int32_t interfaceID);
    // Reports the logged failures since the last report: mailed and printed
    // as the settings say.
    void closeFailureBatch(bool mailing, bool printing);
    bool MailIntervalElapsed();
    int32_t SaveError(const QDateTime &TimeStamp, int32_t FailureCode, const QString &FanAddress, int32_t FanInterface);
    void SendFailureMail(const QString &FanAddress, const QString &Failure, int32_t FanInterface = -1);
    void PrintFailureReport(const QString &FanAddress, const QString &Failure, bool Single, int32_t FanInterface = -1);
    // Automatic: the batched report of the reaction (queued, no result);
    // else the list on request (sent and waited for: the server's name).
    QString MailFailureList(const TFailureFilter &filter, bool Automatic);
    // Where the fan is, for the reports: the zones it is placed in and its
    // location text ("Halle B, Dach"); FanInterface -1: the first fan with
    // that address.
    QString GetFanLocation(const QString &FanAddress, int32_t ConfigurationID, int32_t FanInterface = -1);
    // The location of a log entry's fan through its interface address;
    // Fallback: the fan's location when the fan is not cached.
    QString EntryLocation(const FailureEntry &entry, bool Fallback);
    int32_t ReactionConfiguration() const;

    // FCL routing (ruvoMarlunRouting.cpp): RouteFCL sends a line to the
    // control computer of its interface and fan, or answers it here.
    void RouteFCL(int32_t interfaceID, const QString &fcl);
    void SendToComputer(int32_t computer, int32_t iface, int32_t device, const QString &fcl);
    void CancelEverywhere(const QString &fcl);
    void CancelInterface(const QString &fcl);
    void RouteToFan(int32_t interfaceID, const QString &fcl);
    void RouteToUncachedFan(int32_t computer, int32_t iface, const QString &address, const QString &fcl);
    void AnswerLocally(const QString &answer);
    void AnswerWrongInterface(const QString &fcl);
    bool CommunicationStarted() const;

    std::thread::id FThread;
    TMarlunEventForwarder FEvents;
    bool FSystemStarted = false;

    // Managers in the order of their creation.
    std::unique_ptr<TMarlunDatenbank> FDB;
    std::unique_ptr<TMarlunBerechtigungen> FPermissionMgr;
    std::unique_ptr<TMarlunBenutzer> FUserManager;
    std::unique_ptr<TMarlunKonfigurationen> FConfigurations;
    std::unique_ptr<TMarlunFarben> FColors;
    std::unique_ptr<TMarlunAnzeigeeinstellungen> FDisplaySettings;
    std::unique_ptr<TMarlunVentilatorIconInfos> FFanIconInfos;
    std::unique_ptr<TMarlunLadezeit> FLoadTime;
    // Installation structure (CreateStructureManagers); the baud-rate and
    // parity readers are made on first use.
    std::unique_ptr<TMarlunSchnittstellen> FInterfaces;
    std::unique_ptr<TMarlunComputer> FComputers;
    std::unique_ptr<TMarlunStacks> FStacks;
    std::unique_ptr<TMarlunGeraetetypen> FDeviceTypes;
    std::unique_ptr<TMarlunGruppen> FGroups;
    std::unique_ptr<TMarlunVentilatoren> FFans;
    std::unique_ptr<TMarlunBaudraten> FBaudrates;
    std::unique_ptr<TMarlunParitaet> FParities;
    std::unique_ptr<TMarlunAttribute> FAttributes;
    std::unique_ptr<TMarlunRegeln> FRules;
    std::unique_ptr<TMarlunFCLFehler> FFCLErrors;
    std::unique_ptr<TMarlunFehlereinstellungen> FFailureActions;
    std::unique_ptr<TMarlunFehler> FFailures;
    // State of the failure reaction, for the object's life.
    QDateTime FLastEMailTime; // last batched report; none yet: invalid
    int32_t FLastErrMailID = 0;
    int32_t FLastSavedError = 0;
    bool FErrorSaved = false;
    // A row was logged since the last batched report (a recovery or a
    // warning too, which open no batch but are reported with the next one).
    bool FRowsSinceReport = false;
    // The last state the reaction saw of each fan ("configuration|interface|
    // address"), kept over a restart of the communication, which forgets the
    // fan index and with it each fan's last value; forgotten at logout.
    QHash<QString, QString> FLastFanStates;
    // Interfaces lost, by configuration and interface id as FLastFanStates.
    QSet<QString> FLinesDown;
    bool FEMailFlag = false;
    std::unique_ptr<TLoginOperations> FLogin;
    std::unique_ptr<TMarlunKommunikation> FCommunication;
    std::unique_ptr<TMarlunEMailEmpfaenger> FEMailReceivers;
    std::unique_ptr<TMarlunEMailServer> FEMailServer;
    std::unique_ptr<TMarlunEMailSender> FEMailSender;
    std::unique_ptr<TMarlunRemoteSettings> FRemoteSettings;
    std::unique_ptr<TMarlunZeitschaltuhr> FSwitchTimer;
    std::unique_ptr<TMarlunIOSettings> FIOSettings;
    std::unique_ptr<TIOManager> FIOManager;
    bool FErrorRelais1 = false;
    // Attaches the listener to the relay box and fires 218 with its status.
    void AttachRelayBox();
};

// The objects of the process: the factory's new object (owned here until its
// Release), and the end of all of them when the library goes (objects are
// only freed when freeing is true; else they are let go with the process).
TruvoMarlun *CreateMarlunObject();
bool ReleaseMarlunObject(TruvoMarlun *object);
// Takes the object's listener off the relay box, if the box exists and the
// listener is the object's.
void DetachRelayBox(const TruvoMarlun *owner);
void ReleaseAllMarlunObjects(bool freeing);
// The pending failure reports of the objects whose user is still logged in,
// before the mail thread ends.
void CloseFailureBatchesOfAllObjects();
