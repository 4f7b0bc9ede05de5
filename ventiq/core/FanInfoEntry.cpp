/*
 * Edits which kinds of information the icons of fans and groups show, up to three for each node.
 * TFanInfoIcon works on three lists: the nodes, the kinds shown for the selected nodes, and the
 * kinds still available. An edit is written into the selected nodes at once and noted with the old
 * values in a list of pending changes; SaveAll() sends that list through the Com object, and
 * Undo() puts the old values back. The dialog around it wires buttons, menus and drags to the same
 * calls. Destroying the TFanInfoIcon undoes whatever is still pending, so closing must save first.
 */
#include "ventiq/core/FanInfoEntry.h"
#include "ventiq/core/WindowAids.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FanInfoTexts.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/Grafik.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QDropEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("UpFanInfo");
QPointer<Tf_FanInfoEntry> gDialog;
// Looks texts up in the translation context of the dialog, so those of TFanInfoIcon are found
// there too.
QString tr(const char *s) { return QCoreApplication::translate("Tf_FanInfoEntry", s); }
// The Com calls get this next to the ID: 0 for a fan, 1 for any other node.
int entryType(const TStructureTreeNodeData *n) { return n->NodeType == stFanNode ? 0 : 1; }
} // namespace

void TPendingSaveListEntry::RestoreOldInfo() { ChangedData->DisplayInfoIDs = OldDisplayInfo; }

TFanInfoIcon::TFanInfoIcon(TData *data, QListWidget *fans, QListWidget *displayed, QListWidget *available)
    : FData(data)
    , FFanListbox(fans)
    , FDisplayedInfoListbox(displayed)
    , FAvailableInfoListbox(available)
{
    IruvoMarlun *com = data->Com();
    const char *names[] = {"Fan address (physical)", "Fan address (logical)", "Fan type", "Actual speed rpm",
                           "Actual speed PWM", "Failurestatus", "Interface", "Set value rpm"};
    // Kinds are numbered from 1, so names[0] goes to entry 1 and names[7] to entry 8. The loop
    // bound has to match the array. The names are set before the entries are read back below.
    for (int i = 0; i < 8; ++i)
        OleCheck(com->SetFanInfoEntryText(i + 1, tr(names[i])), "SetFanInfoEntryText");
    int32_t count = 0;
    OleCheck(com->GetFanInfoEntryCount(count), "GetFanInfoEntryCount");
    for (int32_t i = 1; i <= count; ++i) {
        FanInfoEntry e;
        OleCheck(com->GetFanInfoEntry(i, e), "GetFanInfoEntry");
        FDisplayableInfoList << TSelectableInfoData{e.ID, e.infoname, false};
        FAvailableInfoListbox->addItem(e.infoname);
    }
}

// Unsaved edits already stand in the nodes, so they are taken back here. The nodes must still
// exist at this point, because the pending entries point to them.
TFanInfoIcon::~TFanInfoIcon() { Undo(); }

// The item holds a plain pointer to a node of the tree and does not own it. A row outside the
// list, or an item without a pointer, gives null.
TStructureTreeNodeData *TFanInfoIcon::NodeOf(QListWidget *list, int row)
{
    QListWidgetItem *i = list->item(row);
    return i ? static_cast<TStructureTreeNodeData *>(i->data(Qt::UserRole).value<void *>()) : nullptr;
}

QList<TStructureTreeNodeData *> TFanInfoIcon::SelectedNodes() const
{
    QList<TStructureTreeNodeData *> nodes;
    for (int row = 0; row < FFanListbox->count(); ++row)
        if (FFanListbox->item(row)->isSelected())
            if (TStructureTreeNodeData *n = NodeOf(FFanListbox, row))
                nodes << n;
    return nodes;
}

void TFanInfoIcon::AddNode(TStructureTreeNodeData *node)
{
    // The title is the key here: a null node or a title already listed adds nothing.
    if (!node || !FFanListbox->findItems(node->Title, Qt::MatchExactly).isEmpty())
        return;
    auto *item = new QListWidgetItem(node->Title, FFanListbox);
    item->setData(Qt::UserRole, QVariant::fromValue<void *>(node));
    // Selected at once, so the SelectAuswahl() that follows in AddFromTree() takes the new node
    // in.
    item->setSelected(true);
}

