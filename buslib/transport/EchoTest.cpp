#include "buslib/transport/EchoTest.h"

#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/FtdiTransport.h"
#include "buslib/transport/HandleList.h"
#include "buslib/transport/ruvoCPDrv.h"

#include <QEventLoop>
#include <QTimer>

namespace ruvocom {

bool TEchoTest::Run(uint16_t handle)
{
    THandleList *handles = Lib().handles.get();
    THandleEntry *entry = handles ? handles->Find(handle) : nullptr;
    if (!entry)
        return false;
    const uint64_t uid = entry->uid;
    entry->SetEchoState(false);
    entry->SetEchoMode(true);

    if (entry->type == ComTypeRS232 && entry->serial) {
        const uint8_t ch = Lib().echoChar;
        QString error;
        entry->serial->Write(&ch, 1, &error);
        // Receptions keep being handled meanwhile (other connections too);
        // this port's only set its echo state while the echo mode is on.
        try {
            QEventLoop loop;
            QTimer::singleShot(WindowMs, &loop, &QEventLoop::quit);
            loop.exec();
        } catch (const std::exception &e) {
            LogEvent(buslib::EventError, buslib::CategoryConnect, 1041, {QString::fromLocal8Bit(e.what())});
        }
    } else if (entry->type == ComTypeUSB) {
        RunUsbEchoTest(handle, Lib().echoChar, WindowMs);
    }
    // TCP converters are taken to never echo; nothing is sent to them.

    // The connection may have gone while the thread's events were handled.
    handles = Lib().handles.get();
    entry = handles ? handles->Find(handle) : nullptr;
    if (!entry || entry->uid != uid)
        return false;
    const bool result = entry->EchoState();
    entry->SetEchoMode(false);
    return result;
}

} // namespace ruvocom
