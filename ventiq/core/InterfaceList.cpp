#include "ventiq/core/InterfaceList.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"

#include <QCoreApplication>

namespace {
const QString kSource = QStringLiteral("UpComputer");

// An entry as read has nothing to save: computers are read with a blank
// kind, interfaces with the character 0.
bool unchanged(QChar kind) { return kind == QLatin1Char(' ') || kind == QChar(0); }
}

QString TECInterface::StackName() const
{
    switch (FStackID) {
    case 1: return QStringLiteral("ruvoBUS V3");
    case 2: return QStringLiteral("MODBUS");
    default: return QCoreApplication::translate("InterfaceList", "invalid/unknown value!");
    }
}

TECInterfaceList::TECInterfaceList(int size)
{
    // A negative size is raised to 0 first, since cast to size_t it would become a huge number.
    // The new slots hold null.
    FInterfaceList.resize(size_t(std::max(size, 0)));
}

void TECInterfaceList::AddOrReplace(int32_t id, const QString &address, int32_t rid, int32_t stackID, int32_t interfaceType,
                                    const QString &name)
{
    if (id <= 0)
        return;
    // Id n lives in slot n - 1. Entering id 5 into a list of one slot grows it to five, and the
    // slots skipped stay null until they are filled.
    if (size_t(id) > FInterfaceList.size())
        FInterfaceList.resize(size_t(id));
    // Replacing destroys the former object of this id, so a pointer obtained earlier from Read
    // dangles afterwards.
    FInterfaceList[size_t(id - 1)] = std::make_unique<TECInterface>(id, address, rid, stackID, interfaceType, name);
}

const TECInterface *TECInterfaceList::Read(int32_t id) const
{
    if (id < 1 || size_t(id) > FInterfaceList.size())
        return nullptr;
    // Also null for an id within the range whose slot was never filled. The list keeps ownership
    // of the object.
    return FInterfaceList[size_t(id - 1)].get();
}

int32_t TECInterfaceList::GetID(const QString &address) const
{
    for (const auto &i : FInterfaceList)
        if (i && i->Address() == address)
            return i->ID();
    return -1;
}

// ---------------------------------------------------------------- TComputer

TComputer::TComputer(IruvoMarlun *com)
    : FCom(com)
{
    int32_t n = 0;
    OleCheck(FCom->GetStackCount(n), "GetStackCount");
    // The API object numbers its entries from 1 to the count, unlike the zero-based lists here.
    for (int32_t i = 1; i <= n; ++i) {
        StackEntry e;
        OleCheck(FCom->GetStack(i, e), "GetStack");
        Stack.append({e.stackname, e.stackID});
    }
}

void TComputer::ReadComputer()
{
    Computer.clear();
    int32_t count = 0;
    try {
        OleCheck(FCom->GetComputerCount(count), "GetComputerCount");
    } catch (const std::exception &) {
        // A failing count is taken as an empty configuration; the exception goes no further.
        count = 0;
    }
    for (int32_t i = 1; i <= count; ++i) {
        ComputerEntry e;
        try {
            OleCheck(FCom->GetComputer(i, e), "GetComputer");
        } catch (const std::exception &x) {
            Log()->SendException(kSource, QStringLiteral("Fehler bei Ermittlung vorhandener Computer"), x);
            // The record may be partly filled when the call fails, so it is reset. The entry is
            // still appended with default values, which keeps list position i - 1 in step with API
            // index i.
            e = ComputerEntry();
        }
        // The maximum carries over from one reading to the next and never falls, so an id given
        // out by AddComputer is above the ids read so far.
        FMaxCompID = std::max(FMaxCompID, e.computerid);
        auto c = std::make_unique<TComputerDat>();
        c->ID = e.computerid;
        c->RechnerIp = e.computerIP;
        c->FanIp = e.faninterfaceIP;
        Computer.push_back(std::move(c));
    }
}

