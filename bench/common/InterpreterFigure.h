#pragma once
// The yardstick of the benchmarks through the communication process: FCL
// commands per second of one interpreter alone on the path they use (the
// Modbus library on loopback TCP against the fan simulator), from
// interpreter_bench next to the running program, run in the same run.

#include "bench/common/BenchWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>

namespace benchwait {

inline constexpr char kInterpreterFigureLine[] = "FCL commands per second through one interpreter: ";

// Commands per second, or a negative value (with a message) when
// interpreter_bench failed.
inline double InterpreterFigure(int commands)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/interpreter_bench");
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {QString::number(commands), QStringLiteral("--tcp")});
    const bool ended = WaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000 + commands * 100,
                               "interpreter_bench");
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "interpreter_bench failed (%s)\n", qPrintable(process.errorString()));
        return -1;
    }
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String(kInterpreterFigureLine)))
            return line.mid(int(qstrlen(kInterpreterFigureLine))).section(QLatin1Char(' '), 0, 0).toDouble();
    std::fprintf(stderr, "interpreter_bench printed no figure\n");
    return -1;
}

// "NN %" of the interpreter's figure, or "-" without one.
inline QByteArray ShareOf(double rate, double interpreter)
{
    return interpreter > 0 ? QByteArray::number(100.0 * rate / interpreter, 'f', 0) + " %" : QByteArray("-");
}

} // namespace benchwait
