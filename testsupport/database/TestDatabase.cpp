/*
 * Gives each test a Firebird database file of its own without building the schema each time.
 * TemplatePath makes a template once per content and script state, the constructor copies it into
 * a temporary folder, and Open connects to that copy. A failed construction leaves its reason in
 * FError and sets no path. The destructor closes and removes the connections made through Open;
 * RunSql and SqlRows work on whatever connection they are given.
 */
#include "testsupport/database/TestDatabase.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "marlun/model/SchemaScripts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <unistd.h>

namespace {

QString templateDir()
{
    // A variable that is set but empty counts as unset and gives the folder fixed at build time.
    const QString env = qEnvironmentVariable("VENTIQ_TESTDB_DIR");
    return env.isEmpty() ? QStringLiteral(VENTIQ_TESTDB_TEMPLATE_DIR) : env;
}

} // namespace

QString TestDatabase::TemplatePath(Content content, QString *error)
{
    DatabaseTools::PrepareFirebirdEnvironment();
    // The hash names the template, so changed scripts lead to a new file instead of a stale one.
    // Only what is added here counts: a change in how the first configuration is made takes effect
    // through its revision number. Seed changes leave schema-only templates valid.
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(SchemaScripts::SchemaSql().toUtf8());
    if (content != Content::SchemaOnly) {
        h.addData(SchemaScripts::SeedSql().toUtf8());
        h.addData(QByteArray::number(SchemaScripts::kFirstConfigurationRevision));
    }
    // Full and delivered content hash the same input; only this prefix keeps their files apart.
    const QString kind = content == Content::Full        ? QStringLiteral("full-")
                         : content == Content::Delivered ? QStringLiteral("delivered-")
                                                         : QStringLiteral("schema-");
    const QString name = kind +
                         QString::fromLatin1(h.result().toHex().left(16)) + QStringLiteral(".fdb");
    const QString dir = templateDir();
    const QString path = dir + QLatin1Char('/') + name;
    // An existing file is complete, because the name appears only through the link below.
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(dir);
    // Made under a unique name and linked into place, so that test programs
    // running in parallel never see a half-made template.
    const QString work = dir + QStringLiteral("/work-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".fdb");
    SchemaScripts::NewDatabase spec;
    spec.path = work;
    spec.adminName = QString::fromLatin1(kAdminName);
    spec.adminPassword = QString::fromLatin1(kAdminPassword);
    spec.withSeed = content != Content::SchemaOnly;
    spec.withFirstConfiguration = content != Content::SchemaOnly;
    // The fixtures' first configuration has no plan and no palette; the tests
    // that need them set them up. The delivered content keeps both.
    if (content != Content::Delivered) {
        spec.rootFloorPlan.clear();
        spec.withDefaultPalette = false;
    }
    QString err;
    if (!SchemaScripts::CreateDatabaseFile(spec, &err)) {
        if (error)
            *error = err;
        return QString();
    }
    // The link fails if another program has stored the same template first. Its file serves as
    // well, so only a failure that leaves no file at the path is an error. The work file lies in
    // the same folder because a hard link cannot cross file systems.
    if (::link(QFile::encodeName(work).constData(), QFile::encodeName(path).constData()) != 0 && !QFileInfo::exists(path)) {
        QFile::remove(work);
        if (error)
            *error = QStringLiteral("Vorlage kann nicht abgelegt werden: ") + path;
        return QString();
    }
    // Removes only the work name; the data stays reachable under the template's name.
    QFile::remove(work);
    return path;
}

TestDatabase::TestDatabase(Content content)
{
    const QString tpl = TemplatePath(content, &FError);
    if (tpl.isEmpty())
        return;
    FDir = std::make_unique<QTemporaryDir>();
    if (!FDir->isValid()) {
        FError = QStringLiteral("kein temporärer Ordner");
        return;
    }
    const QString path = FDir->path() + QStringLiteral("/ventiq.fdb");
    if (!QFile::copy(tpl, path)) {
        FError = QStringLiteral("Kopie der Vorlage fehlgeschlagen: ") + tpl;
        return;
    }
    // The copy takes over the template's permissions; this makes it writable for the test in any
    // case.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Set last, so a path stands only for a finished copy.
    FPath = path;
}

TestDatabase::~TestDatabase()
{
    for (const QString &c : FConnections) {
        {
            // The inner block ends this handle before removeDatabase, which Qt requires; handles
            // kept by the test must be gone by then too. The false keeps a closed connection from
            // being opened again here.
            QSqlDatabase db = QSqlDatabase::database(c, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(c);
    }
}

QSqlDatabase TestDatabase::Open(const QString &connectionName)
{
    const QString name =
        connectionName.isEmpty() ? QStringLiteral("testdb-") + QUuid::createUuid().toString(QUuid::Id128) : connectionName;
    QString err;
    DatabaseTools::OpenFirebirdConnection(name, FPath, DatabaseTools::Credentials(), &err);
    // A name used twice is noted once, so the destructor removes it once.
    if (!FConnections.contains(name))
        FConnections << name;
    return QSqlDatabase::database(name, false);
}

bool RunSql(QSqlDatabase db, const QString &sql, const QVariantList &binds, QString *error)
{
    QSqlQuery q(db);
    q.prepare(sql);
    // Values fill the placeholders in list order, so binds must follow the order in the statement.
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

QStringList SqlRows(QSqlDatabase db, const QString &sql)
{
    QStringList out;
    QSqlQuery q(db);
    // A failure comes back as a single row starting with "error: ", so a comparison with expected
    // rows shows the message. An empty list means the query ran and found nothing.
    if (!q.exec(sql))
        return {QStringLiteral("error: ") + q.lastError().text()};
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        // A row with the values 7 and abc becomes "7|abc"; NULL and empty text both give an empty
        // column.
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}
