/*
 * Holds one shared manager that owns the global time switch and decides whether it runs. Data
 * flows from the API object into the switch: first times and links, then the flags that turn it on
 * or off. Create and Free count references. Both update methods return without a change while
 * there is no TData.
 */
#include "ventiq/timeswitch/UpTimerStatus.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/timeswitch/UpSchaltuhr.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {
const QString kSource = QStringLiteral("UpTimerStatus");
TTimerStatusManager *gInstance = nullptr;
} // namespace

TTimerStatusManager *TTimerStatusManager::Create()
{
    if (!gInstance) {
        gInstance = new TTimerStatusManager;
        gInstance->FReferences = 1;
        gInstance->FGlobalTimer = new TSchaltuhr;
        // A failed load is only logged: the caller still gets the instance, and if the times could
        // not be loaded the status stays tsNoTimer.
        try {
            gInstance->UpdateGlobalTimerSettings();
            gInstance->FTimerStatus = tsNoTimer;
            gInstance->UpdateTimerStatus();
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Zeitschaltuhr nicht geladen: ") + QString::fromUtf8(ex.what()));
        }
        return gInstance;
    }
    ++gInstance->FReferences;
    return gInstance;
}

TTimerStatusManager *TTimerStatusManager::Instance() { return gInstance; }

void TTimerStatusManager::Free()
{
    if (--FReferences > 0)
        return;
    // Cleared before the delete, so Instance() gives null from here on.
    if (gInstance == this)
        gInstance = nullptr;
    delete this;
}

TTimerStatusManager::~TTimerStatusManager() { delete FGlobalTimer; }

void TTimerStatusManager::UpdateGlobalTimerSettings()
{
    TData *d = TData::Data();
    if (!d)
        return;
    TimerTimeDefinition times;
    OleCheck(d->Com()->GetTimeSettings(1, times), "GetTimeSettings");
    // The times go in first, because InitSwitchCommands may at once send the commands of the
    // current state.
    FGlobalTimer->SetTimes(times);
    FGlobalTimer->InitSwitchCommands(d->Tree(), d->InterfaceList.get());
}

void TTimerStatusManager::UpdateTimerStatus()
{
    TData *d = TData::Data();
    if (!d)
        return;
    const TTimerStatus before = FTimerStatus;
    int32_t ioTimer = 0;
    OleCheck(d->Com()->GetIOSettingsTimerExists(ioTimer), "GetIOSettingsTimerExists");
    if (ioTimer == 1) {
        FGlobalTimer->SetActive(false);
        FTimerStatus = tsIOGroupTimer;
    } else {
        GlobalTimerSettings g;
        OleCheck(d->Com()->GetGlobalTimerSettings(g), "GetGlobalTimerSettings");
        const bool active = g.active > 0;
        FGlobalTimer->SetActive(active);
        FTimerStatus = active ? tsGlobalTimer : tsNoTimer;
    }
    // The switch is already set when listeners are told, and an unchanged status stays silent.
    if (FTimerStatus != before && OnStatusChanged)
        OnStatusChanged();
}

void TTimerStatusManager::ReapplyAfterLinksChanged()
{
    VentiqMessage::Post(VentiqMessage::wm_reinittimersettings);
    // Posted after the message, so it runs once the tree knows the new links.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            // Looked up when the call runs, not captured, since the last Free may have come in
            // between.
            TTimerStatusManager *m = Instance();
            if (!m)
                return;
            // Qt does not support exceptions leaving a handler into the event loop.
            try {
                m->UpdateGlobalTimerSettings();
                m->UpdateTimerStatus();
            } catch (const std::exception &ex) {
                Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
            }
        },
        Qt::QueuedConnection);
}
