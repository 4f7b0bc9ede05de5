/*
 * Recognises the program's own event numbers and queues events through Qt, which deletes each one
 * after delivery.
 */
#include "ventiq/core/VentiqMessages.h"

#include <QCoreApplication>

namespace VentiqMessage {

bool IsVentiqMessage(int eventType)
{
    // The two quit numbers lie apart from the run wm_relogin to wm_switchnext, so a number added
    // outside that run needs its own test here.
    return eventType == wm_vqquit || eventType == wm_vqquitprepare || (eventType >= wm_relogin && eventType <= wm_switchnext);
}

QObject *ThreadHub()
{
    static QObject *hub = [] {
        auto *o = new QObject(QCoreApplication::instance());
        o->setObjectName(QStringLiteral("VentiqThreadHub"));
        return o;
    }();
    return hub;
}

void Post(Type t, uint64_t wParam, QObject *target)
{
    QCoreApplication::postEvent(target ? target : ThreadHub(), new TVentiqMessageEvent(t, wParam));
}

} // namespace VentiqMessage
