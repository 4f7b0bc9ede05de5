#pragma once
// The interface of the API object: the one door of the main program into the
// library. Every read and write of the installation, the login, the start of
// the communication and the FCL traffic go through these methods; state
// changes come back through the connected IruvoMarlunEvents sink.
//
// A host's order of calls:
// 1. marlun_CreateObject, Advise (the sink hears 218 before Advise returns),
//    InitDatabaseConnection(1), LoginUser.
// 2. InitCommunicationInterfaces answers 0 at once; the start of the
//    communication processes (dravik) comes as events. Send the first FCL
//    line only after 205 for every interface, 219 for every control computer
//    and 217: a line for a computer without data connection is dropped. 217
//    may come before the 205 of a TCP interface, which is raised once its
//    connection stands (206 with code 304 when it cannot connect).
// 3. On 201 (also raised inside SendFCLCommand for local answers) call
//    GetNextFCLAnswer until it answers an empty text.
// 4. End: PrepareCommunicationInterfaceShutdown (tells every process to end;
//    210 arrives), then ShutdownCommunicationInterfaces, and only then
//    LogoutUser, CloseDatabaseConnection, Unadvise, Release. Both
//    communication calls do nothing once nobody is logged in (or while the
//    application is locked), and Release closes the connections without
//    telling the processes to end: a host that logs out first leaves the
//    dravik processes running.
//
// Conventions of every method:
// - The result is an HRESULT. S_OK when the body completed, refusals
//   included: a refusal is a value in the last reference parameter (the
//   retval; GetRelais has a second out parameter), never an error code.
// - A failing HRESULT (E_UNEXPECTED for an error the body did not expect,
//   E_FAIL for a request that needs the communication before
//   InitCommunicationInterfaces, RPC_E_WRONG_THREAD for a call from another
//   thread than the creator's) comes with error information, read with
//   marlun_GetErrorInfo on the calling thread.
// - The retval is set to its start value before any work, so a failure part
//   way through leaves that value.
// - The object belongs to the thread that created it; that thread runs a Qt
//   event loop for the library's timers, and events reach the sink on it,
//   also from inside calls.
//
// Integer results, unless a method says otherwise:
//    0  done; an insert answers the new id (> 0) instead.
//   -1  refused: nobody logged in, the application locked (LockServer), or
//       the right missing; also a statement that failed.
//   -2 and below: as the method says; -2 is mostly the right missing (-1
//       then means not logged in, locked or failed).
// "right S 1003": the write ("S") or read ("L") letter the caller's user
// group needs on permission object 1003 (GetUserAuthorisation answers them).
// Records are always returned, initialised; a refusal or the end of a walk
// is marked inside them (an id -1, returncode -1 refused / -2 no further
// entry, isEOF 1, LastFan 1). A walk is First, then Next until that mark.
// Indexes count from 1. Ids and rows are those of the logged-in user's
// configuration unless an argument names a configuration; zones and fans
// share one id space per configuration.
//
// Values of arguments and fields:
// - Interface (connection) types: 1 serial RS-232, 2 UDP, 3 FTDI USB, 4 TCP,
//   5 Bluetooth.
// - Interface addresses: the serial port or device name, "host:port" for TCP
//   and UDP (the port after the first ':'), the USB serial number, the
//   Bluetooth address.
// - FCL fan address: "<interface id>:<bus address>", e.g. "3:12" or "3:1/5"
//   (ruvoBUS group/address); a fan's stored address is the bus address alone.
// - Stored interfaces name their baud rate and parity by the id of a row of
//   their protocol stack (GetBaudrateFirst/GetParityFirst; -1: the stack's
//   default); temporary connections and ConfigureDevice take the values:
//   baud rate as a number, parity 0 none, 1 odd, 2 even, 3 mark, 4 space,
//   stop bits 0 one, any other two. Time-outs are milliseconds, stored
//   within 100 to 5,000.
// - Dates are texts in the locale's short form with a four-digit year
//   ("18.12.2026"), times in its long form ("14:05:00").
//
// The methods are declared in slot order (the number after each).

#include "marlun/types/IruvoMarlunEvents.h"
#include "marlun/types/MarlunHResult.h"
#include "marlun/types/MarlunRecords.h"

#include <QString>
#include <QVector>

#include <cstdint>

