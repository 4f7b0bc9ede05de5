// Stored-password ciphers and the password hash, checked against published
// vectors and against the openssl command-line tool.

#include "marlun/model/PasswordEncryption.h"
#include "marlun/model/ruvoUser.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// The openssl tool's DES-ECB of plain (no padding) under key, as upper hex.
QString opensslDesEcb(const QByteArray &plain, const QByteArray &key)
{
    QProcess p;
    // In OpenSSL 3 single DES sits in the legacy provider, and naming one provider stops the
    // automatic load of the default one, so both are named. -K wants the key as hex digits, and
    // -nopad makes the tool refuse input that is not a multiple of 8 bytes, so the caller has to
    // fill it up first.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-des-ecb"), QStringLiteral("-provider"), QStringLiteral("legacy"),
             QStringLiteral("-provider"), QStringLiteral("default"), QStringLiteral("-nopad"), QStringLiteral("-K"),
             QString::fromLatin1(key.toHex())});
    // The text returned here can never equal a hex string, so a machine without the tool fails the
    // comparison with a readable reason.
    if (!p.waitForStarted(30000))
        return QStringLiteral("openssl did not start");
    p.write(plain);
    // Closing the channel gives the tool its end of input; without it openssl would wait for more
    // data until the timeout.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput().toHex().toUpper());
}
} // namespace

TEST(MailPassword, MatchesOpensslAndRoundTrips)
{
    struct Case { QString plain; int hexLength; };
    // One 8-byte DES block makes 16 hex digits. "abc" is filled up to one block, "exactly8" fits
    // without a further block, and the 9 characters of the last two need two blocks, hence 32.
    const Case cases[] = {
        {QStringLiteral("abc"), 16},
        {QStringLiteral("exactly8"), 16},
        {QStringLiteral("nine char"), 32},
        {QStringLiteral("Geheim\u00e4\u00df!"), 32},
    };
    const QString key = QLatin1String(passwort::MailKeyDefault);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain.toStdString());
        const QString cipher = passwort::EncryptMailPassword(c.plain, key);
        EXPECT_EQ(cipher.size(), c.hexLength);
        QByteArray padded = c.plain.toLatin1();
        // The fill is done here independently of the cipher under test: "abc" gets five asterisks,
        // "exactly8" gets none.
        while (padded.size() % 8)
            padded.append('*');
        EXPECT_EQ(cipher, opensslDesEcb(padded, key.toLatin1()));
        EXPECT_EQ(passwort::DecryptMailPassword(cipher, key), c.plain);
        // Decryption has to take hex digits of either case, although encryption writes upper case.
        EXPECT_EQ(passwort::DecryptMailPassword(cipher.toLower(), key), c.plain);
    }
}

TEST(MailPassword, EdgeInputs)
{
    const QString key = QLatin1String(passwort::MailKeyDefault);
    // Qt treats a null and an empty string as equal, so this accepts either; what counts is that
    // no block of pure fill is produced.
    EXPECT_EQ(passwort::EncryptMailPassword(QString(), key), QString());
    // Trailing asterisks are taken for fill.
    EXPECT_EQ(passwort::DecryptMailPassword(passwort::EncryptMailPassword(QStringLiteral("pw**"), key), key),
              QStringLiteral("pw"));
    // A character above 255 goes by its low 8 bits.
    EXPECT_EQ(passwort::DecryptMailPassword(passwort::EncryptMailPassword(QString(QChar(0x0141)), key), key),
              QString(QChar(0x41)));
    const QString good = passwort::EncryptMailPassword(QStringLiteral("secret"), key);
    QString notHex = good;
    notHex[3] = QLatin1Char('G');
    // "secret" encrypts to 16 digits, so these are: nothing, an odd 15, an even 30 that is no
    // whole number of blocks, and a full block with a digit that is not hex. Each has to give an
    // empty result.
    const QString bad[] = {QString(), good.left(15), (good + good).left(30), notHex};
    for (const QString &b : bad)
        EXPECT_EQ(passwort::DecryptMailPassword(b, key), QString()) << b.toStdString();
}

TEST(MailPassword, KeyComesFromSettingWithDefault)
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    EXPECT_EQ(passwort::MailKey(settings), QStringLiteral("hadrofen"));
    settings.setValue(QLatin1String(passwort::MailKeySetting), QStringLiteral("otherkey"));
    EXPECT_EQ(passwort::MailKey(settings), QStringLiteral("otherkey"));
}

