/*
 * Lets a user edit the computers of a fab and the interfaces attached to them. The main dialog
 * reads both lists into a TComputer model and shows them as a tree. Menu and tool bar actions ask
 * for input, check it, change the model and then bring the tree up to date. A second dialog
 * collects the data of a single interface, with an asynchronous device search for everything but
 * TCP, and hands it back through ReadData after it was accepted. Edits are kept in the model until
 * OK calls SaveChanges, while Cancel asks before it drops them.
 */
#include "ventiq/wizard/TolvaComputerUndSchnittstellen.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "marlun/types/MarlunRecords.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/wizard/TolvaPing.h"
#include "ventiq/wizard/UpDetectWizardInterfaceIP.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

static const QString kSource = QStringLiteral("TolvaComputerUndSchnittstellen");

namespace {
// Tree items carry only their kind and the model's ID, never a pointer into the model, so model
// entries have to be looked up again by ID.
constexpr int kKindRole = Qt::UserRole, kIDRole = Qt::UserRole + 1;
// nkRoot is 0, which is also what toInt gives for an item without a kind, so such an item counts
// as neither computer nor interface.
enum NodeKind { nkRoot, nkComputer, nkInterface };
// Upper limit for one bus system, counted over the interfaces of all computers and not per
// computer.
constexpr int kMaxInterfacesPerStack = 10;

void LogLine(int level, const QString &text) { Log()->Send(level, kSource, text); }
} // namespace

// ---------------------------------------------------------------------------

Tf_InterfaceNew::Tf_InterfaceNew(QWidget *owner, const QString &computerIP, const TInterface &intf, const QList<QPair<QString, int32_t>> &stacks,
                                 int32_t computerID, bool paired, bool changed)
    : QDialog(owner)
    , FComputerID(computerID)
{
    setObjectName(QStringLiteral("f_InterfaceNew"));
    setWindowTitle(tr("Add interface"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(tr("Add the following interface to computer %1:").arg(computerIP), this));
    auto *form = new QFormLayout;
    // The item data is the type code that ReadData returns and that StartDeviceDiscovery receives.
    // The rest of the dialog compares these codes and not the visible texts or the positions in
    // the list.
    cb_typ = new QComboBox(this);
    cb_typ->addItem(QStringLiteral("RS232"), 1);
    cb_typ->addItem(QStringLiteral("USB"), 3);
    cb_typ->addItem(tr("Ethernet/TCP"), 4);
    cb_typ->addItem(QStringLiteral("Bluetooth"), 5);
    form->addRow(tr("Type"), cb_typ);
    tf_adresse = new QLineEdit(intf.intfAdr, this);
    tf_adresse->setMaxLength(21);
    // Digits, dots and a colon only.
    tf_adresse->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.:]*")), tf_adresse));
    cb_ports = new QComboBox(this);
    b_search = new QPushButton(QStringLiteral("..."), this);
    b_search->setToolTip(tr("Search for ports or devices"));
    auto *addr = new QHBoxLayout;
    addr->addWidget(tf_adresse, 1);
    addr->addWidget(cb_ports, 1);
    addr->addWidget(b_search);
    form->addRow(tr("Address"), addr);
    cb_bussystem = new QComboBox(this);
    for (const auto &s : stacks)
        cb_bussystem->addItem(s.first, s.second);
    form->addRow(tr("Bus system"), cb_bussystem);
    v->addLayout(form);
    auto *buttons = new QHBoxLayout;
    b_ok = new QPushButton(tr("&OK"), this);
    b_cancel = new QPushButton(tr("&Cancel"), this);
    auto *help = new QPushButton(tr("&Help"), this);
    buttons->addStretch();
    for (QPushButton *b : {b_ok, b_cancel, help})
        buttons->addWidget(b);
    v->addLayout(buttons);
    // accept is virtual, so the click ends in this class's override and its address check, not
    // directly in QDialog.
    connect(b_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(311, TData::Data() ? TData::Data()->AppDir() : QString()); });
    HelpKey::SetTopic(this, 311);
    // Exceptions must not travel through Qt's event loop, so the slot catches them itself.
    // b_searchClick has already disabled the controls when StartDeviceDiscovery fails, and without
    // enabling them here the user could not go on.
    connect(b_search, &QPushButton::clicked, this, [this] {
        try {
            b_searchClick();
        } catch (const std::exception &e) {
            Log()->SendException(kSource, QStringLiteral("StartDeviceDiscovery"), e);
            MessageBoxes::Error(QString::fromUtf8(e.what()));
            ChangeControlStatus(true);
        }
    });
    // Ends a search after 20 seconds if no end was reported by then. The timeout and
    // FOnDiscoveryEnd both lead to OnPortDiscoveryFinished, which collects whatever was found so
    // far.
    TimerSearch = new QTimer(this);
    TimerSearch->setSingleShot(true);
    TimerSearch->setInterval(20000);
    connect(TimerSearch, &QTimer::timeout, this, [this] { OnPortDiscoveryFinished(); });

    // findData gives -1 for a type the list does not offer, such as 2, and max turns this into
    // index 0, the RS232 entry.
    cb_typ->setCurrentIndex(std::max(0, cb_typ->findData(intf.inttype)));
    // setCurrentIndex does not emit activated, so the matching controls have to be set up by hand.
    // This must come before AddPort below, because it empties the port list.
    cb_typSelect();
    // activated fires on a user's choice only, even if the same entry is picked again. Picking a
    // type therefore clears the list of found devices each time.
    connect(cb_typ, &QComboBox::activated, this, [this] { cb_typSelect(); });
    // Offers the present port of an existing interface without a search. With an empty address
    // nothing is added, and OK stays off until a search finds a device or the changed flag enables
    // it.
    if (intf.inttype != 4 && !intf.intfAdr.isEmpty())
        AddPort(VentiqProgram::TDevice(uint16_t(intf.inttype), intf.intfAdr, intf.intfName, 0, paired));
    cb_bussystem->setCurrentIndex(std::max(0, cb_bussystem->findData(intf.Stack)));
    // An existing interface can be confirmed even if it has no port in the list, for example to
    // change only its bus system.
    if (changed)
        b_ok->setEnabled(true);
}

