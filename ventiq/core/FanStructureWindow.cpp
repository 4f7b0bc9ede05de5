#include "ventiq/core/FanStructureWindow.h"

#include "ventiq/core/PlanInteraction.h"

#include "ventiq/core/Grafik.h"
#include "ventiq/core/GraphicsData.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VirtualTree.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSet>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QLayout>
#include <QTimer>
#include <QToolButton>
#include <QGuiApplication>
#include <QHash>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("TolvaFanStructur");

// The picture of a node in a view: only a node with nodes below it shows
// the open picture when expanded. A fan made "expanded" by selecting it
// (the plan's double click does that) keeps its state picture.
int pictureOf(const QTreeView *view, const QModelIndex &index)
{
    const int image = index.data(TVirtualTree::ImageIndexRole).toInt();
    const bool open = view->isExpanded(index) && index.model()->hasChildren(index);
    return Tf_FanStruktur::PictureIndex(image, open);
}

// A node's state picture in the colours of the display settings (the
// defaults before they are loaded); none for an unknown picture.
QIcon nodeIcon(const QTreeView *view, TData *data, const QModelIndex &index)
{
    const int picture = pictureOf(view, index);
    if (picture < 0 || picture >= Tf_FanStruktur::NodePictures().size())
        return QIcon();
    static const TGraphicsDataColors defaults;
    const TGraphicsData *display = data ? data->DisplayProperties() : nullptr;
    const auto *d = static_cast<const TStructureTreeNodeData *>(index.data(TVirtualTree::NodeDataRole).value<void *>());
    return Tf_FanStruktur::StatePicture(picture, d && d->NodeType == stFanNode, display ? display->Colors() : defaults);
}

// Draws each node with its state picture in the colours of the display
// settings; expanded zones show the picture of their state + 13.
class NodePictureDelegate : public QStyledItemDelegate
{
public:
    NodePictureDelegate(QTreeView *view, TData *data)
        : QStyledItemDelegate(view)
        , FView(view)
        , FData(data)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QIcon icon = nodeIcon(FView, FData, index);
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
        TGraphicsData *display = FData->DisplayProperties();
        auto *d = static_cast<TStructureTreeNodeData *>(index.data(TVirtualTree::NodeDataRole).value<void *>());
        // Scanned fans in the scanning colour while the display asks for it.
        if (display && display->ShowScanned && d && FData->Tree() && d->Node && !FData->Tree()->IsFanGroup(d->Node))
        {
            QColor color(Qt::black);
            TColor c = 0;
            if (d->ShowAsScanned() && ColorText::StringToColor(display->Colors().FanColorScanning, c))
                color = QColor::fromRgba(ColorText::ColorToColor32(c));
            option->palette.setColor(QPalette::Text, color);
        }
    }

private:
    QTreeView *FView;
    TData *FData;
};
} // namespace

int Tf_FanStruktur::FocusDelayMs = 800;

std::function<QString(QWidget *, bool *)> &Tf_FanStruktur::ZoneNameSlot()
{
    static std::function<QString(QWidget *, bool *)> slot;
    return slot;
}

int Tf_FanStruktur::NodePictureOf(const QModelIndex &index) const { return pictureOf(VST, index); }
QIcon Tf_FanStruktur::NodeIconOf(const QModelIndex &index) const { return nodeIcon(VST, FData, index); }

std::function<void(Tf_FanStruktur *)> &Tf_FanStruktur::ParameterEditorSlot()
{
    static std::function<void(Tf_FanStruktur *)> slot;
    return slot;
}

int Tf_FanStruktur::PictureState(int picture, bool fan)
{
    if (fan) {
        if (picture == 16)
            return 10; // after a lost connection: no communication
        return picture >= 8 && picture <= 12 ? picture : 12;
    }
    const int zone = picture >= 13 ? picture - 13 : picture;
    return zone >= 0 && zone <= 3 ? zone + 8 : 12;
}

