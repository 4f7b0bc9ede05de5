/*
 * Holds the failure list of the fans: loads entries from the library behind FCOM, keeps them as
 * owned TFailure rows and acknowledges, deletes, prints, mails, exports and sorts them. The global
 * FailureFilter is shared state: loading, the counts of new entries and mailing pass it on at the
 * moment of the call, and deleting everything looks at its FilterActive. LoadSelectedFailures
 * comes first, since it fills the rows and sets HighestReadID, from which the counts of new
 * entries start. Row numbers refer to the current sort order, while the library works with failure
 * numbers, so Pieces translates between the two. Dates and times are kept as texts and turned into
 * TKey values for comparing.
 */
#include "ventiq/alarms/UpFehlerListe.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "gemeinsamme_bibliotheken/printing/StandardPrint.h"
#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"
#include "gemeinsamme_bibliotheken/text/CsvText.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/ContextTexts.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/StructureTreeController.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {
const QString kSource = QStringLiteral("UpFehlerListe");
// The texts are in the catalogue under the classes that call this.
QString tr(const char *text) { return TranslateInContexts({"TFailureList"}, text); }

// Rounds to the nearest whole number: 1 of 3 gives 33, 199 of 200 gives 100. An empty whole counts
// as finished, which also avoids a division by zero.
int percent(double part, double whole) { return whole <= 0 ? 100 : int(std::lround(part / whole * 100.0)); }

// A sort key of a date or time text: read ones first by value, unread ones
// after them by text.
struct TKey
{
    // False means the text could not be read and value says nothing; compareKeys then falls back
    // on the text.
    bool read = false;
    // Julian day for a date, milliseconds since midnight for a time. The two must not be compared
    // with each other.
    qint64 value = 0;
};
// The order of the numeric fields of a format ("dd.MM.yyyy" gives d, M, y).
QString fieldOrder(const QString &format, const QString &letters)
{
    // Each letter counts once, at its first place. The test is case-sensitive, which keeps M
    // (month) apart from m (minute).
    QString order;
    for (const QChar c : format)
        if (letters.contains(c) && !order.contains(c))
            order += c;
    return order;
}
// The numbers of a text of digits and separators; false when it holds
// anything else (names of months, AM/PM), which the slow path reads.
bool numbersOf(const QString &text, int (&out)[4], int &count)
{
    count = 0;
    // -1 means that no number is being read, so several separators in a row, as in "3. 2. 2024",
    // do not yield empty numbers.
    int value = -1;
    for (const QChar c : text) {
        if (c.isDigit()) {
            value = (value < 0 ? 0 : value * 10) + c.digitValue();
            // Stops long digit runs before the multiplication by ten could overflow the int.
            if (value > 100000)
                return false;
        } else if (c.isLetter()) {
            return false;
        } else if (value >= 0) {
            // The array has four places; a fifth number sends the text to the slow path.
            if (count == 4)
                return false;
            out[count++] = value;
            value = -1;
        }
    }
    // The last number usually has no separator behind it and is stored here.
    if (value >= 0) {
        if (count == 4)
            return false;
        out[count++] = value;
    }
    return true;
}
QString dateOrder() { return fieldOrder(DateTexts::DateFormat(), QStringLiteral("dMy")); }
QString timeOrder() { return fieldOrder(DateTexts::TimeFormat(), QStringLiteral("Hhms")); }
// Sorting reads every date and time: the plain numeric forms are read
// directly (order: the fields of the locale's format), the rest through the
// date helper.
TKey dateKey(const QString &text, const QString &order = dateOrder())
{
    // With the order "dMy", "03.02.2024" gives n = 3, 2, 2024 and so d = 3, m = 2, y = 2024. Two
    // or four numbers do not make a date here and go to the date helper.
    int n[4], count = 0;
    if (order.size() == 3 && numbersOf(text, n, count) && count == 3) {
        int d = 0, m = 0, y = 0;
        for (int i = 0; i < 3; ++i)
            (order[i] == QLatin1Char('d') ? d : order[i] == QLatin1Char('M') ? m : y) = n[i];
        const QDate date(y, m, d);
        // A year of one to three digits, such as 24, would be a valid QDate in antiquity. It is
        // left to the date helper instead, as are impossible dates such as 31.02.
        if (date.isValid() && y >= 1000)
            return TKey{true, date.toJulianDay()};
    }
    const auto d = DateTexts::TextToDate(text);
    return d ? TKey{true, d->toJulianDay()} : TKey{};
}
// Yields milliseconds since midnight. The direct way expects hour, minute and optionally second in
// this order; whatever does not fit goes to TextToTime, and if that fails too the key stays
// unread.
TKey timeKey(const QString &text, const QString &order = timeOrder())
{
    int n[4], count = 0;
    // 24 hours, or 12 hours with an English AM/PM behind.
    QStringView digits(text);
    // -1 means no AM/PM was found. With a 12-hour format the direct way is then closed, because
    // the half of the day is unknown.
    int add = -1;
    if (order.startsWith(QLatin1Char('h'))) {
        const QStringView t = digits.trimmed();
        if (t.endsWith(QLatin1String("AM"), Qt::CaseInsensitive) || t.endsWith(QLatin1String("PM"), Qt::CaseInsensitive)) {
            add = t.endsWith(QLatin1String("PM"), Qt::CaseInsensitive) ? 12 : 0;
            digits = t.chopped(2);
        }
    }
    if ((order.startsWith(QLatin1Char('H')) || add >= 0) && numbersOf(digits.toString(), n, count) && (count == 2 || count == 3)) {
        // 12 AM becomes 0 and 12 PM becomes 12, because 12 % 12 is 0 before add; 1:05 PM becomes
        // 13:05. An hour outside 1 to 12 turns into -1, which makes the QTime invalid and leads to
        // the slow path.
        if (add >= 0)
            n[0] = n[0] > 12 || n[0] < 1 ? -1 : n[0] % 12 + add;
        const QTime time(n[0], n[1], count == 3 ? n[2] : 0);
        if (time.isValid())
            return TKey{true, time.msecsSinceStartOfDay()};
    }
    const auto t = DateTexts::TextToTime(text);
    return t ? TKey{true, t->msecsSinceStartOfDay()} : TKey{};
}
// Below zero puts a first, above zero puts b first. The last case hands back the plain result of
// the text comparison, so callers that need exactly -1, 0 or 1 pass it through sign().
int compareKeys(const TKey &a, const QString &ta, const TKey &b, const QString &tb)
{
    if (a.read && b.read)
        return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
    if (a.read != b.read)
        return a.read ? -1 : 1;
    return ta.compare(tb, Qt::CaseSensitive);
}
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
} // namespace

