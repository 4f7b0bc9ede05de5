/*
 * Pairs each proposed address with its row in a list, so that the selected row leads back to the
 * address in FSelectedIP.
 */
#pragma once
// The choice among the free addresses proposed for each network adapter of
// the computer.

#include <QDialog>

#include <memory>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

struct TIPListEntry
{
    QString FIPAddress;
    QString FInterfaceName;
    QString FInterfaceIP;
    QString FAutoAssignStatus;
    // Owned by the tree widget; used only to recognise the row.
    QTreeWidgetItem *FNode = nullptr;
};

class Tf_IPAddressSelect : public QDialog
{
    Q_OBJECT
public:
    explicit Tf_IPAddressSelect(QWidget *owner);
    void AddIP(const QString &ip, const QString &interfaceName, bool autoAssign, const QString &interfaceIP);

    // Empty while no row is selected.
    QString FSelectedIP;
    QTreeWidget *lv_ips = nullptr;
    QPushButton *b_ok = nullptr, *b_cancel = nullptr;

private:
    std::vector<std::unique_ptr<TIPListEntry>> FFreeIPs;
};
