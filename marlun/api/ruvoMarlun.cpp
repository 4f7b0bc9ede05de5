/*
 * Implements the API object TruvoMarlun, the process-wide table that owns such objects, and the
 * forwarder that carries events to a connected sink. An object builds one TMarlunDatenbank and
 * hangs its managers on it. The API calls hand a short lambda to Run under their own name, and the
 * lambda passes the work to a manager. Failures end in Failed, which logs them and stores the
 * calling thread's error information. Objects share the data module's connection, so each counts
 * itself in while its database gate is open, and the last one out closes it. Calls belong on the
 * thread that created the object.
 */
#include "marlun/api/ruvoMarlun.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/LoginOperations.h"
#include "marlun/model/MarlunAnzeigeeinstellungen.h"
#include "marlun/model/MarlunAttribute.h"
#include "marlun/model/MarlunBaudraten.h"
#include "marlun/model/MarlunBenutzer.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunComputer.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunFCLFehler.h"
#include "marlun/model/MarlunFarben.h"
#include "marlun/model/MarlunFehler.h"
#include "marlun/model/MarlunFehlereinstellungen.h"
#include "marlun/model/MarlunGeraetetypen.h"
#include "marlun/model/MarlunGruppen.h"
#include "marlun/model/MarlunKommunikation.h"
#include "marlun/model/MarlunKonfigurationen.h"
#include "marlun/model/MarlunLadezeit.h"
#include "marlun/model/MarlunParitaet.h"
#include "marlun/model/MarlunRegeln.h"
#include "marlun/model/MarlunSchnittstellen.h"
#include "marlun/model/MarlunStacks.h"
#include "marlun/model/MarlunVentilatorIconInfos.h"
#include "marlun/model/MarlunVentilatoren.h"
#include "marlun/model/datenmodul.h"
#include "marlun/services/Mailsenden.h"
#include "marlun/services/MarlunEMail.h"
#include "marlun/services/MarlunRemoteSettings.h"
#include "marlun/services/io/IOSettingsEngine.h"
#include "marlun/services/io/MarlunIOSettings.h"
#include "marlun/services/io/MarlunZeitschaltuhr.h"
#include "marlun/services/io/USBRelaisbox.h"

#include <QRegularExpression>

#include <map>

namespace
{
// The log category for this code, not to be confused with MarlunErrorInfo::kSource, which names
// the source in the error information.
const QString kSource = QStringLiteral("Marlun allgemein");

// Objects of the process whose database gate is open: the shared connection
// is closed only when the last of them lets it go.
int &startedObjects()
{
    // Changed in SetSystemStarted alone, and there only when an object's flag really flips.
    // Changing it elsewhere would let the connection close too early or stay open.
    static int count = 0;
    return count;
}

// Owns the objects, keyed by their raw address. A pointer handed in by the host can thus be looked
// up without being dereferenced, so a null or already released one is simply not found.
std::map<TruvoMarlun *, std::unique_ptr<TruvoMarlun>> &objects()
{
    static std::map<TruvoMarlun *, std::unique_ptr<TruvoMarlun>> all;
    return all;
}
} // namespace

// ---------------------------------------------------------------------------
// Event forwarding