Tf_InterfaceNew::~Tf_InterfaceNew()
{
    // A late end of the search never reaches a closed dialog.
    if (TData *d = TData::Data())
        d->FOnDiscoveryEnd = nullptr;
}

// Shows the address field for TCP and the port list with its search button for the other types.
// The combo box and FDevices are cleared together because each combo entry holds an index into
// FDevices. OK is free at once for TCP, where accept checks the address, while the other types
// first need a device.
void Tf_InterfaceNew::cb_typSelect()
{
    const bool tcp = cb_typ->currentData().toInt() == 4;
    tf_adresse->setVisible(tcp);
    cb_ports->setVisible(!tcp);
    b_search->setVisible(!tcp);
    cb_ports->clear();
    FDevices.clear();
    b_ok->setEnabled(tcp);
}

// Keeps a copy of the device in FDevices and adds a combo entry that refers to it by index. The
// first entry is selected again after each call, so after a search the first device found is the
// one preselected.
void Tf_InterfaceNew::AddPort(const VentiqProgram::TDevice &device)
{
    auto d = std::make_unique<VentiqProgram::TDevice>(device);
    QString text = d->FAddress;
    // Bluetooth entries show the device name and the pairing state, for example "Adapter
    // (paired)". A blank description is replaced by the address so that the entry stays
    // recognisable.
    if (d->FType == 5) {
        const QString name = d->FDescription.trimmed().isEmpty() ? d->FAddress : d->FDescription.trimmed();
        text = name + QStringLiteral(" (") + (d->FPaired ? tr("paired") : tr("not paired")) + QLatin1Char(')');
    }
    // The index is taken before push_back, so it is the position the device is about to get: 0 for
    // the first, 1 for the second.
    cb_ports->addItem(text, int(FDevices.size()));
    FDevices.push_back(std::move(d));
    cb_ports->setCurrentIndex(0);
    b_ok->setEnabled(true);
}

// Locks the dialog during a search and unlocks it afterwards. The address field is left out
// because it is hidden for the types that can be searched.
void Tf_InterfaceNew::ChangeControlStatus(bool enabled)
{
    // The casts give the elements one common type, without which the braced list of button and
    // combo box pointers could not be deduced.
    for (QWidget *w : {static_cast<QWidget *>(b_ok), static_cast<QWidget *>(b_cancel), static_cast<QWidget *>(b_search),
                       static_cast<QWidget *>(cb_typ), static_cast<QWidget *>(cb_ports), static_cast<QWidget *>(cb_bussystem)})
        w->setEnabled(enabled);
}

