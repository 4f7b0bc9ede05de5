// The configuration assistant's window: the frame with the side pictures,
// the pages in the page order, the panels that move between pages (group
// tree, fan list) and the bottom buttons. The builders run in this order
// once, so the widgets' creation order (their tab order) is the page order.

#include "ventiq/wizard/TolvaDetectWizard.h"

#include "ventiq/core/WindowAids.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// A side picture of the start: a plain drawing of the kind of fab.
QPixmap SidePicture(bool cleanRoom)
{
    // QImage leaves the pixels of a new image undefined, so the fill has to come before the
    // painter draws. The two backgrounds differ slightly, so the two pictures can be told apart by
    // colour as well as by drawing.
    QImage img(150, 400, QImage::Format_RGB32);
    img.fill(cleanRoom ? QColor(0xE8, 0xF0, 0xF8) : QColor(0xF0, 0xF4, 0xE8));
    QPainter p(&img);
    p.setPen(QPen(QColor(0x50, 0x60, 0x70), 2));
    if (cleanRoom) {
        // The loops give six rows (y = 40, 90, 140, 190, 240, 290) of three circles. x runs over
        // 20, 60 and 100 and the centre lies 10 further right, so the centres are at 30, 70 and
        // 110 and the outermost circles reach from 18 to 122, inside the width of 150.
        for (int y = 40; y < 300; y += 50)
            for (int x = 20; x < 140; x += 40)
                p.drawEllipse(QPoint(x + 10, y), 12, 12);
    } else {
        // The box spans y 200 to 280 and the circle, centred at 180 with radius 25, spans 155 to
        // 205. It overlaps the top edge of the box by 5 pixels, and as no brush is set both
        // outlines stay visible there.
        p.drawRect(20, 200, 110, 80);
        p.drawEllipse(QPoint(75, 180), 25, 25);
    }
    return QPixmap::fromImage(img);
}

// The parent owns the label. With word wrap on, the height follows the width, so a long translated
// text makes the label taller instead of forcing the window wider.
QLabel *WrappedLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// Each page lays out its contents in one column.
QVBoxLayout *PageLayout(QWidget *page) { return static_cast<QVBoxLayout *>(page->layout()); }

// PageLayout casts without a check, so the page must be one made by AddPage, which installs a
// QVBoxLayout. The widget goes below whatever was added before it; call order is the order on
// screen.
void AddToPage(QWidget *page, QWidget *w) { PageLayout(page)->addWidget(w); }

// A panel that takes the group tree when its page is entered.
QWidget *GroupTreeSlot(QWidget *page)
{
    // The panel stays empty here. Its own layout is the place where the tree is inserted later, so
    // the tree keeps its position among the page's other contents.
    auto *panel = new QWidget(page);
    new QVBoxLayout(panel);
    // Without margins the inserted tree lines up with the label above it instead of being indented
    // a second time.
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    AddToPage(page, panel);
    return panel;
}
} // namespace

// Creates an empty page and enters it under every dialog position it stands for, so several
// positions can share one widget: ts_save, for example, serves both pPresaveInfo and pSave.
// pc_assistant must already exist. The first page added becomes the current one of the stack,
// which is ts_start.
QWidget *TTolvaDetect::AddPage(const QString &name, std::initializer_list<TDialogPosition> positions)
{
    auto *page = new QWidget(pc_assistant);
    page->setObjectName(name);
    // A layout constructed with a widget installs itself on it. PageLayout and AddToPage rely on
    // exactly this layout type.
    new QVBoxLayout(page);
    pc_assistant->addWidget(page);
    for (TDialogPosition p : positions)
        FPages.insert(p, page);
    return page;
}

