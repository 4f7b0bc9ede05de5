/*
 * Drives the relay box through a driver library loaded at run time, for one process-wide object.
 * GetInstance makes the object and runs Start, which binds the USB events and probes the box; a
 * later event probes again and hands the result to the listener, if one is set. Reads and writes
 * load the driver and open the device when they are needed. A failing port call forgets the device
 * handles, so the next access opens the device again. SetRelais builds its byte on the state
 * GetRelais supplies, and FMustReadDirect decides whether that state comes from the cache or from
 * the box.
 */
#include "marlun/services/io/USBRelaisbox.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/services/io/USBDetect.h"

#include <QFile>

#include "gemeinsamme_bibliotheken/platform/LeftToExit.h"

#include <dlfcn.h>

#include <atomic>

namespace
{
const QString kSource = QStringLiteral("USB Relaisbox");

// Never destroyed by itself: the library's end frees or abandons the box,
// so that no static destructor touches the USB monitor after Qt is gone.
std::unique_ptr<TAdvantechUSB4761> &instance()
{
    // The reference goes to the holder, not to the box, so reset and release elsewhere act on this
    // one slot.
    static auto *box = LeftToExit(new std::unique_ptr<TAdvantechUSB4761>());
    return *box;
}

const TMarlunLogLine logError(kSource, TLogging::LevelError);
const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
QString code(int64_t value) { return QString::number(value); }

// The driver is the vendor's and is not shipped: a site without a relay box
// has none and names none in RelayDriverLibrary. That is no error; it is
// said once per process, at information level, with the loader's reason.
bool DriverNamedBySite()
{
    // No default is passed, unlike in InitDll, so a missing setting can be told from one that is
    // set.
    return Settings::Read(Settings::Scope::System, QLatin1String(RelayDriverSetting)).isValid();
}

void LogNoDriverInstalledOnce(const QString &why)
{
    // exchange sets the flag and returns its old value in one step, so of two threads arriving
    // together just one logs.
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    logInfo(QStringLiteral("USB Relaisbox nicht verfügbar: kein Treiber installiert (%1, Einstellung %2): %3")
                .arg(QLatin1String(RelayDriverDefault), QLatin1String(RelayDriverSetting), why));
}
} // namespace

// ---------------------------------------------------------------------------
// Base

TAdvantechUSB4761Base::TAdvantechUSB4761Base() = default;

// Defined here because the header merely declares TComponentUSB, and destroying the unique_ptr to
// it needs the complete type.
TAdvantechUSB4761Base::~TAdvantechUSB4761Base() = default;

// Must run after construction: the probe is pure virtual in this class, and a call from the base
// constructor would not reach the derived one.
void TAdvantechUSB4761Base::Start()
{
    FUSBDetect = std::make_unique<TComponentUSB>();
    // The handlers capture a bare this; that holds because FUSBDetect belongs to the object and
    // does not outlive it.
    FUSBDetect->OnUSBArrival = [this](TComponentUSB *, bool attached) { OnUSBDeviceChange(attached); };
    FUSBDetect->OnUSBRemove = [this](TComponentUSB *, bool attached) { OnUSBDeviceChange(attached); };
    FIsAvailable = ProbeAvailability();
}

// The value must stay unsigned for the comparison: as int32_t, 0xE0000000 is -536870912 and would
// sort below zero. Codes from 1 up to 0xDFFFFFFF count as success and are not logged.
bool TAdvantechUSB4761Base::IsFailure(uint32_t value, const char *operation)
{
    if (value < kRaised)
        return false;
    logError(QString::fromLatin1(operation) + QStringLiteral(": IsFailure Fehlercode: ") + code(value));
    return true;
}

// Logs once and then disarms itself, so repeated GetInput or SetRelais calls do not fill the log.
// OnUSBDeviceChange arms it again.
void TAdvantechUSB4761Base::LogMissingBox(const char *operation)
{
    if (!FLogMissingBox)
        return;
    // Without an installed driver the missing box was already said once.
    (FDriverNotInstalled ? logDetail : logError)(QString::fromLatin1(operation)
                                                 + QStringLiteral(": Relaisbox nicht vorhanden/benutzbar"));
    FLogMissingBox = false;
}

