#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/RuntimeDir.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>

#include <csignal>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DatabaseTools {

namespace {

const QString kCategory = QStringLiteral("database_tools");

QString withSlash(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}

bool looksLikeInstance(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    return QFileInfo::exists(withSlash(dir) + QStringLiteral("lib/libfbclient.so")) ||
           QFileInfo::exists(withSlash(dir) + QStringLiteral("lib/libfbclient.so.2"));
}

} // namespace

QString FindFirebirdInstanceDir(const QStringList &candidates)
{
    for (const QString &c : candidates) {
        if (looksLikeInstance(c))
            return withSlash(QDir::cleanPath(c));
    }
    return QString();
}

QString RegisteredFirebirdInstanceDir()
{
    // The server's own record of its installation, kept like the other
    // machine-wide settings.
    QDir sysConfig = QFileInfo(Settings::FilePath(Settings::Scope::System)).dir();
    sysConfig.cdUp();
    QSettings fb(sysConfig.absoluteFilePath(QStringLiteral("Firebird Project/Firebird Server.conf")),
                 QSettings::IniFormat);
    const QString registered = fb.value(QStringLiteral("Instances/DefaultInstance")).toString().trimmed();
    return registered.isEmpty() ? QString() : withSlash(QDir::cleanPath(registered));
}

QString GetFirebirdInstanceDir()
{
    QStringList candidates;
    const QString registered = RegisteredFirebirdInstanceDir();
    if (!registered.isEmpty())
        candidates << registered;
    candidates << QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0")
               << QStringLiteral("/usr/lib/aarch64-linux-gnu/firebird/3.0")
               << QStringLiteral("/usr/lib/firebird/3.0") << QStringLiteral("/opt/firebird");
    return FindFirebirdInstanceDir(candidates);
}

namespace {

// The embedded engine keeps its lock files in /tmp/firebird unless
// FIREBIRD_LOCK says otherwise. Where a server package made that folder for
// its own group only, other users cannot open any database; they get a
// folder of their own (their database files are theirs alone, mode 0600, so
// no second user shares a file with them).
void prepareLockFolder()
{
    if (!qgetenv("FIREBIRD_LOCK").isEmpty())
        return;
    const QByteArray standard("/tmp/firebird");
    if (!QFileInfo::exists(QString::fromLatin1(standard)) || ::access(standard.constData(), W_OK | X_OK) == 0)
        return;
    const QString runtime = RuntimeDir();
    if (runtime.isEmpty())
        return;
    const QString dir = runtime + QStringLiteral("firebird");
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), S_IRWXU);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
    Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("FIREBIRD_LOCK gesetzt auf: ") + dir);
}

} // namespace

QString PrepareFirebirdEnvironment()
{
    prepareLockFolder();
    const QByteArray current = qgetenv("FIREBIRD");
    if (!current.isEmpty())
        return QString::fromLocal8Bit(current);
    // The program folder is the folder of the module that holds this code (a
    // program, or a library of the suite loaded by some other host), else
    // the folder of the running program.
    QStringList bases;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&PrepareFirebirdEnvironment), &info) != 0 && info.dli_fname)
        bases << QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
    if (QCoreApplication::instance())
        bases << QCoreApplication::applicationDirPath();
    bases << QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    for (const QString &base : bases) {
        const QString dir = base + QStringLiteral("/firebird");
        if (QFileInfo::exists(dir + QStringLiteral("/firebird.conf"))) {
            qputenv("FIREBIRD", QFile::encodeName(dir));
            Log()->Send(TLogging::LevelDetail, kCategory, QStringLiteral("FIREBIRD gesetzt auf: ") + dir);
            return dir;
        }
    }
    Log()->Send(TLogging::LevelWarning, kCategory,
                QStringLiteral("Keine Firebird-Konfiguration neben dem Programm gefunden; es gilt die des Systems"));
    return QString();
}

QString DataFolder()
{
    const QString env = qEnvironmentVariable("VENTIQ_DATA_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QStringLiteral("/var/lib/ventiq");
}

QString DatabaseTarget::ToText() const
{
    if (host.isEmpty())
        return path;
    QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port > 0)
        h += QLatin1Char('/') + QString::number(port);
    return h + QLatin1Char(':') + path;
}