void TComputer::ReadInterface()
{
    // AInterface points into CInterface without owning anything, so it is emptied before the
    // objects go. InitInterface has to be called again after a reading to refill it.
    AInterface.clear();
    CInterface.clear();
    int32_t count = 0;
    try {
        OleCheck(FCom->GetInterfaceCount(count), "GetInterfaceCount");
    } catch (const std::exception &) {
        count = 0;
    }
    for (int32_t i = 1; i <= count; ++i) {
        InterfaceEntry e;
        try {
            OleCheck(FCom->GetInterface(i, e), "GetInterface");
        } catch (const std::exception &x) {
            Log()->SendException(kSource, QStringLiteral("Fehler bei Ermittlung vorhandener Schnittstellen"), x);
            e = InterfaceEntry();
        }
        FMaxInterfaceID = std::max(FMaxInterfaceID, e.interfaceID);
        auto t = std::make_unique<TInterface>();
        t->CompID = e.computerid;
        t->ID = e.interfaceID;
        // Packs both ids into one number: interface 5 on computer 2 gives 5 + 2 * 65536 = 131077.
        // The pairs stay distinct while interface ids are below 65536.
        t->Ident = e.interfaceID + e.computerid * 65536;
        t->intfAdr = e.interfaceadress;
        t->Stack = e.stackID;
        t->inttype = e.interfacetype;
        t->intfName = e.interfacename;
        CInterface.push_back(std::move(t));
    }
}

// Selects the interfaces of one computer into AInterface. The index is the position in Computer,
// not an id; one out of range leaves the selection empty. Interfaces added later appear only after
// another call, and those marked D are included.
void TComputer::InitInterface(int idx)
{
    AInterface.clear();
    if (idx < 0 || idx >= ComputerCount())
        return;
    const int32_t id = Computer[size_t(idx)]->ID;
    for (const auto &i : CInterface)
        if (i->CompID == id)
            AInterface << i.get();
}

QString TComputer::GetStackName(int32_t stackID) const
{
    for (const auto &s : Stack)
        if (s.second == stackID)
            return s.first;
    return QString();
}

int TComputer::GetStackInterfaceCount(int32_t stackID) const
{
    int n = 0;
    // Interfaces marked D stay in CInterface until they are saved, so they have to be left out of
    // the count here.
    for (const auto &i : CInterface)
        if (i->Stack == stackID && i->eintragtyp != QLatin1Char('D'))
            ++n;
    return n;
}

bool TComputer::IsDuplicateComputer(const QString &ipadresse) const
{
    // DeleteComputer clears the address of its entry, so the address of a deleted computer is free
    // for a new one before saving.
    for (const auto &c : Computer)
        if (c->RechnerIp == ipadresse)
            return true;
    return false;
}

int32_t TComputer::IsDuplicateInterface(int32_t ownID, int32_t computerID, const QString &address) const
{
    // The entry being edited is excluded by ownID, otherwise it would clash with itself. The same
    // address on another computer is no duplicate.
    for (const auto &i : CInterface)
        if (i->CompID == computerID && i->intfAdr == address && i->ID != ownID && i->eintragtyp != QLatin1Char('D'))
            return i->ID;
    return -1;
}

bool TComputer::AddComputer(const QString &ipAddress)
{
    if (IsDuplicateComputer(ipAddress))
        return false;
    auto c = std::make_unique<TComputerDat>();
    // A provisional id: with 7 as the highest, the new computer gets 8. InsertComputer is not
    // given it, and the reading after a save brings the ids the API object reports.
    c->ID = ++FMaxCompID;
    c->RechnerIp = ipAddress;
    c->eintragtyp = QLatin1Char('I');
    Computer.push_back(std::move(c));
    FUnsavedChanges = true;
    return true;
}

int TComputer::AddInterface(int32_t compID, int32_t stackID, int32_t intftype, const QString &address, const QString &name)
{
    auto t = std::make_unique<TInterface>();
    t->ID = ++FMaxInterfaceID;
    t->CompID = compID;
    t->Stack = stackID;
    t->inttype = intftype;
    t->intfAdr = address;
    t->intfName = name;
    t->eintragtyp = QLatin1Char('I');
    CInterface.push_back(std::move(t));
    FUnsavedChanges = true;
    // The position in CInterface, not the new id. Duplicate addresses are not checked here;
    // IsDuplicateInterface does that for the caller.
    return int(CInterface.size()) - 1;
}

bool TComputer::ChangeComputer(const QString &oldip, const QString &newip)
{
    // Passing the present address as the new one is refused too, because the computer matches
    // itself.
    if (IsDuplicateComputer(newip))
        return false;
    for (const auto &c : Computer)
        if (c->RechnerIp == oldip) {
            c->OldIP = oldip;
            // An entry not yet inserted stays I, because SaveChanges must create it before there
            // is anything to update. It is then inserted with its latest address.
            if (c->eintragtyp != QLatin1Char('I'))
                c->eintragtyp = QLatin1Char('U');
            c->RechnerIp = newip;
            FUnsavedChanges = true;
            return true;
        }
    return false;
}