void TAdvantechUSB4761Base::OnUSBDeviceChange(bool attached)
{
    Log()->Send(TLogging::LevelInfo, kSource,
                attached ? QStringLiteral("USB Gerät wurde angesteckt") : QStringLiteral("USB Gerät wurde entfernt"));
    // The new state is stored and the message armed before the listener runs, because a listener
    // that calls GetInput or SetRelais is already judged by them.
    FIsAvailable = ProbeAvailability();
    if (FOnUSBChange) {
        FLogMissingBox = true;
        FOnUSBChange(FIsAvailable);
    }
}

// ---------------------------------------------------------------------------
// In-process variant

TAdvantechUSB4761 &TAdvantechUSB4761::GetInstance()
{
    if (!instance()) {
        // The box is in the holder before Start probes, so a call to GetInstance or Existing from
        // within Start finds it instead of making a second one.
        instance().reset(new TAdvantechUSB4761());
        instance()->Start();
    }
    return *instance();
}

TAdvantechUSB4761 *TAdvantechUSB4761::Existing()
{
    return instance().get();
}

void TAdvantechUSB4761::FreeInstance()
{
    instance().reset();
}

void TAdvantechUSB4761::AbandonInstance()
{
    (void)LeftToExit(instance().release());
}

TAdvantechUSB4761::TAdvantechUSB4761() = default;

TAdvantechUSB4761::~TAdvantechUSB4761()
{
    UninitDll();
    // As a base member it would otherwise go after this class's part is destroyed; ending it here
    // stops the events while the object is still whole.
    FUSBDetect.reset();
}

// Clears the handles without closing anything, so a caller that owes the driver a close must make
// it first. Both go together because the module handle was obtained from the device.
void TAdvantechUSB4761::forgetDevice()
{
    FDeviceHandle = nullptr;
    FDIOHandle = nullptr;
}

// Returns an empty string on success, else the loader's reason. A driver already loaded is
// unloaded first, since dlopen counts its references and a second open would need a second
// dlclose.
QString TAdvantechUSB4761::InitDll()
{
    if (FDllHandle)
        UninitDll();
    const QString name =
        Settings::Read(Settings::Scope::System, QLatin1String(RelayDriverSetting), QLatin1String(RelayDriverDefault)).toString();
    // Drops a pending older error, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call;
    // RTLD_LOCAL keeps the driver's symbols out of the lookup of libraries loaded afterwards.
    void *handle = dlopen(QFile::encodeName(name).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        return why ? QString::fromLocal8Bit(why) : QStringLiteral("Treiber nicht ladbar: ") + name;
    }
    FDllHandle = handle;
    // Entry points the driver lacks stay empty; an access through one fails
    // like a raising call.
    FAdxDeviceOpen = reinterpret_cast<OpenFn>(dlsym(handle, "AdxDeviceOpen"));
    FAdxDeviceClose = reinterpret_cast<CloseFn>(dlsym(handle, "AdxDeviceClose"));
    FAdxDeviceGetModuleHandle = reinterpret_cast<ModuleFn>(dlsym(handle, "AdxDeviceGetModuleHandle"));
    FAdxDoWritePorts = reinterpret_cast<PortsFn>(dlsym(handle, "AdxDoWritePorts"));
    FAdxDoReadBackPorts = reinterpret_cast<PortsFn>(dlsym(handle, "AdxDoReadBackPorts"));
    FAdxDiReadPorts = reinterpret_cast<PortsFn>(dlsym(handle, "AdxDiReadPorts"));
    return QString();
}

