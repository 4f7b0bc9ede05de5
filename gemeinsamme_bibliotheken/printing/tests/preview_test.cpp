// The print preview offscreen: page buttons, both page modes, the double
// click zoom, single pages printed as jobs of their own, and a screenshot.

#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"
#include "gemeinsamme_bibliotheken/printing/StdPreviewFrm.h"
#include "testsupport/printing/PdfTools.h"

#include <QApplication>
#include <QInputDialog>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Lays out a five page document before each test, so that the tests work on recorded pages. A
// local form in a test is destroyed before the fixture's printer, as the form's destructor
// requires.
class Preview : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running.
        if (const QString why = PdfToolsMissing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // The printer object is shared by all tests, so output files left over from an earlier one
        // must go first.
        Printer().ClearOutputFiles();
        // A maximized form would not keep the sizes the tests set.
        PrintPreviewMaximized = false;
        // The document is laid out for a PDF file's page (A4 at 1200 dpi).
        Printer().AddOutputFile(FDir.filePath(QStringLiteral("layout.pdf")));
        d.Title = QStringLiteral("Five pages");
        d.BeginDoc();
        for (int i = 1; i <= 5; ++i) {
            // BeginDoc has already opened page 1, so five pages need four calls.
            if (i > 1)
                d.NewPage();
            d.Writeln(QStringLiteral("~H20~B~ZPage %1").arg(i));
            d.Writeln(QStringLiteral("~LH L,R,10,2"));
            d.Writeln(QStringLiteral("left\\tcolumn one\\tcolumn two"));
        }
        // The recorded pages stay in d. An output file still waiting here would be taken by the
        // first print job of a test.
        Printer().ClearOutputFiles();
    }
    QTemporaryDir FDir;
    TStdDrucker d;
};

void expectButtons(TStdPreviewFrm &f, bool back, bool forward)
{
    // The first two buttons need a page before the current one, the other two a page after it.
    EXPECT_EQ(f.TbtFirst->isEnabled(), back);
    EXPECT_EQ(f.TbtPrior->isEnabled(), back);
    EXPECT_EQ(f.TbtNext->isEnabled(), forward);
    EXPECT_EQ(f.TBTLast->isEnabled(), forward);
}

TEST_F(Preview, PagingModesZoomAndScreenshot)
{
    TStdPreviewFrm form(&d);
    form.resize(900, 700);
    form.Prepare();
    form.show();
    // Layout and resize events must have arrived before sizes are compared and buttons clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Preview: Five pages"));
    EXPECT_EQ(form.ShownPage(), 1);
    expectButtons(form, false, true);
    QTest::mouseClick(form.TbtNext, Qt::LeftButton);
    EXPECT_EQ(form.ShownPage(), 2);
    expectButtons(form, true, true);
    QTest::mouseClick(form.TBTLast, Qt::LeftButton);
    EXPECT_EQ(form.ShownPage(), 5);
    expectButtons(form, true, false);
    QTest::mouseClick(form.TbtPrior, Qt::LeftButton);
    EXPECT_EQ(form.ShownPage(), 4);
    QTest::mouseClick(form.TbtFirst, Qt::LeftButton);
    EXPECT_EQ(form.ShownPage(), 1);
    expectButtons(form, false, true);

    const QSize paper = d.PageSize();
    ASSERT_EQ(paper, QSize(9917, 14033));
    // Whole page.
    QWidget *box = reinterpret_cast<QWidget *>(form.PaintBox);
    // Repeats the arithmetic of ApplyMode, including its integer division, so that the comparison
    // is exact to the pixel.
    int h = form.ScrollBox->height() - 25;
    int w = int(int64_t(paper.width()) * h / paper.height());
    EXPECT_EQ(box->geometry(), QRect(form.width() / 2 - w / 2, 16, w, h));
    // The double click enlarges it by 35 % / 2 and centres it.
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Truncates the 35 % first and halves it as an integer, in the same order as ZoomIn; another
    // order could differ by a pixel.
    const int zw = w + int(std::trunc(w * 0.35)) / 2, zh = h + int(std::trunc(h * 0.35)) / 2;
    EXPECT_EQ(box->geometry(), QRect(qMax(1, form.width() / 2 - zw / 2), 16, zw, zh));
    // Page width.
    QTest::mouseClick(form.TbtLupe, Qt::LeftButton);
    ASSERT_TRUE(form.TbtLupe->isChecked());
    w = form.width() - 40;
    h = int(int64_t(paper.height()) * w / paper.width());
    EXPECT_EQ(box->geometry(), QRect(10, 16, w, h));
    // A double click does not zoom in this mode; a resize keeps the mode.
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(box->geometry(), QRect(10, 16, w, h));
    form.resize(700, 600);
    // Delivers the resize event, through which the form fits the page again.
    QApplication::processEvents();
    EXPECT_EQ(box->width(), form.width() - 40);
    QTest::mouseClick(form.TbtLupe, Qt::LeftButton);
    // The window has a new size, so the earlier value of h no longer applies.
    h = form.ScrollBox->height() - 25;
    EXPECT_EQ(box->height(), h);

    // A screenshot of page 1: the heading is drawn in its upper part.
    const QImage shot = form.grab().toImage();
    // The picture is written just when this variable names a file; the check below runs in either
    // case.
    const QString file = QString::fromLocal8Bit(qgetenv("VENTIQ_PREVIEW_SHOT"));
    if (!file.isEmpty())
        shot.save(file);
    // The box position counts from the scrolled area; adding the scroll box's corner turns it into
    // a position in the screenshot.
    const QRect area = box->geometry().translated(form.ScrollBox->geometry().topLeft());
    int dark = 0;
    for (int y = area.top(); y < area.top() + area.height() / 8; ++y)
        for (int x = area.left() + 2; x < area.right() - 2; ++x)
            if (qGray(shot.pixel(x, y)) < 128)
                ++dark;
    EXPECT_GT(dark, 50);
}

