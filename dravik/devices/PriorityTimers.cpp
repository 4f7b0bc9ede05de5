#include "dravik/devices/PriorityTimers.h"

#include "dravik/devices/StrangListeGeraete.h"

#include <QTimer>

TPriorityObject::TPriorityObject(int32_t Priority, TStrangListeGeraete &Caller, int IntervalMs)
    : FPriority(Priority), FCaller(Caller), FTimer(new QTimer)
{
    FTimer->setInterval(IntervalMs);
    QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] { Tick(); });
}

TPriorityObject::~TPriorityObject()
{
    FTimer->stop();
    // The timer's signal may still be on the stack (the object ends from its
    // own tick): the timer goes once control is back in the event loop.
    QObject::disconnect(FTimer, nullptr, nullptr, nullptr);
    FTimer->deleteLater();
}

void TPriorityObject::Start()
{
    FTimer->start();
}

void TPriorityObject::Tick()
{
    // A library call of the work may run a nested event loop: no second run.
    if (FRunning || !FCaller.AsyncFunctionAllowed(FPriority))
        return;
    FRunning = true;
    FTimer->stop();
    Work();
    // Releases this object; nothing of it may be used afterwards.
    FCaller.RemoveTimer(this);
}

TTemporaryDisconnectTimer::TTemporaryDisconnectTimer(TStrangListeGeraete &Caller, int32_t InterfaceID,
                                                     TCloseTemporaryConnection Operation)
    : TPriorityObject(kPriority, Caller, 50), FInterfaceID(InterfaceID), FOperation(std::move(Operation))
{
}

void TTemporaryDisconnectTimer::Work()
{
    if (FOperation)
        FOperation(FInterfaceID);
}

TConfigureTimer::TConfigureTimer(TStrangListeGeraete &Caller, TReportStatus Callback, const tbusstackapi &Stack,
                                 uint16_t Devtype, const QString &Address, int32_t Baud, uint16_t Parity,
                                 uint16_t Databits, uint16_t Stoppbits)
    : TPriorityObject(kPriority, Caller, 50), FCallback(std::move(Callback)), FStack(Stack), FDevtype(Devtype),
      FAddress(Address), FBaud(Baud), FParity(Parity), FDatabits(Databits), FStoppbits(Stoppbits)
{
}

void TConfigureTimer::Work()
{
    // A library without the entry point cannot configure anything: reported
    // as without a protocol library.
    int32_t status = 316;
    if (FStack.pre_set_com_params) {
        TAddress address;
        StringToAddress(FAddress, address);
        status = FStack.pre_set_com_params(FDevtype, &address, uint32_t(FBaud), FParity, FDatabits, FStoppbits);
    }
    if (FCallback)
        FCallback(status);
}

TRenameTimer::TRenameTimer(TStrangListeGeraete &Caller, TReportStatus Callback, const tbusstackapi &Stack,
                           const QString &Address, const QString &Newname)
    : TPriorityObject(kPriority, Caller, 50), FCallback(std::move(Callback)), FStack(Stack), FAddress(Address),
      FNewname(Newname)
{
}

void TRenameTimer::Work()
{
    int32_t status = 316;
    if (FStack.pre_set_adapter_name) {
        TAddress address;
        TAddress name;
        StringToAddress(FAddress, address);
        StringToAddress(FNewname, name);
        status = FStack.pre_set_adapter_name(&address, &name);
    }
    if (FCallback)
        FCallback(status);
}

TTemporaryConnectTimer::TTemporaryConnectTimer(TStrangListeGeraete &Caller, TReportInterfaceCreateStatus Callback,
                                               int32_t IntfID, int32_t IntfType, int32_t Baudrate, int32_t StackID,
                                               uint16_t Stopbits, uint16_t Parity, uint16_t Timeout,
                                               const QString &Address, TCreateTemporaryConnection Operation)
    : TPriorityObject(kPriority, Caller, 500), SCallback(std::move(Callback)), FIntfID(IntfID), FIntfType(IntfType),
      FBaudrate(Baudrate), FStackID(StackID),
      // The protocol libraries take 0 for one stop bit.
      FStopbits(Stopbits == 1 ? 0 : Stopbits), FParity(Parity), FTimeout(Timeout), FAddress(Address),
      Operation(std::move(Operation))
{
}

void TTemporaryConnectTimer::Work()
{
    const int32_t status =
        Operation ? Operation(FIntfID, FIntfType, FBaudrate, FStackID, FStopbits, FParity, FTimeout, FAddress) : 316;
    if (SCallback)
        SCallback(FIntfID, status);
}
