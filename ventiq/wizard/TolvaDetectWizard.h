#pragma once
// The configuration assistant: a modal dialog that walks the operator
// through the set-up of the active configuration (root group and floor plan,
// interface converters, logical groups, finding and addressing fans, saving).
// The page order object decides which page follows; this window shows the
// pages, the group, converter and fan lists, and hands the operator's
// commands to the presenters of the wizard's non-visual half.

#include "ventiq/wizard/UpDetectWizardData.h"
#include "ventiq/wizard/UpDetectWizardFanPresenter.h"
#include "ventiq/wizard/UpDetectWizardGroupData.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"
#include "ventiq/wizard/UpDialogStepPosition.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class QWidget;
class TData;
class Tf_TolvaDetectNewGroup;

class TGroupTreeDataEntry : public TUpDetectWizardGroupDataEntry
{
public:
    using TUpDetectWizardGroupDataEntry::TUpDetectWizardGroupDataEntry;
    QStandardItem *node = nullptr;
};

class TInterfaceTreeDataEntry : public TUpDetectWizardInterfaceDataEntry
{
public:
    using TUpDetectWizardInterfaceDataEntry::TUpDetectWizardInterfaceDataEntry;
    QStandardItem *node = nullptr;
};

class TFanListDataEntry : public TUpDetectWizardFanListEntry
{
public:
    using TUpDetectWizardFanListEntry::TUpDetectWizardFanListEntry;
    QStandardItem *node = nullptr;
};

// The fan list's address column compares normalised addresses: ruvoBUS
// (protocol 1) "group/address" with a three-digit group and a two-digit
// address, MODBUS (protocol 2) three digits.
QString NormalisedFanAddress(const QString &address, int32_t protocolID);
// Order of two fan rows by a column of the fan list (0 address, 1 protocol,
// 2 interface, 3 type).
bool FanRowLess(const TUpDetectWizardFanListEntry &a, const TUpDetectWizardFanListEntry &b, int column);

// The text of the interface tree's type column for an interface row.
QString DetectWizardInterfaceTypeText(const TUpDetectWizardInterfaceDataEntry &row);

class TTolvaDetect : public QDialog
{
    Q_OBJECT
public:
    // owner: the main window; data: the data module (its API object, rights,
    // tree, profiles and display settings).
    TTolvaDetect(QWidget *owner, TData *data);
    ~TTolvaDetect() override;

    // Result for the main window: true once the finish page was reached.
    bool FReloadNeeded = false;
    bool FMayClose = true;

    // Operator commands (the buttons call these).
    void b_nextClick();
    void b_backClick();
    void b_cancelClick();
    void b_helpClick();
    void b_bigClick();
    void b_smallClick();
    void b_loadClick();
    void b_floorplanClick();
    void tf_floorplanExit();
    void tf_rootnameExit();

    TDialogPosition CurrentPage() const { return FStateMachine ? FStateMachine->CurrentStep : pStart; }
    TDialogStepPosition *StateMachine() const { return FStateMachine.get(); }
    TUpDetectWizardGroupPresenter *GroupPresenter() const { return FGroupPresenter.get(); }
    TUpDetectWizardInterfacePresenter *InterfacePresenter() const { return FInterfPresenter.get(); }
    TUpDetectWizardFanPresenter *FanPresenter() const { return FFanPresenter.get(); }
    TUpDetectWizardFanList *FanData() const { return FFanData.get(); }
    // True once the presenters exist (20 ms after the window showed).
    bool Initialised() const { return FInterfPresenter != nullptr; }
    // The group row of a tree node's index; null for none.
    TGroupTreeDataEntry *GroupRow(const QModelIndex &index) const;
    TInterfaceTreeDataEntry *InterfaceRow(const QModelIndex &index) const;
    int FanRowCount() const { return int(FFans.size()); }
    TFanListDataEntry *FanRow(int i) const { return FFans[size_t(i)].get(); }
    // Sorts the fan list by a column as a header click does (the direction
    // flips after each click).
    void SortFanList(int column);
    // The save step's status labels: 0 data preparation, 1 groups, 2 fans,
    // 3 interfaces, 4 deletions; their picture index.
    int SaveStatusImage(int step) const;
    // Replaces the picture dialog of the floor-plan page (tests).
    std::function<QString()> FChoosePicture;
    // Replaces the converter dialog of "&Add" (until the dialog exists, and for tests).
    std::function<void(TTolvaDetect *)> FAddConverter;
    // Replaces the CSV import of "&Create new fab from loaded file"; answers success.
    std::function<bool(TTolvaDetect *)> FLoadCSV;
    // Replaces the converter dialog in edit mode for an interface (tests).
    std::function<void(TTolvaDetect *, int32_t)> FEditConverter;

