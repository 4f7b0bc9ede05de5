#include "TolvaDetectWizardInterfaceConverter.h"

#include "Logging.h"
#include "MessageBoxes.h"
#include "TolvaData.h"
#include "UpDetectWizardInterfaceData.h"
#include "UpDetectWizardInterfaceVFanDetect.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

std::function<QList<int>()> &Tf_TolvaDetectInterface::VFanPortFinder()
{
    static std::function<QList<int>()> finder;
    return finder;
}

Tf_TolvaDetectInterface::Tf_TolvaDetectInterface(QWidget *owner, TUpDetectWizardInterfacePresenter *presenter, int32_t computerID)
    : QDialog(owner)
    , FPresenter(presenter)
    , FComputerID(computerID)
{
    setObjectName(QStringLiteral("f_TolvaDetectInterface"));
    setWindowTitle(tr("Add and configure a interface converter"));
    auto *v = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    v->addWidget(pages, 1);

    // Page 0: the kinds.
    auto *p0 = new QWidget(pages);
    auto *l0 = new QVBoxLayout(p0);
    l0->addWidget(new QLabel(tr("Which kind of interface converter do you want to add?"), p0));
    lb_types = new QListWidget(p0);
    lb_types->setObjectName(QStringLiteral("lb_types"));
    lb_types->addItems({QStringLiteral("RS232"), QStringLiteral("USB"), QStringLiteral("Bluetooth"), QStringLiteral("Ethernet")});
    l0->addWidget(lb_types);
    pages->addWidget(p0);

    // Page 1: address, bus protocol and time-out (serial, USB, Bluetooth, Ethernet).
    auto *p1 = new QWidget(pages);
    auto *f1 = new QFormLayout(p1);
    tf_address = new QLineEdit(p1);
    tf_address->setObjectName(QStringLiteral("tf_address"));
    cb_stack = new QComboBox(p1);
    cb_stack->setObjectName(QStringLiteral("cb_stack"));
    tb_timeout = new QSlider(Qt::Horizontal, p1);
    tb_timeout->setRange(100, 5000);
    tb_timeout->setSingleStep(10);
    tb_timeout->setPageStep(100);
    tb_timeout->setValue(300);
    l_timeout = new QLabel(QString::number(tb_timeout->value()), p1);
    connect(tb_timeout, &QSlider::valueChanged, l_timeout, [this](int ms) { l_timeout->setText(QString::number(ms)); });
    f1->addRow(tr("Address"), tf_address);
    f1->addRow(tr("Bus protocol"), cb_stack);
    auto *t = new QHBoxLayout;
    t->addWidget(tb_timeout, 1);
    t->addWidget(l_timeout);
    f1->addRow(tr("Time-out (ms)"), t);
    pages->addWidget(p1);

    // Page 2: the sessions of the virtual fan simulator.
    auto *p2 = new QWidget(pages);
    auto *l2 = new QVBoxLayout(p2);
    l2->addWidget(new QLabel(tr("Choose the session of the virtual fan simulator:"), p2));
    lb_sessions = new QListWidget(p2);
    lb_sessions->setObjectName(QStringLiteral("lb_sessions"));
    l2->addWidget(lb_sessions);
    pages->addWidget(p2);

    auto *buttons = new QHBoxLayout;
    b_left = new QPushButton(tr("&Continue"), this);
    b_right = new QPushButton(tr("&Cancel"), this);
    auto *help = new QPushButton(tr("&Help"), this);
    buttons->addStretch();
    for (QPushButton *b : {b_left, b_right, help}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(b_left, &QPushButton::clicked, this, [this] { LeftClick(); });
    connect(b_right, &QPushButton::clicked, this, [this] { RightClick(); });
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(451, TData::Data() ? TData::Data()->AppDir() : QString()); });
    connect(lb_types, &QListWidget::itemDoubleClicked, this, [this] { LeftClick(); });
    connect(lb_types, &QListWidget::currentRowChanged, this, [this] { b_left->setEnabled(true); });
    b_left->setEnabled(false);

    // Bus protocols offered: stacks with room left.
    try {
        TUpDetectWizardStackData *stacks = FPresenter->Stacks();
        for (int i = 0; i < stacks->GetStackCount(); ++i) {
            const TUpDetectWizardStackEntry *s = stacks->GetStackEntry(i);
            if (FPresenter->GetCountForStack(s->StackID()) < 10)
                cb_stack->addItem(s->Name(), s->StackID());
        }
    } catch (const std::exception &e) {
        Log()->SendException(QStringLiteral("TolvaDetctWizardInterfaceConverter"), QStringLiteral("ShowStacks"), e);
    }
    cb_stack->setCurrentIndex(cb_stack->count() - 1);

    // Sessions of the virtual fan simulator.
    FVFanPorts = VFanPortFinder() ? VFanPortFinder()() : FindVirtualFanPorts();
    std::sort(FVFanPorts.begin(), FVFanPorts.end());
    for (int port : FVFanPorts)
        lb_sessions->addItem(QStringLiteral("Port: %1").arg(port));
    if (lb_sessions->count() > 0) {
        lb_sessions->setCurrentRow(0);
        lb_types->addItem(tr("Virtual MODBUS Fan"));
    }
}

