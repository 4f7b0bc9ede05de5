/*
 * Switches the linked fans between two prepared command lists when the week pattern changes state.
 * BuildSwitchCommands fills FCommands1 and FCommands2, where the same position in both addresses
 * the same fan; SetTimes has to come first, because the rates are written into the lines. A
 * one-second timer calls SwitchTick, which compares quarter hours; on a change SendCommands posts
 * an event to the object itself and DoSendCommands works through the list in batches. Answers are
 * counted until all are in or the time-out fires, and either way EndSwitch restarts the clock if
 * it is still active.
 */
#include "ventiq/timeswitch/UpSchaltuhr.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"

#include <QCoreApplication>
#include <QStandardItem>
#include <QTimer>

namespace {
const QString kSource = QStringLiteral("UpSchaltuhr");
const QString kAnswerTag = QStringLiteral("OnSwitchAnswer");
} // namespace

// Allowance for one command; SendCommands multiplies it by the list length, so 40 commands get
// 14000 ms.
int TSchaltuhr::TimeoutPerCommandMs = 350;
// Commands sent per event. It must stay above 0, or DoSendCommands would post itself again without
// ever advancing.
int TSchaltuhr::BatchSize = 20;

int QuarterHourIndex(const QDateTime &at)
{
    // Sunday is day 1 of the week, Saturday day 7.
    const int day = at.date().dayOfWeek() % 7 + 1;
    const QTime t = at.time();
    // Runs from 1 to 672, which leaves 0 free to mean "no index yet". Monday 13:50 is day 2: 96 +
    // 52 + 3 + 1 = 152. Qt counts Sunday as 7, which the modulo above turns into day 1.
    return (day - 1) * 96 + t.hour() * 4 + t.minute() / 15 + 1;
}

TSchaltuhr::TSchaltuhr()
{
    // -1 marks that no time definition has been stored; BuildSwitchCommands builds nothing while
    // either rate is negative.
    FTimes.SetValueRate1 = FTimes.SetValueRate2 = FTimes.TimeType = -1;
    FTimeSource = TManipulateDateTime::Create();
    FTimeoutTimer = new QTimer(this);
    FTimeoutTimer->setSingleShot(false);
    FTimeoutTimer->setInterval(TimeoutPerCommandMs);
    connect(FTimeoutTimer, &QTimer::timeout, this, &TSchaltuhr::Timeout);
    FActive = false;
    FLastIndex = 0;
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("globale Zeitschaltuhr erzeugt"));
}

TSchaltuhr::~TSchaltuhr()
{
    // Queries still waiting hold callbacks that capture this object, so they are withdrawn before
    // anything else is taken down.
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global())
        h->DeletePendingAdhocQueriesOfOwner(this);
    delete FSwitchTimer;
    delete FTimeoutTimer;
    FTimeSource->Free();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("globale Zeitschaltuhr freigegeben"));
}

void TSchaltuhr::SetTimes(const TimerTimeDefinition &times)
{
    FTimes = times;
    // A new definition may be reported as faulty once more. The command lines keep their old rates
    // until the lists are built again.
    FReportedBadTimes = false;
}

bool TSchaltuhr::Switching() const { return FTimeoutTimer->isActive(); }
int TSchaltuhr::TimeoutInterval() const { return FTimeoutTimer->interval(); }
bool TSchaltuhr::SwitchTimerRunning() const { return FSwitchTimer && FSwitchTimer->isActive(); }

void TSchaltuhr::InitSwitchCommands(TStructureTreeController *Source, const TECInterfaceList *Interfaces)
{
    // Every linked node in tree order; a zone brings all fans below it.
    QList<const TStructureTreeNodeData *> fans;
    // Without a tree the fan list stays empty, and BuildSwitchCommands then just clears the old
    // commands.
    if (Source) {
        for (QStandardItem *item = Source->GetFirstNode(); item; item = Source->GetNextNode(item)) {
            const TStructureTreeNodeData *node = Source->GetNodeData(item);
            // Only nodes with a positive TimeSwitchID are linked to the time switch.
            if (!node || node->TimeSwitchID <= 0)
                continue;
            if (node->NodeType == stFanNode) {
                fans << node;
            } else {
                QList<TStructureTreeNodeData *> below;
                // A fan that is linked itself and also lies below a linked zone enters the list
                // twice; AddFanCommands deals with the repeat.
                Source->GetChildFanData(item, below);
                for (const TStructureTreeNodeData *f : below)
                    fans << f;
            }
        }
    }
    BuildSwitchCommands(fans, Interfaces);
}

