/*
 * Serves the bus interfaces of the current configuration from one in-memory list and writes
 * changes through to RUVO_INTERFACE. The guarded readers pass the guard, let LoadInterfaces fill
 * the list if it is empty, and then search it. Stored changes go the other way: guard with a
 * right, SQL, then the list is emptied so that the next reader fetches the new state. Temporary
 * interfaces are handled in the list alone, so they share its lifetime and vanish with each
 * successful stored change. Positions and temporary ids are therefore valid only until the list is
 * next emptied.
 */
#include "marlun/model/MarlunSchnittstellen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunGuard.h"
#include "marlun/model/UserDb.h"
#include "marlun/model/datenmodul.h"

namespace
{
const QString kSource = QStringLiteral("marlun_schnittstellen_und_stacks");
// Named to the guard by insert, update and both deletes, together with the right "S"; the readers
// name no object.
constexpr int32_t kInterfacesObject = 1002;

const TMarlunLogLine logInfo(kSource, TLogging::LevelInfo);
const TMarlunLogLine logDetail(kSource, TLogging::LevelDetail);
const TMarlunLogLine logError(kSource, TLogging::LevelError);

const TMarlunGuards kGuards(kSource);


// Copies the fields that all three lookups hand out. Timeout and IsTemporary are left out on
// purpose of the callers' contract: GetInterface sets them itself, the lookups by id and address
// leave them as they were.
void fill(const TInterfaceType &t, InterfaceEntry &e)
{
    e.interfaceID = t.InterfaceID;
    e.computerid = t.ComputerID;
    e.interfaceadress = t.InterfaceAddress;
    e.stackID = t.StackID;
    e.interfacetype = t.InterfaceType;
    e.interfacename = t.InterfaceName;
    e.baudrateID = t.BaudrateID;
    e.parityID = t.ParityID;
    e.stopbits = t.Stopbits;
}
} // namespace

// The cut to 16 bits comes before the clamp, so a large value can end up small: 50 gives 100,
// 40000 turns into -25536 and gives 100, and 70000 leaves 4464, which is in range and stays. Load,
// insert and update all go through here, so the cache and the table follow the same limits.
int32_t InterfaceTimeout(int32_t value) { return ClampInterfaceTimeout(int16_t(value & 0xFFFF)); }

TMarlunSchnittstellen::TMarlunSchnittstellen(TMarlunDatenbank &Database, TMarlunBerechtigungen &PermissionMgr)
    : FDB(Database), FPermissionMgr(PermissionMgr)
{
}

// Turns a refusal of whatever kind into false; the reader then returns its own "nothing" value
// without touching the cache.
bool TMarlunSchnittstellen::guard(const QString &method)
{
    return CheckGuard(kGuards.Of(method), FPermissionMgr, FDB) == TGuardRefusal::None;
}

void TMarlunSchnittstellen::LoadInterfaces()
{
    // A filled cache is taken as complete, whoever filled it, and is not compared with the table.
    // A configuration without interfaces leaves it empty, so in that case each call reads the
    // table again.
    if (!FInterfaces.empty())
        return;
    logInfo(QStringLiteral("LoadInterfaces"));
    if (FPermissionMgr.User().UserID == -1) {
        logError(QStringLiteral("LoadInterfaces: Aufruf vor Anmeldung"));
        return;
    }
    if (!FDB.FSystemStarted)
        return;
    try {
        // Declared before the query, so it is released after the query object is destroyed; the
        // database stays held for the whole read loop.
        auto lock = userdb::Guard(FDB);
        // The order by interfaceid fixes the positions that GetInterface counts by. Column numbers
        // below follow this select list, so a new column belongs at its end or all the indexes
        // must move.
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, "
                                                  "interfacename, baudrateid, paritaetid, stoppbits, timeout "
                                                  "from ruvo_interface where konfigurationid = ? order by interfaceid"),
                                   {FPermissionMgr.User().ConfigurationID});
        std::vector<TInterfaceType> rows;
        while (q.next()) {
            TInterfaceType t;
            t.InterfaceID = q.value(0).toInt();
            t.ComputerID = q.value(1).toInt();
            t.InterfaceAddress = q.value(2).toString();
            t.StackID = q.value(3).toInt();
            t.InterfaceType = q.value(4).toInt();
            t.InterfaceName = q.value(5).toString();
            // NULL has to be caught first, because toInt would turn it into 0. With -1 the reader
            // can tell "not set" from a stored 0; the next two columns follow the same rule.
            t.BaudrateID = q.value(6).isNull() ? -1 : q.value(6).toInt();
            t.ParityID = q.value(7).isNull() ? -1 : q.value(7).toInt();
            t.Stopbits = q.value(8).isNull() ? -1 : q.value(8).toInt();
            // A NULL time-out becomes 100, the same default a new TInterfaceType has; stored
            // values outside the limits are corrected in the cache only, the row is not rewritten.
            t.Timeout = InterfaceTimeout(q.value(9).isNull() ? 100 : q.value(9).toInt());
            rows.push_back(t);
        }
        // Only a complete read replaces the (empty) cache.
        FInterfaces = std::move(rows);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("LoadInterfaces: "), e);
    }
}

