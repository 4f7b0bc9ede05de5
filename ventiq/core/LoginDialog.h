#pragma once
// The login dialog: logs an operator into one configuration. Shown unlocked
// at start-up and locked (configuration and language fixed, no cancel, only
// left by a successful login, the end of the session, or Quit while the
// database cannot be reached) by the lock of the main window. Remembers the
// last user, configuration and language of the desktop user, runs the
// configuration's automatic login and disables the login button for 30
// seconds once three attempts have failed. An attempt that could not reach
// the database is no failed attempt: the dialog says so and lets the
// operator try again.

#include "ventiq/core/TolvaData.h"

#include <QDateTime>
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What the dialog needs of the main window (null: no main window).
class ILoginHost
{
public:
    virtual ~ILoginHost() = default;
    // Enables the system timer with 1,000 ms.
    virtual void EnableSystemTimer() = 0;
    virtual void ShowTestMenu() = 0;
    virtual void ShowLoginBackground() = 0;
};

class TFrm_LogIn : public QDialog
{
    Q_OBJECT
public:
    TFrm_LogIn(TData *data, ILoginHost *host, bool locked, QWidget *owner = nullptr);
    ~TFrm_LogIn() override;

    void Init();

    // Controls (tests drive them).
    QComboBox *cb_Config = nullptr;
    QLineEdit *e_User = nullptr;
    QLineEdit *e_Passwort = nullptr;
    QComboBox *cb_sprache = nullptr;
    QLabel *l_version = nullptr;
    QLabel *l_passwort = nullptr;
    // Says that the window cannot be made transparent here (no compositing).
    QLabel *l_transparency = nullptr;
    QLabel *l_company = nullptr;
    QLabel *l_article = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *b_anmeld = nullptr;
    QPushButton *b_abbruch = nullptr;
    QPushButton *b_transparent = nullptr;
    // Shown once an attempt could not reach the database: what is so, and
    // in the locked dialog the way out.
    QLabel *l_database = nullptr;
    QPushButton *b_quit = nullptr;
    QTimer *TimerPassword = nullptr;
    QTimer *TimerAutologin = nullptr;

    int FRepeatCount = 3;
    int FLoginResult = -1;
    bool FLocked = false;
    int FPasswLockTime = 0;
    // A login asked for (Return) while the button is locked: it follows
    // when the lock ends.
    bool FLoginPending = false;
    // When the lock of the login button ends.
    QDateTime FLockedUntil;
    bool FIsWindowsQuit = false;

    // FLoginResult of a locked dialog left by Quit: the program ends and
    // keeps the failure rows that wait in the journal.
    static constexpr int kQuitResult = -3;

    void LoginClicked();
    // Quit of the locked dialog (asks first).
    void QuitClicked();
    // The program is asked to end (session end, stop signal): the dialog,
    // locked or not, closes as cancelled.
    void EndForQuit();
    // One tick of the lock-out countdown (the timer's handler).
    void PasswordTick();
    // The automatic login of the configuration's auto-login user.
    void StartAutoLogin();

    // The interval of the lock-out countdown; tests shorten it.
    static int PasswordTickMs;

    // True while a login dialog is showing.
    static bool IsShowing();

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void focusFirstEmpty();
    // The parts of the construction.
    void buildWidgets();
    void layoutWidgets();
    void fillConfigurations();
    void applyBranding();
    void connectSignals();
    void retranslate();
    // Why the login button is locked: wrong passwords, or a close of the
    // locked dialog.
    enum class TLockReason { WrongPasswords, LockedDialog };
    void lockFor(int seconds, TLockReason reason);
    void showLock();
    TLockReason FLockReason = TLockReason::WrongPasswords;
    // An attempt that found the database away: not counted, said in the
    // dialog, and the locked dialog offers Quit.
    void databaseAway();
    void languageChosen(int index);
    TData *FData;
    ILoginHost *FHost;
    QLabel *FConfigLabel = nullptr, *FUserLabel = nullptr, *FPasswordLabel = nullptr, *FLanguageLabel = nullptr;
    bool FShownOnce = false;
    bool FPainted = false;
    bool FFilling = false;
    bool FTransparent = false;
};

// Shows the dialog modally; 1 logged in, 0 cancelled (or a dialog is
// already showing), -1 closed otherwise, -2 the attempts were used up,
// TFrm_LogIn::kQuitResult Quit of the locked dialog.
int ShowLoginDialog(TData *data, ILoginHost *host, QWidget *owner, bool locked);

// The auto-login password as it was stored (enciphered with key set 0 of
// this site); empty when the key set is missing or the text is malformed.
QString ReversibleDecrypt(const QString &cipher);

// The registry key of the last login.
QString LoginRegistryKey();
