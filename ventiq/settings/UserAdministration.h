#pragma once
// The user administration: configurations of the site with their users,
// read through the API object into a flat list that a tree shows; creating
// and deleting configurations and users, editing users, changing passwords.

#include "ventiq/core/Authorization.h"

#include <QPointer>
#include <QDialog>
#include <QList>
#include <QPair>

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QFormLayout;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QMenuBar;
class QToolButton;
class TData;

class TUserOrConfig : public TNodeItem
{
public:
    bool isUser = false;
    int32_t ConfigID = 0;
    QString RealName;
    int32_t UserGroupID = 0;
    int32_t Lock = 0;
    bool MayClose = false;
    bool IsAutoLogin = false;
    bool CanCloseApplication() const { return UserGroupID > 5 && MayClose; }
};

class TBerechtigung
{
public:
    explicit TBerechtigung(TData *data);
    ~TBerechtigung();
    TBerechtigung(const TBerechtigung &) = delete;
    TBerechtigung &operator=(const TBerechtigung &) = delete;
    // Reads the configurations and users anew; the trees that show the old
    // items are cleared first, since they point into them.
    void ReadKonfiguration();
    void ReadUser(int32_t configurationID, int32_t parentID);
    void InitUser(TTolvaTreeview *tree);
    // False when refused or not confirmed; true when the API deleted.
    bool DeleteConfiguration(QTreeWidgetItem *node, TTolvaTreeview *tree);
    bool DeleteUser(TUserOrConfig *item, TUserOrConfig *parent);
    // The groups with the names to show: the delivered groups' names (stored
    // in German) through the language catalogue, any other name as stored.
    void LoadUserGroups();
    static QString GroupDisplayName(const QString &storedName);
    QString GetAuthorizationLevelName(int32_t groupID) const;
    void GetUserGroups(int32_t lowestGroupID, QComboBox *target) const;
    // The listed user of the configuration, other than exceptUserID, that
    // has the name (as the login compares names); null when none has.
    const TUserOrConfig *UserOfName(int32_t configurationID, const QString &name, int32_t exceptUserID) const;

    static constexpr int32_t kConfigOffset = 65535;
    std::vector<std::unique_ptr<TUserOrConfig>> FUserLst;
    TUserOrConfig *FActiveConfiguration = nullptr;
    TUserOrConfig *FActiveUser = nullptr;
    QList<QPair<QString, int32_t>> UserGroupList;

private:
    void ForgetTrees();

    TData *FData;
    // The trees that InitUser filled with the items of FUserLst.
    QList<QPointer<TTolvaTreeview>> FTrees;
};

class TFrmNewKonfiguration : public QDialog
{
    Q_OBJECT
public:
    TFrmNewKonfiguration(TData *data, QWidget *owner);
    void Create();
    QLineEdit *e_Name, *e_Root, *e_Graphic;

private:
    TData *FData;
};

class Tf_Berechtigung : public QDialog
{
    Q_OBJECT
public:
    Tf_Berechtigung(TData *data, QWidget *owner);
    ~Tf_Berechtigung() override;

    void SetButtonStates();
    void AddUser();
    void EditUser();
    void DeleteUser();
    void DeleteConfiguration();
    void AddConfiguration();
    void ChangePassword();
    void SelectionChanged();
    QTreeWidgetItem *NodeOfID(int32_t id) const;

    std::unique_ptr<TBerechtigung> Berechtigung;
    TTolvaTreeview *te_Config = nullptr;
    QLineEdit *t_Config, *t_User, *t_Person, *t_Level;
    QToolButton *tb_AddConfig, *tb_DelConfig, *tb_AddUser, *tb_DelUser, *tb_EditUser, *tb_Password;
    QAction *mi_AddConfig, *mi_DelConfig, *mi_AddUser, *mi_DelUser, *mi_EditUser, *mi_Password;
    bool isInit = false;
    bool SelUserDel = false;

protected:
    void closeEvent(QCloseEvent *e) override;
    // Escape closes like the close box, so the menus come back.
    void reject() override { close(); }

private:
    // The menus; hands back the Help entry.
    QAction *buildMenus(QMenuBar *menuBar);
    // The tool buttons that trigger the menu entries; hands back Help.
    QToolButton *buildToolButtons(QGridLayout *tools);
    // The read-only fields of the selected configuration and user.
    QFormLayout *buildDetails();
    // The menu entries' commands and the tree's selection.
    void connectCommands();
    void rebuild(int32_t selectID);
    TData *FData;
};

// Opens the window non-modally (one at a time).
Tf_Berechtigung *ShowAuthorizationWindow(TData *data, QWidget *owner);
