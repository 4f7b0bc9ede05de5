// The parameter dialog's window: the pure helpers, the selected fans, the
// making and ending of the dialog, its events and the functions that show
// it. The form, the controller and the pages have source files of their own
// (EditFanParamsForm.cpp, EditFanParamsController.cpp, EditFanParamsPages.cpp).

#include "ventiq/editors/EditFanParams.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/editors/EditFanParamsParts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {
// The mask keeps the lower three bytes: 0x80FF0000 becomes 0xFF0000, a fully opaque red.
QColor windowColor32(TColor32 c)
{
    // A 32-bit colour of the display settings (alpha, red, green, blue from
    // the top byte down, as the plan draws it): alpha dropped.
    return QColor::fromRgb(c & 0xFFFFFFu);
}
} // namespace

using namespace EditFanParamsParts;

int Tf_EditFanParams::RuleCheckWaitMs = 3000;

// ---------------------------------------------------------------------------
// Pure helpers

bool Tf_EditFanParams::KeyAllowed(QChar format, float min, const QString &text, QChar key, QChar decimalSeparator)
{
    // Judges one key before it enters the field. The format letter is compared in upper case, so
    // 'f' and 'F' act alike; a format that is neither whole-number nor decimal accepts every key.
    const QChar f = format.toUpper();
    const bool integer = f == QLatin1Char('I') || f == QLatin1Char('L') || f == QLatin1Char('M');
    const bool decimal = f == QLatin1Char('E') || f == QLatin1Char('F');
    if (!integer && !decimal)
        return true;
    // Backspace, tab, return and escape arrive as characters too; refusing them would block
    // deleting in the field and leaving it.
    const ushort k = key.unicode();
    if (k == 8 || k == 9 || k == 13 || k == 27)
        return true;
    if (key == QLatin1Char('-'))
        return min < 0;
    // isDigit() is also true for digits of other scripts, such as U+0660; the upper bound leaves
    // only 0 to 9.
    if (key.isDigit() && k <= '9')
        return true;
    // One separator at most: with "1,5" in the field a second comma is refused. Whole-number
    // formats never get here with success and refuse the separator below.
    if (decimal && key == decimalSeparator)
        return !text.contains(decimalSeparator);
    return false;
}

QString Tf_EditFanParams::TrackAddress(const QString &name, const QString &value, const QString &newAddress)
{
    // Builds a "group/fan" address from parts that may come in either order. Group "5" first gives
    // "5/", then fan "12" gives "5/12"; fan first gives "/12", then the group is put in front.
    // Each part is expected once per address, since the values are joined and not replaced.
    // DEVICE_ADDRESS is a whole address and discards what was gathered; any other name leaves it
    // unchanged.
    if (name == QLatin1String("DEVICE_ADDRESS"))
        return value;
    if (name == QLatin1String("FAN_GROUP"))
        return newAddress.isEmpty() ? value + QLatin1Char('/') : value + newAddress;
    if (name == QLatin1String("FAN_ADDRESS"))
        return newAddress.isEmpty() ? QLatin1Char('/') + value : newAddress + value;
    return newAddress;
}

QStringList Tf_EditFanParams::SensorUnitLines(int interfaceID, const QString &address, const QString &unit, int stackID, bool *known)
{
    // Pads with blanks or cuts to exactly 12 characters, so every mid() below finds its full share
    // and a shorter unit overwrites all of a longer old one.
    const QString padded = unit.leftJustified(12, QLatin1Char(' '), true);
    auto line = [&](int n, const QString &chars) {
        return QStringLiteral("SET(%1:%2, SENSOR_UNIT_WRITE%3, \"%4\");").arg(interfaceID).arg(address).arg(n).arg(chars);
    };
    QStringList lines;
    // The out parameter is optional. It turns false only for a stack other than 1 or 2, and the
    // returned list is then empty.
    if (known)
        *known = true;
    if (stackID == 1) {
        for (int i = 1; i <= 10; ++i)
            lines << line(i, padded.mid(10 - i, 1));
    } else if (stackID == 2) {
        for (int n = 1; n <= 6; ++n)
            lines << line(n, padded.mid(2 * n - 2, 2));
    } else if (known) {
        *known = false;
    }
    return lines;
}

// Leading zeros make text order equal number order: 7 gives "007" and sorts before "042". This
// holds for 0 to 999; a fourth digit breaks it, as "1000" sorts before "999".
QString Tf_EditFanParams::SortKey(int sortID) { return QStringLiteral("%1").arg(sortID, 3, 10, QLatin1Char('0')); }