void TSchaltuhr::BuildSwitchCommands(const QList<const TStructureTreeNodeData *> &fans, const TECInterfaceList *Interfaces)
{
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Umschaltbefehle werden initialisiert"));
    FCommands1.clear();
    FCommands2.clear();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Umschaltkommandos gelöscht"));
    // Without a stored time definition the rates are -1: such lines would be
    // refused by every fan, so nothing is built.
    if (FTimes.SetValueRate1 < 0 || FTimes.SetValueRate2 < 0) {
        Log()->Send(TLogging::LevelWarning, kSource, QStringLiteral("Keine Zeitdefinition gespeichert, keine Umschaltbefehle"));
    } else {
        // byAddress maps an address to its position in the command lists, and removed holds one
        // flag per position. Both are valid only until the lists are compacted below.
        QHash<QString, size_t> byAddress;
        std::vector<bool> removed;
        for (const TStructureTreeNodeData *f : fans)
            AddFanCommands(f, Interfaces, byAddress, removed);
        // Drop the pairs that a later pair of the same ruvoBUS address replaced.
        size_t out = 0;
        // Survivors move forward in place and keep their order. With A, B and a later A the flags
        // are true, false, false: B moves to 0, the later A to 1, and both lists shrink to 2.
        for (size_t i = 0; i < FCommands1.size(); ++i)
            if (!removed[i]) {
                if (out != i) {
                    FCommands1[out] = std::move(FCommands1[i]);
                    FCommands2[out] = std::move(FCommands2[i]);
                }
                ++out;
            }
        FCommands1.resize(out);
        FCommands2.resize(out);
    }
    Log()->Send(TLogging::LevelDetail, kSource, QString::number(FCommands1.size()) + QStringLiteral(" Umschaltbefehle erzeugt"));
    // Fans may have been added or rates changed, so the current state is sent again; this does
    // nothing while the time switch is inactive.
    SendInitialCommands();
}

void TSchaltuhr::AddFanCommands(const TStructureTreeNodeData *node, const TECInterfaceList *Interfaces, QHash<QString, size_t> &byAddress,
                                std::vector<bool> &removed)
{
    const TECInterface *intf = Interfaces ? Interfaces->Read(node->FanInterfaceID) : nullptr;
    // A fan whose interface is unknown is logged and left out; the remaining fans still get their
    // commands.
    if (!intf) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Schnittstelle nicht gefunden. ID: ") + QString::number(node->FanInterfaceID));
        return;
    }
    // Interface 3 and fan address 17 give "3:17". The interface is part of the key, so equal fan
    // addresses on different interfaces stay apart.
    const QString address = QString::number(node->FanInterfaceID) + QLatin1Char(':') + node->FanAdress;
    switch (intf->StackID()) {
    case 1: {
        // A fan reached twice (alone and through its zone) keeps one pair:
        // the later one.
        const auto it = byAddress.find(address);
        // The earlier pair is only flagged here, since erasing it would shift the positions stored
        // in byAddress.
        if (it != byAddress.end())
            removed[it.value()] = true;
        byAddress.insert(address, FCommands1.size());
        FCommands1.push_back({QStringLiteral("SET(%1, REDUCTION_FACTOR, %2);").arg(address).arg(FTimes.SetValueRate1), intf->ID()});
        FCommands2.push_back({QStringLiteral("SET(%1, REDUCTION_FACTOR, %2);").arg(address).arg(FTimes.SetValueRate2), intf->ID()});
        removed.push_back(false);
        break;
    }
    case 2:
        FCommands1.push_back({QStringLiteral("SET(%1, PARAMETER_SWITCH_INTERNAL, P1);").arg(address), intf->ID()});
        FCommands2.push_back({QStringLiteral("SET(%1, PARAMETER_SWITCH_INTERNAL, P2);").arg(address), intf->ID()});
        // The flag is added here too, because removed must stay as long as the command lists for
        // its index to fit.
        removed.push_back(false);
        break;
    default: Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannter Busstack: ") + QString::number(intf->StackID()));
    }
}

void TSchaltuhr::SetActive(bool value)
{
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("globale Zeitschaltuhr aktiviert: ") + QLatin1String(value ? "True" : "False"));
    // Set before SendInitialCommands, which returns at once while this is false.
    FActive = value;
    if (value) {
        if (!FSwitchTimer) {
            FSwitchTimer = new QTimer(this);
            FSwitchTimer->setInterval(1000);
            connect(FSwitchTimer, &QTimer::timeout, this, &TSchaltuhr::SwitchTick);
        }
        // While a switch runs its end restarts the timer.
        if (!Switching())
            FSwitchTimer->start();
        SendInitialCommands();
    } else if (FSwitchTimer) {
        // A switch already under way is not broken off: it still runs to its end, and EndSwitch
        // then leaves the clock stopped because FActive is false.
        FSwitchTimer->stop();
    }
}

