#pragma once
// What the structure tests share: a fresh site database in the data folder,
// direct SQL on it, and rows of the installation written straight into it.

#include "marlun/api/tests/ApiTestSupport.h"
#include "testsupport/database/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

class StructureDb
{
public:
    StructureDb() { qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir())); }

    QSqlDatabase db()
    {
        if (!conn.isValid())
            conn = tdb.Open();
        return conn;
    }
    QVariant one(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }
    int count(const QString &sql, const QVariantList &binds = {}) { return one(sql, binds).toInt(); }
    bool run(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        const bool ok = q.exec();
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // Rows keyed by a fan or zone id in the tables its delete must clear.
    void linkRows(int32_t id, int iconType, int ioType, int timerType)
    {
        run(QStringLiteral("insert into ruvo_luefterdetails (konfigurationid, eintragtyp, id, informationid1) values (1, ?, ?, 1)"),
            {iconType, id});
        run(QStringLiteral("insert into ruvo_io_funktionen_gruppe (konfigurationid, eintragtyp, id, ioid) values (1, ?, ?, 1)"),
            {ioType, id});
        run(QStringLiteral("insert into ruvo_zeitschaltuhrluefter (konfigurationid, eintragtyp, id, zeitdetailid) values (1, ?, ?, 1)"),
            {timerType, id});
    }
    void fanLinks(int32_t fan)
    {
        linkRows(fan, 0, 1, 0);
        run(QStringLiteral("insert into ruvo_luefterfunktionen (konfigurationid, luefterid, funktionsbits, protokollID) values (1, ?, '1010', 3)"),
            {fan});
    }
    void zoneLinks(int32_t zone) { linkRows(zone, 1, 0, 1); }
    // Rows of the tables above that carry this id, of either kind.
    int linked(int32_t id)
    {
        return count(QStringLiteral("select (select count(*) from ruvo_luefterdetails where id = ?) + "
                                    "(select count(*) from ruvo_io_funktionen_gruppe where id = ?) + "
                                    "(select count(*) from ruvo_zeitschaltuhrluefter where id = ?) + "
                                    "(select count(*) from ruvo_luefterfunktionen where luefterid = ?) from rdb$database"),
                     {id, id, id, id});
    }

    TestDatabase tdb;
    QSqlDatabase conn;
};
