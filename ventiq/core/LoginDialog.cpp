/*
 * Runs one modal login and hands the outcome on in two ways: a number for the caller of
 * ShowLoginDialog, and the user, configuration and permissions in the shared TData. The login
 * button, Return, the automatic login and a login kept during a lock all end in LoginClicked.
 * FRepeatCount holds the attempts left; when it is used up, lockFor disables the button and
 * PasswordTick counts the seconds down. FLocked and FIsWindowsQuit together decide whether the
 * dialog may be closed without a login. Init has to run between construction and exec, as it fills
 * in the stored user and the languages.
 */
#include "ventiq/core/LoginDialog.h"
#include "ventiq/core/WindowAids.h"

#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/UpTools.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("Logindialog");
// True only while exec runs in ShowLoginDialog. A second request arriving through that event loop
// gets 0 back instead of a login on top of the first.
bool gShowing = false;

QString regValue(const QString &name) { return Settings::Key(LoginRegistryKey(), name); }
} // namespace

int TFrm_LogIn::PasswordTickMs = 1000;

QString LoginRegistryKey() { return QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"); }

bool TFrm_LogIn::IsShowing() { return gShowing; }

// Builds the keys of set 0 for each call and keeps them no longer than the call. StartAutoLogin
// puts the result straight into the password field.
QString ReversibleDecrypt(const QString &cipher)
{
    TReversibleKeys keys;
    if (!ReversiblePasswordEncryption::BuildKeys(0, keys))
        return QString();
    return ReversiblePasswordEncryption::ReversibleDecrypt(cipher, keys);
}

// The order matters: widgets must exist before they are laid out, filled or connected, and the
// signals come after the filling. The stored user name is not known yet, so the focus chosen here
// is provisional and showEvent chooses it again.
TFrm_LogIn::TFrm_LogIn(TData *data, ILoginHost *host, bool locked, QWidget *owner)
    : QDialog(owner)
    , FData(data)
    , FHost(host)
{
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowSystemMenuHint) | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint);
    FLocked = locked;
    buildWidgets();
    layoutWidgets();
    if (locked) {
        cb_Config->setEnabled(false);
        cb_sprache->setEnabled(false);
        b_abbruch->setEnabled(false);
    } else {
        // Only the locked dialog stands in front of a loaded program, so only there is looking
        // through it of use.
        b_transparent->hide();
    }
    // Attempts left: LoginClicked takes one, databaseAway gives one back.
    FRepeatCount = 3;
    FIsWindowsQuit = false;
    fillConfigurations();
    applyBranding();
    connectSignals();
    retranslate();
    focusFirstEmpty();
}

void TFrm_LogIn::focusFirstEmpty()
{
    // The cursor waits in the user name while none is known (the first
    // login), else in the password.
    if (e_User->text().trimmed().isEmpty() && e_User->isEnabled())
        e_User->setFocus();
    else
        e_Passwort->setFocus();
}

