/*
 * A dialog lists configuration steps, each waiting, done or failed, and cannot be closed while a
 * step is open. The caller adds the lines and then reports results by action type; every report,
 * and the timeout, ends in CompletionTest(), which decides what happens next. If all steps
 * succeeded the dialog closes itself after a pause, and if one failed it waits for the operator.
 * Each permitted way of closing runs finish(), which calls the owner's callback once. The state of
 * a line is kept in the item data of column 0: the action type under UserRole, the status under
 * UserRole + 1.
 */
#include "ventiq/core/InterfaceConfigurationAction.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

Tf_InterfaceConfigurationAction *f_InterfaceConfigurationAction = nullptr;

namespace {
QIcon statusIcon(TDeviceActionStatus s)
{
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Any status other than success or failure gets the yellow disc.
    g.setBrush(s == sOK ? QColor(0, 160, 0) : s == sFailure ? QColor(200, 0, 0) : QColor(230, 180, 0));
    g.setPen(Qt::NoPen);
    g.drawEllipse(2, 2, 12, 12);
    return QIcon(p);
}
} // namespace

Tf_InterfaceConfigurationAction::Tf_InterfaceConfigurationAction(QWidget *owner, TFinishedEvent onFinished, int timeout,
                                                                 const QString &caption)
    : QDialog(owner)
    , FOnFinished(std::move(onFinished))
{
    setAttribute(Qt::WA_DeleteOnClose);
    f_InterfaceConfigurationAction = this;
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setFixedSize(48, 48);
    top->addWidget(Image1, 0, Qt::AlignTop);
    lv_actions = new QTreeWidget(this);
    lv_actions->setRootIsDecorated(false);
    lv_actions->setColumnCount(3);
    lv_actions->header()->resizeSection(0, 25);
    lv_actions->header()->resizeSection(1, 280);
    lv_actions->header()->resizeSection(2, 180);
    top->addWidget(lv_actions, 1);
    layout->addLayout(top);
    b_ok = new QPushButton(this);
    b_ok->setEnabled(false);
    layout->addWidget(b_ok, 0, Qt::AlignRight);
    connect(b_ok, &QPushButton::clicked, this, &QWidget::close);
    TimerCancel = new QTimer(this);
    TimerCancel->setSingleShot(true);
    TimerClose = new QTimer(this);
    TimerClose->setSingleShot(true);
    TimerClose->setInterval(1000);
    // Lines still waiting become failures, so the test afterwards finds nothing open and enables
    // the OK button. Results already in are kept.
    connect(TimerCancel, &QTimer::timeout, this, [this] {
        TimerCancel->stop();
        for (int i = 0; i < lv_actions->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = lv_actions->topLevelItem(i);
            if (it->data(0, Qt::UserRole + 1).toInt() == sWaiting) {
                it->setData(0, Qt::UserRole + 1, int(sFailure));
                it->setIcon(0, statusIcon(sFailure));
                it->setText(2, tr("Timeout"));
            }
        }
        CompletionTest();
    });
    // A success stays visible for about 2.5 seconds: 1000 ms until this timer fires and 1500 ms in
    // the local event loop. Because closing deletes the dialog, self must be tested before any
    // member is used after the loop.
    connect(TimerClose, &QTimer::timeout, this, [this] {
        TimerClose->stop();
        // A last look at the result before the window goes.
        QEventLoop wait;
        QTimer::singleShot(1500, &wait, &QEventLoop::quit);
        // Escape or the window manager may end the window meanwhile.
        QPointer<Tf_InterfaceConfigurationAction> self(this);
        connect(this, &QDialog::finished, &wait, &QEventLoop::quit);
        wait.exec();
        if (self && isVisible())
            close();
    });
    // Must be set before retranslate(), which puts in the default title when there is no caption
    // of the caller's.
    FOwnCaption = !caption.isEmpty();
    retranslate();
    if (FOwnCaption)
        setWindowTitle(caption);
    FCloseAllowed = false;
    FCancelInterval = timeout;
    TimerCancel->setInterval(timeout);
    if (timeout > 0)
        TimerCancel->start();
}

Tf_InterfaceConfigurationAction::~Tf_InterfaceConfigurationAction()
{
    // Also covers a dialog destroyed without being closed, for which finish() has not run. The
    // comparison leaves the pointer alone when a newer dialog has taken it over.
    if (f_InterfaceConfigurationAction == this)
        f_InterfaceConfigurationAction = nullptr;
}

void Tf_InterfaceConfigurationAction::retranslate()
{
    if (!FOwnCaption)
        setWindowTitle(tr("Configuring interface, please wait..."));
    lv_actions->setHeaderLabels({QString(), tr("Action"), tr("Status")});
    b_ok->setText(tr("&OK"));
}

