// The print markup: TStdDrucker::TabDruck prints one piece of a line at a
// tab stop, collecting plain text and placing it whenever a "~" command
// begins or the piece ends. A command that fails (a malformed number, an
// unknown colour, a value out of range) is abandoned where it stopped and
// the scan goes on from there.

#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Built once on the first call and keyed by lower-case names, so a lookup has to lower its text
// first, as readColor() does.
const QHash<QString, QColor> &colorTable()
{
    static const QHash<QString, QColor> table = [] {
        QHash<QString, QColor> t;
        // QColor(QRgb) ignores the alpha byte, so these plain 0xRRGGBB values give opaque colours.
        auto add = [&t](const char *name, QRgb rgb) { t.insert(QString::fromLatin1(name).toLower(), QColor(rgb)); };
        add("clBlack", 0x000000);
        add("clMaroon", 0x800000);
        add("clGreen", 0x008000);
        add("clOlive", 0x808000);
        add("clNavy", 0x000080);
        add("clPurple", 0x800080);
        add("clTeal", 0x008080);
        add("clGray", 0x808080);
        add("clSilver", 0xC0C0C0);
        add("clRed", 0xFF0000);
        add("clLime", 0x00FF00);
        add("clYellow", 0xFFFF00);
        add("clBlue", 0x0000FF);
        add("clFuchsia", 0xFF00FF);
        add("clAqua", 0x00FFFF);
        add("clWhite", 0xFFFFFF);
        add("clMoneyGreen", 0xC0DCC0);
        add("clSkyBlue", 0xA6CAF0);
        add("clCream", 0xFFFBF0);
        add("clMedGray", 0xA0A0A4);
        add("clLtGray", 0xC0C0C0);
        add("clDkGray", 0x808080);
        // System colours with the values of a classic light desktop.
        add("clScrollBar", 0xC8C8C8);
        add("clBackground", 0x000000);
        add("clActiveCaption", 0x99B4D1);
        add("clInactiveCaption", 0xBFCDDB);
        add("clMenu", 0xF0F0F0);
        add("clWindow", 0xFFFFFF);
        add("clWindowFrame", 0x646464);
        add("clMenuText", 0x000000);
        add("clWindowText", 0x000000);
        add("clCaptionText", 0x000000);
        add("clActiveBorder", 0xB4B4B4);
        add("clInactiveBorder", 0xF4F7FC);
        add("clAppWorkSpace", 0xABABAB);
        add("clHighlight", 0x0078D7);
        add("clHighlightText", 0xFFFFFF);
        add("clBtnFace", 0xF0F0F0);
        add("clBtnShadow", 0xA0A0A0);
        add("clGrayText", 0x6D6D6D);
        add("clBtnText", 0x000000);
        add("clInactiveCaptionText", 0x000000);
        add("clBtnHighlight", 0xFFFFFF);
        add("clInfoText", 0x000000);
        add("clInfoBk", 0xFFFFE1);
        add("clHotLight", 0x0066CC);
        add("clMenuHighlight", 0x3399FF);
        add("clMenuBar", 0xF0F0F0);
        return t;
    }();
    return table;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char(';');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

QChar upper(QChar c)
{
    return c.toUpper();
}
} // namespace

// The scan of one piece.
class TMarkupPiece
{
public:
    TMarkupPiece(TStdDrucker &d, int tabpos, const QString &piece) : D(d), S(piece), Tab(tabpos) {}
    void Run();

private:
    bool atEnd() const { return Pos >= S.size(); }
    // At the end this gives the null character, which equals none of the characters it is compared
    // with, so callers need no bounds check of their own.
    QChar cur() const { return atEnd() ? QChar() : S[Pos]; }
    // Only the text is raised to upper case, so c has to be an upper-case letter.
    bool nextIs(char c) const { return !atEnd() && upper(S[Pos]) == QLatin1Char(c); }
    void skipSeparators()
    {
        while (!atEnd() && isSeparator(S[Pos]))
            ++Pos;
    }
    // Takes one blank, and only if more text follows it: "~B x" prints "x", while in "~B " the
    // blank stays and is printed.
    void skipBlankAfterCommand()
    {
        if (Pos + 1 < S.size() && S[Pos] == QLatin1Char(' '))
            ++Pos;
    }
    int32_t readInt(bool separators);
    double readDecimal();
    QColor readColor();
    int32_t readCoord(bool horizontal);
    void place();
    void command();
    void boldBoxOrBitmap();
    void colors();
    void fontHeight();
    void lines();
    void mark();
    void rightAligned();
    void tabsOrProportional();
    void vertical();
    void box();
    void lineH();
    void lineV();
    void tabs();
    void bitmap();
    void font();

