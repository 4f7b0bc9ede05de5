// ventiq-createdb PATH [--password-file FILE | --password-stdin]
//                      [--admin NAME] [--configuration NAME]
//
// Creates a new site database at PATH (a file on this computer) with the
// schema, the delivered content, configuration 1 and one administrator.
// The administrator's password is read from the first line of FILE, or of
// standard input, or else generated and printed once. It is never taken from
// the command line, where other users of the computer could read it.
// The site's auto-login key sets are generated in the system settings unless
// they exist (a warning when they cannot be written; the database stands).
// Exit codes: 0 created, 1 not created (nothing is left at PATH), 2 usage.

#include "ReversibleEncrypt.h"
#include "SchemaScripts.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <openssl/rand.h>

#include <cstdio>
#include <iostream>

namespace {

int usage(const QString &why)
{
    std::cerr << "ventiq-createdb: " << why.toStdString() << "\n"
              << "usage: ventiq-createdb PATH [--password-file FILE | --password-stdin] [--admin NAME] "
                 "[--configuration NAME]\n";
    return 2;
}

QString generatePassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    const int n = sizeof alphabet - 1;
    QString out;
    while (out.size() < 16) {
        unsigned char b = 0;
        if (RAND_bytes(&b, 1) != 1)
            return QString();
        if (b < 256 - 256 % n) // no bias
            out += QLatin1Char(alphabet[b % n]);
    }
    return out;
}

QString firstLine(QIODevice &in)
{
    QString line = QString::fromUtf8(in.readLine());
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    SchemaScripts::NewDatabase wanted;
    QString passwordFile;
    bool fromStdin = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&](QString &target) {
            if (i + 1 >= args.size())
                return false;
            target = args[++i];
            return true;
        };
        if (a == QLatin1String("--password-file")) {
            if (!value(passwordFile))
                return usage(QStringLiteral("--password-file needs a file"));
        } else if (a == QLatin1String("--password-stdin")) {
            fromStdin = true;
        } else if (a == QLatin1String("--admin")) {
            if (!value(wanted.adminName))
                return usage(QStringLiteral("--admin needs a name"));
        } else if (a == QLatin1String("--configuration")) {
            if (!value(wanted.configurationName))
                return usage(QStringLiteral("--configuration needs a name"));
        } else if (a.startsWith(QLatin1String("--password"))) {
            return usage(QStringLiteral("the password is never taken from the command line; use --password-file or "
                                        "--password-stdin"));
        } else if (a.startsWith(QLatin1String("-"))) {
            return usage(QStringLiteral("unknown option ") + a);
        } else if (wanted.path.isEmpty()) {
            wanted.path = a;
        } else {
            return usage(QStringLiteral("more than one database path"));
        }
    }
    if (wanted.path.isEmpty())
        return usage(QStringLiteral("no database path"));
    if (!passwordFile.isEmpty() && fromStdin)
        return usage(QStringLiteral("either --password-file or --password-stdin"));
    if (wanted.adminName.trimmed().isEmpty())
        return usage(QStringLiteral("empty administrator name"));

    bool generated = false;
    if (!passwordFile.isEmpty()) {
        QFile f(passwordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::cerr << "ventiq-createdb: cannot read " << passwordFile.toStdString() << "\n";
            return 1;
        }
        wanted.adminPassword = firstLine(f);
    } else if (fromStdin) {
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        wanted.adminPassword = firstLine(in);
    } else {
        wanted.adminPassword = generatePassword();
        generated = true;
    }
    if (wanted.adminPassword.isEmpty()) {
        std::cerr << "ventiq-createdb: empty password\n";
        return 1;
    }

    QString error;
    if (!SchemaScripts::CreateDatabaseFile(wanted, &error)) {
        std::cerr << "ventiq-createdb: database not created: " << error.toStdString() << "\n";
        return 1;
    }
    std::cout << "ventiq-createdb: created " << wanted.path.toStdString() << "\n";
    if (!ReversiblePasswordEncryption::GenerateKeys())
        std::cerr << "ventiq-createdb: warning: the auto-login keys could not be stored in "
                  << Settings::FilePath(Settings::Scope::System).toStdString() << "; auto-login stays off\n";
    if (generated) {
        // Shown this once; only its salted hash is stored.
        std::cout << "administrator: " << wanted.adminName.toStdString() << "\n"
                  << "password:      " << wanted.adminPassword.toStdString() << "\n";
    }
    return 0;
}
