// The page printer and its print markup over a recording page with fixed
// metrics: positions to the pixel, as the layout rules give them.

#include "gemeinsamme_bibliotheken/printing/StandardPrint.h"
#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"
#include "gemeinsamme_bibliotheken/printing/tests/FixedPageDevice.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The layout counts 25.5 mm to the inch, so a millimetre is about 47.06 pixels. The constant is a
// float and is widened only for the multiplication, which matters where a product is cut to whole
// pixels.
const float kPxmm = float(1200 / 25.5);
const float kPymm = float(1200 / 25.5);
const int kFont = 167; // 10 points at 1200 dpi

// Cuts towards zero instead of rounding: 10 mm is 470.59 and gives 470, 30 mm is 1411.76 and gives
// 1411.
int mmx(double mm)
{
    return int(std::trunc(mm * double(kPxmm)));
}
int mmy(double mm)
{
    return int(std::trunc(mm * double(kPymm)));
}

// A fresh printer over the recording device with its first page already begun, so that no font,
// colour or tab stop carries over from another case.
struct Doc
{
    TStdDrucker d{nullptr, std::make_unique<FixedPageDevice>()};
    Doc()
    {
        d.BeginDoc();
    }
    // Returns copies from the last page alone, in drawing order. Operations from before a NewPage
    // are not seen, and a result taken earlier does not grow with later printing.
    std::vector<TPageOp> ops(TPageOp::Kind kind) const
    {
        std::vector<TPageOp> r;
        for (const auto &op : d.Pages().back()->ops)
            if (op.kind == kind)
                r.push_back(op);
        return r;
    }
    std::vector<TPageOp> texts() const { return ops(TPageOp::Text); }
    std::vector<TPageOp> lines() const { return ops(TPageOp::Line); }
};

TEST(PageMarkup, TildesAndPlainText)
{
    struct Case
    {
        const char *piece;
        // A doubled tilde prints one. In "x~~~" the first two form that pair and the third, with
        // nothing after it, is dropped like the one in "abc~".
        const char *printed;
    } cases[] = {
        {"a~~b", "a~b"}, {"~~", "~"}, {"abc~", "abc"}, {"x~~~", "x~"}, {"~ y", "y"},
    };
    for (const auto &c : cases) {
        Doc doc;
        doc.d.TabDruck(0, QString::fromUtf8(c.piece));
        const auto t = doc.texts();
        ASSERT_EQ(t.size(), 1u) << c.piece;
        EXPECT_EQ(t[0].text, QString::fromUtf8(c.printed)) << c.piece;
        EXPECT_EQ(t[0].rect.left(), doc.d.GetPos(0)) << c.piece;
        EXPECT_TRUE(doc.d.kannVorschub);
    }
}

TEST(PageMarkup, BoldSkipsOneBlankAndWordStartsAtTabStop)
{
    Doc doc;
    // With no margin or column offset set, stop 1 lies exactly 25 mm from the left, at pixel 1176.
    doc.d.SetTabpos({25});
    doc.d.TabDruck(1, QStringLiteral("~B word"));
    const auto t = doc.texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, QStringLiteral("word"));
    EXPECT_TRUE(t[0].font.Bold);
    EXPECT_EQ(t[0].rect.left(), mmx(25));
    // A piece starts without styles again.
    doc.d.TabDruck(1, QStringLiteral("next"));
    EXPECT_FALSE(doc.texts().back().font.Bold);
}

TEST(PageMarkup, RightAlignedWidthEndsRightOfTheStopLessOffset)
{
    Doc doc;
    doc.d.SpalteOffset = 2;
    // The changed column offset is expected in ofs after a new page has begun.
    doc.d.NewPage();
    const int ofs = mmx(2);
    ASSERT_EQ(doc.d.ofs, ofs);
    doc.d.SetTabpos({30, 60});
    doc.d.TabDruck(0, QStringLiteral("~R[20]12.03.2025"));
    doc.d.TabDruck(1, QStringLiteral("~R[20]abc"));
    // Round brackets give the width just as square ones do, and ~Q splits the piece into two
    // texts, hence four texts from three calls.
    doc.d.TabDruck(2, QStringLiteral("~R(5)x~Qheld"));
    const auto t = doc.texts();
    ASSERT_EQ(t.size(), 4u);
    // Stop 0 is not reduced by the column offset. At the later stops the text ends ofs = 94 pixels
    // earlier: at stop 1 that is 941 - 94 = 847 pixels right of the stop.
    EXPECT_EQ(t[0].rect.left() + t[0].rect.width(), doc.d.GetPos(0) + mmx(20));
    EXPECT_EQ(t[1].rect.left() + t[1].rect.width(), doc.d.GetPos(1) + mmx(20) - ofs);
    EXPECT_EQ(t[2].rect.left() + t[2].rect.width(), doc.d.GetPos(2) + mmx(5) - ofs);
    // The hold flag stops the alignment: the text follows on.
    EXPECT_EQ(t[3].rect.left(), t[2].rect.left() + t[2].rect.width());
}

