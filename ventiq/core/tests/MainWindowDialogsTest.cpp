// The login dialog, the user administration and the structure tree window
// on the real stack (harness of testsupport/ventiq).

#include "testsupport/ventiq/VentiqHarness.h"
#include "ventiq/core/tests/EnglishLeftovers.h"

#include <gtest/gtest-spi.h>

#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/UpTools.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/settings/UserAdministration.h"
#include "ventiq/settings/UserDialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QSettings>
#include <QStandardItem>
#include <QMenu>
#include <QInputDialog>
#include <QTimer>
#include <QTest>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

QStringList sqlRows(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("check"));
    const QStringList rows = SqlRows(c, sql);
    c.close();
    return rows;
}

bool loginAsAdmin(TData *d)
{
    d->FActiveUserName = kAdmin;
    d->FActiveConfigurationID = 1;
    d->FActiveConfigName = QStringLiteral("Konfiguration 1");
    if (!d->OpenUser(kAdmin, kAdminPassword, 1))
        return false;
    d->Authorization.LoadPermissions(1);
    return true;
}
} // namespace

class LoginDialog : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()) << h.Error().toStdString(); }
    TVentiqHarness h;
};

TEST_F(LoginDialog, ThreeFailuresLockForThirtySecondsAndEachFurtherOneAtOnce)
{
    TFrm_LogIn login(h.Data(), nullptr, false);
    login.Init();
    login.e_User->setText(kAdmin);
    MessageMark boxes;
    for (int i = 0; i < 3; ++i) {
        login.e_Passwort->setText(QStringLiteral("falsch"));
        login.LoginClicked();
    }
    EXPECT_EQ(boxes.Boxes().size(), 3);
    EXPECT_EQ(login.FLoginResult, -2);
    EXPECT_FALSE(login.b_anmeld->isEnabled());
    // The lock says what it is and until when, not a bare count.
    const QString until = QLocale().toString(login.FLockedUntil.time(), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(login.l_passwort->text(), QStringLiteral("Too many wrong passwords: the login is locked until %1 (30 s).").arg(until));
    for (int i = 0; i < 29; ++i)
        login.PasswordTick();
    EXPECT_FALSE(login.b_anmeld->isEnabled());
    EXPECT_TRUE(login.l_passwort->text().endsWith(QStringLiteral("until %1 (1 s).").arg(until))) << login.l_passwort->text().toStdString();
    login.PasswordTick();
    EXPECT_TRUE(login.b_anmeld->isEnabled());
    EXPECT_TRUE(login.l_passwort->isHidden());
    // The fourth failure locks again at once.
    login.e_Passwort->setText(QStringLiteral("falsch"));
    login.LoginClicked();
    EXPECT_FALSE(login.b_anmeld->isEnabled());
    EXPECT_EQ(login.FPasswLockTime, 30);
    EXPECT_EQ(h.Data()->FActiveUserName, QString());
    // Return pressed during the lock with the right password is kept: the
    // dialog says so, and the login follows when the lock ends.
    login.e_Passwort->setText(kAdminPassword);
    QTest::keyClick(login.e_Passwort, Qt::Key_Return);
    EXPECT_EQ(login.FLoginResult, -2) << "no login during the lock";
    EXPECT_TRUE(login.l_passwort->text().endsWith(QStringLiteral("The login follows then."))) << login.l_passwort->text().toStdString();
    for (int i = 0; i < 30; ++i)
        login.PasswordTick();
    EXPECT_EQ(login.FLoginResult, 1);
    EXPECT_EQ(h.Data()->FActiveUserName, kAdmin);
}

TEST_F(LoginDialog, LockedModeRefusesCloseAndOnlyLetsALoginOut)
{
    ASSERT_TRUE(loginAsAdmin(h.Data()));
    TFrm_LogIn login(h.Data(), nullptr, true);
    login.Init();
    login.show();
    EXPECT_FALSE(login.cb_Config->isEnabled());
    EXPECT_FALSE(login.cb_sprache->isEnabled());
    EXPECT_FALSE(login.b_abbruch->isEnabled());
    EXPECT_FALSE(login.close());
    EXPECT_TRUE(login.isVisible());
    EXPECT_FALSE(login.b_anmeld->isEnabled());
    EXPECT_EQ(login.FPasswLockTime, 3);
    // "T" shows its state; where the desktop cannot draw transparent
    // windows (offscreen, X without a compositing manager) the dialog says so
    // instead of seeming to ignore the click.
    ASSERT_TRUE(login.b_transparent->isVisible());
    login.b_transparent->click();
    EXPECT_TRUE(login.b_transparent->isChecked());
    EXPECT_EQ(login.l_transparency->isVisible(), !WindowTransparencyAvailable());
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_TRUE(login.l_transparency->isVisible());
    }
    login.b_transparent->click();
    EXPECT_FALSE(login.b_transparent->isChecked());
    EXPECT_FALSE(login.l_transparency->isVisible());
    EXPECT_DOUBLE_EQ(login.windowOpacity(), 1.0);
    QTest::keyClick(&login, Qt::Key_Escape);
    EXPECT_TRUE(login.isVisible());
    for (int i = 0; i < 3; ++i)
        login.PasswordTick();
    EXPECT_TRUE(login.b_anmeld->isEnabled());
    // The same user into the active configuration: result 1, nothing reloaded.
    login.e_User->setText(kAdmin);
    login.e_Passwort->setText(kAdminPassword);
    login.LoginClicked();
    EXPECT_EQ(login.FLoginResult, 1);
    EXPECT_FALSE(login.isVisible());
    EXPECT_FALSE(login.FLocked);
}

// The cursor waits in the user name while none is known (the first login),
// else in the password, and goes back there after a refused login.
TEST_F(LoginDialog, TheCursorWaitsInTheFirstFieldToFill)
{
    Settings::Remove(Settings::Scope::User, Settings::Key(LoginRegistryKey(), QStringLiteral("Bebutzername")));
    {
        TFrm_LogIn login(h.Data(), nullptr, false);
        login.Init();
        login.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
        ASSERT_TRUE(login.e_User->text().isEmpty());
        EXPECT_EQ(login.focusWidget(), login.e_User);
        login.hide();
    }
    Settings::Write(Settings::Scope::User, Settings::Key(LoginRegistryKey(), QStringLiteral("Bebutzername")), kAdmin);
    TFrm_LogIn login(h.Data(), nullptr, false);
    login.Init();
    login.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    EXPECT_EQ(login.e_User->text(), kAdmin);
    EXPECT_EQ(login.focusWidget(), login.e_Passwort);
    // After a refused login the cursor is back in the emptied password,
    // wherever the operator had moved before.
    login.cb_sprache->setFocus();
    login.e_Passwort->setText(QStringLiteral("falsch"));
    {
        MessageMark boxes;
        login.LoginClicked();
        EXPECT_EQ(boxes.Boxes().size(), 1);
    }
    EXPECT_TRUE(login.e_Passwort->text().isEmpty());
    EXPECT_EQ(login.focusWidget(), login.e_Passwort);
    login.hide();
    Settings::Remove(Settings::Scope::User, Settings::Key(LoginRegistryKey(), QStringLiteral("Bebutzername")));
}

// The locked dialog's note that the desktop shows no transparent windows
// (German, the longest) takes a line of its own: the fields keep their
// width and the note is shown whole.
TEST_F(LoginDialog, TheTransparencyNoteKeepsTheFieldsWhole)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && WindowTransparencyAvailable())
        GTEST_SKIP() << "this desktop draws transparent windows; the note is not shown";
    ASSERT_TRUE(loginAsAdmin(h.Data()));
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    ASSERT_TRUE(ApplyLanguage(1031, true, base));
    {
        TFrm_LogIn login(h.Data(), nullptr, true);
        login.Init();
        login.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
        QApplication::processEvents();
        const int userWidth = login.e_User->width(), buttonWidth = login.b_anmeld->width();
        login.b_transparent->click();
        QApplication::processEvents();
        ASSERT_TRUE(login.l_transparency->isVisible());
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        EXPECT_GE(login.e_User->width(), userWidth);
        EXPECT_GE(login.b_anmeld->width(), buttonWidth);
        const QRect note = login.l_transparency->geometry();
        EXPECT_GE(note.width(), login.e_User->width());
        EXPECT_GE(note.height(), login.l_transparency->heightForWidth(note.width()));
        for (QWidget *other : {static_cast<QWidget *>(login.b_anmeld), static_cast<QWidget *>(login.b_transparent),
                               static_cast<QWidget *>(login.e_Passwort)})
            EXPECT_FALSE(note.intersects(other->geometry())) << other->objectName().toStdString();
        if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty())
            login.grab().save(shot);
        login.b_transparent->click();
        for (int i = 0; i < 3; ++i)
            login.PasswordTick();
        login.e_User->setText(kAdmin);
        login.e_Passwort->setText(kAdminPassword);
        login.LoginClicked();
    }
    ASSERT_TRUE(ApplyLanguage(9, true, base));
}

