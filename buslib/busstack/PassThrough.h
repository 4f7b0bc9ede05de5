#pragma once
// The transport exports that both protocol libraries hand through unchanged.
// Declared with plain types so that the exports' translation unit need not
// include the transport's header.

#include <QString>

#include <cstdint>

namespace buslib {

int32_t PassPreSetCommunicationParams(uint32_t art, const char (*address)[64], uint32_t baud, uint16_t parity,
                                      uint16_t databits, uint16_t stoppbits);
int32_t PassPreSetAdapterName(const char (*address)[64], const char (*name)[64]);
void PassGetFirstDevice(void *info, uint16_t dtyp);
void PassGetNextDevice(void *info);
int32_t PassBluetoothPair(const char (*address)[64]);
// A fixed 64-character array as text, trimmed as everywhere in the bus libraries.
QString ArrayToText(const char (*address)[64]);
// The "system debugger" trace of the libraries (logging facade, detail level).
void DebugTrace(const char *category, const QString &text);

} // namespace buslib
