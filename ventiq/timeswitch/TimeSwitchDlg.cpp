/*
 * Edits the global time switch: the linked zones and fans, the week pattern, the two set value
 * rates and the active flag. load() fills the pages from the API, and pageChanged() then enables
 * the controls, so it depends on the write right that load() has put into FMayWrite. Nothing is
 * stored while the user edits; OK runs SaveSettings(), which deletes the stored definition and
 * links and writes them anew from the widgets. The list rows hold bare pointers to nodes of the
 * loaded structure tree, so the dialog must not outlive that tree.
 */
#include "ventiq/timeswitch/TimeSwitchDlg.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/WindowAids.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/timeswitch/TimeSwitchParts.h"
#include "ventiq/timeswitch/UpTimerStatus.h"
#include "ventiq/timeswitch/WeekGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("TolvaSchaltuhr");
const QColor kAqua(0x00, 0xFF, 0xFF);

// A failed step of the save sequence.
struct SaveStepFailed
{
    // The name given to step(); it goes into both the log and the message to the user.
    QString Name;
};
// One step: the call with its result variable, then the check (in this
// order: the result is read after the call).
template <class Call>
void step(const char *name, Call &&call)
{
    // Starts at -1 so that a call which leaves its result unset counts as failed. Success needs
    // both a non-negative HRESULT and a result of 0: an HRESULT of 0 with a result of 1 still
    // throws.
    int32_t result = -1;
    const HRESULT hr = call(result);
    if (hr < 0 || result != 0)
        throw SaveStepFailed{QLatin1String(name)};
}
} // namespace

TLinkedNodeList::TLinkedNodeList(QWidget *parent)
    : QListWidget(parent)
{
    setAcceptDrops(true);
    // Rows cannot be dragged out of the list or moved within it. The three handlers below replace
    // the item view's own drop handling, so no item data is read from the drag.
    setDragDropMode(QAbstractItemView::DropOnly);
}

// The source is null when the drag comes from another application, and such a drag is turned away.
// The tree is recognised by its object name, which therefore has to stay equal to
// kDragSourceComponentName.
static bool fromTree(const QDropEvent *e)
{
    const QObject *src = e->source();
    return src && src->objectName() == QLatin1String(kDragSourceComponentName);
}

void TLinkedNodeList::dragEnterEvent(QDragEnterEvent *e)
{
    if (fromTree(e))
        e->acceptProposedAction();
    else
        e->ignore();
}

// Needed beside dragEnterEvent(), because the item view's own handler would judge each move by its
// item formats and could refuse a drag that was accepted on entering.
void TLinkedNodeList::dragMoveEvent(QDragMoveEvent *e)
{
    if (fromTree(e))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TLinkedNodeList::dropEvent(QDropEvent *e)
{
    if (!fromTree(e)) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The drop serves as a signal alone; the receiver takes the nodes from the tree's selection.
    // Without a callback the drop has no effect.
    if (OnDropFromTree)
        OnDropFromTree();
}

TTimeSwitchDlg::TTimeSwitchDlg(TData *data, Tf_FanStruktur *tree, QWidget *owner)
    : QDialog(owner, Qt::Dialog)
    , FData(data)
    , FTree(tree)
{
    setObjectName(QStringLiteral("TimeSwitchDlg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Time switch settings"));
    auto *top = new QVBoxLayout(this);
    buildHeader(top);
    Pages = new QTabWidget(this);
    top->addWidget(Pages, 1);
    buildFansPage();
    buildTimesPage();
    buildButtons(top);
    connectCommands();

    // load() needs all widgets to exist. The first page is already current at this point, so
    // setting index 0 in load() sends no currentChanged, and pageChanged() has to be called
    // directly to set the enabled states.
    load();
    pageChanged();
    // The listed nodes belong to the loaded tree: a reload (another user's
    // login from the lock screen) ends the dialog unsaved before they go.
    if (FData->Treeview)
        connect(FData->Treeview->Model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Strukturbaum neu geladen, Dialog ohne Speichern geschlossen"));
            // close() does not delete the dialog at once. Without clearing first, the rows would
            // live on for a while with pointers to nodes that the reset removes.
            lb_fans->clear();
            close();
        });
}

TTimeSwitchDlg::~TTimeSwitchDlg() = default;

