/*
 * Keeps the editable picture of one level of the installation: a zone as root item and its child
 * zones or fans below it. Init builds that level, FocusChange copies the focused node into the
 * input fields and remembers their texts, and SaveData compares the fields with those texts and
 * changes the node data in memory. Such changes mark their nodes with a letter in the pending
 * list, which SaveAllChanges later writes to the server in order and DeleteUpdate discards. The
 * group-wide setters at the end of the editing part go to the server at once for fans that are
 * already stored. The input widgets have to be handed over before the first focus change, and the
 * interface tree filled before the single interface's id is used.
 */
#include "ventiq/editors/UpEditFan.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/PlanLayer.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/editors/EditorIds.h"
#include "ventiq/editors/UpSaveLoadCSV.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/wizard/UpDetectWizardFanList.h"
#include "ventiq/wizard/UpDetectWizardFanPositioning.h"
#include "ventiq/wizard/UpDetectWizardGroupData.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTreeWidget>

#include <algorithm>
#include <limits>

namespace {
using MessageBoxes::AskYes;
// Source name under which the log entries of this editor appear.
const QString kSource = QStringLiteral("UpEditFan");
// Longest name, in characters, that the name masks produce. A name typed for one focused fan or
// zone does not pass through the masks and is taken as typed.
constexpr int kMaxName = 64;

// Texts are looked up in the context TFanEdit, so free functions here share their translations
// with the class.
QString tr(const char *text) { return QCoreApplication::translate("TFanEdit", text); }

// Accepts ASCII digits alone, unlike QChar::isDigit, which also takes digits of other scripts. The
// number parsers subtract '0' from the code and would get wrong values for those.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Length of the trailing run of characters that satisfy the test.
template <class Test>
int trailingRun(const QString &s, Test test)
{
    // Counts from the end of the text: "Fan012" tested with isDigit gives 3, "Fan" gives 0. The
    // size is compared first, so an empty text or one that matches completely stops before an
    // index below zero is read.
    int n = 0;
    while (n < s.size() && test(s[s.size() - 1 - n]))
        ++n;
    return n;
}

TData *data() { return TData::Data(); }
// Reads through the data object without testing it, so a caller must be sure that the object
// exists.
IruvoMarlun *com() { return TData::Data()->Com(); }
// Without a data object no right is granted, which leaves the commands disabled.
bool mayWrite(int object) { return data() && data()->Authorization.HasWritePermission(object); }

// Deleted since the last saving ("D"), or inserted and deleted again ("R").
bool isRemoved(const TStructureTreeNodeData *d)
{
    // A node with "R" has already left the pending list but can still stand in
    // FEditTreeFanDataList, so drawing has to test the letter and cannot rely on the lists.
    return d->EditModeChangeType == QLatin1Char('D') || d->EditModeChangeType == QLatin1Char('R');
}

QString resultText(int32_t code)
{
    // Besides negative codes, a zero arrives here from inserts that returned no id; it falls to
    // the general text.
    switch (code) {
    case -1: return tr("User is not logged in or user is locked");
    case -2: return tr("Missing authorization");
    default: return tr("General failure");
    }
}
} // namespace

// ---------------------------------------------------------------- string routines

int32_t TakeLeadingInteger(QString &text)
{
    // Skips to the first digit or sign, reads the number and cuts everything read from the text,
    // with the spaces after it. "ab-12 cd" returns -12 and leaves "cd", so repeated calls read a
    // list of numbers one by one. Without a digit or sign the text ends up empty and the result is
    // 0.
    if (text.isEmpty())
        return 0;
    int i = 0;
    const int n = int(text.size());
    while (i < n && !isDigit(text[i]) && text[i] != QLatin1Char('+') && text[i] != QLatin1Char('-'))
        ++i;
    if (i >= n) {
        text.clear();
        return 0;
    }
    bool negative = false;
    // A sign counts as the start of a number even when no digit follows: "-x" returns 0 and leaves
    // "x".
    if (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    while (i < n && isDigit(text[i])) {
        // The value stops at 2147483648, one more than the largest int32, so that -2147483648 can
        // still be reached after the sign is applied. Capping at each digit keeps the 64 bit
        // product from overflowing however long the digit run is; the remaining digits are still
        // consumed.
        value = std::min<int64_t>(value * 10 + (text[i].unicode() - '0'), int64_t(std::numeric_limits<int32_t>::max()) + 1);
        ++i;
    }
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    text.remove(0, i);
    if (negative)
        value = -value;
    // A positive 2147483648 left by the cap comes down to 2147483647 here.
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t LeadingInteger(const QString &text)
{
    // Works on a copy because TakeLeadingInteger cuts what it reads from its argument.
    QString copy = text;
    return TakeLeadingInteger(copy);
}

int IndexOfObject(const QComboBox *combo, int32_t value)
{
    // Returns the first entry whose stored number equals the value. An entry without stored data
    // reads as 0 and therefore matches the value 0. The result -1 for "not found" can go straight
    // to setCurrentIndex, which then shows no entry.
    if (!combo)
        return -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toInt() == value)
            return i;
    return -1;
}

// ---------------------------------------------------------------- name masks

void TNameMask::Split(const QString &mask)
{
    // The trailing run of digits and stars is the number part: "Fan0*7" gives the prefix "Fan", a
    // width of 3 and, from the digits 0 and 7, the next number 7. Stars add to the width but not
    // to the value.
    const int run = trailingRun(mask, [](QChar c) { return isDigit(c) || c == QLatin1Char('*'); });
    Prefix = mask.left(mask.size() - run);
    DigitCount = run;
    int64_t value = 0;
    for (int i = int(mask.size()) - run; i < mask.size(); ++i) {
        if (!isDigit(mask[i]))
            continue;
        value = value * 10 + (mask[i].unicode() - '0');
        // Reading stops once the value has passed one million. The largest value possible at this
        // point is 10000009, so the conversion to int32 below cannot overflow.
        if (value > 1000000)
            break;
    }
    // A number part of stars or zeros leaves Next as it was, for example as SetMaxNumber set it.
    // "Fan***" therefore goes on after the highest number of the level instead of starting anew.
    if (value > 0)
        Next = int32_t(value);
}

QString TNameMask::Take()
{
    // Builds one name and moves the counter on. With prefix "Fan", width 3 and Next 7 the result
    // is "Fan007" and Next becomes 8. Zeros are added just when there is a prefix, and a number
    // wider than the mask is not cut: 1000 gives "Fan1000".
    QString number = QString::number(Next);
    if (!Prefix.isEmpty())
        while (number.size() < DigitCount)
            number.prepend(QLatin1Char('0'));
    QString prefix = Prefix;
    // An overlong name loses characters from the prefix and not from the number, since the number
    // is what tells the names apart. A prefix of 63 characters with "007" is cut to 61.
    if (prefix.size() + number.size() > kMaxName)
        prefix.truncate(std::max<qsizetype>(0, kMaxName - number.size()));
    ++Next;
    return prefix + number;
}

QStringList TNameMask::Names(int count)
{
    // An unnumbered mask gives exactly one name, the prefix alone, and leaves the counter
    // untouched. The list can thus be shorter than the count asked for, so callers loop over the
    // list and not over their count.
    if (Unnumbered(count))
        return {Prefix.left(kMaxName)};
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << Take();
    return names;
}

int32_t HighestTrailingNumber(const QStringList &titles)
{
    // Titles without trailing digits are passed over: "Fan3", "Fan12" and "Hall" give 12. When no
    // title ends in a number the result is -1, so that the +1 in SetMaxNumber starts the numbering
    // at 0.
    int32_t highest = -1;
    for (const QString &t : titles) {
        const int run = trailingRun(t, isDigit);
        if (run == 0)
            continue;
        bool ok = false;
        const int32_t n = t.right(run).toInt(&ok);
        if (!ok) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Fehler bei Ermittlung der SubnetNodeNumber: '%1' is not a valid integer value").arg(t.right(run)));
            highest = -1;
            continue;
        }
        highest = std::max(highest, n);
    }
    return highest;
}

bool NamesAreFree(const QStringList &titles, const QString &prefix, int32_t first, int count)
{
    // Tests the numbers first to first + count - 1 against titles with the same prefix. With
    // "Fan", 5 and 3 the numbers 5 to 7 are wanted: an existing "Fan007" clashes, because values
    // and not spellings are compared, while "Fan8" does not.
    for (const QString &t : titles) {
        const int run = trailingRun(t, isDigit);
        if (run == 0 || t.left(t.size() - run) != prefix)
            continue;
        bool ok = false;
        const qlonglong n = t.right(run).toLongLong(&ok);
        // The end of the range is computed in 64 bits, as first may lie close to the int32 limit.
        // Digits too long for 64 bits fail the conversion; they could not fall into the range in
        // any case.
        if (ok && n >= first && n <= qlonglong(first) + count - 1)
            return false;
    }
    return true;
}

TPositionText ParsePositionText(const QString &text)
{
    // Collects the digits wherever they stand and ignores other characters, so "+ 15 px" means
    // Plus with 15. With several signs the last one decides, and a text without a sign keeps the
    // mode the structure starts with.
    TPositionText p;
    QString digits;
    for (QChar c : text) {
        if (c == QLatin1Char('-'))
            p.Mode = TPositionText::Minus;
        else if (c == QLatin1Char('+'))
            p.Mode = TPositionText::Plus;
        else if (isDigit(c))
            digits += c;
    }
    // Ten digits are enough to exceed int32 and still fit in 64 bits, so the conversion cannot
    // fail on a long text; the result is then capped at 2147483647. No digits at all count as 0.
    p.Value = digits.isEmpty() ? 0 : int32_t(std::min<qlonglong>(digits.left(10).toLongLong(), std::numeric_limits<int32_t>::max()));
    return p;
}

int32_t MovedCoordinate(int32_t current, const TPositionText &p)
{
    // Sums and differences are taken in 64 bits so that they cannot wrap. Plus stops at the
    // largest int32 and Minus at 0: 10 moved by -25 gives 0, not -15.
    switch (p.Mode) {
    case TPositionText::Absolute: return p.Value;
    case TPositionText::Plus: return int32_t(std::min<int64_t>(int64_t(current) + p.Value, std::numeric_limits<int32_t>::max()));
    case TPositionText::Minus: return int32_t(std::max<int64_t>(int64_t(current) - p.Value, 0));
    }
    return current;
}

// ---------------------------------------------------------------- pending list