// One filter for the whole program. If it changes after loading, the counts of new entries already
// follow the new filter while the rows still come from the old one, so load again after a change.
TFailureFilter FailureFilter;

// Turns off the switches but leaves the dates and lists as they are. The values have to be paired
// with their switch: a filter field counts as set by its "...filter" number, not by its content.
void ResetFailureFilter()
{
    FailureFilter.datefromfilter = 0;
    FailureFilter.dateuntilfilter = 0;
    FailureFilter.interfacesfilter = 0;
    FailureFilter.fansfilter = 0;
    FailureFilter.failuresfilter = 0;
    FailureFilter.acknowledgedfilter = 0;
    FailureFilter.FilterActive = false;
}

// Builds the comma-separated form the filter lists use. The items Fan 1, ERR_X and A"B become "Fan
// 1",ERR_X,"A""B". Quotes are needed where an item holds a blank or comma, which would otherwise
// look like a separator; an empty list gives an empty text.
QString JoinFilterItems(const QStringList &items)
{
    QStringList out;
    for (const QString &item : items) {
        if (item.contains(QLatin1Char(' ')) || item.contains(QLatin1Char(',')) || item.contains(QLatin1Char('"'))) {
            QString quoted = item;
            quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
            out << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            out << item;
        }
    }
    return out.join(QLatin1Char(','));
}

