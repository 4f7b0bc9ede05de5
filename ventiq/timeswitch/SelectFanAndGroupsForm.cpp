/*
 * Links installation nodes to one IO by moving them from a tree into a list. Each link or unlink
 * goes at once to the IGroupAndFanSelection object, and the list box is brought in line with it,
 * so that object is the master and the list a view. OK makes the pending changes final and Cancel
 * undoes them; FGUIUpdateNeeded then tells the caller whether its own display is out of date. Tree
 * and list items carry bare pointers to nodes and link entries, which must therefore outlive the
 * items.
 */
#include "ventiq/timeswitch/SelectFanAndGroupsForm.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/UpTools.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("SelectFanAndGroupsForm");
// Picture 6 stands for a zone (image 0) and picture 8 for a fan (image 1).
QIcon nodeIcon(int image) { return Tf_FanStruktur::NodePictures().value(image == 0 ? 6 : 8); }
// The cast back from void * carries no type check, so it must name exactly the type that
// buildTree() stored, IFanGroupData *.
IFanGroupData *nodeOf(const QTreeWidgetItem *item) { return static_cast<IFanGroupData *>(item->data(0, Qt::UserRole).value<void *>()); }
} // namespace

// Entry and its Data must not be null. The constructor already puts the item into the list, so an
// entry of unknown node type still gets a row with its title; it is logged and has no picture or
// image number.
void Tf_BasicGroupFanSelectionForm::AddGroupAndFanImageListBoxItem(QListWidget *list, TFanGroupEntry *entry)
{
    auto *item = new QListWidgetItem(entry->Data->GetTitle(), list);
    // EntryOf() reads this pointer back. The item does not own the entry.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(entry)));
    const TStructureTreeNodeType type = entry->Data->GetNodeType();
    if (type == stGroupNode || type == stFanNode) {
        item->setData(Qt::UserRole + 1, type == stGroupNode ? 0 : 1);
        item->setIcon(nodeIcon(type == stGroupNode ? 0 : 1));
    } else {
        Log()->Send(TLogging::LevelError, QStringLiteral("ImageListBox"),
                    QStringLiteral("AddGroupAndFanImageListBoxItem: Unbekannter Knotentyp: ") + QString::number(int(type)));
    }
}

// Rebuilds the list from scratch in link order. Row and link index differ once a link is skipped,
// which is why rows are resolved through EntryOf(): with links A, B (gesDelete) and C, row 1 shows
// C while its link index is 2.
void Tf_BasicGroupFanSelectionForm::AddGroupAndFanImageListBoxItem(QListWidget *list, TLinkList &links)
{
    list->clear();
    for (auto &e : links)
        if (e->Status != gesNewDeleted && e->Status != gesDelete && e->Data)
            AddGroupAndFanImageListBoxItem(list, e.get());
}

// A row outside the list, such as -1, has no item and gives null.
TFanGroupEntry *Tf_BasicGroupFanSelectionForm::EntryOf(const QListWidget *list, int row)
{
    const QListWidgetItem *item = list->item(row);
    return item ? static_cast<TFanGroupEntry *>(item->data(Qt::UserRole).value<void *>()) : nullptr;
}

