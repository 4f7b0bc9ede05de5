/*
 * Builds the dialog that narrows the failure list and turns the operator's settings into
 * FailureFilter. The constructor creates the controls, connects them and then loads failure kinds
 * and interfaces through FData. Entries change between partner lists by button, double click or
 * drag, and these ways meet in MoveEntry; fans arrive by dragging from the installation tree
 * through DropFromTree. The lists themselves hold the choice until OKClick reads them, fills the
 * filter, calls Callback and closes. An untouched dialog adds no restriction, because dates are
 * compared with their opening values and empty lists are skipped.
 */
#include "ventiq/alarms/FailureFilterDialog.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "ventiq/alarms/DialogParts.h"
#include "ventiq/alarms/UpFehlerListe.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VirtualTree.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {
const QString kSource = QStringLiteral("TolvaFehlerListFilter");
// Under NodeRole a fan entry keeps the address of its tree node's data. Under FCLRole a failure
// entry keeps its FCLName, which goes into the filter in place of the translated text on screen.
constexpr int NodeRole = Qt::UserRole + 1;
constexpr int FCLRole = Qt::UserRole + 2;

// A list with entries filters by them: words holds their filter words
// (word of each entry), joined, and the list's flag and the filter are on.
void listFilter(const QListWidget *list, const std::function<QString(const QListWidgetItem *)> &word, QString &words, int32_t &flag,
                bool &active)
{
    // An empty list leaves words and flag as they were, so the caller must have reset the filter
    // beforehand.
    if (list->count() == 0)
        return;
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << word(list->item(i));
    words = JoinFilterItems(items);
    flag = 1;
    // The flag is set here but not cleared, so one filled list is enough to keep the filter active
    // across several calls.
    active = true;
}
} // namespace

// The order matters: the load functions add to list widgets which the build functions create, and
// connectButtons captures the widget pointers by value, so these must be set by then.
TFilter::TFilter(QWidget *owner, TData *data)
    : QDialog(owner)
    , FData(data)
{
    setObjectName(QStringLiteral("Filter"));
    setWindowTitle(tr("Filter settings"));
    auto *top = new QVBoxLayout(this);
    buildDateBox(top);
    top->addWidget(listPairBox(tr("Interfaces"), tr("Present"), tr("Shown"), "lb_Schnittstellen", "LB_Schnittstellenvis", lb_Schnittstellen,
                               LB_Schnittstellenvis, b_InterfaceRight, b_InterfaceLeft));
    buildFanBox(top);
    top->addWidget(listPairBox(tr("Failure"), tr("Possible"), tr("Shown"), "lb_Fehlerart", "lb_Fehlerartvis", lb_Fehlerart, lb_Fehlerartvis,
                               b_FailureRight, b_FailureLeft));
    buildAcknowledgementBox(top);
    top->addLayout(OkCancelRow(this, b_OK, b_Cancel));
    connectButtons();

    // Opening: failure kinds, dates, interfaces.
    loadFailureKinds();
    // The opening dates double as the reference for OKClick: a date left at its opening value
    // counts as not chosen. With the start left at 1 January 2009 no start date is filtered;
    // moving it to 2 January 2009 switches datefromfilter on.
    FFromDate = QDate(2009, 1, 1);
    FToDate = QDate::currentDate();
    DateTimePickervon->setDate(FFromDate);
    DateTimePickerbis->setDate(FToDate);
    loadInterfaces();
}

TFilter::~TFilter() = default;

void TFilter::buildDateBox(QVBoxLayout *top)
{
    auto *dateBox = new QGroupBox(tr("Date"), this);
    auto *dateLayout = new QHBoxLayout(dateBox);
    DateTimePickervon = new QDateEdit(dateBox);
    DateTimePickerbis = new QDateEdit(dateBox);
    for (QDateEdit *d : {DateTimePickervon, DateTimePickerbis}) {
        d->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
        d->setCalendarPopup(true);
    }
    dateLayout->addWidget(new QLabel(tr("from"), dateBox));
    dateLayout->addWidget(DateTimePickervon);
    dateLayout->addWidget(new QLabel(tr("to"), dateBox));
    dateLayout->addWidget(DateTimePickerbis);
    top->addWidget(dateBox);
}