// The button mirrors its default action: text, tool tip and enabled state come from the action,
// and a click triggers it. Code therefore enables or disables the action, not the button. The
// button is created without a parent and gets one when the row it was put in is added to an
// installed layout.
QToolButton *TTolvaDetect::ToolButton(QAction *a)
{
    auto *b = new QToolButton;
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The wizard owns the action. The object name and the category stay untranslated, unlike the text,
// so both read the same in every language.
QAction *TTolvaDetect::PageAction(const char *name, const QString &text, const QString &category)
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("Category", category);
    // A new action starts disabled, so its button is greyed and cannot trigger until the action is
    // enabled explicitly.
    a->setEnabled(false);
    return a;
}

// Besides the tab order, the sequence carries dependencies: the page stack must exist before the
// first AddPage, and BuildFanPanel must run before BuildAutoaddressingPage, which uses an action
// created there. Check these before moving a call.
void TTolvaDetect::BuildPages()
{
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    // The stretch of 1 gives extra height to the picture and page area, so the button row added
    // last keeps its natural height at the bottom.
    outer->addLayout(top, 1);
    BuildSidePictures(top);
    pc_assistant = new QStackedWidget(this);
    pc_assistant->setObjectName(QStringLiteral("pc_assistant"));
    // Extra width goes to the pages; the picture column has no stretch factor and stays narrow.
    top->addWidget(pc_assistant, 1);

    BuildStartPage();
    BuildFloorplanPage();
    BuildConverterPage();
    BuildGroupPanel();
    BuildGroupManagementPage();
    BuildFanCountPage();
    BuildFanAddressedPage();
    BuildAddToGroupPage();
    // Creates a_CancelAutoaddressing along with the fan list. BuildAutoaddressingPage further down
    // puts that action on its own toolbar, so it would read an unset pointer if it ran first.
    BuildFanPanel();
    BuildSingleFanPage();
    BuildPreconfiguredPage();
    BuildAutoaddressingWarningPage();
    BuildAutoaddressingConverterPage();
    BuildAutoaddressingCheckPage();
    BuildAutoaddressingPage();
    BuildUnconfiguredPrefacePage();
    BuildUnconfiguredPage();
    BuildLoopFinishPage();
    BuildFeaturesPage();
    BuildSavePage();
    BuildFinishedPage();
    BuildBottomButtons(outer);
}

// Both pictures sit in one column of p_left. A hidden widget takes no room in a box layout, so
// either picture can be hidden without leaving a gap, and hiding p_left gives the whole width to
// the pages.
void TTolvaDetect::BuildSidePictures(QHBoxLayout *top)
{
    p_left = new QWidget(this);
    p_left->setObjectName(QStringLiteral("p_left"));
    auto *left = new QVBoxLayout(p_left);
    left->setContentsMargins(0, 0, 0, 0);
    i_cleanroom = new QLabel(p_left);
    i_cleanroom->setPixmap(SidePicture(true));
    i_rooftop = new QLabel(p_left);
    i_rooftop->setPixmap(SidePicture(false));
    left->addWidget(i_cleanroom);
    left->addWidget(i_rooftop);
    top->addWidget(p_left);
}

void TTolvaDetect::BuildStartPage()
{
    // pNone maps to the start page too, so looking up the page for "no position" still finds a
    // widget.
    QWidget *p = AddPage(QStringLiteral("ts_start"), {pStart, pNone});
    AddToPage(p, WrappedLabel(tr("This assistant guides you through the set-up of the active configuration. Choose the kind of fab:"), p));
    b_big = new QPushButton(tr("Large size fab (Clean room)"), p);
    b_small = new QPushButton(tr("Small size fab (Refrigeration/Cooling/Air handling)"), p);
    b_load = new QPushButton(tr("&Create new fab from loaded file"), p);
    for (QPushButton *b : {b_big, b_small, b_load})
        AddToPage(p, b);
    // The trailing stretch takes the spare height, which keeps the buttons together at the top of
    // the page.
    PageLayout(p)->addStretch();
    // Passing this as the context object lets Qt drop the connection when the wizard is destroyed,
    // so the captured pointer is not used after that. The outer lambda hands Guarded the control's
    // name and the handler to run; most controls of the wizard are connected in this way.
    connect(b_big, &QPushButton::clicked, this, [this] { Guarded("b_big", [this] { b_bigClick(); }); });
    connect(b_small, &QPushButton::clicked, this, [this] { Guarded("b_small", [this] { b_smallClick(); }); });
    connect(b_load, &QPushButton::clicked, this, [this] { Guarded("b_load", [this] { b_loadClick(); }); });
}

