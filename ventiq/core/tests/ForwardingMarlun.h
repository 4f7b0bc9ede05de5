/*
 * Puts a test between a caller and a working IruvoMarlun, so that one answer can be replaced while
 * the rest still comes from the real object. A call arrives through the interface, goes on to the
 * same method of Real with the arguments in the same order, and its HRESULT comes back unchanged.
 * Results travel through reference parameters, so the real object writes straight into the
 * caller's variables. Apart from the pointer there is no state here: no list position, no cached
 * value, no lock. Release is the one method that does more than forward, and it has to be the last
 * call.
 */
#pragma once
// An API object that forwards every call to a real one; a test overrides
// the one method whose failure it shows. Release releases the real object.

#include "marlun/api/IruvoMarlun.h"

// An override in a subclass is seen only by callers that hold the forwarder. When the real object
// calls one of its own methods, that call stays inside it and does not come back here. The
// override keyword makes the compiler reject a forwarder whose signature no longer matches the
// interface, and a pure virtual method added to the interface leaves this class abstract until it
// gets a forwarder here.
class TForwardingMarlun : public IruvoMarlun
{
public:
    // Stores the pointer as it is and makes no call on it. The pointer must not be null, because
    // the forwarders use it without a check, and the object behind it must live as long as calls
    // can arrive here.
    explicit TForwardingMarlun(IruvoMarlun *real) : Real(real) {}
    // Public, so that an override can pass some calls on and fail others, for example answer the
    // first call itself and return Real->GetZone(Index, Value) from the second on. There is no
    // destructor that releases it: a forwarder destroyed in another way than by Release leaves the
    // real object unreleased.
    IruvoMarlun *Real;

