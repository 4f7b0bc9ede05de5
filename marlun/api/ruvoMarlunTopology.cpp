// Methods of the API object for the communication topology of the
// logged-in user's configuration: control computers, bus interfaces, and the
// protocol stacks with their baud rates and parities.

#include "marlun/api/ruvoMarlun.h"

#include "marlun/model/MarlunBaudraten.h"
#include "marlun/model/MarlunComputer.h"
#include "marlun/model/MarlunParitaet.h"
#include "marlun/model/MarlunSchnittstellen.h"
#include "marlun/model/MarlunStacks.h"

namespace
{
// The braces fill BaudrateEntry by position, so this order has to follow the order of its members:
// the two ids, the rate, the default mark, then the Ethernet id.
BaudrateEntry toEntry(const TBaudrate &b)
{
    return {b.BaudrateID, b.StackID, b.Baudrate, b.Default, b.EthernetID};
}
// Same positional copy for a parity; the overload is picked by the record type, so both walks
// below can call toEntry on whatever GetFirst, GetNext or the default lookup returns.
ParityEntry toEntry(const TParitaet &p)
{
    return {p.ParityID, p.StackID, p.Parity, p.Default, p.EthernetID};
}
// Start value of the three baud rate calls. A caller sees it when the body assigns nothing, for
// example on GetBaudrateNext before FBaudrates exists, or when it throws before its assignment.
// The 0 stands in the default mark's place, so the entry does not pass for a default.
const BaudrateEntry kBaudrateEnd{-1, -1, -1, 0, -1};
// Counterpart of kBaudrateEnd for the three parity calls, with the same positions.
const ParityEntry kParityEnd{-1, -1, -1, 0, -1};
} // namespace

// ---------------------------------------------------------------------------
// Control computers

HRESULT TruvoMarlun::GetComputerCount(int32_t &Value)
{
    // Run stores the start value -1 in Value and then hands it to the lambda as r. If the manager
    // throws, the assignment never happens, so the caller gets a failing result together with -1.
    return Run("GetComputerCount", Value, -1, [&](int32_t &r) { r = FComputers->GetComputerCount(); });
}

HRESULT TruvoMarlun::GetComputer(int32_t Index, ComputerEntry &Value)
{
    // The start entry carries -1 as its id and two null strings, so a call that fails before the
    // assignment cannot be taken for a computer.
    return Run("GetComputer", Value, ComputerEntry{-1, QString(), QString()},
               [&](ComputerEntry &r) { r = FComputers->GetComputer(Index); });
}

HRESULT TruvoMarlun::InsertComputer(const QString &ipadress, const QString &rechnerip, int32_t &Value)
{
    // Capturing by reference is enough because Run executes the body before it returns; a body
    // kept for later would hold dangling arguments.
    return Run("InsertComputer", Value, -1, [&](int32_t &r) { r = FComputers->InsertComputer(ipadress, rechnerip); });
}

HRESULT TruvoMarlun::UpdateComputer(int32_t computerid, const QString &ipadress, const QString &rechnerip, int32_t &Value)
{
    // The id comes first and selects the computer; the two texts follow in the same order as for
    // InsertComputer.
    return Run("UpdateComputer", Value, -1,
               [&](int32_t &r) { r = FComputers->UpdateComputer(computerid, ipadress, rechnerip); });
}

HRESULT TruvoMarlun::DeleteComputer(int32_t computerid, int32_t &Value)
{
    return Run("DeleteComputer", Value, -1, [&](int32_t &r) { r = FComputers->DeleteComputer(computerid); });
}

// ---------------------------------------------------------------------------
// Bus interfaces

HRESULT TruvoMarlun::GetInterfaceCount(int32_t &Value)
{
    return Run("GetInterfaceCount", Value, -1, [&](int32_t &r) { r = FInterfaces->GetInterfaceCount(); });
}

HRESULT TruvoMarlun::GetInterface(int32_t Index, InterfaceEntry &Value)
{
    InterfaceEntry start;
    // Only the id is preset here. The lambda replaces the whole entry with the manager's return
    // value, so the other members matter only when the call fails.
    start.interfaceID = -1;
    return Run("GetInterface", Value, start, [&](InterfaceEntry &r) { r = FInterfaces->GetInterface(Index); });
}

HRESULT TruvoMarlun::InsertInterface(int32_t computerid, const QString &interfaceadress, int32_t stackID,
                                     int32_t interfacetype, const QString &interfacename, int32_t baudrateID,
                                     int32_t parityID, int32_t stopbits, int32_t timeout, int32_t &Value)
{
    return Run("InsertInterface", Value, -1, [&](int32_t &r) {
        // Nine values go on by position, many of them plain integers. Two swapped ids would still
        // compile, so keep the order in step with the manager's signature.
        r = FInterfaces->InsertInterface(computerid, interfaceadress, stackID, interfacetype, interfacename, baudrateID,
                                         parityID, stopbits, timeout);
    });
}

