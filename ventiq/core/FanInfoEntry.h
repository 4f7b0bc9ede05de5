#pragma once
// Which information lines the fan icons show, per fan or per zone: the
// editing logic that keeps unsaved changes in a pending list and writes them
// through the API, and the dialog "Information shown on fan icons".

#include <QDialog>
#include <QList>
#include <QPoint>

#include <array>
#include <memory>

class QGridLayout;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class TData;
class TStructureTreeNodeData;
class Tf_FanStruktur;

using TDisplayInfo = std::array<int32_t, 3>;

struct TSelectableInfoData
{
    int32_t ID = 0;
    QString DisplayText;
    bool Select = false;
};

class TPendingSaveListEntry
{
public:
    TPendingSaveListEntry(TStructureTreeNodeData *node, const TDisplayInfo &old)
        : ChangedData(node)
        , OldDisplayInfo(old)
    {
    }
    void RestoreOldInfo();
    TStructureTreeNodeData *ChangedData;
    TDisplayInfo OldDisplayInfo;
};

class TFanInfoIcon
{
public:
    // Gives the kind names to the API and reads the kinds (a failing call raises).
    TFanInfoIcon(TData *data, QListWidget *fanAndGroupListbox, QListWidget *displayed, QListWidget *available);
    ~TFanInfoIcon();

    void DisplayTreeentriesWithInfoSettings();
    void SelectAuswahl();
    void InitDisplayedAndDisplayableInfoListboxes();
    void Clear();
    void ClearSelectableInfoSelection();
    void MoveInfoEntryToSelectedList(int targetLineNo);
    void DeleteSelectedInfoEntry();
    bool IsNoEntrySelected();
    void MoveSelectedLine(int delta);
    void AddChangedInfoSettingsToPendingChangesList();
    bool DeleteSelectedDisplayData();
    void SaveAll();
    void Undo();
    bool GetUnsavedChanges() const { return !FChangesForSave.empty(); }
    bool HasNoPendingChanges() const { return FChangesForSave.empty(); }
    // Appends a node to the fan list (selected) unless its title is there.
    void AddNode(TStructureTreeNodeData *node);
    static TStructureTreeNodeData *NodeOf(QListWidget *list, int row);

private:
    // The nodes of the selected lines of the fan list, top to bottom.
    QList<TStructureTreeNodeData *> SelectedNodes() const;
    void AddPendingChange(QChar change, TStructureTreeNodeData *node, const TDisplayInfo &old);
    TData *FData;
    QList<TSelectableInfoData> FDisplayableInfoList;
    QListWidget *FFanListbox, *FDisplayedInfoListbox, *FAvailableInfoListbox;
    std::vector<std::unique_ptr<TPendingSaveListEntry>> FChangesForSave;
    TDisplayInfo FSelectInfo{0, 0, 0};
};

class Tf_FanInfoEntry : public QDialog
{
    Q_OBJECT
public:
    Tf_FanInfoEntry(TData *data, Tf_FanStruktur *tree, QWidget *mainForm);
    ~Tf_FanInfoEntry() override;

    // The dialog of the program, or null.
    static Tf_FanInfoEntry *Instance();

    void AddFromTree();
    void ShowInfo();
    void HideInfo();
    void MoveInfo(int delta);
    // "Clear all settings for selected fans" (with the kinds list cleared
    // afterwards) or the menu's plain delete.
    void ClearSettings(bool clearKinds);
    void SaveChanges();
    void UndoChanges();
    void Ok();
    void UpdateOk();
    // Dragging between the lists and from the structure tree: whether the
    // list takes a drag that started in `source`, and the drop itself at
    // `pos` (viewport coordinates of the list). False: not taken.
    bool AcceptsDrop(QListWidget *target, const QObject *source) const;
    bool Drop(QListWidget *target, const QObject *source, QPoint pos);

    QListWidget *lb_Fan = nullptr, *lb_Ziel = nullptr, *lb_Auswahl = nullptr;
    QPushButton *b_Add = nullptr, *b_Show = nullptr, *b_Hide = nullptr, *b_Up = nullptr, *b_Down = nullptr,
                *b_ClearAll = nullptr, *b_Save = nullptr, *b_Undo = nullptr, *b_OK = nullptr, *b_Cancel = nullptr,
                *b_Help = nullptr;
    QMenuBar *MenuBar = nullptr;
    QMenu *FEdit = nullptr, *FInformation = nullptr, *FHelp = nullptr;
    std::unique_ptr<TFanInfoIcon> Icon;
    bool Saved = false;
    bool ReadOnly = false;

protected:
    void closeEvent(QCloseEvent *e) override;
    // Escape closes like the close box (unsaved changes asked, menus back).
    void reject() override { close(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The parts of the construction: lists, buttons and their layout (returned);
    // the lists' and the buttons' handlers; the menu bar over the layout; the drags.
    QGridLayout *buildWidgets();
    void connectLists();
    void connectButtons();
    void buildMenuBar(QGridLayout *grid);
    void enableDrags();
    void disableEditing();

    TData *FData;
    Tf_FanStruktur *FTree;
    QWidget *FMainForm;
    bool FClosing = false;
};