int32_t LostLineOfStartupFailure(int32_t ErrorCode, const QString &Message)
{
    // Matches a line number followed by "/0" and nothing else. With code 304, "12/0" gives 12,
    // while "12/3" or free text gives 0. A number too large for int also gives 0, because toInt
    // returns 0 when it fails. Callers therefore have to read 0 as "no line lost".
    static const QRegularExpression line(QStringLiteral("^(\\d+)/0$"));
    if (ErrorCode != 304)
        return 0;
    // Trimmed because the pattern is anchored at both ends and would reject a message with
    // surrounding blanks.
    const QRegularExpressionMatch m = line.match(Message.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Contains the return statement, so whatever a handler has to do itself must stand before it.
// Without a client the raiser gets S_OK; with one it gets the client's own result.
#define MARLUN_FORWARD(call) return FClient ? FClient->call : S_OK

HRESULT TMarlunEventForwarder::OnFCLQueryResultAvailable() { MARLUN_FORWARD(OnFCLQueryResultAvailable()); }
HRESULT TMarlunEventForwarder::OnFanError() { MARLUN_FORWARD(OnFanError()); }
HRESULT TMarlunEventForwarder::OnSystemError() { MARLUN_FORWARD(OnSystemError()); }
HRESULT TMarlunEventForwarder::OnStartupCompleted() { MARLUN_FORWARD(OnStartupCompleted()); }
// OnLineState is served before the forward, so the line state is passed on even when no sink is
// connected.
HRESULT TMarlunEventForwarder::OnInterfaceInitDone(int32_t ComputerID, int32_t InterfaceID, int32_t ErrorCode)
{
    // The interface's bus connection opened (0) or not.
    if (OnLineState)
        OnLineState(InterfaceID, ErrorCode != 0);
    MARLUN_FORWARD(OnInterfaceInitDone(ComputerID, InterfaceID, ErrorCode));
}
HRESULT TMarlunEventForwarder::OnServerStartupFailed(int32_t ComputerID, int32_t ErrorCode, const QString &Message)
{
    if (const int32_t lost = LostLineOfStartupFailure(ErrorCode, Message); lost > 0 && OnLineState)
        OnLineState(lost, true);
    MARLUN_FORWARD(OnServerStartupFailed(ComputerID, ErrorCode, Message));
}
HRESULT TMarlunEventForwarder::OnMailError() { MARLUN_FORWARD(OnMailError()); }
HRESULT TMarlunEventForwarder::OnFailureLogStateChanged(int32_t State, int32_t Waiting, int32_t Dropped)
{
    MARLUN_FORWARD(OnFailureLogStateChanged(State, Waiting, Dropped));
}
HRESULT TMarlunEventForwarder::OnConnectionLost(int32_t ComputerID, int32_t ConnectionType)
{
    MARLUN_FORWARD(OnConnectionLost(ComputerID, ConnectionType));
}
HRESULT TMarlunEventForwarder::OnConnectionReestablished(int32_t ComputerID, int32_t ConnectionType)
{
    MARLUN_FORWARD(OnConnectionReestablished(ComputerID, ConnectionType));
}
HRESULT TMarlunEventForwarder::OnServerShutdown(int32_t ComputerID) { MARLUN_FORWARD(OnServerShutdown(ComputerID)); }
HRESULT TMarlunEventForwarder::OnDeviceDiscoveryCompleted(int32_t Count) { MARLUN_FORWARD(OnDeviceDiscoveryCompleted(Count)); }
HRESULT TMarlunEventForwarder::OnBluetoothPairingFinished(int32_t Status) { MARLUN_FORWARD(OnBluetoothPairingFinished(Status)); }
HRESULT TMarlunEventForwarder::OnConfigurationFinished(int32_t Status) { MARLUN_FORWARD(OnConfigurationFinished(Status)); }
HRESULT TMarlunEventForwarder::OnAdapterRenamingFinished(int32_t Status) { MARLUN_FORWARD(OnAdapterRenamingFinished(Status)); }
HRESULT TMarlunEventForwarder::OnTemporaryConnectionCreated(int32_t InterfaceID, int32_t Status)
{
    MARLUN_FORWARD(OnTemporaryConnectionCreated(InterfaceID, Status));
}
HRESULT TMarlunEventForwarder::OnCloseConnectionTemporarily(int32_t InterfaceID)
{
    MARLUN_FORWARD(OnCloseConnectionTemporarily(InterfaceID));
}
HRESULT TMarlunEventForwarder::OnAllServersInitialized() { MARLUN_FORWARD(OnAllServersInitialized()); }
HRESULT TMarlunEventForwarder::OnUSBChanged(int32_t RelaisboxStatus) { MARLUN_FORWARD(OnUSBChanged(RelaisboxStatus)); }
HRESULT TMarlunEventForwarder::OnFCLConnectionReady() { MARLUN_FORWARD(OnFCLConnectionReady()); }

#undef MARLUN_FORWARD

// ---------------------------------------------------------------------------
// Objects of the process

TruvoMarlun *CreateMarlunObject()
{
    // The object enters the table only once its constructor has finished. If that throws, the
    // table stays as it was and marlun_CreateObject turns the exception into a result code.
    auto object = std::make_unique<TruvoMarlun>();
    // The address is taken before the move, since the unique_ptr is handed over in the same call
    // that needs the key.
    TruvoMarlun *raw = object.get();
    objects().emplace(raw, std::move(object));
    return raw;
}

bool ReleaseMarlunObject(TruvoMarlun *object)
{
    auto it = objects().find(object);
    if (it == objects().end())
        return false;
    // Out of the table first, so that the object's end finds it gone.
    std::unique_ptr<TruvoMarlun> owned = std::move(it->second);
    // The entry holds an empty pointer by now, so erasing it destroys nothing. The destructor runs
    // at the reset below.
    objects().erase(it);
    owned.reset();
    return true;
}

// The destructor closes the batch too, but at the library's end the objects are freed after the
// mail thread has stopped. This earlier pass is what lets their last reports still be queued.
void CloseFailureBatchesOfAllObjects()
{
    for (auto &entry : objects())
        entry.second->CloseFailureBatchAtEnd();
}

// With freeing true the objects are destroyed, with false they are deliberately left alive.
// MarlunLibraryStart also calls it, while the table is normally still empty, to have the static
// table constructed before the library's end object and so outlive it.
void ReleaseAllMarlunObjects(bool freeing)
{
    // The content moves to a local map first, so a destructor that reaches back to the table finds
    // it empty instead of half erased.
    auto all = std::move(objects());
    // A moved-from map is valid but its content is unspecified, hence the explicit clear.
    objects().clear();
    if (freeing) {
        while (!all.empty())
            all.erase(all.begin());
    } else {
        // release() gives up ownership without running the destructor, so nothing of Qt or the
        // database is touched this late.
        for (auto &entry : all)
            (void)entry.second.release(); // the process ends: left to it
    }
}

// ---------------------------------------------------------------------------
// Life of the object

TruvoMarlun::TruvoMarlun() : FThread(std::this_thread::get_id())
{
    // Comes first because the managers below keep working on this one database object. The
    // permission manager follows, as the others take it by reference as well.
    FDB = std::make_unique<TMarlunDatenbank>();
    FPermissionMgr = std::make_unique<TMarlunBerechtigungen>(*FDB);
    FUserManager = std::make_unique<TMarlunBenutzer>(*FDB, *FPermissionMgr);
    FConfigurations = std::make_unique<TMarlunKonfigurationen>(*FDB, *FPermissionMgr);
    FColors = std::make_unique<TMarlunFarben>(*FDB, *FPermissionMgr);
    FDisplaySettings = std::make_unique<TMarlunAnzeigeeinstellungen>(*FDB, *FPermissionMgr);
    FFanIconInfos = std::make_unique<TMarlunVentilatorIconInfos>(*FDB, *FPermissionMgr);
    FLoadTime = std::make_unique<TMarlunLadezeit>(*FDB, *FPermissionMgr);
    CreateStructureManagers();
    CreateMetadataManagers();
    CreateFailureManagers();
    FLogin = std::make_unique<TLoginOperations>(*FDB, *FPermissionMgr, *FUserManager, *FConfigurations);
    // The hooks given to FLogin look up this object's own callbacks when they fire, not now. The
    // callbacks may therefore be assigned after construction or stay empty. Capturing this is
    // sound because the object lives at a fixed address owned by the table.
    FLogin->AfterLogin = [this] {
        if (AfterLogin)
            AfterLogin();
    };
    FLogin->BeforeLogout = [this] {
        if (BeforeLogout)
            BeforeLogout();
    };
    FLogin->ClearCaches = [this] {
        if (ClearCaches)
            ClearCaches();
    };
    // Login code closes the database through this hook and not through the data module directly,
    // so a logout in one object leaves the connection open for others that still use it.
    FLogin->CloseConnection = [this] { return CloseSharedConnection(); };
    // Uses FColors from inside FLogin, so FLogin has to be freed before FColors, as the destructor
    // does.
    FLogin->InsertDefaultColors = [this](int32_t configurationID) { FColors->InsertDefaultColors(configurationID); };
    // Gets the address of the forwarder, not of a sink. Advise and Unadvise can then change the
    // sink at any time without the communication knowing.
    FCommunication = std::make_unique<TMarlunKommunikation>(
        *FDB, &FEvents,
        [this](const QString &fcl) {
            if (OnFailureAnswer)
                OnFailureAnswer(fcl);
        },
        [this](const QString &address) {
            if (OnPCConnectionError)
                OnPCConnectionError(address);
        });
    FEMailReceivers = std::make_unique<TMarlunEMailEmpfaenger>(*FDB, *FPermissionMgr);
    FEMailServer = std::make_unique<TMarlunEMailServer>(*FDB, *FPermissionMgr);
    FEMailSender = std::make_unique<TMarlunEMailSender>(*FDB, *FPermissionMgr);
    FRemoteSettings = std::make_unique<TMarlunRemoteSettings>(*FDB, *FPermissionMgr);
    FSwitchTimer = std::make_unique<TMarlunZeitschaltuhr>(*FDB, *FPermissionMgr);
    FIOSettings = std::make_unique<TMarlunIOSettings>(*FDB, *FPermissionMgr);
    // The failure reaction switches relay 1 through the unguarded relay
    // routine (its result is not looked at) and tells a running IO engine.
    FailureRelaySet = [this] { return FErrorRelais1; };
    SetFailureRelay = [this] { SetRelaisMasks(1, 0); };
    // FIOManager is not created in this constructor, so the hook checks for it each time it is
    // called.
    SignalFanError = [this](const QString &FCLFanAddress) {
        if (FIOManager)
            FIOManager->SignalFanError(FCLFanAddress);
    };

    // Puts the object and its FDB into the same closed state. The process count moves only if the
    // flag was set before.
    SetSystemStarted(false);
    // -1 stands for "nobody logged in"; CloseDatabaseConnection relies on it and does nothing for
    // another value.
    FUserManager->user.UserID = -1;
    FUserManager->user.ConfigurationID = -1;
    FConfigurations->FConfigCount = -1;
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Marlun gestartet"));
}

TruvoMarlun::~TruvoMarlun()
{
    // The failures logged since the last report are reported before the
    // managers go, and queued mails get their chance while the host still
    // runs: a process that ends next would leave them to the mail thread's
    // shutdown.
    CloseFailureBatchAtEnd();
    // Waits on the mail unit only if there is something to send, so an idle release is not held
    // up.
    if (MailInProgress())
        FinishMailSending();
    // A running communication ends first, so that no entry fires into what
    // is freed below.
    FEvents.SetClient(nullptr);
    // The relay box outlives the object: its listener goes with it.
    DetachRelayBox(this);
    // Runs roughly backwards through the constructor. Whoever holds a reference goes before what
    // it refers to: FLogin before the user, configuration and colour managers, those before
    // FPermissionMgr, and FDB last. Keep this order when adding a manager.
    FIOManager.reset();
    FIOSettings.reset();
    FSwitchTimer.reset();
    FRemoteSettings.reset();
    FEMailSender.reset();
    FEMailServer.reset();
    FEMailReceivers.reset();
    FCommunication.reset();
    FLogin.reset();
    FreeFailureManagers();
    FreeMetadataManagers();
    FreeStructureManagers();
    FLoadTime.reset();
    FFanIconInfos.reset();
    FDisplaySettings.reset();
    FColors.reset();
    FConfigurations.reset();
    FUserManager.reset();
    FPermissionMgr.reset();
    // Takes the object out of the process count, so a released object cannot keep the shared
    // connection open. It stands before FDB goes because the flag is mirrored there.
    SetSystemStarted(false);
    FDB.reset();
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Freigabe Marlun"));
}

// Checks the thread itself and then destroys this object. After ReleaseMarlunObject no member may
// be touched, which is why a constant is returned.
HRESULT TruvoMarlun::Release()
{
    if (!OnOwnThread())
        return WrongThread("Release");
    ReleaseMarlunObject(this);
    return S_OK;
}

// Accepts one sink at a time. A null sink is refused with Pointer and a second one with
// AdviseLimit until Unadvise has been called; the exception type carries these codes out instead
// of E_UNEXPECTED. The sink stays the caller's property here, so it must live until it is
// disconnected.
HRESULT TruvoMarlun::Advise(IruvoMarlunEvents *Sink)
{
    return Run("Advise", [&] {
        if (!Sink)
            throw EOleException(MarlunResult::Pointer, QStringLiteral("Kein Ereignisempfänger angegeben"));
        if (FEvents.Client())
            throw EOleException(MarlunResult::AdviseLimit, QStringLiteral("Es ist bereits ein Ereignisempfänger verbunden"));
        // Must precede AttachRelayBox, or the first state report would find no client and be lost.
        FEvents.SetClient(Sink);
        // The new sink hears the relay box's state at once.
        AttachRelayBox();
    });
}

HRESULT TruvoMarlun::Unadvise()
{
    return Run("Unadvise", [&] {
        if (!FEvents.Client())
            throw EOleException(MarlunResult::NoConnection, QStringLiteral("Kein Ereignisempfänger verbunden"));
        // From here on the forwarder answers S_OK without calling anyone, while OnLineState is
        // still served. Calling Unadvise without a sink is an error, not a no-op.
        FEvents.SetClient(nullptr);
    });
}

// ---------------------------------------------------------------------------
// Frame

HRESULT TruvoMarlun::Failed(const char *method, HRESULT code, const QString &message)
{
    // The method name goes into the log alone; the error information gets the bare message. The
    // code is handed back so that callers can write "return Failed(...)".
    Log()->Send(TLogging::LevelError, kSource, QString::fromLatin1(method) + QStringLiteral(": ") + message);
    MarlunErrorInfo::Set(message);
    return code;
}

HRESULT TruvoMarlun::WrongThread(const char *method)
{
    // The error information lands under the thread that made the wrong call, which is also the one
    // that will ask for it through marlun_GetErrorInfo.
    return Failed(method, MarlunResult::WrongThread,
                  QStringLiteral("Aufruf aus einem anderen Thread als dem des API-Objekts abgewiesen"));
}

// Keeps three things in step: the object's flag, the copy in FDB and the process count. Opening
// twice counts once, and closing an object that is already closed does not lower the count.
void TruvoMarlun::SetSystemStarted(bool started)
{
    if (started != FSystemStarted)
        startedObjects() += started ? 1 : -1;
    FSystemStarted = started;
    // FDB is tested so that the flag can also be set while no database object exists.
    if (FDB)
        FDB->FSystemStarted = started;
}

bool TruvoMarlun::CloseSharedConnection()
{
    // The object's own gate shuts first, so the count below covers the other objects only. With
    // two started objects the first close takes it from 2 to 1 and keeps the connection; the
    // second reaches 0 and closes the module.
    SetSystemStarted(false);
    if (startedObjects() > 0) {
        Log()->Send(TLogging::LevelDetail, kSource,
                    QStringLiteral("Datenbankverbindung bleibt für weitere API-Objekte geöffnet"));
        // Keeping the connection counts as success too, so the result does not tell whether it was
        // really closed.
        return true;
    }
    // Module() may yield null, in which case there is nothing to close.
    if (Tdatenmodul *module = FDB->Module())
        module->Close();
    return true;
}

// ---------------------------------------------------------------------------
// Database connection, login and lock

HRESULT TruvoMarlun::InitDatabaseConnection(int32_t dbType, int32_t &success)
{
    // Here 0 means success, so the value handed to Run is 1. The :: picks the free function of the
    // same name; without it the method would be found instead.
    return Run("InitDatabaseConnection", success, 1, [&](int32_t &r) {
        QString reason;
        r = ::InitDatabaseConnection(
            dbType, *FDB,
            [this] {
                if (OnDatabaseConnected)
                    OnDatabaseConnected();
            },
            &reason);
        // The caller can name why (the engine's message) through the error
        // information of this thread.
        if (r != 0)
            MarlunErrorInfo::Set(reason);
        // The free function works on FDB only, so its flag is carried over here into the object
        // and the process count. Without this line CloseSharedConnection would not count this
        // object as a user of the connection.
        SetSystemStarted(FDB->FSystemStarted);
        // Failure rows an earlier run left in the journal are written now.
        if (r == 0 && FFailures)
            FFailures->WriteJournalRows();
    });
}

HRESULT TruvoMarlun::CloseDatabaseConnection()
{
    // Does nothing while a user is logged in; the call still ends normally, so the host has to log
    // out first if it wants the connection closed.
    return Run("CloseDatabaseConnection", [&] {
        if (FUserManager->user.UserID != -1)
            return;
        // An exception from closing is logged and stops here. It does not reach Run and so does
        // not turn the call into a failed one.
        try {
            CloseSharedConnection();
            Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("DB Verbindung geschlossen"));
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("Ausnahme bei DB Schließen: "), e);
        }
    });
}

