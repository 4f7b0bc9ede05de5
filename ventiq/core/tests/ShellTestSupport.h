#pragma once
// What the tests of the program core share: a process with private settings,
// runtime and data folders, logging into a file the tests read back, and
// message boxes recorded in a file instead of shown.

#include "testsupport/ExecSelf.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/WaitWindow.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

// Lines logged from the moment the mark is made.
class LogMark
{
public:
    LogMark()
        : FStart(QFile(path()).size())
    {
    }
    QString Text() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        f.seek(FStart);
        return QString::fromUtf8(f.readAll());
    }
    int Count(const QString &what) const { return Text().count(what); }
    static QString path() { return qEnvironmentVariable("VENTIQ_TEST_LOG"); }

private:
    qint64 FStart;
};

// Message boxes shown from the moment the mark is made ("kind: text" each).
class MessageMark
{
public:
    MessageMark()
        : FStart(QFile(path()).size())
    {
    }
    QStringList Boxes() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        f.seek(FStart);
        QStringList boxes = QString::fromUtf8(f.readAll()).split(QString::fromLatin1(MessageBoxes::kRecordEnd));
        boxes.removeAll(QString());
        return boxes;
    }
    static QString path() { return qEnvironmentVariable("VENTIQ_MESSAGE_LOG"); }

private:
    qint64 FStart;
};

// Dialogs left open by a test. A modal dialog that nobody closes keeps the
// test in its exec() loop until CTest kills the whole program; these helpers
// turn that into a failure of the test that left it open, with the dialog's
// name, after a few seconds, and close it so the program goes on.
namespace DialogWatch
{
// How long a dialog may stay open after a test answered it.
inline constexpr int kAnswerBoundMs = 10000;
// How long one of Qt's own standard dialogs may stay open at all: tests
// answer them within milliseconds, and the program's message boxes are
// recorded instead of shown. Tests of the watch itself shorten it.
inline int StandardDialogBoundMs = 15000;

inline std::string CurrentTest()
{
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    return t ? std::string(t->test_suite_name()) + '.' + t->name() : std::string();
}

inline std::string Describe(const QWidget *w)
{
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (!w->windowTitle().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(w->windowTitle());
    if (auto *box = qobject_cast<const QMessageBox *>(w))
        text += QStringLiteral(" saying \"%1\"").arg(box->text());
    return text.toStdString();
}

inline void CloseOne(QWidget *w)
{
    if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
    if (w->isVisible())
        w->close();
}

// Closes target and every modal window opened on top of it.
inline void CloseModalStack(QWidget *target)
{
    for (int i = 0; i < 20; ++i) {
        QWidget *top = QApplication::activeModalWidget();
        if (!top || top == target)
            break;
        CloseOne(top);
    }
    if (target && target->isVisible())
        CloseOne(target);
}

// After a test answered dialog: fails the test and closes the dialog when it
// is still open boundMs later. Nothing happens once the test is over.
inline void ExpectClosedAfterAnswer(QWidget *dialog, int boundMs = kAnswerBoundMs)
{
    if (!dialog || !dialog->isVisible())
        return;
    QPointer<QWidget> watched(dialog);
    const std::string test = CurrentTest();
    const std::string name = Describe(dialog);
    auto *timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, watched, test, name, clock, boundMs] {
        const bool over = watched.isNull() || !watched->isVisible() || CurrentTest() != test;
        if (!over && clock->elapsed() < boundMs)
            return;
        timer->stop();
        timer->deleteLater();
        if (over)
            return;
        ADD_FAILURE() << "the dialog " << name << " was still open " << boundMs << " ms after the test answered it (test "
                      << test << "); closed";
        CloseModalStack(watched.data());
    });
    timer->start(20);
}

inline bool isFailureReport(QWidget *w)
{
    auto *wait = qobject_cast<Tf_Wait *>(w);
    return wait && wait->ShowsFailureReport();
}

// For the whole test program: a message box, file, colour or input dialog
// of Qt, or a progress window's failure report (which waits for a click),
// that stays open longer than StandardDialogBoundMs fails the running test
// and is closed (polled four times a second).
inline void WatchStandardDialogs()
{
    auto *timer = new QTimer(qApp);
    auto firstSeen = std::make_shared<QHash<QWidget *, qint64>>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [firstSeen, clock] {
        QHash<QWidget *, qint64> seen;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()
                || !(qobject_cast<QMessageBox *>(w) || qobject_cast<QFileDialog *>(w) || qobject_cast<QColorDialog *>(w)
                     || qobject_cast<QInputDialog *>(w) || isFailureReport(w)))
                continue;
            const qint64 since = firstSeen->value(w, clock->elapsed());
            if (clock->elapsed() - since < StandardDialogBoundMs) {
                seen.insert(w, since);
                continue;
            }
            ADD_FAILURE() << "the dialog " << Describe(w) << " stayed open for " << StandardDialogBoundMs
                          << " ms and nothing answered it (test " << CurrentTest() << "); closed";
            CloseModalStack(w);
        }
        *firstSeen = seen;
    });
    timer->start(250);
}
} // namespace DialogWatch

// Runs the tests with logging on (the process starts itself once more with
// the logging switches) in private folders.
inline int RunShellTests(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("VENTIQ_TEST_LOG")) {
        static QTemporaryDir dir;
        dir.setAutoRemove(false);
        const QString root = dir.path();
        QDir().mkpath(root + QStringLiteral("/data"));
        QDir().mkpath(root + QStringLiteral("/runtime"));
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("VENTIQ_TEST_LOG", QFile::encodeName(root + QStringLiteral("/log.txt")).constData(), 1);
        setenv("VENTIQ_MESSAGE_LOG", QFile::encodeName(root + QStringLiteral("/messages.txt")).constData(), 1);
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")).constData(), 1);
        setenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/sysconfig")).constData(), 1);
        setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(root + QStringLiteral("/none.conf")).constData(), 1);
        setenv("VENTIQ_DATA_DIR", QFile::encodeName(root + QStringLiteral("/data")).constData(), 1);
        setenv("VENTIQ_TEST_ROOT", QFile::encodeName(root).constData(), 1);
        QFile(root + QStringLiteral("/log.txt")).open(QIODevice::WriteOnly);
        QFile(root + QStringLiteral("/messages.txt")).open(QIODevice::WriteOnly);
        return ExecSelfWith(argc, argv, {"/L", "/LF" + (root + QStringLiteral("/log.txt")).toStdString()});
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    DialogWatch::WatchStandardDialogs();
    const int rc = RUN_ALL_TESTS();
    QDir(qEnvironmentVariable("VENTIQ_TEST_ROOT")).removeRecursively();
    return rc;
}
