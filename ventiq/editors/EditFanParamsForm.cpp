// The form of the parameter dialog: its widgets, their layout, timers and
// the connections of the commands (the designed pages are built with their
// work in EditFanParamsPages.cpp).

#include "ventiq/editors/EditFanParams.h"

#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/editors/EditFanParamsParts.h"
#include "ventiq/editors/EditorIds.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace EditFanParamsParts;

// Builds the dialog from top to bottom: menu, tool bar, the fan list beside the shown device, the
// pages and the buttons, then the status bar. Timers and connections come last, because
// buildTimers and connectCommands connect widgets that the earlier steps create; called sooner,
// they would work on pointers that are not set yet. A command has one button that carries its
// handler, and its menu entry and second button merely click that one. A choice in the tree
// reaches its page through a short timer.
void Tf_EditFanParams::buildUi()
{
    setWindowTitle(tr("Fan settings"));
    resize(877, 600);
    // A first lower bound for the width; it is raised further down, once the layout knows what its
    // tools and buttons need.
    setMinimumWidth(553);
    setMinimumHeight(600);
    // With the minimum of 600 this leaves 140 pixels of play in the height; longer pages scroll in
    // their own area instead of stretching the dialog.
    setMaximumHeight(740);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    buildMenu(root);
    buildToolBar(root);
    // Menu, tool bar and status bar run from edge to edge; the fan list, the
    // pages and the buttons keep the style's margins, so that no button
    // (the longer German ones included) touches the window's border.
    auto *body = new QHBoxLayout;
    body->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0, style()->pixelMetric(QStyle::PM_LayoutRightMargin),
                             style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    buildFanList(body);
    auto *centre = new QVBoxLayout;
    buildShownDevice(centre);
    buildPageArea(centre);
    buildButtons(centre);
    body->addLayout(centre);
    root->addLayout(body);
    buildStatusBar(root);
    // The smallest width is also the one at which every tool and button
    // shows its whole text (the German ones are longer).
    setMinimumWidth(std::max(minimumWidth(), root->minimumSize().width()));
    buildTimers();
    connectCommands();
}

void Tf_EditFanParams::buildMenu(QVBoxLayout *root)
{
    auto *menu = new QMenuBar(this);
    QMenu *actions = menu->addMenu(tr("&Actions"));
    // The entries get no work here: connectCommands ties them to their buttons, so a new entry
    // needs a connection there as well.
    FSet = actions->addAction(tr("&Set values (current fan)"));
    FSetAll = actions->addAction(tr("Se&t values (all fans in list)"));
    FReset = actions->addAction(tr("&Reset (current fan)"));
    FResetAll = actions->addAction(tr("Reset a&ll (all fans)"));
    FRemove = actions->addAction(tr("R&emove fans from selection"));
    FLogFanSettings = actions->addAction(tr("&Log fan settings"));
    // "Help" is an entry of the menu bar itself: it opens the help at once.
    FHelp = menu->addAction(tr("&Help"));
    // setMenuBar puts the bar above the layout's items and outside its margins, so it does not
    // depend on the order of the other additions.
    root->setMenuBar(menu);
}

void Tf_EditFanParams::buildToolBar(QVBoxLayout *root)
{
    // Each tool button carries a short name of the menu entry it stands for
    // (the full entries do not fit side by side at the dialog's width) and
    // the longer hint as its tool tip.
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(4, 2, 4, 2);
    // The button pointer is taken by reference, so that the new button lands in the dialog's
    // member, where connectCommands finds it.
    auto tool = [&](QToolButton *&b, const char *name, const QString &text, const QString &hint) {
        b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setText(text);
        b->setAutoRaise(true);
        toolbar->addWidget(b);
    };
    tool(tb_set, "tb_set", tr("Set"), tr("Apply settings shown to selected fan"));
    tool(tb_SetAll, "tb_SetAll", tr("Set all"), tr("Apply settings shown to all listed fans"));
    tool(tb_reset, "tb_reset", tr("Reset"), tr("Reset selected fan"));
    tool(tb_resetall, "tb_resetall", tr("Reset all"), tr("Reset all fans from list"));
    tool(tb_SaveFanProtocol, "tb_SaveFanProtocol", tr("Log settings"), tr("Saves the currently displayed fan settings in a file"));
    // Takes fans out of this editor's list (the plant keeps them); with one
    // fan left there is nothing to take out.
    tool(tb_entfernen, "tb_entfernen", tr("Remove from list"), tr("Remove selected fans from selection"));
    tool(tb_help, "tb_help", tr("Help"), tr("Help"));
    toolbar->addStretch();
    root->addLayout(toolbar);
}

