/*
 * Answers range queries from one process-wide table and asks the API object only on a miss.
 */
#include "ventiq/core/AttributeRanges.h"

#include "marlun/api/IruvoMarlun.h"

#include <QHash>
#include <QPair>

#include <cmath>

namespace
{
QHash<QPair<int32_t, QString>, AttributeRange> &kept()
{
    static QHash<QPair<int32_t, QString>, AttributeRange> table;
    return table;
}
} // namespace

std::optional<AttributeRange> AttributeRanges::Of(IruvoMarlun *com, int32_t deviceTypeID, const QString &fclName)
{
    const QPair<int32_t, QString> key(deviceTypeID, fclName);
    const auto it = kept().constFind(key);
    if (it != kept().constEnd())
        return *it;
    // A range already kept is served even without an API object.
    if (!com)
        return std::nullopt;
    AttributeRange r;
    if (com->GetAttributeRange(deviceTypeID, fclName, r) != S_OK || r.Found < 0)
        return std::nullopt;
    // Found == 0 is kept as well, so an absent attribute is not asked for twice.
    kept().insert(key, r);
    return r;
}

void AttributeRanges::Clear() { kept().clear(); }

// Widening 0.1f leaves a tail near 0.1000000015; the rounding drops it, giving "0.1".
QString AttributeRanges::LimitText(float value)
{
    // Plain digits, no group separator: the text goes to other programs too.
    return QString::number(std::round(double(value) * 100.0) / 100.0, 'g', 12);
}
