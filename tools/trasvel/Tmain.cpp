/*
 * Runs a wizard that gives an Ethernet converter its IP address and then configures it over
 * Telnet. b_NextClick raises FStep and enters the next step: load the chosen definition file,
 * check the addresses against the local networks, create a static ARP entry, ping the new address,
 * run the script. Each step relies on what the earlier ones stored, above all the script lines,
 * the four address parts and the matching adapter. EndProgram is the common way out; its FQuittApp
 * and FExitCode tell code still waiting in a ping or dialog to stop.
 */
#include "tools/trasvel/Tmain.h"

#include "gemeinsamme_bibliotheken/network/IcmpPing.h"
#include "gemeinsamme_bibliotheken/network/PrivilegedObject.h"
#include "gemeinsamme_bibliotheken/network/TnScript.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/widgets/InfoForm.h"
#include "gemeinsamme_bibliotheken/widgets/TelnetTerminalWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Ethernet converter configurator");
const QString kAssigning = QStringLiteral("Assigning and verifying address...");

} // namespace

// Accepts a file only if its first line gives version 2 and its second a name. The keywords may be
// in any case. On failure name is left untouched; it may also be null if only the check is wanted.
bool ReadCDEFHeader(const QString &fileName, QString *name)
{
    QStringList lines;
    if (!LoadScriptLines(fileName, lines, nullptr) || lines.size() < 2)
        return false;
    const QString &version = lines.at(0);
    if (!version.startsWith(QStringLiteral("VERSION="), Qt::CaseInsensitive))
        return false;
    bool ok = false;
    // Blanks around the number are ignored, so "version= 2" passes, while "VERSION=3" and
    // "VERSION=2.0" do not: the first is another number, the second no integer.
    if (version.mid(version.indexOf(QLatin1Char('=')) + 1).trimmed().toInt(&ok) != 2 || !ok)
        return false;
    const QString &nameLine = lines.at(1);
    if (!nameLine.startsWith(QStringLiteral("NAME="), Qt::CaseInsensitive))
        return false;
    if (name)
        *name = nameLine.mid(nameLine.indexOf(QLatin1Char('=')) + 1);
    return true;
}

// Can end the program before the window is ever shown: with code 4 without the needed rights, with
// code 1 without a usable definition file. In both cases onEnd has been called by the time the
// constructor returns.
Tmain::Tmain(const QString &programFolder, const QStringList &arguments, std::function<void(int)> onEnd, QWidget *parent)
    : QMainWindow(parent)
    , FProgramFolder(programFolder)
    , FOnEnd(std::move(onEnd))
    , FTerminal(std::make_unique<TTnScript>())
    , FPing(std::make_unique<TIcmpPing>())
{
    if (!FOnEnd)
        FOnEnd = [](int code) { QCoreApplication::exit(code); };
    // Comes before the checks, because loading the models fills a list that is created here.
    buildWindow();
    // 1. The right to write static ARP entries.
    if (!CheckAdmin(HalvrinPath(FProgramFolder))) {
        showError(QStringLiteral("You must be administrator to run this application!"));
        EndProgram(4);
        return;
    }
    // 2. First page, hidden switch.
    FStep = 1;
    // Steps count from 1 and pages from 0, so step n shows page n - 1.
    Pages->setCurrentIndex(0);
    FIPIndex = 0;
    // Only the first argument after the program name is looked at, in any case. It opens the
    // terminal window in step 5.
    FShowDebugWindow = arguments.size() > 1 && arguments.at(1).toUpper() == QStringLiteral("/QUINTVOLTRACE");
    // 3. The models.
    LoadConverterTypes();
    // EndProgram has already run, and there is no row to select.
    if (FExitCode >= 0)
        return;
    lb_Types->setCurrentRow(0);
    lb_Types->setFocus();
    FQuittApp = false;
}

// The script run holds a plain pointer to the terminal and a callback into this window, so it is
// released here, while both still exist.
Tmain::~Tmain()
{
    FQuittApp = true;
    FTnCfg.reset();
}

