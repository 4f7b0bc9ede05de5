/*
 * Writes a crash report with signal, address and call stack when the process gets a fatal signal,
 * then lets it die of that same signal. InstallCrashHandler does the work that needs Qt or
 * allocation in advance: it fixes the report path and copies the program's details into static
 * buffers, and registers the handler last. The handler only reads those buffers and writes with
 * plain system calls, to the report file, to stderr or to both. The language flag can be changed
 * at any time, and CurrentStackText works independently of all this.
 */
#include "gemeinsamme_bibliotheken/platform/CrashHandler.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/RuntimeDir.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared beforehand: in a signal handler
// only async-signal-safe calls are allowed (no allocation, no Qt).
char g_reportPath[4096];
bool g_reportToStderr = true;
char g_altStack[64 * 1024];

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// write() may take only part of the text or be interrupted by a signal, so it goes on until all is
// out. Another error drops the rest, as nothing could be done about it here.
void put(int fd, const char *s)
{
    size_t len = std::strlen(s);
    while (len > 0) {
        const ssize_t n = ::write(fd, s, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        s += n;
        len -= size_t(n);
    }
}

// Unsigned number in the given base, without allocation.
void putNumber(int fd, unsigned long long v, unsigned base)
{
    char buf[32];
    // Digits are filled in from the end: 493 in base 16 gives d, e, 1 and is printed as "1ed". The
    // do loop makes 0 print as "0". A 64-bit value needs at most 20 decimal digits, so the buffer
    // suffices for bases 10 and 16.
    int i = sizeof(buf) - 1;
    buf[i] = '\0';
    do {
        const unsigned d = unsigned(v % base);
        buf[--i] = char(d < 10 ? '0' + d : 'a' + d - 10);
        v /= base;
    } while (v != 0 && i > 0);
    put(fd, buf + i);
}

// The report's texts in the interface's language, English unless German
// was chosen; a table each, chosen by a flag that the handler only reads.
struct ReportTexts
{
    // Both tables below are filled by position. A new text must go to the same place in each,
    // because a shift among equal pointer types still compiles.
    const char *title, *program, *file, *version, *process, *time, *address, *stack, *end, *savedIn;
    const char *segv, *bus, *ill, *fpe, *abrt;
};
constexpr ReportTexts kEnglish{"Crash report", "Program: ", "File: ", "Version: ", "Process: ", "Time (Unix): ",
                               "Address: 0x", "Call stack:", "End of report", "Crash: report in ",
                               "SIGSEGV (segmentation fault)", "SIGBUS (bus error)", "SIGILL (illegal instruction)",
                               "SIGFPE (arithmetic error)", "SIGABRT (abort)"};
constexpr ReportTexts kGerman{"Absturzbericht", "Programm: ", "Datei: ", "Version: ", "Prozess: ", "Zeit (Unix): ",
                              "Adresse: 0x", "Aufrufliste:", "Ende des Berichts", "Absturz: Bericht in ",
                              "SIGSEGV (Speicherzugriffsfehler)", "SIGBUS (Busfehler)", "SIGILL (ungueltiger Befehl)",
                              "SIGFPE (Rechenfehler)", "SIGABRT (Abbruch)"};
// A type that can be written in normal code while a signal handler reads it.
volatile sig_atomic_t g_german = 0;
char g_name[512];
char g_file[2048];
char g_version[256];

const ReportTexts &texts() { return g_german ? kGerman : kEnglish; }

const char *signalName(int sig)
{
    const ReportTexts &t = texts();
    switch (sig) {
    case SIGSEGV: return t.segv;
    case SIGBUS: return t.bus;
    case SIGILL: return t.ill;
    case SIGFPE: return t.fpe;
    case SIGABRT: return t.abrt;
    default: return "?";
    }
}

void writeReport(int fd, int sig, const siginfo_t *info)
{
    const ReportTexts &t = texts();
    put(fd, "\n==== ");
    put(fd, t.title);
    put(fd, " ====\n");
    put(fd, t.program);
    put(fd, g_name);
    put(fd, "\n");
    put(fd, t.file);
    put(fd, g_file);
    put(fd, "\n");
    put(fd, t.version);
    put(fd, g_version);
    put(fd, "\n");
    put(fd, t.process);
    putNumber(fd, (unsigned long long)::getpid(), 10);
    put(fd, "\n");
    put(fd, t.time);
    putNumber(fd, (unsigned long long)::time(nullptr), 10);
    put(fd, "\nSignal: ");
    putNumber(fd, (unsigned long long)sig, 10);
    put(fd, " ");
    put(fd, signalName(sig));
    // Without signal details the address and code lines are left out.
    if (info) {
        put(fd, "\n");
        put(fd, t.address);
        putNumber(fd, (unsigned long long)(uintptr_t)info->si_addr, 16);
        put(fd, "\nCode: ");
        // Codes can be negative; through the unsigned cast -6 is printed as 4294967290.
        putNumber(fd, (unsigned long long)(unsigned)info->si_code, 10);
    }
    put(fd, "\n");
    put(fd, t.stack);
    put(fd, "\n");
    void *frames[128];
    // At most 128 frames are listed. The symbols go straight to the descriptor, as
    // backtrace_symbols() would allocate memory.
    const int n = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, n, fd);
    put(fd, "==== ");
    put(fd, t.end);
    put(fd, " ====\n");
}

