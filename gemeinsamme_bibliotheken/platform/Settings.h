#pragma once
// Settings of the suite: the per-user store (in place of HKEY_CURRENT_USER)
// and the machine-wide store (in place of HKEY_LOCAL_MACHINE), both QSettings
// INI files of organisation "Ruvomarvo", application "Ventiq":
//   user:   $XDG_CONFIG_HOME/Ruvomarvo/Ventiq.conf   (default ~/.config)
//   system: <first of $XDG_CONFIG_DIRS>/Ruvomarvo/Ventiq.conf (default /etc/xdg)
// The paths are worked out on every call, so a test can redirect them through
// the environment. The user store does not fall back to the system store: the
// two are separate places, as the two registry hives are.
//
// Registry key paths may be given with backslashes ("SOFTWARE\Ruvomarvo\X");
// they become QSettings groups ("SOFTWARE/Ruvomarvo/X").

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace Settings {

inline constexpr char kOrganisation[] = "Ruvomarvo";
inline constexpr char kApplication[] = "Ventiq";

enum class Scope { User, System };

// Path of the settings file of a scope.
QString FilePath(Scope scope);

// A QSettings object on the file of the scope (fallbacks off).
std::unique_ptr<QSettings> Open(Scope scope);

// "A\B\C" -> "A/B/C"; a value name joined to its key: Key("A\B", "V") -> "A/B/V".
QString Key(const QString &registryPath);
QString Key(const QString &registryPath, const QString &valueName);

// Reads a value. A missing file gives the default with a log line (level 128);
// a file that exists but cannot be read gives the default with a log line
// (level 8) and *error set. Nothing is thrown.
QVariant Read(Scope scope, const QString &key, const QVariant &defaultValue = QVariant(), QString *error = nullptr);

// Writes a value and syncs the file; false (with *error) when it cannot be
// written. The user's file is kept readable by its owner only.
bool Write(Scope scope, const QString &key, const QVariant &value, QString *error = nullptr);

// Removes a value or a whole key; false (with *error) when the file cannot be
// written.
bool Remove(Scope scope, const QString &key, QString *error = nullptr);

} // namespace Settings
