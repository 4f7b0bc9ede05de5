#include "ventiq/core/PlanInteraction.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLScript.h"
#include "ventiq/core/FanInfoTexts.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/PlantViewHooks.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/ZoomView.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>

#include <cmath>

namespace {
const QString kSource = QStringLiteral("Hauptformular");

class QtScreens : public IScreenInfo
{
public:
    int Count() const override { return int(QGuiApplication::screens().size()); }
    QRect Bounds(int i) const override
    {
        const auto s = QGuiApplication::screens();
        return i >= 0 && i < s.size() ? s[i]->geometry() : QRect();
    }
    QRect WorkArea() const override
    {
        QScreen *s = QGuiApplication::primaryScreen();
        return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    }
    QRect VirtualDesktop() const override
    {
        QScreen *s = QGuiApplication::primaryScreen();
        return s ? s->virtualGeometry() : QRect(0, 0, 1024, 768);
    }
};
IScreenInfo *gScreens = nullptr;
// The window side of the running main window (for the edit-mode question).
TPlanInteraction *gCurrent = nullptr;
} // namespace

IScreenInfo *IScreenInfo::Current()
{
    static QtScreens qt;
    return gScreens ? gScreens : &qt;
}
void IScreenInfo::SetCurrent(IScreenInfo *info) { gScreens = info; }

TPlanInteraction::TPlanInteraction(Tf_Struktur *main, TData *data, TPlanArea *area)
    : QObject(main)
    , FMain(main)
    , FData(data)
    , FArea(area)
{
    FFans = std::make_unique<TFanPositionManager>(data->DisplayProperties(), &data->PWMColors);
    FView = std::make_unique<TGrafik>(area, data->DisplayProperties(), FFans.get(), data);
    TGrafik::SetGlobal(FView.get());
    FView->SelectFanInTree = [this](TStructureTreeNodeData *fan) {
        if (FMain->f_FanStruktur)
            FMain->f_FanStruktur->SelectFan(fan, true);
    };
    // The status bar's zoom follows every zoom at once, not only at the
    // next heartbeat (which pauses while a button is held on the plan).
    FView->ZoomChanged = [this] {
        if (FMain->l_Zoom)
            UpdateZoomLabel();
    };
    TPlanPaintBox *box = area->i_Raumplan;
    box->OnMouseDown = [this](QMouseEvent *e) { PaintBoxMouseDown(e->button(), e->modifiers(), e->position().toPoint()); };
    box->OnMouseMove = [this](QMouseEvent *e) { PaintBoxMouseMove(e->position().toPoint()); };
    box->OnMouseUp = [this](QMouseEvent *e) { PaintBoxMouseUp(e->button(), e->modifiers(), e->position().toPoint()); };
    box->OnWheel = [this](QWheelEvent *e) {
        if (Wheel(e->angleDelta().y(), e->position().toPoint()))
            e->accept();
        else
            e->ignore();
    };
    box->OnResize = [this] { Resized(); };
    connect(area->sc_horizontal, &QScrollBar::valueChanged, this, &TPlanInteraction::ScrollChanged);
    connect(area->sc_vertikal, &QScrollBar::valueChanged, this, &TPlanInteraction::ScrollChanged);
    FData->ViewState = TData::TViewState::View;
    // Only the tree window docks, and only on the left; docked again by
    // whatever way, the strip kept free for it belongs to the plan again.
    if (main->f_FanStruktur) {
        main->f_FanStruktur->setAllowedAreas(Qt::LeftDockWidgetArea);
        connect(main->f_FanStruktur, &QDockWidget::topLevelChanged, this, [this](bool floating) {
            if (!floating)
                releaseTreeStrip();
        });
    }
    main->installEventFilter(this);
    if (FView->BoxWidth() >= 50 && FView->BoxHeight() >= 50)
        UpdateScrollSteps();
    LayoutStatusBar();
    // The window sees keys first, whichever of its widgets has the focus.
    qApp->installEventFilter(this);
    // Whether the main window is in edit mode, for every window that asks.
    gCurrent = this;
    Tf_Struktur::EditModeSlot() = [] { return gCurrent && gCurrent->FisEditMode; };
}

TPlanInteraction::~TPlanInteraction()
{
    if (gCurrent == this)
        gCurrent = nullptr;
    if (Tf_SekundMain *z = ZoomWindowInstance())
        delete z;
    if (TGrafik::Global() == FView.get())
        TGrafik::SetGlobal(nullptr);
}