void Tf_EditFanParams::buildFanList(QHBoxLayout *body)
{
    auto *left = new QVBoxLayout;
    lb_Fan = new QListWidget(this);
    lb_Fan->setObjectName(QStringLiteral("lb_Fan"));
    // Several fans can be marked with Ctrl or Shift, which the removal of selected fans needs.
    lb_Fan->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lb_Fan->setFixedWidth(160);
    lb_Fan->setAcceptDrops(true);
    // An item view gets its mouse and drop events at the viewport, so a filter on the list itself
    // would miss them.
    lb_Fan->viewport()->installEventFilter(this);
    left->addWidget(lb_Fan);
    // Hidden store for the attribute labels and controls: they are created as its children and
    // return to it before a new layout. As it is never laid out as a page, whatever sits in it
    // stays out of sight, and it owns these widgets meanwhile.
    p_invisible = new QWidget(this);
    p_invisible->setObjectName(QStringLiteral("p_invisible"));
    p_invisible->hide();
    left->addWidget(p_invisible);
    body->addLayout(left);
}

void Tf_EditFanParams::buildShownDevice(QVBoxLayout *centre)
{
    auto *shown = new QGroupBox(tr("Device shown"), this);
    // Column 0 holds the captions, column 1 the values and column 2 the clock beside the logical
    // address.
    auto *grid = new QGridLayout(shown);
    grid->addWidget(new QLabel(tr("Logical device address"), shown), 0, 0);
    grid->addWidget(new QLabel(tr("Physical address"), shown), 1, 0);
    grid->addWidget(new QLabel(tr("Device type"), shown), 2, 0);
    l_ventilatoreinstellungen = new QLabel(shown);
    l_ventilatoreinstellungen->setObjectName(QStringLiteral("l_ventilatoreinstellungen"));
    l_physadr_einstellungen = new QLabel(shown);
    l_physadr_einstellungen->setObjectName(QStringLiteral("l_physadr_einstellungen"));
    l_typ_einstellungen = new QLabel(shown);
    l_typ_einstellungen->setObjectName(QStringLiteral("l_typ_einstellungen"));
    grid->addWidget(l_ventilatoreinstellungen, 0, 1);
    grid->addWidget(l_physadr_einstellungen, 1, 1);
    grid->addWidget(l_typ_einstellungen, 2, 1);
    // A small clock drawn here: the timer sign U+23F2 is in few fonts and
    // showed as a box for a missing glyph.
    i_Timer = new QLabel(shown);
    {
        // The pixmap has twice the side in real pixels and a ratio of 2, so the drawing below
        // counts in logical units and stays sharp on dense screens. With a font height of 16 it is
        // 32 x 32 pixels, drawn as 16 x 16.
        const int side = qMax(12, fontMetrics().height());
        QPixmap clock(side * 2, side * 2);
        clock.setDevicePixelRatio(2.0);
        // A new pixmap has undefined contents, so it must be cleared before the painter draws on
        // it.
        clock.fill(Qt::transparent);
        QPainter p(&clock);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1.4));
        // The margin of 1.5 keeps the outline, 1.4 wide, inside the pixmap. For a side of 16 the
        // face runs from 1.5 to 14.5 with its centre at 8; one hand then ends at y = 5.02, the
        // other at x = 10.5.
        const QRectF face(1.5, 1.5, side - 3.0, side - 3.0);
        p.drawEllipse(face);
        p.drawLine(face.center(), QPointF(face.center().x(), face.top() + side * 0.22));
        p.drawLine(face.center(), QPointF(face.right() - side * 0.25, face.center().y()));
        // The painter is still in scope here, so it has to let go of the pixmap before the label
        // takes it.
        p.end();
        i_Timer->setPixmap(clock);
    }
    i_Timer->setObjectName(QStringLiteral("i_Timer"));
    i_Timer->setToolTip(tr("Participates in a timer (global or IO-group based)"));
    i_Timer->hide();
    grid->addWidget(i_Timer, 0, 2);
    centre->addWidget(shown);
    l_NoCommunication = new QLabel(tr("No communication with this fan: the values shown are not current (\"?\") and nothing can be written "
                                      "to it. They are read again as soon as the fan answers."),
                                   this);
    l_NoCommunication->setObjectName(QStringLiteral("l_NoCommunication"));
    l_NoCommunication->setWordWrap(true);
    l_NoCommunication->setStyleSheet(QStringLiteral("QLabel { color: #7A0000; background: #FDE4E4; border: 1px solid #D08A8A; padding: 3px; }"));
    // While hidden, the notice takes no room, so the page area moves up.
    l_NoCommunication->hide();
    centre->addWidget(l_NoCommunication);
}

