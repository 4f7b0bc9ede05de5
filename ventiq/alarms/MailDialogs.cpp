/*
 * Lets the user edit the mail sender, the receivers and the outgoing servers in one settings
 * dialog, with a sub-dialog each for a single server and a single receiver. The settings dialog
 * loads three working objects, the sub-dialogs and commands change only these, and SaveAll writes
 * back the changed ones. Tree rows hold plain pointers to entries of the lists, so an entry must
 * outlive its row. Commands are switched on by row count and then cut back by ApplyPermissions, so
 * code that enables one must call it afterwards. A sub-dialog opened without an entry makes its
 * own and gives it away once accepted.
 */
#include "ventiq/alarms/MailDialogs.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/alarms/DialogParts.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("Mail Konfiguration");
const QString kServerSource = QStringLiteral("TolvaMailDialogNewServer");

// A required field that is still empty is tinted red: a light red, on
// which the black text and the cursor stay visible.
const QColor kRequiredEmpty(255, 176, 176);

// Starts from the widget's own palette and replaces two colours. The filled state takes the
// application's base colour, which removes an earlier tint.
void color(QWidget *w, bool empty)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, empty ? kRequiredEmpty : QApplication::palette().color(QPalette::Base));
    p.setColor(QPalette::Text, QApplication::palette().color(QPalette::Text));
    w->setPalette(p);
}

// nmcli's terse output: fields split at ":", "\" escapes the next character.
QStringList terseFields(const QString &line)
{
    // Starts with one empty field so that fields.last() is valid from the first character on. The
    // line "Office\:2:gsm" gives the two fields "Office:2" and "gsm".
    QStringList fields{QString()};
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        // The size check keeps ++i inside the string; a backslash at the very end has nothing to
        // escape and is kept as text.
        if (ch == QLatin1Char('\\') && i + 1 < line.size())
            fields.last() += line.at(++i);
        else if (ch == QLatin1Char(':'))
            fields << QString();
        else
            fields.last() += ch;
    }
    return fields;
}

// Keeps two cases apart: when no program is found the list is simply empty, but a program that
// does not start, runs longer than 10 seconds or ends with an error raises an exception, which
// ShowServer reports. The caller is blocked while the program runs.
QStringList nmcliDialUpProfiles()
{
    // The same program the mail sending uses (system setting, default nmcli).
    const QString configured =
        Settings::Read(Settings::Scope::System, QStringLiteral("MailNmcliProgram"), QStringLiteral("nmcli")).toString();
    // A setting with a slash is used as a path just as it stands; a bare name is searched for in
    // PATH.
    const QString program = configured.contains(QLatin1Char('/')) ? configured : QStandardPaths::findExecutable(configured);
    QStringList names;
    if (program.isEmpty())
        return names;
    QProcess p;
    p.start(program, {QStringLiteral("-t"), QStringLiteral("-f"), QStringLiteral("NAME,TYPE"), QStringLiteral("connection"), QStringLiteral("show")});
    // waitForFinished is false both on timeout and when the program could not be started. After
    // kill the second wait gives the process up to a second to end before p is destroyed.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        throw std::runtime_error("nmcli connection show failed");
    }
    // The order NAME,TYPE in the call makes f[0] the name and f[1] the type. Lines with fewer than
    // two fields and profiles of other types, such as wired networks, are left out.
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = terseFields(line);
        if (f.size() >= 2 && (f[1] == QLatin1String("gsm") || f[1] == QLatin1String("cdma") || f[1] == QLatin1String("pppoe") ||
                              f[1] == QLatin1String("bluetooth")))
            names << f[0];
    }
    return names;
}

// A port box that takes digits and the editing keys only.
class PortKeyFilter : public QObject
{
public:
    using QObject::QObject;
    // Returning true swallows the key, false passes it on to the box. Ctrl+V yields no digit and
    // is swallowed as well; text pasted through the context menu is not a key press, so PortValue
    // still has to check the whole text.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        const int key = k->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return ||
            key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_Left || key == Qt::Key_Right ||
            key == Qt::Key_Delete || key == Qt::Key_Home || key == Qt::Key_End)
            return false;
        const QString t = k->text();
        return !(t.size() == 1 && t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9'));
    }
};
} // namespace

// Hands out a reference to one static function, so assigning to the result changes the source for
// each server dialog opened afterwards. An empty function is allowed and means that there are no
// connections.
std::function<QStringList()> &DialUpPhoneBook()
{
    static std::function<QStringList()> book = nmcliDialUpProfiles;
    return book;
}

// ---------------------------------------------------------------------------
// One outgoing server

