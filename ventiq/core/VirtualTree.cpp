/*
 * Builds a Qt item model from a flat list of node data and keeps the two linked both ways: an item
 * holds a plain pointer to its data in a role, and the data's Node points back to the item. Init,
 * Clear and RemoveNode keep this link in step with the selection and the expanded list, which hold
 * plain item pointers too. Walks over the whole tree go through GetFirstNode and GetNextNode.
 */
#include "ventiq/core/VirtualTree.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QHash>

#include <functional>

namespace {
const QString kSource = QStringLiteral("UpVirtTreeview");
}

TVirtualTree::TVirtualTree()
    : FModel(std::make_unique<QStandardItemModel>())
{
}

// Clear writes to the node data, so the data must still be alive when the tree is destroyed.
TVirtualTree::~TVirtualTree() { Clear(); }

void TVirtualTree::Clear()
{
    // The back pointers are reset while the items can still be walked; FModel->clear() deletes the
    // items and would leave Node dangling.
    for (QStandardItem *n = GetFirstNode(); n; n = GetNextNode(n))
        if (TStructureTreeNodeData *d = GetNodeData(n))
            d->Node = nullptr;
    FSelected = nullptr;
    FExpanded.clear();
    FModel->clear();
}

void TVirtualTree::UpdateItem(TStructureTreeNodeData *data)
{
    // Data whose Node is null, as after Clear or RemoveNode, has no item to refresh.
    if (!data || !data->Node)
        return;
    data->Node->setText(data->Title);
    data->Node->setData(data->ImageIndex, ImageIndexRole);
}

void TVirtualTree::Init(const std::vector<TStructureTreeNodeData *> &list)
{
    // The list must hold no null entries. For example, the entries (id 2, parent 1), (id 1, parent
    // 0) and (id 3, parent 9) give the root 1 with the child 2, while 3 is left out.
    Clear();
    // First item per id, and the children of each placed id in list order.
    QHash<int32_t, int> firstWithId;
    for (int i = 0; i < int(list.size()); ++i)
        if (!firstWithId.contains(list[size_t(i)]->ID))
            firstWithId.insert(list[size_t(i)]->ID, i);
    QHash<int, QList<int>> children;
    QList<int> roots;
    for (int i = 0; i < int(list.size()); ++i) {
        const TStructureTreeNodeData *d = list[size_t(i)];
        // Parent id 0 is tested before the lookup, so an entry whose own id is 0 never gets
        // children.
        if (d->ParentID == 0)
            roots << i;
        else if (const auto it = firstWithId.constFind(d->ParentID); it != firstWithId.constEnd() && it.value() != i)
            children[it.value()] << i;
    }
    std::vector<bool> placed(list.size(), false);
    std::function<void(QStandardItem *, int)> add = [&](QStandardItem *parent, int i) {
        if (placed[size_t(i)])
            return;
        placed[size_t(i)] = true;
        TStructureTreeNodeData *d = list[size_t(i)];
        auto *item = new QStandardItem(d->Title);
        item->setEditable(false);
        // Stored as void * because GetNodeData takes it out as exactly that type; the two must
        // change together.
        item->setData(QVariant::fromValue(static_cast<void *>(d)), NodeDataRole);
        item->setData(d->ImageIndex, ImageIndexRole);
        d->Node = item;
        if (parent)
            parent->appendRow(item);
        else
            FModel->appendRow(item);
        for (int c : children.value(i))
            add(item, c);
    };
    // Placement starts at the roots only, so a cycle, to which no root leads, is never entered.
    for (int r : roots)
        add(nullptr, r);
}

int TVirtualTree::Count() const
{
    int n = 0;
    for (QStandardItem *i = GetFirstNode(); i; i = GetNextNode(i))
        ++n;
    return n;
}

void TVirtualTree::Select(QStandardItem *node, bool expand)
{
    // Only the record kept here changes, not a view. With expand false, an earlier entry in
    // FExpanded stays.
    FSelected = node;
    if (node && expand && !FExpanded.contains(node))
        FExpanded << node;
}