HRESULT TruvoMarlun::LoginUser(const QString &username, const QString &password, int32_t konfigurationID, int32_t &success)
{
    // FLogin reaches back into this object through the hooks set in the constructor, so AfterLogin
    // and ClearCaches can run inside this call, before it returns.
    return Run("LoginUser", success, -1, [&](int32_t &r) { r = FLogin->LoginUser(username, password, konfigurationID); });
}

HRESULT TruvoMarlun::LogoutUser(int32_t &Value)
{
    return Run("LogoutUser", Value, -1, [&](int32_t &r) { r = FLogin->LogoutUser(); });
}

HRESULT TruvoMarlun::LockServer(int32_t &result)
{
    // Goes straight to FUserManager, past FLogin and its hooks: locking is not a logout.
    return Run("LockServer", result, -1, [&](int32_t &r) { r = FUserManager->LockServer(); });
}

HRESULT TruvoMarlun::UnlockServer(const QString &password, int32_t &result)
{
    return Run("UnlockServer", result, -1, [&](int32_t &r) { r = FUserManager->UnlockServer(password); });
}

// ---------------------------------------------------------------------------
// Display settings and window positions

HRESULT TruvoMarlun::ReadDisplaySettings(DisplaySettingsEntry &Value)
{
    // Struct results follow the same pattern as the numbers: Run gets the out parameter, a
    // default-built entry and the body that fills it.
    return Run("ReadDisplaySettings", Value, DisplaySettingsEntry(),
               [&](DisplaySettingsEntry &r) { r = FDisplaySettings->ReadDisplaySettings(); });
}