Tf_TolvaMailNewServer::Tf_TolvaMailNewServer(QWidget *owner, TEMailServer *mailServer)
    : QDialog(owner)
    , FMailServer(mailServer)
{
    setObjectName(QStringLiteral("f_TolvaMailNewServer"));
    // Without a server the dialog makes its own, with port 25 and a LAN connection, and owns it
    // until TakeServer hands it over. FMailServer points to a valid object from here on, so the
    // rest of the dialog need not tell new from edited.
    if (!FMailServer) {
        FOwnServer = std::make_unique<TEMailServer>(QString(), 25, QString(), QString(), conLAN, QString(), QString());
        FMailServer = FOwnServer.get();
        setWindowTitle(tr("New outgoing e-mail server"));
    } else {
        setWindowTitle(tr("Edit outgoing e-mail server"));
    }
    auto *form = new QFormLayout(this);
    tf_ServerAddress = new QLineEdit(this);
    cb_Port = new QComboBox(this);
    cb_Port->setEditable(true);
    cb_Port->addItems({QStringLiteral("25"), QStringLiteral("587")});
    cb_Port->setEditText(QStringLiteral("25"));
    // Sits on the inner line edit, since that is where the typing in an editable box arrives. The
    // dialog is its parent and frees it.
    cb_Port->lineEdit()->installEventFilter(new PortKeyFilter(this));
    tf_SMTPUserName = new QLineEdit(this);
    tf_SMTPUserPassword = new QLineEdit(this);
    tf_SMTPUserPassword->setEchoMode(QLineEdit::Password);
    cb_ConnectionType = new QComboBox(this);
    cb_RASConnection = new QComboBox(this);
    tf_RASConnectionPassword = new QLineEdit(this);
    tf_RASConnectionPassword->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Server address"), tf_ServerAddress);
    form->addRow(tr("Port"), cb_Port);
    form->addRow(tr("User name outgoing mail server"), tf_SMTPUserName);
    form->addRow(tr("Password outgoing mail server"), tf_SMTPUserPassword);
    form->addRow(tr("Type of connection"), cb_ConnectionType);
    form->addRow(tr("Name of connection"), cb_RASConnection);
    form->addRow(tr("Password for connection"), tf_RASConnectionPassword);
    // This call sets b_OK and b_Cancel, so it must come before ShowServer, which ends by switching
    // b_OK.
    form->addRow(OkCancelRow(this, b_OK, b_Cancel));
    b_OK->setDefault(true);
    connect(b_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(tf_ServerAddress, &QLineEdit::textChanged, this, [this] { colorFields(); UpdateOKButton(); });
    connect(cb_Port, &QComboBox::editTextChanged, this, [this] { colorFields(); UpdateOKButton(); });
    ShowServer();
    // Connected after ShowServer, because the handler selects the first dial-up connection and
    // would replace the stored one. It does so on each change of type, so an earlier choice is
    // lost when the user switches to LAN and back.
    connect(cb_ConnectionType, &QComboBox::currentIndexChanged, this, [this] {
        UpdateDialUpControls();
        if (cb_RASConnection->count() > 0)
            cb_RASConnection->setCurrentIndex(0);
    });
    // ShowServer sets the type with signals blocked, so the dial-up fields must be brought into
    // line by hand once.
    UpdateDialUpControls();
    Log()->Send(TLogging::LevelDetail, kServerSource, QStringLiteral("Dialog zur Mailserver Datenpflege aufgerufen"));
}

Tf_TolvaMailNewServer::~Tf_TolvaMailNewServer() = default;

void Tf_TolvaMailNewServer::ShowServer()
{
    const QSignalBlocker block(cb_ConnectionType);
    tf_ServerAddress->setText(FMailServer->Address());
    tf_SMTPUserName->setText(FMailServer->UserName());
    tf_SMTPUserPassword->setText(FMailServer->Password());
    cb_Port->setEditText(QString::number(FMailServer->Port()));
    tf_RASConnectionPassword->setText(FMailServer->RASConnectionPassword());
    cb_ConnectionType->clear();
    cb_ConnectionType->addItems({tr("LAN/DSL Router"), tr("Dial up/Modem")});
    // A type that is neither LAN nor dial-up is logged and shown as LAN; pressing OK then stores
    // LAN.
    switch (FMailServer->ConnectionType()) {
    case conLAN: cb_ConnectionType->setCurrentIndex(0); break;
    case conRAS: cb_ConnectionType->setCurrentIndex(1); break;
    default:
        cb_ConnectionType->setCurrentIndex(0);
        Log()->Send(TLogging::LevelError, kServerSource,
                    QStringLiteral("Unbekannter Mailserver Verbindungstyp: %1").arg(int(FMailServer->ConnectionType())));
    }
    cb_RASConnection->clear();
    try {
        cb_RASConnection->addItems(DialUpPhoneBook() ? DialUpPhoneBook()() : QStringList());
        // Filling an empty box selects its first entry, which would look like a choice and be
        // stored by accept. The selection is therefore removed before the stored name is looked
        // up.
        cb_RASConnection->setCurrentIndex(-1);
        if (!FMailServer->RASConnectionName().isEmpty()) {
            const int i = cb_RASConnection->findText(FMailServer->RASConnectionName());
            // A stored connection that is gone gives -1, which leaves the box unselected and leads
            // to the warning below.
            cb_RASConnection->setCurrentIndex(i);
            if (i < 0)
                MessageBoxes::Warning(tr("Currently set dial-up connection \r\nno longer exists"));
        }
    } catch (const std::exception &e) {
        Log()->SendException(kServerSource, QStringLiteral("Fehler bei der Anzeige von Mailserver Daten"), e);
        MessageBoxes::Error(tr("Unknown error"));
    }
    // Called by hand because textChanged comes only when the text really changes. A new server's
    // empty address stays empty, and without these calls it would be neither tinted nor keep OK
    // disabled.
    colorFields();
    UpdateOKButton();
}

// Index 1 is dial-up because ShowServer adds the two entries in that order; accept relies on the
// same order.
void Tf_TolvaMailNewServer::UpdateDialUpControls()
{
    const bool dialUp = cb_ConnectionType->currentIndex() == 1;
    cb_RASConnection->setEnabled(dialUp);
    tf_RASConnectionPassword->setEnabled(dialUp);
}

// Gives the port, or -1 for text that is no number from 0 to 65535, the range of a TCP port. For
// example " 587 " gives 587, while "70000", "smtp" and an empty box give -1; 0 passes.
int Tf_TolvaMailNewServer::PortValue() const
{
    bool ok = false;
    const QString t = cb_Port->currentText().trimmed();
    const int v = t.toInt(&ok);
    return ok && !t.isEmpty() && v >= 0 && v <= 65535 ? v : -1;
}

void Tf_TolvaMailNewServer::colorFields()
{
    color(tf_ServerAddress, tf_ServerAddress->text().isEmpty());
    color(cb_Port, PortValue() < 0);
}

void Tf_TolvaMailNewServer::UpdateOKButton()
{
    b_OK->setEnabled(!tf_ServerAddress->text().isEmpty() && PortValue() >= 0);
}

// accept is a slot and can be reached without the button, so the button's state is checked again.
// An edited server is the caller's own object and is written only here, which is why Cancel leaves
// it as it was.
void Tf_TolvaMailNewServer::accept()
{
    if (!b_OK->isEnabled())
        return;
    FMailServer->SetAddress(tf_ServerAddress->text());
    FMailServer->SetPort(PortValue());
    FMailServer->SetUserName(tf_SMTPUserName->text());
    FMailServer->SetPassword(tf_SMTPUserPassword->text());
    FMailServer->SetRASConnectionPassword(tf_RASConnectionPassword->text());
    // With nothing selected an empty name is stored. The name and its password are written for a
    // LAN server too, not only for dial-up.
    FMailServer->SetRASConnectionName(cb_RASConnection->currentIndex() >= 0 ? cb_RASConnection->currentText() : QString());
    FMailServer->SetConnectionType(cb_ConnectionType->currentIndex() == 1 ? conRAS : conLAN);
    QDialog::accept();
}

// ---------------------------------------------------------------------------
// One receiver

Tf_NewMailReceiver::Tf_NewMailReceiver(QWidget *owner, TEMailReceiver *receiver, TDuplicateCheckProc duplicateCheckProc)
    : QDialog(owner)
    , FEMailReceiver(receiver)
    , FDuplicateCheckProc(std::move(duplicateCheckProc))
    , FEditing(receiver != nullptr)
{
    setObjectName(QStringLiteral("f_NewMailReceiver"));
    // A receiver opened through its settings is edited, not made anew.
    setWindowTitle(FEditing ? tr("Edit e-mail receiver") : tr("New e-mail receiver"));
    // A new receiver starts as type To and belongs to the dialog until TakeReceiver hands it over.
    // FEditing was taken from the parameter, since FEMailReceiver is set in both cases from here
    // on and no longer tells them apart.
    if (!FEMailReceiver) {
        FOwnReceiver = std::make_unique<TEMailReceiver>(-1, rTo, QString());
        FEMailReceiver = FOwnReceiver.get();
    }
    auto *form = new QFormLayout(this);
    cb_ReceiverType = new QComboBox(this);
    tf_ReceiverAddress = new QLineEdit(this);
    form->addRow(tr("Type of receiver"), cb_ReceiverType);
    form->addRow(tr("Receiver"), tf_ReceiverAddress);
    // Room for a whole address of usual length.
    tf_ReceiverAddress->setMinimumWidth(tf_ReceiverAddress->fontMetrics().horizontalAdvance(QLatin1Char('m')) * 30);
    form->addRow(OkCancelRow(this, b_OK, b_Cancel));
    b_OK->setDefault(true);
    // FillReceiverTypes, SelectReceiverType
    cb_ReceiverType->addItem(tr("To"), int(rTo));
    cb_ReceiverType->addItem(tr("CC"), int(rCC));
    cb_ReceiverType->addItem(tr("BCC"), int(rBCC));
    // Found by the stored type value, not by position. An unknown type throws out of the
    // constructor, so the dialog does not open showing a type the receiver does not have.
    const int typeIndex = cb_ReceiverType->findData(int(FEMailReceiver->ReceiverType()));
    if (typeIndex < 0)
        throw std::runtime_error("Unbekannter Empfängertyp");
    cb_ReceiverType->setCurrentIndex(typeIndex);
    tf_ReceiverAddress->setText(FEMailReceiver->MailAddress());
    // Connected after the stored type has been selected, so that merely showing it does not write
    // it back.
    connect(cb_ReceiverType, &QComboBox::currentIndexChanged, this,
            [this] { FEMailReceiver->SetReceiverType(TReceiverType(cb_ReceiverType->currentData().toInt())); });
    connect(tf_ReceiverAddress, &QLineEdit::textChanged, this, &Tf_NewMailReceiver::addressChanged);
    connect(b_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The text was set before textChanged was connected, so the tint and the OK button still have
    // to be worked out once.
    addressChanged();
}

Tf_NewMailReceiver::~Tf_NewMailReceiver() = default;

// Keeps the address in lower case. setText calls this slot again with the changed text, and that
// inner call does the tint and the OK button, so the outer one only returns. The cursor is put
// back because setText moves it to the end: a "B" typed in the middle of an address would
// otherwise send the next letter to the end.
void Tf_NewMailReceiver::addressChanged()
{
    const QString text = tf_ReceiverAddress->text();
    const QString lower = text.toLower();
    if (lower != text) {
        const int pos = tf_ReceiverAddress->cursorPosition();
        tf_ReceiverAddress->setText(lower);
        tf_ReceiverAddress->setCursorPosition(pos);
        return;
    }
    color(tf_ReceiverAddress, text.isEmpty());
    b_OK->setEnabled(!text.isEmpty());
}

void Tf_NewMailReceiver::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    tf_ReceiverAddress->setFocus();
}

// A refused address keeps the dialog open. The receiver gets the new address only after both
// checks have passed, so a refusal changes nothing in it.
void Tf_NewMailReceiver::accept()
{
    const QString address = tf_ReceiverAddress->text();
    if (address.isEmpty() || !address.contains(QLatin1Char('@')) || !address.contains(QLatin1Char('.'))) {
        MessageBoxes::Error(tr("Invalid e-mail address specified.\r\nIt must not be empty and contain an @-sign and a domain."));
        tf_ReceiverAddress->setFocus();
        return;
    }
    // An edited receiver whose address is unchanged skips the duplicate check, since it is in the
    // list itself and would be found as its own duplicate.
    const bool unchanged = FEditing && address == FEMailReceiver->MailAddress();
    if (!unchanged && FDuplicateCheckProc && FDuplicateCheckProc(address)) {
        MessageBoxes::Error(tr("The e-mail address specified is already in use."));
        // Clearing runs addressChanged, which disables OK until something new is typed.
        tf_ReceiverAddress->clear();
        tf_ReceiverAddress->setFocus();
        return;
    }
    FEMailReceiver->SetMailAddress(address);
    QDialog::accept();
}

// ---------------------------------------------------------------------------
// The settings dialog

std::function<void(QDialog *)> &Tf_emailOptionen::SubDialogHook()
{
    // Empty by default, and runSub then runs the sub-dialogs in the normal way.
    static std::function<void(QDialog *)> hook;
    return hook;
}

Tf_emailOptionen::Tf_emailOptionen(QWidget *owner, const IAuthorizationInfo *permissionManager, const QString &realUserName,
                                   IruvoMarlun *comServer)
    : QDialog(owner)
    , FPermissionManager(permissionManager)
    , FRealUserName(realUserName)
    , FComServer(comServer)
{
    setObjectName(QStringLiteral("f_emailOptionen"));
    setWindowTitle(tr("E-mail settings"));
    auto *top = new QVBoxLayout(this);
    auto *menuBar = new QMenuBar(this);
    top->setMenuBar(menuBar);
    l_ReadOnly = MakeReadOnlyNotice(this, QString());
    top->addWidget(l_ReadOnly);
    buildSenderBox(top);
    // Must come before the two list boxes and the menus, which all add these same actions; one
    // setEnabled thus greys the button and the menu entry together.
    createActions();
    buildReceiverBox(top);
    buildServerBox(top);
    buildButtons(top);
    QAction *helpAction = buildMenus(menuBar);
    connectCommands(helpAction);
    // Must stay after the building steps: it reaches ApplyPermissions, which touches the menus,
    // both trees, the sender fields, the notice and b_OK.
    loadSettings();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("E-Mail Optionen Dialog erzeugt"));
}

