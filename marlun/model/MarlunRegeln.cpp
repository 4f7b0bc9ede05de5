/*
 * Lists the rules stored for a device profile. GetRuleEntryFirst reads all rows into memory and
 * returns the first, and GetRuleEntryNext hands out the others until the end mark. FOpen tells
 * whether a listing is under way; both methods check the lock and the login before they touch it.
 */
#include "marlun/model/MarlunRegeln.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/UserDb.h"

namespace
{
const QString kSource = QStringLiteral("Regeln");

// Cuts every character up to the blank from both ends, control characters such as tabs included,
// and keeps those inside. The test against from lets a text of blanks only end as an empty string.
QString trimmed(const QVariant &value)
{
    const QString s = value.toString();
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) <= QLatin1Char(' '))
        ++from;
    while (to > from && s.at(to - 1) <= QLatin1Char(' '))
        --to;
    return s.mid(from, to - from);
}

// A null column becomes 0, which stays distinct from the -1 of the end mark.
int32_t toInt(const QVariant &value) { return value.isNull() ? 0 : value.toInt(); }
} // namespace

RuleEntry TMarlunRegeln::EndMark()
{
    RuleEntry e;
    e.attributID = -1;
    e.LanguageID = -1;
    e.Parameterset = -1;
    e.ProtocolSubfamily = -1;
    return e;
}

bool TMarlunRegeln::refused(const QString &method)
{
    if (FDB.FLocked) {
        Log()->Send(TLogging::LevelError, kSource,
                    method + QStringLiteral(": versuchter Funktionsaufruf trotz gesperrter Anwendung"));
        return true;
    }
    if (FPermissions.User().UserID == -1) {
        Log()->Send(TLogging::LevelError, kSource, method + QStringLiteral(": Funktion vor Anmeldung aufgerufen."));
        return true;
    }
    return false;
}

RuleEntry TMarlunRegeln::GetRuleEntryFirst(int32_t DeviceProfileID)
{
    // Comes before the reset, so a refused call leaves a running listing as it was.
    if (refused(QStringLiteral("GetRuleEntryFirst")))
        return EndMark();
    FRows.clear();
    FNext = 0;
    FOpen = false;
    FDeviceProfileID = DeviceProfileID;
    try {
        auto lock = userdb::Guard(FDB);
        // The query names no order, so the rules come as the database delivers them.
        QSqlQuery q = userdb::Exec(FDB,
                                   QStringLiteral("select attributid, fclname, sprachid, regeloperator, parametersatz, "
                                                  "unterfamilie from ruvo_fclfeldzufeldregeln where geraetekennung = ?"),
                                   {DeviceProfileID});
        while (q.next()) {
            RuleEntry e;
            e.attributID = q.value(0).toInt();
            e.FCLName = trimmed(q.value(1));
            e.LanguageID = toInt(q.value(2));
            e.RuleOperator = trimmed(q.value(3));
            e.Parameterset = toInt(q.value(4));
            e.ProtocolSubfamily = toInt(q.value(5));
            FRows.push_back(e);
        }
    } catch (const std::exception &e) {
        // Rows read before the error are dropped; the caller gets a whole listing or none.
        FRows.clear();
        Log()->SendException(kSource, QStringLiteral("GetRuleEntryFirst ") + QString::fromLocal8Bit(e.what()), e);
        return EndMark();
    }
    RuleEntry result = EndMark();
    if (!FRows.empty()) {
        // Set only when there are rows, so after an empty result GetRuleEntryNext returns the end
        // mark without logging a loaded profile.
        FOpen = true;
        result = FRows[FNext++];
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende GetRuleEntryFirst"));
    return result;
}

RuleEntry TMarlunRegeln::GetRuleEntryNext()
{
    if (refused(QStringLiteral("GetRuleEntryNext")))
        return EndMark();
    if (!FOpen)
        return EndMark();
    // With two rules, GetRuleEntryFirst gives the first and the next call the second. The call
    // after that logs the profile as loaded, closes the listing and returns the end mark; later
    // ones stop at the FOpen test.
    if (FNext >= FRows.size()) {
        Log()->Send(TLogging::LevelDetail, kSource,
                    QStringLiteral("Regeln für Geräteprofil %1 geladen").arg(FDeviceProfileID));
        FRows.clear();
        FNext = 0;
        FOpen = false;
        return EndMark();
    }
    return FRows[FNext++];
}
