/*
 * Turns mail passwords into hex text and back, eight characters at a time, each block on its own
 * under the same key. The overloads without a key fetch it from the system settings on each call
 * and hand it to the ones that do the work. Padding is added before the first block and stripped
 * after the last, so both directions must agree on pad character and block size.
 */
#include "marlun/model/PasswordEncryption.h"

#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"

#include <QSettings>

#include <memory>

namespace
{
// Takes the low byte of the first eight characters; a shorter key leaves the remaining bytes 0.
des::Block keyBlock(const QString &key)
{
    des::Block k{};
    for (int i = 0; i < 8 && i < key.size(); ++i)
        k[i] = uint8_t(key.at(i).unicode() & 0xFF);
    return k;
}
} // namespace

namespace passwort
{
QString MailKey(QSettings &settings)
{
    return settings.value(QLatin1String(MailKeySetting), QLatin1String(MailKeyDefault)).toString();
}

QString MailKey()
{
    const std::unique_ptr<QSettings> settings = Settings::Open(Settings::Scope::System);
    return MailKey(*settings);
}

QString EncryptMailPassword(const QString &text, const QString &key)
{
    if (text.isEmpty())
        return QString();
    QString plain = text;
    while (plain.size() % 8 != 0)
        plain.append(QLatin1Char('*'));
    const des::Block k = keyBlock(key);
    QString result;
    result.reserve(plain.size() * 2);
    for (qsizetype at = 0; at < plain.size(); at += 8) {
        des::Block b;
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t(plain.at(at + i).unicode() & 0xFF);
        const des::Block c = des::Encrypt(k, b);
        result += BytesToHex(QByteArrayView(c.data(), c.size()));
    }
    return result;
}

QString EncryptMailPassword(const QString &text) { return EncryptMailPassword(text, MailKey()); }

QString DecryptMailPassword(const QString &text, const QString &key)
{
    // A block of 8 bytes is 16 hex digits, so a text of 24 digits is refused here.
    if (text.isEmpty() || text.size() % 2 != 0 || text.size() % 16 != 0)
        return QString();
    const des::Block k = keyBlock(key);
    QString result;
    for (qsizetype at = 0; at < text.size(); at += 16) {
        des::Block b;
        if (!des::ParseHexBlock(text, at, b))
            return QString();
        for (uint8_t v : des::Decrypt(k, b))
            result.append(QChar(char16_t(v)));
    }
    while (result.endsWith(QLatin1Char('*')))
        result.chop(1);
    return result;
}

QString DecryptMailPassword(const QString &text) { return DecryptMailPassword(text, MailKey()); }
} // namespace passwort
