#pragma once
// A data folder for mirrex: the old database "ventiq.fdb" and the new one
// "ventiq_update.fdb" (both copies of the test template), with the settings
// and credentials locations pointed into temporary folders.

#include "SyncTestSupport.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace synctest {

class DataFolder
{
public:
    DataFolder()
    {
        QString err;
        const QString tpl = TestDatabase::TemplatePath(TestDatabase::Content::Full, &err);
        EXPECT_FALSE(tpl.isEmpty()) << err.toStdString();
        for (const QString &name : {QStringLiteral("ventiq.fdb"), QStringLiteral("ventiq_update.fdb")}) {
            const QString path = FData.path() + QLatin1Char('/') + name;
            EXPECT_TRUE(QFile::copy(tpl, path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        }
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(FData.path()));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(FConfig.path()));
        qputenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(CredentialsFile()));
    }
    ~DataFolder()
    {
        qunsetenv("VENTIQ_DATA_DIR");
        qunsetenv("XDG_CONFIG_DIRS");
        qunsetenv("VENTIQ_DB_CREDENTIALS");
    }

    QString Path() const { return FData.path(); }
    QString Old() const { return FData.path() + QStringLiteral("/ventiq.fdb"); }
    QString New() const { return FData.path() + QStringLiteral("/ventiq_update.fdb"); }
    QString CredentialsFile() const { return FData.path() + QStringLiteral("/database.conf"); }
    QString ServiceUserFile() const { return FData.path() + QStringLiteral("/service-user.conf"); }

private:
    QTemporaryDir FData;
    QTemporaryDir FConfig;
};

} // namespace synctest
