#pragma once
// The installation tree as a Qt item model. Each item points to its node
// data, which the tree controller's list owns; the structure tree window
// shows the model in a view. Tree order is pre-order over the model.

#include "ventiq/core/StructureTreeNodeData.h"

#include <QList>
#include <QStandardItemModel>

#include <memory>
#include <vector>

class TVirtualTree
{
public:
    // Item roles: the node data pointer and the picture number.
    static constexpr int NodeDataRole = Qt::UserRole + 1;
    static constexpr int ImageIndexRole = Qt::UserRole + 2;

    TVirtualTree();
    ~TVirtualTree();

    QStandardItemModel *Model() const { return FModel.get(); }

    // Builds the tree from the list: items with parent id 0 are roots, every
    // other item goes under the first item with its parent id, whatever the
    // order of the list. Items whose parent is missing (or that hang in a
    // cycle) are not shown. Children keep the order of the list.
    void Init(const std::vector<TStructureTreeNodeData *> &list);
    void Clear();

    int Count() const;
    void Select(QStandardItem *node, bool expand);
    QStandardItem *Selected() const { return FSelected; }
    TStructureTreeNodeData *SelectedData() const { return GetNodeData(FSelected); }
    int32_t GetSelectedID() const;
    bool IsExpanded(QStandardItem *node) const { return node && FExpanded.contains(node); }

    QString GetTitle(QStandardItem *node) const;
    int32_t GetImageIndex(QStandardItem *node) const;
    int32_t GetNodeID(QStandardItem *node) const;
    TStructureTreeNodeData *GetNodeData(QStandardItem *node) const;
    // Walks up from the node's parent to the first ancestor with a floor
    // plan; node becomes that ancestor (null when there is none).
    QString GetFloorplanForNode(QStandardItem *&node) const;
    // The node data of every node in tree order.
    QList<TStructureTreeNodeData *> GetStructurList() const;

    // Pre-order walk over all levels.
    QStandardItem *GetFirstNode() const;
    static QStandardItem *GetNextNode(QStandardItem *node);

    // Refreshes the title and picture of a node's item.
    static void UpdateItem(TStructureTreeNodeData *data);
    // Removes an item with its subtree; beforeFree is called for every
    // removed item, children first.
    void RemoveNode(QStandardItem *node, const std::function<void(QStandardItem *)> &beforeFree);

private:
    std::unique_ptr<QStandardItemModel> FModel;
    QStandardItem *FSelected = nullptr;
    QList<QStandardItem *> FExpanded;
};
