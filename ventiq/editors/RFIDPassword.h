#pragma once
// The write password that the mobile app needs to write to a fan over RFID:
// the hash sent to the fan (RIPEMD-160 over password and salt) and the
// classification of the hash a fan reports. The factory-default password,
// the salt and the two digests that mark the factory default and a sample
// without a proper password are site configuration (system settings, key
// SOFTWARE\Ruvomarvo\Ventiq\RFID: DefaultPassword, Salt, DigestA, DigestB),
// checked for form when read and never logged.

#include <QString>

#include <optional>

enum TRFIDPasswordState { pwSet = 0, pwInitial = 1, pwInvalid = 2, pwStateUnknown = 3 };

struct TRFIDConfiguration
{
    QString DefaultPassword; // five decimal digits
    QString Salt;            // 45 characters
    QString DigestA;         // 40 upper-case hex digits: no proper password
    QString DigestB;         // 40 upper-case hex digits: factory default
    // Whether every value has its form; *why names the first that has not.
    bool IsValid(QString *why = nullptr) const;
};

class TRFIDPasswordHandler
{
public:
    // The configuration from the system settings; empty (with *why) when a
    // value is missing or malformed.
    static std::optional<TRFIDConfiguration> LoadConfiguration(QString *why = nullptr);
    // Tests put their own set (nullopt: read the settings again).
    static void SetConfiguration(const std::optional<TRFIDConfiguration> &configuration);
    static std::optional<TRFIDConfiguration> Configuration(QString *why = nullptr);

    static QString GetDefaultPassword();
    // Two upper-case hex digits and a blank per digest byte (60 characters).
    static QString GetPasswordHash(const QString &password);
    static TRFIDPasswordState GetPasswordState(const QString &passwordHash);
    // RIPEMD-160 of bytes as 40 upper-case hex digits.
    static QString Ripemd160Hex(const QByteArray &bytes);
};