class IruvoMarlun
{
public:
    // The user id (> 0); -1 refused (unknown or ambiguous name, wrong password,
    // locked user), -2 database not connected, -4 application locked, -5
    // (UserResult::DatabaseError) the database did not answer, so the
    // password was not judged (a lost connection whose server is back is
    // opened anew and tried once more); no -3. A login also cleans up the
    // configuration's failure log and renews a password stored in the first
    // form.
    virtual HRESULT LoginUser(const QString &username, const QString &password, int32_t konfigurationID, int32_t &success) = 0; // 7
    // 0; -1 right S 4010 missing (nobody logged in included) or the closing
    // failed (logged out all the same); -2 application locked. Closes the
    // database: InitDatabaseConnection again before the next LoginUser.
    virtual HRESULT LogoutUser(int32_t &Value) = 0; // 8
    // The configuration at Index (id order); no login needed. configurationID -1
    // when Index is out of range, the database not connected or locked.
    virtual HRESULT Configuration(int32_t Index, ConfigurationEntry &Value) = 0; // 9
    // 0 connected (also when it was open), 1 failed. dbType: 1 Firebird (any
    // value connects the same way).
    virtual HRESULT InitDatabaseConnection(int32_t dbType, int32_t &success) = 0; // 10
    // Number of configurations, no login needed; -1 database not connected,
    // -2 application locked, 0 on a database error.
    virtual HRESULT GetConfigurationCount(int32_t &Value) = 0; // 11
    // Zones of the configuration; -1 refused or database error.
    virtual HRESULT GetZonesCount(int32_t &Value) = 0; // 12
    // Zone at Index (id order; read 1 to GetZonesCount in turn). zoneid -1: not
    // logged in, no zone or database error; all zero: locked or out of range.
    virtual HRESULT GetZone(int32_t Index, ZoneEntry &Value) = 0; // 13
    // New zone id; -1 refused or failed, -2 right S 1003 missing. parentid: a
    // zone id (not checked; 0 only for a root zone); filename: its floor-plan
    // picture; the corners: its rectangle on the parent's plan.
    virtual HRESULT InsertZone(int32_t parentid, const QString &name, const QString &filename, int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value) = 0; // 14
    // 0 (also for an unknown zone); -1 refused, failed, or newparentid is the
    // zone or lies below it; -2 right S 1003 missing.
    virtual HRESULT UpdateZone(int32_t zoneid, int32_t newparentid, const QString &newname, const QString &newfilename, int32_t upperleftx, int32_t upperlefty, int32_t lowerrightx, int32_t lowerrighty, int32_t &Value) = 0; // 15
    // 0; -1 refused, -2 right S 1003 missing, -3 database error (nothing
    // deleted). Deletes its sub-zones and every fan placed in them, with their
    // links, from the whole installation.
    virtual HRESULT DeleteZone(int32_t zoneid, int32_t &Value) = 0; // 16
    // Fans placed in the zone; -1 not logged in or database not connected,
    // -2 application locked.
    virtual HRESULT GetFanCountForZone(int32_t zoneid, int32_t &Value) = 0; // 17
    // Fan at Index (fan id order) of the zone; fanID -1 when refused or out of
    // range. parentid and hwInterface are not set.
    virtual HRESULT GetFanFromZone(int32_t zoneid, int32_t Index, FanEntry &Value) = 0; // 18
    // New fan id; -1 refused or failed, -2 right S 1005 missing. adress: the bus
    // address; modelID: a device type id; hwinterfaceID: an interface id;
    // swversion is not stored.
    virtual HRESULT InsertFan(const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location, const QString &swversion, int32_t &Value) = 0; // 19
    // 0; -1 refused or failed, -2 right S 1005 missing (arguments as InsertFan).
    virtual HRESULT UpdateFan(int32_t fanID, const QString &adress, int32_t modelID, int32_t hwinterfaceID, const QString &location, const QString &swversion, int32_t &Value) = 0; // 20
    // 0; -1 refused or failed, -2 right S 1005 missing. Its placements, icon,
    // IO and time-switch links and feature row go with it.
    virtual HRESULT DeleteFan(int32_t fanID, int32_t &Value) = 0; // 21
    // Places the fan at posx/posy of the zone's plan: 0; -1 refused (right S 1004
    // included) or failed.
    virtual HRESULT InsertFanIntoZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value) = 0; // 22
    // Moves a placement: 0; -1 refused (right S 1004 included) or failed.
    virtual HRESULT UpdateFanInZone(int32_t fanID, int32_t zoneid, int32_t posx, int32_t posy, int32_t &Value) = 0; // 23
    // Removes a placement: 0; -1 refused (right S 1004 included) or failed.
    virtual HRESULT DeleteFanFromZone(int32_t fanID, int32_t zoneid, int32_t &Value) = 0; // 24
    // New configuration id, made with a control computer 127.0.0.1, failure
    // reactions, the root zone rootzone with the floor plan, the default palette
    // and a copy of the caller with the initial password setting (without that
    // setting no first user, the id all the same); -1 database not connected,
    // locked, right S 1000 missing or failed; -2 failed without first user.
    virtual HRESULT InsertConfiguration(const QString &name, const QString &rootzone, const QString &floorplan, int32_t &Value) = 0; // 25
    // Renames: 0; -1 database not connected, locked, right S 1000 missing or failed.
    virtual HRESULT UpdateConfiguration(int32_t configurationID, const QString &name, int32_t &Value) = 0; // 26
    // Deletes every row of the configuration: 0; -1 refused (right S 1000) or
    // failed.
    virtual HRESULT DeleteConfiguration(int32_t configurationID, int32_t &Value) = 0; // 27
    // New user id; -1 refused (right S 4005 for the own configuration, 4006 for
    // another; usergroupid more powerful than the caller's) or failed; -2
    // (UserResult::NameTaken) the configuration has a user of that name (as
    // the login compares names: letter case counts, trailing blanks do not).
    // usergroupid: a UserGroupEntry id, lower is more powerful; MayClose 1: the
    // user may close the program.
    virtual HRESULT InsertUser(int32_t configurationID, const QString &username, const QString &password, const QString &realname, int32_t usergroupid, int32_t MayClose, int32_t &Value) = 0; // 28
    // 0; -1 refused (rights as InsertUser; the user or the new group more
    // powerful than the caller) or failed; -2 (UserResult::NameTaken) renamed
    // to the name of another user of the configuration. lock: not 0 locks
    // the user.
    virtual HRESULT UpdateUser(int32_t configurationID, int32_t userid, const QString &username, const QString &realname, int32_t lock, int32_t usergroupid, int32_t MayClose, int32_t &Value) = 0; // 29
    // 0; -1 refused (rights as InsertUser; oneself; a more powerful user) or
    // failed.
    virtual HRESULT DeleteUser(int32_t configurationID, int32_t userid, int32_t &Value) = 0; // 30
    // 0; -1 refused (right S 4008 own password, 4009 another user of the own
    // configuration, 4014 of another; a more powerful user), oldpassword wrong
    // (tested for the own password only) or failed.
    virtual HRESULT ChangePassword(int32_t configurationID, int32_t userid, const QString &oldpassword, const QString &newpassword, int32_t &Value) = 0; // 31
    // The caller's letters on the permission object: "L" read, "S" write, both,
    // or empty (no right, not logged in, locked).
    virtual HRESULT GetUserAuthorisation(int32_t objectID, QString &Value) = 0; // 32
    // Device types the caller may see (groups 1 and 2 all, others the released
    // ones); -1 refused.
    virtual HRESULT GetDeviceTypeCount(int32_t &Value) = 0; // 33
    // Device type at Index as counted by GetDeviceTypeCount; ID -1 not logged in,
    // none or out of range, -2 application locked.
    virtual HRESULT GetDeviceType(int32_t Index, DeviceTypeEntry &Value) = 0; // 34
    // Starts the walk over all placements (zone, then fan id) that also fills the
    // fan caches the FCL routing needs: 0; -1 refused or database error.
    virtual HRESULT GetFanFirst(int32_t &Value) = 0; // 35
    // Next placement with LastFan 0 (a fan placed twice comes twice); LastFan 1:
    // the end. A refused call answers an empty record with LastFan 0.
    virtual HRESULT GetFanNext(FanEntry &Value) = 0; // 36
    // Control computers of the configuration; -1 refused or database error.
    virtual HRESULT GetComputerCount(int32_t &Value) = 0; // 37
    // Control computer at Index (id order): computerIP where its communication
    // process runs (127.0.0.1: this computer), faninterfaceIP the second address
    // shown; computerid -1 refused or out of range.
    virtual HRESULT GetComputer(int32_t Index, ComputerEntry &Value) = 0; // 38
    // New computer id; -1 refused (right S 1001 included) or failed. ipadress:
    // the address shown as faninterfaceIP; rechnerip: the computer's IPv4
    // address ("0.0.0.0" when empty).
    virtual HRESULT InsertComputer(const QString &ipadress, const QString &rechnerip, int32_t &Value) = 0; // 39
    // 0; -1 refused (right S 1001 included) or failed.
    virtual HRESULT UpdateComputer(int32_t computerid, const QString &ipadress, const QString &rechnerip, int32_t &Value) = 0; // 40
    // 0; -1 refused (right S 1001 included) or failed, -2 interfaces still
    // belong to it (nothing deleted).
    virtual HRESULT DeleteComputer(int32_t computerid, int32_t &Value) = 0; // 41
    // Interfaces of the configuration, temporary ones included; -1 refused.
    virtual HRESULT GetInterfaceCount(int32_t &Value) = 0; // 42
    // Interface at Index (id order, temporary ones last); interfaceID -1 refused
    // or out of range. temporary 1: opened by TemporaryInitConnection.
    virtual HRESULT GetInterface(int32_t Index, InterfaceEntry &Value) = 0; // 43
    // New interface id; -1 refused or failed, -2 right S 1002 missing.
    // interfacetype, interfaceadress, baudrateID, parityID, stopbits and timeout
    // as in the values above; stackID: a GetStack id.
    virtual HRESULT InsertInterface(int32_t computerid, const QString &interfaceadress, int32_t stackID, int32_t interfacetype, const QString &interfacename, int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value) = 0; // 44
    // 0; -1 refused or failed, -2 right S 1002 missing (arguments as InsertInterface).
    virtual HRESULT UpdateInterface(int32_t interfaceID, int32_t computerid, const QString &interfaceadress, int32_t stackID, int32_t interfacetype, const QString &interfacename, int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value) = 0; // 45
    // 0; -1 refused or failed, -2 right S 1002 missing, -3 fans still use it
    // (nothing deleted).
    virtual HRESULT DeleteInterface(int32_t interfaceID, int32_t &Value) = 0; // 46
    // The interface with that id, temporary ones included; interfaceID,
    // computerid and stackID -1 when refused or unknown; timeout and temporary
    // are not set.
    virtual HRESULT GetInterfaceFromID(int32_t interfaceID, InterfaceEntry &Value) = 0; // 47
    // Protocol stacks; -1 refused or database not connected.
    virtual HRESULT GetStackCount(int32_t &Value) = 0; // 48
    // Stack at Index (id order); stackID -1 refused or out of range.
    virtual HRESULT GetStack(int32_t Index, StackEntry &Value) = 0; // 49
    // stackID -1 when refused or unknown.
    virtual HRESULT GetStackFromID(int32_t stackID, StackEntry &Value) = 0; // 50
    // Kinds of value a fan icon can show: 8; -1 refused.
    virtual HRESULT GetFanInfoEntryCount(int32_t &Value) = 0; // 51
    // Kind at Index 1 to 8 (its ID and name); ID -1 out of range or refused.
    virtual HRESULT GetFanInfoEntry(int32_t Index, FanInfoEntry &Value) = 0; // 52
    // Fans of the configuration; -1 refused or database not connected.
    virtual HRESULT GetFanCount(int32_t &Value) = 0; // 53
    // The values (GetFanInfoEntry ids) an icon shows: typ 0 fan, 1 zone (fanID a
    // zone id), 2 the configuration's own row. 0; -1 typ outside 0 to 2, refused
    // or failed; -2 right S 2001 missing.
    virtual HRESULT InsertFanIconInfo(int32_t fanID, int32_t typ, int32_t infoid1, int32_t infoid2, int32_t infoid3, int32_t &Value) = 0; // 54
    // The row of ID and typ: 0 (also when there is none); -1 refused or failed;
    // -2 right S 2001 missing.
    virtual HRESULT UpdateFanIconInfo(int32_t ID, int32_t typ, int32_t informationID1, int32_t informationID2, int32_t informationID3, int32_t &Value) = 0; // 55
    // The row of fanID and typ: 0; -1 refused or failed; -2 right S 2001 missing.
    virtual HRESULT DeleteFanIconInfo(int32_t fanID, int32_t typ, int32_t &Value) = 0; // 56
    // Every row of that id: 0; -1 refused or failed; -2 right S 2001 missing.
    virtual HRESULT DeleteFanIconInfoAll(int32_t fanID, int32_t &Value) = 0; // 57
    // The caller's display settings: the defaults when none are stored or nobody
    // is logged in; all zero while locked.
    virtual HRESULT ReadDisplaySettings(DisplaySettingsEntry &Value) = 0; // 58
    // Opens the walk over the configuration's icon rows: their number; -1 refused
    // or failed.
    virtual HRESULT OpenFanIconInfo(int32_t &Value) = 0; // 59
    // Next icon row with isEOF 0; isEOF 1 and ID -1 at the end or refused.
    virtual HRESULT GetFanIconInfo(FanIconInfoEntry &Value) = 0; // 60
    // 0; -1 refused or failed; -2 right S 2002 missing.
    virtual HRESULT WriteDisplaySettings(const DisplaySettingsEntry &settings, int32_t &Value) = 0; // 61
    // Locks the application (every guarded method refuses until UnlockServer):
    // 0; -1 not logged in or already locked; -2 right S 4011 missing.
    virtual HRESULT LockServer(int32_t &result) = 0; // 62
    // password: the logged-in user's. 0; -1 nobody logged in; -3 wrong password.
    // The one way out of the lock.
    virtual HRESULT UnlockServer(const QString &password, int32_t &result) = 0; // 63
    // User groups (right L 4012); usergroupid -1 when refused or none.
    virtual HRESULT GetUserGroupFirst(UserGroupEntry &Value) = 0; // 64
    // usergroupid -1 at the end or refused.
    virtual HRESULT GetUserGroupNext(UserGroupEntry &Value) = 0; // 65
    // Users of that configuration not more powerful than the caller, by name
    // (right L 4005 own, 4006 other configuration); userid -1 refused or none.
    virtual HRESULT GetUserFirst(int32_t configurationID, UserEntry &Value) = 0; // 66
    // userid -1 at the end or refused.
    virtual HRESULT GetUserNext(UserEntry &Value) = 0; // 67
    // The fan with its first placement (the configuration argument is only
    // logged); LastFan stays 2; fanID 0 when refused or not found.
    virtual HRESULT GetFanFromID(int32_t configurationID, int32_t fanID, FanEntry &Value) = 0; // 68
    // Every fan and zone, the root zone included: 0; -1 refused; -2 one of the
    // rights S 1003, 1004, 1005 missing; -3 database error (nothing deleted).
    virtual HRESULT DeleteAllFansAndZones(int32_t &Value) = 0; // 69
    // returncode 0 (the other fields -1 when none are stored), -1 refused
    // (right L 4000), -2 database error. failurekeeptime in months.
    virtual HRESULT GetFailureSettings(FailureSettingsEntry &Value) = 0; // 70
    // The four switches take 0 or 1; failurekeeptime in months. 0 (then the log
    // is cleaned); -1 refused (right S 4000); -2 right S 4003 missing or not
    // stored; -3 a switch neither 0 nor 1.
    virtual HRESULT ChangeFailureSettings(int32_t savefailures, int32_t failurekeeptime, int32_t printfailures, const QString &printername, int32_t emailfailures, int32_t userelaisbox, int32_t &returncode) = 0; // 71
    // returncode 0 (empty texts when none is stored), -1 refused (right L 4003),
    // -2 database error.
    virtual HRESULT GetMailSender(MailSenderEntry &Value) = 0; // 72
    // Texts cut to 64, 255 and 30 characters. 0; -1 refused (right S 4003);
    // -2 not stored; -3 email with control characters.
    virtual HRESULT ChangeMailSender(const QString &company, const QString &email, const QString &phone, int32_t &returncode) = 0; // 73
    // returncode 0 entry, -1 refused (right L 4002), -2 none; receiverType 1 To,
    // 2 Cc, 3 Bcc.
    virtual HRESULT GetMailReceiverFirst(MailReceiverEntry &Value) = 0; // 74
    // returncode -2 at the end, -1 refused.
    virtual HRESULT GetMailReceiverNext(MailReceiverEntry &Value) = 0; // 75
    // receiverType 1 To, 2 Cc, 3 Bcc. New receiver id; -1 refused (right S 4002);
    // -2 not stored; -3 type not 1 to 3, address empty or with control characters.
    virtual HRESULT InsertMailReceiver(int32_t receiverType, const QString &receiverAddress, int32_t &receiverID) = 0; // 76
    // 0; -1 refused (right S 4002) or failed.
    virtual HRESULT DeleteMailReceiver(int32_t receiverID, int32_t &Value) = 0; // 77
    // returncode 0 entry (passwords in plain text), -1 refused (right L 4001),
    // -2 none. ConnectionType 1: dial up Connection first; else direct.
    virtual HRESULT GetMailServerFirst(MailServerEntry &Value) = 0; // 78
    // returncode -2 at the end, -1 refused.
    virtual HRESULT GetMailServerNext(MailServerEntry &Value) = 0; // 79
    // ConnectionType 1: dial up Connection (with ConnectionPassword) first; else
    // direct. Passwords are stored enciphered. 0 (not the id); -1 refused (right
    // S 4001); -2 not stored.
    virtual HRESULT InsertMailServer(const QString &ServerName, int32_t ServerPort, const QString &ServerUser, const QString &ServerPassword, int32_t ConnectionType, const QString &Connection, const QString &ConnectionPassword, int32_t &Value) = 0; // 80
    // 0; -1 refused (right S 4001) or failed.
    virtual HRESULT DeleteAllMailServers(int32_t &Value) = 0; // 81
    // The logged-in user (UserLock -1, MayClose and IsAutoLoginUser 0); userid -1
    // when nobody is logged in or locked.
    virtual HRESULT GetCurrentUserInformation(UserEntry &Value) = 0; // 82
    // Failure log, newest first. A filter applies when its switch is 1: idfrom
    // (numbers from), datefrom/dateuntil (days, inclusive), interfaces, fans,
    // failures (comma-separated lists, items may be quoted; failures are FCL
    // error words); acknowledgedfilter 0 all, 1 acknowledged, 2 not. returncode
    // 0 entry, -1 refused, -2 none (also for an unreadable filter).
    virtual HRESULT GetFailureFirst(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter, FailureEntry &Value) = 0; // 83
    // returncode -2 at the end.
    virtual HRESULT GetFailureNext(FailureEntry &Value) = 0; // 84
    // Stores the caller's name: 0 (also for an unknown number); -1 refused (right
    // S 4016 included); -2 failed.
    virtual HRESULT AcknowledgeFailure(int32_t failureID, int32_t &Value) = 0; // 85
    // The modulation colour table in order ("$00BBGGRR" texts): returncode 0
    // entry, -1 refused (right L 2003), -2 empty or database error.
    virtual HRESULT GetColorFirst(ColorEntry &Value) = 0; // 86
    // returncode -2 at the end, -1 refused.
    virtual HRESULT GetColorNext(ColorEntry &Value) = 0; // 87
    // 0; -1 refused (right S 2003 included); -2 failed.
    virtual HRESULT DeleteColors(int32_t &Value) = 0; // 88
    // Appends a colour: 0 (not the id); -1 refused (right S 2003 included); -2 failed.
    virtual HRESULT InsertColor(const QString &color, int32_t &Value) = 0; // 89
    // Starts the communication processes of the configuration: 0 at once (the
    // start comes as events; a running set is ended first, with a pause of 2 s
    // and 3.5 s per interface beyond the third, the event loop running on);
    // -1 nobody logged in, locked, called inside that pause, or failed.
    virtual HRESULT InitCommunicationInterfaces(int32_t &result) = 0; // 90
    // After PrepareCommunicationInterfaceShutdown: closes the connections, frees
    // the answer queue (answers not fetched are lost) and the fan cache. Does
    // nothing when nobody is logged in or locked.
    virtual HRESULT ShutdownCommunicationInterfaces() = 0; // 91
    // The load time SetLoadTime stored for the configuration (0 none); 1 when
    // refused.
    virtual HRESULT GetLoadTime(int32_t &result) = 0; // 92
    // Stores the load time of the progress bar; refusals are only logged.
    virtual HRESULT SetLoadTime(int32_t loadtime) = 0; // 93
    // Routes one FCL line, e.g. "GET(3:12,SPEED);". interfaceID: the interface;
    // 0 or -1: the one a cached fan has; below -1 (or an empty line): ignored.
    // An "<interface>:" in the line overrides it. A line the router cannot place
    // is answered "RETURN(<line>, ERR_WRONG_INTERFACE);" before the call returns
    // (201); "CANCEL(0:0);" goes to every interface and is answered ERR_OK.
    // E_FAIL before InitCommunicationInterfaces.
    virtual HRESULT SendFCLCommand(int32_t interfaceID, const QString &fcl) = 0; // 94
    // The oldest waiting answer; empty when none (or no communication).
    virtual HRESULT GetNextFCLAnswer(QString &result) = 0; // 95
    // The name of the server that took the test mail; empty when nobody is logged
    // in, locked, another mail is being sent or no server took it. Blocks until
    // then.
    virtual HRESULT SendTestMail(QString &Value) = 0; // 96
    // Mails the failure list (filters as GetFailureFirst); the name of the server
    // that took it, empty when another mail is being sent or none took it. Not
    // logged in or locked: the list goes out empty.
    virtual HRESULT SendFailureListAsMail(const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgefilter, QString &Value) = 0; // 97
    // The texts of the mails and printed reports, in the user's language.
    virtual HRESULT DefineReportLanguageTexts(const QString &testsubject, const QString &testtext, const QString &date, const QString &from, const QString &phone, const QString &company, const QString &Configuration, const QString &errorlist, const QString &errorlistsubject, const QString &failurereport, const QString &furthererrors, const QString &fan, const QString &failure, const QString &time) = 0; // 98
    // The text of FCL error number ID (GetFailureDefinitionFirst) until the next
    // InitDatabaseConnection.
    virtual HRESULT DefineFailureText(int32_t ID, const QString &text) = 0; // 99
    // The name of icon value kind Index 1 to 8; other indexes are ignored.
    virtual HRESULT SetFanInfoEntryText(int32_t Index, const QString &text) = 0; // 100
    // Deletes the log rows older than the keep time (right S 3005); refusals are
    // only logged. LoginUser runs it too.
    virtual HRESULT CleanUpFailureLog() = 0; // 101
    // Rows matching the filters of GetFailureFirst; 0 when refused or unreadable.
    virtual HRESULT GetFailureCount(int32_t idfrom, int32_t idfromfilter, const QString &datefrom, int32_t datefromfilter, const QString &dateuntil, int32_t dateuntilfilter, const QString &interfaces, int32_t interfacesfilter, const QString &fans, int32_t fansfilter, const QString &failures, int32_t failuresfilter, int32_t acknowledgedfilter, int32_t &Value) = 0; // 102
    // Attributes of device type DeviceID with the caller's group rights (Read,
    // Write 1 or 0), by sort position; Key: the service key (a system setting)
    // adds those not meant for display. attributID -1: none or refused.
    virtual HRESULT GetAttributeDetailsFirst(int32_t DeviceID, int32_t Key, AttributEntry &Value) = 0; // 103
    // attributID -1 at the end.
    virtual HRESULT GetAttributeDetailsNext(AttributEntry &Value) = 0; // 104
    // The fixed values of the attribute; LanguageID -1 none or refused.
    virtual HRESULT GetAttributeFixEntryDetailsFirst(int32_t attributID, AttributFixEntry &Value) = 0; // 105
    // LanguageID -1 at the end.
    virtual HRESULT GetAttributeFixEntryDetailsNext(AttributFixEntry &Value) = 0; // 106
    // The hide rules of the attribute; attributID -1 none or refused.
    virtual HRESULT GetAttributeDisableEntryFirst(int32_t attributID, AttributDisableEntry &Value) = 0; // 107
    // attributID -1 at the end.
    virtual HRESULT GetAttributeDisableEntryNext(AttributDisableEntry &Value) = 0; // 108
    // The caller's window positions: 0; -1 refused or failed; -2 right S 2002 missing.
    virtual HRESULT SaveDisplayPosition(const DisplayPositionEntry &settings, int32_t &Value) = 0; // 109
    // The caller's window positions: the defaults when none are stored or nobody
    // is logged in; all zero while locked.
    virtual HRESULT LoadDisplayPosition(DisplayPositionEntry &Value) = 0; // 110
    // Field-to-field rules of device type DeviceID; attributID -1 none or refused.
    virtual HRESULT GetRuleEntryFirst(int32_t DeviceID, RuleEntry &Value) = 0; // 111
    // attributID -1 at the end.
    virtual HRESULT GetRuleEntryNext(RuleEntry &Value) = 0; // 112
    // Rows with numbers startID to endID (inclusive): 0; -1 refused or failed;
    // -2 right S 4015 missing.
    virtual HRESULT DeleteFailureEntries(int32_t startID, int32_t endID, int32_t &Value) = 0; // 113
    // Tells every communication process to end (the event loop runs meanwhile;
    // 210 arrives) and drops the temporary interfaces. Does nothing when nobody
    // is logged in or locked; without it the processes keep running.
    virtual HRESULT PrepareCommunicationInterfaceShutdown() = 0; // 114
    // The FCL error words with number and text (after InitDatabaseConnection);
    // ID -1000 none.
    virtual HRESULT GetFailureDefinitionFirst(FailureDefinitionEntry &Value) = 0; // 115
    // ID -1000 at the end.
    virtual HRESULT GetFailureDefinitionNext(FailureDefinitionEntry &Value) = 0; // 116
    // The configuration's set-up assistant is not offered again: 0; -1 refused
    // (right S 1000 included) or failed.
    virtual HRESULT DisableConfigurationAssistantFlag(int32_t configurationID, int32_t &result) = 0; // 117
    // Every control computer searches devices of that interface type (3 USB,
    // 5 Bluetooth, ...); 211 per computer. E_FAIL before
    // InitCommunicationInterfaces.
    virtual HRESULT StartDeviceDiscovery(int32_t devicetype) = 0; // 118
    // Devices found by all computers (devicetype: interface type, Paired 1 or 0);
    // computerid 0 and empty texts: none.
    virtual HRESULT GetFoundDeviceFirst(DeviceDiscoveryEntry &result) = 0; // 119
    // computerid 0 at the end.
    virtual HRESULT GetFoundDeviceNext(DeviceDiscoveryEntry &result) = 0; // 120
    // Pairs the device at macaddress with that computer; result in 212. An
    // unknown computer: nothing. E_FAIL before InitCommunicationInterfaces.
    virtual HRESULT CreateBluetoothPairing(int32_t computerid, const QString &macaddress) = 0; // 121
    // Sets the serial side of a Bluetooth adapter (values as above, devicetype an
    // interface type); result in 213. E_FAIL before InitCommunicationInterfaces.
    virtual HRESULT ConfigureDevice(int32_t computerid, int32_t devicetype, const QString &macadr, int32_t baud, int32_t databits, int32_t stopbits, int32_t parity) = 0; // 122
    // Baud rates of the stack, ascending (Default 1: the stack's default); needs
    // no login. baudrateID -1: none.
    virtual HRESULT GetBaudrateFirst(int32_t stackID, BaudrateEntry &Value) = 0; // 123
    // baudrateID -1 at the end.
    virtual HRESULT GetBaudrateNext(BaudrateEntry &Value) = 0; // 124
    // Parities of the stack (parity: the value, Default 1: the stack's
    // default); needs no login. parityID -1: none.
    virtual HRESULT GetParityFirst(int32_t stackID, ParityEntry &Value) = 0; // 125
    // parityID -1 at the end.
    virtual HRESULT GetParityNext(ParityEntry &Value) = 0; // 126
    // The stack's default row; baudrateID -1 when it has none.
    virtual HRESULT GetDefaultBaudrate(int32_t stackID, BaudrateEntry &Value) = 0; // 127
    // The stack's default row; parityID -1 when it has none.
    virtual HRESULT GetDefaultParity(int32_t stackID, ParityEntry &Value) = 0; // 128
    // Renames the adapter at macaddress; result in 214. E_FAIL before
    // InitCommunicationInterfaces.
    virtual HRESULT RenameBluetoothAdapter(int32_t computerid, const QString &macaddress, const QString &name) = 0; // 129
    // Opens a connection that is not stored (values as above: baud rate, parity
    // and stop bits as values): its new interface id, valid until
    // PrepareCommunicationInterfaceShutdown; -1 no computer of that id in the
    // running set; the outcome comes as 215. E_FAIL before
    // InitCommunicationInterfaces.
    virtual HRESULT TemporaryInitConnection(int32_t computerid, int32_t ConnectionType, const QString &address, int32_t stackID, int32_t baudrate, int32_t stopbits, int32_t parity, int32_t timeout, int32_t &interfaceID) = 0; // 130
    // Closes the temporary interface and opens it with these values; outcome in
    // 215. E_FAIL before InitCommunicationInterfaces.
    virtual HRESULT TemporaryChangeConnection(int32_t computerid, int32_t interfaceID, int32_t interfacetype, const QString &address, int32_t baudrate, int32_t stopbits, int32_t parity, int32_t stackID, int32_t timeout) = 0; // 131
    // The feature text of a self-describing fan: 0; -1 refused, failed or already
    // stored for the fan; -2 right S 1005 missing.
    virtual HRESULT InsertFanFeatures(int32_t fanID, const QString &features, int32_t protocolID, int32_t &Value) = 0; // 132
    // 0; -1 refused or failed; -2 right S 1004 missing.
    virtual HRESULT DeleteFanFeatures(int32_t fanID, int32_t &Value) = 0; // 133
    // The parameter groups the attribute belongs to for the device type; all
    // zero: none or refused.
    virtual HRESULT GetFanAttributGroupFirst(int32_t DeviceID, int32_t attributID, AttributGroupEntry &Value) = 0; // 134
    // All zero at the end.
    virtual HRESULT GetFanAttributGroupNext(AttributGroupEntry &Value) = 0; // 135
    // The parameter group definitions; all zero: none or refused.
    virtual HRESULT GetAttributGroupFirst(AttributGroupDefinition &Value) = 0; // 136
    // All zero at the end.
    virtual HRESULT GetAttributGroupNext(AttributGroupDefinition &Value) = 0; // 137
    // Empty text and protocolID 0 when none is stored or refused.
    virtual HRESULT GetFanFeatures(int32_t fanID, FanFeatureEntry &Value) = 0; // 138
    // 0; -1 refused or failed; -2 right S 1002 missing; -3 fans still use an
    // interface (nothing deleted).
    virtual HRESULT DeleteAllInterfaces(int32_t &Value) = 0; // 139
    // Time switch on (active 1) and its interval; -1, -1 when refused (right
    // L 4018) or none stored.
    virtual HRESULT GetGlobalTimerSettings(GlobalTimerSettings &Value) = 0; // 140
    // active 1 on, else off. 0; -1 refused (right S 4018); -2 failed.
    virtual HRESULT SetGlobalTimerSettings(int32_t active, int32_t interval, int32_t &Value) = 0; // 141
    // 0; -1 refused (right S 4018); -2 failed.
    virtual HRESULT DeleteTimeDefinition(int32_t ID, int32_t &Value) = 0; // 142
    // The two reduced set values and Times: 672 characters, one per quarter hour
    // of the week from Sunday 00:00, "0" off. 0 (not the id); -1 refused (right
    // S 4018); -2 failed or database not connected.
    virtual HRESULT InsertTimeDefinition(int32_t SetValueRate1, int32_t SetValueRate2, const QString &Times, int32_t &Value) = 0; // 143
    // The links of fan or zone ID: 0; -1 refused (right S 4018); -2 failed.
    virtual HRESULT DeleteTimeDefinitionLink(int32_t ID, int32_t &Value) = 0; // 144
    // Links a fan (EntryType 0) or zone (1) to a time definition: 0; -1 refused
    // (right S 4018); -2 failed.
    virtual HRESULT InsertTimeDefinitionLink(int32_t EntryType, int32_t ID, int32_t TimeDefinitionID, int32_t &Value) = 0; // 145
    // 0; -1 refused (right S 4018); -2 failed.
    virtual HRESULT DeleteAllTimeDefinitionLinks(int32_t &Value) = 0; // 146
    // The configuration's first time definition (ID is not used); -1 fields when
    // refused (right L 4018) or none.
    virtual HRESULT GetTimeSettings(int32_t ID, TimerTimeDefinition &Value) = 0; // 147
    // Time-switch links (ID: fan or zone id); -1, -1 none or refused (right
    // L 4018).
    virtual HRESULT GetFirstFanTimerSettingsEntry(FanTimerEntry &Value) = 0; // 148
    // -1, -1 at the end.
    virtual HRESULT GetNextFanTimerSettings(FanTimerEntry &Value) = 0; // 149
    // 0 the relay box is usable; -1 no driver, -2 driver without box. No login needed.
    virtual HRESULT IsRelaisboxAvailable(int32_t &Value) = 0; // 150
    // The box's code: 0 done, 1 not possible, a driver code (from 0xE0000000);
    // -1 nobody logged in or locked.
    virtual HRESULT OpenRelaisBox(int32_t &Value) = 0; // 151
    // As OpenRelaisBox.
    virtual HRESULT CloseRelaisBox(int32_t &Value) = 0; // 152
    // Sets and then clears relays (low byte of each mask, bit 0 relay 1): the
    // box's code as OpenRelaisBox, 2 relay state unreadable; -1 nobody logged in
    // or locked.
    virtual HRESULT SetRelais(int32_t SetMask, int32_t ClearMask, int32_t &Value) = 0; // 153
    // Value: the box's code as OpenRelaisBox; RelaisStatus: the relay byte, 0
    // when none was read. No login needed.
    virtual HRESULT GetRelais(int32_t &RelaisStatus, int32_t &Value) = 0; // 154
    // IO 1 to 8 of the box: active 1/0, two set values, OutputFunction 0 none,
    // 1 group failure, 2 confirm switch, InputFunction 0 digital, 1 timer,
    // SwitchTimes as InsertTimeDefinition; IOID -1 none stored or refused
    // (right L 4020).
    virtual HRESULT GetIOSettings(int32_t IOID, IOFunctionEntry &Value) = 0; // 155
    // Values as GetIOSettings. 0; -1 refused (right S 4020); -2 failed; -3 IOID
    // outside 3 to 8 (1 and 2 are reserved).
    virtual HRESULT SetIOSettings(int32_t IOID, int32_t active, int32_t Setvalue1, int32_t Setvalue2, int32_t OutputFunction, int32_t InputFunction, const QString &SwitchTimes, int32_t &Value) = 0; // 156
    // Links a zone (EntryType 0) or fan (1) to the IO: 0; -1 refused (right
    // S 4020); -2 failed; -3 IOID outside 3 to 8.
    virtual HRESULT AddIOSettingsLink(int32_t IOID, int32_t ID, int32_t EntryType, int32_t &Value) = 0; // 157
    // 0; -1 refused (right S 4020); -2 failed; -3 IOID outside 3 to 8.
    virtual HRESULT DeleteIOSettingsLink(int32_t IOID, int32_t ID, int32_t &Value) = 0; // 158
    // Starts the IO engine on the first call, makes it read the settings again after.
    virtual HRESULT ActivateIOSettings() = 0; // 159
    // The zone or fan id linked to the IO; -1 none or refused (right L 4020),
    // -2 database error.
    virtual HRESULT GetIOSettingsLinkFirst(int32_t IOID, int32_t &Value) = 0; // 160
    // -1 at the end.
    virtual HRESULT GetIOSettingsLinkNext(int32_t &Value) = 0; // 161
    // 0 no active IO, 1 every active IO linked, 2 an active IO without link;
    // -1 refused (right L 4020), -2 database error.
    virtual HRESULT GetIOSettingsStatus(int32_t &Value) = 0; // 162
    // 1 when an active IO switches by its timer, else 0.
    virtual HRESULT GetIOSettingsTimerExists(int32_t &Value) = 0; // 163
    // Test clock of the IO engine: a date as above; E_UNEXPECTED when unreadable.
    // Ignored when nobody is logged in or locked.
    virtual HRESULT SetFakeDateForIOTimer(const QString &date) = 0; // 164
    // A time as above; as SetFakeDateForIOTimer.
    virtual HRESULT SetFakeTimeForIOTimer(const QString &time) = 0; // 165
    // Back to the real clock; ignored when nobody is logged in or locked.
    virtual HRESULT StopFakeDateTime() = 0; // 166
    // FanAddress: an FCL fan address. 1 when an IO timer switches the fan, else 0;
    // E_UNEXPECTED before ActivateIOSettings.
    virtual HRESULT IsFanIOTimer(const QString &FanAddress, int32_t &Value) = 0; // 167
    // The remote access settings (switches 0/1, ports); the defaults with
    // IsInitial 1 when none are stored, the database not connected or locked.
    virtual HRESULT GetRemoteSettings(RemoteSettings &Value) = 0; // 168
    // The seven values as in RemoteSettings: 0; -1 database not connected,
    // locked, right S 4022 missing or failed.
    virtual HRESULT ChangeRemoteSettings(int32_t OPC, int32_t OPCHTTPS, int32_t OPCPort, int32_t StatusWebsite, int32_t StatusHTTPS, int32_t StatusPort, int32_t RefreshInterval, int32_t &Value) = 0; // 169
    // The login of the remote servers (the password stored as a hash): 0; -1 as
    // ChangeRemoteSettings.
    virtual HRESULT SetRemoteLogin(const QString &username, const QString &password, int32_t &Value) = 0; // 170
    // Found 1 and the Subfamily of a device identification, else Found 0. No
    // login needed.
    virtual HRESULT GetProtocolSubfamily(int32_t Identification, ProtocolFamily &Value) = 0; // 171
    // No login needed. 0 right; -1 the user is locked; -2 wrong password;
    // -3 application locked; -4 no such user; -5 database error.
    virtual HRESULT CheckPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value) = 0; // 172
    // Stores the one auto-login password (every other is cleared). 0; -1 the user
    // is locked, or password empty (all cleared); -3 locked, not logged in, or
    // another user without right S 4025; -4 no such user; -5 database error.
    virtual HRESULT SetAutoLoginPassword(int32_t configurationID, int32_t userid, const QString &password, int32_t &Value) = 0; // 173
    // The user with an auto-login password, password enciphered as stored;
    // configurationID -1 when there is none. No login needed.
    virtual HRESULT GetEncryptedAutoLognUserData(AutoLoginData &Value) = 0; // 174
    // Closes the database connection when nobody is logged in and no other API
    // object uses it; does nothing while a user is logged in.
    virtual HRESULT CloseDatabaseConnection() = 0; // 175
    // Replaces the zones, fans and interfaces of the logged-in user's
    // configuration by Structure in one database transaction: either all of
    // it is stored or nothing changes. Value: 0 replaced; -1 not logged in or
    // locked; -2 a right is missing (S on 1003, 1004, 1005 or the
    // interfaces); -3 the database failed; -4 the entry whose Tag is in
    // FailedTag could not be stored. FailedTag is 0 unless Value is -4.
    virtual HRESULT ReplaceStructure(const StructureEntry &Structure, int32_t &FailedTag, int32_t &Value) = 0; // 176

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
    // The last line of a mailed failure list ("End of list" at start) in the
    // user's language; DefineReportLanguageTexts keeps it. An empty text
    // gives the English one again.
    virtual HRESULT DefineReportEndOfListText(const QString &text) = 0;
    // The heading of a failure report that holds only recoveries (subject
    // and first line; "Recovery report" at start) and the heading of the
    // recovery rows in a report ("Recoveries"), in the user's language;
    // DefineReportLanguageTexts keeps them. An empty text gives the English
    // one again.
    virtual HRESULT DefineReportRecoveryTexts(const QString &recoveryreport, const QString &recoveries) = 0;
    // Failure rows that wait to be written to the database, in memory and
    // in the journal (written at the next start); 0 when none waits.
    virtual HRESULT GetWaitingFailureRows(int32_t &Value) = 0;
    // Appended as well. Replaces an old stored form of the remote password
    // by the current salted one, when password is the stored password (the
    // main program calls it after a remote login succeeded against the old
    // form; no right needed, the caller knows the password): 0 replaced, 1
    // already current, -1 not the stored password, no row, damaged or failed.
    virtual HRESULT RenewRemotePasswordHash(const QString &password, int32_t &Value) = 0;
    // Appended as well. The attribute FCLName of device type DeviceID with
    // the range the communication process checks writes against (no group
    // rights: the limit of a value is no secret of a right). Value.Found -1
    // before login or while locked.
    virtual HRESULT GetAttributeRange(int32_t DeviceID, const QString &FCLName, AttributeRange &Value) = 0;
    // Appended as well. The texts of the report rows that name no fan, in
    // the user's language: a lost line ("Line down: interface or converter
    // not reachable" at start, with the word "Interface" before its
    // address) and a control computer that no longer answers ("Computer not
    // reachable: its communication process does not answer", with the word
    // "Computer" before its address). DefineReportLanguageTexts keeps them;
    // an empty text gives the English one again.
    virtual HRESULT DefineReportConnectionTexts(const QString &linedown, const QString &interfaceword,
                                                const QString &computerlost, const QString &computer) = 0;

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
