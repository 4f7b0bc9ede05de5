#pragma once
// What the IO engine reads of the fan group cache: the fans of one zone, and
// one fan by its id. The cache keeps everything it hands out; a reader
// borrows the cache for the life of its owner and neither changes nor frees
// what it gets, and holds no list across a call that changes the cache.

#include "marlun/model/FanCacheEntry.h"
#include "marlun/model/OrderedHash.h"

#include <cstdint>

// A zone's fans, keyed by their fan address, in the order they were added.
using TFanGroupList = TOrderedHash<TFanCacheEntry>;

class IFanCacheReader
{
public:
    // The zone's list, or null when no fan of the zone is cached.
    virtual const TFanGroupList *getFansForGroup(int32_t GroupID) const = 0;
    // The fan's first entry in walk order (zones in the order their lists
    // were made, each list in its order), or null.
    virtual const TFanCacheEntry *getFanByID(int32_t FanID) const = 0;

protected:
    virtual ~IFanCacheReader() = default;
};
