/*
 * Keeps FCL command texts with their device ID in arrival order until Read takes them from the
 * front. Write may enclose a command in two SET commands of its own, one setting a write key just
 * before it and one resetting it to 0 just after. The delete methods parse the waiting texts again
 * and drop those that match a fan.
 */
#include "dravik/strands/AbfrageQueue.h"

#include "dravik/fcl/InMemTables.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"

#include <algorithm>

TAbfrageQueue::TAbfrageQueue(int32_t /*InterfaceID*/, int32_t FanCount, TInMemTables *Tables)
    : FFanCount(FanCount), FTables(Tables)
{
}

int32_t TAbfrageQueue::Write(const QString &fcl, int32_t DeviceID)
{
    int32_t key = 0;
    QString prefix;
    if (FFCLSplitter.SplittFCL(fcl)) {
        const QString &command = FFCLSplitter.Command();
        if (FTables
            && (command == QLatin1String("SET")
                || (command == QLatin1String("GET")
                    && FFCLSplitter.Attribute() == QLatin1String("DATA_COMMUTATION_CONTROLLER")))) {
            key = FTables->GetAttributeDetails(FFCLSplitter.Attribute(), DeviceID).WriteKey;
            prefix = QStringLiteral("SET(") + QString::number(FFCLSplitter.InterfaceID()) + QLatin1Char(':')
                     + FFCLSplitter.FanAddress() + QStringLiteral(", INTERNAL, ");
        }
    }
    // Room for the whole group is checked before the first push, so a refused command leaves the
    // queue unchanged. With key 7 and two free places, nothing is queued.
    const int32_t needed = key > 0 ? 3 : 1;
    if (int32_t(FQueueItems.size()) + needed > kMaxEntries)
        return kRefused;
    if (key > 0)
        FQueueItems.push_back({prefix + QString::number(key) + QStringLiteral(");"), DeviceID});
    FQueueItems.push_back({fcl, DeviceID});
    if (key > 0)
        FQueueItems.push_back({prefix + QStringLiteral("0);"), DeviceID});
    // Entries are counted, not calls: with FFanCount 2, one keyed write into an empty queue
    // already returns 1.
    return int32_t(FQueueItems.size()) > FFanCount ? 1 : 0;
}

TQueueCommand TAbfrageQueue::Read()
{
    if (FQueueItems.empty())
        return TQueueCommand{};
    TQueueCommand c{FQueueItems.front().fcl, FQueueItems.front().deviceID};
    FQueueItems.pop_front();
    return c;
}

void TAbfrageQueue::Clear()
{
    FQueueItems.clear();
}

bool TAbfrageQueue::SameFan(const TAnswerRecord &rec, const QString &fanAddr)
{
    // "3:12" matches fan 12 on interface 3 only, while "12" matches that fan on any interface. A
    // non-numeric interface part matches nothing.
    const qsizetype colon = fanAddr.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return rec.ventilatoradresse == fcltext::Trim(fanAddr);
    int32_t id = -1;
    if (!fcltext::ToInt32(fcltext::Trim(fanAddr.left(colon)), id))
        return false;
    return rec.interfaceID == id && rec.ventilatoradresse == fcltext::Trim(fanAddr.mid(colon + 1));
}

template <typename Pred> void TAbfrageQueue::RemoveIf(Pred pred)
{
    FQueueItems.erase(std::remove_if(FQueueItems.begin(), FQueueItems.end(),
                                     [&](const Item &item) {
                                         // A new record per item keeps fields of one command out
                                         // of the next comparison.
                                         TAnswerRecord rec;
                                         ParseFCLCommand(item.fcl, rec);
                                         return pred(rec);
                                     }),
                      FQueueItems.end());
}

void TAbfrageQueue::DeleteGetQueriesForFan(const QString &fadr)
{
    RemoveIf([&](const TAnswerRecord &rec) { return rec.befehl == QLatin1String("GET") && SameFan(rec, fadr); });
}

void TAbfrageQueue::DeleteFCLCommandForFan(const QString &FanAddr, const QString &FCLAttribute)
{
    const QString attribute = fcltext::Trim(FCLAttribute);
    RemoveIf([&](const TAnswerRecord &rec) { return rec.parameter == attribute && SameFan(rec, FanAddr); });
}

int32_t TAbfrageQueue::GetFillpercentage() const
{
    // Adding half the divisor rounds to the nearest percent instead of down.
    return int32_t((int64_t(FQueueItems.size()) * 100 + kMaxEntries / 2) / kMaxEntries);
}