int Tf_EditFanParams::InsertPosition(const QStringList &keys, const QString &key)
{
    // Expects keys in ascending order and returns the index of the first one not smaller than the
    // new key. With "010" and "020", "015" gives 1, and "020" also gives 1, so an equal key goes
    // in front. An empty list gives 0.
    for (int i = 0; i < keys.size(); ++i)
        if (QString::compare(keys.at(i), key, Qt::CaseInsensitive) >= 0)
            return i;
    return int(keys.size());
}

bool Tf_EditFanParams::ValueFitsLine(const QString &value)
{
    // These characters structure a command line such as SET(1:5/12, NAME, "value"); inside a value
    // they could end the quotes or split the command. Codes below 32 cover line breaks and tabs.
    // An empty value fits.
    for (QChar c : value)
        if (c == QLatin1Char('"') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(';') || c == QLatin1Char(',')
            || c.unicode() < 32)
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// The selected fans

void TEditFanDat::Init(TData *data, QTreeView *vst, QListWidget *fanList, bool replace)
{
    // The name stays empty unless a fan of a different device type turns up below, so it tells the
    // caller whether the selection was mixed.
    FErrorFanName.clear();
    if (replace)
        fanList->clear();
    // All rows must share one device type. When fans are added to a filled list, its first row
    // sets that type; -1 means the first collected fan will.
    int referenceType = -1;
    if (fanList->count() > 0)
        if (auto *first = fanOfRow(fanList->item(0)))
            referenceType = first->FanDeviceTypeID;
    TStructureTreeController *tree = data->Tree();
    if (!tree || !vst || !vst->selectionModel())
        return;
    auto *model = qobject_cast<QStandardItemModel *>(vst->model());
    QList<TStructureTreeNodeData *> collected;
    auto selected = [&](QStandardItem *n) { return vst->selectionModel()->isSelected(n->index()); };
    for (QStandardItem *n = data->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n)) {
        if (!selected(n))
            continue;
        TStructureTreeNodeData *d = tree->GetNodeData(n);
        if (!d)
            continue;
        // A fan selected together with its group is collected twice; SortFanList drops the
        // duplicate at the end.
        if (d->FType == stFanNode) {
            collected << d;
            continue;
        }
        QList<TStructureTreeNodeData *> fans;
        tree->GetChildFanData(n, fans);
        // For a group holding fans itself, fans selected within it narrow the choice: of A, B and
        // C with only B selected, the group adds B. With none selected it adds all three.
        if (tree->ContainsFansDirectly(n)) {
            QList<TStructureTreeNodeData *> direct, chosen;
            for (int r = 0; r < n->rowCount(); ++r)
                if (QStandardItem *c = n->child(r))
                    if (TStructureTreeNodeData *cd = tree->GetNodeData(c); cd && cd->FType == stFanNode) {
                        direct << cd;
                        if (selected(c))
                            chosen << cd;
                    }
            collected << (chosen.isEmpty() ? direct : chosen);
        } else {
            // A higher node contributes all the fans found for it, whatever is selected beneath.
            collected << fans;
        }
    }
    Q_UNUSED(model);
    for (TStructureTreeNodeData *d : collected) {
        if (referenceType == -1)
            referenceType = d->FanDeviceTypeID;
        // The first fan of another type ends the filling. With types 3, 3, 7, 3 the list gets two
        // rows, the third fan's title is kept as the error, and the fourth is not looked at.
        if (d->FanDeviceTypeID != referenceType) {
            FErrorFanName = d->Title;
            break;
        }
        auto *item = new QListWidgetItem(d->Title, fanList);
        // The row keeps the bare address of the node data and does not own it, so the rows must go
        // before the tree nodes' data does.
        item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(d)));
    }
    if (fanList->count() > 0)
        fanList->setCurrentRow(0);
    SortFanList(fanList);
}

void TEditFanDat::SortFanList(QListWidget *fanList)
{
    // Title and address together identify a row: two fans with the same title both stay, while one
    // fan reached by two ways stays once.
    QList<QPair<QString, quintptr>> items;
    for (int i = 0; i < fanList->count(); ++i) {
        const QPair<QString, quintptr> p(fanList->item(i)->text(), fanList->item(i)->data(Qt::UserRole).value<quintptr>());
        if (!items.contains(p))
            items << p;
    }
    // Ignores case; the stable sort keeps fans with equal titles in their earlier order.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0; });
    // Deletes the old row objects, which is why their contents were copied first. Pointers to rows
    // held from before the sort are invalid afterwards.
    fanList->clear();
    for (const auto &p : items) {
        auto *item = new QListWidgetItem(p.first, fanList);
        item->setData(Qt::UserRole, QVariant::fromValue(p.second));
    }
}