QChar TSchaltuhr::StateAt(int index) const
{
    // The index counts from 1, the string from 0. A null QChar stands for "no state", both outside
    // the string and for characters other than 0 and 1, so callers get a valid direction or none.
    if (index < 1 || index > FTimes.Times.size())
        return QChar();
    const QChar c = FTimes.Times.at(index - 1);
    return c == QLatin1Char('0') || c == QLatin1Char('1') ? c : QChar();
}

void TSchaltuhr::SwitchTick()
{
    const QDateTime now = TManipulateDateTime::ToQDateTime(FTimeSource->GetDateTime());
    const int index = QuarterHourIndex(now);
    // The timer ticks every second, but work is done only when the quarter hour differs from the
    // last one seen.
    if (index == FLastIndex)
        return;
    const QTime t = now.time();
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Interval zuende. Tag:  %1 Stunde: %2 Minute: %3 Sekunde: %4 Idx: %5 PrevIdx: %6")
                    .arg(now.date().dayOfWeek() % 7 + 1)
                    .arg(t.hour())
                    .arg(t.minute())
                    .arg(t.second())
                    .arg(index)
                    .arg(FLastIndex));
    QChar direction;
    // FLastIndex must be updated after this call, which compares the new index with the old one.
    const bool must = MustSwitch(index, direction);
    FLastIndex = uint16_t(index);
    if (must) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Umschaltung ist nötig"));
        // The clock rests during the switch, and EndSwitch starts it again. A quarter hour that
        // passes meanwhile is noticed at the next tick, as FLastIndex still holds the earlier
        // index.
        if (FSwitchTimer)
            FSwitchTimer->stop();
        if (OnSwitchStart)
            OnSwitchStart();
        SendCommands(direction);
    }
}

bool TSchaltuhr::MustSwitch(int index, QChar &direction)
{
    // The first tick has nothing to compare with and only lets SwitchTick record the index; the
    // starting state is sent by SendInitialCommands.
    if (FLastIndex == 0) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Aller erster MustSwitch Aufruf"));
        return false;
    }
    // Only the two end points count. If the clock jumps over several quarter hours, the states
    // between them are not looked at. A previous index without a state differs from any valid one,
    // so it leads to a switch.
    const QChar now = StateAt(index), before = StateAt(FLastIndex);
    if (now.isNull()) {
        // No state for this quarter hour (no or a short time definition):
        // nothing is switched, and that is said once.
        if (!FReportedBadTimes) {
            FReportedBadTimes = true;
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Kein Schaltzustand für Idx: %1 (Zeiten: %2 Zeichen)").arg(index).arg(FTimes.Times.size()));
        }
        return false;
    }
    if (now == before) {
        Log()->Send(TLogging::LevelDetail, kSource,
                    QStringLiteral("Keine Umschaltung erforderlich. Idx: %1 PrevIdx: %2 Zustand: %3").arg(index).arg(FLastIndex).arg(now));
        return false;
    }
    direction = now;
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Umschaltung erforderlich. Idx: %1 PrevIdx: %2 Richtung: %3 Zeiten: %4")
                    .arg(index)
                    .arg(FLastIndex)
                    .arg(direction)
                    .arg(FTimes.Times));
    return true;
}

void TSchaltuhr::SendCommands(QChar direction)
{
    FCommandsDone = 0;
    int list;
    // State 0 sends FCommands1 with the first rate or P1, state 1 sends FCommands2 with the second
    // rate or P2.
    if (direction == QLatin1Char('0'))
        list = 0;
    else if (direction == QLatin1Char('1'))
        list = 1;
    else {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("SendCommands: Nicht unterstützte Befehlsart ") + QString(direction));
        return;
    }
    const size_t count = list == 0 ? FCommands1.size() : FCommands2.size();
    // The whole switch has one time-out. An empty list makes it 0 ms, so Timeout ends the switch
    // as soon as the event loop handles the timer.
    FTimeoutTimer->setInterval(int(TimeoutPerCommandMs * count));
    // Sending starts from the event loop, after this method has returned and the time-out is
    // running.
    QCoreApplication::postEvent(this, new TSwitchNextEvent(0, list));
    FTimeoutTimer->start();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Umschaltung in Richtung ") + QString(direction) + QStringLiteral(" begonnen"));
}

