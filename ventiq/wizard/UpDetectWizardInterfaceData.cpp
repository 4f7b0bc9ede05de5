/*
 * Reads the computers, interfaces and stacks from the API into memory, lets the wizard edit that
 * copy, and writes the edits back when asked. An edit changes the entry's status and leaves the
 * stored interface alone until SaveNewAndChanged or SaveDeleted turns the status into API calls.
 * Computers and interfaces share one list, so most lookups test the entry type before they compare
 * ids. Stack data is read once at construction and then just looked up.
 */
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/types/MarlunRecords.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/TolvaData.h"

// The object passed in wins over the data module's. The result is null when neither exists, and
// the callers use it without a test, so one of the two must be there first.
static IruvoMarlun *ApiOf(IruvoMarlun *com) { return com ? com : (TData::Data() ? TData::Data()->Com() : nullptr); }

TUpDetectWizardInterfaceData::TUpDetectWizardInterfaceData(IruvoMarlun *com)
    : FCom(ApiOf(com))
{
    LoadInterfaces();
}

TInterfaceType TUpDetectWizardInterfaceData::TypeFromApi(int32_t apiType)
{
    switch (apiType) {
    case 1:
        return TRS232;
    case 3:
        return TUSB;
    case 4:
        return TTCP;
    case 5:
        return TBluetooth;
    default:
        // An unknown type is logged and then treated as serial, so loading goes on. A type 7
        // becomes TRS232, and TypeToApi turns that into 1, not back into 7.
        Log()->Send(TLogging::LevelError, QStringLiteral("UpDetectWizardInterface_data"), QStringLiteral("Unbekannter Schnittstellentyp: ") + QString::number(apiType));
        return TRS232;
    }
}

int32_t TUpDetectWizardInterfaceData::TypeToApi(TInterfaceType type)
{
    switch (type) {
    case TUSB:
        return 3;
    case TTCP:
        return 4;
    case TBluetooth:
        return 5;
    default:
        return 1;
    }
}

QString TUpDetectWizardInterfaceData::StackName(int32_t stackID) const
{
    StackEntry s;
    OleCheck(FCom->GetStackFromID(stackID, s), "GetStackFromID");
    return s.stackname;
}

// Builds the list in display order: a computer, then its interfaces, then the next computer. With
// computers 1 and 2 and interfaces A on 1, B on 2 and C on 1, the result is 1, A, C, 2, B. The API
// counts its entries from 1, hence the loop bounds.
void TUpDetectWizardInterfaceData::LoadInterfaces()
{
    FInterfaces.clear();
    int32_t computers = 0, interfaces = 0;
    OleCheck(FCom->GetComputerCount(computers), "GetComputerCount");
    OleCheck(FCom->GetInterfaceCount(interfaces), "GetInterfaceCount");
    std::vector<std::unique_ptr<TUpDetectWizardInterfaceDataEntry>> loaded;
    for (int32_t i = 1; i <= interfaces; ++i) {
        InterfaceEntry e;
        OleCheck(FCom->GetInterface(i, e), "GetInterface");
        // A negative stack id means no stack is assigned; the name stays empty and the API is not
        // asked for it.
        const QString stack = e.stackID >= 0 ? StackName(e.stackID) : QString();
        loaded.push_back(std::make_unique<TUpDetectWizardInterfaceDataEntry>(TInterfaceEntryType::TInterface, e.interfaceID, e.computerid, TypeFromApi(e.interfacetype),
                                                                             e.interfaceadress, e.interfacename, e.stackID, stack,
                                                                             e.baudrateID, e.parityID, e.stopbits, e.timeout));
    }
    for (int32_t i = 1; i <= computers; ++i) {
        ComputerEntry c;
        OleCheck(FCom->GetComputer(i, c), "GetComputer");
        // A computer row carries -1 as interface, stack, baud-rate and parity id, and TRS232 is
        // just a filler there. Code that looks for an interface must therefore check EntryType
        // first.
        FInterfaces.push_back(std::make_unique<TUpDetectWizardInterfaceDataEntry>(TInterfaceEntryType::TComputer, -1, c.computerid, TRS232, c.computerIP, QString(),
                                                                                  -1, QString(), -1, -1, -1, 0));
        // Moving an entry out leaves a null pointer behind in loaded, so the null test is needed
        // from the second computer on. Interfaces whose computer id matches no computer are not
        // taken into the list.
        for (auto &e : loaded)
            if (e && e->ComputerID() == c.computerid)
                FInterfaces.push_back(std::move(e));
    }
}

