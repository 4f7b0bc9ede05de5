#pragma once
// The fan parameter dialog ("Fan settings"): the fans of one device type
// taken from the structure tree, the selected fan's identity, the navigation
// tree of parameter groups and the page of the selected group with one line
// of label and control per attribute. It reads the page from the fan (first
// the values that decide what the page shows, then the page, then the
// display-only values again and again), checks and writes one fan or all
// listed fans, resets them, follows an address change, saves and restores
// the fan's data sets, sets the RFID write password and logs the shown
// settings to a file. The window's own work is in EditFanParams.cpp, its
// form in EditFanParamsForm.cpp, the fan list, reading, writing and the log
// file in EditFanParamsController.cpp, the designed pages and the attribute
// pages in EditFanParamsPages.cpp, the following of the shown fan's
// communication in EditFanParamsCommunication.cpp.

#include "ventiq/editors/EditFehlerliste.h"
#include "ventiq/editors/FanParamGroups.h"
#include "ventiq/editors/FanParamModel.h"
#include "ventiq/editors/FanQueryList.h"
#include "ventiq/editors/FanSetList.h"
#include "ventiq/editors/RFIDPassword.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QVBoxLayout;
class QAction;
class TData;
class TStructureTreeNodeData;
class Tf_FanStruktur;

// The fans selected for the dialog.
class TEditFanDat
{
public:
    // Adds the tree's selection to the list (fans of the reference type, up
    // to the first fan of another type, whose title is kept).
    void Init(TData *data, QTreeView *vst, QListWidget *fanList, bool replace);
    static void SortFanList(QListWidget *fanList);
    QList<TStructureTreeNodeData *> FChildList;
    QString FErrorFanName;
};

class Tf_EditFanParams : public QDialog
{
    Q_OBJECT
public:
    Tf_EditFanParams(TData *data, QWidget *owner);
    ~Tf_EditFanParams() override;

    // The reading callbacks of the query list.
    void DisableQueriesFinished();
    void AttributesReadFinished();
    void OnSensorUnitRead(const QString &sensorUnit);

    bool Init(QTreeView *vst);
    void SelectFan(int index);
    void lb_FanClick(int index);
    // Drops onto the fan list: selections of the structure tree only. A drop
    // adds the tree's selection as at the start (fans of the listed device
    // type, up to the first of another type); the fan shown stays shown.
    bool AcceptsDrop(const QObject *source) const;
    bool DropFromTree(const QObject *source);
    void tb_DeleteAuswahlClick();
    // Remove is offered while more than one fan is listed.
    void UpdateRemoveAction();
    void ChangeTab();
    void ShowPage(int groupID);
    void UpdateActions(bool enabled);
    void UpdateTimerIcon();
    // The work of wm_refreshfanparams while the dialog is visible.
    void RefreshFanParams();
    // Follows the shown fan's communication state (the state the program
    // keeps for it): on a loss the values shown become unknown, a write
    // running ends and the notice shows; when the fan answers again the
    // page is read anew.
    void CheckCommunication();
    // The text shown in the place of a value that is not current.
    static QString UnknownValueText() { return QStringLiteral("?"); }

    void BuildAttributeControls(TDeviceEntry *device);
    void LayoutPageLines();
    int QueueActivePageQueries(bool firstRead);
    void QueuePageQueries(bool fullRead);

    bool ValidatePage();
    bool CheckFieldRules(QLineEdit *field);
    bool QueueSetCommands(int interfaceID, const QString &fanAddress, bool multipleFans);
    void b_setzenClick();
    void b_SetAllClick();
    void tb_resetClick();
    void tb_resetallClick();
    void UpdateProgressBar(int percent);

    // Backup/restore and RFID pages.
    void StartDatasetOperation();
    void DoDataSetReadOperation();
    void DatasetOperationFinished(bool success);
    void ReadRFIDPasswordHash();
    void WriteRFIDPassword();

    // The lines of the log file for the active page (fields joined by sep).
    QStringList LogActivePage(const QString &sep) const;
    // Writes (or appends to) the log file in UTF-16LE with a byte-order
    // mark; false with *error.
    bool SaveLog(const QString &fileName, bool textFilter, bool append, QString *error) const;
    void tb_SaveFanProtocolClick();

    // The page of the group (null when unknown) and the active group.
    QWidget *ActivePage() const;
    int ActiveGroupID() const;