// The pages must be added in the order of the steps, since b_NextClick selects them by index.
void Tmain::buildWindow()
{
    setWindowTitle(kCaption);
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(file->addAction(QStringLiteral("&About")), &QAction::triggered, this, &Tmain::AboutClick);
    connect(file->addAction(QStringLiteral("&Exit")), &QAction::triggered, this, &Tmain::b_CancelClick);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    Pages = new QStackedWidget(central);
    layout->addWidget(Pages);

    // Page 1: the model.
    auto *p1 = new QWidget;
    auto *l1 = new QVBoxLayout(p1);
    l1->addWidget(new QLabel(QStringLiteral("Select the type of the converter:")));
    lb_Types = new QListWidget;
    lb_Types->installEventFilter(this);
    l1->addWidget(lb_Types);
    Pages->addWidget(p1);

    // Page 2: MAC and IP address.
    auto *p2 = new QWidget;
    auto *l2 = new QVBoxLayout(p2);
    l2->addWidget(new QLabel(QStringLiteral("MAC address of the converter:")));
    auto *macRow = new QHBoxLayout;
    const QString yellow = QStringLiteral("QLineEdit:focus { background: yellow; }");
    // The first three bytes are filled in and can be overwritten; entering the page puts the focus
    // on the fourth.
    const char *macDefaults[6] = {"00", "C0", "3D", "", "", ""};
    for (int i = 0; i < 6; ++i) {
        e_mac[i] = new QLineEdit(QString::fromLatin1(macDefaults[i]));
        e_mac[i]->setMaxLength(2);
        // Allows an empty field and a single digit, as both occur while typing.
        // ValidateAddressInput refuses the first and pads the second.
        e_mac[i]->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), e_mac[i]));
        e_mac[i]->setStyleSheet(yellow);
        e_mac[i]->installEventFilter(this);
        // textEdited is emitted for input by the user but not for setText, so the change to upper
        // case does not call this again. Typing "3d" leaves "3D" and moves on; the sixth field
        // leads to the first IP field.
        connect(e_mac[i], &QLineEdit::textEdited, this, [this, i](const QString &t) {
            if (t != t.toUpper())
                e_mac[i]->setText(t.toUpper());
            if (t.size() == 2)
                (i < 5 ? static_cast<QWidget *>(e_mac[i + 1]) : e_ip[0])->setFocus();
        });
        macRow->addWidget(e_mac[i]);
        if (i < 5)
            macRow->addWidget(new QLabel(QStringLiteral("-")));
    }
    l2->addLayout(macRow);
    l2->addWidget(new QLabel(QStringLiteral("New IP address of the converter:")));
    auto *ipRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        e_ip[i] = new QLineEdit;
        e_ip[i]->setMaxLength(3);
        // Digits only, but up to 999; the limit of 255 is checked when Next is clicked.
        e_ip[i]->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), e_ip[i]));
        e_ip[i]->setStyleSheet(yellow);
        e_ip[i]->installEventFilter(this);
        // Jumps after the third digit only; shorter parts are left with Enter or Space through
        // eventFilter. b_Next is created further down, which works because it is read when the
        // user types and not when the connection is made.
        connect(e_ip[i], &QLineEdit::textEdited, this, [this, i](const QString &t) {
            if (t.size() == 3)
                (i < 3 ? static_cast<QWidget *>(e_ip[i + 1]) : b_Next)->setFocus();
        });
        ipRow->addWidget(e_ip[i]);
        if (i < 3)
            ipRow->addWidget(new QLabel(QStringLiteral(".")));
    }
    l2->addLayout(ipRow);
    l2->addStretch();
    Pages->addWidget(p2);

    // Page 3: connect the converter.
    auto *p3 = new QWidget;
    auto *l3 = new QVBoxLayout(p3);
    auto *connectText = new QLabel(QStringLiteral("Connect the converter to this computer's network and switch it on, "
                                                  "then click \"Next\"."));
    connectText->setWordWrap(true);
    l3->addWidget(connectText);
    l3->addStretch();
    Pages->addWidget(p3);

    // Page 4: address assignment.
    auto *p4 = new QWidget;
    auto *l4 = new QVBoxLayout(p4);
    l_AssignWait = new QLabel(QStringLiteral("Assigning IP-Address, please wait..."));
    l4->addWidget(l_AssignWait);
    l_AssignStatus = new QLabel;
    l4->addWidget(l_AssignStatus);
    pb_Assign = new QProgressBar;
    // One step for each of the four pings.
    pb_Assign->setRange(0, 4);
    pb_Assign->setValue(0);
    l4->addWidget(pb_Assign);
    l4->addStretch();
    Pages->addWidget(p4);

    // Page 5: the script.
    auto *p5 = new QWidget;
    auto *l5 = new QVBoxLayout(p5);
    l_TelnetWait = new QLabel(QStringLiteral("Please wait..."));
    l5->addWidget(l_TelnetWait);
    l_Action = new QLabel;
    l_Action->setVisible(false);
    l5->addWidget(l_Action);
    pb_Telnet = new QProgressBar;
    l5->addWidget(pb_Telnet);
    l5->addStretch();
    Pages->addWidget(p5);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    b_Next = new QPushButton(QStringLiteral("&Next >"));
    b_Cancel = new QPushButton(QStringLiteral("&Cancel"));
    buttons->addWidget(b_Next);
    buttons->addWidget(b_Cancel);
    layout->addLayout(buttons);
    connect(b_Next, &QPushButton::clicked, this, &Tmain::b_NextClick);
    connect(b_Cancel, &QPushButton::clicked, this, &Tmain::b_CancelClick);
    // Tied to the window and not to the button, so it is not switched off together with b_Cancel.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &Tmain::b_CancelClick);
    setCentralWidget(central);
}

