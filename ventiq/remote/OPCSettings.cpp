/*
 * Lets a user edit, check and apply the settings of the two remote servers that TRemoteLogic
 * holds. The constructor creates the controls, lays them out, fills them from the logic and only
 * then connects the signals; each step relies on the one before. OKClick checks the input first,
 * then passes it to the logic, has it saved and applied, and shows what the servers refused. The
 * dialog closes after OK only if saving worked and no server refused to start. With the REST
 * interface on, WriteOPCIni comes last, as it needs the settings to be stored already.
 */
#include "ventiq/remote/OPCSettings.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/remote/RemoteLogic.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("TolvaRemoteSettings");
} // namespace

QPointer<Tf_OPCSettings> Tf_OPCSettings::FCurrent;

QString Tf_OPCSettings::SaveStartPath()
{
    // The location can be empty or name a folder that does not exist, so both cases fall back to
    // the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(QStringLiteral("opc.ini"));
}

// The returned reference is to one function-local static, so assigning to it replaces the question
// for all later calls in the process.
std::function<QString(QWidget *, const QString &)> &Tf_OPCSettings::SaveFileNameSlot()
{
    static std::function<QString(QWidget *, const QString &)> slot = [](QWidget *parent, const QString &startPath) {
        // QFileDialog gets the folder and the file name separately: the folder here, the suggested
        // name through selectFile.
        QFileDialog d(parent, tr("Save OPC-Server ini file"), QFileInfo(startPath).absolutePath());
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setNameFilter(tr("ini-file (*.ini)"));
        // A name typed without an extension gets this one: "opc" comes back as "opc.ini".
        d.setDefaultSuffix(QStringLiteral("ini"));
        d.selectFile(QFileInfo(startPath).fileName());
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    return slot;
}

QString Tf_OPCSettings::LocalAddress()
{
    // The first match in the order Qt lists the interfaces wins. With several active adapters the
    // result therefore depends on that order.
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol && !e.ip().isLoopback())
                return e.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}

Tf_OPCSettings *Tf_OPCSettings::Current() { return FCurrent.data(); }

// The three arguments count only when a new dialog is made; an open one keeps its own owner and
// logic. The logic is kept as a plain pointer and must outlive the dialog, while the permissions
// are read in the constructor alone.
Tf_OPCSettings *Tf_OPCSettings::ShowDialog(QWidget *owner, const IAuthorizationInfo *permissions, TRemoteLogic *logic)
{
    // FCurrent is a QPointer, so it turns null by itself once the closed dialog has been deleted,
    // and the next call makes a fresh one with newly read settings.
    if (!FCurrent)
        FCurrent = new Tf_OPCSettings(owner, permissions, logic);
    FCurrent->show();
    FCurrent->raise();
    return FCurrent.data();
}

Tf_OPCSettings::Tf_OPCSettings(QWidget *owner, const IAuthorizationInfo *permissions, TRemoteLogic *logic)
    : QDialog(owner)
    , FLogic(logic)
    , FAddress(LocalAddress())
{
    setObjectName(QStringLiteral("f_OPCSettings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Remote control settings"));
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Remote Einstellungen Dialog erzeugt"));
    createControls();
    layOutControls();
    // Filling comes before connecting, so that setText and setChecked do not each trigger
    // UpdateURLs. It must follow layOutControls, which creates the error strip that showSettings
    // may fill.
    showSettings(logic);
    connectControls();
    // A null permissions pointer counts as no write right. The user and password boxes are not in
    // the list because showSettings has disabled them already, and the only button that enables
    // them is disabled here. Cancel and Help stay usable.
    if (!permissions || !permissions->HasWritePermission(4022)) {
        for (QWidget *w : std::initializer_list<QWidget *>{cb_OPC, cb_OPCHTTPS, e_OPCPort, cb_Website, cb_WebsiteHTTPS, e_WebPort,
                                                            cb_Refresh, b_ChangePassword, b_OK})
            w->setEnabled(false);
        l_ReadOnly->show();
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Keine Änderungsberechtigung für Remote Einstellungen Dialog"));
    }
}