void TFanInfoIcon::DisplayTreeentriesWithInfoSettings()
{
    FFanListbox->clear();
    if (!FData->Tree())
        return;
    for (const auto &n : FData->Tree()->List())
        if (n->HasOwnIconInfoTexts) {
            auto *item = new QListWidgetItem(n->Title, FFanListbox);
            item->setData(Qt::UserRole, QVariant::fromValue<void *>(n.get()));
        }
}

// Rebuilds both kind lists from FSelectInfo, where 0 marks an unused place. With {3, 0, 5} the
// shown list gets kinds 3 and 5 in this order and the available list gets the rest. An ID that is
// not among the known kinds is left out of both.
void TFanInfoIcon::InitDisplayedAndDisplayableInfoListboxes()
{
    // Select means that the kind stands in the shown list; the last loop relies on these flags
    // being fresh.
    for (auto &k : FDisplayableInfoList)
        k.Select = false;
    FDisplayedInfoListbox->clear();
    FAvailableInfoListbox->clear();
    for (int32_t id : FSelectInfo) {
        if (id == 0)
            continue;
        for (auto &k : FDisplayableInfoList)
            if (k.ID == id) {
                k.Select = true;
                auto *item = new QListWidgetItem(k.DisplayText, FDisplayedInfoListbox);
                item->setData(Qt::UserRole, k.ID);
                break;
            }
    }
    for (const auto &k : FDisplayableInfoList)
        if (!k.Select) {
            auto *item = new QListWidgetItem(k.DisplayText, FAvailableInfoListbox);
            item->setData(Qt::UserRole, k.ID);
        }
}

void TFanInfoIcon::Clear()
{
    FSelectInfo = {0, 0, 0};
    InitDisplayedAndDisplayableInfoListboxes();
}

void TFanInfoIcon::ClearSelectableInfoSelection()
{
    for (auto &k : FDisplayableInfoList)
        k.Select = false;
    Clear();
}

// Shows the setting that the selected nodes have in common. The first node sets the pattern, and
// one that differs empties the shown list. Order counts: {1, 4, 0} and {4, 1, 0} differ. With
// nothing selected, the cleared state stays.
void TFanInfoIcon::SelectAuswahl()
{
    Clear();
    bool first = true;
    for (TStructureTreeNodeData *n : SelectedNodes()) {
        if (first) {
            FSelectInfo = n->DisplayInfoIDs;
            first = false;
        } else if (n->DisplayInfoIDs != FSelectInfo) {
            Clear();
            return;
        }
    }
    InitDisplayedAndDisplayableInfoListboxes();
}

// Moves the selected available kind to the shown list, in front of line targetLineNo; a negative
// number or one past the end appends it. The limit of three matches the three IDs a node can hold.
void TFanInfoIcon::MoveInfoEntryToSelectedList(int targetLineNo)
{
    if (FDisplayedInfoListbox->count() >= 3) {
        MessageBoxes::Warning(tr("For each fan a maximum of\r\n3 attributes can be shown."));
        return;
    }
    QListWidgetItem *item = FAvailableInfoListbox->currentItem();
    if (!item || !item->isSelected())
        return;
    const int32_t id = item->data(Qt::UserRole).toInt();
    const QString text = item->text();
    // takeItem() hands the item over to the caller, so it is deleted here. Its ID and text were
    // copied beforehand.
    delete FAvailableInfoListbox->takeItem(FAvailableInfoListbox->row(item));
    for (auto &k : FDisplayableInfoList)
        if (k.ID == id)
            k.Select = true;
    auto *moved = new QListWidgetItem(text);
    moved->setData(Qt::UserRole, id);
    if (targetLineNo < 0 || targetLineNo >= FDisplayedInfoListbox->count())
        FDisplayedInfoListbox->addItem(moved);
    else
        FDisplayedInfoListbox->insertItem(targetLineNo, moved);
    AddChangedInfoSettingsToPendingChangesList();
}

