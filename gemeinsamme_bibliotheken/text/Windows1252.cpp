#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Windows1252 {

namespace {

// Characters of the bytes 0x80 to 0x9F; the others equal their byte value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char kReplacement = '?';

char encodeOne(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == u)
            return char(0x80 + i);
    }
    return kReplacement;
}

const char *kName = "windows-1252";

} // namespace

bool CodecAvailable()
{
    static const bool available = QStringDecoder(kName).isValid() && QStringEncoder(kName).isValid();
    return available;
}

QString DecodeWithTable(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        p[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QByteArray EncodeWithTable(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = encodeOne(text[i].unicode());
    return out;
}

// Plain ASCII is the same in the code page, the codec and the table: the
// frames, addresses and FCL lines of the hot paths are nothing else, and
// they need no converter made for them.
namespace {

bool IsAscii(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool IsAscii(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString Decode(QByteArrayView bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);
    if (CodecAvailable()) {
        QStringDecoder decoder(kName, QStringDecoder::Flag::Stateless);
        QString s = decoder.decode(bytes);
        // One character per byte, or the codec did something unexpected.
        if (!decoder.hasError() && s.size() == bytes.size())
            return s;
    }
    return DecodeWithTable(bytes);
}

QByteArray Encode(QStringView text)
{
    if (IsAscii(text))
        return text.toLatin1();
    if (CodecAvailable()) {
        QStringEncoder encoder(kName, QStringEncoder::Flag::Stateless);
        QByteArray b = encoder.encode(text);
        // The codec substitutes its own character for what it cannot hold;
        // the table writes '?' as the rest of the system expects.
        if (!encoder.hasError() && b.size() == text.size())
            return b;
    }
    return EncodeWithTable(text);
}

} // namespace Windows1252
