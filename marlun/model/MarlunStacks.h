#pragma once
// The protocol stacks (RUVO_STACK, shared by all configurations): a cache
// read once, in stackid order, and not refreshed while the object lives
// (stacks come with the database); the count is read from the table each
// time.

#include "marlun/types/MarlunRecords.h"

#include <QString>

#include <cstdint>
#include <vector>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

struct TStackType
{
    int32_t StackID = 0;
    QString Name;
    QString FileName;
    int32_t DefaultDeviceID = 0;
};

class TMarlunStacks
{
public:
    TMarlunStacks(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    // Rows of RUVO_STACK, -1 when refused or on an error.
    int32_t GetStackCount();
    // 1-based position in the cache; stackID -1 when refused or out of range.
    StackEntry GetStack(int32_t Index);
    // The cached stack with that id; stackID -1 when none.
    StackEntry GetStackFromID(int32_t StackID);
    // Fills the empty cache (needs a logged-in user).
    void LoadStacks();
    const std::vector<TStackType> &Cache() const { return FStacks; }

private:
    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    std::vector<TStackType> FStacks;
};
