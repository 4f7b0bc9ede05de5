/*
 * Keeps simulated relay boxes in memory and answers IO-group queries and switching commands from
 * them. FRelaisList is the state that counts; the grid is only a draft of it. TakeGrid turns the
 * draft into the list, by button or when the form closes, and ShowList writes the list back into
 * the grid. The IO-group methods work on the list alone, so an edit in the grid has no effect on
 * them before TakeGrid, and a switched relay appears in the grid only after ShowList.
 */
#include "ventiq/remote/RelaisboxSimulation.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/UrlCoding.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
const QString kSource = QStringLiteral("RelaisboxSimulation");

// Columns 1 and 2 take one digit, columns 3 to 5 two letters or digits.
class TCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class picks the editor by the cell's data type; for text it is a QLineEdit, and
        // the cast skips any other kind.
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            const bool digit = index.column() <= 2;
            e->setMaxLength(digit ? 1 : 2);
            // This limits typing but does not settle validity: "G1" or an empty cell gets past it
            // and is refused by TakeGrid if the row is used.
            e->setValidator(new QRegularExpressionValidator(
                QRegularExpression(digit ? QStringLiteral("[0-9]?") : QStringLiteral("[0-9A-Za-z]{0,2}")), e));
        }
        return w;
    }
};

// Surrounding blanks are ignored and a sign is accepted, so " 3 " gives 3 and "-1" gives -1; "0x3"
// or an empty part throws. The callers deal with numbers out of range.
int decimalPart(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw std::invalid_argument(("'" + text + "' is not a valid integer value").toStdString());
    return v;
}
} // namespace

QPointer<Tf_RelaisboxMockForm> Tf_RelaisboxMockForm::FCurrent;

Tf_RelaisboxMockForm::Tf_RelaisboxMockForm(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("f_RelaisboxMockForm"));
    sg_Relais = new QTableWidget(kBoxes, 6, this);
    sg_Relais->setObjectName(QStringLiteral("sg_Relais"));
    sg_Relais->verticalHeader()->hide();
    sg_Relais->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    sg_Relais->setItemDelegate(new TCellDelegate(sg_Relais));
    b_OK = new QPushButton(QStringLiteral("&OK"), this);
    b_ShowList = new QPushButton(this);
    b_TakeGrid = new QPushButton(this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(b_ShowList);
    buttons->addWidget(b_TakeGrid);
    buttons->addStretch();
    buttons->addWidget(b_OK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sg_Relais);
    layout->addLayout(buttons);
    resize(760, 560);
    retranslate();
    // accept ends in the overridden done, so OK also takes the grid over.
    connect(b_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(b_ShowList, &QPushButton::clicked, this, &Tf_RelaisboxMockForm::ShowList);
    connect(b_TakeGrid, &QPushButton::clicked, this, [this] {
        QString error;
        if (!TakeGrid(&error))
            MessageBoxes::Error(tr("Falsche Eingabe. Fehler: %1").arg(error));
    });
    // Creates the item of each cell; ShowList relies on them when it writes to item() without a
    // null test.
    SetGridDefaults();
    FCurrent = this;
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("USB-Relaisbox Simulation erzeugt"));
}

Tf_RelaisboxMockForm::~Tf_RelaisboxMockForm()
{
    // A form made later may have taken FCurrent over, so only the instance it points to clears it.
    if (FCurrent == this)
        FCurrent = nullptr;
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("USB-Relaisbox Simulation beendet"));
}

Tf_RelaisboxMockForm *Tf_RelaisboxMockForm::Current() { return FCurrent.data(); }

