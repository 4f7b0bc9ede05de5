/*
 * Collects SET lines for fans, sends them in order and records the answer to each. Unlike a read
 * queue it keeps answered entries, because GetFirstError and GetNextError walk the list afterwards
 * to report what failed. ReorderSetvalueCommands belongs between filling and sending: it moves set
 * values behind a reset or, when the fan gets a new address, takes them out of the list for
 * SendPendingSetValueCommand. Answers may arrive while lines are still being sent, and the
 * progress callback may clear the list.
 */
#include "ventiq/editors/FanSetList.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {
const QString kSource = QStringLiteral("TolvaFanSetList");

bool containsAny(const QString &line, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (line.contains(QLatin1String(n)))
            return true;
    return false;
}

// The attribute of a line "SET(address, ATTRIBUTE[, value]);".
QString attributeOf(const QString &line)
{
    const int comma = line.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QString();
    QString rest = line.mid(comma + 1);
    // The name ends at the next comma or parenthesis: "SET(2:17, SET_VALUE_IO, 50);" gives
    // "SET_VALUE_IO", with or without a value behind it.
    const int end = rest.indexOf(QRegularExpression(QStringLiteral("[,)]")));
    if (end >= 0)
        rest.truncate(end);
    return rest.trimmed();
}

// Lines that go behind the fan's reset: the set values (every SET_VALUE_
// attribute: the rpm, PWM and sensor set values, and the same set point
// under another name or format) and the reduction factor. A set value
// written before the reset would command it for a moment.
bool goesBehindReset(const QString &line)
{
    return containsAny(line, {"SET_VALUE_RPM", "SET_VALUE_PWM", "SET_VALUE_SENSOR", "REDUCTION_FACTOR"})
        || attributeOf(line).startsWith(QLatin1String("SET_VALUE_"));
}

// SET_VALUE_IO is the name under which the IO engine writes a fan's set
// point, which the device type's own set value attribute (PWM, rpm or
// sensor) also writes. Written beside one of those in one Set, it writes
// the same register once more, with the value its own field showed.
bool isIOSetPoint(const QString &line) { return attributeOf(line) == QLatin1String("SET_VALUE_IO"); }
} // namespace

TFanSetList::TFanSetList(IruvoMarlun *com)
    : FCom(com)
{
}

// The connected lambda captures this, so the connection must not outlive the list.
TFanSetList::~TFanSetList() { QObject::disconnect(FAnswerConnection); }

void TFanSetList::ListenTo(TFCLAnswerHandler *handler)
{
    QObject::disconnect(FAnswerConnection);
    if (handler)
        FAnswerConnection = QObject::connect(handler, &TFCLAnswerHandler::SetAnswerReceived,
                                             [this](const QString &raw, const TAnswerRecord &answer) { ProcessAnswer(raw, answer); });
}

// Narrower than goesBehindReset: the IO set point and the reduction factor also move behind the
// reset, but do not count as a set value of the fan's own.
bool TFanSetList::IsSetValueCommand(const QString &line) { return containsAny(line, {"SET_VALUE_RPM", "SET_VALUE_PWM", "SET_VALUE_SENSOR"}); }

void TFanSetList::AddQuery(const QString &fclSetCommand, const QString &physicalFanAddress, const QString &attributeText, int interfaceID)
{
    auto e = std::make_unique<TFanSetEntry>();
    // Trimmed because ProcessAnswer cuts the last character off to drop the semicolon; a trailing
    // blank would be cut in its place and the answer never found.
    e->query = fclSetCommand.trimmed();
    e->fanaddr = physicalFanAddress;
    e->attrText = attributeText;
    e->interf = interfaceID;
    FSetQueries.push_back(std::move(e));
}

void TFanSetList::ClearQueries()
{
    FSetQueries.clear();
    FQueriesDoneCount = 0;
    // -1 means that no error search is running. A set value command held back for a new address is
    // not part of the list and survives this.
    FErrorIndex = -1;
}

int TFanSetList::PercentageDone() const
{
    if (FSetQueries.empty())
        return 0;
    // Two of three answered gives 66.67 and so 67. In the default rounding mode a half goes to the
    // even number: one of eight, 12.5, gives 12.
    return int(std::nearbyint(double(FQueriesDoneCount) * 100.0 / double(FSetQueries.size())));
}

void TFanSetList::SendQueries()
{
    FErrorIndex = -1;
    FQueriesDoneCount = 0;
    std::vector<std::pair<int, QString>> lines;
    // All entries are reset before the first line goes out; done one by one while sending, it
    // could wipe an answer that had already come in. The copied lines keep the loop below
    // independent of changes to the list.
    for (auto &e : FSetQueries) {
        e->fclanswer.clear();
        e->answer = TAnswerRecord();
        e->answered = false;
        lines.emplace_back(e->interf, e->query);
    }
    for (const auto &l : lines) {
        Log()->Send(TLogging::LevelQueryDetail, kSource, l.second);
        if (Sender)
            Sender(l.first, l.second);
        else
            OleCheck(FCom->SendFCLCommand(l.first, l.second), "SendFCLCommand");
    }
}

