// Manual check of the Bluetooth transport on real hardware (not run by the
// tests): bt_manual search | pair ADDRESS | serial ADDRESS BAUD PARITY
// STOPBITS | name ADDRESS NAME | echo ADDRESS TEXT. Prints the library's
// results; the library's events go to syslog.

#include "buslib/include/ruvocomlibrary.h"

#include "buslib/common/StringTools.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void received(void *, const uint8_t *buffer, int32_t count, const TAddress *name)
{
    // The buffer has no terminating zero, so the precision limits the output to count bytes.
    std::printf("%s: %.*s\n", buslib::AddressToString(name).toLocal8Bit().constData(), int(count),
                reinterpret_cast<const char *>(buffer));
}

// Turns a command line argument, an address or a name alike, into a TAddress. The pointer from
// ptr() is valid only as long as the TArg lives, so each branch keeps it in a local variable.
struct TArg
{
    TAddress value;
    explicit TArg(const char *text) { buslib::StringToAddress(QString::fromLocal8Bit(text), value); }
    const TAddress *ptr() const { return &value; }
};

int usage()
{
    std::fprintf(stderr, "bt_manual search | pair ADDRESS | serial ADDRESS BAUD PARITY STOPBITS | "
                         "name ADDRESS NAME | echo ADDRESS TEXT\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return usage();
    const QByteArray command = argv[1];
    init();
    int32_t result = 0;
    if (command == "search") {
        tautodetect_info info;
        // A typ of 0 marks the end of the list. The precision of 64 keeps printf inside the
        // fixed-size text fields, which need not end in a zero.
        for (get_first_device(&info, 5); info.typ != 0; get_next_device(&info))
            std::printf("%.64s %.64s paired=%d\n", info.adress, info.description, int(info.paired));
    } else if (command == "pair" && argc == 3) {
        const TArg a(argv[2]);
        result = BluetoothPair(a.ptr());
    } else if (command == "serial" && argc == 6) {
        const TArg a(argv[2]);
        // Data bits are fixed at 8; the command line order is baud rate, parity, stop bits.
        result = pre_set_communication_params(5, a.ptr(), uint32_t(std::atol(argv[3])), uint16_t(std::atoi(argv[4])), 8,
                                              uint16_t(std::atoi(argv[5])));
    } else if (command == "name" && argc == 4) {
        const TArg a(argv[2]);
        const TArg n(argv[3]);
        result = pre_set_adapter_name(a.ptr(), n.ptr());
    } else if (command == "echo" && argc == 4) {
        const TArg a(argv[2]);
        result = init_connection(5, a.ptr(), 0, &received, nullptr);
        // Values below the first handle are error codes; they skip the exchange and are printed as
        // the result.
        if (result >= RUVOCOM_FIRST_HANDLE) {
            const int32_t handle = result;
            QEventLoop loop;
            // init_connection returns before the link is up, so the loop runs for three seconds to
            // let it connect before anything is sent.
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
            result = send_data(handle, reinterpret_cast<const uint8_t *>(argv[3]), int32_t(std::strlen(argv[3])));
            // The second run of the loop gives the answer time to reach received before the
            // connection is closed.
            QTimer::singleShot(3000, &loop, &QEventLoop::quit);
            loop.exec();
            close_connection(handle);
        }
    } else {
        // init has already run at this point, so the library is shut down before leaving.
        shutdown_dll();
        return usage();
    }
    std::printf("result %d\n", int(result));
    shutdown_dll();
    // The exit status stays 0 even when the library reports an error; the outcome is in the
    // printed number.
    return 0;
}