void TTolvaDetect::BuildFloorplanPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_floorplan"), {pFloorplan});
    AddToPage(p, WrappedLabel(tr("Name of the fab"), p));
    tf_rootname = new QLineEdit(p);
    tf_rootname->setObjectName(QStringLiteral("tf_rootname"));
    // The field cuts off typed or pasted text after 64 characters, so a longer name cannot be
    // entered.
    tf_rootname->setMaxLength(64);
    AddToPage(p, tf_rootname);
    AddToPage(p, WrappedLabel(tr("Floor plan of the fab"), p));
    auto *row = new QHBoxLayout;
    tf_floorplan = new QLineEdit(p);
    tf_floorplan->setObjectName(QStringLiteral("tf_floorplan"));
    tf_floorplan->setMaxLength(260);
    b_floorplan = new QPushButton(QStringLiteral("..."), p);
    b_floorplan->setObjectName(QStringLiteral("b_floorplan"));
    row->addWidget(tf_floorplan, 1);
    row->addWidget(b_floorplan);
    PageLayout(p)->addLayout(row);
    i_floorplan = new QLabel(p);
    i_floorplan->setObjectName(QStringLiteral("i_floorplan"));
    // Keeps the picture area open while no pixmap is set; an empty label would otherwise collapse
    // to almost nothing.
    i_floorplan->setMinimumHeight(150);
    // The label shows a pixmap at its own size, centred. Whoever sets the picture decides how
    // large it appears.
    i_floorplan->setScaledContents(false);
    i_floorplan->setAlignment(Qt::AlignCenter);
    AddToPage(p, i_floorplan);
    connect(b_floorplan, &QPushButton::clicked, this, [this] { Guarded("b_floorplan", [this] { b_floorplanClick(); }); });
    // editingFinished comes when Return is pressed or the field loses the focus, not on each
    // keystroke. Setting the text from code does not raise it, so code that fills the field has to
    // do the follow-up work itself.
    connect(tf_floorplan, &QLineEdit::editingFinished, this, [this] { Guarded("tf_floorplan", [this] { tf_floorplanExit(); }); });
    connect(tf_rootname, &QLineEdit::editingFinished, this, [this] { Guarded("tf_rootname", [this] { tf_rootnameExit(); }); });
}

