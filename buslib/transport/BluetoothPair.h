#pragma once
// Pairing of the PC with a serial Bluetooth adapter (BluetoothPair). The
// pairing runs in a thread of its own (TPairingThread) under a supervision
// timer; the calling thread waits for it in a nested event loop.
//
// The PIN is the setting "Bluetooth/PairingPin" (organisation "Ruvomarvo",
// application "Ventiq", user scope), six decimal digits, default 830274.
// It is never written to any log.

#include "buslib/transport/BluetoothStack.h"

#include <QByteArray>
#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>

namespace ruvocom {

// BluetoothPair: 0 (also when already paired), 20 while a pairing of the
// same address runs, 15 without stack, 14 without radio, 16, 17 or 18.
int32_t PairBluetooth(const QString &address);

// The PIN setting; empty when it is set but not six decimal digits.
QByteArray PairingPin();

class TPairingThread : public QThread
{
    Q_OBJECT
public:
    TPairingThread(const TBluetoothRadio &radio, const QString &address, const QByteArray &pin);
    ~TPairingThread() override;

    // Starts the thread, waits for it in a nested event loop and returns
    // the stack's number: 0, 30, 31, 33, 43 (supervision time-out) or 1.
    int Pair();

protected:
    void run() override;

private:
    TBluetoothRadio FRadio;
    QString FAddress;
    QByteArray FPin;
    int FResult = 0;
    std::unique_ptr<QObject> FHostContext; // entries of the thread are logged on the caller's thread
};

} // namespace ruvocom
