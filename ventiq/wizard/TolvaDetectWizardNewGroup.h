#pragma once
// The small dialogs of the detect wizard: the name (and number) of new
// groups, and the choice of a new parent for the children of a deleted group
// or of a new interface converter for the fans of a deleted one. The choice
// dialogs are views of the wizard's presenters.

#include "ventiq/wizard/UpDetectWizardTypes.h"

#include <QDialog>

#include <memory>
#include <vector>

class QIcon;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

class Tf_TolvaDetectNewGroup : public QDialog
{
    Q_OBJECT
public:
    Tf_TolvaDetectNewGroup(QWidget *owner, bool enableCount, const QString &title);
    QString GetName() const;
    void SetName(const QString &value);
    // An empty field counts as 1.
    int GetCount() const;

    QLabel *i_picture = nullptr;
    QLineEdit *tf_name = nullptr;
    QLineEdit *tf_number = nullptr;
    QLabel *l_number = nullptr;
    QPushButton *b_ok = nullptr;
    QPushButton *b_cancel = nullptr;

    // OK with a name only: a blank one is refused with a word and the
    // dialog stays open.
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

class Tf_TolvaDetectWizardSelectNewParent : public QDialog
{
    Q_OBJECT
public:
    Tf_TolvaDetectWizardSelectNewParent(QWidget *owner, const QString &headerText, const QString &title);
    void ExpandAll();

    QLabel *i_header = nullptr;
    QLabel *l_header = nullptr;
    QTreeView *VST_Parent = nullptr;
    QStandardItemModel *FModel = nullptr;
    QPushButton *b_ok = nullptr;
    QPushButton *b_cancel = nullptr;

protected:
    // Whether the row may become the focused one; a refused row keeps the
    // old focus.
    virtual bool MayFocus(QStandardItem *item) = 0;

private:
    bool FReverting = false;
};

// Rows shown in the wizard's trees and dialogs carry their index into the
// owning list under this role.
inline constexpr int kRowRole = Qt::UserRole + 1;

class Tf_TolvaDetectWizardSelectParentGroup : public Tf_TolvaDetectWizardSelectNewParent
{
    Q_OBJECT
public:
    Tf_TolvaDetectWizardSelectParentGroup(QWidget *owner, TIsNodeAllowedTarget nodeAllowed, int32_t deletedGroupID);
    ~Tf_TolvaDetectWizardSelectParentGroup() override;

    TolvaDetectWizardGroupFull_Intf View();
    void ClearGroupTree();
    void AddGroupToTree(TGroupType nodeType, int32_t nodeID, int32_t parentID, const QString &name, const QString &fanAddress,
                        int32_t interfaceID, const QString &interfaceAdr, const QString &mapFileName);
    // The row of the focused node, or null.
    TUpDetectWizardGroupDataEntry *GetNewParentGroup() const;

protected:
    bool MayFocus(QStandardItem *item) override;

private:
    QStandardItem *Place(TUpDetectWizardGroupDataEntry *row);
    QStandardItem *FindGroup(int32_t id) const;
    std::vector<std::unique_ptr<TUpDetectWizardGroupDataEntry>> FShownGroups;
    std::vector<std::unique_ptr<TUpDetectWizardGroupDataEntry>> FWaitingGroups;
    int32_t FDeleteGroupID;
    TIsNodeAllowedTarget FNodeAllowedCheck;
};

class Tf_TolvaDetectWizardSelectParentConverter : public Tf_TolvaDetectWizardSelectNewParent
{
    Q_OBJECT
public:
    Tf_TolvaDetectWizardSelectParentConverter(QWidget *owner, int32_t deletedInterfaceID, TCanMoveFansInterface nodeAllowed);
    ~Tf_TolvaDetectWizardSelectParentConverter() override;

    TolvaDetectWizardInterfaces_Intf View();
    void ClearInterfaceList();
    void AddInterfaceToList(const TInterfaceData &data, int32_t nodeID, int32_t parentID);
    // The focused row's interface id, -1 when nothing is focused.
    int32_t GetNewParentInterface() const;

protected:
    bool MayFocus(QStandardItem *item) override;

private:
    std::vector<std::unique_ptr<TInterfaceData>> FShownInterfaces;
    std::vector<std::unique_ptr<TInterfaceData>> FWaitingInterfaces;
    int32_t FDeletedInterfaceID;
    TCanMoveFansInterface FNodeAllowed;
};

// The text of a group-tree row and its colour (grey fans, teal groups with a
// floor plan), shared by the wizard's tree and the parent-group dialog.
QString GroupRowText(const TUpDetectWizardGroupDataEntry &row, const QString &interfaceText);
QColor GroupRowColor(const TUpDetectWizardGroupDataEntry &row);
// A colour given as a Windows colour value (blue in the high byte).
QColor WindowsColor(uint32_t value);

// The pictures of the rows of these dialogs, from the program's own node
// pictures (fans and zones as the structure tree draws them, in the colours
// of a node without reports) and the pictures of computers and interfaces.
enum class TWizardRowPicture { Fan, Group, OpenGroup, Computer, RS232, TCP, Bluetooth, USB };
QIcon WizardRowPicture(TWizardRowPicture picture);
// The picture of an interface-tree row: its computer or its interface kind.
QIcon InterfaceRowPicture(const TInterfaceData &row);
// A large picture for a dialog's picture panel or header.
QPixmap WizardPanelPicture(TWizardRowPicture picture, int size);
