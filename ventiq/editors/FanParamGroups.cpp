/*
 * Loads the parameter groups, gives them pages in the page stack and mirrors them as nodes of the
 * navigation tree. The constructor fetches the definitions and creates or finds the pages;
 * InitTreeNodes() then builds the nodes, and control lines are placed on the pages group by group.
 * The hiding methods work on those nodes and only ever hide, so ShowAllNodes() has to come first
 * when the choice is made anew. Groups are owned by one list in load order, while a hash over the
 * same objects serves lookups by id.
 */
#include "ventiq/editors/FanParamGroups.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/StringTable.h"
#include "ventiq/editors/EditorIds.h"
#include "ventiq/editors/FanParamModel.h"

#include <QStackedWidget>
#include <QTreeWidget>

#include <cfenv>
#include <cmath>

namespace {
const QString kSource = QStringLiteral("TolvaParamGroups");
}

// 0 stands for "no group": a null page and a page without the property both give it, and the tree
// accepts no group id below 1.
int PageTag(const QWidget *page) { return page ? page->property("tag").toInt() : 0; }

// Only the first character counts, in either case, so "e" and "Exy" both give gtSettings. An empty
// string takes the logged fallback.
TGroupTypes GroupTypeOfLetter(const QString &letter)
{
    const QString l = letter.left(1).toUpper();
    if (l == QLatin1String("E"))
        return gtSettings;
    if (l == QLatin1String("S"))
        return gtSettingsSingle;
    if (l == QLatin1String("I"))
        return gtInformation;
    if (l == QLatin1String("F"))
        return gtFailureList;
    if (l == QLatin1String("D"))
        return gtBackupRestore;
    if (l == QLatin1String("R"))
        return gtRFIDPassword;
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Unbekannter Gruppentyp: ") + letter);
    return gtSettings;
}

// Example: a height of 600 gives 540 / 11 = 49.09, so a pitch of 49.
int TGroupDefinition::LinePitch(int clientHeight)
{
    // Nearest integer, ties to even (the default rounding mode).
    return int(std::nearbyint(double(clientHeight) * 0.9 / 11.0));
}

int TGroupDefinition::ValueColumn(int clientWidth) { return clientWidth / 2 + 10; }

TGroupDefinition::TGroupDefinition(int groupID, int parentGroupID, int sortID, const QString &text, TGroupTypes type, int subfamilies,
                                   QWidget *page, int clientWidth, int clientHeight)
    : FGroupID(groupID)
    , FParentGroupID(parentGroupID)
    , FSortID(sortID)
    , FLanguageText(text)
    , FXRightPos(ValueColumn(clientWidth))
    , FYStep(LinePitch(clientHeight))
    , FGroupType(type)
    , FSubfamilies(subfamilies)
    , TabSheet(page)
{
}

// The position advances even when label or control is null, so a missing part leaves a gap and
// later lines keep their grid. With a pitch of 49 the lines start at 16, 65 and 114.
void TGroupDefinition::AddControlLine(QWidget *label, QWidget *control)
{
    if (label) {
        label->setParent(TabSheet);
        label->move(10, FYPos);
        // setParent() hides a widget, so it has to be shown again explicitly.
        label->show();
    }
    if (control) {
        control->setParent(TabSheet);
        control->move(FXRightPos, FYPos);
        control->show();
    }
    FYPos += FYStep;
}

TGroupTree::TGroupTree(IruvoMarlun *com, QTreeWidget *vst, QStackedWidget *pageControl)
    : FVST(vst)
    , FPageControl(pageControl)
{
    for (int i = 0; i < FPageControl->count(); ++i) {
        QWidget *p = FPageControl->widget(i);
        const int tag = PageTag(p);
        if (IsDesignedPage(tag))
            FStaticTabs.append({tag, p});
    }
    // The size is read once; line pitch and value column of the groups stay as computed here when
    // the stack is resized later.
    const int w = FPageControl->contentsRect().width();
    const int h = FPageControl->contentsRect().height();
    AttributGroupDefinition g;
    OleCheck(com->GetAttributGroupFirst(g), "GetAttributGroupFirst");
    // The count is kept from the first answer because g is reset before each further call.
    const int count = g.GroupCount;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            g = AttributGroupDefinition();
            OleCheck(com->GetAttributGroupNext(g), "GetAttributGroupNext");
        }
        // A skipped entry still uses up one round of the count. Of two entries with the same id
        // the first one wins.
        if (g.GroupID <= 0 || FGroupsHashed.contains(g.GroupID))
            continue;
        const QString text = StringTable::LoadStr(g.LanguageID);
        const TGroupTypes type = GroupTypeOfLetter(g.GroupType);
        QWidget *page = nullptr;
        // A group with a static id uses the designed page whose tag equals that id, not its own
        // group id. Without a match the group stays without a page.
        if (g.StaticID > 0) {
            for (const auto &s : FStaticTabs)
                if (s.first == g.StaticID)
                    page = s.second;
        } else {
            const QString letter = g.GroupType.left(1);
            page = new QWidget;
            page->setObjectName(QStringLiteral("ts_") + letter + QString::number(g.GroupID));
            page->setWindowTitle(QStringLiteral("ts_") + letter + QString::number(g.GroupID) + QStringLiteral(" - ") + text);
            page->setProperty("tag", g.GroupID);
            // New pages go in at index 1, behind the first page, so later groups stand before
            // earlier ones: X, then A and B added, gives X, B, A. Find pages through their group,
            // not by index.
            FPageControl->insertWidget(std::min(1, FPageControl->count()), page);
        }
        auto def = std::make_unique<TGroupDefinition>(g.GroupID, g.ParentGroupID, g.SortID, text, type, g.Subfamilies, page, w, h);
        // The hash keeps a plain pointer, taken before the move; it stays valid because the list
        // holds the object itself on the heap.
        FGroupsHashed.insert(g.GroupID, def.get());
        FGroups.push_back(std::move(def));
    }
    if (FGroups.empty())
        throw std::runtime_error("Keine Parametergruppen definiert");
    if (FGroups.front()->TabSheet)
        FPageControl->setCurrentWidget(FGroups.front()->TabSheet);
}

