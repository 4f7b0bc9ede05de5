/*
 * Builds the dialogs in which the operator names a new group, or picks the group or interface
 * converter that takes over the members of a deleted one, along with the texts, colours and icons
 * of their rows. The two selection dialogs share a base that holds the tree, its model and the
 * buttons; when the current row changes, it asks the derived class's MayFocus and returns to the
 * former row on a refusal. View() hands out callbacks that clear and fill the tree. Each tree item
 * carries in kRowRole the index of its record in the dialog's list, so model and list must be
 * filled and cleared together.
 */
#include "ventiq/wizard/TolvaDetectWizardNewGroup.h"

#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/MessageBoxes.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

// Takes a colour with red in the lowest byte, the reverse of the usual web notation: 0x808000
// gives red 0, green 128, blue 128, a teal. Bits above the lowest 24 are ignored.
QColor WindowsColor(uint32_t value) { return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF)); }

// A fan "Roof" with address 5 on COM3 becomes "Roof (5 @ COM3)", or "Roof (5)" when the interface
// text is empty. A group shows its map file in the brackets, or its bare name when it has none.
QString GroupRowText(const TUpDetectWizardGroupDataEntry &row, const QString &interfaceText)
{
    if (row.FNodeType == TFan) {
        QString inner = row.FFanAddress;
        if (!interfaceText.isEmpty())
            inner += QStringLiteral(" @ ") + interfaceText;
        return row.FName + QStringLiteral(" (") + inner + QLatin1Char(')');
    }
    if (!row.FMapFileName.isEmpty())
        return row.FName + QStringLiteral(" (") + row.FMapFileName + QLatin1Char(')');
    return row.FName;
}

// The tests run in the same order as in GroupRowText: fans are grey whatever else they carry,
// groups with a map file teal, other groups black.
QColor GroupRowColor(const TUpDetectWizardGroupDataEntry &row)
{
    if (row.FNodeType == TFan)
        return WindowsColor(0xA4A0A0);
    if (!row.FMapFileName.isEmpty())
        return WindowsColor(0x808000);
    return QColor(Qt::black);
}

// ---------------------------------------------------------------------------
// Row pictures

