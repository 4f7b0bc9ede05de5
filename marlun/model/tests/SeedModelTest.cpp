// The delivered content: the column lists the programs read, the stacks and
// their line settings, rights for every permission object, and the FCL
// attribute model against the fan simulator's default device model.

#include "marlun/model/SchemaScripts.h"
#include "testsupport/database/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A failed query is recorded as a test failure and returns an empty list. That matters for the
// many checks below that expect an empty result: they would accept the empty list, but the test
// has already failed with the SQL text and the database error. The connection is passed by value
// because a QSqlDatabase is a handle, and the copy refers to the same connection.
QList<QVariantList> rows(QSqlDatabase db, const QString &sql)
{
    QList<QVariantList> out;
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return out;
    }
    while (q.next()) {
        QVariantList r;
        // Values keep the order of the select list, so callers address them by position. A change
        // to a select list has to be followed in the indexes used on its rows.
        for (int i = 0; i < q.record().count(); ++i)
            r << q.value(i);
        out << r;
    }
    return out;
}

// With VENTIQ_SOURCE_DIR unset the path starts at /marlun, and the tests then fail when they open
// the file or start the simulator with it.
QString modelPath(const char *name)
{
    return qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/") + QLatin1String(name);
}

// Modbus RTU checksum (reflected 0xA001, start 0xFFFF), low byte first.
QByteArray withModbusCrc(QByteArray frame)
{
    uint16_t crc = 0xFFFF;
    for (char c : frame) {
        // The cast matters where char is signed: a byte such as 80 hex would otherwise be extended
        // to FF80 and disturb the upper half of the checksum.
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

// One attribute of the model as the tests below need it.
struct Attr
{
    // Address, commands, data and count hold the hex text of the database, not numbers; the tests
    // convert them with base 16. A null column arrives as an empty string or as 0, so isEmpty()
    // and key > 0 are the tests for "not set".
    int id = 0;
    int device = 0;
    QString name, getset;
    int type = 0;
    double min = 0, max = 0;
    QString toBus, toFcl, address, read, write, data, count, once, format;
    int key = 0;
};

// The inner select is distinct because one attribute can stand in several groups of a device type,
// and each group would otherwise repeat it here. An attribute used by two device types does come
// twice, once with each type.
QList<Attr> attributes(QSqlDatabase db)
{
    QList<Attr> out;
    for (const auto &r : rows(db, QStringLiteral(
             "select a.attributid, g.geraeteid, a.fclname, a.getset, a.attributtyp, a.minwert, a.maxwert, a.formeltobus, "
             "a.formeltofcl, a.stackbefehladresse, a.stackbefehlbefehllesen, a.stackbefehlbefehlschreiben, a.stackbefehldaten, "
             "a.stackbefehlbereich, a.einmallesen, a.format, a.schluessel from RUVO_FCLATTRIBUTE a join "
             "(select distinct geraeteid, attributid from RUVO_GERAETEATTRIBUTE) g on g.attributid = a.attributid "
             "order by a.attributid"))) {
        // The indexes follow the select list above one by one; a column inserted there shifts the
        // ones after it. Trimming makes a blank field count as empty, and address and once are put
        // in upper case so that later comparisons need not care.
        Attr a;
        a.id = r[0].toInt();
        a.device = r[1].toInt();
        a.name = r[2].toString().trimmed();
        a.getset = r[3].toString().trimmed();
        a.type = r[4].toInt();
        a.min = r[5].toDouble();
        a.max = r[6].toDouble();
        a.toBus = r[7].toString().trimmed();
        a.toFcl = r[8].toString().trimmed();
        a.address = r[9].toString().trimmed().toUpper();
        a.read = r[10].toString().trimmed();
        a.write = r[11].toString().trimmed();
        a.data = r[12].toString().trimmed();
        a.count = r[13].toString().trimmed();
        a.once = r[14].toString().trimmed().toUpper();
        a.format = r[15].toString().trimmed();
        a.key = r[16].toInt();
        out << a;
    }
    return out;
}

// The order in which a command reads an attribute's dependencies: each
// stored dependency goes to the front and brings its own dependencies
// before it, so the formula variable A is the first of the list.
QList<int> dependencyOrder(const QMap<int, QList<int>> &deps, int id)
{
    // The attribute itself starts the list as an anchor. Dependencies are put in front of it, so
    // it stays last and is dropped at the end. Example: X depends on P and Q, and P on M. The list
    // grows X, then P X, then M P X, then Q M P X, which gives Q, M, P: variable A is Q, B is M
    // and C is P.
    QList<int> list{id};
    // A std::function rather than auto, because the lambda has to call itself by name.
    std::function<void(int)> collect = [&](int of) {
        for (int d : deps.value(of)) {
            // A dependency met a second time is moved to the front but its own dependencies are
            // not walked again, so each appears once. If X depends on M and P, and P on M, the
            // list goes M X, then P M X, and the second meeting with M makes it M P X.
            const qsizetype at = list.indexOf(d);
            if (at < 0) {
                list.prepend(d);
                collect(d);
            } else if (at > 0) {
                list.move(at, 0);
            }
        }
    };
    collect(id);
    list.removeLast();
    return list;
}

// Each test gets its own fixture object and with it its own database holding the delivered
// content, so what one test changes cannot reach another.
class Seed : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use db without
    // checking that it is open.
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        db = tdb.Open();
        ASSERT_TRUE(db.isOpen());
    }
    // Members are destroyed in reverse order, so the connection handle goes before the database
    // object it came from. Keep tdb declared first.
    TestDatabase tdb;
    QSqlDatabase db;
};

} // namespace

