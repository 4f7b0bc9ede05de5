// Time switch, IO settings, IO engine, relay box and test clock methods of
// the API object, its relay routine and the relay box's listener. The
// methods pass their arguments to the two stores, the engine or the relay
// box and hand back the answer; the stores hold the guards of their tables.
// The relay writers and the test clock need a logged-in user and no lock.

#include "marlun/api/ruvoMarlun.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGruppen.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/MarlunVentilatoren.h"
#include "marlun/services/io/IOSettingsEngine.h"
#include "marlun/services/io/MarlunIOSettings.h"
#include "marlun/services/io/MarlunZeitschaltuhr.h"
#include "marlun/services/io/USBRelaisbox.h"

namespace
{
const QString kSource = QStringLiteral("Marlun allgemein");

// Gives the one box instance shared by the whole process. It is fetched on use and not kept as a
// member, so whatever is set on it, the listener included, is seen by every TruvoMarlun object.
TAdvantechUSB4761 &relayBox()
{
    return TAdvantechUSB4761::GetInstance();
}

// The operator's guards: logged in and not locked, no permission object.
const TMarlunGuards kGuards(kSource);
} // namespace

// The listener set in AttachRelayBox captures a raw object pointer, so it has to be taken off
// before that object goes away. The box holds a single listener, and a later attach by another
// object replaces it. The owner is compared first so that an older object that detaches late does
// not cut off the newer one.
void DetachRelayBox(const TruvoMarlun *owner)
{
    // Existing() can yield null, in which case no listener was set and there is nothing to undo.
    if (TAdvantechUSB4761 *box = TAdvantechUSB4761::Existing()) {
        if (box->FOnUSBChangeOwner == owner) {
            box->FOnUSBChange = nullptr;
            box->FOnUSBChangeOwner = nullptr;
        }
    }
}

// Takes over the box's only listener slot; the last object to attach wins. Callback and owner are
// set together because DetachRelayBox relies on the owner to tell whose callback it is.
void TruvoMarlun::AttachRelayBox()
{
    TAdvantechUSB4761 &box = relayBox();
    box.FOnUSBChange = [this](int32_t status) { OnUSBChanged(status); };
    box.FOnUSBChangeOwner = this;
    // The state found at attach time is reported once by hand, so event receivers and engine start
    // from the current status and need not wait for a change.
    const int32_t status = box.IsAvailable();
    FEvents.OnUSBChanged(status);
    // The engine is empty until ActivateIOSettings has built it. Status 0 means the box is
    // available; any other number is passed on as false.
    if (FIOManager)
        FIOManager->OnRelaisboxAvailableChanged(status == 0);
}

void TruvoMarlun::OnUSBChanged(int32_t)
{
    // The status handed in by the box is ignored and asked for again, so engine and event both
    // work with the state at this moment. The engine is told first, so an event handler that calls
    // back in meets an engine that already knows the new state.
    const int32_t status = relayBox().IsAvailable();
    if (FIOManager)
        FIOManager->OnRelaisboxAvailableChanged(status == 0);
    FEvents.OnUSBChanged(status);
}

// Common write path for the public SetRelais and for the engine's relay callback. It checks no
// guard itself: the public method does that beforehand, while the engine must be able to switch
// with nobody logged in.
int32_t TruvoMarlun::SetRelaisMasks(uint8_t SetMask, uint8_t ClearMask)
{
    TAdvantechUSB4761 &box = relayBox();
    const int32_t result = box.SetRelais(SetMask, ClearMask);
    // FErrorRelais1 follows bit 0 of the box's relay status: 5 (binary 101) gives true, 4 (binary
    // 100) gives false. After a failed write it keeps its former value.
    if (result == 0)
        FErrorRelais1 = (box.FRelaisStatus & 1) != 0;
    return result;
}

// ---------------------------------------------------------------------------
// Time switch

HRESULT TruvoMarlun::GetGlobalTimerSettings(GlobalTimerSettings &Value)
{
    return Run("GetGlobalTimerSettings", Value, GlobalTimerSettings{-1, -1},
               [&](GlobalTimerSettings &r) { r = FSwitchTimer->GetGlobalSettings(); });
}