// Only starts the search and returns. The devices are fetched in OnPortDiscoveryFinished, which
// also undoes the wait cursor and the locked controls set here.
void Tf_InterfaceNew::b_searchClick()
{
    cb_ports->clear();
    FDevices.clear();
    const int type = cb_typ->currentData().toInt();
    if (type == 4)
        return;
    TimerSearch->start();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ChangeControlStatus(false);
    TData *d = TData::Data();
    // Set before the search starts, so that an end reported during the call itself is not missed.
    d->FOnDiscoveryEnd = [this] { OnPortDiscoveryFinished(); };
    OleCheck(d->Com()->StartDeviceDiscovery(type), "StartDeviceDiscovery");
}

// Runs at the reported end of the search or at the timeout, whichever comes first. Stopping the
// timer and clearing the callback right away keeps the other one from collecting the same devices
// a second time.
void Tf_InterfaceNew::OnPortDiscoveryFinished()
{
    TimerSearch->stop();
    if (TData *d = TData::Data())
        d->FOnDiscoveryEnd = nullptr;
    const int type = cb_typ->currentData().toInt();
    try {
        DeviceDiscoveryEntry e;
        OleCheck(TData::Data()->Com()->GetFoundDeviceFirst(e), "GetFoundDeviceFirst");
        // A devicetype of 0 marks the end of the list.
        while (e.devicetype != 0) {
            // The list can hold devices of other computers or types. With computer 7 and type 3
            // selected, an entry for computer 7 with type 5 is skipped.
            if (e.computerid == FComputerID && e.devicetype == type)
                AddPort(VentiqProgram::TDevice(uint16_t(e.devicetype), e.address.trimmed(), e.name.trimmed(), 0, e.Paired == 1));
            // Starts from an empty entry, so that a call which fills in nothing leaves devicetype
            // at its default and not at the value of the previous device.
            e = DeviceDiscoveryEntry();
            OleCheck(TData::Data()->Com()->GetFoundDeviceNext(e), "GetFoundDeviceNext");
        }
    } catch (const std::exception &ex) {
        // A failure while reading is only logged. Devices added before it stay in the list, and
        // the controls below are released in any case.
        Log()->SendException(kSource, QStringLiteral("OnPortDiscoveryFinished"), ex);
    }
    ChangeControlStatus(true);
    // Has to follow ChangeControlStatus, which enables OK as well. Without a device OK goes off
    // again.
    b_ok->setEnabled(cb_ports->count() > 0);
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

bool Tf_InterfaceNew::IsValidTcpAddress(const QString &address)
{
    return ParseAddressPort(address, true).fault == TAddressPort::Fault::None;
}

// Only a TCP address is checked, and the parse result is ignored for the other types. Returning
// without QDialog::accept keeps the dialog open with the input intact, so a caller that sees
// Accepted from exec can rely on a TCP address that parsed without a fault.
void Tf_InterfaceNew::accept()
{
    const QString address = tf_adresse->text().trimmed();
    const TAddressPort parsed = ParseAddressPort(address, true);
    if (cb_typ->currentData().toInt() == 4 && parsed.fault != TAddressPort::Fault::None) {
        MessageBoxes::Error(parsed.fault == TAddressPort::Fault::Format
                                ? tr("Interface address given has invalid format.\r\nValid format: aaa.bbb.ccc.ddd:port\r\nExample: 192.168.0.2:8000")
                                : AddressPortFaultText(parsed, address));
        tf_adresse->setFocus();
        return;
    }
    QDialog::accept();
}

// Reads the widgets, so it has to be called while the dialog object still exists, after exec has
// returned. Name and pairing state are filled in for Bluetooth only, and the address stays empty
// if no device is selected.
TNewInterfaceData Tf_InterfaceNew::ReadData() const
{
    TNewInterfaceData r;
    r.IntfType = cb_typ->currentData().toInt();
    r.StackID = cb_bussystem->currentData().toInt();
    if (r.IntfType == 4) {
        r.Address = tf_adresse->text().trimmed();
        return r;
    }
    const int i = cb_ports->currentData().toInt();
    // An empty combo box yields invalid data, which toInt turns into 0, a valid looking index.
    // Hence the separate test of currentIndex. The address comes from FDevices because a Bluetooth
    // label contains the name and pairing state.
    if (cb_ports->currentIndex() >= 0 && i >= 0 && size_t(i) < FDevices.size()) {
        r.Address = FDevices[size_t(i)]->FAddress.trimmed();
        if (r.IntfType == 5) {
            r.Name = FDevices[size_t(i)]->FDescription.trimmed();
            r.Paired = FDevices[size_t(i)]->FPaired;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------

std::function<bool(const QString &, const QString &, QString &)> &Tf_ComputerUndSchnittstellen::InputBox()
{
    // Replacement for the text prompt. As long as it is empty, AskText opens the real
    // QInputDialog.
    static std::function<bool(const QString &, const QString &, QString &)> box;
    return box;
}

// Replacement for running the interface dialog. A function set here receives the fully built
// dialog, and its result stands for accepted or cancelled. The callers read the dialog with
// ReadData afterwards, so any input has to be in its widgets by then.
std::function<bool(Tf_InterfaceNew &)> &Tf_ComputerUndSchnittstellen::InterfaceDialog()
{
    static std::function<bool(Tf_InterfaceNew &)> dlg;
    return dlg;
}

bool Tf_ComputerUndSchnittstellen::IsValidComputerIP(const QString &ip)
{
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    const bool ok = ip.size() < 16 && ip.count(QLatin1Char('.')) == 3 && digitsAndDots.match(ip).hasMatch() && !ip.startsWith(QLatin1Char('.'));
    LogLine(128, QStringLiteral("Syntax CHeck IP Adresse: ") + ip + QStringLiteral(" / ") + (ok ? QStringLiteral("True") : QStringLiteral("False")));
    return ok;
}

Tf_ComputerUndSchnittstellen::Tf_ComputerUndSchnittstellen(QWidget *owner, TData *data)
    : QDialog(owner)
    , FData(data)
{
    setObjectName(QStringLiteral("f_ComputerUndSchnittstellen"));
    setWindowTitle(tr("Computer and Interfaces"));
    setMinimumSize(370, 270);
    resize(520, 400);
    LogLine(64, QStringLiteral("Schnittstellenverwaltung aufgerufen"));
    auto *v = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    v->setMenuBar(menu);
    // One labelled tool bar per kind: in one bar the two "Add"/"Remove"
    // pairs could not be told apart, and a narrow window hid the interface
    // commands behind the bar's overflow button.
    auto toolBar = [this, v](const char *name, const QString &label) {
        auto *bar = new QToolBar(this);
        bar->setObjectName(QLatin1String(name));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        auto *caption = new QLabel(label, bar);
        caption->setObjectName(QLatin1String(name) + QStringLiteral("_caption"));
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        // Both captions get the width of the same text, measured in bold, so that the buttons of
        // the two bars start at the same position.
        caption->setMinimumWidth(caption->fontMetrics().horizontalAdvance(tr("Interface:")) + 12);
        bar->addWidget(caption);
        v->addWidget(bar);
        return bar;
    };
    QToolBar *computerBar = toolBar("tb_computer", tr("Computer:"));
    QToolBar *interfaceBar = toolBar("tb_interface", tr("Interface:"));
    // Routes each action through Guarded, with the object name as the place given in the log. The
    // lambda keeps the bare pointer, so name has to be a string literal or something else that
    // lives as long as the action.
    auto act = [this](const char *name, const QString &text, std::function<void()> f) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [this, name, f] { Guarded(name, f); });
        return a;
    };
    QMenu *mc = menu->addMenu(tr("&Computer"));
    FComputerAdd = act("m_computeradd", tr("&Add"), [this] { ComputerAddClick(); });
    FComputerDelete = act("m_computerdelete", tr("&Remove"), [this] { ComputerDeleteClick(); });
    FComputerSettings = act("m_computersettings", tr("Properties"), [this] { ComputerSettingsClick(); });
    FPCErreichbarkeitPruefen = act("m_PCErreichbarkeitpruefen", tr("&Check availability"), [this] { PCErreichbarkeitPruefenClick(); });
    // Menu and tool bar share the same QAction objects, so enabling or disabling one takes effect
    // in both places.
    for (QAction *a : {FComputerAdd, FComputerDelete, FComputerSettings, FPCErreichbarkeitPruefen}) {
        mc->addAction(a);
        computerBar->addAction(a);
    }
    QMenu *mi = menu->addMenu(tr("&Interface"));
    FInterfaceAdd = act("m_interfaceadd", tr("A&dd"), [this] { InterfaceAddClick(); });
    FInterfaceDelete = act("m_interfacedelete", tr("R&emove"), [this] { InterfaceDeleteClick(); });
    FInterfaceSettings = act("m_interfacesettings", tr("Properties"), [this] { InterfaceSettingsClick(); });
    for (QAction *a : {FInterfaceAdd, FInterfaceDelete, FInterfaceSettings}) {
        mi->addAction(a);
        interfaceBar->addAction(a);
    }
    // Never narrower than a bar with all its commands.
    setMinimumWidth(std::max({370, computerBar->sizeHint().width(), interfaceBar->sizeHint().width()}) + 2 * v->contentsMargins().left());
    // The width of 520 set above can be less than the minimum just worked out from the tool bars.
    resize(std::max(width(), minimumWidth()), height());
    QAction *help = menu->addAction(tr("&Help"));
    help->setToolTip(tr("Shows this dialog's help topic"));
    connect(help, &QAction::triggered, this, [this] { ShowHelpContext(311, FData ? FData->AppDir() : QString()); });
    HelpKey::SetTopic(this, 311);
    TV_Computer = new QTreeWidget(this);
    TV_Computer->setHeaderHidden(true);
    TV_Computer->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV_Computer->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->addWidget(TV_Computer, 1);
    // Goes through the action, so a double click obeys the same write permission and exception
    // handling as the menu command.
    connect(TV_Computer, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *i) {
        if (i && i->data(0, kKindRole).toInt() == nkInterface && FInterfaceSettings->isEnabled())
            FInterfaceSettings->trigger();
    });
    auto *buttons = new QHBoxLayout;
    b_ok = new QPushButton(tr("&OK"), this);
    b_cancel = new QPushButton(tr("&Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(b_ok);
    buttons->addWidget(b_cancel);
    v->addLayout(buttons);
    connect(b_ok, &QPushButton::clicked, this, [this] { Guarded("b_ok", [this] { b_okClick(); }); });
    connect(b_cancel, &QPushButton::clicked, this, [this] { b_cancelClick(); });

    const TAuthorization &a = FData->Authorization;
    // Disabling the menu does not disable its actions in the tool bar, so both are needed. The
    // availability check changes nothing in the model and stays usable from the tool bar.
    if (!a.HasWritePermission(1001)) {
        mc->setEnabled(false);
        for (QAction *x : {FComputerAdd, FComputerDelete, FComputerSettings})
            x->setEnabled(false);
    }
    if (!a.HasWritePermission(1002)) {
        LogLine(128, QStringLiteral("Keine Berechtigung für Schnittstellenverwaltung"));
        mi->setEnabled(false);
        for (QAction *x : {FInterfaceAdd, FInterfaceDelete, FInterfaceSettings})
            x->setEnabled(false);
    }
    // Both lists must be read before BuildTree, which hangs the interfaces under their computers
    // by CompID.
    FComputer = std::make_unique<TComputer>(FData->Com());
    FComputer->ReadComputer();
    FComputer->ReadInterface();
    BuildTree();
}

Tf_ComputerUndSchnittstellen::~Tf_ComputerUndSchnittstellen() = default;

// Common frame for the action handlers and OK: a std::exception is logged under the given name and
// shown to the user, and the dialog stays open.
void Tf_ComputerUndSchnittstellen::Guarded(const char *what, const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QLatin1String(what), e);
        MessageBoxes::Error(QString::fromUtf8(e.what()));
    }
}

QString Tf_ComputerUndSchnittstellen::InterfaceText(const TInterface &i, const QString &stackName)
{
    QString type;
    switch (i.inttype) {
    case 1: type = QStringLiteral("RS232"); break;
    case 2: type = QStringLiteral("UDP/IP"); break;
    case 3: type = QStringLiteral("USB"); break;
    // A TCP connection is named by its kind, as in the interface wizard,
    // whatever it reaches: the address alone cannot tell a converter from
    // the fan simulator.
    case 4: type = QStringLiteral("Ethernet"); break;
    case 5: type = QStringLiteral("Bluetooth"); break;
    default: type = QStringLiteral("???");
    }
    if (i.inttype == 5)
        return i.intfName + QStringLiteral(" (") + i.intfAdr + QStringLiteral(") - ") + type + QStringLiteral(" - ") + stackName;
    return i.intfAdr + QStringLiteral(" - ") + type + QStringLiteral(" - ") + stackName;
}

// Rebuilds the whole tree from the model. Entries marked 'D' are still in the model but are left
// out here. All items are deleted and created anew, so item pointers fetched earlier and the
// selection are gone afterwards.
void Tf_ComputerUndSchnittstellen::BuildTree()
{
    LogLine(64, QStringLiteral("Anzeige aller Schnittstellen"));
    TV_Computer->clear();
    auto *root = new QTreeWidgetItem(TV_Computer, {tr("Fab")});
    root->setData(0, kKindRole, nkRoot);
    for (const auto &c : FComputer->Computer) {
        if (c->eintragtyp == QLatin1Char('D'))
            continue;
        auto *ci = new QTreeWidgetItem(root, {c->RechnerIp});
        ci->setData(0, kKindRole, nkComputer);
        ci->setData(0, kIDRole, c->ID);
        for (const auto &i : FComputer->CInterface)
            if (i->CompID == c->ID && i->eintragtyp != QLatin1Char('D')) {
                auto *ii = new QTreeWidgetItem(ci, {InterfaceText(*i, FComputer->GetStackName(i->Stack))});
                ii->setData(0, kKindRole, nkInterface);
                ii->setData(0, kIDRole, i->ID);
            }
    }
    TV_Computer->expandAll();
}

// Gives nullptr for no selection, for the root and for an interface, so the callers need just one
// test.
QTreeWidgetItem *Tf_ComputerUndSchnittstellen::SelectedComputer() const
{
    QTreeWidgetItem *i = TV_Computer->currentItem();
    return i && i->data(0, kKindRole).toInt() == nkComputer ? i : nullptr;
}

// Finds the model entry by the ID stored in the item. The result still belongs to
// FComputer->CInterface and must not be deleted or kept beyond a change to that list.
TInterface *Tf_ComputerUndSchnittstellen::SelectedInterface() const
{
    QTreeWidgetItem *i = TV_Computer->currentItem();
    if (!i || i->data(0, kKindRole).toInt() != nkInterface)
        return nullptr;
    for (const auto &x : FComputer->CInterface)
        if (x->ID == i->data(0, kIDRole).toInt())
            return x.get();
    return nullptr;
}

// value is the preset text on entry and the input on return. QInputDialog gives an empty string on
// cancel, so value counts only if the result is true.
static bool AskText(const QString &title, const QString &prompt, QString &value, QWidget *parent)
{
    if (auto &box = Tf_ComputerUndSchnittstellen::InputBox())
        return box(title, prompt, value);
    bool ok = false;
    value = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, value, &ok);
    return ok;
}

