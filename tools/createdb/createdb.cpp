// ventiq-createdb DATABASE [--password-file FILE | --password-stdin]
//                          [--admin NAME] [--configuration NAME]
//                          [--server-credentials FILE | --server-password-stdin [--server-user NAME]]
//
// Creates a new site database with the schema, the delivered content,
// configuration 1 (control computer 1, root zone, failure reaction: failures
// logged) and one administrator. DATABASE is a file on this computer,
// or "host:path" / "host/port:path" for a file that a Firebird server creates
// on its own computer.
// The administrator's password is read from the first line of FILE, or of
// standard input, or else generated and printed once. It is never taken from
// the command line, where other users of the computer could read it.
// A server needs its administrator (SYSDBA unless --server-user says
// otherwise), known to its security database: the credentials come from an
// owner-only file ("user", "password"; the site's database.conf unless
// --server-credentials names another), or the password from standard input
// (its first line; the administrator's password then is the second).
// The site's auto-login key sets are generated in the system settings unless
// they exist (a warning when they cannot be written; the database stands).
// That file is also the settings file of the service ventiq-dravik, which
// runs as the user ventiq: a file made here goes to the group ventiq (mode
// 0640), and a warning says at once when the service cannot read it
// (VENTIQ_SERVICE_ACCOUNT names another account than ventiq).
// Exit codes: 0 created, 1 not created (nothing is left behind), 2 usage.

#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"
#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/model/SchemaScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <openssl/rand.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: ventiq-createdb DATABASE [--password-file FILE | --password-stdin] [--admin NAME]\n"
    "                       [--configuration NAME]\n"
    "                       [--server-credentials FILE | --server-password-stdin [--server-user NAME]]\n"
    "DATABASE is a file on this computer, or host:path or host/port:path on a Firebird server.\n"
    "A server creates the file itself: it must run with a security database that knows its\n"
    "administrator (SYSDBA) and that administrator's password, which this tool reads from an\n"
    "owner-only file (user=, password=; the site's database.conf by default) or from standard\n"
    "input, never from the command line.\n";

int usage(const QString &why)
{
    std::cerr << "ventiq-createdb: " << why.toStdString() << "\n" << kUsage;
    return 2;
}

