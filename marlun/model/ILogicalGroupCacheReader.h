#pragma once
// What the IO engine reads of the zone cache: the zones at the ends of the
// tree below a zone. The zone manager implements it; a reader borrows it.

#include "marlun/model/LogicalGroupCacheEntry.h"

#include <cstdint>
#include <vector>

class ILogicalGroupCacheReader
{
public:
    // The cached zones below GroupID that have no cached child of their own,
    // in depth-first order of the cache; GroupID itself when it has no
    // cached child; empty when GroupID is not cached. The list is the
    // caller's, the entries stay the cache's.
    virtual std::vector<const TLogicalGroupCacheEntry *> getAllEndSubGroups(int32_t GroupID) const = 0;

protected:
    virtual ~ILogicalGroupCacheReader() = default;
};