// Creates two partner lists side by side with the move buttons between them and hands the widgets
// back through the reference parameters, so the caller's members are set once this returns.
QGroupBox *TFilter::listPairBox(const QString &title, const QString &left, const QString &right, const char *leftName,
                                const char *rightName, QListWidget *&l, QListWidget *&r, QPushButton *&toRight, QPushButton *&toLeft)
{
    auto *box = new QGroupBox(title, this);
    auto *g = new QGridLayout(box);
    g->addWidget(new QLabel(left, box), 0, 0);
    g->addWidget(new QLabel(right, box), 0, 2);
    l = new QListWidget(box);
    r = new QListWidget(box);
    l->setObjectName(QLatin1String(leftName));
    r->setObjectName(QLatin1String(rightName));
    for (QListWidget *w : {l, r}) {
        w->setDragEnabled(true);
        w->setAcceptDrops(true);
        w->setDragDropMode(QAbstractItemView::DragDrop);
        w->setDefaultDropAction(Qt::MoveAction);
        // Drag and drop events of a scrolling view arrive at its viewport, so the filter has to
        // sit there and not on the list itself.
        w->viewport()->installEventFilter(this);
    }
    toRight = new QPushButton(QStringLiteral(">"), box);
    toLeft = new QPushButton(QStringLiteral("<"), box);
    auto *mid = new QVBoxLayout;
    mid->addStretch();
    mid->addWidget(toRight);
    mid->addWidget(toLeft);
    mid->addStretch();
    g->addWidget(l, 1, 0);
    g->addLayout(mid, 1, 1);
    g->addWidget(r, 1, 2);
    return box;
}

void TFilter::buildFanBox(QVBoxLayout *top)
{
    auto *fanBox = new QGroupBox(tr("Fans"), this);
    auto *fanLayout = new QHBoxLayout(fanBox);
    lb_Fan = new QListWidget(fanBox);
    lb_Fan->setObjectName(QStringLiteral("lb_Fan"));
    // A list widget allows a single selected row by default; marking several is needed for
    // deleting a selection and for selecting everything.
    lb_Fan->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lb_Fan->setAcceptDrops(true);
    lb_Fan->viewport()->setAcceptDrops(true);
    lb_Fan->viewport()->installEventFilter(this);
    fanLayout->addWidget(lb_Fan, 1);
    auto *fanButtons = new QVBoxLayout;
    fanButtons->addWidget(new QLabel(tr("Drag'n Drop"), fanBox));
    b_DeleteAll = new QPushButton(tr("&Delete all"), fanBox);
    b_DeleteSelected = new QPushButton(tr("Delete &selected"), fanBox);
    b_SelectAll = new QPushButton(tr("Select &all"), fanBox);
    fanButtons->addWidget(b_DeleteAll);
    fanButtons->addWidget(b_DeleteSelected);
    fanButtons->addWidget(b_SelectAll);
    fanButtons->addStretch();
    fanLayout->addLayout(fanButtons);
    top->addWidget(fanBox);
}

void TFilter::buildAcknowledgementBox(QVBoxLayout *top)
{
    auto *ackBox = new QGroupBox(tr("Acknowledgement"), this);
    auto *ackLayout = new QHBoxLayout(ackBox);
    c_receipted = new QCheckBox(tr("show acknowledged"), ackBox);
    c_unreceipted = new QCheckBox(tr("show unacknowledged"), ackBox);
    // Both boxes start ticked, which OKClick treats as no restriction.
    c_receipted->setChecked(true);
    c_unreceipted->setChecked(true);
    ackLayout->addWidget(c_receipted);
    ackLayout->addWidget(c_unreceipted);
    top->addWidget(ackBox);
}

