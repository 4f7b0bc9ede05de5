/*
 * Runs the modal dialogs that create a user, edit one or change a password, and carries their
 * input to the API object. The two user dialogs share one class, whose mode is fixed at
 * construction. For a new user, Submit checks the input, inserts the user and then stores the
 * auto-login password. For an existing user it handles only the auto-login password, and
 * ShowEditUserDialog writes the other fields through SaveChangedUser once the dialog is accepted.
 * The Show functions must fill the group list and set the name check before the dialog runs, since
 * Submit relies on both.
 */
#include "ventiq/settings/UserDialogs.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/settings/UserAdministration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Called with the dialog just before its event loop starts, so it has to return before the user
// can do anything. An edit dialog that reopens after a refused name is passed to it again.
std::function<void(QDialog *)> gUserDialogShown;

namespace {
const QString kSource = QStringLiteral("TolvaNewUser");

int runModal(QDialog &d)
{
    // Calling an empty std::function would throw, so an unset hook is skipped.
    if (gUserDialogShown)
        gUserDialogShown(&d);
    return d.exec();
}
} // namespace

// Yields the 94 characters from code 33 to 126, the same range that Submit tests character by
// character; a change to one needs the same change in the other. The counter ends at 127, the
// highest value a signed char holds, so raising the bound to 127 could make the loop endless.
QString Tf_NewUser::AutoLoginAlphabet()
{
    QString s;
    for (char c = '!'; c <= '~'; ++c)
        s += QLatin1Char(c);
    return s;
}

// The stretch comes first and takes the spare width, which pushes both buttons to the right edge.
// The row is returned without a parent: the caller has to add it to a layout, which then owns it.
QHBoxLayout *RightButtonRow(QWidget *first, QWidget *second)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(first);
    buttons->addWidget(second);
    return buttons;
}

// Constructing the box layout with the dialog installs it as the dialog's top-level layout, so
// this can be done once per dialog. The form passes into the ownership of that layout.
void LayOutFormAndButtons(QDialog *dialog, QLayout *form, QWidget *first, QWidget *second)
{
    QHBoxLayout *buttons = RightButtonRow(first, second);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

// Builds the widgets for both modes. The signals are connected after the starting states are set,
// so none of the handlers runs during construction. For a new user userID is -1 until InsertUser
// delivers the real one.
Tf_NewUser::Tf_NewUser(TData *data, QWidget *owner, int configurationID, int userID, bool editOnly)
    : QDialog(owner)
    , FConfigurationID(configurationID)
    , FUserID(userID)
    , FEditOnly(editOnly)
    , FData(data)
{
    setWindowTitle(tr("New user"));
    e_User = new QLineEdit(this);
    e_User->setMaxLength(20);
    e_UserReal = new QLineEdit(this);
    e_UserReal->setMaxLength(32);
    e_Password = new QLineEdit(this);
    e_PassWdhlg = new QLineEdit(this);
    for (QLineEdit *e : {e_Password, e_PassWdhlg}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(64);
    }
    for (QLineEdit *e : {e_User, e_UserReal, e_Password, e_PassWdhlg})
        SayLengthLimit(e);
    cbx_UserGroup = new QComboBox(this);
    cbx_Look = new QCheckBox(tr("Lock user"), this);
    c_MayLogout = new QCheckBox(tr("May close application"), this);
    c_AutostartUser = new QCheckBox(tr("Auto login"), this);
    c_AutostartUser->setToolTip(tr("Auto login this user at start"));
    b_Create = new QPushButton(tr("Create &user"), this);
    b_Create->setDefault(true);
    b_Cancel = new QPushButton(tr("&Cancel"), this);
    l_Password = new QLabel(tr("Password"), this);
    l_PassWdhlg = new QLabel(tr("Password confirmation"), this);
    l_AutoLoginLimit = new QLabel(this);
    l_AutoLoginLimit->setObjectName(QStringLiteral("l_AutoLoginLimit"));
    l_AutoLoginLimit->setWordWrap(true);
    l_AutoLoginLimit->setVisible(false);
    auto *form = new QFormLayout;
    form->addRow(tr("User name"), e_User);
    form->addRow(tr("Name of person"), e_UserReal);
    form->addRow(l_Password, e_Password);
    form->addRow(l_PassWdhlg, e_PassWdhlg);
    form->addRow(tr("Authorization level"), cbx_UserGroup);
    form->addRow(cbx_Look);
    form->addRow(c_MayLogout);
    form->addRow(c_AutostartUser);
    form->addRow(l_AutoLoginLimit);
    LayOutFormAndButtons(this, form, b_Create, b_Cancel);

    cbx_Look->setVisible(editOnly);
    c_MayLogout->setVisible(false);
    // Checked even while hidden: for groups up to 5 the box is never offered, and the value sent
    // to the API is then 1.
    c_MayLogout->setChecked(true);
    // Disabling stops clicks only. Code can still set the box, so the stored state is shown and
    // locking the user can clear it.
    c_AutostartUser->setEnabled(FData->Authorization.HasWritePermission(4025));
    connect(b_Create, &QPushButton::clicked, this, &Tf_NewUser::Submit);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbx_UserGroup, &QComboBox::currentIndexChanged, this, &Tf_NewUser::levelChosen);
    // Locking a user ends its auto login. setChecked emits toggled but not clicked, so
    // AutoLoginClicked is called by hand to hide the password boxes again when editing.
    connect(cbx_Look, &QCheckBox::toggled, this, [this](bool on) {
        FIsLocked = on ? 1 : 0;
        if (on && c_AutostartUser->isChecked()) {
            c_AutostartUser->setChecked(false);
            AutoLoginClicked();
        }
    });
    // Bound to clicked and not toggled, so the warning appears when the user ticks the box but not
    // when ShowEditUserDialog sets the stored state.
    connect(c_AutostartUser, &QCheckBox::clicked, this, &Tf_NewUser::AutoLoginClicked);
    // The limit follows the box however it is set (a click, the edit
    // dialog's stored state, the lock box) and the password as it is typed.
    connect(c_AutostartUser, &QCheckBox::toggled, this, &Tf_NewUser::ShowAutoLoginLimit);
    connect(e_Password, &QLineEdit::textChanged, this, &Tf_NewUser::ShowAutoLoginLimit);
}

