/*
 * Lists the baud rates of a protocol stack and finds its default rate. GetFirst fills FRows
 * through readRates and hands out the first row through GetNext, which moves FNext on;
 * GetDefaultBaudrate reads separately and leaves a running listing alone. Database errors are
 * logged and answered with the end mark.
 */
#include "marlun/model/MarlunBaudraten.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("marlun_schnittstellen_und_stacks");

// Only Default comes from the caller's record; the other fields keep the -1 of TBaudrate.
TBaudrate endMark(const TBaudrate &start)
{
    TBaudrate e;
    e.Default = start.Default;
    return e;
}

std::vector<TBaudrate> readRates(TMarlunDatenbank &db, const QString &where, int32_t stackID)
{
    auto lock = userdb::Guard(db);
    QSqlQuery q = userdb::Exec(db,
                               QStringLiteral("select baudrateid, stackid, baudrate, defaultvalue, ethernetID "
                                              "from ruvo_intfstack_baudrate where stackid = ?") +
                                   where,
                               {stackID});
    std::vector<TBaudrate> rows;
    // Filled by position: the select list and the fields of TBaudrate must keep the same order.
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()});
    return rows;
}
} // namespace

TBaudrate TMarlunBaudraten::GetFirst(int32_t StackID, const TBaudrate &Start)
{
    FRows.clear();
    FNext = 0;
    try {
        FRows = readRates(FDB, QStringLiteral(" order by baudrate ascending, baudrateid"), StackID);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetFirst: "), e);
        return endMark(Start);
    }
    return GetNext(Start);
}

TBaudrate TMarlunBaudraten::GetNext(const TBaudrate &Start)
{
    if (FNext >= FRows.size()) {
        // The finished listing is dropped, so further calls find 0 >= 0 and give the end mark
        // again.
        FRows.clear();
        FNext = 0;
        return endMark(Start);
    }
    return FRows[FNext++];
}

TBaudrate TMarlunBaudraten::GetDefaultBaudrate(int32_t StackID, const TBaudrate &Start)
{
    try {
        const std::vector<TBaudrate> rows =
            readRates(FDB, QStringLiteral(" and defaultvalue = 1 order by baudrateid"), StackID);
        if (rows.empty())
            return endMark(Start);
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("GetDefaultBaudrate: %1").arg(rows.front().Baudrate));
        return rows.front();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("GetDefaultBaudrate: "), e);
        return endMark(Start);
    }
}
