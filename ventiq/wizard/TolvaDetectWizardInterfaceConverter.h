#pragma once
// The converter dialog of the assistant: the operator picks the kind of
// interface (serial port, USB converter, Bluetooth adapter, Ethernet
// converter or a session of the virtual fan simulator), its address and bus
// protocol, and the interface presenter adds it with a temporary connection.

#include "UpDetectWizardTypes.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QStackedWidget;
class TUpDetectWizardInterfacePresenter;

class Tf_TolvaDetectInterface : public QDialog
{
    Q_OBJECT
public:
    // The kinds of the type list in their order.
    enum Kind { kSerial, kUSB, kBluetooth, kEthernet, kVirtualFan };

    Tf_TolvaDetectInterface(QWidget *owner, TUpDetectWizardInterfacePresenter *presenter, int32_t computerID);

    // The TCP ports of the virtual fan sessions on this computer; the
    // dialog asks once when it opens. Without sessions the kind is not offered.
    static std::function<QList<int>()> &VFanPortFinder();

    // The entry the operator described (interface id -1).
    std::unique_ptr<TUpDetectWizardInterfaceDataEntry> GetNewInterfaceProperties() const;
    // "&Continue" / "&Back" and "&Cancel" / "&Finish".
    void LeftClick();
    void RightClick();

    QListWidget *lb_types = nullptr;
    QListWidget *lb_sessions = nullptr;
    QLineEdit *tf_address = nullptr;
    QComboBox *cb_stack = nullptr;
    QSlider *tb_timeout = nullptr;
    QLabel *l_timeout = nullptr;
    QPushButton *b_left = nullptr, *b_right = nullptr;
    QStackedWidget *pages = nullptr;
    bool FCloseAllowed = true;
    int FStep = 0;

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    void ShowKindPage(Kind kind);
    void MakeFinal(bool final);
    Kind SelectedKind() const;

    TUpDetectWizardInterfacePresenter *FPresenter;
    int32_t FComputerID;
    Kind FKind = kSerial;
    bool FFinal = false;
    QList<int> FVFanPorts;
};
