// Bad input on the send side: arbitrary device addresses and command texts
// through the parser and both request builders. Input: device, a newline,
// the command text.

#include "CommandText.h"
#include "FuzzSupport.h"
#include "ModbusLibrary.h"
#include "ModbusRTU.h"
#include "Ruvobusv3Handler.h"
#include "Ruvobusv3Library.h"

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
    return 0;
}