// ---------------------------------------------------------------------------
// The dialog

Tf_EditFanParams::Tf_EditFanParams(TData *data, QWidget *owner)
    : QDialog(owner, Qt::Window)
    , FData(data)
{
    setObjectName(QStringLiteral("f_EditFanParams"));
    buildUi();
    FGroupTree = std::make_unique<TGroupTree>(FData->Com(), VST_FanParams, PC_Einstellungen);
    FGroupTree->InitTreeNodes();
    // The callback looks up tabs through FGroupTree whenever it is called, so the group tree must
    // be created before the device types and freed after them.
    FDeviceTypes = std::make_unique<TDeviceTypesList>(FData->Com(), [this](int id) { return FGroupTree->GetGroupTab(id); });
    TFanQueryList::TStatusColors colors;
    // Without display properties the colours keep the defaults of TStatusColors.
    if (TGraphicsData *g = FData->DisplayProperties()) {
        colors.OK = windowColor32(g->Colors().FanColorOK32);
        colors.Failure = windowColor32(g->Colors().FanColorFailure32);
        colors.Warning = windowColor32(g->Colors().FanColorWarning32);
        colors.NoCom = windowColor32(g->Colors().FanColorNoCom32);
    }
    FQueryList = std::make_unique<TFanQueryList>(
        FData->Com(), [this] { DisableQueriesFinished(); }, [this] { AttributesReadFinished(); },
        [this](const QString &u) { OnSensorUnitRead(u); }, colors);
    // Answers false both while hidden and during finishShowing, which sets FIsClosing first.
    FQueryList->DialogActive = [this] { return isVisible() && !FIsClosing; };
    FQueryList->ParkingPanel = [this] { return p_invisible; };
    FQueryList->OnDatasetFinished = [this](bool ok) { DatasetOperationFinished(ok); };
    // The next read starts from the event loop, not from within the query list's own callback, so
    // that the list can finish its current work first.
    FQueryList->OnDatasetNextRead = [this] {
        if (FDatasetRunning)
            QTimer::singleShot(0, this, [this] {
                // Checked again because finishShowing may have ended the operation between the
                // posting and this call.
                if (FDatasetRunning)
                    DoDataSetReadOperation();
            });
    };
    FSetList = std::make_unique<TFanSetList>(FData->Com());
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global()) {
        FQueryList->ListenTo(h);
        FSetList->ListenTo(h);
    }
    // FanParamsDialog finds the dialog through this pointer. It is set only once the parts above
    // exist, so an exception thrown while building them leaves no pointer to a half-made dialog.
    FData->ParameterDialog = this;
    qApp->installEventFilter(this);
    // The background loader: one attribute per idle step while the dialog
    // exists and types are missing.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(0);
    connect(FIdleTimer, &QTimer::timeout, this, &Tf_EditFanParams::IdleStep);
    FIdleTimer->start();
}

Tf_EditFanParams::~Tf_EditFanParams()
{
    // The filter goes first, so that no application event reaches the object while its parts are
    // being freed.
    qApp->removeEventFilter(this);
    FIsClosing = true;
    if (TFCLAnswerHandler *h = TFCLAnswerHandler::Global()) {
        // Both lists are detached from the handler before they are freed below, and the dialog's
        // own pending queries are withdrawn, so no answer arrives at a deleted object.
        FQueryList->ListenTo(nullptr);
        FSetList->ListenTo(nullptr);
        h->DeletePendingAdhocQueriesOfOwner(this);
    }
    if (FDeviceTypes)
        FDeviceTypes->DestroyAllControls(lv_error);
    // Reverse of the construction order: the device types' tab callback uses FGroupTree, which
    // therefore goes last.
    FQueryList.reset();
    FSetList.reset();
    FDeviceTypes.reset();
    FGroupTree.reset();
    // The override cursor belongs to the whole application and would outlast the dialog.
    restoreCursor();
    // The list empties as its widget goes: Remove need not follow it then.
    if (lb_Fan && tb_entfernen)
        QObject::disconnect(lb_Fan->model(), static_cast<const char *>(nullptr), tb_entfernen, static_cast<const char *>(nullptr));
}

void Tf_EditFanParams::IdleStep()
{
    if (!FDeviceTypes || FDeviceTypes->DevicesLoaded()) {
        FIdleTimer->stop();
        return;
    }
    try {
        FDeviceTypes->LoadNextFCLAttribute();
    } catch (const std::exception &ex) {
        // An exception must not leave a slot called by Qt. Stopping the timer also keeps a lasting
        // error from being logged on every pass of the event loop.
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Laden der Attribute: ") + QString::fromUtf8(ex.what()));
        FIdleTimer->stop();
    }
}

