/*
 * Derives new stored passwords through RemotePassword and checks an entered one by the form of the
 * saved text, recomputing the salted MD5 for the first form.
 */
#include "marlun/model/ruvoUser.h"

#include "gemeinsamme_bibliotheken/crypto/RemotePassword.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QCryptographicHash>

namespace PasswordHash
{
QByteArray ToWindows1252(const QString &text)
{
    return Windows1252::Encode(text);
}

QString Digest(const QString &salt, const QString &password)
{
    const QByteArray md5 = QCryptographicHash::hash(ToWindows1252(salt + password), QCryptographicHash::Md5);
    // toHex yields lower case, and Check compares exact code units, so stored upper-case digits
    // match only after toUpper.
    return QString::fromLatin1(md5.toHex().toUpper());
}

QString LegacyForm(const QString &password, const QString &salt)
{
    return salt + Digest(salt, password);
}

QString Generate(const QString &password)
{
    return RemotePassword::Derive(password);
}

bool IsCurrent(const QString &saved)
{
    return RemotePassword::FormOf(saved) == RemotePassword::Form::Current;
}

bool Check(const QString &password, const QString &saved)
{
    if (IsCurrent(saved))
        return RemotePassword::Matches(password, saved);
    // Exactly 40 characters keep the index 8 + i below within 8 to 39.
    if (saved.size() != 40)
        return false;
    const QString expected = Digest(saved.left(8), password);
    char16_t diff = 0;
    // A bit that differs at one position stays set in diff to the end.
    for (int i = 0; i < 32; ++i)
        diff |= char16_t(expected.at(i).unicode() ^ saved.at(8 + i).unicode());
    return diff == 0;
}
} // namespace PasswordHash