void Tf_emailOptionen::buildSenderBox(QVBoxLayout *top)
{
    auto *senderBox = new QGroupBox(tr("Sender information"), this);
    auto *senderForm = new QFormLayout(senderBox);
    tf_name = new QLineEdit(senderBox);
    tf_name->setReadOnly(true);
    // The name is the one the caller passed in. It can only be looked at here, and no handler
    // passes it to the sender object.
    tf_name->setEnabled(false);
    tf_firma = new QLineEdit(senderBox);
    tf_email = new QLineEdit(senderBox);
    tf_telefon = new QLineEdit(senderBox);
    tf_firma->setObjectName(QStringLiteral("tf_firma"));
    tf_email->setObjectName(QStringLiteral("tf_email"));
    senderForm->addRow(tr("Name"), tf_name);
    senderForm->addRow(tr("Company"), tf_firma);
    senderForm->addRow(tr("E-mail"), tf_email);
    senderForm->addRow(tr("Phone"), tf_telefon);
    top->addWidget(senderBox);
}

void Tf_emailOptionen::createActions()
{
    auto action = [this](const QString &name, const QString &text, const QString &hint) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        a->setToolTip(hint);
        return a;
    };
    mi_AddReceiver = action(QStringLiteral("mi_AddReceiver"), tr("&Add"), tr("Add receiver"));
    mi_DeleteReceiver = action(QStringLiteral("mi_DeleteReceiver"), tr("&Delete"), tr("Delete receiver"));
    mi_ReceiverSettings = action(QStringLiteral("mi_ReceiverSettings"), tr("&Settings"), tr("Change receiver settings"));
    mi_NewServer = action(QStringLiteral("mi_NewServer"), tr("&New outgoing mail server"), QString());
    mi_ChangeServer = action(QStringLiteral("mi_ChangeServer"), tr("&Change outgoing mail server"), QString());
    mi_DeleteServer = action(QStringLiteral("mi_DeleteServer"), tr("&Delete entry"), QString());
    mi_IncreasePreference = action(QStringLiteral("mi_IncreasePreference"), tr("&Increase preference"), QString());
    mi_DecreasePreference = action(QStringLiteral("mi_DecreasePreference"), tr("&Decrease preference"), QString());
    // These four need a row to act on and stay off until the loaded lists are known to have one.
    mi_DeleteReceiver->setEnabled(false);
    mi_ReceiverSettings->setEnabled(false);
    mi_ChangeServer->setEnabled(false);
    mi_DeleteServer->setEnabled(false);
}