// Qt chains the Tab order by construction, so moving a creation line here moves the control in
// that order, whatever the layout says.
void Tf_OPCSettings::createControls()
{
    auto portEdit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(5);
        // The validator only keeps out non-digits. An empty box or 70000 can still be entered; the
        // range is checked in OKClick.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), e));
        return e;
    };
    auto check = [this](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto urlLabel = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    cb_OPC = check("cb_OPC", tr("REST interface for the OPC server"));
    cb_OPCHTTPS = check("cb_OPCHTTPS", tr("Use HTTPS instead of HTTP"));
    e_OPCPort = portEdit("e_OPCPort");
    e_OPCPort->setText(QStringLiteral("1024"));
    l_OPCURL = urlLabel("l_OPCURL");
    e_User = new QLineEdit(this);
    e_User->setObjectName(QStringLiteral("e_User"));
    e_User->setMaxLength(20);
    e_Password = new QLineEdit(this);
    e_Password->setObjectName(QStringLiteral("e_Password"));
    e_Repeat = new QLineEdit(this);
    e_Repeat->setObjectName(QStringLiteral("e_Repeat"));
    for (QLineEdit *e : {e_Password, e_Repeat}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(32);
    }
    b_ChangePassword = new QPushButton(tr("&Change password"), this);
    b_ChangePassword->setObjectName(QStringLiteral("b_ChangePassword"));
    b_ChangePassword->setToolTip(tr("Allows the password to be changed"));
    cb_Website = check("cb_Website", tr("Fan status website"));
    cb_WebsiteHTTPS = check("cb_WebsiteHTTPS", tr("Use HTTPS instead of HTTP"));
    e_WebPort = portEdit("e_WebPort");
    e_WebPort->setText(QStringLiteral("80"));
    l_WebURL = urlLabel("l_WebURL");
    cb_Refresh = new QComboBox(this);
    cb_Refresh->setObjectName(QStringLiteral("cb_Refresh"));
    for (const char *v : {"0", "1", "5", "15", "30", "60", "720", "1440"})
        cb_Refresh->addItem(QLatin1String(v));
    // Index 2 is the entry "5". It stays selected when the logic's interval is not among the
    // entries, since showSettings then leaves the index alone.
    cb_Refresh->setCurrentIndex(2);
    b_OK = new QPushButton(tr("&OK"), this);
    b_Cancel = new QPushButton(tr("&Cancel"), this);
    b_Help = new QPushButton(tr("&Help"), this);
}

// Adding a control to a form makes it a child of that form's group box instead of the dialog. The
// member pointers stay valid, and Qt frees the controls with their new parents.
void Tf_OPCSettings::layOutControls()
{
    auto *opc = new QGroupBox(this);
    auto *opcForm = new QFormLayout(opc);
    opcForm->addRow(cb_OPC);
    opcForm->addRow(cb_OPCHTTPS);
    opcForm->addRow(tr("Port"), e_OPCPort);
    opcForm->addRow(l_OPCURL);
    opcForm->addRow(tr("User name"), e_User);
    opcForm->addRow(tr("Password"), e_Password);
    opcForm->addRow(tr("Repeat password"), e_Repeat);
    opcForm->addRow(b_ChangePassword);
    auto *web = new QGroupBox(this);
    auto *webForm = new QFormLayout(web);
    webForm->addRow(cb_Website);
    webForm->addRow(cb_WebsiteHTTPS);
    webForm->addRow(tr("Port"), e_WebPort);
    webForm->addRow(l_WebURL);
    webForm->addRow(tr("Refresh interval min (0 = never)"), cb_Refresh);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(b_OK);
    buttons->addWidget(b_Cancel);
    buttons->addWidget(b_Help);
    // The strip is built hidden and takes no room in the layout until showStartErrors has
    // something to tell.
    l_StartErrors = new QLabel(this);
    l_StartErrors->setObjectName(QStringLiteral("l_StartErrors"));
    l_StartErrors->setWordWrap(true);
    l_StartErrors->setStyleSheet(QStringLiteral("color: #B00000"));
    l_StartErrors->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l_StartErrors->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(l_StartErrors);
    l_ReadOnly = MakeReadOnlyNotice(this, tr("Read only: your user group has no write right for the remote control settings."));
    layout->addWidget(l_ReadOnly);
    layout->addWidget(opc);
    layout->addWidget(web);
    layout->addLayout(buttons);
}

