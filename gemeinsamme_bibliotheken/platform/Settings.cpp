/*
 * Reads and writes the suite's settings in two INI files, one per scope. Each call works out the
 * path anew and opens its own QSettings through Open, so callers share no object. Read answers
 * every problem with the default value, while Write and Remove pass through finish, which syncs
 * the file and reports the result. Keys may use backslashes, as Key converts them on the way in.
 */
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Settings {

namespace {

QString configHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is treated like an unset one, since it would depend on the working
    // directory.
    if (env.startsWith(QLatin1Char('/')))
        return env;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString configSystemDir()
{
    // The first absolute entry wins: "conf:/opt/xdg:/etc/xdg" gives "/opt/xdg".
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &d : dirs) {
        if (d.startsWith(QLatin1Char('/')))
            return d;
    }
    return QStringLiteral("/etc/xdg");
}

QString statusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::AccessError: return QStringLiteral("Zugriffsfehler");
    case QSettings::FormatError: return QStringLiteral("Formatfehler");
    default: return QString();
    }
}

QString scopeName(Scope scope) { return scope == Scope::User ? QStringLiteral("Benutzer") : QStringLiteral("System"); }

} // namespace

QString FilePath(Scope scope)
{
    const QString base = scope == Scope::User ? configHome() : configSystemDir();
    return QDir::cleanPath(base) + QLatin1Char('/') + QLatin1String(kOrganisation) + QLatin1Char('/') +
           QLatin1String(kApplication) + QStringLiteral(".conf");
}

std::unique_ptr<QSettings> Open(Scope scope)
{
    auto s = std::make_unique<QSettings>(FilePath(scope), QSettings::IniFormat);
    s->setFallbacksEnabled(false);
    return s;
}

QString Key(const QString &registryPath)
{
    QString k = registryPath;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Leading separators are dropped: "\SOFTWARE\X" becomes "/SOFTWARE/X" and then "SOFTWARE/X".
    while (k.startsWith(QLatin1Char('/')))
        k.remove(0, 1);
    return k;
}

QString Key(const QString &registryPath, const QString &valueName)
{
    const QString k = Key(registryPath);
    // With an empty key path the value name stands alone, without a slash in front.
    return k.isEmpty() ? valueName : k + QLatin1Char('/') + valueName;
}

QVariant Read(Scope scope, const QString &key, const QVariant &defaultValue, QString *error)
{
    if (error)
        error->clear();
    const QString path = FilePath(scope);
    const QFileInfo info(path);
    // A missing file is an ordinary case: *error stays empty, which lets a caller tell it from an
    // unreadable file.
    if (!info.exists()) {
        Log()->Send(TLogging::LevelDetail, QStringLiteral("Settings"),
                    QStringLiteral("Einstellungsdatei (%1) %2 nicht vorhanden, Standardwert fuer %3")
                        .arg(scopeName(scope), path, key));
        return defaultValue;
    }
    auto s = Open(scope);
    // Read permission is asked for separately, so that the default is explained in the log even if
    // QSettings itself reports no error.
    if (s->status() != QSettings::NoError || !info.isReadable()) {
        const QString text = QStringLiteral("Einstellungsdatei (%1) %2 kann nicht gelesen werden (%3), Standardwert fuer %4")
                                 .arg(scopeName(scope), path,
                                      info.isReadable() ? statusText(s->status()) : QStringLiteral("keine Leserechte"), key);
        Log()->Send(TLogging::LevelError, QStringLiteral("Settings"), text);
        if (error)
            *error = text;
        return defaultValue;
    }
    return s->value(Key(key), defaultValue);
}

namespace {

bool finish(Scope scope, QSettings &s, QString *error)
{
    // setValue and remove change only the object in memory; sync writes the file, and the status
    // tells afterwards whether that worked.
    s.sync();
    if (s.status() == QSettings::NoError) {
        // The user's store is private to the user, as the user's registry
        // hive is: it may hold passwords.
        if (scope == Scope::User)
            QFile::setPermissions(s.fileName(), QFile::ReadOwner | QFile::WriteOwner);
        return true;
    }
    const QString text = QStringLiteral("Einstellungsdatei (%1) %2 kann nicht geschrieben werden (%3)")
                             .arg(scopeName(scope), FilePath(scope), statusText(s.status()));
    Log()->Send(TLogging::LevelError, QStringLiteral("Settings"), text);
    if (error)
        *error = text;
    return false;
}

} // namespace

bool Write(Scope scope, const QString &key, const QVariant &value, QString *error)
{
    if (error)
        error->clear();
    auto s = Open(scope);
    s->setValue(Key(key), value);
    return finish(scope, *s, error);
}

bool Remove(Scope scope, const QString &key, QString *error)
{
    if (error)
        error->clear();
    auto s = Open(scope);
    s->remove(Key(key));
    return finish(scope, *s, error);
}

} // namespace Settings
