#pragma once
// All strands of this control computer: one strand per bus interface of the
// configuration that belongs to the computer, one loaded protocol library per
// file name. Creating the list reads the configuration through its own
// database connection (closed again at the end), loads the attribute model
// and the user group's rights, loads the protocol libraries and creates the
// strands, reporting every step. At run time it acknowledges every FCL line
// of the data connection and hands it to the strand of its interface.

#include "dravik/devices/StrangListeGeraete.h"
#include "dravik/fcl/BusstackApi.h"
#include "dravik/fcl/InMemTables.h"
#include "dravik/server/StrangListeInterface.h"
#include "dravik/strands/StrangAntwortQueue.h"
#include "dravik/strands/StrangEntry.h"

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TWriteKeyProvider;

struct TStrangListeOptions
{
    QString LibraryFolder;             // protocol libraries; empty: the program's folder
    QString CredentialsFile;           // database credentials; empty: the site's file
    TWriteKeyProvider *Keys = nullptr; // write keys; none: a provider from the settings
};

class TStrangListe : public IStrangListe, private IGeraeteStrangListe
{
public:
    using Options = TStrangListeOptions;

    TStrangListe(const TStrangListeStart &Start, IDravikHost &Host, Options Opts = Options());
    ~TStrangListe() override;

    static TStrangListeFactory Factory(Options Opts = Options());

    // IStrangListe
    void Write(int32_t interfaceId, int32_t deviceId, const QString &fcl) override;
    bool TakeNextAnswer(QString &line) override;
    void MarkInitialized() override;
    void ChangeFanAddressFromAnswer(const QString &line) override;
    QList<TFoundDevice> DeviceDiscovery(uint16_t discoveryType) override;
    int32_t BluetoothPair(const QString &address) override;
    void ConfigureDevice(const DravikFrames::ConfigureDeviceCommand &cmd) override;
    void RenameAdapter(const QString &macAddress, const QString &newName) override;
    void CreateTemporaryConnection(const DravikFrames::TemporaryConnectionCommand &cmd) override;
    void CloseTemporaryConnection(int32_t interfaceId) override;
    TStatistikDaten GetStatistik() const override;
    bool StartFailed() const override;
    bool LibraryCallRunning() const override;

    // The connection status of a TCP interface, from its strand.
    void TCPEvent(int32_t errCode, int32_t WinSockErrCode, int32_t InterfaceID);

    // Device search, pairing, converter set-up and temporary connections.
    TStrangListeGeraete &Geraete() { return *FGeraete; }

    const std::vector<std::unique_ptr<TStrangEntry>> &Straenge() const { return FStraenge; }
    const std::vector<std::unique_ptr<TBusstack>> &BusStacks() const override { return FBusStacks; }
    dravik::TAntwortQueue &AnswerQueue() { return FAnswers; }
    int32_t NumberOfLines() const { return FNumberOfLines; }
    int32_t LoadedLines() const { return FLoadedLines; }

private:
    void Status(int32_t anz, int32_t geladen, int32_t code, const QString &text, int32_t interr);
    bool ConnectDatabase(const QString &text, const QString &refused);
    bool CountInterfaces();
    void LoadInterfaces();
    // Creates the strand of one interface from setup (the list's own parts
    // are filled in here) and appends it: the interface's open result. added
    // runs once the strand is in the list; connection reports that the
    // strand gave while it was being created follow after it.
    int32_t AddStrand(TStrangEntry::Setup setup, const std::function<void(int32_t interfaceError)> &added = {});
    void ForceLoadFirstStack();
    int32_t GetStackDefault(const char *table, const char *column, int32_t StackID);
    TBusstack *StackFor(int32_t StackID, const QString &FileName, const QString &Name);
    void CloseDatabase();
    TStrangEntry *Strand(int32_t InterfaceID) const;

    // IGeraeteStrangListe
    TBusstack &AddBusStack(int32_t StackID, const QString &FileName) override;
    QSqlDatabase &SetupDatabase() override { return FDb; }
    bool HasStrands() const override { return !FStraenge.empty(); }
    int32_t AddTemporaryStrand(const tbusstackapi &Connection, const QString &Address, int32_t DataWidth,
                               const TInterfaceParams &Params) override;
    void CloseStrand(int32_t InterfaceID) override;

    IDravikHost &FHost;
    Options FOptions;
    dravik::TAntwortQueue FAnswers;
    TInMemTables FTables;
    std::unique_ptr<TWriteKeyProvider> FOwnKeys;
    std::vector<std::unique_ptr<TBusstack>> FBusStacks;
    std::vector<std::unique_ptr<TStrangEntry>> FStraenge;
    int32_t FConfigurationID;
    int32_t FComputerID;
    int32_t FUserGroupID;
    // A TCP interface that reports its connection while its strand is being
    // created is reported once the strand is in the list.
    int32_t FCreating = -1;
    std::vector<std::pair<int32_t, int32_t>> FDeferredTCPEvents;
    int32_t FNumberOfLines = 0;
    // The database could not be opened or read at the start: no strands.
    bool FDatabaseFailed = false;
    // The list is being destroyed: no new strands.
    bool FClosing = false;
    int32_t FLoadedLines = 0;
    QString FConnectionName;
    QSqlDatabase FDb;
    // Last member: the device set-up goes first, its pending objects without
    // running.
    std::unique_ptr<TStrangListeGeraete> FGeraete;
};
