#pragma once
// Per-strand cache of values read from the strand's fans: values of
// attributes that are read only once, and values that the conversion of
// another attribute needs as formula variables. Keyed by the fan's bus address
// in hex form ("GG/AA" for ruvoBUS, "AA" for Modbus).

#include "gemeinsamme_bibliotheken/database/SZHash.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

enum class TAttributCacheEntryType { onetime, dependency, onetimedependency };
enum class TAttributCacheClearMethod { clearall, dependencyonly };

struct TAttributCacheDataObj
{
    TAttributCacheEntryType FCacheEntryType = TAttributCacheEntryType::dependency;
    int32_t FAttributeID = 0;
    QString FStackCommandData; // the value, already in FCL form
    QChar FVariableName = QLatin1Char(' ');
    QChar FEntryFormat = QLatin1Char(' ');
};

struct TAttributCacheData
{
    QString StackCommandData;
    TAttributCacheEntryType EntryType = TAttributCacheEntryType::dependency;
    QChar VariableName = QLatin1Char(' ');
    QChar EntryFormat = QLatin1Char(' ');
};

struct TAttributCacheDependencyData
{
    QString FCachedData;
    QChar FVariableName = QLatin1Char(' ');
    QChar FDataFormat = QLatin1Char(' ');
};

class TFanAnswerCache
{
public:
    using TValueList = std::vector<TAttributCacheDataObj>;

    TFanAnswerCache(int32_t FanCount, int32_t StackID);
    ~TFanAnswerCache();
    TFanAnswerCache(const TFanAnswerCache &) = delete;
    TFanAnswerCache &operator=(const TFanAnswerCache &) = delete;

    // The cache key (bus address in hex form) of a decimal fan address: stack 1
    // group and address as two hex digits each joined by "/", stack 2 the
    // address as two hex digits, any other stack "". A part that is no number
    // from 0 to 255 gives "" and the reason in *error.
    static QString CacheKey(const QString &Address, int32_t StackID, QString *error = nullptr);

    // A new empty list for the fan (decimal address).
    void AddFan(const QString &Address);
    bool HasFan(const QString &FanAddress);

    // Updates the fan's value of the attribute or appends one; nothing when
    // the fan is unknown.
    void AddAttributeCacheData(const QString &FanAddress, int32_t AttributeID, const QString &StackCommandData,
                               TAttributCacheEntryType CacheEntryType, QChar VariableName, QChar VariableFormat);
    // Empty data of type dependency when the fan has no value for the attribute.
    TAttributCacheData GetAttributeCacheData(int32_t AttributeID, const QString &FanAddress);
    // Appends every value that is not read-once-only and sorts the whole list
    // by variable name. Nothing when DataList is null.
    void GetDependantCacheValues(const QString &FanAddress, std::vector<TAttributCacheDependencyData> *DataList);

    void ClearAttributCache(const QString &FanAddress, TAttributCacheClearMethod Scope);
    void ClearAttributCacheForAttributID(const QString &FanAddress, int32_t AttributeID);
    // Drops the dependency values and keeps read-once values as plain read-once values.
    void CleanupDependencyCache(const QString &FanAddress);
    // Moves the fan's values from its old to its new (decimal) address.
    void ChangeFanAddress(const QString &OldAddress, const QString &NewAddress);

    int32_t StackID() const { return FStackID; }

private:
    TValueList *List(const QString &FanAddress);
    QString Key(const QString &Address);

    std::unique_ptr<TSZHash> FCache;
    int32_t FStackID;
};
