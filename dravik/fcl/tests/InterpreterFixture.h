/*
 * Lets tests run against a scripted protocol library in place of a bus. TestBus starts the
 * application, copies a library variant into its own temporary folder under the name the loader
 * looks for, loads it and then binds the extra testbus_ functions by name. A test queues answers
 * with Reply, lets the event loop run through Spin or WaitFor, and reads the sent texts back with
 * Sent.
 */
#pragma once
// Shared helpers of the interpreter tests: the Qt application, the scripted
// test protocol library loaded through the real binding, and waits that run
// the event loop.

#include "dravik/fcl/BusstackApi.h"
#include "dravik/fcl/tests/testbus/TestBus.h"
#include "dravik/testsupport/EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <memory>

inline QCoreApplication *TestApp()
{
    // QCoreApplication keeps references to argc and argv, so they have to live as long as the
    // application, which is never deleted here.
    static int argc = 1;
    static char name[] = "interpreter_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return app;
}

using eventwait::BinDir;
using eventwait::Spin;

inline bool WaitFor(const std::function<bool()> &pred, int timeoutMs = 10000)
{
    return eventwait::WaitFor(pred, timeoutMs);
}

// The test library copied into a folder of its own under a protocol
// library's name and loaded through LoadBusstack.
struct TestBus
{
    // Declared first and so destroyed last: the folder is removed only after the destructor body
    // has unloaded the library file in it.
    QTemporaryDir dir;
    tbusstackapi api;
    int32_t loadResult = -1;
    testbus_reset_t reset = nullptr;
    testbus_push_t push = nullptr;
    testbus_sent_count_t sentCount = nullptr;
    testbus_sent_t sent = nullptr;
    testbus_sent_fan_t sentFan = nullptr;
    testbus_deliver_t deliver = nullptr;
    testbus_last_create_t lastCreate = nullptr;
    testbus_crash_switch_t crashSwitch = nullptr;

    explicit TestBus(const QString &storedName = QStringLiteral("modbus.dll"),
                     const QString &variant = QStringLiteral("testbus.so"))
    {
        TestApp();
        const QString target = busstack::LibraryFileForStackName(storedName);
        QFile::copy(QDir(BinDir()).filePath(variant), dir.filePath(target.isEmpty() ? QStringLiteral("x.so") : target));
        loadResult = LoadBusstack(storedName, api, dir.path());
        // Tests the handle and not loadResult: a library that lacks an export gives 201 but stays
        // loaded, and its test functions are still wanted.
        if (api.dllhandle) {
            reset = reinterpret_cast<testbus_reset_t>(dlsym(api.dllhandle, "testbus_reset"));
            push = reinterpret_cast<testbus_push_t>(dlsym(api.dllhandle, "testbus_push"));
            sentCount = reinterpret_cast<testbus_sent_count_t>(dlsym(api.dllhandle, "testbus_sent_count"));
            sent = reinterpret_cast<testbus_sent_t>(dlsym(api.dllhandle, "testbus_sent"));
            sentFan = reinterpret_cast<testbus_sent_fan_t>(dlsym(api.dllhandle, "testbus_sent_fan"));
            deliver = reinterpret_cast<testbus_deliver_t>(dlsym(api.dllhandle, "testbus_deliver"));
            lastCreate = reinterpret_cast<testbus_last_create_t>(dlsym(api.dllhandle, "testbus_last_create"));
            crashSwitch = reinterpret_cast<testbus_crash_switch_t>(dlsym(api.dllhandle, "testbus_crash_switch"));
            if (reset)
                reset();
        }
    }
    ~TestBus()
    {
        // When a test has already unloaded the library itself, reset still holds its old address;
        // the null handle keeps it from being called.
        if (reset && api.dllhandle)
            reset();
        UnloadBusstack(api);
    }
    // Queues a reply (text) or silence (nullptr).
    void Reply(const char *text, uint8_t err = 0, int delayMs = 0, const char *fan = nullptr)
    {
        // The library takes the fan before the error and the delay, unlike Reply. push is null
        // unless a library was loaded.
        push(text, fan, err, delayMs);
    }
    QStringList Sent() const
    {
        QStringList out;
        for (int i = 0; i < sentCount(); ++i)
            out << QString::fromLatin1(sent(i));
        return out;
    }
};
