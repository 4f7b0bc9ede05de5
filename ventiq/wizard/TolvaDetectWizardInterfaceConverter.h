#pragma once
// The converter dialog of the assistant: the operator picks the kind of
// interface (serial port, USB converter, Bluetooth adapter, Ethernet
// converter or a session of the virtual fan simulator), its address and bus
// protocol, and the interface presenter adds it with a temporary connection.

#include "ventiq/wizard/UpDetectWizardTypes.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;
class QVBoxLayout;
class TUpDetectWizardInterfacePresenter;

class Tf_TolvaDetectInterface : public QDialog
{
    Q_OBJECT
public:
    // The kinds of the type list in their order.
    enum Kind { kSerial, kUSB, kBluetooth, kEthernet, kVirtualFan };

    // editInterfaceID >= 0: edit mode for that interface (dmEdit), else a new one.
    Tf_TolvaDetectInterface(QWidget *owner, TUpDetectWizardInterfacePresenter *presenter, int32_t computerID, int32_t editInterfaceID = -1);

    // The TCP ports of the virtual fan sessions on this computer; the
    // dialog asks once when it opens. Without sessions the kind is not offered.
    static std::function<QList<int>()> &VFanPortFinder();

    // Whether this process may write static ARP entries (tests replace it).
    static std::function<bool()> &AdminCheck();
    // The folder of the converter scripts (default: the working folder).
    static QString &ScriptFolder();
    // The converter script of a bus protocol stack; empty when it has none.
    static QString ScriptForStack(int32_t stackID);

    // The presenter's converter view: the found ports and adapters.
    void ClearInterfaceList();
    void AddInterfaceToList(int32_t interfaceType, const QString &address, const QString &name, bool isPaired);
    void InterfaceSearchFinished();

    // The entry the operator described (interface id -1).
    std::unique_ptr<TUpDetectWizardInterfaceDataEntry> GetNewInterfaceProperties() const;
    // "&Continue" / "&Back" and "&Cancel" / "&Finish".
    void LeftClick();
    void RightClick();

    QListWidget *lb_types = nullptr;
    QListWidget *lb_sessions = nullptr;
    // Ports (serial) or converters (USB) found on the computer.
    QListWidget *lb_ports = nullptr;
    QPushButton *b_search = nullptr;
    // The Bluetooth adapter's name (without the maker's prefix).
    QLineEdit *tf_btname = nullptr;
    // Ethernet: new or used converter, the six MAC fields, the new address,
    // the bus protocol, the status lines and the used converter's address.
    QRadioButton *rb_new = nullptr, *rb_used = nullptr, *rb_known = nullptr, *rb_unknown = nullptr;
    QLineEdit *tf_mac[6] = {};
    QLineEdit *tf_ip = nullptr, *tf_knownip = nullptr;
    QPushButton *b_suggest = nullptr, *b_check = nullptr, *b_checkknown = nullptr;
    QProgressBar *pb_search = nullptr;
    QLabel *l_ipinfo = nullptr, *l_knowninfo = nullptr;
    QComboBox *cb_ethstack = nullptr;
    QLabel *l_statusip = nullptr, *l_statusprotocol = nullptr;
    bool FShowDebugWindow = false;
    // Advanced communication settings of the chosen stack.
    QPushButton *b_advanced = nullptr, *b_ethadvanced = nullptr;
    QComboBox *cb_baudrate = nullptr, *cb_stopbits = nullptr, *cb_parity = nullptr;
    QLabel *l_caution = nullptr;
    void ShowAdvancedSettings();
    enum TEthernetConfigurationMode { ecNewIP, ecKnownIP } FEthernetMode = ecNewIP;
    QLineEdit *tf_address = nullptr;
    QComboBox *cb_stack = nullptr;
    QSlider *tb_timeout = nullptr;
    QLabel *l_timeout = nullptr;
    QPushButton *b_left = nullptr, *b_right = nullptr;
    QStackedWidget *pages = nullptr;
    bool FCloseAllowed = true;
    int FStep = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    // The dialog's pages and buttons, built once in the order of the page enumeration.
    void BuildTypesPage();
    void BuildAddressPage();
    void BuildSessionsPage();
    void BuildEthernetKindPage();
    void BuildMacPage();
    void BuildIPPage();
    void BuildProtocolPage();
    void BuildConnectPage();
    void BuildStatusPage();
    void BuildUsedPage();
    void BuildResetPage();
    void BuildAdvancedPage();
    void BuildButtons(QVBoxLayout *v);
    void OfferStacks(bool edit);
    // The presenter's progress and device search reports come to this dialog
    // until it is destroyed.
    void ConnectPresenter();
    void ListSimulatorSessions();
    void InitEditMode();
    bool IsEdit() const { return FEdit.InterfaceID >= 0; }
    TInterfaceData FEdit;
    int FStepBeforeAdvanced = 0;
    int FPageBeforeAdvanced = 0;
    void ShowKindPage(Kind kind);
    void EthernetStep();
    void StartSearch();
    bool RunAssignment();
    void UpdateMacContinue();
    void CheckAvailability();
    void CheckKnownAddress();
    void SuggestAddress();
    // The echo request, or the TCP port when this account may not send one
    // (*viaTcp then set and the info line says so).
    int Ping(const QString &address, quint16 tcpPort, QLabel *info, bool *viaTcp);
    // The used converter's address as typed, with its port (8000 when left out).
    QString KnownConverterAddress() const;
    void SetStatus(QLabel *line, const QString &state);
    void MakeFinal(bool final);
    Kind SelectedKind() const;

    TUpDetectWizardInterfacePresenter *FPresenter;
    int32_t FComputerID;
    Kind FKind = kSerial;
    bool FFinal = false;
    QList<int> FVFanPorts;
    // Controls held while a device search runs.
    QList<QPointer<QWidget>> FHeld;
};