void Tf_emailOptionen::buildReceiverBox(QVBoxLayout *top)
{
    auto *receiverBox = new QGroupBox(tr("Receiver"), this);
    auto *receiverLayout = new QVBoxLayout(receiverBox);
    auto *receiverBar = new QToolBar(receiverBox);
    receiverBar->addActions({mi_AddReceiver, mi_DeleteReceiver, mi_ReceiverSettings});
    receiverLayout->addWidget(receiverBar);
    lv_Receiver = new QTreeWidget(receiverBox);
    lv_Receiver->setObjectName(QStringLiteral("lv_Receiver"));
    lv_Receiver->setHeaderLabels({tr("Type"), tr("e-mail address")});
    lv_Receiver->setRootIsDecorated(false);
    lv_Receiver->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_Receiver->header()->setSectionsClickable(false);
    receiverLayout->addWidget(lv_Receiver);
    top->addWidget(receiverBox);
}

void Tf_emailOptionen::buildServerBox(QVBoxLayout *top)
{
    auto *serverBox = new QGroupBox(tr("Outgoing mail server"), this);
    auto *serverLayout = new QVBoxLayout(serverBox);
    auto *serverBar = new QToolBar(serverBox);
    serverBar->addActions({mi_NewServer, mi_ChangeServer, mi_DeleteServer});
    serverBar->addSeparator();
    serverBar->addActions({mi_IncreasePreference, mi_DecreasePreference});
    serverLayout->addWidget(serverBar);
    lv_Server = new QTreeWidget(serverBox);
    lv_Server->setObjectName(QStringLiteral("lv_Server"));
    lv_Server->setHeaderLabels({tr("Server address"), tr("Port"), tr("User name"), tr("Type"), tr("Connection name")});
    lv_Server->setRootIsDecorated(false);
    lv_Server->setSelectionBehavior(QAbstractItemView::SelectRows);
    serverLayout->addWidget(lv_Server);
    auto *note = new QLabel(tr("E-mail notifications will be sent to the receivers listed above via one of the outgoing mail servers "
                               "listed here. The outgoing mail servers will be tried in the order they are listed above."),
                            serverBox);
    note->setWordWrap(true);
    serverLayout->addWidget(note);
    top->addWidget(serverBox);
}