void Tf_ComputerUndSchnittstellen::ComputerAddClick()
{
    QString ip;
    if (!AskText(tr("Add computer"), tr("IP-address of computer to be added in the form of a.b.c.d\r\nExample: 192.168.0.1 or 127.0.0.1 for your own PC."),
                 ip, this))
        return;
    ip = ip.trimmed();
    if (!IsValidComputerIP(ip)) {
        MessageBoxes::Error(tr("IP-address %1 has a wrong format!").arg(ip));
        return;
    }
    if (FComputer->IsDuplicateComputer(ip)) {
        MessageBoxes::Error(tr("The computer specified (%1) is already present in the fab!").arg(ip));
        return;
    }
    if (!FComputer->AddComputer(ip)) {
        MessageBoxes::Error(tr("Failure during adding of computer"));
        return;
    }
    // A rebuild gives the new item the ID from the model, which InterfaceAddClick needs later to
    // attach interfaces to it.
    BuildTree();
}

void Tf_ComputerUndSchnittstellen::ComputerSettingsClick()
{
    QTreeWidgetItem *c = SelectedComputer();
    if (!c) {
        MessageBoxes::Error(tr("No item selected or selected item is not a computer!"));
        return;
    }
    // The model finds the computer by its old address, so this has to be kept apart from the
    // edited text.
    const QString old = c->text(0);
    QString ip = old;
    if (!AskText(tr("Change computer"),
                 tr("IP-address of the computer to be changed in the form a.b.c.d\r\nExample: 192.168.0.1 or 127.0.0.1 for your own computer."), ip,
                 this))
        return;
    ip = ip.trimmed();
    if (!IsValidComputerIP(ip)) {
        MessageBoxes::Error(tr("IP-address %1 has a wrong format!").arg(ip));
        return;
    }
    if (FComputer->IsDuplicateComputer(ip)) {
        MessageBoxes::Error(tr("The computer specified (%1) is already present in the fab!").arg(ip));
        return;
    }
    if (!FComputer->ChangeComputer(old, ip)) {
        MessageBoxes::Error(tr("Failure during change of computer"));
        return;
    }
    // Only the text changes. The item keeps its ID, its interfaces and the selection, so no
    // rebuild is needed.
    c->setText(0, ip);
}

