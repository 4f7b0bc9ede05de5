#pragma once
// The bus interfaces of the logged-in user's configuration (RUVO_INTERFACE)
// and the cache that every reader of the API library uses, together with the
// temporary interfaces: entries that exist only in the cache while a
// connection is tried through them, and are never stored.
//
// The cache is filled from the database when it is empty and a user is
// logged in; every stored change, ClearInterfaceCache and the logout empty
// it, temporary entries included.

#include "marlun/types/MarlunRecords.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

class TMarlunBerechtigungen;
class TMarlunDatenbank;

struct TInterfaceType
{
    int32_t InterfaceID = 0;
    int32_t ComputerID = 0;
    QString InterfaceAddress;
    int32_t StackID = 0;
    int32_t InterfaceType = 0;
    QString InterfaceName;
    int32_t BaudrateID = -1;
    int32_t ParityID = -1;
    int32_t Stopbits = -1;
    int32_t Timeout = 100;
    bool IsTemporary = false;
};

// The answer time-out of an interface as stored and cached: the lower 16
// bits as a signed number, clamped to 100..5000.
int32_t InterfaceTimeout(int32_t value);

class TMarlunSchnittstellen
{
public:
    TMarlunSchnittstellen(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr);

    // Cached interfaces (temporary ones included); -1 when refused.
    int32_t GetInterfaceCount();
    // 1-based position in the cache; interfaceID -1 when refused or out of range.
    InterfaceEntry GetInterface(int32_t Index);
    // The last cached entry with that id or that exact address; interfaceID,
    // computerid and stackID -1 when none. timeout and temporary stay as
    // Entry had them.
    void GetInterfaceFromID(int32_t InterfaceID, InterfaceEntry &Entry);
    void GetInterfaceFromAddress(const QString &Address, InterfaceEntry &Entry);
    // Computer of the first cached entry with that id; -1 when none. No guard.
    int32_t GetRechnerID(int32_t InterfaceID);

    // New id; -1 refused or failed; -2 without "S" on 1002.
    int32_t InsertInterface(int32_t ComputerID, const QString &InterfaceAddress, int32_t StackID, int32_t InterfaceType,
                            const QString &InterfaceName, int32_t BaudrateID, int32_t ParityID, int32_t Stopbits,
                            int32_t Timeout);
    // 0; -1 refused or failed; -2 no right.
    int32_t UpdateInterface(int32_t InterfaceID, int32_t ComputerID, const QString &InterfaceAddress, int32_t StackID,
                            int32_t InterfaceType, const QString &InterfaceName, int32_t BaudrateID, int32_t ParityID,
                            int32_t Stopbits, int32_t Timeout);
    // 0; -1 refused or failed; -2 no right; -3 fans still use it (any of them).
    int32_t DeleteInterface(int32_t InterfaceID);
    int32_t DeleteAllInterfaces();

    // A temporary interface: highest cached id + 1 (the stored interfaces
    // are cached first when a user is logged in). No guard.
    int32_t AddTemporaryInterface(int32_t ComputerID, const QString &Address, int32_t StackID, int32_t InterfaceType);
    // The cached entry with that id becomes a temporary one with these values.
    void ChangeTemporaryInterface(int32_t InterfaceID, int32_t ComputerID, const QString &Address, int32_t StackID,
                                  int32_t InterfaceType);
    // Removes the first temporary entry with that id.
    void DeleteTemporaryInterface(int32_t InterfaceID);

    void ClearInterfaceCache() { FInterfaces.clear(); }
    // Fills an empty cache (needs a logged-in user; the lock is not tested).
    void LoadInterfaces();
    const std::vector<TInterfaceType> &Cache() const { return FInterfaces; }

private:
    bool guard(const QString &method);
    int32_t deleteWhere(const QString &method, const QString &fanWhere, const QString &where, const QVariantList &binds);

    TMarlunDatenbank &FDB;
    TMarlunBerechtigungen &FPermissionMgr;
    std::vector<TInterfaceType> FInterfaces;
};