Tf_TolvaDetectInterface::Kind Tf_TolvaDetectInterface::SelectedKind() const { return Kind(std::max(0, lb_types->currentRow())); }

void Tf_TolvaDetectInterface::MakeFinal(bool final)
{
    FFinal = final;
    b_right->setText(final ? tr("&Finish") : tr("&Cancel"));
    b_left->setText(final ? tr("&Back") : tr("&Continue"));
    b_left->setEnabled(true);
}

void Tf_TolvaDetectInterface::ShowKindPage(Kind kind)
{
    FKind = kind;
    if (kind == kVirtualFan) {
        pages->setCurrentIndex(2);
        FStep = 1;
        MakeFinal(true);
        // With one session there is nothing to choose.
        if (FVFanPorts.size() < 2)
            RightClick();
        return;
    }
    pages->setCurrentIndex(1);
    FStep = kind == kBluetooth ? 7 : (kind == kEthernet ? 2 : 1);
    if (kind == kEthernet)
        tf_address->setPlaceholderText(QStringLiteral("192.168.0.50"));
    MakeFinal(true);
}

void Tf_TolvaDetectInterface::LeftClick()
{
    if (FStep == 0) {
        if (lb_types->currentRow() < 0)
            return;
        ShowKindPage(SelectedKind());
        return;
    }
    // Back to the kinds.
    pages->setCurrentIndex(0);
    FStep = 0;
    MakeFinal(false);
}

std::unique_ptr<TUpDetectWizardInterfaceDataEntry> Tf_TolvaDetectInterface::GetNewInterfaceProperties() const
{
    TInterfaceType type = TRS232;
    QString address = tf_address->text().trimmed();
    int32_t stack = cb_stack->currentData().toInt();
    switch (FKind) {
    case kSerial: type = TRS232; break;
    case kUSB: type = TUSB; break;
    case kBluetooth: type = TBluetooth; break;
    case kEthernet:
        type = TTCP;
        address += QStringLiteral(":8000");
        break;
    case kVirtualFan: {
        type = TTCP;
        const int row = std::max(0, lb_sessions->currentRow());
        address = QStringLiteral("127.0.0.1:%1").arg(FVFanPorts.value(row));
        stack = 2;
        break;
    }
    }
    return std::make_unique<TUpDetectWizardInterfaceDataEntry>(TInterfaceEntryType::TInterface, -1, FComputerID, type, address, QString(), stack,
                                                               cb_stack->currentText(), -1, -1, 1, tb_timeout->value());
}

void Tf_TolvaDetectInterface::RightClick()
{
    if (!FFinal) {
        reject();
        return;
    }
    if (FKind == kEthernet) {
        // A new converter's address is typed: it must be an IPv4 address.
        QHostAddress a;
        if (!a.setAddress(tf_address->text().trimmed()) || a.protocol() != QAbstractSocket::IPv4Protocol) {
            MessageBoxes::Error(tr("Please enter a valid IP address."));
            return;
        }
    } else if (FKind != kVirtualFan && tf_address->text().trimmed().isEmpty()) {
        MessageBoxes::Error(tr("Please enter the address of the interface."));
        return;
    }
    FCloseAllowed = false;
    b_left->setEnabled(false);
    b_right->setEnabled(false);
    try {
        FPresenter->AddNewInterface(GetNewInterfaceProperties(), [this] {
            FCloseAllowed = true;
            accept();
        });
    } catch (const std::exception &e) {
        Log()->SendException(QStringLiteral("TolvaDetctWizardInterfaceConverter"), QStringLiteral("AddNewInterface"), e);
        MessageBoxes::Error(QString::fromUtf8(e.what()));
        FCloseAllowed = true;
        b_left->setEnabled(true);
        b_right->setEnabled(true);
    }
}

void Tf_TolvaDetectInterface::done(int r)
{
    if (!FCloseAllowed)
        return;
    QDialog::done(r);
}

void Tf_TolvaDetectInterface::closeEvent(QCloseEvent *e)
{
    if (!FCloseAllowed) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