// Takes ownership and appends at the end of the list, not behind the entry's computer. The caller
// must have set the interface id already, since none is assigned here; the API's id arrives with
// SaveNewAndChanged.
void TUpDetectWizardInterfaceData::AddInterface(std::unique_ptr<TUpDetectWizardInterfaceDataEntry> entry)
{
    entry->SetStackName(StackName(entry->StackID()));
    entry->SetStatus(sNew);
    entry->SetTimeout(entry->Timeout());
    FInterfaces.push_back(std::move(entry));
}

// Replaces the whole entry at its place in the list, so its index stays the same. The old object
// is destroyed, and raw pointers to it become invalid. When no interface has the id, the passed
// entry is dropped and the list is unchanged.
void TUpDetectWizardInterfaceData::ChangeInterface(std::unique_ptr<TUpDetectWizardInterfaceDataEntry> entry)
{
    for (auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TInterface && e->InterfaceID() == entry->InterfaceID()) {
            entry->SetStatus(sChanged);
            entry->SetStackName(StackName(entry->StackID()));
            entry->SetTimeout(entry->Timeout());
            e = std::move(entry);
            return;
        }
}

// Marks the entry and keeps it in the list, because SaveDeleted still needs its id for the API
// call. An unknown id changes nothing.
void TUpDetectWizardInterfaceData::DeleteInterface(int32_t interfaceID)
{
    for (auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TInterface && e->InterfaceID() == interfaceID) {
            e->SetStatus(sDeleted);
            return;
        }
}

// The pending status differs from sDeleted in the counts: GetInterfaceCount still includes such an
// interface, GetInterfaceCountForStack does not. SaveDeleted handles both alike.
void TUpDetectWizardInterfaceData::MarkInterfaceForDeletion(int32_t interfaceID)
{
    for (auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TInterface && e->InterfaceID() == interfaceID)
            e->SetStatus(sDeletionPending);
}

// Counts entries in any status, deleted ones included; GetInterfaceCountForStack is the count that
// leaves those out.
int TUpDetectWizardInterfaceData::GetCountForStack(int32_t stackID) const
{
    int n = 0;
    for (const auto &e : FInterfaces)
        n += e->StackID() == stackID ? 1 : 0;
    return n;
}

int TUpDetectWizardInterfaceData::GetInterfaceCount() const
{
    int n = 0;
    for (const auto &e : FInterfaces)
        n += e->EntryType() == TInterfaceEntryType::TInterface && e->Status() != sDeleted ? 1 : 0;
    return n;
}

int TUpDetectWizardInterfaceData::GetInterfaceCountForStack(int32_t stackID) const
{
    int n = 0;
    for (const auto &e : FInterfaces)
        n += e->EntryType() == TInterfaceEntryType::TInterface && e->StackID() == stackID && e->Status() != sDeleted && e->Status() != sDeletionPending ? 1 : 0;
    return n;
}

// Copies the entry into a plain record, so later edits in the list do not reach a caller that
// holds one. Null gives a default record, which is how GetInterface and GetInterfaceForID report a
// bad index or an unknown id.
TInterfaceData TUpDetectWizardInterfaceData::Record(const TUpDetectWizardInterfaceDataEntry *e)
{
    TInterfaceData d;
    if (!e)
        return d;
    d.EntryType = e->EntryType();
    d.InterfaceID = e->InterfaceID();
    d.ComputerID = e->ComputerID();
    d.InterfaceType = e->InterfaceType();
    d.InterfaceAdr = e->InterfaceAddress();
    d.BluetoothMAC = e->BluetoothName();
    d.StackID = e->StackID();
    d.StackName = e->StackName();
    d.Status = e->Status();
    d.TemporaryAdded = e->TemporaryAdded();
    d.BaudrateID = e->BaudrateID();
    d.ParityID = e->ParityID();
    d.StopBits = e->Stopbits();
    d.Timeout = e->Timeout();
    d.IsVFan = e->IsVFan();
    return d;
}