// Each control has the dialog as its parent, which deletes it. The captions are left to
// retranslate, so the first build and a later language change share one place. Tab follows the
// order of creation here, not the order of the layout.
void TFrm_LogIn::buildWidgets()
{
    cb_Config = new QComboBox(this);
    e_User = new QLineEdit(this);
    e_User->setMaxLength(20);
    e_Passwort = new QLineEdit(this);
    e_Passwort->setMaxLength(64);
    e_Passwort->setEchoMode(QLineEdit::Password);
    SayLengthLimit(e_User);
    SayLengthLimit(e_Passwort);
    cb_sprache = new QComboBox(this);
    l_version = new QLabel(GetVersionText(OwnExecutablePath()), this);
    l_company = new QLabel(this);
    l_article = new QLabel(this);
    Image1 = new QLabel(this);
    l_passwort = new QLabel(this);
    l_passwort->setObjectName(QStringLiteral("l_passwort"));
    l_passwort->setWordWrap(true);
    l_passwort->hide();
    FConfigLabel = new QLabel(this);
    FUserLabel = new QLabel(this);
    FPasswordLabel = new QLabel(this);
    FLanguageLabel = new QLabel(this);
    b_anmeld = new QPushButton(this);
    b_anmeld->setDefault(true);
    b_abbruch = new QPushButton(this);
    b_transparent = new QPushButton(this);
    b_transparent->setObjectName(QStringLiteral("b_transparent"));
    // Pressed while transparent: the state shows also where the window
    // cannot be made transparent.
    b_transparent->setCheckable(true);
    l_transparency = new QLabel(this);
    l_transparency->setObjectName(QStringLiteral("l_transparency"));
    l_transparency->setWordWrap(true);
    l_transparency->hide();
    l_database = new QLabel(this);
    l_database->setObjectName(QStringLiteral("l_database"));
    l_database->setWordWrap(true);
    l_database->hide();
    b_quit = new QPushButton(this);
    b_quit->setObjectName(QStringLiteral("b_quit"));
    b_quit->hide();
    TimerPassword = new QTimer(this);
    TimerPassword->setInterval(PasswordTickMs);
    TimerAutologin = new QTimer(this);
    // Short and single: the automatic login is pressed from the event loop, after showEvent has
    // returned, and not from within it.
    TimerAutologin->setInterval(50);
    TimerAutologin->setSingleShot(true);
}

// A hidden widget takes no room in a layout. The notes about database, lock and transparency can
// therefore have fixed places here and open a line only when shown.
void TFrm_LogIn::layoutWidgets()
{
    auto *form = new QFormLayout;
    form->addRow(FConfigLabel, cb_Config);
    form->addRow(FUserLabel, e_User);
    form->addRow(FPasswordLabel, e_Passwort);
    form->addRow(FLanguageLabel, cb_sprache);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(b_transparent);
    buttons->addStretch();
    buttons->addWidget(b_quit);
    buttons->addWidget(b_anmeld);
    buttons->addWidget(b_abbruch);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Image1);
    layout->addWidget(l_company);
    layout->addWidget(l_article);
    layout->addLayout(form);
    layout->addWidget(l_version);
    layout->addWidget(l_database);
    layout->addWidget(l_passwort);
    layout->addLayout(buttons);
    // The note about transparency takes a line of its own under the buttons,
    // as wide as the dialog: beside them it would squeeze the fields.
    layout->addWidget(l_transparency);
}

// The configurations to choose from, the active one (else the last) chosen.
void TFrm_LogIn::fillConfigurations()
{
    FFilling = true;
    int selected = -1;
    for (const auto &c : FData->ConfigList) {
        // The row carries the ID as its data. Rows keep the order of ConfigList, and LoginClicked
        // relies on that when it uses the row as an index into the list.
        cb_Config->addItem(c.first, c.second->FID);
        if (c.second->FID == FData->FActiveConfigurationID)
            selected = cb_Config->count() - 1;
    }
    // With three configurations and none active this picks row 2. With an empty list it is -1:
    // nothing is chosen, and LoginClicked asks for a configuration.
    cb_Config->setCurrentIndex(selected >= 0 ? selected : cb_Config->count() - 1);
    FFilling = false;
}

void TFrm_LogIn::applyBranding()
{
    if (TLoadBranding *b = FData->Branding()) {
        l_company->setText(b->LoginCopyright());
        l_article->setText(b->LoginArticleNumber());
        if (b->LoginLogoPresent())
            Image1->setPixmap(QPixmap::fromImage(b->LoginLogo()));
        Log()->Send(TLogging::LevelQueryDetail, kSource, QStringLiteral("Branding umgesetzt"));
    }
    // Without a logo or its texts the dialog leaves no empty band above the fields.
    Image1->setVisible(!Image1->pixmap().isNull());
    l_company->setVisible(!l_company->text().isEmpty());
    l_article->setVisible(!l_article->text().isEmpty());
}

