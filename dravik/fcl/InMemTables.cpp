/*
 * Fills five hash tables from SQL queries and answers lookups from them, so that a lookup runs no
 * SQL. LoadTables empties everything and runs the loaders in turn; each loader walks its result
 * set once and passes the rows to the Add and Set methods, which are also the entry points for
 * filling from code. Keys are decimal ids as text, except in the name table, where device type and
 * attribute name together lead to an id and from there to the shared attribute. Filling and
 * resetting raise one generation counter, by which callers notice that results they kept are
 * stale.
 */
#include "dravik/fcl/InMemTables.h"

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cstdlib>
#include <stdexcept>

namespace {

const QString kCategory = QStringLiteral("InMemoryTables");

// Carries a database error text out of Exec to the catch block of the loader that called it, which
// logs it and returns false.
class LoadError : public std::runtime_error
{
public:
    // toStdString gives UTF-8 and LoadFailed reads it back with fromStdString, so umlauts in
    // driver messages survive the trip through what().
    explicit LoadError(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// The hashes are keyed by text, so filling and searching must both build their keys here: 42
// becomes "42" on either side.
QString Key(int32_t id)
{
    return QString::number(id);
}

// Runs a statement with bound values; a failure becomes a LoadError.
void Exec(QSqlQuery &q, const QString &sql, const QVariantList &values = {})
{
    // Must precede prepare and exec to take effect. It spares the driver from caching rows, and it
    // limits the callers to next(); seeking backwards would fail.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw LoadError(q.lastError().text());
    // Values are bound by position, so the list must follow the order of the question marks in the
    // statement.
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw LoadError(q.lastError().text());
}

QString Text(const QSqlQuery &q, int column)
{
    return q.value(column).toString();
}

// Integer columns: a null counts 0, as for every optional number of a row.
int32_t Int(const QSqlQuery &q, int column)
{
    return q.value(column).toInt();
}

// A row that lacks a value the model cannot do without is skipped and logged.
void RefuseRow(const QString &table, const QString &what)
{
    Log()->Send(TLogging::LevelError, kCategory,
                QStringLiteral("Zeile von %1 übergangen: %2 fehlt").arg(table, what));
}

// Takes std::exception rather than LoadError because the loaders catch every standard exception, a
// failed allocation included.
void LoadFailed(const std::exception &e)
{
    Log()->Send(TLogging::LevelError, kCategory,
                QStringLiteral("Fehler bei Initialisierung aus der Datenbank: ") + QString::fromStdString(e.what()));
}

} // namespace

TInMemTables::TInMemTables()
{
    Create();
    Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("InMemory-Tabellen angelegt"));
}

TInMemTables::~TInMemTables() = default;

void TInMemTables::Create()
{
    // Shared by the constructor and Reset. The attribute count restarts at 0, but the generation
    // is only raised: if it restarted as well, a result kept from the old tables could meet an
    // equal number again and pass as current.
    FFCLAttributeHash = std::make_unique<TSZHash>(1023, 2, true);
    FFCLAttributeNameHash = std::make_unique<TSZHash>(1023, 2, true);
    FRightsHash = std::make_unique<TSZHash>(1023, 2, true);
    FStackDeviceHash = std::make_unique<TSZHash>(63, 2, true);
    FFCLFixParamHash = std::make_unique<TSZHash>(1023, 2, true);
    FAttributeCount = 0;
    ++FGeneration;
}

void TInMemTables::Reset()
{
    // The fixed-value lists go first, then the other tables.
    FFCLFixParamHash.reset();
    // Frees the old tables before Create allocates new ones. Pointers into the old tables must not
    // be used after this.
    FFCLAttributeHash.reset();
    FFCLAttributeNameHash.reset();
    FRightsHash.reset();
    FStackDeviceHash.reset();
    Create();
}

// ---- filling ---------------------------------------------------------------

void TInMemTables::AddDeviceType(int32_t DeviceTypeID, int32_t StackID)
{
    ++FGeneration;
    // Stores the stack id as a plain integer in the entry, not as an object; GetStackIDForDevice
    // reads it back through Int instead of Ptr.
    FStackDeviceHash->Add(StackID, Key(DeviceTypeID));
}

void TInMemTables::AddFixParameter(int32_t AttributID, const QString &FCLName, int32_t BitMask, int32_t GetValue,
                                   int32_t SetValue)
{
    ++FGeneration;
    // The first value of an attribute creates its list, and the second search fetches the entry
    // just added. Later values are appended to the same list, so its order is the order of the
    // calls, and GetAttributFixParameter relies on that when it stops at the first match.
    PSZHashData e = FFCLFixParamHash->Search(Key(AttributID));
    if (!e) {
        FFCLFixParamHash->Add(new TFixParamList(), Key(AttributID));
        e = FFCLFixParamHash->Search(Key(AttributID));
    }
    TFixParamData2 v;
    v.FFCLName = FCLName;
    // Widened to 64 bits before taking the absolute value: for -2147483648 the result 2147483648
    // does not fit into 32 bits, and a mask on the top bit is stored exactly like this.
    v.FBitMask = std::llabs(int64_t(BitMask));
    v.FGetBits = std::llabs(int64_t(GetValue));
    v.FSetBits = std::llabs(int64_t(SetValue));
    e->As<TFixParamList>()->push_back(v);
}

void TInMemTables::AddRight(int32_t ObjectID, const QString &Letters)
{
    ++FGeneration;
    // Upper case is needed because GetRights looks for the capital letters L and S; "ls" is kept
    // as "LS".
    auto *r = new TRightsCache{Letters.toUpper()};
    if (!FRightsHash->Add(r, Key(ObjectID))) {
        // Known object: the letters are replaced.
        PSZHashData e = FRightsHash->Search(Key(ObjectID));
        // The old object is released before the pointer is overwritten, otherwise it would leak.
        // With several calls for one object the last letters win; they are not merged.
        e->FreeObject();
        e->SetPtr(r);
    }
}

bool TInMemTables::AddAttribute(const TFCLAttribute &Attribute, int32_t DeviceTypeID)
{
    ++FGeneration;
    const QString id = Key(Attribute.FAttributID);
    // The loader passes the same attribute once per device type, so a known id is normal here. The
    // first copy stays and later field values are ignored; the count therefore means distinct ids,
    // not rows.
    if (!FFCLAttributeHash->Search(id)) {
        FFCLAttributeHash->Add(new TFCLAttribute(Attribute), id);
        ++FAttributeCount;
    }
    // The entry stays owned here until the hash has accepted it. If the name key is already taken,
    // the early return frees it, while an attribute newly added above remains in the id table.
    // Device type 7 with the name ABC gives the key "7-ABC".
    auto entry = std::make_unique<TFCLAttributIDEntry>(TFCLAttributIDEntry{Attribute.FAttributID});
    if (!FFCLAttributeNameHash->Add(entry.get(), Key(DeviceTypeID) + QLatin1Char('-') + Attribute.FFclName))
        return false;
    entry.release();
    return true;
}

bool TInMemTables::SetDependencies(int32_t AttributID, const std::vector<int32_t> &DependsOn)
{
    ++FGeneration;
    PSZHashData e = FFCLAttributeHash->Search(Key(AttributID));
    if (!e)
        return false;
    // Replaces the whole list instead of appending, so a caller has to hand over all dependencies
    // of an attribute at once.
    e->As<TFCLAttribute>()->DependantAttributes = DependsOn;
    return true;
}

// ---- getters ---------------------------------------------------------------

TAttributeDetails TInMemTables::GetAttributeDetails(int32_t AttributID, int32_t /*DeviceTypeID*/)
{
    // Ids of 0 or less and unknown ids return the default record, recognisable by AttributID -1.
    // The device type plays no part, because the attribute record is shared by all of them.
    TAttributeDetails d;
    if (AttributID <= 0)
        return d;
    PSZHashData e = FFCLAttributeHash->Search(Key(AttributID));
    if (!e || !e->Ptr)
        return d;
    const TFCLAttribute &a = *e->As<TFCLAttribute>();
    d.AttributID = a.FAttributID;
    d.GetSet = a.FGetSet;
    d.FCLName = a.FFclName;
    d.AttributeType = a.FAttributType;
    d.MinValue = a.FMinValue;
    d.MaxValue = a.FMaxValue;
    d.FormulaToBus = a.FFormulaToBus;
    d.FormulaToFCL = a.FFormulaToFcl;
    d.AuthorizationID = a.FAuthorizationID;
    d.StackCommandAddress = a.FStackCommandAddress;
    d.StackCommandRead = a.FStackReadCommand;
    d.StackCommandWrite = a.FStackWriteCommand;
    d.StackCommandData = a.FStackCommandData;
    d.StackCommandRegCount = a.FStackCommandLength;
    d.ReadOnce = fcltext::UpperCase(a.FReadOnce) == QLatin1String("X");
    // The empty check comes first because at(0) must not be called on an empty string; a blank
    // then stands for no format.
    d.Format = a.FFormat.isEmpty() ? QLatin1Char(' ') : a.FFormat.at(0);
    d.AliasAttributID = a.FAliasAttributeID;
    d.WriteKey = a.FKey;
    return d;
}

TAttributeDetails TInMemTables::GetAttributeDetails(const QString &AttributName, int32_t DeviceTypeID)
{
    if (AttributName.isEmpty() || DeviceTypeID <= 0)
        return TAttributeDetails();
    // Resolves in two steps, from name key to id and from id to the attribute, so the name table
    // holds no second copy of the attribute data.
    PSZHashData e = FFCLAttributeNameHash->Search(Key(DeviceTypeID) + QLatin1Char('-') + AttributName);
    if (!e || !e->Ptr)
        return TAttributeDetails();
    return GetAttributeDetails(e->As<TFCLAttributIDEntry>()->FAttributID, DeviceTypeID);
}

QStringList TInMemTables::GetDependendAttributes(int32_t AttributID)
{
    // Returns the ids as decimal text in stored order. An unknown attribute and one without
    // dependencies both give an empty list.
    QStringList ids;
    PSZHashData e = FFCLAttributeHash->Search(Key(AttributID));
    if (e && e->Ptr)
        for (int32_t id : e->As<TFCLAttribute>()->DependantAttributes)
            ids << Key(id);
    return ids;
}

TFixParamData TInMemTables::GetFixParameterData(int32_t AttributID, const QString &Parameter)
{
    TFixParamData d;
    PSZHashData e = FFCLFixParamHash->Search(Key(AttributID));
    if (!e || !e->Ptr)
        return d;
    // The first entry whose name matches exactly, case included, wins. Without a match the fields
    // keep -1. Stored values are 64 bits wide and are narrowed here, so a mask of 2147483648 comes
    // out as -2147483648 with the same bit pattern.
    for (const TFixParamData2 &v : *e->As<TFixParamList>()) {
        if (v.FFCLName == Parameter) {
            d.BitMask = int32_t(v.FBitMask);
            d.SetBits = int32_t(v.FSetBits);
            break;
        }
    }
    return d;
}

QString TInMemTables::GetAttributFixParameter(int32_t AttributID, int32_t GetValue, bool Multipas)
{
    if (AttributID == 0)
        return QString();
    PSZHashData e = FFCLFixParamHash->Search(Key(AttributID));
    if (!e || !e->Ptr)
        return QString();
    // The names joined as they are found: a single match (the rule) is the
    // stored name itself, without a list built and joined.
    QString names;
    bool first = true;
    for (const TFixParamData2 &v : *e->As<TFixParamList>()) {
        // An entry matches when the masked value equals its stored bits: with mask 15 and stored
        // bits 3, the value 19 matches, since 19 & 15 is 3. Masks are at most 2147483648, so the
        // sign extension of a negative GetValue is masked away. An entry whose stored bits lie
        // outside its mask can match no value.
        if ((int64_t(GetValue) & v.FBitMask) == v.FGetBits) {
            if (first)
                names = v.FFCLName;
            else
                names.append(QLatin1StringView(", ")).append(v.FFCLName);
            first = false;
            // Without Multipas the first match in list order decides; with it, the remaining
            // entries are tested too and their names joined.
            if (!Multipas)
                break;
        }
    }
    return names;
}

TRights TInMemTables::GetRights(int32_t ObjectID)
{
    TRights r;
    PSZHashData e = FRightsHash->Search(Key(ObjectID));
    if (!e || !e->Ptr)
        return r;
    // Other letters are ignored, and an object without an entry has neither right.
    const QString &letters = e->As<TRightsCache>()->FRights;
    r.read = letters.contains(QLatin1Char('L'));
    r.write = letters.contains(QLatin1Char('S'));
    return r;
}

int32_t TInMemTables::GetStackIDForDevice(int32_t DeviceTypeID)
{
    PSZHashData e = FStackDeviceHash->Search(Key(DeviceTypeID));
    // -1 tells an unknown device type apart from a stored stack id of 0.
    return e ? e->Int : -1;
}

// ---- loaders ---------------------------------------------------------------

bool TInMemTables::LoadTables(const QSqlDatabase &db, int32_t UserGroupID)
{
    Reset();
    bool ok = LoadGeraetekennung(db);
    // The loader call stands left of && so that it runs even when ok is already false; swapped,
    // the first failure would skip the remaining loaders.
    ok = LoadFCLAttributFixParameters(db) && ok;
    ok = LoadUserRights(db, UserGroupID) && ok;
    ok = LoadFCLAttribute(db) && ok;
    // Has to follow LoadFCLAttribute, because dependencies are attached to attributes already in
    // the table and are dropped for unknown ids.
    ok = LoadFCLAbhaengig(db) && ok;
    return ok;
}

bool TInMemTables::LoadGeraetekennung(const QSqlDatabase &db)
{
    Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Start LoadGeraetekennung"));
    try {
        QSqlQuery q(db);
        Exec(q, QStringLiteral("SELECT geraeteid, adressbreite_logisch, adressbreite_physikalisch, datenbreite_logisch, "
                               "datenbreite_physikalisch, stackid, stackgeraeteid, fehlerlisteneintraege, fehlerzeit, "
                               "verfuegbar FROM RUVO_GERAETEKENNUNG"));
        while (q.next()) {
            // Int would turn a null into 0, and the device type would be registered under a false
            // id or stack, so nulls are tested before the conversion.
            if (q.value(0).isNull() || q.value(5).isNull()) {
                RefuseRow(QStringLiteral("RUVO_GERAETEKENNUNG"), QStringLiteral("geraeteid oder stackid"));
                continue;
            }
            AddDeviceType(Int(q, 0), Int(q, 5));
        }
    } catch (const std::exception &e) {
        LoadFailed(e);
        return false;
    }
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("Ende LoadGeraetekennung"));
    return true;
}

