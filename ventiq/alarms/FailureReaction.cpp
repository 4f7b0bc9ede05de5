/*
 * Edits how the program reacts to failures of the active configuration. The constructor builds the
 * widgets, fills the printer and keep-time lists and then calls LoadSettings, which needs both
 * lists to find the stored choices. Edits by the user set FIsChange, and that one flag decides
 * whether OK writes the settings and whether closing asks first. OK, Cancel and Escape all end in
 * closeEvent. The relay buttons stand apart from the flag and act on the relay box at once,
 * whether or not the settings are saved later.
 */
#include "ventiq/alarms/FailureReaction.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/printing/DefaultPrinter.h"
#include "gemeinsamme_bibliotheken/printing/Printer.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"
#include "ventiq/alarms/DialogParts.h"
#include "ventiq/alarms/MailDialogs.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/VentiqMessages.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("TolvaFehlerReaktion");
}

Tf_FehlerReaktion::Tf_FehlerReaktion(QWidget *owner, TData *data)
    : QDialog(owner)
    , FData(data)
{
    setObjectName(QStringLiteral("f_FehlerReaktion"));
    setWindowTitle(tr("Failure reactions"));
    auto *top = new QVBoxLayout(this);
    auto *menuBar = new QMenuBar(this);
    top->setMenuBar(menuBar);
    mi_EmailSettings = new QAction(tr("&E-mail settings"), this);
    mi_EmailSettings->setToolTip(tr("E-Mail settings"));
    mi_Help = new QAction(tr("&Help"), this);
    mi_Help->setShortcut(QKeySequence(Qt::Key_F1));
    menuBar->addMenu(tr("&Options"))->addAction(mi_EmailSettings);
    menuBar->addMenu(tr("&Help"))->addAction(mi_Help);
    auto *bar = new QToolBar(this);
    bar->addAction(mi_EmailSettings);
    bar->addAction(mi_Help);
    top->addWidget(bar);

    auto *group = new QGroupBox(tr("Settings for active configuration"), this);
    auto *grid = new QFormLayout(group);
    c_protokollieren = new QCheckBox(tr("&Log failures"), group);
    cb_fehlerloeschen = new QComboBox(group);
    l_loeschen = new QLabel(tr("Delete failures older than"), group);
    c_protokolldruck = new QCheckBox(tr("&Automatic printing of failure reports"), group);
    cb_drucker = new QComboBox(group);
    l_drucker = new QLabel(tr("Printer"), group);
    c_email = new QCheckBox(tr("Send &e-mail if a failure occurred"), group);
    c_relais = new QCheckBox(tr("Set &USB relay on error"), group);
    c_relais->setToolTip(tr("Set relay 1 of the optional relay box on error. The relay must be reset manually."));
    b_Reset = new QPushButton(tr("&Reset"), group);
    b_Reset->setToolTip(tr("Reset relay to non-error state"));
    b_Test = new QPushButton(tr("&Test"), group);
    b_Test->setToolTip(tr("Test USB relay functionality"));
    grid->addRow(c_protokollieren);
    grid->addRow(l_loeschen, cb_fehlerloeschen);
    grid->addRow(c_protokolldruck);
    grid->addRow(l_drucker, cb_drucker);
    grid->addRow(c_email);
    // Failures logged while no report was made wait for the next report:
    // the first report after mail or print is switched on lists them too.
    l_ReportNote = new QLabel(tr("While failures are logged, the first report after e-mail or printing is switched on also lists "
                                 "the failures logged before that no report has listed yet."),
                              group);
    l_ReportNote->setObjectName(QStringLiteral("l_ReportNote"));
    l_ReportNote->setWordWrap(true);
    grid->addRow(l_ReportNote);
    auto *relay = new QHBoxLayout;
    relay->addWidget(c_relais);
    relay->addWidget(b_Reset);
    relay->addWidget(b_Test);
    grid->addRow(relay);
    top->addWidget(group);
    top->addLayout(OkCancelRow(this, b_OK, b_Cancel));

    // Opening: printers, keep times, the stored settings. The printers are
    // asked of the system now: a queue set up or removed while the program
    // runs is listed as it is (the program's printer keeps the list it read
    // first).
    const QStringList printers = TPrinter().Printers();
    cb_drucker->addItems(printers);
    // With no printer installed the default is not asked for and FDefaultPrinter stays empty;
    // falling back to the defaults then selects no printer and gives no printer warning.
    if (!printers.isEmpty())
        FDefaultPrinter = GetDefaultPrinterName();
    // The number beside each text is the keep time in months as it is stored, so "2 years" is 24,
    // and 0 stands for never. LoadSettings finds the entry by this number: the texts may be
    // translated, but the numbers must match stored values.
    const QList<QPair<QString, int>> keep = {{tr("1 month"), 1},  {tr("3 months"), 3}, {tr("6 months"), 6},
                                             {tr("1 year"), 12},  {tr("2 years"), 24}, {tr("Never delete failures"), 0}};
    for (const auto &k : keep)
        cb_fehlerloeschen->addItem(k.first, k.second);
    LoadSettings();

    // clicked comes only from the user, not from setChecked, so loading the settings does not
    // count as a change.
    for (QCheckBox *c : {c_protokollieren, c_protokolldruck, c_email, c_relais})
        connect(c, &QCheckBox::clicked, this, [this] { FIsChange = true; });
    // currentIndexChanged also fires when code moves the selection, which is why LoadSettings
    // blocks the signals of these two boxes.
    for (QComboBox *c : {cb_fehlerloeschen, cb_drucker})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { FIsChange = true; });
    connect(b_OK, &QPushButton::clicked, this, [this] {
        if (FIsChange)
            SaveSettings();
        // Cleared before close(), because closeEvent would otherwise ask about changes that have
        // just been handled.
        FIsChange = false;
        close();
    });
    connect(b_Cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(b_Reset, &QPushButton::clicked, this, &Tf_FehlerReaktion::ResetRelay);
    connect(b_Test, &QPushButton::clicked, this, &Tf_FehlerReaktion::TestRelay);
    connect(mi_EmailSettings, &QAction::triggered, this, &Tf_FehlerReaktion::OpenEmailSettings);
    connect(mi_Help, &QAction::triggered, this, [this] { ShowHelpContext(81, FData->AppDir()); });
}