    // Controls the tests reach.
    QStackedWidget *pc_assistant = nullptr;
    QWidget *p_left = nullptr;
    QLabel *i_cleanroom = nullptr, *i_rooftop = nullptr;
    QPushButton *b_back = nullptr, *b_next = nullptr, *b_cancel = nullptr, *b_help = nullptr;
    QPushButton *b_big = nullptr, *b_small = nullptr, *b_load = nullptr, *b_floorplan = nullptr;
    QLineEdit *tf_rootname = nullptr, *tf_floorplan = nullptr;
    QLabel *i_floorplan = nullptr;
    QTreeView *VST_Groups = nullptr, *VST_Interfaces = nullptr, *vst_InterfaceSelection = nullptr;
    QTreeView *VST_Preconfigured = nullptr, *vst_MODBUSautodetect = nullptr;
    QRadioButton *rb_singlefan = nullptr, *rb_multiplefans = nullptr, *rb_donotadd = nullptr;
    QRadioButton *rb_preconfigured = nullptr, *rb_autoadressing = nullptr;
    QRadioButton *rb_addfurther = nullptr, *rb_nofurther = nullptr;
    QProgressBar *g_search = nullptr, *g_features = nullptr, *g_save = nullptr;
    QLabel *l_timeleft = nullptr, *l_featurestime = nullptr, *l_searching = nullptr, *l_connectnext = nullptr, *l_lastaddress = nullptr,
           *l_nofan = nullptr, *l_singleinstruction = nullptr, *l_autoprogress = nullptr, *l_pleasewait = nullptr;
    QLabel *l_savestatus[5] = {};
    QAction *a_AddConverter = nullptr, *a_RemoveConverter = nullptr, *a_EditConverter = nullptr;
    QAction *a_AddGroup = nullptr, *a_DeleteGroup = nullptr, *a_RenameGroup = nullptr;
    QAction *a_StartSearch = nullptr, *a_StopSearch = nullptr, *a_RemoveFan = nullptr, *a_CancelAutoaddressing = nullptr;
    Tf_TolvaDetectNewGroup *f_NewGroup = nullptr;
    Tf_TolvaDetectNewGroup *f_RenameGroup = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // Whether the assistant's tree holds any fan (placed on a plan).
    bool FansExist() const;
    // The window's pages in the page order, with the panels that move
    // between pages (TolvaDetectWizardPages.cpp).
    void BuildPages();
    QWidget *AddPage(const QString &name, std::initializer_list<TDialogPosition> positions);
    QToolButton *ToolButton(QAction *a);
    QAction *PageAction(const char *name, const QString &text, const QString &category);
    void BuildSidePictures(QHBoxLayout *top);
    void BuildStartPage();
    void BuildFloorplanPage();
    void BuildConverterPage();
    void BuildGroupPanel();
    void BuildGroupManagementPage();
    void BuildFanCountPage();
    void BuildFanAddressedPage();
    void BuildAddToGroupPage();
    void BuildFanPanel();
    void BuildSearchProgress();
    void BuildSingleFanPage();
    void BuildPreconfiguredPage();
    void BuildAutoaddressingWarningPage();
    void BuildAutoaddressingConverterPage();
    void BuildAutoaddressingCheckPage();
    void BuildAutoaddressingPage();
    void BuildUnconfiguredPrefacePage();
    void BuildUnconfiguredPage();
    void BuildLoopFinishPage();
    void BuildFeaturesPage();
    void BuildSavePage();
    void BuildFinishedPage();
    void BuildBottomButtons(QVBoxLayout *outer);
    void InitTimerTimer();
    void UpdateStartButtons();
    void CopyChoices();
    void ShowPage();
    void EnterPage(TDialogPosition page);
    void ExecuteSave();
    void PaintSaveProgress();
    void PlaceNewFans();
    void FailSaveSteps(std::initializer_list<int> steps, TSaveResult r);
    void SetSaveStatus(int step, int image);
    void ReportSaveFailure(TSaveResult r);
    void DoContinue();
    // Actions run from the event loop: an API failure is logged and shown,
    // never carried across the loop.
    void Guarded(const char *what, const std::function<void()> &action);