void Tf_RelaisboxMockForm::retranslate()
{
    setWindowTitle(tr("Simulation Relaisbox"));
    sg_Relais->setHorizontalHeaderLabels({tr("Relais"), tr("Vorhanden (0/1)"), tr("0: fehlt, 1: da, 2: Grp. o. Rel."),
                                          tr("I/O Gruppen (hex)"), tr("Relais (hex)"), tr("Digitaleingänge (hex)")});
    b_ShowList->setText(tr("&Anzeige aktualisieren"));
    b_TakeGrid->setText(tr("&Daten aktualisieren"));
    // Every column with its heading whole, without a scroll bar.
    sg_Relais->resizeColumnsToContents();
    // Room for a vertical scroll bar is included even when none shows, so its appearance cannot
    // force a horizontal one. With headings of 700, a frame of 1, a bar of 16 and margins of 9
    // each, wanted is 700 + 2 + 16 + 18 = 736.
    const int table = sg_Relais->horizontalHeader()->length() + 2 * sg_Relais->frameWidth() +
                      sg_Relais->verticalScrollBar()->sizeHint().width();
    const QMargins m = layout() ? layout()->contentsMargins() : QMargins();
    const int wanted = table + m.left() + m.right();
    setMinimumWidth(wanted);
    // The form only grows here. After a change to a language with shorter headings the minimum
    // drops, but the user's width stays.
    if (width() < wanted)
        resize(wanted, height());
}

void Tf_RelaisboxMockForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Items are created on the first run and reused later, so the box number in column 0 is made
// read-only just once. The defaults describe absent boxes: "0" in column 1 and "1" in column 2
// make TakeGrid skip the row.
void Tf_RelaisboxMockForm::SetGridDefaults()
{
    auto set = [this](int row, int column, const QString &text) {
        QTableWidgetItem *item = sg_Relais->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            if (column == 0)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            sg_Relais->setItem(row, column, item);
        }
        item->setText(text);
    };
    for (int row = 0; row < kBoxes; ++row) {
        set(row, 0, QString::number(row));
        set(row, 1, QStringLiteral("0"));
        set(row, 2, QStringLiteral("1"));
        for (int column = 3; column <= 5; ++column)
            set(row, column, QStringLiteral("00"));
    }
}