Tf_SelectGroupsAndFans::Tf_SelectGroupsAndFans(QWidget *owner, IGroupAndFanSelection *selection, const QList<IFanGroupData *> &structureTreeData)
    : Tf_BasicGroupFanSelectionForm(owner, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FSelectionPersistance(selection)
    , FStructureTreeData(structureTreeData)
{
    setObjectName(QStringLiteral("f_SelectGroupsAndFans"));
    setWindowTitle(tr("Select groups and/or fans"));
    setMinimumSize(780, 375);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Available fans and Groups"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Selected fans and Groups"), this), 0, 2);
    tv_Available = new QTreeWidget(this);
    tv_Available->setObjectName(QStringLiteral("tv_Available"));
    tv_Available->setHeaderHidden(true);
    tv_Available->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(tv_Available, 1, 0);
    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    // The lambda appends to the middle column, so the order of the four calls below is the order
    // on the screen.
    auto button = [&](const QString &text, const QString &hint, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        middle->addWidget(b);
        return b;
    };
    b_Add = button(QStringLiteral(">"), tr("Link selected fans and groups"), "b_Add");
    b_AddAll = button(QStringLiteral(">>"), tr("Link all fans and groups"), "b_AddAll");
    b_Remove = button(QStringLiteral("<"), tr("Unlink selected fans and groups"), "b_Remove");
    b_RemoveAll = button(QStringLiteral("<<"), tr("Unlink all linked fans and groups"), "b_RemoveAll");
    middle->addStretch(1);
    grid->addLayout(middle, 1, 1);
    lb_Selected = new QListWidget(this);
    lb_Selected->setObjectName(QStringLiteral("lb_Selected"));
    lb_Selected->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->addWidget(lb_Selected, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    b_Ok = new QPushButton(tr("&OK"), this);
    b_Cancel = new QPushButton(tr("&Cancel"), this);
    buttons->addWidget(b_Ok);
    buttons->addWidget(b_Cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    connect(b_Add, &QPushButton::clicked, this, &Tf_SelectGroupsAndFans::LinkSelected);
    connect(b_AddAll, &QPushButton::clicked, this, &Tf_SelectGroupsAndFans::LinkAll);
    connect(b_Remove, &QPushButton::clicked, this, &Tf_SelectGroupsAndFans::UnlinkSelected);
    connect(b_RemoveAll, &QPushButton::clicked, this, &Tf_SelectGroupsAndFans::UnlinkAll);
    connect(b_Ok, &QPushButton::clicked, this, &Tf_SelectGroupsAndFans::OkClicked);
    connect(b_Cancel, &QPushButton::clicked, this, &Tf_SelectGroupsAndFans::CancelClicked);
    connect(tv_Available, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { link({item}); });
    // The link is deleted while the item still exists, because the entry is found through the
    // item's row. Deleting the item afterwards takes it out of the list box.
    connect(lb_Selected, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        FSelectionPersistance->DeleteGroupFanLink(EntryOf(lb_Selected, lb_Selected->row(item)));
        delete item;
        setButtons();
    });
    buildTree();
    ReloadSelectedItems(selection);
}

// Builds the tree in one pass over a flat list, so the root must be the first element and not
// null, and a zone must stand before its children. If a zone comes too late, the children listed
// before it are left out.
void Tf_SelectGroupsAndFans::buildTree()
{
    tv_Available->clear();
    if (FStructureTreeData.isEmpty())
        return;
    QHash<int32_t, QTreeWidgetItem *> byID;
    auto make = [](IFanGroupData *d) {
        auto *item = new QTreeWidgetItem(QStringList{d->GetTitle()});
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void *>(d)));
        item->setIcon(0, nodeIcon(d->GetNodeType() == stGroupNode ? 0 : 1));
        return item;
    };
    IFanGroupData *root = FStructureTreeData.first();
    QTreeWidgetItem *rootItem = make(root);
    tv_Available->addTopLevelItem(rootItem);
    byID.insert(root->GetID(), rootItem);
    for (int i = 1; i < FStructureTreeData.size(); ++i) {
        IFanGroupData *d = FStructureTreeData[i];
        IFanGroupData *parent = d ? d->GetParentData() : nullptr;
        // Zone and fan ids may coincide: the parent is always a zone, so the
        // look-up is by zone id.
        QTreeWidgetItem *p = parent ? byID.value(parent->GetID()) : nullptr;
        // Three cases end here: a null element, a node without a parent, and a parent not entered
        // yet. The log shows -1 for an id that is not available.
        if (!d || !p) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Elternknoten nicht gefunden. KnotenID: %1 ElternknotenID: %2").arg(d ? d->GetID() : -1).arg(parent ? parent->GetID() : -1));
            continue;
        }
        QTreeWidgetItem *item = make(d);
        p->addChild(item);
        // Fans stay out of the hash. If a fan with id 5 were entered after zone 5, it would
        // replace the zone, and later children of zone 5 would hang under the fan.
        if (d->GetNodeType() == stGroupNode)
            byID.insert(d->GetID(), item);
    }
    tv_Available->expandAll();
}

