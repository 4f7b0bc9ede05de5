/*
 * Turns the calling thread's current call chain into one line of text, reading at most 16 frames.
 */
#include "buslib/transport/StackTrace.h"

#include <QStringList>

#include <cstdlib>
#include <execinfo.h>

namespace ruvocom {

QString StackTraceText()
{
    void *frames[16];
    const int count = backtrace(frames, 16);
    char **symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return QString();
    QStringList lines;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    // backtrace_symbols allocates one block for all the strings, so one free is enough.
    std::free(symbols);
    return lines.join(QStringLiteral(" | "));
}

} // namespace ruvocom