void TPendingEdits::Add(QChar changeType, TStructureTreeNodeData *d)
{
    // Keeps one entry per node, found by id and node type together, since a zone and a fan may
    // carry the same number. A second change to a listed node can alter its letter but does not
    // add an entry.
    if (!d)
        return;
    const auto it = std::find_if(FList.begin(), FList.end(), [d](const TStructureTreeNodeData *e) {
        return e->ID == d->ID && e->NodeType == d->NodeType;
    });
    // The letter is put on the node itself, where drawing and saving read it. Entries are
    // appended, so saving follows the order of the first changes, and a new zone is written before
    // the fans that were put into it.
    if (it == FList.end()) {
        d->EditModeChangeType = changeType;
        FList << d;
    } else if ((*it)->EditModeChangeType == QLatin1Char('I') && changeType == QLatin1Char('D')) {
        (*it)->EditModeChangeType = QLatin1Char('R');
        // A node inserted and deleted again was not stored yet, so there is nothing to write and
        // its entry goes. The letter "R" stays on the node to keep it out of the drawing.
        FList.erase(it);
    } else if ((*it)->EditModeChangeType == QLatin1Char('U') && changeType == QLatin1Char('D')) {
        (*it)->EditModeChangeType = QLatin1Char('D');
    } else {
        // Other combinations leave the entry alone and report no change. An update after an insert
        // stays "I", because the insert writes the node's values as they are at saving time.
        return;
    }
    if (OnChanged)
        OnChanged();
}

// ---------------------------------------------------------------- the model

std::function<TPlanLayer *()> &TFanEdit::OverlaySlot()
{
    // This slot and the ones below are shared by all editor instances. Being static inside a
    // function, each is created at its first use, whatever the start order of the modules. A slot
    // that nobody has set is an empty function, which must be tested before the call.
    static std::function<TPlanLayer *()> slot;
    return slot;
}
std::function<void(int, int)> &TFanEdit::ViewPositionSlot()
{
    static std::function<void(int, int)> slot;
    return slot;
}
std::function<void()> &TFanEdit::RepaintSlot()
{
    static std::function<void()> slot;
    return slot;
}
std::function<void(TStructureTreeNodeData *)> &TFanEdit::PlanChangedSlot()
{
    static std::function<void(TStructureTreeNodeData *)> slot;
    return slot;
}

std::function<void()> &TFanEdit::FansChangedSlot()
{
    static std::function<void()> slot;
    return slot;
}

namespace {
void fansChanged()
{
    // Does nothing while no receiver is set, so the editor also works without one.
    if (TFanEdit::FansChangedSlot())
        TFanEdit::FansChangedSlot()();
}
} // namespace

void TFanEdit::RepaintPlan()
{
    if (RepaintSlot())
        RepaintSlot()();
}

TFanEdit::TFanEdit(QTreeWidget *editTree, int fanWidth, int fanHeight)
    : FEditModeTree(editTree)
    , FFanWidth(fanWidth)
    , FFanHeight(fanHeight)
{
    FEditModeTree->clear();
    // The pending list calls this after each change that altered it, and the editor passes it on
    // as its own signal.
    FPending.OnChanged = [this] { Q_EMIT PendingChanged(); };
    // A failure to read the computers and interfaces is only logged, and the editor still opens.
    try {
        FComputerList = std::make_unique<TComputer>(com());
        FComputerList->ReadComputer();
        FComputerList->ReadInterface();
        // True for one computer with one interface. New fans then get that interface without being
        // asked, and the selection in the interface tree is not consulted. The id itself comes
        // from InitInterface, which therefore has to run before fans are inserted.
        FSingleInterface = FComputerList->ComputerCount() == 1 && FComputerList->CInterface.size() == 1;
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(e.what()));
    }
}

TFanEdit::~TFanEdit() = default;

void TFanEdit::InitFanDialog(QLineEdit *fanName, QListWidget *selection, QLineEdit *physAdr, QLineEdit *xpos, QLineEdit *ypos,
                             QComboBox *device, QLineEdit *groupName, QLineEdit *floorPlan, QTreeWidget *interfaceTree)
{
    // Keeps plain pointers to widgets that belong to the dialog, so the dialog's fields must exist
    // for as long as the editor uses them. FocusChange and SaveData read several of them without a
    // test, hence this call comes before both.
    FFanName = fanName;
    FFanNameList = selection;
    FPhysAdr = physAdr;
    FXpos = xpos;
    FYpos = ypos;
    FDevice = device;
    FGroupName = groupName;
    FFloorPlanFileName = floorPlan;
    FInterfaceTreeView = interfaceTree;
}

void TFanEdit::InitToolbuttons(QAction *insZone, QAction *insFan, QAction *delNode)
{
    // Until all three actions are set, SetGroupsOrFansVisible returns without changing any of
    // them.
    tb_InsZone = insZone;
    tb_InsFan = insFan;
    tb_DelNode = delNode;
}

void TFanEdit::InitInterface(QTreeWidget *view, bool withDeleteEntry)
{
    view->clear();
    // The delete entry stands at the top level and carries no interface id, so SelectedInterfaceID
    // reports -1 for it and SelectInterfaceNode passes over it.
    if (withDeleteEntry)
        new QTreeWidgetItem(view, QStringList{tr("Delete interface entry")});
    // The list is missing when the constructor failed before it was created; the tree then stays
    // empty apart from the delete entry.
    if (!FComputerList)
        return;
    QTreeWidgetItem *single = nullptr;
    int interfaces = 0;
    for (const auto &c : FComputerList->Computer) {
        auto *top = new QTreeWidgetItem(view, QStringList{c->RechnerIp});
        top->setData(0, Qt::UserRole + 2, 69);
        for (const auto &i : FComputerList->CInterface) {
            if (i->CompID != c->ID)
                continue;
            // Interfaces of type 5 are shown by their name if they have one, the others by their
            // address.
            QString text = i->inttype == 5 && !i->intfName.isEmpty() ? i->intfName : i->intfAdr;
            if (i->Stack == 1)
                text += QStringLiteral(" - ruvoBUS V3");
            else if (i->Stack == 2)
                text += QStringLiteral(" - MODBUS");
            auto *item = new QTreeWidgetItem(top, QStringList{text});
            item->setToolTip(0, text);
            // The id marks the row as a selectable interface; the rows of the computers have none.
            item->setData(0, Qt::UserRole, i->ID);
            const int image = i->inttype == 1 ? 74 : i->inttype == 3 ? 76 : i->inttype == 5 ? 75 : 66;
            item->setData(0, Qt::UserRole + 2, image);
            // Ends up as the id of the interface listed last. It is used as "the" interface only
            // while FSingleInterface is set, when there is no other.
            FInterfaceID = i->ID;
            single = item;
            ++interfaces;
        }
    }
    view->expandAll();
    // With a single interface there is nothing to choose, so it is selected at once.
    if (interfaces == 1 && single) {
        single->setSelected(true);
        view->setCurrentItem(single);
    }
}

TStructureTreeNodeData *TFanEdit::Data(QTreeWidgetItem *item) const
{
    // The node data is stored as a void pointer, and reading has to name exactly that type or the
    // variant gives null. A null item gives null as well, which callers use as the test for "no
    // node".
    return item ? static_cast<TStructureTreeNodeData *>(item->data(0, NodeDataRole).value<void *>()) : nullptr;
}

QTreeWidgetItem *TFanEdit::addEditItem(QTreeWidgetItem *parent, TStructureTreeNodeData *d)
{
    // Links item and data both ways: the item carries the data pointer and the data remembers its
    // item. The text comes last, because GetCellText finds the data through the item. The parent
    // or the tree owns the item.
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FEditModeTree);
    item->setData(0, NodeDataRole, QVariant::fromValue(static_cast<void *>(d)));
    d->EditModeNode = item;
    item->setText(0, GetCellText(item));
    return item;
}

QStandardItem *TFanEdit::addTreeItem(QStandardItem *parent, TStructureTreeNodeData *d)
{
    // Gives the node its item in the installation tree. Without a parent nothing is created and
    // the node's Node pointer stays as it was.
    if (!parent)
        return nullptr;
    auto *item = new QStandardItem(d->Title);
    item->setEditable(false);
    item->setData(QVariant::fromValue(static_cast<void *>(d)), TVirtualTree::NodeDataRole);
    item->setData(d->ImageIndex, TVirtualTree::ImageIndexRole);
    d->Node = item;
    parent->appendRow(item);
    return item;
}

void TFanEdit::removeTreeItem(TStructureTreeNodeData *d)
{
    // A node without an item in the installation tree is left alone, so this can be called for
    // nodes in whatever state.
    if (!d || !d->Node || !data() || !data()->Treeview)
        return;
    data()->Treeview->RemoveNode(d->Node, nullptr);
}

void TFanEdit::Init(QStandardItem *node)
{
    // Opening the level already shown does nothing, which keeps its selection. Code that needs a
    // rebuild, such as DeleteUpdate, has to set FSelStructTreeNode to null first.
    if (node && node == FSelStructTreeNode && FEditRootNode)
        return;
    // The old level is cleared before the new node is looked at, so a null node is the way to
    // empty the editor.
    FSelStructTreeNode = node;
    FEditRootNode = nullptr;
    FChildList.clear();
    FEditTreeFanDataList.clear();
    FEditModeTree->clear();
    TStructureTreeController *tree = data() ? data()->Tree() : nullptr;
    TStructureTreeNodeData *root = tree ? tree->GetNodeData(node) : nullptr;
    if (!node || !root)
        return;
    // The level's kind is read from the installation tree here; after inserts and deletions
    // refreshFlags reads it from the edit tree instead.
    isFanOnlyGroup = tree->IsFanGroup(node);
    isLeerGroup = node->rowCount() == 0;
    tree->GetChildListByNode(node, FChildList);
    tree->GetChildFanData(node, FEditTreeFanDataList);
    // Clearing the edit tree has destroyed the items that EditModeNode pointed to. The pointers
    // are reset in both places where node data lives, the controller's list and the fans made here
    // but not yet stored, before new items are linked.
    for (const auto &n : tree->List())
        n->EditModeNode = nullptr;
    for (const auto &n : FNewFans)
        n->EditModeNode = nullptr;
    FEditRootNode = addEditItem(nullptr, root);
    for (QStandardItem *child : FChildList) {
        TStructureTreeNodeData *d = tree->GetNodeData(child);
        if (!d)
            continue;
        addEditItem(FEditRootNode, d);
        // The list may already hold this node from GetChildFanData, and a second entry would draw
        // or collect it twice.
        if (!FEditTreeFanDataList.contains(d))
            FEditTreeFanDataList << d;
    }
    RefreshCounts();
    FEditModeTree->expandAll();
    QCoreApplication::processEvents();
    FEditModeTree->clearSelection();
    // The level opens with its own zone focused, so the first command applies to the zone as a
    // whole.
    FEditRootNode->setSelected(true);
    FEditModeTree->setCurrentItem(FEditRootNode);
}

void TFanEdit::Forget()
{
    // The lists of plain pointers are emptied before FNewFans frees the nodes it owns. Nothing is
    // put back into the nodes; DeleteUpdate is the way that restores positions. Init with null
    // then empties the level and its fan list.
    FPending.Clear();
    FBackupList.clear();
    FNewFans.clear();
    ZoomNode = nullptr;
    FSelectedData = nullptr;
    if (FFanNameList)
        FFanNameList->clear();
    Init(nullptr);
}

void TFanEdit::BackUp()
{
    // Holds pointers to the nodes, not copies of their values. The positions that DeleteUpdate
    // restores come from the Old fields inside each node.
    FBackupList.clear();
    if (TStructureTreeController *tree = data() ? data()->Tree() : nullptr)
        for (const auto &n : tree->List())
            FBackupList << n.get();
}

