/*
 * Dock window that edits the zones and fans of the installation one tree level at a time; the data
 * work and the list of pending changes lie in TFanEdit (FEdit). Choosing a node starts a short
 * timer, and FocusTimer then fills the matching page and redraws the plan. CarryOutChanges hands
 * the fields to FEdit, SaveChanges has the pending changes saved, and UndoChanges drops them and
 * asks the main window for a reload. The level follows the installation tree where there is one.
 * FEdit lives from the constructor until closeEvent, so code that can run later has to test it.
 */
#include "ventiq/editors/TolvaEditFan.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/editors/EditorIds.h"
#include "ventiq/editors/UpEditFan.h"
#include "ventiq/editors/UpSaveLoadCSV.h"
#include "ventiq/core/UpTools.h"

#include <QAction>
#include <QComboBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItem>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// The one open editor. OpenStructureEditor sets it and closeEvent clears it, before the window
// itself is deleted, so that it does not lead to an editor without FEdit.
QPointer<TFrmEditFan> FrmEditFan;
// Each change of node restarts the single-shot timer with this delay: running through ten nodes
// faster than that loads the page and redraws the plan only for the last one.
int TFrmEditFan::FocusDelayMs = 500;

namespace {
using MessageBoxes::AskYes;
const QString kSource = QStringLiteral("TolvaEditFan");
TData *vdata() { return TData::Data(); }
// Without a TData object there is no right at all, so the fields are greyed rather than open.
bool mayWrite(int object) { return vdata() && vdata()->Authorization.HasWritePermission(object); }
// The editor's width beside the plan, room for the selection list as well.
// It takes no more than half of what the tree leaves, down to the smallest
// width, where its pages scroll: the plan keeps its room beside it. A width
// the operator gave it by dragging its edge is kept for the next opening.
constexpr int kEditorWidth = 760;
constexpr int kEditorMinimumWidth = 480;
const QString kEditorWidthKey = QStringLiteral("StructureEditor/Width");
// A tree of interfaces shows each entry whole: long names scroll sideways
// and show whole in their tooltip.
void showWholeEntries(QTreeWidget *tree)
{
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A stretched last column is fitted to the visible width, and long names would be cut there
    // instead of making the tree scroll sideways.
    tree->header()->setStretchLastSection(false);
    tree->setMinimumWidth(200);
}
// Null when the main window is no Tf_Struktur or has no structure tree; callers then set the
// editor's level directly with Init.
QTreeView *installationView(QMainWindow *w)
{
    auto *main = qobject_cast<Tf_Struktur *>(w);
    return main && main->f_FanStruktur ? main->f_FanStruktur->VST : nullptr;
}
} // namespace

// This and the next two accessors return a static function by reference: the view's side assigns
// to it, and the editor has to test it before the call, because calling an empty std::function
// throws.
std::function<TEditGridValues *()> &TFrmEditFan::GridSlot()
{
    static std::function<TEditGridValues *()> slot;
    return slot;
}
std::function<void(const TEditGridValues &)> &TFrmEditFan::GridChangedSlot()
{
    static std::function<void(const TEditGridValues &)> slot;
    return slot;
}
std::function<void(bool, bool)> &TFrmEditFan::GridVisibleSlot()
{
    static std::function<void(bool, bool)> slot;
    return slot;
}

// The order matters: the menus reuse the actions of buildCommands, createModel passes the finished
// widgets to TFanEdit, and the tree handlers connected after it use FEdit. ApplyRights needs both
// the pages and the actions.
TFrmEditFan::TFrmEditFan(QMainWindow *mainWindow)
    : QDockWidget(mainWindow)
    , FMainWindow(mainWindow)
{
    setObjectName(QStringLiteral("FrmEditFan"));
    setWindowTitle(tr("Edit fab configuration"));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable | QDockWidget::DockWidgetClosable);
    // Closing deletes the window, which is why closeEvent takes back every pointer and connection
    // that leads here.
    setAttribute(Qt::WA_DeleteOnClose);
    Inner = new QMainWindow(nullptr);
    // A QMainWindow is a window of its own by default; as a plain widget it sits inside the dock
    // and still brings its own menu, tool and status bars.
    Inner->setWindowFlags(Qt::Widget);
    setWidget(Inner);
    setMinimumWidth(kEditorMinimumWidth);
    QSplitter *split = buildTreeAndPages();
    buildStatusBar();
    buildCommands();
    buildMenus();
    TimerFocus = new QTimer(this);
    TimerFocus->setSingleShot(true);
    connect(TimerFocus, &QTimer::timeout, this, &TFrmEditFan::FocusTimer);
    createModel();
    connectTreeAndFields();
    ApplyRights();
    // The tree gets 26 % of the width: 760 * 0.26 is 197.6, rounded to 198, which leaves 562 for
    // the pages. QSplitter scales the two when the real width differs.
    split->setSizes({int(std::lround(kEditorWidth * 0.26)), kEditorWidth - int(std::lround(kEditorWidth * 0.26))});
    connectInstallationTree();
    if (vdata())
        vdata()->StructureEditor = this;
    RepaintStatus();
}

