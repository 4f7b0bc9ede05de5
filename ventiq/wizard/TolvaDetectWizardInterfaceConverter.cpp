/*
 * Runs a step-by-step dialog that adds a new interface converter or changes an existing one. The
 * pages sit in a stacked widget, and FStep records which step is showing, so the meaning of the
 * left button follows from FStep and FKind together. The right button cancels until FFinal is set
 * and then hands the collected values to the presenter. Device searches, address assignment and
 * converter configuration run in the presenter, which reports back through callbacks set here. The
 * constructor has to build the pages first, then fill the protocol lists, then connect the
 * presenter, because entering edit mode may start a search at once.
 */
#include "ventiq/wizard/TolvaDetectWizardInterfaceConverter.h"

#include "gemeinsamme_bibliotheken/network/IcmpPing.h"
#include "gemeinsamme_bibliotheken/network/PrivilegedObject.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/wizard/TolvaIPAddressSelect.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"
#include "ventiq/wizard/UpDetectWizardInterfaceVFanDetect.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpressionValidator>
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

#include <dlfcn.h>

namespace {
// The maker's device-name prefix of its Bluetooth adapters.
const QString kBluetoothPrefix = QStringLiteral("ruvomarvo ");
// Each value is the index of a page in the stacked widget, so the order here must match the order
// of the Build calls in the constructor. A page inserted in one place only would make
// setCurrentIndex show the wrong page.
enum Page { pgTypes, pgAddress, pgSessions, pgEthernet, pgMac, pgIP, pgProtocol, pgConnect, pgStatus, pgUsed, pgReset, pgAdvanced };
} // namespace

// Returns a reference to a replaceable function, so that a caller can put another rights check in
// place of CheckAdmin. An empty function put here counts as having no rights, because ShowKindPage
// tests the function before it calls it.
std::function<bool()> &Tf_TolvaDetectInterface::AdminCheck()
{
    static std::function<bool()> check = [] { return CheckAdmin(); };
    return check;
}

// The folder is shared by all dialogs in the process and starts empty. As long as it is empty,
// ScriptForStack gives bare file names without a path.
QString &Tf_TolvaDetectInterface::ScriptFolder()
{
    static QString folder;
    return folder;
}

// Maps a bus protocol to its converter script. With the folder "/opt/scripts", stack 2 gives
// "/opt/scripts/wt58631_modbus.cdef". Any stack other than 1 and 2 gives an empty string, which
// RunAssignment turns into an error message instead of a run.
QString Tf_TolvaDetectInterface::ScriptForStack(int32_t stackID)
{
    QString name;
    if (stackID == 1)
        name = QStringLiteral("wt58631_ruvoBUSV3.cdef");
    else if (stackID == 2)
        name = QStringLiteral("wt58631_modbus.cdef");
    else
        return QString();
    return ScriptFolder().isEmpty() ? name : QDir(ScriptFolder()).filePath(name);
}

// Starts empty, which makes ListSimulatorSessions fall back to FindVirtualFanPorts. A function
// assigned here replaces that search.
std::function<QList<int>()> &Tf_TolvaDetectInterface::VFanPortFinder()
{
    static std::function<QList<int>()> finder;
    return finder;
}

// An editInterfaceID of 0 or more opens the dialog for that interface, and a negative one adds a
// new interface. The presenter is used through a plain pointer and is still called when the dialog
// is destroyed, so it has to outlive the dialog.
Tf_TolvaDetectInterface::Tf_TolvaDetectInterface(QWidget *owner, TUpDetectWizardInterfacePresenter *presenter, int32_t computerID,
                                                 int32_t editInterfaceID)
    : QDialog(owner)
    , FPresenter(presenter)
    , FComputerID(computerID)
{
    setObjectName(QStringLiteral("f_TolvaDetectInterface"));
    setWindowTitle(tr("Add and configure an interface converter"));
    auto *v = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    v->addWidget(pages, 1);
    // The pages in the order of the page enumeration.
    BuildTypesPage();
    BuildAddressPage();
    BuildSessionsPage();
    BuildEthernetKindPage();
    BuildMacPage();
    BuildIPPage();
    BuildProtocolPage();
    BuildConnectPage();
    BuildStatusPage();
    BuildUsedPage();
    BuildResetPage();
    BuildAdvancedPage();
    BuildButtons(v);

    // The edit data must be loaded before OfferStacks, which uses FEdit.StackID to keep the edited
    // protocol in the lists.
    if (editInterfaceID >= 0) {
        FEdit = FPresenter->InitConverterEdit(editInterfaceID);
        FEdit.InterfaceID = editInterfaceID;
    }
    OfferStacks(editInterfaceID >= 0);
    ConnectPresenter();

    if (IsEdit()) {
        // The slider limits the stored value to its range, so a time-out of 50 would show, and
        // later be handed on, as 100.
        tb_timeout->setValue(FEdit.Timeout);
        // Both lists are set because the kind of interface decides later which one is read. A
        // protocol that is not in a list leaves the preselection made by OfferStacks.
        for (QComboBox *c : {cb_stack, cb_ethstack})
            if (c->findData(FEdit.StackID) >= 0)
                c->setCurrentIndex(c->findData(FEdit.StackID));
        // Must come after ConnectPresenter: for a serial or USB interface this starts a search,
        // whose results arrive through the detect view. The return after it also means that
        // simulator sessions are listed only when adding.
        InitEditMode();
        return;
    }
    ListSimulatorSessions();
}

// The kinds of interface.
void Tf_TolvaDetectInterface::BuildTypesPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(tr("Which kind of interface converter do you want to add?"), page));
    lb_types = new QListWidget(page);
    lb_types->setObjectName(QStringLiteral("lb_types"));
    // SelectedKind casts the row number straight to Kind and InitEditMode selects rows by Kind, so
    // these entries must keep the order of that enumeration. ListSimulatorSessions appends the
    // virtual fan as a fifth row.
    lb_types->addItems({QStringLiteral("RS232"), QStringLiteral("USB"), QStringLiteral("Bluetooth"), QStringLiteral("Ethernet")});
    column->addWidget(lb_types);
    pages->addWidget(page);
}