void TTolvaDetect::BuildConverterPage()
{
    const QString conv = QStringLiteral("Schnittstellenwandler");
    a_AddConverter = PageAction("a_AddConverter", tr("&Add"), conv);
    a_RemoveConverter = PageAction("a_RemoveConverter", tr("&Remove"), conv);
    a_EditConverter = PageAction("a_EditConverter", tr("&Edit/Replace"), conv);
    QWidget *p = AddPage(QStringLiteral("ts_converters"), {pInterfaceConverter});
    AddToPage(p, WrappedLabel(tr("Interface converters that connect the fans' bus lines to the control computers:"), p));
    auto *bar = new QHBoxLayout;
    for (QAction *a : {a_AddConverter, a_RemoveConverter, a_EditConverter})
        bar->addWidget(ToolButton(a));
    bar->addStretch();
    PageLayout(p)->addLayout(bar);
    VST_Interfaces = new QTreeView(p);
    VST_Interfaces->setObjectName(QStringLiteral("VST_Interfaces"));
    FInterfaceModel = new QStandardItemModel(this);
    // The labels also set the column count to three, so the header sections exist while the model
    // has no rows. QStandardItemModel::clear() would remove labels and columns as well; to empty
    // the list but keep them, remove the rows.
    FInterfaceModel->setHorizontalHeaderLabels({tr("Type"), tr("Address"), tr("Bus protocol")});
    // The model must be set before the header and the selection model are used below: sections 0
    // and 1 come from its columns, and setModel creates a new selection model. Setting another
    // model later would leave the currentChanged connection on the old one.
    VST_Interfaces->setModel(FInterfaceModel);
    // Type and address as wide as their texts (with the tree's indent):
    // a fixed width cut them short.
    for (int c : {0, 1})
        VST_Interfaces->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    VST_Interfaces->setSelectionMode(QAbstractItemView::SingleSelection);
    AddToPage(p, VST_Interfaces);
    connect(a_AddConverter, &QAction::triggered, this, [this] { Guarded("a_AddConverter", [this] { a_AddConverterExecute(); }); });
    connect(a_RemoveConverter, &QAction::triggered, this, [this] { Guarded("a_RemoveConverter", [this] { a_RemoveConverterExecute(); }); });
    connect(a_EditConverter, &QAction::triggered, this, [this] { Guarded("a_EditConverter", [this] { a_EditConverterExecute(); }); });
    // The slot takes just the new index; Qt drops the second argument of the signal. The index is
    // invalid when no row is current, for example after the last row was removed.
    connect(VST_Interfaces->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now) { InterfaceFocusChanged(now); });
}

// Groups: one tree with its toolbar, on the management page or on the
// selection page.
void TTolvaDetect::BuildGroupPanel()
{
    const QString groups = QStringLiteral("Gruppenverwaltung");
    a_AddGroup = PageAction("a_AddGroup", tr("&Add group"), groups);
    a_DeleteGroup = PageAction("a_DeleteGroup", tr("&Delete group"), groups);
    a_RenameGroup = PageAction("a_RenameGroup", tr("&Rename group"), groups);
    // Toolbar and tree share one holder, so moving the holder to another page takes both along,
    // with their connections and the tree's state intact.
    FGroupHolder = new QWidget(this);
    auto *v = new QVBoxLayout(FGroupHolder);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    for (QAction *a : {a_AddGroup, a_DeleteGroup, a_RenameGroup})
        bar->addWidget(ToolButton(a));
    bar->addStretch();
    // Adding the row to the installed layout gives the tool buttons their parent.
    v->addLayout(bar);
    VST_Groups = new QTreeView(FGroupHolder);
    VST_Groups->setObjectName(QStringLiteral("VST_Groups"));
    VST_Groups->setHeaderHidden(true);
    FGroupModel = new QStandardItemModel(this);
    VST_Groups->setModel(FGroupModel);
    v->addWidget(VST_Groups);
    // The tree moves onto the management or the selection page when one of
    // them is entered; until then it stays hidden (a child of the dialog
    // outside every layout would show at its top left corner).
    FGroupHolder->hide();
    connect(a_AddGroup, &QAction::triggered, this, [this] { Guarded("a_AddGroup", [this] { a_AddGroupExecute(); }); });
    connect(a_DeleteGroup, &QAction::triggered, this, [this] { Guarded("a_DeleteGroup", [this] { a_DeleteGroupExecute(); }); });
    connect(a_RenameGroup, &QAction::triggered, this, [this] { Guarded("a_RenameGroup", [this] { a_RenameGroupExecute(); }); });
    // Both indexes are passed on, so the handler knows the row being left as well as the new one.
    // Either can be invalid: the old one on the first focus, the new one when the tree is emptied.
    connect(VST_Groups->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &now, const QModelIndex &before) { GroupCurrentChanged(now, before); });
}

