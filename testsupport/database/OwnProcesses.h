#pragma once
// The communication processes a test started: the dravik program of this
// build (VENTIQ_BIN_DIR) whose environment names this test's runtime folder,
// so that tests running at the same time never see each other's.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <sys/types.h>

inline QList<pid_t> OwnDravikProcesses()
{
    const QString program = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).canonicalPath() + QStringLiteral("/dravik");
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    QList<pid_t> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != program)
            continue;
        QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
        if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(runtime))
            pids << pid;
    }
    return pids;
}
