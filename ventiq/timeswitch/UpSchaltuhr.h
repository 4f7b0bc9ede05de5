#pragma once
// The main program's own global time switch. At every quarter hour where the
// week pattern of the global time definition changes state it sends one FCL
// line to every linked fan: ruvoBUS V3 fans get one of two reduction factors,
// Modbus fans their internal parameter set P1 or P2. The lines go out through
// the FCL answer handler in batches of 20, one batch per turn of the event
// loop, and the clock pauses until every answer is in or the time-out (350 ms
// per line) has passed. The clock is the program's test clock, so a
// manipulated date and time drives it too.

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "marlun/api/IruvoMarlun.h"
#include "ventiq/core/VentiqMessages.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QTimer;
class TECInterfaceList;
class TStructureTreeController;
class TStructureTreeNodeData;

// The quarter-hour index of a date and time: 1 (Sunday 00:00-00:14) to 672
// (Saturday 23:45-23:59).
int QuarterHourIndex(const QDateTime &at);

// The message that carries the next batch: first line and list number.
class TSwitchNextEvent : public TVentiqMessageEvent
{
public:
    TSwitchNextEvent(uint64_t firstLine, int64_t listNumber)
        : TVentiqMessageEvent(VentiqMessage::wm_switchnext, firstLine)
        , LParam(listNumber)
    {
    }
    int64_t LParam;
};

class TSchaltuhr : public QObject
{
    Q_OBJECT
public:
    // One line of a command list with the interface it goes to.
    struct TCommand
    {
        QString Line;
        int32_t InterfaceID = 0;
    };

    TSchaltuhr();
    ~TSchaltuhr() override;

    // Rebuilds both command lists from the tree's links, then sends the
    // commands of the current state when active.
    void InitSwitchCommands(TStructureTreeController *Source, const TECInterfaceList *Interfaces);
    // The same from a list of linked fans in tree order (a fan may come
    // twice: alone and through its zone).
    void BuildSwitchCommands(const QList<const TStructureTreeNodeData *> &fans, const TECInterfaceList *Interfaces);

    bool Active() const { return FActive; }
    void SetActive(bool value);
    const TimerTimeDefinition &Times() const { return FTimes; }
    void SetTimes(const TimerTimeDefinition &times);

    // The ad-hoc answer callback of every sent line.
    void OnSwitchAnswer(const QString &RawAnswer, TAnswerRecord &SplittedAnswer, int &ownindex);

    const std::vector<TCommand> &Commands1() const { return FCommands1; }
    const std::vector<TCommand> &Commands2() const { return FCommands2; }
    uint16_t LastIndex() const { return FLastIndex; }
    int CommandsDone() const { return FCommandsDone; }
    bool Switching() const;
    int TimeoutInterval() const;
    bool SwitchTimerRunning() const;

    // One tick of the switch timer (tests call it directly).
    void SwitchTick();

    std::function<void()> OnSwitchStart;
    std::function<void()> OnSwitchEnd;
    // Where the lines go; the FCL answer handler unless a benchmark puts
    // another sender (interface, line).
    std::function<void(int32_t, const QString &)> Sender;

    // The pacing of a benchmark or test: per-line time-out and batch size.
    static int TimeoutPerCommandMs;
    static int BatchSize;

protected:
    bool event(QEvent *e) override;

private:
    // Appends the pair of one fan; for ruvoBUS V3 an earlier pair of the same
    // address is dropped (marked in removed, found through byAddress).
    void AddFanCommands(const TStructureTreeNodeData *node, const TECInterfaceList *Interfaces, QHash<QString, size_t> &byAddress,
                        std::vector<bool> &removed);
    bool MustSwitch(int index, QChar &direction);
    void SendCommands(QChar direction);
    void DoSendCommands(uint64_t first, int64_t list);
    void SendInitialCommands();
    void Timeout();
    QChar StateAt(int index) const;
    void EndSwitch();

    bool FActive = false;
    TimerTimeDefinition FTimes;
    std::vector<TCommand> FCommands1, FCommands2;
    QTimer *FSwitchTimer = nullptr;
    QTimer *FTimeoutTimer = nullptr;
    uint16_t FLastIndex = 0;
    int FCommandsDone = 0;
    int FCommandCount = 0;
    TManipulateDateTime *FTimeSource = nullptr;
    // An index without a state was logged (once per time definition).
    bool FReportedBadTimes = false;
};
