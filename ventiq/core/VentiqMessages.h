#pragma once
// The private messages of the main program as event types of the same
// numbers, each carrying its word parameter. A message goes to its target
// window; one "to the thread" goes to the hub object on the main thread.
// The application-wide filter of the main window handles them.

#include <QEvent>
#include <QObject>

#include <cstdint>

namespace VentiqMessage {
enum Type : int {
    wm_vqquit = 1123,
    wm_vqquitprepare = 1124,
    wm_relogin = 32892,
    wm_refreshfanparams = 32893,
    wm_optionschanged = 32894,
    wm_bringtofront = 32895,
    wm_reloadcompleted = 32896,
    wm_refreshdisplay = 32897,
    wm_restoretreepopup = 32898,
    wm_processadhocanswer = 32899,
    wm_reinittimersettings = 32900,
    wm_dialogclosed = 32901,
    wm_deferredinit = 32902,
    wm_autoaddressanswer = 32903,
    wm_autoaddresstimeout = 32904,
    wm_relayboxrecheck = 32905,
    wm_relayboxstatus = 32906,
    wm_usbchanged = 32907,
    wm_timemanipulationchanged = 32908,
    wm_switchnext = 32909,
};

inline QEvent::Type EventType(Type t) { return static_cast<QEvent::Type>(int(t)); }
bool IsVentiqMessage(int eventType);

// The object that stands for "the thread": posted messages without a window
// land here (on the main thread).
QObject *ThreadHub();

// Posts a message to a target (the hub when target is null).
void Post(Type t, uint64_t wParam = 0, QObject *target = nullptr);
} // namespace VentiqMessage

class TVentiqMessageEvent : public QEvent
{
public:
    TVentiqMessageEvent(VentiqMessage::Type t, uint64_t wParam)
        : QEvent(VentiqMessage::EventType(t))
        , WParam(wParam)
    {
    }
    uint64_t WParam;
};