// Turns the failure code into the text shown. The two ERR_ codes tested here bypass the converter
// and so do not set FCLErrorCode. Without a converter any other code gets no text, and
// LoadSelectedFailures leaves out rows without text.
TFailure::TFailure(int32_t id, const QString &date, const QString &time, const QString &fclFailureCode, const QString &physFanAddress,
                   const QString &logicalFanAddress, const QString &fanInterface, const QString &acknowledgedUser,
                   const TFCLFailureConverter &failureConverter)
    : ID(id)
    , Date(date)
    , Time(time)
    , FCLFailureCode(fclFailureCode)
    , PhysFanAddress(physFanAddress)
    , LogicalFanAddress(logicalFanAddress)
    , FanInterface(fanInterface)
    , AcknowledgedUser(acknowledgedUser)
{
    if (fclFailureCode == QLatin1String("ERR_LINE_DOWN")) {
        // The row of a lost line (a converter gone), not of a fan.
        FailureCodeText = QCoreApplication::translate("TFailureList", "Line down: interface or converter not reachable");
    } else if (fclFailureCode == QLatin1String("ERR_COMPUTER_LOST")) {
        // The row of a control computer whose communication process no
        // longer answered (it has no fan).
        FailureCodeText = QCoreApplication::translate("TFailureList", "Computer not reachable: its communication process does not answer");
    } else if (failureConverter) {
        const TErrorRec r = failureConverter(fclFailureCode);
        FailureCodeText = r.Text;
        FCLErrorCode = r.ID;
    }
}

// Stores its arguments; no row is read before LoadSelectedFailures. The interfaces and the tree
// may be null: the labels then fall back on addresses.
TFailureList::TFailureList(IruvoMarlun *com, TFCLFailureConverter converter, const TECInterfaceList *interfaces,
                           const TStructureTreeController *tree)
    : FCOM(com)
    , FConverter(std::move(converter))
    , FInterfaces(interfaces)
    , FTree(tree)
{
}

TFailureList::~TFailureList() = default;

// The list keeps ownership. The pointer stays valid through Sort and SwapItems, which move the
// owners and not the objects, but not beyond a new load or DeleteAllFailures. An index out of
// range gives null.
TFailure *TFailureList::GetFailure(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return FItems[size_t(index)].get();
}

