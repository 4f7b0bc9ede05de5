#pragma once
// One operator account as read from RUVO_BENUTZER, the records that the user
// manager hands out, and the stored form of the password every account
// carries.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>

#include "marlun/types/MarlunRecords.h"

struct TruvoUser
{
    int16_t UserID = -1;            // -1: nobody
    QDateTime Date;
    QDateTime Time;
    int32_t ConfigurationID = -1;
    QString UserName;
    QString Passwort;               // stored form of the password (PasswordHash)
    QString PersonName;
    QChar Locked = QLatin1Char(' '); // "X" locked; "1"/"0" in the list buffer
    int16_t UserGroupID = -1;       // smaller id = more powerful group
    QString ConfigurationName;
    int32_t MayClose = 0;
    int32_t IsAutologinUser = 0;
};

struct TUserGroupEntry
{
    int32_t UserPermissionGroupID = -1;
    QString GroupName;
};

namespace PasswordHash
{
// The stored form of an operator password is the remote password's
// (RemotePassword.h): PBKDF2-HMAC-SHA256 of the UTF-8 password with a random
// salt of 16 bytes per password, named by its scheme,
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
// The first form, 40 characters (an 8-digit salt made of the millisecond
// tick followed by the 32 upper-case hex digits of one MD5 of the Windows-1252
// text salt + password), is still read so that existing accounts log in; the
// login replaces it with the current form.

// The text in Windows-1252; characters outside it become "?".
QByteArray ToWindows1252(const QString &text);

// 32 upper-case hex digits of MD5(Windows-1252 of salt + password).
QString Digest(const QString &salt, const QString &password);

// A new stored form with a fresh random salt; empty when the system's
// random source or the derivation fails (nothing may be stored then).
QString Generate(const QString &password);

// The first form with the given salt (old rows, tests).
QString LegacyForm(const QString &password, const QString &salt);

// True when saved is the current form (a login need not renew it).
bool IsCurrent(const QString &saved);

// True when password is the one of saved, in either form. The first form
// matches when saved is 40 characters and equals its first 8 characters
// followed by the digest of those and the password. Digests are compared in
// constant time.
bool Check(const QString &password, const QString &saved);
} // namespace PasswordHash