int32_t TVirtualTree::GetSelectedID() const
{
    const TStructureTreeNodeData *d = SelectedData();
    return d ? d->ID : 0;
}

QString TVirtualTree::GetTitle(QStandardItem *node) const
{
    const TStructureTreeNodeData *d = GetNodeData(node);
    return d ? d->Title : QString();
}

int32_t TVirtualTree::GetImageIndex(QStandardItem *node) const
{
    const TStructureTreeNodeData *d = GetNodeData(node);
    // A null node and a node without data both give 6.
    return node ? (d ? d->ImageIndex : 6) : 6;
}

int32_t TVirtualTree::GetNodeID(QStandardItem *node) const
{
    const TStructureTreeNodeData *d = GetNodeData(node);
    return d ? d->ID : 0;
}

TStructureTreeNodeData *TVirtualTree::GetNodeData(QStandardItem *node) const
{
    if (!node)
        return nullptr;
    return static_cast<TStructureTreeNodeData *>(node->data(NodeDataRole).value<void *>());
}

QString TVirtualTree::GetFloorplanForNode(QStandardItem *&node) const
{
    // The node's own floor plan is not looked at. An ancestor without node data ends the walk as
    // if no plan had been found.
    QStandardItem *n = node ? node->parent() : nullptr;
    while (n) {
        const TStructureTreeNodeData *d = GetNodeData(n);
        if (!d)
            break;
        if (!d->FloorPlanFileName.trimmed().isEmpty()) {
            node = n;
            return d->FloorPlanFileName;
        }
        n = n->parent();
    }
    node = nullptr;
    return QString();
}

QList<TStructureTreeNodeData *> TVirtualTree::GetStructurList() const
{
    QList<TStructureTreeNodeData *> r;
    for (QStandardItem *i = GetFirstNode(); i; i = GetNextNode(i))
        if (TStructureTreeNodeData *d = GetNodeData(i))
            r << d;
    return r;
}

QStandardItem *TVirtualTree::GetFirstNode() const { return FModel->rowCount() ? FModel->item(0) : nullptr; }

QStandardItem *TVirtualTree::GetNextNode(QStandardItem *node)
{
    // Order: first child, next sibling, then the next sibling of the nearest ancestor that has
    // one. A root R with the children A (child A1) and B is walked as R, A, A1, B.
    if (!node)
        return nullptr;
    if (node->rowCount())
        return node->child(0);
    for (QStandardItem *n = node; n; n = n->parent()) {
        QStandardItem *p = n->parent();
        const int row = n->row();
        if (p) {
            if (row + 1 < p->rowCount())
                return p->child(row + 1);
        } else {
            // A top-level item has a null parent(), so its siblings can only be reached through
            // the model.
            QStandardItemModel *m = n->model();
            if (m && row + 1 < m->rowCount())
                return m->item(row + 1);
            return nullptr;
        }
    }
    return nullptr;
}

void TVirtualTree::RemoveNode(QStandardItem *node, const std::function<void(QStandardItem *)> &beforeFree)
{
    if (!node)
        return;
    // The row leaves the model first, while the node data of its items still
    // lives: the views measure and repaint during the removal (a new current
    // row, the scroll bars) and read the node data of what they draw. Only
    // then is the data freed, and the taken items with it.
    QStandardItem *parent = node->parent();
    const QList<QStandardItem *> taken = parent ? parent->takeRow(node->row()) : FModel->takeRow(node->row());
    // By the time beforeFree runs, the item is out of Node, FExpanded and FSelected, but its data
    // pointer can still be read. The callback may free the data, since nothing here reads it for
    // that item afterwards.
    std::function<void(QStandardItem *)> visit = [&](QStandardItem *n) {
        for (int r = 0; r < n->rowCount(); ++r)
            visit(n->child(r));
        if (TStructureTreeNodeData *d = GetNodeData(n))
            d->Node = nullptr;
        FExpanded.removeAll(n);
        if (FSelected == n)
            FSelected = nullptr;
        if (beforeFree)
            beforeFree(n);
    };
    visit(node);
    qDeleteAll(taken);
}