void Tf_InterfaceConfigurationAction::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(e);
}

// A running countdown starts again with the new interval. A stopped one is not started here but by
// the next CompletionTest() that finds a line waiting; 0 switches the timeout off.
void Tf_InterfaceConfigurationAction::SetCancelInterval(int ms)
{
    FCancelInterval = ms;
    TimerCancel->setInterval(ms);
    if (ms == 0)
        TimerCancel->stop();
}

// Add all lines before reporting the first result: once no line in the list is waiting, the dialog
// counts as complete.
void Tf_InterfaceConfigurationAction::AddAction(int actionType, const QString &name)
{
    auto *it = new QTreeWidgetItem(lv_actions);
    it->setData(0, Qt::UserRole, actionType);
    it->setData(0, Qt::UserRole + 1, int(sWaiting));
    it->setIcon(0, statusIcon(sWaiting));
    it->setText(1, name);
    it->setText(2, tr("Waiting..."));
}

void Tf_InterfaceConfigurationAction::DisplayIcon(int index)
{
    Image1->setPixmap(style()->standardIcon(index == 0 ? QStyle::SP_DriveNetIcon : QStyle::SP_ComputerIcon).pixmap(48));
}

// Only the first line with this action type is changed, so types should be unique in the list. An
// unknown type changes no line, yet the completion test still runs.
void Tf_InterfaceConfigurationAction::UpdateConfigAction(int actionType, TDeviceActionStatus status,
                                                         const QString &statusText)
{
    for (int i = 0; i < lv_actions->topLevelItemCount(); ++i) {
        QTreeWidgetItem *it = lv_actions->topLevelItem(i);
        if (it->data(0, Qt::UserRole).toInt() == actionType) {
            it->setData(0, Qt::UserRole + 1, int(status));
            it->setIcon(0, statusIcon(status));
            it->setText(2, statusText);
            break;
        }
    }
    CompletionTest();
}

// Closing is allowed as soon as nothing is waiting, whatever the results. An empty list counts as
// complete and successful.
void Tf_InterfaceConfigurationAction::CompletionTest()
{
    bool waiting = false, failed = false;
    for (int i = 0; i < lv_actions->topLevelItemCount(); ++i) {
        const int s = lv_actions->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt();
        waiting |= s == sWaiting;
        failed |= s == sFailure;
    }
    if (!waiting) {
        TimerCancel->stop();
        FCloseAllowed = true;
        if (failed)
            b_ok->setEnabled(true);
        else
            TimerClose->start();
    } else if (FCancelInterval > 0 && !TimerCancel->isActive()) {
        // A timer already running is left alone, so the timeout covers all the steps together and
        // is not renewed by each result.
        TimerCancel->start();
    }
}

int Tf_InterfaceConfigurationAction::LineCount() const { return lv_actions->topLevelItemCount(); }

// The line must lie between 0 and LineCount() - 1, since the item is used without a check.
TDeviceActionStatus Tf_InterfaceConfigurationAction::LineStatus(int line) const
{
    return TDeviceActionStatus(lv_actions->topLevelItem(line)->data(0, Qt::UserRole + 1).toInt());
}

QString Tf_InterfaceConfigurationAction::LineStatusText(int line) const
{
    return lv_actions->topLevelItem(line)->text(2);
}

void Tf_InterfaceConfigurationAction::reject()
{
    if (FCloseAllowed)
        QDialog::reject();
}

void Tf_InterfaceConfigurationAction::done(int result)
{
    // Escape (reject) ends the dialog through here without a close event:
    // the end is the same as for the OK button and the window's close.
    if (!FCloseAllowed)
        return;
    finish();
    QDialog::done(result);
}

void Tf_InterfaceConfigurationAction::finish()
{
    TimerCancel->stop();
    TimerClose->stop();
    if (FOnFinished) {
        // The callback is moved out and cleared before the call. finish() can run twice for one
        // close, as closeEvent() leads on through QDialog to reject() and done(), and the second
        // run then finds nothing to call.
        TFinishedEvent f = std::move(FOnFinished);
        FOnFinished = nullptr;
        f();
    }
    // Compared only after the callback, which may have opened another dialog that now owns the
    // pointer.
    if (f_InterfaceConfigurationAction == this)
        f_InterfaceConfigurationAction = nullptr;
}

void Tf_InterfaceConfigurationAction::closeEvent(QCloseEvent *e)
{
    if (!FCloseAllowed) {
        // Ignoring the event keeps the window open while steps are still waiting.
        e->ignore();
        return;
    }
    finish();
    QDialog::closeEvent(e);
}
