// Bad input on the send side: arbitrary device addresses and command texts
// through the parser and both request builders. Input: device, a newline,
// the command text.

#include "buslib/busstack/CommandText.h"
#include "buslib/busstack/fuzz/FuzzSupport.h"
#include "buslib/modbus/ModbusLibrary.h"
#include "buslib/modbus/ModbusRTU.h"
#include "buslib/ruvobusv3/Ruvobusv3Handler.h"
#include "buslib/ruvobusv3/Ruvobusv3Library.h"

#include <QString>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    protofuzz::EnsureApp();
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nl = input.indexOf('\n');
    const QString device = QString::fromLatin1(nl < 0 ? QByteArray() : input.left(nl));
    const QString text = QString::fromLatin1(nl < 0 ? input : input.mid(nl + 1));

    const buslib::TBusCommand c = buslib::ParseBusCommand(text);
    (void)buslib::ReplyText(c.Adresse, c.Befehl, c.Daten, c.Bereich);

    // The send path's 8-bit parse, into a command still holding the previous
    // input's values, must agree with the general one field for field.
    static buslib::TBusCommand reused;
    const QByteArray latin1 = nl < 0 ? input : input.mid(nl + 1);
    buslib::ParseBusCommand(QLatin1StringView(latin1), reused);
    if (reused.Adresse != c.Adresse || reused.Befehl != c.Befehl || reused.Daten != c.Daten
        || reused.Bereich != c.Bereich || reused.AdressbreiteLog != c.AdressbreiteLog
        || reused.AdressbreitePhys != c.AdressbreitePhys || reused.DatenbreiteLog != c.DatenbreiteLog
        || reused.DatenbreitePhys != c.DatenbreitePhys)
        __builtin_trap();

    static buslib::TConnectionParams params = [] {
        buslib::TConnectionParams p;
        p.ComType = 1;
        p.Name = QStringLiteral("FUZZ");
        return p;
    }();
    static auto modbus = std::make_unique<buslib::TModbus>(buslib::ModbusLibrary(), params);
    static auto ruvobus = std::make_unique<buslib::TRuvobusv3>(buslib::RuvobusLibrary(), params);
    modbus->Send(device, text);
    ruvobus->Send(device, text);

    // The send path of the library's boundary, twice (the second time as a
    // repeated request), must build what the text path built.
    static auto modbusLatin1 = std::make_unique<buslib::TModbus>(buslib::ModbusLibrary(), params);
    static auto ruvobusLatin1 = std::make_unique<buslib::TRuvobusv3>(buslib::RuvobusLibrary(), params);
    const QByteArray deviceBytes = nl < 0 ? QByteArray() : input.left(nl);
    for (int round = 0; round < 2; ++round) {
        const int32_t m = modbusLatin1->Send(QLatin1StringView(deviceBytes), QLatin1StringView(latin1));
        const int32_t r = ruvobusLatin1->Send(QLatin1StringView(deviceBytes), QLatin1StringView(latin1));
        // A refused text leaves the last request as it was, so only built ones compare.
        if ((m != 103 && modbusLatin1->LastRequest() != modbus->LastRequest())
            || (r != 103 && ruvobusLatin1->LastRequest() != ruvobus->LastRequest()))
            __builtin_trap();
    }
    return 0;
}
