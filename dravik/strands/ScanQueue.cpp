/*
 * Hands out the repeated query lines of a strand, one per Read. ScanList holds the fans with their
 * sorted lines, and LocalList holds a mark for the fan at the same index, L for a shown fan and a
 * blank for the others, so both must grow and shrink together. ListSwitch names the round-robin
 * whose turn it is; Read finishes the current fan's lines, changes the turn and lets Serve find
 * the next fan with that mark. The two fan indexes remember where each round-robin stands.
 */
#include "dravik/strands/ScanQueue.h"

#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/strands/StrangInit.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

// The cache is sized by the larger of database count and list, so a count of 0 after a database
// error still leaves room for the fans given here.
TScanQueue::TScanQueue(int32_t /*ConfigurationID*/, int32_t InterfaceID, const std::vector<TFanEntry> &Fans,
                       std::unique_ptr<TFanAnswerCache> &Cache, int32_t StackID, int32_t DbFanCount)
    : FInterfaceID(InterfaceID)
{
    Cache = std::make_unique<TFanAnswerCache>(std::max(DbFanCount, int32_t(Fans.size())), StackID);
    ScanList.reserve(Fans.size());
    LocalList.reserve(Fans.size());
    for (const TFanEntry &fan : Fans) {
        const int known = Find(fan.FAddress);
        // A repeated address must not become a second entry, since Find returns the first match
        // and the other would be out of reach.
        if (known >= 0) {
            for (const QString &line : fan.FQueries)
                AddQueryEntry(fan.FAddress, line);
            continue;
        }
        TScanEntry e;
        e.FFanAddress = fan.FAddress;
        e.FDeviceTypeID = fan.FDeviceTypeID;
        // Lines beyond the limit are left out without a message; the fan itself is still added.
        for (const QString &line : fan.FQueries)
            if (e.queue.size() < kMaxLinesPerFan)
                InsertSorted(e.queue, line);
        ScanList.push_back(std::move(e));
        LocalList.push_back(' ');
        Cache->AddFan(fan.FAddress);
    }
}

TScanQueue::~TScanQueue() = default;

// The log line is reached when prepare or exec fails or no row comes back; the 0 it returns cannot
// be told from a real count of 0.
int32_t TScanQueue::CountFans(const QSqlDatabase &db, int32_t ConfigurationID, int32_t InterfaceID)
{
    QSqlQuery q(db);
    if (q.prepare(QStringLiteral("select count(*) from RUVO_LUEFTER where konfigurationid = ? and interfaceid = ?"))) {
        q.addBindValue(ConfigurationID);
        q.addBindValue(InterfaceID);
        if (q.exec() && q.next())
            return q.value(0).toInt();
    }
    Log()->Send(TLogging::LevelError, QStringLiteral("ScanQueue"),
                QStringLiteral("Cache Korruption Interface: ") + QString::number(InterfaceID) + QLatin1Char(':')
                    + q.lastError().text());
    return 0;
}

// Binary search for the first element not less than the line; it is inserted there unless it is
// that element already. This keeps the list sorted and free of duplicates, which the next search
// relies on.
void TScanQueue::InsertSorted(QStringList &list, const QString &line)
{
    const auto it = std::lower_bound(list.begin(), list.end(), line);
    if (it == list.end() || *it != line)
        list.insert(it, line);
}

int TScanQueue::Find(const QString &FanAddress) const
{
    for (size_t i = 0; i < ScanList.size(); ++i)
        if (ScanList[i].FFanAddress == FanAddress)
            return int(i);
    return -1;
}

// Circular search that starts behind the given index and never returns that index itself. With
// four fans and after = 2 it looks at 3, 0 and 1; with after = -1 it looks at all from 0.
int TScanQueue::NextFan(char mark, int after) const
{
    const int n = int(ScanList.size());
    for (int i = after + 1; i < n; ++i)
        if (LocalList[size_t(i)] == mark)
            return i;
    for (int i = 0; i < after && i < n; ++i)
        if (LocalList[size_t(i)] == mark)
            return i;
    return -1;
}

bool TScanQueue::Serve(TQueueCommand &result)
{
    const int n = int(ScanList.size());
    const char mark = ListSwitch;
    int &current = Current();
    // Guards against an index beyond the list; the round then starts anew.
    if (current >= n)
        current = -1;
    int c = current;
    const int stop = c == -1 ? 0 : c;
    // At most one look at every fan: the fan to stop at need not carry the
    // mark (fan 0 when the round starts), so the search must not rely on
    // meeting it again.
    for (int steps = 0; steps <= n; ++steps) {
        c = NextFan(mark, c);
        if (c == -1 || !ScanList[size_t(c)].queue.isEmpty() || c == stop)
            break;
    }
    if (c == -1) {
        // NextFan leaves out the fan it starts from, so a round-robin with a single fan ends here
        // and serves the same fan again.
        if (stop < n && LocalList[size_t(stop)] == mark) {
            c = stop;
        } else {
            current = -1;
            return false;
        }
    }
    TScanEntry &e = ScanList[size_t(c)];
    if (e.queue.isEmpty())
        return false;
    // The first line is handed out now; Read continues from this index with the second. The
    // round-robin's index moves on only here, after a line was found.
    e.FQueueIndex = 0;
    current = c;
    result.FCLCommand = e.queue.first();
    result.DeviceTypeID = e.FDeviceTypeID;
    return true;
}