HRESULT TruvoMarlun::WriteDisplaySettings(const DisplaySettingsEntry &settings, int32_t &Value)
{
    return Run("WriteDisplaySettings", Value, -1,
               [&](int32_t &r) { r = FDisplaySettings->WriteDisplaySettings(settings); });
}

HRESULT TruvoMarlun::LoadDisplayPosition(DisplayPositionEntry &Value)
{
    return Run("LoadDisplayPosition", Value, DisplayPositionEntry(),
               [&](DisplayPositionEntry &r) { r = FDisplaySettings->LoadDisplayPosition(); });
}

HRESULT TruvoMarlun::SaveDisplayPosition(const DisplayPositionEntry &settings, int32_t &Value)
{
    return Run("SaveDisplayPosition", Value, -1,
               [&](int32_t &r) { r = FDisplaySettings->SaveDisplayPosition(settings); });
}

// ---------------------------------------------------------------------------
// Fan info entries and icon entries

HRESULT TruvoMarlun::GetFanInfoEntryCount(int32_t &Value)
{
    return Run("GetFanInfoEntryCount", Value, -1, [&](int32_t &r) { r = FFanIconInfos->GetFanInfoEntryCount(); });
}

HRESULT TruvoMarlun::GetFanInfoEntry(int32_t Index, FanInfoEntry &Value)
{
    // The entry handed to Run has ID -1 and an empty text, matching the -1 used by the calls that
    // return a number.
    return Run("GetFanInfoEntry", Value, FanInfoEntry{-1, QString()},
               [&](FanInfoEntry &r) { r = FFanIconInfos->GetFanInfoEntry(Index); });
}

