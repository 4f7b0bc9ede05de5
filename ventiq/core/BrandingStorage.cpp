/*
 * Writes the branding format into memory and reads it back from disk, checked by a CRC.
 * BuildBrandingFile and the TLoadBranding constructor go through the fields in the same order
 * without any tags, so a change to one needs the same change in the other. Loading verifies the
 * check value before it interprets a field, and failures leave as EBrandingError.
 */
#include "ventiq/core/BrandingStorage.h"

#include "gemeinsamme_bibliotheken/fcl/CRC16.h"

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

namespace {

[[noreturn]] void fail(const QString &text) { throw EBrandingError(text.toStdString()); }

// Reads the file's bytes in order; every read past the end raises.
class Reader
{
public:
    explicit Reader(const QByteArray &data)
        : FData(data)
    {
    }
    QByteArray Bytes(qint64 n)
    {
        // A u32 length fits into qint64, so the sum cannot wrap even for 4294967295.
        if (n < 0 || FPos + n > FData.size())
            fail(QCoreApplication::translate("UpBrandingStorage", "Read beyond end of file"));
        const QByteArray b = FData.mid(FPos, n);
        FPos += n;
        return b;
    }
    uint8_t U8() { return uint8_t(Bytes(1)[0]); }
    uint16_t U16() { return qFromLittleEndian<uint16_t>(Bytes(2).constData()); }
    uint32_t U32() { return qFromLittleEndian<uint32_t>(Bytes(4).constData()); }
    QString Text()
    {
        // The count is in bytes: 6 means three UTF-16 units, and an odd count cannot be valid.
        const uint16_t n = U16();
        if (n % 2 != 0)
            fail(QCoreApplication::translate("UpBrandingStorage", "Invalid text length"));
        const QByteArray b = Bytes(n);
        QString s(n / 2, Qt::Uninitialized);
        for (int i = 0; i < n / 2; ++i)
            s[i] = QChar(qFromLittleEndian<uint16_t>(b.constData() + 2 * i));
        return s;
    }
    QImage Jpeg(uint32_t length, bool &present)
    {
        present = false;
        // Length 0 means the file has no logo, which is not an error.
        if (length == 0)
            return QImage();
        QImage image;
        if (!image.loadFromData(Bytes(length), "JPEG"))
            fail(QCoreApplication::translate("UpBrandingStorage", "Invalid logo image"));
        present = true;
        return image;
    }

private:
    // Only a reference: the byte array must outlive the reader.
    const QByteArray &FData;
    qint64 FPos = 0;
};

void putU16(QByteArray &b, uint16_t v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void putU32(QByteArray &b, uint32_t v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void putText(QByteArray &b, const QString &s)
{
    // The count field has 16 bits, so a text may hold at most 32767 UTF-16 units.
    putU16(b, uint16_t(s.size() * 2));
    for (QChar c : s)
        putU16(b, c.unicode());
}
} // namespace

uint16_t CalcFileCRC16(const QString &fileName, QByteArray &buffer, bool skipTrailer)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        fail(f.errorString());
    // An empty buffer would make each read return 0 bytes, which counts as failure below.
    if (buffer.isEmpty())
        buffer.resize(32768);
    qint64 remaining = f.size() - (skipTrailer ? 2 : 0);
    if (remaining < 0)
        fail(QCoreApplication::translate("UpBrandingStorage", "Read beyond end of file"));
    uint16_t crc = 0xFFFF;
    // A file of 70000 bytes without its trailer is read as 32768, 32768 and 4462 bytes, with crc
    // carried from block to block.
    while (remaining > 0) {
        const qint64 n = f.read(buffer.data(), std::min<qint64>(remaining, buffer.size()));
        if (n <= 0)
            fail(f.errorString());
        UpdateCRC16(QByteArrayView(buffer.constData(), n), crc);
        remaining -= n;
    }
    return crc;
}

QByteArray BuildBrandingFile(const TBrandingContent &c)
{
    QByteArray b("VQB", 3);
    b.append('\0');
    putU32(b, uint32_t(c.LoginLogo.size()));
    b.append(c.LoginLogo);
    putText(b, c.LoginCopyright);
    putText(b, c.LoginArticleNumber);
    putU32(b, uint32_t(c.InfoLogo.size()));
    b.append(c.InfoLogo);
    for (const QString *s : {&c.InfoArticleNumber, &c.InfoCopyright, &c.InfoAddress1, &c.InfoAddress2, &c.InfoAddress3,
                             &c.InfoHyperlink, &c.InfoHyperlinkURL})
        putText(b, *s);
    // Both switches on give 3.
    b.append(char((c.SylvarLogo ? 1 : 0) | (c.BluetoothTrademark ? 2 : 0)));
    // Covers all bytes so far; the check value itself is appended afterwards and stays outside.
    uint16_t crc = 0xFFFF;
    UpdateCRC16(QByteArrayView(b), crc);
    putU16(b, crc);
    return b;
}

TLoadBranding::TLoadBranding(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        fail(f.errorString());
    const QByteArray data = f.readAll();
    f.close();
    // The trailer position below needs at least two bytes.
    if (data.size() < 2)
        fail(QCoreApplication::translate("UpBrandingStorage", "Read beyond end of file"));
    const uint16_t stored = qFromLittleEndian<uint16_t>(data.constData() + data.size() - 2);
    QByteArray buffer(32768, Qt::Uninitialized);
    if (CalcFileCRC16(fileName, buffer, true) != stored)
        fail(QCoreApplication::translate("UpBrandingStorage", "File is corrupt!"));

    Reader r(data);
    const QByteArray magic = r.Bytes(3);
    r.U8();
    // Tested after the CRC, so a foreign file is usually reported as corrupt instead.
    if (magic != "VQB")
        fail(QCoreApplication::translate("UpBrandingStorage", "Invalid file format!"));
    // The argument U32() is evaluated before Jpeg runs, so the length is consumed ahead of the
    // image bytes.
    FLoginLogo = r.Jpeg(r.U32(), FLoginLogoPresent);
    FLoginCopyright = r.Text();
    FLoginArticleNumber = r.Text();
    FInfoLogo = r.Jpeg(r.U32(), FInfoLogoPresent);
    FInfoArticleNumber = r.Text();
    FInfoCopyright = r.Text();
    FInfoAddress1 = r.Text();
    FInfoAddress2 = r.Text();
    FInfoAddress3 = r.Text();
    FInfoHyperlink = r.Text();
    FInfoHyperlinkURL = r.Text();
    const uint8_t flags = r.U8();
    FBluetoothTrademark = (flags & 2) != 0;
    FSylvarLogo = (flags & 1) != 0;
}
