#pragma once
// The rights of the logged-in user, mirrored from the API object per
// permission object (read "L", write "S"), so that menus and dialogs can ask
// without a call into the library; the exception dialogs raise for calls
// without login, while locked or without permission; and the tree control
// that shows such catalogues with marking colours.

#include "marlun/api/IruvoMarlun.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTreeWidget>

#include <memory>
#include <stdexcept>
#include <vector>

class QTreeWidgetItem;

class TNodeItem
{
public:
    virtual ~TNodeItem() = default;
    int32_t ID = 0;
    int32_t Parent = 0;
    QString Title;
    int32_t ImageIndex = -1;
    bool isOk = false;
    bool NotVisible = false;
    QTreeWidgetItem *Node = nullptr;
};

class TAuthorizationEntry : public TNodeItem
{
public:
    QString description;
    int32_t Index = 0;
    bool Read = false;
    bool Write = false;
};

class IAuthorizationInfo
{
public:
    virtual ~IAuthorizationInfo() = default;
    virtual bool HasWritePermission(int32_t objectID) const = 0;
    virtual bool HasReadPermission(int32_t objectID) const = 0;
};

class TAuthorization : public IAuthorizationInfo
{
public:
    TAuthorization();
    void SetComserverInstance(IruvoMarlun *com) { FCom = com; }
    // Clears every right, then asks the API object per entry; a failing call
    // raises EOleException and leaves the later entries cleared.
    void LoadPermissions(int32_t configuration);
    bool HasWritePermission(int32_t objectID) const override;
    bool HasReadPermission(int32_t objectID) const override;
    bool HasPermission(int32_t objectID) const { return HasReadPermission(objectID) || HasWritePermission(objectID); }
    int Count() const { return FAutLst.size(); }
    TAuthorizationEntry *GetAuthorizationEntry(int index) const;
    static QString GetInfo(const TAuthorizationEntry *entry) { return entry ? entry->description : QString(); }
    // The catalogue itself (not a copy).
    QList<TNodeItem *> GetPermissionList() const;

private:
    const TAuthorizationEntry *find(int32_t id) const;
    QList<TAuthorizationEntry *> FAutLst;
    std::vector<std::unique_ptr<TAuthorizationEntry>> FOwned;
    IruvoMarlun *FCom = nullptr;
};

enum TAuthorityExceptionType { eUnknown, eNotLoggedIn, eLocked, eNoPermission };

class EAuthorityException : public std::runtime_error
{
public:
    EAuthorityException(const QString &msg, TAuthorityExceptionType type, int32_t authorityObject);
    TAuthorityExceptionType ExceptionType() const { return FExceptionType; }
    int32_t AuthorityObject() const { return FAuthorityObject; }

private:
    TAuthorityExceptionType FExceptionType;
    int32_t FAuthorityObject;
};

// A tree of TNodeItem with selection and marking colours.
class TTolvaTreeview : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TTolvaTreeview(QWidget *parent = nullptr);
    ~TTolvaTreeview() override;

    // Shows the items (not owned); an item whose parent is not in the list
    // is not shown.
    void Init(const QList<TNodeItem *> &data);
    void MarkNodeID(int32_t logID, const QColor &backColor, const QColor &fontColor, QFont::Style fontStyle,
                    bool bold = false);
    void SelectNode(const QString &parentText, const QString &itemText);
    void Clear();
    TNodeItem *ItemOf(QTreeWidgetItem *node) const;
    const QList<TNodeItem *> &List() const { return FList; }

    QColor SelectedColor = QColor(255, 255, 0);
    QColor SelectedFontColor = QColor(0, 0, 0);
    QColor SelectedParentColor = QColor(255, 255, 255);
    bool SelectedFontBold = false;
    int SelectedIndex = -1;
    int32_t MarkNode = -1;
    QColor MarkBack = QColor(255, 255, 255);
    QColor MarkFont = QColor(0, 0, 0);
    bool MarkBold = false;
    QFont::Style MarkStyle = QFont::StyleNormal;

private:
    QList<TNodeItem *> FList;
};