TEST_F(LoginDialog, RemembersTheLastLoginAndMatchesTheConfigurationWithoutCase)
{
    Settings::Write(Settings::Scope::User, Settings::Key(LoginRegistryKey(), QStringLiteral("Konfiguration")), QStringLiteral("KONFIGURATION 1"));
    Settings::Write(Settings::Scope::User, Settings::Key(LoginRegistryKey(), QStringLiteral("Bebutzername")), QStringLiteral("jemand"));
    h.Data()->FActiveConfigurationID = 99;
    {
        TFrm_LogIn login(h.Data(), nullptr, false);
        login.Init();
        EXPECT_EQ(login.cb_Config->currentText(), QStringLiteral("Konfiguration 1"));
        EXPECT_EQ(login.e_User->text(), QStringLiteral("jemand"));
        login.e_User->setText(QStringLiteral("  admin "));
        login.e_Passwort->setText(kAdminPassword);
        login.LoginClicked();
        EXPECT_EQ(login.FLoginResult, 1);
        EXPECT_EQ(login.e_User->text(), kAdmin);
    }
    EXPECT_EQ(Settings::Read(Settings::Scope::User, Settings::Key(LoginRegistryKey(), QStringLiteral("Bebutzername"))).toString(), kAdmin);
    // No user name: a message, no attempt counted.
    TFrm_LogIn again(h.Data(), nullptr, false);
    again.e_User->setText(QStringLiteral("   "));
    MessageMark boxes;
    again.LoginClicked();
    EXPECT_EQ(boxes.Boxes(), QStringList{QStringLiteral("error: Please enter a valid login name first!")});
    EXPECT_EQ(again.FRepeatCount, 3);
}

// A catalogue damaged or removed after the list was made: choosing its
// language says so in the language shown (German here), is not stored and
// leaves the dialog as it was. A readable one switches at once, asking
// nothing.
TEST_F(LoginDialog, ChoosingALanguageWhoseCatalogueIsDamagedSaysSoAndKeepsTheChoice)
{
    const QString key = Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("Sprache"));
    const QVariant storedBefore = Settings::Read(Settings::Scope::User, key);
    QTemporaryDir folder;
    const QString base = folder.filePath(QStringLiteral("Ventiq"));
    const QString shipped = qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/Ventiq.DEU");
    ASSERT_TRUE(QFile::copy(shipped, base + QStringLiteral(".DEU")));
    ASSERT_TRUE(QFile::copy(shipped, base + QStringLiteral(".FRA")));
    ASSERT_TRUE(QFile::copy(shipped, base + QStringLiteral(".ITA")));
    Settings::Write(Settings::Scope::User, key, 1031);
    SetLanguage(std::make_unique<TLanguage>(true, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), base));
    {
        TFrm_LogIn login(h.Data(), nullptr, false);
        login.Init();
        ASSERT_EQ(login.cb_sprache->count(), 3);
        EXPECT_EQ(login.cb_sprache->currentData().toInt(), 1031);
        const int french = login.cb_sprache->findData(1036);
        const int italian = login.cb_sprache->findData(1040);
        ASSERT_GE(french, 0);
        ASSERT_GE(italian, 0);
        {
            QFile damaged(base + QStringLiteral(".FRA"));
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write("damaged");
        }
        ASSERT_TRUE(QFile::remove(base + QStringLiteral(".ITA")));
        const struct
        {
            int index;
            QString message;
        } bad[] = {
            {french, QStringLiteral("warning: Das Sprachpaket %1.FRA ist nicht lesbar: die Datei ist beschädigt oder kein "
                                    "Sprachpaket\nVentiq bleibt bei der Sprache, die es jetzt zeigt.").arg(base)},
            {italian, QStringLiteral("warning: Das Sprachpaket %1.ITA fehlt.\nVentiq bleibt bei der Sprache, die es jetzt zeigt.").arg(base)},
        };
        for (const auto &b : bad) {
            MessageMark boxes;
            login.cb_sprache->setCurrentIndex(b.index);
            Q_EMIT login.cb_sprache->activated(b.index);
            EXPECT_EQ(boxes.Boxes(), QStringList{b.message});
            EXPECT_EQ(login.cb_sprache->currentData().toInt(), 1031);
            EXPECT_EQ(Settings::Read(Settings::Scope::User, key).toInt(), 1031);
            EXPECT_EQ(login.FLoginResult, -1) << "the dialog ended";
            EXPECT_EQ(login.b_anmeld->text(), QStringLiteral("&Anmelden"));
            EXPECT_TRUE(login.b_anmeld->isEnabled());
        }
    }
    if (storedBefore.isValid())
        Settings::Write(Settings::Scope::User, key, storedBefore);
    else
        Settings::Remove(Settings::Scope::User, key);
    SetLanguage(nullptr);
    UnloadLanguageLibrary();
    QLocale::setDefault(QLocale::c());
}

// German chosen in the login dialog at the start: the dialog, the main
// window behind it with its menus and the tree show German at once, the
// number formats are German, nothing is asked, and the login goes on into
// the session, which stays German; the choice is stored.
TEST_F(LoginDialog, ALanguageChosenSwitchesEveryOpenWindowAtOnceAndTheLoginGoesOn)
{
    const QString key = Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("Sprache"));
    const QVariant storedBefore = Settings::Read(Settings::Scope::User, key);
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    Settings::Write(Settings::Scope::User, key, 9);
    SetLanguage(std::make_unique<TLanguage>(true, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"), base));
    ASSERT_EQ(CurrentResourceLocale(), 9);
    const QSet<QString> marks = englishleftovers::Marks();
    ASSERT_TRUE(marks.contains(QStringLiteral("&File")));
    QStringList boxes;
    bool switched = false;
    TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *login) {
        // The English start: the marks find the English texts.
        EXPECT_FALSE(englishleftovers::In(login, marks).isEmpty());
        EXPECT_FALSE(englishleftovers::In(h.Window(), marks).isEmpty());
        MessageMark mark;
        const int german = login->cb_sprache->findData(1031);
        ASSERT_GE(german, 0);
        login->cb_sprache->setCurrentIndex(german);
        Q_EMIT login->cb_sprache->activated(german);
        boxes = mark.Boxes();
        EXPECT_TRUE(login->isVisible());
        EXPECT_EQ(login->FLoginResult, -1);
        EXPECT_EQ(login->windowTitle(), QStringLiteral("Systemanmeldung  Ventiq"));
        EXPECT_EQ(login->cb_sprache->currentData().toInt(), 1031);
        EXPECT_EQ(englishleftovers::In(login, marks), QStringList());
        EXPECT_EQ(englishleftovers::In(h.Window(), marks), QStringList());
        EXPECT_EQ(englishleftovers::In(h.Window()->f_FanStruktur, marks), QStringList());
        EXPECT_EQ(QLocale().toString(1.5, 'f', 1), QStringLiteral("1,5"));
        EXPECT_EQ(login->locale().decimalPoint(), QStringLiteral(","));
        switched = true;
        login->e_User->setText(kAdmin);
        login->e_Passwort->setText(kAdminPassword);
        login->b_anmeld->click();
    });
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [] {
        if (auto *w = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget()))
            w->close();
    });
    report.start(50);
    Tf_Struktur *w = h.ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->FisSystemStart == 0 && !w->FIsInit && !w->CancelApplication; }, 60000))
        << "the login did not go on";
    EXPECT_TRUE(switched);
    EXPECT_EQ(boxes, QStringList()) << "a question or notice on the switch";
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->Menu(QStringLiteral("mm_File"))->title(), QStringLiteral("&Datei"));
    EXPECT_EQ(englishleftovers::In(w, marks), QStringList());
    EXPECT_EQ(Settings::Read(Settings::Scope::User, key).toInt(), 1031);
    EXPECT_TRUE(h.Quit());
    if (storedBefore.isValid())
        Settings::Write(Settings::Scope::User, key, storedBefore);
    else
        Settings::Remove(Settings::Scope::User, key);
    ASSERT_TRUE(ApplyLanguage(9, true, base));
    SetLanguage(nullptr);
    UnloadLanguageLibrary();
    QLocale::setDefault(QLocale::c());
}