// Counts the length in UTF-16 units, just as Submit does, so the red hint and the refusal at
// saving agree. It only informs and blocks nothing.
void Tf_NewUser::ShowAutoLoginLimit()
{
    const bool on = c_AutostartUser->isChecked();
    l_AutoLoginLimit->setVisible(on);
    if (!on)
        return;
    const qsizetype length = e_Password->text().size();
    QPalette p = l_AutoLoginLimit->palette();
    if (length > kAutoLoginMaxLength) {
        l_AutoLoginLimit->setText(tr("This password has %1 characters: an auto-login password has at most %2.")
                                      .arg(length)
                                      .arg(kAutoLoginMaxLength));
        p.setColor(QPalette::WindowText, Qt::red);
    } else {
        l_AutoLoginLimit->setText(tr("An auto-login password has at most %1 characters.").arg(kAutoLoginMaxLength));
        // The label keeps the palette set earlier, so the dialog's normal colour has to be put
        // back after a red message.
        p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    }
    l_AutoLoginLimit->setPalette(p);
}

// The filler must store each group's ID as the item data, because findData and levelChosen read it
// from there. An ID that is not in the list gives index -1, an empty selection that Submit
// refuses.
void Tf_NewUser::InitUserGroupCombo(int lowestGroupID, int currentGroupID, const TUserGroupFiller &filler)
{
    cbx_UserGroup->clear();
    if (filler)
        filler(lowestGroupID, cbx_UserGroup);
    cbx_UserGroup->setCurrentIndex(cbx_UserGroup->findData(currentGroupID));
}

// Qt selects the first entry added to an empty combo box, so this can already run while the filler
// works. Clearing the selection reports -1, which leaves the last group ID in place.
void Tf_NewUser::levelChosen(int index)
{
    if (index < 0)
        return;
    FUserGroupID = cbx_UserGroup->itemData(index).toInt();
    // Same limit as CanCloseApplication. Going from group 7 to 5 hides the box and ticks it; going
    // back to 7 shows it ticked, whatever it was before.
    c_MayLogout->setVisible(FUserGroupID > 5);
    if (FUserGroupID <= 5)
        c_MayLogout->setChecked(true);
}

