// Bad input on the receive side: arbitrary bytes in arbitrary pieces through
// the receive path of one protocol (RECEIVE_MODBUS or RECEIVE_RUVOBUS).
// Input: a flag byte (bit 0 data-crash mode, bit 1 echoing line, bits 2-4 the
// request sent before), then pieces, each a length byte (1 to 64) and bytes.

#include "buslib/busstack/fuzz/FuzzSupport.h"

#if defined(RECEIVE_MODBUS)
#include "buslib/modbus/ModbusLibrary.h"
#include "buslib/modbus/ModbusRTU.h"
using TConnection = buslib::TModbus;
static buslib::TBusStackLibrary &Library() { return buslib::ModbusLibrary(); }
static const protofuzz::TRequest Requests[8] = {
    {"11", "ADRESSE=D100;BEFEHL=03;BEREICH=0001;"},
    {"11", "ADRESSE=0100;BEFEHL=04;BEREICH=0004;"},
    {"11", "ADRESSE=D100;BEFEHL=06;DATEN=0012;"},
    {"11", "ADRESSE=0000;BEFEHL=08;DATEN=1234;"},
    {"11", "ADRESSE=0010;BEFEHL=10;BEREICH=0002;DATEN=00010002;"},
    {"11A1B2C3D4E5F6", "ADRESSE=D100;BEFEHL=43;BEREICH=0001;"},
    {"11A1B2C3D4E5F6", "ADRESSE=D100;BEFEHL=46;DATEN=0012;"},
    {nullptr, nullptr}, // no request at all
};
#elif defined(RECEIVE_RUVOBUS)
#include "buslib/ruvobusv3/Ruvobusv3Handler.h"
#include "buslib/ruvobusv3/Ruvobusv3Library.h"
using TConnection = buslib::TRuvobusv3;
static buslib::TBusStackLibrary &Library() { return buslib::RuvobusLibrary(); }
static const protofuzz::TRequest Requests[8] = {
    {"01/05", "BEFEHL=00;ADRESSE=10;"},
    {"00/00", "BEFEHL=00;ADRESSE=00;"},
    {"01/05", "BEFEHL=01;"},
    {"01/05", "BEFEHL=05;DATEN=01020304050607;"},
    {"01/05", "BEFEHL=06;ADRESSE=10;DATEN=2A;"},
    {"01/05", "BEFEHL=07;ADRESSE=21;"},
    {"01/05", "BEFEHL=00;ADRESSE=00;"},
    {nullptr, nullptr},
};
#else
#error "define RECEIVE_MODBUS or RECEIVE_RUVOBUS"
#endif

#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
int replies = 0;
void OnReply(void *, const TAddress *, const TAddress *, const TAnswer *, uint8_t) { ++replies; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    protofuzz::EnsureApp();
    if (size < 1)
        return 0;
    buslib::TConnectionParams p;
    p.ComType = 1;
    p.Name = QStringLiteral("FUZZ");
    p.Callback = &OnReply;
    auto c = std::make_unique<TConnection>(Library(), p);
    const uint8_t flags = data[0];
#if defined(RECEIVE_MODBUS)
    c->SetDataCrashDetection(flags & 1);
#endif
    c->SetEchoLine(flags & 2);
    const protofuzz::TRequest &r = Requests[(flags >> 2) & 7];
    if (r.device)
        c->Send(QString::fromLatin1(r.device), QString::fromLatin1(r.text));
    size_t at = 1;
    while (at + 1 < size) {
        const size_t piece = std::max<size_t>(1, data[at] % 65);
        ++at;
        const size_t n = std::min(piece, size - at);
        // Each piece in its own buffer, so that a read past it is caught.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[n]);
        memcpy(copy.get(), data + at, n);
        c->DataReceived(copy.get(), int32_t(n));
        at += n;
    }
    // Expired supervision timers (none are due yet: they run 60 ms).
    QCoreApplication::processEvents();
    return 0;
}