void Tf_ComputerUndSchnittstellen::ComputerDeleteClick()
{
    QTreeWidgetItem *c = SelectedComputer();
    if (!c) {
        MessageBoxes::Error(tr("No item selected or selected item is not a computer!"));
        return;
    }
    // Interfaces already marked 'D' are not in the tree since the last rebuild and so do not block
    // the deletion.
    if (c->childCount() > 0) {
        MessageBoxes::Error(tr("Selected computer has still interfaces assigned.\r\nThese need to be deleted first."));
        return;
    }
    const QString ip = c->text(0);
    if (!FComputer->DeleteComputer(ip)) {
        MessageBoxes::Error(tr("Deletion of computer %1 failed.").arg(ip));
        return;
    }
    // The destructor of the item also takes it out of the tree.
    delete c;
}

void Tf_ComputerUndSchnittstellen::PCErreichbarkeitPruefenClick()
{
    QTreeWidgetItem *c = SelectedComputer();
    if (!c) {
        MessageBoxes::Error(tr("No item selected or selected item is not a computer!"));
        return;
    }
    LogLine(64, QStringLiteral("Ping aufgerufen"));
    Tf_ping dlg(this, c->text(0));
    dlg.exec();
}

void Tf_ComputerUndSchnittstellen::InterfaceAddClick()
{
    QTreeWidgetItem *c = SelectedComputer();
    if (!c) {
        MessageBoxes::Error(tr("No item selected or selected item is not a computer!"));
        return;
    }
    LogLine(64, QStringLiteral("Schnittstellenwandler hinzufügen"));
    // Presets the dialog with RS232, type code 1, and the bus system with ID 1.
    TInterface fresh;
    fresh.inttype = 1;
    fresh.Stack = 1;
    const int32_t computerID = c->data(0, kIDRole).toInt();
    Tf_InterfaceNew dlg(this, c->text(0), fresh, FComputer->Stack, computerID, false, false);
    const bool ok = InterfaceDialog() ? InterfaceDialog()(dlg) : dlg.exec() == QDialog::Accepted;
    if (!ok)
        return;
    const TNewInterfaceData d = dlg.ReadData();
    // Counts what is in use on the chosen bus system, leaving out entries marked 'D'. With 9 in
    // use a tenth can be added, with 10 the new one is refused.
    int onStack = 0;
    for (const auto &i : FComputer->CInterface)
        onStack += i->Stack == d.StackID && i->eintragtyp != QLatin1Char('D') ? 1 : 0;
    if (onStack >= kMaxInterfacesPerStack) {
        MessageBoxes::Error(tr("Max. number of interfaces for selected bus protocol exceeded!"));
        return;
    }
    // A new interface has no ID of its own yet, so -1 is passed where InterfaceSettingsClick gives
    // the ID of the edited entry. A result of 0 or more means a duplicate.
    if (FComputer->IsDuplicateInterface(-1, computerID, d.Address) >= 0) {
        MessageBoxes::Error(tr("Interface %1 at computer %2 exists already!").arg(d.IntfType == 5 ? d.Name : d.Address, c->text(0)));
        return;
    }
    FComputer->AddInterface(computerID, d.StackID, d.IntfType, d.Address, d.Name);
    BuildTree();
}