void Tf_EditFanParams::buildPageArea(QVBoxLayout *centre)
{
    auto *pages = new QHBoxLayout;
    VST_FanParams = new QTreeWidget(this);
    VST_FanParams->setObjectName(QStringLiteral("VST_FanParams"));
    VST_FanParams->setHeaderHidden(true);
    VST_FanParams->setFixedWidth(170);
    pages->addWidget(VST_FanParams);
    PC_Einstellungen = new QStackedWidget(this);
    PC_Einstellungen->setObjectName(QStringLiteral("PC_Einstellungen"));
    // This is the size without long pages; LayoutPageLines raises the fixed height when a group
    // needs more than 420.
    PC_Einstellungen->setFixedSize(480, 420);
    // The designed pages add themselves to the stack, so it must exist by now; they take the
    // indexes 0, 1 and 2. The failure page also creates lv_error, which the attribute controls
    // refer to later.
    buildFailureListPage();
    buildDatasetPage();
    buildRFIDPasswordPage();

    // Pages longer than the window scroll.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sb_Pages"));
    scroll->setWidget(PC_Einstellungen);
    // The stack keeps its own fixed size; if the area resized it to the visible part, there would
    // be nothing to scroll.
    scroll->setWidgetResizable(false);
    // At full width the pages are shown whole; a narrower window narrows
    // the page area, which then scrolls sideways instead of being cut off.
    scroll->setMaximumWidth(PC_Einstellungen->width() + 20);
    // The area can thus be between 150 and 500 pixels wide (480 for the page plus 20).
    scroll->setMinimumWidth(150);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pages->addWidget(scroll);
    centre->addLayout(pages);
}

void Tf_EditFanParams::buildButtons(QVBoxLayout *centre)
{
    auto *buttons = new QHBoxLayout;
    b_setzen = new QPushButton(tr("&Set"), this);
    b_setzen->setObjectName(QStringLiteral("b_setzen"));
    b_SetAll = new QPushButton(tr("&Set all"), this);
    b_SetAll->setObjectName(QStringLiteral("b_SetAll"));
    b_reset = new QPushButton(tr("&Reset"), this);
    b_reset->setObjectName(QStringLiteral("b_reset"));
    buttons->addStretch();
    buttons->addWidget(b_setzen);
    buttons->addWidget(b_SetAll);
    buttons->addWidget(b_reset);
    centre->addLayout(buttons);
}

void Tf_EditFanParams::buildStatusBar(QVBoxLayout *root)
{
    l_ReadOnly = MakeReadOnlyNotice(this, tr("Read only: your user group has no write right for setting fan data."));
    root->addWidget(l_ReadOnly);
    StatusBar = new QStatusBar(this);
    // The hint is a QString, while tr looks up a source text given as char pointer. The temporary
    // UTF-8 array lives until the whole expression ends, so the pointer holds during the call.
    StatusText = new QLabel(tr(kHelpHint.toUtf8().constData()), StatusBar);
    StatusBar->addWidget(StatusText, 1);
    JvProgress = new QProgressBar(StatusBar);
    JvProgress->setObjectName(QStringLiteral("JvProgress"));
    JvProgress->hide();
    // A permanent widget sits at the right end and is not covered by temporary messages.
    StatusBar->addPermanentWidget(JvProgress);
    root->addWidget(StatusBar);
}