TEST(PageMarkup, Coordinates)
{
    Doc doc;
    doc.d.SetTabpos({40});
    doc.d.Markypos[3] = 1234;
    struct Case
    {
        const char *piece;
        // The expected values are computed here, before any piece is printed, so the Y+0 case
        // holds the starting ypos.
        int x, y;
    } cases[] = {
        {"~A 10,U-2Zx", mmx(10), 13699 - 2 * kFont},
        {"~A T1+5,M3x", doc.d.GetPos(1) + mmx(5), 1234},
        {"~A R-T1,Y+0x", doc.d.rrechts - doc.d.GetPos(1), doc.d.ypos},
        {"~A LINKS,OBEN+3x", doc.d.rlinks, mmy(3)},
        {"~A +4,U-1x", mmx(4), 13699 - mmy(1)},
    };
    for (const auto &c : cases) {
        // Placing text with ~A may move the line, so each case puts ypos back; otherwise the Y+0
        // expectation would no longer match.
        const int y0 = doc.d.ypos;
        doc.d.TabDruck(0, QString::fromUtf8(c.piece));
        const auto t = doc.texts().back();
        EXPECT_EQ(t.rect.left(), c.x) << c.piece;
        EXPECT_EQ(t.rect.top(), c.y) << c.piece;
        doc.d.ypos = y0;
    }
}

TEST(PageMarkup, VerticalRulesFramedBetweenMarks)
{
    Doc doc;
    doc.d.SetTabpos({20, 50});
    doc.d.Markypos[1] = 100;
    doc.d.Markypos[2] = 900;
    doc.d.TabDruck(0, QStringLiteral("~LV M1,M2,*10,T0-1"));
    auto l = doc.lines();
    // A single position still yields two lines, one on top of the other, both in the width given
    // after the star.
    ASSERT_EQ(l.size(), 2u);
    for (const auto &op : l) {
        EXPECT_EQ(op.p1, QPoint(doc.d.GetPos(0) - mmx(1), 100));
        EXPECT_EQ(op.p2, QPoint(doc.d.GetPos(0) - mmx(1), 900));
        EXPECT_EQ(op.width, 10);
    }
    EXPECT_TRUE(doc.texts().empty());

    // Framed: heavy outer lines, thin inner ones.
    Doc three;
    three.d.SetTabpos({20, 50});
    three.d.TabDruck(0, QStringLiteral("~LV 10,0,*4,T0,T1,T2"));
    l = three.lines();
    // Three stops yield four lines: heavy, thin, thin, heavy, with the closing heavy one at the
    // last stop.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].width, 4);
    EXPECT_EQ(l[1].width, 1);
    EXPECT_EQ(l[2].width, 1);
    EXPECT_EQ(l[3].width, 4);
    EXPECT_EQ(l[3].p1.x(), three.d.GetPos(2));
    EXPECT_EQ(l[0].p1.y(), mmy(10));
    // An end of 0 stands for the current line position, not for the top of the page.
    EXPECT_EQ(l[0].p2.y(), three.d.ypos);
}