int32_t TMarlunSchnittstellen::GetInterfaceCount()
{
    if (!guard(QStringLiteral("GetInterfaceCount")))
        return -1;
    LoadInterfaces();
    logDetail(QStringLiteral("GetInterfaceCount: %1").arg(FInterfaces.size()));
    return int32_t(FInterfaces.size());
}

InterfaceEntry TMarlunSchnittstellen::GetInterface(int32_t Index)
{
    InterfaceEntry e;
    e.interfaceID = -1;
    if (!guard(QStringLiteral("GetInterface")))
        return e;
    LoadInterfaces();
    if (Index < 1 || size_t(Index) > FInterfaces.size()) {
        logError(QStringLiteral("Indexfehler bei GetInterface."));
        return e;
    }
    // The range check above makes this safe to index: with 3 entries, Index 1 to 3 read elements 0
    // to 2, while 0 and 4 have already been answered with interfaceID -1.
    const TInterfaceType &t = FInterfaces[size_t(Index - 1)];
    fill(t, e);
    e.temporary = t.IsTemporary ? 1 : 0;
    e.timeout = t.Timeout;
    return e;
}

void TMarlunSchnittstellen::GetInterfaceFromID(int32_t InterfaceID, InterfaceEntry &Entry)
{
    logInfo(QStringLiteral("GetInterfaceFromID: %1").arg(InterfaceID));
    // Reset before the guard, so that a refused call or a failed search cannot leave an earlier
    // result in the caller's entry. The type, baud rate, parity and stop bits are not reset;
    // interfaceID is what tells whether the rest counts.
    Entry.interfaceID = -1;
    Entry.computerid = -1;
    Entry.stackID = -1;
    Entry.interfaceadress.clear();
    Entry.interfacename.clear();
    if (!guard(QStringLiteral("GetInterfaceFromID")))
        return;
    LoadInterfaces();
    bool found = false;
    for (const TInterfaceType &t : FInterfaces)
        if (t.InterfaceID == InterfaceID) {
            fill(t, Entry);
            found = true;
        }
    if (!found)
        logError(QStringLiteral("GetInterfaceFromID: Schnittstelle nicht gefunden: %1").arg(InterfaceID));
}

void TMarlunSchnittstellen::GetInterfaceFromAddress(const QString &Address, InterfaceEntry &Entry)
{
    logInfo(QStringLiteral("GetInterfaceFromAddress: ") + Address);
    Entry.interfaceID = -1;
    Entry.computerid = -1;
    Entry.stackID = -1;
    Entry.interfaceadress.clear();
    Entry.interfacename.clear();
    if (!guard(QStringLiteral("GetInterfaceFromAddress")))
        return;
    LoadInterfaces();
    bool found = false;
    // The loop runs on after a hit, so the last match wins. Temporary entries are appended at the
    // end: if a stored interface and a newly added temporary one have the same address, the
    // temporary one is returned. The comparison is case-sensitive.
    for (const TInterfaceType &t : FInterfaces)
        if (t.InterfaceAddress == Address) {
            fill(t, Entry);
            found = true;
        }
    if (!found)
        logError(QStringLiteral("GetInterfaceFromAddress: Schnittstelle nicht gefunden: ") + Address);
}

int32_t TMarlunSchnittstellen::GetRechnerID(int32_t InterfaceID)
{
    // A miss is reported by the -1 alone; unlike the two lookups above, no error is logged for it.
    LoadInterfaces();
    for (const TInterfaceType &t : FInterfaces)
        if (t.InterfaceID == InterfaceID)
            return t.ComputerID;
    return -1;
}