void TTimeSwitchDlg::buildHeader(QVBoxLayout *top)
{
    auto *header = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->addWidget(BoldLabel(tr("Automatic periodic switching of fans"), this));
    texts->addWidget(new QLabel(tr("Select fans to be switched and switch times"), this));
    header->addLayout(texts, 1);
    i_sylvar = new QLabel(this);
    i_sylvar->setObjectName(QStringLiteral("i_sylvar"));
    i_sylvar->setVisible(FData->Branding() && FData->Branding()->SylvarLogo());
    header->addWidget(i_sylvar);
    top->addLayout(header);
}

void TTimeSwitchDlg::buildFansPage()
{
    auto *fans = new QWidget;
    auto *fl = new QVBoxLayout(fans);
    auto *tb1 = new QToolBar(fans);
    a_DeleteAll = tb1->addAction(tr("&Delete all"));
    a_DeleteSelected = tb1->addAction(tr("Delete &selected"));
    a_AddSelected = tb1->addAction(tr("&Add selected nodes"));
    fl->addWidget(tb1);
    lb_fans = new TLinkedNodeList(fans);
    lb_fans->setObjectName(QStringLiteral("lb_fans"));
    lb_fans->setToolTip(tr("Drag items from the structure tree and drop them here"));
    lb_fans->setStyleSheet(QStringLiteral("QListWidget { background: #FFFFE1; }"));
    lb_fans->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A drop takes the same way as the toolbar action, including its check of the write right and
    // of nodes already listed.
    lb_fans->OnDropFromTree = [this] { AddSelectedNodes(); };
    fl->addWidget(lb_fans, 1);
    cb_Active = new QCheckBox(tr("Activate time switch"), fans);
    cb_Active->setObjectName(QStringLiteral("cb_Active"));
    fl->addWidget(cb_Active);
    Pages->addTab(fans, tr("Fans"));
}

void TTimeSwitchDlg::buildTimesPage()
{
    auto *times = new QWidget;
    auto *tl = new QVBoxLayout(times);
    auto *tb2 = new QToolBar(times);
    a_DeleteAllTimes = tb2->addAction(tr("&Delete all times"));
    a_LoadTemplate = tb2->addAction(tr("&Load template"));
    a_SaveTemplate = tb2->addAction(tr("&Save as template"));
    tl->addWidget(tb2);
    Grid = new TWeekGrid(kAqua, 18, times);
    Ruler = new TWeekRuler(Grid, times);
    tl->addWidget(Ruler);
    tl->addWidget(Grid);
    // edit is a reference to the member pointer, so the lambda sets SpinEditRate1 and
    // SpinEditRate2 themselves. The aqua background ties rate 2 to the aqua of the week grid.
    auto rateRow = [&](const QString &label, QLineEdit *&edit, const char *name, bool aqua) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(label, times), 1);
        edit = new QLineEdit(times);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(3);
        edit->setFixedWidth(60);
        if (aqua)
            edit->setStyleSheet(QStringLiteral("QLineEdit { background: #00FFFF; }"));
        // The dialog sees the keys of this field before the field does, so eventFilter() can hold
        // back characters that do not belong in a rate.
        edit->installEventFilter(this);
        row->addWidget(edit);
        tl->addLayout(row);
    };
    rateRow(tr("MODBUS: Parameter set 1 / ruvoBUS: Set value rate 1 [%]"), SpinEditRate1, "SpinEditRate1", false);
    rateRow(tr("MODBUS: Parameter set 2 / ruvoBUS: Set value rate 2 [%]"), SpinEditRate2, "SpinEditRate2", true);
    tl->addStretch(1);
    Pages->addTab(times, tr("Switching times"));
}

void TTimeSwitchDlg::buildButtons(QVBoxLayout *top)
{
    // load() shows or hides the notice once the write right is known.
    l_ReadOnly = MakeReadOnlyNotice(this, tr("Read only: your user group has no write right for the timer."));
    top->addWidget(l_ReadOnly);
    auto *buttons = new QHBoxLayout;
    AddOkCancelHelp(buttons, this, {tr("&OK"), tr("&Cancel"), tr("&Help")}, b_Ok, b_Cancel, b_Help);
    b_Ok->setDefault(true);
    top->addLayout(buttons);
}