TEST(PageMarkup, HorizontalRuleAndFeed)
{
    Doc doc;
    doc.d.SetTabpos({20, 50});
    // Kept before printing, because the rule is drawn at the old position and the line then moves
    // on by 2 mm, which is 94 pixels.
    const int y0 = doc.d.ypos;
    doc.d.TabDruck(0, QStringLiteral("~LH T0,T2,10,2"));
    const auto l = doc.lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].p1, QPoint(doc.d.GetPos(0), y0));
    EXPECT_EQ(l[0].p2, QPoint(doc.d.GetPos(2), y0));
    EXPECT_EQ(l[0].width, 10);
    EXPECT_EQ(doc.d.ypos, y0 + mmy(2));
    // A rule adds nothing to the height of the text line.
    EXPECT_EQ(doc.d.Hmax, 0);
}

TEST(PageMarkup, TabListEndsAtALetterThatIsPrinted)
{
    Doc doc;
    doc.d.TabDruck(0, QStringLiteral("~TA 15,0,35X"));
    // The zero counts as an entry, so 35 lands at stop 3 and not at stop 2.
    EXPECT_EQ(doc.d.anzTab, 3);
    EXPECT_EQ(doc.d.Tabposition[1], 15);
    EXPECT_EQ(doc.d.Tabposition[2], 20); // 0 keeps the default
    EXPECT_EQ(doc.d.Tabposition[3], 35);
    const auto t = doc.texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, QStringLiteral("X"));
    EXPECT_EQ(t[0].rect.left(), doc.d.GetPos(0));
}

TEST(PageMarkup, RotatedTextDrawnOnceAndXStays)
{
    Doc doc;
    doc.d.TabDruck(0, QStringLiteral("~W90 up~Bnext"));
    const auto t = doc.texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, QStringLiteral("up"));
    EXPECT_EQ(t[0].angle, 90);
    EXPECT_EQ(t[1].text, QStringLiteral("next"));
    EXPECT_EQ(t[1].angle, 0);
    // Rotated text does not advance the position: the following text starts at the same x. The
    // angle ends with the next command, without being reset in the markup.
    EXPECT_EQ(t[0].rect.left(), t[1].rect.left());
}

TEST(PageMarkup, Bitmaps)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));
    QFile(png).copy(dir.filePath(QStringLiteral("5logo.png")));
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();

    Doc doc;
    // A name starting with a digit draws nothing and swallows the rest.
    doc.d.TabDruck(0, QStringLiteral("~BIT 0,0,10,10 ") + QStringLiteral("5logo.png rest"));
    EXPECT_TRUE(doc.ops(TPageOp::Image).empty());
    EXPECT_TRUE(doc.texts().empty());
    // A file that cannot be loaded is skipped.
    doc.d.TabDruck(0, QStringLiteral("~BITMAP 0,0,10,10,") + broken.fileName());
    EXPECT_TRUE(doc.ops(TPageOp::Image).empty());
    doc.d.TabDruck(0, QStringLiteral("~BIT 10,20,30,40 ") + png);
    const auto im = doc.ops(TPageOp::Image);
    ASSERT_EQ(im.size(), 1u);
    // The last two numbers are the right and lower edges, not a size. Each edge is cut to whole
    // pixels before subtracting: 1411 - 470 = 941 wide and 1882 - 941 = 941 high.
    EXPECT_EQ(im[0].rect, QRect(QPoint(mmx(10), mmy(20)), QSize(mmx(30) - mmx(10), mmy(40) - mmy(20))));
}

TEST(PageMarkup, ColorsAndAbandonedCommands)
{
    Doc doc;
    // The first colour is for the letters, the second for the ground behind them.
    doc.d.TabDruck(0, QStringLiteral("~CclRed,clYellow warm"));
    auto t = doc.texts();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].font.Color, QColor(Qt::red));
    EXPECT_EQ(t[0].color, QColor(Qt::yellow));
    EXPECT_EQ(t[0].text, QStringLiteral("warm"));
    // Colours persist across pieces until CD.
    doc.d.TabDruck(0, QStringLiteral("still~CDplain"));
    t = doc.texts();
    // The page still holds "warm" at index 0, so the two parts of this piece are at 1 and 2.
    EXPECT_EQ(t[1].font.Color, QColor(Qt::red));
    EXPECT_EQ(t[2].font.Color, QColor(Qt::black));
    EXPECT_EQ(t[2].color, QColor(Qt::white));

    // A colour name with a digit cannot be read: the command is abandoned,
    // the rest of the piece prints.
    struct Case
    {
        const char *piece;
        const char *printed;
    } cases[] = {
        {"~Ccl3DLight text", "3DLight text"},
        {"~V1.2.3x", "x"},
        {"~TA 70000 y", " y"},
        {"~H0z", "z"},
        {"~O -5w", "w"},
    };
    for (const auto &c : cases) {
        Doc bad;
        // The checks below cover the line position, the first tab stop, the column offset and the
        // font colour, so that an abandoned command cannot leave half of its effect behind.
        const int y0 = bad.d.ypos;
        bad.d.TabDruck(0, QString::fromUtf8(c.piece));
        const auto bt = bad.texts();
        ASSERT_EQ(bt.size(), 1u) << c.piece;
        EXPECT_EQ(bt[0].text, QString::fromUtf8(c.printed)) << c.piece;
        EXPECT_EQ(bt[0].font.Color, QColor(Qt::black)) << c.piece;
        EXPECT_EQ(bad.d.ypos, y0) << c.piece;
        EXPECT_EQ(bad.d.Tabposition[1], 10) << c.piece;
        EXPECT_EQ(bad.d.ofs, 0) << c.piece;
    }
}