TEST_F(LoginDialog, ASecondDialogWhileOneShowsReturnsZero)
{
    int second = -5;
    TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *login) {
        second = ShowLoginDialog(h.Data(), nullptr, nullptr, false);
        login->b_abbruch->click();
    });
    EXPECT_EQ(ShowLoginDialog(h.Data(), nullptr, nullptr, false), 0);
    EXPECT_EQ(second, 0);
}

// The automatic login: the key sets of the site decipher the stored
// password; the start ends in the locked dialog. A broken key set fails like
// a wrong password, and the program stays usable.
TEST_F(LoginDialog, AutomaticLoginEndsLockedAndABrokenKeySetFailsLikeAWrongPassword)
{
    ASSERT_TRUE(ReversiblePasswordEncryption::GenerateKeys());
    ASSERT_TRUE(loginAsAdmin(h.Data()));
    int32_t r = -1;
    ASSERT_EQ(h.Data()->Com()->SetAutoLoginPassword(1, h.Data()->FActiveUserID, kAdminPassword, r), S_OK);
    ASSERT_EQ(r, 0);
    AutoLoginData record;
    ASSERT_EQ(h.Data()->Com()->GetEncryptedAutoLognUserData(record), S_OK);
    EXPECT_EQ(ReversibleDecrypt(record.password), kAdminPassword);

    // The locked dialog follows the start: answer it.
    bool locked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *t : QApplication::topLevelWidgets())
            if (auto *login = qobject_cast<TFrm_LogIn *>(t); login && login->isVisible() && login->FLocked && !locked) {
                locked = true;
                login->e_Passwort->setText(kAdminPassword);
                login->b_anmeld->click();
            }
    });
    watch.start(20);
    h.ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return locked && !h.Window()->FLoginActive && h.Window()->FisSystemStart == 0; }, 60000));
    EXPECT_TRUE(h.Data()->FActiveUserIsAutoLogin);

    // A broken key set: the password cannot be read, the login fails.
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(ReversiblePasswordEncryption::KeySetting0), QStringLiteral("zz")));
    EXPECT_EQ(ReversibleDecrypt(record.password), QString());
}

// The refusal of an auto-login password longer than the store holds.
const QString kTooLong = QStringLiteral("error: This password has %1 characters; an auto-login password has at most 32.\r\n"
                                        "Give the user a password of at most 32 characters first, or leave \"Auto login\" unchecked.");

class UserAdministration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start()) << h.Error().toStdString();
        ASSERT_TRUE(loginAsAdmin(h.Data()));
    }
    TVentiqHarness h;
};

TEST_F(UserAdministration, AutoLoginPasswordsAreCheckedAgainstTheirAlphabet)
{
    Tf_NewUser d(h.Data(), nullptr, 1, -1, false);
    d.InitUserGroupCombo(1, 3, [](int, QComboBox *c) { c->addItem(QStringLiteral("Bediener"), 3); });
    d.e_User->setText(QStringLiteral("neu"));
    d.c_AutostartUser->setChecked(true);
    d.AutoLoginClicked();
    const struct
    {
        QString password;
        QString box;
    } cases[] = {
        {QString(), QStringLiteral("error: Auto-login password may not be empty")},
        {QStringLiteral("mit blank"), QStringLiteral("error: Auto-login password may only contain these characters: \r\n") + Tf_NewUser::AutoLoginAlphabet()},
        {QStringLiteral("umlaut-ä"), QStringLiteral("error: Auto-login password may only contain these characters: \r\n") + Tf_NewUser::AutoLoginAlphabet()},
    };
    for (const auto &c : cases) {
        d.e_Password->setText(c.password);
        d.e_PassWdhlg->setText(c.password);
        MessageMark boxes;
        d.Submit();
        EXPECT_EQ(boxes.Boxes(), QStringList{c.box}) << c.password.toStdString();
        EXPECT_EQ(d.result(), 0);
    }
    // 33 characters typed stay 33 (a box cut to 32 would store another
    // password): the window says the limit and Save refuses them.
    d.e_Password->clear();
    d.e_PassWdhlg->clear();
    QTest::keyClicks(d.e_Password, QString(33, QLatin1Char('x')));
    QTest::keyClicks(d.e_PassWdhlg, QString(33, QLatin1Char('x')));
    EXPECT_EQ(d.e_Password->text().size(), 33);
    EXPECT_EQ(d.l_AutoLoginLimit->text(), QStringLiteral("This password has 33 characters: an auto-login password has at most 32."));
    {
        MessageMark boxes;
        d.Submit();
        EXPECT_EQ(boxes.Boxes(), QStringList{kTooLong.arg(33)});
        EXPECT_EQ(d.result(), 0);
    }
    EXPECT_EQ(Tf_NewUser::AutoLoginAlphabet().size(), 94);
}

// A password and its repetition that differ: the message asks for both
// again, so both fields are emptied (the old password stays) and the first
// gets the focus; nothing is stored.
TEST_F(UserAdministration, AMismatchedRepetitionEmptiesBothFields)
{
    {
        Tf_NewUser d(h.Data(), nullptr, 1, -1, false);
        d.InitUserGroupCombo(1, 3, [](int, QComboBox *c) { c->addItem(QStringLiteral("Bediener"), 3); });
        d.show();
        d.e_User->setText(QStringLiteral("neu"));
        d.e_Password->setText(QStringLiteral("geheim1"));
        d.e_PassWdhlg->setText(QStringLiteral("Geheim1"));
        MessageMark boxes;
        d.Submit();
        EXPECT_EQ(boxes.Boxes(), QStringList{QStringLiteral("warning: Password and repetition do\r\nnot match!\r\nPlease repeat your input.")});
        EXPECT_TRUE(d.e_Password->text().isEmpty());
        EXPECT_TRUE(d.e_PassWdhlg->text().isEmpty());
        EXPECT_EQ(d.result(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == d.e_Password; }, 5000));
    }
    Tf_Passwort p(h.Data(), nullptr, 1, h.Data()->FActiveUserID);
    p.show();
    p.e_oldPW->setText(kAdminPassword);
    p.e_newPW->setText(QStringLiteral("neu-1"));
    p.E_PW->setText(QStringLiteral("neu-2"));
    MessageMark boxes;
    p.Submit();
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("do not match!")));
    EXPECT_EQ(p.e_oldPW->text(), kAdminPassword);
    EXPECT_TRUE(p.e_newPW->text().isEmpty());
    EXPECT_TRUE(p.E_PW->text().isEmpty());
    EXPECT_EQ(p.result(), 0);
}

namespace {
// Answers the user dialogs the window opens, one step per showing (the
// editor shows its dialog again after the library refused a name). A step
// fills fields and submits; the run keeps whether the dialog stayed open and
// the boxes of the step. A dialog that a step leaves open is closed then.
struct UserDialogRun
{
    std::vector<std::function<void(Tf_NewUser *)>> Steps;
    QList<bool> OpenAfter;
    QList<QStringList> Boxes;
    std::shared_ptr<void> Watch()
    {
        gUserDialogShown = [this](QDialog *d) {
            auto *u = qobject_cast<Tf_NewUser *>(d);
            if (!u)
                return;
            QTimer::singleShot(0, u, [this, u] {
                const size_t step = size_t(OpenAfter.size());
                MessageMark boxes;
                if (step < Steps.size())
                    Steps[step](u);
                Boxes << boxes.Boxes();
                OpenAfter << u->isVisible();
                if (u->isVisible())
                    u->reject();
            });
        };
        return std::shared_ptr<void>(nullptr, [](void *) { gUserDialogShown = nullptr; });
    }
};

// "name|person" of the users of configuration 1 whose name starts so.
QStringList usersNamed(TVentiqHarness &h, const QString &prefix)
{
    return sqlRows(h.Database(), QStringLiteral("select benutzername || '|' || personenname from ruvo_benutzer "
                                                "where konfigurationid = 1 and benutzername starting with '%1' order by benutzerid")
                                     .arg(prefix));
}

int32_t loginResult(TData *d, const QString &name, const QString &password)
{
    int32_t r = 0;
    EXPECT_EQ(d->Com()->LoginUser(name, password, 1, r), S_OK);
    return r;
}
} // namespace