// Sets the explicit hidden state that Submit later reads to decide whether the two entries are
// compared.
void Tf_NewUser::setPasswordsVisible(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{e_Password, e_PassWdhlg, l_Password, l_PassWdhlg})
        w->setVisible(on);
}

// The box has already changed when clicked arrives, so isChecked gives the new state. A new user
// keeps the password boxes in either case, since InsertUser needs the password.
void Tf_NewUser::AutoLoginClicked()
{
    if (c_AutostartUser->isChecked()) {
        setPasswordsVisible(true);
        MessageBoxes::Warning(tr("Warning: if already used by another user \r\nit will be deactivated for that user.\r\nUsing this feature requires reentering the \r\ncurrent password. An empty password is not allowed."));
        // The boxes keep their length of 64: a shorter one would cut a
        // password typed or pasted before, and the user's login password
        // would be stored cut. The limit is shown and checked at Save.
        e_Password->setFocus();
    } else if (FEditOnly) {
        setPasswordsVisible(false);
    }
}

// Decides whether an accepted edit is written at all. Lock is reduced to 0 or 1 on both sides, so
// a stored 2 equals a ticked box. The password is not compared, as Submit has dealt with it by
// then.
bool Tf_NewUser::HasChanged(const TUserOrConfig &item) const
{
    return FUserGroupID != item.UserGroupID || e_User->text() != item.Title || e_UserReal->text() != item.RealName
        || (cbx_Look->isChecked() ? 1 : 0) != (item.Lock > 0 ? 1 : 0) || c_MayLogout->isChecked() != item.MayClose
        || c_AutostartUser->isChecked() != item.IsAutoLogin;
}

// Ignores trailing spaces only: "Anna" and "Anna  " are the same name, while " Anna" and "anna"
// are different ones. The views point into a and b, which outlive the comparison, so nothing is
// copied.
bool Tf_NewUser::SameUserName(const QString &a, const QString &b)
{
    auto significant = [](const QString &name) {
        qsizetype end = name.size();
        while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
            --end;
        return QStringView(name).left(end);
    };
    return significant(a) == significant(b);
}

// Leaves the name selected so that typing replaces it. The person is empty when the API refused
// the name, because the caller then does not know who holds it.
void Tf_NewUser::RefuseName(const QString &name, const QString &person)
{
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Benutzername schon vergeben: %1").arg(name));
    // Passing both texts to a single arg call fills the places in one pass, so a name that itself
    // contains "%2" is not replaced again.
    MessageBoxes::Warning(person.trimmed().isEmpty()
                              ? tr("The configuration already has a user \"%1\".\r\nPlease choose another user name.").arg(name)
                              : tr("The configuration already has a user \"%1\" (%2).\r\nPlease choose another user name.")
                                    .arg(name, person.trimmed()));
    e_User->setFocus();
    e_User->selectAll();
}

// Works on a copy, which also carries over the IDs, and assigns it to the item only after the API
// reported 0. On failure the caller's item therefore still shows what is stored.
int32_t Tf_NewUser::SaveChangedUser(TUserOrConfig &item)
{
    TUserOrConfig changed = item;
    changed.Title = e_User->text();
    changed.RealName = e_UserReal->text();
    changed.UserGroupID = cbx_UserGroup->currentData().toInt();
    changed.Lock = cbx_Look->isChecked() ? 1 : 0;
    changed.MayClose = c_MayLogout->isChecked();
    changed.IsAutoLogin = c_AutostartUser->isChecked();
    // Starts as a failure, so a result that was never filled in does not count as saved.
    int32_t r = -1;
    OleCheck(FData->Com()->UpdateUser(FConfigurationID, FUserID, changed.Title, changed.RealName, changed.Lock,
                                      changed.UserGroupID, changed.MayClose ? 1 : 0, r),
             "UpdateUser");
    if (r == 0) {
        item = changed;
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Änderungen Benutzer %1 gespeichert").arg(item.Title));
        return 0;
    }
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Speichern der Änderungen Benutzer %1. Code: %2").arg(changed.Title).arg(r));
    // Failures leave as negative codes, and 0 stays reserved for success: -4 remains -4, while 3
    // becomes -1.
    return r < 0 ? r : -1;
}

