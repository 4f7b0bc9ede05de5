#pragma once
// The dialogs of the user administration: a new user or the settings of an
// existing one (name, person, level, lock, the right to close the program,
// the configuration's auto-login user), and the change of a password.

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class TData;
class TUserOrConfig;

// Two buttons at the right end of a row.
QHBoxLayout *RightButtonRow(QWidget *first, QWidget *second);
// The layout of the user administration's small dialogs: the form, and the
// two buttons under it at the right.
void LayOutFormAndButtons(QDialog *dialog, QLayout *form, QWidget *first, QWidget *second);

// Fills a combo box with the offered user groups (name, id).
using TUserGroupFiller = std::function<void(int lowestGroupID, QComboBox *target)>;

class Tf_NewUser : public QDialog
{
    Q_OBJECT
public:
    Tf_NewUser(TData *data, QWidget *owner, int configurationID, int userID, bool editOnly);

    // The user of the configuration (other than the one edited) that has a
    // name already; null when none has.
    using TNameHolder = std::function<const TUserOrConfig *(const QString &name)>;
    // Two user names are one as the login compares them (the database's
    // equality): letter case counts, trailing blanks do not.
    static bool SameUserName(const QString &a, const QString &b);

    void InitUserGroupCombo(int lowestGroupID, int currentGroupID, const TUserGroupFiller &filler);
    bool HasChanged(const TUserOrConfig &item) const;
    // Stores the changes (item takes them once stored): 0, or the API's
    // refusal (UserResult::NameTaken: another user has the new name).
    int32_t SaveChangedUser(TUserOrConfig &item);
    // The create/save button.
    void Submit();
    void AutoLoginClicked();

    // The characters an auto-login password may hold: "!" to "~".
    static QString AutoLoginAlphabet();
    // The most characters an auto-login password holds whole.
    static constexpr int kAutoLoginMaxLength = 32;

    // The limit of an auto-login password, shown while "Auto login" is
    // checked (however it came to be), in red once the password passes it.
    QLabel *l_AutoLoginLimit;
    void ShowAutoLoginLimit();

    QLineEdit *e_User, *e_UserReal, *e_Password, *e_PassWdhlg;
    QLabel *l_Password, *l_PassWdhlg;
    QComboBox *cbx_UserGroup;
    QCheckBox *cbx_Look, *c_MayLogout, *c_AutostartUser;
    QPushButton *b_Create, *b_Cancel;

    int FConfigurationID;
    int FUserID;
    bool FEditOnly;
    bool FAutoLoginWasActive = false;
    int FUserGroupID = -1;
    int FIsLocked = 0;
    TNameHolder FNameHolder;

    // Says that the configuration has a user of that name already and
    // leaves the dialog open on the name, every input kept.
    void RefuseName(const QString &name, const QString &person);

private:
    void levelChosen(int index);
    void setPasswordsVisible(bool on);
    TData *FData;
};

class Tf_Passwort : public QDialog
{
    Q_OBJECT
public:
    Tf_Passwort(TData *data, QWidget *owner, int configurationID, int userID);
    void Submit();
    QLineEdit *e_oldPW, *e_newPW, *E_PW;
    QPushButton *b_Change, *b_Cancel;
    int FConfigurationID, FUserID;

private:
    TData *FData;
};

// holder: the users of the configuration that the window knows, so that a
// name that is taken is refused before anything is stored.
// configurationName, when given, is named in the dialog's title.
int ShowNewUserDialog(TData *data, QWidget *owner, int configurationID, int lowestGroupID, const TUserGroupFiller &filler,
                      const Tf_NewUser::TNameHolder &holder = {}, const QString &configurationName = QString());
int ShowEditUserDialog(TData *data, QWidget *owner, int lowestGroupID, TUserOrConfig &item, const TUserGroupFiller &filler,
                       const Tf_NewUser::TNameHolder &holder = {});
int ShowChangePasswordDialog(TData *data, QWidget *owner, int configurationID, int userID);

// Tests reach the dialogs while they run modally.
extern std::function<void(QDialog *)> gUserDialogShown;