// Address, bus protocol and time-out (serial, USB, Bluetooth, Ethernet).
void Tf_TolvaDetectInterface::BuildAddressPage()
{
    auto *page = new QWidget(pages);
    auto *form = new QFormLayout(page);
    tf_address = new QLineEdit(page);
    tf_address->setObjectName(QStringLiteral("tf_address"));
    cb_stack = new QComboBox(page);
    cb_stack->setObjectName(QStringLiteral("cb_stack"));
    tb_timeout = new QSlider(Qt::Horizontal, page);
    tb_timeout->setRange(100, 5000);
    tb_timeout->setSingleStep(10);
    tb_timeout->setPageStep(100);
    tb_timeout->setValue(300);
    l_timeout = new QLabel(QString::number(tb_timeout->value()), page);
    connect(tb_timeout, &QSlider::valueChanged, l_timeout, [this](int ms) { l_timeout->setText(QString::number(ms)); });
    lb_ports = new QListWidget(page);
    lb_ports->setObjectName(QStringLiteral("lb_ports"));
    // Choosing a found device copies its address into the editable field, which is what gets
    // saved. A null item, as when the current row goes away, leaves the field as it is. For
    // Bluetooth the fixed prefix is cut off, so "ruvomarvo Hall 2" shows as "Hall 2", and
    // GetNewInterfaceProperties puts the prefix back.
    connect(lb_ports, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item) {
            tf_address->setText(item->data(Qt::UserRole).toString());
            const QString name = item->data(Qt::UserRole + 1).toString();
            if (FKind == kBluetooth)
                tf_btname->setText(name.startsWith(kBluetoothPrefix) ? name.mid(kBluetoothPrefix.size()) : name);
        }
    });
    b_search = new QPushButton(tr("&Search"), page);
    connect(b_search, &QPushButton::clicked, this, [this] { StartSearch(); });
    tf_btname = new QLineEdit(page);
    tf_btname->setObjectName(QStringLiteral("tf_btname"));
    tf_btname->setMaxLength(23);
    // The validator limits what is typed. Text placed with setText is not checked by it, though
    // the maximum length still cuts such text to 23 characters.
    tf_btname->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9 ;-]{0,23}")), tf_btname));
    form->addRow(tr("Found"), lb_ports);
    form->addRow(QString(), b_search);
    form->addRow(tr("Address"), tf_address);
    form->addRow(tr("Name"), tf_btname);
    form->addRow(tr("Bus protocol"), cb_stack);
    auto *t = new QHBoxLayout;
    t->addWidget(tb_timeout, 1);
    t->addWidget(l_timeout);
    form->addRow(tr("Time-out (ms)"), t);
    b_advanced = new QPushButton(tr("&Advanced settings"), page);
    connect(b_advanced, &QPushButton::clicked, this, [this] { ShowAdvancedSettings(); });
    form->addRow(QString(), b_advanced);
    pages->addWidget(page);
}

// The sessions of the virtual fan simulator.
void Tf_TolvaDetectInterface::BuildSessionsPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(tr("Choose the session of the virtual fan simulator:"), page));
    // Filled by ListSimulatorSessions. A row number here is also the index into FVFanPorts, so the
    // two must stay in the same order.
    lb_sessions = new QListWidget(page);
    lb_sessions->setObjectName(QStringLiteral("lb_sessions"));
    column->addWidget(lb_sessions);
    pages->addWidget(page);
}

// Ethernet: new or used converter.
void Tf_TolvaDetectInterface::BuildEthernetKindPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    rb_new = new QRadioButton(tr("New converter (just unpacked it)"), page);
    rb_used = new QRadioButton(tr("Used converter (configured before)"), page);
    rb_new->setChecked(true);
    column->addWidget(rb_new);
    column->addWidget(rb_used);
    column->addStretch();
    pages->addWidget(page);
}

// Ethernet step 1: the MAC address from the converter's sticker (after EN=).
void Tf_TolvaDetectInterface::BuildMacPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(tr("Enter the MAC address printed on the converter's sticker after \"EN=\":"), page));
    auto *macRow = new QHBoxLayout;
    // The first three fields come filled in, which is why the wizard puts the focus on the fourth,
    // tf_mac[3], when it opens this page.
    const char *macDefaults[6] = {"00", "C0", "3D", "", "", ""};
    for (int i = 0; i < 6; ++i) {
        tf_mac[i] = new QLineEdit(QLatin1String(macDefaults[i]), page);
        tf_mac[i]->setObjectName(QStringLiteral("tf_mac%1").arg(i + 1));
        tf_mac[i]->setMaxLength(2);
        tf_mac[i]->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), tf_mac[i]));
        tf_mac[i]->setStyleSheet(QStringLiteral("QLineEdit:focus { background: yellow; }"));
        // Sends key presses through eventFilter, which moves between the fields on Enter, Space
        // and Backspace.
        tf_mac[i]->installEventFilter(this);
        // textEdited comes from typing and not from setText, so the change to upper case below
        // does not call this handler again.
        connect(tf_mac[i], &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (text != text.toUpper())
                tf_mac[i]->setText(text.toUpper());
            // Must run before the focus moves on: after the sixth field the focus goes to the left
            // button only if this call has just enabled it. Typing "a1" in the fourth field, for
            // example, turns it into "A1" and moves to the fifth.
            UpdateMacContinue();
            if (text.size() == 2) {
                if (i < 5)
                    tf_mac[i + 1]->setFocus();
                else if (b_left->isEnabled())
                    b_left->setFocus();
            }
        });
        macRow->addWidget(tf_mac[i]);
        if (i < 5)
            macRow->addWidget(new QLabel(QStringLiteral("-"), page));
    }
    column->addLayout(macRow);
    column->addStretch();
    pages->addWidget(page);
}

// Ethernet step 2: the converter's new address.
void Tf_TolvaDetectInterface::BuildIPPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(tr("Enter an unused IP address in the network of one of this computer's adapters, or let one be suggested:"), page));
    tf_ip = new QLineEdit(page);
    tf_ip->setObjectName(QStringLiteral("tf_ip"));
    // An edited address has to be checked again before the wizard goes on. SuggestAddress fills
    // the field with setText, which does not raise this signal, so its result can enable the
    // button.
    connect(tf_ip, &QLineEdit::textEdited, this, [this] { b_left->setEnabled(false); });
    connect(tf_ip, &QLineEdit::returnPressed, this, [this] { CheckAvailability(); });
    b_suggest = new QPushButton(tr("&Suggest address"), page);
    b_check = new QPushButton(tr("Check availability"), page);
    pb_search = new QProgressBar(page);
    pb_search->setRange(0, 100);
    pb_search->setValue(0);
    l_ipinfo = new QLabel(page);
    l_ipinfo->setWordWrap(true);
    connect(b_suggest, &QPushButton::clicked, this, [this] { SuggestAddress(); });
    connect(b_check, &QPushButton::clicked, this, [this] { CheckAvailability(); });
    column->addWidget(tf_ip);
    auto *ipButtons = new QHBoxLayout;
    ipButtons->addWidget(b_suggest);
    ipButtons->addWidget(b_check);
    column->addLayout(ipButtons);
    column->addWidget(pb_search);
    column->addWidget(l_ipinfo);
    column->addStretch();
    pages->addWidget(page);
}

// Ethernet step 3: the bus protocol of the converter's serial side.
void Tf_TolvaDetectInterface::BuildProtocolPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(tr("Bus protocol of the fans on this converter:"), page));
    // Filled by OfferStacks with the same entries as cb_stack but with its own selection. For
    // Ethernet this list is the one that counts.
    cb_ethstack = new QComboBox(page);
    cb_ethstack->setObjectName(QStringLiteral("cb_ethstack"));
    column->addWidget(cb_ethstack);
    b_ethadvanced = new QPushButton(tr("&Advanced settings"), page);
    connect(b_ethadvanced, &QPushButton::clicked, this, [this] { ShowAdvancedSettings(); });
    column->addWidget(b_ethadvanced);
    column->addStretch();
    pages->addWidget(page);
}