void TFanEdit::AddPendingFanEditOperation(QChar changeType, TStructureTreeNodeData *d) { FPending.Add(changeType, d); }

QList<TStructureTreeNodeData *> TFanEdit::SelectionEntries() const
{
    // Returns the nodes in the order of the list widget. FillSelectionList fills that list for two
    // or more selected nodes and leaves it empty for one, so an empty result means "use the
    // focused node", as most callers do.
    QList<TStructureTreeNodeData *> r;
    if (!FFanNameList)
        return r;
    for (int i = 0; i < FFanNameList->count(); ++i)
        if (auto *d = static_cast<TStructureTreeNodeData *>(FFanNameList->item(i)->data(Qt::UserRole).value<void *>()))
            r << d;
    return r;
}

bool TFanEdit::AuswahlVisible() const { return FFanNameList && FFanNameList->count() > 0; }

QString TFanEdit::GetCellText(QTreeWidgetItem *node) const
{
    const TStructureTreeNodeData *d = Data(node);
    if (!d)
        return QString();
    // Appends what applies, for example "Hall 1 (Floor plan) (12 fans)". A count of 0 adds
    // nothing.
    QString text = d->Title;
    if (d->NodeType == stGroupNode && !d->FloorPlanFileName.isEmpty())
        text += QStringLiteral(" ") + tr("(Floor plan)");
    if (d->GroupFanCount > 0)
        text += QStringLiteral(" ") + (d->GroupFanCount == 1 ? tr("(1 fan)") : tr("(%1 fans)").arg(d->GroupFanCount));
    return text;
}

QString TFanEdit::GetFanAdress() const
{
    // Gives a line of ids rather than a bus address: for a fan its title, id, group and the active
    // configuration, for a zone its id. A multiple selection and a missing focus give the same
    // text.
    QTreeWidgetItem *focused = FEditModeTree->currentItem();
    if (AuswahlVisible() || !focused)
        return tr("Multiselect");
    const TStructureTreeNodeData *d = Data(focused);
    if (!d)
        return QString();
    if (d->NodeType == stFanNode)
        return tr("Fan") + QStringLiteral(" ") + d->Title + QStringLiteral("   ") + tr("ID:") + QStringLiteral(" ") +
               QString::number(d->ID) + QStringLiteral("    ") + tr("Group:") + QString::number(d->ParentID) + QStringLiteral("    ") +
               tr("Configuration:") + QStringLiteral(" ") + QString::number(data()->FActiveConfigurationID);
    return tr("Group ID:") + QString::number(d->ID);
}

void TFanEdit::SetGroupsOrFansVisible(QTreeWidgetItem *node)
{
    if (!tb_InsZone || !tb_InsFan || !tb_DelNode)
        return;
    // The commands keep their places on the tool bar and are greyed where
    // they do not apply: a button that came and went moved the ones after it
    // under the mouse (a click meant for Save hit Delete).
    bool deleting = true, zones = false, fans = false;
    const TStructureTreeNodeData *d = Data(node);
    if (node && node == FEditRootNode) {
        // The first node of the installation tree may not be deleted.
        if (data() && data()->Treeview && FSelStructTreeNode == data()->Treeview->GetFirstNode())
            deleting = false;
        // A level holds zones or fans, not both. An empty level offers both commands; after that
        // its content decides, so a level with fans offers only more fans.
        const bool empty = node->childCount() == 0;
        const bool holdsFans = HoldsFans(node);
        zones = empty || !holdsFans;
        fans = empty || holdsFans;
    } else if (IsEmptyZone(node)) {
        // An empty zone of the level takes zones or fans as well: the
        // command enters it first.
        zones = fans = true;
    }
    // Deleting needs the write right for the kind of node that is focused, as zones and fans have
    // separate rights.
    if (d && ((d->NodeType == stGroupNode && !mayWrite(kRightZones)) || (d->NodeType == stFanNode && !mayWrite(kRightFans))))
        deleting = false;
    tb_DelNode->setEnabled(deleting && (mayWrite(kRightZones) || mayWrite(kRightFans)));
    tb_InsZone->setEnabled(zones && mayWrite(kRightZones));
    // Inserting fans asks for the placement right, not for the right on fans that deleting uses.
    tb_InsFan->setEnabled(fans && mayWrite(kRightFanPlacement));
}

bool TFanEdit::IsEmptyZone(QTreeWidgetItem *node) const
{
    const TStructureTreeNodeData *d = Data(node);
    // Asks the installation tree whether the zone is empty. Init fills the edit tree just one
    // level deep, so a child zone has no children there even when it holds fans.
    return node && node != FEditRootNode && d && d->NodeType == stGroupNode && d->Node && d->Node->rowCount() == 0;
}

void TFanEdit::DisableAddZonesAndFans()
{
    if (tb_InsZone)
        tb_InsZone->setEnabled(false);
    if (tb_InsFan)
        tb_InsFan->setEnabled(false);
}

void TFanEdit::refreshFlags()
{
    // Derives both flags from the edit tree, so it has to run after the items were added or
    // deleted and before the commands are enabled anew.
    QTreeWidgetItem *root = FEditRootNode;
    isLeerGroup = !root || root->childCount() == 0;
    isFanOnlyGroup = HoldsFans(root);
}

void TFanEdit::RefreshCounts()
{
    TStructureTreeController *tree = data() ? data()->Tree() : nullptr;
    // The level's own zone counts its items in the edit tree. Child zones are counted through the
    // installation tree, because their fans have no items here, and fans in deeper zones are not
    // included.
    for (QTreeWidgetItemIterator it(FEditModeTree); *it; ++it) {
        TStructureTreeNodeData *d = Data(*it);
        if (!d)
            continue;
        if (d->NodeType != stGroupNode)
            d->GroupFanCount = 0;
        else if (*it == FEditRootNode)
            d->GroupFanCount = HoldsFans(*it) ? (*it)->childCount() : 0;
        else
            d->GroupFanCount = tree && d->Node && tree->ContainsFansDirectly(d->Node) ? d->Node->rowCount() : 0;
    }
    // The texts contain the counts, so they are rebuilt afterwards.
    refreshCellTexts();
}

bool TFanEdit::HoldsFans(QTreeWidgetItem *node) const
{
    // Looks at the first child alone, which is enough as long as a level does not mix zones and
    // fans.
    const TStructureTreeNodeData *first = node && node->childCount() > 0 ? Data(node->child(0)) : nullptr;
    return first && first->NodeType == stFanNode;
}

// ---------------------------------------------------------------- focus and selection

void TFanEdit::SelectInterfaceNode(QTreeWidget *tree, int32_t interfaceID)
{
    if (!tree)
        return;
    // An id that is not in the tree leaves nothing selected.
    tree->clearSelection();
    // Rows without a parent are computers or the delete entry. The test for valid data is needed
    // because missing data would read as 0 and match an id of 0.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->parent() && (*it)->data(0, Qt::UserRole).isValid() && (*it)->data(0, Qt::UserRole).toInt() == interfaceID) {
            (*it)->setSelected(true);
            tree->setCurrentItem(*it);
            return;
        }
}

int32_t TFanEdit::SelectedInterfaceID() const
{
    if (!FInterfaceTreeView)
        return -1;
    // The result is -1 when nothing is selected or when the selected row is a computer or the
    // delete entry.
    const QList<QTreeWidgetItem *> sel = FInterfaceTreeView->selectedItems();
    if (sel.isEmpty() || !sel.first()->data(0, Qt::UserRole).isValid())
        return -1;
    return sel.first()->data(0, Qt::UserRole).toInt();
}

void TFanEdit::ShowSelectedData()
{
    const TStructureTreeNodeData *d = FSelectedData;
    if (!d)
        return;
    if (d->NodeType == stGroupNode) {
        FGroupName->setText(d->Title);
        FFloorPlanFileName->setText(d->FloorPlanFileName);
        return;
    }
    FFanName->setText(d->Title);
    FPhysAdr->setText(d->FanAdress);
    FXpos->setText(QString::number(d->TopLeftX));
    FYpos->setText(QString::number(d->TopLeftY));
    // A device type that the box does not list gives index -1 and leaves the box without a choice.
    FDevice->setCurrentIndex(IndexOfObject(FDevice, d->FanDeviceTypeID));
    SelectInterfaceNode(FInterfaceTreeView, d->FanInterfaceID);
}

void TFanEdit::FocusChange(QTreeWidgetItem *node, QStackedWidget *pages)
{
    // The order matters. The fields first take the focused node's values, then the selection list
    // may clear those that differ between the selected nodes, and only then are the texts
    // remembered. Remembered earlier, a field cleared for differing values would look like an
    // input of the user.
    FSelectedData = Data(node);
    if (!FSelectedData)
        return;
    // Page 1 is the one for fans, page 0 the one for zones.
    if (pages)
        pages->setCurrentIndex(FSelectedData->NodeType == stFanNode ? 1 : 0);
    ShowSelectedData();
    FFanNameList->clear();
    if (!FEditModeTree->selectedItems().isEmpty())
        FillSelectionList();
    if (FSelectedData->NodeType == stGroupNode) {
        FOldBezeichnung = FGroupName->text();
        FOldFloorPlanFileName = FFloorPlanFileName->text();
    } else {
        rememberFanFields();
    }
}

void TFanEdit::rememberFanFields()
{
    // These texts are the reference that IsModified and SaveData compare with. SaveData calls this
    // again after applying, so the same input does not count twice.
    FOldFanName = FFanName->text();
    FOldphysAdr = FPhysAdr->text();
    FOldXpos = FXpos->text();
    FOldYpos = FYpos->text();
    FOldFanDeviceType = FDevice->currentIndex();
    FOldInterface = SelectedInterfaceID();
}

void TFanEdit::FillSelectionList()
{
    QList<QTreeWidgetItem *> selected = FEditModeTree->selectedItems();
    if (selected.size() == 1 && selected.first() == FEditRootNode)
        return;
    // In a multiple selection the level's own zone is dropped, so that a change to the selected
    // children does not reach their parent as well.
    if (FEditRootNode && FEditRootNode->isSelected()) {
        FEditRootNode->setSelected(false);
        selected.removeAll(FEditRootNode);
    }
    // One node selected alone is the focused node, shown on its page (its
    // address may be changed again); the list is for two or more.
    if (selected.size() == 1) {
        if (mayWrite(kRightFanPlacement))
            FPhysAdr->setEnabled(true);
        return;
    }
    // Tree order, not the order of clicking.
    std::sort(selected.begin(), selected.end(), [](QTreeWidgetItem *a, QTreeWidgetItem *b) {
        // Items with the same parent are ordered by their row. Others are ordered by address,
        // which merely gives the sort a consistent rule.
        return a->parent() == b->parent() && a->parent() ? a->parent()->indexOfChild(a) < a->parent()->indexOfChild(b) : a < b;
    });
    if (selected.isEmpty())
        return;
    const TStructureTreeNodeData *first = Data(selected.first());
    if (first)
        FFloorPlanFileName->setText(first->FloorPlanFileName);
    bool zones = false;
    for (QTreeWidgetItem *item : selected) {
        TStructureTreeNodeData *d = Data(item);
        if (!d)
            continue;
        // Each list row carries its node, which is how SelectionEntries gets back from the list to
        // the data.
        auto *li = new QListWidgetItem(d->Title, FFanNameList);
        li->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(d)));
        if (d->NodeType == stFanNode && first) {
            // A field that differs from the first selected fan is emptied. With X positions 100,
            // 100 and 140 the X field ends up empty, and MoveFans ignores an empty field, so
            // differing values are not made equal by accident.
            if (d->TopLeftX != first->TopLeftX)
                FXpos->clear();
            if (d->TopLeftY != first->TopLeftY)
                FYpos->clear();
            if (d->FanDeviceTypeID != first->FanDeviceTypeID)
                FDevice->setCurrentIndex(-1);
            if (d->FanInterfaceID != first->FanInterfaceID && FInterfaceTreeView)
                FInterfaceTreeView->clearSelection();
        } else if (d->NodeType == stGroupNode) {
            zones = true;
            if (first && d->FloorPlanFileName != first->FloorPlanFileName)
                FFloorPlanFileName->clear();
        }
    }
    // Zones have names of their own, so a common name is not shown.
    if (zones)
        FGroupName->clear();
    if (mayWrite(kRightFanPlacement))
        FPhysAdr->setEnabled(true);
    if (FFanNameList->count() >= 2) {
        // An address belongs to one fan, so the field is closed while several are selected;
        // ApplyPhysicalAddress refuses that case too.
        FPhysAdr->clear();
        FPhysAdr->setEnabled(false);
    }
}