int failed(const QString &why)
{
    std::cerr << "ventiq-createdb: database not created: " << why.toStdString() << "\n";
    return 1;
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

// What the command line asks for.
struct TOptions
{
    SchemaScripts::NewDatabase wanted;
    QString passwordFile;
    bool fromStdin = false;
    QString serverCredentials;
    bool serverFromStdin = false;
    QString serverUser;
};

// Reads the arguments into options and checks what needs no database text;
// the exit code when they cannot be used.
std::optional<int> parseArguments(const QStringList &args, TOptions &o)
{
    SchemaScripts::NewDatabase &wanted = o.wanted;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&](QString &target) {
            if (i + 1 >= args.size())
                return false;
            target = args[++i];
            return true;
        };
        if (a == QLatin1String("--password-file")) {
            if (!value(o.passwordFile))
                return usage(QStringLiteral("--password-file needs a file"));
        } else if (a == QLatin1String("--password-stdin")) {
            o.fromStdin = true;
        } else if (a == QLatin1String("--admin")) {
            if (!value(wanted.adminName))
                return usage(QStringLiteral("--admin needs a name"));
        } else if (a == QLatin1String("--configuration")) {
            if (!value(wanted.configurationName))
                return usage(QStringLiteral("--configuration needs a name"));
        } else if (a == QLatin1String("--server-credentials")) {
            if (!value(o.serverCredentials))
                return usage(QStringLiteral("--server-credentials needs a file"));
        } else if (a == QLatin1String("--server-password-stdin")) {
            o.serverFromStdin = true;
        } else if (a == QLatin1String("--server-user")) {
            if (!value(o.serverUser) || o.serverUser.trimmed().isEmpty())
                return usage(QStringLiteral("--server-user needs a name"));
        } else if (a.startsWith(QLatin1String("--password")) || a.startsWith(QLatin1String("--server-password"))) {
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
    if (!o.passwordFile.isEmpty() && o.fromStdin)
        return usage(QStringLiteral("either --password-file or --password-stdin"));
    if (wanted.adminName.trimmed().isEmpty())
        return usage(QStringLiteral("empty administrator name"));
    return std::nullopt;
}

// Checks the server options against the kind of database; a file on this
// computer must not exist yet and gets its folder.
std::optional<int> checkTarget(const TOptions &o, bool onServer)
{
    if (!onServer && (o.serverFromStdin || !o.serverCredentials.isEmpty() || !o.serverUser.isEmpty()))
        return usage(QStringLiteral("the --server options are for a database on a server (host:path)"));
    if (o.serverFromStdin && !o.serverCredentials.isEmpty())
        return usage(QStringLiteral("either --server-credentials or --server-password-stdin"));
    if (!o.serverUser.isEmpty() && !o.serverFromStdin)
        return usage(QStringLiteral("--server-user goes with --server-password-stdin"));
    if (!onServer) {
        if (QFileInfo::exists(o.wanted.path))
            return failed(o.wanted.path + QStringLiteral(" exists; it was left as it is"));
        const QString folder = QFileInfo(o.wanted.path).absolutePath();
        if (!QDir().mkpath(folder))
            return failed(QStringLiteral("the folder ") + folder + QStringLiteral(" cannot be created"));
    }
    return std::nullopt;
}

// The server administrator's credentials, from standard input or an
// owner-only file.
std::optional<int> readServerCredentials(TOptions &o, QIODevice &in)
{
    DatabaseTools::Credentials &credentials = o.wanted.credentials;
    if (o.serverFromStdin) {
        credentials.user = o.serverUser.isEmpty() ? QStringLiteral("SYSDBA") : o.serverUser;
        credentials.password = firstLine(in);
        if (credentials.password.isEmpty())
            return failed(QStringLiteral("empty server administrator password on standard input"));
        return std::nullopt;
    }
    const QString file = o.serverCredentials.isEmpty() ? DatabaseTools::CredentialsFilePath() : o.serverCredentials;
    if (!QFileInfo::exists(file))
        return failed(QStringLiteral("no server administrator credentials: ") + file +
                      QStringLiteral(" does not exist (an owner-only file, mode 0600, with user= and "
                                     "password=), and --server-password-stdin was not given"));
    QString error;
    if (!DatabaseTools::LoadCredentials(file, credentials, &error))
        return failed(QStringLiteral("the server administrator credentials in ") + file +
                      QStringLiteral(" are not used: the file must be readable by its owner only (mode 0600)"));
    return std::nullopt;
}

// The administrator's password from its file, standard input or generated
// (generated then says so).
std::optional<int> readAdminPassword(TOptions &o, QIODevice &in, bool &generated)
{
    generated = false;
    if (!o.passwordFile.isEmpty()) {
        QFile f(o.passwordFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::cerr << "ventiq-createdb: cannot read " << o.passwordFile.toStdString() << "\n";
            return 1;
        }
        o.wanted.adminPassword = firstLine(f);
    } else if (o.fromStdin) {
        o.wanted.adminPassword = firstLine(in);
    } else {
        o.wanted.adminPassword = generatePassword();
        generated = true;
    }
    if (o.wanted.adminPassword.isEmpty()) {
        std::cerr << "ventiq-createdb: empty password\n";
        return 1;
    }
    return std::nullopt;
}

// The account of the service that reads the machine-wide settings file.
QByteArray serviceAccount()
{
    const QByteArray name = qgetenv("VENTIQ_SERVICE_ACCOUNT");
    return name.isEmpty() ? QByteArrayLiteral("ventiq") : name;
}

// Whether the user may read the file by its mode (owner, groups, others).
bool readableBy(const struct passwd &user, const struct stat &st)
{
    if (user.pw_uid == 0)
        return true;
    if (st.st_uid == user.pw_uid)
        return st.st_mode & S_IRUSR;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count);
    }
    groups.resize(size_t(std::max(count, 0)));
    if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end())
        return st.st_mode & S_IRGRP;
    return st.st_mode & S_IROTH;
}

// "owner root, group ventiq, mode 0640" of a file's status.
std::string describeOwnership(const struct stat &st)
{
    const struct group *owningGroup = getgrgid(st.st_gid);
    const struct passwd *owner = getpwuid(st.st_uid);
    return std::string("owner ") + (owner ? owner->pw_name : std::to_string(st.st_uid).c_str()) + ", group " +
           (owningGroup ? owningGroup->gr_name : std::to_string(st.st_gid).c_str()) + ", mode " +
           QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')).toStdString();
}

// The name of the account this program runs as.
std::string thisAccount()
{
    const struct passwd *me = getpwuid(geteuid());
    return me ? me->pw_name : std::to_string(geteuid());
}

