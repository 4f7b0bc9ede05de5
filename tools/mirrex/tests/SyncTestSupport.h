#pragma once
// Helpers of the carry-over tests: statements on a test database, a dump of
// a table's rows for comparison, the owner-only service-user file.

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace synctest {

// Runs statements on a database file, each committed (DDL included).
inline void Exec(const QString &databaseText, const QStringList &statements,
                 const DatabaseTools::Credentials &creds = DatabaseTools::Credentials())
{
    const QString name = QStringLiteral("synctest-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QString err;
        ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(name, databaseText, creds, &err)) << err.toStdString();
        QSqlDatabase db = QSqlDatabase::database(name, false);
        for (const QString &s : statements) {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Runs one prepared statement once per row of values, in one transaction.
inline void Insert(const QString &databaseText, const QString &sql, const QList<QVariantList> &rows,
                   const DatabaseTools::Credentials &creds = DatabaseTools::Credentials())
{
    const QString name = QStringLiteral("synctest-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QString err;
        ASSERT_TRUE(DatabaseTools::OpenFirebirdConnection(name, databaseText, creds, &err)) << err.toStdString();
        QSqlDatabase db = QSqlDatabase::database(name, false);
        ASSERT_TRUE(db.transaction());
        {
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
            for (const QVariantList &row : rows) {
                for (int i = 0; i < row.size(); ++i)
                    q.bindValue(i, row.at(i));
                ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
            }
        }
        ASSERT_TRUE(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Rows of a query as texts ("NULL" for a null value; type name and value),
// so that two databases can be compared exactly.
inline QStringList Rows(const QString &databaseText, const QString &sql,
                        const DatabaseTools::Credentials &creds = DatabaseTools::Credentials())
{
    QStringList out;
    const QString name = QStringLiteral("synctest-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QString err;
        if (!DatabaseTools::OpenFirebirdConnection(name, databaseText, creds, &err)) {
            ADD_FAILURE() << err.toStdString();
        } else {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            {
            // The query ends (and its transaction with it) before the detach.
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(sql))
                ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i) {
                    if (q.isNull(i)) {
                        row << QStringLiteral("NULL");
                        continue;
                    }
                    const QVariant v = q.value(i);
                    QString text;
                    if (v.typeId() == QMetaType::QByteArray)
                        text = QString::fromLatin1(v.toByteArray().toHex());
                    else if (v.typeId() == QMetaType::QDateTime)
                        text = v.toDateTime().toString(Qt::ISODateWithMs);
                    else if (v.typeId() == QMetaType::QTime)
                        text = v.toTime().toString(Qt::ISODateWithMs);
                    else if (v.typeId() == QMetaType::Double)
                        text = QString::number(v.toDouble(), 'g', 17);
                    else
                        text = v.toString();
                    row << QString::fromLatin1(v.typeName()) + QLatin1Char(':') + text;
                }
                out << row.join(QStringLiteral(" | "));
            }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Every row of every table of a list, each table sorted by all its columns.
inline QStringList Dump(const QString &databaseText, const QStringList &tables,
                        const DatabaseTools::Credentials &creds = DatabaseTools::Credentials())
{
    QStringList out;
    for (const QString &t : tables) {
        const QStringList columns = Rows(databaseText,
                                         QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where "
                                                        "rdb$relation_name = '%1' order by rdb$field_position")
                                             .arg(t),
                                         creds);
        if (columns.isEmpty())
            continue;
        QStringList names;
        QStringList order;
        for (int i = 0; i < columns.size(); ++i) {
            names << columns.at(i).section(QLatin1Char(':'), 1);
            order << QString::number(i + 1);
        }
        // Sorted here: blobs cannot be sorted on in SQL.
        QStringList rows = Rows(databaseText,
                                QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + t, creds);
        rows.sort();
        out << QStringLiteral("== ") + t + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        out << rows;
    }
    return out;
}

// Writes a small INI file with the given mode.
inline void WriteFile(const QString &path, const QByteArray &content, QFile::Permissions mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    f.setPermissions(mode);
}

} // namespace synctest
