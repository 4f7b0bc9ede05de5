#pragma once
// The SET lines of one write of the parameter dialog (one fan or all listed
// fans): ordered so that set values follow the fan's reset (or wait for the
// fan's new address), sent at once, matched with their answers, reported as
// progress, and iterated as failures afterwards. Answers come from the main
// program's FCL answer handler (its SetAnswerReceived signal).

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "marlun/api/IruvoMarlun.h"

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TFCLAnswerHandler;

struct TFanSetEntry
{
    QString query;
    QString fclanswer;
    TAnswerRecord answer;
    bool answered = false;
    int interf = 0;
    QString attrText;
    QString fanaddr;
};

struct TSetErrorRec
{
    int InterfaceID = -1;
    QString FanAddress;
    QString Attribute;
    QString Error;
};

class TFanSetList
{
public:
    explicit TFanSetList(IruvoMarlun *com);
    ~TFanSetList();

    // Takes the SET answers of the handler from now on (null: no longer any).
    void ListenTo(TFCLAnswerHandler *handler);

    void AddQuery(const QString &fclSetCommand, const QString &physicalFanAddress, const QString &attributeText, int interfaceID);
    void ClearQueries();
    void SendQueries();
    void ProcessAnswer(const QString &fclAnswer, const TAnswerRecord &answer);
    // The walk starts at line `from`: the first line of the fan just queued,
    // so that with several fans each fan's set values go behind its own
    // reset (a walk from the top stopped at the first fan's reset).
    void ReorderSetvalueCommands(const QString &newPhysicalFanAddress, int interfaceID, size_t from = 0);
    void SendPendingSetValueCommand();
    bool IsSetValueOnly(bool multipleFans) const;
    bool GetFirstError(TSetErrorRec &rec);
    bool GetNextError(TSetErrorRec &rec);

    int Count() const { return int(FSetQueries.size()); }
    int PercentageDone() const;
    const std::vector<std::unique_ptr<TFanSetEntry>> &Queries() const { return FSetQueries; }
    const TFanSetEntry *HeldBack() const { return FAddrSetValueCmd.get(); }

    std::function<void(int)> FOnUpdateProgress;
    // Where lines go (default: the API object); tests record them.
    std::function<void(int, const QString &)> Sender;

    static bool IsSetValueCommand(const QString &line);

private:
    IruvoMarlun *FCom;
    QMetaObject::Connection FAnswerConnection;
    std::vector<std::unique_ptr<TFanSetEntry>> FSetQueries;
    int FQueriesDoneCount = 0;
    int FErrorIndex = -1;
    std::unique_ptr<TFanSetEntry> FAddrSetValueCmd;
};
