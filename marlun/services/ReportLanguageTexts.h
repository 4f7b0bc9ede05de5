#pragma once
// The report language texts of the process: they word the mails
// (test mail, failure mails, failure lists) and the printed failure reports.
// They start in English; the main program replaces all of them at once with
// its translated texts at start-up. Read and replaced from any thread.

#include <QString>

struct TReportLanguageTexts
{
    QString testsubject = QStringLiteral("e-mail functionality test");
    QString testtext = QStringLiteral("This is a test e-mail from Ventiq. Do not answer!");
    QString date = QStringLiteral("Date");
    QString from = QStringLiteral("Sender");
    QString phone = QStringLiteral("Phone");
    QString company = QStringLiteral("Company");
    QString Configuration = QStringLiteral("Configuration");
    QString errorlist = QStringLiteral("Contents of the failure list (possibly filtered):");
    QString errorlistsubject = QStringLiteral("Contents of the failure list");
    QString failurereport = QStringLiteral("Failure report");
    QString furthererrors = QStringLiteral("Please check the failure list of Ventiq for any further failures...");
    QString fan = QStringLiteral("Fan");
    QString failure = QStringLiteral("Failure");
    QString time = QStringLiteral("Time");
    // The last line of a mailed failure list; set on its own, since the
    // fourteen above are replaced together.
    QString endoflist = QStringLiteral("End of list");
    // The heading of a report of recoveries only (subject and first line)
    // and the heading of the recovery rows of a report; set on their own
    // as well.
    QString recoveryreport = QStringLiteral("Recovery report");
    QString recoveries = QStringLiteral("Recoveries");
    // The rows that name no fan: a lost line (what happened, and the word
    // before the interface's address) and a control computer whose
    // communication process no longer answers; set on their own as well.
    QString linedown = QStringLiteral("Line down: interface or converter not reachable");
    QString interfaceword = QStringLiteral("Interface");
    QString computerlost = QStringLiteral("Computer not reachable: its communication process does not answer");
    QString computer = QStringLiteral("Computer");
};

// A copy of the current texts.
TReportLanguageTexts ReportLanguageTexts();
// Replaces all fourteen texts.
void SetReportLanguageTexts(const TReportLanguageTexts &texts);
