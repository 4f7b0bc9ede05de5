/*
 * Composes a document as recorded pages: drawing calls append operations to the last page, and
 * EndDoc replays them on the printer or opens the preview, then drops them. BeginDoc has to come
 * first, since it sets the pixels per mm used to convert margins, feeds and tab stops, and opens
 * the first page. Writeln passes a line to writeText, which cuts it at carriage returns, then to
 * printPart, which cuts it at TABs for TabDruck; Nl moves ypos below the tallest font. A full page
 * starts no new one: the caller asks TestBlattEnde and calls NewPage.
 */
#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"

#include "gemeinsamme_bibliotheken/printing/StdPreviewFrm.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

QChar PrintEscapeChar = QLatin1Char('~');
bool PrintPreview = false;
double PrintShadowDepth = 3.0;
QString PrintDefaultFontName = QStringLiteral("Tahoma");
bool PrintPreviewMaximized = true;

int32_t TruncToInt(double value)
{
    const double t = std::trunc(value);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // The fraction is already gone here, so 2147483647.9 still fits.
    if (!(t >= double(std::numeric_limits<int32_t>::min()) && t <= double(std::numeric_limits<int32_t>::max())))
        throw ERangeError("value out of range");
    return int32_t(t);
}

uint16_t ToWord(int64_t value)
{
    if (value < 0 || value > 65535)
        throw ERangeError("value out of range");
    return uint16_t(value);
}

namespace
{
// Rounds halves to the even neighbour.
int64_t roundEven(double v)
{
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return int64_t(std::nearbyint(v));
}
} // namespace

TStdDrucker::TStdDrucker(QObject *owner, std::unique_ptr<TPageDevice> device)
    : QObject(owner), FDevice(device ? std::move(device) : std::make_unique<TPrinterPageDevice>())
{
    InitTabFeld();
}

// The abort is wrapped because an exception leaving a destructor would end the process.
TStdDrucker::~TStdDrucker()
{
    ClearCanvas();
    if (Printer().Printing()) {
        try {
            Printer().Abort();
        } catch (const std::exception &) {
            // The job ends with the page printer in any case.
        }
    }
}

// Default grid with a stop every 10 mm: stop 0 at the left margin, stop 80 at 800 mm.
void TStdDrucker::InitTabFeld()
{
    for (size_t i = 0; i < Tabposition.size(); ++i)
        Tabposition[i] = uint16_t(i * 10);
    anzTab = 0;
}

// The first given position becomes stop 1, stop 0 stays at the margin, and stops beyond the list
// keep the 10 mm grid: {20, 55} gives 0, 20, 55, 30, 40 and so on. BeginDoc resets the stops, so
// call this after it.
void TStdDrucker::SetTabpos(const QList<int> &dat)
{
    if (dat.size() > 80)
        throw ERangeError("more than 80 tab stops");
    InitTabFeld();
    for (int i = 0; i < dat.size(); ++i)
        Tabposition[size_t(i + 1)] = ToWord(dat[i]);
    anzTab = uint16_t(dat.size());
}

// A stop from 0 to 80 counts from the left margin, a negative one from the right page edge. With
// stop 3 at 30 mm and 300 dpi (11.76 pixels per mm), 3 gives 352 + rlinks and -3 gives FPageWidth
// - 352.
int TStdDrucker::GetPos(int tabpos) const
{
    if (tabpos >= 0 && tabpos <= 80)
        return TruncToInt(Tabposition[size_t(tabpos)] * double(pxmm)) + rlinks;
    if (tabpos >= -80 && tabpos < 0)
        return FPageWidth - TruncToInt(Tabposition[size_t(-tabpos)] * double(pxmm));
    throw ERangeError("tab stop index out of range");
}