void TFanEdit::ShowPositions()
{
    const QList<QTreeWidgetItem *> selected = FEditModeTree->selectedItems();
    const TStructureTreeNodeData *first = selected.isEmpty() ? nullptr : Data(selected.first());
    // Does nothing unless the first selected node is a fan and the position fields have been
    // handed over.
    if (!first || first->NodeType != stFanNode || !FXpos || !FYpos)
        return;
    bool sameX = true, sameY = true;
    for (QTreeWidgetItem *i : selected)
        if (const TStructureTreeNodeData *d = Data(i)) {
            sameX = sameX && d->TopLeftX == first->TopLeftX;
            sameY = sameY && d->TopLeftY == first->TopLeftY;
        }
    // Shows a position shared by the selected fans, or an empty field when they differ.
    FXpos->setText(sameX ? QString::number(first->TopLeftX) : QString());
    FYpos->setText(sameY ? QString::number(first->TopLeftY) : QString());
}

void TFanEdit::InitData()
{
    const QList<QTreeWidgetItem *> selected = FEditModeTree->selectedItems();
    if (selected.isEmpty())
        return;
    // Reads the data of every selected item without a test, so the selection must consist of nodes
    // with data. Select calls this only when the first fan it found is a fan node.
    const TStructureTreeNodeData *first = Data(selected.first());
    bool sameX = true, sameY = true, sameType = true, sameItf = true;
    for (QTreeWidgetItem *i : selected) {
        const TStructureTreeNodeData *d = Data(i);
        sameX = sameX && d->TopLeftX == first->TopLeftX;
        sameY = sameY && d->TopLeftY == first->TopLeftY;
        sameType = sameType && d->FanDeviceTypeID == first->FanDeviceTypeID;
        sameItf = sameItf && d->FanInterfaceID == first->FanInterfaceID;
    }
    FXpos->setText(sameX ? QString::number(first->TopLeftX) : QString());
    FYpos->setText(sameY ? QString::number(first->TopLeftY) : QString());
    // Differing types give -1, an empty box, just as differing positions give empty fields.
    FDevice->setCurrentIndex(sameType ? IndexOfObject(FDevice, first->FanDeviceTypeID) : -1);
    if (sameItf)
        SelectInterfaceNode(FInterfaceTreeView, first->FanInterfaceID);
    else if (FInterfaceTreeView)
        FInterfaceTreeView->clearSelection();
}

QTreeWidgetItem *TFanEdit::FindFan(int32_t id) const
{
    // Node type and id are compared together, as in the pending list, since a zone may have the
    // same number.
    for (QTreeWidgetItemIterator it(FEditModeTree); *it; ++it)
        if (const TStructureTreeNodeData *d = Data(*it); d && d->NodeType == stFanNode && d->ID == id)
            return *it;
    return nullptr;
}

bool TFanEdit::Select(const QList<TStructureTreeNodeData *> &fans)
{
    FEditModeTree->clearSelection();
    if (fans.isEmpty())
        return false;
    QTreeWidgetItem *first = nullptr;
    // Fans that are not on this level are passed over. The result is false when none was found,
    // and the selection is then empty.
    for (const TStructureTreeNodeData *f : fans)
        if (QTreeWidgetItem *i = FindFan(f->ID)) {
            i->setSelected(true);
            if (!first)
                first = i;
        }
    if (!first)
        return false;
    // NoUpdate moves the focus without touching the selection just made; the plain call would
    // reduce it to this one item.
    FEditModeTree->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
    if (Data(first)->NodeType == stFanNode)
        InitData();
    return true;
}

QTreeWidgetItem *TFanEdit::SelectParentNode(const QList<TStructureTreeNodeData *> &fans)
{
    if (fans.isEmpty())
        return nullptr;
    // Goes by the parent of the first fan in the list, so the fans should come from one zone. Null
    // means that the zone has no item on the level shown.
    for (QTreeWidgetItemIterator it(FEditModeTree); *it; ++it)
        if (const TStructureTreeNodeData *d = Data(*it); d && d->ID == fans.first()->ParentID && d->NodeType == stGroupNode) {
            FEditModeTree->clearSelection();
            (*it)->setSelected(true);
            FEditModeTree->setCurrentItem(*it);
            QCoreApplication::processEvents();
            return *it;
        }
    return nullptr;
}

bool TFanEdit::GoToNextDeeperLevel(QStandardItem *node)
{
    TStructureTreeController *tree = data()->Tree();
    const TStructureTreeNodeData *d = tree->GetNodeData(node);
    // The editor goes down one step at a time: while ZoomNode is set there is a level to return
    // to, and a further step is refused.
    if (ZoomNode || !d || d->NodeType == stFanNode)
        return false;
    // A zone that contains other zones is refused; one with fans or without content is entered.
    for (int r = 0; r < node->rowCount(); ++r)
        if (const TStructureTreeNodeData *c = tree->GetNodeData(node->child(r)); c && c->NodeType != stFanNode)
            return false;
    // The present level is stored before Init replaces FSelStructTreeNode, or the way back would
    // be lost.
    ZoomNode = FSelStructTreeNode;
    Init(node);
    return true;
}

void TFanEdit::RepeatNode()
{
    if (!ZoomNode)
        return;
    // ZoomNode is emptied so that GoToNextDeeperLevel can be used again afterwards.
    QStandardItem *back = ZoomNode;
    ZoomNode = nullptr;
    Init(back);
}

// ---------------------------------------------------------------- name masks of the level

int32_t TFanEdit::HighestChildNumber(QTreeWidgetItem *node) const
{
    if (!node)
        return -1;
    // Removed nodes are left out, so their numbers can be given again.
    QStringList titles;
    for (int i = 0; i < node->childCount(); ++i)
        if (const TStructureTreeNodeData *d = Data(node->child(i)); d && !isRemoved(d))
            titles << d->Title;
    return HighestTrailingNumber(titles);
}

// A level with "Fan1" to "Fan12" continues at 13. One without numbered titles, or without a node,
// gives -1 + 1 and starts at 0.
void TFanEdit::SetMaxNumber(QTreeWidgetItem *node) { FMask.Next = HighestChildNumber(node) + 1; }

bool TFanEdit::CheckNewNames(int count) const
{
    // Checks the names the mask would give without using them up, so the counter stays where it
    // is. An unnumbered mask is compared as a whole title, cut to the same length as in Names; a
    // numbered one is checked as a range of numbers.
    QStringList titles;
    if (FEditRootNode)
        for (int i = 0; i < FEditRootNode->childCount(); ++i)
            if (const TStructureTreeNodeData *d = Data(FEditRootNode->child(i)))
                titles << d->Title;
    if (FMask.Unnumbered(count))
        return !titles.contains(FMask.Prefix.left(kMaxName));
    return NamesAreFree(titles, FMask.Prefix, FMask.Next, count);
}

// ---------------------------------------------------------------- inserting and deleting

void TFanEdit::InsertZonen(const QStringList &names)
{
    // The new zones go below the focused node, not automatically below the level's root; a focused
    // fan or a missing focus inserts nothing.
    QTreeWidgetItem *focused = FEditModeTree->currentItem();
    TStructureTreeNodeData *parentData = Data(focused);
    TStructureTreeController *tree = data()->Tree();
    if (!focused || !parentData || parentData->NodeType != stGroupNode || !tree)
        return;
    QStandardItem *treeParent = parentData->Node ? parentData->Node : FSelStructTreeNode;
    const bool wasEmpty = isLeerGroup;
    for (const QString &name : names) {
        // The controller creates the node data. The edit item and the installation tree item are
        // then linked to it, and the pending entry makes SaveAllChanges store the zone. Until then
        // its id is a temporary one.
        TStructureTreeNodeData *z = tree->InsertGroup(name, QString(), treeParent);
        if (!z)
            continue;
        AddPendingFanEditOperation(QLatin1Char('I'), z);
        addEditItem(focused, z);
        addTreeItem(treeParent, z);
        FEditTreeFanDataList << z;
    }
    if (wasEmpty) {
        isLeerGroup = false;
        isFanOnlyGroup = false;
        SetGroupsOrFansVisible(FEditRootNode);
    }
    // The flags are derived once more from the real items, whatever was assumed for the empty
    // level above.
    refreshFlags();
    SetGroupsOrFansVisible(FEditRootNode);
    RefreshCounts();
}