void TTolvaDetect::BuildGroupManagementPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_groupmanagement"), {pLogicalGroups});
    AddToPage(p, WrappedLabel(tr("Logical groups of the fab: each group holds either subgroups or fans."), p));
    // The first of two places for the group tree; FGroupSelectPanel on the page ts_addtogroup is
    // the other. There is one tree, so it can be in just one of them at a time.
    FGroupPanel = GroupTreeSlot(p);
}

void TTolvaDetect::BuildFanCountPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_fanaddtype1"), {pSingleMultipleFanAddDecision});
    AddToPage(p, WrappedLabel(tr("How many fans do you want to add?"), p));
    rb_singlefan = new QRadioButton(tr("I have connected one single fan"), p);
    rb_multiplefans = new QRadioButton(tr("I have several fans"), p);
    rb_donotadd = new QRadioButton(tr("Do not add fans"), p);
    // Radio buttons with the same parent exclude each other, so no button group is needed, but the
    // three must stay direct children of this page. The preset choice makes sure one of them is
    // checked from the start.
    rb_singlefan->setChecked(true);
    for (QWidget *w : {rb_singlefan, rb_multiplefans, rb_donotadd})
        AddToPage(p, w);
    PageLayout(p)->addStretch();
}

void TTolvaDetect::BuildFanAddressedPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_fanaddtype2"), {pMultiplefanAddDecision});
    AddToPage(p, WrappedLabel(tr("Do the fans already have their bus addresses?"), p));
    rb_preconfigured = new QRadioButton(tr("The fans are already addressed"), p);
    rb_autoadressing = new QRadioButton(tr("The fans are brand new (not yet addressed)"), p);
    rb_autoadressing->setObjectName(QStringLiteral("rb_autoadressing"));
    // This pair has its own parent page, so checking one here leaves the choice on the fan count
    // page untouched.
    rb_preconfigured->setChecked(true);
    AddToPage(p, rb_preconfigured);
    AddToPage(p, rb_autoadressing);
    PageLayout(p)->addStretch();
}

void TTolvaDetect::BuildAddToGroupPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_addtogroup"), {pAddToGroupSelection});
    AddToPage(p, WrappedLabel(tr("Choose the group the fans shall be added to:"), p));
    FGroupSelectPanel = GroupTreeSlot(p);
}