void Tf_ComputerUndSchnittstellen::InterfaceDeleteClick()
{
    TInterface *i = SelectedInterface();
    if (!i) {
        MessageBoxes::Error(tr("No item selected or selected item is not an interface!"));
        return;
    }
    LogLine(64, QStringLiteral("Schnittstellenwandler löschen"));
    if (i->inttype == 5)
        MessageBoxes::Information(tr("Deleting a Bluetooth adapter from Ventiq does not remove\r\nthe pairing from the computer. Unpairing is done via\r\nthe "
                                     "Bluetooth software on your computer."));
    if (!FComputer->DeleteInterface(i->ID)) {
        MessageBoxes::Error(tr("Failure during deletion of the selected interface"));
        return;
    }
    BuildTree();
}

// The pointer i refers into FComputer->CInterface and is used again after the modal dialog, so
// nothing may remove that entry while the dialog is open.
void Tf_ComputerUndSchnittstellen::InterfaceSettingsClick()
{
    TInterface *i = SelectedInterface();
    if (!i) {
        MessageBoxes::Error(tr("No item selected or selected item is not an interface!"));
        return;
    }
    LogLine(64, QStringLiteral("Schnittstellenwandler ändern"));
    QString computerIP;
    // Needed for the dialog's heading and the duplicate message only. It stays empty if no
    // computer has the ID.
    for (const auto &c : FComputer->Computer)
        if (c->ID == i->CompID)
            computerIP = c->RechnerIp;
    Tf_InterfaceNew dlg(this, computerIP, *i, FComputer->Stack, i->CompID, i->paired, true);
    const bool ok = InterfaceDialog() ? InterfaceDialog()(dlg) : dlg.exec() == QDialog::Accepted;
    if (!ok)
        return;
    const TNewInterfaceData d = dlg.ReadData();
    // The address of another interface of the same computer is refused like
    // an added duplicate (the model would otherwise change that other entry).
    if (FComputer->IsDuplicateInterface(i->ID, i->CompID, d.Address) >= 0) {
        MessageBoxes::Error(tr("Interface %1 at computer %2 exists already!").arg(d.IntfType == 5 ? d.Name : d.Address, computerIP));
        return;
    }
    if (!FComputer->ChangeInterface(i->ID, i->CompID, d.StackID, d.IntfType, d.Address, d.Name, d.Paired)) {
        MessageBoxes::Error(tr("Failure during change of interface settings"));
        return;
    }
    BuildTree();
}

