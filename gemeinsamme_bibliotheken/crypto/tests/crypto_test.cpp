// DES single blocks against a published vector, and the auto-login cipher
// with its key sets in a settings file.

#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace
{
des::Block block(const char *hex)
{
    des::Block b{};
    const QByteArray bytes = QByteArray::fromHex(hex);
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return b;
}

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
    EXPECT_NE(c.mid(2), R::ReversibleEncrypt(QStringLiteral("geheim"), 0xA8, keys).mid(2));
    EXPECT_EQ(R::ReversibleDecrypt(c, keys), QStringLiteral("geheim"));

    // Only the first 32 characters are enciphered.
    const QString forty = QStringLiteral("0123456789012345678901234567890123456789");
    const QString c40 = R::ReversibleEncrypt(forty, 0, keys);
    EXPECT_EQ(c40, R::ReversibleEncrypt(forty.left(32), 0, keys));
    EXPECT_EQ(R::ReversibleDecrypt(c40, keys), forty.left(32));

    // The keys chain from block to block: equal plain blocks give different cipher blocks.
    const QString same = R::ReversibleEncrypt(QString(32, QLatin1Char('a')), 1, keys);
    EXPECT_NE(same.mid(2, 16), same.mid(18, 16));

    EXPECT_EQ(R::ReversibleDecrypt(c.left(64), keys), QString());
}

TEST(AutoLoginCipher, KeysFromSettings)
{
    namespace R = ReversiblePasswordEncryption;
    QTemporaryDir dir;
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
    ASSERT_TRUE(R::GenerateKeys(settings)); // keeps existing keys
    ASSERT_TRUE(R::BuildKeys(0, again, settings));
    EXPECT_EQ(again.K2, k0.K2);
    EXPECT_EQ(QFile::permissions(file) & QFile::ReadOther, 0);
    TReversibleKeys untouched = testKeys();
    EXPECT_FALSE(R::BuildKeys(2, untouched, settings));
    EXPECT_EQ(untouched.K1, testKeys().K1);
    settings.setValue(QLatin1String(R::KeySetting0), QStringLiteral("12XY"));
    EXPECT_FALSE(R::BuildKeys(0, untouched, settings));
}
