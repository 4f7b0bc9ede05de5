#pragma once
// The e-mail settings of the active configuration: the dialog with sender
// data, receivers and the ordered outgoing mail servers and a test mail, and
// its two small dialogs for one server and one receiver. The data live in
// the lists of UpMail.h; the API object stores them and sends the mails.

#include "ventiq/alarms/UpMail.h"
#include "ventiq/core/Authorization.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The dial-up profiles offered for a server (NetworkManager's mobile
// broadband, PPPoE and Bluetooth profiles through nmcli; empty without it).
// Tests replace it.
std::function<QStringList()> &DialUpPhoneBook();

class Tf_TolvaMailNewServer : public QDialog
{
    Q_OBJECT
public:
    // With a server: edits it in place. Without: a new server (the dialog
    // owns it until TakeServer()).
    Tf_TolvaMailNewServer(QWidget *owner, TEMailServer *mailServer);
    ~Tf_TolvaMailNewServer() override;
    TEMailServer *FMailServer;
    std::unique_ptr<TEMailServer> TakeServer() { return std::move(FOwnServer); }

    QLineEdit *tf_ServerAddress, *tf_SMTPUserName, *tf_SMTPUserPassword, *tf_RASConnectionPassword;
    QComboBox *cb_Port, *cb_ConnectionType, *cb_RASConnection;
    QPushButton *b_OK, *b_Cancel;

    void ShowServer();
    void UpdateDialUpControls();
    void UpdateOKButton();
    // The port text as a number; -1 when it is no whole number from 0 to 65535.
    int PortValue() const;

protected:
    void accept() override;

private:
    void colorFields();
    std::unique_ptr<TEMailServer> FOwnServer;
};

class Tf_NewMailReceiver : public QDialog
{
    Q_OBJECT
public:
    Tf_NewMailReceiver(QWidget *owner, TEMailReceiver *receiver, TDuplicateCheckProc duplicateCheckProc);
    ~Tf_NewMailReceiver() override;
    TEMailReceiver *FEMailReceiver;
    std::unique_ptr<TEMailReceiver> TakeReceiver() { return std::move(FOwnReceiver); }

    QComboBox *cb_ReceiverType;
    QLineEdit *tf_ReceiverAddress;
    QPushButton *b_OK, *b_Cancel;

protected:
    void accept() override;
    void showEvent(QShowEvent *e) override;

private:
    void addressChanged();
    TDuplicateCheckProc FDuplicateCheckProc;
    std::unique_ptr<TEMailReceiver> FOwnReceiver;
    bool FEditing;
};

class Tf_emailOptionen : public QDialog
{
    Q_OBJECT
public:
    Tf_emailOptionen(QWidget *owner, const IAuthorizationInfo *permissionManager, const QString &realUserName, IruvoMarlun *comServer);
    ~Tf_emailOptionen() override;

    std::unique_ptr<TEMailReceiverList> FEMailReceiverList;
    std::unique_ptr<TEMailSender> FEMailSender;
    std::unique_ptr<TEMailServerList> FEMailServerList;

    QLineEdit *tf_name, *tf_firma, *tf_email, *tf_telefon;
    QTreeWidget *lv_Receiver, *lv_Server;
    QAction *mi_AddReceiver, *mi_DeleteReceiver, *mi_ReceiverSettings;
    QAction *mi_NewServer, *mi_ChangeServer, *mi_DeleteServer, *mi_IncreasePreference, *mi_DecreasePreference;
    QMenu *mm_Receiver, *mm_Server;
    QPushButton *b_OK, *b_Cancel, *b_Mailtest, *b_Help;
    // Says which parts the user group may not change (hidden when it may
    // change all).
    QLabel *l_ReadOnly = nullptr;

    bool HasChanges() const;
    bool CheckSenderAddress();
    void SaveAll();
    void ApplyPermissions();
    void EnableReceiverCommands(bool on);
    void EnableServerCommands(bool on);
    void UpdateTestMailButton();
    void ShowServers();
    void ShowReceivers();

    void AddReceiver();
    void DeleteReceiver();
    void ReceiverSettings();
    void NewServer();
    void ChangeServer();
    void DeleteServer();
    void MovePreference(bool up);
    void MailTest();
    void OKClick();

    // Tests answer the modal sub-dialogs: called with each one right before
    // it runs; it may set the fields and accept or reject it.
    static std::function<void(QDialog *)> &SubDialogHook();

protected:
    void reject() override { close(); }
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The dialog's parts, in the order the constructor makes them (the order
    // of the input focus).
    void buildSenderBox(QVBoxLayout *top);
    void createActions();
    void buildReceiverBox(QVBoxLayout *top);
    void buildServerBox(QVBoxLayout *top);
    void buildButtons(QVBoxLayout *top);
    // The menus of the commands; hands back the Help entry.
    QAction *buildMenus(QMenuBar *menuBar);
    void connectCommands(QAction *helpAction);
    // Opening: the rights, the stored sender, receivers and servers.
    void loadSettings();
    int runSub(QDialog *dialog);
    void showSender();
    void addReceiverRow(TEMailReceiver *r);
    void updateReceiverRow(QTreeWidgetItem *item);
    void fillServerRow(QTreeWidgetItem *item, TEMailServer *s);
    void enteringReceivers();
    void showError(const std::exception &e);

    const IAuthorizationInfo *FPermissionManager;
    QString FRealUserName;
    IruvoMarlun *FComServer;
    bool FClosed = false;
};

// What the two openers call: the menu (non-modal, frees itself) and the
// failure reaction dialog (modal).
Tf_emailOptionen *ShowEmailOptions(QWidget *owner, const IAuthorizationInfo *permissions, const QString &realUserName,
                                   IruvoMarlun *com, bool modal);