Tf_FehlerReaktion::~Tf_FehlerReaktion() = default;

// Shows the stored settings or, when they cannot be used, a full set of defaults: logging on, the
// default printer, the rest as a fresh entry has it. With defaults FIsChange ends up true, so OK
// writes them even if the user touches nothing.
void Tf_FehlerReaktion::LoadSettings()
{
    FailureSettingsEntry s;
    bool failed = false;
    try {
        OleCheck(FData->Com()->GetFailureSettings(s), "GetFailureSettings");
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Laden der Fehlerreaktionen: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    bool defaults = false;
    // One negative value or a return code other than 0 is enough to drop the whole entry:
    // savefailures 1 with MailFailures -1 gives defaults for both, not just for the mail setting.
    if (failed || s.savefailures < 0 || s.failurekeeptime < 0 || s.printfailures < 0 || s.MailFailures < 0 || s.Relaisbox < 0 ||
        s.returncode != 0) {
        MessageBoxes::Warning(tr("For some or even all options nothing has been set up.\r\nDefault values will be used."));
        s = FailureSettingsEntry();
        s.savefailures = 1;
        s.printername = FDefaultPrinter;
        defaults = true;
    }
    // Remembered because findData returns -1 for a time the list does not offer. A stored 9, for
    // example, leaves the box empty, and SaveSettings writes 9 back unless the user picks an
    // entry.
    FLoadedKeepTime = s.failurekeeptime;
    {
        const QSignalBlocker b1(cb_fehlerloeschen), b2(cb_drucker);
        c_protokollieren->setChecked(s.savefailures == 1);
        cb_fehlerloeschen->setCurrentIndex(cb_fehlerloeschen->findData(s.failurekeeptime));
        c_relais->setChecked(s.Relaisbox == 1);
        SelectPrinter(s.printername);
        c_email->setChecked(s.MailFailures == 1);
        c_protokolldruck->setChecked(s.printfailures == 1);
    }
    int32_t relay = -1;
    try {
        OleCheck(FData->Com()->IsRelaisboxAvailable(relay), "IsRelaisboxAvailable");
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("IsRelaisboxAvailable"), e);
        relay = -1;
    }
    // Only the answer 0 leaves the relay controls usable. A failed call has put relay back to -1
    // and so counts as no relay box.
    if (relay != 0)
        for (QWidget *w : std::initializer_list<QWidget *>{c_relais, b_Reset, b_Test})
            w->setEnabled(false);
    // Comes after the relay check and only disables, so a user with the right does not get back
    // what a missing relay box switched off. The e-mail settings stay reachable, since that dialog
    // checks rights of its own.
    if (!FData->Authorization.HasWritePermission(4000))
        for (QWidget *w : std::initializer_list<QWidget *>{c_protokollieren, c_email, c_protokolldruck, cb_fehlerloeschen, cb_drucker,
                                                           l_loeschen, l_drucker, b_OK, c_relais, b_Reset, b_Test})
            w->setEnabled(false);
    FIsChange = defaults;
}

