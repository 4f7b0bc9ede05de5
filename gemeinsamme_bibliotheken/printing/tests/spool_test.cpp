// The printer object against a private CUPS scheduler: the printer list,
// the default printer rule, index errors, a printer that went away, and a
// report that arrives at the queue's device as a PDF with its text.

#include "gemeinsamme_bibliotheken/printing/DefaultPrinter.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "gemeinsamme_bibliotheken/printing/StandardPrint.h"
#include "testsupport/printing/CupsTestScheduler.h"
#include "testsupport/printing/PdfTools.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace
{
// Borrowed from main, where the object lives until the tests have run.
CupsTestScheduler *scheduler = nullptr;
// Filled in main before the tests start; any text here makes the fixture skip every test.
QString skipReason;

class Spooler : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!skipReason.isEmpty())
            GTEST_SKIP() << skipReason.toStdString();
        Printer().ClearOutputFiles();
    }
    // Returns the text of the EPrinter that f throws, or an empty string when it throws nothing,
    // so a comparison with an expected message also fails if the error does not come. Other
    // exception types pass through to the test framework.
    static QString message(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const EPrinter &e) {
            return e.Message();
        }
        return QString();
    }
};

// In order: without queues, then with queues (the scheduler lives for the process).
TEST_F(Spooler, NoDefaultPrinter)
{
    Printer().Refresh();
    EXPECT_TRUE(Printer().Printers().isEmpty());
    EXPECT_TRUE(GetDefaultPrinterName().isEmpty());
    // Index -1 asks for the default printer and 0 for the first list entry; with an empty list
    // they fail with different messages.
    EXPECT_EQ(message([] { Printer().SetPrinterIndex(-1); }), QStringLiteral("There is no default printer currently selected"));
    EXPECT_EQ(message([] { Printer().PageWidth(); }), QStringLiteral("There is no default printer currently selected"));
    EXPECT_EQ(message([] { Printer().SetPrinterIndex(0); }), QStringLiteral("Printer index out of range"));
}

TEST_F(Spooler, ListDefaultIndexAndAReportByName)
{
    // The listeners stand in for the devices of the two queues and must outlive the printing
    // below.
    PrintListener office, hall;
    ASSERT_TRUE(scheduler->AddQueue(QStringLiteral("Office"), office.Port(), false)) << scheduler->Error().toStdString();
    ASSERT_TRUE(scheduler->AddQueue(QStringLiteral("Hall"), hall.Port(), true)) << scheduler->Error().toStdString();
    Printer().Refresh();
    // Sorted because the test does not rely on the order of the list; for the same reason printers
    // are looked up by name further down.
    QStringList names = Printer().Printers();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Hall"), QStringLiteral("Office")}));
    EXPECT_EQ(GetDefaultPrinterName(), QStringLiteral("Hall"));

    Printer().SetPrinterIndex(-1);
    EXPECT_EQ(Printer().Printers().value(Printer().PrinterIndex()), QStringLiteral("Hall"));
    // With two printers the valid indexes are 0 and 1, so 2 is the first one too high, and -2 lies
    // just below the special value -1.
    EXPECT_EQ(message([] { Printer().SetPrinterIndex(2); }), QStringLiteral("Printer index out of range"));
    EXPECT_EQ(message([] { Printer().SetPrinterIndex(-2); }), QStringLiteral("Printer index out of range"));
    EXPECT_EQ(Printer().XDpi(), 1200);
    EXPECT_EQ(Printer().Orientation(), TPrinterOrientation::poPortrait);

    // Chosen by name, as the failure reaction does.
    Printer().SetPrinterIndex(int(Printer().Printers().indexOf(QStringLiteral("Office"))));
    {
        TStandardPrint report(QStringLiteral("Spooled report"), QStringLiteral("Heading"),
                              QStringList{QStringLiteral("(7,20)Date"), QStringLiteral("(30)Text"), QStringLiteral("(200)")});
        report.BeginDoc();
        report.Zeile({QStringLiteral("01.02.2025"), QStringLiteral("arrived at the chosen queue")});
        report.EndDoc();
    }
    EXPECT_FALSE(Printer().Printing());
    const auto docs = office.Documents(1);
    ASSERT_EQ(docs.size(), 1);
    EXPECT_TRUE(docs[0].startsWith("%PDF"));
    const auto pages = PdfWordsOfData(docs[0]);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].Text().contains(QStringLiteral("Spooled report Heading Date Text 01.02.2025 arrived at the chosen queue")))
        << pages[0].Text().toStdString();
    // Hall is the default printer, so its empty listener shows that the job followed the chosen
    // index.
    EXPECT_TRUE(hall.Documents(0, 0).isEmpty());
}

TEST_F(Spooler, PrinterThatWentAwayGivesNoHalfJob)
{
    PrintListener gone;
    ASSERT_TRUE(scheduler->AddQueue(QStringLiteral("Gone"), gone.Port(), false));
    Printer().Refresh();
    // Queues of the test before may still be in the list, so the index has to be looked up.
    const int index = int(Printer().Printers().indexOf(QStringLiteral("Gone")));
    ASSERT_GE(index, 0);
    Printer().SetPrinterIndex(index);
    // Removed after the selection and without another Refresh, so it is BeginDoc that has to
    // notice the missing queue.
    ASSERT_TRUE(scheduler->RemoveQueue(QStringLiteral("Gone")));
    TStdDrucker d;
    EXPECT_EQ(message([&] { d.BeginDoc(); }), QStringLiteral("Printer selected is not valid"));
    EXPECT_FALSE(Printer().Printing());
    // The same refusal is checked once through TStdDrucker and once on the printer directly; after
    // both, Printing() must be false, so that a failed start leaves no open document.
    EXPECT_EQ(message([] { Printer().BeginDoc(); }), QStringLiteral("Printer selected is not valid"));
    EXPECT_FALSE(Printer().Printing());
    EXPECT_TRUE(gone.Documents(1, 2000).isEmpty());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // The scheduler must be in place before the print support first asks.
    CupsTestScheduler cups;
    skipReason = CupsTestScheduler::Unavailable();
    // Only the first obstacle is kept, and Start runs only if a scheduler is available at all.
    if (skipReason.isEmpty() && !cups.Start())
        skipReason = QStringLiteral("private CUPS scheduler: ") + cups.Error();
    if (skipReason.isEmpty())
        skipReason = PdfToolsMissing();
    // Set even when Start failed; in that case SetUp skips the tests before they use it.
    scheduler = &cups;
    return RUN_ALL_TESTS();
}