int32_t TMarlunSchnittstellen::InsertInterface(int32_t ComputerID, const QString &InterfaceAddress, int32_t StackID,
                                               int32_t InterfaceType, const QString &InterfaceName, int32_t BaudrateID,
                                               int32_t ParityID, int32_t Stopbits, int32_t Timeout)
{
    logInfo(QStringLiteral("InsertInterface: ") + InterfaceAddress);
    int32_t result = -1;
    // When PassGuard returns false, result holds the code to hand back: -2 is passed in for the
    // missing right, other refusals leave the caller with -1.
    if (!PassGuard(kGuards.Of(QStringLiteral("InsertInterface"), kInterfacesObject, QLatin1Char('S'), -2),
                   FPermissionMgr, FDB, result))
        return result;
    const int32_t id = FDB.InsertWithNewId(QStringLiteral("RUVO_INTERFACE"), QStringLiteral("interfaceid"),
                                           FPermissionMgr.User().ConfigurationID,
                                           {{QStringLiteral("rechnerid"), ComputerID},
                                            {QStringLiteral("interfaceadresse"), InterfaceAddress},
                                            {QStringLiteral("stackid"), StackID},
                                            {QStringLiteral("interfacetyp"), InterfaceType},
                                            {QStringLiteral("interfacename"), InterfaceName},
                                            {QStringLiteral("baudrateid"), BaudrateID},
                                            {QStringLiteral("paritaetid"), ParityID},
                                            {QStringLiteral("stoppbits"), Stopbits},
                                            {QStringLiteral("timeout"), InterfaceTimeout(Timeout)}});
    // On a failed insert the cache still matches the table, so it is kept, and the temporary
    // interfaces with it.
    if (id < 0)
        return -1;
    Log()->Send(TLogging::LevelWarning, kSource, QStringLiteral("InsertInterface - Neue ID: %1").arg(id));
    logDetail(QStringLiteral("Neue Schnittstelle ") + InterfaceAddress + QStringLiteral(" hinzugefügt"));
    // Must follow the successful write: a reader would otherwise go on being served the old list,
    // because a filled cache is not read again.
    ClearInterfaceCache();
    return id;
}

int32_t TMarlunSchnittstellen::UpdateInterface(int32_t InterfaceID, int32_t ComputerID, const QString &InterfaceAddress,
                                               int32_t StackID, int32_t InterfaceType, const QString &InterfaceName,
                                               int32_t BaudrateID, int32_t ParityID, int32_t Stopbits, int32_t Timeout)
{
    logInfo(QStringLiteral("UpdateInterface: %1").arg(InterfaceID));
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(QStringLiteral("UpdateInterface"), kInterfacesObject, QLatin1Char('S'), -2),
                   FPermissionMgr, FDB, result))
        return result;
    // The configuration is part of the condition, so an id that belongs to another configuration
    // is not changed. InterfaceID itself is only a key here and cannot be altered.
    if (!FDB.UpdateSQL(QStringLiteral("RUVO_INTERFACE"),
                       {{QStringLiteral("rechnerid"), ComputerID},
                        {QStringLiteral("interfaceadresse"), InterfaceAddress},
                        {QStringLiteral("stackid"), StackID},
                        {QStringLiteral("interfacetyp"), InterfaceType},
                        {QStringLiteral("interfacename"), InterfaceName},
                        {QStringLiteral("baudrateid"), BaudrateID},
                        {QStringLiteral("paritaetid"), ParityID},
                        {QStringLiteral("stoppbits"), Stopbits},
                        {QStringLiteral("timeout"), InterfaceTimeout(Timeout)}},
                       QStringLiteral("where konfigurationid = ? and interfaceid = ?"),
                       {FPermissionMgr.User().ConfigurationID, InterfaceID}, true))
        return -1;
    logDetail(QStringLiteral("Schnittstelle geändert: %1").arg(InterfaceID));
    ClearInterfaceCache();
    return 0;
}