void TFrm_LogIn::connectSignals()
{
    connect(b_anmeld, &QPushButton::clicked, this, &TFrm_LogIn::LoginClicked);
    // The 0 tells the caller that the operator cancelled. A close by the title bar goes through
    // reject, which leaves FLoginResult as it stands, -1 or -2.
    connect(b_abbruch, &QPushButton::clicked, this, [this] {
        FLoginResult = 0;
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Abbrechen angeklickt"));
        done(QDialog::Rejected);
    });
    connect(b_transparent, &QPushButton::clicked, this, [this] {
        FTransparent = !FTransparent;
        b_transparent->setChecked(FTransparent);
        // 128 of 255 is an opacity of about one half: the fields stay readable and the program
        // behind can be seen.
        setWindowOpacity(FTransparent ? 128.0 / 255.0 : 1.0);
        // Without a compositing manager the window system draws every window
        // opaque and the click would seem to do nothing: say so.
        l_transparency->setVisible(FTransparent && !WindowTransparencyAvailable());
    });
    connect(b_quit, &QPushButton::clicked, this, &TFrm_LogIn::QuitClicked);
    connect(TimerPassword, &QTimer::timeout, this, &TFrm_LogIn::PasswordTick);
    connect(TimerAutologin, &QTimer::timeout, this, [this] {
        TimerAutologin->stop();
        // Set before the click, as the main window reads it after loading: it then leaves out the
        // question about the assistant and locks itself at once.
        FData->FActiveUserIsAutoLogin = true;
        b_anmeld->click();
    });
    connect(cb_sprache, &QComboBox::activated, this, &TFrm_LogIn::languageChosen);
    // The session asks before it ends: the locked dialog lets itself be closed then.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { FIsWindowsQuit = true; });
}

TFrm_LogIn::~TFrm_LogIn() = default;

// Runs at construction and on each language change. A countdown on display is not touched here;
// showLock writes it in the new language with the next tick.
void TFrm_LogIn::retranslate()
{
    setWindowTitle(tr("System login  Ventiq"));
    FConfigLabel->setText(tr("Fab name"));
    FUserLabel->setText(tr("User name"));
    FPasswordLabel->setText(tr("Password"));
    FLanguageLabel->setText(tr("Language"));
    b_anmeld->setText(tr("&Login"));
    b_abbruch->setText(tr("&Cancel"));
    b_transparent->setText(tr("&Transparent"));
    b_transparent->setToolTip(tr("Transparent window on or off: see the program behind the locked login"));
    l_transparency->setText(tr("This desktop shows no transparent windows (no compositing window manager)."));
    b_quit->setText(tr("&Quit Ventiq"));
    l_database->setText(FLocked ? tr("The database server cannot be reached. Try again when it is back, or quit Ventiq: "
                                     "failures that could not be written yet are kept and written at the next start.")
                                : tr("The database server cannot be reached. Try again when it is back."));
}

void TFrm_LogIn::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(e);
}

// Needs the list made by fillConfigurations. The stored configuration is compared without regard
// to case and takes precedence over the row chosen there; without a match that row stays.
void TFrm_LogIn::Init()
{
    // languageChosen does nothing while this is set, so filling the boxes cannot count as a choice
    // by the operator.
    FFilling = true;
    // The value name has to be spelled as LoginClicked writes it, or the last user is not found
    // again.
    const QString user = Settings::Read(Settings::Scope::User, regValue(QStringLiteral("Bebutzername"))).toString();
    if (!user.isEmpty())
        e_User->setText(user);
    const QString config = Settings::Read(Settings::Scope::User, regValue(QStringLiteral("Konfiguration"))).toString();
    if (!config.isEmpty()) {
        for (int i = 0; i < cb_Config->count(); ++i)
            if (cb_Config->itemText(i).compare(config, Qt::CaseInsensitive) == 0) {
                cb_Config->setCurrentIndex(i);
                break;
            }
    }
    if (cb_Config->currentIndex() < 0)
        cb_Config->setCurrentIndex(cb_Config->count() - 1);
    if (TLanguage *l = Language()) {
        for (const auto &entry : l->Languages())
            cb_sprache->addItem(entry.first, entry.second);
        cb_sprache->setCurrentIndex(l->langidx());
    }
    FFilling = false;
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Logindialog Init durchgeführt"));
}

