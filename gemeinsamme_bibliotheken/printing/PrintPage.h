#pragma once
// One recorded page of the page printer: its drawing operations in printer
// device pixels, replayed onto the printer or the preview at any scale.
// Text keeps the cell (width and height) measured when it was recorded, so
// that the opaque background and the placement match on every target.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

// A font of the page printer: size in points, drawn at the page's
// vertical resolution.
struct TPrintFont
{
    QString Name = QStringLiteral("Tahoma");
    int Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool FixedPitch = false;
    QColor Color = Qt::black;

    // Height of the em in device pixels at that resolution (points x dpi / 72, rounded).
    int PixelSize(int dpiY) const;
    bool operator==(const TPrintFont &other) const = default;
};

struct TPageOp
{
    enum Kind { Text, Line, Fill, RoundRect, Image } kind = Text;
    QRect rect;             // Text: cell; Line: from topLeft to (right, bottom) as points; Fill, RoundRect, Image: area
    QString text;           // Text
    TPrintFont font;        // Text
    int pixelSize = 0;      // Text: font pixel size
    int ascent = 0;         // Text: baseline below the cell's top
    int angle = 0;          // Text: degrees counter-clockwise
    QColor color;           // Text: fill behind the cell; Line: pen; Fill, RoundRect: brush
    QColor penColor;        // RoundRect
    int width = 1;          // Line, RoundRect: pen width
    QSize corner;           // RoundRect: corner ellipse
    QImage image;           // Image
    QPoint p1, p2;          // Line
};

struct TPrintPage
{
    std::vector<TPageOp> ops;
    QSize size; // printable area in device pixels
};

class QPainter;
// Draws a page with the painter; scale maps device pixels to the painter's units.
void ReplayPage(const TPrintPage &page, QPainter &painter, double scale);
