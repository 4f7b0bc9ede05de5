#include "ventiq/core/MessageBoxes.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace MessageBoxes {

namespace {
Answerer &answerer()
{
    static Answerer a;
    return a;
}

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Information: return "information";
    case Kind::Warning: return "warning";
    case Kind::Error: return "error";
    case Kind::Question: return "question";
    }
    return "?";
}
} // namespace

void SetAnswerer(Answerer a) { answerer() = std::move(a); }

namespace {
// Writes the box to the test's record; true when the record is kept (the
// box is then answered, not shown, unless a caller shows it itself).
bool record(Kind kind, const QString &text)
{
    const QString logFile = qEnvironmentVariable("VENTIQ_MESSAGE_LOG");
    if (logFile.isEmpty())
        return false;
    QFile f(logFile);
    if (f.open(QIODevice::Append | QIODevice::WriteOnly)) {
        f.write(kindName(kind));
        f.write(": ");
        f.write(text.toUtf8());
        f.write(kRecordEnd);
    }
    return true;
}

QMessageBox::Icon iconOf(Kind kind)
{
    return kind == Kind::Error      ? QMessageBox::Critical
           : kind == Kind::Warning  ? QMessageBox::Warning
           : kind == Kind::Question ? QMessageBox::Question
                                    : QMessageBox::Information;
}

// The window a box belongs to, so that the window manager keeps it above
// that window and never leaves it unseen behind it: the modal window or the
// active one, else the program's first visible main window.
QWidget *ownerWindow()
{
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    if (QWidget *w = QApplication::activeWindow())
        return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow *>(w))
            return w;
    return nullptr;
}

// Runs the box (made on the heap: its owner may go while it is open) and
// frees it; NoButton when it went without an answer.
QMessageBox::StandardButton runBox(QMessageBox *box)
{
    // Once shown it comes to the front and takes the focus: a box that
    // waits for an answer must not wait unseen behind other windows.
    QTimer::singleShot(0, box, [box] {
        box->raise();
        box->activateWindow();
    });
    const QPointer<QMessageBox> alive(box);
    const int result = box->exec();
    if (!alive)
        return QMessageBox::NoButton;
    delete box;
    return static_cast<QMessageBox::StandardButton>(result);
}
} // namespace

QMessageBox::StandardButton Show(Kind kind, const QString &text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton, const QString &caption,
                                 const QList<QPair<QMessageBox::StandardButton, QString>> &buttonTexts)
{
    if (record(kind, text)) {
        if (answerer()) {
            const QMessageBox::StandardButton answer = answerer()(kind, text);
            if (answer != QMessageBox::NoButton)
                return answer;
        }
        return defaultButton;
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        Log()->Send(TLogging::LevelError, QStringLiteral("Data"), QStringLiteral("Meldung ohne Fenster: ") + text);
        return defaultButton;
    }
    auto *box = new QMessageBox(iconOf(kind), caption.isEmpty() ? QCoreApplication::applicationName() : caption, text, buttons,
                                ownerWindow());
    box->setDefaultButton(defaultButton);
    for (const auto &[which, label] : buttonTexts)
        if (QAbstractButton *b = box->button(which))
            b->setText(label);
    return runBox(box);
}

QMessageBox::StandardButton AskFollowing(QWidget *parent, const std::function<QString()> &text, int intervalMs,
                                         QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                         const QList<QPair<QMessageBox::StandardButton, QString>> &buttonTexts,
                                         QMessageBox::StandardButton settled)
{
    const QString first = text();
    if (first.isEmpty())
        return settled;
    if (record(Kind::Question, first) && answerer())
        if (const QMessageBox::StandardButton answer = answerer()(Kind::Question, first); answer != QMessageBox::NoButton)
            return answer;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return defaultButton;
    auto *box = new QMessageBox(QMessageBox::Question, QCoreApplication::applicationName(), first, buttons, parent ? parent : ownerWindow());
    box->setObjectName(QLatin1String(kFollowingQuestionName));
    box->setDefaultButton(defaultButton);
    for (const auto &[which, label] : buttonTexts)
        if (QAbstractButton *b = box->button(which))
            b->setText(label);
    bool nothingLeft = false;
    auto *follow = new QTimer(box);
    follow->setInterval(std::max(50, intervalMs));
    QObject::connect(follow, &QTimer::timeout, box, [box, &text, &nothingLeft] {
        const QString now = text();
        if (now.isEmpty()) {
            nothingLeft = true;
            box->done(QDialog::Accepted);
        } else if (now != box->text()) {
            box->setText(now);
        }
    });
    follow->start();
    const QMessageBox::StandardButton answer = runBox(box);
    return nothingLeft ? settled : answer;
}

} // namespace MessageBoxes