// Fetches the total, opens the query with GetFailureFirst and walks on with GetFailureNext until
// returncode is not 0. Errors are logged and not passed on: one at the start leaves the list
// empty, a later one keeps the rows read so far. The callback gets a value only when the
// percentage changes.
void TFailureList::LoadSelectedFailures(const TOnPercentageChanged &onPercentageDone)
{
    FItems.clear();
    // With -1 the counts of new entries start at number 0, so after a failed load they cover
    // everything the filter admits.
    HighestReadID = -1;
    const TFailureFilter &f = FailureFilter;
    int32_t total = 0;
    FailureEntry e;
    try {
        OleCheck(FCOM->GetFailureCount(0, 0, f.datefrom, f.datefromfilter, f.dateuntil, f.dateuntilfilter, f.interfaces, f.interfacesfilter,
                                       f.fans, f.fansfilter, f.failures, f.failuresfilter, f.acknowledgedfilter, total),
                 "GetFailureCount");
        OleCheck(FCOM->GetFailureFirst(0, 0, f.datefrom, f.datefromfilter, f.dateuntil, f.dateuntilfilter, f.interfaces, f.interfacesfilter,
                                       f.fans, f.fansfilter, f.failures, f.failuresfilter, f.acknowledgedfilter, e),
                 "GetFailureFirst");
    } catch (const std::exception &ex) {
        Log()->SendException(kSource, QStringLiteral("Fehler beim Laden der Fehlerliste"), ex);
        return;
    }
    // Interface ids by address, looked up once per address.
    QHash<QString, int32_t> interfaceIDs;
    QString lastDate, lastTime, lastAddress;
    int read = 0, lastPercent = 0;
    // total serves as an estimate for the memory and the progress; the loop does not depend on it.
    // A negative value would become a huge size_t.
    FItems.reserve(size_t(std::max(total, 0)));
    while (e.returncode == 0) {
        QString label;
        if (e.failure == QLatin1String("ERR_LINE_DOWN")) {
            // Without an interface entry or with a blank name, the address stands in for the name.
            const TECInterface *intf = FInterfaces ? FInterfaces->Read(FInterfaces->GetID(e.interfaceaddress)) : nullptr;
            const QString name = intf ? intf->Name().trimmed() : QString();
            label = tr("Interface") + QLatin1Char(' ') + (name.isEmpty() ? e.interfaceaddress : name);
        } else if (e.failure == QLatin1String("ERR_COMPUTER_LOST")) {
            label = tr("Computer");
        } else if (FTree) {
            auto it = interfaceIDs.find(e.interfaceaddress);
            // Unknown interfaces are stored as 0 as well, so a missing one is not searched again
            // for every row.
            if (it == interfaceIDs.end()) {
                int32_t id = 0;
                if (FInterfaces) {
                    const TECInterface *intf = FInterfaces->Read(FInterfaces->GetID(e.interfaceaddress));
                    id = intf ? intf->ID() : 0;
                }
                it = interfaceIDs.insert(e.interfaceaddress, id);
            }
            // If the tree does not know the fan, the label stays empty, and Print and CSVLine show
            // the bus address instead. A known fan reads like "Title (address)".
            if (const TStructureTreeNodeData *node = FTree->GetFanDataByCommunicationAddress(std::max(*it, 0), e.FanAddress))
                label = node->Title + QStringLiteral(" (") + e.FanAddress + QLatin1Char(')');
        }
        auto failure = std::make_unique<TFailure>(e.ID, e.date, e.time, e.failure, e.FanAddress, label, e.interfaceaddress,
                                                  e.Acknowledger, FConverter);
        // A row with code -2 is dropped when date, time and fan address equal those of the last
        // row kept. Dropped rows do not change the last... values, so a whole run of such repeats
        // is compared with the same kept row.
        const bool repeated = failure->FCLErrorCode == -2 && failure->Date == lastDate && failure->Time == lastTime &&
                              failure->PhysFanAddress == lastAddress;
        if (!failure->FailureCodeText.isEmpty() && !repeated) {
            lastDate = failure->Date;
            lastTime = failure->Time;
            lastAddress = failure->PhysFanAddress;
            FItems.push_back(std::move(failure));
        }
        ++read;
        // Dropped rows count too; otherwise NewFailureCount would report them as new after each
        // load.
        HighestReadID = std::max(HighestReadID, e.ID);
        // Starts from a fresh entry, so no field of the previous one can remain if the call does
        // not fill it.
        e = FailureEntry();
        try {
            // Takes no filter: it continues the query that GetFailureFirst opened above.
            OleCheck(FCOM->GetFailureNext(e), "GetFailureNext");
        } catch (const std::exception &ex) {
            Log()->SendException(kSource, QStringLiteral("Fehler beim Laden der Fehlerliste"), ex);
            break;
        }
        if (onPercentageDone && total > 0) {
            const int p = percent(read - 1, total);
            if (p != lastPercent) {
                lastPercent = p;
                onPercentageDone(p);
            }
        }
    }
}

// Counts entries above the highest number read, under the current filter: after 57 the count
// starts at 58. A failed call gives 0 instead of an exception, unlike the calls that go through
// OleCheck.
int TFailureList::NewFailureCount() const
{
    const TFailureFilter &f = FailureFilter;
    int32_t count = 0;
    if (!FCOM || FCOM->GetFailureCount(HighestReadID + 1, 1, f.datefrom, f.datefromfilter, f.dateuntil, f.dateuntilfilter, f.interfaces,
                                       f.interfacesfilter, f.fans, f.fansfilter, f.failures, f.failuresfilter, f.acknowledgedfilter,
                                       count) != S_OK)
        return 0;
    return std::max(count, 0);
}

// Counts the same range as NewFailureCount, but with the failure filter replaced by the single
// word FAN_OK. The other filters stay in force.
int TFailureList::NewRecoveryCount() const
{
    const TFailureFilter &f = FailureFilter;
    // A filter on failure words that leaves "FAN_OK" out lists no recovery.
    static const QRegularExpression fanOk(QStringLiteral("(^|[\\s,\"])FAN_OK($|[\\s,\"])"));
    // The word must stand alone between separators, quotes or the ends of the text: FAN_OK,ERR_X
    // matches, FAN_OK2 does not.
    if (f.failuresfilter == 1 && !f.failures.contains(fanOk))
        return 0;
    int32_t count = 0;
    if (!FCOM || FCOM->GetFailureCount(HighestReadID + 1, 1, f.datefrom, f.datefromfilter, f.dateuntil, f.dateuntilfilter, f.interfaces,
                                       f.interfacesfilter, f.fans, f.fansfilter, QStringLiteral("FAN_OK"), 1, f.acknowledgedfilter,
                                       count) != S_OK)
        return 0;
    return std::max(count, 0);
}

