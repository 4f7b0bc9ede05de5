#pragma once
// The docked window with the installation tree: zones and fans with their
// state pictures, a panel with the focused node's data, collapse, expand and
// help buttons, the work menu that opens the parameter editor and the zone
// commands. A focus change is applied 800 ms after the last one, so that
// running through the tree with the keyboard does not load every floor plan.

#include <QDockWidget>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QPersistentModelIndex>

#include <functional>

class QLabel;
class QMenu;
class QStandardItem;
class QTimer;
class QToolButton;
class QTreeView;
class TData;
class TGraphicsDataColors;
class TStructureTreeNodeData;

class Tf_FanStruktur : public QDockWidget
{
    Q_OBJECT
public:
    explicit Tf_FanStruktur(TData *data, QWidget *parent = nullptr);
    ~Tf_FanStruktur() override;

    QTreeView *VST = nullptr;
    QLabel *st_Titel = nullptr, *st_FTyp = nullptr, *st_fIntID = nullptr, *st_Fadr = nullptr, *st_Locat = nullptr,
           *st_Version = nullptr;
    QToolButton *tb_Collapse = nullptr, *tb_expand = nullptr, *tb_Help = nullptr;
    QMenu *menu_Work = nullptr;
    QAction *mi_ChangeFanSettings = nullptr;
    // The zone commands: the context menu of zone nodes.
    QMenu *menu_Structur = nullptr;
    QAction *mi_InsertZone = nullptr, *mi_ClearZone = nullptr, *mi_DeleteZone = nullptr;
    QTimer *TimerFocus = nullptr;
    // The status panel of the main window that shows fan hints.
    QLabel *StatusPanel = nullptr;

    // Idle counter of the main window's lock-screen timer.
    int Laufzeit = 0;
    // The window may close only when this is set.
    bool isClose = false;
    QList<QPair<QString, TStructureTreeNodeData *>> SelectedFan;

    // The delay between the last focus change and applying it.
    static int FocusDelayMs;
    // Opens the parameter editor for the tree (the editors' area fills it);
    // empty: nothing opens.
    static std::function<void(Tf_FanStruktur *)> &ParameterEditorSlot();

    // The tree was reloaded into the data module's tree model.
    void TreeReloaded();
    // The tree model is about to be rebuilt: pending focus changes are dropped.
    void BeginReload();
    // The zones open in the tree are kept for each user and configuration in
    // the user's settings (as the window layout is kept): written before the
    // tree is loaded again and with the window layout, opened again after
    // every load (after the structure editor, a new login or a restart).
    void SaveExpandedZones();
    void RestoreExpandedZones();
    QList<int32_t> ExpandedZoneIDs() const;
    static QString ExpandedZonesKey(int32_t userID, int32_t configurationID);
    void FocusChanged(QStandardItem *node);
    // Floats the window with its client area at the place (global) that
    // place gives once the window is a top-level window not shown yet (its
    // floating minimum size known); a docked window is hidden first, so that
    // it is shown only once, at its place.
    void FloatAt(const std::function<QRect()> &place);
    // Floating on X11: a tool window that the window manager frames.
    static Qt::WindowFlags FloatingWindowFlags() { return Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint; }
    void ApplyChange(QStandardItem *node);
    QStandardItem *FocusedNode() const;
    bool CanEditFocusedNode() const;
    // The work menu's "Change fan settings"; a double click also needs the
    // node selected and the main window out of edit mode.
    bool OpenParameterEditor(bool doubleClick);
    // The fan double-clicked on the plan: it becomes the tree's selected and
    // focused node, and its settings open.
    bool OpenParameterEditorFor(TStructureTreeNodeData *fan);
    // Whether the work menu may open now.
    bool WorkMenuAllowed() const;
    void DeleteZone();
    void ClearZone();
    // A new zone below the focused zone, stored at once; the name is asked.
    // True when it was stored and is in the tree.
    bool InsertZone();
    // The menu for a right click on the node at a point of the tree's
    // viewport (null: none opens); its entries are enabled for now.
    QMenu *ContextMenuAt(const QPoint &viewportPos);
    // The main window's menus are on (off while a dialog of the menu is open).
    void SetMenusEnabled(bool enabled) { FMenusEnabled = enabled; }
    // The picture a node shows in the tree: its state picture, the open
    // picture for an expanded zone with nodes below it.
    int NodePictureOf(const QModelIndex &index) const;
    // The picture as the tree draws it (in the display settings' colours).
    QIcon NodeIconOf(const QModelIndex &index) const;
    // Asks the name of a new zone; tests answer it.
    static std::function<QString(QWidget *, bool *)> &ZoneNameSlot();

    QList<TStructureTreeNodeData *> GetSelectedFans() const;
    QList<TStructureTreeNodeData *> GetAllNodes() const;
    QList<TStructureTreeNodeData *> GetAllNodesStatistics() const { return GetAllNodes(); }
    void SelectFan(TStructureTreeNodeData *fanData, bool singleFan);
    void InitSelectedFan();
    // The picture of a node: its image index, + 13 (at most 17) when expanded.
    static int PictureIndex(int imageIndex, bool expanded);
    // The node pictures, indexes 0 to 17, in the default colours.
    static const QList<QIcon> &NodePictures();
    // The fan state (8 to 12) whose colour a picture takes: a zone's state
    // 0 to 3 (open 13 to 16) that of fan state 8 to 11, a zone without
    // reports (6, 17) and a fan not yet initialised 12, a fan after a lost
    // connection (16) no communication.
    static int PictureState(int picture, bool fan);
    // A node's picture in the status colours of the display settings.
    static QIcon StatePicture(int picture, bool fan, const TGraphicsDataColors &colors);

    // Whether the main window is in edit mode (set by the view).
    std::function<bool()> MainWindowInEditMode;

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void moveEvent(QMoveEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // The parts of the construction.
    void buildBody();
    void buildMenus();
    void connectSignals();
    void retranslate();
    void rememberFloatingBounds();
    bool zoneCommandsAllowed() const;
    QList<QStandardItem *> selectedNodes() const;
    TData *FData;
    bool FIsNodeInitializing = false;
    bool FReloading = false;
    // The settings key of the tree shown (user and configuration it was loaded for).
    QString FExpandedKey;
    bool FMenusEnabled = true;
    QStandardItem *FChangedNode = nullptr;
    // The same node as a model index that follows removals: a node deleted
    // before the delay ran out is not applied.
    QPersistentModelIndex FChangedIndex;
    // The node the panel shows, and the status text put for it (kept while
    // nothing else wrote the status panel): a rename shows in both.
    QPersistentModelIndex FShownIndex;
    QString FShownStatus;
    bool FShownStatusIsHint = false;
    void shownNodeChanged(QStandardItem *item);
    QString shownStatusText(const TStructureTreeNodeData *d) const;
    // Set while FloatAt makes the window float: it is shown by FloatAt.
    bool FFloatingHidden = false;
    // Before nodes below (or with) a node go: the plan view lets go of them.
    void releaseViewNodes();
    QLabel *FTitleLabel = nullptr, *FTypeLabel = nullptr, *FIntLabel = nullptr, *FAdrLabel = nullptr,
           *FLocLabel = nullptr, *FVersionLabel = nullptr;
};
