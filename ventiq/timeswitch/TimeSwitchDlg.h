#pragma once
// "Time switch settings": which zones and fans the global time switch
// switches (dropped from the structure tree or added from its selection),
// whether it is active, the week pattern of quarter hours with templates,
// and the two rates. OK stores everything through the API object; then the
// main window re-reads the links and the time switch is rebuilt behind it.

#include <QDialog>
#include <QListWidget>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QToolBar;
class QVBoxLayout;
class TData;
class TStructureTreeNodeData;
class TWeekGrid;
class TWeekRuler;
class Tf_FanStruktur;

// The list of linked nodes: takes drops only from the structure tree.
class TLinkedNodeList : public QListWidget
{
    Q_OBJECT
public:
    explicit TLinkedNodeList(QWidget *parent = nullptr);
    std::function<void()> OnDropFromTree;

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};

// The object name of the control that drags may come from.
inline constexpr char kDragSourceComponentName[] = "VST";

class TTimeSwitchDlg : public QDialog
{
    Q_OBJECT
public:
    TTimeSwitchDlg(TData *data, Tf_FanStruktur *tree, QWidget *owner);
    ~TTimeSwitchDlg() override;

    // The node data of the listed items, in list order.
    QList<TStructureTreeNodeData *> LinkedNodes() const;
    // Adds the selected nodes of the structure tree (a name already listed is
    // skipped).
    void AddSelectedNodes();
    // The template actions after their file dialog.
    bool LoadTemplate(const QString &fileName);
    bool SaveTemplate(const QString &fileName, bool firstFilter);
    // OK: the save sequence; false when it stopped at a step (shown).
    bool SaveSettings();
    // Both rates numbers from 0 to 100.
    bool RatesValid(int *rate1 = nullptr, int *rate2 = nullptr) const;

    TLinkedNodeList *lb_fans = nullptr;
    QCheckBox *cb_Active = nullptr;
    QLineEdit *SpinEditRate1 = nullptr, *SpinEditRate2 = nullptr;
    TWeekGrid *Grid = nullptr;
    TWeekRuler *Ruler = nullptr;
    QTabWidget *Pages = nullptr;
    QPushButton *b_Ok = nullptr, *b_Cancel = nullptr, *b_Help = nullptr;
    // Says why the dialog is greyed for a user without the write right.
    QLabel *l_ReadOnly = nullptr;
    QAction *a_DeleteAll = nullptr, *a_DeleteSelected = nullptr, *a_AddSelected = nullptr, *a_DeleteAllTimes = nullptr,
            *a_LoadTemplate = nullptr, *a_SaveTemplate = nullptr;
    QLabel *i_sylvar = nullptr;

protected:
    // Escape closes as Cancel does, so the closing message goes out.
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // The dialog's parts, in the order of the input focus.
    void buildHeader(QVBoxLayout *top);
    // Page "Fans": the linked nodes and the switch.
    void buildFansPage();
    // Page "Switching times": the week grid and the two rates.
    void buildTimesPage();
    void buildButtons(QVBoxLayout *top);
    void connectCommands();
    void load();
    void pageChanged();
    void addNode(TStructureTreeNodeData *node, bool select);
    void okClicked();

    TData *FData;
    Tf_FanStruktur *FTree;
    bool FMayWrite = false;
    bool FClosed = false;
};
