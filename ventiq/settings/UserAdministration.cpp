/*
 * Manages configurations and their users through the Com interface of the data module and shows
 * them in a single window. TBerechtigung reads both kinds into one flat list, in which a user
 * names its configuration as parent, and fills the tree with pointers into that list; the trees
 * must therefore be emptied before the list is. The commands of the window write at once, and
 * those that can change the list then read it again and rebuild the tree, so item pointers do not
 * survive them. While isInit is set, selection signals are ignored. Which commands are enabled
 * follows from the numbered rights and the selected row.
 */
#include "ventiq/settings/UserAdministration.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/settings/UserDialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("TolvaBerechtigung");
// The window deletes itself on closing; QPointer then turns null, which lets
// ShowAuthorizationWindow create a new one.
QPointer<Tf_Berechtigung> gWindow;
} // namespace

TBerechtigung::TBerechtigung(TData *data)
    : FData(data)
{
    if (FData->Com())
        ReadKonfiguration();
}

TBerechtigung::~TBerechtigung()
{
    // The members are destroyed after this body, so the trees are emptied while the items they
    // point to still exist.
    ForgetTrees();
}

// Empties the trees that InitUser filled from FUserLst. It has to run before the items of that
// list are freed. A tree widget destroyed earlier has left a null QPointer here and is skipped, so
// either side may go first.
void TBerechtigung::ForgetTrees()
{
    for (const QPointer<TTolvaTreeview> &tree : std::as_const(FTrees))
        if (tree)
            tree->Clear();
    FTrees.clear();
}

void TBerechtigung::ReadKonfiguration()
{
    // Both pointers refer to items of FUserLst, and so do the trees, so all of them let go before
    // clear frees the items.
    FActiveConfiguration = nullptr;
    FActiveUser = nullptr;
    ForgetTrees();
    FUserLst.clear();
    int32_t count = 0;
    OleCheck(FData->Com()->GetConfigurationCount(count), "GetConfigurationCount");
    // Right 1000 opens the view of all configurations. Without it only the active one is read:
    // with configurations 1, 2 and 3 and 2 active, the list gets configuration 2 and its users,
    // nothing else.
    const bool all = FData->Authorization.HasPermission(1000);
    // Configurations are fetched by position, counted from 1 up to and including count. The
    // position is not the ID; that comes with the entry.
    for (int32_t i = 1; i <= count; ++i) {
        ConfigurationEntry c;
        OleCheck(FData->Com()->Configuration(i, c), "Configuration");
        if (!all && c.configurationID != FData->FActiveConfigurationID)
            continue;
        auto item = std::make_unique<TUserOrConfig>();
        item->ConfigID = c.configurationID;
        // Users and configurations share one list and one tree that are searched by ID, so
        // configuration IDs are shifted by an offset to keep them apart from user IDs. Parent
        // links, MarkNodeID and NodeOfID work with the shifted number, while calls to Com need the
        // plain ConfigID.
        item->ID = c.configurationID + kConfigOffset;
        item->Title = c.ConfigurationName;
        item->ImageIndex = 0;
        // Copied first because the move in the next line leaves item empty. Adding the
        // configuration before its users also puts each parent ahead of its children in the list.
        const int32_t id = item->ID;
        FUserLst.push_back(std::move(item));
        ReadUser(c.configurationID, id);
    }
}

void TBerechtigung::ReadUser(int32_t configurationID, int32_t parentID)
{
    UserEntry u;
    OleCheck(FData->Com()->GetUserFirst(configurationID, u), "GetUserFirst");
    // A first ID of 0 or below means that the configuration has no users to list.
    if (u.userid <= 0)
        return;
    // After the first user only -1 ends the walk; other values below 1 are passed over. The IDs 5,
    // 0, 7, -1 thus give two items, 5 and 7.
    while (u.userid != -1) {
        if (u.userid > 0) {
            auto item = std::make_unique<TUserOrConfig>();
            item->isUser = true;
            item->ConfigID = configurationID;
            item->ID = u.userid;
            item->Parent = parentID;
            item->Title = u.username;
            item->RealName = u.realname;
            // A user stored without a group counts as a member of group 1, so the level lookup and
            // the group limit of the dialogs get a number to work with.
            item->UserGroupID = u.usergroupid == 0 ? 1 : u.usergroupid;
            item->Lock = u.UserLock;
            item->MayClose = u.MayClose == 1;
            item->IsAutoLogin = u.IsAutoLoginUser == 1;
            item->ImageIndex = item->IsAutoLogin ? 89 : 41;
            // Both the user ID and the configuration must match the login. The raw pointer stays
            // valid after the move below, since moving a unique_ptr hands over ownership without
            // relocating the object. FActiveUser stays null if the logged-in user is not in the
            // list read.
            if (!FActiveUser && u.userid == FData->FActiveUserID && configurationID == FData->FActiveConfigurationID)
                FActiveUser = item.get();
            FUserLst.push_back(std::move(item));
        }
        // A fresh entry for each call, so that no field of the previous user can carry over into
        // the next one.
        u = UserEntry();
        OleCheck(FData->Com()->GetUserNext(u), "GetUserNext");
    }
}