TEST_F(Preview, SinglePagesAreJobsOfTheirOwnInTheOrderGiven)
{
    TStdPreviewFrm form(&d);
    form.Prepare();
    form.show();
    const QString first = FDir.filePath(QStringLiteral("first.pdf")), second = FDir.filePath(QStringLiteral("second.pdf"));
    // Files are used up in the order they are added, one for each job: page 2 goes to the first,
    // page 4 to the second.
    Printer().AddOutputFile(first);
    Printer().AddOutputFile(second);
    bool answered = false;
    // The click below blocks inside the dialog's own event loop, so the answer has to be queued
    // beforehand.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        // A failed assertion leaves just this lambda, not the test; the answered flag shows that
        // it ran to the end.
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Print page"));
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Number of the page to print (several: 2,4)"));
        EXPECT_EQ(dialog->textValue(), QStringLiteral("1"));
        dialog->setTextValue(QStringLiteral("2,4"));
        answered = true;
        dialog->accept();
    });
    QTest::mouseClick(form.TbtPrintPage, Qt::LeftButton);
    EXPECT_TRUE(answered);
    const auto a = PdfWords(first), b = PdfWords(second);
    // One page in each file proves that the list was not printed as a single job.
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    EXPECT_TRUE(a[0].Text().startsWith(QStringLiteral("Page 2"))) << a[0].Text().toStdString();
    EXPECT_TRUE(b[0].Text().startsWith(QStringLiteral("Page 4"))) << b[0].Text().toStdString();
    // Prepare had set the caption with the document title; after printing single pages the general
    // one is expected.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Print preview"));

    // The whole report from the preview: one job with all pages.
    const QString all = FDir.filePath(QStringLiteral("all.pdf"));
    Printer().AddOutputFile(all);
    QTest::mouseClick(form.TBTPrint, Qt::LeftButton);
    EXPECT_EQ(PdfWords(all).size(), 5);
}

TEST_F(Preview, EndDocWithThePreviewSwitchShowsThePreview)
{
    PrintPreview = true;
    int shownPages = 0;
    // EndDoc does not return until the preview closes, so closing it is queued first. The pages
    // are counted in here because they are gone once EndDoc is done.
    QTimer::singleShot(0, [&] {
        auto *form = qobject_cast<TStdPreviewFrm *>(QApplication::activeModalWidget());
        ASSERT_TRUE(form);
        shownPages = int(form->Druck->Pages().size());
        QTest::mouseClick(form->TBTExit, Qt::LeftButton);
    });
    d.EndDoc();
    // The switch is global and would make later tests open a preview as well.
    PrintPreview = false;
    EXPECT_EQ(shownPages, 5);
    EXPECT_TRUE(d.Pages().empty());
    EXPECT_FALSE(Printer().Printing());
}

} // namespace

int main(int argc, char **argv)
{
    // Points CUPS at a socket that does not exist, set before the application starts, so that the
    // machine's own printers do not affect the tests.
    qputenv("CUPS_SERVER", "/nonexistent/ventiq-test/cups.sock");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