void TFilter::connectButtons()
{
    const QString noInterface = tr("Please select an interface first.");
    const QString noInterfaceBack = tr("Please select an interface first!");
    const QString noFailure = tr("Select one of the possible failure causes first.");
    connectMove(b_InterfaceRight, lb_Schnittstellen, LB_Schnittstellenvis, noInterface);
    connectMove(b_InterfaceLeft, LB_Schnittstellenvis, lb_Schnittstellen, noInterfaceBack);
    connectMove(b_FailureRight, lb_Fehlerart, lb_Fehlerartvis, noFailure);
    connectMove(b_FailureLeft, lb_Fehlerartvis, lb_Fehlerart, noFailure);
    connect(b_DeleteAll, &QPushButton::clicked, lb_Fan, &QListWidget::clear);
    connect(b_DeleteSelected, &QPushButton::clicked, this, [this] {
        // Runs from the end because taking a row out moves the later ones up. With rows 1 and 2
        // selected, a forward loop would remove row 1, find the old row 2 at index 1 and step past
        // it. takeItem gives up ownership, hence the delete.
        for (int i = lb_Fan->count() - 1; i >= 0; --i)
            if (lb_Fan->item(i)->isSelected())
                delete lb_Fan->takeItem(i);
    });
    connect(b_SelectAll, &QPushButton::clicked, lb_Fan, &QListWidget::selectAll);
    connect(b_OK, &QPushButton::clicked, this, &TFilter::OKClick);
    connect(b_Cancel, &QPushButton::clicked, this, [this] {
        // Set before close() so that code reacting to the closing can already tell a cancel from
        // an OK.
        FIsAbbruch = true;
        close();
    });
}

// Gives the button and a double click in the source list the same effect. The lambdas hold their
// own copy of noSelection, since the reference is gone when they run.
void TFilter::connectMove(QPushButton *button, QListWidget *from, QListWidget *to, const QString &noSelection)
{
    connect(button, &QPushButton::clicked, this, [=, this] { MoveEntry(from, to, noSelection); });
    connect(from, &QListWidget::itemDoubleClicked, this, [=, this] { MoveEntry(from, to, noSelection); });
}

// Walks the definitions with a First/Next pair; an entry with ID -1000 marks the end and is not
// listed. An exception ends the walk, is logged, and leaves the kinds read so far in the list.
void TFilter::loadFailureKinds()
{
    IruvoMarlun *com = FData->Com();
    try {
        FailureDefinitionEntry e;
        OleCheck(com->GetFailureDefinitionFirst(e), "GetFailureDefinitionFirst");
        while (e.ID != -1000) {
            auto *item = new QListWidgetItem(e.LanguageText, lb_Fehlerart);
            item->setData(FCLRole, e.FCLName);
            // Starts from a fresh entry so that no field of the previous definition can linger in
            // the next one.
            e = FailureDefinitionEntry();
            OleCheck(com->GetFailureDefinitionNext(e), "GetFailureDefinitionNext");
        }
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler bei Ermittlung der Fehlerdefinitionen"), e);
    }
}

// Interfaces are numbered from 1 to count. If the count cannot be had, the loop does not run and
// the list stays empty.
void TFilter::loadInterfaces()
{
    IruvoMarlun *com = FData->Com();
    int32_t count = 0;
    bool counted = true;
    try {
        OleCheck(com->GetInterfaceCount(count), "GetInterfaceCount");
    } catch (const std::exception &) {
        counted = false;
    }
    for (int i = 1; counted && i <= count; ++i) {
        // The try block sits inside the loop so that one bad interface costs just its own entry:
        // with a count of 3 and a failure at 2, interfaces 1 and 3 are still listed.
        try {
            InterfaceEntry e;
            OleCheck(com->GetInterface(i, e), "GetInterface");
            lb_Schnittstellen->addItem(e.interfaceadress);
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kSource,
                        QStringLiteral("Fehler bei Ermittlung der Schnittstellen beim Fehlerlistefilter: ") + QString::fromUtf8(e.what()));
        }
    }
}

