// Fuzz entry of the converter script parser: any bytes as a script, for both
// variants of the engine. Nothing is connected.

#include "gemeinsamme_bibliotheken/network/TelnetConfiguration.h"
#include "gemeinsamme_bibliotheken/network/TnScript.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Windows1252::Decode(QByteArrayView(data, qsizetype(size)));
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const TTelnetOptions &options : {TTelnetOptions::Configurator(), TTelnetOptions::Wizard(9600, 2, 1)}) {
        TTnScript terminal;
        TTelnetConfiguration cfg(&terminal, {255, 255, 255, 0}, {10, 0, 0, 1}, {}, options);
        QStringList copy = lines;
        cfg.Parse(copy);
        (void)ScriptPort(lines, false);
    }
    return 0;
}
