// The interface presenter's part that serves the wizard's windows: showing
// the interfaces, the limit of ten entries per bus protocol stack, deleting
// an interface with the choice of a successor for its fans, and adding one
// with its temporary connection.

#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include "ventiq/core/ComApi.h"
#include "ventiq/core/InterfaceConfigurationAction.h"
#include "ventiq/core/TolvaData.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/MessageBoxes.h"

namespace {
constexpr int kMaxEntriesPerStack = 10;
IruvoMarlun *Api() { return TData::Data() ? TData::Data()->Com() : nullptr; }
} // namespace

// The stack data is made on first use and stays owned by FStackData. Callers get a plain pointer
// that they must not delete.
TUpDetectWizardStackData *TUpDetectWizardInterfacePresenter::Stacks()
{
    if (!FStackData)
        FStackData = std::make_unique<TUpDetectWizardStackData>();
    return FStackData.get();
}

// Clears the view and refills it, so a repeated call replaces the rows. Only sDeleted entries are
// left out; one with sDeletionPending still shows here, unlike in the overload below. The
// computer's id goes along as the parent id.
void TUpDetectWizardInterfacePresenter::ShowInterfaces(const TolvaDetectWizardInterfaces_Intf &target)
{
    CallView(target.ClearInterfaceList);
    for (int i = 0; i < FData->GetCount(); ++i) {
        const TInterfaceData d = FData->GetInterface(i);
        if (d.Status != sDeleted)
            CallView(target.AddInterfaceToList, d, d.InterfaceID, d.ComputerID);
    }
}

// Offers the interfaces of one stack. Computer rows pass whatever their stack, because interface
// rows name them as parents. Leaving out sDeletionPending keeps an interface that is waiting for
// its successor from being offered as one.
void TUpDetectWizardInterfacePresenter::ShowInterfaces(const TolvaDetectWizardInterfaces_Intf &target, int32_t stackID)
{
    CallView(target.ClearInterfaceList);
    for (int i = 0; i < FData->GetCount(); ++i) {
        const TInterfaceData d = FData->GetInterface(i);
        if (d.Status == sDeleted || d.Status == sDeletionPending)
            continue;
        if (d.EntryType == TInterfaceEntryType::TComputer || d.StackID == stackID)
            CallView(target.AddInterfaceToList, d, d.InterfaceID, d.ComputerID);
    }
}

// One stack with room is enough: counts of 10 and 9 answer true, 10 and 10 false. Without any
// stack the answer is false too.
bool TUpDetectWizardInterfacePresenter::IsAddingAllowed()
{
    TUpDetectWizardStackData *stacks = Stacks();
    for (int i = 0; i < stacks->GetStackCount(); ++i)
        if (GetCountForStack(stacks->GetStackEntry(i)->StackID()) < kMaxEntriesPerStack)
            return true;
    return false;
}

// The entry type is tested along with the id, so a computer row carrying the same number keeps its
// status.
void TUpDetectWizardInterfaceData::SetInterfaceStatus(int32_t interfaceID, TWizardStatus status)
{
    for (auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TInterface && e->InterfaceID() == interfaceID)
            e->SetStatus(status);
}

// Answers null when no interface row has the id. The list keeps ownership, so the pointer must not
// be used after its entry has been removed or replaced.
TUpDetectWizardInterfaceDataEntry *TUpDetectWizardInterfaceData::Entry(int32_t interfaceID)
{
    for (auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TInterface && e->InterfaceID() == interfaceID)
            return e.get();
    return nullptr;
}

// Answers 0 when the interface was not in use and is deleted, the successor's id when it was in
// use and one was chosen, and -1 when it stays.
int32_t TUpDetectWizardInterfacePresenter::DeleteInterface(int32_t interfaceID)
{
    // An unset IsInterfaceInUse answers false through CallView, so the interface then counts as
    // unused and goes without a question.
    if (!CallView(FView.IsInterfaceInUse, interfaceID)) {
        FData->DeleteInterface(interfaceID);
        ShowInterfaces();
        return 0;
    }
    // This copy is taken before the mark, so d.Status still holds the status to restore after a
    // cancelled choice.
    const TInterfaceData d = FData->GetInterfaceForID(interfaceID);
    if (FData->GetInterfaceCountForStack(d.StackID) < 2)
        return -1;
    FData->MarkInterfaceForDeletion(interfaceID);
    // CallView is not used here because its default of 0 would differ from -1 and pass as a chosen
    // successor, which would delete the interface.
    const int32_t chosen = FView.SelectNewParentInterfaceNode ? FView.SelectNewParentInterfaceNode(interfaceID, d.StackID) : -1;
    if (chosen != -1) {
        FData->DeleteInterface(interfaceID);
        ShowInterfaces();
        return chosen;
    }
    // Back to the status before the mark.
    FData->SetInterfaceStatus(interfaceID, d.Status);
    return -1;
}