bool TInMemTables::LoadFCLAttributFixParameters(const QSqlDatabase &db)
{
    Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Start LoadFCLAttributFixParameters"));
    try {
        QSqlQuery q(db);
        // parameterid as second key keeps the values of an attribute in their stored order.
        Exec(q, QStringLiteral("SELECT attributid, fclname, bitmask, getvalue, setvalue FROM RUVO_FCLATTRIBUTFIXPAR "
                               "ORDER BY attributid, parameterid"));
        while (q.next()) {
            // A null name, mask or read value would become an empty name or 0, and a mask of 0
            // with read value 0 matches every register value. The set value may be null and then
            // counts as 0.
            if (q.value(1).isNull() || q.value(2).isNull() || q.value(3).isNull()) {
                RefuseRow(QStringLiteral("RUVO_FCLATTRIBUTFIXPAR"),
                          QStringLiteral("fclname, bitmask oder getvalue (Attribut %1)").arg(Int(q, 0)));
                continue;
            }
            AddFixParameter(Int(q, 0), Text(q, 1), Int(q, 2), Int(q, 3), Int(q, 4));
        }
    } catch (const std::exception &e) {
        LoadFailed(e);
        return false;
    }
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("Ende LoadFCLAttributFixParameters"));
    return true;
}

bool TInMemTables::LoadUserRights(const QSqlDatabase &db, int32_t UserGroupID)
{
    Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Start LoadUserRights"));
    try {
        QSqlQuery q(db);
        Exec(q, QStringLiteral("SELECT objektid, berechtigung FROM RUVO_BENGRUPPEBERECHT "
                               "WHERE gruppenid = ? AND objektid >= 5000"),
             {UserGroupID});
        int rows = 0;
        while (q.next()) {
            AddRight(Int(q, 0), Text(q, 1));
            ++rows;
        }
        // The extra read rights are given only to a group that has rights of its own; a group
        // without a single row gets nothing.
        if (rows > 0) {
            // Attributes used by field-to-field rules stay readable.
            QSqlQuery r(db);
            // Objects the group already has must be excluded, because AddRight replaces letters:
            // an "LS" would shrink to "L". The >= 5000 condition in the subquery also drops null
            // ids, which matters since one null in a NOT IN list makes the condition true for no
            // row.
            Exec(r, QStringLiteral("SELECT DISTINCT f.berechtigungid AS bid FROM RUVO_FCLATTRIBUTE f "
                                   "WHERE f.berechtigungid IS NOT NULL "
                                   "AND f.fclname IN (SELECT z.fclname FROM RUVO_FCLFELDZUFELDREGELN z "
                                   "WHERE z.fclname IS NOT NULL) "
                                   "AND f.berechtigungid NOT IN (SELECT b.objektid FROM RUVO_BENGRUPPEBERECHT b "
                                   "WHERE b.gruppenid = ? AND b.objektid >= 5000)"),
                 {UserGroupID});
            while (r.next())
                AddRight(Int(r, 0), QStringLiteral("L"));
        }
    } catch (const std::exception &e) {
        LoadFailed(e);
        return false;
    }
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("Ende LoadUserRights"));
    return true;
}

