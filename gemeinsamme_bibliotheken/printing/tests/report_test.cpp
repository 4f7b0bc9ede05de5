// The table report as real PDF files: continuation pages without a heading,
// two header lines, the cells of the value types, and the page frames found
// in the rendered page.

#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "gemeinsamme_bibliotheken/printing/StandardPrint.h"
#include "testsupport/printing/PdfTools.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// PDF points for one device pixel at 1200 dpi, 0.06.
const double kPt = 72.0 / 1200;
// Horizontal offset in device pixels that ptAt and the frame test add before the other distances.
const int kEdge = 167;
const double kPxmm = double(float(1200 / 25.5));

// Cuts the fraction off instead of rounding: px(7) is 329 (from 329.41), px(2) is 94 and px(10) is
// 470 (from 470.59).
int px(double mm)
{
    return int(std::trunc(mm * kPxmm));
}
// Expected x position in points of something the given number of pixels right of the 10 mm margin.
// Distances must be truncated one by one and then added: px(10) + px(7) + px(2) is 893 while
// px(19) is 894, and that single pixel (0.06 pt) already exceeds the 0.05 pt tolerance of the
// tests.
double ptAt(int pixelsFromMargin)
{
    return (kEdge + px(10) + pixelsFromMargin) * kPt;
}

class Report : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = PdfToolsMissing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // Output files are registered on the object behind Printer(), not on the report, so
        // entries of an earlier test have to go first.
        Printer().ClearOutputFiles();
    }
    // Prints one report into a new file of the temporary directory and returns its path. The file
    // is registered before BeginDoc, and the rows callback runs while the document is open. The
    // counter gives each call within a test its own name, r1.pdf, then r2.pdf.
    QString print(TStandardPrint &report, const std::function<void()> &rows)
    {
        const QString path = FDir.filePath(QStringLiteral("r%1.pdf").arg(++FCount));
        Printer().AddOutputFile(path);
        report.BeginDoc();
        rows();
        report.EndDoc();
        return path;
    }
    // Removes its directory when the fixture is destroyed, so the returned paths hold only within
    // one test.
    QTemporaryDir FDir;
    int FCount = 0;
};

TEST_F(Report, EmptyHeadingGivesNoContinuationLine)
{
    const QStringList columns{QStringLiteral("(7)Nr"), QStringLiteral("(40)Name"), QStringLiteral("(200)")};
    double gap[2] = {0, 0};
    for (int withHeading = 0; withHeading < 2; ++withHeading) {
        TStandardPrint report(QStringLiteral("Title line"), withHeading ? QStringLiteral("Heading") : QString(), columns);
        const QString pdf = print(report, [&] {
            // The rows have to spill onto a second page, because the continuation line is looked
            // for there.
            for (int i = 0; i < 120; ++i)
                report.Zeile({i, QStringLiteral("row")});
        });
        const auto pages = PdfWords(pdf);
        ASSERT_GE(pages.size(), 2);
        const PdfPage &p = pages[1];
        EXPECT_EQ(p.Text().contains(QStringLiteral("Fortsetzungsblatt 1 zu Heading")), bool(withHeading)) << p.Text().toStdString();
        EXPECT_EQ(p.Text().contains(QStringLiteral("Fortsetzungsblatt")), bool(withHeading));
        const PdfWord *nr = p.Find(QStringLiteral("Nr"));
        ASSERT_TRUE(nr);
        // The loop does not stop at a hit, so the last word with an opening bracket counts as the
        // time stamp.
        const PdfWord *stamp = nullptr;
        for (const PdfWord &w : p.words)
            if (w.text.startsWith(QLatin1Char('(')))
                stamp = &w;
        ASSERT_TRUE(stamp) << "time stamp";
        // Measured from the time stamp in both rounds, so the difference of the two gaps is what
        // the heading adds.
        gap[withHeading] = nr->y0 - stamp->y0;
    }
    // The heading adds its line and 5 mm before the header.
    EXPECT_GT(gap[1] - gap[0], 5 * 72 / 25.4);
}

TEST_F(Report, TitleWithLineBreakGivesTwoHeaderLines)
{
    // The title holds a backslash and the letter n as two characters, not a real line feed.
    TStandardPrint report(QStringLiteral("T"), QStringLiteral("H"),
                          QStringList{QStringLiteral("(7)Motor\\nspeed"), QStringLiteral("(40)State"), QStringLiteral("(200)")});
    const QString pdf = print(report, [&] { report.Zeile({QStringLiteral("1200"), QStringLiteral("ok")}); });
    const auto pages = PdfWords(pdf);
    ASSERT_EQ(pages.size(), 1);
    const PdfWord *motor = pages[0].Find(QStringLiteral("Motor"));
    const PdfWord *speed = pages[0].Find(QStringLiteral("speed"));
    ASSERT_TRUE(motor && speed);
    EXPECT_NEAR(motor->x0, speed->x0, 0.05);
    // Column at 7 mm plus 2 mm text inset: (167 + 470 + 329 + 94) * 0.06 = 63.6 pt.
    EXPECT_NEAR(motor->x0, ptAt(px(7) + px(2)), 0.05);
    EXPECT_GT(speed->y0, motor->y1 - 0.5);
    EXPECT_EQ(pages[0].LineOf(*speed).size(), 1) << "the other titles leave the second line empty";
    EXPECT_EQ(pages[0].LineOf(*motor).size(), 2);
}

