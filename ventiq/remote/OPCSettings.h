#pragma once
// The dialog "Remote control settings": both servers' switches, ports and
// HTTPS, the refresh interval of the status page and the remote login; OK
// stores them through TRemoteLogic and writes opc.ini for the OPC server.
// Non-modal, one at a time; it frees itself on closing.

#include <QDialog>
#include <QPointer>

#include <functional>

class IAuthorizationInfo;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRemoteLogic;

class Tf_OPCSettings : public QDialog
{
    Q_OBJECT
public:
    // Shows the dialog (or the one already open) non-modally.
    static Tf_OPCSettings *ShowDialog(QWidget *owner, const IAuthorizationInfo *permissions, TRemoteLogic *logic);
    static Tf_OPCSettings *Current();

    // The save-file question when there is no local OPC server, opening at
    // startPath; empty for cancelled. Tests put their own.
    static std::function<QString(QWidget *parent, const QString &startPath)> &SaveFileNameSlot();
    // Where that question opens: opc.ini in the user's documents folder.
    static QString SaveStartPath();
    // The address shown in the URL labels: the first non-loopback IPv4
    // address of this computer, else 127.0.0.1.
    static QString LocalAddress();

    QCheckBox *cb_OPC = nullptr, *cb_OPCHTTPS = nullptr, *cb_Website = nullptr, *cb_WebsiteHTTPS = nullptr;
    QLineEdit *e_OPCPort = nullptr, *e_WebPort = nullptr, *e_User = nullptr, *e_Password = nullptr, *e_Repeat = nullptr;
    QLabel *l_OPCURL = nullptr, *l_WebURL = nullptr;
    // Servers that could not start since the last save (hidden when none).
    QLabel *l_StartErrors = nullptr;
    // Says why the settings are greyed for a user without the write right.
    QLabel *l_ReadOnly = nullptr;
    QComboBox *cb_Refresh = nullptr;
    QPushButton *b_ChangePassword = nullptr, *b_OK = nullptr, *b_Cancel = nullptr, *b_Help = nullptr;

    void OKClick();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    Tf_OPCSettings(QWidget *owner, const IAuthorizationInfo *permissions, TRemoteLogic *logic);
    // The controls in the order of the input focus, then their boxes.
    void createControls();
    void layOutControls();
    // The logic's values and the servers that could not start.
    void showSettings(TRemoteLogic *logic);
    void connectControls();
    void UpdateURLs();
    void WriteOPCIni();
    // The file for another computer is offered again only when what it holds
    // changed: the switch turned on, its port, HTTPS or the password.
    bool OPCIniChanged() const;
    // Shows the servers' refusals in the dialog's strip, or hides it.
    void showStartErrors(const QStringList &errors);

    TRemoteLogic *FLogic;
    QString FAddress;
    // The REST switch, HTTPS and port as the dialog opened.
    bool FOpenedOPC = false, FOpenedOPCHTTPS = false;
    QString FOpenedOPCPort;
    static QPointer<Tf_OPCSettings> FCurrent;
};