void TBerechtigung::InitUser(TTolvaTreeview *tree)
{
    // The tree only borrows the items; FUserLst keeps owning them. For that reason the tree is
    // remembered, once, in FTrees, where ForgetTrees finds it. Since ForgetTrees also empties
    // FTrees, a tree has to come through here again after each reading.
    tree->Clear();
    QList<TNodeItem *> items;
    for (const auto &i : FUserLst)
        items << i.get();
    tree->Init(items);
    if (!FTrees.contains(tree))
        FTrees << tree;
}


namespace {
// The names of the delivered groups as the database holds them.
const char *const kDeliveredGroupNames[] = {QT_TRANSLATE_NOOP("UserGroups", "Administrator"),
                                            QT_TRANSLATE_NOOP("UserGroups", "Service"),
                                            QT_TRANSLATE_NOOP("UserGroups", "Bediener"),
                                            QT_TRANSLATE_NOOP("UserGroups", "Beobachter")};
} // namespace

QString TBerechtigung::GroupDisplayName(const QString &storedName)
{
    // Only exact matches with the delivered names are translated. A group with any other name is
    // shown just as it is stored.
    for (const char *name : kDeliveredGroupNames)
        if (storedName == QLatin1String(name))
            return QCoreApplication::translate("UserGroups", name);
    return storedName;
}

void TBerechtigung::LoadUserGroups()
{
    UserGroupList.clear();
    UserGroupEntry g;
    OleCheck(FData->Com()->GetUserGroupFirst(g), "GetUserGroupFirst");
    // Here a negative ID ends the walk, so a group with ID 0 is kept, unlike a user with ID 0 in
    // ReadUser.
    while (g.usergroupid >= 0) {
        UserGroupList << qMakePair(GroupDisplayName(g.groupname), g.usergroupid);
        g = UserGroupEntry();
        OleCheck(FData->Com()->GetUserGroupNext(g), "GetUserGroupNext");
    }
}

QString TBerechtigung::GetAuthorizationLevelName(int32_t groupID) const
{
    for (const auto &g : UserGroupList)
        if (g.second == groupID)
            return g.first;
    return QString();
}

void TBerechtigung::GetUserGroups(int32_t lowestGroupID, QComboBox *target) const
{
    // Callers pass the group of the logged-in user as the limit, so nobody is offered a group with
    // a smaller number than their own. With groups 1 to 4 and a limit of 2 the box gets 2, 3 and
    // 4. The ID travels as item data behind the displayed name.
    for (const auto &g : UserGroupList)
        if (g.second >= lowestGroupID)
            target->addItem(g.first, g.second);
}

const TUserOrConfig *TBerechtigung::UserOfName(int32_t configurationID, const QString &name, int32_t exceptUserID) const
{
    // A name has to be unique only within its configuration. Editing passes the user's own ID as
    // the exception, so that keeping the name is no clash; a new user passes -1, which excludes
    // nobody because ReadUser stores only IDs above 0.
    for (const auto &u : FUserLst)
        if (u->isUser && u->ConfigID == configurationID && u->ID != exceptUserID && Tf_NewUser::SameUserName(u->Title, name))
            return u.get();
    return nullptr;
}