QSplitter *TFrmEditFan::buildTreeAndPages()
{
    // Above all, what the user's group may not change here; then the tree on
    // the left, selection and pages on the right.
    auto *central = new QWidget(Inner);
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    l_ReadOnly = MakeReadOnlyNotice(central, QString());
    centralLayout->addWidget(l_ReadOnly);
    auto *split = new QSplitter(central);
    centralLayout->addWidget(split, 1);
    VSTEdt = new QTreeWidget(split);
    VSTEdt->setObjectName(QStringLiteral("VSTEdt"));
    VSTEdt->setHeaderHidden(true);
    VSTEdt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VSTEdt->setStyleSheet(QStringLiteral("QTreeWidget { background: #FFFFC1; }"));
    // Selection and pages scroll where the panel is narrower than they are,
    // instead of being cut off at the window's edge.
    auto *scroll = new QScrollArea(split);
    scroll->setObjectName(QStringLiteral("sb_EditPages"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *right = new QWidget;
    scroll->setWidget(right);
    auto *rightLayout = new QHBoxLayout(right);
    PnlAuswahl = new QWidget(right);
    auto *sel = new QVBoxLayout(PnlAuswahl);
    sel->addWidget(new QLabel(tr("Selected nodes"), PnlAuswahl));
    LbxFanName = new QListWidget(PnlAuswahl);
    // For display only; its number of rows also tells ValidateFanFields whether several fans are
    // selected.
    LbxFanName->setEnabled(false);
    sel->addWidget(LbxFanName);
    PnlAuswahl->hide();
    rightLayout->addWidget(PnlAuswahl);
    PageControl = new QStackedWidget(right);
    rightLayout->addWidget(PageControl, 1);
    // The order fixes the page numbers: zone is 0 and fan is 1, and ValidateFanFields checks the
    // fan fields only on page 1.
    buildZonePage();
    buildFanPage();
    Inner->setCentralWidget(central);
    return split;
}

void TFrmEditFan::buildZonePage()
{
    auto *zone = new QWidget(PageControl);
    auto *zl = new QFormLayout(zone);
    // A narrow panel puts a label above its field rather than cutting the field.
    zl->setRowWrapPolicy(QFormLayout::WrapLongRows);
    e_Bezeichnung = new QLineEdit(zone);
    e_Bezeichnung->setMaxLength(64);
    e_Raumplan = new QLineEdit(zone);
    e_Raumplan->setMinimumWidth(200);
    // The path is often longer than the field, so the tooltip always carries the full text,
    // whether typed or set by code.
    connect(e_Raumplan, &QLineEdit::textChanged, e_Raumplan, &QLineEdit::setToolTip);
    b_OpenDial = new QPushButton(QStringLiteral("..."), zone);
    b_OpenDial->setMaximumWidth(b_OpenDial->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    auto *plan = new QHBoxLayout;
    plan->addWidget(e_Raumplan);
    plan->addWidget(b_OpenDial);
    btnChangeZone = new QPushButton(tr("Carry out changes"), zone);
    zl->addRow(tr("Name"), e_Bezeichnung);
    zl->addRow(tr("Background image (floor plan)"), plan);
    zl->addRow(btnChangeZone);
    auto *group = new QGroupBox(tr("Change parameters of all subsequent fans"), zone);
    auto *gl = new QFormLayout(group);
    gl->setRowWrapPolicy(QFormLayout::WrapLongRows);
    Cb_Devicetype = new QComboBox(group);
    te_ComputerIf1 = new QTreeWidget(group);
    te_ComputerIf1->setHeaderHidden(true);
    showWholeEntries(te_ComputerIf1);
    BtnModelltyp = new QPushButton(tr("Save changes"), group);
    ProgressBar = new QProgressBar(group);
    ProgressBar->hide();
    gl->addRow(tr("Device type"), Cb_Devicetype);
    gl->addRow(tr("Computer and Interface"), te_ComputerIf1);
    gl->addRow(BtnModelltyp);
    gl->addRow(ProgressBar);
    zl->addRow(group);
    PageControl->addWidget(zone);
}

void TFrmEditFan::buildFanPage()
{
    auto *fan = new QWidget(PageControl);
    auto *fl = new QFormLayout(fan);
    fl->setRowWrapPolicy(QFormLayout::WrapLongRows);
    EdtFanName = new QLineEdit(fan);
    EdtFanName->setMaxLength(64);
    e_physAdr = new QLineEdit(fan);
    e_physAdr->setToolTip(tr("unique physical address"));
    // Lets through digits and slashes and also an empty field, so a missing address is caught
    // later in ValidateFanFields.
    e_physAdr->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9/]*")), e_physAdr));
    e_Xpos = new QLineEdit(fan);
    E_Ypos = new QLineEdit(fan);
    CB_XPos = new QComboBox(fan);
    // The index is the meaning: 0 absolute, 1 minus, 2 plus. ModeFromText, ApplyModeToText and
    // FEdit's XboxItem and YboxItem rely on this order in both boxes.
    CB_XPos->addItems({tr("Position absolute"), tr("move left"), tr("move right")});
    CB_YPos = new QComboBox(fan);
    CB_YPos->addItems({tr("Position absolute"), tr("move up"), tr("move down")});
    cb_Modell = new QComboBox(fan);
    te_Computer = new QTreeWidget(fan);
    te_Computer->setHeaderHidden(true);
    showWholeEntries(te_Computer);
    te_Computer->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: blue; color: white; }"));
    btnChange = new QPushButton(tr("Carry out changes"), fan);
    auto *xRow = new QHBoxLayout;
    xRow->addWidget(e_Xpos);
    xRow->addWidget(CB_XPos);
    auto *yRow = new QHBoxLayout;
    yRow->addWidget(E_Ypos);
    yRow->addWidget(CB_YPos);
    fl->addRow(tr("Logical name"), EdtFanName);
    fl->addRow(tr("Phys. address"), e_physAdr);
    fl->addRow(tr("X-Position"), xRow);
    fl->addRow(tr("Y-Position"), yRow);
    fl->addRow(tr("Device type"), cb_Modell);
    fl->addRow(tr("Computer and Interface"), te_Computer);
    fl->addRow(btnChange);
    PageControl->addWidget(fan);
}

void TFrmEditFan::buildStatusBar()
{
    StatusPanel0 = new QLabel(Inner);
    StatusPanel1 = new QLabel(Inner);
    StatusPanel1->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; font-size: 8pt; }"));
    StatusPanel1->setMinimumWidth(160);
    Inner->statusBar()->addWidget(StatusPanel0, 1);
    Inner->statusBar()->addPermanentWidget(StatusPanel1);
}