TGroupTree::~TGroupTree()
{
    if (FVST)
        FVST->clear();
    // Designed pages are deleted here as well. TabSheet is a QPointer, so a page that is already
    // gone, or was shared with an earlier group, reads as null and is not deleted twice.
    for (auto &g : FGroups)
        if (g->TabSheet)
            delete g->TabSheet.data();
}

QWidget *TGroupTree::GetGroupTab(int groupID) const
{
    TGroupDefinition *g = FGroupsHashed.value(groupID);
    if (!g) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("GetGroupTab Gruppe nicht gefunden: %1").arg(groupID));
        return nullptr;
    }
    return g->TabSheet;
}

// The silent lookup: null for an unknown id, without the log entry of GetGroupTab() and the
// exception of GetGroup().
TGroupDefinition *TGroupTree::FindGroup(int groupID) const { return FGroupsHashed.value(groupID); }

TGroupDefinition *TGroupTree::GetGroup(int groupID) const
{
    TGroupDefinition *g = FGroupsHashed.value(groupID);
    if (!g) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("GetGroup Gruppe nicht gefunden: %1").arg(groupID));
        throw EGroupNotFoundException(QStringLiteral("Gruppe %1 nicht gefunden").arg(groupID).toStdString());
    }
    return g;
}

// If several groups share a designed page, the first in load order is returned.
TGroupDefinition *TGroupTree::GroupOfPage(const QWidget *page) const
{
    for (const auto &g : FGroups)
        if (g->TabSheet == page)
            return g.get();
    return nullptr;
}

void TGroupTree::InitTreeNodes()
{
    FVST->setUpdatesEnabled(false);
    FVST->clear();
    // clear() has deleted the items, so the old pointers must go before the loop below tests
    // p->Node; otherwise a parent that comes later in the list would look as if its node existed.
    for (auto &g : FGroups)
        g->Node = nullptr;
    for (auto &g : FGroups) {
        QTreeWidgetItem *parent = nullptr;
        if (g->FParentGroupID != 0) {
            // The parent must have come earlier; a group without one
            // becomes a top-level node.
            if (TGroupDefinition *p = FGroupsHashed.value(g->FParentGroupID); p && p->Node)
                parent = p->Node;
        }
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FVST);
        item->setText(0, g->FLanguageText);
        // The group id in the item leads back from a node to its group; HideEmptyNodes() relies on
        // it.
        item->setData(0, Qt::UserRole, g->FGroupID);
        g->Node = item;
    }
    FVST->setUpdatesEnabled(true);
    FVST->expandAll();
    if (FVST->topLevelItemCount() > 0)
        FVST->setCurrentItem(FVST->topLevelItem(0));
}

void TGroupTree::HideNode(int groupID)
{
    TGroupDefinition *g = FGroupsHashed.value(groupID);
    if (!g) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("HideNode Gruppe nicht gefunden: %1").arg(groupID));
        return;
    }
    if (g->Node)
        g->Node->setHidden(true);
}

// Also undoes the hiding by id and by subfamily, so those steps have to be repeated afterwards
// where they still apply.
void TGroupTree::ShowAllNodes()
{
    for (auto &g : FGroups)
        if (g->Node)
            g->Node->setHidden(false);
}

// Looks at direct children only. A label does not count even when it carries an attribute.
bool TGroupTree::PageHasControls(const QWidget *page)
{
    if (!page)
        return false;
    for (QObject *o : page->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && AttributeOf(w) && !w->inherits("QLabel"))
            return true;
    return false;
}

// Needs the nodes and the finished control lines. A group without controls stays visible if a
// direct child has some: with children B (empty) and C (one control), the parent and C stay and B
// is hidden. Deeper levels are not searched.
void TGroupTree::HideEmptyNodes()
{
    for (auto &g : FGroups) {
        const int tag = PageTag(g->TabSheet);
        if (!g->Node || PageHasControls(g->TabSheet) || IsDesignedPage(tag))
            continue;
        if (g->Node->childCount() == 0) {
            g->Node->setHidden(true);
            continue;
        }
        bool any = false;
        for (int i = 0; i < g->Node->childCount(); ++i)
            if (TGroupDefinition *c = FGroupsHashed.value(g->Node->child(i)->data(0, Qt::UserRole).toInt()))
                any = any || PageHasControls(c->TabSheet);
        if (!any)
            g->Node->setHidden(true);
    }
}

// FSubfamilies is a bit mask, and 0 means no restriction. Mask 6 with subfamily 2 gives 2 and the
// node stays; with subfamily 1 it gives 0 and the node is hidden.
void TGroupTree::HideInavaliableStaticGroups(int subfamily)
{
    for (auto &g : FGroups)
        if (g->FSubfamilies != 0 && (g->FSubfamilies & subfamily) == 0 && g->Node)
            g->Node->setHidden(true);
}