QIcon Tf_FanStruktur::StatePicture(int picture, bool fan, const TGraphicsDataColors &colors)
{
    const QColor color = QColor::fromRgb(colors.GetFanStatusColor(PictureState(picture, fan), false));
    const bool open = !fan && picture >= 13;
    const bool lost = fan && picture == 16;
    const quint64 key = (quint64(color.rgb()) << 8) | (quint64(fan) << 2) | (quint64(open) << 1) | quint64(lost);
    static QHash<quint64, QIcon> made;
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(color);
    if (fan) {
        p.drawEllipse(2, 2, 12, 12);
        if (lost) // the connection to its computer is lost
            p.drawLine(4, 12, 12, 4);
    } else if (open) {
        p.drawRect(1, 4, 13, 10);
        p.drawLine(1, 4, 5, 1);
        p.drawLine(5, 1, 9, 4);
    } else {
        p.drawRoundedRect(1, 2, 14, 12, 2, 2);
    }
    p.end();
    QIcon icon(pm);
    made.insert(key, icon);
    return icon;
}

const QList<QIcon> &Tf_FanStruktur::NodePictures()
{
    // 0..12: states of zones (0..3, 6) and fans (8..12), 13..17: the
    // expanded zones, in the default colours.
    static const QList<QIcon> pictures = [] {
        const TGraphicsDataColors defaults;
        QList<QIcon> list;
        for (int i = 0; i < 18; ++i)
            list << StatePicture(i, i >= 7 && i <= 12, defaults);
        return list;
    }();
    return pictures;
}

int Tf_FanStruktur::PictureIndex(int imageIndex, bool expanded)
{
    if (!expanded)
        return imageIndex;
    return std::min(imageIndex + 13, 17);
}

Tf_FanStruktur::Tf_FanStruktur(TData *data, QWidget *parent)
    : QDockWidget(parent)
    , FData(data)
{
    setObjectName(QStringLiteral("f_FanStruktur"));
    buildBody();
    buildMenus();
    TimerFocus = new QTimer(this);
    TimerFocus->setSingleShot(true);
    connectSignals();
    TreeReloaded();
    retranslate();
}

// The tool buttons over the tree, the tree and the node's details below it.
void Tf_FanStruktur::buildBody()
{
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *toolbar = new QHBoxLayout;
    tb_Collapse = new QToolButton(body);
    tb_Collapse->setText(QStringLiteral("−"));
    tb_expand = new QToolButton(body);
    tb_expand->setText(QStringLiteral("+"));
    tb_Help = new QToolButton(body);
    tb_Help->setText(QStringLiteral("?"));
    toolbar->addWidget(tb_Collapse);
    toolbar->addWidget(tb_expand);
    toolbar->addWidget(tb_Help);
    toolbar->addStretch();
    layout->addLayout(toolbar);

    VST = new QTreeView(body);
    VST->setObjectName(QStringLiteral("VST"));
    VST->setHeaderHidden(true);
    VST->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VST->setDragEnabled(true);
    VST->setDragDropMode(QAbstractItemView::DragOnly);
    VST->setContextMenuPolicy(Qt::CustomContextMenu);
    VST->setItemDelegate(new NodePictureDelegate(VST, FData));
    if (FData->Treeview)
        VST->setModel(FData->Treeview->Model());
    layout->addWidget(VST, 1);

    auto *info = new QFormLayout;
    auto row = [&](QLabel *&label, QLabel *&value) {
        label = new QLabel(body);
        value = new QLabel(body);
        // A long name or address wraps within the panel's width; it never
        // widens the docked window and squeezes the plan beside it.
        value->setWordWrap(true);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        info->addRow(label, value);
    };
    row(FTitleLabel, st_Titel);
    row(FTypeLabel, st_FTyp);
    row(FIntLabel, st_fIntID);
    row(FAdrLabel, st_Fadr);
    row(FLocLabel, st_Locat);
    row(FVersionLabel, st_Version);
    layout->addLayout(info);
    setWidget(body);
}