void onFatalSignal(int sig, siginfo_t *info, void *)
{
    if (g_reportPath[0] != '\0') {
        // Appends, so an earlier report in the same file survives. A file created here is readable
        // and writable by its owner only.
        const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeReport(fd, sig, info);
            ::close(fd);
        }
        put(STDERR_FILENO, texts().savedIn);
        put(STDERR_FILENO, g_reportPath);
        put(STDERR_FILENO, "\n");
    }
    if (g_reportToStderr)
        writeReport(STDERR_FILENO, sig, info);
    // SA_RESETHAND restored the default action: end with the same signal.
    ::raise(sig);
}

void copyTo(char *dst, size_t size, const QByteArray &src)
{
    // Cuts by bytes to leave room for the terminating zero: a 512-byte buffer takes at most 511.
    // The size must be at least 1, or size - 1 would wrap around.
    const size_t n = std::min(size - 1, size_t(src.size()));
    std::memcpy(dst, src.constData(), n);
    dst[n] = '\0';
}

} // namespace

QString InstallCrashHandler(const QString &programName)
{
    const QString exe = OwnExecutablePath();
    const QString name = programName.isEmpty() ? QFileInfo(exe).fileName() : programName;

    // With a log file the report goes next to it, and stderr gets just the line naming it.
    // Otherwise it goes to the runtime directory and in full to stderr as well.
    QString path;
    const QString logFile = Log()->FileName();
    if (!logFile.isEmpty()) {
        path = logFile + QStringLiteral(".crash.txt");
        g_reportToStderr = false;
    } else {
        const QString dir = RuntimeDir();
        // For the name "tool" and process 4711 the file is "tool-4711.crash.txt", so running
        // instances do not share one. No separator is inserted, so the directory text has to end
        // with one.
        if (!dir.isEmpty())
            path = dir + QStringLiteral("%1-%2.crash.txt").arg(name).arg(::getpid());
        g_reportToStderr = true;
    }
    const QByteArray encoded = QFile::encodeName(path);
    // A path that does not fit is given up instead of cut, since a cut path would name a different
    // file. The longest that fits has 4095 bytes.
    if (size_t(encoded.size()) >= sizeof(g_reportPath))
        path.clear();
    // An empty string here is what tells the handler that there is no report file.
    copyTo(g_reportPath, sizeof(g_reportPath), path.isEmpty() ? QByteArray() : encoded);
    copyTo(g_name, sizeof(g_name), name.toUtf8());
    copyTo(g_file, sizeof(g_file), exe.toUtf8());
    copyTo(g_version, sizeof(g_version), GetFileVersionText(exe).toUtf8());

    // The first backtrace() loads the unwinder; do that now, not in the handler.
    void *warmup[2];
    ::backtrace(warmup, 2);

    // Own stack for the handler, so that a stack overflow can be reported too.
    stack_t ss {};
    // SA_ONSTACK below makes the handler run on this memory; sigaltstack() sets it for the calling
    // thread.
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof(g_altStack);
    ::sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    // No further signals are blocked. The handled one is blocked while its handler runs, so the
    // raise() there takes effect once the handler returns.
    sigemptyset(&sa.sa_mask);
    // Comes last, so that a crash finds the path, the texts and the stack already set.
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
    return path;
}

void SetCrashReportGerman(bool german) { g_german = german ? 1 : 0; }

// Empty before installation and when no path could be used.
QString CrashReportPath() { return QFile::decodeName(QByteArray(g_reportPath)); }

// For normal code, not for the handler: it allocates. Gives one line per frame, 63 at most, or an
// empty string when the symbols cannot be had.
QString CurrentStackText()
{
    void *frames[64];
    const int n = ::backtrace(frames, 64);
    QStringList lines;
    // The array and its strings are one allocated block, so the single free() releases them all.
    if (char **symbols = ::backtrace_symbols(frames, n)) {
        // The first frame is this function.
        for (int i = 1; i < n; ++i)
            lines << QString::fromLocal8Bit(symbols[i]);
        ::free(symbols);
    }
    return lines.join(QLatin1Char('\n'));
}