HRESULT TruvoMarlun::SetGlobalTimerSettings(int32_t active, int32_t interval, int32_t &Value)
{
    // Only exactly 1 switches the timer on; 0, 2 or -1 all arrive at the store as false.
    return Run("SetGlobalTimerSettings", Value, -1,
               [&](int32_t &r) { r = FSwitchTimer->SetGlobalSettings(active == 1, interval); });
}

HRESULT TruvoMarlun::DeleteTimeDefinition(int32_t ID, int32_t &Value)
{
    return Run("DeleteTimeDefinition", Value, -1, [&](int32_t &r) { r = FSwitchTimer->DeleteTimeDefinition(ID); });
}

HRESULT TruvoMarlun::InsertTimeDefinition(int32_t SetValueRate1, int32_t SetValueRate2, const QString &Times, int32_t &Value)
{
    return Run("InsertTimeDefinition", Value, -1,
               [&](int32_t &r) { r = FSwitchTimer->InsertTimeDefinition(SetValueRate1, SetValueRate2, Times); });
}

HRESULT TruvoMarlun::DeleteTimeDefinitionLink(int32_t ID, int32_t &Value)
{
    return Run("DeleteTimeDefinitionLink", Value, -1, [&](int32_t &r) { r = FSwitchTimer->DeleteTimeDefinitionLink(ID); });
}

HRESULT TruvoMarlun::InsertTimeDefinitionLink(int32_t EntryType, int32_t ID, int32_t TimeDefinitionID, int32_t &Value)
{
    return Run("InsertTimeDefinitionLink", Value, -1,
               [&](int32_t &r) { r = FSwitchTimer->InsertTimeDefinitionLink(EntryType, ID, TimeDefinitionID); });
}

HRESULT TruvoMarlun::DeleteAllTimeDefinitionLinks(int32_t &Value)
{
    return Run("DeleteAllTimeDefinitionLinks", Value, -1, [&](int32_t &r) { r = FSwitchTimer->DeleteAllTimeDefinitionLinks(); });
}

HRESULT TruvoMarlun::GetTimeSettings(int32_t ID, TimerTimeDefinition &Value)
{
    return Run("GetTimeSettings", Value, TimerTimeDefinition{-1, -1, QString(), -1},
               [&](TimerTimeDefinition &r) { r = FSwitchTimer->GetTimeSettings(ID); });
}

// Starts a walk over the entries that GetNextFanTimerSettings continues. The next call takes no
// position, so the place reached is kept behind FSwitchTimer and not by the caller.
HRESULT TruvoMarlun::GetFirstFanTimerSettingsEntry(FanTimerEntry &Value)
{
    return Run("GetFirstFanTimerSettingsEntry", Value, FanTimerEntry{-1, -1},
               [&](FanTimerEntry &r) { r = FSwitchTimer->GetFirstFanTimerSettingsEntry(); });
}

HRESULT TruvoMarlun::GetNextFanTimerSettings(FanTimerEntry &Value)
{
    return Run("GetNextFanTimerSettings", Value, FanTimerEntry{-1, -1},
               [&](FanTimerEntry &r) { r = FSwitchTimer->GetNextFanTimerSettingsEntry(); });
}

// ---------------------------------------------------------------------------
// Relay box

HRESULT TruvoMarlun::IsRelaisboxAvailable(int32_t &Value)
{
    // The answer is a status code, not a yes or no: 0 stands for available.
    return Run("IsRelaisboxAvailable", Value, -1, [&](int32_t &r) { r = relayBox().IsAvailable(); });
}

HRESULT TruvoMarlun::OpenRelaisBox(int32_t &Value)
{
    return Run("OpenRelaisBox", Value, -1, [&](int32_t &r) {
        // r goes to the guard as well, so the box is left untouched on a refusal and the answer is
        // whatever the guard left in r.
        if (PassGuard(kGuards.Of(QStringLiteral("OpenRelaisBox")), *FPermissionMgr, *FDB, r))
            r = relayBox().OpenDevice();
    });
}