void Tf_emailOptionen::buildButtons(QVBoxLayout *top)
{
    auto *buttons = new QHBoxLayout;
    b_OK = new QPushButton(tr("&OK"), this);
    b_Cancel = new QPushButton(tr("&Cancel"), this);
    b_Mailtest = new QPushButton(tr("&Test mail"), this);
    b_Mailtest->setToolTip(tr("Sends a test e-mail to all receivers listed above"));
    b_Help = new QPushButton(tr("&Help"), this);
    buttons->addWidget(b_OK);
    buttons->addWidget(b_Cancel);
    buttons->addWidget(b_Mailtest);
    buttons->addStretch();
    buttons->addWidget(b_Help);
    top->addLayout(buttons);
}

// The two menus are kept as members because ApplyPermissions greys them as a whole. The help
// action is returned so that connectCommands can give it the same handler as the Help button.
QAction *Tf_emailOptionen::buildMenus(QMenuBar *menuBar)
{
    mm_Receiver = menuBar->addMenu(tr("&Receiver settings"));
    mm_Receiver->addActions({mi_AddReceiver, mi_DeleteReceiver, mi_ReceiverSettings});
    mm_Server = menuBar->addMenu(tr("&Server options"));
    mm_Server->addActions({mi_NewServer, mi_ChangeServer, mi_DeleteServer});
    mm_Server->addSeparator();
    mm_Server->addActions({mi_IncreasePreference, mi_DecreasePreference});
    QMenu *help = menuBar->addMenu(tr("&Help"));
    QAction *helpAction = help->addAction(tr("&Help"));
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    return helpAction;
}

void Tf_emailOptionen::connectCommands(QAction *helpAction)
{
    connect(mi_AddReceiver, &QAction::triggered, this, &Tf_emailOptionen::AddReceiver);
    connect(mi_DeleteReceiver, &QAction::triggered, this, &Tf_emailOptionen::DeleteReceiver);
    connect(mi_ReceiverSettings, &QAction::triggered, this, &Tf_emailOptionen::ReceiverSettings);
    connect(mi_NewServer, &QAction::triggered, this, &Tf_emailOptionen::NewServer);
    connect(mi_ChangeServer, &QAction::triggered, this, &Tf_emailOptionen::ChangeServer);
    // A double click does not pass through the action, so its enabled state, which carries the
    // user's right and the row count, is checked by hand.
    connect(lv_Server, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (mi_ChangeServer->isEnabled())
            ChangeServer();
    });
    connect(mi_DeleteServer, &QAction::triggered, this, &Tf_emailOptionen::DeleteServer);
    connect(mi_IncreasePreference, &QAction::triggered, this, [this] { MovePreference(true); });
    connect(mi_DecreasePreference, &QAction::triggered, this, [this] { MovePreference(false); });
    connect(b_OK, &QPushButton::clicked, this, &Tf_emailOptionen::OKClick);
    connect(b_Cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(b_Mailtest, &QPushButton::clicked, this, &Tf_emailOptionen::MailTest);
    // Without a TData object the help is called with an empty directory instead of reading through
    // a null pointer.
    auto showHelp = [] { ShowHelpContext(71, TData::Data() ? TData::Data()->AppDir() : QString()); };
    connect(b_Help, &QPushButton::clicked, this, showHelp);
    connect(helpAction, &QAction::triggered, this, showHelp);
    lv_Receiver->installEventFilter(this);
    lv_Server->installEventFilter(this);
}

void Tf_emailOptionen::loadSettings()
{
    // Done before anything is loaded, so that parts without a right are locked even when loading
    // fails.
    ApplyPermissions();
    // Created outside the try block: the rest of the dialog uses these three without null checks,
    // so they must exist even when a load throws. The loads run one after the other, and a throw
    // skips those behind it.
    FEMailSender = std::make_unique<TEMailSender>();
    FEMailReceiverList = std::make_unique<TEMailReceiverList>(FComServer);
    FEMailServerList = std::make_unique<TEMailServerList>();
    QStringList notes;
    try {
        FEMailSender->LoadSender(FComServer);
        FEMailReceiverList->LoadFromDatabase();
        FEMailServerList->LoadServer(FComServer, &notes);
    } catch (const EAuthorityException &e) {
        MessageBoxes::Error(tr("No permission for object %1,\r\nno user logged in or application is locked").arg(e.AuthorityObject()));
    } catch (const ESenderLoadException &e) {
        MessageBoxes::Error(tr("Error on database operation") + QStringLiteral("\r\n") + tr("Details: ") + e.Message());
    } catch (const EReceiverLoadException &e) {
        MessageBoxes::Error(tr("Error on database operation") + QStringLiteral("\r\n") + tr("Details: ") + e.Message());
    } catch (const std::exception &e) {
        // A failing call of the API object: shown here, since nothing above
        // a window's event handler may catch it.
        Log()->SendException(kSource, QStringLiteral("Fehler beim Laden der Mail Konfiguration"), e);
        showError(e);
    }
    // Remarks collected while loading the servers appear together in one message instead of one
    // box each.
    if (!notes.isEmpty())
        MessageBoxes::Warning(notes.join(QStringLiteral("\r\n")));
    // The fields are filled before the handlers below are connected, so the loaded values do not
    // go back to the sender object as if they had been typed.
    showSender();
    ShowReceivers();
    EnableReceiverCommands(lv_Receiver->topLevelItemCount() > 0);
    ShowServers();
    EnableServerCommands(lv_Server->topLevelItemCount() > 0);
    UpdateTestMailButton();
    // The sender takes each change at once (it marks itself only on a real change).
    connect(tf_firma, &QLineEdit::textChanged, this, [this](const QString &t) { FEMailSender->SetSenderCompany(t); });
    connect(tf_email, &QLineEdit::textChanged, this, [this](const QString &t) { FEMailSender->SetSenderEMail(t); });
    connect(tf_telefon, &QLineEdit::textChanged, this, [this](const QString &t) { FEMailSender->SetSenderPhone(t); });
    tf_email->installEventFilter(this);
}