// Moves the focus by keyboard in the model list and the address fields. Returning true swallows
// the key; returning false lets the field handle it as usual.
bool Tmain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == lb_Types) {
        if (enter) {
            b_Next->setFocus();
            return true;
        }
        return false;
    }
    // The ten address fields in a chain.
    QList<QLineEdit *> chain;
    for (QLineEdit *e : e_mac)
        chain << e;
    for (QLineEdit *e : e_ip)
        chain << e;
    // Positions 0 to 5 are the MAC fields, 6 to 9 the IP fields, and -1 means the object is none
    // of them.
    const int at = int(chain.indexOf(static_cast<QLineEdit *>(watched)));
    if (at < 0)
        return QMainWindow::eventFilter(watched, event);
    const bool ipField = at >= 6;
    // Space counts as "next" in the IP fields only, so "10 0 0 5" can be typed in one go. From
    // position 9 the focus goes to Next.
    if (enter || (ipField && key == Qt::Key_Space)) {
        (at + 1 < chain.size() ? static_cast<QWidget *>(chain.at(at + 1)) : b_Next)->setFocus();
        return true;
    }
    // In an empty field there is nothing to delete, so the key steps back. In a filled one it
    // falls through and deletes as usual.
    if (key == Qt::Key_Backspace && chain.at(at)->text().isEmpty() && at > 0) {
        chain.at(at - 1)->setFocus();
        return true;
    }
    return false;
}

