/*
 * Generates the C entry points of a protocol library as thin forwarders that hold no state of
 * their own. Each exported function wraps its work in a lambda and hands it to Guarded, which runs
 * it at once and turns an exception into a fixed return value for that function. Start, shutdown,
 * library information, connections and sending go to the object behind the accessor, whereas
 * communication parameters, adapter names, device enumeration and Bluetooth pairing go to the Pass
 * functions and do not use the accessor. Fixed-size address arrays become QString only where a
 * trace or the extended connection parameters need text.
 */
#pragma once
// The exports both protocol libraries share, defined once: include in the
// library's exports file (after busstack.h) and expand
// BUSSTACK_DEFINE_EXPORTS(accessor, trace), where accessor() returns the
// library's TBusStackLibrary and trace is the category of the "CreateConnection: "
// debug trace, or nullptr for none.

#include "buslib/busstack/BusStackLibrary.h"
#include "buslib/busstack/PassThrough.h"

#include <QByteArray>

namespace buslib {

// Nothing crosses the library boundary as an exception.
template <typename F>
auto Guarded(F f, decltype(f()) failure) -> decltype(f())
{
    // F is deduced from the first argument alone. The type of failure follows from what f returns,
    // so the fallback is converted to that type and both paths return the same one. A lambda
    // returning void cannot be used, because failure would then be a parameter of type void; this
    // is why the exports without a result end their lambda with return 0.
    try {
        // f runs here, before Guarded returns, so the exports can capture their parameters by
        // reference. Whatever the lambda does, including building strings, is covered by the
        // handler below.
        return f();
    } catch (...) {
        // The exception is dropped without a trace, and the caller learns no more than the code
        // chosen at the call. If the library's Send throws, for example, the exported Send returns
        // 6; pre_set_adapter_name returns 13 and BluetoothPair 16 in the same case. For the
        // exports without a result the 0 goes nowhere, so their callers cannot tell a failure from
        // success. Only C++ exceptions end up here, not a crash such as an access to a bad
        // pointer.
        return failure;
    }
}

// Takes a pointer to a whole array of 64 characters, so the length is part of the type and a plain
// char pointer does not compile. It is inline because the header may be included in several source
// files. There is no null check at this level; the pointer goes on as it came.
inline QString ArrayText(const char (*a)[64])
{
    return ArrayToText(a);
}

} // namespace buslib