void TFrmEditFan::buildCommands()
{
    // The slot parameter is generic so that member functions and lambdas both fit. The editor is
    // parent and receiver, so actions and connections end with it.
    auto act = [this](const QString &text, const char *name, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    tb_InsZone = act(tr("Insert group(s)"), "tb_InsZone", &TFrmEditFan::InsertZones);
    tb_InsFan = act(tr("Insert fan(s)"), "tb_InsFan", &TFrmEditFan::InsertFans);
    tb_DelNode = act(tr("Delete selected nodes"), "tb_DelNode", &TFrmEditFan::DeleteNodes);
    tb_Save = act(tr("Save changes"), "tb_Save", &TFrmEditFan::SaveChanges);
    tb_Save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    tb_Undo = act(tr("Undo changes made since last time saving"), "tb_Undo", &TFrmEditFan::UndoChanges);
    tb_Undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    tb_SelectAll = act(tr("Select all subordinate nodes"), "tb_SelectAll", &TFrmEditFan::SelectAllSubordinate);
    tb_ClearSelection = act(tr("Clear selection"), "tb_ClearSelection", &TFrmEditFan::ClearSelection);
    tb_LevelUp = act(tr("One level back"), "tb_LevelUp", &TFrmEditFan::OneLevelBack);
    tb_Transparent = act(tr("Toggle dialog transparency"), "tb_Transparent", &TFrmEditFan::SetTransparent);
    tb_Transparent->setCheckable(true);
    tb_Help = act(tr("Show help"), "tb_Help", [] {
        if (vdata())
            ShowHelpContext(kHelpStructureEditor, vdata()->AppDir());
    });
    tb_Help->setShortcut(QKeySequence(Qt::Key_F1));
    auto *tools = Inner->addToolBar(QStringLiteral("ToolBar1"));
    tools->addActions({tb_InsZone, tb_InsFan, tb_DelNode});
    tools->addSeparator();
    tools->addActions({tb_Save, tb_Undo});
    tools->addSeparator();
    tools->addActions({tb_SelectAll, tb_ClearSelection, tb_LevelUp});
    tools->addSeparator();
    tools->addActions({tb_Transparent, tb_Help});
}

void TFrmEditFan::buildMenus()
{
    QMenu *edit = Inner->menuBar()->addMenu(tr("&Edit"));
    edit->addActions({tb_SelectAll, tb_ClearSelection, tb_InsZone, tb_InsFan, tb_DelNode, tb_Save, tb_Undo, tb_LevelUp});
    QMenu *view = Inner->menuBar()->addMenu(tr("&View"));
    view->addAction(tb_Transparent);
    mi_GridSettings = view->addAction(tr("Grid &settings"), this, &TFrmEditFan::ShowGridSettings);
    mi_Grid = view->addAction(tr("&Grid"));
    mi_Grid->setCheckable(true);
    mi_Grid->setChecked(true);
    mi_CrossHairs = view->addAction(tr("&Cross hairs"));
    mi_CrossHairs->setCheckable(true);
    mi_CrossHairs->setChecked(true);
    // Sends both states whichever entry was toggled. It is connected after the entries are
    // checked, so building the menu does not call the view.
    auto gridChanged = [this] {
        if (GridVisibleSlot())
            GridVisibleSlot()(mi_Grid->isChecked(), mi_CrossHairs->isChecked());
    };
    connect(mi_Grid, &QAction::toggled, this, gridChanged);
    connect(mi_CrossHairs, &QAction::toggled, this, gridChanged);
    QMenu *exportMenu = Inner->menuBar()->addMenu(tr("&Export"));
    mi_ExportCSV = exportMenu->addAction(tr("Save configuration to CSV file"), this, [this] { TSaveLoadCSV().SaveKonfiguration(this); });
    Inner->menuBar()->addMenu(tr("&Help"))->addAction(tb_Help);
}

void TFrmEditFan::createModel()
{
    const TGraphicsData *g = vdata() ? vdata()->DisplayProperties() : nullptr;
    // Without display properties the fan box size is 0 by 0.
    FEdit = std::make_unique<TFanEdit>(VSTEdt, g ? g->FanBoxWidth : 0, g ? g->FanBoxHeight : 0);
    FEdit->InitFanDialog(EdtFanName, LbxFanName, e_physAdr, e_Xpos, E_Ypos, cb_Modell, e_Bezeichnung, e_Raumplan, te_Computer);
    FEdit->InitToolbuttons(tb_InsZone, tb_InsFan, tb_DelNode);
    FEdit->InitInterface(te_ComputerIf1, true);
    FEdit->InitInterface(te_Computer, false);
    connect(FEdit.get(), &TFanEdit::PendingChanged, this, &TFrmEditFan::RepaintStatus);
    if (vdata())
        for (const auto &t : vdata()->FanTypeList) {
            cb_Modell->addItem(DeviceTypeText(t.first), t.second);
            Cb_Devicetype->addItem(DeviceTypeText(t.first), t.second);
        }
    // Makes sure that the entry with number 0, no device type, comes first. ZoneSaveChanges takes
    // index 0 of Cb_Devicetype as the request to delete the type. Both boxes are filled alike, so
    // looking at one of them is enough.
    if (cb_Modell->count() == 0 || cb_Modell->itemData(0).toInt() != 0) {
        cb_Modell->insertItem(0, DeviceTypeText(QStringLiteral("keine Gerätekennung")), 0);
        Cb_Devicetype->insertItem(0, DeviceTypeText(QStringLiteral("keine Gerätekennung")), 0);
    }
    // No choice at first; for the zone page this means that ZoneSaveChanges leaves the fans'
    // device type alone.
    cb_Modell->setCurrentIndex(-1);
    Cb_Devicetype->setCurrentIndex(-1);
}

void TFrmEditFan::connectTreeAndFields()
{
    connect(VSTEdt, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        // Only remembered here; the work waits for the timer. Whatever frees tree items has to
        // reset this pointer or stop the timer, as the reload handler does.
        FChangeNode = current;
        TimerFocus->start(FocusDelayMs);
    });
    connect(VSTEdt, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The selection stays on siblings of the focused node.
        QTreeWidgetItem *current = VSTEdt->currentItem();
        if (!current)
            return;
        // Deselecting items would emit this same signal again and re-enter the handler in the
        // middle of the loop.
        const QSignalBlocker block(VSTEdt);
        for (QTreeWidgetItem *i : VSTEdt->selectedItems())
            if (i->parent() != current->parent())
                i->setSelected(false);
        TimerFocus->start(FocusDelayMs);
    });
    connect(VSTEdt, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        TStructureTreeNodeData *d = FEdit->Data(item);
        // Fans have no level below them, and an entry without a node in the installation tree
        // cannot be shown as a level.
        if (!d || d->NodeType == stFanNode || !d->Node)
            return;
        showLevel(d->Node);
    });
    connect(btnChange, &QPushButton::clicked, this, &TFrmEditFan::CarryOutChanges);
    connect(btnChangeZone, &QPushButton::clicked, this, &TFrmEditFan::CarryOutChanges);
    connect(BtnModelltyp, &QPushButton::clicked, this, &TFrmEditFan::ZoneSaveChanges);
    // textEdited and activated come only from the user, not from setText or setCurrentIndex. The
    // sign in the text and the mode box can therefore update each other without going round in
    // circles.
    connect(e_Xpos, &QLineEdit::textEdited, this, [this] { ModeFromText(e_Xpos, CB_XPos); });
    connect(E_Ypos, &QLineEdit::textEdited, this, [this] { ModeFromText(E_Ypos, CB_YPos); });
    connect(CB_XPos, &QComboBox::activated, this, [this] { ApplyModeToText(e_Xpos, CB_XPos); });
    connect(CB_YPos, &QComboBox::activated, this, [this] { ApplyModeToText(E_Ypos, CB_YPos); });
    // Enter or leaving a position field carries the change out without the button. Focus can also
    // be lost while the window closes, which is one reason for the FClosing test in
    // CarryOutChanges.
    connect(e_Xpos, &QLineEdit::editingFinished, this, &TFrmEditFan::CarryOutChanges);
    connect(E_Ypos, &QLineEdit::editingFinished, this, &TFrmEditFan::CarryOutChanges);
    connect(b_OpenDial, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), TData::DialogStart(QStringLiteral("plan"), e_Raumplan->text()),
                                                          TData::PictureFileFilter());
        if (!file.isEmpty()) {
            TData::RememberDialogFolder(QStringLiteral("plan"), file);
            // Only fills the field; the zone takes the new plan when the changes are carried out.
            e_Raumplan->setText(file);
        }
    });
}