// Asks and warns in one: true means that nothing is selected and the user has been told, so
// callers just return.
bool TFanInfoIcon::IsNoEntrySelected()
{
    QListWidgetItem *item = FDisplayedInfoListbox->currentItem();
    if (item && item->isSelected())
        return false;
    MessageBoxes::Warning(tr("Please select an item from\r\nthe list first."));
    return true;
}

void TFanInfoIcon::DeleteSelectedInfoEntry()
{
    if (IsNoEntrySelected())
        return;
    QListWidgetItem *item = FDisplayedInfoListbox->currentItem();
    const int32_t id = item->data(Qt::UserRole).toInt();
    for (auto &k : FDisplayableInfoList)
        if (k.ID == id)
            k.Select = false;
    delete FDisplayedInfoListbox->takeItem(FDisplayedInfoListbox->row(item));
    // Rebuilt from FDisplayableInfoList instead of appending, so the kind returns to its usual
    // place in the order.
    FAvailableInfoListbox->clear();
    for (const auto &k : FDisplayableInfoList)
        if (!k.Select) {
            auto *a = new QListWidgetItem(k.DisplayText, FAvailableInfoListbox);
            a->setData(Qt::UserRole, k.ID);
        }
    AddChangedInfoSettingsToPendingChangesList();
}

void TFanInfoIcon::MoveSelectedLine(int delta)
{
    if (IsNoEntrySelected())
        return;
    const int row = FDisplayedInfoListbox->currentRow();
    const int to = std::clamp(row + delta, 0, FDisplayedInfoListbox->count() - 1);
    if (to == row)
        return;
    QListWidgetItem *item = FDisplayedInfoListbox->takeItem(row);
    FDisplayedInfoListbox->insertItem(to, item);
    // Taking the item out lost its current and selected state; both are set again so that the same
    // line can be moved repeatedly.
    FDisplayedInfoListbox->setCurrentItem(item);
    item->setSelected(true);
    AddChangedInfoSettingsToPendingChangesList();
}

void TFanInfoIcon::AddChangedInfoSettingsToPendingChangesList()
{
    try {
        // The shown lines fill the places from the front and the rest become 0: kinds 4 and 7 give
        // {4, 7, 0}.
        for (int i = 0; i < 3; ++i)
            FSelectInfo[i] = i < FDisplayedInfoListbox->count() ? FDisplayedInfoListbox->item(i)->data(Qt::UserRole).toInt() : 0;
        for (TStructureTreeNodeData *n : SelectedNodes()) {
            const TDisplayInfo old = n->DisplayInfoIDs;
            n->DisplayInfoIDs = FSelectInfo;
            if (n->EditModeChangeType == QChar(0))
                AddPendingChange(n->HasOwnIconInfoTexts ? QLatin1Char('U') : QLatin1Char('I'), n, old);
        }
    } catch (const std::exception &ex) {
        Log()->SendException(kSource, QStringLiteral("Fehler beim Speichern von Ventilatoricon Anzeigeoptionen (SaveAuswahl): ")
                                          + QString::fromUtf8(ex.what()), ex);
    }
}

void TFanInfoIcon::AddPendingChange(QChar change, TStructureTreeNodeData *node, const TDisplayInfo &old)
{
    auto it = std::find_if(FChangesForSave.begin(), FChangesForSave.end(), [node](const auto &e) {
        return e->ChangedData->ID == node->ID && e->ChangedData->NodeType == node->NodeType;
    });
    if (it == FChangesForSave.end()) {
        node->EditModeChangeType = change;
        FChangesForSave.push_back(std::make_unique<TPendingSaveListEntry>(node, old));
        return;
    }
    if (change != QLatin1Char('D'))
        return;
    if (node->EditModeChangeType == QLatin1Char('I')) {
        // Insert and delete before saving cancel out.
        node->EditModeChangeType = QChar(0);
        (*it)->RestoreOldInfo();
        FChangesForSave.erase(it);
    } else if (node->EditModeChangeType == QLatin1Char('U')) {
        node->EditModeChangeType = QLatin1Char('D');
    }
}

