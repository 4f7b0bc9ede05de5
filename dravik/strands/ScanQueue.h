#pragma once
// The cyclic queries of one strand: for every fan a sorted set of FCL query
// lines that are repeated for ever. Fans the client currently shows ("local"
// fans) and all others form two round-robins that take turns one fan's set
// at a time, so the shown fans are polled far more often than the rest.

#include "dravik/fcl/DynaFCLInterpreter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QSqlDatabase;
class TFanAnswerCache;
namespace dravik {
struct TFanEntry;
}
using TFanEntry = dravik::TFanEntry;

struct TScanEntry
{
    QString FFanAddress;
    int32_t FDeviceTypeID = -1;
    int32_t FQueueIndex = -1; // index of the line last handed out
    QStringList queue;        // sorted, without duplicates
};

class TScanQueue
{
public:
    // Query lines one fan may have at most.
    static constexpr int kMaxLinesPerFan = 256;

    // Fans: the strand's fans in order. A fan listed more than once (placed
    // in several zones) is kept once with the union of its lines. Creates
    // the answer cache for the strand (returned through Cache, owned by the
    // caller); DbFanCount sizes it.
    TScanQueue(int32_t ConfigurationID, int32_t InterfaceID, const std::vector<TFanEntry> &Fans,
               std::unique_ptr<TFanAnswerCache> &Cache, int32_t StackID, int32_t DbFanCount);
    ~TScanQueue();

    // Number of fans of the configuration on the interface; 0 (logged) on a
    // database error.
    static int32_t CountFans(const QSqlDatabase &db, int32_t ConfigurationID, int32_t InterfaceID);

    TQueueCommand Read();
    bool AddQueryEntry(const QString &FanAddress, const QString &Command);
    void DeleteQueryEntry(const QString &FanAddress, const QString &Command);
    void DeleteAllQueueEntries(const QString &FanAddress);
    QStringList ReadAllQueryEntries(const QString &fanadress) const;
    void Setlocal(const QString &FanAddress);
    void ResetLocal();
    int32_t GetLocalCount() const;
    int32_t GetNonLocalCount() const;
    int32_t GetFanCount() const { return int32_t(ScanList.size()); }
    void AddFan(const QString &FanAddress, int32_t DeviceTypeID);
    bool DeleteFan(const QString &FanAddress);
    void ChangeFanAddress(const QString &OldAddress, const QString &NewAddress);

    int32_t InterfaceID() const { return FInterfaceID; }

private:
    int Find(const QString &FanAddress) const;
    int NextFan(char mark, int after) const;
    bool Serve(TQueueCommand &result);
    static void InsertSorted(QStringList &list, const QString &line);
    int &Current() { return ListSwitch == 'L' ? LocalFanIndex : NonLocalFanIndex; }

    int32_t FInterfaceID;
    std::vector<char> LocalList;
    std::vector<TScanEntry> ScanList;
    char ListSwitch = ' ';
    int LocalFanIndex = -1;
    int NonLocalFanIndex = -1;
};