std::optional<DatabaseTarget> ParseDatabaseText(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    DatabaseTarget t;
    // A path (absolute, relative or a bare file name) is a local file.
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.')) || !text.contains(QLatin1Char(':'))) {
        t.path = text;
        return t;
    }
    QString hostPart;
    QString rest;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        const int colon = text.indexOf(QLatin1Char(':'), close);
        if (colon < 0)
            return std::nullopt;
        t.host = text.mid(1, close - 1);
        hostPart = text.mid(close + 1, colon - close - 1); // "" or "/port"
        rest = text.mid(colon + 1);
        if (!hostPart.isEmpty() && !hostPart.startsWith(QLatin1Char('/')))
            return std::nullopt;
        hostPart = hostPart.isEmpty() ? QString() : t.host + hostPart;
    } else {
        const int colon = text.indexOf(QLatin1Char(':'));
        hostPart = text.left(colon);
        rest = text.mid(colon + 1);
        t.host = hostPart.section(QLatin1Char('/'), 0, 0);
    }
    if (hostPart.contains(QLatin1Char('/'))) {
        bool ok = false;
        const int port = hostPart.section(QLatin1Char('/'), 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return std::nullopt;
        t.port = port;
    }
    t.path = rest;
    if (t.host.isEmpty() || t.path.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<QString> DatabaseTextForPeer(const QString &databaseText, bool peerIsLocal, const QString &serverHost)
{
    auto target = ParseDatabaseText(databaseText);
    if (!target)
        return std::nullopt;
    if (peerIsLocal)
        return databaseText;
    const QString host = target->host.toLower();
    const bool loopback = host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) ||
                          host == QLatin1String("::1");
    if (target->IsRemote() && !loopback)
        return databaseText;
    if (serverHost.trimmed().isEmpty())
        return std::nullopt;
    if (!target->IsRemote() && !QFileInfo(target->path).isAbsolute())
        target->path = QFileInfo(target->path).absoluteFilePath();
    target->host = serverHost.trimmed();
    return target->ToText();
}

QString CredentialsFilePath()
{
    const QString env = qEnvironmentVariable("VENTIQ_DB_CREDENTIALS");
    if (!env.isEmpty())
        return env;
    return DataFolder() + QStringLiteral("/database.conf");
}

namespace {
const struct
{
    Reason reason;
    const char *pattern; // UTF-8
} kReasons[] = {
    {Reason::NoDatabaseGiven, "Keine Datenbank angegeben"},
    {Reason::InvalidDatabaseText, "Ungültige Datenbankangabe: %1"},
    {Reason::ServerNotAllowed, "Datenbankserver nicht zugelassen: %1"},
    {Reason::FileMissing, "Datenbankdatei nicht vorhanden: %1"},
    {Reason::FileDamaged, "Datenbankdatei beschädigt oder keine Datenbank: %1"},
    {Reason::CredentialsOpen, "Zugangsdatei der Datenbank ist für andere lesbar oder schreibbar (Modus muss 0600 sein): %1"},
    {Reason::CredentialsUnreadable, "Zugangsdatei der Datenbank nicht lesbar: %1"},
    {Reason::CredentialsDamaged, "Zugangsdatei der Datenbank fehlerhaft: %1"},
    {Reason::CredentialsMissing, "Zugangsdatei der Datenbank fehlt (für den Datenbankserver nötig, Modus 0600): %1"},
    {Reason::NoSchemaVersion, "Datenbank ohne Versionsangabe (RUVO_DBVERSION): %1"},
    {Reason::UnknownSchemaVersion, "Unbekannte Datenbankversion %1 (erwartet %2): %3"},
    {Reason::DriverMissing, "Datenbanktreiber QIBASE nicht verfügbar"},
    {Reason::NotOpened, "Datenbank nicht geöffnet"},
};

const QRegularExpression kPlaceholder(QStringLiteral("%([1-9])"));
} // namespace

QString ReasonPattern(Reason reason)
{
    for (const auto &r : kReasons)
        if (r.reason == reason)
            return QString::fromUtf8(r.pattern);
    return QString();
}

QString FillReason(const QString &pattern, const QStringList &parts)
{
    QString text;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = kPlaceholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype index = m.captured(1).toInt() - 1;
        text += pattern.mid(from, m.capturedStart() - from);
        text += index < parts.size() ? parts[index] : m.captured(0);
        from = m.capturedEnd();
    }
    return text + pattern.mid(from);
}

