#pragma once
// The failure report: the failure reaction collects new failures as TError
// records and hands the list to PrintFailureList, which prints them at once
// as a table report on the selected printer, the recoveries under their own
// heading after the failures (a list of recoveries only is a recovery
// report). A busy flag keeps a nested request from starting a second report
// while one prints.

#include <QString>

#include <memory>
#include <vector>

// One failure line of the report.
class TError
{
public:
    TError(const QString &logicalAddress, const QString &physicalAddress, const QString &date, const QString &time,
           const QString &fanInterface, const QString &error, bool recovery = false)
        : FLog_adr(logicalAddress), FPhys_adr(physicalAddress), FDate(date), FTime(time), FFanInterface(fanInterface),
          FError(error), FRecovery(recovery)
    {
    }
    QString FLog_adr;       // logical address or location of the fan
    QString FPhys_adr;      // physical bus address
    QString FDate;
    QString FTime;
    QString FFanInterface;  // not printed
    QString FError;
    bool FRecovery = false; // the fan is OK again: printed under the recoveries
};

using TFailureList = std::vector<std::unique_ptr<TError>>;

class TErrorReportPrinter
{
public:
    // Sets the busy flag, takes the list and prints it before it returns.
    explicit TErrorReportPrinter(std::unique_ptr<TFailureList> &failureList);
    ~TErrorReportPrinter();
    TErrorReportPrinter(const TErrorReportPrinter &) = delete;
    TErrorReportPrinter &operator=(const TErrorReportPrinter &) = delete;

    // The address column: logical and physical address, whole. Where the
    // page has no room for it the report cuts it from the left, so that
    // its end (the fan and its bus address) stays readable.
    static QString AddressText(const TError &error);

private:
    void DoPrint();
    std::unique_ptr<TFailureList> FFailureList;
};

// Prints and frees the list and returns true; false, doing nothing (the
// list stays with the caller), while a report prints or without a list.
// Errors while printing are logged; the list is freed all the same.
bool PrintFailureList(std::unique_ptr<TFailureList> &failureList);
// True while a failure report is being printed.
bool FailureReportPrinting();
