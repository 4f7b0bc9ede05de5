#pragma once
// The model behind the structure editor: one level of the installation tree
// (a zone with its direct children) in the editor's own tree, every change
// applied at once to the installation tree's node data and recorded in a
// pending list, which is written through the API object on saving. Names of
// new zones and fans come from name masks (a trailing run of digits and "*"
// gives the places of a running number).

#include "ventiq/core/StructureTreeNodeData.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class TPlanLayer;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class QStandardItem;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TComputer;

// The first signed decimal integer of the text; what was read (up to the
// blanks after the digits) is removed from the text.
int32_t TakeLeadingInteger(QString &text);
// The same on a copy.
int32_t LeadingInteger(const QString &text);
// Position of the first combo entry whose data equals the value; -1 when none.
int IndexOfObject(const QComboBox *combo, int32_t value);

// A name mask and its running number.
struct TNameMask
{
    QString Prefix;
    int DigitCount = 0;
    int32_t Next = 0;

    // Prefix and digit places from the mask; a number in the mask above 0
    // becomes the running number.
    void Split(const QString &mask);
    // The next name (prefix, number with leading zeros to the digit places,
    // at most 64 characters); the running number goes up by one.
    QString Take();
    // A single node of a mask without number places is named as typed; the
    // running number stays.
    bool Unnumbered(int count) const { return count == 1 && DigitCount == 0 && !Prefix.isEmpty(); }
    // The names of count new nodes: the mask itself when Unnumbered, else
    // count names of Take.
    QStringList Names(int count);
};

// The highest trailing number of the titles, -1 when none has one.
int32_t HighestTrailingNumber(const QStringList &titles);
// False when a title with the prefix already carries a number in
// first .. first + count - 1 (numbers compared by value).
bool NamesAreFree(const QStringList &titles, const QString &prefix, int32_t first, int count);

// A position field: blank sets, "+" moves right or down, "-" left or up.
struct TPositionText
{
    enum Mode { Absolute, Minus, Plus } Mode = Absolute;
    int32_t Value = 0;
};
TPositionText ParsePositionText(const QString &text);
// The new coordinate (never below 0 for a move left or up).
int32_t MovedCoordinate(int32_t current, const TPositionText &p);

// The pending edits: at most one entry per node, in the order of the first
// change. An insert deleted again leaves the list ("R"); an update deleted
// becomes a delete.
class TPendingEdits
{
public:
    void Add(QChar changeType, TStructureTreeNodeData *data);
    const QList<TStructureTreeNodeData *> &Entries() const { return FList; }
    int Count() const { return int(FList.size()); }
    void RemoveFirst(int n) { FList.erase(FList.begin(), FList.begin() + n); }
    void Clear() { FList.clear(); }
    bool Contains(const TStructureTreeNodeData *d) const { return FList.contains(const_cast<TStructureTreeNodeData *>(d)); }
    std::function<void()> OnChanged;

private:
    QList<TStructureTreeNodeData *> FList;
};

class TFanEdit : public QObject
{
    Q_OBJECT
public:
    // Item role of the edit tree's items: the node data pointer.
    static constexpr int NodeDataRole = Qt::UserRole + 1;

    TFanEdit(QTreeWidget *editTree, int fanWidth, int fanHeight);
    ~TFanEdit() override;

    void InitFanDialog(QLineEdit *fanName, QListWidget *selection, QLineEdit *physAdr, QLineEdit *xpos, QLineEdit *ypos,
                       QComboBox *device, QLineEdit *groupName, QLineEdit *floorPlan, QTreeWidget *interfaceTree);
    void InitToolbuttons(QAction *insZone, QAction *insFan, QAction *delNode);
    // Fills a tree with the computers and their interfaces.
    void InitInterface(QTreeWidget *view, bool withDeleteEntry);

    void Init(QStandardItem *node);
    // The installation tree is being rebuilt: every reference to its node
    // data (edit tree, pending list, root) is dropped.
    void Forget();
    void BackUp();
    void FocusChange(QTreeWidgetItem *node, QStackedWidget *pages);
    void SaveData();
    // Writes the pending list; false when a write failed (the reason was
    // shown, the unwritten entries stay pending).
    bool SaveAllChanges();
    bool DeleteUpdate(bool ask);
    void InsertZonen(const QStringList &names);
    void InsertFan(const QString &mask, int32_t x, int32_t y, int32_t spacing, int count, int direction, TColor32 notInitColor);
    void DeleteGroup(QTreeWidgetItem *node);
    void DeleteFan();
    void SetModelType(int32_t id, QProgressBar *progress);
    void SetInterfaceType(int32_t id, QProgressBar *progress);