// Takes the first entry that matches the name exactly, including case. An unknown name gives a
// warning and the default printer, or no selection if the default is not listed either; a blank
// name leaves the box unselected without a warning.
void Tf_FehlerReaktion::SelectPrinter(const QString &name)
{
    int index = -1;
    for (int i = 0; i < cb_drucker->count(); ++i)
        if (cb_drucker->itemText(i) == name) {
            index = i;
            break;
        }
    cb_drucker->setCurrentIndex(index);
    if (index < 0 && !name.trimmed().isEmpty()) {
        MessageBoxes::Warning(tr("The printer \"%1\"\r\nis not present.\r\nThe default printer (%2) has been set instead!").arg(name, FDefaultPrinter));
        cb_drucker->setCurrentIndex(cb_drucker->findText(FDefaultPrinter, Qt::MatchExactly));
    }
}

// Sends all settings in one call, the unchanged ones too. An exception and a negative r lead to
// the same message, but only the exception is logged.
void Tf_FehlerReaktion::SaveSettings()
{
    const int32_t keep = cb_fehlerloeschen->currentIndex() >= 0 ? cb_fehlerloeschen->currentData().toInt() : FLoadedKeepTime;
    try {
        int32_t r = 0;
        OleCheck(FData->Com()->ChangeFailureSettings(c_protokollieren->isChecked() ? 1 : 0, keep, c_protokolldruck->isChecked() ? 1 : 0,
                                                     cb_drucker->currentText(), c_email->isChecked() ? 1 : 0,
                                                     c_relais->isChecked() ? 1 : 0, r),
                 "ChangeFailureSettings");
        if (r < 0)
            MessageBoxes::Error(tr("Failure during saving of the settings."));
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("ChangeFailureSettings"), e);
        MessageBoxes::Error(tr("Failure during saving of the settings."));
    }
}

void Tf_FehlerReaktion::setRelay(int32_t set, int32_t reset, bool test)
{
    int32_t result = 0;
    try {
        OleCheck(FData->Com()->SetRelais(set, reset, result), "SetRelais");
    } catch (const std::exception &) {
        // Turned into a failure number so that both kinds of failure share one message. As an
        // unsigned value -1 becomes 4294967295, all 32 bits set.
        result = -1;
    }
    if (result != 0)
        MessageBoxes::Error(tr("Failure during relay box operation. Failure number: %1").arg(DWordToHex(uint32_t(result))));
    else if (test)
        MessageBoxes::Information(tr("Relay 0 has been set successfully. Check its LED."));
}

void Tf_FehlerReaktion::ResetRelay() { setRelay(0, 1, false); }

// Leaves the relay set after the test; ResetRelay, which swaps the two arguments, releases it
// again.
void Tf_FehlerReaktion::TestRelay() { setRelay(1, 0, true); }

void Tf_FehlerReaktion::OpenEmailSettings()
{
    UserEntry user;
    try {
        OleCheck(FData->Com()->GetCurrentUserInformation(user), "GetCurrentUserInformation");
    } catch (const std::exception &e) {
        // Logged but not shown: the mail settings open anyway, only without a name that was read.
        Log()->SendException(kSource, QStringLiteral("GetCurrentUserInformation"), e);
    }
    ShowEmailOptions(this, &FData->Authorization, user.realname, FData->Com(), true);
}

void Tf_FehlerReaktion::closeEvent(QCloseEvent *e)
{
    // The question and the messages to the main window run once, even if another close event
    // arrives.
    if (!FClosed) {
        FClosed = true;
        if (FIsChange &&
            MessageBoxes::AskYes(tr("There are unsaved changes pending.\r\nSave those changes now?"), MessageBoxes::Kind::Warning))
            SaveSettings();
        FIsChange = false;
        if (auto *w = qobject_cast<Tf_Struktur *>(parentWidget())) {
            VentiqMessage::Post(VentiqMessage::wm_bringtofront, 0, w);
            VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, w);
        }
    }
    e->accept();
    // Ends the dialog also when it runs modally. The result is Rejected after OK too, so a caller
    // cannot tell from it whether anything was saved.
    QDialog::done(QDialog::Rejected);
}

Tf_FehlerReaktion *ShowFailureReactions(QWidget *owner, TData *data, bool modal)
{
    return ExecOrShow(new Tf_FehlerReaktion(owner, data), modal);
}