Tf_emailOptionen::~Tf_emailOptionen() = default;

void Tf_emailOptionen::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (tf_firma->isEnabled())
        tf_firma->setFocus();
}

// Only watches and passes each event on to the base class, so the widgets still get their focus
// events.
bool Tf_emailOptionen::eventFilter(QObject *watched, QEvent *event)
{
    // The visibility test keeps the warning away when the field loses focus because the dialog is
    // being hidden.
    if (watched == tf_email && event->type() == QEvent::FocusOut && tf_email->text().isEmpty() && isVisible())
        MessageBoxes::Warning(tr("An empty or invalid sender e-mail address might \r\ncause the server to reject the e-mails to be sent."));
    if (watched == lv_Receiver) {
        // Entering the list makes sure that a row is current for the commands to act on; leaving
        // it sets the commands by the row count again.
        if (event->type() == QEvent::FocusIn)
            enteringReceivers();
        else if (event->type() == QEvent::FocusOut)
            EnableReceiverCommands(lv_Receiver->topLevelItemCount() > 0);
    }
    if (watched == lv_Server && event->type() == QEvent::FocusOut)
        EnableServerCommands(lv_Server->topLevelItemCount() > 0);
    return QDialog::eventFilter(watched, event);
}

// Only takes away and never switches a command or field on, so it can be called again at any time.
// With the right for receivers alone, EnableServerCommands(true) switches its four actions on and
// this call turns them straight off again. Without a permission manager all three rights count as
// missing.
void Tf_emailOptionen::ApplyPermissions()
{
    const bool servers = FPermissionManager && FPermissionManager->HasWritePermission(4001);
    const bool receivers = FPermissionManager && FPermissionManager->HasWritePermission(4002);
    const bool sender = FPermissionManager && FPermissionManager->HasWritePermission(4003);
    if (!servers) {
        mm_Server->menuAction()->setEnabled(false);
        lv_Server->setEnabled(false);
        for (QAction *a : {mi_NewServer, mi_ChangeServer, mi_DeleteServer, mi_IncreasePreference, mi_DecreasePreference})
            a->setEnabled(false);
    }
    if (!receivers) {
        mm_Receiver->menuAction()->setEnabled(false);
        lv_Receiver->setEnabled(false);
        for (QAction *a : {mi_AddReceiver, mi_DeleteReceiver, mi_ReceiverSettings})
            a->setEnabled(false);
    }
    if (!sender) {
        tf_firma->setEnabled(false);
        tf_email->setEnabled(false);
        tf_telefon->setEnabled(false);
    }
    // One right is enough to keep OK usable, since SaveAll writes only the parts that changed.
    if (!servers && !receivers && !sender)
        b_OK->setEnabled(false);
    // Greyed parts are explained, as the other settings windows do.
    QStringList locked;
    if (!sender)
        locked << tr("the sender");
    if (!receivers)
        locked << tr("the receivers");
    if (!servers)
        locked << tr("the mail servers");
    // Three entries mean that nothing can be edited. Fewer are named: a user who may change only
    // the receivers reads "the sender, the mail servers".
    if (locked.size() == 3)
        l_ReadOnly->setText(tr("Read only: your user group has no write right for the e-mail settings."));
    else if (!locked.isEmpty())
        l_ReadOnly->setText(tr("Partly read only: your user group has no write right for %1.").arg(locked.join(QStringLiteral(", "))));
    l_ReadOnly->setVisible(!locked.isEmpty());
}

// Add is left out because it needs no row, just as New is left out for the servers.
// ApplyPermissions must come last to take back what the user has no right to.
void Tf_emailOptionen::EnableReceiverCommands(bool on)
{
    mi_ReceiverSettings->setEnabled(on);
    mi_DeleteReceiver->setEnabled(on);
    ApplyPermissions();
}

void Tf_emailOptionen::EnableServerCommands(bool on)
{
    for (QAction *a : {mi_ChangeServer, mi_DeleteServer, mi_IncreasePreference, mi_DecreasePreference})
        a->setEnabled(on);
    ApplyPermissions();
}

// Needs an entry in each of the two lists, which must already exist. The commands that add or
// delete entries call it when they have finished.
void Tf_emailOptionen::UpdateTestMailButton()
{
    b_Mailtest->setEnabled(FEMailReceiverList->Count() > 0 && FEMailServerList->Count() > 0);
}

void Tf_emailOptionen::showSender()
{
    tf_name->setText(FRealUserName);
    tf_firma->setText(FEMailSender->SenderCompany());
    tf_email->setText(FEMailSender->SenderEMail());
    tf_telefon->setText(FEMailSender->SenderPhone());
}

void Tf_emailOptionen::addReceiverRow(TEMailReceiver *r)
{
    auto *item = new QTreeWidgetItem(lv_Receiver);
    // The pointer is kept as a number in column 0. The row does not own the receiver, and the
    // handlers cast the number back to this same type, so the two sides must be changed together.
    item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(r)));
    updateReceiverRow(item);
}

void Tf_emailOptionen::updateReceiverRow(QTreeWidgetItem *item)
{
    auto *r = reinterpret_cast<TEMailReceiver *>(item->data(0, Qt::UserRole).value<quintptr>());
    item->setText(0, r->ReceiverTypeText());
    item->setText(1, r->MailAddress());
}

// Receivers marked for deletion are still in the list and are skipped here. Row numbers therefore
// need not match list indexes, and handlers must go by the pointer in the row.
void Tf_emailOptionen::ShowReceivers()
{
    lv_Receiver->clear();
    for (int i = 0; i < FEMailReceiverList->Count(); ++i)
        if (!FEMailReceiverList->GetReceiver(i)->Deleted())
            addReceiverRow(FEMailReceiverList->GetReceiver(i));
    if (lv_Receiver->topLevelItemCount() > 0)
        lv_Receiver->setCurrentItem(lv_Receiver->topLevelItem(0));
}