void TFanEdit::InsertFan(const QString &mask, int32_t x, int32_t y, int32_t spacing, int count, int direction, TColor32 notInitColor)
{
    // The mask is split first because NewNames takes its names from it.
    SplitName(mask);
    TStructureTreeNodeData *root = Data(FEditRootNode);
    if (!root)
        return;
    const bool wasEmpty = isLeerGroup;
    const QStringList names = NewNames(count);
    // The places asked for: a row or a column from x/y.
    std::vector<QPoint> at;
    // With a width of 40, a spacing of 10 and x at 100, direction 0 gives 100, 150 and 200.
    // Direction 1 steps y by the height in the same way. With other values the fans get the same
    // place, and placeApart then separates them.
    for (int i = 0; i < int(names.size()); ++i) {
        at.emplace_back(x, y);
        if (direction == 0)
            x += FFanWidth + spacing;
        else if (direction == 1)
            y += FFanHeight + spacing;
    }
    // Runs before the nodes exist, since the new fans would otherwise find themselves among the
    // places already taken. It changes the positions in place and returns texts for the fans it
    // moved.
    const QStringList moved = placeApart(root, names, at);
    for (int i = 0; i < int(names.size()); ++i) {
        x = at[size_t(i)].x();
        y = at[size_t(i)].y();
        auto n = std::make_unique<TStructureTreeNodeData>(notInitColor);
        n->Title = names[i];
        // A temporary number from the shared counter, which writeFanInsert replaces with the
        // stored id.
        n->ID = n->NodeID = ++data()->MaxGroupID;
        n->NodeType = stFanNode;
        n->FType = stFanNode;
        n->ParentID = root->NodeID;
        n->ParentNodeData = root;
        n->PWMColor = 0xFF0000FF;
        n->SetFailureStatus(12);
        n->ImageIndex = 12;
        // The Old values start out equal to the position, so discarding changes finds defined
        // values in a new fan too.
        n->TopLeftX = n->OldTopLeftX = x;
        n->TopLeftY = n->OldTopLeftY = y;
        n->BottomRightX = n->OldBottomRightX = x + FFanWidth;
        n->BottomRightY = n->OldBottomRightY = y + FFanHeight;
        if (FSingleInterface)
            n->FanInterfaceID = FInterfaceID;
        // The plain pointer is taken before the move, as the unique pointer is empty afterwards.
        // FNewFans owns the node until the fan is stored and the controller adopts it, or until
        // the changes are discarded.
        TStructureTreeNodeData *raw = n.get();
        FNewFans.push_back(std::move(n));
        addEditItem(FEditRootNode, raw);
        addTreeItem(FSelStructTreeNode, raw);
        FEditTreeFanDataList << raw;
        AddPendingFanEditOperation(QLatin1Char('I'), raw);
        // Lets the window react during long inserts, once every 50 fans.
        if ((i + 1) % 50 == 0)
            QCoreApplication::processEvents();
    }
    if (wasEmpty) {
        isLeerGroup = false;
        isFanOnlyGroup = true;
        SetGroupsOrFansVisible(FEditRootNode);
    }
    RefreshCounts();
    fansChanged();
    DrawGroup(FEditRootNode, false);
    RepaintPlan();
    // The message comes last, when the moved fans are already drawn and the user can see them
    // behind it.
    if (!moved.isEmpty())
        MessageBoxes::Information(
            tr("A fan lies at the position given, or the position is not on the floor plan. These new fans were placed where no fan "
               "is:\r\n%1")
                .arg(moved.join(QStringLiteral("\r\n"))));
}

namespace {
// The level as the placement of new fans reads it: one plan, the level's
// fans with their names.
class TLevelLayout : public IFanLayoutGroupData
{
public:
    QList<TGroupData> Rows;
    bool HasOnlyOneFloorplan() const override { return true; }
    // An index outside the rows gives an empty group instead of an error.
    TGroupData GetGroup(int index) const override { return Rows.value(index); }
    int GetCount() const override { return int(Rows.size()); }
};
} // namespace

QStringList TFanEdit::placeApart(const TStructureTreeNodeData *root, const QStringList &names, std::vector<QPoint> &at) const
{
    // The plan the level's fans are shown on: the zone's own or its nearest
    // ancestor's.
    QString plan = root->FloorPlanFileName.trimmed();
    // The node is passed through a local variable, so FSelStructTreeNode stays as it is whatever
    // the call does with its argument.
    if (plan.isEmpty() && data() && data()->Treeview && FSelStructTreeNode) {
        QStandardItem *planNode = FSelStructTreeNode;
        plan = data()->Treeview->GetFloorplanForNode(planNode).trimmed();
    }
    // Without a plan the size stays empty, and onPlan then tests only that both coordinates are
    // above 0.
    const QSize planSize = plan.isEmpty() ? QSize() : TFanPlacementManager::PlanSize(plan);
    const TGraphicsData *g = data() ? data()->DisplayProperties() : nullptr;
    // Takes the larger of the two box widths so that a fan is not assumed narrower than it can be
    // shown. Without display properties the editor's own fan size serves, and in both cases at
    // least 6 pixels.
    const int w = g ? std::max({6, g->FanBoxWidthOrig, g->FanBoxWidth}) : std::max(6, FFanWidth);
    const int h = g ? std::max(6, g->FanBoxHeight) : std::max(6, FFanHeight);
    const int margin = g ? g->FanBoxMargin : 10;
    // A fan at 0 on either axis or beyond the plan is not shown on it.
    auto onPlan = [&planSize](QPoint p) {
        return p.x() > 0 && p.y() > 0 && (planSize.isEmpty() || (p.x() < planSize.width() && p.y() < planSize.height()));
    };
    auto box = [w, h](QPoint p) { return QRect(p, QSize(w, h)); };
    QList<const TStructureTreeNodeData *> level;
    // DeleteFan and DeleteGroup set EditModeNode to null, so the test for it leaves out fans that
    // were inserted and removed again as well as deleted ones.
    for (const TStructureTreeNodeData *d : FEditTreeFanDataList)
        if (d->NodeType == stFanNode && d->EditModeNode && d->EditModeChangeType != QLatin1Char('D'))
            level << d;
    QList<QRect> taken;
    for (const TStructureTreeNodeData *d : level)
        if (onPlan(QPoint(d->TopLeftX, d->TopLeftY)))
            taken << box(QPoint(d->TopLeftX, d->TopLeftY));
    std::vector<bool> move(at.size(), false);
    bool any = false;
    // The new fans are checked in order, and one that keeps its place joins the taken ones. Of two
    // new fans at the same spot the first stays and the second moves. With a width of 40, a fan at
    // x 100 covers 100 to 139, so a neighbour at 140 fits and one at 120 does not.
    for (size_t i = 0; i < at.size(); ++i) {
        const QRect mine = box(at[i]);
        move[i] = !onPlan(at[i]) || std::any_of(taken.begin(), taken.end(), [&mine](const QRect &r) { return r.intersects(mine); });
        if (move[i])
            any = true;
        else
            taken << mine;
    }
    // The usual case ends here, with the positions untouched and no layout built.
    if (!any)
        return {};
    // The rest as the detect wizard lays out the fans it found: rows from
    // the plan's top left corner, past every fan and its name.
    TUpDetectWizardFanList fans(TUpDetectWizardFanList::Empty{}, nullptr);
    TLevelLayout layout;
    TGroupData zone;
    zone.ID = root->ID;
    zone.Art = TGroup;
    zone.MapFileName = plan;
    // The zone comes first in the rows, with the plan its fans belong to; the fan rows refer to it
    // by parentID.
    layout.Rows << zone;
    // Fans that keep their place go in as existing ones with their position, the others as found
    // ones at 0/0.
    auto add = [&](int32_t id, const QString &name, QPoint p, bool found) {
        TUpDetectWizardFanDataEntry *e = fans.AddFan(QString(), root->ID, 0, QString(), QString(), 0, 0, found ? feFound : feExisting);
        e->FID = id;
        e->FXPos = p.x();
        e->FYPos = p.y();
        TGroupData row;
        row.ID = id;
        row.parentID = root->ID;
        row.Art = TFan;
        row.Name = name;
        layout.Rows << row;
        return e;
    };
    for (const TStructureTreeNodeData *d : level)
        add(d->ID, d->Title, QPoint(d->TopLeftX, d->TopLeftY), false);
    std::vector<TUpDetectWizardFanDataEntry *> mine;
    // The numbers run -2, -3, -4 and so on, and the returned entries are kept so that the places
    // can be read back in the same order.
    for (size_t i = 0; i < at.size(); ++i)
        // The new fans have no ids yet: numbers below every stored id.
        mine.push_back(add(-2 - int32_t(i), names.value(int(i)), move[i] ? QPoint() : at[i], move[i]));
    TFanPlacementManager placement;
    const TGrafik *view = TGrafik::Global();
    if (view)
        placement.ViewBox = QSize(view->BoxWidth(), view->BoxHeight());
    // Names are measured with the font in which the plan writes them, so the distances fit the
    // labels that are really drawn.
    const QFontMetrics metrics(TGrafik::FanLabelFont(view ? view->PaintBox() : nullptr));
    placement.NameWidth = [metrics](const QString &name) { return TGrafik::FanLabelSize(metrics, name).width(); };
    placement.NameHeight = metrics.height();
    bool full = false;
    try {
        placement.LayoutFans(fans, layout, w, h, margin, 10, 10);
    } catch (const EFanPlacement &) {
        // A full plan does not stop the insert. It adds a last line to the message, and the fans
        // keep whatever position their entries then hold.
        full = true;
    }
    QStringList moved;
    for (size_t i = 0; i < at.size(); ++i)
        if (move[i]) {
            // Just the fans that had to move take over the result; the others keep the place asked
            // for.
            at[i] = QPoint(mine[i]->FXPos, mine[i]->FYPos);
            moved << tr("%1 at %2/%3").arg(names.value(int(i))).arg(at[i].x()).arg(at[i].y());
        }
    if (full)
        moved << tr("(The plan has no free place left for all of them.)");
    return moved;
}

void TFanEdit::DeleteFan()
{
    QList<TStructureTreeNodeData *> entries = SelectionEntries();
    // A fan selected alone is focused, not listed.
    if (TStructureTreeNodeData *focused = Data(FEditModeTree->currentItem());
        entries.isEmpty() && focused && focused->NodeType == stFanNode && FEditModeTree->currentItem() != FEditRootNode)
        entries << focused;
    if (entries.isEmpty()) {
        MessageBoxes::Information(tr("Please select the fans to be deleted first."));
        return;
    }
    const QString question = entries.size() == 1 ? tr("Delete fan %1 now?").arg(entries.first()->Title)
                                                 : tr("Delete fans %1 to %2 now?").arg(entries.first()->Title, entries.last()->Title);
    if (!AskYes(question))
        return;
    for (TStructureTreeNodeData *d : entries) {
        // The pending entry needs the node after its items are gone, so the node data is kept and
        // only the items are removed. Deleting a QTreeWidgetItem takes it out of its tree, and the
        // pointer to it is cleared at once because Init and placeApart rely on it.
        AddPendingFanEditOperation(QLatin1Char('D'), d);
        // The installation tree shows what the editor shows: the export and
        // the address check read it.
        removeTreeItem(d);
        delete static_cast<QTreeWidgetItem *>(d->EditModeNode);
        d->EditModeNode = nullptr;
    }
    FFanNameList->clear();
    // The flags depend on the remaining items, and the commands and counts follow from them, so
    // this order has to stay behind the loop.
    refreshFlags();
    SetGroupsOrFansVisible(FEditRootNode);
    RefreshCounts();
    fansChanged();
    DrawGroup(FEditRootNode, false);
    QCoreApplication::processEvents();
}

QList<TStructureTreeNodeData *> TFanEdit::CollectAffectedFans() const
{
    QList<TStructureTreeNodeData *> entries = SelectionEntries();
    // Without a list the focused node stands in, be it a fan or a zone.
    if (entries.isEmpty())
        if (TStructureTreeNodeData *d = Data(FEditModeTree->currentItem()))
            entries << d;
    QList<TStructureTreeNodeData *> fans;
    for (TStructureTreeNodeData *e : entries) {
        if (e->NodeType == stFanNode) {
            fans << e;
            continue;
        }
        // A zone stands for its fans. They are found by their parent's id among the fans of the
        // level, and those already collected are not added again.
        for (TStructureTreeNodeData *f : FEditTreeFanDataList)
            if (f->NodeType == stFanNode && f->ParentID == e->ID && !fans.contains(f))
                fans << f;
    }
    return fans;
}

