#pragma once
// What the connections of the communication process need of the strand list
// (the bus interfaces with their strands, the answer queue and the device
// set-up), and what the strand list reports back to the server object.
//
// The server object creates one strand list per init command through a
// factory; creating it builds everything (database load, protocol libraries,
// strands) and reports each step through IDravikHost::StatusAusgabe.
// Destroying it closes every strand and unloads the protocol libraries.
// Everything runs on the main thread, except IDravikHost::AnswersWaiting,
// which may be called from any thread.

#include "gemeinsamme_bibliotheken/fcl/DravikFrames.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The fields of the init command that the strand list is built from.
struct TStrangListeStart
{
    uint16_t databaseType = 0;
    int32_t configurationId = 0;
    int32_t computerId = 0;
    int32_t userGroupId = 0;
    // Database connection text after the site's rules were applied (empty
    // when none may be used); credentials come from the settings file.
    QString databaseText;
    // Why the init command's database text was refused (empty when it was not).
    QString databaseRefused;
};

struct TFoundDevice
{
    uint16_t deviceType = 0;
    QString address;
    QString description;
    bool paired = false;
};

// Figures for the console. Answer-queue figures are 0 without an answer
// queue, query figures 0 without strands.
struct TStatistikDaten
{
    uint32_t current_errors = 0;
    uint16_t current_error_percentage = 0;
    uint32_t errors_since_start = 0;
    uint32_t answers_since_start = 0;
    uint16_t current_answer_percentage = 0;
    uint32_t repeats_since_start = 0;
    uint32_t current_queries = 0;
    uint16_t current_query_percentage = 0;
};

// Implemented by the server object.
class IDravikHost
{
public:
    virtual ~IDravikHost() = default;
    // The strand list's status report: interfaces to load, interfaces loaded,
    // failure code (0 none, > 0 start-up failure, < 0 information report),
    // failure text and the interface's error code.
    virtual void StatusAusgabe(int32_t anzstraenge, int32_t geladenestraenge, int32_t fehlercode,
                               const QString &fehlertext, int32_t interferrcode) = 0;
    // The answer queue holds lines: drain it onto the data connection. Safe
    // to call from any thread; the draining runs on the main thread.
    virtual void AnswersWaiting() = 0;
    virtual void ReportDeviceConfigureStatus(int32_t status) = 0;
    virtual void ReportAdapterRenameStatus(int32_t status) = 0;
    virtual void ReportTemporaryInterfaceCreateStatus(int32_t interfaceId, int32_t status) = 0;
    virtual void ReportMemoryLow() = 0;
    virtual void ReportDeniedClose() = 0;
};

class IStrangListe
{
public:
    virtual ~IStrangListe() = default;

    // One FCL command of the data connection (acknowledged by the strand list).
    virtual void Write(int32_t interfaceId, int32_t deviceId, const QString &fcl) = 0;
    // The next line of the answer queue (acknowledgements and failures first);
    // false when it is empty.
    virtual bool TakeNextAnswer(QString &line) = 0;
    // The start-up has ended (from now on time-out failures are queued).
    virtual void MarkInitialized() = 0;
    // An answer that reported a changed fan address, after it was sent.
    virtual void ChangeFanAddressFromAnswer(const QString &line) = 0;

    virtual QList<TFoundDevice> DeviceDiscovery(uint16_t discoveryType) = 0;
    // The pairing's status (316: no protocol library, 317: bad address).
    virtual int32_t BluetoothPair(const QString &address) = 0;
    // Report later through IDravikHost::ReportDeviceConfigureStatus.
    virtual void ConfigureDevice(const DravikFrames::ConfigureDeviceCommand &cmd) = 0;
    // Reports through IDravikHost::ReportAdapterRenameStatus.
    virtual void RenameAdapter(const QString &macAddress, const QString &newName) = 0;
    // Reports through IDravikHost::ReportTemporaryInterfaceCreateStatus.
    virtual void CreateTemporaryConnection(const DravikFrames::TemporaryConnectionCommand &cmd) = 0;
    virtual void CloseTemporaryConnection(int32_t interfaceId) = 0;

    virtual TStatistikDaten GetStatistik() const = 0;

    // True while the list itself is inside a call into a protocol library
    // (configuration, rename, temporary connect or close from its timers),
    // which may run a nested event loop: the list must not be destroyed
    // until the call has returned.
    virtual bool LibraryCallRunning() const { return false; }

    // True when the start could not open or read the database: the list has
    // no strands and answers every line for an interface with an error.
    virtual bool StartFailed() const { return false; }
};

using TStrangListeFactory = std::function<std::unique_ptr<IStrangListe>(const TStrangListeStart &, IDravikHost &)>;