// The index runs over the mixed list, so it can hit a computer row; GetCount is its upper bound,
// not GetInterfaceCount.
TInterfaceData TUpDetectWizardInterfaceData::GetInterface(int index) const
{
    return Record(index >= 0 && index < GetCount() ? FInterfaces[size_t(index)].get() : nullptr);
}

TInterfaceData TUpDetectWizardInterfaceData::GetInterfaceForID(int32_t interfaceID) const
{
    for (const auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TInterface && e->InterfaceID() == interfaceID)
            return Record(e.get());
    return Record(nullptr);
}

// An address is taken when a live interface of the same computer uses exactly the same text.
// Deleted and deletion-pending entries release theirs, and the same port name on another computer
// does not count: COM3 on computer 1 leaves COM3 on computer 2 available.
bool TUpDetectWizardInterfaceData::IsInterfaceAvailable(int32_t computerID, const QString &address) const
{
    for (const auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TInterface && e->ComputerID() == computerID && e->InterfaceAddress() == address &&
            (e->Status() == sNone || e->Status() == sNew || e->Status() == sChanged))
            return false;
    return true;
}

int32_t TUpDetectWizardInterfaceData::GetMaxComputerID() const
{
    int32_t m = -1;
    for (const auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TComputer)
            m = std::max(m, e->ComputerID());
    return m;
}

// Deleted entries still count here, so an id derived from the maximum cannot collide with one that
// waits for SaveDeleted. The result is -1 without interfaces, which makes 0 the next higher id.
int32_t TUpDetectWizardInterfaceData::GetMaxInterfaceID() const
{
    int32_t m = -1;
    for (const auto &e : FInterfaces)
        if (e->EntryType() == TInterfaceEntryType::TInterface)
            m = std::max(m, e->InterfaceID());
    return m;
}

// Works through the list in order and stops at the first negative API result; entries behind it
// are not attempted. Computer rows and entries in other statuses are skipped.
TSaveResult TUpDetectWizardInterfaceData::SaveNewAndChanged(const TUpdateGroupIDs &updateIDs)
{
    for (const auto &e : FInterfaces) {
        if (e->EntryType() != TInterfaceEntryType::TInterface)
            continue;
        int32_t r = 0;
        if (e->Status() == sNew) {
            OleCheck(FCom->InsertInterface(e->ComputerID(), e->InterfaceAddress(), e->StackID(), TypeToApi(e->InterfaceType()), e->BluetoothName(),
                                           e->BaudrateID(), e->ParityID(), StopbitsToApi(e->Stopbits()), e->Timeout(), r),
                     "InsertInterface");
            if (r >= 0) {
                // The callback must run before SetInterfaceID, while the entry still has its
                // provisional id. If 8 was stored as 21, it receives (8, 21) and can move
                // references over.
                if (updateIDs)
                    updateIDs(e->InterfaceID(), r);
                e->SetInterfaceID(r);
            }
        } else if (e->Status() == sChanged) {
            OleCheck(FCom->UpdateInterface(e->InterfaceID(), e->ComputerID(), e->InterfaceAddress(), e->StackID(), TypeToApi(e->InterfaceType()),
                                           e->BluetoothName(), e->BaudrateID(), e->ParityID(), StopbitsToApi(e->Stopbits()), e->Timeout(), r),
                     "UpdateInterface");
        } else {
            continue;
        }
        if (r < 0)
            return SaveResultOf(r);
    }
    return rOK;
}

// Sends a delete for both deletion statuses and stops at the first negative result, leaving later
// entries untried.
TSaveResult TUpDetectWizardInterfaceData::SaveDeleted()
{
    for (const auto &e : FInterfaces) {
        if (e->EntryType() != TInterfaceEntryType::TInterface || (e->Status() != sDeleted && e->Status() != sDeletionPending))
            continue;
        int32_t r = 0;
        OleCheck(FCom->DeleteInterface(e->InterfaceID(), r), "DeleteInterface");
        if (r < 0)
            return SaveResultOf(r);
    }
    return rOK;
}

