#pragma once
// One operator account as read from RUVO_BENUTZER, the records that the user
// manager hands out, and the salted password hash every account carries.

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
    QString Passwort;               // stored 40-character hash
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
// The text in Windows-1252; characters outside it become "?".
QByteArray ToWindows1252(const QString &text);

// 32 upper-case hex digits of MD5(Windows-1252 of salt + password).
QString Digest(const QString &salt, const QString &password);

// 8 upper-case hex digits of the 32-bit millisecond tick count.
QString TickSalt();

// Salt (8 characters) followed by the digest: 40 characters.
QString Generate(const QString &password);
QString Generate(const QString &password, const QString &salt);

// True when saved is 40 characters and equals its first 8 characters
// followed by the digest of those and the password. The digest is compared
// in constant time.
bool Check(const QString &password, const QString &saved);
} // namespace PasswordHash