Tf_SekundMain *TPlanInteraction::ZoomWindow() const { return ZoomWindowInstance(); }

void TPlanInteraction::AssignDoubleClickHandler()
{
    if (FDoubleClickAssigned)
        return;
    FDoubleClickAssigned = true;
    FArea->i_Raumplan->OnDoubleClick = [this](QMouseEvent *) { PaintBoxDoubleClick(); };
}

void TPlanInteraction::PaintBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos)
{
    FMain->t_SystemTimer->stop();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Systemtimer aus"));
    FView->MouseDown(button, mods, pos.x(), pos.y());
}

void TPlanInteraction::PaintBoxMouseMove(QPoint pos)
{
    if (!FMain->f_FanStruktur || FMain->FisSystemStart != 0 || FMain->CancelApplication)
        return;
    try {
        const int x = std::clamp(pos.x(), 0, FView->BoxWidth()), y = std::clamp(pos.y(), 0, FView->BoxHeight());
        FMain->f_FanStruktur->Laufzeit = 0;
        FLastMousePosPhys = QPoint(x, y);
        FView->MouseMove(x, y);
        int px = x, py = y;
        if (FisEditMode) {
            FLastMousePosLog = QPoint(x + FView->HPos(), y + FView->VPos());
            if (FView->HasPlan() && FView->ZoomFaktorH != 0 && FView->ZoomFaktorV != 0) {
                px = RoundEven((x + FView->HPos()) / FView->ZoomFaktorH);
                py = RoundEven((y + FView->VPos()) / FView->ZoomFaktorV);
            }
            FEditModeTooltipMode = 2;
        } else {
            if (FView->ZoomFaktorH != 0)
                px = RoundEven((x + FView->HPos()) / FView->ZoomFaktorH);
            if (FView->ZoomFaktorV != 0)
                py = RoundEven((y + FView->VPos()) / FView->ZoomFaktorV);
            FLastMousePosLog = QPoint(px, py);
        }
        FMain->sb_Main[3]->setText(QStringLiteral("x: %1 (%2) y: %3 (%4)").arg(px).arg(x).arg(py).arg(y));
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("Fehler bei Mausbewegung auf dem Raumlan ") + QString::fromUtf8(ex.what()));
    }
}

void TPlanInteraction::PaintBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos)
{
    const int x = std::clamp(pos.x(), 0, FView->BoxWidth()), y = std::clamp(pos.y(), 0, FView->BoxHeight());
    FView->MouseUp(button, mods, x, y);
    FMain->EnableSystemTimer();
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Systemtimer an"));
}

void TPlanInteraction::PaintBoxDoubleClick()
{
    if (FMain->f_FanStruktur)
        FMain->f_FanStruktur->Laufzeit = 0;
    if (TPlantViewHooks::MouseClick) {
        TPlantViewHooks::MouseClick(FLastMousePosLog.x(), FLastMousePosLog.y());
        return;
    }
    if (FisEditMode)
        return;
    // The second press of the double click came before it and started a
    // selection; it is dropped here. Nothing is kept to swallow a later
    // press: the next click is the operator's own.
    FView->Selection.DeleteSelection(true);
    const QPoint m = FView->actMousePos;
    ZoomWindowShowPoint(m.x(), m.y(), FView->HPos(), FView->VPos());
    FView->Selection.DeleteSelection(true);
    if (FView->ZoomFaktorH == 0 || FView->ZoomFaktorV == 0)
        return;
    TStructureTreeNodeData *fan = FView->FanAtViewPoint(m.x(), m.y());
    if (!fan)
        return;
    if (fan->FailureStatus() == 10 || fan->FailureStatus() == 12) {
        ExplainUnknownStatus(FData, FArea->i_Raumplan->mapTo(FMain, m));
        return;
    }
    if (FMain->f_FanStruktur)
        FMain->f_FanStruktur->OpenParameterEditorFor(fan);
}