// Serves new and existing rows alike, so ChangeServer uses it to refresh a row. An unknown
// connection type is logged and its cell left empty.
void Tf_emailOptionen::fillServerRow(QTreeWidgetItem *item, TEMailServer *s)
{
    item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(s)));
    item->setText(0, s->Address());
    item->setText(1, QString::number(s->Port()));
    item->setText(2, s->UserName());
    QString type;
    switch (s->ConnectionType()) {
    case conLAN: type = QStringLiteral("LAN"); break;
    case conRAS: type = QStringLiteral("RAS"); break;
    default: Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Undefinierter Verbindungstyp: %1").arg(int(s->ConnectionType())));
    }
    item->setText(3, type);
    item->setText(4, s->RASConnectionName());
}

// Replaces all rows, so item pointers fetched before the call are invalid afterwards. The
// selection goes to the first row.
void Tf_emailOptionen::ShowServers()
{
    lv_Server->clear();
    for (int i = 0; i < FEMailServerList->Count(); ++i)
        if (!FEMailServerList->GetServer(i)->Deleted())
            fillServerRow(new QTreeWidgetItem(lv_Server), FEMailServerList->GetServer(i));
    if (lv_Server->topLevelItemCount() > 0)
        lv_Server->setCurrentItem(lv_Server->topLevelItem(0));
}

// An empty list leaves the commands as they are; otherwise they are switched on and, if no row is
// current, the first one becomes current.
void Tf_emailOptionen::enteringReceivers()
{
    if (lv_Receiver->topLevelItemCount() == 0)
        return;
    EnableReceiverCommands(true);
    if (!lv_Receiver->currentItem())
        lv_Receiver->setCurrentItem(lv_Receiver->topLevelItem(0));
}

// A hook takes the place of exec and has to end the dialog itself with accept or reject. If it
// does neither, the result stays Rejected and the caller changes nothing.
int Tf_emailOptionen::runSub(QDialog *dialog)
{
    if (auto &hook = SubDialogHook()) {
        hook(dialog);
        return dialog->result();
    }
    return dialog->exec();
}

void Tf_emailOptionen::AddReceiver()
{
    Tf_NewMailReceiver dialog(this, nullptr, [this](const QString &a) { return FEMailReceiverList->IsDuplicateActiveEMailAddress(a); });
    if (runSub(&dialog) == QDialog::Accepted) {
        // Read before TakeReceiver gives the object away. The list keeps it after the dialog is
        // gone, and the new row goes on pointing to it.
        TEMailReceiver *r = dialog.FEMailReceiver;
        FEMailReceiverList->Add(dialog.TakeReceiver());
        addReceiverRow(r);
        lv_Receiver->setCurrentItem(lv_Receiver->topLevelItem(lv_Receiver->topLevelItemCount() - 1));
        enteringReceivers();
    }
    UpdateTestMailButton();
}

void Tf_emailOptionen::DeleteReceiver()
{
    QTreeWidgetItem *item = lv_Receiver->currentItem();
    if (!item)
        return;
    // The receiver is only marked, not taken out of the list. Unlike the deletion of a server,
    // this asks no question.
    reinterpret_cast<TEMailReceiver *>(item->data(0, Qt::UserRole).value<quintptr>())->MarkForDeletion();
    // Deleting the item also takes it out of the tree, so the row count below is already the new
    // one.
    delete item;
    if (lv_Receiver->topLevelItemCount() > 0)
        enteringReceivers();
    else
        EnableReceiverCommands(false);
    UpdateTestMailButton();
}

void Tf_emailOptionen::ReceiverSettings()
{
    QTreeWidgetItem *item = lv_Receiver->currentItem();
    if (!item)
        return;
    auto *r = reinterpret_cast<TEMailReceiver *>(item->data(0, Qt::UserRole).value<quintptr>());
    Tf_NewMailReceiver dialog(this, r, [this](const QString &a) { return FEMailReceiverList->IsDuplicateActiveEMailAddress(a); });
    runSub(&dialog);
    updateReceiverRow(item); // the type is taken at once, also on Cancel
}

void Tf_emailOptionen::NewServer()
{
    Tf_TolvaMailNewServer dialog(this, nullptr);
    if (runSub(&dialog) == QDialog::Accepted) {
        // As in AddReceiver, the pointer is fetched before the list takes the server over.
        TEMailServer *s = dialog.FMailServer;
        FEMailServerList->Add(dialog.TakeServer());
        auto *item = new QTreeWidgetItem(lv_Server);
        fillServerRow(item, s);
        lv_Server->setCurrentItem(item);
        EnableServerCommands(true);
    }
    UpdateTestMailButton();
}

void Tf_emailOptionen::ChangeServer()
{
    QTreeWidgetItem *item = lv_Server->currentItem();
    if (!item)
        return;
    auto *s = reinterpret_cast<TEMailServer *>(item->data(0, Qt::UserRole).value<quintptr>());
    Tf_TolvaMailNewServer dialog(this, s);
    // The row needs refreshing only after OK, because the server dialog writes nothing before its
    // accept.
    if (runSub(&dialog) == QDialog::Accepted)
        fillServerRow(item, s);
}

void Tf_emailOptionen::DeleteServer()
{
    QTreeWidgetItem *item = lv_Server->currentItem();
    if (!item)
        return;
    auto *s = reinterpret_cast<TEMailServer *>(item->data(0, Qt::UserRole).value<quintptr>());
    if (!MessageBoxes::AskYes(tr("Delete outgoing mailserver\r\n%1 now?").arg(s->Address())))
        return;
    // The position is noted while the row still exists, so that the selection can stay near it.
    // Deleting row 2 of three leaves two rows and selects min(2, 1) = 1; deleting row 0 selects
    // the new row 0.
    const int row = lv_Server->indexOfTopLevelItem(item);
    // The question above was the last use of s. Neither s nor item may be used once these two
    // lines have run.
    FEMailServerList->Delete(s);
    delete item;
    const int rows = lv_Server->topLevelItemCount();
    if (rows > 0)
        lv_Server->setCurrentItem(lv_Server->topLevelItem(std::min(row, rows - 1)));
    EnableServerCommands(rows > 0);
    UpdateTestMailButton();
}

