#include "marlun/services/ErrorReportPrinter.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/printing/StandardPrint.h"
#include "marlun/services/FailureReportSections.h"
#include "marlun/services/ReportLanguageTexts.h"

namespace
{
// One flag per module (internal linkage).
bool busy = false;
const QString kSource = QStringLiteral("fehlerdruck");
} // namespace

bool FailureReportPrinting()
{
    return busy;
}

TErrorReportPrinter::TErrorReportPrinter(std::unique_ptr<TFailureList> &failureList)
    : FFailureList(std::move(failureList))
{
    busy = true;
    DoPrint();
}

TErrorReportPrinter::~TErrorReportPrinter() = default;

QString TErrorReportPrinter::AddressText(const TError &error)
{
    // A fixed limit of characters would cut names on a page with room to
    // spare; the column's fit knows the room.
    return error.FLog_adr + QStringLiteral(" - ") + error.FPhys_adr;
}

void TErrorReportPrinter::DoPrint()
{
    struct Done
    {
        std::unique_ptr<TFailureList> &list;
        ~Done()
        {
            list.reset();
            busy = false;
        }
    } done{FFailureList};
    try {
        const TReportLanguageTexts texts = ReportLanguageTexts();
        const QStringList columns{QStringLiteral("(7,20)") + texts.date, QStringLiteral("(30)") + texts.time,
                                  QStringLiteral("(50)") + texts.failure, QStringLiteral("(130)") + texts.fan,
                                  QStringLiteral("(200)")};
        TFailureReportSections<QVariantList> sections;
        QList<QVariantList> rows;
        if (FFailureList)
            for (const auto &error : *FFailureList)
                if (error) {
                    rows.append(QVariantList{error->FDate, error->FTime, error->FError, AddressText(*error)});
                    sections.Add(error->FRecovery, rows.last());
                }
        const QString title = sections.Heading(texts);
        auto report = std::make_unique<TStandardPrint>(title, title, columns);
        // The columns are laid out from what they hold (the headings in the
        // report's language) on a portrait page, the page every queue prints
        // as previewed; a text wider than its column wraps within its row,
        // whole.
        report->FitColumns(rows, 3, false);
        PrintPreview = false;
        report->BeginDoc();
        sections.WriteTo(
            texts, [&](const QVariantList &row) { report->Zeile(row); }, [&](const QString &line) { report->Writeln(line); });
        report->Writeln(QString());
        report->Writeln(texts.furthererrors);
        report->EndDoc();
        report.reset();
        FFailureList.reset();
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Fehlerreport gedruckt"));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler beim Druck eines Fehlerreports: ") + QString::fromUtf8(e.what()), e);
    }
}

bool PrintFailureList(std::unique_ptr<TFailureList> &failureList)
{
    if (busy || !failureList)
        return false;
    TErrorReportPrinter printer(failureList);
    return true;
}
