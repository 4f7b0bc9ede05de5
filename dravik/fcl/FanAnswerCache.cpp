/*
 * Stores the values read from a strand's fans in a hash whose entries each own a heap-allocated
 * list, searched linearly by attribute id. AddFan and ChangeFanAddress take decimal addresses and
 * convert them through Key; the other methods look up the hex key exactly as given. A fan has to
 * be added before its values are kept, because storing for an unknown fan does nothing. Values
 * marked as dependencies are handed out as formula variables until a cleanup drops or demotes
 * them, while read-once values stay until they are cleared.
 */
#include "dravik/fcl/FanAnswerCache.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"

#include <algorithm>
#include <exception>

namespace {

const QString kCategory = QStringLiteral("FCLAttributCache");

// On failure value stays untouched and the message quotes at most 40 characters of the text. "255"
// passes, "256" and "-1" do not.
bool BytePart(const QString &text, uint8_t &value, QString *error)
{
    int32_t v = 0;
    if (!fcltext::ToInt32(fcltext::Trim(text), v) || v < 0 || v > 255) {
        if (error)
            *error = QStringLiteral("'%1' ist keine gültige Adresse").arg(text.left(40));
        return false;
    }
    value = uint8_t(v);
    return true;
}

} // namespace

TFanAnswerCache::TFanAnswerCache(int32_t FanCount, int32_t StackID)
    : FCache(std::make_unique<TSZHash>(FanCount, 2, true)), FStackID(StackID)
{
    Log()->Send(TLogging::LevelInfo, kCategory,
                QStringLiteral("Antwortcache erzeugt für StackID: %1 Ventilatoren: %2").arg(StackID).arg(FanCount));
}

TFanAnswerCache::~TFanAnswerCache()
{
    Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Antwortcache freigegeben für Stack ID: %1").arg(FStackID));
}

// For stack 1, "1/16" is split at the first slash and becomes "01/10". A missing slash or another
// stack id gives an empty key without filling *error, so callers must test the key and not the
// error text.
QString TFanAnswerCache::CacheKey(const QString &Address, int32_t StackID, QString *error)
{
    if (StackID == 1) {
        const int slash = Address.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return QString();
        uint8_t group = 0;
        uint8_t address = 0;
        if (!BytePart(Address.left(slash), group, error) || !BytePart(Address.mid(slash + 1), address, error))
            return QString();
        return ByteToHex(group) + QLatin1Char('/') + ByteToHex(address);
    }
    if (StackID == 2) {
        uint8_t address = 0;
        if (!BytePart(Address, address, error))
            return QString();
        return ByteToHex(address);
    }
    return QString();
}

// Only a part that is no valid byte is logged. The other reasons for an empty key pass silently.
QString TFanAnswerCache::Key(const QString &Address)
{
    QString error;
    const QString key = CacheKey(Address, FStackID, &error);
    if (!error.isEmpty()) {
        if (FStackID == 1)
            Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Cacheoperation: ") + error);
        else
            Log()->Send(TLogging::LevelError, kCategory,
                        QStringLiteral("Fehler bei Cacheoperation. Ventilatoradresse: ") + Address.left(40)
                            + QStringLiteral(" - ") + error);
    }
    return key;
}

// Null means either an unknown fan or an entry that holds no list yet; callers treat both as "no
// values".
TFanAnswerCache::TValueList *TFanAnswerCache::List(const QString &FanAddress)
{
    PSZHashData e = FCache->Search(FanAddress);
    return e ? e->As<TValueList>() : nullptr;
}

void TFanAnswerCache::AddFan(const QString &Address)
{
    const QString key = Key(Address);
    // A fan whose address cannot be converted gets no entry: an empty key
    // would mix the values of all such fans.
    if (key.isEmpty())
        return;
    // The list stays owned here until the hash has accepted it, so a refused Add frees it again.
    auto list = std::make_unique<TValueList>();
    if (FCache->Add(list.get(), key))
        list.release();
}

bool TFanAnswerCache::HasFan(const QString &FanAddress)
{
    return FCache->Search(FanAddress) != nullptr;
}

void TFanAnswerCache::AddAttributeCacheData(const QString &FanAddress, int32_t AttributeID,
                                            const QString &StackCommandData, TAttributCacheEntryType CacheEntryType,
                                            QChar VariableName, QChar VariableFormat)
{
    PSZHashData e = FCache->Search(FanAddress);
    if (!e)
        return;
    // An entry can exist without a list, so the list is created with the first value.
    if (!e->Ptr)
        e->SetPtr(new TValueList());
    TValueList &list = *e->As<TValueList>();
    // Replacing by attribute id keeps at most one value per attribute. The look-ups and the single
    // erase elsewhere stop at the first match and rely on this.
    auto it = std::find_if(list.begin(), list.end(),
                           [AttributeID](const TAttributCacheDataObj &o) { return o.FAttributeID == AttributeID; });
    TAttributCacheDataObj value{CacheEntryType, AttributeID, StackCommandData, VariableName, VariableFormat};
    if (it != list.end())
        *it = value;
    else
        list.push_back(value);
}

