#pragma once
// The private surroundings of the benchmarks that run the main program's
// code: every directory it writes to or reads settings from lies in a
// temporary folder, and windows draw offscreen.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace benchenv {

// Which configuration folders the benchmark keeps to itself.
enum class SystemConfig {
    Machine, // the machine's system-wide settings stay readable
    Private, // the system-wide settings folder is a fresh one in root too
};

// Offscreen windows; runtime folder, user settings and message log in root.
// Call before the application object is made.
inline void UsePrivateDirs(const QTemporaryDir &root, SystemConfig system)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    if (system == SystemConfig::Private)
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root.filePath(QStringLiteral("sysconfig"))));
    qputenv("VENTIQ_MESSAGE_LOG", QFile::encodeName(root.filePath(QStringLiteral("messages.txt"))));
}

// The surroundings of the benchmarks on the full main program (the harness
// or the detect wizard): the folders made up front, the runtime folder only
// the owner's, all settings private, no stored database credentials, and
// offscreen windows unless the caller chose a platform. Call before the
// application object is made.
inline void UseHarnessDirs(const QTemporaryDir &root)
{
    for (const char *sub : {"data", "runtime", "config", "sysconfig"})
        QDir().mkpath(root.filePath(QLatin1String(sub)));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("VENTIQ_MESSAGE_LOG", QFile::encodeName(root.filePath(QStringLiteral("messages.txt"))).constData(), 1);
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(root.filePath(QStringLiteral("sysconfig"))).constData(), 1);
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(root.filePath(QStringLiteral("none.conf"))).constData(), 1);
}

// Where the harness finds the programs (next to the benchmark) and the
// source tree, unless the caller named them. Call after the application
// object is made.
inline void UseBuildDirs(const char *sourceDir)
{
    setenv("VENTIQ_BIN_DIR", QFile::encodeName(QCoreApplication::applicationDirPath()).constData(), 0);
    setenv("VENTIQ_SOURCE_DIR", sourceDir, 0);
}

} // namespace benchenv
