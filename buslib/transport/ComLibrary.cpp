/*
 * Builds and tears down the library's shared state, which sits in one process-wide object reached
 * through Lib(). EnsureManager creates the event log, handle table, close timer and manager in
 * that order, keeping those that exist. Shutdown lets pending closes finish, closes the remaining
 * connections, and frees the log near the end because the steps before it still write events.
 */
#include "buslib/transport/ComLibrary.h"

#include "buslib/transport/CloseTimer.h"
#include "buslib/transport/DeviceSearch.h"
#include "buslib/transport/FtdiTransport.h"
#include "buslib/transport/HandleList.h"
#include "buslib/transport/Messages.h"
#include "buslib/transport/MyConManager.h"
#include "buslib/transport/TransportObject.h"
#include "buslib/transport/ruvoSocket.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

namespace ruvocom {

using buslib::CategoryConnect;
using buslib::CategoryStartEnd;
using buslib::EventError;
using buslib::EventInformation;
using buslib::EventWarning;

namespace {
QString libraryPath()
{
    return ModulePathOf(reinterpret_cast<const void *>(&libraryPath));
}

QString versionText()
{
    return GetFileVersionText(libraryPath());
}
} // namespace

TComLibrary &Lib()
{
    // Lives for the process: freed objects are reset by Shutdown().
    static TComLibrary *lib = new TComLibrary;
    return *lib;
}

// Entries are dropped silently while there is no log, which is so before the first EnsureManager
// and after a completed Shutdown.
void LogEvent(buslib::TEventType type, uint16_t category, uint32_t id, const QStringList &inserts)
{
    if (buslib::TEventlog *log = Lib().eventlog.get())
        log->Write(type, category, id, inserts);
}

QString ThreadIdText()
{
    return QString::number(qulonglong(gettid()));
}

int ReconnectIntervalMs()
{
    // "250" gives 250; "0", "-5" and "abc" give the default of 5000. The variable is read again on
    // each call.
    if (const char *value = std::getenv("VENTIQ_RUVOCOM_RECONNECT_MS")) {
        bool ok = false;
        const int ms = QByteArray(value).toInt(&ok);
        if (ok && ms > 0)
            return ms;
    }
    return 5000;
}

void EnsureManager()
{
    TComLibrary &lib = Lib();
    if (lib.manager)
        return;
    if (!lib.eventlog) {
        const QString path = libraryPath();
        lib.eventlog = std::make_unique<buslib::TEventlog>(QStringLiteral("ruvocomlibrary"), MessageTable(), path);
        lib.eventlog->Open();
    }
    LogEvent(EventInformation, CategoryStartEnd, 1001, {versionText(), OwnExecutablePath()});
    if (!lib.handles)
        lib.handles = std::make_unique<THandleList>();
    LogEvent(EventInformation, CategoryStartEnd, 1003, {ThreadIdText()});
    if (!lib.closeTimer)
        lib.closeTimer = std::make_unique<TCloseTimer>();
    // Made last, because its presence is what makes later calls return at once.
    lib.manager = std::make_unique<TMyConManager>();
    lib.ready = true;
}

namespace {

void waitForCloseTimer()
{
    TComLibrary &lib = Lib();
    if (!lib.closeTimer || !lib.closeTimer->IsActive())
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    // With the interval of 100 ms the wait ends after about 110 ms at the latest. It runs in 5 ms
    // turns of an event loop, because the timer can fire only while events are handled.
    const int limit = lib.closeTimer->Interval() + 10;
    while (lib.closeTimer->IsActive() && elapsed.elapsed() < limit) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void freeManager()
{
    TComLibrary &lib = Lib();
    if (lib.manager)
        lib.manager->ClearRequest();
    if (lib.udp) {
        try {
            lib.udp.reset(); // closes it
            LogEvent(EventInformation, CategoryConnect, 1025);
        } catch (...) {
            lib.udp.reset();
            LogEvent(EventWarning, CategoryConnect, 1025);
        }
    }
    while (lib.handles && lib.handles->Count() > 0) {
        THandleEntry *first = lib.handles->Item(1);
        // The number is copied because Close may remove the entry, after which the pointer must
        // not be used.
        const uint16_t handle = first->handle;
        if (lib.manager)
            lib.manager->Close(handle);
        // Removes an entry that Close left behind; otherwise the loop would meet the same one
        // again and not end.
        if (lib.handles && lib.handles->Find(handle))
            lib.handles->Remove(handle);
    }
    lib.connectionOpen = false;
    lib.handles.reset();
    lib.manager.reset();
    LogEvent(EventInformation, CategoryStartEnd, 1004, {ThreadIdText()});
}

} // namespace

void Shutdown()
{
    TComLibrary &lib = Lib();
    try {
        waitForCloseTimer();
        lib.closeTimer.reset();
        freeManager();
        ShutdownUsb();
        lib.search.reset();
        LogEvent(EventInformation, CategoryStartEnd, 1002, {versionText(), OwnExecutablePath()});
        if (lib.eventlog)
            lib.eventlog->Close();
        lib.udpLocalAddress.clear();
        lib.handles.reset();
        lib.eventlog.reset();
        TTransportObject::DeleteReleased();
    } catch (const std::exception &e) {
        LogEvent(EventError, CategoryConnect, 1014, {QString::fromLocal8Bit(e.what())});
    } catch (...) {
        LogEvent(EventError, CategoryConnect, 1014, {QStringLiteral("?")});
    }
    // Reached after an exception too, so the library does not stay marked as ready.
    lib.ready = false;
    lib.initCount = 0;
}

} // namespace ruvocom