namespace {
// Node pictures of the structure tree: a zone without reports, its open
// form, a fan not yet initialised (all neutral grey).
constexpr int kGroupPicture = 6;
constexpr int kFanPicture = 12;

// Computers and interfaces drawn on 16 x 16 in the frame and face colours
// of the program's tool pictures.
QPixmap drawnPicture(TWizardRowPicture picture)
{
    // Starts transparent so that the row's background shows around the figure; a new QPixmap has
    // undefined content until it is filled.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor frame(40, 60, 110), face(210, 225, 250);
    // Pen and brush set here are the default for the cases below; a case that needs others changes
    // them itself and need not restore them, since the painter ends with this call.
    p.setPen(QPen(frame, 1));
    p.setBrush(face);
    switch (picture) {
    case TWizardRowPicture::Computer:
        // A pen one unit wide centred on a half coordinate covers exactly one pixel row or column,
        // so the edges stay sharp despite antialiasing. Whole numbers would smear each line over
        // two pixels.
        p.drawRect(QRectF(1.5, 1.5, 13, 9));
        // fillRect ignores pen and brush, so the screen area gets no frame of its own; its whole
        // coordinates fill complete pixels.
        p.fillRect(QRectF(3, 3, 10, 6), QColor(120, 160, 220));
        p.drawLine(QPointF(8, 10.5), QPointF(8, 13));
        p.drawLine(QPointF(4, 14.5), QPointF(12, 14.5));
        break;
    case TWizardRowPicture::RS232: {
        // A nine-pin plug seen from the front.
        QPainterPath shell;
        shell.moveTo(1.5, 4.5);
        shell.lineTo(14.5, 4.5);
        shell.lineTo(12.5, 11.5);
        shell.lineTo(3.5, 11.5);
        shell.closeSubpath();
        p.drawPath(shell);
        // Without an outline the pins keep their radius of 0.8; the frame pen would add half its
        // width all round and make them nearly touch.
        p.setPen(Qt::NoPen);
        p.setBrush(frame);
        // Five pins stand at x = 3.6 to 12.4 in steps of 2.2. The four below start 1.1 further
        // right, half a step, and so sit in the gaps.
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(3.6 + i * 2.2, 6.8), 0.8, 0.8);
        for (int i = 0; i < 4; ++i)
            p.drawEllipse(QPointF(4.7 + i * 2.2, 9.3), 0.8, 0.8);
        break;
    }
    case TWizardRowPicture::TCP:
        // Three computers on one network.
        p.drawLine(QPointF(8, 5), QPointF(8, 9));
        p.drawLine(QPointF(3, 9.5), QPointF(13, 9.5));
        p.drawLine(QPointF(3, 9.5), QPointF(3, 11));
        p.drawLine(QPointF(13, 9.5), QPointF(13, 11));
        // Drawn after the connecting lines, so that its filled face covers the upper end of the
        // stem, which starts at y = 5 while the box reaches down to 5.5.
        p.drawRect(QRectF(5.5, 1.5, 5, 4));
        p.drawRect(QRectF(0.5, 11.5, 5, 4));
        p.drawRect(QRectF(10.5, 11.5, 5, 4));
        break;
    case TWizardRowPicture::Bluetooth: {
        p.setBrush(QColor(30, 90, 200));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2.5, 0.5, 11, 15), 5, 5);
        QPainterPath rune;
        rune.moveTo(5, 5);
        rune.lineTo(11, 10.5);
        rune.lineTo(8, 13);
        rune.lineTo(8, 3);
        rune.lineTo(11, 5.5);
        rune.lineTo(5, 11);
        p.setPen(QPen(Qt::white, 1.3));
        // The rune is an open path, and drawPath would fill it as if it were closed; with no brush
        // only the white stroke appears.
        p.setBrush(Qt::NoBrush);
        p.drawPath(rune);
        break;
    }
    case TWizardRowPicture::USB: {
        // The trident.
        p.setPen(QPen(frame, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(8, 2), QPointF(8, 13));
        p.drawLine(QPointF(8, 10), QPointF(4, 7));
        p.drawLine(QPointF(4, 7), QPointF(4, 5));
        p.drawLine(QPointF(8, 8.5), QPointF(12, 6));
        p.drawLine(QPointF(12, 6), QPointF(12, 4.5));
        p.setBrush(frame);
        p.drawEllipse(QPointF(8, 13.5), 1.6, 1.6);
        p.drawEllipse(QPointF(4, 4.5), 1.2, 1.2);
        p.drawRect(QRectF(11, 3, 2, 2));
        QPainterPath tip;
        tip.moveTo(8, 0.5);
        tip.lineTo(10, 3);
        tip.lineTo(6, 3);
        tip.closeSubpath();
        p.drawPath(tip);
        break;
    }
    // Pictures without a drawing here give a fully transparent pixmap. The node pictures do not
    // come this way, as WizardRowPicture takes them from the structure window's list.
    default:
        break;
    }
    // Ends painting before pm is returned, so the pixmap is not handed out while a painter is
    // still active on it.
    p.end();
    return pm;
}
} // namespace

QIcon WizardRowPicture(TWizardRowPicture picture)
{
    // value() returns an empty icon when the list is shorter than the index asked for, so a
    // missing node picture leaves the row without an icon instead of reading past the end.
    const QList<QIcon> &nodes = Tf_FanStruktur::NodePictures();
    switch (picture) {
    case TWizardRowPicture::Fan: return nodes.value(kFanPicture);
    case TWizardRowPicture::Group: return nodes.value(kGroupPicture);
    case TWizardRowPicture::OpenGroup: return nodes.value(Tf_FanStruktur::PictureIndex(kGroupPicture, true));
    default: break;
    }
    // Each picture is drawn on its first request and then served from this table. The table is
    // local because a pixmap may be made only once the application object exists, and it has no
    // lock, so calls belong on the GUI thread.
    static QHash<int, QIcon> drawn;
    if (const auto found = drawn.constFind(int(picture)); found != drawn.constEnd())
        return *found;
    const QIcon icon(drawnPicture(picture));
    drawn.insert(int(picture), icon);
    return icon;
}

