#pragma once
// Crash reports. After InstallCrashHandler, a fatal signal (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) writes a report with the signal, the fault address,
// the program's version and a backtrace, then ends the process with the same
// signal (so exit status and core dumps stay as they were).
//
// The report goes next to the log file ("<log file>.crash.txt", appended)
// when logging writes to a file, else to standard error and to
// "<program>-<pid>.crash.txt" in the runtime folder. Programs call it once at
// start, after the logging object exists.

#include <QString>

// Installs the handler for the calling process. `programName` names the
// program in the report (default: the executable's file name). Returns the
// path of the report file ("" when only standard error will get it).
QString InstallCrashHandler(const QString &programName = QString());

// The report's language: English unless the interface's language is German
// (the main program says so whenever its language changes).
void SetCrashReportGerman(bool german);

// Path of the report file chosen by the last InstallCrashHandler.
QString CrashReportPath();

// The calling thread's current call stack as text, one frame a line (for
// diagnostic log lines; not for use inside a signal handler).
QString CurrentStackText();