// Refused input returns with the dialog still open, and all local checks come before the first API
// call, so a refusal there leaves nothing half stored.
void Tf_NewUser::Submit()
{
    // A name of blanks alone is refused, but any other name is passed on as typed, including its
    // blanks.
    if (e_User->text().trimmed().isEmpty()) {
        MessageBoxes::Warning(tr("For the creation of a new user a\r\nusername is required!"));
        e_User->setFocus();
        return;
    }
    if (cbx_UserGroup->currentIndex() < 0) {
        MessageBoxes::Warning(tr("Please select an authorization level!"));
        cbx_UserGroup->setFocus();
        return;
    }
    // A second user of one name would lock both out: refused before
    // anything is stored.
    if (const TUserOrConfig *holder = FNameHolder ? FNameHolder(e_User->text()) : nullptr) {
        RefuseName(holder->Title, holder->RealName);
        return;
    }
    const QString mismatch = tr("Password and repetition do\r\nnot match!\r\nPlease repeat your input.");
    // The messages ask for both again: they start empty.
    auto askAgain = [this] {
        e_Password->clear();
        e_PassWdhlg->clear();
        e_Password->setFocus();
    };
    // isHidden reports the explicit hiding, so an edit without auto login skips this comparison,
    // even if text remains in the hidden boxes.
    if (!e_Password->isHidden() && !e_PassWdhlg->isHidden() && e_Password->text() != e_PassWdhlg->text()) {
        MessageBoxes::Warning(mismatch);
        askAgain();
        return;
    }
    const bool autoLogin = c_AutostartUser->isChecked();
    if (autoLogin) {
        if (e_Password->text().isEmpty()) {
            MessageBoxes::Error(tr("Auto-login password may not be empty"));
            return;
        }
        if (e_Password->text() != e_PassWdhlg->text()) {
            MessageBoxes::Error(mismatch);
            askAgain();
            return;
        }
        // What the auto-login store cannot hold whole is refused: a cut
        // password would make every automatic login fail.
        if (e_Password->text().size() > kAutoLoginMaxLength) {
            MessageBoxes::Error(tr("This password has %1 characters; an auto-login password has at most %2.\r\n"
                                   "Give the user a password of at most %2 characters first, or leave \"Auto login\" unchecked.")
                                    .arg(e_Password->text().size())
                                    .arg(kAutoLoginMaxLength));
            e_Password->setFocus();
            return;
        }
        // A space (32) or an "ä" (228) is refused, for example; the message lists the permitted
        // characters.
        for (QChar c : e_Password->text())
            if (c.unicode() < 33 || c.unicode() > 126) {
                MessageBoxes::Error(tr("Auto-login password may only contain these characters: \r\n%1").arg(AutoLoginAlphabet()));
                return;
            }
    }
    // For an existing user the entry must be the current login password, because only the
    // auto-login copy is stored below. A new user needs no such check: both passwords come from
    // the same box.
    if (FEditOnly && autoLogin) {
        int32_t r = -1;
        OleCheck(FData->Com()->CheckPassword(FConfigurationID, FUserID, e_Password->text(), r), "CheckPassword");
        if (r != 0) {
            MessageBoxes::Error(tr("Entered password does not match existing \r\nuser password, user does not exist or \r\ndatabase failure"));
            return;
        }
    }
    if (!FEditOnly) {
        int32_t r = -1;
        OleCheck(FData->Com()->InsertUser(FConfigurationID, e_User->text(), e_Password->text(), e_UserReal->text(),
                                          cbx_UserGroup->currentData().toInt(), c_MayLogout->isChecked() ? 1 : 0, r),
                 "InsertUser");
        // Tested ahead of the general failure: a taken name keeps the dialog open for another try,
        // whereas other failures close it.
        if (r == UserResult::NameTaken) {
            // A user the window does not show (a more powerful group, or
            // one stored meanwhile from elsewhere).
            RefuseName(e_User->text(), QString());
            return;
        }
        if (r < 0) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Anlegen von Benutzer %1. Code: %2").arg(e_User->text()).arg(r));
            MessageBoxes::Error(tr("Failure during saving."));
            reject();
            return;
        }
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Benutzer angelegt: ") + e_User->text());
        // InsertUser returns the new user's ID, which the auto-login call below needs; the insert
        // therefore has to come first.
        FUserID = r;
    }
    if (autoLogin) {
        int32_t r = -1;
        OleCheck(FData->Com()->SetAutoLoginPassword(FConfigurationID, FUserID, e_Password->text(), r), "SetAutoLoginPassword");
        // The user already exists at this point, so a failure is reported and the dialog is still
        // accepted.
        if (r != 0)
            MessageBoxes::Error(tr("Failure saving auto login password. Code: %1").arg(r));
    } else if (FAutoLoginWasActive) {
        int32_t r = 0;
        OleCheck(FData->Com()->SetAutoLoginPassword(FConfigurationID, FUserID, QString(), r), "SetAutoLoginPassword");
    }
    accept();
}