QIcon InterfaceRowPicture(const TInterfaceData &row)
{
    // Tested before the interface type, because a computer row gets the computer picture whatever
    // its InterfaceType holds.
    if (row.EntryType == TInterfaceEntryType::TComputer)
        return WizardRowPicture(TWizardRowPicture::Computer);
    switch (row.InterfaceType) {
    case TRS232: return WizardRowPicture(TWizardRowPicture::RS232);
    case TTCP: return WizardRowPicture(TWizardRowPicture::TCP);
    case TBluetooth: return WizardRowPicture(TWizardRowPicture::Bluetooth);
    case TUSB: return WizardRowPicture(TWizardRowPicture::USB);
    }
    // An interface type without a picture gives an empty icon, and the row then shows its text
    // alone.
    return QIcon();
}

QPixmap WizardPanelPicture(TWizardRowPicture picture, int size)
{
    // Drawn small and scaled up: the same picture as the rows', larger.
    const QPixmap small = WizardRowPicture(picture).pixmap(16, 16);
    return small.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// ---------------------------------------------------------------------------

Tf_TolvaDetectNewGroup::Tf_TolvaDetectNewGroup(QWidget *owner, bool enableCount, const QString &title)
    : QDialog(owner)
{
    // The count row is built even when enableCount is false and merely hidden. It then keeps its
    // initial "1", so GetCount gives 1 without needing to know the mode.
    setObjectName(QStringLiteral("f_TolvaDetectNewGroup"));
    setWindowTitle(title);
    auto *outer = new QHBoxLayout(this);
    i_picture = new QLabel(this);
    i_picture->setObjectName(QStringLiteral("i_picture"));
    i_picture->setPixmap(WizardPanelPicture(TWizardRowPicture::Group, 48));
    i_picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    outer->addWidget(i_picture);
    auto *grid = new QGridLayout;
    outer->addLayout(grid, 1);
    grid->addWidget(new QLabel(tr("Group name"), this), 0, 0);
    tf_name = new QLineEdit(this);
    tf_name->setObjectName(QStringLiteral("tf_name"));
    tf_name->setMaxLength(64);
    grid->addWidget(tf_name, 0, 1);
    l_number = new QLabel(tr("Number of groups to create"), this);
    grid->addWidget(l_number, 1, 0);
    tf_number = new QLineEdit(QStringLiteral("1"), this);
    tf_number->setObjectName(QStringLiteral("tf_number"));
    tf_number->setMaxLength(3);
    // The empty text has to be valid, otherwise the operator could not delete the "1" before
    // typing another number. Leaving the field empty is put right in eventFilter.
    tf_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), tf_number));
    tf_number->installEventFilter(this);
    grid->addWidget(tf_number, 1, 1);
    l_number->setVisible(enableCount);
    tf_number->setVisible(enableCount);
    auto *buttons = new QHBoxLayout;
    b_ok = new QPushButton(tr("&OK"), this);
    b_ok->setDefault(true);
    b_cancel = new QPushButton(tr("&Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(b_ok);
    buttons->addWidget(b_cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // accept is virtual, so this connection still ends in the override below with its check of the
    // name.
    connect(b_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_cancel, &QPushButton::clicked, this, &QDialog::reject);
    tf_name->setFocus();
}

QString Tf_TolvaDetectNewGroup::GetName() const { return tf_name->text(); }

// Keeps the dialog open while the name is empty or consists of blanks only. The check trims a
// copy: GetName returns the text as typed, with any blanks around it.
void Tf_TolvaDetectNewGroup::accept()
{
    if (tf_name->text().trimmed().isEmpty()) {
        MessageBoxes::Error(tr("Please enter a name for the group."));
        tf_name->setFocus();
        return;
    }
    QDialog::accept();
}

// Cuts to the same 64 characters that the input field allows; both numbers have to change
// together.
void Tf_TolvaDetectNewGroup::SetName(const QString &value) { tf_name->setText(value.left(64)); }

// An empty field counts as 1 here as well, because Enter can accept the dialog while the field
// still has the focus, before eventFilter has put the 1 back.
int Tf_TolvaDetectNewGroup::GetCount() const
{
    const int n = tf_number->text().toInt();
    return tf_number->text().isEmpty() ? 1 : n;
}

bool Tf_TolvaDetectNewGroup::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the count empty or at 0 puts 1 back.
    if (watched == tf_number && event->type() == QEvent::FocusOut && tf_number->text().toInt() == 0)
        tf_number->setText(QStringLiteral("1"));
    // The event is passed on even after the correction, since the line edit needs its own
    // focus-out handling, for example to stop the cursor.
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

Tf_TolvaDetectWizardSelectNewParent::Tf_TolvaDetectWizardSelectNewParent(QWidget *owner, const QString &headerText, const QString &title)
    : QDialog(owner)
{
    setWindowTitle(title);
    setMinimumSize(530, 325);
    auto *v = new QVBoxLayout(this);
    // The white header panel: a picture and the word-wrapped text.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("p_header"));
    header->setAttribute(Qt::WA_StyledBackground);
    // The selector names the object, so the white background applies to the panel and not to the
    // labels inside it. It must match the object name set above.
    header->setStyleSheet(QStringLiteral("#p_header { background: white; }"));
    auto *headerRow = new QHBoxLayout(header);
    i_header = new QLabel(header);
    i_header->setObjectName(QStringLiteral("i_header"));
    i_header->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    headerRow->addWidget(i_header);
    l_header = new QLabel(headerText, header);
    l_header->setObjectName(QStringLiteral("l_header"));
    l_header->setWordWrap(true);
    headerRow->addWidget(l_header, 1);
    v->addWidget(header);
    VST_Parent = new QTreeView(this);
    VST_Parent->setObjectName(QStringLiteral("VST_Parent"));
    VST_Parent->setHeaderHidden(true);
    VST_Parent->setDragEnabled(false);
    VST_Parent->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model starts empty; the derived class fills it through its View() callbacks.
    FModel = new QStandardItemModel(this);
    VST_Parent->setModel(FModel);
    v->addWidget(VST_Parent);
    auto *buttons = new QHBoxLayout;
    b_ok = new QPushButton(tr("&OK"), this);
    // OK stays disabled until a row has passed MayFocus. It need not be disabled again on a
    // refused row, because the selection then goes back to the former one.
    b_ok->setEnabled(false);
    b_cancel = new QPushButton(tr("&Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(b_ok);
    buttons->addWidget(b_cancel);
    v->addLayout(buttons);
    connect(b_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would be tied to the old one.
    connect(VST_Parent->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &now, const QModelIndex &before) {
        if (FReverting || !now.isValid())
            return;
        if (!MayFocus(FModel->itemFromIndex(now))) {
            // setCurrentIndex emits currentChanged again from inside this handler. The flag stops
            // that nested call, which would otherwise check the former row once more. If the very
            // first choice is refused, before is invalid, so no row is current and OK stays
            // disabled.
            FReverting = true;
            VST_Parent->selectionModel()->setCurrentIndex(before, QItemSelectionModel::ClearAndSelect);
            FReverting = false;
            return;
        }
        b_ok->setEnabled(true);
    });
}

void Tf_TolvaDetectWizardSelectNewParent::ExpandAll() { VST_Parent->expandAll(); }

// ---------------------------------------------------------------------------

Tf_TolvaDetectWizardSelectParentGroup::Tf_TolvaDetectWizardSelectParentGroup(QWidget *owner, TIsNodeAllowedTarget nodeAllowed,
                                                                             int32_t deletedGroupID)
    : Tf_TolvaDetectWizardSelectNewParent(owner,
                                          tr("Please select the new group the subgroups or fans shall be assigned to. Pressing cancel aborts "
                                             "the requested deletion completely."),
                                          tr("Select a group"))
    , FDeleteGroupID(deletedGroupID)
    , FNodeAllowedCheck(std::move(nodeAllowed))
{
    setObjectName(QStringLiteral("f_TolvaDetectWizardSelectParentGroup"));
    i_header->setPixmap(WizardPanelPicture(TWizardRowPicture::Group, 32));
    // A group shows its open picture while expanded.
    auto groupPicture = [this](const QModelIndex &index, bool open) {
        // The range check guards the lookup in the list, and the type check keeps a fan's picture
        // from being replaced by a group's.
        QStandardItem *item = FModel->itemFromIndex(index);
        const int r = item ? item->data(kRowRole).toInt() : -1;
        if (r >= 0 && size_t(r) < FShownGroups.size() && FShownGroups[size_t(r)]->FNodeType == TGroup)
            item->setIcon(WizardRowPicture(open ? TWizardRowPicture::OpenGroup : TWizardRowPicture::Group));
    };
    connect(VST_Parent, &QTreeView::expanded, this, [groupPicture](const QModelIndex &i) { groupPicture(i, true); });
    connect(VST_Parent, &QTreeView::collapsed, this, [groupPicture](const QModelIndex &i) { groupPicture(i, false); });
}

// The model belongs to the base class and outlives this class's lists, so it is emptied here,
// while the records its items refer to still exist.
Tf_TolvaDetectWizardSelectParentGroup::~Tf_TolvaDetectWizardSelectParentGroup() { ClearGroupTree(); }

// The callbacks hold a bare pointer to this dialog and must not be called after it is destroyed.
TolvaDetectWizardGroupFull_Intf Tf_TolvaDetectWizardSelectParentGroup::View()
{
    TolvaDetectWizardGroupFull_Intf v;
    v.ClearGroupTree = [this] { ClearGroupTree(); };
    v.AddGroupToTree = [this](TGroupType t, int32_t id, int32_t parent, const QString &name, const QString &address, int32_t intf,
                              const QString &intfAdr, const QString &map) { AddGroupToTree(t, id, parent, name, address, intf, intfAdr, map); };
    return v;
}

// The items hold indexes into FShownGroups, so emptying only one of the two would make rows point
// to wrong or absent records. Afterwards numbering starts again at 0.
void Tf_TolvaDetectWizardSelectParentGroup::ClearGroupTree()
{
    FModel->clear();
    FShownGroups.clear();
    FWaitingGroups.clear();
}

QStandardItem *Tf_TolvaDetectWizardSelectParentGroup::FindGroup(int32_t id) const
{
    // Only groups are compared, so a fan with the same number is not taken for a parent. The
    // position found is then searched in kRowRole through all levels of the tree, and the first
    // hit is enough because each position is given to one item.
    for (size_t i = 0; i < FShownGroups.size(); ++i)
        if (FShownGroups[i]->FNodeType == TGroup && FShownGroups[i]->FID == id) {
            const QModelIndexList hits = FModel->match(FModel->index(0, 0), kRowRole, int(i), 1, Qt::MatchExactly | Qt::MatchRecursive);
            return hits.isEmpty() ? nullptr : FModel->itemFromIndex(hits.first());
        }
    return nullptr;
}

QStandardItem *Tf_TolvaDetectWizardSelectParentGroup::Place(TUpDetectWizardGroupDataEntry *row)
{
    auto *item = new QStandardItem(GroupRowText(*row, row->FInterfaceAdr));
    item->setEditable(false);
    QColor c = GroupRowColor(*row);
    // The group about to be deleted is greyed, overriding the colour that its map file would give
    // it.
    if (row->FNodeType == TGroup && row->FID == FDeleteGroupID)
        c = WindowsColor(0xA4A0A0);
    item->setForeground(c);
    item->setIcon(WizardRowPicture(row->FNodeType == TFan ? TWizardRowPicture::Fan : TWizardRowPicture::Group));
    // This is the index the record will get, not one it already has: with four records shown the
    // item gets 4, and the caller's next push_back has to fill that place.
    item->setData(int(FShownGroups.size()), kRowRole);
    return item;
}

void Tf_TolvaDetectWizardSelectParentGroup::AddGroupToTree(TGroupType nodeType, int32_t nodeID, int32_t parentID, const QString &name,
                                                           const QString &fanAddress, int32_t interfaceID, const QString &interfaceAdr,
                                                           const QString &mapFileName)
{
    auto row = std::make_unique<TUpDetectWizardGroupDataEntry>(nodeType, nodeID, parentID, name, fanAddress, interfaceID, interfaceAdr, mapFileName);
    // Parent 0 means the top level. Any other parent that is not shown yet sends the row to the
    // waiting list, where it stays unseen until that group arrives or the tree is cleared.
    QStandardItem *parent = parentID == 0 ? FModel->invisibleRootItem() : FindGroup(parentID);
    if (!parent) {
        FWaitingGroups.push_back(std::move(row));
        return;
    }
    // Place has to run before push_back, as it takes the list's size as the row's index. The item
    // joins the tree last, so its record can already be found by then.
    QStandardItem *item = Place(row.get());
    FShownGroups.push_back(std::move(row));
    parent->appendRow(item);
    if (nodeType != TGroup)
        return;
    // Children that arrived before this group.
    for (size_t i = 0; i < FWaitingGroups.size();) {
        if (FWaitingGroups[i]->FParentID == nodeID) {
            // The entry is taken out before the nested call, since that call may change the
            // waiting list itself. If fan 12 (parent 5) and group 5 (parent 2) wait, adding group
            // 2 places group 5, whose own call then places fan 12.
            std::unique_ptr<TUpDetectWizardGroupDataEntry> w = std::move(FWaitingGroups[i]);
            FWaitingGroups.erase(FWaitingGroups.begin() + long(i));
            AddGroupToTree(w->FNodeType, w->FID, w->FParentID, w->FName, w->FFanAddress, w->FInterfaceID, w->FInterfaceAdr, w->FMapFileName);
            // Nested calls may have removed entries at any position, so the old index means
            // nothing and the search starts over.
            i = 0;
        } else {
            ++i;
        }
    }
}

// The record stays owned by the dialog; the pointer holds until the tree is cleared or the dialog
// destroyed, so callers should copy what they need before that. It is null when no row is current.
TUpDetectWizardGroupDataEntry *Tf_TolvaDetectWizardSelectParentGroup::GetNewParentGroup() const
{
    const QModelIndex i = VST_Parent->currentIndex();
    if (!i.isValid())
        return nullptr;
    const int r = i.data(kRowRole).toInt();
    return r >= 0 && size_t(r) < FShownGroups.size() ? FShownGroups[size_t(r)].get() : nullptr;
}

bool Tf_TolvaDetectWizardSelectParentGroup::MayFocus(QStandardItem *item)
{
    const int r = item->data(kRowRole).toInt();
    if (r < 0 || size_t(r) >= FShownGroups.size())
        return false;
    const TUpDetectWizardGroupDataEntry &row = *FShownGroups[size_t(r)];
    if (row.FNodeType == TFan)
        return false;
    if (FNodeAllowedCheck && FNodeAllowedCheck(row.FID))
        return false;
    // Only the first top-level row counts as root, and it is refused once it has two or more
    // children. Further top-level rows follow the rule for ordinary groups below.
    const bool isRoot = !item->parent() && item->row() == 0;
    if (isRoot && item->rowCount() > 1)
        return false;
    if (!isRoot && item->rowCount() > 0) {
        // Only the first child decides: a group whose first child is a group is refused, while one
        // that starts with a fan, or has no children, passes.
        const int c = item->child(0)->data(kRowRole).toInt();
        if (FShownGroups[size_t(c)]->FNodeType == TGroup)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

Tf_TolvaDetectWizardSelectParentConverter::Tf_TolvaDetectWizardSelectParentConverter(QWidget *owner, int32_t deletedInterfaceID,
                                                                                     TCanMoveFansInterface nodeAllowed)
    : Tf_TolvaDetectWizardSelectNewParent(owner,
                                          tr("Please select the new interface converter the fans shall be assigned to. Pressing cancel "
                                             "aborts the requested deletion completely."),
                                          tr("Select interface converter"))
    , FDeletedInterfaceID(deletedInterfaceID)
    , FNodeAllowed(std::move(nodeAllowed))
{
    setObjectName(QStringLiteral("f_TolvaDetectWizardSelectParentConverter"));
    // With the base's minimum of 530 by 325 this fixes the width and lets only the height grow, up
    // to 600.
    setMaximumSize(530, 600);
    i_header->setPixmap(WizardPanelPicture(TWizardRowPicture::RS232, 32));
}

// Empties the base's model while this class's records still exist, as in the group dialog.
Tf_TolvaDetectWizardSelectParentConverter::~Tf_TolvaDetectWizardSelectParentConverter() { ClearInterfaceList(); }

TolvaDetectWizardInterfaces_Intf Tf_TolvaDetectWizardSelectParentConverter::View()
{
    TolvaDetectWizardInterfaces_Intf v;
    v.ClearInterfaceList = [this] { ClearInterfaceList(); };
    v.AddInterfaceToList = [this](const TInterfaceData &d, int32_t id, int32_t parent) { AddInterfaceToList(d, id, parent); };
    return v;
}

void Tf_TolvaDetectWizardSelectParentConverter::ClearInterfaceList()
{
    FModel->clear();
    FShownInterfaces.clear();
    FWaitingInterfaces.clear();
}

void Tf_TolvaDetectWizardSelectParentConverter::AddInterfaceToList(const TInterfaceData &data, int32_t nodeID, int32_t parentID)
{
    auto row = std::make_unique<TInterfaceData>(data);
    // The ids passed in replace those copied from data. parentID ends up in ComputerID for both
    // kinds of row, and the search below relies on it: an interface added with parent 2 goes under
    // the computer row whose ComputerID is 2.
    row->InterfaceID = nodeID;
    row->ComputerID = parentID;
    QStandardItem *parent = FModel->invisibleRootItem();
    if (row->EntryType == TInterfaceEntryType::TInterface) {
        parent = nullptr;
        for (int i = 0; i < FModel->rowCount(); ++i) {
            // Top-level rows are computers only, because an interface is never appended there, so
            // searching this one level is enough.
            QStandardItem *c = FModel->item(i);
            if (FShownInterfaces[size_t(c->data(kRowRole).toInt())]->ComputerID == parentID) {
                parent = c;
                break;
            }
        }
        if (!parent) {
            FWaitingInterfaces.push_back(std::move(row));
            return;
        }
    }
    QString text = row->InterfaceAdr;
    if (row->EntryType == TInterfaceEntryType::TInterface)
        text += QStringLiteral(" (") + row->StackName + QLatin1Char(')');
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    if (row->EntryType == TInterfaceEntryType::TComputer)
        item->setForeground(WindowsColor(0xA4A0A0));
    item->setIcon(InterfaceRowPicture(*row));
    // Taken before push_back, so the size is the index this record is about to get.
    item->setData(int(FShownInterfaces.size()), kRowRole);
    FShownInterfaces.push_back(std::move(row));
    parent->appendRow(item);
}

// Gives -1 both when nothing is current and when the current row is a computer, so callers need to
// test for one value only.
int32_t Tf_TolvaDetectWizardSelectParentConverter::GetNewParentInterface() const
{
    const QModelIndex i = VST_Parent->currentIndex();
    if (!i.isValid())
        return -1;
    const TInterfaceData &row = *FShownInterfaces[size_t(i.data(kRowRole).toInt())];
    return row.EntryType == TInterfaceEntryType::TInterface ? row.InterfaceID : -1;
}

// Computers are refused silently, before the check and without a message, as they merely head the
// list of their interfaces.
bool Tf_TolvaDetectWizardSelectParentConverter::MayFocus(QStandardItem *item)
{
    const TInterfaceData &row = *FShownInterfaces[size_t(item->data(kRowRole).toInt())];
    if (row.EntryType == TInterfaceEntryType::TComputer)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The deleted interface comes first and the candidate second. Without a check function every
    // interface is accepted.
    const bool ok = !FNodeAllowed || FNodeAllowed(FDeletedInterfaceID, row.InterfaceID);
    // Each override cursor is stacked and needs its own restore. It is taken back before the
    // message box, which would otherwise show the wait cursor while it waits for the operator.
    QApplication::restoreOverrideCursor();
    if (!ok)
        MessageBoxes::Error(tr("Cannot select this interface because of \r\nconflicting (duplicate) fan addresses!"));
    return ok;
}
