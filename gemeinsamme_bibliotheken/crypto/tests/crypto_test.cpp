// DES single blocks against a published vector, the auto-login cipher
// with its key sets in a settings file, and the stored remote password.

#include "gemeinsamme_bibliotheken/crypto/RemotePassword.h"
#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace
{
// The hex text must hold at most 16 digits, since std::copy does not check the room in b. With
// fewer, the remaining bytes stay zero.
des::Block block(const char *hex)
{
    des::Block b{};
    const QByteArray bytes = QByteArray::fromHex(hex);
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return b;
}

// Fixed keys make the cipher texts repeatable and keep the cipher test independent of the key sets
// on the computer it runs on.
TReversibleKeys testKeys()
{
    TReversibleKeys k;
    k.K1 = block("0123456789ABCDEF");
    k.K2 = block("FEDCBA9876543210");
    k.K3 = block("133457799BBCDFF1");
    return k;
}
} // namespace

TEST(DesBlock, PublishedVectorBothDirections)
{
    const des::Block key = block("133457799BBCDFF1");
    // Both directions matter to the auto-login cipher: enciphering needs a DES decryption in its
    // middle pass, and deciphering needs an encryption there.
    EXPECT_EQ(des::Encrypt(key, block("0123456789ABCDEF")), block("85E813540F0AB405"));
    EXPECT_EQ(des::Decrypt(key, block("85E813540F0AB405")), block("0123456789ABCDEF"));
}

TEST(AutoLoginCipher, FormatDeterminismAndReverse)
{
    namespace R = ReversiblePasswordEncryption;
    const TReversibleKeys keys = testKeys();
    const QString c = R::ReversibleEncrypt(QStringLiteral("geheim"), 0xA7, keys);
    EXPECT_EQ(c.size(), 66);
    EXPECT_TRUE(c.startsWith(QStringLiteral("A7")));
    EXPECT_EQ(c, R::ReversibleEncrypt(QStringLiteral("geheim"), 0xA7, keys));
    // The first two digits differ with the salt anyway, so only the blocks after them are
    // compared. This shows that the salt also changes the enciphered bytes.
    EXPECT_NE(c.mid(2), R::ReversibleEncrypt(QStringLiteral("geheim"), 0xA8, keys).mid(2));
    EXPECT_EQ(R::ReversibleDecrypt(c, keys), QStringLiteral("geheim"));

    // Only the first 32 characters are enciphered.
    const QString forty = QStringLiteral("0123456789012345678901234567890123456789");
    const QString c40 = R::ReversibleEncrypt(forty, 0, keys);
    EXPECT_EQ(c40, R::ReversibleEncrypt(forty.left(32), 0, keys));
    EXPECT_EQ(R::ReversibleDecrypt(c40, keys), forty.left(32));

    // The keys chain from block to block: equal plain blocks give different cipher blocks.
    const QString same = R::ReversibleEncrypt(QString(32, QLatin1Char('a')), 1, keys);
    // Characters 2 to 17 are block 0 and 18 to 33 are block 1. Both held "aaaaaaaa" under the same
    // salt, so only the changed keys can make them differ.
    EXPECT_NE(same.mid(2, 16), same.mid(18, 16));

    // Two digits short of 66: refused by the length check before a block is deciphered.
    EXPECT_EQ(R::ReversibleDecrypt(c.left(64), keys), QString());
}

TEST(AutoLoginCipher, KeysFromSettings)
{
    namespace R = ReversiblePasswordEncryption;
    QTemporaryDir dir;
    // An INI file in a temporary directory takes the place of the system-scope settings, so the
    // computer's own key sets are not touched.
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    TReversibleKeys k0, k1;
    EXPECT_FALSE(R::BuildKeys(0, k0, settings)); // nothing built in
    ASSERT_TRUE(R::GenerateKeys(settings));
    ASSERT_TRUE(R::BuildKeys(0, k0, settings));
    ASSERT_TRUE(R::BuildKeys(1, k1, settings));
    EXPECT_NE(k0.K1, k1.K1);
    const QString file = settings.fileName();
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadOther | QFile::WriteOther), 0); // closed to others
    // A key file that others can read (from before) is closed on the next call.
    QFile::setPermissions(file, QFile::permissions(file) | QFile::ReadOther);
    TReversibleKeys again;
    // Both sets are found here, so no new ones are drawn, but the file's mode is still corrected
    // on that path.
    ASSERT_TRUE(R::GenerateKeys(settings)); // keeps existing keys
    ASSERT_TRUE(R::BuildKeys(0, again, settings));
    EXPECT_EQ(again.K2, k0.K2);
    EXPECT_EQ(QFile::permissions(file) & QFile::ReadOther, 0);
    // Starts from known keys, so that a write by the refused selector 2 would show.
    TReversibleKeys untouched = testKeys();
    EXPECT_FALSE(R::BuildKeys(2, untouched, settings));
    EXPECT_EQ(untouched.K1, testKeys().K1);
    // Four characters instead of 48: parseKeySet refuses the text by its length, before it looks
    // at the digits.
    settings.setValue(QLatin1String(R::KeySetting0), QStringLiteral("12XY"));
    EXPECT_FALSE(R::BuildKeys(0, untouched, settings));
}