    void SplitName(const QString &mask) { FMask.Split(mask); }
    QString GetFanName() { return FMask.Take(); }
    // The names of count new nodes of the mask split last.
    QStringList NewNames(int count) { return FMask.Names(count); }
    int32_t HighestChildNumber(QTreeWidgetItem *node) const;
    void SetMaxNumber(QTreeWidgetItem *node);
    bool CheckNewNames(int count) const;
    int32_t RunningNumber() const { return FMask.Next; }
    void SetRunningNumber(int32_t n) { FMask.Next = n; }

    bool GoToNextDeeperLevel(QStandardItem *node);
    void RepeatNode();
    bool Select(const QList<TStructureTreeNodeData *> &fans);
    QTreeWidgetItem *SelectParentNode(const QList<TStructureTreeNodeData *> &fans);
    QTreeWidgetItem *FindFan(int32_t id) const;
    void SetGroupsOrFansVisible(QTreeWidgetItem *node);
    void DisableAddZonesAndFans();
    // A zone of the level below the root that holds nothing yet.
    bool IsEmptyZone(QTreeWidgetItem *node) const;
    bool AuswahlVisible() const;
    int NumberOfPendingChanges() const { return FPending.Count(); }
    void AddPendingFanEditOperation(QChar changeType, TStructureTreeNodeData *data);
    QString GetCellText(QTreeWidgetItem *node) const;
    QString GetFanAdress() const;
    void DrawGroup(QTreeWidgetItem *node, bool edited);
    // The position fields from the fans selected in the tree (empty where
    // they differ), as after a drag on the plan.
    void ShowPositions();
    void InitData();

    // The rectangles and colours the last DrawGroup painted, and the view
    // position it chose.
    QList<QPair<QRect, TColor32>> LastDrawn;
    QPoint LastViewPosition;
    // The overlay of the plan (the plant view's fan layer); may be absent.
    static std::function<TPlanLayer *()> &OverlaySlot();
    // Sets the plan's view position after painting (the plant view).
    static std::function<void(int x, int y)> &ViewPositionSlot();
    // Repaints the plan (the plant view).
    static std::function<void()> &RepaintSlot();
    // A zone got another floor plan (the plant view shows it when it shows
    // that zone or no plan at all).
    static std::function<void(TStructureTreeNodeData *zone)> &PlanChangedSlot();
    // The fans of the installation tree changed (inserted or deleted): the
    // plant view takes its fans from the tree again.
    static std::function<void()> &FansChangedSlot();
    // Repaints the plan when a plant view is attached.
    static void RepaintPlan();

    TStructureTreeNodeData *Data(QTreeWidgetItem *item) const;
    // True when the node's children are fans (a zone holds zones or fans).
    bool HoldsFans(QTreeWidgetItem *node) const;
    // The fan counts beside the zones follow the trees as they are now (the
    // root counts the fans listed under it, a zone below it the fans its
    // installation-tree node holds), and every cell text is set again.
    void RefreshCounts();
    QTreeWidgetItem *Root() const { return FEditRootNode; }
    QStandardItem *RootNode() const { return FSelStructTreeNode; }
    const TPendingEdits &Pending() const { return FPending; }
    const QList<TStructureTreeNodeData *> &EditTreeFanDataList() const { return FEditTreeFanDataList; }