QString TFanEdit::firstLastText() const
{
    // The selection list must not be empty, as its first and last entries are read directly; the
    // callers test that before.
    const QList<TStructureTreeNodeData *> e = SelectionEntries();
    if (e.size() == 1)
        return QStringLiteral("\"%1\"").arg(e.first()->Title);
    return tr("\"%1\" to \"%2\"").arg(e.first()->Title, e.last()->Title);
}

void TFanEdit::DeleteGroup(QTreeWidgetItem *node)
{
    if (!node)
        return;
    if (node == FEditRootNode) {
        MessageBoxes::Error(tr("Top most node may not be deleted!"));
        return;
    }
    // With a list the question names its first and last entry, otherwise the focused node.
    const QList<TStructureTreeNodeData *> entries = SelectionEntries();
    TStructureTreeNodeData *d = Data(node);
    if (!entries.isEmpty()) {
        const QString text = (isFanOnlyGroup ? tr("The fans starting with \"%1\" up to \"%2\" will be deleted.")
                                             : tr("Zones from \"%1\" up to \"%2\" will be deleted."))
                                 .arg(entries.first()->Title, entries.last()->Title) +
                             QStringLiteral("\r\n") + tr("Carry out this action now?");
        if (!AskYes(text, MessageBoxes::Kind::Warning))
            return;
    } else {
        QString text;
        if (d->NodeType == stFanNode)
            text = tr("Fan \"%1\"\r\nwill be deleted.\r\nCarry out this action now?").arg(d->Title);
        else if (node->childCount() > 1 && isFanOnlyGroup)
            text = tr("All fans of zone \"%1\"\r\nwill be deleted.\r\nCarry out action now?").arg(d->Title);
        else
            text = tr("Zone \"%1\"\r\nwill be deleted.\r\nCarry out action now?").arg(d->Title);
        if (!AskYes(text))
            return;
    }
    // Same steps as in DeleteFan: note the deletion, take the node out of the installation tree,
    // delete its edit item and clear the pointer to it.
    auto drop = [this](TStructureTreeNodeData *x) {
        AddPendingFanEditOperation(QLatin1Char('D'), x);
        removeTreeItem(x);
        delete static_cast<QTreeWidgetItem *>(x->EditModeNode);
        x->EditModeNode = nullptr;
    };
    // The fans go before their zones, so that in the pending list new delete entries for fans
    // stand before those of the zones that hold them.
    for (TStructureTreeNodeData *f : CollectAffectedFans())
        drop(f);
    // The zones are collected completely before the first one is dropped, since dropping deletes
    // the very items the selection refers to.
    QList<TStructureTreeNodeData *> zones;
    for (QTreeWidgetItem *i : FEditModeTree->selectedItems())
        if (TStructureTreeNodeData *z = Data(i); z && z->NodeType != stFanNode && i != FEditRootNode)
            zones << z;
    // Without a selected zone the focused one is deleted, but not when the focused node was a fan,
    // which the loop above has handled.
    if (zones.isEmpty() && d->NodeType != stFanNode)
        zones << d;
    for (TStructureTreeNodeData *z : zones)
        drop(z);
    FFanNameList->clear();
    refreshFlags();
    SetGroupsOrFansVisible(FEditRootNode);
    RefreshCounts();
    fansChanged();
}

// ---------------------------------------------------------------- applying fields

bool TFanEdit::IsModified() const
{
    if (!FSelectedData)
        return false;
    if (FSelectedData->NodeType == stGroupNode)
        return FGroupName->text() != FOldBezeichnung || FFloorPlanFileName->text() != FOldFloorPlanFileName;
    // A filled position field counts as a change when XboxItem or YboxItem is not 0, even if its
    // text is the same as before. Applying "+10" twice is meant to move the fans twice.
    const int32_t itf = SelectedInterfaceID();
    return FFanName->text() != FOldFanName || FPhysAdr->text() != FOldphysAdr || FXpos->text() != FOldXpos ||
           FYpos->text() != FOldYpos || FDevice->currentIndex() != FOldFanDeviceType ||
           (!FXpos->text().trimmed().isEmpty() && XboxItem != 0) || (!FYpos->text().trimmed().isEmpty() && YboxItem != 0) ||
           (itf < 0 && FOldInterface >= 0) || (itf >= 0 && itf != FOldInterface);
}

void TFanEdit::SaveData()
{
    if (!FSelectedData || !IsModified())
        return;
    // The two zone routines renew their own reference texts, so this branch returns without
    // rememberFanFields.
    if (FSelectedData->NodeType == stGroupNode) {
        if (FGroupName->text() != FOldBezeichnung)
            RenameZones();
        if (FFloorPlanFileName->text() != FOldFloorPlanFileName)
            ApplyFloorPlan();
        RestoreSelection();
        return;
    }
    if (FFanName->text() != FOldFanName)
        RenameFans();
    // The X field is applied here when XboxItem is not 0 and further below when it is 0 and the
    // text has changed. The two conditions exclude each other, so one save moves the fans once per
    // axis.
    if (!FXpos->text().trimmed().isEmpty() && XboxItem != 0)
        MoveFans(true);
    if (!FYpos->text().trimmed().isEmpty() && YboxItem != 0)
        MoveFans(false);
    if (FXpos->text() != FOldXpos && XboxItem == 0)
        MoveFans(true);
    if (FYpos->text() != FOldYpos && YboxItem == 0)
        MoveFans(false);
    // The address is applied before the interface. ApplyPhysicalAddress therefore looks ahead to
    // the interface that will be selected when it searches for a fan with the same address.
    if (FPhysAdr->text() != FOldphysAdr)
        ApplyPhysicalAddress();
    if (FDevice->currentIndex() != FOldFanDeviceType)
        ApplyDeviceType();
    const int32_t itf = SelectedInterfaceID();
    // With a single interface it is assigned at every save, without a look at the selection.
    if ((itf >= 0 && itf != FOldInterface) || FSingleInterface)
        ApplyInterface();
    // What was applied is the new reference for the next change.
    rememberFanFields();
    refreshCellTexts();
    RepaintPlan();
}

void TFanEdit::refreshCellTexts()
{
    for (QTreeWidgetItemIterator it(FEditModeTree); *it; ++it)
        (*it)->setText(0, GetCellText(*it));
}

void TFanEdit::RestoreSelection()
{
    // Writes the texts of the edit tree anew from the node data and updates the nodes' items in
    // the installation tree. The selection itself is not touched.
    for (QTreeWidgetItemIterator it(FEditModeTree); *it; ++it) {
        (*it)->setText(0, GetCellText(*it));
        if (TStructureTreeNodeData *d = Data(*it))
            TVirtualTree::UpdateItem(d);
    }
    QCoreApplication::processEvents();
}

void TFanEdit::renameFocused(const QString &name)
{
    FSelectedData->Title = name;
    AddPendingFanEditOperation(QLatin1Char('U'), FSelectedData);
    TVirtualTree::UpdateItem(FSelectedData);
}

void TFanEdit::renameListed(const QString &mask, TStructureTreeNodeType kind)
{
    // The mask is split once, and then each listed node of the wanted kind takes the next name.
    // Nodes of the other kind use up no number. List row, pending entry and installation tree are
    // updated together so that they show the same title.
    SplitName(mask);
    for (int i = 0; i < FFanNameList->count(); ++i) {
        auto *d = static_cast<TStructureTreeNodeData *>(FFanNameList->item(i)->data(Qt::UserRole).value<void *>());
        if (!d || d->NodeType != kind)
            continue;
        d->Title = GetFanName();
        FFanNameList->item(i)->setText(d->Title);
        AddPendingFanEditOperation(QLatin1Char('U'), d);
        TVirtualTree::UpdateItem(d);
    }
}

void TFanEdit::RenameFans()
{
    const QString typed = FFanName->text();
    if (SelectionEntries().isEmpty()) {
        // The focused fan alone takes the name as typed.
        renameFocused(typed);
        return;
    }
    if (!AskYes(tr("The names of the following fans will be changed:\r\n%1.\r\nCarry out this action now?").arg(firstLastText())))
        return;
    FSelectedData->Title = typed;
    AddPendingFanEditOperation(QLatin1Char('U'), FSelectedData);
    renameListed(typed, stFanNode);
    RestoreSelection();
}

void TFanEdit::RenameZones()
{
    const QString typed = FGroupName->text();
    if (SelectionEntries().isEmpty()) {
        renameFocused(typed);
        FOldBezeichnung = typed;
        return;
    }
    if (!AskYes(tr("The names of the zones\r\n%1\r\nwill be changed.\r\nCarry out this action now?").arg(firstLastText())))
        return;
    renameListed(typed, stGroupNode);
    // What was applied is the new reference for the next change (typing the
    // old name again is a change too).
    FOldBezeichnung = typed;
}

void TFanEdit::ApplyFloorPlan()
{
    const QList<TStructureTreeNodeData *> entries = SelectionEntries();
    const QString file = FFloorPlanFileName->text();
    // The question is asked only for a multiple selection; for one zone the save itself is the
    // confirmation.
    if (!entries.isEmpty() &&
        !AskYes(
            tr("Groups \r\n%1\r\nwill get assigned the same floor plan:\r\n\"%2\".\r\nCarry out this action now?").arg(firstLastText(), file)))
        return;
    FSelectedData->FloorPlanFileName = file;
    AddPendingFanEditOperation(QLatin1Char('U'), FSelectedData);
    // The focused zone may be in the list as well. Setting it twice does no harm, because the
    // pending list keeps a single entry per node.
    for (TStructureTreeNodeData *d : entries)
        if (d->NodeType == stGroupNode) {
            d->FloorPlanFileName = file;
            AddPendingFanEditOperation(QLatin1Char('U'), d);
        }
    FOldFloorPlanFileName = file;
    // The receiver is told after the nodes carry the new file name, so it can read the name from
    // them.
    if (PlanChangedSlot())
        PlanChangedSlot()(FSelectedData);
}

void TFanEdit::ApplyPhysicalAddress()
{
    const QList<TStructureTreeNodeData *> entries = SelectionEntries();
    if (entries.size() >= 2) {
        MessageBoxes::Error(tr("The physical address of each fan needs to be unique!\r\nIt is not allowed to use a physical address for more\r\nthan one fan."));
        return;
    }
    TStructureTreeNodeData *d = entries.isEmpty() ? FSelectedData : entries.first();
    if (!d || d->NodeType != stFanNode)
        return;
    // The interface as it will be after this change (the tree's selection
    // applies after the address).
    const int32_t selected = FSingleInterface ? FInterfaceID : SelectedInterfaceID();
    const int32_t itf = selected >= 0 ? selected : d->FanInterfaceID;
    // A refused address leaves the fan unchanged, and the field goes back to the address the fan
    // has.
    if (const TStructureTreeNodeData *other = fanOnAddress(d, FPhysAdr->text(), itf)) {
        refuseDuplicateAddress(FPhysAdr->text(), other);
        FPhysAdr->setText(d->FanAdress);
        return;
    }
    d->FanAdress = FPhysAdr->text();
    AddPendingFanEditOperation(QLatin1Char('U'), d);
}