void TTimeSwitchDlg::connectCommands()
{
    connect(a_DeleteAll, &QAction::triggered, this, [this] { lb_fans->clear(); });
    // selectedItems() returns a list of its own, and a deleted item takes itself out of the list
    // widget, so no further removal is needed.
    connect(a_DeleteSelected, &QAction::triggered, this, [this] { qDeleteAll(lb_fans->selectedItems()); });
    connect(a_AddSelected, &QAction::triggered, this, &TTimeSwitchDlg::AddSelectedNodes);
    connect(a_DeleteAllTimes, &QAction::triggered, this, [this] { Grid->Clear(); });
    WeekTemplate::ConnectActions(this, *Grid, a_LoadTemplate, a_SaveTemplate);
    connect(Pages, &QTabWidget::currentChanged, this, &TTimeSwitchDlg::pageChanged);
    connect(b_Ok, &QPushButton::clicked, this, &TTimeSwitchDlg::okClicked);
    connect(b_Cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(b_Help, &QPushButton::clicked, this, [this] { ShowHelpContext(282, FData->AppDir()); });
    HelpKey::SetTopic(this, 282);
}

// Sets plain defaults first and then reads the time definition and the links. If a call fails, the
// error is shown and the dialog stays open with what has been read up to then.
void TTimeSwitchDlg::load()
{
    // Read once per dialog; pageChanged(), AddSelectedNodes() and okClicked() rely on this copy,
    // so a right changed later has no effect on an open dialog.
    FMayWrite = FData->Authorization.HasWritePermission(4018);
    l_ReadOnly->setVisible(!FMayWrite);
    SpinEditRate1->setText(QStringLiteral("0"));
    SpinEditRate2->setText(QStringLiteral("0"));
    Pages->setCurrentIndex(0);
    Grid->Clear();
    TTimerStatusManager *m = TTimerStatusManager::Instance();
    // The box shows the state of the running timer manager, not a value read from the API. Without
    // a manager it is unchecked.
    cb_Active->setChecked(m && m->TimerStatus() == tsGlobalTimer);
    IruvoMarlun *com = FData->Com();
    try {
        TimerTimeDefinition t;
        OleCheck(com->GetTimeSettings(1, t), "GetTimeSettings");
        // A negative first rate gives the rates 0 and 100 and leaves the week empty, as cleared
        // above. The links are still read.
        if (t.SetValueRate1 < 0) {
            SpinEditRate1->setText(QStringLiteral("0"));
            SpinEditRate2->setText(QStringLiteral("100"));
        } else if (t.TimeType != -1 && t.TimeType != 1) {
            MessageBoxes::Error(tr("Unknown time definition type"));
            return;
        } else {
            // Both types take the stored week pattern. Type -1 shows the rates 0 and 100 whatever
            // is stored, while type 1 shows the stored ones.
            if (t.TimeType == -1) {
                SpinEditRate1->setText(QStringLiteral("0"));
                SpinEditRate2->setText(QStringLiteral("100"));
            } else {
                SpinEditRate1->setText(QString::number(t.SetValueRate1));
                SpinEditRate2->setText(QString::number(t.SetValueRate2));
            }
            Grid->SetPattern(t.Times);
        }
        FanTimerEntry e;
        OleCheck(com->GetFirstFanTimerSettingsEntry(e), "GetFirstFanTimerSettingsEntry");
        int guard = 0;
        // A negative ID marks the end of the entries. The guard ends the loop after 1000000
        // rounds, so a library that keeps on delivering entries cannot hang the dialog.
        while (e.ID >= 0 && guard++ < 1000000) {
            if (TStructureTreeNodeData *n = FData->Tree() ? FData->Tree()->GetNodeDataForID(e.ID) : nullptr)
                addNode(n, false);
            // A fresh entry for the next call, so that no value of the previous one can be taken
            // for new data.
            e = FanTimerEntry();
            OleCheck(com->GetNextFanTimerSettings(e), "GetNextFanTimerSettings");
        }
    } catch (const EOleException &ex) {
        MessageBoxes::Error(QString::fromUtf8(ex.what()));
    }
}

// Node must not be null and must live as long as the row, which stores the bare pointer for
// LinkedNodes(). The row text is the name with its path, by which AddSelectedNodes() recognises a
// node already listed.
void TTimeSwitchDlg::addNode(TStructureTreeNodeData *node, bool select)
{
    auto *item = new QListWidgetItem(node->GetNameAndPath(), lb_fans);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void *>(node)));
    // Here 0 is a fan and 1 a zone, the reverse of the image numbers in
    // Tf_BasicGroupFanSelectionForm.
    item->setData(Qt::UserRole + 1, node->NodeType == stFanNode ? 0 : 1);
    item->setIcon(Tf_FanStruktur::NodePictures().value(node->NodeType == stFanNode ? 8 : 6));
    item->setSelected(select);
}