// The auto-login user whose password is longer than an auto-login password
// holds, edited with the password typed again: the dialog opens with "Auto
// login" checked and the limit in view; a 40-character password is refused
// with the limit, nothing stored; one of 32 characters is stored whole, so
// the automatic login gets the user's own password.
TEST_F(UserAdministration, TheEditDialogOfTheAutoLoginUserRefusesAPasswordItCannotStoreWhole)
{
    namespace R = ReversiblePasswordEncryption;
    ASSERT_TRUE(R::GenerateKeys());
    TReversibleKeys keys;
    ASSERT_TRUE(R::BuildKeys(0, keys));
    struct Case
    {
        int length;
        bool stored;
        QString name, password, before;
        int32_t id = -1;
    };
    Case cases[] = {{40, false, {}, {}, {}}, {32, true, {}, {}, {}}};
    for (Case &c : cases) {
        c.name = QStringLiteral("lang%1").arg(c.length);
        for (int i = 0; i < c.length; ++i)
            c.password += QLatin1Char(char('a' + i % 26));
        ASSERT_EQ(h.Data()->Com()->InsertUser(1, c.name, c.password, QStringLiteral("Lena Lang"), 3, 1, c.id), S_OK);
        ASSERT_GT(c.id, 0);
        // The user is an auto-login user already (stored cut, as it came to be).
        c.before = R::ReversibleEncrypt(c.password.left(32), 7);
        ASSERT_FALSE(c.before.isEmpty());
        sqlRows(h.Database(), QStringLiteral("update ruvo_benutzer set autologinpasswort = '%1' where benutzerid = %2").arg(c.before).arg(c.id));
    }
    QPointer<Tf_Berechtigung> w = ShowAuthorizationWindow(h.Data(), nullptr);
    ASSERT_TRUE(w);
    for (const Case &c : cases) {
        QTreeWidgetItem *node = nullptr;
        for (TNodeItem *i : w->te_Config->List())
            if (auto *u = static_cast<TUserOrConfig *>(i); u->isUser && u->ConfigID == 1 && u->Title == c.name)
                node = u->Node;
        ASSERT_NE(node, nullptr) << c.name.toStdString();
        bool limitShown = false;
        qsizetype typed = 0;
        UserDialogRun run;
        run.Steps = {[&](Tf_NewUser *u) {
            limitShown = u->c_AutostartUser->isChecked() && u->l_AutoLoginLimit->isVisible()
                         && u->l_AutoLoginLimit->text() == QStringLiteral("An auto-login password has at most 32 characters.");
            QTest::keyClicks(u->e_Password, c.password);
            QTest::keyClicks(u->e_PassWdhlg, c.password);
            typed = u->e_Password->text().size();
            u->Submit();
        }};
        {
            const std::shared_ptr<void> watch = run.Watch();
            w->te_Config->setCurrentItem(node);
            w->EditUser();
        }
        EXPECT_TRUE(limitShown) << c.length;
        EXPECT_EQ(typed, c.length);
        const QString after = sqlRows(h.Database(), QStringLiteral("select autologinpasswort from ruvo_benutzer where benutzerid = %1").arg(c.id)).value(0);
        if (c.stored) {
            EXPECT_EQ(run.Boxes.value(0), QStringList()) << c.length;
            EXPECT_EQ(run.OpenAfter, QList<bool>{false});
            EXPECT_EQ(R::ReversibleDecrypt(after, keys), c.password);
        } else {
            EXPECT_EQ(run.Boxes.value(0), QStringList{kTooLong.arg(c.length)});
            EXPECT_EQ(run.OpenAfter, QList<bool>{true}); // the dialog stays for another choice
            EXPECT_EQ(after, c.before); // nothing stored, nothing cut
        }
    }
    w->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 10000)); // the next test gets a window of its own
}