void Tmain::showError(const QString &text)
{
    // While the window is hidden, as in the constructor, the box has no parent. exec runs its own
    // event loop, so the program may have been ended by the time it returns.
    QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

void Tmain::setStatus(QLabel *label, const QString &text, const char *color)
{
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
}

// The first call decides the exit code; later ones return early. FExitCode is set before anything
// is cancelled or hidden, so a call that comes back in from there does no work twice.
void Tmain::EndProgram(int code)
{
    FQuittApp = true;
    if (FExitCode >= 0)
        return;
    FExitCode = code;
    // FQuittApp is already true here, so AssignAndVerifyAddress returns as soon as its ping does.
    FPing->Cancel();
    // Exists from step 5 on only.
    if (FTnCfg)
        FTnCfg->Abort();
    if (TelnetWindow)
        TelnetWindow->hide();
    hide();
    FOnEnd(code);
}

void Tmain::closeEvent(QCloseEvent *event)
{
    // Closing the window counts as Cancel. If the program has already ended with another code,
    // that code stays.
    EndProgram(0);
    event->accept();
}

void Tmain::b_CancelClick()
{
    EndProgram(0);
}

void Tmain::AboutClick()
{
    TInfoForm info(this);
    info.exec();
}

// Row n of the list and entry n of FFileNames belong together. They are only ever appended as a
// pair, so the visible list must not be sorted on its own. Files with an unsuitable header are
// skipped without a message.
void Tmain::LoadConverterTypes()
{
    const QDir dir(FProgramFolder);
    // In the order the file system lists them.
    for (const QString &file : dir.entryList({QStringLiteral("*.cdef")}, QDir::Files, QDir::Unsorted)) {
        QString name;
        if (!ReadCDEFHeader(dir.filePath(file), &name))
            continue;
        lb_Types->addItem(name);
        FFileNames.append({file});
    }
    if (lb_Types->count() == 0) {
        showError(QStringLiteral("No converter definition files (.cdef) found!\r\nTerminating application!"));
        EndProgram(1);
    }
}

// Read once, on entering the address page. A failed check returns to that page without reading
// again, so a network that comes up later is not in the list.
void Tmain::FillAdapterList()
{
    FIPAddressList = GetAdaptersInfo();
}

// FStep is raised first and then names the step being entered. A step that cannot be entered sets
// it back, so the next click tries the same one again: with a bad address it goes from 2 to 3 and
// back to 2.
void Tmain::b_NextClick()
{
    if (FExitCode >= 0)
        return;
    // Checked before counting, so the wizard stays at step 1.
    if (FStep == 1 && lb_Types->currentRow() < 0) {
        showError(QStringLiteral("Select a converter type first!"));
        return;
    }
    ++FStep;
    switch (FStep) {
    case 2: {
        const QString file = FFileNames.at(lb_Types->currentRow()).FileName;
        QString error;
        // The lines are kept until step 5, which takes the port and the commands from them. After
        // a failed load they are cleared, so no partial script remains.
        if (!LoadScriptLines(QDir(FProgramFolder).filePath(file), FCDEFFileContents, &error)) {
            FCDEFFileContents.clear();
            FStep = 1;
            showError(QStringLiteral("Failure during loading of ") + FProgramFolder + QLatin1Char('/') + file
                      + QStringLiteral(": ") + error);
            return;
        }
        Pages->setCurrentIndex(1);
        FillAdapterList();
        e_mac[3]->setFocus();
        break;
    }
    case 3:
        if (ValidateAddressInput())
            Pages->setCurrentIndex(2);
        else
            FStep = 2;
        break;
    case 4: {
        Pages->setCurrentIndex(3);
        setStatus(l_AssignStatus, QStringLiteral("Creating ARP entry..."), "grey");
        const QString failure = CreateARPEntry();
        if (!failure.isEmpty()) {
            // The step counts as done: the next click starts the script.
            showError(QStringLiteral("Could not create necessary ARP entry: ") + failure);
            break;
        }
        // Returns only when the address answers or the program has ended.
        AssignAndVerifyAddress();
        break;
    }
    // Next becomes the Finish button but stays disabled until TelnetStatusCallback reports the end
    // of the run. Cancel is enabled again once the run is being set up.
    case 5:
        b_Next->setText(QStringLiteral("F&inish"));
        b_Next->setEnabled(false);
        b_Cancel->setEnabled(false);
        Pages->setCurrentIndex(4);
        StartTelnetConfiguration();
        break;
    case 6:
        EndProgram(0);
        break;
    default:
        showError(QStringLiteral("Invalid step: %1").arg(FStep));
        break;
    }
}

// Stores the address parts and the matching adapter for the later steps. The parts are already
// written before the last two checks, so they count only if the result is true.
bool Tmain::ValidateAddressInput()
{
    for (QLineEdit *e : e_mac) {
        if (e->text().isEmpty()) {
            showError(QStringLiteral("Wrong MAC or IP-Address! All fields must be filed out."));
            return false;
        }
    }
    for (QLineEdit *e : e_ip) {
        if (e->text().trimmed().isEmpty()) {
            showError(QStringLiteral("Wrong MAC or IP-Address! All fields must be filed out."));
            return false;
        }
    }
    // A single digit gets a leading zero, "A" becoming "0A", so that the joined MAC address has
    // twelve digits.
    for (QLineEdit *e : e_mac) {
        if (e->text().size() < 2)
            e->setText(QLatin1Char('0') + e->text());
    }
    int parts[4];
    for (int i = 0; i < 4; ++i) {
        parts[i] = e_ip[i]->text().trimmed().toInt();
        if (parts[i] > 255) {
            showError(QStringLiteral("Wrong IP-Address! Each part must be within the range of 1-255."));
            e_ip[0]->setFocus();
            return false;
        }
    }
    Feip1 = parts[0];
    Feip2 = parts[1];
    Feip3 = parts[2];
    Feip4 = parts[3];
    if (Feip1 == 0 && Feip2 == 0 && Feip3 == 0 && Feip4 == 0) {
        showError(QStringLiteral("Broadcast IP-Addresses (e.g. 0.0.0.0) are not allowed!"));
        e_ip[0]->setFocus();
        return false;
    }
    // The casts lose nothing, since each part is at most 255 by now.
    const TIPArray address{uint8_t(Feip1), uint8_t(Feip2), uint8_t(Feip3), uint8_t(Feip4)};
    // The address must lie in a directly attached network, because ARP reaches no further than the
    // local link.
    const int match = FindLocalAdapter(FIPAddressList, address);
    if (match < 0) {
        showError(QStringLiteral("Wrong IP-Address! The new IP-Adress of the converter you gave does not belong to any "
                                 "network this computer is connected to! You may check the available networks with "
                                 "the Linux commandline utility \"ip address\"."));
        e_ip[0]->setFocus();
        return false;
    }
    // The interface number is for the ARP entry; the adapter's own address and mask go to the
    // script run.
    FIPIndex = FIPAddressList.at(match).index;
    FUsedIP = FIPAddressList.at(match).ip;
    FUsedSubnet = FIPAddressList.at(match).mask;
    return true;
}

// Returns an empty text on success and the reason otherwise. The MAC address is passed without
// separators, for example 00C03D010203.
QString Tmain::CreateARPEntry()
{
    QString mac;
    for (QLineEdit *e : e_mac)
        mac += e->text();
    const QString ip = IPArrayToText({uint8_t(Feip1), uint8_t(Feip2), uint8_t(Feip3), uint8_t(Feip4)});
    auto object = CoMyPrivilegedObject::Create(HalvrinPath(FProgramFolder));
    QString returncode;
    if (object->CreateStaticARPEntry(mac, ip, int(FIPIndex), &returncode))
        return QString();
    // A failure without a text must not return an empty one, which the caller would take for
    // success.
    return returncode.isEmpty() ? QStringLiteral("unknown error") : returncode;
}

// Sends four pings per round, and the last one alone decides, because failed is reset before each.
// Three failures and then an answer count as assigned; three answers and then a failure lead to
// the question whether to repeat.
void Tmain::AssignAndVerifyAddress()
{
    const QString target = IPArrayToText({uint8_t(Feip1), uint8_t(Feip2), uint8_t(Feip3), uint8_t(Feip4)});
    FPing->SetTimeout(PingTimeoutMs);
    for (;;) {
        // Next is blocked during the round, so no click can raise FStep while this step is still
        // waiting.
        b_Next->setEnabled(false);
        b_Cancel->setEnabled(false);
        FPingError.clear();
        setStatus(l_AssignStatus, kAssigning, "grey");
        pb_Assign->setRange(0, 4);
        pb_Assign->setValue(0);
        bool failed = false;
        for (int sent = 1; sent <= 4; ++sent) {
            if (FQuittApp)
                return;
            setStatus(l_AssignStatus, kAssigning, "grey");
            failed = false;
            const int status = FPing->PingAndWait(target);
            // The program may have ended during the wait; the result then no longer matters.
            if (FQuittApp)
                return;
            if (status != PingStatus::Success) {
                failed = true;
                FPingError = PingStatusText(status);
                setStatus(l_AssignStatus, FPingError, "red");
            }
            pb_Assign->setValue(sent);
        }
        if (!failed)
            break;
        QMessageBox box(QMessageBox::Question, kCaption,
                        QStringLiteral("The IP-Address was not assigned correctly. Do you want to repeat this step? "
                                       "Otherwise the wizard will be closed and the converter won't be ready for "
                                       "useage. \n\rThe last failure was: ")
                            + FPingError,
                        QMessageBox::Yes | QMessageBox::No, this);
        // Yes starts a new round of four, No ends the wizard with code 0.
        if (box.exec() != QMessageBox::Yes) {
            EndProgram(0);
            return;
        }
        // The dialog ran its own event loop, so even after Yes the program may have ended.
        if (FQuittApp)
            return;
    }
    setStatus(l_AssignStatus, QStringLiteral("IP Address successfully assigned."), "green");
    l_AssignWait->setVisible(false);
    b_Next->setEnabled(true);
    b_Cancel->setEnabled(true);
    b_Next->setFocus();
}

// Sets up terminal, options and script in that order, because the run works with all of them.
void Tmain::StartTelnetConfiguration()
{
    if (FShowDebugWindow) {
        // Created once and attached before the run starts, so it can follow the session from its
        // beginning.
        if (!TelnetWindow) {
            TelnetWindow = new TTelnetTerminalWindow(QStringLiteral("Telnet"), this);
            TelnetWindow->Attach(FTerminal.get());
        }
        TelnetWindow->show();
    }
    // Port 1111 is used if the script names none.
    const int port = ScriptPort(FCDEFFileContents, true).value_or(1111);
    FTerminal->SetHost(IPArrayToText({uint8_t(Feip1), uint8_t(Feip2), uint8_t(Feip3), uint8_t(Feip4)}));
    FTerminal->SetPort(quint16(port));
    FTerminal->SetLocalEcho(true);
    l_Action->setVisible(true);
    b_Next->setEnabled(false);
    b_Cancel->setEnabled(true);

    TTelnetOptions options = TTelnetOptions::Configurator();
    options.runTimeoutMs = TelnetRunTimeoutMs;
    options.showError = [this](const QString &text) { showError(text); };
    // Gets the terminal as a plain pointer; FTerminal keeps ownership and must outlive this
    // object.
    FTnCfg = std::make_unique<TTelnetConfiguration>(
        FTerminal.get(), FUsedSubnet, FUsedIP,
        [this](const QString &t, int m, int a, bool f, bool x) { TelnetStatusCallback(t, m, a, f, x); }, options);
    // The whole script is parsed before Run, so a faulty one ends the program, with an exit code
    // for the kind of fault, before any of its commands are run.
    const TScriptFault fault = FTnCfg->Parse(FCDEFFileContents);
    if (fault != TScriptFault::None) {
        showError(ScriptFaultText(fault));
        EndProgram(ScriptFaultExitCode(fault));
        return;
    }
    FTnCfg->Run();
}

// Called by the script run with its progress. At the end it hands over from Cancel to Finish,
// whether the run failed or not.
void Tmain::TelnetStatusCallback(const QString &StatusText, int MaxCmd, int ActCmd, bool Finished, bool Failed)
{
    if (Finished) {
        l_TelnetWait->setVisible(false);
        b_Cancel->setEnabled(false);
        b_Next->setEnabled(true);
        b_Next->setFocus();
    }
    // A failed run stays red when it ends.
    if (Failed)
        l_Action->setStyleSheet(QStringLiteral("color: red;"));
    else if (Finished)
        l_Action->setStyleSheet(QStringLiteral("color: green;"));
    l_Action->setText(StatusText);
    pb_Telnet->setRange(0, MaxCmd);
    // ActCmd counts from 0, so with ten commands the last one, 9, fills the bar.
    pb_Telnet->setValue(ActCmd + 1);
}