// The library gets the filter and not the loaded rows, so sorting or entries logged since loading
// are no concern of this list. An empty server name means that no server took the mail and gives
// false; a failed call throws through OleCheck.
bool TFailureList::MailSelectedFailures()
{
    const TFailureFilter &f = FailureFilter;
    QString server;
    OleCheck(FCOM->SendFailureListAsMail(f.datefrom, f.datefromfilter, f.dateuntil, f.dateuntilfilter, f.interfaces, f.interfacesfilter,
                                         f.fans, f.fansfilter, f.failures, f.failuresfilter, f.acknowledgedfilter, server),
             "SendFailureListAsMail");
    if (server.isEmpty()) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Versand der Fehlerliste via E-Mail"));
        return false;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Fehlerliste per E-Mail via %1 versendet.").arg(server));
    return true;
}

// Rows outside the list are cut off, and rows that already have an acknowledger keep it. The
// library call comes first; if it throws, no row has changed. The progress is reported after the
// work is done, not during it.
void TFailureList::AcknowledgeWithCurrentUser(int startRow, int endRow, const TOnPercentageChanged &onPercentageChanged,
                                              const QString &userName, bool acknowledgeAll)
{
    auto report = [&](int p) {
        if (onPercentageChanged)
            onPercentageChanged(p);
    };
    if (Count() == 0) {
        report(100);
        return;
    }
    // The rows to acknowledge: in range and not acknowledged yet. They go to
    // the library as one list, stored in one transaction; the list shows the
    // new acknowledger only when the library stored it (all or none).
    int first = 0, lastRow = Count() - 1;
    if (!acknowledgeAll) {
        first = std::max(startRow, 0);
        if (endRow < first)
            return;
        lastRow = std::min(endRow, Count() - 1);
    }
    QVector<int32_t> ids;
    std::vector<TFailure *> rows;
    for (int row = first; row <= lastRow; ++row) {
        TFailure *f = FItems[size_t(row)].get();
        // An acknowledger made of blanks counts as none.
        if (f->AcknowledgedUser.trimmed().isEmpty()) {
            ids.append(f->ID);
            rows.push_back(f);
        }
    }
    if (!ids.isEmpty()) {
        // Starts as a failure, so a result the library leaves untouched is not taken for stored.
        int32_t r = -1;
        OleCheck(FCOM->AcknowledgeFailures(ids, r), "AcknowledgeFailures");
        if (r == 0)
            for (TFailure *f : rows)
                f->AcknowledgedUser = userName;
        else
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Quittieren von %1 Fehlern nicht gespeichert (%2)").arg(ids.size()).arg(r));
    }
    int last = 0;
    if (acknowledgeAll) {
        for (int i = 0; i < Count(); ++i) {
            // Four rows report 25, 50 and 75; the 0 of the first row is not above last and stays
            // silent.
            const int p = percent(i, Count());
            if (p > last) {
                last = p;
                report(p);
            }
        }
        return;
    }
    // Runs to the endRow asked for, not to the shortened lastRow; each row behind the end of the
    // list reports 100. For rows 2 to 6 the values are 25, 50, 75 and 100.
    for (int row = first; row <= endRow; ++row) {
        if (row >= Count()) {
            report(100);
            continue;
        }
        // For a single row the difference is 0, which percent() would turn into 100; the lower
        // limit of 1 makes it 0.
        const int p = percent(row - first, std::max(1, endRow - first));
        if (p > last) {
            last = p;
            report(p);
        }
    }
}