// A user name is unique within its configuration. "Create new user" with
// the name of an existing observer is refused at once, naming the user who
// has it; the dialog stays with every input for another name, which is then
// stored. A rename onto that name is refused the same way. A user stored
// from elsewhere after the window read its list is refused by the library,
// and the dialog says so too (for a new user and for a rename), keeping the
// input. Both users of the name's first try log in.
TEST_F(UserAdministration, ASecondUserOfANameIsRefusedAtOnceNamingTheFirst)
{
    int32_t id = -1;
    ASSERT_EQ(h.Data()->Com()->InsertUser(1, QStringLiteral("beob"), QStringLiteral("Beob-Start-1"), QStringLiteral("Beate Obst"), 4, 0, id), S_OK);
    ASSERT_GT(id, 0);
    QPointer<Tf_Berechtigung> w = ShowAuthorizationWindow(h.Data(), nullptr);
    ASSERT_TRUE(w);
    const QString taken = QStringLiteral("warning: The configuration already has a user \"%1\"%2.\r\nPlease choose another user name.");
    const QString beobTaken = taken.arg(QStringLiteral("beob"), QStringLiteral(" (Beate Obst)"));
    auto fill = [](Tf_NewUser *u, const QString &name) {
        u->e_User->setText(name);
        u->e_UserReal->setText(QStringLiteral("Bernd Obermann"));
        u->e_Password->setText(QStringLiteral("Beob-Zwei-1"));
        u->e_PassWdhlg->setText(QStringLiteral("Beob-Zwei-1"));
        u->cbx_UserGroup->setCurrentIndex(u->cbx_UserGroup->count() - 1);
        u->Submit();
    };
    auto addUser = [&](UserDialogRun &run) {
        const std::shared_ptr<void> watch = run.Watch();
        w->te_Config->setCurrentItem(w->NodeOfID(1 + TBerechtigung::kConfigOffset));
        h.Answer(QMessageBox::Yes);
        w->AddUser();
    };
    auto editUser = [&](const QString &name, UserDialogRun &run) {
        QTreeWidgetItem *node = nullptr;
        for (TNodeItem *i : w->te_Config->List())
            if (auto *u = static_cast<TUserOrConfig *>(i); u->isUser && u->ConfigID == 1 && u->Title == name)
                node = u->Node;
        ASSERT_NE(node, nullptr) << name.toStdString();
        const std::shared_ptr<void> watch = run.Watch();
        w->te_Config->setCurrentItem(node);
        w->EditUser();
    };
    {
        bool refusedAndKept = false;
        UserDialogRun run;
        run.Steps = {[&](Tf_NewUser *u) {
            fill(u, QStringLiteral("beob"));
            refusedAndKept = u->isVisible() && u->e_User->selectedText() == QStringLiteral("beob")
                             && u->e_UserReal->text() == QStringLiteral("Bernd Obermann") && u->e_Password->text() == QStringLiteral("Beob-Zwei-1");
            if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT_USER"); !shot.isEmpty())
                screenPicture(u).save(shot);
            u->e_User->setText(QStringLiteral("beob2"));
            u->Submit();
        }};
        addUser(run);
        EXPECT_TRUE(refusedAndKept);
        EXPECT_EQ(run.OpenAfter, QList<bool>{false});
        EXPECT_EQ(run.Boxes.value(0), QStringList{beobTaken});
    }
    EXPECT_EQ(usersNamed(h, QStringLiteral("beob")), (QStringList{QStringLiteral("beob|Beate Obst"), QStringLiteral("beob2|Bernd Obermann")}));
    {
        UserDialogRun run;
        run.Steps = {[](Tf_NewUser *u) {
            u->e_User->setText(QStringLiteral("beob"));
            u->Submit();
        }};
        ASSERT_NO_FATAL_FAILURE(editUser(QStringLiteral("beob2"), run));
        EXPECT_EQ(run.OpenAfter, QList<bool>{true});
        EXPECT_EQ(run.Boxes.value(0), QStringList{beobTaken});
    }
    EXPECT_EQ(usersNamed(h, QStringLiteral("beob")), (QStringList{QStringLiteral("beob|Beate Obst"), QStringLiteral("beob2|Bernd Obermann")}));

    // Users the window does not know yet, stored from elsewhere: the library
    // refuses, the dialog says so and keeps the input.
    auto storeElsewhere = [&](const QString &name) {
        ASSERT_EQ(h.Data()->Com()->InsertUser(1, name, QStringLiteral("Spaet-Start-1"), QStringLiteral("Anderswo"), 4, 0, id), S_OK);
        ASSERT_GT(id, 0);
    };
    ASSERT_NO_FATAL_FAILURE(storeElsewhere(QStringLiteral("spaet")));
    {
        LogMark log;
        UserDialogRun run;
        run.Steps = {[&](Tf_NewUser *u) { fill(u, QStringLiteral("spaet")); }};
        addUser(run);
        EXPECT_EQ(run.OpenAfter, QList<bool>{true});
        EXPECT_EQ(run.Boxes.value(0), QStringList{taken.arg(QStringLiteral("spaet"), QString())});
        EXPECT_EQ(log.Count(QStringLiteral("InsertUser: Benutzername spaet in Konfiguration 1 schon vergeben")), 1) << log.Text().toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(storeElsewhere(QStringLiteral("spaet2")));
    {
        QString shownAgainWith;
        MessageMark boxes;
        UserDialogRun run;
        run.Steps = {[](Tf_NewUser *u) {
                         u->e_User->setText(QStringLiteral("spaet2"));
                         u->Submit();
                     },
                     [&](Tf_NewUser *u) { shownAgainWith = u->e_User->text(); }};
        ASSERT_NO_FATAL_FAILURE(editUser(QStringLiteral("beob2"), run));
        // Accepted by the dialog, refused by the library: shown again.
        EXPECT_EQ(run.OpenAfter, (QList<bool>{false, true}));
        EXPECT_EQ(boxes.Boxes(), QStringList{taken.arg(QStringLiteral("spaet2"), QString())});
        EXPECT_EQ(shownAgainWith, QStringLiteral("spaet2"));
    }
    EXPECT_EQ(usersNamed(h, QStringLiteral("spaet")), (QStringList{QStringLiteral("spaet|Anderswo"), QStringLiteral("spaet2|Anderswo")}));
    EXPECT_EQ(usersNamed(h, QStringLiteral("beob")), (QStringList{QStringLiteral("beob|Beate Obst"), QStringLiteral("beob2|Bernd Obermann")}));
    w->close();
    EXPECT_GT(loginResult(h.Data(), QStringLiteral("beob"), QStringLiteral("Beob-Start-1")), 0);
    EXPECT_GT(loginResult(h.Data(), QStringLiteral("beob2"), QStringLiteral("Beob-Zwei-1")), 0);
}

// In German the user administration's tool buttons show their whole texts
// ("Ausgewählte Konfiguration löschen" was cut at both ends), also in the
// window's smallest size.
TEST_F(UserAdministration, GermanToolButtonsShowTheirWholeTexts)
{
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    ASSERT_TRUE(ApplyLanguage(1031, true, base));
    {
        Tf_Berechtigung admin(h.Data(), nullptr);
        admin.resize(admin.minimumSizeHint());
        admin.show();
        QApplication::processEvents();
        EXPECT_EQ(admin.tb_DelConfig->text(), QStringLiteral("Ausgewählte Konfiguration löschen"));
        for (QToolButton *b : {admin.tb_AddConfig, admin.tb_DelConfig, admin.tb_AddUser, admin.tb_DelUser, admin.tb_EditUser, admin.tb_Password}) {
            EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
    }
    ASSERT_TRUE(ApplyLanguage(9, true, base));
}

// The first user of a configuration made through the dialog is the creator
// with the creator's own password: it logs in there through the login
// dialog, and a made-up password does not.
TEST_F(UserAdministration, ANewConfigurationsFirstUserLogsInWithTheCreatorsPassword)
{
    int32_t id = -1;
    {
        TFrmNewKonfiguration create(h.Data(), nullptr);
        create.show();
        QTest::keyClicks(create.e_Name, QStringLiteral("Halle Nord"));
        create.e_Root->clear();
        QTest::keyClicks(create.e_Root, QStringLiteral("Nord"));
        QPushButton *button = nullptr;
        for (QPushButton *b : create.findChildren<QPushButton *>())
            if (b->text().remove(QLatin1Char('&')) == QStringLiteral("Create configuration"))
                button = b;
        ASSERT_NE(button, nullptr);
        MessageMark boxes;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(boxes.Boxes(), QStringList{QStringLiteral("information: Configuration has been created.\r\nAdded user: admin\r\n"
                                                            "password: the same as your own")});
        EXPECT_EQ(create.result(), int(QDialog::Accepted));
    }
    QSqlDatabase db = h.Database().Open();
    const QStringList created = SqlRows(db, QStringLiteral("select konfigurationid from ruvo_konfiguration where konfigurationbezeichnung = 'Halle Nord'"));
    ASSERT_EQ(created.size(), 1);
    id = created[0].toInt();
    // The stored password is the creator's, not a text of its own.
    EXPECT_EQ(SqlRows(db, QStringLiteral("select passwort from ruvo_benutzer where konfigurationid = %1").arg(id)),
              SqlRows(db, QStringLiteral("select passwort from ruvo_benutzer where konfigurationid = 1 and benutzername = 'admin'")));

    int32_t r = 0;
    ASSERT_EQ(h.Data()->Com()->LogoutUser(r), S_OK);
    ASSERT_EQ(r, 0);
    h.Data()->FActiveUserName.clear();
    ASSERT_EQ(h.Data()->Com()->InitDatabaseConnection(1, r), S_OK);
    h.Data()->LoadConfigurations();
    TFrm_LogIn login(h.Data(), nullptr, false);
    login.Init();
    const int index = login.cb_Config->findData(id);
    ASSERT_GE(index, 0);
    login.cb_Config->setCurrentIndex(index);
    login.e_User->setText(kAdmin);
    {
        MessageMark boxes;
        login.e_Passwort->setText(QStringLiteral("Start-1"));
        login.LoginClicked();
        EXPECT_EQ(boxes.Boxes().size(), 1);
        EXPECT_NE(login.FLoginResult, 1);
    }
    login.cb_Config->setCurrentIndex(index);
    login.e_User->setText(kAdmin);
    login.e_Passwort->setText(kAdminPassword);
    login.LoginClicked();
    EXPECT_EQ(login.FLoginResult, 1);
    EXPECT_EQ(h.Data()->FActiveConfigurationID, id);
    EXPECT_EQ(h.Data()->FActiveConfigName, QStringLiteral("Halle Nord"));
}

TEST_F(UserAdministration, SelfDeleteIsRefusedButANamesakeElsewhereIsDeleted)
{
    {
        TFrmNewKonfiguration create(h.Data(), nullptr);
        create.e_Name->setText(QStringLiteral("Wartung"));
        MessageMark boxes;
        create.Create();
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_TRUE(boxes.Boxes()[0].startsWith(QStringLiteral("information: Configuration has been created.\r\nAdded user: admin\r\n")));
    }
    Tf_Berechtigung w(h.Data(), nullptr);
    auto userNode = [&](int configID) -> QTreeWidgetItem * {
        for (TNodeItem *i : w.te_Config->List())
            if (auto *u = static_cast<TUserOrConfig *>(i); u->isUser && u->ConfigID == configID && u->Title == kAdmin)
                return u->Node;
        return nullptr;
    };
    ASSERT_NE(userNode(1), nullptr);
    w.te_Config->setCurrentItem(userNode(1));
    EXPECT_TRUE(w.tb_DelUser->isEnabled());
    {
        MessageMark boxes;
        w.DeleteUser();
        ASSERT_EQ(boxes.Boxes().size(), 1);
        EXPECT_TRUE(boxes.Boxes()[0].startsWith(QStringLiteral("information: The active user cannot delete himself.")));
        EXPECT_FALSE(w.SelUserDel);
    }
    int other = 0;
    for (TNodeItem *i : w.te_Config->List())
        if (i->Title == QStringLiteral("Wartung"))
            other = static_cast<TUserOrConfig *>(i)->ConfigID;
    ASSERT_GT(other, 1);
    ASSERT_NE(userNode(other), nullptr);
    w.te_Config->setCurrentItem(userNode(other));
    h.Answer(QMessageBox::Yes);
    w.DeleteUser();
    EXPECT_TRUE(w.SelUserDel);
    EXPECT_EQ(userNode(other), nullptr);
    ASSERT_NE(userNode(1), nullptr);
    // The emptied configuration is a leaf and may be deleted.
    QTreeWidgetItem *config = w.NodeOfID(other + TBerechtigung::kConfigOffset);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->childCount(), 0);
    w.te_Config->setCurrentItem(config);
    h.Answer(QMessageBox::Yes);
    w.DeleteConfiguration();
    EXPECT_EQ(w.NodeOfID(other + TBerechtigung::kConfigOffset), nullptr);
    // A configuration with users refuses.
    w.te_Config->setCurrentItem(w.NodeOfID(1 + TBerechtigung::kConfigOffset));
    MessageMark boxes;
    w.DeleteConfiguration();
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].startsWith(QStringLiteral("warning: Selected configuration does still")));
}