bool TBerechtigung::DeleteConfiguration(QTreeWidgetItem *node, TTolvaTreeview *tree)
{
    auto *item = static_cast<TUserOrConfig *>(tree->ItemOf(node));
    if (!item)
        return false;
    if (item->isUser) {
        MessageBoxes::Warning(QCoreApplication::translate("Tf_Berechtigung", "Please select a configuration first."));
        return false;
    }
    // Judged by the tree as it was last filled, not by a new query.
    if (node->childCount() > 0) {
        MessageBoxes::Warning(QCoreApplication::translate("Tf_Berechtigung", "Selected configuration does still\r\ncontain users.\r\nPlease delete these users first."));
        return false;
    }
    if (!MessageBoxes::AskYes(QCoreApplication::translate("Tf_Berechtigung", "Delete configuration \"%1\"\r\nnow?").arg(node->text(0)),
                              MessageBoxes::Kind::Question, false))
        return false;
    // Preset to failure: if the call leaves the result untouched, the deletion counts as refused.
    int32_t r = -1;
    OleCheck(FData->Com()->DeleteConfiguration(item->ConfigID, r), "DeleteConfiguration");
    if (r < 0) {
        // A refused deletion keeps the configuration in the tree.
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Konfiguration nicht gelöscht. Code: %1").arg(r));
        MessageBoxes::Error(QCoreApplication::translate("Tf_Berechtigung", "Configuration could not be deleted."));
        return false;
    }
    return true;
}

bool TBerechtigung::DeleteUser(TUserOrConfig *item, TUserOrConfig *parent)
{
    if (!item || !item->isUser) {
        MessageBoxes::Information(QCoreApplication::translate("Tf_Berechtigung", "Select the user to be deleted first."));
        return false;
    }
    // The active user is recognised by name and configuration together, so a user of the same name
    // in another configuration can still be deleted.
    if (item->Title == FData->FActiveUserName && item->ConfigID == FData->FActiveConfigurationID) {
        MessageBoxes::Information(QCoreApplication::translate("Tf_Berechtigung", "The active user cannot delete himself.\r\nPlease login in a maintenance configuration\r\nor as a maintenance user."));
        return false;
    }
    if (!MessageBoxes::AskYes(QCoreApplication::translate("Tf_Berechtigung", "Delete user \"%1\"\r\nnow?").arg(item->Title),
                              MessageBoxes::Kind::Question, false))
        return false;
    int32_t r = -1;
    OleCheck(FData->Com()->DeleteUser(item->ConfigID, item->ID, r), "DeleteUser");
    FActiveConfiguration = parent;
    // Only 0 counts as success here, whereas DeleteConfiguration accepts any result that is not
    // negative.
    return r == 0;
}

// ------------------------------------------------------------ new configuration

TFrmNewKonfiguration::TFrmNewKonfiguration(TData *data, QWidget *owner)
    : QDialog(owner)
    , FData(data)
{
    setWindowTitle(tr("Create new configuration"));
    e_Name = new QLineEdit(this);
    e_Root = new QLineEdit(tr("My fab"), this);
    e_Graphic = new QLineEdit(QStringLiteral("background2.jpg"), this);
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    auto *graphic = new QHBoxLayout;
    graphic->addWidget(e_Graphic);
    graphic->addWidget(browse);
    auto *form = new QFormLayout;
    form->addRow(tr("Configuration name"), e_Name);
    form->addRow(tr("Name of root node"), e_Root);
    form->addRow(tr("Graphic for floor view"), graphic);
    auto *create = new QPushButton(tr("Cre&ate configuration"), this);
    auto *cancel = new QPushButton(tr("&Cancel"), this);
    LayOutFormAndButtons(this, form, create, cancel);
    connect(create, &QPushButton::clicked, this, &TFrmNewKonfiguration::Create);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, tr("Load floor plan graphic"), TData::DialogStart(QStringLiteral("plan"), e_Graphic->text()),
                                                       TData::PictureFileFilter());
        // An empty result means the file dialog was cancelled; the entered path and the remembered
        // folder then stay as they are.
        if (!f.isEmpty()) {
            TData::RememberDialogFolder(QStringLiteral("plan"), f);
            e_Graphic->setText(f);
        }
    });
}

