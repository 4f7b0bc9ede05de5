#pragma once
// The link selection of one IO ("Select groups and/or fans"): the
// installation tree on the left, the IO's links on the right, ">" and ">>"
// link, "<" and "<<" unlink; OK confirms the changes made here, Cancel
// undoes them. Also the base of the I/O functions dialog with the routine
// that shows links in a list box.

#include "ventiq/timeswitch/IOSettingsModel.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class Tf_BasicGroupFanSelectionForm : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;
    // One link: the node's title, image 0 for a zone and 1 for a fan.
    static void AddGroupAndFanImageListBoxItem(QListWidget *list, TFanGroupEntry *entry);
    // The visible links of a list (neither removed nor marked for deletion).
    static void AddGroupAndFanImageListBoxItem(QListWidget *list, TLinkList &links);
    static TFanGroupEntry *EntryOf(const QListWidget *list, int row);
};

class Tf_SelectGroupsAndFans : public Tf_BasicGroupFanSelectionForm
{
    Q_OBJECT
public:
    Tf_SelectGroupsAndFans(QWidget *owner, IGroupAndFanSelection *selection, const QList<IFanGroupData *> &structureTreeData);
    void ReloadSelectedItems(IGroupAndFanSelection *selection);

    // ">" for the selected tree nodes, ">>" for all, "<", "<<".
    void LinkSelected();
    void LinkAll();
    void UnlinkSelected();
    void UnlinkAll();
    void OkClicked();
    void CancelClicked();

    bool FGUIUpdateNeeded = false;
    QTreeWidget *tv_Available = nullptr;
    QListWidget *lb_Selected = nullptr;
    QPushButton *b_Add = nullptr, *b_AddAll = nullptr, *b_Remove = nullptr, *b_RemoveAll = nullptr, *b_Ok = nullptr, *b_Cancel = nullptr;

private:
    void buildTree();
    void link(const QList<QTreeWidgetItem *> &items);
    void setButtons();
    IGroupAndFanSelection *FSelectionPersistance;
    QList<IFanGroupData *> FStructureTreeData;
};