int32_t TUpDetectWizardInterfacePresenter::AddNewInterface(std::unique_ptr<TUpDetectWizardInterfaceDataEntry> entry, std::function<void()> onDone)
{
    FChanged = true;
    const int32_t maxID = FData->GetMaxInterfaceID();
    // Ids start at 1: a highest id of 0 or below gives 1, a highest id of 7 gives 8.
    const int32_t id = maxID < 1 ? 1 : maxID + 1;
    entry->SetInterfaceID(id);
    entry->SetTemporaryAdded(true);
    entry->SetStatus(sNew);
    // The pointer must be taken before the move empties entry; the object itself lives on in the
    // data's list.
    TUpDetectWizardInterfaceDataEntry *e = entry.get();
    FData->AddInterface(std::move(entry));
    StartConnection(*e, false, std::move(onDone));
    return id;
}

// Remembers which interface is being edited, so that OnDiscoveryEnd can list its own address
// although it is already taken.
TInterfaceData TUpDetectWizardInterfacePresenter::InitConverterEdit(int32_t interfaceID)
{
    FEditInterfaceID = interfaceID;
    return FData->GetInterfaceForID(interfaceID);
}

// Replaces the entry with the same id and connects again. What the dialog's new entry cannot know,
// the TemporaryAdded flag and the sNew status, is carried over from a copy of the old entry read
// before the replacement.
void TUpDetectWizardInterfacePresenter::ChangeInterface(std::unique_ptr<TUpDetectWizardInterfaceDataEntry> entry, std::function<void()> onDone)
{
    FChanged = true;
    const TInterfaceData old = FData->GetInterfaceForID(entry->InterfaceID());
    entry->SetTemporaryAdded(old.TemporaryAdded);
    const int32_t id = entry->InterfaceID();
    FData->ChangeInterface(std::move(entry));
    // The entry now in the list (the data keeps the one given).
    TUpDetectWizardInterfaceDataEntry *e = FData->Entry(id);
    // An entry added in this run is still new for the save.
    if (e && old.Status == sNew)
        e->SetStatus(sNew);
    if (e)
        StartConnection(*e, true, std::move(onDone));
}

