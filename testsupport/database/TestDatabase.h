#pragma once
// A fresh embedded site database for one test, in a temporary folder that
// goes away with the object. The file is a copy of a template made once per
// schema and seed, so a new database costs a file copy.
//
//   TestDatabase db;                        // schema, seed, configuration 1
//   QSqlDatabase c = db.Open();             // a QIBASE connection on it
//   QSqlQuery q(c); q.exec("select ...");
//
// The template holds configuration 1 ("Konfiguration 1") with control
// computer 1 (127.0.0.1), root zone 1, its failure reaction (failures
// logged and kept, not printed, not mailed), and user 1 "admin" (group 1)
// whose password is TestDatabase::kAdminPassword.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

class TestDatabase
{
public:
    static constexpr const char *kAdminName = "admin";
    static constexpr const char *kAdminPassword = "Test-Admin-1";

    // Full: schema, seed and configuration 1 without a root plan and
    // palette. Delivered: the same as ventiq-createdb makes it, the root
    // zone on the delivered neutral plan and the default palette.
    enum class Content { Full, SchemaOnly, Delivered };

    explicit TestDatabase(Content content = Content::Full);
    ~TestDatabase();

    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // False (with Error()) when the database could not be made.
    bool IsValid() const { return !FPath.isEmpty(); }
    QString Error() const { return FError; }

    // The database file (a plain path: the embedded engine opens it).
    QString Path() const { return FPath; }
    // The temporary folder that holds it (also usable as data folder).
    QString Dir() const { return FDir ? FDir->path() : QString(); }

    // Opens a QIBASE connection on the database. Without a name a unique one
    // is made. The connection is closed and removed with the object.
    QSqlDatabase Open(const QString &connectionName = QString());

    // Path of the template (made on first use); empty on failure.
    static QString TemplatePath(Content content, QString *error = nullptr);

private:
    std::unique_ptr<QTemporaryDir> FDir;
    QString FPath;
    QString FError;
    QStringList FConnections;
};

// Runs one statement with its values bound in order; false with the
// database's error text.
bool RunSql(QSqlDatabase db, const QString &sql, const QVariantList &binds = {}, QString *error = nullptr);
// The rows of a query as texts, columns joined with "|"; a query that fails
// gives the one row "error: " and its error text, so that a comparison shows it.
QStringList SqlRows(QSqlDatabase db, const QString &sql);