HRESULT TruvoMarlun::CloseRelaisBox(int32_t &Value)
{
    return Run("CloseRelaisBox", Value, -1, [&](int32_t &r) {
        if (PassGuard(kGuards.Of(QStringLiteral("CloseRelaisBox")), *FPermissionMgr, *FDB, r))
            r = relayBox().CloseDevice();
    });
}

HRESULT TruvoMarlun::SetRelais(int32_t SetMask, int32_t ClearMask, int32_t &Value)
{
    return Run("SetRelais", Value, -1, [&](int32_t &r) {
        // Only the low eight bits of each mask count: 0x101 becomes 0x01 and -1 becomes 0xFF. The
        // write goes through SetRelaisMasks and not straight to the box, so that FErrorRelais1
        // stays in step.
        if (PassGuard(kGuards.Of(QStringLiteral("SetRelais")), *FPermissionMgr, *FDB, r))
            r = SetRelaisMasks(uint8_t(SetMask & 0xFF), uint8_t(ClearMask & 0xFF));
    });
}

HRESULT TruvoMarlun::GetRelais(int32_t &RelaisStatus, int32_t &Value)
{
    // Run looks after Value only, so this second output is set beforehand and is defined even if
    // the lambda throws.
    RelaisStatus = 0;
    return Run("GetRelais", Value, -1, [&](int32_t &r) {
        uint8_t status = 0;
        r = relayBox().GetRelais(status);
        // A RelaisStatus of 0 can mean all relays off or a failed read; Value tells the two apart.
        RelaisStatus = r == 0 ? status : 0;
    });
}

// ---------------------------------------------------------------------------
// IO settings and engine

HRESULT TruvoMarlun::GetIOSettings(int32_t IOID, IOFunctionEntry &Value)
{
    return Run("GetIOSettings", Value, IOFunctionEntry(), [&](IOFunctionEntry &r) { r = FIOSettings->GetIOSettingsCOM(IOID); });
}

HRESULT TruvoMarlun::SetIOSettings(int32_t IOID, int32_t active, int32_t Setvalue1, int32_t Setvalue2,
                                   int32_t OutputFunction, int32_t InputFunction, const QString &SwitchTimes, int32_t &Value)
{
    return Run("SetIOSettings", Value, -1, [&](int32_t &r) {
        r = FIOSettings->SetIOSettings(IOID, active, Setvalue1, Setvalue2, OutputFunction, InputFunction, SwitchTimes);
    });
}

HRESULT TruvoMarlun::AddIOSettingsLink(int32_t IOID, int32_t ID, int32_t EntryType, int32_t &Value)
{
    return Run("AddIOSettingsLink", Value, -1, [&](int32_t &r) { r = FIOSettings->AddIOSettingsLink(IOID, ID, EntryType); });
}

HRESULT TruvoMarlun::DeleteIOSettingsLink(int32_t IOID, int32_t ID, int32_t &Value)
{
    return Run("DeleteIOSettingsLink", Value, -1, [&](int32_t &r) { r = FIOSettings->DeleteIOSettingsLink(IOID, ID); });
}

// Builds the engine on the first call only; later calls keep it and repeat just the three steps
// after the block. If one of those throws, the engine stays in place and the next call starts
// again at Init.
HRESULT TruvoMarlun::ActivateIOSettings()
{
    return Run("ActivateIOSettings", [&] {
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("ActivateIOSettings"));
        if (!FIOManager) {
            // The lambdas below capture this reference by reference. That stays valid after the
            // block ends, because it refers to the shared instance and not to a local object.
            TAdvantechUSB4761 &box = relayBox();
            FIOManager = std::make_unique<TIOManager>(
                *FIOSettings, ZoneCacheReader(), FanCacheReader(),
                [this](uint8_t set, uint8_t clear) { return SetRelaisMasks(set, clear); },
                [&box](uint8_t &inputs) { return box.GetInput(inputs); }, [&box] { return box.IsAvailable(); },
                [this](int32_t interfaceID, const QString &fcl) {
                    // The engine's callback has no return value, so every result other than S_OK
                    // is turned into an exception carrying the code and the command text.
                    const HRESULT hr = SendFCLCommand(interfaceID, fcl);
                    if (hr != S_OK)
                        throw EOleException(hr, QStringLiteral("SendFCLCommand fehlgeschlagen: ") + fcl);
                },
                FIOSettings->GetIOCount());
        }
        // Init comes before the set values are applied again, and the status reload comes last, so
        // it follows both.
        FIOManager->Init();
        FIOManager->ReapplyInputSetValues();
        FIOSettings->ForceStatusReload();
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("ActivateIOSettings"));
    });
}

