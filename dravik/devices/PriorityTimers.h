#pragma once
// The device set-up work of the strand list that must not overlap in a bad
// order: each request becomes a pending object with a one-shot timer in the
// registry of the device set-up. On every tick the object asks the registry
// whether an object of a more urgent kind (a lower priority number) is
// pending; if not it does its work once, reports, and leaves the registry.
//
//   1 close a strand's connection     50 ms
//   2 configure a converter           50 ms
//   3 rename a Bluetooth adapter      50 ms
//   4 open a temporary connection    500 ms

#include "dravik/fcl/BusstackApi.h"

#include <QString>

#include <cstdint>
#include <functional>

class QTimer;
class TStrangListeGeraete;

using TReportStatus = std::function<void(int32_t Status)>;
using TReportInterfaceCreateStatus = std::function<void(int32_t InterfaceID, int32_t Status)>;
using TCreateTemporaryConnection =
    std::function<int32_t(int32_t InterfaceID, int32_t InterfaceType, int32_t Baudrate, int32_t StackID,
                          uint16_t Stopbits, uint16_t Parity, uint16_t Timeout, const QString &Address)>;
using TCloseTemporaryConnection = std::function<void(int32_t InterfaceID)>;

class TPriorityObject
{
public:
    virtual ~TPriorityObject();
    TPriorityObject(const TPriorityObject &) = delete;
    TPriorityObject &operator=(const TPriorityObject &) = delete;

    int32_t Priority() const { return FPriority; }
    // True from the start of its work until it has returned.
    bool Running() const { return FRunning; }
    // Starts the timer; called by the registry when the object joins it.
    void Start();

protected:
    TPriorityObject(int32_t Priority, TStrangListeGeraete &Caller, int IntervalMs);
    // The object's work, run once; it reports through its callback.
    virtual void Work() = 0;

    int32_t FPriority;
    TStrangListeGeraete &FCaller;

private:
    void Tick();

    // Deleted later, so that the object may end inside its own timer's signal.
    QTimer *FTimer;
    bool FRunning = false;
};

class TTemporaryDisconnectTimer : public TPriorityObject
{
public:
    static constexpr int32_t kPriority = 1;
    TTemporaryDisconnectTimer(TStrangListeGeraete &Caller, int32_t InterfaceID, TCloseTemporaryConnection Operation);

protected:
    void Work() override;

private:
    int32_t FInterfaceID;
    TCloseTemporaryConnection FOperation;
};

class TConfigureTimer : public TPriorityObject
{
public:
    static constexpr int32_t kPriority = 2;
    TConfigureTimer(TStrangListeGeraete &Caller, TReportStatus Callback, const tbusstackapi &Stack, uint16_t Devtype,
                    const QString &Address, int32_t Baud, uint16_t Parity, uint16_t Databits, uint16_t Stoppbits);

protected:
    void Work() override;

private:
    TReportStatus FCallback;
    tbusstackapi FStack;
    uint16_t FDevtype;
    QString FAddress;
    int32_t FBaud;
    uint16_t FParity;
    uint16_t FDatabits;
    uint16_t FStoppbits;
};

class TRenameTimer : public TPriorityObject
{
public:
    static constexpr int32_t kPriority = 3;
    TRenameTimer(TStrangListeGeraete &Caller, TReportStatus Callback, const tbusstackapi &Stack, const QString &Address,
                 const QString &Newname);

protected:
    void Work() override;

private:
    TReportStatus FCallback;
    tbusstackapi FStack;
    QString FAddress;
    QString FNewname;
};

class TTemporaryConnectTimer : public TPriorityObject
{
public:
    static constexpr int32_t kPriority = 4;
    TTemporaryConnectTimer(TStrangListeGeraete &Caller, TReportInterfaceCreateStatus Callback, int32_t IntfID,
                           int32_t IntfType, int32_t Baudrate, int32_t StackID, uint16_t Stopbits, uint16_t Parity,
                           uint16_t Timeout, const QString &Address, TCreateTemporaryConnection Operation);

protected:
    void Work() override;

private:
    TReportInterfaceCreateStatus SCallback;
    int32_t FIntfID;
    int32_t FIntfType;
    int32_t FBaudrate;
    int32_t FStackID;
    uint16_t FStopbits;
    uint16_t FParity;
    uint16_t FTimeout;
    QString FAddress;
    TCreateTemporaryConnection Operation;
};