HRESULT TruvoMarlun::SetFanInfoEntryText(int32_t Index, const QString &text)
{
    // Called on the class, not on FFanIconInfos, so the text is not bound to this object's
    // manager. There is no out parameter either: a failure shows in the HRESULT and the error
    // information.
    return Run("SetFanInfoEntryText", [&] { TMarlunVentilatorIconInfos::SetFanInfoEntryText(Index, text); });
}

HRESULT TruvoMarlun::InsertFanIconInfo(int32_t fanID, int32_t typ, int32_t infoid1, int32_t infoid2, int32_t infoid3,
                                       int32_t &Value)
{
    return Run("InsertFanIconInfo", Value, -1,
               [&](int32_t &r) { r = FFanIconInfos->InsertFanIconInfo(fanID, typ, infoid1, infoid2, infoid3); });
}

HRESULT TruvoMarlun::UpdateFanIconInfo(int32_t ID, int32_t typ, int32_t informationID1, int32_t informationID2,
                                       int32_t informationID3, int32_t &Value)
{
    return Run("UpdateFanIconInfo", Value, -1, [&](int32_t &r) {
        r = FFanIconInfos->UpdateFanIconInfo(ID, typ, informationID1, informationID2, informationID3);
    });
}

HRESULT TruvoMarlun::DeleteFanIconInfo(int32_t fanID, int32_t typ, int32_t &Value)
{
    return Run("DeleteFanIconInfo", Value, -1, [&](int32_t &r) { r = FFanIconInfos->DeleteFanIconInfo(fanID, typ); });
}