    // Font, colours, line position and tab stops live in the printer object and outlast the piece;
    // the fields below end with it.
    TStdDrucker &D;
    // Only a reference: the string has to live as long as this object.
    const QString &S;
    // A negative value is no tab number but the negated start position, see Run().
    const int Tab;
    int Pos = 0;
    // Plain text not yet printed; place() takes it with the style valid before the next command.
    QString Pending;
    // Where the next text starts, relative to SpaltePos; place() moves it on by the width printed.
    int32_t X = 0;
    bool Centre = false;
    bool Span = false;
    bool Right = false;
    // In millimetres from the tab stop; 0 aligns to the next tab stop instead.
    int32_t RightWidth = 0;
    // While set, place() skips the right alignment and goes on at X.
    bool Hold = false;
};

// Without a digit the result is 0, which is why callers can read 0 as "not given". On overflow the
// position stays on the digit that was too much.
int32_t TMarkupPiece::readInt(bool separators)
{
    if (separators)
        skipSeparators();
    bool negative = false;
    if (cur() == QLatin1Char('-')) {
        negative = true;
        ++Pos;
    }
    int64_t value = 0;
    while (!atEnd() && isDigit(S[Pos])) {
        value = value * 10 + (S[Pos].unicode() - '0');
        // One more than the maximum passes here because -2147483648 has that magnitude; the check
        // after the sign is applied refuses it for a positive number.
        if (value > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            throw ERangeError("number out of range");
        ++Pos;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        throw ERangeError("number out of range");
    return int32_t(value);
}

// Takes the whole run of digits, signs and points before converting it, so "1-2" is one malformed
// number and the scan resumes behind it. No such character gives 0.
double TMarkupPiece::readDecimal()
{
    while (!atEnd() && S[Pos] == QLatin1Char(' '))
        ++Pos;
    const int start = Pos;
    while (!atEnd()) {
        const QChar c = S[Pos];
        if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.') || isDigit(c))
            ++Pos;
        else
            break;
    }
    if (Pos == start)
        return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(S.mid(start, Pos - start), &ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError("malformed number");
    return v;
}

// Without a leading C nothing is consumed and the current brush colour is the answer. An unknown
// name is already passed when the exception leaves, so it is not printed as text.
QColor TMarkupPiece::readColor()
{
    if (!nextIs('C'))
        return D.BrushColor;
    const int start = Pos;
    while (!atEnd() && isLetter(S[Pos]))
        ++Pos;
    const auto it = colorTable().find(S.mid(start, Pos - start).toLower());
    if (it == colorTable().end())
        throw EConvertError("unknown colour name");
    while (!atEnd() && S[Pos] == QLatin1Char(' '))
        ++Pos;
    return *it;
}

// Reads one coordinate and returns device pixels. A plain number is millimetres; otherwise a base
// (tab stop, mark, current line, margin, page top or bottom) may be followed by + or - and an
// offset. With 10 pixels per millimetre, "25" gives 250 and "T2+5" gives the second tab stop plus
// 50. At the end of the piece the result is 1; a character that starts no coordinate gives 0 and
// is not consumed.
int32_t TMarkupPiece::readCoord(bool horizontal)
{
    double factor = horizontal ? D.pxmm : D.pymm;
    skipSeparators();
    if (atEnd())
        return 1;
    int64_t value = 0;
    bool bottom = false;
    const QChar c = S[Pos];
    // A plain number returns at once, so it takes no offset: in "10+5" the "+5" is left for the
    // next read.
    if (c == QLatin1Char('-') || isDigit(c)) {
        value = TruncToInt(readInt(false) * factor);
        skipSeparators();
        return int32_t(value);
    }
    if (c != QLatin1Char('+')) {
        const QChar base = upper(c);
        if (base == QLatin1Char('T')) {
            ++Pos;
            const int n = readInt(false);
            // A tab number out of range counts as 0 here instead of ending the command; marks
            // below behave alike.
            value = (n >= 0 && n <= D.anzTab) ? D.GetPos(n) : 0;
        } else if (base == QLatin1Char('M')) {
            ++Pos;
            const int n = readInt(false);
            // The marks are line positions stored by mark().
            value = (n >= 0 && n <= 9) ? D.Markypos[size_t(n)] : 0;
        } else if (base == QLatin1Char('Y') || base == QLatin1Char('R') || base == QLatin1Char('L') ||
                   base == QLatin1Char('O') || base == QLatin1Char('U')) {
            // "O" has no branch below because the top is position 0, which value already holds.
            if (base == QLatin1Char('Y'))
                value = D.ypos;
            else if (base == QLatin1Char('R'))
                value = D.rrechts;
            else if (base == QLatin1Char('L'))
                value = D.rlinks;
            else if (base == QLatin1Char('U')) {
                value = D.FPageHeight;
                // The base is vertical, so its offset is scaled vertically even when a horizontal
                // coordinate was asked for.
                factor = D.pymm;
                bottom = true;
            }
            // The base may be written as a whole word; only its first letter counts.
            while (!atEnd() && isLetter(S[Pos]))
                ++Pos;
        }
        skipSeparators();
    }
    if (!atEnd() && (S[Pos] == QLatin1Char('+') || S[Pos] == QLatin1Char('-'))) {
        const bool minus = S[Pos] == QLatin1Char('-');
        ++Pos;
        skipSeparators();
        int64_t offset = 0;
        if (nextIs('T')) {
            ++Pos;
            const int n = readInt(false);
            // A number that is no existing tab stop is itself the offset, in pixels and unscaled.
            offset = (n > 0 && n <= D.anzTab) ? D.GetPos(n) : n;
        } else {
            const double f = readDecimal();
            // Only below the page bottom base with a minus can the offset count text lines: "U-3Z"
            // lies three text heights above the bottom. The Z is looked for after the number, so
            // the plain form "U-3" still means millimetres.
            if (bottom && minus && nextIs('Z')) {
                ++Pos;
                offset = TruncToInt(f * std::abs(D.TextHeight()));
            } else {
                offset = TruncToInt(f * factor);
            }
        }
        value = minus ? value - offset : value + offset;
    }
    // The sum is kept in 64 bits until here, so that adding an offset cannot overflow before the
    // check.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw ERangeError("coordinate out of range");
    return int32_t(value);
}

// Prints the pending text. Centring, column centring, right alignment and alignment to the right
// margin are tried in this order, and each one that applies replaces the X of those before it. The
// text is then shortened to the right edge, set on the common bottom of the line, and X moves
// behind it.
void TMarkupPiece::place()
{
    QString t = Pending;
    // Emptied before anything can throw, so that a text that failed is not tried again at the next
    // command.
    Pending.clear();
    D.kannVorschub = true;
    // Turned text skips alignment and shortening, and X does not move on. The angle holds for one
    // text only.
    if (D.Winkel > 0) {
        D.TextOut(D.SpaltePos + X, D.ypos, t);
        D.Winkel = 0;
        return;
    }
    int w = D.TextWidth(t);
    if (Centre) {
        const int a = D.rrechts - D.rlinks;
        // With margins 100 and 1100 and a width of 200, X becomes 100 + (1000 - 200) / 2 = 500.
        // Text wider than the space starts at the left margin.
        X = a < w ? D.rlinks : D.rlinks + (a - w) / 2;
    }
    if (Span) {
        // The free space of the column between this tab stop and the next. For stops at 200 and
        // 500 and a width of 100 it is 200, so X moves right by 100.
        const int d = D.GetPos(Tab + 1) - D.GetPos(Tab) - w;
        X = d > 2 ? X + d / 2 : D.GetPos(Tab);
    }
    if (Right && !Hold) {
        // The right edge of the text, limited to the right margin below. A stop at 200, a width of
        // 30 mm at 10 pixels per millimetre, a text of 120 and an offset of 5 give 200 + 300 - 120
        // - 5 = 375.
        int64_t x = RightWidth > 0 ? int64_t(D.GetPos(Tab)) + TruncToInt(RightWidth * double(D.pxmm)) : D.GetPos(Tab + 1);
        x = std::min<int64_t>(x, D.rrechts);
        x -= w;
        if (Tab > 0)
            x -= D.ofs;
        X = TruncToInt(double(x));
    }
    if (D.selrechtsbdg) {
        // The text ends one millimetre inside the right margin, and two more inside for a double
        // frame. With 20 pixels per millimetre, a margin at 4000 and a width of 500, X is 3480, or
        // 3440 with the double frame.
        int64_t x = int64_t(D.rrechts) - w - int64_t(std::nearbyint(D.pxmm));
        if (D.Rahmenform == Rahmen_doppelt)
            x -= TruncToInt(2 * double(D.pxmm));
        X = TruncToInt(double(x));
    }
    // Text that would pass the right edge is shortened character by
    // character (found by halving first, as widths grow with the text).
    if (int64_t(X) + w >= D.rrechts && !t.isEmpty()) {
        // hi is always a length that reaches the edge, lo one that fits or 0. They end one apart,
        // the text is cut to hi, and the loop after it drops what is still too long.
        int lo = 0, hi = t.size();
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (int64_t(X) + D.TextWidth(t.left(mid)) >= D.rrechts)
                hi = mid;
            else
                lo = mid;
        }
        t.truncate(hi);
        w = D.TextWidth(t);
        while (int64_t(X) + w >= D.rrechts && !t.isEmpty()) {
            t.chop(1);
            w = D.TextWidth(t);
        }
    }
    const int h = D.TextHeight();
    int y = D.ypos;
    // Hmax is the tallest text of the line so far. Lower text is moved down so that the cells end
    // at the same bottom: with Hmax 60 and a height of 40 it starts 20 lower. Text already printed
    // is not moved when a taller one follows.
    if (h > D.Hmax)
        D.Hmax = ToWord(h);
    if (h < D.Hmax)
        y = D.ypos + D.Hmax - h;
    D.TextOut(D.SpaltePos + X, y, t);
    X = TruncToInt(double(X) + w);
}

// The coordinates come in the order left, top, right, bottom, followed by the pen width and then
// the gap, radius or fill.
void TMarkupPiece::box()
{
    // "BOX" consumed; an option letter may follow.
    QChar option;
    if (nextIs('D') || nextIs('R')) {
        option = upper(S[Pos]);
        ++Pos;
    }
    int32_t x1 = readCoord(true);
    const int32_t y1 = readCoord(false);
    int32_t x2 = readCoord(true);
    int32_t y2 = readCoord(false);
    // A 0 stands for a default: the left margin here, then the page width and the current line. A
    // coordinate missing at the end of the piece reads as 1, so these defaults do not apply to it.
    if (x1 == 0)
        x1 = D.rlinks;
    else if (x1 == -1)
        x1 = 0;
    if (x2 == 0 || x2 == -1)
        x2 = D.FPageWidth;
    if (y2 == 0)
        y2 = D.ypos;
    int pen = readInt(true);
    if (pen == 0)
        pen = 1;
    const int savedPen = D.PenWidth;
    const QColor savedBrush = D.BrushColor;
    // Puts pen and brush back on every way out, also when a later read throws, because Run()
    // catches that and goes on printing with the same object.
    struct Restore
    {
        TStdDrucker &d;
        int pen;
        QColor brush;
        ~Restore()
        {
            d.PenWidth = pen;
            d.BrushColor = brush;
        }
    } restore{D, savedPen, savedBrush};
    int gap = 0;
    if (option == QLatin1Char('D')) {
        skipSeparators();
        const double g = readDecimal();
        // A gap of 0 or none means half a millimetre.
        gap = g == 0 ? TruncToInt(D.pxmm / 2.0) : TruncToInt(g * D.pxmm);
    } else if (option == QLatin1Char('R')) {
        skipSeparators();
        double f = readDecimal();
        // The corner size defaults to 5 mm, given to RoundRect in horizontal and vertical pixels
        // because the two resolutions may differ.
        if (f == 0)
            f = 5;
        skipSeparators();
        // Without a colour name the current brush colour fills the box.
        const QColor fill = readColor();
        D.PenWidth = pen;
        D.RoundRect(QRect(QPoint(D.SpaltePos + x1, y1), QPoint(D.SpaltePos + x2, y2)), TruncToInt(f * D.pxmm),
                    TruncToInt(f * D.pymm), fill);
        return;
    }
    D.PenWidth = pen;
    QRect r(QPoint(D.SpaltePos + x1, y1), QSize(x2 - x1, y2 - y1));
    D.Outline(r);
    QRect inner(QPoint(x1, y1), QSize(x2 - x1, y2 - y1));
    if (option == QLatin1Char('D')) {
        // The second frame lies gap pixels inside the first on every side.
        D.Outline(r.adjusted(gap, gap, -gap, -gap));
        inner = inner.adjusted(gap, gap, -gap, -gap);
    }
    skipSeparators();
    if (nextIs('C')) {
        const QColor fill = readColor();
        D.BrushColor = fill;
        D.FillRect(inner, fill);
    }
}

// Draws at the current line position, either from tab 0 to tab anzTab - 1 with "*" or between two
// coordinates. A number after the pen width then moves the line position down by that many
// millimetres.
void TMarkupPiece::lineH()
{
    int32_t x1, x2;
    if (cur() == QLatin1Char('*')) {
        ++Pos;
        x1 = D.GetPos(0);
        x2 = D.GetPos(D.anzTab - 1);
    } else {
        x1 = readCoord(true);
        x2 = readCoord(true);
    }
    int pen = readInt(true);
    if (pen == 0)
        pen = 1;
    D.Linie(D.SpaltePos + x1, D.ypos, D.SpaltePos + x2, D.ypos, pen);
    // The rule ends the line of text; text after it must not be lowered to match taller text
    // above.
    D.Hmax = 0;
    skipSeparators();
    const double f = readDecimal();
    // Without a number readDecimal() gives 0 and the position stays; negative values do not move
    // it either.
    if (f > 0.0001)
        D.ypos = TruncToInt(double(D.ypos) + TruncToInt(f * D.pymm));
}

// Two vertical coordinates, an optional "*" with a pen width, then horizontal positions up to the
// end of the list, one line for each.
void TMarkupPiece::lineV()
{
    const int32_t y1 = readCoord(false);
    int32_t y2 = readCoord(false);
    if (y2 == 0)
        y2 = D.ypos;
    bool framed = false;
    int w = 1;
    skipSeparators();
    if (cur() == QLatin1Char('*')) {
        ++Pos;
        framed = true;
        w = readInt(true);
        if (w == 0)
            w = 1;
    }
    bool first = true;
    int32_t last = 0;
    bool any = false;
    while (!atEnd()) {
        const int before = Pos;
        const int32_t x = readCoord(true);
        if (Pos == before)
            break; // no coordinate starts here: the list ends
        // With "*3 10 20 30" the line at 10 gets width 3 and those at 20 and 30 get width 1.
        D.Linie(D.SpaltePos + x, y1, D.SpaltePos + x, y2, framed && first ? w : 1);
        first = false;
        last = x;
        any = true;
    }
    // Which line is the last is known only now, so it is drawn a second time, over the thin one,
    // with the frame width.
    if (framed && any)
        D.Linie(D.SpaltePos + last, y1, D.SpaltePos + last, y2, w);
}

// Replaces the tab stops by the list of whole numbers that follows; no millimetre factor is
// applied to them here. Letters before the first number are passed over, so the command may be
// written as a longer word.
void TMarkupPiece::tabs()
{
    D.InitTabFeld();
    while (!atEnd() && !(S[Pos] == QLatin1Char('-') || S[Pos] == QLatin1Char('+') || isDigit(S[Pos])))
        ++Pos;
    while (!atEnd()) {
        skipSeparators();
        if (atEnd() || !(S[Pos] == QLatin1Char('-') || isDigit(S[Pos])))
            break;
        const int n = readInt(false);
        // The stops read before the limit is reached remain set.
        if (D.anzTab >= 80)
            throw ERangeError("more than 80 tab stops");
        ++D.anzTab;
        // A 0 or negative number still takes up a stop, so that the stops after it keep their
        // numbers, but its position is not written.
        if (n > 0)
            D.Tabposition[D.anzTab] = ToWord(n);
    }
}

void TMarkupPiece::bitmap()
{
    // "BIT" consumed: the rest of the word up to a separator goes too.
    while (!atEnd() && !isSeparator(S[Pos]))
        ++Pos;
    const int32_t x1 = readCoord(true);
    const int32_t y1 = readCoord(false);
    const int32_t x2 = readCoord(true);
    const int32_t y2 = readCoord(false);
    skipSeparators();
    QString name;
    // A name starts with a letter (or "/", the root of an absolute path here).
    if (!atEnd() && (isLetter(S[Pos]) || S[Pos] == QLatin1Char('/')))
        name = S.mid(Pos, 255).trimmed();
    // The name runs to the end of the piece, so no command or text can follow it; without a name
    // the rest is dropped too.
    Pos = S.size();
    if (!name.isEmpty())
        D.PrintBitmap(name, QRect(QPoint(x1, y1), QSize(x2 - x1, y2 - y1)));
}

void TMarkupPiece::font()
{
    // "F" consumed, "O" seen: the letters after the F are skipped, an
    // upper-case S among them selects the size form.
    bool size = false;
    while (!atEnd() && isLetter(S[Pos])) {
        // Case matters here, unlike for the command letters: a small s belongs to the word and
        // leaves the form that names a font.
        if (S[Pos] == QLatin1Char('S'))
            size = true;
        ++Pos;
    }
    skipSeparators();
    if (size) {
        const int n = readInt(false);
        // Changes the default only. The current size follows when Run() ends the piece or a font
        // is named.
        if (n > 0)
            D.DefaultHeight = ToWord(n);
        return;
    }
    QString name = S.mid(Pos).trimmed();
    // A font name may contain blanks, so it takes the whole rest of the piece.
    Pos = S.size();
    D.Font.Name = name.isEmpty() ? PrintDefaultFontName : name;
    D.Font.Size = D.DefaultHeight;
}

// "B" consumed: "BIT" prints a bitmap, "BOX" a box, a plain "B" switches bold.
void TMarkupPiece::boldBoxOrBitmap()
{
    if (nextIs('I')) {
        ++Pos;
        if (nextIs('T')) {
            ++Pos;
            bitmap();
        }
    } else if (nextIs('O')) {
        ++Pos;
        if (nextIs('X')) {
            ++Pos;
            box();
        }
    } else {
        D.Font.Bold = !D.Font.Bold;
        skipBlankAfterCommand();
    }
}

// "C" consumed: "CD" the default colours, else a text colour and optionally
// ", fill colour".
void TMarkupPiece::colors()
{
    // Tested before the names, which cannot be mistaken for it, as they begin with a C of their
    // own: "~CclRed".
    if (nextIs('D')) {
        ++Pos;
        D.Font.Color = D.fTColor;
        D.BrushColor = D.fBColor;
        return;
    }
    const QColor text = readColor();
    QColor fill = D.BrushColor;
    if (cur() == QLatin1Char(',')) {
        ++Pos;
        // Both colours are read before either is set, so an unknown second name leaves the first
        // without effect.
        fill = readColor();
    }
    D.Font.Color = text;
    D.BrushColor = fill;
}

// "H" consumed: the font size in points.
void TMarkupPiece::fontHeight()
{
    const int n = readInt(false);
    if (n <= 0)
        throw ERangeError("font size out of range");
    D.Font.Size = ToWord(n);
    // Raised already here, so that smaller text placed later on this line is lowered to the bottom
    // of the new size.
    D.Hmax = ToWord(std::max<int>(D.Hmax, D.TextHeight()));
}

// "L" consumed: "LH" a horizontal, "LV" vertical lines.
void TMarkupPiece::lines()
{
    if (nextIs('H')) {
        ++Pos;
        lineH();
    } else if (nextIs('V')) {
        ++Pos;
        lineV();
    }
}

// "M" consumed: a digit keeps the current line position as that mark.
void TMarkupPiece::mark()
{
    if (!atEnd() && isDigit(S[Pos])) {
        // readCoord() gives the position back for "M" and the same digit.
        D.Markypos[size_t(S[Pos].unicode() - '0')] = D.ypos;
        ++Pos;
    }
    skipBlankAfterCommand();
}

// "R" consumed: right-aligned, optionally "[width]" or "(width)" in mm from
// the tab stop.
void TMarkupPiece::rightAligned()
{
    Right = true;
    // Reset first, so that a plain "R" after "R[30]" aligns to the next tab stop again.
    RightWidth = 0;
    if (cur() == QLatin1Char('[') || cur() == QLatin1Char('(')) {
        const QChar close = cur() == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')');
        ++Pos;
        RightWidth = readInt(true);
        // A missing closing bracket is accepted.
        if (cur() == close)
            ++Pos;
    }
}

// "T" consumed: "TA" sets tab stops, a plain "T" switches to proportional type.
void TMarkupPiece::tabsOrProportional()
{
    if (nextIs('A')) {
        ++Pos;
        tabs();
    } else {
        D.Font.FixedPitch = false;
    }
}

// "V" consumed: "VA" moves to a line position, else down by mm.
void TMarkupPiece::vertical()
{
    if (nextIs('A')) {
        ++Pos;
        D.ypos = readCoord(false);
    } else {
        // The number may be negative, which moves the line position up.
        D.ypos = TruncToInt(double(D.ypos) + TruncToInt(readDecimal() * D.pymm));
    }
    D.TestBlattEnde(0);
}

// Runs one command; Run() calls it only with a character left after the escape. The letter is
// consumed before the switch, so one that selects nothing disappears from the print.
void TMarkupPiece::command()
{
    const QChar c = upper(S[Pos]);
    ++Pos;
    switch (c.unicode()) {
    case 'A':
        // X is set before the second coordinate is read, so it stays changed if that read throws.
        X = readCoord(true);
        D.ypos = readCoord(false);
        break;
    case 'B':
        boldBoxOrBitmap();
        break;
    case 'C':
        colors();
        break;
    case 'D':
        // Counted from the left margin, unlike "A". It ends both kinds of centring but leaves
        // Right as it is.
        X = TruncToInt(double(readCoord(true)) + D.rlinks);
        Centre = false;
        Span = false;
        D.stylesOff();
        break;
    case 'F':
        if (nextIs('O'))
            font();
        break;
    case 'H':
        fontHeight();
        break;
    case 'I':
        D.Font.Italic = !D.Font.Italic;
        break;
    case 'L':
        lines();
        break;
    case 'M':
        mark();
        break;
    case 'O':
        // X is not moved: the new offset counts for right alignment at once and for the start of
        // the next pieces.
        D.ofs = ToWord(TruncToInt(readDecimal() * D.pxmm));
        break;
    case 'Q':
        Hold = !Hold;
        break;
    case 'R':
        rightAligned();
        break;
    case 'S':
        // Like Centre it stays on for the rest of the piece, until a "D" command clears it.
        Span = true;
        break;
    case 'T':
        tabsOrProportional();
        break;
    case 'U':
        D.Font.Underline = !D.Font.Underline;
        break;
    case 'V':
        vertical();
        break;
    case 'W':
        D.Winkel = readInt(false);
        skipBlankAfterCommand();
        break;
    case 'X':
        D.selrechtsbdg = !D.selrechtsbdg;
        skipBlankAfterCommand();
        break;
    case 'Z':
        Centre = true;
        break;
    default:
        break; // a blank or a character that selects no command
    }
}

// Bold, italic, underline, margin alignment and angle start switched off for each piece; fixed
// pitch, colours and line position carry over from the piece before.
void TMarkupPiece::Run()
{
    D.Font.Bold = false;
    D.Font.Italic = false;
    D.Font.Underline = false;
    D.selrechtsbdg = false;
    D.Winkel = 0;
    // A tab number gives its stop; -350 starts the text at 350.
    const int64_t start = Tab >= 0 ? int64_t(D.GetPos(Tab)) : -int64_t(Tab);
    X = TruncToInt(double(start + D.ofs));
    const QChar esc = PrintEscapeChar;
    while (!atEnd()) {
        const QChar c = S[Pos];
        if (c != esc) {
            Pending += c;
            ++Pos;
            continue;
        }
        // A doubled escape character stands for one printed one.
        if (Pos + 1 < S.size() && S[Pos + 1] == esc) {
            Pending += esc;
            Pos += 2;
            continue;
        }
        // A single escape character at the very end has no command and is dropped.
        if (Pos + 1 == S.size()) {
            ++Pos;
            break;
        }
        ++Pos;
        try {
            // Text collected so far goes out before the command runs, so that it still gets the
            // old style and position.
            if (!Pending.isEmpty())
                place();
            command();
        } catch (const ERangeError &) {
            // abandoned where it stopped
        } catch (const EConvertError &) {
            // abandoned where it stopped
        }
    }
    try {
        if (!Pending.isEmpty())
            place();
    } catch (const ERangeError &) {
        // text that cannot be placed is left out
    }
    // A size set with "H" lasts to the end of the piece; this puts the default back even when the
    // last text could not be placed.
    D.Font.Size = D.DefaultHeight;
}

void TStdDrucker::TabDruck(int tabpos, const QString &dat)
{
    TMarkupPiece piece(*this, tabpos, dat);
    piece.Run();
}