// Checks the three inputs in turn. A missing name ends the attempt, a missing root name or graphic
// only needs a confirmation. Each early return leaves the dialog open with its entries, so the
// user can correct them and try again; only a successful insert accepts it.
void TFrmNewKonfiguration::Create()
{
    const QString name = e_Name->text().trimmed();
    if (name.isEmpty()) {
        MessageBoxes::Warning(tr("A name for the new configuration is required."));
        return;
    }
    QString root = e_Root->text().trimmed();
    if (root.isEmpty()) {
        if (!MessageBoxes::AskYes(tr("A root node will always be created.\r\nCreate a root node named \"Noname\" now?"),
                                  MessageBoxes::Kind::Question, false))
            return;
        root = QStringLiteral("Noname");
    }
    const QString graphic = e_Graphic->text().trimmed();
    if (graphic.isEmpty()
        && !MessageBoxes::AskYes(tr("You have not specified any graphics file for the fab view.\r\nWithout floor plan no graphical editing is possible!\r\nA CSV file can be loaded.\r\nShall the configuration be created without\r\nfloor plan now?"),
                                 MessageBoxes::Kind::Question, false))
        return;
    // Preset to failure, so only a result of 0 or more that the call itself delivers lets the
    // dialog close.
    int32_t r = -1;
    OleCheck(FData->Com()->InsertConfiguration(name, root, graphic, r), "InsertConfiguration");
    if (r < 0) {
        MessageBoxes::Error(tr("Configuration could not be created."));
        return;
    }
    // The first user of the new configuration is the creator with the
    // creator's own password.
    MessageBoxes::Information(tr("Configuration has been created.\r\nAdded user: %1\r\npassword: the same as your own")
                                  .arg(FData->FActiveUserName));
    accept();
}

// ------------------------------------------------------------ the window

Tf_Berechtigung::Tf_Berechtigung(TData *data, QWidget *owner)
    : QDialog(owner)
    , FData(data)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Benutzerverwaltung starten"));
    setWindowTitle(tr("Authorizations and configurations"));
    // The width follows the layout, so that no text of the tool buttons is cut.
    setMinimumHeight(380);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *menuBar = new QMenuBar(this);
    // The menus come before the tool buttons, because buildToolButtons ties each button to a menu
    // action that must already exist.
    QAction *helpAction = buildMenus(menuBar);
    auto *tools = new QGridLayout;
    QToolButton *helpButton = buildToolButtons(tools);
    te_Config = new TTolvaTreeview(this);
    QFormLayout *form = buildDetails();
    auto *ok = new QPushButton(tr("&OK"), this);
    auto *cancel = new QPushButton(tr("&Cancel"), this);
    QHBoxLayout *buttons = RightButtonRow(ok, cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(tools);
    layout->addWidget(te_Config, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // OK and Cancel both just close the window. The commands have already written their changes by
    // then, so Cancel takes nothing back.
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(helpButton, &QToolButton::clicked, helpAction, &QAction::trigger);
    connect(helpAction, &QAction::triggered, this, [this] { ShowHelpContext(41, FData->AppDir()); });
    connectCommands();

    // The tree signals are connected already. Until this assignment SelectionChanged returns at
    // its null test; from InitUser on it can reach a complete list.
    Berechtigung = std::make_unique<TBerechtigung>(FData);
    Berechtigung->InitUser(te_Config);
    SetButtonStates();
    te_Config->MarkNodeID(FData->FActiveConfigurationID + TBerechtigung::kConfigOffset, Qt::blue, Qt::yellow, QFont::StyleNormal, true);
    if (Berechtigung->UserGroupList.isEmpty())
        Berechtigung->LoadUserGroups();
}

QAction *Tf_Berechtigung::buildMenus(QMenuBar *menuBar)
{
    QMenu *config = menuBar->addMenu(tr("C&onfiguration"));
    mi_AddConfig = config->addAction(tr("Create configuration"));
    mi_DelConfig = config->addAction(tr("Delete configuration"));
    QMenu *user = menuBar->addMenu(tr("User"));
    mi_Password = user->addAction(tr("Change password"));
    mi_EditUser = user->addAction(tr("Change user"));
    mi_AddUser = user->addAction(tr("Create new user"));
    mi_DelUser = user->addAction(tr("Delete user"));
    QMenu *help = menuBar->addMenu(tr("&Help"));
    QAction *helpAction = help->addAction(tr("&Help"));
    helpAction->setShortcut(QKeySequence(Qt::Key_F1));
    return helpAction;
}

QToolButton *Tf_Berechtigung::buildToolButtons(QGridLayout *tools)
{
    // Two rows, the configuration's commands and the user's: in one row the
    // long texts (German above all) did not fit and were cut at both ends.
    auto tool = [&](const QString &text, QAction *twin, int row, int column) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tools->addWidget(b, row, column);
        // The button triggers the menu action instead of the command itself, so both ways run the
        // same slot and a disabled action does nothing. The help button has no twin here; the
        // constructor connects it.
        if (twin)
            connect(b, &QToolButton::clicked, twin, &QAction::trigger);
        return b;
    };
    tb_AddConfig = tool(tr("Add configuration"), mi_AddConfig, 0, 0);
    tb_DelConfig = tool(tr("Delete selected configuration"), mi_DelConfig, 0, 1);
    tb_AddUser = tool(tr("Add user"), mi_AddUser, 1, 0);
    tb_DelUser = tool(tr("Delete selected user"), mi_DelUser, 1, 1);
    tb_EditUser = tool(tr("Edit selected user"), mi_EditUser, 1, 2);
    tb_Password = tool(tr("Change password"), mi_Password, 1, 3);
    return tool(tr("Hilfe"), nullptr, 0, 3);
}