// Gives the nodes in row order, which is also the order in which SaveSettings() writes the links.
// The cast must match the pointer type stored by addNode().
QList<TStructureTreeNodeData *> TTimeSwitchDlg::LinkedNodes() const
{
    QList<TStructureTreeNodeData *> out;
    for (int i = 0; i < lb_fans->count(); ++i)
        out << static_cast<TStructureTreeNodeData *>(lb_fans->item(i)->data(Qt::UserRole).value<void *>());
    return out;
}

void TTimeSwitchDlg::AddSelectedNodes()
{
    // A dialog opened without a tree window has no selection to take nodes from, so the call does
    // nothing.
    if (!FMayWrite || !FTree)
        return;
    FTree->InitSelectedFan();
    // The old selection is dropped so that afterwards just the newly added rows are selected. A
    // node that was already listed stays unselected.
    lb_fans->clearSelection();
    for (const auto &selected : FTree->SelectedFan) {
        TStructureTreeNodeData *node = selected.second;
        if (!node)
            continue;
        // The comparison uses the same text that addNode() gives a row, so it also finds nodes
        // that came from load(). The inner loop stops at the first match.
        const QString text = node->GetNameAndPath();
        bool listed = false;
        for (int i = 0; i < lb_fans->count() && !listed; ++i)
            listed = lb_fans->item(i)->text() == text;
        if (!listed)
            addNode(node, true);
    }
}

// The toolbar actions need both their own page and the write right. The remaining controls depend
// on the right alone, while Cancel and Help stay usable for a user who may just look.
void TTimeSwitchDlg::pageChanged()
{
    const bool fansPage = Pages->currentIndex() == 0;
    for (QAction *a : {a_DeleteAll, a_DeleteSelected, a_AddSelected})
        a->setEnabled(fansPage && FMayWrite);
    for (QAction *a : {a_DeleteAllTimes, a_LoadTemplate, a_SaveTemplate})
        a->setEnabled(!fansPage && FMayWrite);
    cb_Active->setEnabled(FMayWrite);
    SpinEditRate1->setEnabled(FMayWrite);
    SpinEditRate2->setEnabled(FMayWrite);
    Grid->SetEditable(FMayWrite);
    lb_fans->setAcceptDrops(FMayWrite);
    b_Ok->setEnabled(FMayWrite);
    b_Cancel->setEnabled(true);
    b_Help->setEnabled(true);
}

bool TTimeSwitchDlg::LoadTemplate(const QString &fileName) { return WeekTemplate::LoadInto(*Grid, fileName); }

bool TTimeSwitchDlg::SaveTemplate(const QString &fileName, bool firstFilter) { return WeekTemplate::SaveFrom(*Grid, fileName, firstFilter); }

// Returning true swallows a key before the rate field gets it. Events of other kinds or from other
// objects go on to QDialog.
bool TTimeSwitchDlg::eventFilter(QObject *o, QEvent *e)
{
    if ((o == SpinEditRate1 || o == SpinEditRate2) && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Enter and Escape become clicks on OK and Cancel and count as handled, so QDialog does
        // not act on the same key a second time.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            b_Ok->click();
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            b_Cancel->click();
            return true;
        }
        // Keys without text, such as the arrows, and Backspace pass; otherwise the key must give a
        // single digit or point. This looks at one key at a time, so the value as a whole is
        // judged later by RatesValid().
        const QString t = k->text();
        const bool passes = t.isEmpty() || k->key() == Qt::Key_Backspace || (t.size() == 1 && (t[0].isDigit() || t[0] == QLatin1Char('.')));
        if (!passes)
            return true;
    }
    return QDialog::eventFilter(o, e);
}