TEST_F(Report, CellsOfTheValueTypes)
{
    TStandardPrint report(QStringLiteral("T"), QStringLiteral("H"),
                          QStringList{QStringLiteral("(7)A"), QStringLiteral("(30)B"), QStringLiteral("(50)C"),
                                      QStringLiteral("(70)D"), QStringLiteral("(90)E"), QStringLiteral("(200)")});
    EXPECT_EQ(report.ValueText(true), QStringLiteral("1"));
    EXPECT_EQ(report.ValueText(false), QStringLiteral(" "));
    EXPECT_EQ(report.ValueText(QChar(u'x')), QStringLiteral("x"));
    EXPECT_EQ(report.ValueText(-42), QStringLiteral("-42"));
    EXPECT_TRUE(report.ValueText(QVariant::fromValue(QPoint(1, 2))).startsWith(QStringLiteral("Unknown type: ")));
    EXPECT_TRUE(report.ValueText(1.5).contains(QStringLiteral("1.50"))) << report.ValueText(1.5).toStdString();
    const QString pdf = print(report, [&] { report.Zeile({true, false, 42, QChar(u'x'), QStringLiteral("text")}); });
    const auto pages = PdfWords(pdf);
    ASSERT_EQ(pages.size(), 1);
    const PdfWord *one = pages[0].Find(QStringLiteral("1"));
    ASSERT_TRUE(one);
    const auto row = pages[0].LineOf(*one);
    // Five cells give four words, so from here on row[1] is the third column, at 50 mm.
    ASSERT_EQ(row.size(), 4) << "false prints a blank";
    EXPECT_NEAR(row[0].x0, ptAt(px(7) + px(2)), 0.05);
    EXPECT_EQ(row[1].text, QStringLiteral("42"));
    EXPECT_NEAR(row[1].x0, ptAt(px(50) + px(2)), 0.05);
    EXPECT_EQ(row[2].text, QStringLiteral("x"));
    EXPECT_EQ(row[3].text, QStringLiteral("text"));
}

TEST_F(Report, PageFrames)
{
    // Dark pixels of the row through the middle of the page, rendered at 300 dpi.
    auto darkRuns = [](const QImage &img) {
        QList<QPair<int, int>> runs;
        const int y = img.height() / 2;
        int start = -1;
        // Runs one step past the last pixel, which counts as light, so a run touching the right
        // edge is closed too.
        for (int x = 0; x <= img.width(); ++x) {
            const bool dark = x < img.width() && qGray(img.pixel(x, y)) < 160;
            if (dark && start < 0)
                start = x;
            if (!dark && start >= 0) {
                runs << qMakePair(start, x - 1);
                start = -1;
            }
        }
        return runs;
    };
    // Scales 1200 dpi device pixels to the 300 dpi image, a factor of 0.25; the left line is thus
    // expected at 42 and the right one at 2437.
    const double s = 300.0 / 1200;
    const int left = int((kEdge + 1) * s);
    for (TRahmenform form : {Rahmen_einfach, Rahmen_doppelt, Rahmen_Schatten}) {
        TStandardPrint report(QStringLiteral("T"), QStringLiteral("H"), QStringList{QStringLiteral("(7)A"), QStringLiteral("(200)")});
        report.Rahmenform = form;
        const QString pdf = print(report, [&] { report.Zeile({QStringLiteral("a")}); });
        const QImage img = RenderPdfPage(pdf, 1, 300);
        ASSERT_FALSE(img.isNull());
        const auto runs = darkRuns(img);
        ASSERT_FALSE(runs.isEmpty()) << form;
        EXPECT_NEAR(runs.first().first, left, 2) << form;
        const int right = int((kEdge + 9583 - 1) * s);
        switch (form) {
        case Rahmen_einfach:
            ASSERT_EQ(runs.size(), 2);
            EXPECT_NEAR(runs.last().second, right, 2);
            break;
        case Rahmen_doppelt:
            // Inner lines 1 mm inside the outer ones.
            ASSERT_EQ(runs.size(), 4);
            // 1 mm is 47 device pixels, or 11.75 in the image.
            EXPECT_NEAR(runs[1].first - runs[0].first, px(1) * s, 2);
            EXPECT_NEAR(runs.last().second, right, 2);
            break;
        case Rahmen_Schatten:
            // The right line moved in by the shadow depth, the shadow band 3 mm wide beside it.
            ASSERT_EQ(runs.size(), 2);
            // 3 mm are 141 device pixels, or 35.25 in the image.
            EXPECT_NEAR(runs.last().second - runs.last().first, px(3) * s, 3);
            EXPECT_NEAR(runs.last().second, right, 3);
            break;
        default:
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Set before anything can ask CUPS, so that the printers of the machine play no part; the
    // reports go to files.
    qputenv("CUPS_SERVER", "/nonexistent/ventiq-test/cups.sock");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