// Margins, Orientation and SpalteOffset have to be set before this call to count for the first
// page; tab stops and SpaltePos only after it, since both are reset here.
void TStdDrucker::BeginDoc()
{
    FDevice->SetTitle(Title);
    ClearCanvas();
    // The orientation is applied before the page measures are read, because turning the page
    // changes them.
    if (FDevice->Orientation() != Orientation)
        FDevice->SetOrientation(Orientation);
    FDpiY = FDevice->YDpi();
    pxmm = float(FDevice->XDpi() / 25.5);
    pymm = float(FDpiY / 25.5);
    FPageWidth = FDevice->PageWidth();
    FPageHeight = FDevice->PageHeight();
    FPaperSize = FDevice->PaperSize();
    FPageOffset = FDevice->PageOffset();
    // Needs pxmm, pymm and the page size from the lines above, as it converts the margins with
    // them.
    NewPage();
    InitTabFeld();
    rrechts = TruncToInt(FPageWidth - rechts * double(pxmm));
    rlinks = TruncToInt(links * double(pxmm));
    SpaltePos = 0;
}

// Returns the number of the new page, counted from 1. Font, colours and ypos start afresh on each
// page, while tab stops and SpaltePos carry over.
int TStdDrucker::NewPage()
{
    auto page = std::make_unique<TPrintPage>();
    page->size = QSize(FPageWidth, FPageHeight);
    FMetafiles.push_back(std::move(page));
    // Orientation may have changed since the last page. Each page records its own size, so
    // portrait and landscape pages can share a document; the size stored above is then replaced.
    if (FDevice->Orientation() != Orientation) {
        FDevice->SetOrientation(Orientation);
        FPageWidth = FDevice->PageWidth();
        FPageHeight = FDevice->PageHeight();
        FPaperSize = FDevice->PaperSize();
        FPageOffset = FDevice->PageOffset();
        FMetafiles.back()->size = QSize(FPageWidth, FPageHeight);
    }
    FCanvasOpen = true;
    BrushColor = Qt::white;
    PenColor = Qt::black;
    PenWidth = 1;
    Font = TPrintFont();
    Font.Name = PrintDefaultFontName;
    Font.Size = DefaultHeight;
    fTColor = Font.Color;
    fBColor = BrushColor;
    ypos = TruncToInt(oben * double(pymm));
    rlinks = TruncToInt(links * double(pxmm));
    rrechts = TruncToInt(FPageWidth - rechts * double(pxmm));
    ofs = ToWord(TruncToInt(SpalteOffset * double(pxmm)));
    return int(FMetafiles.size());
}

void TStdDrucker::ClearCanvas()
{
    FCanvasOpen = false;
    FMetafiles.clear();
}

void TStdDrucker::EndDoc()
{
    // The frame of the last page needs the canvas still open, so it is drawn before the page is
    // closed.
    ZeichneRahmen();
    FCanvasOpen = false;
    // Drops the recorded pages on leaving, also when printing or the preview throws.
    struct Free
    {
        TStdDrucker *d;
        ~Free() { d->ClearCanvas(); }
    } free{this};
    if (PrintPreview)
        Preview();
    else
        PrintExec();
}

void TStdDrucker::setPreviewCaption(const QString &caption)
{
    if (FPreviewForm)
        FPreviewForm->setWindowTitle(caption);
}

// Replays pages first to last, counted from 1. A single page gets a job of its own; otherwise the
// pages join a job that is already running, and only a job begun here is ended or aborted here.
void TStdDrucker::printPages(int first, int last, bool single)
{
    TPrinter &printer = Printer();
    printer.Title = Title;
    bool began = false;
    if (single || !printer.Printing()) {
        printer.BeginDoc();
        began = true;
    }
    try {
        for (int n = first; n <= last && printer.Printing(); ++n) {
            setPreviewCaption(single ? QCoreApplication::translate("TStdDrucker", "Printing page %1 of %2").arg(n).arg(FMetafiles.size())
                                     : QCoreApplication::translate("TStdDrucker", "Printing page %1 to %2").arg(n).arg(FMetafiles.size()));
            if (n > first)
                printer.NewPage();
            // Asked again because the job may have stopped since the loop test.
            if (!printer.Printing())
                break;
            QPainter *painter = printer.Canvas()->Painter();
            const TPrintPage &page = *FMetafiles[size_t(n - 1)];
            // Fits the recorded page to the printer's present width: a page recorded 2400 pixels
            // wide is drawn at scale 2 on one of 4800. A width of 0 would divide by zero and
            // counts as scale 1.
            const double scale = page.size.width() > 0 ? double(printer.PageWidth()) / page.size.width() : 1.0;
            ReplayPage(page, *painter, scale);
        }
    } catch (...) {
        if (began && printer.Printing())
            printer.Abort();
        setPreviewCaption(QCoreApplication::translate("TStdPreviewFrm", "Print preview"));
        throw;
    }
    if (began && printer.Printing())
        printer.EndDoc();
    setPreviewCaption(QCoreApplication::translate("TStdPreviewFrm", "Print preview"));
}