// Turns rows into ranges of failure numbers, both ends included. Rows with the numbers 9, 8, 7, 3,
// 4 give (7,9) and (3,4). Numbers missing between two rows are left out of the ranges, so entries
// that the list does not show are not deleted along with them.
QList<QPair<int32_t, int32_t>> TFailureList::Pieces(int fromRow, int toRow) const
{
    QList<QPair<int32_t, int32_t>> pieces;
    if (Count() == 0)
        return pieces;
    // The rows may come in either order and are clamped to the list; at least one row therefore
    // remains.
    const int lo = std::clamp(std::min(fromRow, toRow), 0, Count() - 1);
    const int hi = std::clamp(std::max(fromRow, toRow), 0, Count() - 1);
    int32_t low = FItems[size_t(lo)]->ID, high = low;
    for (int row = lo + 1; row <= hi; ++row) {
        const int32_t prev = FItems[size_t(row - 1)]->ID, id = FItems[size_t(row)]->ID;
        // Steps up and down both count as neighbours, so ascending and descending lists give
        // equally few pieces. The wider type keeps the difference of two int32 values from
        // overflowing.
        if (std::abs(qint64(id) - qint64(prev)) == 1) {
            low = std::min(low, id);
            high = std::max(high, id);
        } else {
            pieces << qMakePair(low, high);
            low = high = id;
        }
    }
    pieces << qMakePair(low, high);
    return pieces;
}

// Deletes in the library, including both ends; a single entry is passed as start equal to end.
// FItems is not touched, and a failed call throws.
void TFailureList::deleteRange(int32_t startID, int32_t endID)
{
    int32_t r = 0;
    OleCheck(FCOM->DeleteFailureEntries(startID, endID, r), "DeleteFailureEntries");
}

// For a range of rows the entries go from the library but stay in FItems, so the list has to be
// loaded again to show the result. The progress callback is used only when everything is deleted.
void TFailureList::Delete(int startRow, int endRow, const TOnPercentageChanged &onPercentageDone, bool deleteAll)
{
    if (deleteAll) {
        DeleteAllFailures(onPercentageDone);
        return;
    }
    startRow = std::max(startRow, 0);
    // An end beyond the list cancels the call instead of being cut off, unlike in
    // AcknowledgeWithCurrentUser. A start behind the end is allowed, because Pieces puts them in
    // order.
    if (startRow >= Count() || endRow >= Count() || endRow < 0)
        return;
    for (const auto &p : Pieces(startRow, endRow))
        deleteRange(p.first, p.second);
}

// Without an active filter one range from 0 suffices; with a filter, only the listed numbers may
// go, piece by piece. The rows are removed after the library calls, so an exception leaves the
// list as it was, though earlier pieces may already be deleted.
void TFailureList::DeleteAllFailures(const TOnPercentageChanged &onPercentageDone)
{
    auto report = [&](int p) {
        if (onPercentageDone)
            onPercentageDone(p);
    };
    if (!FailureFilter.FilterActive) {
        // Failure numbers run upward: everything listed and older goes,
        // nothing logged after the list was loaded.
        if (Count() > 0) {
            int32_t highest = 0;
            for (const auto &f : FItems)
                highest = std::max(highest, f->ID);
            deleteRange(0, highest);
        }
    } else if (Count() > 0) {
        // Sorted copies of the numbers give the fewest pieces.
        std::vector<int32_t> ids;
        ids.reserve(FItems.size());
        for (const auto &f : FItems)
            ids.push_back(f->ID);
        std::sort(ids.begin(), ids.end());
        int32_t low = ids[0], high = ids[0];
        for (size_t i = 1; i < ids.size(); ++i) {
            // The sorted numbers 3, 4, 5, 9 lead to the calls (3,5) and (9,9); the last piece is
            // sent after the loop.
            if (ids[i] == high + 1) {
                high = ids[i];
            } else {
                deleteRange(low, high);
                low = high = ids[i];
            }
        }
        deleteRange(low, high);
    }
    report(0);
    const int total = Count();
    const int step = total / 100;
    int removed = 0;
    while (!FItems.empty()) {
        FItems.pop_back();
        ++removed;
        // Below 100 rows step is 0, so the test of total must stand before the modulo. With 250
        // rows step is 2 and every second row reports.
        if (total >= 100 && removed % step == 0)
            report(percent(removed, total));
    }
    report(100);
}

