/* A stand-in for the relay box's driver library: the six entry points the
 * wrapper calls, on a simulated box, plus controls for the tests (inputs,
 * unplug, fail the next call with a code, call counters). Built twice: the
 * second copy lacks the input read (RELAYDOUBLE_NO_INPUT_READ). */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static int g_plugged = 1;
static uint8_t g_inputs = 0;
static uint8_t g_relays = 0;
static uint32_t g_fail_next = 0;
static int g_open = 0;
static int g_writes = 0;
static int g_readbacks = 0;
static int g_device_token = 1;
static int g_module_token = 2;

enum { kNoDevice = 0xE0000003u, kBadHandle = 0xE0000007u };

/* The code the next call fails with, if one was set. */
static uint32_t failing(void)
{
    uint32_t c = g_fail_next;
    g_fail_next = 0;
    return c;
}

EXPORT void relaydouble_reset(void)
{
    g_plugged = 1;
    g_inputs = 0;
    g_relays = 0;
    g_fail_next = 0;
    g_open = 0;
    g_writes = 0;
    g_readbacks = 0;
}
EXPORT void relaydouble_set_plugged(int plugged)
{
    g_plugged = plugged;
    if (!plugged)
        g_open = 0; /* the driver's handles die with the device */
}
EXPORT void relaydouble_set_inputs(uint8_t inputs) { g_inputs = inputs; }
EXPORT void relaydouble_set_relays(uint8_t relays) { g_relays = relays; }
EXPORT uint8_t relaydouble_relays(void) { return g_relays; }
/* Any code, also one that is no error (the wrapper must judge it). */
EXPORT void relaydouble_fail_next(uint32_t code) { g_fail_next = code; }
EXPORT int relaydouble_writes(void) { return g_writes; }
EXPORT int relaydouble_readbacks(void) { return g_readbacks; }
EXPORT int relaydouble_open(void) { return g_open; }

EXPORT uint32_t AdxDeviceOpen(int32_t deviceNumber, int32_t accessMode, void **deviceHandle)
{
    uint32_t c = failing();
    if (c)
        return c;
    if (!g_plugged || deviceNumber != 0 || accessMode != 1)
        return kNoDevice;
    g_open = 1;
    *deviceHandle = &g_device_token;
    return 0;
}

EXPORT uint32_t AdxDeviceGetModuleHandle(void *deviceHandle, int32_t type, int32_t index, void **moduleHandle)
{
    uint32_t c = failing();
    if (c)
        return c;
    if (!g_open || deviceHandle != &g_device_token || type != 5 || index != 0)
        return kBadHandle;
    *moduleHandle = &g_module_token;
    return 0;
}

static uint32_t port_check(void *dioHandle, int32_t portStart, int32_t portCount)
{
    uint32_t c = failing();
    if (c)
        return c;
    if (!g_open || !g_plugged || dioHandle != &g_module_token || portStart != 0 || portCount != 1)
        return kBadHandle;
    return 0;
}

#ifndef RELAYDOUBLE_NO_INPUT_READ
EXPORT uint32_t AdxDiReadPorts(void *dioHandle, int32_t portStart, int32_t portCount, uint8_t *dataBuffer)
{
    uint32_t c = port_check(dioHandle, portStart, portCount);
    if (c < 0xE0000000u)
        dataBuffer[0] = g_inputs;
    return c;
}
#endif

EXPORT uint32_t AdxDoReadBackPorts(void *dioHandle, int32_t portStart, int32_t portCount, uint8_t *dataBuffer)
{
    ++g_readbacks;
    uint32_t c = port_check(dioHandle, portStart, portCount);
    if (c < 0xE0000000u)
        dataBuffer[0] = g_relays;
    return c;
}

EXPORT uint32_t AdxDoWritePorts(void *dioHandle, int32_t portStart, int32_t portCount, uint8_t *dataBuffer)
{
    ++g_writes;
    uint32_t c = port_check(dioHandle, portStart, portCount);
    if (c < 0xE0000000u)
        g_relays = dataBuffer[0];
    return c;
}

EXPORT uint32_t AdxDeviceClose(void *deviceHandle)
{
    uint32_t c = failing();
    if (c)
        return c;
    if (deviceHandle != &g_device_token)
        return kBadHandle;
    g_open = 0;
    return 0;
}