std::optional<RecognisedReason> RecogniseReason(const QString &text)
{
    // Each pattern as an expression over the whole text: its fixed words
    // literally, a placeholder as any text (the last one up to the end,
    // whatever it holds). A reason too long for its message is shortened
    // after a whole word, without the spaces, colons and commas before the
    // cut, and ends with "…": a cut inside the last part leaves a match of
    // the whole pattern, a cut before a part matches the pattern up to
    // there; the parts that were cut off are then shown as "…".
    struct Compiled
    {
        Reason reason;
        QRegularExpression expression;
        QList<int> order;  // placeholder number of each captured group
        int count = 0;     // placeholders of the whole pattern
        bool cut = false;  // the pattern up to a part: only for a shortened text
    };
    static const QString kEllipsis(QChar(0x2026));
    static const std::vector<Compiled> compiled = [] {
        std::vector<Compiled> list;
        auto add = [&list](Reason reason, const QString &pattern, int count, bool cut) {
            QString expression = QStringLiteral("^");
            QList<int> order;
            qsizetype from = 0;
            for (QRegularExpressionMatchIterator it = kPlaceholder.globalMatch(pattern); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                expression += QRegularExpression::escape(pattern.mid(from, m.capturedStart() - from));
                from = m.capturedEnd();
                expression += from == pattern.size() ? QStringLiteral("(.*)") : QStringLiteral("(.*?)");
                order << m.captured(1).toInt();
            }
            expression += QRegularExpression::escape(pattern.mid(from)) + QLatin1Char('$');
            list.push_back({reason, QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption), order,
                            count, cut});
        };
        auto startsOf = [](const QString &pattern) {
            QList<qsizetype> starts;
            for (QRegularExpressionMatchIterator it = kPlaceholder.globalMatch(pattern); it.hasNext();)
                starts << it.next().capturedStart();
            return starts;
        };
        for (const auto &r : kReasons) {
            const QString pattern = QString::fromUtf8(r.pattern);
            add(r.reason, pattern, int(startsOf(pattern).size()), false);
        }
        for (const auto &r : kReasons) {
            const QString pattern = QString::fromUtf8(r.pattern);
            const QList<qsizetype> starts = startsOf(pattern);
            for (const qsizetype at : starts) {
                QString head = pattern.left(at);
                while (!head.isEmpty() && (head.back() == QLatin1Char(' ') || head.back() == QLatin1Char(':') ||
                                           head.back() == QLatin1Char(',')))
                    head.chop(1);
                add(r.reason, head, int(starts.size()), true);
            }
        }
        return list;
    }();
    const bool shortened = text.endsWith(kEllipsis);
    const QString kept = text.chopped(shortened ? 1 : 0);
    for (const Compiled &c : compiled) {
        if (c.cut && !shortened)
            continue;
        const QRegularExpressionMatch m = c.expression.match(c.cut ? kept : text);
        if (!m.hasMatch())
            continue;
        QStringList parts(c.count, c.cut ? kEllipsis : QString());
        for (int group = 0; group < c.order.size(); ++group)
            parts[c.order[group] - 1] = m.captured(group + 1);
        return RecognisedReason{c.reason, parts};
    }
    return std::nullopt;
}

bool LoadCredentials(const QString &filePath, Credentials &out, QString *error)
{
    out = Credentials();
    if (error)
        error->clear();
    struct stat st {};
    const QByteArray native = QFile::encodeName(filePath);
    if (::stat(native.constData(), &st) != 0)
        return true; // no file: embedded defaults
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        const QString msg = ReasonText(Reason::CredentialsOpen, {filePath});
        Log()->Send(TLogging::LevelError, kCategory, msg);
        if (error)
            *error = msg;
        return false;
    }
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly)) {
        const QString msg = ReasonText(Reason::CredentialsUnreadable, {filePath});
        Log()->Send(TLogging::LevelError, kCategory, msg);
        if (error)
            *error = msg;
        return false;
    }
    f.close();
    QSettings s(filePath, QSettings::IniFormat);
    out.user = s.value(QStringLiteral("user"), out.user).toString();
    out.password = s.value(QStringLiteral("password")).toString();
    if (s.status() != QSettings::NoError) {
        const QString msg = ReasonText(Reason::CredentialsDamaged, {filePath});
        Log()->Send(TLogging::LevelError, kCategory, msg);
        if (error)
            *error = msg;
        out = Credentials();
        return false;
    }
    return true;
}

bool LoadCredentialsFor(const QString &databaseText, const QString &filePath, Credentials &out, QString *error)
{
    if (!LoadCredentials(filePath, out, error))
        return false;
    const auto target = ParseDatabaseText(databaseText);
    if (!target || !target->IsRemote())
        return true;
    struct stat st {};
    if (::stat(QFile::encodeName(filePath).constData(), &st) == 0)
        return true;
    // Without it the server would only answer that user name and password
    // are not defined, naming neither the file nor the user.
    const QString msg = ReasonText(Reason::CredentialsMissing, {filePath});
    Log()->Send(TLogging::LevelError, kCategory, msg);
    if (error)
        *error = msg;
    return false;
}

