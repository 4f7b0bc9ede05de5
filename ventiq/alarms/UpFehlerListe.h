#pragma once
// The failure list's model: the one process-wide failure filter (filled by
// the filter dialog, read here), one logged failure as the list shows it,
// and the list of the failures that match the filter, with loading,
// ordering, printing, CSV export, mailing, acknowledging and deleting.
// List positions are the rows of the window.

#include "marlun/api/IruvoMarlun.h"
#include "ventiq/core/TolvaData.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TECInterfaceList;
class TStructureTreeController;

// One field per filter argument of the API's failure queries. A text is
// read only when its flag is 1. Dates are texts of DateTexts; lists are
// joined with "," (an item with a blank, comma or quote in double quotes,
// inner quotes doubled).
struct TFailureFilter
{
    QString datefrom;
    int32_t datefromfilter = 0;
    QString dateuntil;
    int32_t dateuntilfilter = 0;
    QString interfaces;
    int32_t interfacesfilter = 0;
    QString fans;
    int32_t fansfilter = 0;
    QString failures;
    int32_t failuresfilter = 0;
    // 0 all, 1 acknowledged only, 2 unacknowledged only.
    int32_t acknowledgedfilter = 0;
    bool FilterActive = false;
};
extern TFailureFilter FailureFilter;
// Clears every flag and the acknowledgement filter; the texts stay.
void ResetFailureFilter();
// Joins items for a list filter (quoting items with a blank, comma or quote).
QString JoinFilterItems(const QStringList &items);

using TFCLFailureConverter = std::function<TErrorRec(const QString &)>;
using TOnPercentageChanged = std::function<void(int)>;

class TFailure
{
public:
    TFailure(int32_t id, const QString &date, const QString &time, const QString &fclFailureCode, const QString &physFanAddress,
             const QString &logicalFanAddress, const QString &fanInterface, const QString &acknowledgedUser,
             const TFCLFailureConverter &failureConverter);
    int32_t ID;
    QString Date;
    QString Time;
    QString FCLFailureCode;
    QString FailureCodeText;
    QString PhysFanAddress;
    QString LogicalFanAddress;
    QString FanInterface;
    QString AcknowledgedUser;
    int32_t FCLErrorCode = -1;
};

enum TFailureCompareField { fcfID, fcfDate, fcfTime, fcfText, fcfFanAddress, fcfInterface, fcfAcknowledger };

class TFailureList
{
public:
    // interfaces and tree may be null (no labels then).
    TFailureList(IruvoMarlun *com, TFCLFailureConverter converter, const TECInterfaceList *interfaces,
                 const TStructureTreeController *tree);
    ~TFailureList();

    bool SelectAll = false;
    int Count() const { return int(FItems.size()); }
    // The highest failure number the last load read (also of an entry it
    // did not list), -1 when it read none.
    int32_t HighestReadID = -1;
    TFailure *GetFailure(int index) const;

    void LoadSelectedFailures(const TOnPercentageChanged &onPercentageDone);
    // Failures logged under the filter since the last load (entries with a
    // higher number than every one read then); 0 when the log cannot be asked.
    int NewFailureCount() const;
    // Of those, the recoveries (rows of "FAN_OK"): a fan that is OK again
    // is no new failure.
    int NewRecoveryCount() const;
    bool MailSelectedFailures();
    // Acknowledges the unacknowledged rows of the range (or all rows) in one
    // call and one transaction of the library; they show userName when it
    // was stored, else they stay as they were (logged).
    void AcknowledgeWithCurrentUser(int startRow, int endRow, const TOnPercentageChanged &onPercentageChanged,
                                    const QString &userName, bool acknowledgeAll);
    void Delete(int startRow, int endRow, const TOnPercentageChanged &onPercentageDone, bool deleteAll);
    void DeleteAllFailures(const TOnPercentageChanged &onPercentageDone);
    // Prints to the printer object's selected printer (no preview).
    // Preview: the pages are shown in the print preview instead of going to
    // the selected printer.
    void Print(const TOnPercentageChanged &onPercentageDone, bool preview = false);
    // Raises std::runtime_error when the file cannot be written; an
    // existing file is then left as it was.
    void ExportToCSVFile(const QString &fileName);
    // The file holds a header line and one line per failure, with the
    // failure's number and the columns of the failure list in its order:
    // date, time, interface, fan, failure, acknowledged.
    // The header line (no line end).
    static QString CSVHeader(QChar separator);
    // The CSV line of one failure (no line end).
    static QString CSVLine(const TFailure &f, QChar separator);

    // Dates and times compare as dates and times where both texts read as
    // such, else as texts.
    static int CompareFailures(const TFailure *f1, const TFailure *f2, TFailureCompareField field);
    void SwapItems(int index1, int index2);
    // Stable sort of the list itself.
    void Sort(TFailureCompareField field, bool ascending);

    // The pieces of consecutive failure numbers in rows from..to, each as
    // (lowest, highest).
    QList<QPair<int32_t, int32_t>> Pieces(int fromRow, int toRow) const;

private:
    void deleteRange(int32_t startID, int32_t endID);
    std::vector<std::unique_ptr<TFailure>> FItems;
    IruvoMarlun *FCOM;
    TFCLFailureConverter FConverter;
    const TECInterfaceList *FInterfaces;
    const TStructureTreeController *FTree;
};