// Reads all baud rates and parities of one stack. Support for two stop bits is decided by the
// stack's name alone, compared without regard to case.
TUpDetectWizardStackEntry::TUpDetectWizardStackEntry(IruvoMarlun *com, int32_t stackID, const QString &name)
    : FStackID(stackID)
    , FName(name)
    , FStopbits2Supported(name.toUpper() == QLatin1String("MODBUS"))
{
    BaudrateEntry b;
    OleCheck(com->GetBaudrateFirst(stackID, b), "GetBaudrateFirst");
    // An id that is not above 0 ends the enumeration. The record is reset before the next call so
    // no field of the previous row carries over; the position must therefore be kept by the API
    // object, so finish one enumeration before starting another on it.
    while (b.baudrateID > 0) {
        FBaudrates.push_back({stackID, b.baudrateID, b.baudrate, b.Default == 1, b.ethernetID});
        b = BaudrateEntry();
        OleCheck(com->GetBaudrateNext(b), "GetBaudrateNext");
    }
    ParityEntry p;
    OleCheck(com->GetParityFirst(stackID, p), "GetParityFirst");
    while (p.parityID > 0) {
        FParity.push_back({stackID, p.parityID, p.parity, p.Default == 1, p.ethernetID});
        p = ParityEntry();
        OleCheck(com->GetParityNext(p), "GetParityNext");
    }
}

// The pointer leads into this entry's own vector and stays valid as long as the stack entry lives;
// an index out of range gives null.
const TUpDetectWizardStackEntryValue *TUpDetectWizardStackEntry::GetBaudrate(int index) const
{
    return index >= 0 && index < GetBaudRateCount() ? &FBaudrates[size_t(index)] : nullptr;
}

const TUpDetectWizardStackEntryValue *TUpDetectWizardStackEntry::GetParity(int index) const
{
    return index >= 0 && index < GetParityCount() ? &FParity[size_t(index)] : nullptr;
}

TUpDetectWizardStackData::TUpDetectWizardStackData(IruvoMarlun *com)
{
    // Resolved once here because the stack entries use the pointer they are given without a
    // fallback of their own.
    com = ApiOf(com);
    int32_t n = 0;
    OleCheck(com->GetStackCount(n), "GetStackCount");
    for (int32_t i = 1; i <= n; ++i) {
        StackEntry s;
        OleCheck(com->GetStack(i, s), "GetStack");
        FStackList.push_back(std::make_unique<TUpDetectWizardStackEntry>(com, s.stackID, s.stackname));
    }
}

const TUpDetectWizardStackEntry *TUpDetectWizardStackData::GetStackEntry(int index) const
{
    return index >= 0 && index < GetStackCount() ? FStackList[size_t(index)].get() : nullptr;
}

// Compares just the id, across all stacks, and takes the first match. This relies on baud-rate ids
// being unique over the stacks. An unknown id gives -1.
int32_t TUpDetectWizardStackData::GetTelnetConfigValueForBaudrate(int32_t baudrateID) const
{
    for (const auto &s : FStackList)
        for (const auto &v : s->FBaudrates)
            if (v.FBaudrateParityID == baudrateID)
                return v.FEthernetID;
    return -1;
}

int32_t TUpDetectWizardStackData::GetTelnetConfigValueForParity(int32_t parityID) const
{
    for (const auto &s : FStackList)
        for (const auto &v : s->FParity)
            if (v.FBaudrateParityID == parityID)
                return v.FEthernetID;
    return -1;
}

// Keeps its own copy of the view's callbacks and loads the computers and interfaces right here, so
// construction already talks to the API. FStackData is still null afterwards.
TUpDetectWizardInterfacePresenter::TUpDetectWizardInterfacePresenter(const TolvaDetectWizardInterfaces_Intf &view, IruvoMarlun *com)
    : FView(view)
    , FData(std::make_unique<TUpDetectWizardInterfaceData>(com))
{
}