void TStdDrucker::PrintExec()
{
    if (FMetafiles.empty())
        return;
    printPages(1, int(FMetafiles.size()), false);
}

void TStdDrucker::PrintPage(int pageNum)
{
    if (pageNum < 1 || pageNum > int(FMetafiles.size()))
        return;
    printPages(pageNum, pageNum, true);
}

void TStdDrucker::Preview()
{
    // Checked before the form is made, since Qt ends the process when a widget is created without
    // a QApplication.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw EPrinter(QStringLiteral("The print preview needs a QApplication object in this process"));
    auto form = std::make_unique<TStdPreviewFrm>(this);
    form->Run();
}

void TStdDrucker::DisplayPage(int page)
{
    if (FPreviewForm)
        FPreviewForm->DisplayPage(page);
}

// ---- drawing on the open page ----

int TStdDrucker::TextWidth(const QString &text)
{
    return FDevice->TextWidth(Font, Font.PixelSize(FDpiY), text);
}

int TStdDrucker::TextHeight()
{
    return FDevice->TextHeight(Font, Font.PixelSize(FDpiY));
}

// Measures the text now and stores copies of font, colour and angle, so later changes to the
// drawing state don't touch text already recorded. The operation's colour is the background; the
// text colour travels with the font.
void TStdDrucker::TextOut(int x, int y, const QString &text)
{
    TPrintPage *page = Canvas();
    if (!page || text.isEmpty())
        return;
    TPageOp op;
    op.kind = TPageOp::Text;
    op.pixelSize = Font.PixelSize(FDpiY);
    op.rect = QRect(x, y, TextWidth(text), TextHeight());
    op.ascent = FDevice->Ascent(Font, op.pixelSize);
    op.text = text;
    op.font = Font;
    op.color = BrushColor;
    op.angle = Winkel;
    page->ops.push_back(std::move(op));
}

// Takes page pixels as they are: neither rlinks nor SpaltePos is added here.
void TStdDrucker::Linie(int x1, int y1, int x2, int y2, int width)
{
    TPrintPage *page = Canvas();
    if (!page)
        return;
    TPageOp op;
    op.kind = TPageOp::Line;
    op.p1 = QPoint(x1, y1);
    op.p2 = QPoint(x2, y2);
    op.width = width;
    op.color = PenColor;
    page->ops.push_back(std::move(op));
}

void TStdDrucker::FillRect(const QRect &r, const QColor &color)
{
    TPrintPage *page = Canvas();
    if (!page)
        return;
    TPageOp op;
    op.kind = TPageOp::Fill;
    op.rect = r;
    op.color = color;
    page->ops.push_back(std::move(op));
}

void TStdDrucker::Outline(const QRect &r)
{
    // Four connected lines: top, right, bottom, left.
    const int l = r.left(), t = r.top(), rt = r.left() + r.width(), b = r.top() + r.height();
    Linie(l, t, rt, t, PenWidth);
    Linie(rt, t, rt, b, PenWidth);
    Linie(rt, b, l, b, PenWidth);
    Linie(l, b, l, t, PenWidth);
}

void TStdDrucker::RoundRect(const QRect &r, int cornerW, int cornerH, const QColor &fill)
{
    TPrintPage *page = Canvas();
    if (!page)
        return;
    TPageOp op;
    op.kind = TPageOp::RoundRect;
    op.rect = r;
    op.corner = QSize(cornerW, cornerH);
    op.color = fill;
    op.penColor = PenColor;
    op.width = PenWidth;
    page->ops.push_back(std::move(op));
}