// The tree's popup menus: the fan's settings, the zone commands.
void Tf_FanStruktur::buildMenus()
{
    menu_Work = new QMenu(this);
    mi_ChangeFanSettings = menu_Work->addAction(QString());
    connect(mi_ChangeFanSettings, &QAction::triggered, this, [this] { OpenParameterEditor(false); });
    menu_Structur = new QMenu(this);
    menu_Structur->setObjectName(QStringLiteral("menu_Structur"));
    mi_InsertZone = menu_Structur->addAction(QString());
    mi_InsertZone->setObjectName(QStringLiteral("mi_InsertZone"));
    mi_ClearZone = menu_Structur->addAction(QString());
    mi_ClearZone->setObjectName(QStringLiteral("mi_ClearZone"));
    mi_DeleteZone = menu_Structur->addAction(QString());
    mi_DeleteZone->setObjectName(QStringLiteral("mi_DeleteZone"));
    connect(mi_InsertZone, &QAction::triggered, this, [this] { InsertZone(); });
    connect(mi_ClearZone, &QAction::triggered, this, [this] { ClearZone(); });
    connect(mi_DeleteZone, &QAction::triggered, this, [this] { DeleteZone(); });
}

void Tf_FanStruktur::connectSignals()
{
    connect(VST, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QMenu *m = ContextMenuAt(pos))
            m->popup(VST->viewport()->mapToGlobal(pos));
    });
    connect(TimerFocus, &QTimer::timeout, this, [this] {
        try {
            if (FChangedIndex.isValid() && FData->Treeview)
                ApplyChange(FData->Treeview->Model()->itemFromIndex(FChangedIndex));
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(ex.what()));
        }
    });
    connect(tb_Collapse, &QToolButton::clicked, this, [this] {
        VST->collapseAll();
        Laufzeit = 0;
    });
    connect(tb_expand, &QToolButton::clicked, this, [this] {
        VST->expandAll();
        Laufzeit = 0;
    });
    connect(tb_Help, &QToolButton::clicked, this, [this] { ShowHelpContext(101, FData->AppDir()); });
    connect(VST, &QTreeView::expanded, this, [this] { Laufzeit = 0; });
    connect(VST, &QTreeView::collapsed, this, [this] { Laufzeit = 0; });
    connect(VST, &QTreeView::doubleClicked, this, [this] {
        try {
            OpenParameterEditor(true);
        } catch (const std::exception &ex) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unerwarteter Fehler im Baumdoppelklick: ") + QString::fromUtf8(ex.what()));
        }
    });
    // The data module's flag follows the window: docked or floating.
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        FData->Docking = !floating;
        // Floating on X11, Qt draws a dock window without the window
        // manager's frame, so it can be neither moved nor told from the
        // plan under it. Floating by the menu (no drag running), the tree
        // becomes a tool window that the window manager frames; docked
        // again it takes Qt's own title bar back.
        if (floating && QGuiApplication::platformName() == QLatin1String("xcb") && QGuiApplication::mouseButtons() == Qt::NoButton) {
            if (!titleBarWidget())
                setTitleBarWidget(new QWidget(this));
            // Floated by FloatAt, the window stays hidden here and is shown
            // once, at its place.
            const QRect at = geometry();
            setWindowFlags(FloatingWindowFlags());
            setGeometry(at);
            if (!FFloatingHidden)
                show();
        } else if (!floating && titleBarWidget()) {
            QWidget *empty = titleBarWidget();
            setTitleBarWidget(nullptr);
            empty->deleteLater();
        }
    });
}

Tf_FanStruktur::~Tf_FanStruktur() = default;

void Tf_FanStruktur::retranslate()
{
    setWindowTitle(tr("Structure"));
    tb_Collapse->setToolTip(tr("Collapse all groups"));
    tb_expand->setToolTip(tr("Expand all groups"));
    tb_Help->setToolTip(tr("Help"));
    FTitleLabel->setText(tr("Zone"));
    FTypeLabel->setText(tr("Device type"));
    FIntLabel->setText(tr("Interface ID"));
    FAdrLabel->setText(tr("Address"));
    FLocLabel->setText(tr("Location"));
    FVersionLabel->setText(tr("Softw. vers."));
    mi_ChangeFanSettings->setText(tr("Change fan settings"));
    mi_InsertZone->setText(tr("Zone einfügen"));
    mi_ClearZone->setText(tr("Zone leeren"));
    mi_DeleteZone->setText(tr("Zone löschen"));
}

void Tf_FanStruktur::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QDockWidget::changeEvent(e);
}

QString Tf_FanStruktur::ExpandedZonesKey(int32_t userID, int32_t configurationID)
{
    return QStringLiteral("StructureTree/ExpandedZones/%1_%2").arg(userID).arg(configurationID);
}