void TFanSetList::ProcessAnswer(const QString &fclAnswer, const TAnswerRecord &answer)
{
    // The loop does not stop at a match, so one answer settles every entry with the same line.
    for (size_t i = 0; i < FSetQueries.size(); ++i) {
        TFanSetEntry *e = FSetQueries[i].get();
        if (e->fanaddr != answer.ventilatoradresse)
            continue;
        if (!(e->interf == answer.interfaceID || answer.interfaceID < 1))
            continue;
        if (!fclAnswer.contains(e->query.left(e->query.size() - 1)))
            continue;
        // Only the first answer counts. A repeated one neither raises the figure nor replaces the
        // stored record, though progress is still reported.
        if (!e->answered) {
            Log()->Send(TLogging::LevelQueryDetail, kSource, QStringLiteral("Antwort: ") + fclAnswer);
            ++FQueriesDoneCount;
            e->answered = true;
            e->fclanswer = fclAnswer;
            e->answer = answer;
        }
        if (FOnUpdateProgress) {
            try {
                // The handler may clear the list: take the figure first.
                const int percent = i + 1 == FSetQueries.size() ? 100 : PercentageDone();
                // Called through a copy, so that the function stays alive if the callback replaces
                // or clears the member while it runs.
                auto handler = FOnUpdateProgress;
                handler(percent);
            } catch (const std::exception &ex) {
                Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler bei Antwortverarbeitung Setzen-Befehl: ") + QString::fromUtf8(ex.what()));
            }
            if (i >= FSetQueries.size())
                return;
        }
    }
}

bool TFanSetList::IsSetValueOnly(bool multipleFans) const
{
    // For several fans each line must be a set value, which an empty list also satisfies; for one
    // fan there must be exactly one line.
    if (multipleFans) {
        for (const auto &e : FSetQueries)
            if (!IsSetValueCommand(e->query))
                return false;
        return true;
    }
    return FSetQueries.size() == 1 && IsSetValueCommand(FSetQueries.front()->query);
}

void TFanSetList::ReorderSetvalueCommands(const QString &newPhysicalFanAddress, int interfaceID, size_t from)
{
    std::vector<std::unique_ptr<TFanSetEntry>> moved;
    size_t i = from;
    while (i < FSetQueries.size()) {
        // Only lines ahead of the first reset are moved; those behind it are already in the right
        // place. Without a reset the search runs to the end of the list.
        if (FSetQueries[i]->query.contains(QLatin1String("RESET")))
            break;
        if (!goesBehindReset(FSetQueries[i]->query)) {
            ++i;
            continue;
        }
        moved.push_back(std::move(FSetQueries[i]));
        // The index stays where it is, because the next entry has moved up into this position.
        FSetQueries.erase(FSetQueries.begin() + long(i));
    }
    // One write of the set point: the IO engine's name for it goes only
    // when no set value of the fan's own goes.
    const bool ownSetValue = std::any_of(moved.begin(), moved.end(), [](const auto &m) { return IsSetValueCommand(m->query); });
    if (ownSetValue)
        moved.erase(std::remove_if(moved.begin(), moved.end(),
                                   [](const auto &m) {
                                       if (!isIOSetPoint(m->query))
                                           return false;
                                       Log()->Send(TLogging::LevelQueryDetail, kSource,
                                                   QStringLiteral("Nicht gesendet (Sollwert schon in der Liste): ") + m->query);
                                       return true;
                                   }),
                    moved.end());
    for (auto &m : moved) {
        if (newPhysicalFanAddress.isEmpty()) {
            // Appended in their old order at the very end: a PWM set value, a reset and a third
            // line become reset, third line, PWM set value.
            FSetQueries.push_back(std::move(m));
        } else {
            const int comma = m->query.indexOf(QLatin1Char(','));
            m->fanaddr = newPhysicalFanAddress;
            // Replaces everything up to the first comma: for interface 2 and new address 17,
            // "SET(2:1, SET_VALUE_PWM, 50);" is then directed to 2:17. The command leaves the
            // list, so it counts neither for progress nor for the error search.
            m->query = QStringLiteral("SET(%1:%2, ").arg(interfaceID).arg(newPhysicalFanAddress) + m->query.mid(comma + 1);
            FAddrSetValueCmd = std::move(m);
        }
    }
}

void TFanSetList::SendPendingSetValueCommand()
{
    // Nothing is held unless a reorder with a new address found a command to move. Sending does
    // not release it, so another call sends it again.
    if (!FAddrSetValueCmd)
        return;
    Log()->Send(TLogging::LevelQueryDetail, kSource, FAddrSetValueCmd->query);
    if (Sender)
        Sender(FAddrSetValueCmd->interf, FAddrSetValueCmd->query);
    else
        OleCheck(FCom->SendFCLCommand(FAddrSetValueCmd->interf, FAddrSetValueCmd->query), "SendFCLCommand");
}

bool TFanSetList::GetFirstError(TSetErrorRec &rec)
{
    FErrorIndex = 0;
    return GetNextError(rec);
}

bool TFanSetList::GetNextError(TSetErrorRec &rec)
{
    // Emptied first, so that a false result never leaves the previous error in the record.
    rec = TSetErrorRec();
    if (FErrorIndex < 0)
        return false;
    while (size_t(FErrorIndex) < FSetQueries.size()) {
        const TFanSetEntry *e = FSetQueries[size_t(FErrorIndex)].get();
        // Moved on before the check, so the next call resumes behind the entry reported here.
        ++FErrorIndex;
        // Only a status naming ERR_OK is a success; any other, an empty one included, is reported
        // as an error.
        if (!e->answer.status.contains(QLatin1String("ERR_OK"))) {
            rec.InterfaceID = e->interf;
            rec.FanAddress = e->fanaddr;
            rec.Attribute = e->attrText;
            rec.Error = e->answer.status;
            return true;
        }
    }
    // Ends the search: further calls return false until GetFirstError starts again at 0.
    FErrorIndex = -1;
    return false;
}