// Columns that the programs of the suite select, insert or join on, as their
// descriptions name them (case-insensitive in the database).
TEST(SchemaColumns, CoverWhatTheProgramsRead)
{
    // This list is kept by hand. A program that starts to use a further column needs an entry
    // here, and a new table also changes the expected count of 43 below.
    const QMap<QString, QStringList> used{
        {"RUVO_INTERFACE", {"interfaceid", "interfaceadresse", "interfacetyp", "stackid", "baudrateid", "paritaetid",
                            "stoppbits", "rechnerid", "konfigurationid", "timeout", "interfacename"}},
        {"RUVO_STACK", {"stackid", "bezeichnung", "dateiname", "datenbreite", "standardgeraetekennung"}},
        {"RUVO_INTFSTACK_BAUDRATE", {"baudrateid", "baudrate", "stackid", "defaultvalue", "ethernetid"}},
        {"RUVO_INTFSTACK_PARITAET", {"paritaetid", "paritaet", "stackid", "defaultvalue", "ethernetid"}},
        {"RUVO_RECHNER", {"rechnerid", "konfigurationid", "ipadresse", "rechnerip"}},
        {"RUVO_GERAETEKENNUNG", {"geraeteid", "adressbreite_logisch", "adressbreite_physikalisch", "datenbreite_logisch",
                                 "datenbreite_physikalisch", "stackid", "stackgeraeteid", "fehlerlisteneintraege",
                                 "fehlerzeit", "verfuegbar", "bezeichnung", "min_protokollid", "max_protokollid",
                                 "selbstbeschreibend"}},
        {"RUVO_FCLATTRIBUTFIXPAR", {"attributid", "fclname", "bitmask", "getvalue", "setvalue", "parameterid", "sprachid",
                                    "minid", "maxid", "unterfamilie"}},
        {"RUVO_BENGRUPPEBERECHT", {"gruppenid", "objektid", "berechtigung"}},
        {"RUVO_FCLATTRIBUTE", {"attributid", "fclname", "getset", "attributtyp", "minwert", "maxwert", "formeltobus",
                               "formeltofcl", "berechtigungid", "stackbefehladresse", "stackbefehlbefehllesen",
                               "stackbefehlbefehlschreiben", "stackbefehldaten", "stackbefehlbereich", "einmallesen",
                               "format", "aliasattributid", "schluessel", "blendetaus", "parametersatz", "unterfamilie"}},
        {"RUVO_GERAETEATTRIBUTE", {"geraeteid", "attributid", "gruppenid", "sprachid", "sortid", "hilfeid", "anzeigbar"}},
        {"RUVO_FCLABHAENGIG", {"attributid", "abhaengigid"}},
        {"RUVO_FCLFELDZUFELDREGELN", {"geraetekennung", "attributid", "fclname", "sprachid", "regeloperator",
                                      "parametersatz", "unterfamilie"}},
        {"RUVO_FCLAUSBLENDEN", {"attributid", "gruppenid", "wert", "einschraenkung", "subid", "attributidausblenden",
                                "ausblendenfunktion", "unterfamilie"}},
        {"RUVO_GERAETEATTRIBUTGRUPPEN", {"gruppenid", "elterngruppe", "sprachid", "sortid", "statischegruppenid",
                                         "gruppentyp", "unterfamilie"}},
        {"RUVO_PROTOKOLLUNTERFAMILIEN", {"identifikation", "unterfamilie"}},
        {"RUVO_FCLFEHLER", {"id", "fclname", "sprachid"}},
        {"RUVO_BENUTZER", {"konfigurationid", "benutzerid", "datum", "uhrzeit", "benutzername", "passwort",
                           "personenname", "sperrkennzeichen", "benutzergruppenid", "mayclose", "autologinpasswort"}},
        {"RUVO_BENUTZERGRUPPE", {"gruppenid", "gruppenbezeichnung"}},
        {"RUVO_LOGINS", {"benutzerid", "datum", "uhrzeit", "event", "konfigurationid"}},
        {"RUVO_KONFIGURATION", {"konfigurationid", "konfigurationbezeichnung", "assistentanfrage"}},
        {"RUVO_LUEFTER", {"konfigurationid", "luefterid", "adresse", "geraeteid", "interfaceid", "standort"}},
        {"RUVO_LUEFTERFUNKTIONEN", {"konfigurationid", "luefterid", "funktionsbits", "protokollid"}},
        {"RUVO_LUEFTERZONEN", {"konfigurationid", "zonenid", "parentid", "bezeichnung", "raumplan", "lox", "loy", "rux", "ruy"}},
        {"RUVO_ZONENLUEFTER", {"konfigurationid", "zonenid", "luefterid", "position_x", "position_y"}},
        {"RUVO_LUEFTERDETAILS", {"konfigurationid", "eintragtyp", "id", "informationid1", "informationid2", "informationid3"}},
        {"RUVO_ANZEIGEPOSITIONEN", {"konfigurationid", "benutzerid", "hleft", "htop", "hwidth", "hheight", "bleft", "btop",
                                    "bwidth", "bheight", "baum_isdocking", "zleft", "ztop", "zwidth", "zheight",
                                    "zoomoffen", "xpos", "ypos", "zoomfaktor", "letztezone", "hstate"}},
        {"RUVO_FEHLERLOG", {"fehlernummer", "konfigurationid", "datum", "zeit", "fehlercode", "luefteradresse",
                            "quittierung", "schnittstelle"}},
        {"RUVO_FEHLERREAKTION", {"konfigurationid", "fehler_sichern_db", "loeschzeit_logeintraege", "fehler_drucken",
                                 "druckername", "fehler_mailen", "fehlerrelais"}},
        {"RUVO_FARBPALETTE", {"konfigurationid", "farbid", "farbe"}},
        {"RUVO_FORTSCHRITTSBALKEN", {"konfigurationid", "fortschrittsbalkenzeit"}},
        {"RUVO_MAILEMPFAENGER", {"konfigurationid", "empfaengerid", "empfaengertyp", "empfaenger"}},
        {"RUVO_MAILSERVER", {"konfigurationid", "emailid", "servername", "serverport", "serverbenutzername",
                             "serverpasswort", "verbindungstyp", "verbindung", "verbindungspasswort"}},
        {"RUVO_MAILSENDER", {"konfigurationid", "firma", "email", "telefon"}},
        {"RUVO_ZEITSCHALTUHR", {"konfigurationid", "aktiv", "interval"}},
        {"RUVO_ZEITSCHALTUHRDETAILS", {"konfigurationid", "zeitdetailid", "reduktion1", "reduktion2", "zeiten", "zeittyp"}},
        {"RUVO_ZEITSCHALTUHRLUEFTER", {"konfigurationid", "eintragtyp", "id", "zeitdetailid"}},
        {"RUVO_IO_FUNKTIONEN", {"konfigurationid", "ioid", "aktiv", "sollwert1", "sollwert2", "ausgangsfunktion",
                                "eingangsfunktion", "schaltzeiten"}},
        {"RUVO_IO_FUNKTIONEN_GRUPPE", {"konfigurationid", "eintragtyp", "id", "ioid"}},
        {"RUVO_REMOTESETTINGS", {"konfigurationid", "opc", "opchttps", "opcport", "statuswebsite", "statushttps",
                                 "statusport", "refreshinterval", "username", "passwordhash"}},
        {"RUVO_SCANNING", {"konfigurationid"}},
        {"RUVO_SENSOREN", {"konfigurationid"}},
        {"RUVO_DBVERSION", {"dbversion"}},
        {"RUVO_ANZEIGEEIGENSCHAFTEN", {"konfigurationid", "benutzerid", "luefterbreite", "luefterhoehe", "luefterabstand",
                                       "luefterfarbe", "luefterfarbestoerung", "luefterfarbekommunikation", "zonenfarbe",
                                       "zonenfarbeintensitaet", "gruppenfarbe", "gruppenfarbeintensitaet",
                                       "hintergrundbild", "zoomfaktor", "xpos", "ypos", "letztezone", "sperrzeit",
                                       "zuklappenbeiwechsel", "zoom1", "zoom2", "zoom3", "zoom4", "luefterok",
                                       "luefterstoerung", "luefterausfall", "balloonzeit", "lueftericonschriftfarbe",
                                       "textpos", "bitmapzoom", "sonderbitmap", "zoneeditmode", "zoneview",
                                       "standardzoom_zoomfenster", "zoomfensterscreen", "progressbarwaittime",
                                       "luefterfarbewarnung", "luefterwarnung", "luefterfarbeunbekannt",
                                       "luefterunbekannt", "luefterfarbeabfrage", "luefterabfrageicon",
                                       "luefterabfrageanzeigen", "gruppeganzaufzoomen"}},
    };
    // The comparison runs on the script text alone and needs no database; the schema test holds
    // the same TablesOf result against a real one. Table names are looked up as written in the
    // map, in upper case, while the column names are put in upper case at the comparison.
    const auto schema = SchemaScripts::TablesOf(SchemaScripts::SchemaSql());
    EXPECT_EQ(used.size(), 43);
    for (auto it = used.begin(); it != used.end(); ++it) {
        // A missing table ends the test, since each of its columns would fail as well; a missing
        // column is reported and the loop goes on, so one run names them all for the tables it
        // reaches.
        ASSERT_TRUE(schema.contains(it.key())) << it.key().toStdString();
        for (const QString &col : it.value())
            EXPECT_TRUE(schema.value(it.key()).contains(col.toUpper())) << it.key().toStdString() << "." << col.toStdString();
    }
}

