/*
 * Keeps one hash table per bus interface and finds, adds and moves fan entries in them.
 * AddInterface has to run before AddFan, which refuses an interface without a table. The tables
 * own their entries, so pointers handed out are only borrowed. An address change is carried on to
 * the group cache, whose keys join interface and address.
 */
#include "marlun/model/FanDetailsCache.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/FanGroupCache.h"

namespace
{
const QString kSource = QStringLiteral("marlun_ventilatoren");
// The tables hash with the second of the table's functions.
constexpr int32_t kHashType = 2;
} // namespace

void TFanDetailsCache::AddInterface(int32_t InterfaceID, int32_t Size)
{
    TIntRec rec;
    rec.InterfaceID = InterfaceID;
    rec.Fans = std::make_unique<TSZHash>(Size, kHashType, true);
    // The record owns its table through a unique_ptr, so it must be moved in; table pointers stay
    // valid when the vector grows.
    FInterfaces.push_back(std::move(rec));
}

bool TFanDetailsCache::AddFan(int32_t InterfaceID, const QString &Address, int32_t DeviceID)
{
    TSZHash *table = GetInterfaceFans(InterfaceID);
    if (!table || table->Search(Address))
        return false;
    auto entry = std::make_unique<TFanEntry>();
    entry->FinterfaceID = InterfaceID;
    entry->FdeviceID = DeviceID;
    // Ownership passes only on success: if Add refuses, the unique_ptr still holds the entry and
    // frees it on return.
    if (!table->Add(entry.get(), Address))
        return false;
    (void)entry.release(); // the table owns it now
    return true;
}

TSZHash *TFanDetailsCache::GetInterfaceFans(int32_t InterfaceID) const
{
    for (const TIntRec &rec : FInterfaces)
        if (rec.InterfaceID == InterfaceID)
            return rec.Fans.get();
    return nullptr;
}

TFanEntry *TFanDetailsCache::GetCachedFanDetails(int32_t InterfaceID, const QString &FanAddress) const
{
    if (InterfaceID > 0) {
        TSZHash *table = GetInterfaceFans(InterfaceID);
        PSZHashData hit = table ? table->Search(FanAddress) : nullptr;
        return hit ? hit->As<TFanEntry>() : nullptr;
    }
    for (const TIntRec &rec : FInterfaces)
        if (PSZHashData hit = rec.Fans->Search(FanAddress))
            return hit->As<TFanEntry>();
    return nullptr;
}

void TFanDetailsCache::UpdateCachedFanDetailsAddress(int32_t InterfaceID, const QString &OldFanAddress,
                                                     const QString &NewFanAddress, TFanGroupCache &groups)
{
    TSZHash *table = nullptr;
    int32_t foundOn = 0;
    // With an id of 0 or below, the first table holding the old address is taken, and foundOn
    // keeps its id for the group key.
    if (InterfaceID > 0) {
        table = GetInterfaceFans(InterfaceID);
        if (table && !table->Search(OldFanAddress))
            table = nullptr;
        foundOn = InterfaceID;
    } else {
        for (const TIntRec &rec : FInterfaces)
            if (rec.Fans->Search(OldFanAddress)) {
                table = rec.Fans.get();
                foundOn = rec.InterfaceID;
                break;
            }
    }
    if (table) {
        PSZHashData hit = table->Search(OldFanAddress);
        TFanEntry *entry = hit->As<TFanEntry>();
        // NewFanAddress is a reference, so it must not refer to one of these fields, or it would
        // be emptied before its use below.
        entry->FruvoBUSGroup.clear();
        entry->FruvoBUSAddr.clear();
        entry->FMODBUSAddr.clear();
        // Out of the table without being freed, then in again under the new
        // address; when another fan holds that address, this one goes.
        hit->SetPtr<TFanEntry>(nullptr);
        table->Delete(OldFanAddress);
        std::unique_ptr<TFanEntry> moved(entry);
        if (table->Add(moved.get(), NewFanAddress))
            (void)moved.release();
        if (InterfaceID > 0) {
            if (PSZHashData now = table->Search(NewFanAddress)) {
                const TFanEntry *e = now->As<TFanEntry>();
                Log()->Send(TLogging::LevelEnd, kSource,
                            QStringLiteral("Geänderte Ventilatoradresse im Cache: ") + e->FMODBUSAddr +
                                QStringLiteral(" / ") + e->Flasterror);
            } else {
                Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Geänderte Ventilatoradresse nicht im Cache!"));
            }
        }
    }
    // A given interface id is enough to update the group cache even when no entry was found here;
    // without one there is no id to build the key from.
    if (!table && InterfaceID <= 0)
        return;
    // A search with id 0 that hits on interface 3 turns 12/4 and 12/5 into 3:12/4 and 3:12/5.
    const QString prefix = QString::number(InterfaceID > 0 ? InterfaceID : foundOn) + QLatin1Char(':');
    groups.UpdateAddress(prefix + OldFanAddress, prefix + NewFanAddress);
}

// Destroys the tables too, so pointers from GetInterfaceFans and GetCachedFanDetails dangle
// afterwards.
void TFanDetailsCache::Clear() { FInterfaces.clear(); }
