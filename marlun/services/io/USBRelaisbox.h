#pragma once
// The USB relay box (eight relay outputs, eight digital inputs) behind the
// vendor's driver library, loaded into the process with dlopen. The wrapper
// opens driver and device on demand, keeps the relay state it last wrote or
// read, re-examines the box whenever a USB device arrives or goes, and
// reports the result to one listener.
//
// Driver library: the system-scope setting "RelayDriverLibrary" (default
// "biodaq.so"). Its six entry points are C functions returning a 32-bit code,
// 0 success and from 0xE0000000 up an error:
//   uint32_t AdxDeviceOpen(int32_t deviceNumber, int32_t accessMode, void **deviceHandle);
//   uint32_t AdxDeviceGetModuleHandle(void *deviceHandle, int32_t type, int32_t index, void **moduleHandle);
//   uint32_t AdxDiReadPorts(void *dioHandle, int32_t portStart, int32_t portCount, uint8_t *dataBuffer);
//   uint32_t AdxDoReadBackPorts(void *dioHandle, int32_t portStart, int32_t portCount, uint8_t *dataBuffer);
//   uint32_t AdxDoWritePorts(void *dioHandle, int32_t portStart, int32_t portCount, uint8_t *dataBuffer);
//   uint32_t AdxDeviceClose(void *deviceHandle);
//
// Result codes of the operations: 0 success; 1 not possible (driver not
// loaded, device not open, box marked unavailable); 2 (SetRelais) the relay
// state could not be read; a driver code; 0xE0000000 for an entry point the
// driver lacks; -1 (no driver) and -2 (driver without box) from the probe.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TComponentUSB;

inline constexpr const char *RelayDriverSetting = "RelayDriverLibrary";
inline constexpr const char *RelayDriverDefault = "biodaq.so";

using TUSBDeviceAttachDetach = std::function<void(int32_t RelaisboxStatus)>;

class TAdvantechUSB4761Base
{
public:
    static constexpr uint32_t kRaised = 0xE0000000u;

    virtual ~TAdvantechUSB4761Base();

    virtual int32_t ProbeAvailability() = 0;
    virtual QString InitDll() = 0;
    virtual void UninitDll() = 0;
    virtual int32_t OpenDevice() = 0;
    virtual int32_t CloseDevice() = 0;
    virtual int32_t SetRelais(uint8_t SetMask, uint8_t ClearMask) = 0;
    virtual int32_t GetRelais(uint8_t &RelaisStatus) = 0;
    virtual int32_t GetInput(uint8_t &InputStatus) = 0;
    int32_t IsAvailable() const { return FIsAvailable; }

    // A driver code is a failure from 0xE0000000 up (as unsigned 32 bits);
    // logged with the operation's name.
    static bool IsFailure(uint32_t code, const char *operation);

    // The listener of availability changes (one), and who set it (so that
    // an owner that goes can take its own listener away).
    TUSBDeviceAttachDetach FOnUSBChange;
    const void *FOnUSBChangeOwner = nullptr;

    uint8_t FRelaisStatus = 0;
    bool FMustReadDirect = true;
    int32_t FIsAvailable = -65535;
    bool FLogMissingBox = true;
    // The default driver was not found and the site names none: no relay
    // box at this site, which the log says once and not as an error.
    bool FDriverNotInstalled = false;

protected:
    TAdvantechUSB4761Base();
    // Binds the USB events to the change handler and probes the box.
    void Start();
    void LogMissingBox(const char *operation);
    void OnUSBDeviceChange(bool attached);

    std::unique_ptr<TComponentUSB> FUSBDetect;
};

class TAdvantechUSB4761 final : public TAdvantechUSB4761Base
{
public:
    // The process's relay box, made on first use on the calling thread.
    static TAdvantechUSB4761 &GetInstance();
    // The box when it was made, else null (nothing is made).
    static TAdvantechUSB4761 *Existing();
    // Ends it (library end; tests, to start over).
    static void FreeInstance();
    // Lets it go unfreed: at the end of the process, when Qt's registries
    // that its USB monitor uses may be gone already.
    static void AbandonInstance();

    ~TAdvantechUSB4761() override;

    int32_t ProbeAvailability() override;
    QString InitDll() override;
    void UninitDll() override;
    int32_t OpenDevice() override;
    int32_t CloseDevice() override;
    int32_t SetRelais(uint8_t SetMask, uint8_t ClearMask) override;
    int32_t GetRelais(uint8_t &RelaisStatus) override;
    int32_t GetInput(uint8_t &InputStatus) override;

    bool DriverLoaded() const { return FDllHandle != nullptr; }
    bool DeviceOpen() const { return FDeviceHandle != nullptr; }

private:
    TAdvantechUSB4761();

    using OpenFn = uint32_t (*)(int32_t, int32_t, void **);
    using ModuleFn = uint32_t (*)(void *, int32_t, int32_t, void **);
    using PortsFn = uint32_t (*)(void *, int32_t, int32_t, uint8_t *);
    using CloseFn = uint32_t (*)(void *);

    void forgetDevice();
    // GetInput without the availability test.
    int32_t readInputs(uint8_t &InputStatus);

    OpenFn FAdxDeviceOpen = nullptr;
    CloseFn FAdxDeviceClose = nullptr;
    ModuleFn FAdxDeviceGetModuleHandle = nullptr;
    PortsFn FAdxDoWritePorts = nullptr;
    PortsFn FAdxDoReadBackPorts = nullptr;
    PortsFn FAdxDiReadPorts = nullptr;
    void *FDllHandle = nullptr;
    void *FDeviceHandle = nullptr;
    void *FDIOHandle = nullptr;
};