// Points the dialog to another selection, which must not be null, and refills the list; the tree
// is left as it is. The update flag starts again at false, since it describes the changes made to
// this selection.
void Tf_SelectGroupsAndFans::ReloadSelectedItems(IGroupAndFanSelection *selection)
{
    FSelectionPersistance = selection;
    FGUIUpdateNeeded = false;
    AddGroupAndFanImageListBoxItem(lb_Selected, selection->getLinkList());
    setButtons();
}

// The number of rows decides here, not whether one is selected. No signal of the list is connected
// to this, so code that adds or removes rows has to call it.
void Tf_SelectGroupsAndFans::setButtons()
{
    const bool any = lb_Selected->count() > 0;
    b_Remove->setEnabled(any);
    b_RemoveAll->setEnabled(any);
}

// The two link buttons and the double click in the tree all end here. The wait cursor and the
// buttons are put right on the normal path and on the exception path.
void Tf_SelectGroupsAndFans::link(const QList<QTreeWidgetItem *> &items)
{
    const Qt::CursorShape before = ChangeScreenCursor(Qt::WaitCursor);
    try {
        for (QTreeWidgetItem *item : items) {
            const int index = FSelectionPersistance->AddGroupFanLink(nodeOf(item), gesNewSelectionMask);
            // The returned index refers to the link list, not to the rows of the list box. A
            // negative one means that there is no entry to show, so no row is added.
            if (index >= 0)
                AddGroupAndFanImageListBoxItem(lb_Selected, FSelectionPersistance->getLinkList()[size_t(index)].get());
        }
    } catch (...) {
        // Links added before the failure already have their rows, so the buttons are set here too
        // before the exception goes on to the caller.
        setButtons();
        ChangeScreenCursor(before);
        throw;
    }
    setButtons();
    ChangeScreenCursor(before);
}

void Tf_SelectGroupsAndFans::LinkSelected() { link(tv_Available->selectedItems()); }

// The iterator visits the root, the zones and the fans alike, so a zone and the fans below it are
// handed over as separate links.
void Tf_SelectGroupsAndFans::LinkAll()
{
    QList<QTreeWidgetItem *> all;
    for (QTreeWidgetItemIterator it(tv_Available); *it; ++it)
        all << *it;
    link(all);
}

void Tf_SelectGroupsAndFans::UnlinkSelected()
{
    // selectedItems() returns a list of its own, so deleting items inside the loop does not
    // disturb the iteration. The link goes first, because the row is gone together with the item.
    for (QListWidgetItem *item : lb_Selected->selectedItems()) {
        FSelectionPersistance->DeleteGroupFanLink(EntryOf(lb_Selected, lb_Selected->row(item)));
        delete item;
    }
    setButtons();
}

void Tf_SelectGroupsAndFans::UnlinkAll()
{
    FSelectionPersistance->DeleteAllGroupFanLinks();
    lb_Selected->clear();
    setButtons();
}

void Tf_SelectGroupsAndFans::OkClicked()
{
    // The status is read before the changes are confirmed, as it reports on changes that are still
    // pending.
    FGUIUpdateNeeded = FSelectionPersistance->getLinkChangedStatus();
    FSelectionPersistance->ApplySelectionMaskChanges();
    accept();
}

// With pending changes the user is asked first, and without a yes the dialog stays open with the
// changes kept. UndoLinkChanges() runs in both branches; the question and the update flag depend
// on the changed status.
void Tf_SelectGroupsAndFans::CancelClicked()
{
    if (FSelectionPersistance->getLinkChangedStatus()) {
        if (!MessageBoxes::AskYes(tr("Settings have changed.\r\nReally discard changes?"), MessageBoxes::Kind::Question, false))
            return;
        FSelectionPersistance->UndoLinkChanges();
        FGUIUpdateNeeded = true;
    } else {
        FSelectionPersistance->UndoLinkChanges();
    }
    reject();
}