TEST_F(Seed, StacksCarryTheirLineSettings)
{
    // stack, name, library, data width, default device type, default baud, default parity
    const QList<QVariantList> expected{{1, "ruvoBUS V3", "ruvobusv3.dll", 8, 1, 9600, 0},
                                       {2, "MODBUS", "modbus.dll", 16, 2, 19200, 2}};
    // The two inner selects must give at most one row per stack: a second default row makes the
    // whole statement fail in the database, and no default row gives null, which shows as an empty
    // text in the comparison.
    const auto got = rows(db, QStringLiteral(
        "select s.stackid, s.bezeichnung, s.dateiname, s.datenbreite, s.standardgeraetekennung, "
        "(select b.baudrate from RUVO_INTFSTACK_BAUDRATE b where b.stackid = s.stackid and b.defaultvalue = 1), "
        "(select p.paritaet from RUVO_INTFSTACK_PARITAET p where p.stackid = s.stackid and p.defaultvalue = 1) "
        "from RUVO_STACK s order by s.stackid"));
    ASSERT_EQ(got.size(), expected.size());
    // Values are compared as text so that the number type the driver returns does not matter. Text
    // columns are not trimmed, so trailing blanks in a name would fail.
    for (int i = 0; i < got.size(); ++i)
        for (int c = 0; c < expected[i].size(); ++c)
            EXPECT_EQ(got[i][c].toString(), expected[i][c].toString()) << "stack row " << i << " column " << c;
    // Exactly one default each; parity codes are those the transport takes.
    EXPECT_TRUE(rows(db, QStringLiteral("select stackid from RUVO_INTFSTACK_BAUDRATE group by stackid "
                                        "having sum(defaultvalue) <> 1")).isEmpty());
    // A stack without any parity row forms no group and would pass here; the comparison above
    // catches it, because its default is then null instead of 0 or 2.
    EXPECT_TRUE(rows(db, QStringLiteral("select stackid from RUVO_INTFSTACK_PARITAET group by stackid "
                                        "having sum(defaultvalue) <> 1")).isEmpty());
    EXPECT_TRUE(rows(db, QStringLiteral("select paritaetid from RUVO_INTFSTACK_PARITAET where paritaet not between 0 and 4")).isEmpty());
    // A stack's default device type belongs to that stack.
    EXPECT_TRUE(rows(db, QStringLiteral("select s.stackid from RUVO_STACK s left join RUVO_GERAETEKENNUNG g "
                                        "on g.geraeteid = s.standardgeraetekennung where g.stackid is distinct from s.stackid")).isEmpty());
}

TEST_F(Seed, EveryGroupHasAnEntryForEveryPermissionObject)
{
    const QList<int> objects{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 2000, 2001, 2002, 2003, 2004, 3000, 3001,
                             3002, 3003, 3004, 3005, 3006, 4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007, 4008, 4009,
                             4010, 4011, 4012, 4013, 4014, 4015, 4016, 4017, 4018, 4019, 4020, 4021, 4022, 4023, 4024,
                             4025, 5000, 5123, 5124, 5125, 5126, 5235};
    const auto groups = rows(db, QStringLiteral("select gruppenid from RUVO_BENUTZERGRUPPE"));
    // A lower limit keeps the loop below from passing on an empty group table.
    ASSERT_GE(groups.size(), 2);
    // This asks only whether a row exists for each pair; a row without letters counts as an entry.
    // Which letters it holds is checked further down for selected pairs. A new permission object
    // therefore needs a row per group and a place in the list above.
    for (const auto &g : groups)
        for (int o : objects) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select berechtigung from RUVO_BENGRUPPEBERECHT where gruppenid = ? and objektid = ?"));
            q.addBindValue(g[0]);
            q.addBindValue(o);
            ASSERT_TRUE(q.exec());
            EXPECT_TRUE(q.next()) << "group " << g[0].toInt() << " object " << o;
        }
    // The administrator may manage users, log out and change every password.
    for (int o : {1000, 4005, 4006, 4008, 4009, 4010, 4012, 4014, 5000}) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select berechtigung from RUVO_BENGRUPPEBERECHT where gruppenid = 1 and objektid = ?"));
        q.addBindValue(o);
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("LS")) << o;
    }
    // What each group's work needs: an operator's parameter write ends with
    // the reset; an observer at a shared desk locks and hands over; the
    // administrator tests the time switch with the test clock; the developer
    // functions stay with service.
    const struct
    {
        int group, object;
        const char *letters;
    } needs[] = {{3, 5000, "LS"}, {3, 5003, "LS"}, {3, 4011, "LS"}, {4, 4011, "LS"}, {4, 4010, "LS"},
                 {4, 5000, ""},   {1, 3006, "LS"}, {2, 3006, "LS"}, {1, 3004, "L"},  {2, 3004, "LS"}, {3, 3006, ""}};
    // The row has to exist even where no letters are expected: a missing row fails at next(),
    // while an empty, blank or null field reads as the empty text.
    for (const auto &n : needs) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select berechtigung from RUVO_BENGRUPPEBERECHT where gruppenid = ? and objektid = ?"));
        q.addBindValue(n.group);
        q.addBindValue(n.object);
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toString().trimmed(), QString::fromLatin1(n.letters)) << "group " << n.group << " object " << n.object;
    }
    // Every FCL attribute is guarded by an object that the groups know.
    EXPECT_TRUE(rows(db, QStringLiteral("select a.attributid from RUVO_FCLATTRIBUTE a where a.berechtigungid < 5000 or not exists "
                                        "(select 1 from RUVO_BENGRUPPEBERECHT b where b.objektid = a.berechtigungid)")).isEmpty());
}

TEST_F(Seed, FclErrorWordsAreUnique)
{
    // A count of 0 means a missing word and 2 an ambiguous one. The grouped query after the loop
    // covers the remaining words, but it can only find duplicates; it cannot notice that a word is
    // absent.
    for (const char *word : {"ERR_SYNTAX_ERROR", "ERR_TIMEOUT", "ERR_FAN_BAD", "ERR_DATAWIDTH_NOT_SUPPORTED", "ERR_NO_PERMISSION"}) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select count(*) from RUVO_FCLFEHLER where fclname = ?"));
        q.addBindValue(QString::fromLatin1(word));
        ASSERT_TRUE(q.exec() && q.next());
        EXPECT_EQ(q.value(0).toInt(), 1) << word;
    }
    EXPECT_TRUE(rows(db, QStringLiteral("select fclname from RUVO_FCLFEHLER group by fclname having count(*) > 1")).isEmpty());
    // Codes 1 to 9 are the interpreter's errors in their order.
    const auto first = rows(db, QStringLiteral("select id, fclname from RUVO_FCLFEHLER where id between 1 and 9 order by id"));
    // The size is asserted first because the lines below read positions 0 and 8, which are the
    // lowest and highest of the codes found.
    ASSERT_EQ(first.size(), 9);
    EXPECT_EQ(first[0][1].toString(), QStringLiteral("ERR_SYNTAX_ERROR"));
    EXPECT_EQ(first[8][1].toString(), QStringLiteral("ERR_TIMEOUT"));
}

