#pragma once
// The IO engine: for every active IO 3 to 8 it watches what switches the IO,
// its digital input on the relay box or its week program, and when the IO
// switches it sends a new set value to every fan linked to the IO (directly
// or through a zone) as two FCL lines per fan, paced at most 20 fans per
// 15 ms tick. With the output function "confirm" it mirrors the switch on the
// IO's relay once every fan has its lines; with "group failure" the IO's relay
// is set when a linked fan reports a failure (SignalFanError).
//
// The engine knows neither the relay box nor the router nor the database: it
// gets three readers and four callbacks. All of it runs on the thread of the
// API object, driven by three timers of that thread (1,000 ms week programs,
// 100 ms inputs, 15 ms sending); tests call the handlers directly.

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "marlun/services/io/MarlunIOSettings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class IFanCacheReader;
class ILogicalGroupCacheReader;
class QTimer;
struct TFanCacheEntry;

// 0 = success for all but the send, which throws on a failure.
using TIOManagerSetRelais = std::function<int32_t(uint8_t SetMask, uint8_t ClearMask)>;
using TIOManagerGetInputs = std::function<int32_t(uint8_t &InputStatus)>;
using TIOManagerIsAvailable = std::function<int32_t()>;
using TIOManagerSendFCLCommand = std::function<void(int32_t interfaceID, const QString &fcl)>;

// One pending switching of one IO.
struct TIOSwitchRec
{
    int32_t IOID = 0;
    TIOInputFunction InputFunction = ifDigital; // what caused it
    int32_t NewSetValue = 0;
    uint8_t NewRelaySetValue = 0;
    uint8_t NewRelayClearValue = 0;
    int32_t LastFanIndex = -1; // last fan of the IO sent; -1 none
};

// One fan the engine drives.
class TIOFanEntry
{
public:
    TIOFanEntry(int32_t ID, int32_t InterfaceID, const QString &BusStackAddress, int32_t SetValue1, int32_t SetValue2);

    int32_t FID;
    int32_t FInterfaceID;
    QString FBusStackAddress; // interface id, ":", bus address
    int32_t FSetValue1;
    int32_t FSetValue2;

    TRelayOutputFunction GetOutputFunction(int index) const { return FOutputFunction[size_t(index)]; }
    void SetOutputFunction(int index, TRelayOutputFunction value);
    // Relay bits of every IO of the fan whose output function is "group failure".
    uint8_t FailureRelaySetMask();

private:
    std::array<TRelayOutputFunction, 8> FOutputFunction{};
    uint8_t FRelaySetMask = 0;
    bool FRelaySetMaskInit = false;
};

// One IO: its entry and its fans (neither owned).
class TIOInputManager
{
public:
    explicit TIOInputManager(std::shared_ptr<TIOCacheEntry> IOSettings) : FIOSettings(std::move(IOSettings)) {}
    // Character number (1 to 672) of the moment in the week program.
    static int GetTimerDefinitionIndex(TDateTime DateTime);
    // The quarter hour of the moment counted from the clock's day zero: two
    // moments share it only in the same quarter of the same day.
    static int32_t QuarterOf(TDateTime DateTime);
    // The state (0 off, 1 on) to switch to at this moment, or -1: the state
    // of this quarter hour differs from the quarter before, or, when the
    // clock jumped since Previous (its last reading; 0 none), from the
    // quarter of Previous.
    int IsTimerSwitchTime(TDateTime DateTime, TDateTime Previous = 0);

    std::shared_ptr<TIOCacheEntry> FIOSettings;
    std::vector<TIOFanEntry *> FFans;
};

class TIOManager
{
public:
    static constexpr int kFansPerTick = 20;

    TIOManager(IMarlunIOSettingsReader &IOSettings, ILogicalGroupCacheReader &Groups, IFanCacheReader &Fans,
               TIOManagerSetRelais SetRelais, TIOManagerGetInputs GetInputs, TIOManagerIsAvailable IsAvailable,
               TIOManagerSendFCLCommand SendFCLCommand, int32_t IOCount);
    ~TIOManager();

    TIOManager(const TIOManager &) = delete;
    TIOManager &operator=(const TIOManager &) = delete;

    // Rebuilds the fan lists from the links (at every activation).
    void Init();
    // Queues a switching of every active IO to its current state.
    void ReapplyInputSetValues();
    // Sets the failure relays of the fan's IOs ("group failure").
    void SignalFanError(const QString &FanAddress);
    void OnRelaisboxAvailableChanged(bool Available);
    // Whether an active timer IO drives the fan (address as in FCL lines).
    bool IsFanIOTimer(const QString &FanAddress) const;

    // Timer handlers (public for tests, which call them instead of waiting).
    void OnSwitchTimer();
    void OnInputTimer();
    void OnSetvalueTimer();
    void OnInputChanged(uint8_t NewState);

    // State, read by tests and the benchmark.
    std::map<QString, std::unique_ptr<TIOFanEntry>> FFanList;
    std::vector<std::unique_ptr<TIOInputManager>> FInputList;
    std::vector<TIOSwitchRec> FIOSwitchList;
    int32_t FCurrentSwitchIO = -1;
    uint8_t FOldInputState = 0;
    // Quarter hour (QuarterOf) whose switching point was last examined; -1
    // none. Each quarter hour the clock reaches is examined once, at its
    // first tick, also when the test clock jumped there.
    int32_t FLastTimerCheckQuarter = -1;
    // The clock at the last tick: a clock set back (the test clock, or the
    // system's) forgets what was examined and switched, so that a quarter
    // reached again switches again.
    TDateTime FLastTimerTick = 0;
    bool FRelaisAvailable = true;
    bool FAvailableLogMsg = true;
    // Counts every change of the switch list and the fan lists; a send that
    // returns to a changed engine (a nested event loop in the router's
    // callers) ends the tick instead of touching what changed.
    uint64_t FChangeCount = 0;
    bool SenderRunning() const;
    bool SwitchTimerRunning() const;

private:
    void InitFixedIOs();
    void InitFansOfIOGroup(int32_t IO, const std::shared_ptr<TIOCacheEntry> &e);
    void InitFansOfSubgroups(int32_t GroupID, const std::shared_ptr<TIOCacheEntry> &e);
    void InitFansOfGroup(int32_t GroupID, const std::shared_ptr<TIOCacheEntry> &e);
    void AddFanEntry(const TFanCacheEntry &f, const std::shared_ptr<TIOCacheEntry> &e);
    void ClearFanList();
    void AddSwitch(int32_t IOID, int32_t NewSetValue, uint8_t SetMask, uint8_t ClearMask, TIOInputFunction Kind);
    void RemoveSwitchesOfKind(TIOInputFunction Kind);
    void RemoveSwitchesOfIO(int32_t IOID);
    void InitTimedSwitching(int32_t IOID, int Direction);
    TIOInputManager *FindInputManager(int32_t IOID) const;
    void SignalSwitchViaRelay(const TIOSwitchRec &r);
    void StartSender();

    IMarlunIOSettingsReader &FIOSettings;
    ILogicalGroupCacheReader &FGroupReader;
    IFanCacheReader &FFanReader;
    TIOManagerSetRelais FSetRelais;
    TIOManagerGetInputs FGetInputs;
    TIOManagerIsAvailable FIsAvailable;
    TIOManagerSendFCLCommand FSendFCLCommand;
    int32_t FIOCount;
    std::unique_ptr<QTimer> FInputTimer;
    std::unique_ptr<QTimer> FTimerInputTimer;
    std::unique_ptr<QTimer> FSetValueTimer;
    TManipulateDateTime *FTimeBasis;
};