QFormLayout *Tf_Berechtigung::buildDetails()
{
    auto *form = new QFormLayout;
    auto text = [&](const QString &label) {
        auto *e = new QLineEdit(this);
        e->setReadOnly(true);
        form->addRow(label, e);
        return e;
    };
    t_Config = text(tr("Konfiguration"));
    t_User = text(tr("User name"));
    t_Person = text(tr("Person name"));
    t_Level = text(tr("Authorization level"));
    return form;
}

void Tf_Berechtigung::connectCommands()
{
    connect(mi_AddConfig, &QAction::triggered, this, &Tf_Berechtigung::AddConfiguration);
    connect(mi_DelConfig, &QAction::triggered, this, &Tf_Berechtigung::DeleteConfiguration);
    connect(mi_AddUser, &QAction::triggered, this, &Tf_Berechtigung::AddUser);
    connect(mi_DelUser, &QAction::triggered, this, &Tf_Berechtigung::DeleteUser);
    connect(mi_EditUser, &QAction::triggered, this, &Tf_Berechtigung::EditUser);
    connect(mi_Password, &QAction::triggered, this, &Tf_Berechtigung::ChangePassword);
    connect(te_Config, &QTreeWidget::currentItemChanged, this, &Tf_Berechtigung::SelectionChanged);
    // Clicking the row that is already current changes no selection, so the button states are
    // renewed on a click as well.
    connect(te_Config, &QTreeWidget::itemClicked, this, &Tf_Berechtigung::SetButtonStates);
    // A double click obeys the same rights as the menu: it edits only a user, and only while the
    // edit action is enabled.
    connect(te_Config, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *node) {
        auto *item = static_cast<TUserOrConfig *>(te_Config->ItemOf(node));
        if (item && item->isUser && mi_EditUser->isEnabled())
            EditUser();
    });
}

Tf_Berechtigung::~Tf_Berechtigung()
{
    // The tree outlives the list behind it by a moment: its signals must not
    // reach this window while the window is torn down.
    if (te_Config)
        te_Config->disconnect(this);
}

void Tf_Berechtigung::SetButtonStates()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("GUI-Berechtigungen setzen"));
    const TAuthorization &a = FData->Authorization;
    // A tool button and its menu action are switched together, so they cannot show different
    // states. The calls below first set what holds without a selection; the rest of the method
    // then widens it for the selected row.
    auto set = [](QToolButton *b, QAction *m, bool on) {
        b->setEnabled(on);
        m->setEnabled(on);
    };
    set(tb_AddConfig, mi_AddConfig, a.HasWritePermission(1000));
    set(tb_DelConfig, mi_DelConfig, a.HasWritePermission(1000));
    set(tb_AddUser, mi_AddUser, a.HasWritePermission(4006));
    set(tb_DelUser, mi_DelUser, false);
    set(tb_EditUser, mi_EditUser, false);
    set(tb_Password, mi_Password, false);
    auto *item = static_cast<TUserOrConfig *>(te_Config->ItemOf(te_Config->currentItem()));
    if (!item)
        return;
    // Rights 4005 and 4009 reach only as far as the active configuration, 4006 and 4014 reach into
    // all. With 4005 alone, a user of the active configuration can be edited and deleted, while
    // one of another configuration leaves those buttons grey.
    const bool activeConfig = item->ConfigID == FData->FActiveConfigurationID;
    if (!item->isUser) {
        set(tb_AddUser, mi_AddUser, a.HasWritePermission(4006) || (a.HasWritePermission(4005) && activeConfig));
        return;
    }
    bool userEdit = a.HasWritePermission(4006) || (a.HasWritePermission(4005) && activeConfig);
    // Three ways lead to a password change: 4014 for any user, 4008 for the row with the ID of the
    // logged-in user, 4009 for the users of the active configuration.
    bool password = a.HasWritePermission(4014) || (a.HasWritePermission(4008) && item->ID == FData->FActiveUserID)
        || (a.HasWritePermission(4009) && activeConfig);
    if (userEdit) {
        set(tb_AddUser, mi_AddUser, true);
        set(tb_EditUser, mi_EditUser, true);
        set(tb_DelUser, mi_DelUser, true);
    }
    set(tb_Password, mi_Password, password);
}

