/*
 * Lists free IP addresses and lets the user confirm one. AddIP creates an entry and its row
 * together; a change of selection finds the entry that belongs to the row, stores its address in
 * FSelectedIP and switches OK on or off. After Cancel, FSelectedIP can still hold the last
 * selected address, so the dialog's result has to be checked first.
 */
#include "ventiq/wizard/TolvaIPAddressSelect.h"

#include "ventiq/core/TolvaData.h"
#include "ventiq/core/WindowAids.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

Tf_IPAddressSelect::Tf_IPAddressSelect(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("f_IPAddressSelect"));
    setWindowTitle(tr("Select an IP address"));
    // CustomizeWindowHint drops the default title bar buttons, so there is no close button beside
    // OK and Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *v = new QVBoxLayout(this);
    lv_ips = new QTreeWidget(this);
    lv_ips->setHeaderLabels({tr("IP address"), tr("Interface"), tr("PC IP"), tr("Auto assigned")});
    lv_ips->setRootIsDecorated(false);
    lv_ips->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_ips->header()->setSectionsMovable(false);
    v->addWidget(lv_ips);
    auto *buttons = new QHBoxLayout;
    b_ok = new QPushButton(tr("&OK"), this);
    // Stays off until a row with a non-empty address is selected.
    b_ok->setEnabled(false);
    b_cancel = new QPushButton(tr("&Cancel"), this);
    auto *help = new QPushButton(tr("&Help"), this);
    buttons->addStretch();
    for (QPushButton *b : {b_ok, b_cancel, help})
        buttons->addWidget(b);
    v->addLayout(buttons);
    connect(b_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(491, TData::Data() ? TData::Data()->AppDir() : QString()); });
    HelpKey::SetTopic(this, 491);
    // A row counts once it is chosen (selected): the list makes its first
    // row current as soon as it takes the focus, which chose nothing, so
    // Enter would confirm an address nobody picked.
    connect(lv_ips, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> chosen = lv_ips->selectedItems();
        QTreeWidgetItem *now = chosen.isEmpty() ? nullptr : chosen.first();
        // Cleared first, so that losing the selection also empties the address and disables OK.
        FSelectedIP.clear();
        // Rows are matched by pointer, not by text, so the result does not depend on the row order
        // or on what the columns show.
        for (const auto &e : FFreeIPs)
            if (now && e->FNode == now)
                FSelectedIP = e->FIPAddress;
        b_ok->setEnabled(!FSelectedIP.isEmpty());
    });
}

void Tf_IPAddressSelect::AddIP(const QString &ip, const QString &interfaceName, bool autoAssign, const QString &interfaceIP)
{
    auto e = std::make_unique<TIPListEntry>();
    e->FIPAddress = ip;
    e->FInterfaceName = interfaceName;
    e->FInterfaceIP = interfaceIP;
    e->FAutoAssignStatus = autoAssign ? tr("automatic") : tr("manual");
    // The tree owns the row and FNode only refers to it. The four texts must keep the order of the
    // header labels.
    e->FNode = new QTreeWidgetItem(lv_ips, {e->FIPAddress, e->FInterfaceName, e->FInterfaceIP, e->FAutoAssignStatus});
    FFreeIPs.push_back(std::move(e));
}