// Makes the auto-login keys in the machine-wide settings file unless they are
// there. A file that exists but that this account cannot read is left alone:
// its keys (and every other setting in it) can be neither read nor kept by a
// rewrite, so the warning says so and what gives this account access (its
// group, or the service's group where the file is root's alone).
void storeAutoLoginKeys(const QString &settingsFile)
{
    const QByteArray path = QFile::encodeName(settingsFile);
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && ::access(path.constData(), R_OK) != 0) {
        const struct group *owningGroup = getgrgid(st.st_gid);
        const std::string group = owningGroup ? owningGroup->gr_name : std::to_string(st.st_gid);
        const std::string account = thisAccount();
        std::cerr << "ventiq-createdb: warning: the settings file " << settingsFile.toStdString()
                  << " exists, but this account (" << account << ") cannot read it (" << describeOwnership(st)
                  << "); the auto-login keys it may hold were neither read nor changed, and auto-login stays off "
                     "for this account. ";
        if ((st.st_mode & S_IRGRP) && st.st_gid != 0)
            std::cerr << "To read it, add the account to the group " << group << " (as root: adduser " << account << " "
                      << group << "), then log in again.\n";
        else
            std::cerr << "To read it, as root: chgrp " << serviceAccount().constData() << " " << settingsFile.toStdString()
                      << " && chmod 0640 " << settingsFile.toStdString() << ", and adduser " << account << " "
                      << serviceAccount().constData() << ".\n";
        return;
    }
    if (!ReversiblePasswordEncryption::GenerateKeys())
        std::cerr << "ventiq-createdb: warning: the auto-login keys could not be stored in " << settingsFile.toStdString()
                  << " (this account, " << thisAccount()
                  << ", may not write it or its folder); auto-login stays off. Only where auto-login is wanted: run ventiq-createdb "
                     "once as root, which makes the keys.\n";
}

// A settings file made now goes to the service's group, so that the service
// and the operators in that group read it and nobody else does (the keys
// are closed to others); one the service cannot read is named.
void shareSettingsWithService(const QString &file, bool madeNow)
{
    const QByteArray path = QFile::encodeName(file);
    const QByteArray account = serviceAccount();
    const struct group *group = getgrnam(account.constData());
    if (madeNow && group && chown(path.constData(), uid_t(-1), group->gr_gid) != 0)
        std::cerr << "ventiq-createdb: warning: " << file.toStdString() << " could not be given to the group "
                  << account.constData() << "\n";
    const struct passwd *user = getpwnam(account.constData());
    struct stat st {};
    if (!user || stat(path.constData(), &st) != 0 || readableBy(*user, st))
        return;
    std::cerr << "ventiq-createdb: warning: the service ventiq-dravik (user " << account.constData()
              << ") cannot read " << file.toStdString() << " (" << describeOwnership(st) << "); where the service runs: chgrp " << account.constData() << " " << file.toStdString()
              << " && chmod 0640 " << file.toStdString() << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TOptions o;
    if (const auto code = parseArguments(app.arguments().mid(1), o))
        return *code;
    const SchemaScripts::NewDatabase &wanted = o.wanted;
    const auto target = DatabaseTools::ParseDatabaseText(wanted.path);
    if (!target)
        return usage(QStringLiteral("not a database file or server text: ") + wanted.path);
    const bool onServer = target->IsRemote();
    if (const auto code = checkTarget(o, onServer))
        return *code;

    QFile in;
    const bool stdinNeeded = o.fromStdin || o.serverFromStdin;
    if (stdinNeeded)
        in.open(stdin, QIODevice::ReadOnly);
    if (onServer) {
        if (const auto code = readServerCredentials(o, in))
            return *code;
    }
    bool generated = false;
    if (const auto code = readAdminPassword(o, in, generated))
        return *code;

    QString error;
    if (!SchemaScripts::CreateDatabaseFile(wanted, &error)) {
        if (onServer)
            std::cerr << "ventiq-createdb: the server " << target->host.toStdString()
                      << " answered (its administrator must be known to its security database, the file "
                         "must not exist and its folder must be writable for the server):\n";
        return failed(error);
    }
    std::cout << "ventiq-createdb: created " << wanted.path.toStdString() << "\n";
    const QString settingsFile = Settings::FilePath(Settings::Scope::System);
    const bool settingsExisted = QFileInfo::exists(settingsFile);
    storeAutoLoginKeys(settingsFile);
    if (QFileInfo::exists(settingsFile))
        shareSettingsWithService(settingsFile, !settingsExisted);
    if (generated) {
        // Shown this once; only its salted hash is stored.
        std::cout << "administrator: " << wanted.adminName.toStdString() << "\n"
                  << "password:      " << wanted.adminPassword.toStdString() << "\n";
    }
    return 0;
}