    // --- pure helpers (tables of the tests) ---
    // Whether a key passes the filter of an edit field (format letter,
    // minimum, current text, typed character, the user's separator).
    static bool KeyAllowed(QChar format, float min, const QString &text, QChar key, QChar decimalSeparator);
    // The address after writing name = value, from the address so far.
    static QString TrackAddress(const QString &name, const QString &value, const QString &newAddress);
    // The SET lines of a sensor unit for the interface's protocol stack.
    static QStringList SensorUnitLines(int interfaceID, const QString &address, const QString &unit, int stackID, bool *known);
    // The layout key of a sort id and the position a new key takes among
    // sorted keys (before equal ones).
    static QString SortKey(int sortID);
    static int InsertPosition(const QStringList &keys, const QString &key);
    // Whether a value can stand in an FCL line as it is written.
    static bool ValueFitsLine(const QString &value);

    // Widgets (designed names).
    QListWidget *lb_Fan = nullptr;
    QWidget *p_invisible = nullptr;
    QToolButton *tb_set = nullptr, *tb_SetAll = nullptr, *tb_reset = nullptr, *tb_resetall = nullptr, *tb_SaveFanProtocol = nullptr,
                *tb_entfernen = nullptr, *tb_help = nullptr;
    // The entries of the Actions menu, and Help on the menu bar.
    QAction *FSet = nullptr, *FSetAll = nullptr, *FReset = nullptr, *FResetAll = nullptr, *FRemove = nullptr, *FLogFanSettings = nullptr;
    QAction *FHelp = nullptr;
    QLabel *l_ventilatoreinstellungen = nullptr, *l_physadr_einstellungen = nullptr, *l_typ_einstellungen = nullptr, *i_Timer = nullptr;
    QTreeWidget *VST_FanParams = nullptr;
    QStackedWidget *PC_Einstellungen = nullptr;
    QWidget *ts_Fehlerliste = nullptr, *ts_Dataset = nullptr, *ts_RFIDPassword = nullptr;
    QTreeWidget *lv_error = nullptr;
    QComboBox *cb_datasetaction = nullptr;
    QLabel *l_statuscaption = nullptr, *l_status = nullptr;
    QLineEdit *tf_Password = nullptr, *tf_PasswordConfirmation = nullptr;
    QLabel *i_PasswordWarning = nullptr, *l_RFIDPasswordWarning = nullptr;
    QPushButton *b_PasswordReset = nullptr;
    QPushButton *b_setzen = nullptr, *b_SetAll = nullptr, *b_reset = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusText = nullptr;
    // Says why every field is greyed for a user without the right to set fan data.
    QLabel *l_ReadOnly = nullptr;
    // Says that the shown fan does not answer: its values are not current
    // and nothing is written to it.
    QLabel *l_NoCommunication = nullptr;
    QProgressBar *JvProgress = nullptr;
    QTimer *TimerDataSetTimeout = nullptr, *TimerDataSetError = nullptr, *TimerKeyboardSelection = nullptr, *FIdleTimer = nullptr;
    // Follows the shown fan's communication state while the dialog shows.
    QTimer *TimerCommunication = nullptr;

    // State.
    TEditFanDat FEditFan;
    TStructureTreeNodeData *FActivefan = nullptr;
    QString FPhysFanAddr;
    TDeviceEntry *FDeviceEntry = nullptr;
    bool FIsClosing = false;
    bool FInitError = false;
    int FSetTabNumber = -1;
    bool FFirstRead = true;
    // The next page read takes the set values too (after a reset).
    bool FReadSetValues = false;
    // How long the sign of a successful write stays in the status bar.
    static constexpr int kSuccessShownMs = 8000;
    QString FFanAddressReadFCLError;
    QString FNewAddress;
    bool FDatasetAdrRead = false;
    bool FDatasetRunning = false;
    // A write is running: the continuous reading pauses until it ends.
    bool FWriting = false;
    // The shown fan is out of communication: nothing is read from it or
    // written to it, its values show as unknown until it answers again.
    bool FNoCommunication = false;
    // Looks in a row that found the shown fan out of communication; while
    // it is gone, its answers counted at the last look and the looks since
    // without one.
    int FLostLooks = 0;
    uint32_t FAnswersSeen = 0;
    int FQuietLooks = 0;
    QPointer<QWidget> FCurrentControl;
    QPointer<QTreeView> FVST_Structure;
    QString FCheckValue;
    bool FCheckValueSet = false;
    QString FCurrentSensorUnit;
    bool FSaveSetValueToEEPROMWarning = false;
    bool FSaveSetValueToEEPROM = false;
    bool FRFIDPasswordHandler = false;
    bool FRFIDAvailable = false;

    std::unique_ptr<TGroupTree> FGroupTree;
    std::unique_ptr<TDeviceTypesList> FDeviceTypes;
    std::unique_ptr<TFanQueryList> FQueryList;
    std::unique_ptr<TFanSetList> FSetList;
    QPointer<TEditFehlerliste> FFehlerliste;