// The main program's time switch sends REDUCTION_FACTOR (percent) to
// ruvoBUS V3 fans and PARAMETER_SWITCH_INTERNAL (P1, P2) to Modbus fans:
// each exists on exactly its device type, writable, with both set names.
TEST_F(Seed, TimeSwitchAttributesExistOnTheirDeviceTypes)
{
    const auto got = rows(db, QStringLiteral("select g.geraeteid, a.fclname, a.getset, a.minwert, a.maxwert from RUVO_FCLATTRIBUTE a join "
                                             "RUVO_GERAETEATTRIBUTE g on g.attributid = a.attributid where a.fclname in "
                                             "('REDUCTION_FACTOR', 'PARAMETER_SWITCH_INTERNAL') order by g.geraeteid"));
    // Two rows in total prove more than existence: the join gives a row per placement, so a name
    // that also stood on the other device type, or in a second group, would add a third. The order
    // by device type then fixes row 0 as type 1 and row 1 as type 2.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0][0].toInt(), 1);
    EXPECT_EQ(got[0][1].toString(), QStringLiteral("REDUCTION_FACTOR"));
    EXPECT_EQ(got[0][3].toInt(), 0);
    EXPECT_EQ(got[0][4].toInt(), 100);
    EXPECT_EQ(got[1][0].toInt(), 2);
    EXPECT_EQ(got[1][1].toString(), QStringLiteral("PARAMETER_SWITCH_INTERNAL"));
    for (const auto &r : got)
        EXPECT_TRUE(r[2].toString().contains(QLatin1Char('S'))) << r[1].toString().toStdString();
    // The rows are sorted by set value, so this also fixes that P1 has the smaller value of the
    // two. The last line excludes equal values, with which both names would write the same thing.
    const auto sets = rows(db, QStringLiteral("select f.fclname, f.setvalue from RUVO_FCLATTRIBUTFIXPAR f join RUVO_FCLATTRIBUTE a on "
                                              "a.attributid = f.attributid where a.fclname = 'PARAMETER_SWITCH_INTERNAL' order by f.setvalue"));
    ASSERT_EQ(sets.size(), 2);
    EXPECT_EQ(sets[0][0].toString(), QStringLiteral("P1"));
    EXPECT_EQ(sets[1][0].toString(), QStringLiteral("P2"));
    EXPECT_NE(sets[0][1].toInt(), sets[1][1].toInt());
}

// With OPC access on, the main program asks every fan for MAX_SPEED and
// CURRENT_SET_VALUE_RPM: the delivered Modbus fan has both, readable, the set
// value in effect on the register of its set value, and hidden in the editor.
TEST_F(Seed, RemoteAccessValuesExistOnTheModbusFan)
{
    const auto got = rows(db, QStringLiteral("select a.fclname, a.getset, a.stackbefehladresse, a.stackbefehlbefehllesen, g.anzeigbar from "
                                             "RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g on g.attributid = a.attributid where "
                                             "g.geraeteid = 2 and a.fclname in ('MAX_SPEED', 'CURRENT_SET_VALUE_RPM', 'SET_VALUE_RPM') "
                                             "order by a.fclname"));
    // Sorting by name puts CURRENT_SET_VALUE_RPM at 0, MAX_SPEED at 1 and SET_VALUE_RPM at 2; the
    // index comparisons below depend on that order.
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0][0].toString(), QStringLiteral("CURRENT_SET_VALUE_RPM"));
    // Exactly L, so the value in effect can be read but not written, whereas MAX_SPEED below may
    // have further letters.
    EXPECT_EQ(got[0][1].toString(), QStringLiteral("L"));
    EXPECT_EQ(got[0][2].toString(), got[2][2].toString()); // the register of SET_VALUE_RPM
    // The register number alone does not identify a register: Modbus keeps holding and input
    // registers in separate tables, read with 03 and 04. The same read command makes it the same
    // register.
    EXPECT_EQ(got[0][3].toString(), got[2][3].toString());
    EXPECT_EQ(got[0][4].toString(), QStringLiteral("0"));
    EXPECT_EQ(got[1][0].toString(), QStringLiteral("MAX_SPEED"));
    EXPECT_TRUE(got[1][1].toString().contains(QLatin1Char('L')));
}