// Example: fan A is local with lines a1 and a2, fans B and C are not and have b1 and c1. The reads
// give b1, a1, a2, c1, a1, a2, b1: A comes round after each single fan of the other group. An
// empty command means that neither group had a line to give.
TQueueCommand TScanQueue::Read()
{
    TQueueCommand result;
    if (ScanList.empty())
        return result;
    const int c = Current();
    if (c >= 0 && c < int(ScanList.size())) {
        TScanEntry &e = ScanList[size_t(c)];
        if (e.FQueueIndex + 1 < e.queue.size()) {
            ++e.FQueueIndex;
            result.FCLCommand = e.queue.at(e.FQueueIndex);
            result.DeviceTypeID = e.FDeviceTypeID;
            return result;
        }
    }
    // The turn changes after a fan's set is finished; at -1 this round-robin has served nobody yet
    // and keeps its turn.
    if (c != -1)
        ListSwitch = ListSwitch == 'L' ? ' ' : 'L';
    if (Serve(result))
        return result;
    // Nothing came from this group, so the other one gets the turn instead of leaving the bus
    // idle.
    ListSwitch = ListSwitch == 'L' ? ' ' : 'L';
    Serve(result);
    return result;
}

// True also for a line the fan already has, even with a full set; false for an unknown fan or a
// new line beyond the limit.
bool TScanQueue::AddQueryEntry(const QString &FanAddress, const QString &Command)
{
    const int i = Find(FanAddress);
    if (i < 0)
        return false;
    QStringList &queue = ScanList[size_t(i)].queue;
    if (!queue.contains(Command)) {
        if (queue.size() >= kMaxLinesPerFan)
            return false;
        InsertSorted(queue, Command);
    }
    return true;
}

// FQueueIndex stays as it is; Read compares it with the shortened list before using it.
void TScanQueue::DeleteQueryEntry(const QString &FanAddress, const QString &Command)
{
    const int i = Find(FanAddress);
    if (i >= 0)
        ScanList[size_t(i)].queue.removeAll(Command);
}

void TScanQueue::DeleteAllQueueEntries(const QString &FanAddress)
{
    const int i = Find(FanAddress);
    if (i >= 0)
        ScanList[size_t(i)].queue.clear();
}

// Returns an empty list both for an unknown fan and for a fan without lines.
QStringList TScanQueue::ReadAllQueryEntries(const QString &fanadress) const
{
    const int i = Find(fanadress);
    return i < 0 ? QStringList() : ScanList[size_t(i)].queue;
}

void TScanQueue::Setlocal(const QString &FanAddress)
{
    const int i = Find(FanAddress);
    if (i >= 0)
        LocalList[size_t(i)] = 'L';
}

void TScanQueue::ResetLocal()
{
    std::fill(LocalList.begin(), LocalList.end(), ' ');
}

int32_t TScanQueue::GetLocalCount() const
{
    return int32_t(std::count(LocalList.begin(), LocalList.end(), 'L'));
}

int32_t TScanQueue::GetNonLocalCount() const
{
    return int32_t(std::count(LocalList.begin(), LocalList.end(), ' '));
}

// A new fan starts without lines and as non-local; an empty or known address is ignored.
void TScanQueue::AddFan(const QString &FanAddress, int32_t DeviceTypeID)
{
    if (FanAddress.isEmpty() || Find(FanAddress) >= 0)
        return;
    TScanEntry e;
    e.FFanAddress = FanAddress;
    e.FDeviceTypeID = DeviceTypeID;
    ScanList.push_back(std::move(e));
    LocalList.push_back(' ');
}

bool TScanQueue::DeleteFan(const QString &FanAddress)
{
    const int i = Find(FanAddress);
    if (i < 0)
        return false;
    ScanList.erase(ScanList.begin() + i);
    LocalList.erase(LocalList.begin() + i);
    // Keep the round-robins on the fans they were at.
    for (int *index : {&LocalFanIndex, &NonLocalFanIndex}) {
        // The removed fan's round-robin starts anew, and an index behind the gap moves down: after
        // fan 2 is deleted, index 5 becomes 4.
        if (*index == i)
            *index = -1;
        else if (*index > i)
            --*index;
    }
    return true;
}

void TScanQueue::ChangeFanAddress(const QString &OldAddress, const QString &NewAddress)
{
    const int i = Find(OldAddress);
    if (i < 0)
        return;
    TScanEntry &e = ScanList[size_t(i)];
    e.FFanAddress = NewAddress;
    QStringList lines;
    // The address is part of the line text, so the lines are rebuilt and sorted again: on
    // interface 3, GET(3:14/5, START_PWM); becomes GET(3:14/7, START_PWM); for the new address
    // 14/7.
    for (const QString &line : std::as_const(e.queue)) {
        TAnswerRecord rec;
        ParseFCLCommand(line, rec);
        InsertSorted(lines, rec.befehl + QLatin1Char('(') + QString::number(FInterfaceID) + QLatin1Char(':') + NewAddress
                                + QStringLiteral(", ") + rec.parameter + QStringLiteral(");"));
    }
    e.queue = lines;
    // If this fan is the current one, the next Read begins again with its first rewritten line.
    e.FQueueIndex = -1;
}