TFrmEditFan::~TFrmEditFan()
{
    // After closeEvent a new editor may already be registered while this one still waits for its
    // deletion, so only the own entry is cleared.
    if (FrmEditFan == this)
        FrmEditFan = nullptr;
}

// Sets fields and buttons by three separate rights. A user who may only write fans, for example,
// can delete, save and undo, but finds both insert commands and all fields greyed. The CSV export
// has a right of its own.
void TFrmEditFan::ApplyRights()
{
    const bool zones = mayWrite(kRightZones), assign = mayWrite(kRightFanPlacement), fans = mayWrite(kRightFans);
    for (QWidget *w : std::initializer_list<QWidget *>{e_Bezeichnung, e_Raumplan, b_OpenDial, btnChangeZone, Cb_Devicetype, te_ComputerIf1,
                                                       BtnModelltyp})
        w->setEnabled(zones);
    tb_InsZone->setEnabled(zones);
    for (QWidget *w : std::initializer_list<QWidget *>{EdtFanName, e_physAdr, e_Xpos, E_Ypos, CB_XPos, CB_YPos, cb_Modell, te_Computer, btnChange})
        w->setEnabled(assign);
    tb_InsFan->setEnabled(assign);
    const bool any = zones || assign || fans;
    tb_Save->setEnabled(any);
    tb_Undo->setEnabled(any);
    tb_DelNode->setEnabled(zones || fans);
    mi_ExportCSV->setEnabled(mayWrite(kRightExportCSV));
    // Said at once, not only when a change is refused.
    QStringList closed;
    if (!zones)
        closed << tr("zones and their plans");
    if (!assign)
        closed << tr("placing fans on the plan and their names, addresses and interfaces");
    if (!fans)
        closed << tr("deleting fans");
    l_ReadOnly->setText(closed.isEmpty() ? QString()
                                         : tr("Your user group has no write right here for: %1. These fields and buttons are greyed.")
                                               .arg(closed.join(QStringLiteral("; "))));
    l_ReadOnly->setVisible(!closed.isEmpty());
}

// Makes the editor follow the installation tree: a new current node there becomes the level shown
// here. Without that tree nothing is connected, and showLevel sets the level itself.
void TFrmEditFan::connectInstallationTree()
{
    QTreeView *tree = installationView(FMainWindow);
    if (!tree || !vdata() || !vdata()->Treeview)
        return;
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        if (!index.isValid() || !vdata()->Treeview)
            return;
        treeFocusChanged(vdata()->Treeview->Model()->itemFromIndex(index));
    });
    // A reload frees the node data the edit tree refers to.
    connect(vdata()->Treeview->Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The timer goes first, since FocusTimer would otherwise work on a remembered item whose
        // data the reload has freed.
        TimerFocus->stop();
        FChangeNode = nullptr;
        if (FEdit)
            FEdit->Forget();
    });
}

