// Scripted protocol library for the interpreter tests: the exports of a
// protocol library, a record of every Send, and queued replies.

#include "buslib/include/busstack.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

// C linkage keeps the names unmangled for dlsym, and default visibility exports them even from a
// build that hides its symbols.
#define TESTBUS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Connection
{
    tbusCallback cb = nullptr;
    void *object = nullptr;
};

// The defaults describe silence; while silent is set, Send reads none of the other fields.
struct Action
{
    bool silent = true;
    std::string text;
    std::string fan;
    bool echoFan = true;
    uint8_t err = 0;
    int delay = 0;
};

// Keyed by the trimmed address, so a blank-padded TAddress and the plain name find the same entry.
std::map<std::string, Connection> gConnections;
std::deque<Action> gScript;
std::vector<std::pair<std::string, std::string>> gSent; // fan, text
// Type, baud, databits, stopbits, parity, in this order; written before Create checks anything, so
// a refused create shows here too.
int32_t gLast[5] = {-1, -1, -1, -1, -1};
int gCrashSwitch = 0;
unsigned gGeneration = 0; // pending replies of an earlier reset are dropped

// strnlen stops at a NUL or after n characters, so a full field without a terminator is not read
// past its end. Inner blanks stay: "  a b " gives "a b".
std::string Trim(const char *p, size_t n)
{
    std::string s(p, strnlen(p, n));
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Blank-pads the field without a terminator; text longer than N is cut.
template <size_t N>
void Fill(char (&out)[N], const std::string &s)
{
    std::memset(out, ' ', N);
    std::memcpy(out, s.data(), std::min(N, s.size()));
}

// The connection is looked up at delivery, so a reply to one closed in the meantime is dropped.
// The callback gets pointers to locals, which are valid only during the call. Nothing reads the
// map entry afterwards, so the callback may close its own connection.
void Call(const std::string &connection, const std::string &fan, const std::string &text, uint8_t err)
{
    const auto it = gConnections.find(connection);
    if (it == gConnections.end() || !it->second.cb)
        return;
    TAddress wandler;
    TAddress f;
    TAnswer data;
    Fill(wandler, connection);
    Fill(f, fan);
    Fill(data, text);
    it->second.cb(it->second.object, &wandler, &f, &data, err);
}

int32_t Create(uint8_t comtype, const TAddress *adress, tbusCallback cb, void *obj)
{
    if (comtype < 1 || comtype > 5)
        return RC_WRONG_TYPE;
    const std::string name = Trim(*adress, sizeof(TAddress));
    // A duplicate name is refused and the existing entry keeps its callback.
    if (gConnections.count(name))
        return RC_NAME_EXISTS;
    gConnections[name] = Connection{cb, obj};
    return RC_OK;
}

} // namespace

TESTBUS_EXPORT void init_dll(void) {}
TESTBUS_EXPORT void shutdown_dll(void) { gConnections.clear(); }
TESTBUS_EXPORT void get_dll_info(tdll_info *info)
{
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->protokollname, "Test");
}

TESTBUS_EXPORT int32_t createConnection(uint8_t comtype, const TAddress *adress, const TAddress *,
                                        tbusCallback cb, void *cbObject, TTCPBusEvent, void *)
{
    gLast[0] = comtype;
    gLast[1] = gLast[2] = gLast[3] = gLast[4] = -1;
    return Create(comtype, adress, cb, cbObject);
}

TESTBUS_EXPORT int32_t createConnectionEx(uint8_t comtype, const TAddress *adress, const TAddress *,
                                          tbusCallback cb, void *cbObject, TTCPBusEvent, void *, int32_t baud,
                                          int32_t databits, int32_t stopbits, int32_t parity)
{
    gLast[0] = comtype;
    gLast[1] = baud;
    gLast[2] = databits;
    gLast[3] = stopbits;
    gLast[4] = parity;
    return Create(comtype, adress, cb, cbObject);
}

TESTBUS_EXPORT int32_t closeConnection(const TAddress *adress)
{
    return gConnections.erase(Trim(*adress, sizeof(TAddress))) ? RC_OK : RC_NOT_FOUND;
}