void TFailureList::Print(const TOnPercentageChanged &onPercentageDone, bool preview)
{
    auto report = [&](int p) {
        if (onPercentageDone)
            onPercentageDone(p);
    };
    const QString title = tr("Failure report");
    TStandardPrint print(title, title,
                         QStringList{QStringLiteral("(1,8)FNr."), QStringLiteral("(10)") + tr("Fan"), QStringLiteral("(30)") + tr("Date"),
                                     QStringLiteral("(50)") + tr("Time"), QStringLiteral("(70)") + tr("Interface"),
                                     QStringLiteral("(105)") + tr("Error"), QStringLiteral("(153)") + tr("Acknowledged"),
                                     QStringLiteral("(180)")});
    // The fan as the list shows it (its name with the bus address), else its
    // bus address; the columns are laid out from what they hold on a
    // portrait A4 page, the page every queue prints as previewed; a text
    // wider than its column wraps within its row, whole.
    QList<QVariantList> rows;
    rows.reserve(Count());
    for (const auto &item : FItems) {
        const TFailure &f = *item;
        // Here a label of blanks counts as empty too.
        const QString fan = f.LogicalFanAddress.trimmed().isEmpty() ? f.PhysFanAddress : f.LogicalFanAddress;
        rows.append(QVariantList{f.ID, fan, f.Date, f.Time, f.FanInterface, f.FailureCodeText, f.AcknowledgedUser});
    }
    // Seven columns share the portrait width: beside a long fan name the
    // print steps down to 9 pt where that keeps the short ones (date, time)
    // whole.
    print.FitMinHeight = 9;
    print.FitColumns(rows, 1, false, true);
    // A global switch, set before BeginDoc and reset by the destructor of previewOff, so a later
    // print does not become a preview by mistake.
    PrintPreview = preview;
    struct PreviewOff
    {
        ~PreviewOff() { PrintPreview = false; } // also when the print fails
    } previewOff;
    print.BeginDoc();
    report(0);
    int last = 0;
    for (int i = 0; i < Count(); ++i) {
        // rows was filled in the order of FItems, so the same index fits both.
        print.Zeile(rows[i]);
        if (i % 100 == 0) {
            const int p = percent(i + 1, Count());
            if (p != last) {
                last = p;
                report(p);
            }
        }
    }
    print.EndDoc();
    report(0);
}

namespace {
// Fields joined by the separator; the text columns (interface, fan,
// failure) always in double quotes, the others where they hold a blank, a
// control character, a double quote or the separator.
QString csvFields(const QStringList &fields, QChar separator)
{
    QStringList out;
    for (int i = 0; i < fields.size(); ++i) {
        const QString &v = fields[i];
        // Columns 3 to 5 are interface, fan and failure. CSVHeader and CSVLine must keep their
        // fields in the same order, or the fixed quotes move to other columns.
        bool quote = i >= 3 && i <= 5;
        for (const QChar c : v)
            if (c == QLatin1Char(' ') || c.unicode() < 32 || c == QLatin1Char('"') || c == separator) {
                quote = true;
                break;
            }
        out << (quote ? CsvText::Quote(v) : v);
    }
    return out.join(separator);
}
} // namespace

QString TFailureList::CSVHeader(QChar separator)
{
    // The column titles of the failure list.
    auto title = [](const char *text) { return QCoreApplication::translate("Tf_FehlerListe", text); };
    return csvFields({title("No."), title("Date"), title("Time"), title("Interface"), title("Fan"), title("Failure"), title("Acknowledged")},
                     separator);
}

// Gives the line without its line end, which ExportToCSVFile adds. The seven fields must match the
// titles of CSVHeader one by one.
QString TFailureList::CSVLine(const TFailure &f, QChar separator)
{
    // The fan as the list shows it: its name with the bus address, else the
    // bus address.
    const QString fan = f.LogicalFanAddress.isEmpty() ? f.PhysFanAddress : f.LogicalFanAddress;
    return csvFields({QString::number(f.ID), f.Date, f.Time, f.FanInterface, fan, f.FailureCodeText, f.AcknowledgedUser}, separator);
}

// Writes the rows in their current order, below a title line. If opening, writing or committing
// fails, a runtime_error with file name and reason goes to the caller.
void TFailureList::ExportToCSVFile(const QString &fileName)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Start CSV-Export Fehlerliste nach: ") + fileName);
    // The destructor logs the end also when the export leaves with an exception.
    struct EndLine
    {
        ~EndLine() { Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Ende CSV-Export Fehlerliste")); }
    } endLine;
    const QChar separator = CsvText::ListSeparator();
    QString text = CSVHeader(separator) + QLatin1String("\r\n");
    for (const auto &f : FItems) {
        text += CSVLine(*f, separator);
        text += QLatin1String("\r\n");
    }
    const QByteArray bytes = CsvText::EncodeFile(text);
    // QSaveFile writes to a temporary file and replaces the target on commit(), so a failed export
    // leaves an existing file intact.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(fileName, file.errorString()).toStdString());
}

