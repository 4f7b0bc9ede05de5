// A host that loads the transport library by file name, uses a TCP
// connection, shuts the library down and unloads it, then keeps running its
// event loop: nothing of the library may be left for the loop to touch.
#include "buslib/include/ruvocomlibrary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class F>
F bind(void *lib, const char *name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

} // namespace

TEST(Unload, NothingIsLeftForTheEventLoopAfterShutdownAndUnload)
{
    int argc = 1;
    char name[] = "transport_unload_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const char *dir = std::getenv("VENTIQ_BIN_DIR");
    ASSERT_NE(nullptr, dir);
    const std::string path = std::string(dir) + "/ruvocomlibrary.so";
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();

    auto initFn = bind<void (*)()>(lib, "ruvocom_init");
    auto open = bind<int32_t (*)(int32_t, const TAddress *, uint16_t, TReceiveCallback, void *)>(lib, "ruvocom_init_connection");
    auto close = bind<int32_t (*)(int32_t)>(lib, "ruvocom_close_connection");
    auto shutdown = bind<void (*)()>(lib, "ruvocom_shutdown_dll");
    ASSERT_TRUE(initFn && open && close && shutdown);

    QTcpServer converter;
    ASSERT_TRUE(converter.listen(QHostAddress::LocalHost, 0));
    initFn();
    TAddress host;
    std::memset(host, ' ', sizeof host);
    std::memcpy(host, "127.0.0.1", 9);
    const int32_t connected = open(ComTypeTCP, &host, converter.serverPort(), nullptr, nullptr);
    ASSERT_GE(connected, RUVOCOM_FIRST_HANDLE);
    // A second one that is left to the shutdown.
    const int32_t left = open(ComTypeTCP, &host, uint16_t(converter.serverPort() + 1 == 0 ? 1 : converter.serverPort() + 1),
                              nullptr, nullptr);
    ASSERT_GE(left, RUVOCOM_FIRST_HANDLE);
    QTcpSocket *peer = nullptr;
    for (QDeadlineTimer deadline(20000); !peer && !deadline.hasExpired();) {
        spin(5);
        peer = converter.nextPendingConnection();
    }
    ASSERT_NE(nullptr, peer);
    EXPECT_EQ(RC_OK, close(connected));
    shutdown();
    EXPECT_EQ(0, dlclose(lib));
    // The library is gone; the loop runs on.
    spin(200);
    delete peer;
}