QList<int32_t> Tf_FanStruktur::ExpandedZoneIDs() const
{
    QList<int32_t> ids;
    if (!FData->Treeview)
        return ids;
    for (QStandardItem *n = FData->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
        if (const TStructureTreeNodeData *d = FData->Treeview->GetNodeData(n);
            d && d->NodeType != stFanNode && n->hasChildren() && VST->isExpanded(n->index()))
            ids << d->ID;
    return ids;
}

void Tf_FanStruktur::SaveExpandedZones()
{
    if (FExpandedKey.isEmpty() || !FData->Treeview || !FData->Treeview->GetFirstNode())
        return;
    QStringList ids;
    for (int32_t id : ExpandedZoneIDs())
        ids << QString::number(id);
    QString error;
    if (!Settings::Write(Settings::Scope::User, FExpandedKey, ids.join(QLatin1Char(',')), &error))
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Geöffnete Zonen nicht gespeichert: ") + error);
}

void Tf_FanStruktur::RestoreExpandedZones()
{
    FExpandedKey = ExpandedZonesKey(FData->FActiveUserID, FData->FActiveConfigurationID);
    if (!FData->Treeview)
        return;
    QSet<int32_t> open;
    for (const QString &id : Settings::Read(Settings::Scope::User, FExpandedKey).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        open.insert(id.toInt());
    if (open.isEmpty())
        return;
    for (QStandardItem *n = FData->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
        if (const TStructureTreeNodeData *d = FData->Treeview->GetNodeData(n); d && d->NodeType != stFanNode && open.contains(d->ID))
            VST->expand(n->index());
}

void Tf_FanStruktur::BeginReload()
{
    SaveExpandedZones();
    FReloading = true;
    FChangedNode = nullptr;
    FChangedIndex = QPersistentModelIndex();
    TimerFocus->stop();
    if (TGrafik *view = TGrafik::Global())
        view->ForgetTree();
}

void Tf_FanStruktur::TreeReloaded()
{
    FReloading = false;
    FChangedNode = nullptr;
    FChangedIndex = QPersistentModelIndex();
    TimerFocus->stop();
    if (!VST->selectionModel())
        return;
    RestoreExpandedZones();
    FShownIndex = QPersistentModelIndex();
    if (FData->Treeview)
        connect(FData->Treeview->Model(), &QStandardItemModel::itemChanged, this, &Tf_FanStruktur::shownNodeChanged,
                Qt::UniqueConnection);
    // The selection model is made anew with each model; connect once per model.
    disconnect(VST->selectionModel(), nullptr, this, nullptr);
    connect(VST->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (FData->Treeview)
            FocusChanged(FData->Treeview->Model()->itemFromIndex(current));
    });
}

QStandardItem *Tf_FanStruktur::FocusedNode() const
{
    if (!FData->Treeview || !VST->selectionModel())
        return nullptr;
    return FData->Treeview->Model()->itemFromIndex(VST->selectionModel()->currentIndex());
}

QList<QStandardItem *> Tf_FanStruktur::selectedNodes() const
{
    QList<QStandardItem *> nodes;
    if (!FData->Treeview || !VST->selectionModel())
        return nodes;
    for (QStandardItem *n = FData->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
        if (VST->selectionModel()->isSelected(n->index()))
            nodes << n;
    return nodes;
}

void Tf_FanStruktur::FocusChanged(QStandardItem *node)
{
    if (FReloading || node == FChangedNode)
        return;
    FChangedNode = node;
    FChangedIndex = node ? QPersistentModelIndex(node->index()) : QPersistentModelIndex();
    TimerFocus->start(FocusDelayMs);
}

void Tf_FanStruktur::ApplyChange(QStandardItem *node)
{
    if (FIsNodeInitializing || !node || !FData->Treeview || !FData->Tree())
        return;
    TStructureTreeNodeData *d = FData->Treeview->GetNodeData(node);
    if (!d) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Keine Daten zum selektierten Knoten vorhanden?!"));
        return;
    }
    Laufzeit = 0;
    FData->Treeview->Select(node, false);
    // The panel's "Address" is the fan's bus address and its "Location" the
    // fan's name (where it stands); the controller fills its texts the other
    // way round (title first), so they are handed over in that order.
    FData->Tree()->GetInfo(node, st_Titel, st_Locat, st_Fadr, st_FTyp, st_Version);
    const bool fan = d->NodeType == stFanNode;
    st_fIntID->setText(fan ? QString::number(d->FanInterfaceID) : QString());
    // The floor plan, the structure editor and the view's highlighting.
    QString hint;
    if (TGrafik *view = TGrafik::Global())
        hint = view->ApplyTreeSelection(node, !FData->StructureEditor.isNull());
    FShownIndex = QPersistentModelIndex(node->index());
    FShownStatus.clear();
    FShownStatusIsHint = !hint.isEmpty();
    // The status bar names the node shown: a fan by its hint or path, a zone
    // by its path.
    if (StatusPanel) {
        FShownStatus = shownStatusText(d);
        StatusPanel->setText(FShownStatus);
    }
}

QString Tf_FanStruktur::shownStatusText(const TStructureTreeNodeData *d) const
{
    // The fan hint gives the fan's name; without a hint the name with its zones.
    return FShownStatusIsHint ? d->Title : d->GetNameAndPath();
}

void Tf_FanStruktur::shownNodeChanged(QStandardItem *item)
{
    if (FReloading || !item || !FShownIndex.isValid() || !FData->Treeview || !FData->Tree())
        return;
    QStandardItem *shown = FData->Treeview->Model()->itemFromIndex(FShownIndex);
    // The panel names the node and its zone, the status text its path.
    bool concerned = false;
    for (QStandardItem *n = shown; n && !concerned; n = n->parent())
        concerned = n == item;
    const TStructureTreeNodeData *d = concerned ? FData->Treeview->GetNodeData(shown) : nullptr;
    if (!d)
        return;
    FData->Tree()->GetInfo(shown, st_Titel, st_Locat, st_Fadr, st_FTyp, st_Version);
    if (StatusPanel && !FShownStatus.isEmpty() && StatusPanel->text() == FShownStatus) {
        FShownStatus = shownStatusText(d);
        StatusPanel->setText(FShownStatus);
    }
}

bool Tf_FanStruktur::CanEditFocusedNode() const
{
    QStandardItem *node = FocusedNode();
    if (!node || !FData->Tree())
        return false;
    const TStructureTreeNodeData *d = FData->Tree()->GetNodeDataForID(FData->Treeview->GetNodeID(node));
    return d && d->FailureStatus() != 10 && d->FailureStatus() != 12;
}

bool Tf_FanStruktur::OpenParameterEditor(bool doubleClick)
{
    if (!CanEditFocusedNode()) {
        // A double click on a fan without communication is told why nothing
        // opens, as on the plan.
        QStandardItem *focused = FocusedNode();
        const TStructureTreeNodeData *d = focused && FData->Tree() ? FData->Tree()->GetNodeDataForID(FData->Treeview->GetNodeID(focused)) : nullptr;
        if (doubleClick && d && d->NodeType == stFanNode && (!MainWindowInEditMode || !MainWindowInEditMode())) {
            QWidget *main = window();
            const QPoint at = VST->viewport()->mapTo(main, VST->visualRect(focused->index()).center());
            TPlanInteraction::ExplainUnknownStatus(FData, at);
        }
        return false;
    }
    QStandardItem *node = FocusedNode();
    if (doubleClick) {
        if (!VST->selectionModel()->isSelected(node->index()))
            return false;
        if (MainWindowInEditMode && MainWindowInEditMode())
            return false;
    }
    if (FData->Tree()->IsFanGroup(node)) {
        QList<TStructureTreeNodeData *> fans;
        FData->Tree()->GetChildFanData(node, fans);
        if (fans.isEmpty())
            return false;
    }
    auto &slot = ParameterEditorSlot();
    if (!slot)
        return false;
    slot(this);
    return true;
}

bool Tf_FanStruktur::OpenParameterEditorFor(TStructureTreeNodeData *fan)
{
    if (!fan || !fan->Node || !VST->selectionModel())
        return false;
    SelectFan(fan, true);
    // The editor opens for the focused node: the fan, not the node the tree
    // had in focus before (the plan's zone, which may have no settings).
    VST->selectionModel()->setCurrentIndex(fan->Node->index(), QItemSelectionModel::NoUpdate);
    return OpenParameterEditor(false);
}

bool Tf_FanStruktur::WorkMenuAllowed() const
{
    QStandardItem *node = FocusedNode();
    return node && FData->Treeview->GetImageIndex(node) != 12 && !selectedNodes().isEmpty();
}

bool Tf_FanStruktur::zoneCommandsAllowed() const
{
    // Not while a dialog of the menu works on the tree's fans (the
    // parameter editor holds queries for them) nor in the structure editor,
    // which keeps its own copy of the zone.
    return FMenusEnabled && !(MainWindowInEditMode && MainWindowInEditMode()) && FData->StructureEditor.isNull();
}

QMenu *Tf_FanStruktur::ContextMenuAt(const QPoint &viewportPos)
{
    if (!FData->Treeview || !FData->Tree())
        return nullptr;
    const QModelIndex index = VST->indexAt(viewportPos);
    QStandardItem *node = index.isValid() ? FData->Treeview->Model()->itemFromIndex(index) : nullptr;
    // Every zone gets the zone menu: one with fans, one with zones below it
    // and an empty one alike.
    const TStructureTreeNodeData *data = node ? FData->Tree()->GetNodeData(node) : nullptr;
    if (data && data->NodeType == stGroupNode) {
        const TAuthorization &a = FData->Authorization;
        const bool allowed = zoneCommandsAllowed() && a.HasWritePermission(1003);
        mi_InsertZone->setEnabled(allowed);
        // Emptying removes the fans below as well.
        mi_ClearZone->setEnabled(allowed && a.HasWritePermission(1005) && node->rowCount() > 0);
        // The last root zone stays: the tree needs one.
        mi_DeleteZone->setEnabled(allowed && (node->parent() || FData->Treeview->Model()->rowCount() > 1));
        return menu_Structur;
    }
    return WorkMenuAllowed() ? menu_Work : nullptr;
}

bool Tf_FanStruktur::InsertZone()
{
    QStandardItem *node = FocusedNode();
    TStructureTreeController *tree = FData->Tree();
    if (!node || !tree || !tree->IsFanGroup(node) || !zoneCommandsAllowed())
        return false;
    TStructureTreeNodeData *parent = FData->Treeview->GetNodeData(node);
    if (!parent)
        return false;
    bool ok = false;
    QString name;
    if (ZoneNameSlot()) {
        name = ZoneNameSlot()(this, &ok);
    } else {
        QInputDialog ask(this);
        ask.setWindowTitle(tr("Zone einfügen"));
        ask.setLabelText(tr("Name of the new zone"));
        ask.setInputMode(QInputDialog::TextInput);
        // Wide enough that a window manager shows the whole title, whose
        // buttons take their share of the title bar.
        ask.setMinimumWidth(qMax(320, ask.fontMetrics().horizontalAdvance(ask.windowTitle()) * 2 + 160));
        ok = ask.exec() == QDialog::Accepted;
        name = ask.textValue();
    }
    name = name.trimmed();
    if (!ok || name.isEmpty())
        return false;
    int32_t id = -1;
    try {
        OleCheck(FData->Com()->InsertZone(parent->ID, name, QString(), 0, 0, 0, 0, id), "InsertZone");
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("InsertZone: ") + QString::fromUtf8(ex.what()));
        id = -1;
    }
    if (id <= 0) {
        MessageBoxes::Error(tr("The zone \"%1\" could not be stored.").arg(name));
        return false;
    }
    TStructureTreeNodeData *zone = tree->AddStoredZone(id, name, node);
    if (!zone || !zone->Node)
        return false;
    Laufzeit = 0;
    VST->expand(node->index());
    VST->selectionModel()->setCurrentIndex(zone->Node->index(), QItemSelectionModel::ClearAndSelect);
    return true;
}

void Tf_FanStruktur::releaseViewNodes()
{
    // The plan view keeps the node of its plan and the last selected node;
    // it forgets them and loads the plan again from the selection after.
    if (TGrafik *view = TGrafik::Global())
        view->ForgetTree();
}

void Tf_FanStruktur::DeleteZone()
{
    const QList<QStandardItem *> nodes = selectedNodes();
    if (nodes.isEmpty() || !FData->Tree())
        return;
    QStandardItem *node = nodes.first();
    releaseViewNodes();
    // The node before the deleted one in tree order gets the selection.
    QStandardItem *previous = nullptr;
    for (QStandardItem *n = FData->Treeview->GetFirstNode(); n && n != node; n = TVirtualTree::GetNextNode(n))
        previous = n;
    VST->setUpdatesEnabled(false);
    const int before = FData->Treeview->Count();
    FData->Tree()->DeleteNode(node, false, true);
    VST->setUpdatesEnabled(true);
    if (previous && FData->Treeview->Count() != before) {
        VST->selectionModel()->setCurrentIndex(previous->index(), QItemSelectionModel::ClearAndSelect);
        FData->Treeview->Select(previous, false);
    }
    if (QStandardItem *focused = FocusedNode())
        ApplyChange(focused);
}

void Tf_FanStruktur::ClearZone()
{
    const QList<QStandardItem *> nodes = selectedNodes();
    if (nodes.isEmpty() || !FData->Tree())
        return;
    releaseViewNodes();
    VST->setUpdatesEnabled(false);
    FData->Tree()->DeleteNode(nodes.first(), true, true);
    VST->setUpdatesEnabled(true);
    if (QStandardItem *focused = FocusedNode())
        ApplyChange(focused);
}

QList<TStructureTreeNodeData *> Tf_FanStruktur::GetSelectedFans() const
{
    QList<TStructureTreeNodeData *> list;
    for (QStandardItem *n : selectedNodes())
        list << FData->Treeview->GetNodeData(n);
    return list;
}

QList<TStructureTreeNodeData *> Tf_FanStruktur::GetAllNodes() const
{
    QList<TStructureTreeNodeData *> list;
    if (!FData->Treeview)
        return list;
    for (QStandardItem *n = FData->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
        list << FData->Treeview->GetNodeData(n);
    return list;
}

void Tf_FanStruktur::SelectFan(TStructureTreeNodeData *fanData, bool singleFan)
{
    if (singleFan) {
        VST->collapseAll();
        VST->clearSelection();
    }
    if (!fanData || !fanData->Node)
        return;
    FData->Treeview->Select(fanData->Node, true);
    const QModelIndex index = fanData->Node->index();
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        VST->expand(p);
    VST->expand(index);
    VST->selectionModel()->select(index, QItemSelectionModel::Select);
}

void Tf_FanStruktur::InitSelectedFan()
{
    SelectedFan.clear();
    for (QStandardItem *n : selectedNodes())
        SelectedFan << qMakePair(FData->Treeview->GetTitle(n), FData->Treeview->GetNodeData(n));
}

void Tf_FanStruktur::FloatAt(const std::function<QRect()> &place)
{
    if (!isFloating()) {
        // Hidden, the docked window is not shown by Qt as a frameless window
        // first, and the switch to a tool window (above) leaves it hidden.
        hide();
        FFloatingHidden = true;
        setFloating(true);
        FFloatingHidden = false;
    }
    // A window of its own now, polished and laid out as it is to be shown:
    // its minimum size is the floating one.
    ensurePolished();
    if (widget() && widget()->layout())
        widget()->layout()->activate();
    if (layout())
        layout()->activate();
    const QRect bounds = place();
    if (geometry() != bounds)
        setGeometry(bounds);
    show();
    raise();
}

void Tf_FanStruktur::rememberFloatingBounds()
{
    // Only the floating bounds are worth keeping: docked, the window's
    // position is one inside the main window.
    if (!isFloating())
        return;
    FData->Dockx = x();
    FData->Docky = y();
    FData->Dockw = width();
    FData->Dockh = height();
}

void Tf_FanStruktur::resizeEvent(QResizeEvent *e)
{
    QDockWidget::resizeEvent(e);
    rememberFloatingBounds();
}

void Tf_FanStruktur::moveEvent(QMoveEvent *e)
{
    QDockWidget::moveEvent(e);
    rememberFloatingBounds();
}

void Tf_FanStruktur::closeEvent(QCloseEvent *e)
{
    if (!isClose) {
        e->ignore();
        return;
    }
    TimerFocus->stop();
    SelectedFan.clear();
    VST->setModel(nullptr);
    QDockWidget::closeEvent(e);
}
