#pragma once
// One zone of the zone cache: its id and the id of its parent zone (0 for a
// zone at the top).

#include <cstdint>

struct TLogicalGroupCacheEntry
{
    TLogicalGroupCacheEntry(int32_t GroupID, int32_t ParentID) : FGroupID(GroupID), FParentID(ParentID) {}

    int32_t FGroupID;
    int32_t FParentID;
};