// Returns the dialog's result code; Accepted means that InsertUser succeeded.
int ShowNewUserDialog(TData *data, QWidget *owner, int configurationID, int lowestGroupID, const TUserGroupFiller &filler,
                      const Tf_NewUser::TNameHolder &holder, const QString &configurationName)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Neuen Benutzer anlegen. Konfig.: %1MaxGroupID: %2").arg(configurationID).arg(lowestGroupID));
    Tf_NewUser d(data, owner, configurationID, -1, false);
    d.FNameHolder = holder;
    if (!configurationName.isEmpty())
        d.setWindowTitle(Tf_NewUser::tr("New user in configuration \"%1\"").arg(configurationName));
    FitTitle(&d);
    // No level is preselected, so the user must choose one before Submit goes on.
    d.InitUserGroupCombo(lowestGroupID, -1, filler);
    d.cbx_UserGroup->setCurrentIndex(-1);
    d.cbx_Look->hide();
    // Filling the list may have selected a group above 5 for a moment and shown this box. It
    // reappears once such a level is chosen.
    d.c_MayLogout->hide();
    const int r = runModal(d);
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Neuer Benutzer anlegen beendet"));
    return r;
}

// Changes the item in place when saving succeeds. Accepted means that the dialog was confirmed; it
// is also returned when no field differed and UpdateUser was not called.
int ShowEditUserDialog(TData *data, QWidget *owner, int lowestGroupID, TUserOrConfig &item, const TUserGroupFiller &filler,
                       const Tf_NewUser::TNameHolder &holder)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Benutzer ändern. Max. Berechtigungsebene: %1Benutzer: %2").arg(lowestGroupID).arg(item.RealName));
    Tf_NewUser d(data, owner, item.ConfigID, item.ID, true);
    // Only a new name is checked: a user that keeps its name is changed as
    // before.
    const QString stored = item.Title;
    // The lambda holds copies of the check and of the stored name. A user named "Anna" may thus be
    // saved as "Anna" or "Anna " without being reported as its own rival.
    if (holder)
        d.FNameHolder = [holder, stored](const QString &name) { return Tf_NewUser::SameUserName(name, stored) ? nullptr : holder(name); };
    d.InitUserGroupCombo(lowestGroupID, item.UserGroupID, filler);
    // Set again after the list is filled, because the signals during filling may have left the ID
    // of the first entry here.
    d.FUserGroupID = item.UserGroupID;
    d.e_User->setText(item.Title);
    d.e_UserReal->setText(item.RealName);
    // Has to precede the auto-login box: ticking the lock clears a ticked auto login, so the
    // reverse order would lose the stored state of a user that has both.
    d.cbx_Look->setChecked(item.Lock > 0);
    d.setWindowTitle(Tf_NewUser::tr("User/settings"));
    d.b_Create->setText(Tf_NewUser::tr("&Save changes"));
    for (QWidget *w : std::initializer_list<QWidget *>{d.e_Password, d.e_PassWdhlg, d.l_Password, d.l_PassWdhlg})
        w->hide();
    d.c_AutostartUser->setChecked(item.IsAutoLogin);
    // The active user cannot change its own lock; both the user and the configuration have to
    // match.
    if (item.ID == data->FActiveUserID && item.ConfigID == data->FActiveConfigurationID)
        d.cbx_Look->setEnabled(false);
    // Restores the stored choice after the list is filled, since levelChosen may have ticked or
    // hidden the box meanwhile.
    d.c_MayLogout->setVisible(item.UserGroupID > 5);
    if (item.UserGroupID > 5)
        d.c_MayLogout->setChecked(item.MayClose);
    // Read after the box has its stored state. With auto login on, Submit demands the password for
    // any change, so the boxes hidden above are shown again.
    d.FAutoLoginWasActive = d.c_AutostartUser->isChecked();
    if (d.FAutoLoginWasActive)
        for (QWidget *w : std::initializer_list<QWidget *>{d.e_Password, d.e_PassWdhlg, d.l_Password, d.l_PassWdhlg})
            w->show();
    int r = runModal(d);
    // A name refused by the library (a user the window does not show) keeps
    // the dialog with every input for another name.
    while (r == QDialog::Accepted && d.HasChanged(item)) {
        const int32_t saved = d.SaveChangedUser(item);
        if (saved == UserResult::NameTaken) {
            d.RefuseName(d.e_User->text(), QString());
            r = runModal(d);
            continue;
        }
        if (saved != 0)
            MessageBoxes::Error(Tf_NewUser::tr("Failure during saving."));
        break;
    }
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Editieren Benutzer %1 beendet").arg(item.RealName));
    return r;
}

