#pragma once
// The parameter groups of the editor: each group is one page of the dialog's
// page stack, and the groups form the navigation tree. A page holds lines of
// label and control, placed from the top at the group's line pitch.

#include "marlun/api/IruvoMarlun.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

enum TGroupTypes { gtSettings = 0, gtSettingsSingle = 1, gtInformation = 2, gtFailureList = 3, gtBackupRestore = 4, gtRFIDPassword = 5 };

class EGroupNotFoundException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A group type letter; an unknown one is logged and gives gtSettings.
TGroupTypes GroupTypeOfLetter(const QString &letter);

class TGroupDefinition
{
public:
    TGroupDefinition(int groupID, int parentGroupID, int sortID, const QString &text, TGroupTypes type, int subfamilies,
                     QWidget *page, int clientWidth, int clientHeight);
    void AddControlLine(QWidget *label, QWidget *control);
    bool IsDynamicGroup() const { return FGroupType < gtFailureList; }
    bool IsSettingsGroup() const
    {
        return FGroupType == gtSettings || FGroupType == gtSettingsSingle || FGroupType == gtBackupRestore || FGroupType == gtRFIDPassword;
    }
    // Line pitch and value column of a page control of that client size.
    static int LinePitch(int clientHeight);
    static int ValueColumn(int clientWidth);

    int FGroupID, FParentGroupID, FSortID;
    QString FLanguageText;
    int FYPos = 16;
    int FXRightPos;
    int FYStep;
    TGroupTypes FGroupType;
    int FSubfamilies;
    QTreeWidgetItem *Node = nullptr;
    QPointer<QWidget> TabSheet;
};

class TGroupTree
{
public:
    // Loads the groups through the API; the designed pages (backup/restore,
    // failure memory, RFID password) are found among the page stack's
    // pages. Raises when no group exists.
    TGroupTree(IruvoMarlun *com, QTreeWidget *vst, QStackedWidget *pageControl);
    ~TGroupTree();

    QWidget *GetGroupTab(int groupID) const;
    // Raises EGroupNotFoundException for an unknown id (logged).
    TGroupDefinition *GetGroup(int groupID) const;
    TGroupDefinition *FindGroup(int groupID) const;
    // The group whose page this is.
    TGroupDefinition *GroupOfPage(const QWidget *page) const;
    void InitTreeNodes();
    void HideNode(int groupID);
    void ShowAllNodes();
    void HideEmptyNodes();
    void HideInavaliableStaticGroups(int subfamily);
    const std::vector<std::unique_ptr<TGroupDefinition>> &Groups() const { return FGroups; }
    // Whether a page holds a control of an attribute.
    static bool PageHasControls(const QWidget *page);

private:
    std::vector<std::unique_ptr<TGroupDefinition>> FGroups;
    QHash<int, TGroupDefinition *> FGroupsHashed;
    QTreeWidget *FVST;
    QStackedWidget *FPageControl;
    QList<QPair<int, QPointer<QWidget>>> FStaticTabs;
};

// The tag (group id) of a page.
int PageTag(const QWidget *page);
