#pragma once
// Automatic addressing of Modbus fans: while it runs, the special FCL
// attributes that begin with "_" are turned straight into Modbus bus command
// texts and sent unsupervised; every reply of the connection comes back here
// and is answered to the client with a lower-case result word.

#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/fcl/FCLTools.h"

#include <QString>

#include <cstdint>
#include <functional>

using TBusstackSendProc = std::function<void(const QString &FanAddress, const QString &Data)>;
using TFCLAnswerCallback = std::function<void(const QString &FCLAnswer)>;

class TMODBUSAutoAddressHandler
{
public:
    TMODBUSAutoAddressHandler(TBusstackSendProc SendProc, TFCLAnswerCallback AnswerProc);

    // Sends the command; its answer comes with the reply. A command that
    // cannot be sent (unknown attribute, bad fan address or value) is
    // answered err_syntax at once.
    void SendFCL(const TAnswerRecord &SplittedCommand);
    // Every reply of the connection (Error: 0 reply, 1 failure reply, 2 data crash).
    void OnAnswer(const QString &FanAddress, const QString &Data, int32_t Error);

    const QString &LastCommand() const { return FLastCommand; }

private:
    void Answer(const QString &result);

    TBusstackSendProc FSend;
    TFCLAnswerCallback FAnswer;
    TBusstackSplitter FBusSplitter;
    QString FLastCommand;
};
