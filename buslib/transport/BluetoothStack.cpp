/*
 * Keeps the process-wide Bluetooth state behind one mutex: the stack in use, whether it is loaded,
 * the chosen radio and the timings. Ready chains Load and ChooseRadio; both keep what they found
 * for later calls until an unload clears it. BtLog writes an entry directly or, while a
 * TBtLogRelay exists on the calling thread, queues it to the relay's host object. The remaining
 * functions run a thread to its end and translate pairing errors.
 */
#include "buslib/transport/BluetoothStack.h"

#include "buslib/transport/ComLibrary.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

namespace ruvocom {

using buslib::CategoryStartEnd;
using buslib::EventError;
using buslib::EventInformation;

namespace {

struct TLayerState
{
    QMutex lock;
    std::unique_ptr<TBluetoothStack> bluez;
    TBluetoothStack *replacement = nullptr;
    bool loaded = false;
    QList<TBluetoothRadio> radios;
    int radioIndex = -1;
    TBluetoothTimings timings;
};

TLayerState &state()
{
    static TLayerState *s = new TLayerState; // lives for the process
    return *s;
}

// The caller must hold the lock, which is not recursive. A replacement takes precedence and is not
// owned here; the BlueZ stack is made on first use and then kept.
TBluetoothStack &stackLocked(TLayerState &s)
{
    if (s.replacement)
        return *s.replacement;
    if (!s.bluez)
        s.bluez = MakeBluezStack();
    return *s.bluez;
}

void unloadLocked(TLayerState &s)
{
    if (!s.loaded)
        return;
    s.radios.clear();
    s.radioIndex = -1;
    stackLocked(s).Unload();
    s.loaded = false;
    BtLog(EventInformation, CategoryStartEnd, 1045);
}

} // namespace

void SetBluetoothStack(TBluetoothStack *stack)
{
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    // Must come before the swap: stackLocked would otherwise pick the new stack and leave the old
    // one loaded. A null stack brings BlueZ back.
    unloadLocked(s);
    s.replacement = stack;
}

void SetBluetoothTimings(const TBluetoothTimings &timings)
{
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    s.timings = timings;
}

// Returns a copy, so a running operation keeps its values when the timings are set anew.
TBluetoothTimings BluetoothTimings()
{
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    return s.timings;
}

namespace BluetoothLayer {

bool Load()
{
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    if (s.loaded)
        return true;
    TBluetoothStack &stack = stackLocked(s);
    // A failed load leaves loaded false, so the next call tries again.
    if (!stack.Load()) {
        BtLog(EventError, CategoryStartEnd, 1044);
        return false;
    }
    s.loaded = true;
    s.radios.clear();
    s.radioIndex = -1;
    BtLog(EventInformation, CategoryStartEnd, 1043, {stack.StackNames()});
    return true;
}

bool ChooseRadio(TBluetoothRadio *radio)
{
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    if (!s.loaded)
        return false;
    // An index of -1 means that no radio is chosen. An error or an empty list leaves it so, and
    // the next call asks the stack again.
    if (s.radioIndex < 0) {
        s.radios.clear();
        QList<TBluetoothRadio> found;
        const int error = stackLocked(s).Radios(found);
        if (error != 0) {
            BtLog(EventError, CategoryStartEnd, 1046, {QString::number(error)});
            return false;
        }
        // BlueZ is the one stack kind: the first radio is taken.
        s.radios = found;
        if (s.radios.isEmpty())
            return false;
        s.radioIndex = 0;
    }
    if (radio)
        *radio = s.radios.at(s.radioIndex);
    return true;
}

// Holds no lock itself, since both steps take it. The stack is checked first, so 14 implies that a
// stack was loaded.
int32_t Ready(const QString &address, TBluetoothRadio *radio)
{
    if (!Load()) {
        BtLog(EventError, buslib::CategoryConnect, 1029, {address, QStringLiteral("12")});
        return RC_NO_STACK;
    }
    if (!ChooseRadio(radio)) {
        BtLog(EventError, buslib::CategoryConnect, 1047);
        return RC_NO_RADIO;
    }
    return RC_OK;
}

void Unload()
{
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    unloadLocked(s);
}

bool IsLoaded()
{
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    return s.loaded;
}

// The reference is used after the lock is released, so a replacement stack must stay alive for as
// long as callers work with it.
TBluetoothStack &Stack()
{
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    return stackLocked(s);
}

void VersionBytes(uint8_t (&bytes)[4])
{
    bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
    TLayerState &s = state();
    QMutexLocker locker(&s.lock);
    if (!s.loaded)
        return;
    const QStringList parts = stackLocked(s).VersionText().split(QLatin1Char('.'));
    // A text of "1.2.300" gives 1, 2, 44 and 0: parts over 255 keep their low byte, missing parts
    // stay 0, and so do parts that are not numbers.
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        bytes[i] = uint8_t(parts.at(i).toUInt() & 0xFF);
}

} // namespace BluetoothLayer

namespace {
// One pointer per thread, so a relay on a worker leaves the logging of other threads alone.
thread_local QObject *tRelay = nullptr;
} // namespace

void BtLog(buslib::TEventType type, uint16_t category, uint32_t id, const QStringList &inserts)
{
    if (QObject *relay = tRelay) {
        // The values are captured by copy, because the call runs later from the event loop of the
        // relay's thread.
        QMetaObject::invokeMethod(
            relay, [=] { LogEvent(type, category, id, inserts); }, Qt::QueuedConnection);
        return;
    }
    LogEvent(type, category, id, inserts);
}

// Remembers the previous relay so that relays can nest; create and destroy each on the same
// thread, innermost first.
TBtLogRelay::TBtLogRelay(QObject *hostContext) : FPrevious(tRelay)
{
    tRelay = hostContext;
}

TBtLogRelay::~TBtLogRelay()
{
    tRelay = FPrevious;
}

void RunAndWait(QThread &thread)
{
    QEventLoop loop;
    // Queued to this loop, so that an end before exec() is not missed.
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread.start();
    loop.exec();
    // finished is emitted shortly before the thread really ends; only after this wait may the
    // caller read its results or delete it.
    thread.wait();
}

int PairingNumberOf(const QString &bluezError)
{
    if (bluezError.isEmpty())
        return 0;
    if (bluezError == QLatin1String("org.bluez.Error.AlreadyExists"))
        return 30;
    if (bluezError == QLatin1String("org.bluez.Error.AuthenticationRejected"))
        return 31;
    if (bluezError == QLatin1String("org.bluez.Error.AuthenticationCanceled"))
        return 33;
    return 1;
}

// 30 counts as success because the pairing already exists. Numbers without a case of their own,
// such as 1 and the supervision's 43, give 16.
int32_t PairingResultOf(int number)
{
    switch (number) {
    case 0:
    case 30: return 0;
    case 31: return 17;
    case 33: return 18;
    default: return 16;
    }
}

} // namespace ruvocom