TEST(PasswordHashTest, Vectors)
{
    struct Case { QString salt, password, digest; };
    const Case cases[] = {
        {QStringLiteral("0000ABCD"), QStringLiteral("geheim"), QStringLiteral("D90358C003C58FDD34EBB2F33C45D375")},
        // Windows-1252: ü is FC, € is 80.
        {QStringLiteral("1A2B3C4D"), QStringLiteral("M\u00fcller\u20ac"), QStringLiteral("2412C3A8BD9DEB270B4F89622E47E24E")},
        // Outside the code page: replacement "?".
        {QStringLiteral("1A2B3C4D"), QStringLiteral("M\u0100ller\u4e2d"), QStringLiteral("86ED22F32D4CDA2A532CD70B9EA2A1E0")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // The stored text is the 8 salt characters followed directly by the 32 hex digits of the
        // digest, 40 in total, with no separator.
        const QString stored = PasswordHash::LegacyForm(c.password, c.salt);
        EXPECT_EQ(stored, c.salt + c.digest);
        EXPECT_TRUE(PasswordHash::Check(c.password, stored));
    }
}

TEST(PasswordHashTest, CheckRejects)
{
    const QString stored = PasswordHash::LegacyForm(QStringLiteral("geheim"), QStringLiteral("0000ABCD"));
    EXPECT_FALSE(PasswordHash::Check(QStringLiteral("Geheim"), stored));
    // Only the digest half is lowered here: it is compared with its case.
    EXPECT_FALSE(PasswordHash::Check(QStringLiteral("geheim"), stored.left(8) + stored.mid(8).toLower()));
    // The salt is taken as stored, whatever its case.
    EXPECT_TRUE(PasswordHash::Check(QStringLiteral("geheim"), PasswordHash::LegacyForm(QStringLiteral("geheim"), QStringLiteral("0000abcd"))));
    // 41 and then 39 characters: the length has to match exactly, so neither a prefix nor an
    // extension passes.
    EXPECT_FALSE(PasswordHash::Check(QStringLiteral("geheim"), stored + QLatin1Char('0')));
    EXPECT_FALSE(PasswordHash::Check(QStringLiteral("geheim"), stored.left(39)));
    EXPECT_FALSE(PasswordHash::Check(stored, stored)); // the hash itself is no password
}

// A new password is stored in the salted, slow form: a random salt each
// time (two stores of one password differ), and only the right password
// matches it.
TEST(PasswordHashTest, NewFormHasARandomSaltEachTime)
{
    const QString a = PasswordHash::Generate(QStringLiteral("pw"));
    const QString b = PasswordHash::Generate(QStringLiteral("pw"));
    // The new form has four fields separated by dollar signs: scheme, iteration count, salt and
    // derived key.
    const QStringList partsA = a.split(QLatin1Char('$')), partsB = b.split(QLatin1Char('$'));
    ASSERT_EQ(partsA.size(), 4) << a.toStdString();
    ASSERT_EQ(partsB.size(), 4) << b.toStdString();
    EXPECT_EQ(partsA[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_GE(partsA[1].toInt(), 100000);
    EXPECT_EQ(QByteArray::fromBase64(partsA[2].toLatin1()).size(), 16);
    // The password is the same both times, so a different salt is what makes the derived keys
    // differ.
    EXPECT_NE(partsA[2], partsB[2]);
    EXPECT_NE(partsA[3], partsB[3]);
    EXPECT_LE(a.size(), 255); // the width of RUVO_BENUTZER.passwort
    EXPECT_TRUE(PasswordHash::IsCurrent(a));
    // The older form still passes Check but is not current, which lets a caller tell which stored
    // passwords are due for renewal.
    EXPECT_FALSE(PasswordHash::IsCurrent(PasswordHash::LegacyForm(QStringLiteral("pw"), QStringLiteral("0000ABCD"))));
    for (const QString &stored : {a, b}) {
        EXPECT_TRUE(PasswordHash::Check(QStringLiteral("pw"), stored));
        EXPECT_FALSE(PasswordHash::Check(QStringLiteral("Pw"), stored));
        EXPECT_FALSE(PasswordHash::Check(QString(), stored));
        EXPECT_FALSE(PasswordHash::Check(stored, stored));
    }
}