// The active configuration stands marked in the tree when the window opens:
// "Create new user" without a click takes it: the dialog opens at once, with
// no question, and names the configuration in its title.
TEST_F(UserAdministration, AddingAUserWithoutAClickTakesTheMarkedActiveConfiguration)
{
    QPointer<Tf_Berechtigung> w = ShowAuthorizationWindow(h.Data(), nullptr);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->te_Config->currentItem(), nullptr);
    QString title;
    gUserDialogShown = [&title](QDialog *d) {
        if (auto *u = qobject_cast<Tf_NewUser *>(d)) {
            title = u->windowTitle();
            QTimer::singleShot(0, u, [u] { u->reject(); });
        }
    };
    MessageMark boxes;
    w->AddUser();
    gUserDialogShown = nullptr;
    EXPECT_EQ(boxes.Boxes(), QStringList());
    EXPECT_EQ(title, QStringLiteral("New user in configuration \"%1\"").arg(h.Data()->FActiveConfigName));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
}

// The new-user dialog as the window opens it, in English and German: it is
// wide enough for the window manager to show its whole title (the
// configuration's name in it), and its user name says its limit of 20
// characters when a 21st is typed, keeping the 20 typed. The login dialog's
// user name does the same.
TEST_F(UserAdministration, TheNewUserDialogShowsItsWholeTitleAndTheNameFieldsSayTheirLimit)
{
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    auto saysLimit = [](QLineEdit *field, const QString &word) {
        field->clear();
        field->setFocus();
        QTest::keyClicks(field, QString(21, QLatin1Char('x')));
        return field->text() == QString(20, QLatin1Char('x')) && QToolTip::isVisible() && QToolTip::text().contains(word);
    };
    for (const int lcid : {9, 1031}) {
        SCOPED_TRACE(lcid);
        ASSERT_TRUE(ApplyLanguage(lcid, true, base));
        const QString limitWord = lcid == 9 ? QStringLiteral("At most 20 characters") : QStringLiteral("Höchstens 20 Zeichen");
        QPointer<Tf_Berechtigung> w = ShowAuthorizationWindow(h.Data(), nullptr);
        ASSERT_TRUE(w);
        QString title;
        int width = 0;
        bool limitSaid = false;
        gUserDialogShown = [&](QDialog *d) {
            if (auto *u = qobject_cast<Tf_NewUser *>(d)) {
                QTimer::singleShot(0, u, [&, u] {
                    title = u->windowTitle();
                    width = u->width();
                    u->activateWindow();
                    limitSaid = saysLimit(u->e_User, limitWord);
                    u->reject();
                });
            }
        };
        w->AddUser();
        gUserDialogShown = nullptr;
        EXPECT_TRUE(title.contains(h.Data()->FActiveConfigName)) << title.toStdString();
        EXPECT_GE(width, TitleWidth(title)) << title.toStdString();
        EXPECT_TRUE(limitSaid);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        TFrm_LogIn login(h.Data(), nullptr, false);
        login.Init();
        login.show();
        login.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
        EXPECT_TRUE(saysLimit(login.e_User, limitWord)) << login.e_User->text().toStdString() << " / " << QToolTip::text().toStdString();
        QToolTip::hideText();
        login.done(QDialog::Rejected);
    }
    ASSERT_TRUE(ApplyLanguage(9, true, base));
}

// A file dialog of the program in its detail view: large enough for its
// list, and the name column shows a long file name whole.
TEST(FileDialogs, TheNameColumnShowsALongNameWhole)
{
    FitFileDialogs();
    QTemporaryDir dir;
    const QString name = QStringLiteral("Fehlerliste Halle Nord Ebene 3 Träger 12 Großmann-Weißenbäcke 2026-12-25.csv");
    QFile f(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFileDialog d(nullptr, QStringLiteral("Export failure list"), dir.path());
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setViewMode(QFileDialog::Detail);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto *view = d.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    auto *model = qobject_cast<QFileSystemModel *>(view->model());
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) == 1; }, 10000));
    QCoreApplication::processEvents();
    const int needed = view->fontMetrics().horizontalAdvance(name) + view->iconSize().width();
    EXPECT_GE(view->columnWidth(0), needed);
    EXPECT_GE(d.width(), std::min(800, d.screen()->availableGeometry().width() * 9 / 10));
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
        d.grab().save(shots + QStringLiteral("/file-dialog.png"));
}

// The operator's road through the window as the menu opens it: expand the
// configuration, click a user, leave with OK or Cancel, also after adding a
// user. Closing frees the list behind the tree while the tree is cleared;
// the selection signal of that clear must not reach the freed list.
TEST_F(UserAdministration, ClickingAUserAndLeavingTheWindowClosesItCleanly)
{
    for (const char *button : {"OK", "Cancel"})
        for (const bool addFirst : {false, true}) {
            SCOPED_TRACE(std::string(button) + (addFirst ? " after adding a user" : ""));
            QPointer<Tf_Berechtigung> w = ShowAuthorizationWindow(h.Data(), nullptr);
            ASSERT_TRUE(w);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            QTreeWidgetItem *config = w->NodeOfID(1 + TBerechtigung::kConfigOffset);
            ASSERT_NE(config, nullptr);
            auto clickNode = [&](QTreeWidgetItem *node) {
                w->te_Config->scrollToItem(node);
                const QRect r = w->te_Config->visualItemRect(node);
                ASSERT_TRUE(r.isValid());
                QTest::mouseClick(w->te_Config->viewport(), Qt::LeftButton, {}, r.center());
            };
            clickNode(config);
            config->setExpanded(true);
            QApplication::processEvents();
            if (addFirst) {
                const QString name = QStringLiteral("neu%1").arg(QLatin1String(button));
                gUserDialogShown = [name](QDialog *d) {
                    auto *u = qobject_cast<Tf_NewUser *>(d);
                    if (!u)
                        return;
                    QTimer::singleShot(0, u, [u, name] {
                        u->e_User->setText(name);
                        u->e_Password->setText(QStringLiteral("Neu-Start-1"));
                        u->e_PassWdhlg->setText(QStringLiteral("Neu-Start-1"));
                        u->cbx_UserGroup->setCurrentIndex(u->cbx_UserGroup->count() - 1);
                        u->Submit();
                        if (u->isVisible()) {
                            ADD_FAILURE() << "the new user was refused";
                            u->reject();
                        }
                    });
                };
                MessageMark boxes;
                w->AddUser();
                gUserDialogShown = nullptr;
                EXPECT_EQ(boxes.Boxes(), QStringList());
                config = w->NodeOfID(1 + TBerechtigung::kConfigOffset);
                ASSERT_NE(config, nullptr);
                config->setExpanded(true);
                QApplication::processEvents();
            }
            ASSERT_GT(config->childCount(), 0);
            clickNode(config->child(config->childCount() - 1));
            EXPECT_FALSE(w->t_User->text().isEmpty());
            QPushButton *leave = nullptr;
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->text().remove(QLatin1Char('&')) == QLatin1String(button))
                    leave = b;
            ASSERT_NE(leave, nullptr);
            QTest::mouseClick(leave, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(w);
        }
}