bool TInMemTables::LoadFCLAttribute(const QSqlDatabase &db)
{
    Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Start LoadFCLAttribute"));
    try {
        QSqlQuery q(db);
        // The reads below use column positions, 0 for attributid up to 18 for geraeteid, so a
        // column inserted in the middle shifts all that follow. The join returns an attribute once
        // for each device type that has it, and not at all if none does.
        Exec(q, QStringLiteral(
                    "SELECT f.attributid, f.fclname, f.getset, f.attributtyp, f.minwert, f.maxwert, f.formeltobus, "
                    "f.formeltofcl, f.berechtigungid, f.stackbefehladresse, f.stackbefehlbefehllesen, "
                    "f.stackbefehlbefehlschreiben, f.stackbefehldaten, f.stackbefehlbereich, f.einmallesen, "
                    "f.format, f.aliasattributid, f.schluessel, g.geraeteid "
                    "FROM RUVO_FCLATTRIBUTE f JOIN RUVO_GERAETEATTRIBUTE g ON g.attributid = f.attributid "
                    "ORDER BY f.attributid, g.geraeteid"));
        while (q.next()) {
            if (q.value(0).isNull() || q.value(1).isNull() || q.value(18).isNull()) {
                RefuseRow(QStringLiteral("RUVO_FCLATTRIBUTE"),
                          QStringLiteral("attributid, fclname oder geraeteid (Attribut %1)").arg(Int(q, 0)));
                continue;
            }
            TFCLAttribute a;
            a.FAttributID = Int(q, 0);
            a.FFclName = Text(q, 1);
            a.FGetSet = Text(q, 2);
            a.FAttributType = Int(q, 3);
            // A missing limit must not become 0, which would be a real bound. The marker test
            // below uses a window around -999999 rather than equality because the value is a
            // float; a hit opens the maximum to kNoMaximum but leaves the minimum as stored.
            a.FMinValue = q.value(4).isNull() ? kNoMinimum : q.value(4).toFloat();
            a.FMaxValue = q.value(5).isNull() ? kNoMaximum : q.value(5).toFloat();
            // The minimum -999999 marks an attribute without range.
            if (a.FMinValue > -999999.9f && a.FMinValue < -999998.1f)
                a.FMaxValue = kNoMaximum;
            a.FFormulaToBus = Text(q, 6);
            a.FFormulaToFcl = Text(q, 7);
            a.FAuthorizationID = Int(q, 8);
            a.FStackCommandAddress = Text(q, 9);
            a.FStackReadCommand = Text(q, 10);
            a.FStackWriteCommand = Text(q, 11);
            a.FStackCommandData = Text(q, 12);
            a.FStackCommandLength = Text(q, 13);
            a.FReadOnce = Text(q, 14);
            a.FFormat = Text(q, 15);
            a.FAliasAttributeID = Int(q, 16);
            a.FKey = Int(q, 17);
            // The result is ignored: when a device type has two attributes of the same name, the
            // name keeps leading to the first one, here the one with the lower id.
            AddAttribute(a, Int(q, 18));
        }
    } catch (const std::exception &e) {
        LoadFailed(e);
        return false;
    }
    Log()->Send(TLogging::LevelDetail, kCategory,
                QStringLiteral("Ende LoadFCLAttribute. Anzahl: %1").arg(FAttributeCount));
    return true;
}

