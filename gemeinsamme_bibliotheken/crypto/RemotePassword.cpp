/*
 * Derives, classifies and checks the stored texts of a password. isLegacy sorts out the 40-digit
 * hex form; other texts go to parse, which splits them at "$" and checks the fields. Derive writes
 * the layout that parse reads, so a change to the fields or their bounds concerns both. A failed
 * PBKDF2 run comes back as an empty byte array, which sameBytes refuses to match.
 */
#include "gemeinsamme_bibliotheken/crypto/RemotePassword.h"

#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace
{
const QByteArray kScheme = QByteArrayLiteral("pbkdf2-sha256");
// Goes into each old form: with another value here, stored old forms would no longer match.
const QByteArray kLegacySalt = QByteArrayLiteral("qopdarnktwfyhbulexic");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// What a stored form may name: fewer rounds than the lower bound would be
// no protection, more than the upper one would let a damaged row stall the
// program.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QByteArray key(kKeyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kKeyBytes, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        return QByteArray();
    return key;
}

QByteArray sha1Hex(const QByteArray &data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), digest, &length, EVP_sha1(), nullptr) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

// An empty value never matches, so a failed derivation cannot count as a right password. The sizes
// are compared first because CRYPTO_memcmp reads the same number of bytes from both.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

struct Parsed
{
    bool ok = false;
    int iterations = 0;
    QByteArray salt, key;
};

QByteArray strictBase64(const QByteArray &text)
{
    // Without the abort flag Qt skips characters outside the alphabet, and a damaged field could
    // still decode to something.
    const auto r = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return r ? r.decoded : QByteArray();
}

Parsed parse(const QString &stored)
{
    Parsed p;
    // "$" is not in the base64 alphabet, so a well-formed text splits into exactly four parts.
    const QList<QByteArray> parts = stored.toLatin1().split('$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return p;
    bool number = false;
    p.iterations = parts[1].toInt(&number);
    p.salt = strictBase64(parts[2]);
    p.key = strictBase64(parts[3]);
    // Writing the number back and comparing refuses other spellings of it, such as "0200000" or
    // "+200000".
    p.ok = number && QByteArray::number(p.iterations) == parts[1] && p.iterations >= kMinIterations && p.iterations <= kMaxIterations
           && p.salt.size() >= 8 && p.key.size() == kKeyBytes;
    return p;
}

bool isLegacy(const QString &stored)
{
    if (stored.size() != 40)
        return false;
    for (const QChar c : stored)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}
} // namespace

namespace RemotePassword
{
QString Derive(const QString &password, int iterations, const QByteArray &salt)
{
    const QByteArray key = pbkdf2(password.toUtf8(), salt, iterations);
    // The empty result must not be stored as a password: FormOf would read it as Form::Empty.
    if (key.isEmpty() || salt.isEmpty())
        return QString();
    return QString::fromLatin1(kScheme + '$' + QByteArray::number(iterations) + '$' + salt.toBase64() + '$' + key.toBase64());
}

QString Derive(const QString &password, int iterations)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        return QString();
    return Derive(password, iterations, salt);
}

QString LegacyHash(const QString &password)
{
    QByteArray h = sha1Hex(password.toUtf8() + kLegacySalt);
    // With the call above this makes 1,301 rounds, each later one over the 40 hex characters of
    // the last digest, not its 20 raw bytes.
    for (int i = 0; i < 1300; ++i)
        h = sha1Hex(h);
    return QString::fromLatin1(h);
}

Form FormOf(const QString &stored)
{
    if (stored.isEmpty())
        return Form::Empty;
    if (isLegacy(stored))
        return Form::Legacy;
    return parse(stored).ok ? Form::Current : Form::Damaged;
}

bool Matches(const QString &password, const QString &stored)
{
    if (isLegacy(stored))
        return sameBytes(LegacyHash(password).toLatin1(), stored.toLatin1());
    const Parsed p = parse(stored);
    if (!p.ok) {
        // The work of a check all the same, against a stand-in.
        (void)pbkdf2(password.toUtf8(), QByteArray(kSaltBytes, '\0'), kIterations);
        return false;
    }
    return sameBytes(pbkdf2(password.toUtf8(), p.salt, p.iterations), p.key);
}
} // namespace RemotePassword
