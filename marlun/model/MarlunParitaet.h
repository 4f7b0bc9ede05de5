#pragma once
// The parities of a protocol stack (RUVO_INTFSTACK_PARITAET), in
// ascending order of their id, and its default parity. No guard: they are read
// before login too. A listing reads its rows at GetFirst and keeps them, so
// no other statement ends it.

#include <cstddef>
#include <cstdint>
#include <vector>

class TMarlunDatenbank;

struct TParitaet
{
    int32_t ParityID = -1;
    int32_t StackID = -1;
    int32_t Parity = -1;
    int32_t Default = 0;
    int32_t EthernetID = -1;
};

class TMarlunParitaet
{
public:
    explicit TMarlunParitaet(TMarlunDatenbank &Database) : FDB(Database) {}

    // The first parity, or the end mark (ids, parity and EthernetID -1, Default
    // as Start has it) when the stack has none.
    TParitaet GetFirst(int32_t StackID, const TParitaet &Start = TParitaet());
    // The next parity of the listing; the end mark after the last one and
    // without a listing.
    TParitaet GetNext(const TParitaet &Start = TParitaet());
    // The stack's first parity marked as default; the end mark when none.
    TParitaet GetDefaultParity(int32_t StackID, const TParitaet &Start = TParitaet());

private:
    TMarlunDatenbank &FDB;
    std::vector<TParitaet> FRows;
    size_t FNext = 0;
};