const TStructureTreeNodeData *TFanEdit::fanOnAddress(const TStructureTreeNodeData *fan, const QString &address, int32_t interfaceID) const
{
    // Compares keys made from the addresses, not the typed texts. Without a key or with an
    // interface id of 0 or less there is nothing that could clash, and null means "free".
    const QString key = BusAddressKey(address);
    if (key.isEmpty() || interfaceID <= 0 || !data() || !data()->Treeview)
        return nullptr;
    TVirtualTree *tree = data()->Treeview.get();
    // Walks the whole installation tree, because the other fan may lie in a zone outside this
    // level. Fans deleted in the editor were taken out of that tree, so their addresses count as
    // free before saving. The fan being changed is skipped by its pointer.
    for (QStandardItem *n = tree->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n)) {
        const TStructureTreeNodeData *x = tree->GetNodeData(n);
        if (x && x != fan && x->NodeType == stFanNode && x->FanInterfaceID == interfaceID && BusAddressKey(x->FanAdress) == key)
            return x;
    }
    return nullptr;
}

void TFanEdit::refuseDuplicateAddress(const QString &address, const TStructureTreeNodeData *other)
{
    MessageBoxes::Error(tr("The physical address \"%1\" is already used by fan \"%2\" on the same interface.\r\n"
                           "Each fan of an interface needs an address of its own.")
                            .arg(address.trimmed(), other->Title));
}

QList<TStructureTreeNodeData *> TFanEdit::selectionWithFocused() const
{
    // The focused node is added in front if the list lacks it. FSelectedData must be set, which
    // SaveData tests at its start.
    QList<TStructureTreeNodeData *> targets = SelectionEntries();
    if (!targets.contains(FSelectedData))
        targets.prepend(FSelectedData);
    return targets;
}

void TFanEdit::ApplyDeviceType()
{
    // Index -1 is the empty box of a mixed selection and leaves the types as they are.
    if (FDevice->currentIndex() < 0)
        return;
    const int32_t id = FDevice->currentData().toInt();
    for (TStructureTreeNodeData *d : selectionWithFocused()) {
        d->FanDeviceTypeID = id;
        // The stored name, not the one shown in the language of the interface.
        d->FanDeviceType = id == 0 ? QString() : FDevice->currentText();
        // If the id is found in the type list, its stored name replaces the text taken from the
        // box above. The id 0 stands for no type and keeps an empty name.
        if (data())
            for (const auto &t : data()->FanTypeList)
                if (t.second == id)
                    d->FanDeviceType = id == 0 ? QString() : t.first;
        AddPendingFanEditOperation(QLatin1Char('U'), d);
    }
}

void TFanEdit::ApplyInterface()
{
    const int32_t id = FSingleInterface ? FInterfaceID : SelectedInterfaceID();
    if (id < 0)
        return;
    // Moved to another interface, a fan must not meet its address there;
    // nor may two of the moved fans share one.
    QHash<QString, const TStructureTreeNodeData *> moved;
    // The first pass only checks and the second assigns, so a clash at the last fan leaves the
    // earlier ones unchanged too. Fans already on this interface and fans without an address need
    // no check.
    for (TStructureTreeNodeData *d : selectionWithFocused()) {
        if (d->NodeType != stFanNode || d->FanInterfaceID == id || BusAddressKey(d->FanAdress).isEmpty())
            continue;
        // Fans in this pass still have their old interface, so fanOnAddress cannot see them on the
        // new one. With two fans of the same address moving from interfaces 3 and 4 to 5, the
        // second is caught through this table.
        const TStructureTreeNodeData *other = moved.value(BusAddressKey(d->FanAdress));
        if (!other)
            other = fanOnAddress(d, d->FanAdress, id);
        if (other) {
            refuseDuplicateAddress(d->FanAdress, other);
            // Puts the selection back to the focused fan's interface, as the new one was refused.
            SelectInterfaceNode(FInterfaceTreeView, FSelectedData ? FSelectedData->FanInterfaceID : -1);
            return;
        }
        moved.insert(BusAddressKey(d->FanAdress), d);
    }
    for (TStructureTreeNodeData *d : selectionWithFocused())
        if (d->NodeType == stFanNode) {
            d->FanInterfaceID = id;
            AddPendingFanEditOperation(QLatin1Char('U'), d);
        }
}

void TFanEdit::MoveFans(bool x)
{
    QLineEdit *field = x ? FXpos : FYpos;
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        return;
    TPositionText p = ParsePositionText(text);
    const QList<TStructureTreeNodeData *> entries = SelectionEntries();
    // An absolute position would put the selected fans on one line, so it is confirmed first.
    // Relative moves keep their distances and are not questioned here.
    if (p.Mode == TPositionText::Absolute && entries.size() > 1) {
        const QString q = x ? tr("You want to assign %1 fans\r\nthe same X-position.\r\nCarry out this action now?")
                            : tr("You want to assign %1 fans\r\nthe same Y-Position.\r\nCarry out this action now?");
        if (!AskYes(q.arg(entries.size()), MessageBoxes::Kind::Warning))
            return;
    }
    QList<TStructureTreeNodeData *> fans;
    for (TStructureTreeNodeData *d : entries)
        if (d->NodeType == stFanNode)
            fans << d;
    if (entries.isEmpty() && FSelectedData)
        fans << FSelectedData;
    if (p.Mode == TPositionText::Minus) {
        // The same test for every fan, done in 64 bits, before the first one is moved. Declining
        // leaves them all where they were.
        const bool off = std::any_of(fans.begin(), fans.end(), [&](const TStructureTreeNodeData *d) {
            return int64_t(x ? d->TopLeftX : d->TopLeftY) - p.Value < 0;
        });
        const QString q = x ? tr("This move results in at least one fan position being\r\noff the floor plan.\r\nReally carry out this move?")
                            : tr("This move operation sets at least one fans position to a value < 0.\r\nThis fan will not be in the visible area any longer.\r\nCarry out this move operation now?");
        if (off && !AskYes(q, MessageBoxes::Kind::Warning))
            return;
    }
    for (TStructureTreeNodeData *d : fans) {
        if (x) {
            // The right and bottom edges are derived from the new corner. With "-30" a fan at X
            // 100 goes to 70, and its right edge to 70 plus the fan width.
            d->TopLeftX = MovedCoordinate(d->TopLeftX, p);
            d->BottomRightX = d->TopLeftX + FFanWidth;
        } else {
            d->TopLeftY = MovedCoordinate(d->TopLeftY, p);
            d->BottomRightY = d->TopLeftY + FFanHeight;
        }
        AddPendingFanEditOperation(QLatin1Char('U'), d);
    }
    // An absolute input is shown as the number understood, for example "0100" as "100". A relative
    // one stays as typed so that it can be applied again.
    if (FSelectedData && FSelectedData->NodeType == stFanNode && p.Mode == TPositionText::Absolute)
        field->setText(QString::number(x ? FSelectedData->TopLeftX : FSelectedData->TopLeftY));
}

// ---------------------------------------------------------------- group-wide values

bool TFanEdit::StoreFan(TStructureTreeNodeData *d, QString *why)
{
    int32_t r = 0;
    // A fan is stored in two calls, first its own values and then its zone and position. If the
    // second is refused, the first is not taken back here. The reason goes to why, which must not
    // be null.
    OleCheck(com()->UpdateFan(d->ID, d->FanAdress, d->FanDeviceTypeID, d->FanInterfaceID, d->Title, d->FanSoftware, r), "UpdateFan");
    if (r < 0) {
        *why = resultText(r);
        return false;
    }
    OleCheck(com()->UpdateFanInZone(d->ID, d->ParentID, d->TopLeftX, d->TopLeftY, r), "UpdateFanInZone");
    if (r < 0) {
        *why = resultText(r);
        return false;
    }
    return true;
}

void TFanEdit::storeAffectedFans(QProgressBar *progress, const std::function<void(TStructureTreeNodeData *)> &change)
{
    // The fans are collected once before the loop, since the events processed in it could change
    // the selection.
    const QList<TStructureTreeNodeData *> fans = CollectAffectedFans();
    if (progress) {
        progress->setRange(0, int(fans.size()));
        progress->setValue(0);
    }
    try {
        for (TStructureTreeNodeData *f : fans) {
            // A fan not stored yet takes the value with its insert.
            change(f);
            QString why;
            // These values go to the server at once and not through the pending list. StoreFan
            // sends the whole fan, so other changes made to it in memory are stored with it. The
            // first failure ends the loop, and the fans before it stay stored.
            if (f->EditModeChangeType != QLatin1Char('I') && !StoreFan(f, &why)) {
                MessageBoxes::Error(tr("Failure during update of the fan data.\r\nCause: ") + why);
                break;
            }
            if (progress)
                progress->setValue(progress->value() + 1);
            QCoreApplication::processEvents();
        }
    } catch (const std::exception &e) {
        MessageBoxes::Error(QString::fromUtf8(e.what()));
    }
}

void TFanEdit::SetModelType(int32_t id, QProgressBar *progress)
{
    // An id that is not in the type list leaves the name empty.
    QString name;
    if (data())
        for (const auto &t : data()->FanTypeList)
            if (t.second == id)
                name = t.first;
    storeAffectedFans(progress, [&](TStructureTreeNodeData *f) {
        f->FanDeviceTypeID = id;
        f->FanDeviceType = id == 0 ? QString() : name;
    });
}

void TFanEdit::SetInterfaceType(int32_t id, QProgressBar *progress)
{
    if (progress)
        progress->show();
    // The id is captured by value; the change is run for each fan before the call returns.
    storeAffectedFans(progress, [id](TStructureTreeNodeData *f) { f->FanInterfaceID = id; });
    if (progress)
        progress->hide();
}

// ---------------------------------------------------------------- saving and discarding

QString TFanEdit::writePending(TStructureTreeNodeData *d, QHash<int32_t, int32_t> &stored)
{
    const QChar type = d->EditModeChangeType;
    // A parent created in the same save is known to the fan by its temporary id. If zone 501 was
    // stored as 37, a fan with ParentID 501 is written with 37; ids not in the table are used as
    // they are.
    const int32_t parent = stored.value(d->ParentID, d->ParentID);
    if (type == QLatin1Char('D'))
        return writeDelete(d);
    if (type == QLatin1Char('I') && d->NodeType == stGroupNode)
        return writeZoneInsert(d, parent, stored);
    if (type == QLatin1Char('I'))
        return writeFanInsert(d, parent);
    if (type == QLatin1Char('U') && d->NodeType == stGroupNode)
        return writeZoneUpdate(d, parent);
    if (type == QLatin1Char('U'))
        return writeFanUpdate(d, parent);
    // A node without one of the three letters needs no write. In all the write functions an empty
    // text means success.
    return QString();
}

QString TFanEdit::writeDelete(TStructureTreeNodeData *d)
{
    int32_t r = 0;
    if (d->NodeType == stGroupNode)
        OleCheck(com()->DeleteZone(d->ID, r), "DeleteZone");
    else
        OleCheck(com()->DeleteFan(d->ID, r), "DeleteFan");
    // Deletions report failure by a negative code, so 0 counts as done.
    if (r < 0)
        return tr("Failure during deletion of \"%1\".\r\nCause: ").arg(d->Title) + resultText(r);
    hasDeletedNodes = true;
    return QString();
}