bool TComputer::ChangeInterface(int32_t interfID, int32_t computerID, int32_t stackID, int32_t intftype, const QString &adress,
                                const QString &name, bool paired)
{
    for (const auto &i : CInterface)
        if (i->ID == interfID) {
            if (i->eintragtyp != QLatin1Char('I'))
                i->eintragtyp = QLatin1Char('U');
            // The old values are those before this call, not those read: after two changes they
            // hold the result of the first.
            i->oldCompID = i->CompID;
            i->oldStack = i->Stack;
            i->oldadr = i->intfAdr;
            i->oldinttype = i->inttype;
            i->CompID = computerID;
            i->Stack = stackID;
            i->intfAdr = adress;
            i->intfName = name;
            i->inttype = intftype;
            i->paired = paired;
            FUnsavedChanges = true;
            return true;
        }
    return false;
}

bool TComputer::DeleteComputer(const QString &ipAddress)
{
    for (const auto &c : Computer)
        if (c->RechnerIp == ipAddress) {
            // The address is saved before it is cleared. The entry itself remains, since
            // SaveChanges needs its ID for the delete call; the computer's interfaces are not
            // marked here.
            c->OldIP = ipAddress;
            c->RechnerIp.clear();
            c->eintragtyp = QLatin1Char('D');
            FUnsavedChanges = true;
            return true;
        }
    return false;
}

bool TComputer::DeleteInterface(int32_t interfaceID)
{
    for (const auto &i : CInterface)
        if (i->ID == interfaceID) {
            // The address stays in place, unlike with a deleted computer, so the duplicate check
            // and the stack count test for D instead.
            i->eintragtyp = QLatin1Char('D');
            FUnsavedChanges = true;
            return true;
        }
    return false;
}

bool TComputer::SaveChanges()
{
    bool result = true;
    int32_t v = 0;
    for (const auto &c : Computer) {
        // Reset for each entry, so an unchanged one, which makes no call, counts as success and
        // does not inherit a negative result from its predecessor.
        v = 0;
        if (c->eintragtyp == QLatin1Char('D'))
            OleCheck(FCom->DeleteComputer(c->ID, v), "DeleteComputer");
        else if (c->eintragtyp == QLatin1Char('I'))
            OleCheck(FCom->InsertComputer(QString(), c->RechnerIp, v), "InsertComputer");
        else if (c->eintragtyp == QLatin1Char('U'))
            OleCheck(FCom->UpdateComputer(c->ID, QString(), c->RechnerIp, v), "UpdateComputer");
        else if (!unchanged(c->eintragtyp))
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("SaveChanges: unerwarteter Computereintrag: ") + c->eintragtyp);
        // A negative result only turns the return value to false; the remaining entries are still
        // sent. An exception from OleCheck instead leaves the method before the reading below,
        // with marks and FUnsavedChanges still set.
        if (v < 0)
            result = false;
    }
    for (const auto &i : CInterface) {
        v = 0;
        if (i->eintragtyp == QLatin1Char('D'))
            OleCheck(FCom->DeleteInterface(i->ID, v), "DeleteInterface");
        else if (i->eintragtyp == QLatin1Char('I'))
            OleCheck(FCom->InsertInterface(i->CompID, i->intfAdr, i->Stack, i->inttype, i->intfName, -1, -1, -1, 100, v),
                     "InsertInterface");
        else if (i->eintragtyp == QLatin1Char('U'))
            OleCheck(FCom->UpdateInterface(i->ID, i->CompID, i->intfAdr, i->Stack, i->inttype, i->intfName, -1, -1, -1, 100, v),
                     "UpdateInterface");
        else if (!unchanged(i->eintragtyp))
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("SaveChanges: unerwarteter Schnittstelleneintrag: ") + i->eintragtyp);
        if (v < 0)
            result = false;
    }
    // Replaces entries, marks and provisional ids by the API object's present state, whatever the
    // result was. Pointers taken from the lists before this dangle.
    ReadComputer();
    ReadInterface();
    FUnsavedChanges = false;
    return result;
}