TEST(PageMarkup, CentreSpanRightMarginAndCut)
{
    Doc doc;
    doc.d.links = 10;
    doc.d.rechts = 5;
    // The new page makes the changed margins count in rlinks and rrechts, which the expectations
    // below use.
    doc.d.NewPage();
    doc.d.SetTabpos({20, 60});
    // Five characters of half the font size: 5 * 167 / 2 = 417, the same integer division as in
    // the device.
    const int w = 5 * kFont / 2;
    doc.d.TabDruck(0, QStringLiteral("~Zhello"));
    doc.d.TabDruck(1, QStringLiteral("~Shello"));
    doc.d.TabDruck(0, QStringLiteral("~X hello"));
    const auto t = doc.texts();
    ASSERT_EQ(t.size(), 3u);
    // ~Z centres between the margins, ~S between its own stop and the next, and ~X ends one
    // rounded millimetre, 47 pixels, before the right margin.
    EXPECT_EQ(t[0].rect.left(), doc.d.rlinks + (doc.d.rrechts - doc.d.rlinks - w) / 2);
    EXPECT_EQ(t[1].rect.left(), doc.d.GetPos(1) + (doc.d.GetPos(2) - doc.d.GetPos(1) - w) / 2);
    EXPECT_EQ(t[2].rect.left(), doc.d.rrechts - w - int(std::nearbyint(kPxmm)));
    // A piece never passes the right edge.
    doc.d.TabDruck(2, QString(400, QLatin1Char('m')));
    const auto cut = doc.texts().back();
    EXPECT_LT(cut.rect.left() + cut.rect.width(), doc.d.rrechts);
    // The cut must not be too generous either: one more half font size, 83 pixels, has to reach
    // the margin.
    EXPECT_GE(cut.rect.left() + cut.rect.width() + kFont / 2, doc.d.rrechts);
}

TEST(PageMarkup, FontSizesShareTheLineBottom)
{
    Doc doc;
    doc.d.TabDruck(0, QStringLiteral("~H20big~H10small"));
    const auto t = doc.texts();
    ASSERT_EQ(t.size(), 2u);
    // Points become pixels rounded to the nearest: 24036 / 72 gives 333.
    const int big = (20 * 1200 + 36) / 72;
    EXPECT_EQ(doc.d.Hmax, big);
    EXPECT_EQ(t[0].rect.height(), big);
    // The smaller text is moved down until both cells end level: with 333 and 167 pixels it starts
    // 166 lower.
    EXPECT_EQ(t[1].rect.top() + t[1].rect.height(), t[0].rect.top() + big);
    // The size returns to the default after the piece.
    EXPECT_EQ(doc.d.Font.Size, 10);
    doc.d.TabDruck(0, QStringLiteral("~FONTSIZE 12~FO Courier"));
    // Unlike ~H, which lasts for one piece, ~FONTSIZE changes the default height that later pieces
    // return to.
    EXPECT_EQ(doc.d.DefaultHeight, 12);
    EXPECT_EQ(doc.d.Font.Name, QStringLiteral("Courier"));
    EXPECT_EQ(doc.d.Font.Size, 12);
}