void TFrmEditFan::treeFocusChanged(QStandardItem *node)
{
    // FIsInit keeps tree changes out while UndoChanges is at work, and FEdit is gone once the
    // window has closed.
    if (!node || FIsInit || !FEdit)
        return;
    const TStructureTreeNodeData *d = vdata()->Treeview->GetNodeData(node);
    // A level is always a zone, so for a fan the zone that holds it is shown.
    if (d && d->NodeType == stFanNode)
        node = node->parent();
    Init(node);
}

void TFrmEditFan::Init(QStandardItem *node)
{
    if (FIsInit || !node)
        return;
    FEdit->ZoomNode = nullptr;
    // Root() belongs to the new level only after this call, so the two calls that use it have to
    // follow.
    FEdit->Init(node);
    FEdit->SetGroupsOrFansVisible(FEdit->Root());
    FEdit->SetMaxNumber(FEdit->Root());
}

void TFrmEditFan::BackUp() { FEdit->BackUp(); }

// Enters the fan moved on the plan as a pending change; nothing is stored until the changes are
// saved.
void TFrmEditFan::ChangeFan(TStructureTreeNodeData *fan) { FEdit->AddPendingFanEditOperation(QLatin1Char('U'), fan); }

QString TFrmEditFan::RefuseFanMove() const
{
    return mayWrite(kRightFanPlacement) ? QString() : tr("You have no permission to place fans on the plan.");
}

void TFrmEditFan::SelectFanNode(TStructureTreeNodeData *fan)
{
    if (!fan)
        return;
    // A fan that is not in the level shown is ignored. Setting the current item starts the usual
    // delayed page change.
    if (QTreeWidgetItem *item = FEdit->FindFan(fan->ID)) {
        VSTEdt->clearSelection();
        item->setSelected(true);
        VSTEdt->setCurrentItem(item);
    }
}

void TFrmEditFan::SetSelected(const QList<TStructureTreeNodeData *> &fans)
{
    // Tries the level shown first. If the fans are not there, it selects the zone above them, goes
    // down into it and selects them again.
    if (FEdit->Select(fans))
        return;
    if (QTreeWidgetItem *zone = FEdit->SelectParentNode(fans))
        if (TStructureTreeNodeData *z = FEdit->Data(zone); z && z->Node && FEdit->GoToNextDeeperLevel(z->Node))
            FEdit->Select(fans);
}

void TFrmEditFan::UpdateFan()
{
    // The position fields show where the dragged fans now stand.
    FEdit->ShowPositions();
    FEdit->DrawGroup(VSTEdt->topLevelItem(0), false);
    TFanEdit::RepaintPlan();
    // Handles the queued paint events at once instead of waiting for the event loop. Other queued
    // events may run here too, so no work on the editor's state should follow this call.
    QCoreApplication::processEvents();
}

void TFrmEditFan::ReloadCompleted()
{
    if (FEdit && vdata() && vdata()->Treeview)
        if (QStandardItem *first = vdata()->Treeview->GetFirstNode()) {
            // The old entries are dropped before the first node of the reloaded tree becomes the
            // level.
            FEdit->Forget();
            Init(first);
        }
}

bool TFrmEditFan::event(QEvent *e)
{
    // The reload message arrives as a custom event; true marks it as handled, and every other
    // event goes on to the dock widget.
    if (int(e->type()) == VentiqMessage::wm_reloadcompleted) {
        ReloadCompleted();
        return true;
    }
    return QDockWidget::event(e);
}

void TFrmEditFan::FocusTimer()
{
    // DeleteNodes calls this method directly, so a delay that is still running has to end here or
    // the same work would be done twice.
    TimerFocus->stop();
    if (!FEdit)
        return;
    QTreeWidgetItem *node = FChangeNode ? FChangeNode : VSTEdt->currentItem();
    if (!node)
        return;
    ++FocusApplied;
    // These flags decide what InsertZones and InsertFans accept: the first looks at the level's
    // root, the second at the focused node and is also true for a fan, which has no children.
    FEdit->isFanOnlyGroup = FEdit->HoldsFans(VSTEdt->topLevelItem(0));
    FEdit->isLeerGroup = node->childCount() == 0;
    // Back to absolute, so that a move chosen for the previous node is not applied to this one.
    FEdit->XboxItem = FEdit->YboxItem = 0;
    CB_XPos->setCurrentIndex(0);
    CB_YPos->setCurrentIndex(0);
    FEdit->FocusChange(node, PageControl);
    FEdit->DrawGroup(node, true);
    FEdit->SetGroupsOrFansVisible(node);
    if (const TStructureTreeNodeData *d = FEdit->Data(node); d && d->NodeType == stFanNode)
        FEdit->DisableAddZonesAndFans();
    TFanEdit::RepaintPlan();
    // The selection list shows or hides inside the editor; the editor keeps
    // its width so that the plan beside it does not jump from node to node.
    PnlAuswahl->setVisible(FEdit->AuswahlVisible());
    RepaintStatus();
    // Clears the zone page's choices, so that a device type or interface picked for one zone is
    // not applied to the next by BtnModelltyp.
    Cb_Devicetype->setCurrentIndex(-1);
    te_ComputerIf1->clearSelection();
    if (FIsFirst)
        FIsFirst = false;
}

// Shows the number of pending changes and the fan address. It also runs from FEdit's
// PendingChanged signal, and it copes with FEdit being gone.
void TFrmEditFan::RepaintStatus()
{
    const int n = FEdit ? FEdit->NumberOfPendingChanges() : 0;
    StatusPanel1->setText(n > 0 ? tr("%n record(s) changed", nullptr, n) : tr("Edit"));
    if (FEdit)
        StatusPanel0->setText(FEdit->GetFanAdress());
}

void TFrmEditFan::ModeFromText(QLineEdit *field, QComboBox *mode)
{
    const QString t = field->text();
    // "-10" gives 1, move left or up; "+10" gives 2, move right or down; "10" gives 0, absolute.
    // If both signs are present, the minus wins.
    mode->setCurrentIndex(t.contains(QLatin1Char('-')) ? 1 : t.contains(QLatin1Char('+')) ? 2 : 0);
}