// The checks that end in isEmpty() select the rows that break a rule, so an empty result is a
// pass, and an empty table would pass too. The coverage of types, formats and standard names in
// the same test keeps a thinned-out model from slipping through.
TEST_F(Seed, AttributeModelIsConsistent)
{
    // Every attribute belongs to a device type, the references resolve, and
    // the device types together use the attribute types and formats the
    // interpreter must handle.
    EXPECT_TRUE(rows(db, QStringLiteral("select attributid from RUVO_FCLATTRIBUTE a where not exists "
                                        "(select 1 from RUVO_GERAETEATTRIBUTE g where g.attributid = a.attributid)")).isEmpty());
    EXPECT_TRUE(rows(db, QStringLiteral("select g.geraeteid from RUVO_GERAETEATTRIBUTE g where not exists "
                                        "(select 1 from RUVO_GERAETEKENNUNG k where k.geraeteid = g.geraeteid) or not exists "
                                        "(select 1 from RUVO_GERAETEATTRIBUTGRUPPEN p where p.gruppenid = g.gruppenid)")).isEmpty());
    EXPECT_TRUE(rows(db, QStringLiteral("select d.attributid from RUVO_FCLABHAENGIG d where not exists "
                                        "(select 1 from RUVO_FCLATTRIBUTE a where a.attributid = d.abhaengigid)")).isEmpty());
    // These rules refer to an attribute by name and device type, not by id, so the name has to be
    // resolved through the device's own attribute list. The same name on the other device type
    // does not count.
    EXPECT_TRUE(rows(db, QStringLiteral("select r.fclname from RUVO_FCLFELDZUFELDREGELN r where not exists "
                                        "(select 1 from RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g on g.attributid = a.attributid "
                                        "where a.fclname = r.fclname and g.geraeteid = r.geraetekennung)")).isEmpty());
    EXPECT_TRUE(rows(db, QStringLiteral("select h.attributidausblenden from RUVO_FCLAUSBLENDEN h where not exists "
                                        "(select 1 from RUVO_FCLATTRIBUTE a where a.attributid = h.attributidausblenden)")).isEmpty());
    // One FCL name once per device type (the interpreter's key is type-name).
    EXPECT_TRUE(rows(db, QStringLiteral("select g.geraeteid, a.fclname from RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g "
                                        "on g.attributid = a.attributid group by g.geraeteid, a.fclname "
                                        "having count(distinct a.attributid) > 1")).isEmpty());
    // Enumerated and bit-field attributes have fixed values.
    EXPECT_TRUE(rows(db, QStringLiteral("select attributid from RUVO_FCLATTRIBUTE a where a.attributtyp in (2, 5, 10) and not exists "
                                        "(select 1 from RUVO_FCLATTRIBUTFIXPAR f where f.attributid = a.attributid)")).isEmpty());
    // Types 6 and 9 take their fixed values from the attribute that aliasattributid names, so the
    // values are looked up there and not under their own id.
    EXPECT_TRUE(rows(db, QStringLiteral("select attributid from RUVO_FCLATTRIBUTE a where a.attributtyp in (6, 9) and not exists "
                                        "(select 1 from RUVO_FCLATTRIBUTFIXPAR f where f.attributid = a.aliasattributid)")).isEmpty());
    QSet<int> types;
    QSet<QString> formats;
    for (const auto &r : rows(db, QStringLiteral("select attributtyp, format from RUVO_FCLATTRIBUTE"))) {
        types << r[0].toInt();
        formats << r[1].toString();
    }
    // At least one attribute of each type from 1 to 14 has to remain. Removing the last one of a
    // type from the model fails here even if the rest of the model stays consistent.
    for (int t = 1; t <= 14; ++t)
        EXPECT_TRUE(types.contains(t)) << "type " << t;
    for (const char *f : {"I", "F", "T", "H", "X", "Z", "E", "S", "V", "Y", "L", "M", "R", "U"})
        EXPECT_TRUE(formats.contains(QString::fromLatin1(f))) << "format " << f;
    // The editor writes every field of a page: no two shown attributes of a
    // device type write the same register (a bit field writes its own bits
    // of a shared register).
    for (const auto &r : rows(db, QStringLiteral("select g.geraeteid, a.stackbefehladresse, list(distinct a.fclname) from RUVO_FCLATTRIBUTE a "
                                                 "join RUVO_GERAETEATTRIBUTE g on g.attributid = a.attributid where g.anzeigbar = '1' and "
                                                 "a.getset containing 'S' and a.stackbefehlbefehlschreiben is not null and a.attributtyp <> 10 "
                                                 "group by g.geraeteid, a.stackbefehladresse, a.stackbefehlbefehlschreiben "
                                                 "having count(distinct a.attributid) > 1")))
        ADD_FAILURE() << "device type " << r[0].toInt() << ", register " << r[1].toString().toStdString() << ": "
                      << r[2].toString().toStdString();
    // Nor does a second name or form of a set point stand beside the set
    // values in the editor (the IO engine's, the float one): written with the
    // value its field showed, it would cancel the one typed.
    for (const auto &r : rows(db, QStringLiteral("select g.geraeteid, a.fclname from RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g on "
                                                 "g.attributid = a.attributid where g.anzeigbar = '1' and a.getset containing 'S' and "
                                                 "a.fclname starting with 'SET_VALUE_' and a.fclname not in ('SET_VALUE_PWM', "
                                                 "'SET_VALUE_RPM', 'SET_VALUE_SENSOR')")))
        ADD_FAILURE() << "device type " << r[0].toInt() << " shows " << r[1].toString().toStdString();
    // The write key and the raw calibration bytes are not shown in the editor.
    EXPECT_TRUE(rows(db, QStringLiteral("select a.fclname from RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g on g.attributid = "
                                        "a.attributid where (a.fclname = 'INTERNAL' or a.fclname starting with 'SENSOR_CALIBRATION_') "
                                        "and g.anzeigbar = '1'")).isEmpty());
    // Standard queries of the communication: every device type has them.
    for (const char *name : {"STATUS", "CURRENT_SPEED", "CURRENT_PWM", "SET_VALUE_RPM", "SET_VALUE_PWM", "SET_VALUE_IO", "START_PWM", "RESET"})
        for (int type : {1, 2}) {
            // Distinct ids are counted because an attribute can be placed in several groups of a
            // device type. The result has to be 1: 0 means that a standard query has nothing to
            // ask, 2 that the name is ambiguous for that type.
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select count(distinct a.attributid) from RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g on g.attributid = "
                                     "a.attributid where g.geraeteid = ? and a.fclname = ?"));
            q.addBindValue(type);
            q.addBindValue(QString::fromLatin1(name));
            ASSERT_TRUE(q.exec() && q.next());
            EXPECT_EQ(q.value(0).toInt(), 1) << name << " type " << type;
        }
}

// What the interpreter takes from the dependencies of an attribute: the
// formula variables that the model's formulas use exist, ring buffers have
// a pointer and a formula, the packed floats have their eight bytes, the
// limiter P factor finds the multiplier as B, and keyed writes find the
// key attribute.
TEST_F(Seed, DependenciesGiveEveryVariableTheFormulasUse)
{
    // The sort order decides which variable a dependency becomes. As each one is put in front of
    // those before it, two plain dependencies 10 and 11 come out as 11, 10, so A is 11 and B is
    // 10. Renumbering attributes can therefore swap the variables of a formula.
    QMap<int, QList<int>> deps;
    for (const auto &r : rows(db, QStringLiteral("select attributid, abhaengigid from RUVO_FCLABHAENGIG order by attributid, abhaengigid")))
        deps[r[0].toInt()] << r[1].toInt();
    const QList<Attr> all = attributes(db);
    // A lookup of an unknown id gives a default Attr with device 0, which differs from the real
    // device types 1 and 2, so a dangling dependency fails the device check below.
    QMap<int, Attr> byId;
    for (const Attr &a : all)
        byId.insert(a.id, a);

    bool chain = false;
    QSet<int> readOnceOn, keyedOn, internalOn;
    // A variable is a single capital from A to W that stands alone. Letters, digits or an
    // underscore next to it make it part of a longer word, and an opening bracket after it makes
    // it a function name. In A*2+B the pattern finds A and B.
    const QRegularExpression variable(QStringLiteral("(?<![A-Za-z0-9_])([A-W])(?![A-Za-z0-9_(])"));
    for (const Attr &a : all) {
        const std::string what = QStringLiteral("%1 (%2)").arg(a.name).arg(a.id).toStdString();
        const QList<int> order = dependencyOrder(deps, a.id);
        // A command reads the dependencies from the same fan as the attribute, so one that belongs
        // to another device type could not be answered there. Indirect dependencies are covered as
        // well, because the order contains them.
        for (int d : order)
            EXPECT_EQ(byId.value(d).device, a.device) << what << ": dependency " << d << " is on another device type";
        // One attribute whose dependency has dependencies itself is enough; the flag is checked
        // after the loop.
        for (int d : deps.value(a.id))
            chain = chain || !deps.value(d).isEmpty();
        if (a.once == QLatin1String("X"))
            readOnceOn << a.device;
        if (a.key > 0)
            keyedOn << a.device;
        if (a.name == QLatin1String("INTERNAL")) {
            internalOn << a.device;
            EXPECT_EQ(a.type, 1) << what;
            EXPECT_FALSE(a.write.isEmpty()) << what;
            EXPECT_FALSE(a.getset.contains(QLatin1Char('L'))) << what << ": the key is never read";
        }

        // Variables of the formulas: A, B, ... are the dependencies in
        // reading order; I and J of type 12 are the packed floats.
        for (const QString &formula : {a.toBus, a.toFcl}) {
            if ((a.type == 6 || a.type == 7) && formula == a.toBus)
                continue; // the ring address formula gets the pointer as A
            auto it = variable.globalMatch(formula);
            while (it.hasNext()) {
                const QChar v = it.next().captured(1).at(0);
                if (a.type == 12 && (v == QLatin1Char('I') || v == QLatin1Char('J')))
                    continue;
                // The letter is turned into a position: A is 0, B is 1, C is 2. A formula with C
                // therefore needs at least three dependencies in the order; with two, 2 < 2 fails
                // and names the formula.
                EXPECT_LT(v.unicode() - 'A', order.size()) << what << ": formula " << formula.toStdString() << " uses " << char(v.unicode());
            }
        }

        switch (a.type) {
        case 4: case 9: case 11: case 14:
            EXPECT_FALSE(order.isEmpty()) << what;
            break;
        case 6: case 7: {
            EXPECT_FALSE(order.isEmpty()) << what << ": a ring buffer needs its pointer";
            EXPECT_FALSE(a.toBus.isEmpty()) << what;
            // The stored address is hex text while the limits are numbers, so it is converted
            // before the comparison. Both limits belong to the ring.
            const int stored = a.address.toInt(nullptr, 16);
            EXPECT_TRUE(a.min <= stored && stored <= a.max) << what << ": address outside the ring";
            break;
        }
        case 12:
            // Fatal because the packed floats are put together from exactly eight bytes. The
            // checks after it then require each of them to have format I.
            ASSERT_EQ(order.size(), 8) << what;
            for (int d : order)
                EXPECT_EQ(byId.value(d).format, QStringLiteral("I")) << what << ": byte " << d;
            break;
        case 13:
            // Two entries are asserted before order[1] is read. Position 1 is variable B, so this
            // pins the reading order and not just the presence of the multiplier: adding a
            // dependency or changing ids can break it.
            ASSERT_EQ(order.size(), 2) << what;
            EXPECT_EQ(byId.value(order[1]).name, QStringLiteral("P_FACTOR_MULTIPLICATOR")) << what;
            EXPECT_EQ(byId.value(order[1]).format, QStringLiteral("I")) << what;
            break;
        default:
            break;
        }
        if (a.type == 14) {
            EXPECT_EQ(order.size(), 1) << what;
        }
    }
    // Without such a chain the model would no longer exercise the nested part of the reading
    // order, and the checks above would say nothing about it.
    EXPECT_TRUE(chain) << "no dependency with dependencies of its own";
    // Both device types need an attribute that is read once only, marked with X.
    EXPECT_EQ(readOnceOn, (QSet<int>{1, 2}));
    // subtract() changes keyedOn itself and leaves the device types that have keyed attributes but
    // no INTERNAL. The set is not used again afterwards. An empty set passes, hence the separate
    // check that INTERNAL exists somewhere.
    EXPECT_TRUE(keyedOn.subtract(internalOn).isEmpty()) << "keyed attributes without INTERNAL";
    EXPECT_FALSE(internalOn.isEmpty());
}

