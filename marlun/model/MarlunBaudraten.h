#pragma once
// The baud rates of a protocol stack (RUVO_INTFSTACK_BAUDRATE), in
// ascending order of the rate, and its default rate. No guard: they are read
// before login too. A listing reads its rows at GetFirst and keeps them, so
// no other statement ends it.

#include <cstddef>
#include <cstdint>
#include <vector>

class TMarlunDatenbank;

struct TBaudrate
{
    int32_t BaudrateID = -1;
    int32_t StackID = -1;
    int32_t Baudrate = -1;
    int32_t Default = 0;
    int32_t EthernetID = -1;
};

class TMarlunBaudraten
{
public:
    explicit TMarlunBaudraten(TMarlunDatenbank &Database) : FDB(Database) {}

    // The first rate, or the end mark (ids, rate and EthernetID -1, Default
    // as Start has it) when the stack has none.
    TBaudrate GetFirst(int32_t StackID, const TBaudrate &Start = TBaudrate());
    // The next rate of the listing; the end mark after the last one and
    // without a listing.
    TBaudrate GetNext(const TBaudrate &Start = TBaudrate());
    // The stack's first rate marked as default; the end mark when none.
    TBaudrate GetDefaultBaudrate(int32_t StackID, const TBaudrate &Start = TBaudrate());

private:
    TMarlunDatenbank &FDB;
    std::vector<TBaudrate> FRows;
    size_t FNext = 0;
};
