#pragma once
// The FCL interpreter of one strand (one bus interface): opens the bus
// connection, takes one command at a time from its strand, checks it against
// the attribute model and the user group's rights, reads the dependencies of
// the attribute, converts the value, sends the bus command text through its
// sender and answers with a RETURN line.

#include "dravik/fcl/BusstackApi.h"
#include "dravik/fcl/BusstackSender.h"
#include "dravik/fcl/Formel.h"
#include "dravik/fcl/InMemTables.h"
#include "dravik/fcl/ReplyConversion.h"
#include "dravik/fcl/WriteConversion.h"
#include "dravik/fcl/ruvoBUSV3PIDHandler.h"
#include "gemeinsamme_bibliotheken/fcl/FCLTools.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TFanAnswerCache;
class TWriteKeyProvider;

// One command of a strand's queues: the FCL line and the fan's device type id
// (-1 with an empty line when nothing is queued).
struct TQueueCommand
{
    QString FCLCommand;
    int32_t DeviceTypeID = -1;
};

// Settings of the bus interface that the connection and the sender need.
struct TInterfaceParams
{
    int32_t IntfID = 0;
    int32_t IntfType = ComTypeRS232;
    int32_t StackID = 0;
    int32_t Baudrate = 0; // below 1: the stack's default
    int32_t Parity = -1;  // below 0: the stack's default
    int32_t Stopbits = -1;
    int32_t Timeout = 0; // ms
};

using InterpreterCallback = std::function<void(const QString &Answer)>;
using TStrangRead = std::function<TQueueCommand()>;
using TTCPEventCallbackLight = std::function<void(int32_t errCode, int32_t socketError)>;

class TDynaFCLInterpreter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCommandPause = 10; // ms between polls of an empty strand

    // Opens the bus connection (its result in InterfaceError) and asks the
    // reader for the first command. Keys: the source of write keys (none: no keys).
    TDynaFCLInterpreter(const tbusstackapi &BusStack, InterpreterCallback FCLCallback, TStrangRead Reader,
                        const QString &ComInterface, int32_t &InterfaceError, TTCPEventCallbackLight TCPEvents,
                        int32_t DataWidth, TFanAnswerCache *Cache, const TInterfaceParams &InterfaceSettings,
                        TInMemTables *Tables, TWriteKeyProvider *Keys = nullptr, QObject *parent = nullptr);
    ~TDynaFCLInterpreter() override;

    void ProcessFCLCommand(const QString &FCLCommand, int32_t DeviceTypeID);
    // The sender's reply handler.
    void BusstackCallback(const QString &FanAddress, const QString &Data, bool Error);
    // Data-crash detection of the connection (Modbus library only); false when
    // the library has no such switch or the connection is not this one's.
    bool SwitchDataCrashDetectionMode(bool State);
    // The reader has something new. When the last ask found nothing and the
    // interpreter only waits for its next poll, it asks again on the next
    // pass of the event loop instead of at the end of the poll interval. A
    // command in flight and the pause after an error answer are left alone.
    void Wake();

    TBusstackSender *Sender() const { return FSender.get(); }
    // True when the constructor opened the bus connection: the library's
    // connection of this address is this interpreter's own.
    bool ConnectionOpen() const { return FConnectionOpen; }
    // True while a command waits for the bus.
    bool Busy() const { return !FDependencyList.empty(); }

    // The bus address of a fan address as the protocol library wants it
    // (stack 1 "GG/AA", stack 2 "AA", hex); "" for other stacks.
    static QString BusAddress(const QString &FanAddress, int32_t StackID, QString *error = nullptr);

private:
    void NextCommand();
    void ScheduleNext();
    void SendError(int code);
    void Answer(const QString &line);
    void GetCommand(const TAttributeDetails &Details);
    void SetCommand(const TAttributeDetails &Details);
    void CollectDependencies(int32_t AttributID);
    // The details of an attribute; those of the command in work without a
    // look-up or a copy. The reference holds until the next call or the next
    // command.
    const TAttributeDetails &Details(int32_t AttributID) const;
    QString ReadText(int32_t AttributID, const QString &PreviousValue);
    void NextDependencyStep(const QString &PreviousValue);
    void FinishCommand(const QString &FanAddress, const QString &Data, bool Error);
    // Sends a write text, or answers its conversion error.
    void SendWrite(const TWriteResult &w);
    void Send(const QString &Text, bool Confidential = false);
    bool IsGet() const;
    QChar VariableName(int index) const { return QChar(char16_t(u'A' + index)); }
    TWriteRequest WriteRequest() const;

    // What a GET line that passed every check came to: the same line of the
    // same device type comes to the same while the tables stay as they are,
    // so a polled line is split, looked up and checked once.
    struct TCheckedLine
    {
        int32_t DeviceTypeID = -1;
        uint64_t Generation = 0;
        TFCLSplitter Splitter;
        TAttributeDetails Details;
        QString Bus;           // the fan's bus address
        bool ClearsAll = false; // the command clears the fan's whole cache
        QString ReadText;      // the request text once built, when it never changes
    };
    static constexpr qsizetype kMaxCheckedLines = 1024;
    // The entry of a GET line checked before, or nullptr.
    TCheckedLine *CheckedLine(const QString &FCLCommand, int32_t DeviceTypeID);
    void RememberLine(const QString &FCLCommand, int32_t DeviceTypeID, bool ClearsAll);

    InterpreterCallback FCLAnswerCallback;
    TFCLSplitter FCLSplitter;
    QHash<QString, TCheckedLine> FCheckedLines;
    TCheckedLine *FLine = nullptr; // the entry of the command in work, while it is being sent
    tbusstackapi FBusstackApi;
    TFormel FFormelHandler;
    QString FOriginalCommand;
    int32_t FOriginalDeviceID = -1;
    TAttributeDetails FCommandDetails; // of the command in work
    mutable TAttributeDetails FLookedUp; // the last other attribute's, for Details
    std::vector<int32_t> FDependencyList;
    int FDependencyIndex = 0;
    QString FDependencyFan;
    TStrangRead FBufferReader;
    int32_t FInterfaceID = 0;
    QString FInterfaceaddress;
    QTimer FCmdPipeEmptyTimer;
    QTimer FNextTimer; // single shot, 0 ms: the next command from the event loop
    TruvoBUSV3PIDHandler FV3PIDHandler;
    int32_t FDataWidth = 16;
    QStringList FV3MultibyteStack;
    QString FV3PFaktorStack;
    TFanAnswerCache *FAnswerCache = nullptr;
    TInMemTables *FTables = nullptr;
    TWriteKeyProvider *FKeys = nullptr;
    TTCPEventCallbackLight FTCPEvents;
    std::unique_ptr<TBusstackSender> FSender;
    TConversionContext FContext;
    bool FNextScheduled = false;
    // Depth of NextCommand and ProcessFCLCommand on the stack.
    int FWorking = 0;
    struct TWorking
    {
        int &depth;
        explicit TWorking(int &d) : depth(d) { ++depth; }
        ~TWorking() { --depth; }
    };
    bool FConnectionOpen = false;
    bool FPolling = false; // the last ask found nothing: the poll timer runs
};
