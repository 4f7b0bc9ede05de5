#pragma once
// The two parts of an automatic failure report, mailed or printed alike:
// the failures, then the recoveries (rows of fans that are OK again) under
// their own heading. A report that holds recoveries only is a recovery
// report (its subject, title and first line).

#include "marlun/services/ReportLanguageTexts.h"

#include <QString>

#include <utility>
#include <vector>

// Whether a failure word of the log stands for a fan that is OK again.
inline bool IsRecoveryWord(const QString &failureWord)
{
    return failureWord == QLatin1String("FAN_OK");
}

// Row is what one medium makes of a log row (a mail line, a print row).
template <class Row>
class TFailureReportSections
{
public:
    void Add(bool recovery, Row row) { (recovery ? FRecoveries : FFailures).push_back(std::move(row)); }

    bool Empty() const { return FFailures.empty() && FRecoveries.empty(); }
    const std::vector<Row> &Failures() const { return FFailures; }
    const std::vector<Row> &Recoveries() const { return FRecoveries; }

    QString Heading(const TReportLanguageTexts &texts) const
    {
        return FFailures.empty() && !FRecoveries.empty() ? texts.recoveryreport : texts.failurereport;
    }

    // The rows in report order: the failures, then (after an empty line
    // when failures came first) the heading of the recoveries and their
    // rows. row(const Row &) writes a row, line(const QString &) a line.
    template <class RowOut, class LineOut>
    void WriteTo(const TReportLanguageTexts &texts, RowOut &&row, LineOut &&line) const
    {
        for (const Row &r : FFailures)
            row(r);
        if (FRecoveries.empty())
            return;
        if (!FFailures.empty())
            line(QString());
        line(texts.recoveries + QLatin1Char(':'));
        for (const Row &r : FRecoveries)
            row(r);
    }

private:
    std::vector<Row> FFailures, FRecoveries;
};