// Ethernet step 4: connect.
void Tf_TolvaDetectInterface::BuildConnectPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(tr("Connect the converter to the network and switch it on, then continue."), page));
    column->addStretch();
    pages->addWidget(page);
}

// Ethernet step 5: status.
void Tf_TolvaDetectInterface::BuildStatusPage()
{
    auto *page = new QWidget(pages);
    auto *form = new QFormLayout(page);
    l_statusip = new QLabel(page);
    l_statusprotocol = new QLabel(page);
    form->addRow(tr("IP-address"), l_statusip);
    form->addRow(tr("Protocol settings"), l_statusprotocol);
    pages->addWidget(page);
}

// Used converter: its known address, or none.
void Tf_TolvaDetectInterface::BuildUsedPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    rb_known = new QRadioButton(tr("The IP address is known"), page);
    rb_unknown = new QRadioButton(tr("The IP address is unknown"), page);
    // Set before the toggled handler is connected. The handler uses b_left, which BuildButtons
    // creates only after all pages are built.
    rb_known->setChecked(true);
    tf_knownip = new QLineEdit(page);
    tf_knownip->setObjectName(QStringLiteral("tf_knownip"));
    tf_knownip->setMaxLength(21);
    tf_knownip->setPlaceholderText(tr("aaa.bbb.ccc.ddd or aaa.bbb.ccc.ddd:port (port 8000 when left out)"));
    // Typing makes an earlier check void, so the left button stays off until CheckKnownAddress
    // accepts the new text.
    connect(tf_knownip, &QLineEdit::textEdited, this, [this] { b_left->setEnabled(false); });
    b_checkknown = new QPushButton(tr("Check validity"), page);
    l_knowninfo = new QLabel(page);
    l_knowninfo->setWordWrap(true);
    connect(b_checkknown, &QPushButton::clicked, this, [this] { CheckKnownAddress(); });
    // An unknown address has nothing to check, so the wizard may go on at once. Switching back to
    // the known address turns the left button off until the check has been run again.
    connect(rb_known, &QRadioButton::toggled, this, [this](bool known) {
        tf_knownip->setEnabled(known);
        b_checkknown->setEnabled(known);
        b_left->setEnabled(!known);
    });
    column->addWidget(rb_known);
    column->addWidget(tf_knownip);
    column->addWidget(b_checkknown);
    column->addWidget(l_knowninfo);
    column->addWidget(rb_unknown);
    column->addStretch();
    pages->addWidget(page);
}

// Unknown address: back to the factory settings.
void Tf_TolvaDetectInterface::BuildResetPage()
{
    auto *page = new QWidget(pages);
    auto *column = new QVBoxLayout(page);
    auto *reset = new QLabel(tr("Reset the converter to its factory settings:\n"
                                "1. Switch the converter off.\n2. Open its housing.\n3. Set the two reset jumpers.\n"
                                "4. Switch it on.\n5. Leave it powered for at least 30 seconds.\n6. Switch it off.\n"
                                "7. Remove the two jumpers.\n8. Close the housing.\n9. Switch it on again.\n"
                                "10. Continue: the converter is set up as a new one."),
                             page);
    reset->setWordWrap(true);
    column->addWidget(reset);
    column->addStretch();
    pages->addWidget(page);
}

// Advanced communication settings.
void Tf_TolvaDetectInterface::BuildAdvancedPage()
{
    auto *page = new QWidget(pages);
    auto *form = new QFormLayout(page);
    cb_baudrate = new QComboBox(page);
    cb_baudrate->setObjectName(QStringLiteral("cb_baudrate"));
    cb_stopbits = new QComboBox(page);
    cb_stopbits->setObjectName(QStringLiteral("cb_stopbits"));
    cb_parity = new QComboBox(page);
    cb_parity->setObjectName(QStringLiteral("cb_parity"));
    // ShowAdvancedSettings shows this text only when the chosen protocol leaves something to
    // change.
    l_caution = new QLabel(tr("Caution: if you want to change anything here, your MODBUS fans need to have the same settings applied first, "
                              "otherwise communication will fail!"),
                           page);
    l_caution->setWordWrap(true);
    l_caution->setStyleSheet(QStringLiteral("color: red;"));
    form->addRow(tr("Baud rate"), cb_baudrate);
    form->addRow(tr("Stop bits"), cb_stopbits);
    form->addRow(tr("Parity"), cb_parity);
    form->addRow(l_caution);
    pages->addWidget(page);
}

// The buttons below the pages; "&Continue" is off until a kind is chosen.
void Tf_TolvaDetectInterface::BuildButtons(QVBoxLayout *v)
{
    auto *buttons = new QHBoxLayout;
    b_left = new QPushButton(tr("&Continue"), this);
    b_right = new QPushButton(tr("&Cancel"), this);
    auto *help = new QPushButton(tr("&Help"), this);
    buttons->addStretch();
    for (QPushButton *b : {b_left, b_right, help}) {
        // A push button in a dialog is an auto-default button unless told otherwise, and Enter in
        // a text field could then press it. That must not leave a page or end the wizard by
        // accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(b_left, &QPushButton::clicked, this, [this] { LeftClick(); });
    connect(b_right, &QPushButton::clicked, this, [this] { RightClick(); });
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(451, TData::Data() ? TData::Data()->AppDir() : QString()); });
    HelpKey::SetTopic(this, 451);
    connect(lb_types, &QListWidget::itemDoubleClicked, this, [this] { LeftClick(); });
    // Runs for selections made in code as well, such as the row InitEditMode picks. The button is
    // switched off below, after the connections, as the starting state.
    connect(lb_types, &QListWidget::currentRowChanged, this, [this] { b_left->setEnabled(true); });
    b_left->setEnabled(false);
}

// Bus protocols offered: stacks with room left (and the edited one).
void Tf_TolvaDetectInterface::OfferStacks(bool edit)
{
    try {
        TUpDetectWizardStackData *stacks = FPresenter->Stacks();
        for (int i = 0; i < stacks->GetStackCount(); ++i) {
            const TUpDetectWizardStackEntry *s = stacks->GetStackEntry(i);
            // A protocol that already has 10 interfaces is left out, while one with 9 is still
            // offered. When editing, the interface's own protocol stays in the list even when it
            // is full, or it could not be preselected.
            if (FPresenter->GetCountForStack(s->StackID()) < 10 || (edit && s->StackID() == FEdit.StackID)) {
                cb_stack->addItem(s->Name(), s->StackID());
                cb_ethstack->addItem(s->Name(), s->StackID());
            }
        }
    } catch (const std::exception &e) {
        // The dialog stays open after a failure and offers the protocols that were added before
        // it.
        Log()->SendException(QStringLiteral("TolvaDetctWizardInterfaceConverter"), QStringLiteral("ShowStacks"), e);
    }
    // Preselects the last protocol for the address page, and -1 when the list is empty. The
    // Ethernet list starts with its first entry instead.
    cb_stack->setCurrentIndex(cb_stack->count() - 1);
    cb_ethstack->setCurrentIndex(cb_ethstack->count() > 0 ? 0 : -1);
}

