/*
 * Reads the RFID password settings, checks their form, and uses them to hash passwords and to
 * classify a reported hash. The hashing and classifying methods fetch the set through
 * Configuration(), which prefers a set put in by SetConfiguration and otherwise reads the system
 * settings afresh on each call.
 */
#include "ventiq/editors/RFIDPassword.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QRegularExpression>

#include <openssl/evp.h>

namespace {
std::optional<TRFIDConfiguration> &override_()
{
    static std::optional<TRFIDConfiguration> c;
    return c;
}
bool &overrideSet()
{
    static bool set = false;
    return set;
}
const QString kKey = QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\RFID");
} // namespace

bool TRFIDConfiguration::IsValid(QString *why) const
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{5}$"));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{40}$"));
    // Returns false itself, so each check can name its value and leave in one statement; the first
    // value that fails is the one reported.
    auto fail = [why](const char *name) {
        if (why)
            *why = QString::fromLatin1(name);
        return false;
    };
    if (!digits.match(DefaultPassword).hasMatch())
        return fail("DefaultPassword");
    if (Salt.size() != 45)
        return fail("Salt");
    if (!hex.match(DigestA).hasMatch())
        return fail("DigestA");
    if (!hex.match(DigestB).hasMatch())
        return fail("DigestB");
    return true;
}

std::optional<TRFIDConfiguration> TRFIDPasswordHandler::LoadConfiguration(QString *why)
{
    TRFIDConfiguration c;
    c.DefaultPassword = Settings::Read(Settings::Scope::System, Settings::Key(kKey, QStringLiteral("DefaultPassword"))).toString();
    c.Salt = Settings::Read(Settings::Scope::System, Settings::Key(kKey, QStringLiteral("Salt"))).toString();
    c.DigestA = Settings::Read(Settings::Scope::System, Settings::Key(kKey, QStringLiteral("DigestA"))).toString();
    c.DigestB = Settings::Read(Settings::Scope::System, Settings::Key(kKey, QStringLiteral("DigestB"))).toString();
    QString bad;
    if (!c.IsValid(&bad)) {
        if (why)
            *why = QStringLiteral("RFID-Einstellung fehlt oder hat nicht die erwartete Form: ") + bad;
        return std::nullopt;
    }
    return c;
}

void TRFIDPasswordHandler::SetConfiguration(const std::optional<TRFIDConfiguration> &configuration)
{
    override_() = configuration;
    // The flag follows has_value(), so putting in nullopt switches Configuration() back to the
    // system settings instead of returning an empty set.
    overrideSet() = configuration.has_value();
}

std::optional<TRFIDConfiguration> TRFIDPasswordHandler::Configuration(QString *why)
{
    if (overrideSet())
        return override_();
    return LoadConfiguration(why);
}

QString TRFIDPasswordHandler::GetDefaultPassword()
{
    const auto c = Configuration();
    return c ? c->DefaultPassword : QString();
}

QString TRFIDPasswordHandler::Ripemd160Hex(const QByteArray &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // An empty string marks failure, for instance when the OpenSSL library in use does not offer
    // RIPEMD-160; GetPasswordHash then returns an empty string too.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &len, EVP_ripemd160(), nullptr) != 1 || len != 20)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(md), 20).toHex().toUpper());
}

QString TRFIDPasswordHandler::GetPasswordHash(const QString &password)
{
    const auto c = Configuration();
    const QString text = password + (c ? c->Salt : QString());
    QByteArray bytes;
    bytes.reserve(text.size());
    // One byte per UTF-16 unit, its low eight bits: "ü" (U+00FC) becomes FC, not the two bytes of
    // UTF-8. Another encoding would change the hash of such passwords.
    for (QChar ch : text)
        bytes.append(char(ch.unicode() & 0xFF));
    const QString hex = Ripemd160Hex(bytes);
    QString out;
    for (int i = 0; i + 1 < hex.size(); i += 2)
        out += hex.mid(i, 2) + QLatin1Char(' ');
    return out;
}

TRFIDPasswordState TRFIDPasswordHandler::GetPasswordState(const QString &passwordHash)
{
    const auto c = Configuration();
    // Compared as plain text, so the hash has to come as 40 upper-case digits without blanks.
    // Without a configuration only the two fixed patterns are recognised and everything else
    // counts as pwSet.
    if (passwordHash == QString(40, QLatin1Char('0')) || passwordHash == QString(40, QLatin1Char('F')) || (c && passwordHash == c->DigestA))
        return pwInvalid;
    if (c && passwordHash == c->DigestB)
        return pwInitial;
    return pwSet;
}