    // Milliseconds of the rule-check wait (3 s).
    static int RuleCheckWaitMs;
    // Runs the idle step of the background loader (tests and the
    // benchmark call it directly).
    void IdleStep();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // --- the window (EditFanParams.cpp) ---
    // The end of a showing: queries cancelled, menus back, tree menu back.
    void finishShowing();
    void setStatusText(const QString &text);
    void restoreCursor();
    QString interfaceAddress(int interfaceID) const;
    int stackOfInterface(int interfaceID) const;
    QList<QColor> statusColors() const;

    // --- the form (EditFanParamsForm.cpp) ---
    // Built in steps: menu, tool bar, fan list, the shown device, the
    // navigation tree beside the page stack with its designed pages,
    // buttons, status bar, timers and the commands' connections.
    void buildUi();
    void buildMenu(QVBoxLayout *root);
    void buildToolBar(QVBoxLayout *root);
    void buildFanList(QHBoxLayout *body);
    void buildShownDevice(QVBoxLayout *centre);
    void buildPageArea(QVBoxLayout *centre);
    void buildButtons(QVBoxLayout *centre);
    void buildStatusBar(QVBoxLayout *root);
    void buildTimers();
    void connectCommands();

    // --- the pages (EditFanParamsPages.cpp) ---
    void buildFailureListPage();
    void buildDatasetPage();
    void buildRFIDPasswordPage();
    void createAttributeLabels(TFCLAttributEntry *a);
    void createAttributeControls(TFCLAttributEntry *a);
    void fillDatasetActions();
    void onDatasetAddressAnswer(const TAnswerRecord &answer);
    void onRFIDPasswordHashRead(const TAnswerRecord &answer);
    void showRFIDPasswordWarning(bool show, const QString &text = QString());

    // --- the shown fan's communication (EditFanParamsCommunication.cpp) ---
    bool shownFanLost() const;
    // A write running that gives the shown fan another address: its old
    // address falls silent by the write itself.
    bool writingNewAddress() const;
    void communicationLost();
    // Asks the gone fan for its status: its answer tells the program's
    // state of the fan whether it answers again.
    void probeCommunication();
    void communicationBack();
    // Every value of the device's controls is shown as unknown; the
    // failure memory's rows from before go.
    void markShownValuesUnknown();
    // True, after saying so, when the shown fan cannot be written to.
    bool refusedWithoutCommunication();

    // --- the controller (EditFanParamsController.cpp) ---
    // The stopped-selection message, once, when a fan of another device
    // type ended the adding.
    void reportStoppedSelection();
    void clearShownValues();
    void readShownPageAgain(bool firstRead);
    void sendCancel();
    bool editKeyPress(QLineEdit *edit, QKeyEvent *key);
    // Says in the status bar why an input was refused.
    void ShowRefusal(const QString &text);
    // The SET line of an attribute for the fan with the value put in.
    static QString setLine(const TFCLAttributEntry *a, int interfaceID, const QString &fanAddress, const QString &value);
    // A value that cannot be sent: the message, the window back to input
    // and the control focused; false (the queueing ends).
    bool refuseSetValue(QWidget *control, const QString &label);
    // The SET lines of an edit field's value (a sensor unit takes several);
    // false when the value was refused.
    bool queueEditValue(QLineEdit *e, TFCLAttributEntry *a, const QString &label, int interfaceID, const QString &fanAddress);
    // The SET line of a check box; storing set values in the EEPROM is
    // confirmed once per write.
    void queueCheckBoxValue(QCheckBox *c, TFCLAttributEntry *a, const QString &label, int interfaceID, const QString &fanAddress);
    // The write of the shown page to the shown fan or to every listed fan:
    // the page checked, the reading paused, the SET lines queued and sent.
    // False when the check or the queueing ended it.
    bool writeShownPage(bool allFans);
    // The SET lines of the page for every listed fan; false when a value
    // was refused.
    bool queueSetCommandsOfListedFans();
    void beginWrite();
    void endWrite();
    void storeNewAddress();
    void operatingModeSelect(QComboBox *combo);

    TData *FData;
    bool FCursorChanged = false;
};

// Creates the dialog when it is missing (owned by the main window), shows
// it for the tree's selection and posts the deferred initialisation.
Tf_EditFanParams *ShowFanParamsDialog(TData *data, Tf_FanStruktur *tree);
// The one dialog of the program run (null when none exists).
Tf_EditFanParams *FanParamsDialog(TData *data);
// Creates the dialog hidden when it is missing (background loading).
Tf_EditFanParams *CreateFanParamsDialog(TData *data);