// Moves the selected server in the list first and then redraws the table from it. When the list
// reports no move, rows and selection stay untouched.
void Tf_emailOptionen::MovePreference(bool up)
{
    QTreeWidgetItem *item = lv_Server->currentItem();
    if (!item)
        return;
    const int row = lv_Server->indexOfTopLevelItem(item);
    const int rows = lv_Server->topLevelItemCount();
    auto *s = reinterpret_cast<TEMailServer *>(item->data(0, Qt::UserRole).value<quintptr>());
    const bool moved = up ? FEMailServerList->IncreasePriority(s) : FEMailServerList->DecreasePriority(s);
    if (!moved)
        return;
    // The rebuild destroys item and selects the first row, so only the row number worked out
    // before can carry the selection on.
    ShowServers();
    // The selection follows the moved server: of four rows, row 2 goes to 1 on up and to 3 on
    // down. The bounds keep the target on an existing row.
    int target = row;
    if (up && row > 0)
        target = row - 1;
    else if (!up && row < rows - 1)
        target = row + 1;
    lv_Server->setCurrentItem(lv_Server->topLevelItem(target));
}

// Asks the three working objects rather than the widgets, so text typed in the sender fields
// counts because their handlers pass it on at once.
bool Tf_emailOptionen::HasChanges() const
{
    return FEMailSender->Changed() || FEMailReceiverList->Changed() || FEMailServerList->Changed();
}

// A sender address is required only once the receiver list has entries; with an empty list a blank
// address passes. Otherwise the text must contain an @-sign.
bool Tf_emailOptionen::CheckSenderAddress()
{
    const QString email = tf_email->text();
    if ((!email.isEmpty() && email.contains(QLatin1Char('@'))) || FEMailReceiverList->Count() == 0)
        return true;
    MessageBoxes::Error(tr("Sender e-mail address must be given and be of the following format: user@example.com"));
    return false;
}

void Tf_emailOptionen::showError(const std::exception &e)
{
    MessageBoxes::Error(tr("Error on database operation") + QStringLiteral("\r\n") + tr("Details: ") + QString::fromUtf8(e.what()));
}

// Shows errors itself and returns normally after them, so callers do not learn whether it worked.
// The parts are saved in the order sender, receivers, servers, and a throw leaves the later ones
// unwritten. The handlers for the save exceptions must stand before the one for std::exception,
// which would catch them as well.
void Tf_emailOptionen::SaveAll()
{
    try {
        if (FEMailSender->Changed())
            FEMailSender->SaveSender(FComServer);
        // Only a changed list is written: a user with the right on one list
        // saves it without being refused on the other.
        if (FEMailReceiverList->Changed())
            FEMailReceiverList->SaveToDatabase();
        if (FEMailServerList->Changed())
            FEMailServerList->SaveServer(FComServer);
    } catch (const EAuthorityException &e) {
        MessageBoxes::Error(tr("No permission for object %1,\r\nno user logged in or application is locked").arg(e.AuthorityObject()));
    } catch (const ESenderSaveException &e) {
        showError(e);
    } catch (const EReceiverSaveException &e) {
        showError(e);
    } catch (const EServerSaveException &e) {
        showError(e);
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler beim Speichern der Mail Konfiguration"), e);
        showError(e);
    }
}

void Tf_emailOptionen::OKClick()
{
    // A refused sender address keeps the dialog open for correction. After saving, close() leads
    // to closeEvent, which asks again if something still counts as changed.
    if (HasChanges()) {
        if (!CheckSenderAddress())
            return;
        SaveAll();
    }
    close();
}

// The test call is given no settings and only returns the server that was used. Edits that exist
// in this dialog alone would not take part, so they are saved first, or the test is called off.
void Tf_emailOptionen::MailTest()
{
    if (HasChanges()) {
        if (!MessageBoxes::AskYes(tr("Before sending the test mail all settings not yet saved\r\nneed to be saved. Save changes now?"))) {
            MessageBoxes::Information(tr("E-Mail has not been sent due to unsaved settings."));
            return;
        }
        if (!CheckSenderAddress())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        SaveAll();
        QApplication::restoreOverrideCursor();
    }
    try {
        QString server;
        OleCheck(FComServer->SendTestMail(server), "SendTestMail");
        // The call can succeed and still bring back no server name; that counts as a mail that was
        // not sent.
        if (!server.isEmpty())
            MessageBoxes::Information(tr("E-Mail has been sent successfully via this server:") + QStringLiteral("\r\n") + server);
        else
            MessageBoxes::Error(tr("Failure during sending of the E-Mail."));
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Testmailversand: ") + QString::fromUtf8(e.what()));
        MessageBoxes::Error(tr("Failure during sending of the E-Mail."));
    }
}

void Tf_emailOptionen::closeEvent(QCloseEvent *e)
{
    // Limits the save question, the log entry and the message to the main window to the first
    // close event.
    if (!FClosed) {
        FClosed = true;
        // The order matters: the sender address is checked only after the user has chosen to save,
        // so declining closes without an error message.
        if (HasChanges() &&
            MessageBoxes::AskYes(tr("Save changes now?")) &&
            CheckSenderAddress())
            SaveAll();
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("E-Mail Optionen Dialog geschlossen"));
        // The main window switches its menu on again; an owning dialog
        // (the failure reactions) keeps it off while it stays open.
        if (auto *w = qobject_cast<Tf_Struktur *>(parentWidget())) {
            w->raise();
            w->activateWindow();
            VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, w);
        }
    }
    e->accept();
    // Ends a modal run as well. The result is Rejected even after OK, so it does not tell whether
    // settings were saved.
    QDialog::done(QDialog::Rejected);
}

Tf_emailOptionen *ShowEmailOptions(QWidget *owner, const IAuthorizationInfo *permissions, const QString &realUserName,
                                   IruvoMarlun *com, bool modal)
{
    return ExecOrShow(new Tf_emailOptionen(owner, permissions, realUserName, com), modal);
}