// Asks first and returns false when nothing is selected or the user declines. The nodes are marked
// for deletion and leave the list; the Com object hears of it in SaveAll().
bool TFanInfoIcon::DeleteSelectedDisplayData()
{
    QStringList titles;
    for (int row = 0; row < FFanListbox->count(); ++row)
        if (FFanListbox->item(row)->isSelected())
            titles << FFanListbox->item(row)->text();
    if (titles.isEmpty())
        return false;
    QString question;
    // Up to five titles are listed one by one; six or more are shortened to the first and the
    // last.
    if (titles.size() == 1)
        question = tr("Delete parameter setting for %1").arg(titles.first());
    else if (titles.size() > 5)
        question = tr("Delete parameter settings for \r\n%1 to %2").arg(titles.first(), titles.last());
    else
        question = tr("Delete parameter settings for \r\n%1").arg(titles.join(QStringLiteral("\r\n")));
    question += QStringLiteral("\r\n") + tr("Carry out this action now?");
    if (MessageBoxes::Show(MessageBoxes::Kind::Question, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    // From the last row up, because taking a row out shifts the ones after it.
    for (int row = FFanListbox->count() - 1; row >= 0; --row) {
        if (!FFanListbox->item(row)->isSelected())
            continue;
        if (TStructureTreeNodeData *n = NodeOf(FFanListbox, row))
            AddPendingChange(QLatin1Char('D'), n, n->DisplayInfoIDs);
        delete FFanListbox->takeItem(row);
    }
    FDisplayedInfoListbox->clear();
    if (FFanListbox->count() > 0) {
        FFanListbox->setCurrentRow(0);
        FFanListbox->item(0)->setSelected(true);
    }
    return true;
}

// Sends the pending changes in the order they were noted. An exception ends the run, is logged and
// is not passed on.
void TFanInfoIcon::SaveAll()
{
    IruvoMarlun *com = FData->Com();
    try {
        for (const auto &e : FChangesForSave) {
            TStructureTreeNodeData *n = e->ChangedData;
            int32_t r = 0;
            const QChar c = n->EditModeChangeType;
            if (c == QLatin1Char('D')) {
                // Nothing is stored for a node that has no setting of its own, so there is nothing
                // to delete.
                if (n->HasOwnIconInfoTexts)
                    OleCheck(com->DeleteFanIconInfo(n->ID, entryType(n), r), "DeleteFanIconInfo");
                n->HasOwnIconInfoTexts = false;
            } else if (c == QLatin1Char('I')) {
                OleCheck(com->InsertFanIconInfo(n->ID, entryType(n), n->DisplayInfoIDs[0], n->DisplayInfoIDs[1],
                                                n->DisplayInfoIDs[2], r),
                         "InsertFanIconInfo");
                // From now on an edit of this node is noted as U.
                n->HasOwnIconInfoTexts = true;
            } else if (c == QLatin1Char('U')) {
                OleCheck(com->UpdateFanIconInfo(n->ID, entryType(n), n->DisplayInfoIDs[0], n->DisplayInfoIDs[1],
                                                n->DisplayInfoIDs[2], r),
                         "UpdateFanIconInfo");
            }
            n->EditModeChangeType = QChar(0);
        }
        FChangesForSave.clear();
    } catch (const std::exception &ex) {
        Log()->SendException(kSource, QStringLiteral("Fehler beim Speichern von Ventilatoricon Anzeigeoptionen (SaveAll): ")
                                          + QString::fromUtf8(ex.what()), ex);
    }
}

void TFanInfoIcon::Undo()
{
    for (const auto &e : FChangesForSave) {
        e->RestoreOldInfo();
        e->ChangedData->EditModeChangeType = QChar(0);
    }
    FChangesForSave.clear();
}

// ---------------------------------------------------------------- dialog

Tf_FanInfoEntry::Tf_FanInfoEntry(TData *data, Tf_FanStruktur *tree, QWidget *mainForm)
    : QDialog(mainForm)
    , FData(data)
    , FTree(tree)
    , FMainForm(mainForm)
{
    setObjectName(QStringLiteral("f_FanInfoEntry"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Information shown on fan icons"));
    gDialog = this;
    QGridLayout *grid = buildWidgets();
    Icon = std::make_unique<TFanInfoIcon>(data, lb_Fan, lb_Ziel, lb_Auswahl);
    // The TFanInfoIcon constructor filled this list with bare names. It is emptied here, and
    // ClearSelectableInfoSelection() fills it again with items that carry their kind ID.
    lb_Auswahl->clear();
    Icon->DisplayTreeentriesWithInfoSettings();
    Icon->ClearSelectableInfoSelection();
    if (lb_Fan->count() > 0) {
        lb_Fan->setCurrentRow(0);
        // Called by hand, since the lists are wired to clicks and not to changes of the selection.
        Icon->SelectAuswahl();
    }
    connectLists();
    connectButtons();
    buildMenuBar(grid);
    enableDrags();
    // Without the write right the dialog only shows.
    ReadOnly = !data->Authorization.HasWritePermission(2001);
    if (ReadOnly)
        disableEditing();
    else
        UpdateOk();
}

QGridLayout *Tf_FanInfoEntry::buildWidgets()
{
    lb_Fan = new QListWidget(this);
    lb_Fan->setObjectName(QStringLiteral("lb_Fan"));
    lb_Fan->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lb_Fan->setStyleSheet(QStringLiteral("QListWidget { background: #FFFFC1; }"));
    lb_Ziel = new QListWidget(this);
    lb_Ziel->setObjectName(QStringLiteral("lb_Ziel"));
    lb_Auswahl = new QListWidget(this);
    lb_Auswahl->setObjectName(QStringLiteral("lb_Auswahl"));
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Keeps Enter from pressing one of these buttons, which a QDialog would otherwise do for
        // auto-default buttons.
        b->setAutoDefault(false);
        return b;
    };
    b_Add = button("b_Add", tr("Edit nodes selected in structure tree"));
    b_Show = button("b_Show", tr("Show selected information"));
    b_Hide = button("b_Hide", tr("Do not show selected information any longer"));
    b_Up = button("b_Up", tr("Display information further up"));
    b_Down = button("b_Down", tr("Display information further down"));
    b_ClearAll = button("b_ClearAll", tr("Clear all settings for selected fans"));
    b_Save = button("b_Save", tr("Save changes"));
    b_Undo = button("b_Undo", tr("Undo changes"));
    b_OK = button("b_OK", tr("&OK"));
    b_Cancel = button("b_Cancel", tr("&Cancel"));
    b_Help = button("b_Help", tr("&Help"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Selected groups/fans"), this), 0, 0);
    grid->addWidget(new QLabel(tr("Information shown"), this), 0, 1);
    grid->addWidget(new QLabel(tr("Showable information"), this), 0, 2);
    grid->addWidget(lb_Fan, 1, 0);
    grid->addWidget(lb_Ziel, 1, 1);
    grid->addWidget(lb_Auswahl, 1, 2);
    auto *row1 = new QHBoxLayout;
    for (QPushButton *b : {b_Add, b_ClearAll, b_Up, b_Down, b_Show, b_Hide})
        row1->addWidget(b);
    grid->addLayout(row1, 2, 0, 1, 3);
    auto *row2 = new QHBoxLayout;
    for (QPushButton *b : {b_Save, b_Undo, b_Help})
        row2->addWidget(b);
    row2->addStretch();
    row2->addWidget(b_OK);
    row2->addWidget(b_Cancel);
    grid->addLayout(row2, 3, 0, 1, 3);
    return grid;
}

void Tf_FanInfoEntry::connectLists()
{
    connect(lb_Fan, &QListWidget::itemClicked, this, [this] { Icon->SelectAuswahl(); });
    // A line dragged within the shown list moves there and is recorded.
    lb_Ziel->setDragDropMode(QAbstractItemView::InternalMove);
    connect(lb_Ziel->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        Icon->AddChangedInfoSettingsToPendingChangesList();
        UpdateOk();
    });
    // The fan list's popup: remove entries from the list only.
    lb_Fan->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *deleteEntry = new QAction(tr("Delete entry"), lb_Fan);
    auto *deleteAll = new QAction(tr("Delete all entries"), lb_Fan);
    lb_Fan->addAction(deleteEntry);
    lb_Fan->addAction(deleteAll);
    connect(deleteEntry, &QAction::triggered, this, [this] {
        if (!lb_Fan->currentItem()) {
            MessageBoxes::Warning(tr("Please select some entry first."));
            return;
        }
        // The node keeps its setting and any pending change; just the line goes.
        delete lb_Fan->takeItem(lb_Fan->currentRow());
        UpdateOk();
    });
    connect(deleteAll, &QAction::triggered, this, [this] {
        lb_Fan->clear();
        UpdateOk();
    });
    connect(lb_Auswahl, &QListWidget::itemDoubleClicked, this, &Tf_FanInfoEntry::ShowInfo);
}

void Tf_FanInfoEntry::connectButtons()
{
    connect(b_Add, &QPushButton::clicked, this, &Tf_FanInfoEntry::AddFromTree);
    connect(b_Show, &QPushButton::clicked, this, &Tf_FanInfoEntry::ShowInfo);
    connect(b_Hide, &QPushButton::clicked, this, &Tf_FanInfoEntry::HideInfo);
    connect(b_Up, &QPushButton::clicked, this, [this] { MoveInfo(-1); });
    connect(b_Down, &QPushButton::clicked, this, [this] { MoveInfo(1); });
    connect(b_ClearAll, &QPushButton::clicked, this, [this] { ClearSettings(true); });
    connect(b_Save, &QPushButton::clicked, this, &Tf_FanInfoEntry::SaveChanges);
    connect(b_Undo, &QPushButton::clicked, this, &Tf_FanInfoEntry::UndoChanges);
    connect(b_OK, &QPushButton::clicked, this, &Tf_FanInfoEntry::Ok);
    // Leads to closeEvent(), which asks about unsaved changes before they are dropped.
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(b_Help, &QPushButton::clicked, this, [this] { ShowHelpContext(61, FData->AppDir()); });
}

// The menu bar offers the same commands as the buttons.
void Tf_FanInfoEntry::buildMenuBar(QGridLayout *grid)
{
    MenuBar = new QMenuBar(this);
    MenuBar->setObjectName(QStringLiteral("MainMenu1"));
    grid->setMenuBar(MenuBar);
    auto menu = [this](const char *name, const QString &title) {
        QMenu *m = MenuBar->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    auto entry = [this](QMenu *m, const char *name, const QString &text, auto handler) {
        QAction *a = m->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    FEdit = menu("m_Edit", tr("&Edit"));
    entry(FEdit, "m_AddNodes", tr("Edit nodes selected in structure tree"), [this] { AddFromTree(); });
    entry(FEdit, "m_DeleteDisplayData", tr("Delete display settings for all fans selected"), [this] { ClearSettings(false); });
    FEdit->addSeparator();
    entry(FEdit, "m_Save", tr("&Save"), [this] { SaveChanges(); });
    entry(FEdit, "m_Undo", tr("Undo last change"), [this] { UndoChanges(); });
    FInformation = menu("m_Information", tr("&Information"));
    entry(FInformation, "m_ShowEntry", tr("Show entry"), [this] { ShowInfo(); });
    entry(FInformation, "m_HideEntry", tr("Do not show entry any longer"), [this] { HideInfo(); });
    entry(FInformation, "m_EntryUp", tr("Move entry up"), [this] { MoveInfo(-1); });
    entry(FInformation, "m_EntryDown", tr("Move entry down"), [this] { MoveInfo(1); });
    FHelp = menu("m_Help", tr("&Help"));
    entry(FHelp, "m_HelpEntry", tr("&Help"), [this] { ShowHelpContext(61, FData->AppDir()); });
    HelpKey::SetTopic(this, 61);
}

// Drags: showable kinds onto the shown list and back, nodes of the structure
// tree onto the fan list. The shown list keeps its own moves.
void Tf_FanInfoEntry::enableDrags()
{
    lb_Auswahl->setDragEnabled(true);
    lb_Auswahl->setDragDropMode(QAbstractItemView::DragDrop);
    // Copy as the default keeps a drag from taking the line out of this list; the drop handling
    // moves it itself.
    lb_Auswahl->setDefaultDropAction(Qt::CopyAction);
    lb_Fan->setDragDropMode(QAbstractItemView::DropOnly);
    // Drag events of a list arrive at its viewport, not at the list widget.
    for (QListWidget *l : {lb_Fan, lb_Ziel, lb_Auswahl})
        l->viewport()->installEventFilter(this);
}

// Without the write right: no commands, drops or changes; the lists only show.
void Tf_FanInfoEntry::disableEditing()
{
    // lb_Fan itself stays enabled, so a click still shows the settings of a node. Cancel and Help
    // stay usable as well.
    lb_Fan->setContextMenuPolicy(Qt::NoContextMenu);
    lb_Fan->setDragDropMode(QAbstractItemView::NoDragDrop);
    lb_Fan->viewport()->setAcceptDrops(false);
    FEdit->menuAction()->setEnabled(false);
    FInformation->menuAction()->setEnabled(false);
    for (QPushButton *b : {b_Add, b_Show, b_Hide, b_Up, b_Down, b_ClearAll, b_Save, b_Undo, b_OK})
        b->setEnabled(false);
    lb_Ziel->setEnabled(false);
    lb_Auswahl->setEnabled(false);
}

Tf_FanInfoEntry::~Tf_FanInfoEntry()
{
    // A newer dialog may have registered itself in the meantime; its entry must stay.
    if (gDialog == this)
        gDialog.clear();
}

Tf_FanInfoEntry *Tf_FanInfoEntry::Instance() { return gDialog.data(); }

void Tf_FanInfoEntry::UpdateOk()
{
    // With the write right, OK is off just while the fan list is empty and changes are pending.
    // Without it, the button stays as disableEditing() left it.
    if (!ReadOnly)
        b_OK->setEnabled(lb_Fan->count() > 0 || Icon->HasNoPendingChanges());
}

void Tf_FanInfoEntry::AddFromTree()
{
    if (!FTree)
        return;
    FTree->InitSelectedFan();
    // Clears the old selection so that the nodes added next are the ones that later edits reach.
    lb_Fan->clearSelection();
    for (const auto &p : FTree->SelectedFan)
        Icon->AddNode(p.second);
    Icon->SelectAuswahl();
    UpdateOk();
}

void Tf_FanInfoEntry::ShowInfo()
{
    Icon->MoveInfoEntryToSelectedList(-1);
    UpdateOk();
}

void Tf_FanInfoEntry::HideInfo()
{
    Icon->DeleteSelectedInfoEntry();
    UpdateOk();
}

void Tf_FanInfoEntry::MoveInfo(int delta) { Icon->MoveSelectedLine(delta); }

// The button passes true and the menu command false. With true, all kinds go back to the available
// list and the shown list is empty.
void Tf_FanInfoEntry::ClearSettings(bool clearKinds)
{
    Icon->DeleteSelectedDisplayData();
    if (clearKinds)
        Icon->ClearSelectableInfoSelection();
    UpdateOk();
}

// Allowed pairs are available to shown, shown to available, and structure tree to fan list. A drag
// from another program has no source widget and is refused.
bool Tf_FanInfoEntry::AcceptsDrop(QListWidget *target, const QObject *source) const
{
    if (ReadOnly || !source)
        return false;
    if (target == lb_Ziel)
        return source == lb_Auswahl;
    if (target == lb_Auswahl)
        return source == lb_Ziel;
    if (target == lb_Fan)
        return FTree && source == FTree->VST;
    return false;
}

// The dragged data is not read: the moves work on the current line of the source list or on the
// selection in the tree, as the buttons do. With two shown lines, a drop on the second gives row 1
// and inserts before it; a drop below them gives -1 and appends.
bool Tf_FanInfoEntry::Drop(QListWidget *target, const QObject *source, QPoint pos)
{
    if (!AcceptsDrop(target, source))
        return false;
    if (target == lb_Ziel) {
        // The line under the drop point; below the last line: at the end.
        Icon->MoveInfoEntryToSelectedList(lb_Ziel->indexAt(pos).row());
        UpdateOk();
    } else if (target == lb_Auswahl) {
        HideInfo();
    } else {
        AddFromTree();
    }
    return true;
}

bool Tf_FanInfoEntry::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop)
        return QDialog::eventFilter(watched, event);
    QListWidget *target = nullptr;
    for (QListWidget *l : {lb_Fan, lb_Ziel, lb_Auswahl})
        if (watched == l->viewport())
            target = l;
    auto *drop = static_cast<QDropEvent *>(event);
    // Moves within the shown list are the list's own business.
    if (!target || (target == lb_Ziel && drop->source() == lb_Ziel))
        return QDialog::eventFilter(watched, event);
    if (!AcceptsDrop(target, drop->source())) {
        // Returning true keeps the event from the list, which might otherwise take the drop by its
        // own rules.
        drop->ignore();
        return true;
    }
    // A copy, so the list the drag started in leaves its items alone; the
    // lists are rebuilt by the drop itself.
    drop->setDropAction(drop->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction);
    drop->accept();
    if (t == QEvent::Drop)
        Drop(target, drop->source(), drop->position().toPoint());
    return true;
}

void Tf_FanInfoEntry::SaveChanges()
{
    // Takes in the state of the shown list first, so that the save covers it.
    Icon->AddChangedInfoSettingsToPendingChangesList();
    Icon->SaveAll();
    // Stays set until the dialog ends; Ok() reads it to decide on the relogin message.
    Saved = true;
    UpdateOk();
}

void Tf_FanInfoEntry::UndoChanges()
{
    if (MessageBoxes::Show(MessageBoxes::Kind::Warning,
                           tr("All changes made since saving\r\nwill be lost.\r\nCarry out this action now?"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    Icon->Undo();
    Icon->ClearSelectableInfoSelection();
    Icon->SelectAuswahl();
}

void Tf_FanInfoEntry::Ok()
{
    if (Icon->GetUnsavedChanges())
        SaveChanges();
    // Copied because the dialog must not be used after close(), which leads to its deletion. The
    // relogin message follows the wm_dialogclosed one posted in closeEvent().
    const bool saved = Saved;
    close();
    if (saved)
        VentiqMessage::Post(VentiqMessage::wm_relogin);
}

void Tf_FanInfoEntry::closeEvent(QCloseEvent *e)
{
    // The message box below runs its own event loop, so a second close event can arrive meanwhile.
    // It is accepted without doing the work twice.
    if (FClosing) {
        e->accept();
        return;
    }
    FClosing = true;
    try {
        if (!ReadOnly && Icon->GetUnsavedChanges()
            && MessageBoxes::Show(MessageBoxes::Kind::Warning, tr("Changes are not saved yet.\r\nSave these changes now?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   == QMessageBox::Yes)
            SaveChanges();
        // Undoes what the user chose not to save, and must come before Paint() so that the icons
        // are drawn with the final settings. Icon is null from here on.
        Icon.reset();
        if (TGrafik *g = TGrafik::Global())
            g->Paint();
        if (FMainForm) {
            FMainForm->raise();
            FMainForm->activateWindow();
        }
    } catch (const std::exception &ex) {
        Log()->SendException(QStringLiteral("TolvaFanInfo"), QStringLiteral("Fehler beim Schließen des Ventilatorinfo Einstelldialogs"), ex);
    }
    // Posted after a caught exception too, so the end of the dialog is announced either way.
    VentiqMessage::Post(VentiqMessage::wm_dialogclosed);
    e->accept();
}
