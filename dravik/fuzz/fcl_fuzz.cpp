// Fuzz entry for the FCL parsers and the formula evaluator. The first byte
// chooses the target, the rest is the text (UTF-8).
//   even: one FCL line through every parser and splitter
//   odd:  one formula, with a few variables set
// Besides "no crash", a few properties that every input must keep are checked.

#include "dravik/fcl/Formel.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"
#include "gemeinsamme_bibliotheken/fcl/FCLTools.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void FuzzLine(const QString &line)
{
    TAnswerRecord r;
    ParseFCLAnswer(line, r);
    // The fan address is the interface part and the bus address, or empty.
    Check(r.FCLFanAddress.isEmpty() == r.ventilatoradresse.isEmpty());
    if (r.interfaceID != -1 && !r.ventilatoradresse.isEmpty())
        Check(r.FCLFanAddress.endsWith(QLatin1Char(':') + r.ventilatoradresse));
    ParseFCLCommand(line, r);
    if (r.befehl != QStringLiteral("DETECT"))
        Check(r.FCLFanAddress.isEmpty() == r.ventilatoradresse.isEmpty());
    GetFCLFanAddress(line);

    TFCLSplitter sp;
    if (sp.SplittFCL(line)) {
        Check(sp.Command() == QStringLiteral("GET") || sp.Command() == QStringLiteral("SET"));
        Check(!sp.FanAddress().isEmpty() && !sp.Attribute().isEmpty());
        Check(!sp.Parameter().contains(QLatin1Char(',')));
    }
    TBusstackSplitter bs;
    if (bs.SplittBusstack(line))
        Check(!bs.Command().isEmpty() && !bs.Address().isEmpty() && !bs.Data().isEmpty() && !bs.RegCount().isEmpty());
}

void FuzzFormula(const QString &formula)
{
    TFormel f;
    f.Clear();
    f.SetFormel(formula);
    f.SetVar(QLatin1Char('A'), 3);
    f.SetVar(QLatin1Char('B'), -0.5);
    f.SetVar(QLatin1Char('X'), 12.5);
    double res = 0;
    if (f.DoCalculation(res))
        Check(std::isfinite(res));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        FuzzFormula(text);
    else
        FuzzLine(text);
    return 0;
}
