#pragma once
// Encipherment of the stored e-mail server passwords: DES in electronic
// codebook mode under the mail key, written as upper-case hex. The plain text
// is padded with "*" to a multiple of 8 characters; deciphering removes every
// trailing "*".
//
// The mail key is a system-scope setting ("MailKey", 8 characters, default
// "hadrofen") shared by everything that writes or reads these passwords.

#include <QString>

class QSettings;

namespace passwort
{
inline constexpr const char *MailKeySetting = "MailKey";
inline constexpr const char *MailKeyDefault = "hadrofen";

// The mail key from the system-scope settings (default when unset).
QString MailKey();
QString MailKey(QSettings &settings);

// Empty for an empty text.
QString EncryptMailPassword(const QString &text);
QString EncryptMailPassword(const QString &text, const QString &key);

// Empty for an empty text, a text of odd length, a text with characters that
// are not hex digits, or one whose byte count is not a multiple of 8.
QString DecryptMailPassword(const QString &text);
QString DecryptMailPassword(const QString &text, const QString &key);
} // namespace passwort