HRESULT TruvoMarlun::UpdateInterface(int32_t interfaceID, int32_t computerid, const QString &interfaceadress,
                                     int32_t stackID, int32_t interfacetype, const QString &interfacename,
                                     int32_t baudrateID, int32_t parityID, int32_t stopbits, int32_t timeout,
                                     int32_t &Value)
{
    return Run("UpdateInterface", Value, -1, [&](int32_t &r) {
        // Same order as the insert, with interfaceID in front.
        r = FInterfaces->UpdateInterface(interfaceID, computerid, interfaceadress, stackID, interfacetype, interfacename,
                                         baudrateID, parityID, stopbits, timeout);
    });
}

HRESULT TruvoMarlun::DeleteInterface(int32_t interfaceID, int32_t &Value)
{
    return Run("DeleteInterface", Value, -1, [&](int32_t &r) { r = FInterfaces->DeleteInterface(interfaceID); });
}

HRESULT TruvoMarlun::DeleteAllInterfaces(int32_t &Value)
{
    return Run("DeleteAllInterfaces", Value, -1, [&](int32_t &r) { r = FInterfaces->DeleteAllInterfaces(); });
}

HRESULT TruvoMarlun::GetInterfaceFromID(int32_t interfaceID, InterfaceEntry &Value)
{
    InterfaceEntry start;
    // Three ids are preset instead of one because the manager fills this entry in place. A member
    // it leaves alone keeps its start value and reaches the caller.
    start.interfaceID = -1;
    start.computerid = -1;
    start.stackID = -1;
    return Run("GetInterfaceFromID", Value, start,
               [&](InterfaceEntry &r) { FInterfaces->GetInterfaceFromID(interfaceID, r); });
}

// ---------------------------------------------------------------------------
// Protocol stacks, baud rates and parities

HRESULT TruvoMarlun::GetStackCount(int32_t &Value)
{
    return Run("GetStackCount", Value, -1, [&](int32_t &r) { r = FStacks->GetStackCount(); });
}

HRESULT TruvoMarlun::GetStack(int32_t Index, StackEntry &Value)
{
    return Run("GetStack", Value, StackEntry{-1, QString(), 0}, [&](StackEntry &r) { r = FStacks->GetStack(Index); });
}

HRESULT TruvoMarlun::GetStackFromID(int32_t stackID, StackEntry &Value)
{
    // Looks up by stack id where GetStack takes an index; both start from the same entry, so
    // callers can test a failure the same way.
    return Run("GetStackFromID", Value, StackEntry{-1, QString(), 0},
               [&](StackEntry &r) { r = FStacks->GetStackFromID(stackID); });
}

HRESULT TruvoMarlun::GetBaudrateFirst(int32_t stackID, BaudrateEntry &Value)
{
    return Run("GetBaudrateFirst", Value, kBaudrateEnd, [&](BaudrateEntry &r) {
        // The walker is made on first use and then shared by the three baud rate calls. FDB is
        // dereferenced here, so it must already point to a database object.
        if (!FBaudrates)
            FBaudrates = std::make_unique<TMarlunBaudraten>(*FDB);
        // The position of the walk stays in FBaudrates, which is why GetBaudrateNext takes no
        // stack id and must follow this call on the same API object.
        r = toEntry(FBaudrates->GetFirst(stackID));
    });
}

HRESULT TruvoMarlun::GetBaudrateNext(BaudrateEntry &Value)
{
    return Run("GetBaudrateNext", Value, kBaudrateEnd, [&](BaudrateEntry &r) {
        // Without a walker nothing is assigned, and the caller gets kBaudrateEnd with a succeeding
        // result instead of an error.
        if (FBaudrates)
            r = toEntry(FBaudrates->GetNext());
    });
}

HRESULT TruvoMarlun::GetDefaultBaudrate(int32_t stackID, BaudrateEntry &Value)
{
    return Run("GetDefaultBaudrate", Value, kBaudrateEnd, [&](BaudrateEntry &r) {
        // A caller may ask for the default without having started a walk, so the walker is made
        // here too. From then on GetBaudrateNext finds it and calls GetNext even if
        // GetBaudrateFirst never ran.
        if (!FBaudrates)
            FBaudrates = std::make_unique<TMarlunBaudraten>(*FDB);
        r = toEntry(FBaudrates->GetDefaultBaudrate(stackID));
    });
}

HRESULT TruvoMarlun::GetParityFirst(int32_t stackID, ParityEntry &Value)
{
    return Run("GetParityFirst", Value, kParityEnd, [&](ParityEntry &r) {
        // Parities have a walker of their own, so a parity walk and a baud rate walk can be
        // interleaved without moving each other's position.
        if (!FParities)
            FParities = std::make_unique<TMarlunParitaet>(*FDB);
        r = toEntry(FParities->GetFirst(stackID));
    });
}

HRESULT TruvoMarlun::GetParityNext(ParityEntry &Value)
{
    return Run("GetParityNext", Value, kParityEnd, [&](ParityEntry &r) {
        // As with the baud rates, a Next without a walker answers the end entry, here kParityEnd.
        if (FParities)
            r = toEntry(FParities->GetNext());
    });
}

HRESULT TruvoMarlun::GetDefaultParity(int32_t stackID, ParityEntry &Value)
{
    return Run("GetDefaultParity", Value, kParityEnd, [&](ParityEntry &r) {
        // Uses the walk's own object and makes it if this is the first parity call.
        if (!FParities)
            FParities = std::make_unique<TMarlunParitaet>(*FDB);
        r = toEntry(FParities->GetDefaultParity(stackID));
    });
}
