#pragma once
// Input through the X server for the tests of real windows: xdotool commands,
// and pointer moves, buttons, drags and clicks that each wait until the
// program has seen them (xdotool's input arrives in order but later than the
// command returns).

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace xinput {

// One xdotool command; true when it ran.
inline bool xdo(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << "xdotool " << args.join(QLatin1Char(' ')).toStdString() << ": " << p.readAllStandardError().toStdString();
    return ok;
}
// The pointer as the program last got it from the X server: xdotool's
// input arrives in order but later than the command returns, so each step
// waits until the program has seen it.
struct PointerSeen : QObject
{
    QPoint pos;
    Qt::MouseButtons buttons;
    PointerSeen() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) {
            const auto *m = static_cast<QMouseEvent *>(e);
            pos = m->globalPosition().toPoint();
            buttons = m->buttons();
        }
        return false;
    }
};
inline PointerSeen &pointer()
{
    static PointerSeen watch;
    return watch;
}
inline bool seen(const std::function<bool()> &what, const char *step)
{
    if (QTest::qWaitFor(what, 5000))
        return true;
    ADD_FAILURE() << "the program did not get the pointer's " << step;
    return false;
}
inline bool moveTo(const QPoint &global)
{
    // A move to where the pointer stands gives no event.
    if (QCursor::pos() == global)
        return true;
    return xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())})
           && seen([global] { return pointer().pos == global; }, "move");
}
inline bool button(const char *action, bool down)
{
    return xdo({QLatin1String(action), QStringLiteral("1")})
           && seen([down] { return pointer().buttons.testFlag(Qt::LeftButton) == down; }, action);
}
// A press, moves in steps and a release, as a hand does it. The plan takes
// up pointer moves on a timer of its own: tookUp says when it has, so the
// button is released only then.
inline bool drag(const QPoint &from, const QPoint &to, const std::function<bool()> &tookUp, int steps = 8)
{
    bool ok = moveTo(from) && button("mousedown", true);
    for (int i = 1; ok && i <= steps; ++i)
        ok = moveTo(from + (to - from) * i / steps);
    (void)QTest::qWaitFor(tookUp, 5000);
    return button("mouseup", false) && ok;
}
inline QPoint centreOf(const QWidget *w) { return w->mapToGlobal(w->rect().center()); }
// A click on a widget; true once the program got the release.
inline bool clickOn(const QWidget *w)
{
    return moveTo(centreOf(w)) && button("mousedown", true) && button("mouseup", false);
}

// The window manager of a test program on its own X server: openbox frames
// the windows as on a desktop, and runs once it has named its check window
// on the root window. Start it in SetUpTestSuite (under ASSERT_NO_FATAL_FAILURE),
// stop it in TearDownTestSuite.
inline void StartWindowManager(QProcess *&wm)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "run under xvfb-run";
    wm = new QProcess;
    wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm->waitForStarted(10000)) << "openbox is missing (scripts/packages.txt)";
    ASSERT_TRUE(QTest::qWaitFor([] {
        QProcess p;
        p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return p.waitForFinished(5000) && p.exitCode() == 0 && p.readAllStandardOutput().contains("window id");
    }, 20000)) << "openbox does not run: " << wm->readAllStandardError().toStdString() << " state " << int(wm->state());
}

inline void StopWindowManager(QProcess *&wm)
{
    if (!wm)
        return;
    wm->terminate();
    if (!wm->waitForFinished(5000))
        wm->kill();
    delete wm;
    wm = nullptr;
}

} // namespace xinput