QString Tf_EditFanParams::interfaceAddress(int interfaceID) const
{
    // An unknown interface, or no interface list, gives an empty address.
    if (FData->InterfaceList)
        if (const TECInterface *i = FData->InterfaceList->Read(interfaceID))
            return i->Address();
    return QString();
}

int Tf_EditFanParams::stackOfInterface(int interfaceID) const
{
    // 0 stands for an unknown interface; SensorUnitLines then reports the stack as not known.
    if (FData->InterfaceList)
        if (const TECInterface *i = FData->InterfaceList->Read(interfaceID))
            return i->StackID();
    return 0;
}

QList<QColor> Tf_EditFanParams::statusColors() const
{
    // The order is OK, failure, no communication, warning. The list is empty without display
    // properties, so check it before indexing.
    QList<QColor> c;
    if (TGraphicsData *g = FData->DisplayProperties())
        for (TColor32 v : {g->Colors().FanColorOK32, g->Colors().FanColorFailure32, g->Colors().FanColorNoCom32, g->Colors().FanColorWarning32})
            c << windowColor32(v);
    return c;
}

void Tf_EditFanParams::setStatusText(const QString &text) { StatusText->setText(text); }

void Tf_EditFanParams::restoreCursor()
{
    // Qt stacks override cursors, and each restore removes one. The flag makes repeated calls
    // harmless to a cursor set elsewhere.
    if (FCursorChanged) {
        QGuiApplication::restoreOverrideCursor();
        FCursorChanged = false;
    }
}

QWidget *Tf_EditFanParams::ActivePage() const { return PC_Einstellungen->currentWidget(); }
int Tf_EditFanParams::ActiveGroupID() const { return PageTag(ActivePage()); }

void Tf_EditFanParams::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    UpdateActions(false);
    JvProgress->hide();
    JvProgress->setValue(0);
    fillDatasetActions();
    // Arms the clean-up again: while this is true, hideEvent skips finishShowing.
    FIsClosing = false;
    FFirstRead = true;
    FNewAddress.clear();
    // The one dialog is shown again and again: no notice of an earlier
    // showing stays (a loss of communication the fan has since recovered
    // from, an interrupted or a successful write). The fan chosen next
    // shows the notice its state calls for now.
    FNoCommunication = false;
    FLostLooks = 0;
    l_NoCommunication->hide();
    StatusText->setStyleSheet(QString());
    setStatusText(tr(kHelpHint.toUtf8().constData()));
    TimerCommunication->start();
}

// --- events ----------------------------------------------------------------

bool Tf_EditFanParams::event(QEvent *e)
{
    const int t = int(e->type());
    // Posted by ShowFanParamsDialog once the dialog is visible; FVST_Structure must be set by
    // then. The fan list is filled from here.
    if (t == VentiqMessage::wm_deferredinit) {
        Init(FVST_Structure);
        return true;
    }
    if (t == wm_changetab) {
        ChangeTab();
        return true;
    }
    if (t == wm_setvalidationfocus) {
        // The control may have been disabled or hidden by the time the message is delivered.
        if (FCurrentControl && FCurrentControl->isEnabled() && FCurrentControl->isVisible())
            FCurrentControl->setFocus();
        return true;
    }
    return QDialog::event(e);
}

bool Tf_EditFanParams::eventFilter(QObject *watched, QEvent *event)
{
    if (int(event->type()) == VentiqMessage::wm_refreshfanparams) {
        // The main window forwards the message to the dialog's work.
        RefreshFanParams();
        // False lets the message travel on to its receiver.
        return false;
    }
    // Drag events of a list widget are delivered to its viewport, not to the widget itself.
    if (lb_Fan && watched == lb_Fan->viewport()
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
        // Valid for all three types, since Qt derives the enter and move events from QDropEvent.
        // Returning true below keeps the list's own drop handling out of it.
        auto *drop = static_cast<QDropEvent *>(event);
        if (!AcceptsDrop(drop->source())) {
            drop->ignore();
            return true;
        }
        // A copy: the tree keeps its nodes.
        drop->setDropAction(drop->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::MoveAction);
        drop->accept();
        if (event->type() == QEvent::Drop)
            DropFromTree(drop->source());
        return true;
    }
    // The filter sits on the application (for the message above): only the
    // dialog's own fields are its business. Return in a field of another
    // window (the lock dialog's password) must not write this dialog's values.
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit && edit->window() == this) {
        if (event->type() == QEvent::KeyPress) {
            // The password fields bypass editKeyPress: Return presses the set button and is
            // consumed, other keys are ordinary typing.
            if (edit == tf_Password || edit == tf_PasswordConfirmation) {
                auto *k = static_cast<QKeyEvent *>(event);
                if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                    b_setzen->click();
                    return true;
                }
                return false;
            }
            return editKeyPress(edit, static_cast<QKeyEvent *>(event));
        }
        // Yellow marks the field being edited. The event is not consumed, so the field still
        // handles its focus change.
        if (event->type() == QEvent::FocusIn && !edit->isReadOnly())
            setBase(edit, QColor(Qt::yellow));
        if (event->type() == QEvent::FocusOut && !edit->isReadOnly())
            setBase(edit, windowColor());
    }
    return QDialog::eventFilter(watched, event);
}