// The fan list with its toolbar and the search progress, moved onto each
// search page.
void TTolvaDetect::BuildFanPanel()
{
    const QString fans = QStringLiteral("Ventilatorverwaltung");
    a_StartSearch = PageAction("a_StartSearch", tr("&Start search"), fans);
    a_StopSearch = PageAction("a_StopSearch", tr("S&top search"), fans);
    a_RemoveFan = PageAction("a_RemoveFan", tr("&Remove"), fans);
    a_RemoveFan->setToolTip(tr("Deletes the selected fans so they do not get added yet"));
    // Created with the other fan actions but left out of the toolbar below; its button sits on the
    // page ts_autoaddressing3.
    a_CancelAutoaddressing = PageAction("a_CancelAutoaddressing", tr("Cancel &addressing"), fans);
    connect(a_StartSearch, &QAction::triggered, this, [this] { Guarded("a_StartSearch", [this] { a_StartSearchExecute(); }); });
    connect(a_StopSearch, &QAction::triggered, this, [this] { Guarded("a_StopSearch", [this] { a_StopSearchExecute(); }); });
    connect(a_RemoveFan, &QAction::triggered, this, [this] { Guarded("a_RemoveFan", [this] { a_RemoveFanExecute(); }); });
    connect(a_CancelAutoaddressing, &QAction::triggered, this,
            [this] { Guarded("a_CancelAutoaddressing", [this] { a_CancelAutoaddressingExecute(); }); });
    // The timer is not created here, so it must exist before BuildPages runs: connecting a null
    // sender makes no connection, and the delayed search would then not start.
    connect(FDelayedAction, &QTimer::timeout, this, [this] { Guarded("search", [this] { StartPageSearch(); }); });
    FFanPanel = new QWidget(this);
    auto *v = new QVBoxLayout(FFanPanel);
    v->setContentsMargins(0, 0, 0, 0);
    // Needs FFanPanel as the parent of its widgets and sets FProgressPanel, so it has to stand
    // between the creation of the panel and the next line.
    BuildSearchProgress();
    v->addWidget(FProgressPanel);
    auto *bar = new QHBoxLayout;
    for (QAction *a : {a_StartSearch, a_StopSearch, a_RemoveFan})
        bar->addWidget(ToolButton(a));
    bar->addStretch();
    v->addLayout(bar);
    VST_Preconfigured = new QTreeView(FFanPanel);
    VST_Preconfigured->setObjectName(QStringLiteral("VST_Preconfigured"));
    // Ctrl and Shift select several rows, matching the remove action, whose tool tip speaks of the
    // selected fans.
    VST_Preconfigured->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VST_Preconfigured->setRootIsDecorated(false);
    FFanModel = new QStandardItemModel(this);
    // Sets up four columns before any fan is listed. The first three fit their contents; the last
    // takes the remaining width, as a tree view stretches its last section by default.
    FFanModel->setHorizontalHeaderLabels({tr("Address"), tr("Protocol"), tr("Interface"), tr("Type")});
    VST_Preconfigured->setModel(FFanModel);
    for (int c : {0, 1, 2})
        VST_Preconfigured->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    // A tree view's header does not react to clicks unless this is set or sorting is enabled, and
    // sectionClicked would not be emitted. The index it passes is the logical one, so a column
    // dragged elsewhere still sorts by its own data.
    VST_Preconfigured->header()->setSectionsClickable(true);
    connect(VST_Preconfigured->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortFanList(c); });
    v->addWidget(VST_Preconfigured);
    // Hidden until a search page takes the panel into its layout.
    FFanPanel->hide();
}

// The search's status lines and progress above the fan list.
void TTolvaDetect::BuildSearchProgress()
{
    FProgressPanel = new QWidget(FFanPanel);
    auto *pv = new QVBoxLayout(FProgressPanel);
    pv->setContentsMargins(0, 0, 0, 0);
    l_searching = WrappedLabel(QString(), FProgressPanel);
    l_connectnext = WrappedLabel(tr("At least one fan has been installed. Installation has to be stopped manually by clicking \"Stop search\"."),
                                 FProgressPanel);
    l_lastaddress = WrappedLabel(tr("Stopped search completely after assigning last free fan address on one interface."), FProgressPanel);
    g_search = new QProgressBar(FProgressPanel);
    g_search->setObjectName(QStringLiteral("g_search"));
    l_timeleft = WrappedLabel(QString(), FProgressPanel);
    // The casts are needed because a braced list in a range-for must have one element type, and
    // QLabel and QProgressBar pointers differ.
    for (QWidget *w : {static_cast<QWidget *>(l_searching), static_cast<QWidget *>(l_connectnext), static_cast<QWidget *>(l_lastaddress),
                       static_cast<QWidget *>(g_search), static_cast<QWidget *>(l_timeleft)})
        pv->addWidget(w);
    // A widget hidden explicitly stays hidden when its parent is shown, so these three messages do
    // not appear with the panel but need their own show(). The progress bar and the time label are
    // not hidden and come up with it.
    l_searching->hide();
    l_connectnext->hide();
    l_lastaddress->hide();
}

void TTolvaDetect::BuildSingleFanPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_broadcastsinglefan"), {pAddSingleFan});
    l_singleinstruction =
        WrappedLabel(tr("Please make sure only one single fan on one interface converter is connected! Afterwards click \"Start search\"."), p);
    l_nofan = WrappedLabel(tr("No fan has been found. Please check cabling and power supply of the fan to be identified. A new search may be "
                              "initiated by the \"Start search\" button."),
                           p);
    // Stays hidden when the page is shown, until it is made visible itself, so the page opens with
    // the instruction alone.
    l_nofan->hide();
    AddToPage(p, l_singleinstruction);
    AddToPage(p, l_nofan);
}