// Writes everything through step(), which throws at the first failure and so skips the remaining
// steps. Steps already done are not taken back. False therefore means either a bad rate with
// nothing written or a sequence that stopped part of the way.
bool TTimeSwitchDlg::SaveSettings()
{
    // The rates are checked before anything is written: a bad rate would
    // otherwise end the sequence after the stored definition was deleted.
    int rate1 = 0, rate2 = 0;
    if (!RatesValid(&rate1, &rate2)) {
        MessageBoxes::Error(tr("Invalid set value rate. Must be between 0-100%."));
        return false;
    }
    IruvoMarlun *com = FData->Com();
    bool saved = true;
    try {
        const int32_t active = cb_Active->isChecked() ? 1 : 0;
        step("SetGlobalTimerSettings", [&](int32_t &r) { return com->SetGlobalTimerSettings(active, 15, r); });
        // The old links go before the definition they belong to, and new links are written after
        // the new definition is in place.
        step("DeleteAllTimeDefinitionLinks", [&](int32_t &r) { return com->DeleteAllTimeDefinitionLinks(r); });
        const QString times = Grid->Pattern();
        step("DeteteTimeDefinition", [&](int32_t &r) { return com->DeleteTimeDefinition(1, r); });
        step("InsertTimeDefinition", [&](int32_t &r) { return com->InsertTimeDefinition(rate1, rate2, times, r); });
        // Clears the links once more behind the new definition, so that the loop below starts from
        // an empty set.
        step("DeleteAllTimeDefinitionLinks", [&](int32_t &r) { return com->DeleteAllTimeDefinitionLinks(r); });
        for (const TStructureTreeNodeData *n : LinkedNodes()) {
            if (n->NodeType != stGroupNode && n->NodeType != stFanNode)
                break;
            // Time-switch links store 1 for a zone and 0 for a fan.
            const int32_t type = n->NodeType == stGroupNode ? 1 : 0;
            step("InsertTimeDefinitionLink", [&](int32_t &r) { return com->InsertTimeDefinitionLink(type, n->ID, 1, r); });
        }
    } catch (const SaveStepFailed &f) {
        // The failure ends here and is reported by step name; the caller learns of it through the
        // return value alone.
        saved = false;
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Speichern fehlgeschlagen: ") + f.Name);
        MessageBoxes::Error(tr("Failed to save settings (%1)").arg(f.Name));
    }
    return saved;
}

// SaveSettings() returns false for two reasons, so RatesValid() is asked again to tell them apart.
// With a rate of 150 both give false and the dialog stays open; after a failed step the rates are
// still valid, so the time switch is reapplied and the dialog closes.
void TTimeSwitchDlg::okClicked()
{
    if (!FMayWrite)
        return;
    // A rate that is no number from 0 to 100 keeps the dialog open with
    // nothing stored; a failing step of the sequence closes it as stored so
    // far.
    if (!SaveSettings() && !RatesValid())
        return;
    // The main window re-reads the links first; the time switch is rebuilt
    // behind that, so new links switch at once.
    TTimerStatusManager::ReapplyAfterLinksChanged();
    close();
}

// Either pointer may be null. The numbers are handed out even when the check fails, and toInt()
// gives 0 for a text that is no integer, so the return value has to be looked at first. For
// example, 050 gives 50, an empty text or 1.5 fails in toInt(), and 101 fails the range.
bool TTimeSwitchDlg::RatesValid(int *rate1, int *rate2) const
{
    bool ok1 = false, ok2 = false;
    const int r1 = SpinEditRate1->text().trimmed().toInt(&ok1);
    const int r2 = SpinEditRate2->text().trimmed().toInt(&ok2);
    if (rate1)
        *rate1 = r1;
    if (rate2)
        *rate2 = r2;
    return ok1 && ok2 && r1 >= 0 && r1 <= 100 && r2 >= 0 && r2 <= 100;
}

void TTimeSwitchDlg::closeEvent(QCloseEvent *e)
{
    // The flag lets wm_dialogclosed go out once per dialog, however many close events arrive.
    if (!FClosed) {
        FClosed = true;
        // With a parent the message is addressed to that window, which is also brought to the
        // front. Without one it is posted with no target given.
        if (QWidget *main = parentWidget()) {
            main->raise();
            VentiqMessage::Post(VentiqMessage::wm_dialogclosed, 0, main);
        } else {
            VentiqMessage::Post(VentiqMessage::wm_dialogclosed);
        }
    }
    QDialog::closeEvent(e);
}

// QDialog would answer Escape with reject(), which sends no close event, and wm_dialogclosed would
// not be posted. close() takes the same way as the Cancel button.
void TTimeSwitchDlg::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}
