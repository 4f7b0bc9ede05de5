/*
 * Collects failed write commands as rows of a dialog and turns them into plain text for the
 * clipboard. The error name of a failure is translated when its row is added, so the copied text
 * has the same wording as the screen. Rows live only until the dialog finishes: OK, Escape and the
 * window's close button all lead to the clearing step, so copying has to come before that.
 */
#include "ventiq/editors/EditFehlerliste.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// The comparison is exact, case included. A name without a text of its own stays readable in the
// result: "ERR_X" gives "Unknown error: ERR_X".
QString FCLErrorText(const QString &value)
{
    if (value == QLatin1String("ERR_TIMEOUT"))
        return QObject::tr("Timeout");
    if (value == QLatin1String("ERR_NO_PERMISSION"))
        return QObject::tr("No write permission");
    if (value == QLatin1String("ERR_VALUE_OUT_OF_RANGE"))
        return QObject::tr("Value out of range");
    if (value == QLatin1String("ERR_WRONG_INTERFACE"))
        return QObject::tr("Wrong interface");
    return QObject::tr("Unknown error:") + QLatin1Char(' ') + value;
}

TEditFehlerliste::TEditFehlerliste(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("EditFehlerliste"));
    setWindowTitle(tr("Failure list"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setMinimumSize(434, 280);
    resize(686, 234);
    auto *layout = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    QMenu *edit = menu->addMenu(tr("&Edit"));
    QAction *copy = edit->addAction(tr("&Copy"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(copy, &QAction::triggered, this, &TEditFehlerliste::tb_copyClick);
    layout->setMenuBar(menu);
    tb_copy = new QToolButton(this);
    tb_copy->setObjectName(QStringLiteral("tb_copy"));
    tb_copy->setToolTip(tr("Copy list into clipboard"));
    tb_copy->setText(tr("Copy"));
    connect(tb_copy, &QToolButton::clicked, this, &TEditFehlerliste::tb_copyClick);
    layout->addWidget(tb_copy);
    l_caption = new QLabel(tr("Failures at writing of the following settings:"), this);
    layout->addWidget(l_caption);
    lv_fehler = new QTreeWidget(this);
    lv_fehler->setObjectName(QStringLiteral("lv_fehler"));
    lv_fehler->setRootIsDecorated(false);
    lv_fehler->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv_fehler->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv_fehler->setHeaderLabels({tr("Address"), tr("Phys. address"), tr("Interface"), tr("Parameter"), tr("Cause")});
    const int widths[] = {100, 90, 115, 200, 150};
    for (int i = 0; i < 5; ++i)
        lv_fehler->setColumnWidth(i, widths[i]);
    // Sorting stays on while rows are added, so a new row moves to its sorted place as its cells
    // are filled.
    lv_fehler->setSortingEnabled(true);
    lv_fehler->sortByColumn(0, Qt::AscendingOrder);
    layout->addWidget(lv_fehler);
    b_ok = new QPushButton(tr("&OK"), this);
    b_ok->setObjectName(QStringLiteral("b_ok"));
    connect(b_ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(b_ok, 0, Qt::AlignRight);
}

void TEditFehlerliste::FehlerAusgeben(const QString &logAdr, const QString &physAdr, const QString &interfaceAddress, const QString &attribut,
                                      const QString &reason)
{
    // The tree owns the item from here on; Clear() deletes it.
    auto *item = new QTreeWidgetItem(lv_fehler);
    item->setText(0, logAdr);
    item->setText(1, physAdr);
    item->setText(2, interfaceAddress);
    item->setText(3, attribut);
    item->setText(4, FCLErrorText(reason));
}

QString TEditFehlerliste::ListText() const
{
    QString text = l_caption->text() + QStringLiteral("\r\n\r\n");
    // Rows are read in displayed order, so the text follows the column the user sorted by.
    for (int i = 0; i < lv_fehler->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lv_fehler->topLevelItem(i);
        text += item->text(0);
        // An empty cell still gets its separator, which keeps the positions fixed: cells "1", "",
        // "A", "B", "Timeout" give "1 -  - A - B - Timeout".
        for (int c = 1; c < 5; ++c)
            text += QStringLiteral(" - ") + item->text(c);
        text += QStringLiteral("\r\n");
    }
    return text;
}

// Serves both the menu action and the button. Failures end in the log because an exception must
// not leave a slot into Qt's event loop.
void TEditFehlerliste::tb_copyClick()
{
    try {
        QClipboard *cb = QApplication::clipboard();
        cb->clear();
        cb->setText(ListText());
    } catch (const std::exception &ex) {
        Log()->Send(TLogging::LevelError, QStringLiteral("TolvaEditFanDatFehlerliste"),
                    QStringLiteral("Fehler beim Kopieren in die Zwischenablage: ") + QString::fromUtf8(ex.what()));
    }
}

void TEditFehlerliste::Clear() { lv_fehler->clear(); }

void TEditFehlerliste::closeEvent(QCloseEvent *e)
{
    Clear();
    QDialog::closeEvent(e);
}

// accept() and reject() both arrive here, so OK and Escape drop the rows too and the next showing
// starts with an empty list.
void TEditFehlerliste::done(int r)
{
    Clear();
    QDialog::done(r);
}