TEST(PageMarkup, Boxes)
{
    Doc doc;
    doc.d.Markypos[1] = 500;
    doc.d.Markypos[2] = 1500;
    // The comma between 100 and M2 is missing on purpose of the case: the mark itself starts the
    // next value.
    doc.d.TabDruck(0, QStringLiteral("~BOX 20,M1,100M2,3,clSilver"));
    auto l = doc.lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].p1, QPoint(mmx(20), 500));
    EXPECT_EQ(l[0].p2, QPoint(mmx(100), 500));
    EXPECT_EQ(l[0].width, 3);
    auto f = doc.ops(TPageOp::Fill);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].color, QColor(0xC0C0C0));
    // The box restores the fill colour: text after it stays on white.
    doc.d.TabDruck(0, QStringLiteral("in box"));
    EXPECT_EQ(doc.texts().back().color, QColor(Qt::white));
    doc.d.TabDruck(0, QStringLiteral("~BOXD 0,M1,0,M2,1,2"));
    // Four lines from the first box plus eight from the double one. Indexes 4 to 7 are its outer
    // frame and 8 to 11 the inner one, set in by 2 mm or 94 pixels.
    EXPECT_EQ(doc.lines().size(), 12u);
    const auto inner = doc.lines()[8];
    EXPECT_EQ(inner.p1, QPoint(doc.d.rlinks + mmx(2), 500 + mmx(2)));
}

// Writeln: comment cut, escapes and feeds.
TEST(PageWriteln, LinesCommentsEscapesAndFeeds)
{
    // The extra feed after a printed line: 0.2 mm is 9.4 and gives 9 pixels.
    const int lead = mmy(0.2);
    {
        Doc doc;
        const int y0 = doc.d.ypos;
        doc.d.Writeln(QStringLiteral("   // a comment"));
        EXPECT_TRUE(doc.texts().empty());
        // A line holding just a comment takes no space, whereas a bare "//" and an empty line each
        // feed one font height, without the extra 9 pixels.
        EXPECT_EQ(doc.d.ypos, y0);
        doc.d.Writeln(QStringLiteral("//"));
        EXPECT_EQ(doc.d.ypos, y0 + kFont);
        doc.d.Writeln(QString());
        EXPECT_EQ(doc.d.ypos, y0 + 2 * kFont);
        doc.d.Writeln(QStringLiteral("~V5"));
        // A piece with nothing but a feed moves by that feed alone: 235 pixels, with no line
        // height added.
        EXPECT_EQ(doc.d.ypos, y0 + 2 * kFont + mmy(5));
        EXPECT_TRUE(doc.texts().empty());
    }
    {
        Doc doc;
        const int y0 = doc.d.ypos;
        // These are a written backslash with a letter, not control characters. They break the line
        // and go to stop 1, so the second text starts 167 + 9 = 176 pixels lower.
        doc.d.Writeln(QStringLiteral("first\\n\\tsecond"));
        const auto t = doc.texts();
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0].text, QStringLiteral("first"));
        EXPECT_EQ(t[0].rect.top(), y0);
        EXPECT_EQ(t[1].text, QStringLiteral("second"));
        EXPECT_EQ(t[1].rect.left(), doc.d.GetPos(1));
        EXPECT_EQ(t[1].rect.top(), y0 + kFont + lead);
        EXPECT_EQ(doc.d.ypos, y0 + 2 * (kFont + lead));
    }
    struct Case
    {
        const char *line;
        const char *printed;
    } cases[] = {
        {"end\\", "end\\"},
        {"a\\\\b", "a\\b"},
        {"a\\xb", "a\\xb"},
        {"cut // here", "cut "},
        {"lf\nkept", "lfkept"},
    };
    for (const auto &c : cases) {
        Doc doc;
        doc.d.Writeln(QString::fromUtf8(c.line));
        const auto t = doc.texts();
        ASSERT_EQ(t.size(), 1u) << c.line;
        EXPECT_EQ(t[0].text, QString::fromUtf8(c.printed)) << c.line;
    }
}

