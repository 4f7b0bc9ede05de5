#pragma once
// A page device with fixed metrics for layout tests: 1200 dpi, an A4 page
// with the printable area of Qt's PDF output, every character half the
// font's pixel size wide, the text cell as high as the font's pixel size.

#include "gemeinsamme_bibliotheken/printing/PageDevice.h"

class FixedPageDevice : public TPageDevice
{
public:
    QString Title;
    TPrinterOrientation Orient = TPrinterOrientation::poPortrait;

    void SetTitle(const QString &title) override { Title = title; }
    TPrinterOrientation Orientation() override { return Orient; }
    void SetOrientation(TPrinterOrientation value) override { Orient = value; }
    int XDpi() override { return 1200; }
    int YDpi() override { return 1200; }
    int PageWidth() override { return landscape() ? 13699 : 9583; }
    int PageHeight() override { return landscape() ? 9583 : 13699; }
    QSize PaperSize() override { return landscape() ? QSize(14033, 9917) : QSize(9917, 14033); }
    QPoint PageOffset() override { return QPoint(167, 167); }
    int TextWidth(const TPrintFont &, int pixelSize, const QString &text) override { return int(text.size()) * pixelSize / 2; }
    int TextHeight(const TPrintFont &, int pixelSize) override { return pixelSize; }
    int Ascent(const TPrintFont &, int pixelSize) override { return pixelSize * 4 / 5; }

private:
    bool landscape() const { return Orient == TPrinterOrientation::poLandscape; }
};