// A new stored form names its scheme and rounds, has a salt of its own
// (two forms of one password differ) and derives with PBKDF2-HMAC-SHA256 (a
// published vector); the old form is still read; a wrong password matches
// neither, and a damaged form matches nothing.
TEST(RemotePassword, SaltedSlowFormAndTheOldOne)
{
    using namespace RemotePassword;
    // One password derived twice: with equal rounds, only the random salt can make the two texts
    // differ.
    const QString a = Derive(QStringLiteral("Geheim-1")), b = Derive(QStringLiteral("Geheim-1"));
    const QList<QString> parts = a.split(QLatin1Char('$'));
    ASSERT_EQ(parts.size(), 4) << a.toStdString();
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1].toInt(), kIterations);
    EXPECT_GE(kIterations, 100000);
    EXPECT_EQ(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
    EXPECT_NE(a, b);
    EXPECT_NE(a.section(QLatin1Char('$'), 2, 2), b.section(QLatin1Char('$'), 2, 2));
    // Only the key field is compared. The four-byte salt is below the eight that parse asks for,
    // so FormOf would call the whole text Damaged.
    EXPECT_EQ(Derive(QStringLiteral("password"), 4096, "salt").section(QLatin1Char('$'), 3, 3).toLatin1(),
              QByteArray::fromHex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a").toBase64());

    // The old form: 1,301 rounds of SHA-1 over the hexadecimal text.
    QByteArray x = QCryptographicHash::hash("secretqopdarnktwfyhbulexic", QCryptographicHash::Sha1).toHex();
    for (int i = 0; i < 1300; ++i)
        x = QCryptographicHash::hash(x, QCryptographicHash::Sha1).toHex();
    const QString legacy = LegacyHash(QStringLiteral("secret"));
    EXPECT_EQ(legacy, QString::fromLatin1(x));

    // Well-formed fields of 32 and 16 bytes, so that a row built from them is refused for the one
    // field it spoils.
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64()), salt = QString::fromLatin1(QByteArray(16, 's').toBase64());
    // "key cut" drops the last 4 of 44 base64 characters, which leaves 30 key bytes instead of 32.
    // "too many rounds" lies above 10,000,000 and "too few rounds" below 1,000; "a field more"
    // splits into five parts.
    const struct
    {
        const char *what;
        QString stored, password;
        Form form;
        bool matches;
    } cases[] = {
        {"current, right", a, QStringLiteral("Geheim-1"), Form::Current, true},
        {"current, wrong", a, QStringLiteral("Geheim-2"), Form::Current, false},
        {"current, empty password", a, QString(), Form::Current, false},
        {"old, right", legacy, QStringLiteral("secret"), Form::Legacy, true},
        {"old, wrong", legacy, QStringLiteral("Secret"), Form::Legacy, false},
        {"nothing stored", QString(), QString(), Form::Empty, false},
        {"old form in capitals", legacy.toUpper(), QStringLiteral("secret"), Form::Damaged, false},
        {"old form cut", legacy.left(39), QStringLiteral("secret"), Form::Damaged, false},
        {"other scheme", QStringLiteral("pbkdf2-sha1$200000$") + salt + QLatin1Char('$') + key, QStringLiteral("x"), Form::Damaged, false},
        {"rounds not a number", QStringLiteral("pbkdf2-sha256$2e5$") + salt + QLatin1Char('$') + key, QStringLiteral("x"), Form::Damaged, false},
        {"too many rounds", QStringLiteral("pbkdf2-sha256$999999999$") + salt + QLatin1Char('$') + key, QStringLiteral("x"), Form::Damaged, false},
        {"too few rounds", QStringLiteral("pbkdf2-sha256$10$") + salt + QLatin1Char('$') + key, QStringLiteral("x"), Form::Damaged, false},
        {"salt not base64", QStringLiteral("pbkdf2-sha256$200000$*bad*$") + key, QStringLiteral("x"), Form::Damaged, false},
        {"key cut", a.left(a.size() - 4), QStringLiteral("Geheim-1"), Form::Damaged, false},
        {"a field more", a + QStringLiteral("$x"), QStringLiteral("Geheim-1"), Form::Damaged, false},
    };
    for (const auto &c : cases) {
        // Puts the row's name into a failure message; the EXPECT checks let the loop go on to the
        // other rows.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FormOf(c.stored), c.form);
        EXPECT_EQ(Matches(c.password, c.stored), c.matches);
    }
}
