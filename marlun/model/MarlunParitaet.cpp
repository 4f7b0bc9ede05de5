/*
 * Reads the parities of a protocol stack, as a listing or as the single default. GetFirst loads
 * all rows into memory and GetNext hands them out one by one, so the database is not needed
 * between the steps. Errors are logged and look to the caller like an empty result.
 */
#include "marlun/model/MarlunParitaet.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_schnittstellen_und_stacks");

TParitaet endMark(const TParitaet &start)
{
    TParitaet e;
    e.Default = start.Default;
    return e;
}

// The where text is put straight behind "stackid = ?", so it has to begin with a blank.
std::vector<TParitaet> readParities(TMarlunDatenbank &db, const QString &where, int32_t stackID)
{
    auto lock = userdb::Guard(db);
    QSqlQuery q = userdb::Exec(db,
                               QStringLiteral("select paritaetid, stackid, paritaet, defaultvalue, ethernetID "
                                              "from ruvo_intfstack_paritaet where stackid = ?") +
                                   where,
                               {stackID});
    std::vector<TParitaet> rows;
    // The values fill TParitaet by position, so the column order of the query and the field order
    // of the struct must stay the same. A null column becomes 0, not -1.
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()});
    return rows;
}
} // namespace

TParitaet TMarlunParitaet::GetFirst(int32_t StackID, const TParitaet &Start)
{
    // Emptied before the query, so that after a failure GetNext gives the end mark and not rows of
    // the previous stack.
    FRows.clear();
    FNext = 0;
    try {
        FRows = readParities(FDB, QStringLiteral(" order by paritaetid ascending"), StackID);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetFirst: "), e);
        return endMark(Start);
    }
    return GetNext(Start);
}

TParitaet TMarlunParitaet::GetNext(const TParitaet &Start)
{
    // Dropping the rows at the end keeps further calls at the end mark until the next GetFirst.
    if (FNext >= FRows.size()) {
        FRows.clear();
        FNext = 0;
        return endMark(Start);
    }
    return FRows[FNext++];
}

TParitaet TMarlunParitaet::GetDefaultParity(int32_t StackID, const TParitaet &Start)
{
    try {
        // Uses its own rows and leaves FRows and FNext alone, so it can be called in the middle of
        // a listing.
        const std::vector<TParitaet> rows =
            readParities(FDB, QStringLiteral(" and defaultvalue = 1 order by paritaetid"), StackID);
        if (rows.empty())
            return endMark(Start);
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("GetDefaultParity: %1").arg(rows.front().Parity));
        return rows.front();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetDefaultParity: "), e);
        return endMark(Start);
    }
}