void Tf_EditFanParams::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Escape, Cancel, the close box and the program's own close all hide
    // the dialog: the clean-up runs here, once per showing. A hide by the
    // window system (minimising) is none of these.
    if (e->spontaneous() || FIsClosing)
        return;
    finishShowing();
}

void Tf_EditFanParams::finishShowing()
{
    // Set before anything else: a further hide event then does not repeat the clean-up, and the
    // query list sees the dialog as inactive.
    FIsClosing = true;
    TimerCommunication->stop();
    sendCancel();
    FQueryList->ClearQueries();
    // A dataset read already queued with the zero timer checks this flag and does nothing.
    FDatasetRunning = false;
    TimerDataSetTimeout->stop();
    // The shown device type's controls leave the pages: the next showing
    // may be for a fan of another type, whose pages must not show them.
    clearShownValues();
    // The rows and FActivefan refer to data of the structure tree, which may change while the
    // dialog is hidden.
    lb_Fan->clear();
    FActivefan = nullptr;
    restoreCursor();
    VentiqMessage::Post(VentiqMessage::wm_restoretreepopup);
    if (IMainWindowLink *m = FData->MainWindowLink()) {
        // Counterpart of the ChangeMenuStatus(false) in ShowFanParamsDialog.
        m->ChangeMenuStatus(true);
        if (QWidget *w = m->BalloonAnchor()) {
            w->raise();
            w->activateWindow();
        }
    }
}

// ---------------------------------------------------------------------------

Tf_EditFanParams *FanParamsDialog(TData *data) { return qobject_cast<Tf_EditFanParams *>(data->ParameterDialog.data()); }

Tf_EditFanParams *CreateFanParamsDialog(TData *data)
{
    // One dialog per TData: an existing one is handed back, hidden or not.
    if (Tf_EditFanParams *d = FanParamsDialog(data))
        return d;
    QWidget *owner = data->MainWindowLink() ? data->MainWindowLink()->BalloonAnchor() : nullptr;
    try {
        return new Tf_EditFanParams(data, owner);
    } catch (const std::exception &ex) {
        // A failed construction is logged and reported as nullptr, which callers have to check.
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Parameterdialog nicht erzeugt: ") + QString::fromUtf8(ex.what()));
        return nullptr;
    }
}

Tf_EditFanParams *ShowFanParamsDialog(TData *data, Tf_FanStruktur *tree)
{
    if (IMainWindowLink *m = data->MainWindowLink())
        m->ChangeMenuStatus(false);
    QCoreApplication::processEvents();
    Tf_EditFanParams *d = CreateFanParamsDialog(data);
    if (!d)
        return nullptr;
    // The mark keeps repeated showings from adding a connection each time.
    if (tree && !d->property("treeWatched").toBool()) {
        // The dialog goes with the tree window.
        QObject::connect(tree, &QObject::destroyed, d, [data] {
            if (data->ParameterDialog)
                delete data->ParameterDialog.data();
        });
        d->setProperty("treeWatched", true);
    }
    // Drops what an earlier showing left, before show() runs showEvent and the events processed
    // below can use it.
    d->lb_Fan->clear();
    d->FActivefan = nullptr;
    d->FDeviceEntry = nullptr;
    d->FSetTabNumber = -1;
    d->show();
    d->raise();
    d->activateWindow();
    d->FVST_Structure = tree ? tree->VST : nullptr;
    QCoreApplication::processEvents();
    // Posted, not called, so that Init runs from the event loop after the window has appeared.
    // FVST_Structure is assigned above because event() passes it to Init.
    VentiqMessage::Post(VentiqMessage::wm_deferredinit, 0, d);
    return d;
}