// Gives the presenter the callbacks through which it reaches this dialog. They capture this, so
// they have to be taken back when the dialog goes away.
void Tf_TolvaDetectInterface::ConnectPresenter()
{
    FPresenter->FOnIPDetectProgress = [this](int percent) { pb_search->setValue(percent); };
    // The presenter's device searches report here; a late end of a search
    // must not reach a closed dialog.
    TolvaDetectWizardInterfacesDetect_intf detect;
    detect.ClearInterfaceList = [this] { ClearInterfaceList(); };
    detect.AddInterfaceToList = [this](int32_t type, const QString &address, const QString &name, bool paired) {
        AddInterfaceToList(type, address, name, paired);
    };
    detect.InterfaceSearchFinished = [this] { InterfaceSearchFinished(); };
    // A time-out does not end the search by itself here, so the presenter is told to stop before
    // the controls are released in the same way as after a normal end.
    detect.InterfaceSearchTimedOut = [this] {
        FPresenter->StopAutodetect();
        InterfaceSearchFinished();
    };
    FPresenter->SetDetectView(detect);
    // destroyed is emitted from the QObject destructor, when the members of this class are already
    // gone. The presenter pointer is therefore copied into the lambda instead of being read
    // through this.
    connect(this, &QObject::destroyed, [presenter = FPresenter] {
        presenter->FOnIPDetectProgress = nullptr;
        presenter->StopAutodetect();
        presenter->SetDetectView({});
    });
}

// Sessions of the virtual fan simulator; without one the kind is not offered.
void Tf_TolvaDetectInterface::ListSimulatorSessions()
{
    // The first call tests whether a finder has been set, and the second fetches it again and runs
    // it.
    FVFanPorts = VFanPortFinder() ? VFanPortFinder()() : FindVirtualFanPorts();
    // Sorted before the list is filled, because GetNewInterfaceProperties uses the selected row as
    // an index into FVFanPorts.
    std::sort(FVFanPorts.begin(), FVFanPorts.end());
    for (int port : FVFanPorts)
        lb_sessions->addItem(QStringLiteral("Port: %1").arg(port));
    if (lb_sessions->count() > 0) {
        lb_sessions->setCurrentRow(0);
        lb_types->addItem(tr("Virtual MODBUS Fan"));
    }
}

// A list without a selection gives row -1, which is raised to 0, the first kind. LeftClick rejects
// that case before it gets here.
Tf_TolvaDetectInterface::Kind Tf_TolvaDetectInterface::SelectedKind() const { return Kind(std::max(0, lb_types->currentRow())); }

// Switches the two buttons between their roles. With final set, the right button saves and the
// left one goes back; otherwise the right one cancels and the left one continues. The left button
// is enabled in both cases, so a caller that needs it off must switch it off afterwards.
void Tf_TolvaDetectInterface::MakeFinal(bool final)
{
    FFinal = final;
    b_right->setText(final ? tr("&Finish") : tr("&Cancel"));
    b_left->setText(final ? tr("&Back") : tr("&Continue"));
    b_left->setEnabled(true);
}

