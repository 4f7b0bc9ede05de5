/*
 * Turns a console password into a self-describing text record and checks a typed password against
 * such a record. MakeHash and Verify both go through derive, so digest, password encoding and key
 * length must stay the same for records already stored; salt and iteration count travel inside the
 * record. Store and Stored share SettingsKey and the system scope, which keeps writer and reader
 * on the same value.
 */
#include "dravik/console/ConsolePassword.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace ConsolePassword {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Bounds on a stored iteration count: a tampered value must neither make the
// check trivial nor let one login attempt run for minutes.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyBytes);
}

} // namespace

bool ConstantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    // Different sizes set diff at once, and the loop still runs over the longer input with 0 for
    // missing bytes. So {1} against {1, 0} stays unequal although both XOR results are 0.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = qMax(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? uchar(a[i]) : 0;
        const unsigned char y = i < b.size() ? uchar(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

QString MakeHash(const QString &password, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, iterations).toBase64())}
        .join(QLatin1Char('$'));
}

bool Verify(const QString &password, const QString &stored)
{
    // "$" is not a base64 character, so a well-formed record splits into exactly four parts.
    const QStringList parts = stored.trimmed().split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations)
        return false;
    // Strict decoding reports a stray character as an error; the default mode would skip it and go
    // on with altered bytes.
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyBytes)
        return false;
    return ConstantTimeEqual(derive(password, salt.decoded, iterations), key.decoded);
}

QString SettingsKey() { return Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\Dravik"), QStringLiteral("ConsolePassword")); }

QString Stored() { return Settings::Read(Settings::Scope::System, SettingsKey()).toString(); }

bool Store(const QString &password, QString *error)
{
    return Settings::Write(Settings::Scope::System, SettingsKey(), MakeHash(password), error);
}

} // namespace ConsolePassword