// The delivered groups are named in the interface's language; the database
// keeps the names it was delivered with.
TEST_F(UserAdministration, TheDeliveredGroupsAreNamedInTheInterfacesLanguage)
{
    ASSERT_TRUE(loginAsAdmin(h.Data()));
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    struct Case
    {
        int language;
        QStringList names;
    };
    const Case cases[] = {{9, {QStringLiteral("Administrator"), QStringLiteral("Service"), QStringLiteral("Operator"), QStringLiteral("Observer")}},
                          {1031, {QStringLiteral("Administrator"), QStringLiteral("Service"), QStringLiteral("Bediener"), QStringLiteral("Beobachter")}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(ApplyLanguage(c.language, true, base));
        Tf_Berechtigung w(h.Data(), nullptr);
        QComboBox groups;
        w.Berechtigung->GetUserGroups(1, &groups);
        QStringList shown;
        for (int i = 0; i < groups.count(); ++i)
            shown << groups.itemText(i);
        EXPECT_EQ(shown, c.names);
        EXPECT_EQ(w.Berechtigung->GetAuthorizationLevelName(3), c.names[2]);
        EXPECT_EQ(groups.itemData(2).toInt(), 3);
    }
    ASSERT_TRUE(ApplyLanguage(9, true, base));
    // Stored names are unchanged, and a name the catalogue does not know is
    // shown as stored.
    UserGroupEntry g;
    ASSERT_NO_THROW(OleCheck(h.Data()->Com()->GetUserGroupFirst(g), "GetUserGroupFirst"));
    QStringList stored;
    while (g.usergroupid >= 0) {
        stored << g.groupname;
        g = UserGroupEntry();
        ASSERT_NO_THROW(OleCheck(h.Data()->Com()->GetUserGroupNext(g), "GetUserGroupNext"));
    }
    EXPECT_TRUE(stored.contains(QStringLiteral("Bediener")));
    EXPECT_EQ(TBerechtigung::GroupDisplayName(QStringLiteral("Schicht B")), QStringLiteral("Schicht B"));
}

TEST_F(UserAdministration, ButtonsFollowTheRights)
{
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    ASSERT_TRUE(loginAsAdmin(h.Data()));
    struct Row
    {
        const char *user, *password;
        bool addConfig, addUser, editUser, password_;
    };
    const Row rows[] = {{"admin", "Test-Admin-1", true, true, true, true}, {"bediener", "Bediener-1", false, false, false, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.user);
        h.Data()->FActiveUserName = QString::fromLatin1(r.user);
        ASSERT_TRUE(h.Data()->OpenUser(QString::fromLatin1(r.user), QString::fromLatin1(r.password), 1));
        h.Data()->Authorization.LoadPermissions(1);
        Tf_Berechtigung w(h.Data(), nullptr);
        EXPECT_EQ(w.tb_AddConfig->isEnabled(), r.addConfig);
        QTreeWidgetItem *admin = nullptr;
        for (TNodeItem *i : w.te_Config->List())
            if (i->Title == kAdmin)
                admin = i->Node;
        if (!admin) {
            // A user without user rights sees no users.
            EXPECT_FALSE(r.editUser);
            continue;
        }
        w.te_Config->setCurrentItem(admin);
        EXPECT_EQ(w.tb_AddUser->isEnabled(), r.addUser);
        EXPECT_EQ(w.tb_EditUser->isEnabled(), r.editUser);
        EXPECT_EQ(w.tb_Password->isEnabled(), r.password_);
        EXPECT_EQ(w.t_User->text(), kAdmin);
    }
}

class TreeWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start()) << h.Error().toStdString();
        ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
        tree = h.Window()->f_FanStruktur;
    }
    QStandardItem *node(int id) { return h.Data()->Tree()->GetNodeDataForID(id)->Node; }
    TVentiqHarness::Options options()
    {
        TVentiqHarness::Options o;
        o.Fans = 2;
        return o;
    }
    TVentiqHarness h{options()};
    Tf_FanStruktur *tree = nullptr;
};

TEST_F(TreeWindow, QuickFocusChangesApplyOnlyTheLast)
{
    LogMark log;
    tree->FocusChanged(node(1));
    tree->FocusChanged(node(10));
    tree->FocusChanged(node(2));
    EXPECT_TRUE(tree->TimerFocus->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->TimerFocus->isActive(); }, 5000));
    EXPECT_EQ(h.Data()->Treeview->Selected(), node(2));
    EXPECT_TRUE(tree->st_fIntID->text().isEmpty());
    EXPECT_EQ(tree->Laufzeit, 0);
}

// The info panel of a fan: "Address" is its bus address and "Location" its
// name (the name stood under "Address" and the bus address under
// "Location"); the device type reads in the interface's language.
TEST_F(TreeWindow, TheInfoPanelShowsTheBusAddressUnderAddress)
{
    TStructureTreeNodeData *fan = h.Data()->Tree()->GetNodeDataForID(10);
    ASSERT_NE(fan, nullptr);
    ASSERT_FALSE(fan->Title.isEmpty());
    tree->FocusChanged(node(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree->TimerFocus->isActive(); }, 5000));
    EXPECT_EQ(tree->st_Fadr->text(), fan->FanAdress);
    EXPECT_EQ(tree->st_Locat->text(), fan->Title);
    EXPECT_EQ(tree->st_FTyp->text(), DeviceTypeText(fan->FanDeviceType));
}

// In English the zone menu and its dialog speak English (their source text
// is German, the English catalogue turns it).
TEST_F(TreeWindow, TheZoneMenuIsEnglishInTheEnglishInterface)
{
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    ASSERT_TRUE(ApplyLanguage(9, true, base));
    QStringList texts;
    for (QAction *a : tree->menu_Structur->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Insert zone"), QStringLiteral("Clear zone"), QStringLiteral("Delete zone")}));
    // The dialog for the new zone's name: English title, wide enough for it.
    tree->VST->setCurrentIndex(node(2)->index());
    QString title;
    int width = 0, needed = 0;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *ask = qobject_cast<QInputDialog *>(w); ask && ask->isVisible()) {
                title = ask->windowTitle();
                width = ask->width();
                needed = ask->fontMetrics().horizontalAdvance(title);
                ask->reject();
            }
    });
    tree->mi_InsertZone->trigger();
    EXPECT_EQ(title, QStringLiteral("Insert zone"));
    EXPECT_GE(width, needed * 2);
}

TEST_F(TreeWindow, ADoubleClickOnAnUninitialisedFanOpensNothing)
{
    int opened = 0;
    Tf_FanStruktur::ParameterEditorSlot() = [&](Tf_FanStruktur *) { ++opened; };
    tree->VST->setCurrentIndex(node(10)->index());
    for (uint32_t state : {12u, 10u}) {
        h.Data()->Tree()->GetNodeDataForID(10)->SetFailureStatus(state);
        EXPECT_FALSE(tree->CanEditFocusedNode());
        EXPECT_FALSE(tree->OpenParameterEditor(true));
    }
    h.Data()->Tree()->GetNodeDataForID(10)->SetFailureStatus(8);
    EXPECT_TRUE(tree->OpenParameterEditor(true));
    EXPECT_EQ(opened, 1);
    Tf_FanStruktur::ParameterEditorSlot() = nullptr;
    EXPECT_FALSE(tree->OpenParameterEditor(false));
}

