/*
 * Shows the recorded pages of a print document in a modal dialog and sends them to a printer. The
 * buttons change FShownPage through DisplayPage, which requests a repaint; the paint box then
 * calls back into paintPage, which replays that page's recorded operations. ApplyMode and ZoomIn
 * just resize the paint box, and the drawing scale follows from its width. Both print buttons pass
 * their work through runPrint. Prepare has to run before the form is shown, because until then no
 * page is selected and the sheet stays blank.
 */
#include "gemeinsamme_bibliotheken/printing/StdPreviewFrm.h"

#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// Holds no page state of its own: painting and double clicks go straight to the form. It reaches
// the private paintPage as a friend of the form.
class TPreviewPaintBox : public QWidget
{
public:
    TPreviewPaintBox(TStdPreviewFrm *form, QWidget *parent) : QWidget(parent), FForm(form)
    {
        setCursor(Qt::CrossCursor);
        setObjectName(QStringLiteral("PaintBox"));
    }

protected:
    void paintEvent(QPaintEvent *) override { FForm->paintPage(this); }
    void mouseDoubleClickEvent(QMouseEvent *) override { FForm->ZoomIn(); }

private:
    TStdPreviewFrm *FForm;
};

namespace
{
QToolButton *button(QWidget *parent, QHBoxLayout *bar, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    bar->addWidget(b);
    return b;
}
} // namespace

