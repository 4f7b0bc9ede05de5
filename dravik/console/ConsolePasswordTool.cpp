// Sets the administrator-console password of the communication process:
// reads it from standard input (without echo on a terminal) and stores its
// salted hash in the machine-wide settings. "--clear" removes it, which
// closes the console.

#include "dravik/console/ConsolePassword.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QCoreApplication>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

QString readLine(bool echoOff)
{
    termios old{};
    // With input from a pipe or file, tty is false and the terminal settings are left alone.
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty && echoOff) {
        // The original settings stay untouched in old, because they are put back after reading;
        // without that the shell would go on without echo.
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(char(c));
    if (tty && echoOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        // The user's Enter was not echoed either, so this moves the next message to a line of its
        // own.
        std::fputc('\n', stderr);
    }
    // Input with CRLF line ends leaves the "\r" behind, which would otherwise become part of the
    // password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString error;
    // The whole argument list is compared, so "--clear" followed by another word falls through to
    // the usage text and exit code 2.
    if (args == QStringList{QStringLiteral("--clear")}) {
        if (!Settings::Remove(Settings::Scope::System, ConsolePassword::SettingsKey(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: dravikpasswd [--clear]   (the password is read from standard input)\n");
        return 2;
    }
    std::fprintf(stderr, "Password: ");
    const QString password = readLine(true);
    // The limit equals kMaxPasswordLength of the login form; a longer password could be stored but
    // not typed there.
    if (password.isEmpty() || password.size() > 50) {
        std::fprintf(stderr, "The password must have 1 to 50 characters.\n");
        return 1;
    }
    if (!ConsolePassword::Store(password, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "Stored in %s\n", qPrintable(Settings::FilePath(Settings::Scope::System)));
    return 0;
}
