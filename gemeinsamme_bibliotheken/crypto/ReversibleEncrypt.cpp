/*
 * Turns short passwords into 66 hex characters and back, and keeps the key sets for this in a
 * settings file. ReversibleEncrypt and ReversibleDecrypt walk four 8-byte blocks with a local copy
 * of the start keys; the result of each pass becomes the key of that pass in the next block, so
 * both directions must change the keys in step. The block operations go through runDes to one
 * shared OpenSSL cipher. BuildKeys reads the sets that GenerateKeys writes.
 */
#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace
{
// DES lives in OpenSSL 3's legacy provider. A library context of our own
// keeps the legacy provider out of the process's default context.
struct DesCipher
{
    OSSL_LIB_CTX *ctx = nullptr;
    EVP_CIPHER *cipher = nullptr;

    DesCipher()
    {
        ctx = OSSL_LIB_CTX_new();
        if (!ctx)
            return;
        // Loading a provider by hand turns off OpenSSL's automatic loading of the default one in
        // this context, so both are named. When a step fails, cipher stays null and runDes throws.
        if (!OSSL_PROVIDER_load(ctx, "legacy") || !OSSL_PROVIDER_load(ctx, "default"))
            return;
        cipher = EVP_CIPHER_fetch(ctx, "DES-ECB", nullptr);
    }
    ~DesCipher()
    {
        EVP_CIPHER_free(cipher);
        OSSL_LIB_CTX_free(ctx);
    }
};

const DesCipher &desCipher()
{
    // Built once, at the first call, even when several threads arrive together. A failed set-up is
    // kept as well: later calls find the same null cipher.
    static DesCipher instance;
    return instance;
}

des::Block runDes(const des::Block &key, const des::Block &data, bool encrypt)
{
    const DesCipher &d = desCipher();
    if (!d.cipher)
        throw std::runtime_error("DES cipher not available (OpenSSL legacy provider)");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!c || EVP_CipherInit_ex2(c.get(), d.cipher, key.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1)
        throw std::runtime_error("DES initialisation failed");
    // Padding is on by default; when deciphering it would hold back the last full block, and len
    // would be 0 instead of 8.
    EVP_CIPHER_CTX_set_padding(c.get(), 0);
    des::Block out{};
    int len = 0;
    if (EVP_CipherUpdate(c.get(), out.data(), &len, data.data(), int(data.size())) != 1 || len != 8)
        throw std::runtime_error("DES block operation failed");
    return out;
}

bool parseKeySet(const QString &text, TReversibleKeys &keys)
{
    const QString t = text.trimmed();
    if (t.size() != 48)
        return false;
    // Parsed into a local copy first, so that a bad digit in the third block leaves the caller's
    // keys as they were.
    TReversibleKeys k;
    if (!des::ParseHexBlock(t, 0, k.K1) || !des::ParseHexBlock(t, 16, k.K2) || !des::ParseHexBlock(t, 32, k.K3))
        return false;
    keys = k;
    return true;
}
} // namespace

namespace des
{
Block Encrypt(const Block &key, const Block &data) { return runDes(key, data, true); }
Block Decrypt(const Block &key, const Block &data) { return runDes(key, data, false); }

bool ParseHexBlock(const QString &text, qsizetype at, Block &out)
{
    if (at < 0 || at + 16 > text.size())
        return false;
    for (int i = 0; i < 8; ++i) {
        const int hi = HexDigitValue(text.at(at + 2 * i));
        const int lo = HexDigitValue(text.at(at + 2 * i + 1));
        if (hi < 0 || lo < 0)
            return false;
        // For example "A7" gives 10 * 16 + 7 = 167.
        out[i] = uint8_t(hi * 16 + lo);
    }
    return true;
}
} // namespace des