void TFrm_LogIn::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Init has filled in the user name since the constructor ran, so the cursor may now belong in
    // the password field.
    focusFirstEmpty();
    // The background and the automatic login belong to the first showing of the unlocked dialog. A
    // locked dialog must wait for a person.
    if (FShownOnce || FLocked)
        return;
    FShownOnce = true;
    if (FHost)
        FHost->ShowLoginBackground();
    StartAutoLogin();
}

void TFrm_LogIn::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    // Written with the first paint rather than the showing, so the entry stands for a dialog that
    // was really drawn.
    if (!FPainted) {
        FPainted = true;
        Log()->Send(TLogging::LevelInfo, QStringLiteral("Login"), QStringLiteral("Anmeldedialog angezeigt"));
    }
}

// A negative configuration ID ends the attempt without a word; an ID missing from the list is
// logged and the operator logs in by hand. Otherwise the fields are filled as if typed and
// TimerAutologin presses the button, so LoginClicked treats both kinds of login alike.
void TFrm_LogIn::StartAutoLogin()
{
    AutoLoginData record;
    OleCheck(FData->Com()->GetEncryptedAutoLognUserData(record), "GetEncryptedAutoLognUserData");
    if (record.configurationID < 0)
        return;
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Autologin: Benutzer: %1 Konfiguration: %2").arg(record.username).arg(record.configurationID));
    const int index = cb_Config->findData(record.configurationID);
    if (index < 0) {
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("Autologin Benutzer Konfiguration %1 nicht gefunden").arg(record.configurationID));
        return;
    }
    cb_Config->setCurrentIndex(index);
    e_User->setText(record.username);
    // The deciphered password only ever goes into the masked field.
    e_Passwort->setText(ReversibleDecrypt(record.password));
    TimerAutologin->start();
}

// Checks the input first, so that a missing configuration or name costs no attempt. The user who
// is already active is checked with LoginUser and keeps the session; everyone else goes through
// OpenUser, which decides about a new one. Each outcome empties the password field.
void TFrm_LogIn::LoginClicked()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Systemtimer an"));
    if (FHost)
        FHost->EnableSystemTimer();
    const int index = cb_Config->currentIndex();
    if (index < 0) {
        MessageBoxes::Error(tr("Please select a configuration first!"));
        return;
    }
    e_User->setText(e_User->text().trimmed());
    if (e_User->text().isEmpty()) {
        MessageBoxes::Error(tr("Please enter a valid login name first!"));
        e_User->setFocus();
        return;
    }
    --FRepeatCount;
    const int32_t configID = cb_Config->currentData().toInt();
    // With the right password and the same configuration the session simply goes on, with nothing
    // loaded or stored. A refusal or another configuration falls through to OpenUser below.
    if (e_User->text() == FData->FActiveUserName) {
        int32_t r = -1;
        OleCheck(FData->Com()->LoginUser(e_User->text(), e_Passwort->text(), configID, r), "LoginUser");
        if (r >= 0 && configID == FData->FActiveConfigurationID) {
            e_Passwort->clear();
            FLocked = false;
            FLoginResult = 1;
            done(QDialog::Accepted);
            return;
        }
        // The password was not judged: the session stays as it is, to be
        // taken up again once the server is back.
        if (TData::IsDatabaseAway(r)) {
            e_Passwort->clear();
            MessageBoxes::Error(TData::LoginFailedText(r));
            databaseAway();
            return;
        }
    }
    // Entered before OpenUser runs and taken back below when it fails.
    FData->FActiveUserName = e_User->text();
    FData->FActiveConfigurationID = configID;
    FData->FActiveConfigName = cb_Config->currentText();
    if (index < FData->ConfigList.size())
        FData->FAskForAssistant = !FData->ConfigList[index].second->isAssistentRun();
    int32_t result = -1;
    const bool in = FData->OpenUser(e_User->text(), e_Passwort->text(), configID, &result);
    e_Passwort->clear();
    if (in) {
        FLoginResult = 1;
        FData->Authorization.LoadPermissions(FData->FActiveConfigurationID);
        // Stored only once OpenUser has succeeded, so a mistyped name is not offered at the next
        // start.
        Settings::Write(Settings::Scope::User, regValue(QStringLiteral("Bebutzername")), e_User->text());
        Settings::Write(Settings::Scope::User, regValue(QStringLiteral("Konfiguration")), cb_Config->currentText());
        if (cb_sprache->currentIndex() >= 0)
            Settings::Write(Settings::Scope::User, regValue(QStringLiteral("Sprache")), cb_sprache->currentData().toInt());
        QString rights;
        OleCheck(FData->Com()->GetUserAuthorisation(3004, rights), "GetUserAuthorisation");
        // The text must be exactly LS; a single one of the two letters does not show the test
        // menu.
        if (rights == QStringLiteral("LS") && FHost)
            FHost->ShowTestMenu();
        FData->LoadFanPWMColors();
        if (FHost)
            FHost->EnableSystemTimer();
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Systemtimer an"));
        FLocked = false;
        done(QDialog::Accepted);
        return;
    }
    // No user counts as active after a failure, so the next try, even by the same user, takes the
    // way through OpenUser.
    FData->FActiveUserName.clear();
    FData->FActiveConfigName.clear();
    FData->FActiveConfigurationID = 0;
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Anmeldung am COM-Server fehlgeschlagen"));
    // The next try starts in the emptied password field, wherever the
    // operator had moved before.
    e_Passwort->setFocus();
    if (TData::IsDatabaseAway(result)) {
        databaseAway();
        return;
    }
    // The database answered again: the note and the way out of an outage go.
    l_database->hide();
    b_quit->hide();
    // Three refusals take the count from 3 to 0 and lock the button. A fourth takes it to -1 and
    // locks again, as only an unreachable database raises the count.
    if (FRepeatCount < 1) {
        FLoginResult = -2;
        lockFor(30, TLockReason::WrongPasswords);
    }
}