// Common path of both deletes: guard, count the fans that stand in the way, delete, commit. The
// same binds serve both conditions, so fanWhere and where must have the same placeholders in the
// same order.
int32_t TMarlunSchnittstellen::deleteWhere(const QString &method, const QString &fanWhere, const QString &where,
                                           const QVariantList &binds)
{
    int32_t result = -1;
    if (!PassGuard(kGuards.Of(method, kInterfacesObject, QLatin1Char('S'), -2), FPermissionMgr, FDB, result))
        return result;
    TMarlunTransaction transaction(FDB);
    // Count and delete share one transaction. If it could not be started, the count is set to -1
    // and ends in the same error branch as a failed count, before anything is deleted.
    const int fans = transaction.Active() ? FDB.GetCount(QStringLiteral("RUVO_LUEFTER"), fanWhere, false, binds) : -1;
    if (fans < 0) {
        logError(method + QStringLiteral(": Lüfter der Schnittstelle nicht lesbar"));
        return -1;
    }
    if (fans > 0) {
        logError(method + QStringLiteral(": Schnittstelle wird noch von Lüftern verwendet"));
        return -3;
    }
    // The cache is emptied only after the commit; if the delete or the commit fails, it stays as
    // it was.
    if (!FDB.DeleteSQL(QStringLiteral("RUVO_INTERFACE"), where, binds, false) || !transaction.Commit())
        return -1;
    ClearInterfaceCache();
    return 0;
}

int32_t TMarlunSchnittstellen::DeleteInterface(int32_t InterfaceID)
{
    logInfo(QStringLiteral("DeleteInterface: %1").arg(InterfaceID));
    const QString where = QStringLiteral("where konfigurationid = ? and interfaceid = ?");
    return deleteWhere(QStringLiteral("DeleteInterface"), where, where,
                       {FPermissionMgr.User().ConfigurationID, InterfaceID});
}

int32_t TMarlunSchnittstellen::DeleteAllInterfaces()
{
    logInfo(QStringLiteral("DeleteAllInterfaces"));
    // Only fans that have an interface block the delete; fans with a NULL interfaceid do not
    // count. With three fans of which one has an interface, the count is 1, the result is -3 and
    // no interface is deleted at all.
    return deleteWhere(QStringLiteral("DeleteAllInterfaces"),
                       QStringLiteral("where konfigurationid = ? and interfaceid is not null"),
                       QStringLiteral("where konfigurationid = ?"), {FPermissionMgr.User().ConfigurationID});
}

int32_t TMarlunSchnittstellen::AddTemporaryInterface(int32_t ComputerID, const QString &Address, int32_t StackID,
                                                     int32_t InterfaceType)
{
    // A temporary id must not be one a stored interface has.
    LoadInterfaces();
    // Starting at 0 makes the first id 1 when the cache is empty. Temporary entries are counted
    // too: cached ids 3, 7 and 5 give 8, and the next call gives 9.
    int32_t highest = 0;
    for (const TInterfaceType &t : FInterfaces)
        highest = std::max(highest, t.InterfaceID);
    // Name, baud rate, parity, stop bits and time-out are not parameters and keep the defaults of
    // the struct: empty, -1 and 100.
    TInterfaceType t;
    t.InterfaceID = highest + 1;
    t.ComputerID = ComputerID;
    t.InterfaceAddress = Address;
    t.StackID = StackID;
    t.InterfaceType = InterfaceType;
    t.IsTemporary = true;
    FInterfaces.push_back(t);
    logDetail(QStringLiteral("AddTemporaryInterface: %1 / ").arg(t.InterfaceID) + Address);
    return t.InterfaceID;
}

// Works on the cache as it stands and does not load it; an unknown id is passed over silently. If
// the id is that of a stored interface, only its cached copy changes: the row keeps its values,
// which come back when the cache is next filled. The name is left as it was.
void TMarlunSchnittstellen::ChangeTemporaryInterface(int32_t InterfaceID, int32_t ComputerID, const QString &Address,
                                                     int32_t StackID, int32_t InterfaceType)
{
    for (TInterfaceType &t : FInterfaces)
        if (t.InterfaceID == InterfaceID) {
            t.ComputerID = ComputerID;
            t.InterfaceAddress = Address;
            t.StackID = StackID;
            t.InterfaceType = InterfaceType;
            t.BaudrateID = t.ParityID = t.Stopbits = -1;
            t.Timeout = 100;
            t.IsTemporary = true;
            return;
        }
}

void TMarlunSchnittstellen::DeleteTemporaryInterface(int32_t InterfaceID)
{
    // The IsTemporary test protects stored entries that have the same id. A stored entry that
    // ChangeTemporaryInterface has marked does qualify and disappears from the cache, though not
    // from the table. The return right after erase is needed, since erase invalidates the iterator
    // the loop would advance.
    for (auto it = FInterfaces.begin(); it != FInterfaces.end(); ++it)
        if (it->InterfaceID == InterfaceID && it->IsTemporary) {
            FInterfaces.erase(it);
            return;
        }
}