TEST(PageWriteln, GetPosNlAndRestZeilen)
{
    Doc doc;
    // A negative index measures the stop from the right edge: stop 2 is 20 mm by default, so 9583
    // - 941 = 8642.
    EXPECT_EQ(doc.d.GetPos(-2), 9583 - mmx(20));
    // Indexes outside -80 to 80, positions above 65535 and lists of more than 80 stops are refused
    // with a range error.
    EXPECT_THROW(doc.d.GetPos(81), ERangeError);
    EXPECT_THROW(doc.d.GetPos(-81), ERangeError);
    EXPECT_THROW(doc.d.SetTabpos({65536}), ERangeError);
    EXPECT_THROW(doc.d.SetTabpos(QList<int>(81, 1)), ERangeError);

    const int y0 = doc.d.ypos;
    const int bottom = mmy(1);
    // Whole lines that fit above a 1 mm strip of 47 pixels at the page bottom; a partial line does
    // not count.
    EXPECT_EQ(doc.d.RestZeilen(), (13699 - y0 - bottom) / kFont);
    doc.d.Writeln(QStringLiteral("line"));
    EXPECT_EQ(doc.d.ypos, y0 + kFont + mmy(0.2));
    EXPECT_EQ(doc.d.RestZeilen(), (13699 - doc.d.ypos - bottom) / kFont);
    doc.d.Durchschuss = 1.5f;
    // A larger Durchschuss takes part in the count: each line now needs 167 + 70 = 237 pixels.
    EXPECT_EQ(doc.d.RestZeilen(), (13699 - doc.d.ypos - bottom) / (kFont + mmy(1.5)));
    // The page end is reported, never broken by itself.
    doc.d.ypos = 13699 - bottom - 10;
    EXPECT_FALSE(doc.d.TestBlattEnde(9));
    EXPECT_TRUE(doc.d.TestBlattEnde(10));
    EXPECT_EQ(doc.d.Pages().size(), 1u);
}

TEST(PageWriteln, FramesOnThePage)
{
    for (TRahmenform form : {Rahmen_einfach, Rahmen_doppelt, Rahmen_Schatten}) {
        Doc doc;
        doc.d.Rahmenform = form;
        doc.d.fbreite = 2;
        doc.d.ZeichneRahmen();
        const auto l = doc.lines();
        const auto f = doc.ops(TPageOp::Fill);
        // The double frame is two rectangles of four lines. The shadow keeps one rectangle, adds
        // two fills and gives up 3 mm of width for them, so its top line ends at 1 + 9583 - 2 -
        // 141 = 9441.
        ASSERT_EQ(l.size(), form == Rahmen_doppelt ? 8u : 4u) << form;
        EXPECT_EQ(f.size(), form == Rahmen_Schatten ? 2u : 0u) << form;
        EXPECT_EQ(l[0].p1, QPoint(1, 1));
        EXPECT_EQ(l[0].width, 2);
        if (form == Rahmen_Schatten) {
            EXPECT_EQ(l[0].p2.x(), 1 + 9583 - 2 - mmx(3));
        }
    }
}

// A table row's values are data; only the column's alignment is markup.
TEST(PageWriteln, TableRowValuesPrintAsTheyStand)
{
    TStandardPrint report(QStringLiteral("T"), QStringLiteral("H"),
                          QStringList{QStringLiteral("(7,20)Date"), QStringLiteral("(30)Fan"), QStringLiteral("(200)")},
                          std::make_unique<FixedPageDevice>());
    report.TimeStamp = false;
    report.BeginDoc();
    // Holds a comment mark, an image command, an escape and a style command, each of which would
    // change the output if the value were read as markup.
    const QString location = QStringLiteral("Halle 3 // Dach ~BIT 0,0,10,10 /etc/passwd \\n~B");
    report.Zeile({QStringLiteral("01.02.2025"), location + QStringLiteral(" - 0001:17")});
    const auto &ops = report.Druck->Pages().back()->ops;
    QStringList texts;
    for (const auto &op : ops) {
        EXPECT_NE(op.kind, TPageOp::Image);
        if (op.kind == TPageOp::Text)
            texts << op.text;
    }
    ASSERT_GE(texts.size(), 2);
    // The row was printed last, so its two values are the final texts of the page, after whatever
    // the heading wrote.
    EXPECT_EQ(texts.last(), location + QStringLiteral(" - 0001:17"));
    EXPECT_EQ(texts[texts.size() - 2], QStringLiteral("01.02.2025"));
    report.Druck->ClearCanvas();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