void TUpDetectWizardInterfacePresenter::StartConnection(TUpDetectWizardInterfaceDataEntry &entry, bool change, std::function<void()> onDone)
{
    TUpDetectWizardInterfaceDataEntry *e = &entry;

    // Communication parameters: the entry's own, else the stack's defaults.
    const int32_t stopbits = e->Stopbits() == 1 || e->Stopbits() == 2 ? e->Stopbits() : 1;
    // A baud rate counts as unset when its value is 0 or less, but parity goes by its id, because
    // a parity value of 0 may be a real choice or just the initial value.
    int32_t baudrate = e->Baudrate() > 0 ? e->Baudrate() : 0;
    int32_t parity = e->ParityID() >= 0 ? e->Parity() : 0;
    TUpDetectWizardStackData *stacks = Stacks();
    for (int i = 0; i < stacks->GetStackCount(); ++i) {
        const TUpDetectWizardStackEntry *s = stacks->GetStackEntry(i);
        if (s->StackID() != e->StackID())
            continue;
        // The test on the entry sits in the loop condition, so an entry with its own baud rate
        // skips the search. With Baudrate() at 0 and a default of 9600, 9600 is sent; with 19200
        // set, 19200 stays.
        for (int b = 0; b < s->GetBaudRateCount() && e->Baudrate() <= 0; ++b)
            if (s->GetBaudrate(b)->FIsDefault)
                baudrate = s->GetBaudrate(b)->FValue;
        for (int p = 0; p < s->GetParityCount() && e->ParityID() < 0; ++p)
            if (s->GetParity(p)->FIsDefault)
                parity = s->GetParity(p)->FValue;
    }
    // Pairing and device set-up come before the connection that relies on them. onDone is passed
    // without a move because the dialog code below may still need it.
    if (e->InterfaceType() == TBluetooth)
        BluetoothSetup(*e, change, onDone);
    Tf_InterfaceConfigurationAction *dlg = f_InterfaceConfigurationAction;
    // A dialog already held by f_InterfaceConfigurationAction is reused; onDone is handed over
    // only to one made here. The dialog deletes itself on closing, so nobody here keeps ownership.
    if (!dlg) {
        dlg = new Tf_InterfaceConfigurationAction(QApplication::activeWindow(), std::move(onDone), 35000, QString());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->DisplayIcon(1);
        dlg->show();
        dlg->raise();
    }
    dlg->AddAction(4, QCoreApplication::translate("UpDetectWizardInterface_pres", "Connecting to interface"));
    if (change) {
        // The stack id comes after the parity here but before the baud rate in
        // TemporaryInitConnection. These arguments are all plain integers, so a mix-up would still
        // compile.
        OleCheck(Api()->TemporaryChangeConnection(e->ComputerID(), e->InterfaceID(), TUpDetectWizardInterfaceData::TypeToApi(e->InterfaceType()),
                                                  e->InterfaceAddress(), baudrate, stopbits, parity, e->StackID(), e->Timeout()),
                 "TemporaryChangeConnection");
        return;
    }
    int32_t tempID = 0;
    OleCheck(Api()->TemporaryInitConnection(e->ComputerID(), TUpDetectWizardInterfaceData::TypeToApi(e->InterfaceType()), e->InterfaceAddress(),
                                            e->StackID(), baudrate, stopbits, parity, e->Timeout(), tempID),
             "TemporaryInitConnection");
}

// The timer and the end callback are set before the discovery starts, so an end reported at once
// already finds its handler. Results arrive later through OnDiscoveryEnd, a time-out through
// OnDetectTimer.
void TUpDetectWizardInterfacePresenter::StartAutodetect(int32_t interfaceType, int32_t computerID)
{
    FCurrentComputerID = computerID;
    CallView(FDetectView.ClearInterfaceList);
    // The timer is made and connected once, so each time-out gives one call; starting it again
    // while it runs restarts the wait.
    if (!FDetectTimer) {
        FDetectTimer = std::make_shared<QTimer>();
        FDetectTimer->setSingleShot(true);
        QObject::connect(FDetectTimer.get(), &QTimer::timeout, [this] { OnDetectTimer(); });
    }
    // A positive FDetectTimeoutMs wins; otherwise type 5 gets 45 seconds and the other types 3.
    FDetectTimer->start(FDetectTimeoutMs > 0 ? FDetectTimeoutMs : (interfaceType == 5 ? 45000 : 3000));
    TData *d = TData::Data();
    d->FOnDiscoveryEnd = [this] { OnDiscoveryEnd(); };
    OleCheck(Api()->StartDeviceDiscovery(interfaceType), "StartDeviceDiscovery");
}

// Only tells the view. The end callback stays set, so a discovery that ends late can still deliver
// its devices until StopAutodetect is called.
void TUpDetectWizardInterfacePresenter::OnDetectTimer()
{
    if (FDetectTimer)
        FDetectTimer->stop();
    CallView(FDetectView.InterfaceSearchTimedOut);
}

// Stops listening by ending the timer and dropping the callback; it sends no request to end the
// discovery itself.
void TUpDetectWizardInterfacePresenter::StopAutodetect()
{
    if (FDetectTimer)
        FDetectTimer->stop();
    if (TData *d = TData::Data())
        d->FOnDiscoveryEnd = nullptr;
}

