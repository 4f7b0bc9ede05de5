#include "TimeSwitchWindows.h"

#include "FakeTime.h"
#include "MainWindow.h"
#include "RelaySettingsForm.h"
#include "TimeManipulationForm.h"
#include "TimeSwitchDlg.h"
#include "TolvaData.h"
#include "UpTimerStatus.h"

#include <QObject>

namespace {
// The program's hold on the status manager and on its test clock, taken at
// start-up step 10 and released with the main window.
void startTimer(Tf_Struktur *w)
{
    if (w->property("ventiqTimerStarted").toBool())
        return;
    w->setProperty("ventiqTimerStarted", true);
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    TTimerStatusManager *m = TTimerStatusManager::Create();
    m->OnStatusChanged = [w] { w->OnTimerStateChanged(); };
    QObject::connect(w, &QObject::destroyed, [m, clock] {
        m->OnStatusChanged = nullptr;
        m->Free();
        clock->Free();
    });
}
} // namespace

void RegisterTimeSwitchWindows()
{
    Tf_Struktur::TimerStatusSlot() = [] {
        const TTimerStatusManager *m = TTimerStatusManager::Instance();
        return m ? int(m->TimerStatus()) : int(tsNoTimer);
    };
    Tf_Struktur::TimerStartSlot() = startTimer;
    auto &slots = Tf_Struktur::MenuSlots();
    slots.insert(QStringLiteral("mi_Timer"), [](Tf_Struktur *w) {
        w->ChangeMenuStatus(false);
        auto *dlg = new TTimeSwitchDlg(TData::Data(), w->f_FanStruktur, w);
        dlg->show();
    });
    slots.insert(QStringLiteral("mi_IOSettings"), [](Tf_Struktur *w) {
        w->ChangeMenuStatus(false);
        ShowIOSettingsDialog(w, QLatin1String(kDragSourceComponentName), w->FRelaisBoxStatus == 0);
    });
    slots.insert(QStringLiteral("mi_ManipulateTime"), [](Tf_Struktur *w) {
        auto *dlg = new Tf_TimeManipulation(TData::Data(), w);
        w->ChangeMenuStatus(false);
        dlg->show();
    });
}