// Dates that are equal are decided by the time, and equal times by the date. This reads both texts
// and the locale's formats again on each call; Sort avoids that with prepared keys.
int TFailureList::CompareFailures(const TFailure *f1, const TFailure *f2, TFailureCompareField field)
{
    switch (field) {
    case fcfID: return f1->ID < f2->ID ? -1 : 1;
    case fcfDate: {
        const int c = compareKeys(dateKey(f1->Date), f1->Date, dateKey(f2->Date), f2->Date);
        return c != 0 ? sign(c) : sign(compareKeys(timeKey(f1->Time), f1->Time, timeKey(f2->Time), f2->Time));
    }
    case fcfTime: {
        const int c = compareKeys(timeKey(f1->Time), f1->Time, timeKey(f2->Time), f2->Time);
        return c != 0 ? sign(c) : sign(compareKeys(dateKey(f1->Date), f1->Date, dateKey(f2->Date), f2->Date));
    }
    case fcfText: return sign(f1->FailureCodeText.compare(f2->FailureCodeText));
    case fcfFanAddress: return sign(f1->LogicalFanAddress.compare(f2->LogicalFanAddress));
    case fcfInterface: return sign(f1->FanInterface.compare(f2->FanInterface));
    case fcfAcknowledger: return sign(f1->AcknowledgedUser.compare(f2->AcknowledgedUser));
    }
    return 0;
}

// An index out of range is ignored. Only the owners change places, so pointers to the failures
// stay valid.
void TFailureList::SwapItems(int index1, int index2)
{
    if (index1 >= 0 && index2 >= 0 && index1 < Count() && index2 < Count())
        std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

// Moves the rows into a helper list with their keys, sorts that and moves them back.
void TFailureList::Sort(TFailureCompareField field, bool ascending)
{
    // Keys are read once per failure, not once per comparison.
    struct Row
    {
        TKey date, time;
        std::unique_ptr<TFailure> f;
    };
    std::vector<Row> rows;
    rows.reserve(FItems.size());
    const bool dated = field == fcfDate || field == fcfTime;
    // The locale's formats are asked for once per sort, not once per row.
    const QString dOrder = dated ? dateOrder() : QString(), tOrder = dated ? timeOrder() : QString();
    for (auto &f : FItems) {
        Row r;
        if (dated) {
            r.date = dateKey(f->Date, dOrder);
            r.time = timeKey(f->Time, tOrder);
        }
        // From here until the loop at the end, FItems holds empty pointers; nothing in between may
        // read the list.
        r.f = std::move(f);
        rows.push_back(std::move(r));
    }
    auto cmp = [field](const Row &a, const Row &b) {
        switch (field) {
        // Equal numbers must give 0 here, since std::stable_sort needs a strict order.
        case fcfID: return a.f->ID < b.f->ID ? -1 : (a.f->ID > b.f->ID ? 1 : 0);
        case fcfDate: {
            const int c = compareKeys(a.date, a.f->Date, b.date, b.f->Date);
            return c != 0 ? c : compareKeys(a.time, a.f->Time, b.time, b.f->Time);
        }
        case fcfTime: {
            const int c = compareKeys(a.time, a.f->Time, b.time, b.f->Time);
            return c != 0 ? c : compareKeys(a.date, a.f->Date, b.date, b.f->Date);
        }
        default: return CompareFailures(a.f.get(), b.f.get(), field);
        }
    };
    // Rows with equal keys keep their previous order, so sorting by one column and then by another
    // leaves the first as the order within ties. Descending asks for c > 0 instead of reversing
    // the result, which keeps this true both ways; unreadable dates then come first.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        const int c = cmp(a, b);
        return ascending ? c < 0 : c > 0;
    });
    for (size_t i = 0; i < rows.size(); ++i)
        FItems[i] = std::move(rows[i].f);
}