void TStdDrucker::PrintBitmap(const QString &fileName, const QRect &dest)
{
    if (fileName.isEmpty() || fileName.compare(QStringLiteral("ERROR"), Qt::CaseInsensitive) == 0)
        return;
    if (dest.left() == 0 && dest.top() == 0 && dest.left() + dest.width() == 0 && dest.top() + dest.height() == 0)
        return;
    TPrintPage *page = Canvas();
    if (!page)
        return;
    // Loaded while recording, so the file is not needed again when the page is replayed.
    QImage image(fileName);
    if (image.isNull())
        return; // a bitmap that cannot be loaded is skipped
    TPageOp op;
    op.kind = TPageOp::Image;
    op.rect = dest;
    op.image = std::move(image);
    page->ops.push_back(std::move(op));
}

void TStdDrucker::ZeichneRahmen()
{
    if (Rahmenform == kein_Rahmen || !Canvas())
        return;
    const int savedWidth = PenWidth;
    const QColor savedBrush = BrushColor;
    PenWidth = fbreite == 0 ? 1 : fbreite;
    BrushColor = Qt::black;
    QRect r(1, 1, FPageWidth - 2, FPageHeight - 2);
    switch (Rahmenform) {
    case Rahmen_einfach:
        Outline(r);
        break;
    case Rahmen_doppelt: {
        Outline(r);
        const int g = TruncToInt((fbreite == 0 ? 1 : fbreite) * double(pxmm));
        Outline(r.adjusted(g, g, -g, -g));
        break;
    }
    case Rahmen_Schatten: {
        const int sx = TruncToInt(PrintShadowDepth * double(pxmm));
        const int sy = TruncToInt(PrintShadowDepth * double(pymm));
        // Shrinks the frame by the shadow's depth to keep the shadow on the page. At 1000 pixels
        // width and a depth of 35 the right line moves from 999 to 964, and the shadow strip fills
        // 964 to 999.
        r.setRight(r.right() - sx);
        r.setBottom(r.bottom() - sy);
        Outline(r);
        const int right = r.left() + r.width(), bottom = r.top() + r.height();
        FillRect(QRect(QPoint(right, r.top() + sy), QPoint(right + sx, bottom + sy)), Qt::black);
        FillRect(QRect(QPoint(r.left() + sx, bottom), QPoint(right + sx, bottom + sy)), Qt::black);
        break;
    }
    case kein_Rahmen:
        break;
    }
    PenWidth = savedWidth;
    BrushColor = savedBrush;
}

// ---- lines ----

void TStdDrucker::stylesOff()
{
    Font.Bold = false;
    Font.Italic = false;
    Font.Underline = false;
}

// Feeds by the tallest font of the line plus the line spacing. Hmax of 0 means nothing was
// printed, so nothing is fed. A Durchschuss of 0 still gives 0.2 mm, which is 2 pixels at 300 dpi.
void TStdDrucker::Nl()
{
    if (Hmax == 0)
        return;
    const int lead = Durchschuss == 0 ? TruncToInt(0.2 * double(pymm)) : TruncToInt(Durchschuss * double(pymm));
    ypos = TruncToInt(double(ypos) + Hmax + lead);
    TestBlattEnde(0);
    stylesOff();
}

void TStdDrucker::Vorschub(float mm)
{
    ypos = TruncToInt(double(ypos) + TruncToInt(mm * double(pymm)));
    TestBlattEnde(0);
}

// True when a line of height offset would reach the bottom margin. This is more than a query: a
// full page gets its frame drawn at once. The sum is taken in 64 bits so that a large offset can't
// overflow.
bool TStdDrucker::TestBlattEnde(int offset)
{
    if (int64_t(ypos) + offset >= int64_t(FPageHeight) - TruncToInt(unten * double(pymm))) {
        ZeichneRahmen();
        return true;
    }
    return false;
}

int TStdDrucker::RestHoehe()
{
    return FPageHeight - ypos - TruncToInt(unten * double(pymm));
}

// Counts whole lines in the current font, so set the font first: lines of 53 pixels fit 10 times
// into 540.
int TStdDrucker::RestZeilen()
{
    const int line = TruncToInt(Durchschuss * double(pymm)) + std::abs(TextHeight());
    if (line <= 0)
        return 0;
    return int((int64_t(FPageHeight) - ypos - TruncToInt(unten * double(pymm))) / line);
}

