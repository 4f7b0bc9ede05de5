/*
 * Gives a test program its process setup, a way to wait for asynchronous results and a recorder
 * for events. RunApiTests points the environment at a temporary folder before it creates the Qt
 * application and runs the tests. Within a test, WaitFor keeps the event loop turning, so queued
 * events can reach a RecordingSink, whose callbacks each append one line of text to a shared list.
 * The wait condition can then look at that list, and the test can compare it as plain strings.
 */
#pragma once
// What the API tests share: a call that expects S_OK and hands back the
// retval, an event sink that writes down what it hears, and the environment
// of a test process (private settings and runtime folder, no database
// credentials file).

#include "marlun/api/IruvoMarlun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// VAL(type, call using v): runs the call, expects S_OK, gives v.
#define VAL(T, expr)                                                                                                   \
    ([&] {                                                                                                             \
        T v{};                                                                                                         \
        EXPECT_EQ((expr), S_OK) << #expr;                                                                              \
        return v;                                                                                                      \
    }())

// GoogleTest finds this overload by argument type, so a failed comparison prints the text of a
// QString.
inline void PrintTo(const QString &s, std::ostream *os) { *os << s.toStdString(); }

// Processes the thread's events until `done` holds or `ms` have passed.
inline bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds gives true even with ms
    // at 0, and without any event being processed.
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from using a full core.
        QThread::msleep(1);
    }
    return true;
}

class RecordingSink : public IruvoMarlunEvents
{
public:
    // Entries stay in order of arrival, repeats included, and the class never clears them. No lock
    // guards the list.
    QStringList Heard;

    HRESULT OnFCLQueryResultAvailable() override { return note(QStringLiteral("201")); }
    HRESULT OnInterfaceInitDone(int32_t c, int32_t i, int32_t e) override
    {
        // For example, c=1, i=2, e=0 is recorded as "205:1:2:0".
        return note(QStringLiteral("205:%1:%2:%3").arg(c).arg(i).arg(e));
    }
    HRESULT OnServerStartupFailed(int32_t c, int32_t e, const QString &m) override
    {
        // The message is filled in last, so a "%1" inside it stays as text instead of being
        // replaced by a later arg().
        return note(QStringLiteral("206:%1:%2:%3").arg(c).arg(e).arg(m));
    }
    HRESULT OnConnectionLost(int32_t c, int32_t t) override { return note(QStringLiteral("208:%1:%2").arg(c).arg(t)); }
    HRESULT OnServerShutdown(int32_t c) override { return note(QStringLiteral("210:%1").arg(c)); }
    HRESULT OnDeviceDiscoveryCompleted(int32_t n) override { return note(QStringLiteral("211:%1").arg(n)); }
    HRESULT OnBluetoothPairingFinished(int32_t s) override { return note(QStringLiteral("212:%1").arg(s)); }
    HRESULT OnConfigurationFinished(int32_t s) override { return note(QStringLiteral("213:%1").arg(s)); }
    HRESULT OnAdapterRenamingFinished(int32_t s) override { return note(QStringLiteral("214:%1").arg(s)); }
    HRESULT OnTemporaryConnectionCreated(int32_t i, int32_t s) override
    {
        return note(QStringLiteral("215:%1:%2").arg(i).arg(s));
    }
    HRESULT OnAllServersInitialized() override { return note(QStringLiteral("217")); }
    HRESULT OnUSBChanged(int32_t s) override { return note(QStringLiteral("218:%1").arg(s)); }
    HRESULT OnFCLConnectionReady() override { return note(QStringLiteral("219")); }
    HRESULT OnFailureLogStateChanged(int32_t s, int32_t w, int32_t d) override
    {
        return note(QStringLiteral("220:%1:%2:%3").arg(s).arg(w).arg(d));
    }

private:
    HRESULT note(const QString &what)
    {
        Heard << what;
        return S_OK;
    }
};

// Private settings and runtime folder for the whole test process.
inline int RunApiTests(int argc, char **argv)
{
    // Declared before app, so it is destroyed after it; the folder is then removed with its
    // contents.
    QTemporaryDir runtime;
    // The final 1 overwrites a value inherited from the user's session.
    setenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()).constData(), 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(runtime.path() + QStringLiteral("/config")).constData(), 1);
    setenv("XDG_CONFIG_DIRS", QFile::encodeName(runtime.path() + QStringLiteral("/sysconfig")).constData(), 1);
    setenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(runtime.path() + QStringLiteral("/none.conf")).constData(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