// Returns the attempt that LoginClicked has just taken: 3 became 2 there and is 3 again here. It
// must therefore run after that subtraction, and once per attempt.
void TFrm_LogIn::databaseAway()
{
    ++FRepeatCount;
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Anmeldung: Datenbank nicht erreichbar"));
    l_database->show();
    if (FLocked)
        b_quit->show();
    e_Passwort->setFocus();
}

void TFrm_LogIn::QuitClicked()
{
    if (!MessageBoxes::AskYes(tr("Quit Ventiq now?\r\nFailures that could not be written to the database yet are kept "
                                 "and written at the next start."),
                              MessageBoxes::Kind::Question, false))
        return;
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Beenden aus der gesperrten Anmeldung angeklickt"));
    // Lets the locked dialog go: reject and closeEvent hold it only while this is false.
    FIsWindowsQuit = true;
    TimerAutologin->stop();
    FLoginResult = kQuitResult;
    done(QDialog::Rejected);
}

void TFrm_LogIn::lockFor(int seconds, TLockReason reason)
{
    b_anmeld->setEnabled(false);
    FPasswLockTime = seconds;
    FLockReason = reason;
    // Uses the tick length rather than whole seconds, so the time shown is right with shortened
    // ticks too: 30 ticks of 1000 ms end in 30 s, 30 of 10 ms in 0.3 s.
    FLockedUntil = QDateTime::currentDateTime().addMSecs(qint64(seconds) * PasswordTickMs);
    showLock();
    l_passwort->show();
    TimerPassword->setInterval(PasswordTickMs);
    TimerPassword->start();
}

void TFrm_LogIn::showLock()
{
    // What the lock is, until when, and what becomes of a login asked for
    // meanwhile.
    const QString until = QLocale().toString(FLockedUntil.time(), QStringLiteral("HH:mm:ss"));
    QString text = FLockReason == TLockReason::WrongPasswords
                       ? tr("Too many wrong passwords: the login is locked until %1 (%2 s).").arg(until).arg(FPasswLockTime)
                       : tr("The login button is locked until %1 (%2 s).").arg(until).arg(FPasswLockTime);
    if (FLoginPending)
        text += QLatin1Char(' ') + tr("The login follows then.");
    l_passwort->setText(text);
}