TStdPreviewFrm::TStdPreviewFrm(TStdDrucker *druck, QWidget *parent) : QDialog(parent), Druck(druck)
{
    setObjectName(QStringLiteral("StdPreviewFrm"));
    // The printer keeps a plain pointer back to this form, which the destructor withdraws. The
    // printer must outlive the form, since the destructor still reads it.
    Druck->FPreviewForm = this;
    setWindowTitle(tr("Print preview"));
    resize(800, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    TbtFirst = button(this, bar, "TbtFirst", QStringLiteral("|<"), tr("First page"));
    TbtPrior = button(this, bar, "TbtPrior", QStringLiteral("<"), tr("Previous page"));
    TbtNext = button(this, bar, "TbtNext", QStringLiteral(">"), tr("Next page"));
    TBTLast = button(this, bar, "TBTLast", QStringLiteral(">|"), tr("Last page"));
    TBTAuswahl = button(this, bar, "TBTAuswahl", tr("Printer"), tr("Choose the printer"));
    TBTPrint = button(this, bar, "TBTPrint", tr("Print"), tr("Print the whole report"));
    TbtPrintPage = button(this, bar, "TbtPrintPage", tr("Page"), tr("Print single pages"));
    TbtLupe = button(this, bar, "TbtLupe", tr("Zoom"),
                     tr("Page width / whole page"));
    TbtLupe->setCheckable(true);
    TBTExit = button(this, bar, "TBTExit", tr("Close"), tr("Close the print preview"));
    bar->addStretch();
    layout->addLayout(bar);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // placeBox sets the size of the inner widget itself; a resizable scroll area would override
    // that size.
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    auto *area = new QWidget;
    PaintBox = new TPreviewPaintBox(this, area);
    ScrollBox->setWidget(area);
    layout->addWidget(ScrollBox, 1);

    connect(TbtFirst, &QToolButton::clicked, this, [this] { DisplayPage(1); });
    connect(TbtPrior, &QToolButton::clicked, this, [this] { DisplayPage(FShownPage - 1); });
    connect(TbtNext, &QToolButton::clicked, this, [this] { DisplayPage(FShownPage + 1); });
    // Without pages this asks for page 0, which DisplayPage ignores.
    connect(TBTLast, &QToolButton::clicked, this, [this] { DisplayPage(int(Druck->Pages().size())); });
    connect(TBTAuswahl, &QToolButton::clicked, this, [this] { choosePrinter(); });
    connect(TBTPrint, &QToolButton::clicked, this, [this] { runPrint([this] { Druck->PrintExec(); }); });
    connect(TbtPrintPage, &QToolButton::clicked, this, [this] { printSinglePages(); });
    connect(TbtLupe, &QToolButton::toggled, this, [this] { ApplyMode(); });
    connect(TBTExit, &QToolButton::clicked, this, &QDialog::close);
}

TStdPreviewFrm::TPrintSlot &TStdPreviewFrm::PrintSlot()
{
    // One slot shared by all previews, handed out by reference so that the caller can assign to
    // it.
    static TPrintSlot slot;
    return slot;
}

void TStdPreviewFrm::runPrint(const std::function<void()> &print)
{
    // A set slot takes over completely: exceptions it lets through are not caught here.
    if (const TPrintSlot &slot = PrintSlot()) {
        slot(this, print);
        return;
    }
    try {
        print();
    } catch (const std::exception &e) {
        QMessageBox::warning(this, windowTitle(), tr("The report was not printed:\n%1").arg(QString::fromUtf8(e.what())));
    }
}

TStdPreviewFrm::~TStdPreviewFrm()
{
    // A later preview may have registered itself with the same printer; its pointer must stay.
    if (Druck->FPreviewForm == this)
        Druck->FPreviewForm = nullptr;
}

void TStdPreviewFrm::Prepare()
{
    ApplyMode();
    DisplayPage(1);
    setWindowTitle(tr("Preview: %1").arg(Druck->Title));
    if (PrintPreviewMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TStdPreviewFrm::Run()
{
    Prepare();
    exec();
}

void TStdPreviewFrm::placeBox(int left, int top, int width, int height)
{
    // A very small window can give zero or negative sizes, so the box keeps at least one pixel
    // each way. The area around it fills the viewport or exceeds the box by 10 pixels, whichever
    // is larger, and scrolling starts once it outgrows the viewport.
    PaintBox->setGeometry(left, top, qMax(1, width), qMax(1, height));
    QWidget *area = ScrollBox->widget();
    area->resize(qMax(ScrollBox->viewport()->width(), left + width + 10),
                 qMax(ScrollBox->viewport()->height(), top + height + 10));
}

void TStdPreviewFrm::ApplyMode()
{
    const QSize paper = Druck->PageSize();
    // Both sizes serve as divisors below.
    if (paper.width() <= 0 || paper.height() <= 0)
        return;
    if (!TbtLupe->isChecked()) {
        // Whole page.
        const int h = ScrollBox->height() - 25;
        // The 64-bit product cannot overflow for large papers. A 9917 x 14033 sheet at h = 600
        // gives w = 424; in a form 800 wide the box then starts at 400 - 212 = 188.
        const int w = int(int64_t(paper.width()) * h / paper.height());
        placeBox(width() / 2 - w / 2, 16, w, h);
    } else {
        // Page width.
        const int w = width() - 40;
        const int h = int(int64_t(paper.height()) * w / paper.width());
        placeBox(10, 16, w, h);
    }
    PaintBox->update();
}

void TStdPreviewFrm::ZoomIn()
{
    if (TbtLupe->isChecked())
        return;
    // Adds half of the truncated 35 %: 424 grows by 148 / 2 = 74 to 498. Repeated double clicks
    // build on the current size until ApplyMode fits the page again.
    const int w = PaintBox->width() + int(std::trunc(PaintBox->width() * 0.35)) / 2;
    const int h = PaintBox->height() + int(std::trunc(PaintBox->height() * 0.35)) / 2;
    placeBox(qMax(1, width() / 2 - w / 2), 16, w, h);
    PaintBox->update();
}

void TStdPreviewFrm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Fitting again on each resize also drops an enlargement made by double clicks.
    ApplyMode();
}

void TStdPreviewFrm::DisplayPage(int page)
{
    const int count = int(Druck->Pages().size());
    // The previous and next buttons pass their neighbour page unchecked and rely on this range
    // test; a rejected number leaves page and buttons as they were.
    if (page < 1 || page > count)
        return;
    FShownPage = page;
    TbtFirst->setEnabled(page > 1);
    TbtPrior->setEnabled(page > 1);
    TbtNext->setEnabled(page < count);
    TBTLast->setEnabled(page < count);
    PaintBox->update();
}

void TStdPreviewFrm::paintPage(QWidget *box)
{
    QPainter painter(box);
    painter.setPen(Qt::black);
    // Frame and white sheet come before the page check, so a missing page still appears as an
    // empty sheet.
    painter.drawRect(0, 0, box->width() - 1, box->height() - 1);
    painter.fillRect(1, 1, box->width() - 2, box->height() - 2, Qt::white);
    const int count = int(Druck->Pages().size());
    if (FShownPage < 1 || FShownPage > count || Druck->PageSize().width() <= 0)
        return;
    // The width alone sets the scale; the height fits because the box is sized in the paper's
    // proportions.
    const double scale = double(box->width()) / Druck->PageSize().width();
    const QPoint offset = Druck->PageOffset();
    // Moves the origin to the printable area. The clip rectangle is set afterwards and therefore
    // counts from that corner, not from the paper's edge.
    painter.translate(std::trunc(offset.x() * scale), std::trunc(offset.y() * scale));
    painter.setClipRect(QRectF(0, 0, Druck->PrintSize().width() * scale, Druck->PrintSize().height() * scale));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ReplayPage(*Druck->Pages()[size_t(FShownPage - 1)], painter, scale);
}

void TStdPreviewFrm::printSinglePages()
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DruckSeite"));
    dialog.setWindowTitle(tr("Print page"));
    dialog.setLabelText(tr("Number of the page to print (several: 2,4)"));
    dialog.setTextValue(QStringLiteral("1"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Every run of digits is a page number; other characters separate them.
    const QRegularExpression digits(QStringLiteral("[0-9]+"));
    // Order and duplicates are kept: "2,4,2" prints three times. Zero and numbers too large for an
    // int are dropped.
    QList<int> pages;
    auto it = digits.globalMatch(dialog.textValue());
    while (it.hasNext()) {
        bool ok = false;
        const int n = it.next().captured(0).toInt(&ok);
        if (ok && n > 0)
            pages << n;
    }
    // All pages go into one call, so a print slot is asked once for the whole list.
    runPrint([this, pages] {
        for (int n : pages)
            Druck->PrintPage(n);
    });
}

void TStdPreviewFrm::choosePrinter()
{
    try {
        TPrinter &printer = Printer();
        QPrinter *device = printer.Handle();
        QPrintDialog dialog(device, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QStringList names = printer.Printers();
        // The dialog has changed the device directly. Its choices are read out before the first
        // setter runs, so that no setter can alter a value still to be read. A name missing from
        // the list gives -1 and leaves the printer index alone.
        const int index = names.indexOf(device->printerName());
        const bool landscape = device->pageLayout().orientation() == QPageLayout::Landscape;
        const int copies = device->copyCount();
        if (index >= 0)
            printer.SetPrinterIndex(index);
        printer.SetOrientation(landscape ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait);
        printer.SetCopies(copies);
    } catch (const std::exception &e) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}
