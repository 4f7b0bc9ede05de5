#pragma once
// Settings of the eight IOs of the USB relay box for a configuration (IO n is
// relay output n and digital input n). IOs 3 to 8 get a function: when the
// IO's input or its week program switches, the IO engine sends one of two set
// values to every fan linked to the IO, directly or through a zone, and can
// mirror the switch on the IO's relay or use the relay as failure relay of
// the linked fans. IOs 1 and 2 are reserved. Permission object 4020 guards
// the store: readers need "L", writers "S".
//
// The store caches one entry per stored IO; SetIOSettings changes a cached
// entry in place, so whoever holds it sees the new values. It also holds the
// library's hold on the test clock and passes the clock operations through.

#include "marlun/model/MarlunTemplate.h"
#include "marlun/types/MarlunRecords.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TManipulateDateTime;

enum TIOInputFunction : int32_t { ifDigital = 0, ifTimer = 1 };
enum TRelayOutputFunction : int32_t { ofNone = 0, ofGroupFailure = 1, ofConfirmSwitch = 2 };
enum TIOEntryType : int32_t { iotNormal = 0, iotFabFailure = 1, iotDCI = 2 };
enum TIOSettingsLinkType : int32_t { ltGroup = 0, ltFan = 1 };

struct TIOSettingsLink
{
    int32_t ID = -1; // group or fan id; -1 no further link, -2 database error
    TIOSettingsLinkType LinkType = ltGroup;
};

// The settings of one IO.
class TIOCacheEntry
{
public:
    TIOCacheEntry(int32_t IOID, bool Active, int32_t SetValue1, int32_t SetValue2, TRelayOutputFunction OutputFunction,
                  TIOEntryType EntryType, TIOInputFunction InputFunction, const QString &SwitchTimes);
    // IOID -1, inactive, set values 0, no relay use, digital, an empty week.
    static std::shared_ptr<TIOCacheEntry> Default();

    TIOEntryType EntryType() const { return FEntryType; }
    int32_t IOID() const { return FIOID; }
    bool Active() const { return FActive; }
    int32_t SetValue1() const { return FSetValue1; }
    int32_t SetValue2() const { return FSetValue2; }
    TRelayOutputFunction OutputFunction() const { return FOutputFunction; }
    TIOInputFunction InputFunction() const { return FInputFunction; }
    const QString &SwitchTimes() const { return FSwitchTimes; }
    // Always 672 characters: another length is logged and filled up or cut.
    void SetSwitchTimes(const QString &times);

    TIOEntryType FEntryType;
    int32_t FIOID;
    bool FActive;
    int32_t FSetValue1; // sent when the IO switches off
    int32_t FSetValue2; // sent when the IO switches on
    TRelayOutputFunction FOutputFunction;
    TIOInputFunction FInputFunction;
    // Quarter hour (counted from the clock's day zero) at which the engine
    // last switched the IO by time; -1 none.
    int32_t FLastSwitchTime = -1;

private:
    QString FSwitchTimes;
};

// What the IO engine reads of the store.
class IMarlunIOSettingsReader
{
public:
    // The cached entry of the IO (shared with the cache), or a new default
    // entry when the IO has no stored row or the caller may not read.
    virtual std::shared_ptr<TIOCacheEntry> GetIOSettings(int32_t IOID) = 0;
    virtual bool HasActiveIOSettings() = 0;
    virtual TIOSettingsLink GetIOSettingsLinkFirst(int32_t IOID) = 0;
    virtual TIOSettingsLink GetIOSettingsLinkNext() = 0;

protected:
    virtual ~IMarlunIOSettingsReader() = default;
};

TRelayOutputFunction OutputFunctionOf(int32_t value);
TIOInputFunction InputFunctionOf(int32_t value);

class TMarlunIOSettings : public TMarlunTemplate, public IMarlunIOSettingsReader
{
public:
    static constexpr int32_t PermissionObject = 4020;

    TMarlunIOSettings(TMarlunDatenbank &DB, TMarlunBerechtigungen &Permissions);
    ~TMarlunIOSettings() override;

    int32_t GetIOCount() const { return 8; }

    std::shared_ptr<TIOCacheEntry> GetIOSettings(int32_t IOID) override;
    IOFunctionEntry GetIOSettingsCOM(int32_t IOID);
    // 0 stored, -1 refused, -2 database failure, -3 no IO of the box (below 3
    // or above GetIOCount).
    int32_t SetIOSettings(int32_t IOID, int32_t Active, int32_t Setvalue1, int32_t Setvalue2, int32_t OutputFunction,
                          int32_t InputFunction, const QString &SwitchTimes);
    // EntryType 0 a zone, 1 a fan.
    int32_t AddIOSettingsLink(int32_t IOID, int32_t ID, int32_t EntryType);
    // Removes the links of this id to the IO, zone and fan alike.
    int32_t DeleteIOSettingsLink(int32_t IOID, int32_t ID);
    // The IO's links ordered by id: First reads them all, Next hands out the
    // following ones (ID -1 at the end and without a walk, -2 on a database
    // error).
    TIOSettingsLink GetIOSettingsLinkFirst(int32_t IOID) override;
    TIOSettingsLink GetIOSettingsLinkNext() override;
    // 0 no active IO, 1 every active IO has a link, 2 an active IO has none,
    // -1 refused, -2 database error. Cached until a change or
    // ForceStatusReload.
    int32_t GetIOSettingsStatus();
    bool HasActiveIOSettings() override { return GetIOSettingsStatus() > 0; }
    bool HasActiveTimerIOSettings();
    void ForceStatusReload();

    // Test clock; a text that is no date or time throws and leaves the clock.
    void SetFakeDate(const QString &Date);
    void SetFakeTime(const QString &Time);
    void StopFakeDateTime();
    TManipulateDateTime &TimeBasis() { return *FTimeBasis; }

private:
    bool passRead(const QString &prefix);
    bool passWrite(const QString &prefix, const QString &lockedText);
    int32_t configuration() const;

    std::map<int32_t, std::shared_ptr<TIOCacheEntry>> FIOSettingsCache;
    int32_t FIOSettingsStatus = 0;
    bool FIOStatusValid = false;
    std::vector<TIOSettingsLink> FLinks;
    size_t FLinkPos = 0;
    bool FLinkOpen = false;
    TManipulateDateTime *FTimeBasis;
};