void Tf_ComputerUndSchnittstellen::b_okClick()
{
    // Asked before SaveChanges, while the edits are still pending, because the answer decides
    // below whether a relogin is requested.
    const bool changes = FComputer->UnsavedChanges();
    // On failure the tree is rebuilt from the model before the message, which refers to the view
    // behind it. The dialog stays open.
    if (!FComputer->SaveChanges()) {
        BuildTree();
        MessageBoxes::Warning(tr("Failure during saving. At least one \r\nchange has not been saved.\r\nPossible causes: \r\n- One computer entry "
                                 "still has interfaces assigned\r\n- One interface entry still has fans assigned\r\nThe current view shows the really "
                                 "saved settings!"));
        return;
    }
    LogLine(128, QStringLiteral("Dialog mit OK Schließen. Reload nötig: ") + (changes ? QStringLiteral("True") : QStringLiteral("False")));
    if (changes && parentWidget())
        VentiqMessage::Post(VentiqMessage::wm_relogin, 0, parentWidget());
    // Marks a decided end, so that reject and closeEvent let the dialog go without asking again.
    FClosing = true;
    accept();
}

// Asks only when there are unsaved changes, with No as the preset answer, so an accidental Enter
// discards nothing. The test of FComputer covers a call without a model.
void Tf_ComputerUndSchnittstellen::b_cancelClick()
{
    // The question guards changes; with nothing changed there is nothing to
    // discard and Cancel (or Escape) just closes.
    if (FComputer && FComputer->UnsavedChanges()
        && MessageBoxes::Show(MessageBoxes::Kind::Question, tr("Cancel discards all unsaved changes.\r\nReally cancel?"), QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::No) != QMessageBox::Yes)
        return;
    LogLine(128, QStringLiteral("Dialog abbrechen"));
    FClosing = true;
    QDialog::reject();
}

// Before the end is decided this leads to b_cancelClick, which sets FClosing and calls
// QDialog::reject directly, so the two do not call each other in a loop. With Cancel disabled,
// Escape has no effect.
void Tf_ComputerUndSchnittstellen::reject()
{
    // Escape and the window's close go through Cancel's question.
    if (FClosing)
        QDialog::reject();
    else if (b_cancel->isEnabled())
        b_cancelClick();
}

// QDialog::closeEvent calls the virtual reject on a visible dialog, which brings up the question
// of Cancel. If the user answers No, the dialog stays visible and Qt ignores the event.
void Tf_ComputerUndSchnittstellen::closeEvent(QCloseEvent *e)
{
    if (!FClosing && !b_cancel->isEnabled()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