    bool isFanOnlyGroup = false;
    bool isLeerGroup = false;
    int XboxItem = 0, YboxItem = 0;
    bool hasDeletedNodes = false;
    bool FSingleInterface = false;
    int32_t FInterfaceID = 0;
    QStandardItem *ZoomNode = nullptr;
    TStructureTreeNodeData *FSelectedData = nullptr;

Q_SIGNALS:
    // The pending list changed (the window repaints its status bar).
    void PendingChanged();

private:
    QTreeWidgetItem *addEditItem(QTreeWidgetItem *parent, TStructureTreeNodeData *d);
    QStandardItem *addTreeItem(QStandardItem *parent, TStructureTreeNodeData *d);
    void removeTreeItem(TStructureTreeNodeData *d);
    void ShowSelectedData();
    void FillSelectionList();
    void SelectInterfaceNode(QTreeWidget *tree, int32_t interfaceID);
    int32_t SelectedInterfaceID() const;
    bool IsModified() const;
    QList<TStructureTreeNodeData *> SelectionEntries() const;
    // The listed nodes with the focused one in front when it is not listed.
    QList<TStructureTreeNodeData *> selectionWithFocused() const;
    // The fan fields as shown are the reference for the next change.
    void rememberFanFields();
    // The edit tree's texts again from the node data.
    void refreshCellTexts();
    QList<TStructureTreeNodeData *> CollectAffectedFans() const;
    void RenameFans();
    void RenameZones();
    // The focused node takes the name as typed.
    void renameFocused(const QString &name);
    // The listed nodes of the kind take names of the mask in list order.
    void renameListed(const QString &mask, TStructureTreeNodeType kind);
    // Changes each affected fan and stores the stored ones, one step of the
    // progress bar each; the first refused store ends it with its reason.
    void storeAffectedFans(QProgressBar *progress, const std::function<void(TStructureTreeNodeData *)> &change);
    void ApplyFloorPlan();
    void ApplyPhysicalAddress();
    void ApplyDeviceType();
    void ApplyInterface();
    // The fan of the installation tree, other than fan, that holds the bus
    // address on the interface (as the editor shows it, pending changes
    // included); null when none or when address or interface are not set.
    const TStructureTreeNodeData *fanOnAddress(const TStructureTreeNodeData *fan, const QString &address, int32_t interfaceID) const;
    // The error for a fan that would take the address of other.
    static void refuseDuplicateAddress(const QString &address, const TStructureTreeNodeData *other);
    // New fans whose place (at, changed here) lies on a fan of the level or
    // off its plan get free places; the names of those moved, with their
    // places.
    QStringList placeApart(const TStructureTreeNodeData *root, const QStringList &names, std::vector<QPoint> &at) const;
    void MoveFans(bool x);
    void RestoreSelection();
    bool StoreFan(TStructureTreeNodeData *d, QString *why);
    // Writes one pending entry through the API object (stored: temporary
    // zone ids to the stored ones); the failure text, empty on success.
    QString writePending(TStructureTreeNodeData *d, QHash<int32_t, int32_t> &stored);
    QString writeDelete(TStructureTreeNodeData *d);
    QString writeZoneInsert(TStructureTreeNodeData *d, int32_t parent, QHash<int32_t, int32_t> &stored);
    QString writeFanInsert(TStructureTreeNodeData *d, int32_t parent);
    QString writeZoneUpdate(TStructureTreeNodeData *d, int32_t parent);
    QString writeFanUpdate(TStructureTreeNodeData *d, int32_t parent);
    void refreshFlags();
    QString firstLastText() const;

    QTreeWidget *FEditModeTree;
    int FFanWidth, FFanHeight;
    QList<QStandardItem *> FChildList;
    QList<TStructureTreeNodeData *> FEditTreeFanDataList;
    TPendingEdits FPending;
    QList<TStructureTreeNodeData *> FBackupList;
    QStandardItem *FSelStructTreeNode = nullptr;
    QTreeWidgetItem *FEditRootNode = nullptr;
    std::unique_ptr<TComputer> FComputerList;
    // Fans made here, until their save hands them to the tree controller.
    std::vector<std::unique_ptr<TStructureTreeNodeData>> FNewFans;
    TNameMask FMask;

    QLineEdit *FFanName = nullptr, *FPhysAdr = nullptr, *FXpos = nullptr, *FYpos = nullptr, *FGroupName = nullptr,
              *FFloorPlanFileName = nullptr;
    QListWidget *FFanNameList = nullptr;
    QComboBox *FDevice = nullptr;
    QTreeWidget *FInterfaceTreeView = nullptr;
    QAction *tb_InsZone = nullptr, *tb_InsFan = nullptr, *tb_DelNode = nullptr;

    QString FOldFanName, FOldphysAdr, FOldXpos, FOldYpos, FOldBezeichnung, FOldFloorPlanFileName;
    int FOldFanDeviceType = -1;
    int32_t FOldInterface = -1;
};