HRESULT TruvoMarlun::DeleteFanIconInfoAll(int32_t fanID, int32_t &Value)
{
    return Run("DeleteFanIconInfoAll", Value, -1, [&](int32_t &r) { r = FFanIconInfos->DeleteFanIconInfoAll(fanID); });
}

HRESULT TruvoMarlun::OpenFanIconInfo(int32_t &Value)
{
    return Run("OpenFanIconInfo", Value, -1, [&](int32_t &r) { r = FFanIconInfos->OpenFanIconInfo(); });
}

// Takes no key or index, so the place in the list is kept by FFanIconInfos between calls. Two
// interleaved readers of the same object would share that place.
HRESULT TruvoMarlun::GetFanIconInfo(FanIconInfoEntry &Value)
{
    // Built to read as a finished list, with isEOF 1 and ID -1, so that a loop testing for the end
    // stops on it.
    FanIconInfoEntry end;
    end.ID = -1;
    end.isEOF = 1;
    return Run("GetFanIconInfo", Value, end, [&](FanIconInfoEntry &r) { r = FFanIconInfos->GetFanIconInfo(); });
}

// ---------------------------------------------------------------------------
// Colour palette

HRESULT TruvoMarlun::GetColorFirst(ColorEntry &Value)
{
    // The colour calls pair an empty text with -2, not the -1 used elsewhere in this code. Like
    // the icon entries, the walk by first and next takes no index and relies on state in FColors.
    return Run("GetColorFirst", Value, ColorEntry{QString(), -2}, [&](ColorEntry &r) { r = FColors->GetColorFirst(); });
}

HRESULT TruvoMarlun::GetColorNext(ColorEntry &Value)
{
    return Run("GetColorNext", Value, ColorEntry{QString(), -2}, [&](ColorEntry &r) { r = FColors->GetColorNext(); });
}

HRESULT TruvoMarlun::DeleteColors(int32_t &Value)
{
    return Run("DeleteColors", Value, -1, [&](int32_t &r) { r = FColors->DeleteColors(); });
}

HRESULT TruvoMarlun::InsertColor(const QString &color, int32_t &Value)
{
    return Run("InsertColor", Value, -1, [&](int32_t &r) { r = FColors->InsertColor(color); });
}

// ---------------------------------------------------------------------------
// Load time

HRESULT TruvoMarlun::GetLoadTime(int32_t &result)
{
    // Run gets 1 here instead of the usual -1, so the host should judge the call by its HRESULT
    // and not by looking for a negative time.
    return Run("GetLoadTime", result, 1, [&](int32_t &r) { r = FLoadTime->GetLoadTime(); });
}

HRESULT TruvoMarlun::SetLoadTime(int32_t loadtime)
{
    return Run("SetLoadTime", [&] { FLoadTime->SetLoadTime(loadtime); });
}