QString TFanEdit::writeZoneInsert(TStructureTreeNodeData *d, int32_t parent, QHash<int32_t, int32_t> &stored)
{
    int32_t r = 0;
    OleCheck(com()->InsertZone(parent, d->Title, d->FloorPlanFileName, 0, 0, 0, 0, r), "InsertZone");
    // The result is the new zone's id, so 0 is a failure here as well.
    if (r <= 0)
        return tr("Failure during insertion of zone \"%1\".\r\nCause: ").arg(d->Title) + resultText(r);
    // The temporary id is entered in the table before it is overwritten two lines below; later
    // entries need it to find their parent.
    stored.insert(d->ID, r);
    d->ParentID = parent;
    d->ID = d->NodeID = r;
    return QString();
}

QString TFanEdit::writeFanInsert(TStructureTreeNodeData *d, int32_t parent)
{
    int32_t r = 0;
    OleCheck(com()->InsertFan(d->FanAdress, d->FanDeviceTypeID, d->FanInterfaceID, d->Title, d->FanSoftware, r), "InsertFan");
    if (r <= 0)
        return tr("Failure during insertion of fan \"%1\".\r\nCause: ").arg(d->Title) + resultText(r);
    // The new id is kept aside because the next call uses r for its own result.
    const int32_t fanID = r;
    OleCheck(com()->InsertFanIntoZone(fanID, parent, d->TopLeftX, d->TopLeftY, r), "InsertFanIntoZone");
    if (r < 0) {
        // The fan row without its zone would be lost to the tree.
        int32_t ignored = 0;
        // The result of this cleanup is not evaluated; the message gives the cause of the first
        // failure.
        OleCheck(com()->DeleteFan(fanID, ignored), "DeleteFan");
        return tr("Failure during insertion of fan \"%1\".\r\nCause: ").arg(d->Title) + resultText(r);
    }
    d->ParentID = parent;
    d->ID = d->NodeID = fanID;
    const auto it = std::find_if(FNewFans.begin(), FNewFans.end(), [d](const auto &p) { return p.get() == d; });
    if (it != FNewFans.end()) {
        // The node is moved out before its place in FNewFans is erased, as erasing would otherwise
        // free it while the trees still point to it. From here on the controller owns it.
        std::unique_ptr<TStructureTreeNodeData> owned = std::move(*it);
        FNewFans.erase(it);
        data()->Tree()->AdoptNodeData(std::move(owned));
    }
    return QString();
}

QString TFanEdit::writeZoneUpdate(TStructureTreeNodeData *d, int32_t parent)
{
    int32_t r = 0;
    OleCheck(com()->UpdateZone(d->ID, parent, d->Title, d->FloorPlanFileName, 0, 0, 0, 0, r), "UpdateZone");
    // Unlike the other calls, this one counts positive results as failures too; 0 is the one
    // success.
    if (r != 0)
        return tr("Failure during update of the zone data.\r\nCause: ") + resultText(r);
    d->ParentID = parent;
    return QString();
}

QString TFanEdit::writeFanUpdate(TStructureTreeNodeData *d, int32_t parent)
{
    // Set before storing, because StoreFan sends the node's own ParentID.
    d->ParentID = parent;
    QString why;
    if (!StoreFan(d, &why))
        return tr("Failure during update of the fan data.\r\nCause: ") + why;
    // The stored position becomes the one that a later discard returns to.
    d->OldTopLeftX = d->TopLeftX;
    d->OldTopLeftY = d->TopLeftY;
    d->OldBottomRightX = d->BottomRightX;
    d->OldBottomRightY = d->BottomRightY;
    return QString();
}

bool TFanEdit::SaveAllChanges()
{
    hasDeletedNodes = false;
    // Temporary zone ids to stored ids: a stored id may equal the temporary
    // id of a zone written later, so parents are looked up, never rewritten
    // by a scan over the list.
    QHash<int32_t, int32_t> stored;
    // A copy of the list, so the loop does not depend on what happens to the pending list
    // meanwhile.
    const QList<TStructureTreeNodeData *> entries = FPending.Entries();
    int written = 0;
    QString failure;
    try {
        for (TStructureTreeNodeData *d : entries) {
            // Read before the write, since the letter is cleared as soon as the entry is stored.
            const bool deleted = d->EditModeChangeType == QLatin1Char('D');
            failure = writePending(d, stored);
            // The entry that failed keeps its letter and is not counted, and so do those after it.
            if (!failure.isEmpty())
                break;
            d->EditModeChangeType = QChar(0);
            // A stored delete is gone: the overlay no longer draws it.
            if (deleted)
                FEditTreeFanDataList.removeAll(d);
            ++written;
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Entries still pending whose parent was stored take the stored id.
    for (int i = written; i < entries.size(); ++i)
        entries[i]->ParentID = stored.value(entries[i]->ParentID, entries[i]->ParentID);
    // The entries were written from the front without gaps, so the count says which ones to
    // remove. If the third of five fails, two go and three remain for the next save. The table of
    // stored ids ends with this function, which is why the remaining entries had to take their
    // parents' ids before.
    FPending.RemoveFirst(written);
    if (!failure.isEmpty()) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Speichern abgebrochen: ") + failure);
        MessageBoxes::Error(failure);
        Q_EMIT PendingChanged();
        return false;
    }
    RefreshCounts();
    BackUp();
    try {
        // The changes are stored at this point, so a failure to activate them is logged and does
        // not turn the save into a failed one.
        OleCheck(com()->ActivateIOSettings(), "ActivateIOSettings");
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(e.what()));
    }
    Q_EMIT PendingChanged();
    return true;
}

bool TFanEdit::DeleteUpdate(bool ask)
{
    // Declining returns false with nothing changed; without the question the changes are discarded
    // directly.
    if (ask && !AskYes(tr("%n changes are pending.\r\nThese will be discarded.\r\nCarry out this action now?", nullptr, int(FPending.Count()))))
        return false;
    for (TStructureTreeNodeData *d : FPending.Entries()) {
        // Goes back to the position last loaded or stored, which the Old fields hold.
        d->TopLeftX = d->OldTopLeftX;
        d->TopLeftY = d->OldTopLeftY;
        d->BottomRightX = d->OldBottomRightX;
        d->BottomRightY = d->OldBottomRightY;
        d->EditModeChangeType = QChar(0);
    }
    // Nodes made here leave the installation tree before they are freed.
    for (const auto &n : FNewFans)
        removeTreeItem(n.get());
    fansChanged();
    FEditTreeFanDataList.clear();
    FPending.Clear();
    QStandardItem *root = FSelStructTreeNode;
    // With the same node still set, Init would return at once; null forces it to rebuild the
    // level.
    FSelStructTreeNode = nullptr;
    Init(root);
    // Freed last, because Init still goes through these fans to reset their EditModeNode pointers.
    FNewFans.clear();
    Q_EMIT PendingChanged();
    return true;
}

// ---------------------------------------------------------------- overlay

void TFanEdit::DrawGroup(QTreeWidgetItem *node, bool edited)
{
    LastDrawn.clear();
    if (!node)
        return;
    TStructureTreeNodeData *d = Data(node);
    if (!d)
        return;
    // For a focused fan the whole level is drawn, so the fan is seen among its neighbours.
    if (d->NodeType == stFanNode)
        node = FEditRootNode;
    TPlanLayer *overlay = OverlaySlot() ? OverlaySlot()() : nullptr;
    // White with an alpha of 127 out of 255: the plan stays visible, dimmed, below the fans. The
    // fill also wipes what was drawn before.
    if (overlay)
        overlay->fill(QColor::fromRgba(0x7FFFFFFF));
    const QList<TStructureTreeNodeData *> selection = SelectionEntries();
    QList<TStructureTreeNodeData *> toDraw;
    // For the level's root its own fans are drawn. Nodes marked as removed are still in the list
    // and are filtered out by their letter.
    if (node == FEditRootNode) {
        for (TStructureTreeNodeData *f : FEditTreeFanDataList)
            if (f->NodeType == stFanNode && !isRemoved(f))
                toDraw << f;
    }
    if (node != FEditRootNode || edited) {
        if (node != FEditRootNode)
            toDraw.clear();
        QList<int32_t> zones;
        // For a child zone, the fans of the selected zones are drawn together, or those of this
        // zone when no list is filled.
        for (TStructureTreeNodeData *s : selection)
            zones << s->ID;
        if (zones.isEmpty())
            zones << Data(node)->ID;
        if (node != FEditRootNode)
            for (TStructureTreeNodeData *f : FEditTreeFanDataList)
                if (f->NodeType == stFanNode && zones.contains(f->ParentID) && !isRemoved(f))
                    toDraw << f;
    }
    int minX = std::numeric_limits<int>::max(), minY = std::numeric_limits<int>::max();
    for (TStructureTreeNodeData *f : toDraw) {
        const bool highlighted = selection.isEmpty() ? Data(node) == f : selection.contains(f);
        // Opaque yellow for highlighted fans, opaque blue for the others.
        const TColor32 color = highlighted ? 0xFFFFFF00 : 0xFF0000FF;
        const QRect r(f->TopLeftX, f->TopLeftY, FFanWidth, FFanHeight);
        // A fan that does not fit is reported, then neither drawn nor counted for the view
        // position. On a plan 1200 wide, a fan 40 wide at X 1180 would end at 1220 and is left
        // out. Without an overlay there are no bounds to test.
        if (overlay && (FFanWidth < 1 || FFanHeight < 1 || f->TopLeftX + FFanWidth > overlay->width() || f->TopLeftY < 0 ||
                        f->TopLeftY + FFanHeight > overlay->height())) {
            MessageBoxes::Warning(tr("Position of fan \"%1\" is at least partially off the floor plan!\r\nFan position (pixel) x: %2 y: %3\r\n"
                                     "Floor plan dimensions (pixel) width: %4 height: %5")
                                      .arg(f->Title)
                                      .arg(f->TopLeftX)
                                      .arg(f->TopLeftY)
                                      .arg(overlay->width())
                                      .arg(overlay->height()));
            continue;
        }
        if (overlay)
            overlay->fillRect(r, QColor::fromRgba(color));
        // Recorded even without an overlay, so the result of the drawing can be read without a
        // plan.
        LastDrawn << qMakePair(r, color);
        minX = std::min(minX, f->TopLeftX);
        minY = std::min(minY, f->TopLeftY);
    }
    // With nothing drawn the view stays where it is.
    if (LastDrawn.isEmpty())
        return;
    // The view starts 16 pixels left of and above the drawn fans, or at 0 when they lie within 20
    // pixels of the edge. A smallest X of 100 gives 84, one of 18 gives 0.
    LastViewPosition = QPoint(minX <= 20 ? 0 : minX - 16, minY <= 20 ? 0 : minY - 16);
    if (ViewPositionSlot())
        ViewPositionSlot()(LastViewPosition.x(), LastViewPosition.y());
}