void TAdvantechUSB4761::UninitDll()
{
    if (!FDllHandle)
        return;
    dlclose(FDllHandle);
    FDllHandle = nullptr;
    forgetDevice();
    // The entry points point into the unloaded library: cleared, so that
    // nothing calls them before the next InitDll.
    FAdxDeviceOpen = nullptr;
    FAdxDeviceClose = nullptr;
    FAdxDeviceGetModuleHandle = nullptr;
    FAdxDoWritePorts = nullptr;
    FAdxDoReadBackPorts = nullptr;
    FAdxDiReadPorts = nullptr;
}

int32_t TAdvantechUSB4761::OpenDevice()
{
    // The cached relay state may not match a newly opened box, so the next GetRelais has to read
    // it.
    FMustReadDirect = true;
    if (!FDllHandle || !FAdxDeviceOpen || !FAdxDeviceGetModuleHandle)
        return 1;
    void *device = nullptr;
    uint32_t c = FAdxDeviceOpen(0, 1, &device);
    if (IsFailure(c, "OpenDevice")) {
        forgetDevice();
        return int32_t(c);
    }
    FDeviceHandle = device;
    void *module = nullptr;
    c = FAdxDeviceGetModuleHandle(FDeviceHandle, 5, 0, &module);
    if (IsFailure(c, "OpenDevice")) {
        // The device stays open in the driver; close it before forgetting it.
        if (FAdxDeviceClose)
            FAdxDeviceClose(FDeviceHandle);
        forgetDevice();
        return int32_t(c);
    }
    FDIOHandle = module;
    return 0;
}

int32_t TAdvantechUSB4761::CloseDevice()
{
    if (!FDllHandle || !FDeviceHandle || !FAdxDeviceClose) {
        forgetDevice();
        logError(QStringLiteral("CloseDevice: Keine Verbindung offen"));
        return 1;
    }
    const uint32_t c = FAdxDeviceClose(FDeviceHandle);
    // The handles go whatever the driver answered, so a failed close is not tried again with the
    // same handle.
    forgetDevice();
    if (IsFailure(c, "CloseDevice"))
        return int32_t(c);
    logDetail(QStringLiteral("Verbindung zur Relaisbox geschlossen"));
    return 0;
}

int32_t TAdvantechUSB4761::GetInput(uint8_t &InputStatus)
{
    if (FIsAvailable != 0) {
        LogMissingBox("GetInput");
        return 1;
    }
    return readInputs(InputStatus);
}

// A failing port call sets InputStatus to 0; the earlier exits leave it as the caller passed it.
int32_t TAdvantechUSB4761::readInputs(uint8_t &InputStatus)
{
    if (!FDllHandle || !FAdxDiReadPorts) {
        if (!InitDll().isEmpty())
            return 1;
    }
    if (!FDeviceHandle && OpenDevice() != 0)
        return 1;
    uint8_t buffer[64] = {};
    // InitDll can succeed with this entry point still absent, so it is tested again; kRaised then
    // takes the same path as a driver error.
    const uint32_t c = FAdxDiReadPorts ? FAdxDiReadPorts(FDIOHandle, 0, 1, buffer) : kRaised;
    if (IsFailure(c, "GetInput")) {
        InputStatus = 0;
        forgetDevice();
        return int32_t(c);
    }
    InputStatus = buffer[0];
    return 0;
}

// Unlike GetInput and SetRelais this does not look at FIsAvailable. Even an answer from the cache
// needs a loaded driver and an open device.
int32_t TAdvantechUSB4761::GetRelais(uint8_t &RelaisStatus)
{
    if (!FDllHandle || !FAdxDoReadBackPorts) {
        const QString error = InitDll();
        if (!error.isEmpty()) {
            logError(QStringLiteral("GetInput: DLL nicht richtig geladen"));
            return 1;
        }
    }
    if (!FDeviceHandle) {
        const int32_t c = OpenDevice();
        if (c != 0) {
            logError(QStringLiteral("GetInput: Verbindung kann nicht geöffnet werden. Fehlercode: ") + code(c));
            return 1;
        }
    }
    if (!FMustReadDirect) {
        RelaisStatus = FRelaisStatus;
        return 0;
    }
    uint8_t buffer[64] = {};
    const uint32_t c = FAdxDoReadBackPorts ? FAdxDoReadBackPorts(FDIOHandle, 0, 1, buffer) : kRaised;
    if (IsFailure(c, "GetRelais")) {
        RelaisStatus = 0;
        forgetDevice();
        FRelaisStatus = 0;
        FMustReadDirect = true;
        return int32_t(c);
    }
    RelaisStatus = FRelaisStatus = buffer[0];
    FMustReadDirect = false;
    logDetail(QStringLiteral("GetRelais Neuer Zustand: ") + code(FRelaisStatus));
    return 0;
}