void TTolvaDetect::BuildPreconfiguredPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_preconfigured"), {pAddMultipleFansPreconfigured});
    AddToPage(p, WrappedLabel(tr("Search for fans that already have their bus addresses."), p));
}

void TTolvaDetect::BuildAutoaddressingWarningPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_autoaddressing1"), {pAutoaddressingWarning});
    AddToPage(p, WrappedLabel(tr("The automatic addressing gives brand-new MODBUS fans their addresses. Connect only brand-new fans to the "
                                 "selected interface converter."),
                              p));
}

void TTolvaDetect::BuildAutoaddressingConverterPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_autoadressingconverter"), {pAutoaddressingInterfaceSelection});
    AddToPage(p, WrappedLabel(tr("Choose the interface converter the new fans are connected to:"), p));
    vst_InterfaceSelection = new QTreeView(p);
    vst_InterfaceSelection->setObjectName(QStringLiteral("vst_InterfaceSelection"));
    // Despite its name this is the item model with the rows of the tree, not the view's
    // QItemSelectionModel. It starts without columns or header labels, so whoever fills it
    // supplies both.
    FSelectionModel = new QStandardItemModel(this);
    vst_InterfaceSelection->setModel(FSelectionModel);
    AddToPage(p, vst_InterfaceSelection);
}

void TTolvaDetect::BuildAutoaddressingCheckPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_autoaddressing2"), {pAutoaddressingPossibleCheck});
    l_pleasewait = WrappedLabel(tr("Please wait..."), p);
    l_pleasewait->hide();
    AddToPage(p, l_pleasewait);
}

void TTolvaDetect::BuildAutoaddressingPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_autoaddressing3"), {pAutoadressing});
    l_autoprogress = WrappedLabel(QString(), p);
    l_autoprogress->setObjectName(QStringLiteral("l_autoprogress"));
    AddToPage(p, l_autoprogress);
    auto *bar = new QHBoxLayout;
    // Reuses the action made in BuildFanPanel; enabling or disabling that action changes this
    // button too.
    bar->addWidget(ToolButton(a_CancelAutoaddressing));
    bar->addStretch();
    PageLayout(p)->addLayout(bar);
    vst_MODBUSautodetect = new QTreeView(p);
    vst_MODBUSautodetect->setObjectName(QStringLiteral("vst_MODBUSautodetect"));
    vst_MODBUSautodetect->setRootIsDecorated(false);
    FAutoModel = new QStandardItemModel(this);
    FAutoModel->setHorizontalHeaderLabels({tr("Serial number"), tr("Temporary addr."), tr("Final address")});
    vst_MODBUSautodetect->setModel(FAutoModel);
    AddToPage(p, vst_MODBUSautodetect);
}

void TTolvaDetect::BuildUnconfiguredPrefacePage()
{
    QWidget *p = AddPage(QStringLiteral("ts_notconfiguredpreface"), {pAddMultipleFansUnconfiguredInfo});
    AddToPage(p, WrappedLabel(tr("The next page searches for fans that have not been configured yet. Connect the fans one after the other when "
                                 "asked."),
                              p));
}

// Holds only the fan panel while its search runs.
void TTolvaDetect::BuildUnconfiguredPage() { AddPage(QStringLiteral("ts_notconfigured"), {pAddMultipleFansUnconfigured}); }

void TTolvaDetect::BuildLoopFinishPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_loopfinish"), {pAddFurtherFansDecision});
    rb_addfurther = new QRadioButton(tr("Choose another group to add fans to"), p);
    rb_nofurther = new QRadioButton(tr("No further fans to add"), p);
    // The second choice is the preset one, so going on to another group takes a deliberate click.
    rb_nofurther->setChecked(true);
    AddToPage(p, rb_addfurther);
    AddToPage(p, rb_nofurther);
    PageLayout(p)->addStretch();
}