// Expand this once per library, at namespace scope: the functions are ordinary definitions with C
// linkage, and a second expansion in the same library would define them twice. LIB() is evaluated
// anew in each call that uses it, so the accessor has to return the same object every time. With
// nullptr as TRACE_CATEGORY the trace branch is still compiled but not taken, and the address is
// not converted for it. Each line but the last needs its backslash, and a line comment inside the
// body would swallow everything after it, since lines are joined before comments are removed.
#define BUSSTACK_DEFINE_EXPORTS(LIB, TRACE_CATEGORY)                                                                   \
    extern "C" {                                                                                                     \
    BUSSTACK_EXPORT void init_dll(void)                                                                              \
    {                                                                                                                \
        buslib::Guarded([] { LIB().InitDll(); return 0; }, 0);                                                       \
    }                                                                                                                \
    BUSSTACK_EXPORT void shutdown_dll(void)                                                                          \
    {                                                                                                                \
        buslib::Guarded([] { LIB().ShutdownDll(); return 0; }, 0);                                                   \
    }                                                                                                                \
    BUSSTACK_EXPORT void get_dll_info(tdll_info *info)                                                               \
    {                                                                                                                \
        buslib::Guarded([info] { LIB().GetDllInfo(info); return 0; }, 0);                                            \
    }                                                                                                                \
    BUSSTACK_EXPORT int32_t createConnection(uint8_t comtype, const TAddress *adress, const TAddress *pcadress,      \
                                             tbusCallback cb, void *cbObject, TTCPBusEvent ev, void *evObject)       \
    {                                                                                                                \
        return buslib::Guarded([&] {                                                                                 \
            if (TRACE_CATEGORY)                                                                                      \
                buslib::DebugTrace(TRACE_CATEGORY, QStringLiteral("CreateConnection: ") + buslib::ArrayText(adress));          \
            return LIB().CreateConnection(comtype, adress, pcadress, cb, cbObject, ev, evObject);                    \
        }, int32_t(RC_CONNECT_FAILED));                                                                              \
    }                                                                                                                \
    BUSSTACK_EXPORT int32_t createConnectionEx(uint8_t comtype, const TAddress *adress, const TAddress *pcadress,    \
                                               tbusCallback cb, void *cbObject, TTCPBusEvent ev, void *evObject,     \
                                               int32_t baud, int32_t databits, int32_t stopbits, int32_t parity)     \
    {                                                                                                                \
        return buslib::Guarded([&] {                                                                                 \
            buslib::TConnectionParams p;                                                                             \
            p.ComType = comtype;                                                                                     \
            p.Name = buslib::ArrayText(adress);                                                                      \
            p.PcName = buslib::ArrayText(pcadress);                                                                  \
            p.Callback = cb;                                                                                         \
            p.CallbackObject = cbObject;                                                                             \
            p.TcpEvent = ev;                                                                                         \
            p.TcpEventObject = evObject;                                                                             \
            p.Baud = baud;                                                                                           \
            p.DataBits = databits;                                                                                   \
            p.StopBits = stopbits;                                                                                   \
            p.Parity = parity;                                                                                       \
            return LIB().CreateConnectionEx(p);                                                                      \
        }, int32_t(RC_CONNECT_FAILED));                                                                              \
    }                                                                                                                \
    BUSSTACK_EXPORT int32_t closeConnection(const TAddress *adress)                                                  \
    {                                                                                                                \
        return buslib::Guarded([&] { return LIB().CloseConnection(adress); }, int32_t(RC_CLOSE_FAILED));             \
    }                                                                                                                \
    BUSSTACK_EXPORT int32_t Send(const TAddress *Adress, const TAddress *fanadress, const TAnswer *data)             \
    {                                                                                                                \
        return buslib::Guarded([&] { return LIB().Send(Adress, fanadress, data); }, int32_t(6));                     \
    }                                                                                                                \
    BUSSTACK_EXPORT int32_t pre_set_communication_params(uint32_t art, const TAddress *address, uint32_t baud,      \
                                                         uint16_t parity, uint16_t databits, uint16_t stoppbits)     \
    {                                                                                                                \
        return buslib::Guarded([&] {                                                                                 \
            return buslib::PassPreSetCommunicationParams(art, address, baud, parity, databits, stoppbits);          \
        }, int32_t(RC_WRONG_TYPE));                                                                                  \
    }                                                                                                                \
    BUSSTACK_EXPORT int32_t pre_set_adapter_name(const TAddress *address, const TAddress *name)                      \
    {                                                                                                                \
        return buslib::Guarded([&] { return buslib::PassPreSetAdapterName(address, name); }, int32_t(13));           \
    }                                                                                                                \
    BUSSTACK_EXPORT void get_first_device(tautodetect_info *info, uint16_t dtyp)                                     \
    {                                                                                                                \
        buslib::Guarded([&] { buslib::PassGetFirstDevice(info, dtyp); return 0; }, 0);                               \
    }                                                                                                                \
    BUSSTACK_EXPORT void get_next_device(tautodetect_info *info)                                                     \
    {                                                                                                                \
        buslib::Guarded([&] { buslib::PassGetNextDevice(info); return 0; }, 0);                                      \
    }                                                                                                                \
    BUSSTACK_EXPORT int32_t BluetoothPair(const TAddress *address)                                                   \
    {                                                                                                                \
        return buslib::Guarded([&] { return buslib::PassBluetoothPair(address); }, int32_t(16));                     \
    }                                                                                                                \
    }