bool TInMemTables::LoadFCLAbhaengig(const QSqlDatabase &db)
{
    Log()->Send(TLogging::LevelInfo, kCategory, QStringLiteral("Start LoadFCLAbhaengig"));
    try {
        QSqlQuery q(db);
        Exec(q, QStringLiteral("SELECT attributid, abhaengigid FROM RUVO_FCLABHAENGIG ORDER BY attributid, abhaengigid"));
        // Collects consecutive rows of one attribute and hands them over when the id changes,
        // which works only with the ORDER BY. Rows (5,1), (5,3), (8,2) give 5 the list 1, 3 on
        // reaching the third row. The flag marks that a row was seen, since no id value could: a
        // null id reads as 0.
        bool have = false;
        int32_t current = 0;
        std::vector<int32_t> group;
        while (q.next()) {
            const int32_t id = Int(q, 0);
            if (have && id != current) {
                SetDependencies(current, group); // skipped when the attribute was not loaded
                group.clear();
            }
            have = true;
            current = id;
            group.push_back(Int(q, 1));
        }
        // The last group has no following row to trigger it, so it is stored after the loop; 8
        // gets its list here in the example. An empty table stores nothing.
        if (have)
            SetDependencies(current, group);
    } catch (const std::exception &e) {
        LoadFailed(e);
        return false;
    }
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("Start LoadFCLAbhaengig"));
    return true;
}