    // Views given to the presenters.
    TolvaDetectWizard_Intfr RootView();
    TolvaDetectWizardGroupFull_Intf GroupView();
    TolvaDetectWizardInterfaces_Intf InterfaceView();
    TolvaDetectWizardFans FanView();
    void SetFanRowCallbacks(TolvaDetectWizardFans &v);
    void SetSearchStateCallbacks(TolvaDetectWizardFans &v);
    void SetFanQuestions(TolvaDetectWizardFans &v);

    // Group tree.
    void ClearGroupTree();
    void AddGroupToTree(TGroupType art, int32_t id, int32_t parentID, const QString &name, const QString &fanAddress, int32_t interfaceID,
                        const QString &interfaceAdr, const QString &mapFileName);
    int32_t SelectNewParentGroupNode(int32_t deletedGroupID);
    void ShowGroupTree(TGroupManagementMode mode);
    void GroupFocusChanged();
    void GroupCurrentChanged(const QModelIndex &now, const QModelIndex &before);
    void a_AddGroupExecute();
    void a_DeleteGroupExecute();
    void a_RenameGroupExecute();
    TGroupTreeDataEntry *FocusedGroup() const;
    int32_t TargetGroup() const;

    // Converter tree.
    void ClearInterfaceList();
    void AddInterfaceToList(const TInterfaceData &data, int32_t id, int32_t parentID);
    int32_t SelectNewParentInterfaceNode(int32_t deletedInterfaceID, int32_t stackID);
    void ShowConverters();
    void InterfaceFocusChanged(const QModelIndex &now);
    void a_AddConverterExecute();
    void a_RemoveConverterExecute();
    void a_EditConverterExecute();
    void FillInterfaceSelection();

    // Fan pages.
    void EnterSearchPage(QWidget *page);
    void StartPageSearch();
    void a_StartSearchExecute();
    void a_StopSearchExecute();
    void a_RemoveFanExecute();
    void a_CancelAutoaddressingExecute();
    void AddFanRow(std::unique_ptr<TFanListDataEntry> row, QStandardItemModel *model);
    void FanFinished();
    void CheckAutoaddressing();

    TData *FData;
    std::unique_ptr<TDetectWizardPresenter> FPresenter;
    std::unique_ptr<TUpDetectWizardGroupPresenter> FGroupPresenter;
    std::vector<std::unique_ptr<TGroupTreeDataEntry>> FGroups, FWaitingGroups;
    TGroupManagementMode FGroupMode = gmManagement;
    std::unique_ptr<TUpDetectWizardInterfacePresenter> FInterfPresenter;
    std::vector<std::unique_ptr<TInterfaceTreeDataEntry>> FInterfaces, FWaitingInterfaces;
    std::vector<std::unique_ptr<TFanListDataEntry>> FFans;
    std::unique_ptr<TUpDetectWizardFanPresenter> FFanPresenter;
    std::unique_ptr<TUpDetectWizardFanList> FFanData;
    TSaveDialogState FSaveDialogState = dsSave;
    QTimer *FDelayedAction = nullptr;
    QTimer *InitTimer = nullptr;
    std::unique_ptr<TDialogStepPosition> FStateMachine;
    bool FCursorSaved = false;
    // The operator stopped the running search: the time left says so.
    bool FSearchStopped = false;
    bool FInitDone = false;

    QStandardItemModel *FGroupModel = nullptr, *FInterfaceModel = nullptr, *FSelectionModel = nullptr, *FFanModel = nullptr,
                       *FAutoModel = nullptr;
    QHash<TDialogPosition, QWidget *> FPages;
    QWidget *FGroupPanel = nullptr, *FGroupSelectPanel = nullptr, *FGroupHolder = nullptr;
    QWidget *FFanPanel = nullptr, *FProgressPanel = nullptr;
    QString FNextCaption;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};
