// Helper of the database tests: a second process on the same database.
//   db_probe DATABASE SQL...   runs each statement, prints the first column
//                              of a select's first row, one line each;
//                              exit 0 when everything ran, 1 otherwise.
#include "DatabaseTools.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QString err;
    if (!DatabaseTools::OpenFirebirdConnection(QStringLiteral("probe"), args[1], DatabaseTools::Credentials(), &err)) {
        std::cerr << "open: " << err.toStdString() << "\n";
        return 1;
    }
    int rc = 0;
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("probe"));
        for (int i = 2; i < args.size(); ++i) {
            QSqlQuery q(db);
            if (!q.exec(args[i])) {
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
