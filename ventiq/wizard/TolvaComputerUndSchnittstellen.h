#pragma once
// "Computer and interfaces": the control computers of the active
// configuration and the bus interfaces of each, edited in the editor model
// and written only on OK; and the dialog that describes one interface.

#include <QDialog>

#include <functional>
#include <memory>

class IruvoMarlun;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TComputer;
class TData;
struct TInterface;

// The program's own description of a found port or adapter (the API
// library's device classes are other ones).
namespace VentiqProgram {
class TDevice
{
public:
    TDevice(uint16_t type, const QString &address, const QString &description, uint16_t location, bool paired)
        : FType(type)
        , FAddress(address)
        , FDescription(description)
        , FLocation(location)
        , FPaired(paired)
    {
    }
    uint16_t FType;
    QString FAddress;
    QString FDescription;
    uint16_t FLocation;
    bool FPaired;
};
} // namespace VentiqProgram

struct TNewInterfaceData
{
    int IntfType = 1;
    int StackID = 1;
    QString Address;
    QString Name;
    bool Paired = false;
};

class Tf_InterfaceNew : public QDialog
{
    Q_OBJECT
public:
    // stacks: names with their stack ids.
    Tf_InterfaceNew(QWidget *owner, const QString &computerIP, const TInterface &intf, const QList<QPair<QString, int32_t>> &stacks,
                    int32_t computerID, bool paired, bool changed);
    ~Tf_InterfaceNew() override;
    TNewInterfaceData ReadData() const;
    // Adds a found port or adapter to the port list.
    void AddPort(const VentiqProgram::TDevice &device);
    void b_searchClick();
    void OnPortDiscoveryFinished();
    // The address of a TCP interface: a.b.c.d:port, the port from 1 to 65535.
    static bool IsValidTcpAddress(const QString &address);

    QComboBox *cb_typ = nullptr, *cb_ports = nullptr, *cb_bussystem = nullptr;
    QLineEdit *tf_adresse = nullptr;
    QPushButton *b_search = nullptr, *b_ok = nullptr, *b_cancel = nullptr;
    QTimer *TimerSearch = nullptr;

    // OK: a TCP address must have the converter's format.
    void accept() override;

private:
    void cb_typSelect();
    void ChangeControlStatus(bool enabled);
    int32_t FComputerID;
    std::vector<std::unique_ptr<VentiqProgram::TDevice>> FDevices;
};

class Tf_ComputerUndSchnittstellen : public QDialog
{
    Q_OBJECT
public:
    Tf_ComputerUndSchnittstellen(QWidget *owner, TData *data);
    ~Tf_ComputerUndSchnittstellen() override;

    // The text of an IP address that may name a computer.
    static bool IsValidComputerIP(const QString &ip);
    // Replaces the input boxes and the interface dialog (tests). The input
    // box answers false for Cancel.
    static std::function<bool(const QString &title, const QString &prompt, QString &value)> &InputBox();
    static std::function<bool(Tf_InterfaceNew &)> &InterfaceDialog();

    void ComputerAddClick();
    void ComputerSettingsClick();
    void ComputerDeleteClick();
    void InterfaceAddClick();
    void InterfaceDeleteClick();
    void InterfaceSettingsClick();
    void b_okClick();
    void b_cancelClick();
    void BuildTree();
    static QString InterfaceText(const TInterface &i, const QString &stackName);

    QTreeWidget *TV_Computer = nullptr;
    QPushButton *b_ok = nullptr, *b_cancel = nullptr;
    void PCErreichbarkeitPruefenClick();
    QAction *FPCErreichbarkeitPruefen = nullptr;
    QAction *FComputerAdd = nullptr, *FComputerSettings = nullptr, *FComputerDelete = nullptr, *FInterfaceAdd = nullptr,
            *FInterfaceDelete = nullptr, *FInterfaceSettings = nullptr;
    TComputer *Computer() const { return FComputer.get(); }

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    QTreeWidgetItem *SelectedComputer() const;
    TInterface *SelectedInterface() const;
    void Guarded(const char *what, const std::function<void()> &f);
    TData *FData;
    std::unique_ptr<TComputer> FComputer;
    bool FClosing = false;
};