int32_t TAdvantechUSB4761::SetRelais(uint8_t SetMask, uint8_t ClearMask)
{
    if (FIsAvailable != 0) {
        LogMissingBox("SetRelais");
        return 1;
    }
    if (!FDllHandle || !FAdxDoWritePorts) {
        const QString error = InitDll();
        if (!error.isEmpty()) {
            logError(QStringLiteral("SetRelais Treiber nicht ladbar. Fehlercode: ") + error);
            return 1;
        }
    }
    if (!FDeviceHandle) {
        const int32_t c = OpenDevice();
        if (c != 0) {
            logError(QStringLiteral("SetRelais: Verbindung kann nicht geöffnet werden ") + code(c));
            return 1;
        }
    }
    // GetRelais fills FRelaisStatus along with old, so both are equal below. With state 0x05,
    // SetMask 0x0A and ClearMask 0x01 the new byte is 0x0F & ~0x01 = 0x0E.
    uint8_t old = 0;
    const int32_t r = GetRelais(old);
    if (r != 0) {
        logError(QStringLiteral("SetRelais: Fehler beim Lesen des Ist-Status ") + code(r));
        return 2;
    }
    // The clear mask wins over the set mask.
    const uint8_t now = uint8_t((FRelaisStatus | SetMask) & ~ClearMask);
    if (now == old)
        return 0;
    uint8_t buffer[64] = {};
    buffer[0] = now;
    const uint32_t c = FAdxDoWritePorts ? FAdxDoWritePorts(FDIOHandle, 0, 1, buffer) : kRaised;
    if (IsFailure(c, "SetRelais")) {
        // After a failed write the relays' real state is unknown, so the cache must not answer the
        // next GetRelais.
        FMustReadDirect = true;
        forgetDevice();
        return int32_t(c);
    }
    FRelaisStatus = now;
    logDetail(QStringLiteral("Relais gesetzt: ") + code(now));
    return 0;
}

// Without an open device the probe loads, opens, closes and unloads, leaving nothing behind; the
// next access then loads and opens for itself. A device in use is read instead and stays open if
// the read succeeds.
int32_t TAdvantechUSB4761::ProbeAvailability()
{
    if (!FDllHandle) {
        const QString error = InitDll();
        if (!error.isEmpty()) {
            FMustReadDirect = true;
            FDriverNotInstalled = !DriverNamedBySite();
            if (FDriverNotInstalled)
                LogNoDriverInstalledOnce(error);
            else
                logError(QStringLiteral("IsAvailable Treiber nicht ladbar. Fehlercode: ") + error);
            return -1;
        }
        // With a driver present, a missing box is reported as an error again.
        FDriverNotInstalled = false;
    }
    if (FDeviceHandle) {
        // An open device is asked directly: while the box counts as missing,
        // GetInput would refuse, and a box plugged in again would never be
        // found.
        uint8_t inputs = 0;
        const int32_t r = readInputs(inputs);
        logDetail(QStringLiteral("USB Relaisbox gefunden"));
        return r;
    }
    const int32_t c = OpenDevice();
    if (c != 0) {
        FMustReadDirect = true;
        UninitDll();
        logInfo(QStringLiteral("IsAvailable Verbindungsaufbau gescheitert. Fehlercode: ") + code(c));
        return -2;
    }
    // Closing has to come before UninitDll, which drops the handles without closing the device.
    CloseDevice();
    UninitDll();
    logDetail(QStringLiteral("USB Relaisbox gefunden"));
    return 0;
}
