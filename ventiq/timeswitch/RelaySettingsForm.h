#pragma once
// "I/O functions": per IO of the USB relay box (IOIDs 3 to 8, shown as 2 to
// 7) whether it is used, the zones and fans it acts on, its input function
// (digital input or week program), two set values and its output function,
// with reset and test of group-failure relays. Row controls are named by
// prefix, column and row ("c_1_0", "tf_6_0", "cb_10_2") and carry their
// IOID; handlers take column and row from the name.

#include "ventiq/timeswitch/IOSettingsModel.h"
#include "ventiq/timeswitch/SelectFanAndGroupsForm.h"

#include <functional>
#include <memory>

class IAuthorizationInfo;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class TStructureTreeNodeData;

using TGetSelectedFansFunction = std::function<QList<IFanGroupData *>()>;

class Tf_RelaySettings : public Tf_BasicGroupFanSelectionForm
{
    Q_OBJECT
public:
    Tf_RelaySettings(QWidget *owner, IAuthorizationInfo *authorization, std::unique_ptr<IIOSettingsPersistance> persistance,
                     const QString &dragSourceComponentName, TGetSelectedFansFunction getSelectedFans,
                     const QList<IFanGroupData *> &structureTreeData, bool relayboxPresent);
    ~Tf_RelaySettings() override;

    static constexpr int FMaxInputs = 8;

    // Builds the rows (also run 25 ms after the first show).
    void BuildRows();
    bool RowsBuilt() const { return FRowsBuilt; }
    // A row control by prefix and column of the row of that IOID.
    template <class T>
    T *RowControl(const char *prefix, int column, int IOID) const
    {
        return findChild<T *>(QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(column).arg(IOID - 3));
    }
    // Column and row of a control's name (-1 where not a number).
    static void ColumnAndRow(const QString &name, int &column, int &row);

    // Adds the selected tree nodes to an IO's list (what a drop does).
    void DropOnRow(int IOID);
    // The relay box came or went (wm_usbchanged; 0 = present).
    void RelayboxChanged(int status);
    // OK: false while the dialog stays open.
    bool OkClicked();
    void CancelClicked();

    TRelaySettingsController *Controller() const { return FController.get(); }
    Tf_SelectGroupsAndFans *SelectionDialog() const { return FSelectGroupsAndFans; }
    // The modal dialogs run through these (tests answer them).
    static std::function<int(Tf_SelectGroupsAndFans *)> &ExecSelection();
    static std::function<int(class TIOSettingsTimerForm *)> &ExecTimerForm();

    QLabel *l_NoRelaybox = nullptr;
    // Says why the rows are greyed for a user without the write right.
    QLabel *l_ReadOnly = nullptr;
    QPushButton *b_ResetAll = nullptr, *b_Ok = nullptr, *b_Cancel = nullptr, *b_Help = nullptr;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // The controls of an IO's row, left to right: number, switch and links;
    // input function, switch times and set values; output function, reset
    // and test.
    void makeRow(int IOID);
    void makeLinkCells(int IOID, TIOSetting *s, bool may);
    void makeInputCells(int IOID, TIOSetting *s, bool may);
    void makeOutputCells(int IOID, TIOSetting *s, bool may);
    void fillOutputCombo(QComboBox *combo, bool enabled);
    void checkBoxChange(QObject *sender, bool checked);
    bool editLeave(QLineEdit *edit);
    void comboBoxChange(QComboBox *combo);
    void linkButton(int IOID);
    void timerButton(int IOID);
    void setRelais(int setMask, int clearMask, const QString &failure, const QString &success = QString());
    void updateRelayButtons(int IOID);

    IAuthorizationInfo *FAuthorization;
    std::unique_ptr<IIOSettingsPersistance> FPersistance;
    std::unique_ptr<TRelaySettingsController> FController;
    Tf_SelectGroupsAndFans *FSelectGroupsAndFans = nullptr;
    QString FDragSourceComponentName;
    TGetSelectedFansFunction FGetSelectedFansCallback;
    QList<IFanGroupData *> FStructureTreeData;
    bool FRelayboxPresent;
    bool FRowsBuilt = false;
    bool FClosed = false;
    QWidget *FPanel = nullptr;
    QGridLayout *FGrid = nullptr;
    QScrollArea *FScroll = nullptr;
};

// Opens the I/O functions dialog over the main window (non-modal) and keeps
// it as the window that relay-box changes are forwarded to.
Tf_RelaySettings *ShowIOSettingsDialog(QWidget *owner, const QString &dragSourceComponentName, bool relayboxPresent);