TEST_F(TreeWindow, ClearingAZoneKeepsItAndRemovesItsFans)
{
    tree->VST->setCurrentIndex(node(2)->index());
    h.Answer(QMessageBox::Yes);
    tree->ClearZone();
    ASSERT_NE(h.Data()->Tree()->GetNodeDataForID(2), nullptr);
    EXPECT_EQ(h.Data()->Tree()->GetNodeDataForID(10), nullptr);
    EXPECT_EQ(h.Data()->Tree()->GetNodeDataForID(11), nullptr);
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select zonenid from ruvo_luefterzonen where zonenid = 2")), QStringList{QStringLiteral("2")});
    EXPECT_TRUE(sqlRows(h.Database(), QStringLiteral("select luefterid from ruvo_zonenluefter where zonenid = 2")).isEmpty());
    // Deleting the zone selects the node before it.
    tree->VST->setCurrentIndex(node(2)->index());
    h.Answer(QMessageBox::Yes);
    tree->DeleteZone();
    EXPECT_EQ(h.Data()->Tree()->GetNodeDataForID(2), nullptr);
    EXPECT_EQ(tree->FocusedNode(), node(1));
}

TEST_F(TreeWindow, PicturesAndListsOfTheTree)
{
    EXPECT_EQ(Tf_FanStruktur::NodePictures().size(), 18);
    EXPECT_EQ(Tf_FanStruktur::PictureIndex(3, false), 3);
    EXPECT_EQ(Tf_FanStruktur::PictureIndex(3, true), 16);
    EXPECT_EQ(Tf_FanStruktur::PictureIndex(12, true), 17);
    EXPECT_EQ(tree->GetAllNodes().size(), 4);
    tree->SelectFan(h.Data()->Tree()->GetNodeDataForID(11), true);
    const QList<TStructureTreeNodeData *> selected = tree->GetSelectedFans();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->ID, 11);
    tree->InitSelectedFan();
    ASSERT_EQ(tree->SelectedFan.size(), 1);
    // The window closes only when allowed.
    EXPECT_FALSE(tree->close());
}

// The harness's answers to dialogs: a wrong answer costs the test a clear
// failure within a bound, never a hang in the dialog's loop.
TEST(DialogAnswers, ADialogTheAnswerLeavesOpenFailsTheTestNamingItAndIsClosed)
{
    int shown = 0;
    EXPECT_NONFATAL_FAILURE(
        {
            TVentiqHarness::WhenShown<QDialog>([&shown](QDialog *) { ++shown; }, 10000, 300);
            QDialog stuck;
            stuck.setWindowTitle(QStringLiteral("Stuck"));
            EXPECT_EQ(stuck.exec(), QDialog::Rejected);
        },
        "the dialog QDialog \"Stuck\" was still open 300 ms after the test answered it");
    EXPECT_EQ(shown, 1);
}

TEST(DialogAnswers, AStandardDialogNobodyAnswersFailsTheTestAndIsClosed)
{
    const int bound = DialogWatch::StandardDialogBoundMs;
    DialogWatch::StandardDialogBoundMs = 300;
    EXPECT_NONFATAL_FAILURE(
        {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Title"), QStringLiteral("Nobody reads this"));
            box.exec();
        },
        "QMessageBox \"Title\" saying \"Nobody reads this\" stayed open");
    DialogWatch::StandardDialogBoundMs = bound;
}

// A file dialog whose file-name field has the focus: selectFile() alone
// leaves the field empty and accept() only changes folder.
TEST(DialogAnswers, AFileIsChosenWhileTheFileNameFieldHasTheFocus)
{
    QTemporaryDir dir;
    for (int i = 0; i < 30; ++i)
        QFile(dir.filePath(QStringLiteral("f%1").arg(i))).open(QIODevice::WriteOnly);
    const QString wanted = dir.filePath(QStringLiteral("f7"));
    QFileDialog dialog(nullptr, QString(), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    TVentiqHarness::WhenShown<QFileDialog>([&wanted](QFileDialog *f) {
        auto *field = f->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(field, nullptr);
        f->activateWindow();
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 5000));
        TVentiqHarness::ChooseFile(f, wanted);
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList{wanted});
}

TEST_F(TreeWindow, AFanSelectedFromThePlanKeepsItsStatePicture)
{
    // The plan's double click selects the fan with SelectFan, which expands
    // its node; a fan has nothing to open and keeps its state picture.
    TStructureTreeController *t = h.Data()->Tree();
    for (int32_t status : {8, 9, 11}) {
        t->ChangeNodeFailureStatus(10, status, false);
        tree->SelectFan(t->GetNodeDataForID(10), true);
        EXPECT_EQ(tree->NodePictureOf(node(10)->index()), status) << status;
    }
    // A zone with nodes below it shows its open picture when expanded.
    tree->VST->expand(node(2)->index());
    const int zoneImage = node(2)->data(TVirtualTree::ImageIndexRole).toInt();
    EXPECT_EQ(tree->NodePictureOf(node(2)->index()), Tf_FanStruktur::PictureIndex(zoneImage, true));
}

TEST_F(TreeWindow, TheZoneMenuInsertsClearsAndDeletesZonesAndFollowsTheMenus)
{
    auto at = [&](QStandardItem *n) { return tree->VST->visualRect(n->index()).center(); };
    tree->VST->expandAll();
    h.Window()->resize(1024, 700);
    QApplication::processEvents();
    // A fan node gets the work menu, a zone node the zone menu.
    h.Data()->Tree()->ChangeNodeFailureStatus(10, 8, false);
    tree->VST->setCurrentIndex(node(10)->index());
    EXPECT_EQ(tree->ContextMenuAt(at(node(10))), tree->menu_Work);
    QMenu *zoneMenu = tree->ContextMenuAt(at(node(2)));
    ASSERT_EQ(zoneMenu, tree->menu_Structur);
    QStringList texts;
    for (QAction *a : zoneMenu->actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Insert zone"), QStringLiteral("Clear zone"), QStringLiteral("Delete zone")}));
    for (QAction *a : zoneMenu->actions())
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    // While a dialog of the menu is open (menus off), the zone commands are off.
    h.Window()->ChangeMenuStatus(false);
    tree->ContextMenuAt(at(node(2)));
    for (QAction *a : zoneMenu->actions())
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    h.Window()->ChangeMenuStatus(true);

    // Insert: stored at once below the zone; an empty name stores nothing.
    tree->VST->setCurrentIndex(node(2)->index());
    QString name;
    Tf_FanStruktur::ZoneNameSlot() = [&](QWidget *, bool *ok) {
        *ok = true;
        return name;
    };
    const QString zones = QStringLiteral("select count(*) from ruvo_luefterzonen");
    const QStringList before = sqlRows(h.Database(), zones);
    name = QStringLiteral("   ");
    EXPECT_FALSE(tree->InsertZone());
    EXPECT_EQ(sqlRows(h.Database(), zones), before);
    tree->VST->setCurrentIndex(node(2)->index());
    name = QStringLiteral("Lager");
    ASSERT_TRUE(tree->InsertZone());
    const QStringList stored = sqlRows(h.Database(), QStringLiteral("select zonenid, parentid from ruvo_luefterzonen where bezeichnung = 'Lager'"));
    ASSERT_EQ(stored.size(), 1);
    const int id = stored[0].section(QLatin1Char('|'), 0, 0).toInt();
    EXPECT_EQ(stored[0].section(QLatin1Char('|'), 1, 1), QStringLiteral("2"));
    TStructureTreeNodeData *lager = h.Data()->Tree()->GetNodeDataForID(id);
    ASSERT_NE(lager, nullptr);
    ASSERT_NE(lager->Node, nullptr);
    EXPECT_EQ(lager->Node->parent(), node(2));
    EXPECT_EQ(tree->FocusedNode(), lager->Node);
    Tf_FanStruktur::ZoneNameSlot() = nullptr;
    // The new empty zone and the root zone above zones get the zone menu too.
    QApplication::processEvents();
    EXPECT_EQ(tree->ContextMenuAt(at(lager->Node)), tree->menu_Structur);
    ASSERT_EQ(node(2)->parent(), node(1));
    EXPECT_EQ(tree->ContextMenuAt(at(node(1))), tree->menu_Structur);

    // Delete the new zone: gone from tree and database.
    h.Answer(QMessageBox::Yes);
    tree->DeleteZone();
    EXPECT_EQ(h.Data()->Tree()->GetNodeDataForID(id), nullptr);
    EXPECT_TRUE(sqlRows(h.Database(), QStringLiteral("select zonenid from ruvo_luefterzonen where zonenid = %1").arg(id)).isEmpty());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
