#pragma once
// A data folder for mirrex: the old database "ventiq.fdb" and the new one
// "ventiq_update.fdb" (both copies of the test template), with the settings
// and credentials locations pointed into temporary folders.

#include "testsupport/database/TestDatabase.h"
#include "tools/mirrex/tests/SyncTestSupport.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <functional>
#include <string>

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

// SHA-256 of a database file, page by page, leaving out the pages in which
// the engine counts transactions (header, type 1; transaction inventory,
// type 3): any attachment, even one that only reads, moves those. Every
// other page (data, indexes, blobs, catalogue) and the file's size are
// covered, so any row written or page added shows. Empty when unreadable.
inline std::string DataPagesChecksum(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 18)
        return {};
    // The page size: 16-bit little-endian at offset 16 of the header page.
    const int pageSize = quint8(bytes.at(16)) | (quint8(bytes.at(17)) << 8);
    if (pageSize < 1024)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(bytes.size()));
    for (qsizetype at = 0; at < bytes.size(); at += pageSize) {
        const char type = bytes.at(at);
        if (type != 1 && type != 3)
            hash.addData(QByteArrayView(bytes.constData() + at, qMin<qsizetype>(pageSize, bytes.size() - at)));
    }
    return hash.result().toHex().toStdString();
}

// Adds rows 1..count to the failure log of a database, each with a
// 200-character acknowledgement text that the engine cannot compress.
inline void FillFailureLog(const QString &databaseText, int count,
                           const DatabaseTools::Credentials &creds = DatabaseTools::Credentials())
{
    QList<QVariantList> rows;
    rows.reserve(count);
    for (int i = 1; i <= count; ++i) {
        QByteArray text;
        for (int k = 0; text.size() < 200; ++k)
            text += QCryptographicHash::hash(QByteArray::number(i) + ':' + QByteArray::number(k), QCryptographicHash::Sha256).toHex();
        rows.append({i, 1, QDate(2021, 3, 1), QTime(8, 0), 301, QStringLiteral("1:1"),
                     QString::fromLatin1(text.left(200)), QStringLiteral("COM1")});
    }
    Insert(databaseText,
           QStringLiteral("INSERT INTO RUVO_FEHLERLOG (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                          "luefteradresse, quittierung, schnittstelle) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
           rows, creds);
}

// How a run of mirrex that was made to fail ended.
struct FailedRun
{
    int exitCode = -1;        // -1: crashed or never ended
    bool stillCopying = true; // false: the run had ended before whileCopying was called
    QByteArray report;        // everything it wrote to standard error
};

// Runs mirrex /Qventiq_update.fdb /Zventiq.fdb with its log in the data
// folder. whileCopying, when given, is called once the rows of the failure
// log are being read (the log says so). Then waits until the run ends or
// its error screen is complete, closes the screen and returns the outcome.
inline FailedRun RunMirrexUntilItFails(const DataFolder &data, const std::function<void()> &whileCopying = {})
{
    FailedRun result;
    const QString log = data.Path() + QStringLiteral("/mirrex.log");
    QProcess p;
    p.start(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/mirrex"),
            {QStringLiteral("/Qventiq_update.fdb"), QStringLiteral("/Zventiq.fdb"), QStringLiteral("/L"),
             QStringLiteral("/LF") + log});
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "mirrex did not start";
        return result;
    }
    if (whileCopying) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QFile f(log);
                return (f.open(QIODevice::ReadOnly) && f.readAll().contains("Exportfelder: FEHLERNUMMER")) ||
                       p.state() == QProcess::NotRunning;
            },
            120000));
        result.stillCopying = p.state() == QProcess::Running;
        if (result.stillCopying)
            whileCopying();
    }
    // The report is complete with its second line of dashes.
    const QByteArray dashes(63, '-');
    const bool ended = QTest::qWaitFor(
        [&] {
            result.report += p.readAllStandardError();
            return p.state() == QProcess::NotRunning || result.report.count(dashes) >= 2;
        },
        120000);
    EXPECT_TRUE(ended) << "no error screen and no end: " << result.report.toStdString();
    if (p.state() != QProcess::NotRunning)
        p.terminate();
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(60000)) {
        ADD_FAILURE() << "mirrex does not end after its error screen was closed";
        p.kill();
        p.waitForFinished(10000);
        return result;
    }
    result.report += p.readAllStandardError();
    if (p.exitStatus() == QProcess::NormalExit)
        result.exitCode = p.exitCode();
    return result;
}

} // namespace synctest
