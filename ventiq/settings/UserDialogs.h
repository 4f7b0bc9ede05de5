#pragma once
// The dialogs of the user administration: a new user or the settings of an
// existing one (name, person, level, lock, the right to close the program,
// the configuration's auto-login user), and the change of a password.

#include <QDialog>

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

    void InitUserGroupCombo(int lowestGroupID, int currentGroupID, const TUserGroupFiller &filler);
    bool HasChanged(const TUserOrConfig &item) const;
    bool SaveChangedUser(TUserOrConfig &item);
    // The create/save button.
    void Submit();
    void AutoLoginClicked();

    // The characters an auto-login password may hold: "!" to "~".
    static QString AutoLoginAlphabet();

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

// configurationName, when given, is named in the dialog's title.
int ShowNewUserDialog(TData *data, QWidget *owner, int configurationID, int lowestGroupID, const TUserGroupFiller &filler,
                      const QString &configurationName = QString());
int ShowEditUserDialog(TData *data, QWidget *owner, int lowestGroupID, TUserOrConfig &item, const TUserGroupFiller &filler);
int ShowChangePasswordDialog(TData *data, QWidget *owner, int configurationID, int userID);

// Tests reach the dialogs while they run modally.
extern std::function<void(QDialog *)> gUserDialogShown;