void Tf_Berechtigung::SelectionChanged()
{
    // Keeps quiet while a command shows its dialog or rebuilds the tree, and while no list exists,
    // which is the case early in the constructor and during closing.
    if (isInit || !Berechtigung)
        return;
    t_Config->clear();
    t_User->clear();
    t_Person->clear();
    t_Level->clear();
    QTreeWidgetItem *node = te_Config->currentItem();
    auto *item = static_cast<TUserOrConfig *>(te_Config->ItemOf(node));
    // Takes the selected item whether it is a configuration or a user, and null when nothing is
    // selected. It points into the list and is reset by the next reading.
    Berechtigung->FActiveConfiguration = item;
    if (item && !item->isUser) {
        t_Config->setText(item->Title);
    } else if (item) {
        t_User->setText(item->Title);
        t_Person->setText(item->RealName);
        if (node->parent())
            t_Config->setText(node->parent()->text(0));
        t_Level->setText(Berechtigung->GetAuthorizationLevelName(item->UserGroupID));
    }
    SetButtonStates();
}

QTreeWidgetItem *Tf_Berechtigung::NodeOfID(int32_t id) const
{
    // Finds configurations only, by their shifted ID. Users are passed over, so a user ID of the
    // same number cannot be returned by mistake.
    for (TNodeItem *i : te_Config->List())
        if (i->ID == id && i->Node && !static_cast<TUserOrConfig *>(i)->isUser)
            return i->Node;
    return nullptr;
}

// Reads everything again and fills the tree anew. Item pointers taken before the call are dangling
// afterwards, so callers copy the IDs they need first. The marking has to be repeated because the
// nodes are new. If selectID matches no configuration, nothing gets selected here.
void Tf_Berechtigung::rebuild(int32_t selectID)
{
    Berechtigung->ReadKonfiguration();
    Berechtigung->InitUser(te_Config);
    te_Config->MarkNodeID(FData->FActiveConfigurationID + TBerechtigung::kConfigOffset, Qt::blue, Qt::yellow, QFont::StyleNormal, true);
    if (QTreeWidgetItem *n = NodeOfID(selectID)) {
        te_Config->setCurrentItem(n);
        n->setExpanded(true);
    }
    te_Config->viewport()->update();
}

void Tf_Berechtigung::AddUser()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Benutzerhinzufügen"));
    QTreeWidgetItem *node = te_Config->currentItem();
    // Nothing clicked yet: the active configuration, which the tree shows
    // marked, is the one meant.
    if (!node)
        node = NodeOfID(FData->FActiveConfigurationID + TBerechtigung::kConfigOffset);
    auto *item = static_cast<TUserOrConfig *>(te_Config->ItemOf(node));
    // With a user selected, the new user goes into the configuration of that user, which is the
    // parent node.
    if (item && item->isUser) {
        node = node->parent();
        item = static_cast<TUserOrConfig *>(te_Config->ItemOf(node));
    }
    if (!item) {
        MessageBoxes::Information(tr("To create a new user please select\r\na configuration."));
        return;
    }
    // The button said what is wanted: the dialog opens at once and names
    // the configuration in its title.
    isInit = true;
    // Copied because rebuild frees the item; the ID is then used to select the same configuration
    // in the new tree.
    const int32_t id = item->ID;
    // If the logged-in user is not in the list, the limit falls back to 1, which offers the groups
    // from 1 upwards.
    const int lowest = Berechtigung->FActiveUser ? Berechtigung->FActiveUser->UserGroupID : 1;
    ShowNewUserDialog(FData, this, item->ConfigID, lowest, [this](int low, QComboBox *c) { Berechtigung->GetUserGroups(low, c); },
                      [this, config = item->ConfigID](const QString &name) { return Berechtigung->UserOfName(config, name, -1); },
                      item->Title);
    rebuild(id);
    isInit = false;
}