void Tf_EditFanParams::buildTimers()
{
    TimerDataSetTimeout = new QTimer(this);
    TimerDataSetTimeout->setSingleShot(true);
    // If no result stops it within 5 seconds, the backup or restore counts as failed.
    // DatasetOperationFinished stops this timer and ignores a call when no operation runs.
    TimerDataSetTimeout->setInterval(5000);
    connect(TimerDataSetTimeout, &QTimer::timeout, this, [this] { DatasetOperationFinished(false); });
    TimerDataSetError = new QTimer(this);
    TimerDataSetError->setSingleShot(true);
    // The delay takes the message out of onDatasetAddressAnswer, which can go on with the restore
    // instead of waiting for the user.
    TimerDataSetError->setInterval(50);
    connect(TimerDataSetError, &QTimer::timeout, this, [this] {
        // The placeholder is filled by a plain text replacement, so a translation has to keep it
        // letter for letter.
        MessageBoxes::Error(tr("Failure reading out the fan address from the backup.\r\nIf restore succeeds, the fan could have an address \r\nunknown to "
                               "Ventiq. Ventiq settings would have \r\nto be changed accordingly in that case to reenable\r\ncommunication with that "
                               "fan.\r\nReason: %0:s")
                                .replace(QLatin1String("%0:s"), FCLErrorText(FFanAddressReadFCLError)));
    });
    TimerCommunication = new QTimer(this);
    // Unlike the other three timers this one repeats, four times a second once it has been
    // started.
    TimerCommunication->setInterval(250);
    connect(TimerCommunication, &QTimer::timeout, this, &Tf_EditFanParams::CheckCommunication);
    TimerKeyboardSelection = new QTimer(this);
    TimerKeyboardSelection->setSingleShot(true);
    // Each change of the current entry starts the timer anew, so running through the tree with the
    // arrow keys builds no page on the way. Three changes 10 ms apart lead to one page change, 25
    // ms after the last.
    TimerKeyboardSelection->setInterval(25);
    connect(TimerKeyboardSelection, &QTimer::timeout, this, [this] {
        // Read when the timer fires, not when it was started: the tree may have been emptied or
        // moved on since.
        QTreeWidgetItem *item = VST_FanParams->currentItem();
        if (!item)
            return;
        // The entry carries its group's number; a group without a page leaves the shown page as it
        // is.
        if (TGroupDefinition *g = FGroupTree->FindGroup(item->data(0, Qt::UserRole).toInt()); g && g->TabSheet) {
            PC_Einstellungen->setCurrentWidget(g->TabSheet);
            // Remembered so that LayoutPageLines comes back to this page when the lines are laid
            // out anew.
            FSetTabNumber = PC_Einstellungen->currentIndex();
            VentiqMessage::Post(VentiqMessage::Type(wm_changetab), 0, this);
        }
    });
    // The entry is null when the tree is emptied, and without an active fan there are no values to
    // show.
    connect(VST_FanParams, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item && FActivefan)
            TimerKeyboardSelection->start();
    });
}

void Tf_EditFanParams::connectCommands()
{
    connect(b_setzen, &QPushButton::clicked, this, &Tf_EditFanParams::b_setzenClick);
    // click() does nothing on a disabled button. Disabling b_setzen therefore also blocks the tool
    // button and the menu entry, and the same holds for the other forwarded commands.
    connect(tb_set, &QToolButton::clicked, b_setzen, &QPushButton::click);
    connect(FSet, &QAction::triggered, b_setzen, &QPushButton::click);
    connect(b_SetAll, &QPushButton::clicked, this, &Tf_EditFanParams::b_SetAllClick);
    connect(tb_SetAll, &QToolButton::clicked, b_SetAll, &QPushButton::click);
    connect(FSetAll, &QAction::triggered, b_SetAll, &QPushButton::click);
    // For the reset the tool button carries the handler and the push button forwards to it, the
    // other way round than for setting.
    connect(tb_reset, &QToolButton::clicked, this, &Tf_EditFanParams::tb_resetClick);
    connect(b_reset, &QPushButton::clicked, tb_reset, &QToolButton::click);
    connect(FReset, &QAction::triggered, tb_reset, &QToolButton::click);
    connect(tb_resetall, &QToolButton::clicked, this, &Tf_EditFanParams::tb_resetallClick);
    connect(FResetAll, &QAction::triggered, tb_resetall, &QToolButton::click);
    connect(tb_entfernen, &QToolButton::clicked, this, &Tf_EditFanParams::tb_DeleteAuswahlClick);
    // Remove follows the list's length (the destructor ends this before the
    // list empties; the button or the menu entry may also go first).
    auto followList = [this, button = QPointer<QToolButton>(tb_entfernen), entry = QPointer<QAction>(FRemove)] {
        if (button && entry)
            UpdateRemoveAction();
    };
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(lb_Fan->model(), signal, tb_entfernen, followList);
    // Clearing a QListWidget resets its model without reporting removed rows, so the two signals
    // above would miss it. It stands apart from the loop because its signature differs.
    connect(lb_Fan->model(), &QAbstractItemModel::modelReset, tb_entfernen, followList);
    connect(FRemove, &QAction::triggered, tb_entfernen, &QToolButton::click);
    connect(tb_SaveFanProtocol, &QToolButton::clicked, this, &Tf_EditFanParams::tb_SaveFanProtocolClick);
    connect(FLogFanSettings, &QAction::triggered, tb_SaveFanProtocol, &QToolButton::click);
    connect(tb_help, &QToolButton::clicked, this, [this] { ShowHelpContext(kHelpFanParams, FData->AppDir()); });
    // F1 anywhere in the dialog: its help page, or a parameter field's own.
    HelpKey::SetTopic(this, kHelpFanParams);
    connect(FHelp, &QAction::triggered, tb_help, &QToolButton::click);
    // The signal comes from mouse clicks, not from moves with the arrow keys; the handler wants
    // the row instead of the item.
    connect(lb_Fan, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { lb_FanClick(lb_Fan->row(item)); });
}