HRESULT TruvoMarlun::GetIOSettingsLinkFirst(int32_t IOID, int32_t &Value)
{
    // Only the ID of the link is handed out. IOID is given here alone; GetIOSettingsLinkNext
    // carries on from the place the store remembers, so this call must come first.
    return Run("GetIOSettingsLinkFirst", Value, -1, [&](int32_t &r) { r = FIOSettings->GetIOSettingsLinkFirst(IOID).ID; });
}

HRESULT TruvoMarlun::GetIOSettingsLinkNext(int32_t &Value)
{
    return Run("GetIOSettingsLinkNext", Value, -1, [&](int32_t &r) { r = FIOSettings->GetIOSettingsLinkNext().ID; });
}

HRESULT TruvoMarlun::GetIOSettingsStatus(int32_t &Value)
{
    return Run("GetIOSettingsStatus", Value, -1, [&](int32_t &r) { r = FIOSettings->GetIOSettingsStatus(); });
}

HRESULT TruvoMarlun::GetIOSettingsTimerExists(int32_t &Value)
{
    // The preset is 0 and not -1 because the answer is a plain yes or no.
    return Run("GetIOSettingsTimerExists", Value, 0,
               [&](int32_t &r) { r = FIOSettings->HasActiveTimerIOSettings() ? 1 : 0; });
}

HRESULT TruvoMarlun::IsFanIOTimer(const QString &FanAddress, int32_t &Value)
{
    return Run("IsFanIOTimer", Value, 0, [&](int32_t &r) {
        // Without an engine the question cannot be answered, so it throws instead of reporting 0,
        // which would read as a fan without an IO timer. ActivateIOSettings has to run first.
        if (!FIOManager)
            throw EOleException(MarlunResult::Unexpected, QStringLiteral("IO-Steuerung nicht aktiviert"));
        r = FIOManager->IsFanIOTimer(FanAddress) ? 1 : 0;
    });
}

// ---------------------------------------------------------------------------
// Test clock

HRESULT TruvoMarlun::SetFakeDateForIOTimer(const QString &date)
{
    // There is no Value to carry a refusal, hence CheckGuard and not PassGuard. A refused call
    // leaves the test clock as it is and the lambda ends normally.
    return Run("SetFakeDateForIOTimer", [&] {
        if (CheckGuard(kGuards.Of(QStringLiteral("SetFakeDateForIOTimer")), *FPermissionMgr, *FDB) ==
            TGuardRefusal::None)
            FIOSettings->SetFakeDate(date);
    });
}

HRESULT TruvoMarlun::SetFakeTimeForIOTimer(const QString &time)
{
    return Run("SetFakeTimeForIOTimer", [&] {
        if (CheckGuard(kGuards.Of(QStringLiteral("SetFakeTimeForIOTimer")), *FPermissionMgr, *FDB) ==
            TGuardRefusal::None)
            FIOSettings->SetFakeTime(time);
    });
}

HRESULT TruvoMarlun::StopFakeDateTime()
{
    return Run("StopFakeDateTime", [&] {
        // Ending the test clock is guarded just like setting it, so after a logout it keeps its
        // state until somebody logs in and stops it.
        if (CheckGuard(kGuards.Of(QStringLiteral("StopFakeDateTime")), *FPermissionMgr, *FDB) == TGuardRefusal::None)
            FIOSettings->StopFakeDateTime();
    });
}