void TUpDetectWizardInterfacePresenter::OnDiscoveryEnd()
{
    // Ends the timer first, so that no time-out is reported after the results.
    StopAutodetect();
    try {
        DeviceDiscoveryEntry e;
        OleCheck(Api()->GetFoundDeviceFirst(e), "GetFoundDeviceFirst");
        // A device type of 0 marks the end of the list. The record is made anew before each
        // further call, so no field of the last device carries over.
        while (e.devicetype != 0) {
            const QString address = e.address.trimmed();
            // A negative FEditInterfaceID means that no interface is being edited. Otherwise the
            // edited interface's own address is listed without asking IsInterfaceAvailable.
            const bool own = FEditInterfaceID >= 0 && FData->GetInterfaceForID(FEditInterfaceID).InterfaceAdr == address;
            if (e.computerid == FCurrentComputerID && (own || FData->IsInterfaceAvailable(FCurrentComputerID, address)))
                CallView(FDetectView.AddInterfaceToList, int32_t(e.devicetype), address, e.name.trimmed(), e.Paired > 0);
            e = DeviceDiscoveryEntry();
            OleCheck(Api()->GetFoundDeviceNext(e), "GetFoundDeviceNext");
        }
    } catch (const std::exception &ex) {
        // A failure is only logged: rows added before it stay, and the view is still told that the
        // search finished.
        Log()->SendException(QStringLiteral("UpDetectWizardInterface_pres"), QStringLiteral("OnDiscoveryEnd"), ex);
    }
    CallView(FDetectView.InterfaceSearchFinished);
}

// Runs pairing, communication parameters and renaming in this order, announcing each step in the
// dialog before its call.
void TUpDetectWizardInterfacePresenter::BluetoothSetup(TUpDetectWizardInterfaceDataEntry &e, bool change, const std::function<void()> &onDone)
{
    const int timeout = FBluetoothTimeoutMs > 0 ? FBluetoothTimeoutMs : 60000;
    Tf_InterfaceConfigurationAction *dlg = f_InterfaceConfigurationAction;
    if (!dlg) {
        dlg = new Tf_InterfaceConfigurationAction(QApplication::activeWindow(), onDone, timeout, QString());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->DisplayIcon(0);
        dlg->show();
        dlg->raise();
    }
    auto tr = [](const char *text) { return QCoreApplication::translate("UpDetectWizardInterface_pres", text); };
    dlg->AddAction(1, tr("Bluetooth pairing"));
    OleCheck(Api()->CreateBluetoothPairing(e.ComputerID(), e.InterfaceAddress()), "CreateBluetoothPairing");

    dlg->AddAction(2, tr("Configure communication parameters"));
    // Only stacks 1 and 2 are configured. For another one the user sees the error, and the
    // renaming below still follows.
    if (e.StackID() != 1 && e.StackID() != 2) {
        MessageBoxes::Error(tr("Unknown bus protocol stack!"));
    } else {
        // Here an id of -1 means unset for both values, and the stack's default then replaces the
        // 0.
        int32_t baudrate = e.BaudrateID() == -1 ? 0 : e.Baudrate();
        int32_t parity = e.ParityID() == -1 ? 0 : e.Parity();
        TUpDetectWizardStackData *stacks = Stacks();
        for (int i = 0; i < stacks->GetStackCount(); ++i) {
            const TUpDetectWizardStackEntry *s = stacks->GetStackEntry(i);
            if (s->StackID() != e.StackID())
                continue;
            for (int b = 0; b < s->GetBaudRateCount() && e.BaudrateID() == -1; ++b)
                if (s->GetBaudrate(b)->FIsDefault)
                    baudrate = s->GetBaudrate(b)->FValue;
            for (int p = 0; p < s->GetParityCount() && e.ParityID() == -1; ++p)
                if (s->GetParity(p)->FIsDefault)
                    parity = s->GetParity(p)->FValue;
        }
        // Unset stop bits (-1) are sent as 0 here, whereas StartConnection turns them into 1.
        const int32_t stopbits = e.Stopbits() == -1 ? 0 : e.Stopbits();
        OleCheck(Api()->ConfigureDevice(e.ComputerID(), 5, e.InterfaceAddress(), baudrate, 8, stopbits, parity), "ConfigureDevice");
    }

    dlg->AddAction(3, tr("Bluetooth Adapter renaming"));
    OleCheck(Api()->RenameBluetoothAdapter(e.ComputerID(), e.InterfaceAddress(), e.BluetoothName()), "RenameBluetoothAdapter");
    if (change)
        dlg->SetCancelInterval(timeout);
}