// Opens the first page for a kind and sets FStep to match: 1 for serial, USB and the virtual fan,
// 7 for Bluetooth and 2 for Ethernet. When a precondition fails, FStep is left unchanged. It
// serves both the left button and InitEditMode.
void Tf_TolvaDetectInterface::ShowKindPage(Kind kind)
{
    // Set before anything else, because the search, the device list and RightClick all decide by
    // FKind.
    FKind = kind;
    if (kind == kVirtualFan) {
        pages->setCurrentIndex(pgSessions);
        FStep = 1;
        MakeFinal(true);
        // With one session there is nothing to choose.
        if (FVFanPorts.size() < 2)
            RightClick();
        return;
    }
    if (kind == kEthernet) {
        // The converter's address is given through a static ARP entry.
        if (!(AdminCheck() && AdminCheck()())) {
            MessageBoxes::Error(tr("This functionality requires administrator rights which\r\nyou currently do not have. In order to use this function,\r\n"
                                   "close Ventiq and start it by clicking on its icon with\r\nthe right mouse button. Select \"run as\" there and log in\r\n"
                                   "with a user which has administrator permissions."));
            reject();
            return;
        }
        pages->setCurrentIndex(pgEthernet);
        FStep = 2;
        b_left->setText(tr("&Continue"));
        b_left->setEnabled(true);
        return;
    }
    if (kind == kUSB) {
        // The transport library loads the FTDI library; without it there is no USB converter.
        const QByteArray name = qgetenv("VENTIQ_FTDI_LIBRARY");
        // The library is loaded only to see whether that works, and is closed again at once.
        // RTLD_NOW resolves its symbols immediately, so a library with missing dependencies
        // already fails here. VENTIQ_FTDI_LIBRARY names another library, and an empty value counts
        // as not set.
        void *module = dlopen(name.isEmpty() ? "libftdi1.so.2" : name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (module)
            dlclose(module);
        if (!module) {
            MessageBoxes::Error(tr("No driver for the USB/RS485 converter has been installed.\r\nInstall the appropriate drivers from the Ventiq CD first."));
            // The kinds page is still showing and FStep has not changed, so the operator can
            // choose another kind.
            return;
        }
    }
    lb_ports->clear();
    tf_btname->setVisible(kind == kBluetooth);
    pages->setCurrentIndex(pgAddress);
    FStep = kind == kBluetooth ? 7 : 1;
    // Must come before StartSearch, which notes the enabled buttons and switches them off. Called
    // afterwards, it would enable the left button in the middle of a search.
    MakeFinal(true);
    if (kind == kSerial || kind == kUSB)
        StartSearch();
    else if (kind == kBluetooth)
        b_right->setEnabled(IsEdit()); // the search starts with "&Search"
}

// Starts a device search in the presenter for the current kind. Results come in through
// AddInterfaceToList, and InterfaceSearchFinished ends the search, also after an error.
void Tf_TolvaDetectInterface::StartSearch()
{
    // The controls of the page are held while the search runs; its end
    // gives back the ones that were enabled.
    if (FHeld.isEmpty()) {
        for (QWidget *c : std::initializer_list<QWidget *>{lb_types, lb_ports, tf_btname, cb_stack, b_advanced, b_search, b_left, b_right})
            if (c->isEnabled()) {
                FHeld << c;
                c->setEnabled(false);
            }
    }
    try {
        // The device type passed on is 3 for USB, 5 for Bluetooth and 1 for the remaining kind
        // that searches, serial.
        FPresenter->StartAutodetect(FKind == kUSB ? 3 : (FKind == kBluetooth ? 5 : 1), FComputerID);
    } catch (const std::exception &e) {
        Log()->SendException(QStringLiteral("TolvaDetctWizardInterfaceConverter"), QStringLiteral("StartAutodetect"), e);
        FPresenter->StopAutodetect();
        MessageBoxes::Error(QString::fromUtf8(e.what()));
        // No end report can be expected from a search that failed to start, so the held controls
        // are released here. Otherwise the page would stay locked.
        InterfaceSearchFinished();
    }
}

// Opens the wizard at the page of the existing interface by selecting its kind and calling
// ShowKindPage, as an operator would. An interface type without a row in the list leaves the
// wizard on its first page.
void Tf_TolvaDetectInterface::InitEditMode()
{
    switch (FEdit.InterfaceType) {
    case TRS232: lb_types->setCurrentRow(kSerial); break;
    case TUSB: lb_types->setCurrentRow(kUSB); break;
    case TBluetooth: lb_types->setCurrentRow(kBluetooth); break;
    case TTCP: lb_types->setCurrentRow(kEthernet); break;
    default: return;
    }
    ShowKindPage(SelectedKind());
    // ShowKindPage sets step 2 only after the administrator check has passed, so this branch is
    // skipped when the rights are missing.
    if (FKind == kEthernet && FStep == 2) {
        // A converter that exists: its address is known.
        rb_used->setChecked(true);
        rb_known->setChecked(true);
        // The port shows only when it is not the converters' own, so that a
        // converter on another port keeps it.
        const TAddressPort known = ParseAddressPort(FEdit.InterfaceAdr, false);
        tf_knownip->setText(known.port == int(kConverterDataPort) ? known.host : FEdit.InterfaceAdr);
        pages->setCurrentIndex(pgUsed);
        FStep = 9;
        // The stored address may be used without a new check. Typing in the field turns the button
        // off again.
        b_left->setEnabled(true);
    } else if (FKind != kEthernet) {
        tf_address->setText(FEdit.InterfaceAdr);
        if (FKind == kBluetooth) {
            // The edited adapter is listed as paired until a search lists again.
            AddInterfaceToList(5, FEdit.InterfaceAdr, FEdit.BluetoothMAC, true);
            // FEdit.BluetoothMAC is used here as the device name including its prefix, the same
            // form that GetNewInterfaceProperties builds for saving.
            tf_btname->setText(FEdit.BluetoothMAC.startsWith(kBluetoothPrefix) ? FEdit.BluetoothMAC.mid(kBluetoothPrefix.size()) : FEdit.BluetoothMAC);
        }
    }
    const bool adding = FPresenter->IsAddingAllowed();
    cb_stack->setEnabled(adding);
    cb_ethstack->setEnabled(adding);
}

// Fills the lists for the protocol chosen on the current page and opens the advanced page as step
// 8. When no protocol matches the selection, the wizard stays where it is.
void Tf_TolvaDetectInterface::ShowAdvancedSettings()
{
    const int32_t stackID = (FKind == kEthernet ? cb_ethstack : cb_stack)->currentData().toInt();
    const TUpDetectWizardStackEntry *stack = nullptr;
    TUpDetectWizardStackData *stacks = FPresenter->Stacks();
    for (int i = 0; i < stacks->GetStackCount(); ++i)
        if (stacks->GetStackEntry(i)->StackID() == stackID)
            stack = stacks->GetStackEntry(i);
    if (!stack)
        return;
    // A stack keeps its lists when the operator comes back to it.
    if (cb_baudrate->property("stack").toInt() != stackID) {
        cb_baudrate->setProperty("stack", stackID);
        cb_baudrate->clear();
        cb_stopbits->clear();
        cb_parity->clear();
        // Appends one entry, marks it as the default if it is one, and selects it on request.
        // Selecting by count - 1 relies on the entry having just been added at the end.
        auto add = [](QComboBox *c, const QString &text, const QVariant &data, bool isDefault, bool select) {
            c->addItem(isDefault ? tr("%1 (Default)").arg(text) : text, data);
            if (select)
                c->setCurrentIndex(c->count() - 1);
        };
        for (int b = 0; b < stack->GetBaudRateCount(); ++b) {
            const TUpDetectWizardStackEntryValue *v = stack->GetBaudrate(b);
            // The stored ID decides only when the edited interface uses this same protocol and has
            // an ID of 0 or more. In all other cases the protocol's default is selected.
            const bool select = IsEdit() && FEdit.StackID == stackID && FEdit.BaudrateID >= 0 ? v->FBaudrateParityID == FEdit.BaudrateID : v->FIsDefault;
            // Each entry carries the ID and the value as a pair, because both are saved.
            // GetNewInterfaceProperties accepts the data only if it has exactly these two
            // elements.
            add(cb_baudrate, QString::number(v->FValue), QVariantList{v->FBaudrateParityID, v->FValue}, v->FIsDefault, select);
        }
        add(cb_stopbits, QStringLiteral("1"), 1, true, !IsEdit() || FEdit.StopBits != 2);
        if (stack->Stopbits2Supported())
            add(cb_stopbits, QStringLiteral("2"), 2, false, IsEdit() && FEdit.StopBits == 2);
        const QStringList names{tr("None"), tr("Odd"), tr("Even")};
        for (int i = 0; i < stack->GetParityCount(); ++i) {
            const TUpDetectWizardStackEntryValue *v = stack->GetParity(i);
            const bool select = IsEdit() && FEdit.StackID == stackID && FEdit.ParityID >= 0 ? v->FBaudrateParityID == FEdit.ParityID : v->FIsDefault;
            // The value serves as an index into the names: 0 is None, 1 is Odd and 2 is Even. A
            // value outside that range, such as 3, is shown as its number.
            add(cb_parity, names.value(v->FValue, QString::number(v->FValue)), QVariantList{v->FBaudrateParityID, v->FValue}, v->FIsDefault, select);
        }
        // A list with entries must not end up without a selection, because its current data would
        // be empty and the settings would be saved as not chosen.
        for (QComboBox *c : {cb_baudrate, cb_stopbits, cb_parity})
            if (c->count() > 0 && c->currentIndex() < 0)
                c->setCurrentIndex(0);
    }
    // With at most one baud rate and one parity the lists are shown for information only. A choice
    // of stop bits alone does not unlock them.
    const bool changeable = stack->GetBaudRateCount() > 1 || stack->GetParityCount() > 1;
    for (QComboBox *c : {cb_baudrate, cb_stopbits, cb_parity})
        c->setEnabled(changeable);
    l_caution->setVisible(changeable);
    // The page can be opened from the address page and from the Ethernet protocol page, so step
    // and page are remembered for LeftClick to return to.
    FStepBeforeAdvanced = FStep;
    FPageBeforeAdvanced = pages->currentIndex();
    pages->setCurrentIndex(pgAdvanced);
    FStep = 8;
    b_left->setText(tr("&Back"));
    b_left->setEnabled(true);
}

void Tf_TolvaDetectInterface::ClearInterfaceList() { lb_ports->clear(); }

// Adds one search result to the list. The address goes into Qt::UserRole and, for Bluetooth, the
// name into the role after it, where the selection handler of lb_ports reads them.
void Tf_TolvaDetectInterface::AddInterfaceToList(int32_t interfaceType, const QString &address, const QString &name, bool isPaired)
{
    Q_UNUSED(interfaceType);
    // For USB, an address such as "EP12" is listed and "AB12" is dropped. The other kinds are not
    // filtered.
    if (FKind == kUSB && !address.startsWith(QLatin1String("EP")))
        return; // only the converters of the maker
    if (FKind == kBluetooth) {
        const QString state = isPaired ? tr("paired") : tr("not paired");
        // Creating the item with lb_ports as its parent also adds it to the list. A device named X
        // at address A that is paired shows as "X (A) (paired)", and without a name as "A
        // (paired)".
        auto *item = new QListWidgetItem(name.isEmpty() ? QStringLiteral("%1 (%2)").arg(address, state)
                                                        : QStringLiteral("%1 (%2) (%3)").arg(name, address, state),
                                         lb_ports);
        item->setData(Qt::UserRole, address);
        item->setData(Qt::UserRole + 1, name);
        // Selects the edited adapter when the search finds it. This must follow the setData calls,
        // because the selection handler reads the address and name from the item immediately.
        if (IsEdit() && address == FEdit.InterfaceAdr)
            lb_ports->setCurrentItem(item);
        return;
    }
    auto *item = new QListWidgetItem(address, lb_ports);
    item->setData(Qt::UserRole, address);
    if (IsEdit() && address == FEdit.InterfaceAdr)
        lb_ports->setCurrentItem(item);
}

// Releases the controls held by StartSearch and settles which buttons are usable. It is the common
// end for a finished search, one that timed out and one that failed to start.
void Tf_TolvaDetectInterface::InterfaceSearchFinished()
{
    for (QWidget *c : std::as_const(FHeld))
        if (c)
            c->setEnabled(true);
    FHeld.clear();
    b_search->setEnabled(true);
    if (FKind == kBluetooth) {
        // An adapter has to be found first.
        if (lb_ports->count() > 0 && lb_ports->currentRow() < 0)
            lb_ports->setCurrentRow(0);
        b_right->setEnabled(lb_ports->count() > 0);
        return;
    }
    if (lb_ports->count() > 0 && lb_ports->currentRow() < 0)
        lb_ports->setCurrentRow(0);
    // Unlike Bluetooth, serial and USB addresses can be typed in, so an empty result list does not
    // prevent finishing. RightClick still refuses an empty address.
    b_right->setEnabled(true);
}

void Tf_TolvaDetectInterface::SetStatus(QLabel *line, const QString &state) { line->setText(state); }

// Tests whether an address responds and returns 0 if it does. viaTcp tells the caller whether the
// answer rests on a TCP attempt instead of an echo request. The result is neutral:
// CheckAvailability wants no answer, while CheckKnownAddress wants one.
int Tf_TolvaDetectInterface::Ping(const QString &address, quint16 tcpPort, QLabel *info, bool *viaTcp)
{
    // A hook set in the presenter replaces the real ping, which otherwise runs with the argument
    // 4000.
    const TWizardPingFn ping = FPresenter->FPingHook ? FPresenter->FPingHook : DefaultWizardPing(4000);
    // The buttons stay off while the request runs (the wait processes events).
    const bool left = b_left->isEnabled(), right = b_right->isEnabled();
    b_left->setEnabled(false);
    b_right->setEnabled(false);
    // The echo request first; the TCP attempt only when it cannot be sent.
    const TWizardPingFn announced = [&](const QString &a) {
        const int status = ping(a);
        if (status == PingStatus::NoSocket) {
            info->setText(tr("No echo request can be sent: trying the TCP port %1 instead...").arg(tcpPort));
            QCoreApplication::processEvents();
        }
        return status;
    };
    const int status = ProbeAddress(announced, address, tcpPort, viaTcp);
    // Puts back the states from before the request. The callers then set the left button according
    // to the result, so this must happen before they do.
    b_left->setEnabled(left);
    b_right->setEnabled(right);
    return status;
}

// Allows the wizard to go on only when all six fields hold two characters; a single "A" in one of
// them is not enough. The validators have already limited the characters to hexadecimal digits.
void Tf_TolvaDetectInterface::UpdateMacContinue()
{
    bool complete = true;
    for (QLineEdit *f : tf_mac)
        complete = complete && f->text().size() == 2;
    b_left->setEnabled(complete);
}

// Checks that the new address for a converter is not taken. An answer is the bad case here: status
// 0 blocks the wizard, and any other status lets it go on.
void Tf_TolvaDetectInterface::CheckAvailability()
{
    const QString address = tf_ip->text().trimmed();
    if (!ParseIPv4Strict(address)) {
        MessageBoxes::Error(tr("Please enter a valid IP address."));
        b_left->setEnabled(false);
        return;
    }
    l_ipinfo->setText(tr("Checking availability..."));
    bool viaTcp = false;
    const int status = Ping(address, kConverterDataPort, l_ipinfo, &viaTcp);
    l_ipinfo->clear();
    if (status == 0) {
        MessageBoxes::Error(tr("IP address given is already in use.\r\nSelect a different IP address!"));
        b_left->setEnabled(false);
        return;
    }
    // Without an echo request a computer that drops TCP attempts looks free.
    if (viaTcp)
        l_ipinfo->setText(NoEchoRequestText() + QLatin1Char(' ')
                          + tr("Nothing answered on the TCP port %1 of %2, so the address looks free; a device that ignores that port "
                               "cannot be told apart.").arg(kConverterDataPort).arg(address));
    b_left->setEnabled(true);
    b_left->setFocus();
}

QString Tf_TolvaDetectInterface::KnownConverterAddress() const
{
    const TAddressPort parsed = ParseAddressPort(tf_knownip->text().trimmed(), false);
    return QStringLiteral("%1:%2").arg(parsed.host).arg(parsed.port ? parsed.port : int(kConverterDataPort));
}

// Checks that a used converter can be reached at the typed address, and enables the left button
// only then. Malformed text is reported before anything is sent.
void Tf_TolvaDetectInterface::CheckKnownAddress()
{
    const QString text = tf_knownip->text().trimmed();
    const TAddressPort parsed = ParseAddressPort(text, false);
    if (parsed.fault != TAddressPort::Fault::None) {
        MessageBoxes::Error(AddressPortFaultText(parsed, text));
        b_left->setEnabled(false);
        tf_knownip->setFocus();
        return;
    }
    // Uses the same default as KnownConverterAddress, so that a TCP attempt goes to the port that
    // will be saved.
    const quint16 port = quint16(parsed.port ? parsed.port : int(kConverterDataPort));
    l_knowninfo->setText(tr("Checking IP address..."));
    bool viaTcp = false;
    const int status = Ping(parsed.host, port, l_knowninfo, &viaTcp);
    l_knowninfo->clear();
    if (status != 0) {
        // Only an echo request that went out and came back empty speaks
        // against the address itself.
        MessageBoxes::Error(viaTcp ? NoEchoRequestText() + QStringLiteral("\n")
                                         + tr("The converter did not answer on its TCP port %1 at %2 either (%3).\nCheck that it is "
                                              "switched on and connected, and the port after the colon.")
                                               .arg(port).arg(parsed.host, PingStatusText(status))
                                   : tr("Given IP address does not exist!"));
        b_left->setEnabled(false);
        tf_knownip->setFocus();
        return;
    }
    if (viaTcp)
        l_knowninfo->setText(NoEchoRequestText() + QLatin1Char(' ')
                             + tr("The converter answered on its TCP port %1.").arg(port));
    b_left->setEnabled(true);
}

void Tf_TolvaDetectInterface::SuggestAddress()
{
    l_ipinfo->setText(tr("Trying to find an unused address, please wait..."));
    pb_search->setValue(0);
    tf_ip->setText(QStringLiteral("0.0.0.0"));
    b_left->setEnabled(false);
    // Keeps a second search from being started while this one runs. The events are processed next
    // so that the notice is painted before the long call.
    b_suggest->setEnabled(false);
    QCoreApplication::processEvents();
    const TIPAddressList &list = FPresenter->GetFreeIPAddresses();
    b_suggest->setEnabled(true);
    l_ipinfo->clear();
    // Adapters whose candidates all answered have nothing to offer.
    std::vector<const TIPAddress *> offers;
    for (const auto &a : list)
        if (!a->FFreeIPStr.isEmpty())
            offers.push_back(a.get());
    if (offers.empty()) {
        MessageBoxes::Error(tr("No free IP address has been found.\r\nMake sure a device is connected to one\r\nof your ethernet ports."));
        return;
    }
    if (offers.size() == 1) {
        tf_ip->setText(offers.front()->FFreeIPStr);
        b_left->setEnabled(true);
        return;
    }
    Tf_IPAddressSelect select(this);
    for (const TIPAddress *a : offers)
        select.AddIP(a->FFreeIPStr, a->FName, a->GetAutoAssigned(), a->FIPAdrStr);
    if (select.exec() == QDialog::Accepted && !select.FSelectedIP.isEmpty()) {
        tf_ip->setText(select.FSelectedIP);
        b_left->setEnabled(true);
    }
}

// Carries out the Ethernet setup in two stages: giving a new converter its address, then running
// the configuration script for its serial side. It returns true only if both succeed. In the
// presenter's two calls, an empty string means success and any other text is the error to show.
bool Tf_TolvaDetectInterface::RunAssignment()
{
    b_left->setEnabled(false);
    pages->setCurrentIndex(pgStatus);
    QString address;
    // A converter with a known address already has one, so the first stage is skipped and its
    // status line hidden. Only the host part is used, since the port belongs to the saved data
    // connection.
    if (FEthernetMode == ecKnownIP) {
        l_statusip->setVisible(false);
        address = ParseAddressPort(tf_knownip->text().trimmed(), false).host;
    } else {
        l_statusip->setVisible(true);
        SetStatus(l_statusip, tr("running"));
        SetStatus(l_statusprotocol, tr("waiting"));
        QCoreApplication::processEvents();
        QString mac;
        // Joins the fields without separators: 00, C0, 3D, A1, B2 and C3 become "00C03DA1B2C3".
        for (QLineEdit *f : tf_mac)
            mac += f->text();
        address = tf_ip->text().trimmed();
        const QString result = FPresenter->AssignIPAddress(mac, address);
        if (!result.isEmpty()) {
            SetStatus(l_statusip, tr("failed"));
            SetStatus(l_statusprotocol, tr("failed"));
            MessageBoxes::Error(result);
            return false;
        }
        SetStatus(l_statusip, tr("done"));
    }
    // The converter's serial side: the stack's script with its values.
    SetStatus(l_statusprotocol, tr("running"));
    QCoreApplication::processEvents();
    const int32_t stack = cb_ethstack->currentData().toInt();
    const QString script = ScriptForStack(stack);
    const auto chosen = GetNewInterfaceProperties();
    // GetNewInterfaceProperties gives -1 when no advanced settings were chosen for this protocol.
    // The script still needs values, so stack 1 falls back to baud rate ID 5 and parity ID 4, and
    // stack 2 to ID 3 for both.
    const int32_t baudrateID = chosen->BaudrateID() >= 0 ? chosen->BaudrateID() : (stack == 1 ? 5 : (stack == 2 ? 3 : -1));
    const int32_t parityID = chosen->ParityID() >= 0 ? chosen->ParityID() : (stack == 1 ? 4 : (stack == 2 ? 3 : -1));
    // The run's progress in the step's status line.
    FPresenter->FOnTelnetStatus = [this](const QString &text, int maxCmd, int actCmd, bool finished, bool) {
        if (!finished)
            SetStatus(l_statusprotocol, maxCmd > 0 ? tr("running: %1 (%2 of %3)").arg(text).arg(actCmd + 1).arg(maxCmd)
                                                   : tr("running: %1").arg(text));
    };
    const QString result = script.isEmpty() ? tr("There is no converter script for the bus protocol %1.").arg(cb_ethstack->currentText())
                                            : FPresenter->ExecuteTelnetConfiguration(script, address, FShowDebugWindow, baudrateID, parityID,
                                                                                                     chosen->Stopbits());
    // Taken back right after the run, as the callback writes to a label of this dialog.
    FPresenter->FOnTelnetStatus = nullptr;
    if (!result.isEmpty()) {
        SetStatus(l_statusprotocol, tr("failed"));
        MessageBoxes::Error(result);
        return false;
    }
    SetStatus(l_statusprotocol, tr("done"));
    return true;
}

// Moves the Ethernet branch forward by one step. A new converter goes through steps 2, 3, 4, 5 and
// 6, and a used one with a known address through 2, 9, 5 and 6. With an unknown address, step 9
// leads to the reset instructions in step 10 and from there into step 3, as for a new converter.
void Tf_TolvaDetectInterface::EthernetStep()
{
    switch (FStep) {
    case 2:
        if (rb_new->isChecked()) {
            FEthernetMode = ecNewIP;
            pages->setCurrentIndex(pgMac);
            FStep = 3;
            UpdateMacContinue();
            tf_mac[3]->setFocus();
        } else {
            pages->setCurrentIndex(pgUsed);
            FStep = 9;
            // With a known address selected, the button waits for CheckKnownAddress.
            b_left->setEnabled(!rb_known->isChecked());
        }
        break;
    case 3:
        pages->setCurrentIndex(pgIP);
        // The address must first be checked or suggested, even if the field still holds one from
        // an earlier pass.
        b_left->setEnabled(false);
        FStep = 4;
        tf_ip->setFocus();
        break;
    case 4:
        pages->setCurrentIndex(pgProtocol);
        FStep = 5;
        cb_ethstack->setFocus();
        break;
    case 5:
        pages->setCurrentIndex(pgConnect);
        FStep = 6;
        break;
    case 6:
        if (RunAssignment()) {
            // MakeFinal is not used here, because it would enable the left button as a way back.
            // After a successful run the only way on is to finish.
            FFinal = true;
            b_right->setText(tr("&Finish"));
            b_left->setEnabled(false);
        } else {
            // A failed run returns to the protocol page, from where the operator can correct the
            // choice and try again through the connect page.
            pages->setCurrentIndex(pgProtocol);
            FStep = 5;
            b_left->setEnabled(true);
            b_right->setEnabled(true);
        }
        break;
    case 9:
        if (rb_known->isChecked()) {
            FEthernetMode = ecKnownIP;
            pages->setCurrentIndex(pgProtocol);
            FStep = 5;
        } else {
            FEthernetMode = ecNewIP;
            pages->setCurrentIndex(pgReset);
            FStep = 10;
        }
        break;
    case 10:
        // Keeps the selection in line with the path taken, since the converter is treated as new
        // from here on.
        rb_new->setChecked(true);
        pages->setCurrentIndex(pgMac);
        FStep = 3;
        b_left->setEnabled(true);
        UpdateMacContinue();
        tf_mac[3]->setFocus();
        break;
    default: break;
    }
}

// Moves between the six MAC fields by keyboard. Returning true uses up the key, so that Enter does
// not also reach the dialog and Space is not offered to the field.
bool Tf_TolvaDetectInterface::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // Gives the position of the watched object among the MAC fields, or 6 if it is not one of
        // them, in which case the event passes through untouched.
        const int i = int(std::find(std::begin(tf_mac), std::end(tf_mac), watched) - std::begin(tf_mac));
        if (i < 6) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && i < 5) {
                tf_mac[i + 1]->setFocus();
                return true;
            }
            // Only an empty field gives the focus back. In a filled one Backspace deletes as
            // usual, and the move itself deletes nothing in the previous field.
            if (key == Qt::Key_Backspace && tf_mac[i]->text().isEmpty() && i > 0) {
                tf_mac[i - 1]->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Decides by FStep what the left button does. Step 0 opens the chosen kind, step 8 leaves the
// advanced page, Ethernet steps go forward, and the rest return to the list of kinds.
void Tf_TolvaDetectInterface::LeftClick()
{
    if (FStep == 0) {
        if (lb_types->currentRow() < 0)
            return;
        ShowKindPage(SelectedKind());
        return;
    }
    // Tested before the Ethernet branch, because the advanced page is reached from Ethernet as
    // well and EthernetStep has no case for step 8.
    if (FStep == 8) {
        // Back to the page of the kind.
        pages->setCurrentIndex(FPageBeforeAdvanced);
        FStep = FStepBeforeAdvanced;
        // For Ethernet the page returned to is in the middle of the setup, so the left button
        // continues. For the other kinds it is the last page, where the right button saves.
        if (FKind == kEthernet) {
            b_left->setText(tr("&Continue"));
            b_left->setEnabled(true);
        } else {
            MakeFinal(true);
        }
        return;
    }
    if (FKind == kEthernet && FStep != 1 && FStep != 7) {
        EthernetStep();
        return;
    }
    // Back to the kinds.
    pages->setCurrentIndex(pgTypes);
    FStep = 0;
    MakeFinal(false);
}

// Collects the input of all pages into one new entry that the caller owns. RightClick passes it to
// the presenter for saving, and RunAssignment uses it only to read the serial settings.
std::unique_ptr<TUpDetectWizardInterfaceDataEntry> Tf_TolvaDetectInterface::GetNewInterfaceProperties() const
{
    TInterfaceType type = TRS232;
    QString btName;
    QString address = tf_address->text().trimmed();
    int32_t stack = cb_stack->currentData().toInt();
    switch (FKind) {
    case kSerial: type = TRS232; break;
    case kUSB: type = TUSB; break;
    case kBluetooth:
        type = TBluetooth;
        btName = kBluetoothPrefix + tf_btname->text().trimmed();
        break;
    case kEthernet:
        type = TTCP;
        address = FEthernetMode == ecKnownIP ? KnownConverterAddress()
                                             : QStringLiteral("%1:%2").arg(tf_ip->text().trimmed()).arg(kConverterDataPort);
        stack = cb_ethstack->currentData().toInt();
        break;
    case kVirtualFan: {
        type = TTCP;
        const int row = std::max(0, lb_sessions->currentRow());
        address = QStringLiteral("127.0.0.1:%1").arg(FVFanPorts.value(row));
        stack = 2;
        break;
    }
    }
    const QString stackName = FKind == kEthernet ? cb_ethstack->currentText() : cb_stack->currentText();
    // The advanced settings count only for the stack they were chosen for.
    const bool advanced = FKind != kVirtualFan && cb_baudrate->property("stack").toInt() == stack;
    const QVariantList baud = advanced ? cb_baudrate->currentData().toList() : QVariantList();
    const QVariantList parity = advanced ? cb_parity->currentData().toList() : QVariantList();
    // One stop bit applies unless the advanced page was filled for this protocol.
    const int32_t stopbits = advanced && cb_stopbits->currentIndex() >= 0 ? cb_stopbits->currentData().toInt() : 1;
    // An ID of -1 marks a new interface. The constructor takes the baud rate and parity IDs, and
    // the setters below take the values: an entry holding {3, 19200} gives ID 3 here and 19200 to
    // SetBaudrate. Without a choice the IDs are -1 and the values 0.
    auto entry = std::make_unique<TUpDetectWizardInterfaceDataEntry>(TInterfaceEntryType::TInterface, IsEdit() ? FEdit.InterfaceID : -1, FComputerID, type, address, btName, stack,
                                                               stackName, baud.size() == 2 ? baud[0].toInt() : -1,
                                                               parity.size() == 2 ? parity[0].toInt() : -1, stopbits, tb_timeout->value());
    entry->SetBaudrate(baud.size() == 2 ? baud[1].toInt() : 0);
    entry->SetParity(parity.size() == 2 ? parity[1].toInt() : 0);
    return entry;
}

// Cancels the wizard, or saves once FFinal is set. Saving ends in a callback, so until that
// arrives the dialog is locked against closing and against a second click.
void Tf_TolvaDetectInterface::RightClick()
{
    if (!FFinal) {
        reject();
        return;
    }
    // Ethernet and virtual fan interfaces are exempt, since their addresses come from other pages
    // and tf_address is not used for them.
    if (FKind != kEthernet && FKind != kVirtualFan && tf_address->text().trimmed().isEmpty()) {
        MessageBoxes::Error(tr("Please enter the address of the interface."));
        return;
    }
    FCloseAllowed = false;
    b_left->setEnabled(false);
    b_right->setEnabled(false);
    try {
        auto finished = [this] {
            // Must be set before accept, which goes through done and would otherwise be refused.
            FCloseAllowed = true;
            accept();
        };
        if (IsEdit())
            FPresenter->ChangeInterface(GetNewInterfaceProperties(), finished);
        else
            FPresenter->AddNewInterface(GetNewInterfaceProperties(), finished);
    } catch (const std::exception &e) {
        Log()->SendException(QStringLiteral("TolvaDetctWizardInterfaceConverter"), QStringLiteral("AddNewInterface"), e);
        MessageBoxes::Error(QString::fromUtf8(e.what()));
        // The callback is not expected after an exception, so closing is allowed again here. The
        // dialog stays open with its input for another attempt.
        FCloseAllowed = true;
        b_left->setEnabled(true);
        b_right->setEnabled(true);
    }
}

// accept and reject both end up here, so this one test also covers the Escape key. While the
// presenter is saving, the request is dropped, because its callback still needs the dialog.
void Tf_TolvaDetectInterface::done(int r)
{
    if (!FCloseAllowed)
        return;
    QDialog::done(r);
}

// Handles the window's own close button. The event has to be ignored explicitly, or the window
// could close while a save is still running.
void Tf_TolvaDetectInterface::closeEvent(QCloseEvent *e)
{
    if (!FCloseAllowed) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
