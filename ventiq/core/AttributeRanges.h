#pragma once
// The range and get/set letters of a device type's FCL attribute, asked of
// the API library once and kept until the next login: the answer handler
// asks which values a fan can give, the remote set value checks the limit
// the communication process will hold a write to.

#include "marlun/types/MarlunRecords.h"

#include <QString>

#include <cstdint>
#include <optional>

class IruvoMarlun;

namespace AttributeRanges
{
// Nothing when the library refused or failed (not kept: the next call asks
// again); otherwise Found tells whether the type has the attribute.
std::optional<AttributeRange> Of(IruvoMarlun *com, int32_t deviceTypeID, const QString &fclName);
// Forgets what was kept (a login may bring another database).
void Clear();
// The limit as a number text: "10000", "0.5"; at most two decimals.
QString LimitText(float value);
} // namespace AttributeRanges
