#pragma once
// Control functions of the scripted test protocol library (testbus.so): it
// records every bus command text handed to Send and answers with the replies
// that a test queued, after a delay, or not at all. Bound by the tests with
// dlsym on the handle of the loaded library.

#include <stdint.h>

extern "C" {
using testbus_reset_t = void (*)();
// Queues the answer to the next Send: the reply text (null = silence), the
// answering device (null = the address of the request), errorreply and a delay.
using testbus_push_t = void (*)(const char *text, const char *fan, uint8_t errorreply, int delayMs);
using testbus_sent_count_t = int (*)();
// Text and device address of the i-th Send (0-based), blanks trimmed.
using testbus_sent_t = const char *(*)(int i);
using testbus_sent_fan_t = const char *(*)(int i);
// Calls the reply callback of a connection at once, as an unsolicited reply.
using testbus_deliver_t = void (*)(const char *connection, const char *fan, const char *text, uint8_t errorreply);
// Serial settings of the last createConnectionEx (-1 when createConnection was used).
using testbus_last_create_t = void (*)(int32_t *type, int32_t *baud, int32_t *databits, int32_t *stopbits,
                                       int32_t *parity);
// Calls of EnableDataCrashDetection minus DisableDataCrashDetection.
using testbus_crash_switch_t = int (*)();
}
