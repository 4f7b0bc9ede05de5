#pragma once
// The page printer: composes a document page by page in the printer's
// device pixels. Text is written line by line; a line is cut into pieces at
// TAB characters, each piece goes to a tab stop and may carry the "~"
// commands of the print markup (TabDruck). At the end the recorded pages go
// to the printer or into the preview.
//
// Units: positions are device pixels of the printer (origin at the top-left
// corner of the printable area); margins, tab stops, feeds and column
// offsets are millimetres (one mm is dpi / 25.5 pixels); font sizes points.

#include "gemeinsamme_bibliotheken/printing/PageDevice.h"
#include "gemeinsamme_bibliotheken/printing/PrintPage.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// A number that does not fit its field (tab stop, index, margin, size).
class ERangeError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

// A malformed number or an unknown colour name in the print markup.
class EConvertError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

enum TRahmenform { kein_Rahmen, Rahmen_einfach, Rahmen_doppelt, Rahmen_Schatten };

// Settings of the module, one set per module.
extern QChar PrintEscapeChar;        // starts a markup command: "~"
extern bool PrintPreview;            // EndDoc shows the preview instead of printing
extern double PrintShadowDepth;      // offset of the shadow frame in mm: 3.0
extern QString PrintDefaultFontName; // font of a fresh page: "Tahoma"
extern bool PrintPreviewMaximized;   // the preview opens maximised

class TStdPreviewFrm;

class TStdDrucker : public QObject
{
    Q_OBJECT
public:
    // Without a device the printer object of the module is the device.
    explicit TStdDrucker(QObject *owner = nullptr, std::unique_ptr<TPageDevice> device = nullptr);
    ~TStdDrucker() override;

    // Rotation in degrees of the next text output.
    int32_t Winkel = 0;
    // Right alignment at the right margin for the next text (markup X).
    bool selrechtsbdg = false;
    // Column offset in pixels, added to the x position of every piece.
    uint16_t ofs = 0;
    // Default font size in points.
    uint16_t DefaultHeight = 10;
    // The current line printed text, so it still needs its line feed.
    bool kannVorschub = false;
    // Margins in mm.
    uint16_t oben = 0;
    uint16_t unten = 1;
    uint16_t links = 0;
    uint16_t rechts = 1;
    // Extra space between lines in mm.
    float Durchschuss = 0;
    TRahmenform Rahmenform = kein_Rahmen;
    TPrinterOrientation Orientation = TPrinterOrientation::poPortrait;
    // Column offset in mm, converted to ofs on every new page.
    float SpalteOffset = 0;
    // Tab stops in mm from the left margin.
    std::array<uint16_t, 81> Tabposition{};
    uint16_t anzTab = 0;
    // Remembered vertical positions in pixels.
    std::array<int32_t, 10> Markypos{};
    // Text and fill colour of a fresh page.
    QColor fTColor = Qt::black;
    QColor fBColor = Qt::white;
    // Top of the current line in pixels.
    int32_t ypos = 0;
    float pxmm = 0;
    float pymm = 0;
    // Left margin and right edge of the text area in pixels.
    int32_t rlinks = 0;
    int32_t rrechts = 0;
    // Pen width of the page frame in pixels (0 counts as 1).
    uint16_t fbreite = 0;
    // Height of the tallest font used on the current line in pixels.
    uint16_t Hmax = 0;
    // Document title: job name and preview caption.
    QString Title;
    // Column origin in pixels added to the x of text, lines and boxes.
    int32_t SpaltePos = 0;

    // The drawing state of the current page.
    TPrintFont Font;
    QColor BrushColor = Qt::white;
    QColor PenColor = Qt::black;
    int PenWidth = 1;

    // Document.
    void BeginDoc();
    void EndDoc();
    int NewPage();
    void PrintExec();
    void PrintPage(int pageNum);
    void Preview();
    void DisplayPage(int page);
    void ClearCanvas();

    // Lines and positions.
    void Writeln(const QString &dat);
    // A line whose pieces are printed as they stand: no comment cut, no
    // escapes (table rows carry data).
    void WritelnNoEscapes(const QString &dat);
    void Zeile(const QStringList &dat);
    void Nl();
    void Vorschub(float mm);
    bool TestBlattEnde(int offset);
    int RestZeilen();
    int RestHoehe();
    int DruckBreite();
    void SetSpalte(float spaltenposition, int startypos);
    void SetFuss(int anzZeilen, int schriftHoehe);
    void InitTabFeld();
    void SetTabpos(const QList<int> &dat);
    int GetPos(int tabpos) const;
    void Linie(int x1, int y1, int x2, int y2, int width);
    void PrintBitmap(const QString &fileName, const QRect &dest);
    void ZeichneRahmen();
    QSize PageSize() const { return FPaperSize; }
    QSize PrintSize() const { return QSize(FPageWidth, FPageHeight); }
    QPoint PageOffset() const { return FPageOffset; }

    // Prints one piece at a tab stop (>= 0) or at |tabpos| pixels (< 0).
    void TabDruck(int tabpos, const QString &dat);

    // The recorded pages of the current document and the open page.
    const std::vector<std::unique_ptr<TPrintPage>> &Pages() const { return FMetafiles; }
    TPrintPage *Canvas() const { return FCanvasOpen && !FMetafiles.empty() ? FMetafiles.back().get() : nullptr; }
    TStdPreviewFrm *PreviewForm() const { return FPreviewForm; }

    // Drawing on the open page (nothing when no page is open).
    int TextWidth(const QString &text);
    int TextHeight();
    void TextOut(int x, int y, const QString &text);
    void FillRect(const QRect &r, const QColor &color);
    void Outline(const QRect &r);
    void RoundRect(const QRect &r, int cornerW, int cornerH, const QColor &fill);

private:
    friend class TMarkupPiece;
    friend class TStdPreviewFrm;
    void writeText(QString text);
    void printPart(const QString &part);
    void stylesOff();
    void printPages(int first, int last, bool single);
    void setPreviewCaption(const QString &caption);

    std::unique_ptr<TPageDevice> FDevice;
    std::vector<std::unique_ptr<TPrintPage>> FMetafiles;
    TStdPreviewFrm *FPreviewForm = nullptr; // open while Preview runs
    bool FCanvasOpen = false;
    int FPageWidth = 0;
    int FPageHeight = 0;
    QSize FPaperSize;
    QPoint FPageOffset;
    int FDpiY = 0;
};

// Checked conversions of the page printer: a value that does not fit raises
// ERangeError.
int32_t TruncToInt(double value);
uint16_t ToWord(int64_t value);