// Turns the chosen mode into the sign: "+10" with mode 1 becomes "-10", and with mode 0 plain
// "10". Old signs are removed first so that they do not pile up.
void TFrmEditFan::ApplyModeToText(QLineEdit *field, QComboBox *mode)
{
    QString t = field->text();
    t.remove(QLatin1Char('+'));
    t.remove(QLatin1Char('-'));
    if (mode->currentIndex() == 1)
        t.prepend(QLatin1Char('-'));
    else if (mode->currentIndex() == 2)
        t.prepend(QLatin1Char('+'));
    field->setText(t);
    // The box itself tells the axis, as the same method serves X and Y.
    if (mode == CB_XPos)
        FEdit->XboxItem = mode->currentIndex();
    else
        FEdit->YboxItem = mode->currentIndex();
}

// Checks the fan page before anything is handed to FEdit. Each later check overwrites the text, so
// with both name and interface missing the message speaks of the interface. With two or more fans
// listed, address and position may stay empty, but the name may not.
bool TFrmEditFan::ValidateFanFields()
{
    if (PageControl->currentIndex() != 1)
        return true;
    QString error;
    if (EdtFanName->text().isEmpty())
        error = tr("No logical fan name specified");
    if (e_physAdr->text().isEmpty() && LbxFanName->count() < 2)
        error = tr("No physical fan address specified");
    // With several fans selected an empty position keeps each fan's own.
    if ((e_Xpos->text().isEmpty() || E_Ypos->text().isEmpty()) && LbxFanName->count() < 2)
        error = tr("No fan icon pos (x/y) specified");
    if (te_Computer->selectedItems().isEmpty() && !FEdit->FSingleInterface)
        error = tr("No interface selected");
    if (error.isEmpty())
        return true;
    // The refusal names the fan whose fields are shown.
    if (const TStructureTreeNodeData *d = FEdit->FSelectedData; d && d->NodeType == stFanNode)
        error = tr("Fan \"%1\": %2").arg(d->Title, error);
    MessageBoxes::Error(error);
    return false;
}

void TFrmEditFan::CarryOutChanges()
{
    // This also runs from editingFinished, which can arrive while the tree is being emptied or the
    // window is closing; the fields then no longer belong to a valid node.
    if (FIsInit || FClosing)
        return;
    if (!ValidateFanFields())
        return;
    // The modes have to be in FEdit before SaveData, which receives no arguments.
    FEdit->XboxItem = CB_XPos->currentIndex();
    FEdit->YboxItem = CB_YPos->currentIndex();
    FEdit->SaveData();
    if (FEdit->XboxItem != 0 || FEdit->YboxItem != 0) {
        // A move is done; the fields show the result again.
        CB_XPos->setCurrentIndex(0);
        CB_YPos->setCurrentIndex(0);
        // Without this reset the same move could be applied a second time. For a single fan the
        // signed step is replaced by its stored position; several fans have no common position to
        // show.
        FEdit->XboxItem = FEdit->YboxItem = 0;
        if (FEdit->FSelectedData && FEdit->FSelectedData->NodeType == stFanNode && !FEdit->AuswahlVisible()) {
            e_Xpos->setText(QString::number(FEdit->FSelectedData->TopLeftX));
            E_Ypos->setText(QString::number(FEdit->FSelectedData->TopLeftY));
        }
    }
    FEdit->DrawGroup(VSTEdt->currentItem(), true);
    RepaintStatus();
}

void TFrmEditFan::SaveChanges()
{
    // Takes over what is typed but not yet carried out. If the fields are refused, changes carried
    // out earlier are still saved.
    CarryOutChanges();
    FEdit->SaveAllChanges();
    RepaintStatus();
}

void TFrmEditFan::UndoChanges()
{
    // Holds back Init and CarryOutChanges while the tree and the list are emptied. It has to be
    // false again before the reload, or the Init in ReloadCompleted would return at once.
    FIsInit = true;
    if (!FEdit->DeleteUpdate(true)) {
        FIsInit = false;
        return;
    }
    RepaintStatus();
    VSTEdt->clear();
    LbxFanName->clear();
    FIsInit = false;
    // The main window is asked to load the data again; ReloadCompleted then fills the emptied
    // tree.
    VentiqMessage::Post(VentiqMessage::wm_relogin, 0, FMainWindow);
}

// Goes down into the focused zone if it is empty, so that new zones or fans are inserted inside it
// and not beside it.
void TFrmEditFan::enterFocusedEmptyZone()
{
    QTreeWidgetItem *focused = VSTEdt->currentItem();
    if (!FEdit->IsEmptyZone(focused))
        return;
    QStandardItem *zone = FEdit->Data(focused)->Node;
    // The level is taken at once (the dialog that follows works on it); the
    // installation tree follows, which finds the editor on it already.
    Init(zone);
    if (QTreeView *tree = installationView(FMainWindow))
        tree->setCurrentIndex(zone->index());
}

void TFrmEditFan::InsertZones()
{
    // Comes before the tests, because a new level replaces the tree's entries; the focused item is
    // therefore read again afterwards.
    enterFocusedEmptyZone();
    // A level that holds fans takes no zones, just as InsertFans refuses a level that holds zones.
    if (FEdit->isFanOnlyGroup)
        return;
    QTreeWidgetItem *focused = VSTEdt->currentItem();
    if (const TStructureTreeNodeData *d = FEdit->Data(focused); d && d->NodeType == stGroupNode)
        ShowAddZoneDialog(this, focused, FEdit.get());
    RepaintStatus();
}