void Tf_OPCSettings::showSettings(TRemoteLogic *logic)
{
    // The controls show the logic's values; the login boxes wait for "&Change password".
    cb_OPC->setChecked(logic->OPC());
    cb_OPCHTTPS->setChecked(logic->OPCHTTPS());
    e_OPCPort->setText(QString::number(logic->OPCPort()));
    // OPCIniChanged compares against these three values at OK. The port is kept as text because it
    // is compared with the text of the box.
    FOpenedOPC = logic->OPC();
    FOpenedOPCHTTPS = logic->OPCHTTPS();
    FOpenedOPCPort = e_OPCPort->text();
    cb_Website->setChecked(logic->StatusWebsite());
    cb_WebsiteHTTPS->setChecked(logic->StatusHTTPS());
    e_WebPort->setText(QString::number(logic->StatusPort()));
    // findText gives -1 for an interval that is not in the list.
    const int refresh = cb_Refresh->findText(QString::number(logic->StatusRefresh()));
    if (refresh >= 0)
        cb_Refresh->setCurrentIndex(refresh);
    e_User->setText(logic->UserName());
    // The enabled state of these boxes doubles as a flag: OKClick takes enabled boxes to mean that
    // the login is to be changed, and otherwise leaves the stored login alone.
    for (QLineEdit *e : {e_User, e_Password, e_Repeat})
        e->setEnabled(false);
    // Called by hand because the text and check signals are not connected yet.
    UpdateURLs();
    // A server that could not start (at the program's start, say the status
    // page on a port an unprivileged user may not open) is named here with
    // the reason and the setting to change.
    if (const QStringList pending = logic->TakeStartErrors(); !pending.isEmpty())
        showStartErrors(pending);
}

void Tf_OPCSettings::connectControls()
{
    connect(e_OPCPort, &QLineEdit::textChanged, this, &Tf_OPCSettings::UpdateURLs);
    connect(e_WebPort, &QLineEdit::textChanged, this, &Tf_OPCSettings::UpdateURLs);
    connect(cb_OPCHTTPS, &QCheckBox::toggled, this, &Tf_OPCSettings::UpdateURLs);
    connect(cb_WebsiteHTTPS, &QCheckBox::toggled, this, &Tf_OPCSettings::UpdateURLs);
    // This is a one-way switch: the button disables itself, and the login boxes stay open until
    // the dialog closes. From then on OK demands a complete login.
    connect(b_ChangePassword, &QPushButton::clicked, this, [this] {
        for (QLineEdit *e : {e_User, e_Password, e_Repeat})
            e->setEnabled(true);
        b_ChangePassword->setEnabled(false);
        e_Password->setFocus();
    });
    connect(b_OK, &QPushButton::clicked, this, &Tf_OPCSettings::OKClick);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(b_Help, &QPushButton::clicked, this, [] {
        if (TData *d = TData::Data())
            ShowHelpContext(1464, d->AppDir());
    });
    HelpKey::SetTopic(this, 1464);
}

void Tf_OPCSettings::UpdateURLs()
{
    auto scheme = [](bool https) { return https ? QStringLiteral("https://") : QStringLiteral("http://"); };
    l_OPCURL->setText(scheme(cb_OPCHTTPS->isChecked()) + FAddress + QLatin1Char(':') + e_OPCPort->text() + QStringLiteral("/datasnap/Tventiq/"));
    l_WebURL->setText(scheme(cb_WebsiteHTTPS->isChecked()) + FAddress + QLatin1Char(':') + e_WebPort->text()
                      + QStringLiteral("/datasnap/Tventiq/FanStatusList"));
}