// A lock of 3 shows 2, then 1, and the third tick frees the button. The button is enabled before a
// kept login is clicked, because click does nothing on a disabled button.
void TFrm_LogIn::PasswordTick()
{
    --FPasswLockTime;
    if (FPasswLockTime > 0) {
        showLock();
        return;
    }
    FPasswLockTime = 0;
    l_passwort->hide();
    TimerPassword->stop();
    b_anmeld->setEnabled(true);
    if (FLoginPending) {
        // Cleared before the click, so one Return gives one login.
        FLoginPending = false;
        b_anmeld->click();
    }
}

void TFrm_LogIn::languageChosen(int index)
{
    if (FFilling || index < 0)
        return;
    TLanguage *l = Language();
    if (!l)
        return;
    // A catalogue damaged or removed since the list was made: said at once,
    // and the choice is not stored (the next start would fall back to
    // another language without a word).
    const int id = cb_sprache->itemData(index).toInt();
    if (const QString problem = l->CatalogueProblem(id); !problem.isEmpty()) {
        MessageBoxes::Warning(problem);
        cb_sprache->setCurrentIndex(l->langidx());
        return;
    }
    // Both the chosen language and the loaded resources must already match; if only one does, the
    // switch is still made.
    if (id == l->langID() && CurrentResourceLocale() == id)
        return;
    // The language switches at once: every open window, this dialog and
    // the main window's menus included, shows the new texts, and the login
    // goes on.
    l->ChangeLanguage(id, true, true);
    FData->LanguageChanged();
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Sprache gewechselt: ") + cb_sprache->itemText(index));
    FFilling = true;
    // Shows the language really in use, whatever row was clicked.
    cb_sprache->setCurrentIndex(l->langidx());
    FFilling = false;
}

void TFrm_LogIn::keyPressEvent(QKeyEvent *e)
{
    // Handled here and not passed on, as QDialog would call reject. In the locked dialog Cancel is
    // disabled and Escape has no effect.
    if (e->key() == Qt::Key_Escape) {
        if (b_abbruch->isEnabled())
            b_abbruch->click();
        return;
    }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        if (b_anmeld->isEnabled()) {
            b_anmeld->click();
        } else if (TimerPassword->isActive()) {
            // Kept, not lost: the login follows the end of the lock.
            FLoginPending = true;
            showLock();
        }
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_LogIn::reject()
{
    // Escape and the window's close: a locked dialog stays and locks its
    // login button for 3 seconds.
    if (FLocked && !FIsWindowsQuit) {
        lockFor(3, TLockReason::LockedDialog);
        return;
    }
    QDialog::reject();
}

// The 0 reads as a cancel: at the start the main window then ends the program, while after a lock
// it only leaves the login.
void TFrm_LogIn::EndForQuit()
{
    FIsWindowsQuit = true;
    TimerAutologin->stop();
    FLoginResult = 0;
    done(QDialog::Rejected);
}

// Refused before QDialog sees the event; otherwise QDialog would pass it to reject.
void TFrm_LogIn::closeEvent(QCloseEvent *e)
{
    if (FLocked && !FIsWindowsQuit) {
        e->ignore();
        lockFor(3, TLockReason::LockedDialog);
        return;
    }
    QDialog::closeEvent(e);
}

int ShowLoginDialog(TData *data, ILoginHost *host, QWidget *owner, bool locked)
{
    if (gShowing)
        return 0;
    TFrm_LogIn dialog(data, host, locked, owner);
    // The value for a dialog closed without any decision. It has to be set before exec, as
    // LoginClicked, Cancel and Quit overwrite it.
    dialog.FLoginResult = -1;
    dialog.FLocked = locked;
    dialog.Init();
    gShowing = true;
    dialog.exec();
    gShowing = false;
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Benutzeranmeldung: %1 / %2 / %3 / %4 / %5")
                    .arg(dialog.e_User->text(), dialog.cb_Config->currentText(), dialog.cb_sprache->currentText())
                    .arg(dialog.FLoginResult)
                    .arg(locked ? QStringLiteral("True") : QStringLiteral("False")));
    return dialog.FLoginResult;
}