    // Two results come back separately: the HRESULT of the call and the number in success. An
    // override that shows a failure has to decide on both, because returning an HRESULT without
    // assigning success leaves the caller's variable at whatever it held before.
    HRESULT LoginUser(const QString &username, const QString &password, int32_t konfigurationID, int32_t &success) override { return Real->LoginUser(username, password, konfigurationID, success); }
    HRESULT LogoutUser(int32_t &Value) override { return Real->LogoutUser(Value); }
    HRESULT Configuration(int32_t Index, ConfigurationEntry &Value) override { return Real->Configuration(Index, Value); }
    HRESULT InitDatabaseConnection(int32_t dbType, int32_t &success) override { return Real->InitDatabaseConnection(dbType, success); }
    HRESULT GetConfigurationCount(int32_t &Value) override { return Real->GetConfigurationCount(Value); }
    // The count and the entries are fetched by independent calls. If an override reports 5 zones
    // where the real object has 3, the caller's requests for the two surplus indexes still reach
    // the real GetZone, so a test that changes the count usually has to override GetZone as well.
    HRESULT GetZonesCount(int32_t &Value) override { return Real->GetZonesCount(Value); }
    HRESULT GetZone(int32_t Index, ZoneEntry &Value) override { return Real->GetZone(Index, Value); }
    // The four corner values are plain int32_t in the order left, top, right, bottom, so a swap
    // would compile unnoticed. An area from (0, 0) to (800, 600) is passed as 0, 0, 800, 600.
    HRESULT InsertZone(int32_t parentid, const QString &name, const QString &filename, int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value) override { return Real->InsertZone(parentid, name, filename, upperleftx, upperlefty, lowerrightx, lowerrighty, Value); }
    HRESULT UpdateZone(int32_t zoneid, int32_t newparentid, const QString &newname, const QString &newfilename, int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value) override { return Real->UpdateZone(zoneid, newparentid, newname, newfilename, upperleftx, upperlefty, lowerrightx, lowerrighty, Value); }
    HRESULT DeleteZone(int32_t zoneid, int32_t &Value) override { return Real->DeleteZone(zoneid, Value); }
    HRESULT GetFanCountForZone(int32_t zoneid, int32_t &Value) override { return Real->GetFanCountForZone(zoneid, Value); }
    // The zone comes first here and the second number is an index. InsertFanIntoZone,
    // UpdateFanInZone and DeleteFanFromZone take the fan's ID first and the zone second. With fan
    // 10 and zone 2 those calls begin with 10, 2, while this one begins with 2 and then the index.
    HRESULT GetFanFromZone(int32_t zoneid, int32_t Index, FanEntry &Value) override { return Real->GetFanFromZone(zoneid, Index, Value); }
    HRESULT InsertFan(const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location, const QString &swversion, int32_t &Value) override { return Real->InsertFan(adress, modelID, hwinterfaceID, location, swversion, Value); }
    // The same list as InsertFan with the fan's ID put in front. Three of the numbers are int32_t,
    // with the address between the first and the second, so only modelID and hwinterfaceID stand
    // side by side and can be swapped without a compiler error.
    HRESULT UpdateFan(int32_t fanID, const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location, const QString &swversion, int32_t &Value) override { return Real->UpdateFan(fanID, adress, modelID, hwinterfaceID, location, swversion, Value); }
    HRESULT DeleteFan(int32_t fanID, int32_t &Value) override { return Real->DeleteFan(fanID, Value); }
    HRESULT InsertFanIntoZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value) override { return Real->InsertFanIntoZone(fanID, zoneid, posx, posy, Value); }
    HRESULT UpdateFanInZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value) override { return Real->UpdateFanInZone(fanID, zoneid, posx, posy, Value); }
    HRESULT DeleteFanFromZone(int32_t fanID, int32_t zoneid, int32_t &Value) override { return Real->DeleteFanFromZone(fanID, zoneid, Value); }
    HRESULT InsertConfiguration(const QString &name, const QString &rootzone, const QString &floorplan, int32_t &Value) override { return Real->InsertConfiguration(name, rootzone, floorplan, Value); }
    HRESULT UpdateConfiguration(int32_t configurationID, const QString &name, int32_t &Value) override { return Real->UpdateConfiguration(configurationID, name, Value); }
    HRESULT DeleteConfiguration(int32_t configurationID, int32_t &Value) override { return Real->DeleteConfiguration(configurationID, Value); }
    HRESULT InsertUser(int32_t configurationID, const QString &username, const QString &password, const QString &realname, int32_t usergroupid, int32_t MayClose, int32_t &Value) override { return Real->InsertUser(configurationID, username, password, realname, usergroupid, MayClose, Value); }
    // Not the list of InsertUser with an ID added: there is no password, and lock stands before
    // usergroupid. Passwords go through ChangePassword, CheckPassword and SetAutoLoginPassword, so
    // a test about a refused password has to override the one its caller uses.
    HRESULT UpdateUser(int32_t configurationID, int32_t userid, const QString &username, const QString &realname, int32_t lock, int32_t usergroupid, int32_t MayClose, int32_t &Value) override { return Real->UpdateUser(configurationID, userid, username, realname, lock, usergroupid, MayClose, Value); }
    HRESULT DeleteUser(int32_t configurationID, int32_t userid, int32_t &Value) override { return Real->DeleteUser(configurationID, userid, Value); }
    HRESULT ChangePassword(int32_t configurationID, int32_t userid, const QString &oldpassword, const QString &newpassword, int32_t &Value) override { return Real->ChangePassword(configurationID, userid, oldpassword, newpassword, Value); }
    HRESULT GetUserAuthorisation(int32_t objectID, QString &Value) override { return Real->GetUserAuthorisation(objectID, Value); }
    HRESULT GetDeviceTypeCount(int32_t &Value) override { return Real->GetDeviceTypeCount(Value); }
    HRESULT GetDeviceType(int32_t Index, DeviceTypeEntry &Value) override { return Real->GetDeviceType(Index, Value); }
    // Delivers a number and no FanEntry; the entries come from GetFanNext. GetUserFirst and
    // GetMailReceiverFirst work differently and fill an entry themselves, so an override of this
    // method has no first fan to supply.
    HRESULT GetFanFirst(int32_t &Value) override { return Real->GetFanFirst(Value); }
    HRESULT GetFanNext(FanEntry &Value) override { return Real->GetFanNext(Value); }
    HRESULT GetComputerCount(int32_t &Value) override { return Real->GetComputerCount(Value); }
    HRESULT GetComputer(int32_t Index, ComputerEntry &Value) override { return Real->GetComputer(Index, Value); }
    HRESULT InsertComputer(const QString &ipadress, const QString &rechnerip, int32_t &Value) override { return Real->InsertComputer(ipadress, rechnerip, Value); }
    HRESULT UpdateComputer(int32_t computerid, const QString &ipadress, const QString &rechnerip, int32_t &Value) override { return Real->UpdateComputer(computerid, ipadress, rechnerip, Value); }
    HRESULT DeleteComputer(int32_t computerid, int32_t &Value) override { return Real->DeleteComputer(computerid, Value); }
    HRESULT GetInterfaceCount(int32_t &Value) override { return Real->GetInterfaceCount(Value); }
    // Takes an index, while GetInterfaceFromID takes an ID. Both are int32_t, so the compiler
    // cannot tell them apart, and an override of one leaves the other answering from the real
    // object. GetStack and GetStackFromID form the same kind of pair.
    HRESULT GetInterface(int32_t Index, InterfaceEntry &Value) override { return Real->GetInterface(Index, Value); }
    // The line parameters stand in the order baudrateID, parityID, stopbits, timeout. The
    // temporary connection calls further down put the stop bits before the parity, so an argument
    // list copied from here to there would compile with the two exchanged.
    HRESULT InsertInterface(int32_t computerid, const QString &interfaceadress, int32_t stackID, int32_t interfacetype, const QString &interfacename, int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value) override { return Real->InsertInterface(computerid, interfaceadress, stackID, interfacetype, interfacename, baudrateID, parityID, stopbits, timeout, Value); }
    HRESULT UpdateInterface(int32_t interfaceID, int32_t computerid, const QString &interfaceadress, int32_t stackID, int32_t interfacetype, const QString &interfacename, int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value) override { return Real->UpdateInterface(interfaceID, computerid, interfaceadress, stackID, interfacetype, interfacename, baudrateID, parityID, stopbits, timeout, Value); }
    HRESULT DeleteInterface(int32_t interfaceID, int32_t &Value) override { return Real->DeleteInterface(interfaceID, Value); }
    HRESULT GetInterfaceFromID(int32_t interfaceID, InterfaceEntry &Value) override { return Real->GetInterfaceFromID(interfaceID, Value); }
    HRESULT GetStackCount(int32_t &Value) override { return Real->GetStackCount(Value); }
    HRESULT GetStack(int32_t Index, StackEntry &Value) override { return Real->GetStack(Index, Value); }
    HRESULT GetStackFromID(int32_t stackID, StackEntry &Value) override { return Real->GetStackFromID(stackID, Value); }
    HRESULT GetFanInfoEntryCount(int32_t &Value) override { return Real->GetFanInfoEntryCount(Value); }
    HRESULT GetFanInfoEntry(int32_t Index, FanInfoEntry &Value) override { return Real->GetFanInfoEntry(Index, Value); }
    HRESULT GetFanCount(int32_t &Value) override { return Real->GetFanCount(Value); }
    HRESULT InsertFanIconInfo(int32_t fanID, int32_t typ, int32_t infoid1, int32_t infoid2, int32_t infoid3, int32_t &Value) override { return Real->InsertFanIconInfo(fanID, typ, infoid1, infoid2, infoid3, Value); }
    // The first number is called ID here, whereas InsertFanIconInfo and the two delete calls begin
    // with fanID. An override that records calls should not compare the first arguments of these
    // methods as if they were one key.
    HRESULT UpdateFanIconInfo(int32_t ID, int32_t typ, int32_t informationID1, int32_t informationID2, int32_t informationID3, int32_t &Value) override { return Real->UpdateFanIconInfo(ID, typ, informationID1, informationID2, informationID3, Value); }
    HRESULT DeleteFanIconInfo(int32_t fanID, int32_t typ, int32_t &Value) override { return Real->DeleteFanIconInfo(fanID, typ, Value); }
    HRESULT DeleteFanIconInfoAll(int32_t fanID, int32_t &Value) override { return Real->DeleteFanIconInfoAll(fanID, Value); }
    HRESULT ReadDisplaySettings(DisplaySettingsEntry &Value) override { return Real->ReadDisplaySettings(Value); }
    HRESULT OpenFanIconInfo(int32_t &Value) override { return Real->OpenFanIconInfo(Value); }
    HRESULT GetFanIconInfo(FanIconInfoEntry &Value) override { return Real->GetFanIconInfo(Value); }
    HRESULT WriteDisplaySettings(const DisplaySettingsEntry &settings, int32_t &Value) override { return Real->WriteDisplaySettings(settings, Value); }
    HRESULT LockServer(int32_t &result) override { return Real->LockServer(result); }
    HRESULT UnlockServer(const QString &password, int32_t &result) override { return Real->UnlockServer(password, result); }
    HRESULT GetUserGroupFirst(UserGroupEntry &Value) override { return Real->GetUserGroupFirst(Value); }
    HRESULT GetUserGroupNext(UserGroupEntry &Value) override { return Real->GetUserGroupNext(Value); }
    // The configuration is named only in this call; GetUserNext has no parameter that says which
    // list it continues. An override that answers here without forwarding must answer GetUserNext
    // too, otherwise the caller's next step goes to a real object that never saw the start of the
    // walk.
    HRESULT GetUserFirst(int32_t configurationID, UserEntry &Value) override { return Real->GetUserFirst(configurationID, Value); }
    HRESULT GetUserNext(UserEntry &Value) override { return Real->GetUserNext(Value); }
    HRESULT GetFanFromID(int32_t configurationID, int32_t fanID, FanEntry &Value) override { return Real->GetFanFromID(configurationID, fanID, Value); }
    HRESULT DeleteAllFansAndZones(int32_t &Value) override { return Real->DeleteAllFansAndZones(Value); }
    HRESULT GetFailureSettings(FailureSettingsEntry &Value) override { return Real->GetFailureSettings(Value); }
    HRESULT ChangeFailureSettings(int32_t savefailures, int32_t failurekeeptime, int32_t printfailures, const QString &printername, int32_t emailfailures, int32_t userelaisbox, int32_t &returncode) override { return Real->ChangeFailureSettings(savefailures, failurekeeptime, printfailures, printername, emailfailures, userelaisbox, returncode); }
    HRESULT GetMailSender(MailSenderEntry &Value) override { return Real->GetMailSender(Value); }
    HRESULT ChangeMailSender(const QString &company, const QString &email, const QString &phone, int32_t &returncode) override { return Real->ChangeMailSender(company, email, phone, returncode); }
    HRESULT GetMailReceiverFirst(MailReceiverEntry &Value) override { return Real->GetMailReceiverFirst(Value); }
    HRESULT GetMailReceiverNext(MailReceiverEntry &Value) override { return Real->GetMailReceiverNext(Value); }
    HRESULT InsertMailReceiver(int32_t receiverType, const QString &receiverAddress, int32_t &receiverID) override { return Real->InsertMailReceiver(receiverType, receiverAddress, receiverID); }
    HRESULT DeleteMailReceiver(int32_t receiverID, int32_t &Value) override { return Real->DeleteMailReceiver(receiverID, Value); }
    HRESULT GetMailServerFirst(MailServerEntry &Value) override { return Real->GetMailServerFirst(Value); }
    HRESULT GetMailServerNext(MailServerEntry &Value) override { return Real->GetMailServerNext(Value); }
    HRESULT InsertMailServer(const QString &ServerName, int32_t ServerPort, const QString &ServerUser, const QString &ServerPassword, int32_t ConnectionType, const QString &Connection, const QString &ConnectionPassword, int32_t &Value) override { return Real->InsertMailServer(ServerName, ServerPort, ServerUser, ServerPassword, ConnectionType, Connection, ConnectionPassword, Value); }
    HRESULT DeleteAllMailServers(int32_t &Value) override { return Real->DeleteAllMailServers(Value); }
    HRESULT GetCurrentUserInformation(UserEntry &Value) override { return Real->GetCurrentUserInformation(Value); }
    // Most filter values are followed by a separate int32_t filter argument of their own, for
    // example idfrom by idfromfilter, and acknowledgedfilter stands alone without a value.
    // GetFailureCount takes the same filters in the same order, so a test that changes the rows
    // given here may need to change the count to match.
    HRESULT GetFailureFirst(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter, FailureEntry &Value) override { return Real->GetFailureFirst(idfrom, idfromfilter, datefrom, datefromfilter, dateuntil, dateuntilfilter, interfaces, interfacesfilter, fans, fansfilter, failures, failuresfilter, acknowledgedfilter, Value); }
    HRESULT GetFailureNext(FailureEntry &Value) override { return Real->GetFailureNext(Value); }
    HRESULT AcknowledgeFailure(int32_t failureID, int32_t &Value) override { return Real->AcknowledgeFailure(failureID, Value); }
    // A separate call beside AcknowledgeFailure, not a loop over it: the whole list goes to the
    // real object in one step. An override of the single call therefore does not see the failures
    // acknowledged through this one, and the other way round.
    HRESULT AcknowledgeFailures(const QVector<int32_t> &failureIDs, int32_t &Value) override { return Real->AcknowledgeFailures(failureIDs, Value); }
    HRESULT DefineReportEndOfListText(const QString &text) override { return Real->DefineReportEndOfListText(text); }
    HRESULT DefineReportRecoveryTexts(const QString &recoveryreport, const QString &recoveries) override
    {
        return Real->DefineReportRecoveryTexts(recoveryreport, recoveries);
    }
    HRESULT GetWaitingFailureRows(int32_t &Value) override { return Real->GetWaitingFailureRows(Value); }
    HRESULT RenewRemotePasswordHash(const QString &password, int32_t &Value) override { return Real->RenewRemotePasswordHash(password, Value); }
    HRESULT GetColorFirst(ColorEntry &Value) override { return Real->GetColorFirst(Value); }
    HRESULT GetColorNext(ColorEntry &Value) override { return Real->GetColorNext(Value); }
    HRESULT DeleteColors(int32_t &Value) override { return Real->DeleteColors(Value); }
    HRESULT InsertColor(const QString &color, int32_t &Value) override { return Real->InsertColor(color, Value); }
    HRESULT InitCommunicationInterfaces(int32_t &result) override { return Real->InitCommunicationInterfaces(result); }
    HRESULT ShutdownCommunicationInterfaces() override { return Real->ShutdownCommunicationInterfaces(); }
    HRESULT GetLoadTime(int32_t &result) override { return Real->GetLoadTime(result); }
    HRESULT SetLoadTime(int32_t loadtime) override { return Real->SetLoadTime(loadtime); }
    // Sending and answering are two calls. The HRESULT here belongs to the sending, while answer
    // texts are fetched with GetNextFCLAnswer. An override that keeps a command back means the
    // real object never receives it, yet GetNextFCLAnswer still asks that object and can return
    // what it has from other commands.
    HRESULT SendFCLCommand(int32_t interfaceID, const QString &fcl) override { return Real->SendFCLCommand(interfaceID, fcl); }
    HRESULT GetNextFCLAnswer(QString &result) override { return Real->GetNextFCLAnswer(result); }
    HRESULT SendTestMail(QString &Value) override { return Real->SendTestMail(Value); }
    // Takes the filters of GetFailureFirst without the leading idfrom and idfromfilter, so the
    // list starts at datefrom. The result is a QString and not a number, as with SendTestMail; an
    // override has to set a text if its caller shows one.
    HRESULT SendFailureListAsMail(const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgefilter, QString &Value) override { return Real->SendFailureListAsMail(datefrom, datefromfilter, dateuntil, dateuntilfilter, interfaces, interfacesfilter, fans, fansfilter, failures, failuresfilter, acknowledgefilter, Value); }
    // Fourteen strings in a row, which the compiler cannot tell apart, so the order is the only
    // thing that keeps each text in its place. Inside this body the parameter Configuration hides
    // the method of the same name; that does no harm, since the call names
    // DefineReportLanguageTexts through Real.
    HRESULT DefineReportLanguageTexts(const QString &testsubject, const QString &testtext, const QString &date, const QString &from, const QString &phone, const QString &company, const QString &Configuration, const QString &errorlist, const QString &errorlistsubject, const QString &failurereport, const QString &furthererrors, const QString &fan, const QString &failure, const QString &time) override { return Real->DefineReportLanguageTexts(testsubject, testtext, date, from, phone, company, Configuration, errorlist, errorlistsubject, failurereport, furthererrors, fan, failure, time); }
    HRESULT DefineFailureText(int32_t ID, const QString &text) override { return Real->DefineFailureText(ID, text); }
    HRESULT SetFanInfoEntryText(int32_t Index, const QString &text) override { return Real->SetFanInfoEntryText(Index, text); }
    HRESULT CleanUpFailureLog() override { return Real->CleanUpFailureLog(); }
    HRESULT GetFailureCount(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter, int32_t &Value) override { return Real->GetFailureCount(idfrom, idfromfilter, datefrom, datefromfilter, dateuntil, dateuntilfilter, interfaces, interfacesfilter, fans, fansfilter, failures, failuresfilter, acknowledgedfilter, Value); }
    // The device and the key are given only here, and GetAttributeDetailsNext continues without
    // them. The fixed entries and the disable entries each have a First and Next pair of their own
    // that starts from an attributID, so replacing one walk takes two overrides and leaves the
    // other walks real.
    HRESULT GetAttributeDetailsFirst(int32_t DeviceID, int32_t Key, AttributEntry &Value) override { return Real->GetAttributeDetailsFirst(DeviceID, Key, Value); }
    HRESULT GetAttributeDetailsNext(AttributEntry &Value) override { return Real->GetAttributeDetailsNext(Value); }
    HRESULT GetAttributeFixEntryDetailsFirst(int32_t attributID, AttributFixEntry &Value) override { return Real->GetAttributeFixEntryDetailsFirst(attributID, Value); }
    HRESULT GetAttributeFixEntryDetailsNext(AttributFixEntry &Value) override { return Real->GetAttributeFixEntryDetailsNext(Value); }
    HRESULT GetAttributeDisableEntryFirst(int32_t attributID, AttributDisableEntry &Value) override { return Real->GetAttributeDisableEntryFirst(attributID, Value); }
    HRESULT GetAttributeDisableEntryNext(AttributDisableEntry &Value) override { return Real->GetAttributeDisableEntryNext(Value); }
    HRESULT SaveDisplayPosition(const DisplayPositionEntry &settings, int32_t &Value) override { return Real->SaveDisplayPosition(settings, Value); }
    HRESULT LoadDisplayPosition(DisplayPositionEntry &Value) override { return Real->LoadDisplayPosition(Value); }
    HRESULT GetRuleEntryFirst(int32_t DeviceID, RuleEntry &Value) override { return Real->GetRuleEntryFirst(DeviceID, Value); }
    HRESULT GetRuleEntryNext(RuleEntry &Value) override { return Real->GetRuleEntryNext(Value); }
    HRESULT DeleteFailureEntries(int32_t startID, int32_t endID, int32_t &Value) override { return Real->DeleteFailureEntries(startID, endID, Value); }
    HRESULT PrepareCommunicationInterfaceShutdown() override { return Real->PrepareCommunicationInterfaceShutdown(); }
    HRESULT GetFailureDefinitionFirst(FailureDefinitionEntry &Value) override { return Real->GetFailureDefinitionFirst(Value); }
    HRESULT GetFailureDefinitionNext(FailureDefinitionEntry &Value) override { return Real->GetFailureDefinitionNext(Value); }
    HRESULT DisableConfigurationAssistantFlag(int32_t configurationID, int32_t &result) override { return Real->DisableConfigurationAssistantFlag(configurationID, result); }
    // Returns only an HRESULT; the devices are collected through GetFoundDeviceFirst and
    // GetFoundDeviceNext. A test can therefore let the start succeed and fail the collecting, or
    // fail the start alone, in which case a caller that goes on regardless still reaches the real
    // object's results.
    HRESULT StartDeviceDiscovery(int32_t devicetype) override { return Real->StartDeviceDiscovery(devicetype); }
    HRESULT GetFoundDeviceFirst(DeviceDiscoveryEntry &result) override { return Real->GetFoundDeviceFirst(result); }
    HRESULT GetFoundDeviceNext(DeviceDiscoveryEntry &result) override { return Real->GetFoundDeviceNext(result); }
    HRESULT CreateBluetoothPairing(int32_t computerid, const QString &macaddress) override { return Real->CreateBluetoothPairing(computerid, macaddress); }
    // The order is baud, databits, stopbits, parity, with four neighbouring int32_t values. For
    // 9600 baud, 8 data bits and 1 stop bit the list reads 9600, 8, 1 and then the parity value.
    HRESULT ConfigureDevice(int32_t computerid, int32_t devicetype, const QString &macadr, int32_t baud, int32_t databits, int32_t stopbits, int32_t parity) override { return Real->ConfigureDevice(computerid, devicetype, macadr, baud, databits, stopbits, parity); }
    HRESULT GetBaudrateFirst(int32_t stackID, BaudrateEntry &Value) override { return Real->GetBaudrateFirst(stackID, Value); }
    HRESULT GetBaudrateNext(BaudrateEntry &Value) override { return Real->GetBaudrateNext(Value); }
    HRESULT GetParityFirst(int32_t stackID, ParityEntry &Value) override { return Real->GetParityFirst(stackID, Value); }
    HRESULT GetParityNext(ParityEntry &Value) override { return Real->GetParityNext(Value); }
    HRESULT GetDefaultBaudrate(int32_t stackID, BaudrateEntry &Value) override { return Real->GetDefaultBaudrate(stackID, Value); }
    HRESULT GetDefaultParity(int32_t stackID, ParityEntry &Value) override { return Real->GetDefaultParity(stackID, Value); }
    HRESULT RenameBluetoothAdapter(int32_t computerid, const QString &macaddress, const QString &name) override { return Real->RenameBluetoothAdapter(computerid, macaddress, name); }
    // The new connection's ID comes back in interfaceID, the last parameter, and
    // TemporaryChangeConnection takes an interfaceID as its second argument. An override that
    // reports success without setting it would leave the caller to go on with an ID that no call
    // has filled.
    HRESULT TemporaryInitConnection(int32_t computerid, int32_t ConnectionType, const QString &address, int32_t stackID, int32_t baudrate, int32_t stopbits, int32_t parity, int32_t timeout, int32_t &interfaceID) override { return Real->TemporaryInitConnection(computerid, ConnectionType, address, stackID, baudrate, stopbits, parity, timeout, interfaceID); }
    // Not the argument order of TemporaryInitConnection: there stackID stands before the baud
    // rate, here it comes after the parity. As these are all int32_t, a list copied from one call
    // to the other compiles and hands over the stack as the baud rate.
    HRESULT TemporaryChangeConnection(int32_t computerid, int32_t interfaceID, int32_t interfacetype, const QString &address, int32_t baudrate, int32_t stopbits, int32_t parity, int32_t stackID, int32_t timeout) override { return Real->TemporaryChangeConnection(computerid, interfaceID, interfacetype, address, baudrate, stopbits, parity, stackID, timeout); }
    HRESULT InsertFanFeatures(int32_t fanID, const QString &features, int32_t protocolID, int32_t &Value) override { return Real->InsertFanFeatures(fanID, features, protocolID, Value); }
    HRESULT DeleteFanFeatures(int32_t fanID, int32_t &Value) override { return Real->DeleteFanFeatures(fanID, Value); }
    HRESULT GetFanAttributGroupFirst(int32_t DeviceID, int32_t attributID, AttributGroupEntry &Value) override { return Real->GetFanAttributGroupFirst(DeviceID, attributID, Value); }
    HRESULT GetFanAttributGroupNext(AttributGroupEntry &Value) override { return Real->GetFanAttributGroupNext(Value); }
    HRESULT GetAttributGroupFirst(AttributGroupDefinition &Value) override { return Real->GetAttributGroupFirst(Value); }
    HRESULT GetAttributGroupNext(AttributGroupDefinition &Value) override { return Real->GetAttributGroupNext(Value); }
    // The caller's entry is filled by the real object. FanReturnStackTest.cpp shows the usual use:
    // it checks for S_OK first and only then reads protocolID, which is 9 after the simulated fan
    // came back with that identification. An override that returns an error may therefore leave
    // the entry alone.
    HRESULT GetFanFeatures(int32_t fanID, FanFeatureEntry &Value) override { return Real->GetFanFeatures(fanID, Value); }
    HRESULT DeleteAllInterfaces(int32_t &Value) override { return Real->DeleteAllInterfaces(Value); }
    HRESULT GetGlobalTimerSettings(GlobalTimerSettings &Value) override { return Real->GetGlobalTimerSettings(Value); }
    HRESULT SetGlobalTimerSettings(int32_t active, int32_t interval, int32_t &Value) override { return Real->SetGlobalTimerSettings(active, interval, Value); }
    HRESULT DeleteTimeDefinition(int32_t ID, int32_t &Value) override { return Real->DeleteTimeDefinition(ID, Value); }
    HRESULT InsertTimeDefinition(int32_t SetValueRate1, int32_t SetValueRate2, const QString &Times, int32_t &Value) override { return Real->InsertTimeDefinition(SetValueRate1, SetValueRate2, Times, Value); }
    HRESULT DeleteTimeDefinitionLink(int32_t ID, int32_t &Value) override { return Real->DeleteTimeDefinitionLink(ID, Value); }
    // EntryType comes first and ID second. AddIOSettingsLink has them the other way round, with
    // IOID in front and EntryType behind ID, so the two link calls cannot share an argument list.
    HRESULT InsertTimeDefinitionLink(int32_t EntryType, int32_t ID, int32_t TimeDefinitionID, int32_t &Value) override { return Real->InsertTimeDefinitionLink(EntryType, ID, TimeDefinitionID, Value); }
    HRESULT DeleteAllTimeDefinitionLinks(int32_t &Value) override { return Real->DeleteAllTimeDefinitionLinks(Value); }
    HRESULT GetTimeSettings(int32_t ID, TimerTimeDefinition &Value) override { return Real->GetTimeSettings(ID, Value); }
    HRESULT GetFirstFanTimerSettingsEntry(FanTimerEntry &Value) override { return Real->GetFirstFanTimerSettingsEntry(Value); }
    HRESULT GetNextFanTimerSettings(FanTimerEntry &Value) override { return Real->GetNextFanTimerSettings(Value); }
    HRESULT IsRelaisboxAvailable(int32_t &Value) override { return Real->IsRelaisboxAvailable(Value); }
    HRESULT OpenRelaisBox(int32_t &Value) override { return Real->OpenRelaisBox(Value); }
    HRESULT CloseRelaisBox(int32_t &Value) override { return Real->CloseRelaisBox(Value); }
    // Both masks are int32_t and stand side by side, so exchanging them compiles. The call reaches
    // the real object and whatever it drives; a test that must not switch anything has to override
    // this method without forwarding.
    HRESULT SetRelais(int32_t SetMask, int32_t ClearMask, int32_t &Value) override { return Real->SetRelais(SetMask, ClearMask, Value); }
    // Two numbers come back, the relay status first and Value second, besides the HRESULT. An
    // override has to fill both in this order, or the caller reads an old status next to a new
    // result.
    HRESULT GetRelais(int32_t &RelaisStatus, int32_t &Value) override { return Real->GetRelais(RelaisStatus, Value); }
    HRESULT GetIOSettings(int32_t IOID, IOFunctionEntry &Value) override { return Real->GetIOSettings(IOID, Value); }
    HRESULT SetIOSettings(int32_t IOID, int32_t active, int32_t Setvalue1, int32_t Setvalue2, int32_t OutputFunction, int32_t InputFunction, const QString &SwitchTimes, int32_t &Value) override { return Real->SetIOSettings(IOID, active, Setvalue1, Setvalue2, OutputFunction, InputFunction, SwitchTimes, Value); }
    HRESULT AddIOSettingsLink(int32_t IOID, int32_t ID, int32_t EntryType, int32_t &Value) override { return Real->AddIOSettingsLink(IOID, ID, EntryType, Value); }
    HRESULT DeleteIOSettingsLink(int32_t IOID, int32_t ID, int32_t &Value) override { return Real->DeleteIOSettingsLink(IOID, ID, Value); }
    HRESULT ActivateIOSettings() override { return Real->ActivateIOSettings(); }
    // Each step of this walk yields a bare int32_t and not an entry structure. The IOID is given
    // only at the start, so an override that supplies its own links has to cover
    // GetIOSettingsLinkNext as well.
    HRESULT GetIOSettingsLinkFirst(int32_t IOID, int32_t &Value) override { return Real->GetIOSettingsLinkFirst(IOID, Value); }
    HRESULT GetIOSettingsLinkNext(int32_t &Value) override { return Real->GetIOSettingsLinkNext(Value); }
    HRESULT GetIOSettingsStatus(int32_t &Value) override { return Real->GetIOSettingsStatus(Value); }
    HRESULT GetIOSettingsTimerExists(int32_t &Value) override { return Real->GetIOSettingsTimerExists(Value); }
    // Changes the real object, not the forwarder, so the faked date also holds for others that use
    // the same real object and outlasts the forwarder if that object does. Date and time are set
    // by separate calls and ended together by StopFakeDateTime; an override that does not forward
    // that call leaves the real object uninformed.
    HRESULT SetFakeDateForIOTimer(const QString &date) override { return Real->SetFakeDateForIOTimer(date); }
    HRESULT SetFakeTimeForIOTimer(const QString &time) override { return Real->SetFakeTimeForIOTimer(time); }
    HRESULT StopFakeDateTime() override { return Real->StopFakeDateTime(); }
    HRESULT IsFanIOTimer(const QString &FanAddress, int32_t &Value) override { return Real->IsFanIOTimer(FanAddress, Value); }
    HRESULT GetRemoteSettings(RemoteSettings &Value) override { return Real->GetRemoteSettings(Value); }
    // Seven int32_t settings in a row: the three of OPC, the three of the status website, then the
    // refresh interval. In both groups the HTTPS value stands before the port, so a swap there
    // would pass a port number as the HTTPS setting.
    HRESULT ChangeRemoteSettings(int32_t OPC, int32_t OPCHTTPS, int32_t OPCPort, int32_t StatusWebsite, int32_t StatusHTTPS, int32_t StatusPort, int32_t RefreshInterval, int32_t &Value) override { return Real->ChangeRemoteSettings(OPC, OPCHTTPS, OPCPort, StatusWebsite, StatusHTTPS, StatusPort, RefreshInterval, Value); }
    HRESULT SetRemoteLogin(const QString &username, const QString &password, int32_t &Value) override { return Real->SetRemoteLogin(username, password, Value); }
    HRESULT GetProtocolSubfamily(int32_t Identification, ProtocolFamily &Value) override { return Real->GetProtocolSubfamily(Identification, Value); }
    HRESULT GetAttributeRange(int32_t DeviceID, const QString &FCLName, AttributeRange &Value) override { return Real->GetAttributeRange(DeviceID, FCLName, Value); }
    HRESULT DefineReportConnectionTexts(const QString &linedown, const QString &interfaceword, const QString &computerlost, const QString &computer) override
    {
        return Real->DefineReportConnectionTexts(linedown, interfaceword, computerlost, computer);
    }
    HRESULT CheckPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value) override { return Real->CheckPassword(configurationID, userid, password, Value); }
    HRESULT SetAutoLoginPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value) override { return Real->SetAutoLoginPassword(configurationID, userid, password, Value); }
    // The spelling of the name is that of the interface. Correcting it here alone would not
    // compile, because override requires a method of exactly this name in IruvoMarlun.
    HRESULT GetEncryptedAutoLognUserData(AutoLoginData &Value) override { return Real->GetEncryptedAutoLognUserData(Value); }
    HRESULT CloseDatabaseConnection() override { return Real->CloseDatabaseConnection(); }
    // Hands over the whole structure in one call and has two number results, FailedTag and Value.
    // An override that shows a failed replacement should set both, so that the caller does not
    // evaluate a FailedTag left from before.
    HRESULT ReplaceStructure(const StructureEntry &Structure, int32_t &FailedTag, int32_t &Value) override { return Real->ReplaceStructure(Structure, FailedTag, Value); }
    // The caller's sink goes to the real object directly, so events do not pass through the
    // forwarder and no override here can hold them back or change them. A test that wants to do so
    // has to override Advise and hand Real a sink of its own that passes events on.
    HRESULT Advise(IruvoMarlunEvents *Sink) override { return Real->Advise(Sink); }
    HRESULT Unadvise() override { return Real->Unadvise(); }
    // The result is kept in a local variable because no member may be touched once the object has
    // deleted itself. The forwarder must therefore have been created with new, and it counts no
    // references: the first Release ends it, whatever number the real object returns. A second
    // Release or any later call would use freed memory.
    HRESULT Release() override { HRESULT r = Real->Release(); delete this; return r; }
};