void TFrmEditFan::InsertFans()
{
    enterFocusedEmptyZone();
    if (!FEdit->isFanOnlyGroup && !FEdit->isLeerGroup)
        return;
    // Fans are added to the root entry, the zone whose level is shown, and not to the focused
    // node.
    ShowAddFanDialog(this, VSTEdt->topLevelItem(0), FEdit.get());
    RepaintStatus();
}

void TFrmEditFan::DeleteNodes()
{
    QTreeWidgetItem *focused = VSTEdt->currentItem();
    if (!focused)
        return;
    // Counts the entries at every depth. Comparing before and after shows whether anything was
    // really removed, without needing a result from the delete calls.
    auto itemCount = [this] {
        int n = 0;
        for (QTreeWidgetItemIterator it(VSTEdt); *it; ++it)
            ++n;
        return n;
    };
    const int itemsBefore = itemCount();
    if (FEdit->isFanOnlyGroup)
        FEdit->DeleteFan();
    else
        FEdit->DeleteGroup(focused);
    QTreeWidgetItem *first = VSTEdt->topLevelItem(0);
    FEdit->SetMaxNumber(first);
    FEdit->RefreshCounts();
    // The pages, the selection list and the plan leave the deleted nodes at
    // once: the root takes the focus (a later "Save changes" carries out
    // nothing for a node that is gone).
    if (first && itemCount() != itemsBefore) {
        {
            // The handlers would only start the delay again; the focus change is carried out
            // directly below, once, and with the new node.
            const QSignalBlocker block(VSTEdt);
            VSTEdt->clearSelection();
            first->setSelected(true);
            VSTEdt->setCurrentItem(first);
        }
        TimerFocus->stop();
        // The remembered item may be one of those just deleted, so it is replaced before
        // FocusTimer reads it.
        FChangeNode = first;
        FocusTimer();
    }
    RepaintStatus();
}

void TFrmEditFan::SelectAllSubordinate()
{
    QTreeWidgetItem *root = VSTEdt->topLevelItem(0);
    if (!root || root->childCount() == 0)
        return;
    const QSignalBlocker block(VSTEdt);
    VSTEdt->clearSelection();
    for (int i = 0; i < root->childCount(); ++i)
        root->child(i)->setSelected(true);
    // NoUpdate moves only the focus; the default would reduce the selection to this one child. The
    // signals are blocked, so the node and the timer are set by hand afterwards.
    VSTEdt->setCurrentItem(root->child(0), 0, QItemSelectionModel::NoUpdate);
    FChangeNode = root->child(0);
    TimerFocus->start(FocusDelayMs);
}

void TFrmEditFan::ClearSelection()
{
    QTreeWidgetItem *root = VSTEdt->topLevelItem(0);
    VSTEdt->clearSelection();
    if (root) {
        // The signals stay on here, so the usual handlers bring up the root's page.
        root->setSelected(true);
        VSTEdt->setCurrentItem(root);
    }
}

void TFrmEditFan::OneLevelBack()
{
    QStandardItem *root = FEdit->RootNode();
    // The topmost level has no parent and stays as it is.
    if (!root || !root->parent())
        return;
    showLevel(root->parent());
}

// Goes through the installation tree where possible, so that both trees show the same place: its
// current index changes, treeFocusChanged runs and calls Init.
void TFrmEditFan::showLevel(QStandardItem *zone)
{
    if (QTreeView *tree = installationView(FMainWindow))
        tree->setCurrentIndex(zone->index());
    else
        Init(zone);
}

// Applies the device type and the interface to all fans below the selected zones. The two parts
// are independent: one without a choice is left out.
void TFrmEditFan::ZoneSaveChanges()
{
    if (Cb_Devicetype->currentIndex() >= 0) {
        ProgressBar->setValue(0);
        ProgressBar->show();
        const int32_t id = Cb_Devicetype->currentData().toInt();
        if (Cb_Devicetype->currentIndex() == 0) {
            // Index 0 removes the type, so both questions need a yes. A no leaves the whole
            // method, and the interface is not changed either.
            if (!AskYes(tr("Delete fan type for all fans of the selected zones?")) ||
                !AskYes(tr("Change fan type for all fans of the selected zones\r\nto \"%1\"?").arg(Cb_Devicetype->currentText()))) {
                ProgressBar->hide();
                return;
            }
        }
        FEdit->SetModelType(id, ProgressBar);
        ProgressBar->hide();
    }
    const QList<QTreeWidgetItem *> sel = te_ComputerIf1->selectedItems();
    // Passes two kinds of entry, those below another one and top entries without a number. A top
    // entry without a number means delete and is sent as 0; an entry below with a number is sent
    // as that number. A top entry that has a number is skipped.
    if (!sel.isEmpty() && (sel.first()->parent() || !sel.first()->data(0, Qt::UserRole).isValid())) {
        QTreeWidgetItem *node = sel.first();
        const bool deleteEntry = !node->data(0, Qt::UserRole).isValid();
        if (deleteEntry && node->parent())
            return; // a computer node: nothing to apply
        if (deleteEntry && (!AskYes(tr("Delete interface setting for all fans of the selected zones?")) ||
                            !AskYes(tr("Change interface setting for all fans of the selected\r\nzones to \"%1\"?").arg(node->text(0)))))
            return;
        FEdit->SetInterfaceType(deleteEntry ? 0 : node->data(0, Qt::UserRole).toInt(), ProgressBar);
    }
}

void TFrmEditFan::SetTransparent(bool on)
{
    // Keeps the button right when this is called from code; setChecked does not emit triggered, so
    // there is no loop.
    tb_Transparent->setChecked(on);
    // 164 of 255 is an opacity of about 0.64. Qt applies it to top-level windows, so it shows
    // while the editor floats.
    setWindowOpacity(on ? 164.0 / 255.0 : 1.0);
}