// An unknown connection is neither recorded nor does it use up a queued action. Otherwise each
// Send takes one action from the front of the queue; an empty queue means RC_OK and no reply.
TESTBUS_EXPORT int32_t Send(const TAddress *Adress, const TAddress *fanadress, const TAnswer *data)
{
    const std::string connection = Trim(*Adress, sizeof(TAddress));
    if (!gConnections.count(connection))
        return RC_NOT_FOUND;
    const std::string fan = Trim(*fanadress, sizeof(TAddress));
    // Recorded before the queue is looked at, so unanswered sends count as well.
    gSent.emplace_back(fan, Trim(*data, sizeof(TAnswer)));
    if (gScript.empty())
        return RC_OK;
    // A copy, since pop_front destroys the element.
    const Action a = gScript.front();
    gScript.pop_front();
    if (a.silent)
        return RC_OK;
    const std::string replyFan = a.echoFan ? fan : a.fan;
    const unsigned generation = gGeneration;
    // The reply comes from the event loop, even with delay 0, and so never inside Send. The locals
    // are captured by value, while gGeneration is read when the timer fires: a reply queued at
    // generation 0 is dropped once a reset has made it 1, even if a connection of the same name
    // exists again.
    QTimer::singleShot(a.delay, QCoreApplication::instance(), [=] {
        if (generation == gGeneration)
            Call(connection, replyFan, a.text, a.err);
    });
    return RC_OK;
}

TESTBUS_EXPORT void get_first_device(tautodetect_info *info, uint16_t) { std::memset(info, 0, sizeof *info); }
TESTBUS_EXPORT void get_next_device(tautodetect_info *info) { std::memset(info, 0, sizeof *info); }
#ifndef TESTBUS_NO_BLUETOOTHPAIR
TESTBUS_EXPORT int32_t BluetoothPair(const TAddress *) { return 0; }
#endif
TESTBUS_EXPORT int32_t pre_set_communication_params(uint32_t, const TAddress *, uint32_t, uint16_t, uint16_t, uint16_t)
{
    return 0;
}
TESTBUS_EXPORT int32_t pre_set_adapter_name(const TAddress *, const TAddress *) { return 0; }
TESTBUS_EXPORT int32_t EnableDataCrashDetection(const TAddress *)
{
    ++gCrashSwitch;
    return 0;
}
TESTBUS_EXPORT int32_t DisableDataCrashDetection(const TAddress *)
{
    --gCrashSwitch;
    return 0;
}

// ---- control --------------------------------------------------------------------

TESTBUS_EXPORT void testbus_reset()
{
    ++gGeneration;
    gConnections.clear();
    gScript.clear();
    gSent.clear();
    gCrashSwitch = 0;
}

// An empty text is not silence: it arrives as a reply of blanks only. Likewise an empty fan gives
// a blank address, while null echoes the one of the request.
TESTBUS_EXPORT void testbus_push(const char *text, const char *fan, uint8_t errorreply, int delayMs)
{
    Action a;
    a.silent = text == nullptr;
    a.text = text ? text : "";
    a.echoFan = fan == nullptr;
    a.fan = fan ? fan : "";
    a.err = errorreply;
    a.delay = delayMs;
    gScript.push_back(a);
}

TESTBUS_EXPORT int testbus_sent_count() { return int(gSent.size()); }
TESTBUS_EXPORT const char *testbus_sent(int i)
{
    // The sign is tested before the cast, which would turn -1 into a huge index. The pointer
    // belongs to gSent and holds only until the next Send or reset. An index out of range gives
    // "", just as an empty text does.
    return i >= 0 && size_t(i) < gSent.size() ? gSent[size_t(i)].second.c_str() : "";
}
TESTBUS_EXPORT const char *testbus_sent_fan(int i)
{
    return i >= 0 && size_t(i) < gSent.size() ? gSent[size_t(i)].first.c_str() : "";
}
// Bypasses the queue and the generation check. The connection name is not trimmed here, so it must
// be given without padding, and no pointer may be null.
TESTBUS_EXPORT void testbus_deliver(const char *connection, const char *fan, const char *text, uint8_t errorreply)
{
    Call(connection, fan, text, errorreply);
}
TESTBUS_EXPORT void testbus_last_create(int32_t *type, int32_t *baud, int32_t *databits, int32_t *stopbits,
                                        int32_t *parity)
{
    *type = gLast[0];
    *baud = gLast[1];
    *databits = gLast[2];
    *stopbits = gLast[3];
    *parity = gLast[4];
}
TESTBUS_EXPORT int testbus_crash_switch() { return gCrashSwitch; }