// All checks come before the first setter, so input that is refused leaves the logic's settings as
// they were.
void Tf_OPCSettings::OKClick()
{
    // The method is public and can be called without the button, so the read-only state is tested
    // here again.
    if (!b_OK->isEnabled())
        return;
    if (e_Password->isEnabled()) {
        // Two empty boxes are equal and pass this comparison; the next check catches them.
        if (e_Password->text() != e_Repeat->text()) {
            MessageBoxes::Error(tr("New password and its repetition\r\ndo not match!\r\nPlease enter password and repetition again.\r\n"
                                   "Pay attention to the casing of your input."));
            // The message asks for both again: they start empty.
            e_Password->clear();
            e_Repeat->clear();
            e_Password->setFocus();
            return;
        }
        // A remote login without password would open the plant to anyone.
        if (e_Password->text().isEmpty()) {
            MessageBoxes::Error(tr("Please enter a password for the remote access."));
            e_Password->setFocus();
            return;
        }
        if (e_User->text().trimmed().isEmpty()) {
            MessageBoxes::Error(tr("Please enter a user name for the remote access."));
            e_User->setFocus();
            return;
        }
    }
    // Returns the number through value and reports a bad one itself. Empty text fails in toInt, 0
    // and 65536 fail the range.
    auto port = [](QLineEdit *e, int &value) {
        bool ok = false;
        value = e->text().toInt(&ok);
        if (ok && value >= 1 && value <= 65535)
            return true;
        MessageBoxes::Error(tr("Port number must be between 1 and 65535!"));
        e->setFocus();
        return false;
    };
    int opcPort = 0, webPort = 0;
    // The || stops at the first bad port, so the user gets one message at a time. Both ports are
    // checked even when their server is switched off, because both are stored.
    if (!port(e_OPCPort, opcPort) || !port(e_WebPort, webPort))
        return;
    // Equal ports collide only when both servers run: 8080 twice is accepted while one of them is
    // off.
    if (opcPort == webPort && cb_OPC->isChecked() && cb_Website->isChecked()) {
        MessageBoxes::Error(tr("Port numbers for OPC connection and website may not be equal!"));
        e_OPCPort->setFocus();
        return;
    }
    const uint32_t refresh = cb_Refresh->currentText().toUInt();
    // The logic still holds the old interval here, so this must stay ahead of SetStatusRefresh.
    // Going from 0 to 5 shows the hint; going from 5 to 15 does not.
    if (cb_WebsiteHTTPS->isChecked() && FLogic->StatusRefresh() == 0 && refresh > 0)
        MessageBoxes::Information(tr("Website refresh interval has been changed in a way\r\nwhich requires reloading the website if it is\r\n"
                                     "open in a browser."));
    // Discards refusals collected earlier, so that the list taken after saving tells only of this
    // attempt.
    FLogic->TakeStartErrors();
    FLogic->SetOPC(cb_OPC->isChecked());
    FLogic->SetOPCHTTPS(cb_OPCHTTPS->isChecked());
    FLogic->SetOPCPort(uint16_t(opcPort));
    FLogic->SetStatusWebsite(cb_Website->isChecked());
    FLogic->SetStatusHTTPS(cb_WebsiteHTTPS->isChecked());
    FLogic->SetStatusPort(uint16_t(webPort));
    FLogic->SetStatusRefresh(refresh);
    // The user name is stored trimmed, just as it was checked; the password is stored exactly as
    // typed, spaces included.
    if (e_User->isEnabled()) {
        FLogic->SetUserName(e_User->text().trimmed());
        FLogic->SetPassword(e_Password->text());
    }
    QString error;
    bool saved = false;
    // An exception counts as a failed save: saved stays false and its text becomes the reason in
    // the message below.
    try {
        // Stored settings take effect at once: the servers stop, start or
        // move as set.
        saved = FLogic->SaveAndApplyChanges(&error);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // The strip of the dialog tells what this OK left: a server that does
    // not run, or nothing once every switched-on server runs.
    const QStringList startErrors = FLogic->TakeStartErrors();
    showStartErrors(FLogic->ServerProblems());
    // When a start and the save both fail, the two messages appear one after the other, this one
    // first.
    if (!startErrors.isEmpty())
        MessageBoxes::Error(tr("The remote server could not be started:\r\n%1").arg(startErrors.join(QStringLiteral("\r\n"))));
    if (!saved) {
        MessageBoxes::Error(tr("The remote control settings could not be saved.\r\nReason: %1").arg(error));
        return;
    }
    // A server that could not start (a port in use, a refused key) keeps
    // the dialog open on its refusal, so that another port or setting can be
    // given at once; the file for the OPC server waits for a server that runs.
    if (!startErrors.isEmpty())
        return;
    if (cb_OPC->isChecked())
        WriteOPCIni();
    close();
}

void Tf_OPCSettings::showStartErrors(const QStringList &errors)
{
    // OKClick comes here after each save attempt, so an empty list also removes what an earlier
    // attempt left on show.
    if (errors.isEmpty()) {
        l_StartErrors->clear();
        l_StartErrors->hide();
        return;
    }
    l_StartErrors->setText(tr("The remote server could not be started:") + QLatin1Char('\n') + errors.join(QLatin1Char('\n')));
    l_StartErrors->show();
}

void Tf_OPCSettings::WriteOPCIni()
{
    // A failed write is reported but not passed on. The settings are stored by then, so OKClick
    // closes the dialog all the same.
    auto write = [this](const QString &file, const QString &host) {
        try {
            FLogic->CreateOPCServerIniFile(file, host);
        } catch (const std::exception &e) {
            MessageBoxes::Error(tr("Failure saving opc.ini.\r\nReason: %1\r\nRemote access via OPC will not work.").arg(QString::fromUtf8(e.what())));
        }
    };
    const QString local = TRemoteLogic::GetLocalOPCIniName();
    // An ini file at the local place stands for an OPC server installed on this computer. It is
    // rewritten at each successful OK without a question.
    if (QFileInfo::exists(local)) {
        write(local, QStringLiteral("127.0.0.1"));
        return;
    }
    // A file saved for another computer is asked for once, not at every OK.
    if (!OPCIniChanged())
        return;
    // The file is for an OPC server on another computer: it names this
    // computer by the address the dialog shows, not by the loopback address
    // a server on this computer uses. The message box wraps the paragraphs.
    MessageBoxes::Information(tr("No local OPC-server installation found. Please save opc.ini somewhere using the dialog displayed next "
                                 "and copy it onto the computer the OPC server (Orvane) is installed on, into its folder Orvane in "
                                 "the common application-data folder (on this computer that folder would be %1).\n\n"
                                 "The file reaches Ventiq at this computer's address %2, as this dialog shows it; change the address "
                                 "in the file only if the OPC server reaches this computer by another one.")
                                  .arg(QDir::toNativeSeparators(QFileInfo(local).absolutePath()), FAddress));
    const QString chosen = SaveFileNameSlot()(this, SaveStartPath());
    if (chosen.isEmpty()) {
        MessageBoxes::Information(tr("Saving of opc.ini has been cancelled. Ventiq related \r\nsettings have been saved to database nonetheless."));
        return;
    }
    // FAddress was determined once in the constructor, so the file names the same address as the
    // URL labels and the message above.
    write(chosen, FAddress);
}

// The user name needs no test of its own, as it can be edited only while the password box is
// enabled. The opening values are not renewed by an OK that left the dialog open, so a port
// changed in that attempt still counts in the next one. Ports are compared as text: "01024"
// differs from "1024". A change to the website settings alone gives false.
bool Tf_OPCSettings::OPCIniChanged() const
{
    return !FOpenedOPC || cb_OPCHTTPS->isChecked() != FOpenedOPCHTTPS || e_OPCPort->text() != FOpenedOPCPort || e_Password->isEnabled();
}

// OK, Cancel, Escape and the window's close button all pass through here, so the owner is told in
// one place; without a parent no message is posted. QDialog::closeEvent is deliberately not
// called: it would call reject, which leads back to close.
void Tf_OPCSettings::closeEvent(QCloseEvent *e)
{
    if (QWidget *w = parentWidget()) {
        w->raise();
        w->activateWindow();
        VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, w);
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Remote Einstellungen Dialog beendet"));
    e->accept();
}

// Escape arrives here. Sending it through close makes it run closeEvent like the other ways out.
void Tf_OPCSettings::reject() { close(); }
