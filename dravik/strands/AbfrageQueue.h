#pragma once
// The ad-hoc queue of one strand: the client's GET and SET lines for the fans
// of the strand's interface, first in first out. Writes of attributes that a
// device type protects with a write key are wrapped in an unlock and a lock
// command (SET of INTERNAL with the key, then with 0).

#include "dravik/fcl/DynaFCLInterpreter.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/fcl/FCLTools.h"

#include <QString>

#include <cstdint>
#include <deque>

class TInMemTables;

class TAbfrageQueue
{
public:
    // Lines the queue holds at most (a client that floods a strand is refused
    // beyond it).
    static constexpr int32_t kMaxEntries = 5000;
    static constexpr int32_t kRefused = -1;

    // Tables: the attribute model that knows the write keys (none: no keys).
    TAbfrageQueue(int32_t InterfaceID, int32_t FanCount, TInMemTables *Tables);

    // Appends the line (with its write-key lines). 1 when the queue now holds
    // more lines than the strand has fans, 0 otherwise; kRefused (nothing
    // queued) when the queue is full.
    int32_t Write(const QString &fcl, int32_t DeviceID);
    // The first line; the empty text and -1 when the queue is empty.
    TQueueCommand Read();
    void Clear();
    // Removes the queued GET lines of one fan: fadr is interface id and fan
    // address joined by ":" (or the fan address alone); compared exactly.
    void DeleteGetQueriesForFan(const QString &fadr);
    // Removes the queued lines of one fan and attribute (exact comparison of
    // interface, fan address and attribute).
    void DeleteFCLCommandForFan(const QString &FanAddr, const QString &FCLAttribute);
    int32_t GetFillcount() const { return int32_t(FQueueItems.size()); }
    // Fill level against the queue's limit, in percent.
    int32_t GetFillpercentage() const;

private:
    struct Item
    {
        QString fcl;
        int32_t deviceID = -1;
    };
    // True when the line is for the fan given as "iface:addr" or "addr".
    static bool SameFan(const TAnswerRecord &rec, const QString &fanAddr);
    template <typename Pred> void RemoveIf(Pred pred);

    std::deque<Item> FQueueItems;
    int32_t FFanCount;
    TFCLSplitter FFCLSplitter;
    TInMemTables *FTables;
};
