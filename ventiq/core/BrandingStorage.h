#pragma once
// The branding file ventiq.vqb: logos and texts of the login dialog and the
// about box, and two display switches. Layout (little-endian):
//   "VQB", 1 reserved byte, u32 L1, L1 bytes JPEG login logo,
//   text login copyright, text login article number,
//   u32 L2, L2 bytes JPEG info logo,
//   texts info article number, info copyright, info address 1..3,
//   info link text, info link URL,
//   1 flags byte (bit 0 sylvar logo, bit 1 Bluetooth trademark note),
//   [ignored bytes], u16 CRC-16 (0x1021, start 0xFFFF) of all bytes before it.
// A text is a u16 byte count followed by that many bytes of UTF-16LE.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <stdexcept>

class EBrandingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The check value of a file: CRC-16 over the file, or over all but its last
// two bytes when skipTrailer is set, read in blocks of the buffer's size.
// Raises EBrandingError when the file cannot be read.
uint16_t CalcFileCRC16(const QString &fileName, QByteArray &buffer, bool skipTrailer);

struct TBrandingContent
{
    QByteArray LoginLogo; // JPEG bytes or empty
    QString LoginCopyright;
    QString LoginArticleNumber;
    QByteArray InfoLogo;
    QString InfoArticleNumber;
    QString InfoCopyright;
    QString InfoAddress1, InfoAddress2, InfoAddress3;
    QString InfoHyperlink;
    QString InfoHyperlinkURL;
    bool SylvarLogo = false;
    bool BluetoothTrademark = false;
};

// The bytes of a branding file with that content (check value included).
QByteArray BuildBrandingFile(const TBrandingContent &content);

class TLoadBranding
{
public:
    // Reads the whole file; raises EBrandingError with the reason.
    explicit TLoadBranding(const QString &fileName);

    bool LoginLogoPresent() const { return FLoginLogoPresent; }
    const QImage &LoginLogo() const { return FLoginLogo; }
    const QString &LoginCopyright() const { return FLoginCopyright; }
    const QString &LoginArticleNumber() const { return FLoginArticleNumber; }
    bool InfoLogoPresent() const { return FInfoLogoPresent; }
    const QImage &InfoLogo() const { return FInfoLogo; }
    const QString &InfoArticleNumber() const { return FInfoArticleNumber; }
    const QString &InfoCopyright() const { return FInfoCopyright; }
    const QString &InfoAddress1() const { return FInfoAddress1; }
    const QString &InfoAddress2() const { return FInfoAddress2; }
    const QString &InfoAddress3() const { return FInfoAddress3; }
    const QString &InfoHyperlink() const { return FInfoHyperlink; }
    const QString &InfoHyperlinkURL() const { return FInfoHyperlinkURL; }
    bool BluetoothTrademark() const { return FBluetoothTrademark; }
    bool SylvarLogo() const { return FSylvarLogo; }

private:
    bool FLoginLogoPresent = false;
    QImage FLoginLogo;
    QString FLoginCopyright, FLoginArticleNumber;
    bool FInfoLogoPresent = false;
    QImage FInfoLogo;
    QString FInfoArticleNumber, FInfoCopyright, FInfoAddress1, FInfoAddress2, FInfoAddress3, FInfoHyperlink,
        FInfoHyperlinkURL;
    bool FBluetoothTrademark = false;
    bool FSylvarLogo = false;
};