void TFrmEditFan::ShowGridSettings()
{
    // Either the view's shared values or the editor's own. The pointer has to outlive the dialog,
    // which is not modal and returns later through accepted.
    TEditGridValues *grid = GridSlot() ? GridSlot()() : &FOwnGrid;
    const TGraphicsData *g = vdata() ? vdata()->DisplayProperties() : nullptr;
    auto *dialog = new Tf_GridSettings(FMainWindow, grid, g ? g->FanBoxWidthOrig : 0, g ? g->FanBoxHeight : 0, g ? g->FanBoxMargin : 0);
    connect(dialog, &QDialog::accepted, this, [this, grid] {
        // The values go to the grid first and the visibility second, because the view repaints on
        // the visibility call and should then already have the new spacing.
        if (GridChangedSlot())
            GridChangedSlot()(*grid);
        if (GridVisibleSlot())
            GridVisibleSlot()(mi_Grid->isChecked(), mi_CrossHairs->isChecked());
    });
    dialog->show();
}

void TFrmEditFan::closeEvent(QCloseEvent *e)
{
    // A second close request, for instance while the question below is open, must not go through
    // the clean-up again.
    if (FClosing) {
        QDockWidget::closeEvent(e);
        return;
    }
    FClosing = true;
    TimerFocus->stop();
    // Only the docked width is remembered; a floating window says nothing about the room wanted
    // beside the plan.
    if (!isFloating() && isVisible())
        Settings::Write(Settings::Scope::User, kEditorWidthKey, width());
    if (FEdit->NumberOfPendingChanges() > 0 &&
        AskYes(tr("%n changes are not saved yet.\r\nSave those now?", nullptr, FEdit->NumberOfPendingChanges()), MessageBoxes::Kind::Warning))
        FEdit->SaveAllChanges();
    // What is still pending, after a no or because it was not saved, is discarded before FEdit
    // goes.
    if (FEdit->NumberOfPendingChanges() > 0)
        FEdit->DeleteUpdate(false);
    // The add-fan dialog works with a plain pointer to FEdit, so it has to close before FEdit is
    // released below.
    if (FrmAddFan)
        FrmAddFan->close();
    // The installation tree no longer reaches this window.
    if (vdata() && vdata()->Treeview)
        disconnect(vdata()->Treeview->Model(), nullptr, this, nullptr);
    if (QTreeView *tree = installationView(FMainWindow))
        disconnect(tree->selectionModel(), nullptr, this, nullptr);
    FEdit.reset();
    // Cleared before OnClosed, so a view hook called in between finds no editor instead of one
    // without FEdit.
    if (FrmEditFan == this)
        FrmEditFan = nullptr;
    if (vdata() && vdata()->StructureEditor == this)
        vdata()->StructureEditor = nullptr;
    if (auto *main = qobject_cast<Tf_Struktur *>(FMainWindow))
        main->ChangeMenuStatus(true);
    if (OnClosed)
        OnClosed();
    VentiqMessage::Post(VentiqMessage::wm_relogin, 0, FMainWindow);
    QDockWidget::closeEvent(e);
}

// Opens the editor, or returns the one already open and then ignores the zone. The level is the
// given zone, else the tree's current node, else the first node; for a fan its parent zone is
// taken. Returns null without data or without a zone.
TFrmEditFan *OpenStructureEditor(QMainWindow *mainWindow, QStandardItem *zone)
{
    if (FrmEditFan)
        return FrmEditFan;
    TData *d = vdata();
    if (!d || !d->Treeview || !d->Tree())
        return nullptr;
    if (!zone)
        if (QTreeView *tree = installationView(mainWindow))
            zone = d->Treeview->Model()->itemFromIndex(tree->currentIndex());
    if (!zone)
        zone = d->Treeview->GetFirstNode();
    if (const TStructureTreeNodeData *n = d->Treeview->GetNodeData(zone); n && n->NodeType == stFanNode)
        zone = zone->parent();
    if (!zone)
        return nullptr;
    auto *w = new TFrmEditFan(mainWindow);
    FrmEditFan = w;
    mainWindow->addDockWidget(Qt::RightDockWidgetArea, w);
    // Beside the plan, not over it: the editor's wide tool bar would ask for
    // the whole window and push the plan out of sight, where no fan can be
    // dragged.
    // It takes at most half of what the tree leaves, or the width the
    // operator gave it last as far as the plan keeps its least room.
    auto *main = qobject_cast<Tf_Struktur *>(mainWindow);
    int tree = 0;
    // Only a docked and visible tree takes width from the main window; otherwise it counts as 0.
    if (main && main->f_FanStruktur && !main->f_FanStruktur->isFloating() && main->f_FanStruktur->isVisible())
        tree = main->f_FanStruktur->width();
    const int room = mainWindow->width() - tree;
    const int remembered = Settings::Read(Settings::Scope::User, kEditorWidthKey, 0).toInt();
    const int planLeast = main && main->PaintBox ? main->PaintBox->minimumWidth() : 200;
    // With a window of 1600 and a tree of 300 the room is 1300: at first the editor gets the
    // smaller of 760 and 650, so 650. A remembered 1200 with 200 kept for the plan is cut to 1100.
    const int wanted = remembered > 0 ? std::min(remembered, room - planLeast) : std::min(kEditorWidth, room / 2);
    w->BackUp();
    w->Init(zone);
    w->show();
    // Sized once shown: a dock shown again after one was closed takes the
    // size its area had kept otherwise. The tree keeps its width; the room
    // is taken from the plan alone.
    QList<QDockWidget *> docks{w};
    // The minimum has the last word: with a window of 1000 and a tree of 300, half the room is
    // 350, but the editor gets 480.
    QList<int> widths{std::max(wanted, w->minimumWidth())};
    if (tree > 0) {
        docks << main->f_FanStruktur;
        widths << tree;
    }
    mainWindow->resizeDocks(docks, widths, Qt::Horizontal);
    return w;
}

void CloseStructureEditor()
{
    if (FrmEditFan)
        FrmEditFan->close();
}
