#pragma once
// What the page printer needs of the device it lays its pages out for:
// resolution, page and paper size, orientation and text metrics. The
// printer object is the device of every report; tests give a device with
// fixed metrics so that layouts can be checked to the pixel.

#include "gemeinsamme_bibliotheken/printing/PrintPage.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"

#include <QHash>
#include <QPoint>
#include <QSize>
#include <QString>

class TPageDevice
{
public:
    virtual ~TPageDevice() = default;
    virtual void SetTitle(const QString &title) = 0;
    virtual TPrinterOrientation Orientation() = 0;
    virtual void SetOrientation(TPrinterOrientation value) = 0;
    virtual int XDpi() = 0;
    virtual int YDpi() = 0;
    // Printable area in device pixels.
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    // Physical paper in device pixels and the printable area's offset on it.
    virtual QSize PaperSize() = 0;
    virtual QPoint PageOffset() = 0;
    // Metrics of a font at a pixel size: advance of a text, the height of a
    // text cell and the baseline below the cell's top.
    virtual int TextWidth(const TPrintFont &font, int pixelSize, const QString &text) = 0;
    virtual int TextHeight(const TPrintFont &font, int pixelSize) = 0;
    virtual int Ascent(const TPrintFont &font, int pixelSize) = 0;
};

// The printer object of the module (Printer()) as a page device; text is
// measured with the printer's font metrics.
class TPrinterPageDevice : public TPageDevice
{
public:
    void SetTitle(const QString &title) override { Printer().Title = title; }
    TPrinterOrientation Orientation() override { return Printer().Orientation(); }
    void SetOrientation(TPrinterOrientation value) override { Printer().SetOrientation(value); }
    int XDpi() override { return Printer().XDpi(); }
    int YDpi() override { return Printer().YDpi(); }
    int PageWidth() override { return Printer().PageWidth(); }
    int PageHeight() override { return Printer().PageHeight(); }
    QSize PaperSize() override { return Printer().PaperSize(); }
    QPoint PageOffset() override { return Printer().PageOffset(); }
    int TextWidth(const TPrintFont &font, int pixelSize, const QString &text) override;
    int TextHeight(const TPrintFont &font, int pixelSize) override;
    int Ascent(const TPrintFont &font, int pixelSize) override;

private:
    struct TMetrics
    {
        double height = 0;
        double ascent = 0;
        QHash<QString, int> widths;
    };
    TMetrics &metrics(const TPrintFont &font, int pixelSize);
    QHash<QString, TMetrics> FCache;
};