void Tf_Berechtigung::EditUser()
{
    auto *item = static_cast<TUserOrConfig *>(te_Config->ItemOf(te_Config->currentItem()));
    if (!item || !item->isUser)
        return;
    // Set before the dialog and cleared after the fields are filled, so that no selection signal
    // from the rebuild empties them in between.
    isInit = true;
    // Both IDs are needed after rebuild, when item no longer exists.
    const int32_t parent = item->Parent, userID = item->ID;
    const int lowest = Berechtigung->FActiveUser ? Berechtigung->FActiveUser->UserGroupID : 1;
    ShowEditUserDialog(FData, this, lowest, *item, [this](int low, QComboBox *c) { Berechtigung->GetUserGroups(low, c); },
                       [this, config = item->ConfigID, userID](const QString &name) { return Berechtigung->UserOfName(config, name, userID); });
    rebuild(parent);
    // rebuild selects the configuration, not the user, and SelectionChanged is muted. The fields
    // of the edited user are therefore filled here from the new list, which shows changed names
    // and levels at once.
    for (const auto &u : Berechtigung->FUserLst)
        if (u->isUser && u->ID == userID && u->Parent == parent) {
            t_User->setText(u->Title);
            t_Person->setText(u->RealName);
            t_Level->setText(Berechtigung->GetAuthorizationLevelName(u->UserGroupID));
        }
    isInit = false;
}

void Tf_Berechtigung::DeleteUser()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Benutzer löschen"));
    isInit = true;
    QTreeWidgetItem *node = te_Config->currentItem();
    if (!node) {
        isInit = false;
        return;
    }
    auto *parent = static_cast<TUserOrConfig *>(te_Config->ItemOf(node->parent()));
    // Taken before the deletion, because rebuild replaces the parent item too. With -1 no
    // configuration is meant to be selected again.
    const int32_t parentID = parent ? parent->ID : -1;
    SelUserDel = Berechtigung->DeleteUser(static_cast<TUserOrConfig *>(te_Config->ItemOf(node)), parent);
    // Runs after a refused or cancelled deletion as well. The tree then shows what is stored, and
    // the detail fields are cleared because no user is selected any more.
    rebuild(parentID);
    t_User->clear();
    t_Person->clear();
    t_Level->clear();
    t_Config->clear();
    isInit = false;
}

void Tf_Berechtigung::DeleteConfiguration()
{
    // A deleted configuration leaves the tree by reading the list again
    // (the tree's items point into that list).
    if (QTreeWidgetItem *node = te_Config->currentItem(); node && Berechtigung->DeleteConfiguration(node, te_Config))
        rebuild(-1);
}

void Tf_Berechtigung::AddConfiguration()
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Konfiguration hinzufügen"));
    TFrmNewKonfiguration d(FData, this);
    // The hook has to be called before exec, which blocks until the dialog is closed.
    if (gUserDialogShown)
        gUserDialogShown(&d);
    d.exec();
    rebuild(-1);
}

void Tf_Berechtigung::ChangePassword()
{
    // No rebuild follows: ReadUser takes no password into the list, so nothing shown in the tree
    // or the fields changes.
    auto *item = static_cast<TUserOrConfig *>(te_Config->ItemOf(te_Config->currentItem()));
    if (item && item->isUser)
        ShowChangePasswordDialog(FData, this, item->ConfigID, item->ID);
}

void Tf_Berechtigung::closeEvent(QCloseEvent *e)
{
    // Comes before the list is released: the destructor of TBerechtigung empties the tree, and the
    // resulting selection change must not reach a window that is closing.
    te_Config->disconnect(this);
    try {
        Berechtigung.reset();
    } catch (...) {
    }
    // Only a window with an owner brings that owner to the front and posts it the closing message.
    if (QWidget *w = parentWidget()) {
        w->raise();
        w->activateWindow();
        VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, w);
    }
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Benutzerverwaltung beendet"));
    e->accept();
}

Tf_Berechtigung *ShowAuthorizationWindow(TData *data, QWidget *owner)
{
    // While a window is open, a further call only raises it; the data and owner passed with that
    // call are not used.
    if (gWindow) {
        gWindow->raise();
        return gWindow;
    }
    gWindow = new Tf_Berechtigung(data, owner);
    gWindow->show();
    return gWindow;
}
