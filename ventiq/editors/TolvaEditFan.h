#pragma once
// The structure editor: docked beside the plan area of the main window while
// edit mode is on. Its tree shows one level of the installation tree; the
// zone and fan pages change names, floor plans, positions, addresses, device
// types and interfaces; the commands add, delete, save and discard. Focus
// changes of its tree are applied 500 ms after the last one.

#include "ventiq/editors/TolvaEditFanAdd.h"

#include <QDockWidget>
#include <QPointer>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStandardItem;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TFanEdit;
class TStructureTreeNodeData;

class TFrmEditFan : public QDockWidget
{
    Q_OBJECT
public:
    explicit TFrmEditFan(QMainWindow *mainWindow);
    ~TFrmEditFan() override;

    void Init(QStandardItem *node);
    void BackUp();
    void ChangeFan(TStructureTreeNodeData *fan);
    // Why the user may not move fans on the plan; empty when they may.
    QString RefuseFanMove() const;
    void SelectFanNode(TStructureTreeNodeData *fan);
    void SetSelected(const QList<TStructureTreeNodeData *> &fans);
    void UpdateFan();
    void ReloadCompleted();

    // Commands (the buttons and menu entries call them).
    void CarryOutChanges();
    void SaveChanges();
    void UndoChanges();
    void InsertZones();
    void InsertFans();
    void DeleteNodes();
    void SelectAllSubordinate();
    void ClearSelection();
    void OneLevelBack();
    void ZoneSaveChanges();
    void SetTransparent(bool on);
    void ShowGridSettings();
    bool ValidateFanFields();

    TFanEdit *Edit() const { return FEdit.get(); }
    // The focus delay of the edit tree (tests shorten it).
    static int FocusDelayMs;
    // The plant view's grid values (the view gives them; empty: private
    // ones) and where accepted grid settings go.
    static std::function<TEditGridValues *()> &GridSlot();
    static std::function<void(const TEditGridValues &)> &GridChangedSlot();
    // The plant view's grid and cross hairs visible.
    static std::function<void(bool grid, bool crossHairs)> &GridVisibleSlot();
    // Called when the window has closed (the main window leaves edit mode).
    std::function<void()> OnClosed;

    bool FIsDblClick = false;
    bool FIsInit = false;
    int FocusApplied = 0;

    QMainWindow *Inner = nullptr;
    QTreeWidget *VSTEdt = nullptr;
    QWidget *PnlAuswahl = nullptr;
    QListWidget *LbxFanName = nullptr;
    // What the user's group may not change here, shown at once.
    QLabel *l_ReadOnly = nullptr;
    QStackedWidget *PageControl = nullptr;
    QLineEdit *e_Bezeichnung = nullptr, *e_Raumplan = nullptr;
    QPushButton *b_OpenDial = nullptr, *btnChangeZone = nullptr, *BtnModelltyp = nullptr, *btnChange = nullptr;
    QComboBox *Cb_Devicetype = nullptr, *CB_XPos = nullptr, *CB_YPos = nullptr, *cb_Modell = nullptr;
    QTreeWidget *te_ComputerIf1 = nullptr, *te_Computer = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QLineEdit *EdtFanName = nullptr, *e_physAdr = nullptr, *e_Xpos = nullptr, *E_Ypos = nullptr;
    QLabel *StatusPanel0 = nullptr, *StatusPanel1 = nullptr;
    QAction *tb_InsZone = nullptr, *tb_InsFan = nullptr, *tb_DelNode = nullptr, *tb_Save = nullptr, *tb_Undo = nullptr,
            *tb_SelectAll = nullptr, *tb_ClearSelection = nullptr, *tb_LevelUp = nullptr, *tb_Transparent = nullptr, *tb_Help = nullptr,
            *mi_Grid = nullptr, *mi_CrossHairs = nullptr, *mi_GridSettings = nullptr, *mi_ExportCSV = nullptr;
    QTimer *TimerFocus = nullptr;

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // The window built in steps: the edit tree beside the selection and the
    // zone and fan pages, the status bar, the commands (actions and tool
    // bar), the menus, the model with its lists, the connections of the
    // tree and the fields.
    QSplitter *buildTreeAndPages();
    void buildZonePage();
    void buildFanPage();
    void buildStatusBar();
    void buildCommands();
    void buildMenus();
    void createModel();
    void connectTreeAndFields();
    void FocusTimer();
    void RepaintStatus();
    void ApplyRights();
    void ModeFromText(QLineEdit *field, QComboBox *mode);
    void ApplyModeToText(QLineEdit *field, QComboBox *mode);
    void connectInstallationTree();
    // Shows a zone's level: the installation tree's focus moves to the zone
    // (its focus change shows it here); without that tree the editor shows
    // it itself.
    void showLevel(QStandardItem *zone);
    // A focused empty zone below the root becomes the level (inserting into it).
    void enterFocusedEmptyZone();
    void treeFocusChanged(QStandardItem *node);

    std::unique_ptr<TFanEdit> FEdit;
    QMainWindow *FMainWindow;
    QTreeWidgetItem *FChangeNode = nullptr;
    bool FIsFirst = true;
    bool FClosing = false;
    TEditGridValues FOwnGrid;
};

// The open structure editor (null while none is open).
extern QPointer<TFrmEditFan> FrmEditFan;

// Opens the editor beside the plan of the main window on a zone (a fan's
// zone for a fan; the first zone without one); closes it again.
TFrmEditFan *OpenStructureEditor(QMainWindow *mainWindow, QStandardItem *zone);
void CloseStructureEditor();