namespace {
// A Firebird file begins with its header page: page type 1, the page size
// (1 to 32 KiB, a power of two) and the on-disk structure version with the
// Firebird flag; the file holds whole pages only. Garbage, an empty file and
// most copies cut short fail these tests.
bool headerDamaged(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // not readable: the opening's own error says so
    const QByteArray header = file.read(20);
    if (header.size() < 20)
        return true;
    auto word = [&header](int at) { return uint16_t(uint8_t(header[at]) | uint8_t(header[at + 1]) << 8); };
    const uint16_t pageSize = word(16);
    const uint16_t ods = word(18);
    const bool pageSizeValid = pageSize >= 1024 && (pageSize & (pageSize - 1)) == 0;
    constexpr uint16_t kFirebirdFlag = 0x8000;
    return header[0] != 1 || !pageSizeValid || !(ods & kFirebirdFlag) || file.size() % pageSize != 0 ||
           file.size() < qint64(pageSize) * 4;
}

bool saysAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

OpenFailure ClassifyOpenFailure(const QString &path, const QString &openError, bool local)
{
    // What the engine found on opening (a copy cut at a page, a page of
    // zeros or of another kind) it names in English, whatever the locale.
    if (saysAny(openError, {"file size is less than expected", "appears corrupt", "is not a valid database",
                            "wrong page type", "checksum error", "unsupported on-disk structure"}))
        return OpenFailure::Damaged;
    if (saysAny(openError, {"no space left", "disk full"}))
        return OpenFailure::NoSpace;
    if (saysAny(openError, {"no permission", "permission denied", "read-only"}))
        return OpenFailure::NoPermission;
    if (!local)
        return OpenFailure::Other;
    const QFileInfo info(path);
    if (!info.exists())
        return OpenFailure::Missing;
    if (headerDamaged(path))
        return OpenFailure::Damaged;
    if (!info.isReadable() || !info.isWritable())
        return OpenFailure::NoPermission;
    return OpenFailure::Other;
}

QString DamagedDatabaseFile(const QString &path, const QString &openError, bool local)
{
    if (ClassifyOpenFailure(path, openError, local) != OpenFailure::Damaged)
        return QString();
    return ReasonText(Reason::FileDamaged, {path});
}

QString CheckSchemaVersion(const QSqlDatabase &db, const QString &what)
{
    int version = -1;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select max(dbversion) from RUVO_DBVERSION")) && q.next() && !q.value(0).isNull())
        version = q.value(0).toInt();
    if (version == kSchemaVersion)
        return QString();
    return version < 0 ? ReasonText(Reason::NoSchemaVersion, {what})
                       : ReasonText(Reason::UnknownSchemaVersion,
                                    {QString::number(version), QString::number(kSchemaVersion), what});
}

struct KeepStopSignals::Saved
{
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

KeepStopSignals::KeepStopSignals() : FSaved(std::make_unique<Saved>())
{
    ::sigaction(SIGINT, nullptr, &FSaved->interrupt);
    ::sigaction(SIGTERM, nullptr, &FSaved->terminate);
}

KeepStopSignals::~KeepStopSignals()
{
    ::sigaction(SIGINT, &FSaved->interrupt, nullptr);
    ::sigaction(SIGTERM, &FSaved->terminate, nullptr);
}

bool SaveCredentials(const QString &filePath, const Credentials &creds, QString *error)
{
    // Written through a temporary file that is 0600 before the secret goes in.
    QSaveFile f(filePath);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto quote = [](QString v) {
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + v + QLatin1Char('"');
    };
    const QString body = QStringLiteral("user=") + quote(creds.user) + QStringLiteral("\npassword=") +
                         quote(creds.password) + QLatin1Char('\n');
    f.write(body.toUtf8());
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    ::chmod(QFile::encodeName(filePath).constData(), S_IRUSR | S_IWUSR);
    return true;
}

QSqlDatabase AddFirebirdConnection(const QString &connectionName, const QString &databaseText,
                                   const Credentials &creds, QString *error)
{
    PrepareFirebirdEnvironment();
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
    const auto target = ParseDatabaseText(databaseText);
    if (!target) {
        if (error)
            *error = ReasonText(Reason::InvalidDatabaseText, {databaseText});
        return db;
    }
    if (target->IsRemote()) {
        db.setHostName(target->host);
        if (target->port > 0)
            db.setPort(target->port);
    }
    db.setDatabaseName(target->path);
    db.setUserName(creds.user.isEmpty() ? QStringLiteral("SYSDBA") : creds.user);
    db.setPassword(creds.password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
    return db;
}

bool OpenFirebirdConnection(const QString &connectionName, const QString &databaseText,
                            const Credentials &creds, QString *error)
{
    QString err;
    QSqlDatabase db = AddFirebirdConnection(connectionName, databaseText, creds, &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    if (!db.isValid()) {
        if (error)
            *error = ReasonText(Reason::DriverMissing);
        return false;
    }
    const auto target = ParseDatabaseText(databaseText);
    if (!target->IsRemote() && !QFileInfo::exists(target->path)) {
        // The embedded engine would report a bare I/O error; say what is wrong.
        if (error)
            *error = ReasonText(Reason::FileMissing, {target->path});
        return false;
    }
    bool opened = false;
    {
        const KeepStopSignals keep;
        opened = db.open();
    }
    if (!opened) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace DatabaseTools
