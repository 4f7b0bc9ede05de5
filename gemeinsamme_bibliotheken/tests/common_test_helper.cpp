// Helper process for the common library's tests:
//   common_test_helper hold-restart-signal   takes the restart signal, prints
//       "held", then obeys lines on standard input: "release" (prints
//       "released"), "exists" (prints "yes"/"no"); ends at end of input.
//   common_test_helper crash segv|abort [german] [logging switches]
//       installs the crash handler (its report in German with "german") and
//       crashes.

#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/MutexSignalling.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int holdRestartSignal()
{
    if (!SignalRestart()) {
        say("failed");
        return 2;
    }
    say("held");
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "release", 7) == 0) {
            ReleaseRestartSignal();
            say("released");
        } else if (std::strncmp(line, "exists", 6) == 0) {
            say(RestartSignalExists() ? "yes" : "no");
        }
    }
    return 0;
}

// The store through a null pointer is the crash; the sanitizer build must let
// it happen rather than report it.
__attribute__((noinline, no_sanitize("undefined"))) int crash(const char *how, bool german)
{
    // No core file from a crash made on purpose.
    struct rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    const QString report = InstallCrashHandler();
    SetCrashReportGerman(german);
    say(report.isEmpty() ? "-" : report.toLocal8Bit().constData());
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    volatile int *nowhere = nullptr;
    *nowhere = 42;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "hold-restart-signal") == 0)
        return holdRestartSignal();
    if (argc >= 3 && std::strcmp(argv[1], "crash") == 0)
        return crash(argv[2], argc >= 4 && std::strcmp(argv[3], "german") == 0);
    std::fprintf(stderr, "usage: %s hold-restart-signal | crash segv|abort\n", argv[0]);
    return 64;
}
