// Fuzz entry of the telnet terminal's receive path: the first byte splits the
// input into chunks, the telnet layer strips the protocol and the pattern
// matcher looks for the script's kind of prompts.

#include "gemeinsamme_bibliotheken/network/TnScript.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = size_t(data[0] % 16) + 1;
    TTelnetReceiver receiver;
    TPatternMatcher matcher;
    matcher.Add({1, "login: ", true, true});
    matcher.Add({100, "Password:", true, true});
    matcher.Add({2, "\r\n>", false, true});
    matcher.Add({200, "OK", true, false});
    QByteArray replies;
    for (size_t pos = 1; pos < size; pos += chunk) {
        const size_t n = std::min(chunk, size - pos);
        const QByteArray in(reinterpret_cast<const char *>(data + pos), qsizetype(n));
        const QByteArray out = receiver.Feed(in, &replies);
        if (out.size() > in.size())
            __builtin_trap();
        matcher.Feed(out);
        if (matcher.BufferedSize() >= 9)
            __builtin_trap();
    }
    return 0;
}
