#pragma once
// The administrator-console password of the communication process. Only a
// salted PBKDF2-SHA256 hash is stored, in the machine-wide settings:
//   "SOFTWARE\Ruvomarvo\Ventiq\Dravik", value "ConsolePassword",
//   text "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>".
// Without a stored hash (or with one that cannot be read) no password opens
// the console.

#include <QByteArray>
#include <QString>

namespace ConsolePassword {

inline constexpr int kIterations = 100000;

// The stored form of a password with a fresh random salt.
QString MakeHash(const QString &password, int iterations = kIterations);
// True when the password matches the stored form (constant-time compare of
// the derived keys); false for an empty or malformed stored form.
bool Verify(const QString &password, const QString &stored);

// The settings key and the store itself.
QString SettingsKey();
QString Stored();
bool Store(const QString &password, QString *error = nullptr);

// Equal byte strings, taking the same time wherever they differ.
bool ConstantTimeEqual(const QByteArray &a, const QByteArray &b);

} // namespace ConsolePassword