void TPlanInteraction::ExplainUnknownStatus(TData *data, QPoint at)
{
    data->ShowBalloon(at, tr("Error"), tr("Cannot edit settings of a fan with unknown status"), true, data->DisplayProperties()->TooltipTime);
    if (MessageBoxes::Show(MessageBoxes::Kind::Question,
                           tr("Fan settings mask cannot be opened for a fan \r\nwith communication failure.\r\nDo you want to read the troubleshooting help topic?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        ShowHelpContext(1294, data->AppDir());
}

bool TPlanInteraction::Wheel(int delta, QPoint pos)
{
    if (FMain->f_FanStruktur)
        FMain->f_FanStruktur->Laufzeit = 0;
    if (pos.x() < 0 || pos.y() < 0)
        return false;
    FView->MouseWheel(delta, pos);
    return true;
}

bool TPlanInteraction::Key(int key, Qt::KeyboardModifiers mods, bool keypad)
{
    if (key == Qt::Key_Escape) {
        FView->CancelSelectionSpriteExists();
        return false;
    }
    if (!(mods & Qt::ControlModifier) || FLastMousePosPhys.x() < 0 || FLastMousePosPhys.y() < 0)
        return false;
    if (key == Qt::Key_PageUp || (keypad && key == Qt::Key_Plus)) {
        FView->MouseWheel(120, FLastMousePosPhys);
        return true;
    }
    if (key == Qt::Key_PageDown || (keypad && key == Qt::Key_Minus)) {
        FView->MouseWheel(-120, FLastMousePosPhys);
        return true;
    }
    return false;
}

bool TPlanInteraction::eventFilter(QObject *watched, QEvent *event)
{
    // The keys this side takes are consumed where they are first delivered;
    // the others may be looked at again on their way up, which does nothing.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == FMain) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (Key(k->key(), k->modifiers(), k->modifiers() & Qt::KeypadModifier))
            return true;
    }
    if (watched == FMain && event->type() == QEvent::Resize)
        LayoutStatusBar();
    return QObject::eventFilter(watched, event);
}

void TPlanInteraction::ScrollChanged()
{
    FData->CancelHint();
    FView->Paint();
    if (FData->FanLocalHandler)
        FData->FanLocalHandler->RefreshLocalDefinitions(FFans->SelectedFans);
}

void TPlanInteraction::UpdateScrollSteps()
{
    auto steps = [](QScrollBar *sb, int extent) {
        if (extent < 10) {
            sb->setPageStep(1);
            sb->setSingleStep(1);
        } else {
            sb->setPageStep(extent);
            sb->setSingleStep(extent / 10);
        }
    };
    steps(FArea->sc_horizontal, FView->BoxWidth());
    steps(FArea->sc_vertikal, FView->BoxHeight());
}

void TPlanInteraction::Resized()
{
    if (FView->BoxWidth() < 50 || FView->BoxHeight() < 50)
        return;
    UpdateScrollSteps();
    LayoutStatusBar();
    FMain->OnTimerStateChanged();
    if (FMain->FisSystemStart == 0)
        FMain->UpdateRelayBoxStatus();
    const QRect work = IScreenInfo::Current()->WorkArea(), desk = IScreenInfo::Current()->VirtualDesktop();
    FView->InitScreenWidth(work.width(), desk.width(), FView->BoxWidth());
    if (FView->HasPlan())
        ZoomTo(FView->ZoomIdx < 100 ? 100 : FView->ZoomIdx);
}

void TPlanInteraction::LayoutStatusBar()
{
    constexpr int kPictureStrip = 21 + 16;
    int widths[7] = {0, 40, 80, 170, 80, 230, 120};
    const int windowWidth = FMain->width();
    // The user's panel widens to its text (user and configuration) as far
    // as the first panel keeps room for a zone's path; what still does not
    // fit shortens the user name, never the configuration's.
    QLabel *user = FMain->sb_Main[5];
    const QString config = QStringLiteral("  / ") + FData->FActiveConfigName;
    const int chrome = 2 * user->frameWidth() + 2 * user->indent() + 4;
    const QFontMetrics fm = user->fontMetrics();
    if (!FData->FActiveUserName.isEmpty()) {
        int fixed = 0;
        for (int i = 1; i < 7; ++i)
            fixed += i == 5 ? 0 : widths[i];
        const int room = std::max(widths[5], windowWidth - fixed - 200);
        widths[5] = std::clamp(fm.horizontalAdvance(FData->FActiveUserName + config) + chrome, widths[5], room);
    }
    int rest = windowWidth;
    for (int i = 1; i < 7; ++i)
        rest -= widths[i];
    const int height = FMain->statusBar()->height();
    int x = 0;
    for (int i = 0; i < 7; ++i) {
        const int w = i == 0 ? std::max(0, rest) : widths[i];
        FMain->sb_Main[i]->setGeometry(x, 0, w, height);
        x += w;
    }
    if (!FData->FActiveUserName.isEmpty()) {
        const QString whole = FData->FActiveUserName + config;
        const int forName = std::max(0, widths[5] - chrome - fm.horizontalAdvance(config));
        user->setText(fm.elidedText(FData->FActiveUserName, Qt::ElideMiddle, forName) + config);
        user->setToolTip(whole);
    }
    // The zoom text takes panels 1 and 2 right of the pictures' strip (two
    // 16-pixel pictures from panel 0's end + 5): over them, the pictures hid
    // the text.
    if (QLabel *zoom = FMain->l_Zoom) {
        zoom->setGeometry(FMain->sb_Main[1]->x() + kPictureStrip, 0, widths[1] + widths[2] - kPictureStrip, height);
        zoom->raise();
    }
    // The pictures sit over the panels; whether they show is decided by
    // their own routines, which the resize runs again.
    const int panel0 = FMain->sb_Main[0]->width();
    for (QLabel *l : {FMain->i_TimerOn, FMain->i_IOGroupTimer})
        l->move(panel0 + 5, 3);
    for (QLabel *l : {FMain->i_IOUsed, FMain->i_IOUsedUnavailable, FMain->i_IOUsedNoLinks})
        l->move(panel0 + 21, 3);
    FMain->i_DateManipulation->move(windowWidth - FMain->i_DateManipulation->width() - 10, 3);
    for (QLabel *l : {FMain->i_TimerOn, FMain->i_IOGroupTimer, FMain->i_IOUsed, FMain->i_IOUsedUnavailable,
                      FMain->i_IOUsedNoLinks, FMain->i_DateManipulation})
        l->raise();
}

void TPlanInteraction::ZoomTo(int percent)
{
    if (percent == 100) {
        FView->Zoom(100, false);
        return;
    }
    // Keep the plan point in the middle of the view where it is: what the
    // operator looks at stays in view.
    const QPointF middle = FView->MiddleOfView();
    FView->Zoom(percent, true);
    FView->CentreOn(middle.x(), middle.y());
    // The fan selected in the tree stays in view: when the zoom took it out,
    // the view moves to it.
    TStructureTreeNodeData *fan = FData->Treeview ? FData->Treeview->GetNodeData(FData->Treeview->Selected()) : nullptr;
    if (!fan || fan->NodeType != stFanNode || !FFans->Fans().contains(fan))
        return;
    const QRect r = FView->GetFanPos(fan, FView->HPos(), FView->VPos(), FView->ZoomFaktorH, FView->ZoomFaktorV);
    if (!r.isEmpty() && !QRect(0, 0, FView->BoxWidth(), FView->BoxHeight()).contains(r))
        FView->CentreOn((fan->TopLeftX + fan->BottomRightX) / 2.0L, (fan->TopLeftY + fan->BottomRightY) / 2.0L);
}

TPlanInteraction::TPlace TPlanInteraction::Place() const { return {FView->ZoomIdx, FView->MiddleOfView()}; }

void TPlanInteraction::RestorePlace(const TPlace &place)
{
    if (!FView->HasPlan() || place.Zoom <= 100)
        return;
    FView->Zoom(place.Zoom, true);
    FView->CentreOn(place.Middle.x(), place.Middle.y());
}

void TPlanInteraction::Zoom100()
{
    FView->SetSelZoom(100);
    if (FisEditMode)
        FView->Selection.DeleteSelection(true);
    FView->ReinitFanMap(false, true);
    if (!FInitWideWindow)
        FView->Paint();
    if (FData->FanLocalHandler)
        FData->FanLocalHandler->ResetAll();
}

void TPlanInteraction::ZoomIn() { FView->MouseWheel(100, QPoint(FView->BoxWidth() / 2, FView->BoxHeight() / 2)); }
void TPlanInteraction::ZoomOut() { FView->MouseWheel(-100, QPoint(FView->BoxWidth() / 2, FView->BoxHeight() / 2)); }

void TPlanInteraction::UpdateMultiMonitorChecks()
{
    const bool separate = ZoomWindowInstance() != nullptr;
    const bool big = FMain->width() == IScreenInfo::Current()->VirtualDesktop().width();
    if (QAction *a = FMain->Action(QStringLiteral("mi_SeparateWindows")))
        a->setChecked(separate);
    if (QAction *a = FMain->Action(QStringLiteral("mi_BigWindow")))
        a->setChecked(big);
    if (QAction *a = FMain->Action(QStringLiteral("mi_MultiMonitorOff")))
        a->setChecked(!separate && !big);
}

void TPlanInteraction::ShowWideScreenEntries()
{
    if (QAction *big = FMain->Action(QStringLiteral("mi_BigWindow")))
        big->setVisible(IScreenInfo::Current()->Count() >= 2);
}

void TPlanInteraction::BigWindow()
{
    FInitWideWindow = true;
    IScreenInfo *s = IScreenInfo::Current();
    QAction *big = FMain->Action(QStringLiteral("mi_BigWindow"));
    const bool marked = FMain->width() == s->VirtualDesktop().width();
    if (big)
        big->setChecked(marked);
    if (s->WorkArea().width() >= s->VirtualDesktop().width()) {
        FInitWideWindow = false;
        return;
    }
    FView->DoNotPaint = true;
    FMain->setWindowState(Qt::WindowNoState);
    if (marked)
        FView->ZoomIdx = 100;
    FMain->setGeometry(0, 0, marked ? s->WorkArea().width() : s->VirtualDesktop().width(), s->VirtualDesktop().height());
    // All three marks by their rule, so "Off" (and its tool button) follows too.
    UpdateMultiMonitorChecks();
    FInitWideWindow = false;
    FView->DoNotPaint = false;
    FView->ReinitFanMap(true, false);
}

void TPlanInteraction::SeparateWindows()
{
    if (FisEditMode) {
        if (ZoomWindowInstance())
            ToggleZoomWindow(nullptr, FData->DisplayProperties());
    } else {
        IScreenInfo *s = IScreenInfo::Current();
        FView->InitScreenWidth(s->WorkArea().width(), s->VirtualDesktop().width(), FView->BoxWidth());
        FView->ReinitFanMap(false, false);
        ToggleZoomWindow(FMain, FData->DisplayProperties());
        Zoom100();
    }
    UpdateMultiMonitorChecks();
}

void TPlanInteraction::MultiMonitorOff()
{
    IScreenInfo *s = IScreenInfo::Current();
    const bool big = FMain->width() == s->VirtualDesktop().width();
    if (QAction *a = FMain->Action(QStringLiteral("mi_BigWindow")))
        a->setChecked(big);
    if (!big && !ZoomWindowInstance())
        return;
    if (ZoomWindowInstance())
        ToggleZoomWindow(nullptr, FData->DisplayProperties());
    UpdateMultiMonitorChecks();
    if (s->WorkArea().width() >= s->VirtualDesktop().width())
        return;
    FMain->setWindowState(Qt::WindowNoState);
    FMain->move(0, 0);
    if (s->WorkArea().width() >= FMain->width())
        return;
    FMain->resize(s->WorkArea().width(), s->VirtualDesktop().height());
    Zoom100();
    UpdateMultiMonitorChecks();
}

void TPlanInteraction::TreeUndocked()
{
    Tf_FanStruktur *t = FMain->f_FanStruktur;
    if (!t)
        return;
    // The stored floating bounds, when they are a usable rectangle on a
    // screen and a floating place of its own: bounds stored while the tree
    // was docked are its docked place, over what is the plan once it floats.
    const QRect here = t->isFloating() ? t->geometry() : QRect(t->mapToGlobal(QPoint(0, 0)), t->size());
    const QRect bounds(FData->Dockx, FData->Docky, FData->Dockw, FData->Dockh);
    bool onScreen = false;
    for (int i = 0; i < IScreenInfo::Current()->Count(); ++i)
        onScreen = onScreen || IScreenInfo::Current()->Bounds(i).intersects(bounds);
    const bool dockedPlace = !t->isFloating() && (bounds.topLeft() - here.topLeft()).manhattanLength() <= 4
                             && std::abs(bounds.width() - here.width()) <= 4;
    if (bounds.width() >= 100 && bounds.height() >= 100 && onScreen && !dockedPlace) {
        t->FloatAt([bounds] { return bounds; });
        return;
    }
    if (t->isFloating()) {
        t->FloatAt([here] { return QRect(here.topLeft(), here.size().expandedTo(QSize(100, 100))); });
        return;
    }
    // Out of the dock, the plan takes the dock's room; the place beside it
    // is known once the main window's layout has given the plan that room.
    t->FloatAt([this, t, here] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (QLayout *layout = FMain->layout())
            layout->activate();
        const int minimum = std::max({t->minimumSizeHint().width(), t->minimumWidth(), 100});
        return placeBesidePlan(t, std::max(here.width(), minimum), minimum);
    });
}

QRect TPlanInteraction::placeBesidePlan(QWidget *tree, int width, int minimum)
{
    // The client area of a floating tree beside the plan: in the room that
    // the plan, shown at its proportions, leaves at the right of the paint
    // box, or where there is no such room (zoomed in, a tall plan), at the
    // plan area's right edge on a strip the plan area gives up until the
    // tree docks again.
    QWidget *box = FArea->i_Raumplan;
    const QRect area(box->mapToGlobal(QPoint(0, 0)), box->size());
    const QRect whole(FArea->mapToGlobal(QPoint(0, 0)), FArea->size());
    // The frame the window manager is to give the floating tree; when it
    // cannot tell, the one it gave the main window.
    QMargins frame = ExpectedWindowFrame(tree);
    if (frame.isNull()) {
        const QRect inner = FMain->geometry(), outer = FMain->frameGeometry();
        frame = QMargins(std::max(0, inner.left() - outer.left()), std::max(0, inner.top() - outer.top()),
                         std::max(0, outer.right() - inner.right()), std::max(0, outer.bottom() - inner.bottom()));
    }
    const int sides = frame.left() + frame.right();
    // The plan's right edge as the view shows it in the box it has now.
    int planRight = area.right() + 1;
    if (FView->HasPlan() && FView->PlanWidth() > 0)
        planRight = std::min(planRight, area.left() - FView->HPos() + int(std::ceil(FView->PlanWidth() * double(FView->ZoomFaktorH))));
    int right = area.right();
    if (const int free = area.right() + 1 - planRight - sides; free >= minimum) {
        width = std::min(width, free);
    } else if (whole.width() - width - sides >= FArea->minimumWidth()) {
        FArea->setContentsMargins(0, 0, width + sides, 0);
        FArea->Relayout();
        right = whole.right();
    }
    QRect place(QPoint(right - frame.right() - width + 1, whole.top() + frame.top()),
                QPoint(right - frame.right(), whole.bottom() - frame.bottom()));
    if (place.height() < 100)
        place.setHeight(100);
    // Not above the work area, where its title bar could not be reached.
    if (QScreen *screen = FMain->screen())
        place.moveTop(std::max(place.top(), screen->availableGeometry().top() + frame.top()));
    return place;
}

void TPlanInteraction::TreeDocked()
{
    // The entry reaches the state it names whatever the stored layout said.
    Tf_FanStruktur *t = FMain->f_FanStruktur;
    if (!t || !t->isFloating())
        return;
    t->setFloating(false);
    FMain->addDockWidget(Qt::LeftDockWidgetArea, t);
    t->show();
}

void TPlanInteraction::releaseTreeStrip()
{
    if (FArea->contentsMargins() != QMargins()) {
        FArea->setContentsMargins(QMargins());
        FArea->Relayout();
    }
}

void TPlanInteraction::UpdateZoomLabel()
{
    const int zoom = FView->ZoomIdx;
    if (zoom == FOldZoomidx)
        return;
    FOldZoomidx = zoom;
    FMain->l_Zoom->setText(QStringLiteral("  ") + tr("Zoom %1%").arg(zoom == 0 ? 100 : zoom) + QStringLiteral("  "));
}

void TPlanInteraction::ApplyDisplayOptions(bool reloadStored)
{
    if (reloadStored)
        FData->LoadOptionen();
    TGraphicsData *d = FData->DisplayProperties();
    ZoomWindowSetStandardZoom(d->StandardZoomFact);
    if (FData->Tree())
        FData->Tree()->ChangeFanMetrics(d->FanBoxWidth, d->FanBoxHeight);
    FView->InvalidateFloorPlan();
    const int zoom = FView->ZoomIdx;
    FView->SetSelZoom(100);
    if (FisEditMode)
        FView->Selection.DeleteSelection(true);
    FView->ReinitFanMap(true, true);
    FView->ZoomIdx = zoom;
    if (FView->HasPlan())
        ZoomTo(std::max(100, zoom));
}

void TPlanInteraction::SaveWindowLayout()
{
    if (FMain->CancelApplication)
        return;
    try {
        DisplayPositionEntry e;
        try {
            e.lastzone = FData->Treeview ? FData->Treeview->GetSelectedID() : 0;
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Fehler beim Speichern der Fensterpositionen GetSelectedID: ") + QString::fromUtf8(ex.what()));
        }
        // Maximised, the bounds to go back to are stored.
        const QRect g = FMain->isMaximized() && FMain->normalGeometry().isValid() ? FMain->normalGeometry() : FMain->geometry();
        e.HLeft = g.left();
        e.HTop = g.top();
        e.HWidth = g.width();
        e.HHeight = g.height();
        if (Tf_FanStruktur *t = FMain->f_FanStruktur) {
            // Docked, the floating bounds are kept for the next undocking.
            QRect b = t->geometry();
            if (!t->isFloating())
                b = FData->Dockw > 0 && FData->Dockh > 0 ? QRect(FData->Dockx, FData->Docky, FData->Dockw, FData->Dockh)
                                                        : QRect(t->mapToGlobal(QPoint(0, 0)), t->size());
            e.BLeft = b.left();
            e.BTop = b.top();
            e.BWidth = b.width();
            e.BHeight = b.height();
            e.TreeDockState = t->isFloating() ? 0 : 1;
        } else {
            e.BWidth = 50;
            e.BHeight = 100;
        }
        if (Tf_SekundMain *z = ZoomWindowInstance()) {
            const QRect b = z->geometry();
            e.ZLeft = b.left();
            e.ZTop = b.top();
            e.ZWidth = b.width();
            e.ZHeight = b.height();
            e.ZoomWindowState = 1;
        } else {
            e.ZWidth = 50;
            e.ZHeight = 100;
        }
        if (Tf_FanStruktur *t = FMain->f_FanStruktur)
            t->SaveExpandedZones();
        e.zoomfactor = FView->ZoomIdx;
        e.xpos = FView->HPos();
        e.ypos = FView->VPos();
        e.HWindowState = FMain->isMaximized() ? 2 : 0;
        int32_t r = 0;
        try {
            OleCheck(FData->Com()->SaveDisplayPosition(e, r), "SaveDisplayPosition");
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Fehler beim Speichern der Fensterpositionen (COM Server) ") + QString::fromUtf8(ex.what()));
        }
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Speichern der Fensterpositionen: ") + QString::fromUtf8(ex.what()));
    }
}

namespace {
// The window's bounds as stored (the client area); bounds whose title bar
// would lie above the screen's work area (as the defaults of a new user at
// 0, 0) put the whole window, frame included, at the work area's corner.
void applyNormalBounds(QWidget *w, const QRect &r)
{
    QScreen *s = QGuiApplication::screenAt(r.center());
    if (!s)
        s = w->screen();
    const QRect avail = s ? s->availableGeometry() : QRect();
    const int titleRoom = 20;
    if (avail.isEmpty() || (avail.contains(r.topLeft()) && r.top() - avail.top() >= titleRoom)) {
        w->setGeometry(r);
        return;
    }
    w->resize(r.size().boundedTo(avail.size()));
    w->move(avail.topLeft());
}
} // namespace

void TPlanInteraction::RestoreWindowLayout()
{
    // A geometry given to a maximised window makes the window manager drop
    // the maximised state, so the stored bounds are applied only to a window
    // that is not maximised (for a maximised one they are the bounds it goes
    // back to), and a window that is maximised already is left as it stands.
    const bool maximised = FData->MainWindowState >= 2 || FData->MainWindowState < 0;
    const bool bounds = FData->MainWindowWidth > 0 && FData->MainWindowHeight > 0;
    if (maximised) {
        if (!FMain->isMaximized()) {
            // On a shown window the window manager may still be answering
            // an earlier state change; a geometry given then drops the
            // maximised state it is about to report. The bounds go only to
            // a window that is not shown yet.
            if (bounds && !FMain->isVisible())
                applyNormalBounds(FMain, QRect(FData->MainWindowLeft, FData->MainWindowTop, FData->MainWindowWidth, FData->MainWindowHeight));
            FMain->setWindowState(FMain->windowState() | Qt::WindowMaximized);
        }
    } else {
        if (FMain->isMaximized())
            FMain->setWindowState(FMain->windowState() & ~Qt::WindowMaximized);
        if (bounds)
            applyNormalBounds(FMain, QRect(FData->MainWindowLeft, FData->MainWindowTop, FData->MainWindowWidth, FData->MainWindowHeight));
    }
    FView->InvalidateFloorPlan();
    if (Tf_FanStruktur *t = FMain->f_FanStruktur) {
        if (FData->Docking) {
            t->setFloating(false);
            FMain->addDockWidget(Qt::LeftDockWidgetArea, t);
        } else {
            TreeUndocked();
        }
    }
    if (!FData->ZoomOffen) {
        if (ZoomWindowInstance())
            ToggleZoomWindow(nullptr, FData->DisplayProperties());
    } else if (!ZoomWindowInstance()) {
        ToggleZoomWindow(FMain, FData->DisplayProperties());
        if (Tf_SekundMain *z = ZoomWindowInstance(); z && FData->ZoomWinWidth > 0 && FData->ZoomWinHeight > 0)
            z->setGeometry(FData->ZoomWinLeft, FData->ZoomWinTop, FData->ZoomWinWidth, FData->ZoomWinHeight);
    }
}

void TPlanInteraction::ToggleEditMode()
{
    SaveWindowLayout();
    if (FisEditMode) {
        if (TPlantViewHooks::CloseStructureEditor)
            TPlantViewHooks::CloseStructureEditor(FMain);
        LeaveEditMode();
        return;
    }
    if (!FData->Treeview)
        return;
    TVirtualTree *tree = FData->Treeview.get();
    // The first node selected in the tree control, else the first node.
    QStandardItem *node = nullptr;
    if (Tf_FanStruktur *t = FMain->f_FanStruktur; t && t->VST->selectionModel()) {
        QModelIndexList selected = t->VST->selectionModel()->selectedIndexes();
        std::sort(selected.begin(), selected.end(), [t](const QModelIndex &a, const QModelIndex &b) {
            return t->VST->visualRect(a).top() < t->VST->visualRect(b).top();
        });
        if (!selected.isEmpty())
            node = tree->Model()->itemFromIndex(selected.first());
    }
    if (!node)
        node = tree->GetFirstNode();
    if (!node) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Aufruf Edit-Mode: erster Baumknoten nicht assigned!"));
        return;
    }
    if (TStructureTreeNodeData *d = tree->GetNodeData(node); d && d->NodeType == stFanNode) {
        if (!node->parent()) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Aufruf Edit-Mode: Parent für Fan nicht assigned!"));
            return;
        }
        node = node->parent();
        if (FMain->f_FanStruktur) {
            FMain->f_FanStruktur->VST->clearSelection();
            FMain->f_FanStruktur->VST->setCurrentIndex(node->index());
        }
        tree->Select(node, false);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    FisEditMode = true;
    FMain->ChangeMenuStatus(false);
    // The entry that ends edit mode stays reachable, and so the menu it is in.
    if (QAction *a = FMain->Action(QStringLiteral("mi_EditMode"))) {
        a->setEnabled(true);
        for (QObject *o : a->associatedObjects())
            if (auto *m = qobject_cast<QMenu *>(o))
                m->menuAction()->setEnabled(true);
    }
    if (TPlantViewHooks::OpenStructureEditor && TPlantViewHooks::OpenStructureEditor(FMain, node) && FData->StructureEditor)
        // The editor closed by itself ends edit mode as well.
        connect(FData->StructureEditor.data(), &QObject::destroyed, this, [this] { LeaveEditMode(); });
    if (ZoomWindowInstance())
        ToggleZoomWindow(nullptr, FData->DisplayProperties());
    FView->SetEditMode(true);
}

void TPlanInteraction::LeaveEditMode()
{
    if (!FisEditMode)
        return;
    FisEditMode = false;
    FView->SetEditMode(false);
    FMain->ChangeMenuStatus(true);
}

void TPlanInteraction::ShowTitles(bool on)
{
    FanInfoTexts::ShowTitles = on;
    ZoomWindowDraw();
    FView->Paint();
}

void TPlanInteraction::HeartbeatTick()
{
    if (!FisEditMode || FEditModeTooltipMode <= 0)
        return;
    if (--FEditModeTooltipMode > 0)
        return;
    if (TStructureTreeNodeData *fan = FView->FanAtViewPoint(FLastMousePosPhys.x(), FLastMousePosPhys.y()))
        FView->ShowFanHint(fan, true);
}
