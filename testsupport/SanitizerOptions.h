#pragma once
// Sanitizer settings for a process that a test starts. In the sanitizer
// build the given AddressSanitizer options are added to those the test run
// sets; in every other build the process gets the test's own environment.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

inline void AddAsanOptions(QProcess &process, const QString &options)
{
#ifdef VENTIQ_SANITIZED
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QLatin1Char(':') + options);
    process.setProcessEnvironment(env);
#else
    (void)process;
    (void)options;
#endif
}