void TTolvaDetect::BuildFeaturesPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_fanfeatures"), {pSelfdescribingFeatures});
    AddToPage(p, WrappedLabel(tr("Reading the features of the new fans..."), p));
    g_features = new QProgressBar(p);
    l_featurestime = WrappedLabel(QString(), p);
    AddToPage(p, g_features);
    AddToPage(p, l_featurestime);
}

void TTolvaDetect::BuildSavePage()
{
    // One page serves both the notice before saving and the saving itself. The same labels and
    // progress bar are therefore present in both steps, and they start hidden so that the first
    // shows just the text.
    QWidget *p = AddPage(QStringLiteral("ts_save"), {pPresaveInfo, pSave});
    AddToPage(p, WrappedLabel(tr("The configuration is complete. Click \"Save\" to store it."), p));
    // The order fixes the index of each step in l_savestatus: index 2, for instance, is "Fans" and
    // gets the object name l_savestatus2. A step added here needs the loop bound and the member
    // array enlarged with it.
    const QString steps[5] = {tr("Data preparation"), tr("Groups"), tr("Fans"), tr("Interfaces"), tr("Delete removed items")};
    for (int i = 0; i < 5; ++i) {
        l_savestatus[i] = WrappedLabel(steps[i], p);
        l_savestatus[i]->setObjectName(QStringLiteral("l_savestatus%1").arg(i));
        // Keeps the translated step name apart from the label's text, so the text can be changed
        // during saving and still be rebuilt from the plain name.
        l_savestatus[i]->setProperty("BaseText", steps[i]);
        l_savestatus[i]->hide();
        AddToPage(p, l_savestatus[i]);
    }
    g_save = new QProgressBar(p);
    g_save->setObjectName(QStringLiteral("g_save"));
    g_save->hide();
    AddToPage(p, g_save);
    PageLayout(p)->addStretch();
}

void TTolvaDetect::BuildFinishedPage()
{
    QWidget *p = AddPage(QStringLiteral("ts_finished"), {pFinish});
    AddToPage(p, WrappedLabel(tr("The configuration assistant has finished. Click \"Finish\" to close it."), p));
}

void TTolvaDetect::BuildBottomButtons(QVBoxLayout *outer)
{
    auto *bottom = new QHBoxLayout;
    b_back = new QPushButton(tr("&Back"), this);
    b_next = new QPushButton(tr("&Continue"), this);
    b_cancel = new QPushButton(tr("&Cancel"), this);
    b_help = new QPushButton(tr("&Help"), this);
    b_back->setObjectName(QStringLiteral("b_back"));
    b_next->setObjectName(QStringLiteral("b_next"));
    b_cancel->setObjectName(QStringLiteral("b_cancel"));
    // The stretch comes first, which pushes the four buttons to the right edge.
    bottom->addStretch();
    for (QPushButton *b : {b_back, b_next, b_cancel, b_help}) {
        // Push buttons in a dialog are auto-default, so Return pressed in an input field could
        // click one of them. Switching it off keeps Return from moving on or cancelling through
        // these four.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    outer->addLayout(bottom);
    connect(b_next, &QPushButton::clicked, this, [this] { Guarded("b_next", [this] { b_nextClick(); }); });
    connect(b_back, &QPushButton::clicked, this, [this] { Guarded("b_back", [this] { b_backClick(); }); });
    connect(b_cancel, &QPushButton::clicked, this, [this] { Guarded("b_cancel", [this] { b_cancelClick(); }); });
    connect(b_help, &QPushButton::clicked, this, [this] { b_helpClick(); });
    // F1 anywhere in the assistant: the page of the step shown.
    HelpKey::SetTopicProvider(this, [this] { return FStateMachine ? FStateMachine->GetHelpContextID() : 371; });
}
