// Helper of the database tests: a second process on the same database.
//   db_probe DATABASE SQL...   runs each statement, prints the first column
//                              of a select's first row, one line each;
//                              exit 0 when everything ran, 1 otherwise.
//   db_probe DATABASE -        the same with one statement per line of
//                              standard input (for statements with secrets).
//   db_probe --create DATABASE creates an empty database (user SYSDBA, no
//                              password: the embedded engine).
#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "marlun/model/SchemaScripts.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    if (args[1] == QLatin1String("--create")) {
        QString err;
        if (!SchemaScripts::CreateEmptyDatabase(args[2], DatabaseTools::Credentials(), &err)) {
            std::cerr << "create: " << err.toStdString() << "\n";
            return 1;
        }
        return 0;
    }
    QStringList statements = args.mid(2);
    if (statements == QStringList{QStringLiteral("-")}) {
        QTextStream in(stdin);
        statements.clear();
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.isEmpty())
                statements << line;
        }
    }
    QString err;
    if (!DatabaseTools::OpenFirebirdConnection(QStringLiteral("probe"), args[1], DatabaseTools::Credentials(), &err)) {
        std::cerr << "open: " << err.toStdString() << "\n";
        return 1;
    }
    int rc = 0;
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe"));
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            if (!q.exec(sql)) {
                std::cerr << "exec: " << q.lastError().text().toStdString() << "\n";
                rc = 1;
                break;
            }
            if (q.isSelect() && q.next())
                std::cout << q.value(0).toString().toStdString() << "\n";
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return rc;
}