bool TSchaltuhr::event(QEvent *e)
{
    if (int(e->type()) == VentiqMessage::wm_switchnext) {
        // The event carries the position of the next command and the list number. Everything else
        // goes to QObject::event, which timers and queued calls rely on.
        if (auto *next = dynamic_cast<TSwitchNextEvent *>(e)) {
            DoSendCommands(next->WParam, next->LParam);
            return true;
        }
    }
    return QObject::event(e);
}

void TSchaltuhr::DoSendCommands(uint64_t first, int64_t list)
{
    const std::vector<TCommand> *commands;
    if (list == 0)
        commands = &FCommands1;
    else if (list == 1)
        commands = &FCommands2;
    else {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("DoSendCommands: Nicht unterstützte Befehlsart ") + QString::number(list));
        return;
    }
    // OnSwitchAnswer compares its count with this number, so it is set before the first command of
    // the batch goes out.
    FCommandCount = int(commands->size());
    size_t i = size_t(first);
    // With 45 commands and a batch size of 20, three events send 0 to 19, 20 to 39 and 40 to 44.
    const size_t end = std::min(commands->size(), i + size_t(BatchSize));
    try {
        for (; i < end; ++i) {
            const TCommand &c = (*commands)[i];
            // A Sender that has been set replaces the answer handler, and no answer callback is
            // registered on this path.
            if (Sender) {
                Sender(c.InterfaceID, c.Line);
            } else {
                TFCLAnswerHandler *h = TFCLAnswerHandler::Global();
                if (!h)
                    throw std::runtime_error("no FCL answer handler");
                h->SendFCL(c.InterfaceID, c.Line,
                           TFCLAdhocAnswer::For(this, kAnswerTag, [this](const QString &raw, TAnswerRecord &rec, int &own) {
                               OnSwitchAnswer(raw, rec, own);
                           }));
            }
        }
    } catch (const std::exception &ex) {
        // The rest of this switch is given up; its time-out restarts the clock.
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Senden der Umschaltbefehle: ") + QString::fromUtf8(ex.what()));
        return;
    }
    // Posting the next batch instead of looping lets the event loop handle answers, timers and
    // input in between.
    if (i < commands->size())
        QCoreApplication::postEvent(this, new TSwitchNextEvent(i, list));
    else
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Keine weiteren Umschaltkommandos zu senden"));
}

void TSchaltuhr::OnSwitchAnswer(const QString &, TAnswerRecord &, int &)
{
    // Only the arrival counts. The content of the answer is not read, so a refused command is
    // counted as done as well.
    ++FCommandsDone;
    // Answers after the time-out still count, but the switch has ended.
    if (FCommandsDone == FCommandCount && Switching()) {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Alle %1 Umschaltbefehle abgearbeitet").arg(FCommandCount));
        EndSwitch();
    }
}

void TSchaltuhr::Timeout()
{
    Log()->Send(TLogging::LevelError, kSource,
                QStringLiteral("Zeitschaltuhr Umschaltung mit Timeout beendet. %1 Befehle wurden abgearbeitet").arg(FCommandsDone));
    // Covers lost answers and a send that was given up; without it the clock would stay stopped.
    EndSwitch();
}

void TSchaltuhr::EndSwitch()
{
    // This timer repeats, so it has to be stopped here or it would end the switch again after each
    // interval.
    FTimeoutTimer->stop();
    if (FActive && FSwitchTimer)
        FSwitchTimer->start();
    if (OnSwitchEnd)
        OnSwitchEnd();
}

void TSchaltuhr::SendInitialCommands()
{
    // Called both after the lists are built and on activation, so whichever comes second finds
    // commands and an active clock.
    if (!FActive)
        return;
    const int index = QuarterHourIndex(TManipulateDateTime::ToQDateTime(FTimeSource->GetDateTime()));
    const QChar state = StateAt(index);
    if (state.isNull()) {
        if (!FReportedBadTimes) {
            FReportedBadTimes = true;
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Kein Schaltzustand für Idx: %1 (Zeiten: %2 Zeichen)").arg(index).arg(FTimes.Times.size()));
        }
        // Without a state for the present quarter hour the fans are left as they are. The flag is
        // shared with MustSwitch, so the error is logged once per time definition.
        return;
    }
    SendCommands(state);
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Umschaltbefehle der Initialisierung gesendet"));
}