namespace ReversiblePasswordEncryption
{
bool BuildKeys(uint8_t selector, TReversibleKeys &keys, QSettings &settings)
{
    const char *name = selector == 0 ? KeySetting0 : selector == 1 ? KeySetting1 : nullptr;
    if (!name)
        return false;
    return parseKeySet(settings.value(QLatin1String(name)).toString(), keys);
}

bool BuildKeys(uint8_t selector, TReversibleKeys &keys)
{
    const std::unique_ptr<QSettings> settings = Settings::Open(Settings::Scope::System);
    return BuildKeys(selector, keys, *settings);
}

// The key sets decipher every stored auto-login password: the file that
// holds them is closed to others (its owner and group, the operators, keep
// their rights) before they go in. Later writes keep the file's mode.
static bool closeToOthers(const QString &file)
{
    const QFileInfo info(file);
    if (!info.exists()) {
        // The file must exist before its mode can be set; opening it for writing creates it empty.
        QDir().mkpath(info.absolutePath());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    const QFile::Permissions mode = QFile::permissions(file);
    return QFile::setPermissions(file, mode & ~(QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}

bool GenerateKeys(QSettings &settings)
{
    TReversibleKeys probe;
    if (BuildKeys(0, probe, settings) && BuildKeys(1, probe, settings)) {
        closeToOthers(settings.fileName()); // a file from before may still be open to others
        return true;
    }
    if (!closeToOthers(settings.fileName()))
        return false;
    for (const char *name : {KeySetting0, KeySetting1}) {
        // 24 random bytes become the 48 hex digits that parseKeySet asks for, 8 bytes for each of
        // K1, K2 and K3.
        unsigned char bytes[24];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            return false;
        settings.setValue(QLatin1String(name), BytesToHex(QByteArrayView(bytes, sizeof bytes)));
    }
    // setValue may leave the value in memory; sync writes it out, so that status can report a
    // failed write.
    settings.sync();
    return settings.status() == QSettings::NoError && BuildKeys(0, probe, settings);
}

bool GenerateKeys()
{
    const std::unique_ptr<QSettings> settings = Settings::Open(Settings::Scope::System);
    return GenerateKeys(*settings);
}

des::Block ReversibleEncryptBlock(const des::Block &block, uint8_t salt)
{
    des::Block out;
    // XOR undoes itself, so one routine serves both directions: "g" (0x67) with salt 0xA7 gives
    // 0xC0, and 0xC0 with 0xA7 gives 0x67 again.
    for (size_t i = 0; i < block.size(); ++i)
        out[i] = block[i] ^ salt;
    return out;
}

bool HoldsWhole(const QString &text)
{
    if (text.size() > MaxPlainLength || text.endsWith(QLatin1Char(' ')))
        return false;
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

QString ReversibleEncrypt(const QString &text, uint8_t salt, const TReversibleKeys &startKeys)
{
    QString result = ByteToHex(salt);
    QString plain = text.left(32);
    plain = plain.leftJustified(32, QLatin1Char(' '));
    TReversibleKeys k = startKeys;
    for (int blk = 0; blk < 4; ++blk) {
        des::Block b;
        // Only the low byte goes in: U+20AC would become 0xAC. HoldsWhole tells a caller
        // beforehand.
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t(plain.at(blk * 8 + i).unicode() & 0xFF);
        b = ReversibleEncryptBlock(b, salt);
        // Encrypt, decrypt, encrypt, with K1, K2 and K3. Each key is replaced only after its use,
        // by the output of its own pass, so the blocks must be worked through in order.
        des::Block t = des::Encrypt(k.K1, b);
        k.K1 = t;
        b = des::Decrypt(k.K2, t);
        k.K2 = b;
        t = des::Encrypt(k.K3, b);
        k.K3 = t;
        result += BytesToHex(QByteArrayView(t.data(), t.size()));
    }
    return result;
}

QString ReversibleEncrypt(const QString &text, uint8_t salt)
{
    TReversibleKeys keys;
    if (!BuildKeys(0, keys))
        return QString();
    return ReversibleEncrypt(text, salt, keys);
}

QString ReversibleDecrypt(const QString &cipher, const TReversibleKeys &startKeys)
{
    if (cipher.size() != 66)
        return QString();
    const int hi = HexDigitValue(cipher.at(0)), lo = HexDigitValue(cipher.at(1));
    if (hi < 0 || lo < 0)
        return QString();
    const uint8_t salt = uint8_t(hi * 16 + lo);
    TReversibleKeys k = startKeys;
    QString plain;
    for (int blk = 0; blk < 4; ++blk) {
        des::Block c;
        // The two salt digits come first, so block 0 starts at 2 and block 1 at 18.
        if (!des::ParseHexBlock(cipher, 2 + blk * 16, c))
            return QString();
        // The three passes run backwards. Each key takes the value that enciphering gave it: K3
        // the cipher block, K2 the middle result b, K1 the first pass's output t. Replacing one
        // before its use would garble the block.
        const des::Block b = des::Decrypt(k.K3, c);
        k.K3 = c;
        const des::Block t = des::Encrypt(k.K2, b);
        k.K2 = b;
        const des::Block x = des::Decrypt(k.K1, t);
        k.K1 = t;
        for (uint8_t v : ReversibleEncryptBlock(x, salt))
            plain.append(QChar(char16_t(v)));
    }
    while (plain.endsWith(QLatin1Char(' ')))
        plain.chop(1);
    return plain;
}
} // namespace ReversiblePasswordEncryption