// An unknown fan gives the same result as a known fan without this value.
TAttributCacheData TFanAnswerCache::GetAttributeCacheData(int32_t AttributeID, const QString &FanAddress)
{
    TAttributCacheData result;
    if (const TValueList *list = List(FanAddress)) {
        for (const TAttributCacheDataObj &o : *list) {
            if (o.FAttributeID == AttributeID) {
                result.StackCommandData = o.FStackCommandData;
                result.EntryType = o.FCacheEntryType;
                result.VariableName = o.FVariableName;
                result.EntryFormat = o.FEntryFormat;
                break;
            }
        }
    }
    return result;
}

void TFanAnswerCache::GetDependantCacheValues(const QString &FanAddress,
                                              std::vector<TAttributCacheDependencyData> *DataList)
{
    if (!DataList)
        return;
    if (const TValueList *list = List(FanAddress)) {
        for (const TAttributCacheDataObj &o : *list)
            if (o.FCacheEntryType != TAttributCacheEntryType::onetime)
                DataList->push_back({o.FStackCommandData, o.FVariableName, o.FEntryFormat});
    }
    // The sort also covers what the caller already had in the list: B in the list plus C and A
    // from the fan comes out as A, B, C. Being stable, it leaves entries with the same variable
    // name in the order they were added.
    std::stable_sort(DataList->begin(), DataList->end(),
                     [](const TAttributCacheDependencyData &a, const TAttributCacheDependencyData &b) {
                         return a.FVariableName.unicode() < b.FVariableName.unicode();
                     });
}

void TFanAnswerCache::ClearAttributCache(const QString &FanAddress, TAttributCacheClearMethod Scope)
{
    TValueList *list = List(FanAddress);
    if (!list)
        return;
    if (Scope == TAttributCacheClearMethod::clearall) {
        list->clear();
        return;
    }
    // Values of type onetimedependency survive here with type and variable name unchanged, so they
    // are still handed out as formula variables. CleanupDependencyCache differs in exactly this.
    std::erase_if(*list, [](const TAttributCacheDataObj &o) {
        return o.FCacheEntryType == TAttributCacheEntryType::dependency;
    });
}

void TFanAnswerCache::ClearAttributCacheForAttributID(const QString &FanAddress, int32_t AttributeID)
{
    TValueList *list = List(FanAddress);
    if (!list)
        return;
    auto it = std::find_if(list->begin(), list->end(),
                           [AttributeID](const TAttributCacheDataObj &o) { return o.FAttributeID == AttributeID; });
    if (it != list->end())
        list->erase(it);
}

void TFanAnswerCache::CleanupDependencyCache(const QString &FanAddress)
{
    if (FanAddress.isEmpty()) {
        Log()->Send(TLogging::LevelError, kCategory,
                    QStringLiteral("Aufruf von CleanupDependencyCache für leere Ventilatoradresse"));
        return;
    }
    TValueList *list = List(FanAddress);
    if (!list)
        return;
    std::erase_if(*list, [](const TAttributCacheDataObj &o) {
        return o.FCacheEntryType == TAttributCacheEntryType::dependency;
    });
    // Demoted values lose their variable name and are no longer returned by
    // GetDependantCacheValues, but GetAttributeCacheData still finds them. Of a dependency, a
    // onetimedependency and a onetime value, the last two remain, both as onetime.
    for (TAttributCacheDataObj &o : *list) {
        if (o.FCacheEntryType == TAttributCacheEntryType::onetimedependency) {
            o.FCacheEntryType = TAttributCacheEntryType::onetime;
            o.FVariableName = QLatin1Char(' ');
        }
    }
}

void TFanAnswerCache::ChangeFanAddress(const QString &OldAddress, const QString &NewAddress)
{
    const QString oldKey = Key(OldAddress);
    const QString newKey = Key(NewAddress);
    // If either address cannot be converted, nothing moves and the values stay under the old key.
    if (oldKey.isEmpty() || newKey.isEmpty() || oldKey == newKey)
        return;
    PSZHashData old = FCache->Search(oldKey);
    if (!old)
        return;
    auto *list = old->As<TValueList>();
    // The list is detached before its entry is deleted, and moved then takes it over. After Delete
    // the entry pointer must not be used any more, only the list.
    old->SetPtr(static_cast<TValueList *>(nullptr));
    FCache->Delete(oldKey);
    std::unique_ptr<TValueList> moved(list ? list : new TValueList());
    // A fan that already sat at the new address gives way: the values follow
    // the fan that now has that address.
    if (PSZHashData existing = FCache->Search(newKey)) {
        // The previous fan's list is freed before the pointer is overwritten, otherwise nothing
        // would own it.
        existing->FreeObject();
        existing->SetPtr(moved.release());
    } else if (FCache->Add(moved.get(), newKey)) {
        moved.release();
    }
}