// The simulator's default models (marlun/model/sql/default-*.model) have
// every register and parameter that the seed's attributes read or write.
TEST_F(Seed, BusAddressesExistInTheSimulatorsDefaultModel)
{
    QString text;
    for (const char *name : {"default-modbus.model", "default-ruvobus.model"}) {
        QFile f(modelPath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        // The added newline keeps the last line of one file from running into the first line of
        // the next if the file does not end with one.
        text += QString::fromUtf8(f.readAll()) + QLatin1Char('\n');
    }
    QSet<QString> holding, input, params, extended;
    bool haveModbus = false, haveRuvobus = false;
    // The kind of device section being read. Register and parameter lines are taken only inside a
    // section of their own kind, so one that comes before any header is ignored.
    QString current;
    for (QString line : text.split(QLatin1Char('\n'))) {
        // Everything from the first # is dropped before the line is split, so a comment behind
        // values is not counted as a value.
        line = line.section(QLatin1Char('#'), 0, 0).trimmed();
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() < 2)
            continue;
        if (w[0] == QLatin1String("modbus")) {
            current = w[0];
            haveModbus = haveModbus || w[1] == QLatin1String("01");
        } else if (w[0] == QLatin1String("ruvobus")) {
            current = w[0];
            haveRuvobus = haveRuvobus || w[1] == QLatin1String("01/01");
        } else if ((w[0] == QLatin1String("holding") || w[0] == QLatin1String("input")) && current == QLatin1String("modbus")) {
            // The first number is a start address in hex and each value after it takes the next
            // register: "holding 0010 5 6 7" yields 0010, 0011 and 0012. A word that is not one to
            // four hex digits is skipped without using up an address.
            const int start = w[1].toInt(nullptr, 16);
            int n = 0;
            for (int i = 2; i < w.size(); ++i)
                if (QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{1,4}$")).match(w[i]).hasMatch())
                    (w[0] == QLatin1String("holding") ? holding : input) << QStringLiteral("%1").arg(start + n++, 4, 16, QLatin1Char('0')).toUpper();
        } else if (w[0] == QLatin1String("param") && current == QLatin1String("ruvobus")) {
            params << w[1].toUpper();
        } else if (w[0] == QLatin1String("extended") && current == QLatin1String("ruvobus")) {
            extended << w[1].toUpper();
        }
    }
    // If a header were missing or spelled differently, the sets would stay empty and the checks
    // below would report each attribute; this stops with the real cause.
    ASSERT_TRUE(haveModbus && haveRuvobus);

    const auto attrs = rows(db, QStringLiteral(
        "select g.geraeteid, a.fclname, a.stackbefehladresse, a.stackbefehlbefehllesen, a.stackbefehlbefehlschreiben, "
        "a.stackbefehlbereich from RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g on g.attributid = a.attributid"));
    ASSERT_FALSE(attrs.isEmpty());
    for (const auto &a : attrs) {
        const int type = a[0].toInt();
        const QString name = a[1].toString();
        const QString address = a[2].toString().toUpper();
        const QString read = a[3].toString();
        const QString write = a[4].toString();
        // The range is hex text, so 10 means 16 registers; an empty field means one.
        const int count = a[5].toString().isEmpty() ? 1 : a[5].toString().toInt(nullptr, 16);
        if (type == 2) {
            for (int i = 0; i < count; ++i) {
                // The register is written in the same form as in the sets, four upper-case hex
                // digits, since the lookup compares text. Counting is done on the number, so the
                // one after 00FF is 0100.
                const QString reg = QStringLiteral("%1").arg(address.toInt(nullptr, 16) + i, 4, 16, QLatin1Char('0')).toUpper();
                // A written attribute needs a holding register whatever command reads it, because
                // Modbus has no function that writes input registers. One that is read with 04 and
                // also written needs the address in both sets.
                if (read == QLatin1String("03") || !write.isEmpty()) {
                    EXPECT_TRUE(holding.contains(reg)) << name.toStdString() << " holding " << reg.toStdString();
                }
                if (read == QLatin1String("04")) {
                    EXPECT_TRUE(input.contains(reg)) << name.toStdString() << " input " << reg.toStdString();
                }
            }
        } else if (type == 1 && !address.isEmpty()) {
            // Parameter 00 is the set point; read with 00, written with 02 or 06.
            // Command 07 reads the extended parameters.
            if (read == QLatin1String("07")) {
                // Normal and extended parameters are separate address spaces, so the same number
                // in the other set does not count.
                EXPECT_TRUE(extended.contains(address)) << name.toStdString() << " extended parameter " << address.toStdString();
            } else {
                EXPECT_TRUE(params.contains(address)) << name.toStdString() << " parameter " << address.toStdString();
            }
        }
    }

    // A ring buffer may address every register between its limits, and a
    // multi-byte ruvoBUS value writes the parameters below its own.
    for (const Attr &a : attributes(db)) {
        if (a.type == 6 || a.type == 7) {
            ASSERT_EQ(a.device, 2) << a.name.toStdString();
            // The upper limit is included. The formula can reach any address in between at run
            // time, depending on the pointer, so checking the stored address alone would not be
            // enough.
            for (int r = int(a.min); r <= int(a.max); ++r) {
                const QString reg = QStringLiteral("%1").arg(r, 4, 16, QLatin1Char('0')).toUpper();
                EXPECT_TRUE((a.read == QLatin1String("04") ? input : holding).contains(reg))
                    << a.name.toStdString() << " ring register " << reg.toStdString();
            }
        }
        if (a.type == 11) {
            const int bytes = a.format == QLatin1String("I") ? 3 : a.format == QLatin1String("S") ? 4 : 1;
            for (int i = 0; i < bytes; ++i) {
                const QString p = QStringLiteral("%1").arg(a.address.toInt(nullptr, 16) - i, 2, 16, QLatin1Char('0')).toUpper();
                EXPECT_TRUE(params.contains(p)) << a.name.toStdString() << " byte parameter " << p.toStdString();
            }
        }
    }
}

// The simulator itself loads the default models and its Modbus fan answers
// every read and write of the seed's Modbus attributes without an exception.
TEST_F(Seed, SimulatorAnswersEveryModbusAttribute)
{
    const QString fansim = qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/fansim");
    // The test is reported as skipped, not as passed, when the simulator is absent, so a build
    // without it stays recognisable.
    if (!QFile::exists(fansim))
        GTEST_SKIP() << "fan simulator not built";
    for (const char *name : {"default-ruvobus.model", "default-modbus.model"}) {
        QProcess p;
        // Port 0 leaves the choice to the simulator's side, so parallel runs do not collide. The
        // port in use is read from its first output line, "TCP " and the number.
        p.start(fansim, {modelPath(name), QStringLiteral("--tcp"), QStringLiteral("0")});
        ASSERT_TRUE(p.waitForReadyRead(30000)) << name;
        const QString first = QString::fromUtf8(p.readLine()).trimmed();
        ASSERT_TRUE(first.startsWith(QStringLiteral("TCP "))) << name << ": " << first.toStdString();
        // For this model only loading and the start line are checked here; the exchange with its
        // fan has a test of its own.
        if (QLatin1String(name) == QLatin1String("default-ruvobus.model")) {
            p.closeWriteChannel();
            p.waitForFinished(10000);
            continue;
        }
        QTcpSocket sock;
        sock.connectToHost(QStringLiteral("127.0.0.1"), first.mid(4).toUShort());
        ASSERT_TRUE(sock.waitForConnected(10000));
        auto ask = [&](const QByteArray &pdu) {
            sock.write(withModbusCrc(QByteArray(1, '\x01') + pdu));
            QByteArray reply;
            // Five bytes is the shortest complete reply, an exception: address, function,
            // exception code and two checksum bytes. Waiting for more at this point would cost the
            // full timeout on each exception.
            while (reply.size() < 5 && sock.waitForReadyRead(5000))
                reply += sock.readAll();
            // The rest of a longer reply.
            const int want = reply.size() >= 3 && (static_cast<uint8_t>(reply[1]) == 3 || static_cast<uint8_t>(reply[1]) == 4)
                                 ? 5 + static_cast<uint8_t>(reply[2])
                                 : 8;
            // A register read (03 or 04) is 5 bytes plus the byte count in its third byte, so two
            // registers make 9; a write is confirmed with 8. The high bit of the function byte
            // marks an exception, which is already complete, so the loop does not wait for bytes
            // that will not come.
            while (reply.size() < want && (reply.size() < 2 || (static_cast<uint8_t>(reply[1]) & 0x80) == 0) && sock.waitForReadyRead(5000))
                reply += sock.readAll();
            return reply;
        };
        const auto attrs = rows(db, QStringLiteral(
            "select distinct a.fclname, a.stackbefehladresse, a.stackbefehlbefehllesen, a.stackbefehlbefehlschreiben, "
            "a.stackbefehlbereich from RUVO_FCLATTRIBUTE a join RUVO_GERAETEATTRIBUTE g on g.attributid = a.attributid "
            "where g.geraeteid = 2"));
        for (const auto &a : attrs) {
            const QString fcl = a[0].toString();
            const uint16_t reg = a[1].toString().toUShort(nullptr, 16);
            // Unlike in the model check, an empty range stays 0 here and the read would ask for no
            // registers. A readable attribute therefore needs its range stored; writes with 10
            // replace 0 by 1 below.
            const uint8_t count = static_cast<uint8_t>(a[4].toString().toInt(nullptr, 16));
            QByteArray regBytes;
            // Modbus sends register numbers with the high byte first, while the checksum goes low
            // byte first.
            regBytes.append(static_cast<char>(reg >> 8)).append(static_cast<char>(reg & 0xFF));
            const QString read = a[2].toString();
            if (!read.isEmpty()) {
                const char fc = static_cast<char>(read.toInt(nullptr, 16));
                const QByteArray reply = ask(QByteArray(1, fc) + regBytes + QByteArray(1, '\0') + QByteArray(1, static_cast<char>(count)));
                ASSERT_GE(reply.size(), 5) << fcl.toStdString();
                // An exception repeats the function code with its high bit set, so 03 comes back
                // as 83. Comparing the whole byte tells it from a normal reply.
                EXPECT_EQ(reply[1], fc) << fcl.toStdString() << " read answered with an exception";
                EXPECT_EQ(static_cast<uint8_t>(reply[2]), 2 * count) << fcl.toStdString();
            }
            // Writes with 06 (one register), except the slave address.
            if (a[3].toString() == QLatin1String("06") && fcl != QLatin1String("DEVICE_ADDRESS")) {
                // The lengths are given explicitly because the value starts with a zero byte, at
                // which a plain C string would end.
                const QByteArray reply = ask(QByteArray("\x06", 1) + regBytes + QByteArray("\x00\x01", 2));
                ASSERT_GE(reply.size(), 5) << fcl.toStdString();
                EXPECT_EQ(reply[1], '\x06') << fcl.toStdString() << " write answered with an exception";
            }
            // Writes of several registers with 10.
            if (a[3].toString() == QLatin1String("10")) {
                const uint8_t n = count > 0 ? count : 1;
                QByteArray pdu = QByteArray("\x10", 1) + regBytes;
                // Behind the register come the count in two bytes, the number of data bytes and
                // the data itself. For two registers that is 00 02 04 and four zero bytes. The
                // count has to agree with the byte count, so both come from n.
                pdu.append('\0').append(static_cast<char>(n)).append(static_cast<char>(2 * n)).append(QByteArray(2 * n, '\0'));
                const QByteArray reply = ask(pdu);
                ASSERT_GE(reply.size(), 5) << fcl.toStdString();
                EXPECT_EQ(reply[1], '\x10') << fcl.toStdString() << " write answered with an exception";
            }
        }
        sock.close();
        p.closeWriteChannel();
        if (!p.waitForFinished(10000))
            p.kill();
    }
}

// The ruvoBUS V3 fan of the default model answers every read of the seed's
// ruvoBUS attributes, acknowledges every write, and a written parameter
// reads back with the written value (each byte of a multi-byte value).
TEST_F(Seed, SimulatorAnswersEveryRuvobusAttribute)
{
    const QString fansim = qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/fansim");
    if (!QFile::exists(fansim))
        GTEST_SKIP() << "fan simulator not built";
    QProcess p;
    p.start(fansim, {modelPath("default-ruvobus.model"), QStringLiteral("--tcp"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForReadyRead(30000));
    const QString first = QString::fromUtf8(p.readLine()).trimmed();
    ASSERT_TRUE(first.startsWith(QStringLiteral("TCP "))) << first.toStdString();
    QTcpSocket sock;
    sock.connectToHost(QStringLiteral("127.0.0.1"), first.mid(4).toUShort());
    ASSERT_TRUE(sock.waitForConnected(10000));

    // Request to device 01/01: data count and 15 hex, command and address,
    // group, data, complement of the XOR of all bytes.
    auto checksum = [](const QByteArray &f) {
        // The frame 1D 00 00 has the XOR 1D, whose complement is E2. The broadcast at the end of
        // this test checks the same numbers.
        uint8_t x = 0;
        for (char c : f)
            x ^= static_cast<uint8_t>(c);
        return static_cast<char>(~x);
    };
    auto ask = [&](uint8_t command, const QByteArray &data, int want) {
        QByteArray f;
        // The upper three bits carry the data count or the command, the lower five the fixed 15
        // hex or the address. Writing one parameter with command 6 starts 55 C1 01: two data bytes
        // (2 * 32 + 15 hex), command 6 to address 1, group 1. Three bits limit both numbers to 7.
        f.append(static_cast<char>(data.size() * 32 + 0x15)).append(static_cast<char>(command * 32 + 1)).append('\x01').append(data);
        f.append(checksum(f));
        sock.write(f);
        QByteArray reply;
        // want is the length of a successful reply. A shorter one is returned as it is once no
        // byte has come for 5 seconds, and answered() then rejects it by its size.
        while (reply.size() < want && sock.waitForReadyRead(5000))
            reply += sock.readAll();
        return reply;
    };
    // A valid reply of device 01/01 to the command, or an empty array.
    auto answered = [&](const QByteArray &r, uint8_t command, int size) {
        // The size is compared first, so the positions after it exist when they are read. The cast
        // before the shift matters where char is signed: C1 hex would be negative there and never
        // give command 6.
        const bool ok = r.size() == size && checksum(r.left(size - 1)) == r[size - 1]
                        && static_cast<uint8_t>(r[1]) >> 5 == command && (r[1] & 0x1F) == 1 && r[2] == '\x01';
        return ok ? r : QByteArray();
    };
    // Value of a parameter (command 00 or 07) or of the status (01); -1 when not answered.
    auto readValue = [&](uint8_t command, uint8_t param) {
        QByteArray r;
        if (command == 1) {
            r = answered(ask(1, {}, 5), 1, 5);
        } else {
            // A reply consists of three header bytes, the value and the checksum. Other parameters
            // than the set point are repeated behind the value, which makes 6 bytes instead of 5.
            const int size = command == 0 && param == 0 ? 5 : 6;
            r = answered(ask(command, QByteArray(1, static_cast<char>(param)), size), command, size);
            // A reply that names another parameter counts as not answered, so a late or mixed-up
            // value is not taken for the requested one.
            if (size == 6 && !r.isEmpty() && static_cast<uint8_t>(r[4]) != param)
                r.clear();
        }
        // The value is widened to int so that -1 stays distinct from the readings 0 to 255; a
        // parameter that holds 0 is a proper answer.
        return r.isEmpty() ? -1 : static_cast<uint8_t>(r[3]);
    };

    // The counters guard against a loop that passes because it found next to nothing to ask; see
    // the lower limits after it.
    int reads = 0, writes = 0;
    for (const Attr &a : attributes(db)) {
        if (a.device != 1)
            continue;
        const std::string what = a.name.toStdString();
        // An attribute without an address gives 0. For the status query, command 01, the parameter
        // is not sent at all.
        const uint8_t param = static_cast<uint8_t>(a.address.toInt(nullptr, 16));
        if (!a.read.isEmpty()) {
            EXPECT_GE(readValue(static_cast<uint8_t>(a.read.toInt(nullptr, 16)), param), 0) << what << " not answered";
            ++reads;
        }
        if (a.write.isEmpty())
            continue;
        // A multi-byte value writes its parameter and the ones below it.
        const int bytes = a.type == 11 ? (a.format == QLatin1String("I") ? 3 : a.format == QLatin1String("S") ? 4 : 1) : 1;
        for (int i = 0; i < bytes; ++i) {
            const uint8_t target = static_cast<uint8_t>(param - i);
            // The current value is read first because the value to write is derived from it. The
            // assertion also keeps -1 from being turned into a byte.
            const int before = readValue(0, target);
            ASSERT_GE(before, 0) << what << " parameter " << int(target);
            // Address and group keep their value; fixed data is written as stored.
            uint8_t value = static_cast<uint8_t>(before + 1);
            // Without fixed data the value is one more than before, with 255 wrapping to 0, so it
            // differs from the old one and the read-back proves that the write took effect. A
            // changed address or group would make the fan deaf to the requests that follow, which
            // go to 01/01.
            if (!a.data.isEmpty())
                value = static_cast<uint8_t>(a.data.toInt(nullptr, 16));
            else if (a.name == QLatin1String("FAN_ADDRESS") || a.name == QLatin1String("FAN_GROUP"))
                value = static_cast<uint8_t>(before);
            const uint8_t command = static_cast<uint8_t>(a.write.toInt(nullptr, 16));
            // Command 2 addresses the set point by itself and carries just the value; the others
            // send the parameter number before it.
            const QByteArray data = command == 2 ? QByteArray(1, static_cast<char>(value))
                                                 : QByteArray(1, static_cast<char>(target)) + QByteArray(1, static_cast<char>(value));
            // The acknowledgement has no data: three header bytes and the checksum. It shows only
            // that the frame was accepted, so the value is read back separately.
            EXPECT_FALSE(answered(ask(command, data, 4), command, 4).isEmpty()) << what << " write not acknowledged";
            EXPECT_EQ(readValue(0, target), value) << what << " parameter " << int(target);
            ++writes;
        }
    }
    EXPECT_GT(reads, 20);
    EXPECT_GT(writes, 10);

    // The broadcast read (command 00 with a two-character parameter to
    // device 0/0, frame 1D 00 00 E2) is answered by the line's one fan with
    // its group and address.
    const auto broadcast = rows(db, QStringLiteral("select a.stackbefehladresse, a.stackbefehlbefehllesen, a.format from RUVO_FCLATTRIBUTE a "
                                                   "join RUVO_GERAETEATTRIBUTE g on g.attributid = a.attributid "
                                                   "where g.geraeteid = 1 and a.fclname = 'ADDRESSBROADCAST'"));
    ASSERT_EQ(broadcast.size(), 1);
    EXPECT_EQ(broadcast[0][0].toString().size(), 2);
    EXPECT_EQ(broadcast[0][2].toString(), QStringLiteral("H"));
    QByteArray frame;
    // The first byte has a data count of 0 in its upper bits, and the address and group are 0. The
    // command comes from the seed, so the comparison of the whole frame below also checks the
    // stored command.
    frame.append('\x1D').append(static_cast<char>(broadcast[0][1].toString().toInt(nullptr, 16) * 32)).append('\0');
    frame.append(checksum(frame));
    EXPECT_EQ(frame.toHex(), QByteArray("1d0000e2"));
    sock.write(frame);
    QByteArray reply;
    while (reply.size() < 5 && sock.waitForReadyRead(5000))
        reply += sock.readAll();
    ASSERT_EQ(reply.size(), 5) << reply.toHex().toStdString();
    // The upper three bits say one data byte, which fits the 5 bytes received: header, one value
    // and checksum.
    EXPECT_EQ(reply[0], '\x20');
    // The mask removes the command bits and leaves the address.
    EXPECT_EQ(reply[1] & 0x1F, 1) << "address";
    EXPECT_EQ(reply[2], '\x01') << "group";
    EXPECT_EQ(checksum(reply.left(4)), reply[4]);
    sock.close();
    p.closeWriteChannel();
    if (!p.waitForFinished(10000))
        p.kill();
}
