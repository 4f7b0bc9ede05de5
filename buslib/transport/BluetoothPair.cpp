/*
 * Pairs an adapter and turns the stack's error name into a number and then into a library result.
 * PairBluetooth checks the stack and radio, skips the thread if the device is already paired, and
 * otherwise has TPairingThread drive the stack in an event loop of its own. There the done handler
 * and the supervision timer compete, and the first to set the finished flag decides the result.
 */
#include "buslib/transport/BluetoothPair.h"

#include "buslib/transport/ComLibrary.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTimer>

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::CategoryStartEnd;
using buslib::EventError;
using buslib::EventInformation;
using buslib::EventWarning;

namespace {
// Addresses whose pairing is running (host thread only).
QSet<QString> &running()
{
    static QSet<QString> *addresses = new QSet<QString>;
    return *addresses;
}

constexpr int kSupervisionNumber = 43;
constexpr int kOtherFailure = 1;
} // namespace

// Read anew at each call, so a changed setting applies to the next pairing. The PIN stays text,
// which keeps leading zeros. A value such as 12a456 fails the pattern and gives an empty array, on
// which run() ends without calling StartPairing.
QByteArray PairingPin()
{
    QSettings settings(QSettings::UserScope, QStringLiteral("Ruvomarvo"), QStringLiteral("Ventiq"));
    const QString pin = settings.value(QStringLiteral("Bluetooth/PairingPin"), QStringLiteral("830274")).toString();
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    return sixDigits.match(pin).hasMatch() ? pin.toLatin1() : QByteArray();
}

TPairingThread::TPairingThread(const TBluetoothRadio &radio, const QString &address, const QByteArray &pin)
    : FRadio(radio), FAddress(address), FPin(pin), FHostContext(std::make_unique<QObject>())
{
    BtLog(EventInformation, CategoryStartEnd, 1052);
}

TPairingThread::~TPairingThread()
{
    // run() works on the members of this object, so it must have ended before they are destroyed.
    wait();
    BtLog(EventInformation, CategoryStartEnd, 1053);
}

int TPairingThread::Pair()
{
    // The thread has ended when this returns, so FResult can be read without a lock.
    RunAndWait(*this);
    return FResult;
}

void TPairingThread::run()
{
    // From here on the entries of this thread are queued to FHostContext and not logged directly.
    TBtLogRelay relay(FHostContext.get());
    TBluetoothStack &stack = BluetoothLayer::Stack();
    QEventLoop loop;
    bool finished = false;
    QTimer supervision;
    supervision.setSingleShot(true);
    QObject::connect(&supervision, &QTimer::timeout, &loop, [&] {
        if (finished)
            return;
        // Set before CancelPairing, so that a done call made from inside it returns at once and
        // cannot overwrite the time-out's number.
        finished = true;
        stack.CancelPairing();
        BtLog(EventWarning, CategoryStartEnd, 1061);
        FResult = kSupervisionNumber;
        loop.quit();
    });
    supervision.start(BluetoothTimings().pairingSupervisionMs);

    const QString address = FAddress;
    auto report = [address](const TPairingReport &r) {
        if (r.kind == TPairingReport::PinRequest) {
            BtLog(EventInformation, CategoryStartEnd, 1057, {address, QStringLiteral("False")});
        } else {
            // The number offered is not logged, only the kind of request.
            BtLog(EventInformation, CategoryStartEnd, 1054, {address, r.confirmationKind, QStringLiteral("-")});
        }
    };
    auto done = [&](const QString &error, const QString &text) {
        if (finished)
            return;
        finished = true;
        FResult = PairingNumberOf(error);
        if (FResult == 0)
            BtLog(EventInformation, CategoryStartEnd, 1055, {address});
        else
            BtLog(EventError, CategoryStartEnd, 1056, {address, QString::number(FResult), error + QStringLiteral(": ") + text});
        // done may come from inside StartPairing: the loop is left once it runs.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
    };
    if (FPin.isEmpty()) {
        BtLog(EventError, CategoryStartEnd, 1056,
                 {address, QString::number(kOtherFailure), QStringLiteral("Bluetooth/PairingPin: keine sechs Ziffern")});
        FResult = kOtherFailure;
    } else {
        BtLog(EventInformation, CategoryStartEnd, 1059, {address});
        stack.StartPairing(FRadio, address, FPin, report, done);
        // If done already came from inside StartPairing there is nothing to wait for; pending
        // events, such as its queued quit, are handled once instead.
        if (!finished)
            loop.exec();
        else
            loop.processEvents();
    }
    // Also covers the refused PIN: from here on neither the timer nor a late done call can change
    // FResult.
    finished = true;
    supervision.stop();
    // The stack forgets the handlers of this thread.
    stack.CancelPairing();
    BtLog(EventInformation, CategoryStartEnd, 1060);
}

int32_t PairBluetooth(const QString &address)
{
    BtLog(EventInformation, CategoryStartEnd, 1063, {address});
    // The pairing waits in a nested event loop, so the host can get here again for the same
    // address before the first call has returned.
    if (running().contains(address))
        return RC_BUSY;
    running().insert(address);
    // Releases the address on every way out, including the early return when there is no stack or
    // radio.
    struct TForget
    {
        QString address;
        ~TForget() { running().remove(address); }
    } forget{address};

    TBluetoothRadio radio;
    if (const int32_t result = BluetoothLayer::Ready(address, &radio))
        return result;
    // Stays 0 for a device that is already paired, which gives the result 0 without starting a
    // thread.
    int number = 0;
    if (!BluetoothLayer::Stack().IsPaired(radio, address)) {
        TPairingThread thread(radio, address, PairingPin());
        number = thread.Pair();
    }
    BtLog(EventInformation, CategoryConnect, 1062, {QString::number(number)});
    const int32_t result = PairingResultOf(number);
    if (result != RC_OK)
        BtLog(EventError, CategoryConnect, 1050, {QString::number(number)});
    return result;
}

} // namespace ruvocom
