#include "ruvoUser.h"

#include <QCryptographicHash>

#include <ctime>

namespace PasswordHash
{
QByteArray ToWindows1252(const QString &text)
{
    // Code points of the bytes 0x80..0x9F; 0 marks the five unused bytes.
    static const char16_t high[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = char(u);
        } else {
            for (int j = 0; j < 32; ++j) {
                if (high[j] != 0 && high[j] == u) {
                    byte = char(0x80 + j);
                    break;
                }
            }
            // A surrogate pair is one character that has no byte here.
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
        out.append(byte);
    }
    return out;
}

QString Digest(const QString &salt, const QString &password)
{
    const QByteArray md5 = QCryptographicHash::hash(ToWindows1252(salt + password), QCryptographicHash::Md5);
    return QString::fromLatin1(md5.toHex().toUpper());
}

QString TickSalt()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint32_t ticks = uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
    return QStringLiteral("%1").arg(ticks, 8, 16, QLatin1Char('0')).toUpper();
}

QString Generate(const QString &password, const QString &salt)
{
    return salt + Digest(salt, password);
}

QString Generate(const QString &password)
{
    return Generate(password, TickSalt());
}

bool Check(const QString &password, const QString &saved)
{
    if (saved.size() != 40)
        return false;
    const QString expected = Digest(saved.left(8), password);
    char16_t diff = 0;
    for (int i = 0; i < 32; ++i)
        diff |= char16_t(expected.at(i).unicode() ^ saved.at(8 + i).unicode());
    return diff == 0;
}
} // namespace PasswordHash
