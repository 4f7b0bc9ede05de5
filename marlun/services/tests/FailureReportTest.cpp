// The failure report as a real PDF file read back with poppler's tools:
// column positions, header rules found in the rendered page, continuation
// pages, the address column, the busy flag and failing prints.

#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "marlun/services/ErrorReportPrinter.h"
#include "marlun/services/ReportLanguageTexts.h"
#include "testsupport/printing/PdfTools.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Qt's PDF output: 1200 dpi, the printable area 167 pixels inside the page.
const double kPt = 72.0 / 1200;
const int kEdge = 167;
const double kPxmm = double(float(1200 / 25.5));

int px(double mm)
{
    return int(std::trunc(mm * kPxmm));
}
// The x of a position on the page in points, from mm right of the left margin (10 mm).
double ptAt(int pixelsFromMargin)
{
    return (kEdge + px(10) + pixelsFromMargin) * kPt;
}

class FailureReport : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString why = PdfToolsMissing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        SetReportLanguageTexts(TReportLanguageTexts());
        Printer().ClearOutputFiles();
    }
    QString queuePdf(const QString &name = QStringLiteral("report.pdf"))
    {
        const QString path = FDir.filePath(name);
        Printer().AddOutputFile(path);
        return path;
    }
    static std::unique_ptr<TFailureList> list(int rows)
    {
        auto l = std::make_unique<TFailureList>();
        for (int i = 0; i < rows; ++i)
            l->push_back(std::make_unique<TError>(QStringLiteral("Hall %1").arg(i), QStringLiteral("0001:%1").arg(i),
                                                  QStringLiteral("01.02.2025"), QStringLiteral("12:34:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                                                  QStringLiteral("COM1"), QStringLiteral("F%1").arg(i, 4, 10, QLatin1Char('0'))));
        return l;
    }
    QTemporaryDir FDir;
};

// The right edge of the text area in points: the printable area less the
// right margin (5 mm).
// The words of the report's last column (the fan) from below its heading
// down, in the order they are read (a wrapped text on the lines of its
// row), without the blanks where a line was broken: compare with a text
// that has its blanks removed too.
QString fanColumn(const PdfPage &p, const QString &heading)
{
    const PdfWord *title = p.Find(heading);
    if (!title)
        return QString();
    QList<PdfWord> words;
    for (const PdfWord &w : p.words)
        if (w.y0 > title->y1 && w.x0 >= title->x0 - 1)
            words << w;
    std::sort(words.begin(), words.end(), [](const PdfWord &a, const PdfWord &b) {
        return std::abs(a.y0 - b.y0) > 1 ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    QString text;
    for (const PdfWord &w : words)
        text += w.text;
    return text;
}
QString unbroken(QString text) { return text.remove(QLatin1Char(' ')); }

double rightEdge(const PdfPage &p)
{
    return p.width - (kEdge + px(5)) * kPt;
}

TEST_F(FailureReport, ColumnsAreLaidOutFromTheirTextsInBothLanguages)
{
    TReportLanguageTexts german;
    german.date = QStringLiteral("Datum");
    german.time = QStringLiteral("Zeit");
    german.failure = QStringLiteral("Fehler");
    german.fan = QStringLiteral("Ventilator");
    german.failurereport = QStringLiteral("Fehlerbericht");
    german.furthererrors = QStringLiteral("Bitte die Fehlerliste von Ventiq auf weitere Fehler prüfen...");
    const QString location = QStringLiteral("Gebäude Nord/Halle 3/Dach/Reihe 12/Lüfterposition 7/B");
    const QString fan = QStringLiteral("127.0.0.1:5301/12");
    const struct
    {
        const char *name;
        TReportLanguageTexts texts;
        QString date, time, failure;
    } cases[] = {
        {"en", TReportLanguageTexts(), QStringLiteral("12/19/2026"), QStringLiteral("2:29:07 PM"), QStringLiteral("Motor blocked")},
        {"de", german, QStringLiteral("19.12.2026"), QStringLiteral("14:29:07"), QStringLiteral("Übertemperatur des Motors")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetReportLanguageTexts(c.texts);
        const QString pdf = queuePdf(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        auto l = std::make_unique<TFailureList>();
        l->push_back(std::make_unique<TError>(location, fan, c.date, c.time, QString(), c.failure));
        l->push_back(std::make_unique<TError>(QStringLiteral("Halle 1"), QStringLiteral("1:7"), c.date, c.time, QString(), c.failure));
        ASSERT_TRUE(PrintFailureList(l));
        const auto pages = PdfWords(pdf);
        ASSERT_EQ(pages.size(), 1);
        const PdfPage &p = pages[0];
        if (const QString dir = qEnvironmentVariable("VENTIQ_PAGE_DIR"); !dir.isEmpty())
            RenderPdfPage(pdf, 1, 100).save(QDir(dir).filePath(QStringLiteral("failure-report-%1.png").arg(QLatin1String(c.name))));
        const PdfWord *dateTitle = p.Find(c.texts.date);
        ASSERT_TRUE(dateTitle) << p.Text().toStdString();
        const QList<PdfWord> header = p.CellsOf(*dateTitle);
        QStringList titles;
        for (const PdfWord &w : header)
            titles << w.text;
        EXPECT_EQ(titles, (QStringList{c.texts.date, c.texts.time, c.texts.failure, c.texts.fan})) << p.Text().toStdString();
        // Every row: four cells apart from each other, each under its
        // heading, all inside the right margin.
        int rows = 0;
        for (const PdfWord &w : p.words) {
            if (w.text != c.date || w.y0 <= dateTitle->y1)
                continue;
            ++rows;
            const QList<PdfWord> cells = p.CellsOf(w);
            ASSERT_EQ(cells.size(), 4) << p.Text().toStdString();
            EXPECT_EQ(cells[1].text, c.time);
            EXPECT_EQ(cells[2].text, c.failure);
            for (int i = 0; i < 4 && i < header.size(); ++i) {
                EXPECT_LE(cells[i].x1, rightEdge(p) + 0.5) << cells[i].text.toStdString();
                if (i > 0) {
                    EXPECT_LT(cells[i - 1].x1, header[i].x0) << cells[i - 1].text.toStdString() << " runs into " << header[i].text.toStdString();
                    EXPECT_NEAR(cells[i].x0, header[i].x0, 0.5) << cells[i].text.toStdString();
                }
            }
        }
        EXPECT_EQ(rows, 2);
        // The long location shows whole, on further lines of its row where
        // its column has no room for it on one.
        EXPECT_TRUE(fanColumn(p, c.texts.fan).startsWith(unbroken(location + QStringLiteral(" - ") + fan + QStringLiteral("Halle 1 - 1:7"))))
            << fanColumn(p, c.texts.fan).toStdString();
        EXPECT_LT(p.width, p.height);
        EXPECT_FALSE(p.Text().contains(QStringLiteral(" .."))) << p.Text().toStdString();
        EXPECT_TRUE(p.Text().contains(QStringLiteral("Halle 1 - 1:7")));
        EXPECT_TRUE(p.Text().endsWith(c.texts.furthererrors));
        for (const PdfWord &w : header)
            EXPECT_LE(w.x1, rightEdge(p) + 0.5) << w.text.toStdString();
    }
}

TEST_F(FailureReport, DateRightAlignedAndHeaderRules)
{
    const QString pdf = queuePdf();
    auto l = list(1);
    ASSERT_TRUE(PrintFailureList(l));
    EXPECT_FALSE(l);
    EXPECT_FALSE(FailureReportPrinting());
    const auto pages = PdfWords(pdf);
    ASSERT_EQ(pages.size(), 1);
    const PdfPage &p = pages[0];
    // The first column keeps its stop at 7 mm; the date stays inside its
    // column and reaches at least to the end of its heading.
    const PdfWord *dateTitle = p.Find(QStringLiteral("Date"));
    ASSERT_TRUE(dateTitle);
    EXPECT_NEAR(dateTitle->x0, ptAt(px(7) + px(2)), 0.05);
    const PdfWord *date = p.Find(QStringLiteral("01.02.2025"));
    ASSERT_TRUE(date);
    const PdfWord *timeTitle = p.Find(QStringLiteral("Time"));
    ASSERT_TRUE(timeTitle);
    EXPECT_LT(date->x1, timeTitle->x0);
    EXPECT_GE(date->x1, dateTitle->x1);
    // The address column: logical and physical address.
    const PdfWord *hall = p.Find(QStringLiteral("Hall"));
    QStringList row;
    for (const PdfWord &w : p.LineOf(*hall))
        if (w.x0 >= hall->x0)
            row << w.text;
    EXPECT_EQ(row.join(QLatin1Char(' ')), QStringLiteral("Hall 0 - 0001:0"));
    EXPECT_TRUE(p.Text().contains(QStringLiteral("Please check the failure list of Ventiq for any further failures...")));

    // Header rules: 10 pixels at 1200 dpi from 7 mm to the table's end,
    // found in the page rendered at 300 dpi as long dark runs, inside the
    // printable area and past the last heading.
    const QImage page = RenderPdfPage(pdf, 1, 300);
    ASSERT_FALSE(page.isNull());
    const double scale = 300.0 / 1200;
    const int from = int((kEdge + px(10) + px(7)) * scale);
    const PdfWord *fanTitle = p.Find(QStringLiteral("Fan"));
    ASSERT_TRUE(fanTitle);
    const double toPt = fanTitle->x1;
    int rules = 0;
    bool inRule = false;
    for (int y = 0; y < page.height(); ++y) {
        // The longest unbroken dark run of the row.
        int start = -1, end = -1, runStart = -1;
        for (int x = 0; x <= page.width(); ++x) {
            const bool dark = x < page.width() && qGray(page.pixel(x, y)) < 100;
            if (dark && runStart < 0)
                runStart = x;
            if (!dark && runStart >= 0) {
                if (x - 1 - runStart > end - start) {
                    start = runStart;
                    end = x - 1;
                }
                runStart = -1;
            }
        }
        const bool rule = start >= 0 && end - start > page.width() / 3;
        if (rule) {
            EXPECT_NEAR(start, from, 2) << "row " << y;
            EXPECT_GE(end * 72.0 / 300, toPt) << "row " << y;
            EXPECT_LE(end * 72.0 / 300, rightEdge(p) + 0.5) << "row " << y;
        }
        if (rule && !inRule)
            ++rules;
        inRule = rule;
    }
    EXPECT_EQ(rules, 2);
}

TEST_F(FailureReport, SeveralPagesRepeatStampContinuationAndHeader)
{
    const QString pdf = queuePdf();
    auto l = list(160);
    ASSERT_TRUE(PrintFailureList(l));
    const auto pages = PdfWords(pdf);
    ASSERT_GE(pages.size(), 3);
    int rows = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const PdfPage &p = pages[i];
        const QString text = p.Text();
        for (const PdfWord &w : p.words)
            if (w.text.startsWith(QLatin1Char('F')) && w.text.size() == 5)
                ++rows;
        EXPECT_TRUE(p.Find(QStringLiteral("Date")) && p.Find(QStringLiteral("Fan"))) << "page " << i + 1;
        // The time stamp: "(date time)".
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\([^)]*[0-9]:[0-9][0-9]:[0-9][0-9][^)]*\\)")))) << text.left(200).toStdString();
        if (i == 0) {
            EXPECT_FALSE(text.contains(QStringLiteral("Fortsetzungsblatt")));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("Fortsetzungsblatt %1 zu Failure report").arg(i))) << "page " << i + 1;
            // The continuation stamp stands 150 mm right of the left margin.
            const PdfWord *stamp = nullptr;
            for (const PdfWord &w : p.words)
                if (w.text.startsWith(QLatin1Char('(')))
                    stamp = &w;
            ASSERT_TRUE(stamp);
            EXPECT_NEAR(stamp->x0, ptAt(px(150)), 0.05);
        }
    }
    EXPECT_EQ(rows, 160);
    EXPECT_TRUE(pages.last().Text().endsWith(QStringLiteral("further failures...")));
}

// The address column holds the logical and the physical address whole
// wherever the page has room (no fixed limit of characters); a name too long
// even for a landscape page is cut from the left, its end (the fan with its
// bus address) readable up to the right margin.
TEST_F(FailureReport, AddressColumnIsWholeWhereThePageHasRoomAndKeepsItsEnd)
{
    const QString phys35 = QStringLiteral("192.168.100.200:4001/0001/0017/0003");
    const QString fifty = QStringLiteral("Building North/Hall 3/Roof/Row 12/Fan position 7/B");
    const QString endless = QStringLiteral("Site Nord, Gebäude 4, Halle 3, Dach, Reihe 12, Abluft Süd, Strang 7, ") +
                            QString(60, QLatin1Char('x')) + QStringLiteral(", ruvoBUS V32_1/2@127.0.0.1:5303");
    ASSERT_EQ(phys35.size(), 35);
    ASSERT_EQ(fifty.size(), 50);
    const struct Case
    {
        const char *name;
        QString logical, physical;
        bool whole;
    } cases[] = {
        {"ten and 35", QStringLiteral("Zone 12/A1"), phys35, true},
        {"fifty", fifty, QStringLiteral("1:7"), true},
        {"short", QStringLiteral("Hall 1"), QStringLiteral("0001:17"), true},
        {"wider than a line of the page", endless, QStringLiteral("1/2"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString full = c.logical + QStringLiteral(" - ") + c.physical;
        EXPECT_EQ(TErrorReportPrinter::AddressText(TError(c.logical, c.physical, QString(), QString(), QString(), QString())), full);
        const QString pdf = queuePdf(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        auto l = std::make_unique<TFailureList>();
        l->push_back(std::make_unique<TError>(c.logical, c.physical, QStringLiteral("01.02.2025"), QStringLiteral("08:00:00"),
                                              QString(), QStringLiteral("Motor blocked")));
        ASSERT_TRUE(PrintFailureList(l));
        const auto pages = PdfWords(pdf);
        ASSERT_EQ(pages.size(), 1);
        const PdfPage &p = pages[0];
        const QString text = p.Text();
        // Whole, on one line where the page has room, else on further lines
        // of its row; the page is portrait either way.
        EXPECT_TRUE(fanColumn(p, QStringLiteral("Fan")).startsWith(unbroken(full))) << fanColumn(p, QStringLiteral("Fan")).toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(" .."))) << text.toStdString();
        EXPECT_EQ(text.contains(full), c.whole) << text.toStdString();
        EXPECT_LT(p.width, p.height);
        for (const PdfWord &w : p.words)
            EXPECT_LE(w.x1, rightEdge(p) + 0.5) << w.text.toStdString();
    }
}

// One portrait page whatever the rows hold (the page every queue prints as
// previewed): a zone name and failure that fit print on one line, a row
// wider than the page wraps its long texts, whole.
TEST_F(FailureReport, PortraitWhetherTheRowsFitOrWrap)
{
    const QString zone = QStringLiteral("Maschinenraum A, ruvoBUS V3");
    const struct
    {
        const char *name;
        QString failure;
    } cases[] = {{"fits", QStringLiteral("Blocked")},
                 {"wide", QStringLiteral("Motor blocked, temperature of the electronics too high, fan stopped by its guard")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = queuePdf(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        auto l = std::make_unique<TFailureList>();
        l->push_back(std::make_unique<TError>(zone, QStringLiteral("2_1/3"), QStringLiteral("01.02.2025"), QStringLiteral("08:00:00"), QString(),
                                              c.failure));
        ASSERT_TRUE(PrintFailureList(l));
        const auto pages = PdfWords(pdf);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_LT(pages[0].width, pages[0].height);
        const QString text = pages[0].Text();
        EXPECT_TRUE(fanColumn(pages[0], QStringLiteral("Fan")).startsWith(unbroken(zone + QStringLiteral(" - 2_1/3"))))
            << fanColumn(pages[0], QStringLiteral("Fan")).toStdString();
        EXPECT_TRUE(unbroken(text).contains(unbroken(c.failure))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral(" .."))) << "nothing cut: " << text.toStdString();
    }
}

TEST_F(FailureReport, RowValuesAreData)
{
    const QString pdf = queuePdf();
    const QString location = QStringLiteral("Halle 3 // Dach ~BIT 0,0,10,10");
    auto l = std::make_unique<TFailureList>();
    l->push_back(std::make_unique<TError>(location, QStringLiteral("1:7"), QStringLiteral("01.02.2025"), QStringLiteral("08:00:00"),
                                          QString(), QStringLiteral("Temp \\n ~B~H40 hot")));
    ASSERT_TRUE(PrintFailureList(l));
    const auto pages = PdfWords(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages[0].Text();
    // The address column is cut at the right margin: what is printed is the
    // beginning of exactly the location and the physical address.
    const PdfWord *halle = pages[0].Find(QStringLiteral("Halle"));
    ASSERT_TRUE(halle) << text.toStdString();
    QStringList address;
    for (const PdfWord &w : pages[0].LineOf(*halle))
        if (w.x0 >= halle->x0)
            address << w.text;
    EXPECT_GE(address.size(), 6);
    EXPECT_TRUE((location + QStringLiteral(" - 1:7")).startsWith(address.join(QLatin1Char(' ')))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Temp \\n ~B~H40 hot"))) << text.toStdString();
    // Same height as the other cells of the row: no markup took effect.
    const PdfWord *temp = pages[0].Find(QStringLiteral("Temp"));
    const PdfWord *time = pages[0].Find(QStringLiteral("08:00:00"));
    ASSERT_TRUE(temp && time);
    EXPECT_NEAR(temp->y1 - temp->y0, time->y1 - time->y0, 0.01);
}

TEST_F(FailureReport, EmptyListPrintsTitleHeaderAndClosingNote)
{
    const QString pdf = queuePdf();
    auto l = std::make_unique<TFailureList>();
    ASSERT_TRUE(PrintFailureList(l));
    const auto pages = PdfWords(pdf);
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages[0].Text();
    // The title is the heading: printed once.
    EXPECT_EQ(text.count(QStringLiteral("Failure report")), 1) << text.toStdString();
    for (const char *title : {"Date", "Time", "Failure", "Fan"})
        EXPECT_TRUE(pages[0].Find(QString::fromLatin1(title))) << title;
    const PdfWord *note = pages[0].Find(QStringLiteral("Please"));
    ASSERT_TRUE(note);
    for (const PdfWord &w : pages[0].words)
        EXPECT_LE(w.y0, note->y0) << w.text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Please check the failure list of Ventiq for any further failures...")));
}

TEST_F(FailureReport, TranslatedTexts)
{
    TReportLanguageTexts t;
    t.date = QStringLiteral("Datum");
    t.time = QStringLiteral("Zeit");
    t.failure = QStringLiteral("Störung");
    t.fan = QStringLiteral("Lüfter");
    t.failurereport = QStringLiteral("Störungsbericht");
    t.furthererrors = QStringLiteral("Weitere Störungen siehe Störungsliste");
    SetReportLanguageTexts(t);
    const QString pdf = queuePdf();
    auto l = list(1);
    ASSERT_TRUE(PrintFailureList(l));
    const QString text = PdfWords(pdf).value(0).Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Störungsbericht Datum Zeit Störung Lüfter"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(t.furthererrors));
}

// Recoveries (fans OK again) follow the failures under their own heading,
// whatever order they came in; a report of recoveries alone is a recovery
// report and says nothing of failures. In either language, and the rows of
// both parts keep their columns.
TEST_F(FailureReport, RecoveriesUnderTheirOwnHeadingAndAloneARecoveryReport)
{
    TReportLanguageTexts german;
    german.failurereport = QStringLiteral("Fehlerbericht");
    german.recoveryreport = QStringLiteral("Entwarnung");
    german.recoveries = QStringLiteral("Wieder in Ordnung");
    const struct
    {
        const char *name;
        TReportLanguageTexts texts;
        QStringList failures;
        QString title, otherTitle;
    } cases[] = {
        {"failures and a recovery", TReportLanguageTexts(), {QStringLiteral("Blocked"), QStringLiteral("Overheated")},
         QStringLiteral("Failure report"), QStringLiteral("Recovery report")},
        {"a recovery alone", german, {}, QStringLiteral("Entwarnung"), QStringLiteral("Fehlerbericht")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetReportLanguageTexts(c.texts);
        const QString pdf = queuePdf(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".pdf"));
        auto l = std::make_unique<TFailureList>();
        auto add = [&](const QString &word, bool recovery) {
            l->push_back(std::make_unique<TError>(QStringLiteral("Hall 1"), QStringLiteral("1:7"), QStringLiteral("01.02.2025"),
                                                  QStringLiteral("08:00:00"), QString(), word, recovery));
        };
        // The recovery comes between the failures.
        if (!c.failures.isEmpty())
            add(c.failures[0], false);
        add(QStringLiteral("Running"), true);
        for (qsizetype i = 1; i < c.failures.size(); ++i)
            add(c.failures[i], false);
        ASSERT_TRUE(PrintFailureList(l));
        const auto pages = PdfWords(pdf);
        ASSERT_EQ(pages.size(), 1);
        const PdfPage &p = pages[0];
        const QString text = p.Text();
        EXPECT_EQ(text.count(c.title), 1) << text.toStdString(); // the heading, once
        EXPECT_FALSE(text.contains(c.otherTitle)) << text.toStdString();
        const QString headingText = c.texts.recoveries + QLatin1Char(':');
        const PdfWord *heading = p.Find(headingText.section(QLatin1Char(' '), 0, 0));
        ASSERT_TRUE(heading) << text.toStdString();
        QStringList headingLine;
        for (const PdfWord &w : p.LineOf(*heading))
            headingLine << w.text;
        EXPECT_EQ(headingLine.join(QLatin1Char(' ')), headingText) << "a line of its own";
        const PdfWord *recovery = p.Find(QStringLiteral("Running"));
        ASSERT_TRUE(recovery) << text.toStdString();
        EXPECT_GT(recovery->y0, heading->y1);
        EXPECT_EQ(p.CellsOf(*recovery).size(), 4) << text.toStdString();
        for (const QString &f : c.failures) {
            const PdfWord *w = p.Find(f);
            ASSERT_TRUE(w) << f.toStdString();
            EXPECT_LT(w->y1, heading->y0) << f.toStdString() << " stands above the recoveries";
            EXPECT_EQ(p.CellsOf(*w).size(), 4) << text.toStdString();
        }
        EXPECT_TRUE(text.endsWith(c.texts.furthererrors)) << text.toStdString();
    }
}

TEST_F(FailureReport, NestedRequestRefusedWhileOnePrints)
{
    queuePdf();
    bool asked = false;
    bool nested = true;
    std::unique_ptr<TFailureList> second = list(2);
    Printer().SetPageDoneHook([&](int) {
        asked = true;
        EXPECT_TRUE(FailureReportPrinting());
        nested = PrintFailureList(second);
    });
    auto l = list(3);
    const bool result = PrintFailureList(l);
    Printer().SetPageDoneHook(nullptr);
    EXPECT_TRUE(result);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(nested);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->size(), 2u);
    EXPECT_FALSE(FailureReportPrinting());
    std::unique_ptr<TFailureList> none;
    EXPECT_FALSE(PrintFailureList(none));
}

TEST_F(FailureReport, FailingPrintIsLoggedListFreedFlagCleared)
{
    // No output file and no print server: there is no default printer.
    StderrCapture err;
    auto l = list(2);
    EXPECT_TRUE(PrintFailureList(l));
    EXPECT_FALSE(l);
    EXPECT_FALSE(FailureReportPrinting());
    const QString log = err.Text();
    EXPECT_TRUE(log.contains(QStringLiteral("fehlerdruck")));
    EXPECT_TRUE(log.contains(QStringLiteral("Fehler beim Druck eines Fehlerreports: There is no default printer currently selected")))
        << log.toStdString();
    EXPECT_FALSE(Printer().Printing());
    // The next report prints again.
    const QString pdf = queuePdf();
    auto next = list(1);
    EXPECT_TRUE(PrintFailureList(next));
    EXPECT_EQ(PdfWords(pdf).size(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    // No print server: only the PDF files of the tests.
    qputenv("CUPS_SERVER", "/nonexistent/ventiq-test/cups.sock");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