Tf_Passwort::Tf_Passwort(TData *data, QWidget *owner, int configurationID, int userID)
    : QDialog(owner)
    , FConfigurationID(configurationID)
    , FUserID(userID)
    , FData(data)
{
    setWindowTitle(tr("Change password"));
    e_oldPW = new QLineEdit(this);
    e_newPW = new QLineEdit(this);
    E_PW = new QLineEdit(this);
    for (QLineEdit *e : {e_oldPW, e_newPW, E_PW}) {
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(64);
        SayLengthLimit(e);
    }
    b_Change = new QPushButton(tr("Change &password"), this);
    b_Change->setDefault(true);
    b_Cancel = new QPushButton(tr("&Cancel"), this);
    auto *form = new QFormLayout;
    form->addRow(tr("Old password"), e_oldPW);
    form->addRow(tr("New password"), e_newPW);
    form->addRow(tr("Confirm password"), E_PW);
    LayOutFormAndButtons(this, form, b_Change, b_Cancel);
    connect(b_Change, &QPushButton::clicked, this, &Tf_Passwort::Submit);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Only the repetition is compared here, with case taken into account; the old password goes to the
// API along with the new one.
void Tf_Passwort::Submit()
{
    if (e_newPW->text() != E_PW->text()) {
        MessageBoxes::Warning(tr("New password and its repetition\r\ndo not match!\r\nPlease enter password and repetition again.\r\nPay attention to the casing of your input."));
        // The message asks for both again: they start empty (the old
        // password stays).
        e_newPW->clear();
        E_PW->clear();
        e_newPW->setFocus();
        return;
    }
    int32_t r = -1;
    OleCheck(FData->Com()->ChangePassword(FConfigurationID, FUserID, e_oldPW->text(), e_newPW->text(), r), "ChangePassword");
    // Any result other than 0 keeps the dialog open with all three entries, so a mistyped old
    // password can be corrected alone.
    if (r != 0) {
        MessageBoxes::Warning(tr("Changing the password\r\nfailed!"));
        return;
    }
    accept();
}

// Accepted is returned only after the API reported 0 for the change.
int ShowChangePasswordDialog(TData *data, QWidget *owner, int configurationID, int userID)
{
    Tf_Passwort d(data, owner, configurationID, userID);
    return runModal(d);
}