// Moves the current entry of from to the end of to. An empty source list is passed over silently,
// while a list with entries but no selection brings up noSelection as a warning.
void TFilter::MoveEntry(QListWidget *from, QListWidget *to, const QString &noSelection)
{
    if (from->count() == 0)
        return;
    QListWidgetItem *item = from->currentItem();
    // A list can have a current item that is not selected, so both are checked.
    if (!item || !item->isSelected()) {
        MessageBoxes::Warning(noSelection);
        return;
    }
    // The item object itself changes lists: takeItem releases it and addItem takes it over. Its
    // data roles go along, so a failure kind keeps its FCLName, and an entry is never in both
    // lists.
    to->addItem(from->takeItem(from->row(item)));
}

// Takes over drag and drop for the five lists. Returning true keeps the event from the list's own
// handling, which would otherwise insert the dragged data itself; other events go on to QDialog.
bool TFilter::eventFilter(QObject *watched, QEvent *event)
{
    // The partner lists accept drags only from each other; the fan list only
    // from the installation tree.
    const QHash<QObject *, QListWidget *> partner = {{lb_Schnittstellen->viewport(), LB_Schnittstellenvis},
                                                     {LB_Schnittstellenvis->viewport(), lb_Schnittstellen},
                                                     {lb_Fehlerart->viewport(), lb_Fehlerartvis},
                                                     {lb_Fehlerartvis->viewport(), lb_Fehlerart}};
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // Drag enter and drag move events both derive from QDropEvent, so this one cast serves for
        // either.
        auto *d = static_cast<QDropEvent *>(event);
        if (watched == lb_Fan->viewport()) {
            auto *view = qobject_cast<QAbstractItemView *>(d->source());
            // The installation tree is recognised by its object name, so renaming that view would
            // stop fans from being dropped here.
            if (view && view->objectName() == QLatin1String("VST"))
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
        if (QListWidget *p = partner.value(watched)) {
            if (d->source() == p)
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::Drop) {
        auto *d = static_cast<QDropEvent *>(event);
        if (watched == lb_Fan->viewport()) {
            if (auto *view = qobject_cast<QAbstractItemView *>(d->source()))
                DropFromTree(view);
            // Reports a copy so that the tree, as the drag's source, has no reason to remove the
            // dragged nodes.
            d->setDropAction(Qt::CopyAction);
            d->accept();
            return true;
        }
        if (QListWidget *p = partner.value(watched)) {
            const bool interfaces = p == lb_Schnittstellen || p == LB_Schnittstellenvis;
            const QString text = interfaces ? (p == lb_Schnittstellen ? tr("Please select an interface first.") : tr("Please select an interface first!"))
                                            : tr("Select one of the possible failure causes first.");
            // The dropped data is not read: p is the list the drag came from, and its current
            // entry is moved just as the button would do it. The viewport's parent is the
            // receiving list.
            MoveEntry(p, static_cast<QListWidget *>(watched->parent()), text);
            // MoveEntry has already taken the entry out. If the drop were reported as a move, the
            // source view would afterwards delete its selected rows, and with them a further
            // entry.
            d->setDropAction(Qt::IgnoreAction);
            d->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFilter::addFan(TStructureTreeNodeData *node)
{
    auto *item = new QListWidgetItem(node->Title, lb_Fan);
    // Stores the bare address without owning the node data, which must therefore live until
    // OKClick has read FanAdress through it.
    item->setData(NodeRole, QVariant::fromValue(quintptr(node)));
}

// Adds the tree's selection to the fan list. The first selected node decides: if it is a fan, the
// selected fans are added and other nodes skipped; otherwise it is taken as a group and its fans
// are added.
void TFilter::DropFromTree(QAbstractItemView *tree)
{
    if (!FData->Treeview || !tree->selectionModel())
        return;
    auto *model = FData->Treeview->Model();
    QList<QStandardItem *> selected;
    // Walking the whole tree yields the selected nodes in tree order, whatever order they were
    // clicked in.
    for (QStandardItem *n = FData->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n))
        if (tree->selectionModel()->isSelected(n->index()))
            selected << n;
    Q_UNUSED(model);
    if (selected.isEmpty())
        return;
    TStructureTreeNodeData *first = FData->Treeview->GetNodeData(selected.first());
    if (!first)
        return;
    if (first->NodeType == stFanNode) {
        for (QStandardItem *n : selected)
            if (TStructureTreeNodeData *d = FData->Treeview->GetNodeData(n); d && d->NodeType == stFanNode)
                addFan(d);
        return;
    }
    TStructureTreeController *tc = FData->Tree();
    // For a group just the first selected node counts, and it must contain fans directly;
    // otherwise the operator is warned and nothing is added.
    if (!tc || !tc->ContainsFansDirectly(selected.first())) {
        MessageBoxes::Warning(tr("You cannot select a group which contains no fans."));
        return;
    }
    QList<TStructureTreeNodeData *> fans;
    tc->GetChildFanData(selected.first(), fans);
    for (TStructureTreeNodeData *d : fans)
        addFan(d);
    // RemoveDuplicateFans: the first entry of each node stays.
    QSet<quintptr> seen;
    // Covers the whole list, including fans from earlier drops. The index advances only past
    // entries that stay, because a removal brings the next one to the same row: for nodes A, B, A
    // the third row is removed and the loop ends at a count of 2.
    for (int i = 0; i < lb_Fan->count();) {
        const quintptr p = lb_Fan->item(i)->data(NodeRole).value<quintptr>();
        if (seen.contains(p)) {
            delete lb_Fan->takeItem(i);
        } else {
            seen.insert(p);
            ++i;
        }
    }
}

void TFilter::OKClick()
{
    // Clears the previous settings first, as the steps below write a field just when its
    // restriction is in use.
    ResetFailureFilter();
    TFailureFilter &f = FailureFilter;
    if (DateTimePickervon->date() != FFromDate) {
        f.datefrom = DateTexts::DateToText(DateTimePickervon->date());
        f.datefromfilter = 1;
        f.FilterActive = true;
    }
    if (DateTimePickerbis->date() != FToDate) {
        f.dateuntil = DateTexts::DateToText(DateTimePickerbis->date());
        f.dateuntilfilter = 1;
        f.FilterActive = true;
    }
    listFilter(LB_Schnittstellenvis, [](const QListWidgetItem *item) { return item->text(); }, f.interfaces, f.interfacesfilter,
               f.FilterActive);
    listFilter(lb_Fan,
               [](const QListWidgetItem *item) {
                   return reinterpret_cast<TStructureTreeNodeData *>(item->data(NodeRole).value<quintptr>())->FanAdress;
               },
               f.fans, f.fansfilter, f.FilterActive);
    listFilter(lb_Fehlerartvis, [](const QListWidgetItem *item) { return item->data(FCLRole).toString(); }, f.failures,
               f.failuresfilter, f.FilterActive);
    // Equal boxes, both ticked or both empty, mean no restriction. Acknowledged alone gives 1,
    // unacknowledged alone gives 2.
    if (c_receipted->isChecked() != c_unreceipted->isChecked()) {
        f.FilterActive = true;
        f.acknowledgedfilter = c_receipted->isChecked() ? 1 : 2;
    }
    // Runs while the dialog is still open, so the receiver can use the pointer it is given.
    if (Callback)
        Callback(this);
    close();
}

void TFilter::closeEvent(QCloseEvent *e)
{
    e->accept();
    // Ends a modal run as well. The result is Rejected even after OK, so callers must go by
    // Callback or FIsAbbruch and not by the result code.
    QDialog::done(QDialog::Rejected);
    if (QWidget *w = parentWidget()) {
        w->raise();
        w->activateWindow();
    }
}
