#pragma once
// One bus strand: one bus interface of the control computer with its fans.
// Owns the strand's ad-hoc queue, scan queue, answer cache and FCL
// interpreter, and while automatic addressing runs the Modbus addressing
// handler. The strand list hands it every FCL line of its interface (Write);
// the interpreter takes the next command from it (Read) whenever it is free.

#include "dravik/fcl/BusstackApi.h"
#include "dravik/fcl/DynaFCLInterpreter.h"
#include "dravik/strands/AbfrageQueue.h"
#include "dravik/strands/ScanQueue.h"
#include "dravik/strands/StrangInit.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TFanAnswerCache;
class TInMemTables;
class TMODBUSAutoAddressHandler;
class TWriteKeyProvider;

using TStrangWrite = std::function<void(const QString &fcl)>;
using TTCPEventCallback = std::function<void(int32_t errCode, int32_t WinSockErrCode, int32_t InterfaceID)>;

struct TruvoBUSAdrBuffer
{
    QString FGroup;   // new ruvoBUS group, may be empty
    QString FAddress; // new address, or the complete new address
};

class TStrangEntry
{
public:
    // The line a strand sends when both of its queues are empty; it keeps the
    // line busy but its answer is the strand's own business.
    static const QString kIdleLine;

    struct Setup
    {
        tbusstackapi Connection;          // the protocol library (no init_dll: no interpreter)
        QString remoteadr;                // the interface address
        int32_t ConfigurationID = 0;
        TStrangWrite Writer;              // the answer queue's Write
        std::vector<TFanEntry> Fans;
        TTCPEventCallback TCPEvents;      // the strand list's TCPEvent
        int32_t DataWidth = 16;
        TInterfaceParams IntfParams;
        int32_t DbFanCount = 0;           // sizes the answer cache
        TInMemTables *Tables = nullptr;   // attribute model and rights
        TWriteKeyProvider *Keys = nullptr;
    };

    // Opens the bus connection; its result goes to InterfaceInitResult (left
    // as it is when the strand has no interpreter).
    TStrangEntry(Setup setup, int32_t &InterfaceInitResult);
    ~TStrangEntry();
    TStrangEntry(const TStrangEntry &) = delete;
    TStrangEntry &operator=(const TStrangEntry &) = delete;

    // One FCL line for this strand. True when it was queued or a special
    // command was handled.
    bool Write(const QString &fcl, int32_t DeviceID);
    // The next command for the interpreter.
    TQueueCommand Read();
    void ChangeFanAddress(const QString &OldAddress, const QString &NewAddress, const QString &NewGroup,
                          const QString &NewFan);
    void ApplyFanAddressChanges(const QString &OldAddress);
    void TCPEvent(int32_t errCode, int32_t WinSockErrCode);
    // Closes the bus connection that this strand opened: the library's
    // result. A strand whose open was refused (the name may be another
    // strand's connection) or that closed already calls nothing: 0.
    int32_t CloseConnection();

    int32_t GetFanCount() const { return FScanQueue ? FScanQueue->GetFanCount() : 0; }
    int32_t GetFillCount() const { return FAdhocQueue ? FAdhocQueue->GetFillcount() : 0; }
    int32_t GetFillPercentage() const { return FAdhocQueue ? FAdhocQueue->GetFillpercentage() : 0; }

    int32_t InterfaceID() const { return FInterfaceID; }
    int32_t StackID() const { return FStackID; }
    const QString &Address() const { return FAddress; }
    const tbusstackapi &Connection() const { return FConnection; }
    // True while the library's connection of this address is this strand's own.
    bool ConnectionOpen() const { return FConnectionOpen; }
    bool Suspended() const { return FSuspended; }
    int32_t AdhocBremse() const { return FAdhocBremse; }
    bool HasInterpreter() const { return bool(FInterpreter); }
    TScanQueue *ScanQueue() const { return FScanQueue.get(); }
    TAbfrageQueue *AdhocQueue() const { return FAdhocQueue.get(); }
    TFanAnswerCache *AnswerCache() const { return FAnswerCache.get(); }
    // Pending address change of a fan: the new address ("" when none).
    QString PendingAddress(const QString &OldAddress) const;

private:
    void Answer(const QString &line);
    void FromInterpreter(const QString &line);
    void SpecialCommand(const TAnswerRecord &rec, const QString &fcl);
    void Refuse(const QString &fcl);
    void WakeInterpreter();

    int32_t FConfigID;
    int32_t FInterfaceID;
    int32_t FStackID;
    QString FAddress;
    tbusstackapi FConnection;
    bool FConnectionOpen = false;
    std::unique_ptr<TFanAnswerCache> FAnswerCache;
    std::unique_ptr<TAbfrageQueue> FAdhocQueue;
    std::unique_ptr<TScanQueue> FScanQueue;
    TTCPEventCallback FStrangListTCPEvent;
    int32_t FAdhocCount = 0;
    int32_t FAdhocBremse = 10;
    std::map<QString, TruvoBUSAdrBuffer> FruvoBUSAdrlst;
    bool FSuspended = false;
    bool FIdleInFlight = false; // the interpreter works on the idle line
    TStrangWrite FAnswerWriter;
    std::unique_ptr<TMODBUSAutoAddressHandler> FAutoAddress;
    std::unique_ptr<TDynaFCLInterpreter> FInterpreter;
};
