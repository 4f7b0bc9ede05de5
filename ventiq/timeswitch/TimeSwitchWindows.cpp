/*
 * Connects the time switch dialogs and the timer status to the main window through hooks held by
 * Tf_Struktur. RegisterTimeSwitchWindows only stores functions; they run later, when the window
 * picks a menu entry, asks for the status or starts the timer. startTimer then takes the clock and
 * the status manager for one window and ties their release to the end of that window.
 */
#include "ventiq/timeswitch/TimeSwitchWindows.h"

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/timeswitch/RelaySettingsForm.h"
#include "ventiq/timeswitch/TimeManipulationForm.h"
#include "ventiq/timeswitch/TimeSwitchDlg.h"
#include "ventiq/timeswitch/UpTimerStatus.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QObject>

#include <utility>

namespace {
// A double click on a status picture clicks its menu entry when that is
// enabled.
class TPictureClicks : public QObject
{
public:
    // The window is also the QObject parent, so the filter lives as long as the window whose
    // pictures it watches.
    TPictureClicks(Tf_Struktur *w)
        : QObject(w)
        , FWindow(w)
    {
        const std::pair<QLabel *, const char *> pictures[] = {{w->i_TimerOn, "mi_Timer"},
                                                              {w->i_IOUsed, "mi_IOSettings"},
                                                              {w->i_IOUsedUnavailable, "mi_IOSettings"},
                                                              {w->i_IOUsedNoLinks, "mi_IOSettings"},
                                                              {w->i_DateManipulation, "mi_ManipulateTime"}};
        for (const auto &p : pictures) {
            // The entry name travels on the label itself, so one filter can serve all the
            // pictures; three of them lead to the same entry.
            p.first->setProperty("ventiqMenuEntry", QLatin1String(p.second));
            p.first->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick) {
            // The action is looked up at the time of the click, so its current enabled state
            // decides.
            QAction *a = FWindow->Action(o->property("ventiqMenuEntry").toString());
            if (a && a->isEnabled())
                a->trigger();
            // The double click is consumed even when the entry is disabled or not found; other
            // events pass on to the label.
            return true;
        }
        return false;
    }

private:
    Tf_Struktur *FWindow;
};

// The program's hold on the status manager and on its test clock, taken at
// start-up step 10 and released with the main window.
void startTimer(Tf_Struktur *w)
{
    // A property on the window marks it as started. A second run would install another filter, and
    // one double click would then trigger the entry twice.
    if (w->property("ventiqTimerStarted").toBool())
        return;
    w->setProperty("ventiqTimerStarted", true);
    new TPictureClicks(w);
    TManipulateDateTime *clock = TManipulateDateTime::Create();
    TTimerStatusManager *m = TTimerStatusManager::Create();
    m->OnStatusChanged = [w] { w->OnTimerStateChanged(); };
    // The window is already being torn down when destroyed is emitted, so the lambda holds only
    // the manager and the clock. The callback is cleared before Free because it captures the
    // window pointer and must not run after this point.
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
        // Without a manager the status reads as tsNoTimer, so the window may ask before startTimer
        // has run.
        return m ? int(m->TimerStatus()) : int(tsNoTimer);
    };
    Tf_Struktur::TimerStartSlot() = startTimer;
    auto &slots = Tf_Struktur::MenuSlots();
    slots.insert(QStringLiteral("mi_Timer"), [](Tf_Struktur *w) {
        w->ChangeMenuStatus(false);
        auto *dlg = new TTimeSwitchDlg(TData::Data(), w->f_FanStruktur, w);
        // show() returns at once, so the dialog stays open after this handler has ended; the
        // window is passed as its owner.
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