// Page width in whole mm, or 0 before the first BeginDoc, when pxmm is still 0.
int TStdDrucker::DruckBreite()
{
    return pxmm > 0 ? int(roundEven(FPageWidth / double(pxmm))) : 0;
}

// The position is in mm but startypos in pixels, so a saved ypos can be passed to start the next
// column at the same height.
void TStdDrucker::SetSpalte(float spaltenposition, int startypos)
{
    SpaltePos = TruncToInt(spaltenposition * double(pxmm));
    ypos = startypos;
}

// Reserves the bottom margin for a footer in whole mm: 3 lines of 4.5 mm make 13.5, stored as 14.
// The font keeps the footer's size afterwards.
void TStdDrucker::SetFuss(int anzZeilen, int schriftHoehe)
{
    Font.Size = schriftHoehe;
    const int h = std::abs(TextHeight());
    unten = ToWord(roundEven(anzZeilen * (h / double(pymm) + Durchschuss)));
}

// Entry i goes to stop i + 1, matching SetTabpos. An empty entry keeps its place: {"A", "", "C"}
// prints at stops 1 and 3. If all are empty, nothing is fed.
void TStdDrucker::Zeile(const QStringList &dat)
{
    stylesOff();
    Hmax = 0;
    for (int i = 0; i < dat.size(); ++i) {
        if (dat[i].isEmpty())
            continue;
        TabDruck(i + 1, dat[i]);
        stylesOff();
    }
    Nl();
}

// The first piece goes to stop 0, the left margin, and each TAB moves one stop on, so "A\tB" uses
// stops 0 and 1.
void TStdDrucker::printPart(const QString &part)
{
    const QStringList pieces = part.split(QLatin1Char('\t'));
    for (int i = 0; i < pieces.size(); ++i) {
        TabDruck(i, pieces[i]);
        stylesOff();
    }
}

void TStdDrucker::writeText(QString text)
{
    // An empty line has no piece to set Hmax and Nl would feed nothing, so the current font's
    // height is used.
    if (text.isEmpty()) {
        ypos = TruncToInt(double(ypos) + TextHeight());
        return;
    }
    while (!text.isEmpty()) {
        const int cr = text.indexOf(QLatin1Char('\r'));
        if (cr >= 0) {
            printPart(text.left(cr));
            text.remove(0, cr + 1);
            Nl();
        } else {
            // Cleared so that the closing Nl depends on the last part alone; the parts before it
            // have had their feed.
            kannVorschub = false;
            printPart(text);
            text.clear();
        }
    }
    if (kannVorschub)
        Nl();
}

void TStdDrucker::Writeln(const QString &dat)
{
    Hmax = 0;
    kannVorschub = false;
    // A comment line prints nothing and feeds nothing.
    int lead = 0;
    while (lead < dat.size() && dat[lead] <= QLatin1Char(' '))
        ++lead;
    // A bare "//" is not caught here: the cut below leaves it empty, and it feeds a blank line.
    if (dat.mid(lead).startsWith(QLatin1String("//")) && dat.size() - lead > 2)
        return;
    QString line = dat;
    // Cuts at the first "//" anywhere in the line, so text that must keep one goes through
    // WritelnNoEscapes.
    const int comment = line.indexOf(QLatin1String("//"));
    if (comment >= 0)
        line.truncate(comment);
    QString out;
    out.reserve(line.size());
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('\n'))
            continue;
        // A doubled backslash is taken first, so "\\n" prints a backslash and an n instead of
        // breaking the line. Before any other character the backslash is kept.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            const QChar n = line[i + 1];
            if (n == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
            if (n == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (n == QLatin1Char('n')) {
                // The line break becomes a carriage return, the character writeText splits at;
                // real newlines were dropped above.
                out += QLatin1Char('\r');
                ++i;
                continue;
            }
        }
        out += c;
    }
    writeText(out);
}

void TStdDrucker::WritelnNoEscapes(const QString &dat)
{
    Hmax = 0;
    kannVorschub = false;
    writeText(dat);
}
