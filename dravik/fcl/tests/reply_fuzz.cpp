// Fuzz entry of the reply conversion: arbitrary reply texts of a protocol
// library, cut by the reply splitter and converted for every attribute type,
// format letter and a few formulas. The first three bytes choose the type,
// the format and the formula; the rest is the reply text.

#include "dravik/fcl/FanAnswerCache.h"
#include "dravik/fcl/Formel.h"
#include "dravik/fcl/InMemTables.h"
#include "dravik/fcl/ReplyConversion.h"
#include "dravik/fcl/ruvoBUSV3PIDHandler.h"
#include "gemeinsamme_bibliotheken/fcl/FCLTools.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct World
{
    TInMemTables tables;
    TFanAnswerCache cache{2, 2};
    TFormel formel;
    TruvoBUSV3PIDHandler pid;
    TConversionContext ctx;

    World()
    {
        cache.AddFan(QStringLiteral("5"));
        tables.AddFixParameter(100, QStringLiteral("ON"), 0x01, 1, 1);
        tables.AddFixParameter(100, QStringLiteral("ERR_HOT"), 0x06, 2, 2);
        const char *values[] = {"3", "2.5", "'V1'", "0", "255", "-7", "x", "1e3", "17", "4", "480"};
        for (int i = 0; i < 11; ++i)
            cache.AddAttributeCacheData(QStringLiteral("05"), 200 + i, QString::fromLatin1(values[i]),
                                        TAttributCacheEntryType::dependency, QChar(char16_t(u'A' + i)),
                                        QLatin1Char(i % 2 ? 'F' : 'I'));
        ctx = TConversionContext{&tables, &cache, &formel, &pid, 16, {}};
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static World *world = new World();
    if (size < 3)
        return 0;
    static const int types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 99};
    static const char formats[] = "EFHILMRSTUVXYZ ";
    static const char *const formulas[] = {"", "X/10", "A*X+B", "I+J+X", "X/0", "C-X", "(X"};
    TAttributeDetails d;
    d.AttributID = 100;
    d.AttributeType = types[data[0] % (sizeof types / sizeof *types)];
    d.Format = QLatin1Char(formats[data[1] % (sizeof formats - 1)]);
    d.FormulaToFCL = QString::fromLatin1(formulas[data[2] % (sizeof formulas / sizeof *formulas)]);
    d.FCLName = data[2] & 0x80 ? QStringLiteral("P_FACTOR") : QStringLiteral("CONTROL_RANGE_P1");
    d.MaxValue = (data[1] & 0x80) ? 300 : 0;
    d.AliasAttributID = 100;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));

    TBusstackSplitter splitter;
    splitter.SplittBusstack(text);
    for (const QString &reply : {splitter.Data(), text}) {
        QString value;
        const bool ok = ConvertReply(QStringLiteral("05"), reply, value, d, world->ctx);
        // A failed conversion never leaves a value that looks like a result.
        if (!ok && !value.isEmpty() && !value.startsWith(QLatin1String("ERR_")))
            std::abort();
    }
    return 0;
}