// Rows are collected in a local list, and FRelaisList is replaced only after the last row has been
// read, so one bad cell cannot leave a half-taken grid.
bool Tf_RelaisboxMockForm::TakeGrid(QString *error)
{
    QList<TMockRelais> list;
    try {
        auto cell = [this](int row, int column) {
            const QTableWidgetItem *item = sg_Relais->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        auto hexByte = [&](int row, int column) {
            const QString text = cell(row, column);
            bool ok = false;
            const uint v = text.toUInt(&ok, 16);
            // toUInt would accept a leading plus sign, so it is refused separately. "1F" gives 31.
            if (!ok || text.startsWith(QLatin1Char('+')) || v > 0xFF)
                throw std::invalid_argument(tr("'%1' ist kein gültiger Hexadezimalwert (Zeile %2, Spalte %3)")
                                                .arg(text)
                                                .arg(row + 1)
                                                .arg(column)
                                                .toStdString());
            return uint8_t(v);
        };
        for (int row = 0; row < kBoxes; ++row) {
            // A row counts if it is marked present or has status 2. "0" with "1" is skipped
            // unread, so bad text in its other cells does no harm; "0" with "2" is taken. A box
            // marked present with status 0 is in the list too, and reports itself missing.
            if (cell(row, 1) != QLatin1String("1") && cell(row, 2) != QLatin1String("2"))
                continue;
            TMockRelais r;
            r.RelaisNumber = uint8_t(row);
            r.RelaisStatus = hexByte(row, 2);
            if (r.RelaisStatus > 2)
                throw std::invalid_argument(
                    tr("Status %1 ist nicht 0, 1 oder 2 (Zeile %2)").arg(r.RelaisStatus).arg(row + 1).toStdString());
            r.IOGroups = hexByte(row, 3);
            r.RelaisValue = hexByte(row, 4);
            r.DigitalInputValue = hexByte(row, 5);
            list << r;
        }
    } catch (const std::invalid_argument &e) {
        // The message travelled as UTF-8 in the exception and is turned back here, which keeps its
        // umlauts. Callers may pass null if they do not want it.
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    FRelaisList = list;
    return true;
}

void Tf_RelaisboxMockForm::ShowList()
{
    // Resetting first clears the rows of boxes that are not in the list; edits not yet taken over
    // are lost with it.
    SetGridDefaults();
    // Two digits with a leading zero, in capitals: 10 becomes "0A".
    auto hex = [](uint8_t v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
    for (const TMockRelais &r : FRelaisList) {
        const int row = r.RelaisNumber;
        if (row >= kBoxes)
            continue;
        // Each listed box is shown as present, including one that TakeGrid accepted for its status
        // 2 alone.
        sg_Relais->item(row, 1)->setText(QStringLiteral("1"));
        sg_Relais->item(row, 2)->setText(QString::number(r.RelaisStatus));
        sg_Relais->item(row, 3)->setText(hex(r.IOGroups));
        sg_Relais->item(row, 4)->setText(hex(r.RelaisValue));
        sg_Relais->item(row, 5)->setText(hex(r.DigitalInputValue));
    }
}

// OK, Escape and the window's close button all lead here through QDialog. Returning without the
// base call leaves the form visible.
void Tf_RelaisboxMockForm::done(int r)
{
    // Closing takes the grid over; a cell that cannot be read keeps the form open.
    QString error;
    if (!TakeGrid(&error)) {
        MessageBoxes::Error(tr("Falsche Eingabe. Fehler: %1").arg(error));
        return;
    }
    QDialog::done(r);
}

// Box 3 with IOGroups 0x05 gives "3:0" and "3:2". The status is not looked at, so groups of a
// missing box are listed too.
QStringList Tf_RelaisboxMockForm::GetIOGroups() const
{
    QStringList groups;
    for (const TMockRelais &r : FRelaisList)
        for (int bit = 0; bit < 8; ++bit)
            if (r.IOGroups & (1u << bit))
                groups << QStringLiteral("%1:%2").arg(r.RelaisNumber).arg(bit);
    return groups;
}

// "3:2" gives box 3 and mask 4. "3:9" is still well formed and returns true, but its mask 0
// matches no box. On false, box and mask are left untouched, which is why the callers start them
// at 0.
bool Tf_RelaisboxMockForm::splitAddress(const QString &address, int &box, uint32_t &mask)
{
    const QStringList parts = UrlCoding::Decode(address).split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    box = decimalPart(parts[0]);
    const int bit = decimalPart(parts[1]);
    // Bits outside a byte are served by no box.
    mask = bit >= 0 && bit < 8 ? 1u << bit : 0;
    return true;
}

bool Tf_RelaisboxMockForm::TryGetIOGroupInfo(const QString &IOGroupAddress, TIOGroupInfo &IOGroupInfo) const
{
    int box = 0;
    uint32_t mask = 0;
    if (!splitAddress(IOGroupAddress, box, mask))
        return false;
    bool found = false;
    for (const TMockRelais &r : FRelaisList) {
        if (r.RelaisNumber != box || !(r.IOGroups & mask))
            continue;
        // Decoding and encoding again reports the ID in this code's own encoding, not in the
        // caller's spelling.
        IOGroupInfo.IOGroupID = UrlCoding::Encode(UrlCoding::Decode(IOGroupAddress));
        IOGroupInfo.IOGroupStatus = r.RelaisStatus;
        // The mask picks out the one bit: a RelaisValue of 0x05 gives 1 for mask 4 and 0 for mask
        // 2.
        IOGroupInfo.RelayStatus = (r.RelaisValue & mask) ? 1 : 0;
        IOGroupInfo.DigitalInputStatus = (r.DigitalInputValue & mask) ? 1 : 0;
        // The loop needs no break, because TakeGrid adds each box number at most once. Without a
        // match IOGroupInfo keeps what the caller put in.
        found = true;
    }
    return found;
}

int Tf_RelaisboxMockForm::SetIOGroupRelay(const QString &IOGroupAddress, uint8_t RelayValue)
{
    // 3 is the answer unless a box matches: it stands for a malformed address, an unknown box and
    // a bit the box does not serve.
    int result = 3;
    int box = 0;
    uint32_t mask = 0;
    if (!splitAddress(IOGroupAddress, box, mask))
        return result;
    for (TMockRelais &r : FRelaisList) {
        if (r.RelaisNumber != box || !(r.IOGroups & mask))
            continue;
        switch (r.RelaisStatus) {
        case 0: result = 1; break;
        case 1:
            // Only 1 switches on; any other value switches off. Switching mask 4 off turns 0x05
            // into 0x01 and leaves the other relays of the box alone.
            if (RelayValue == 1)
                r.RelaisValue = uint8_t(r.RelaisValue | mask);
            else
                r.RelaisValue = uint8_t(r.RelaisValue & ~mask);
            result = 0;
            break;
        case 2: result = 2; break;
        default: break;
        }
    }
    return result;
}
