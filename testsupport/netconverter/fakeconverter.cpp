// A new Ethernet-to-serial converter for the network tool tests, run as root
// inside a network namespace:
//
//   fakeconverter [--bus PORT] INTERFACE PREFIXLEN PORT OUTFILE TEXT...
//
// It watches the interface with a packet socket until an IPv4 packet for its
// MAC address arrives, takes over that packet's destination address (as a
// converter takes the address of a static ARP entry), then serves the scripted
// telnet side on that address and port: TEXTs (percent-encoded) are sent as
// TFakeConverterPeer does. Every data byte received is written to OUTFILE.
// Prints "address a.b.c.d" once it has taken an address.
//
// With --bus, the converter's serial side is a fan simulator line listening
// on that port of the namespace's loopback: each connection to port 8000 of
// the taken address is joined to a connection to that line, byte for byte.

#include "testsupport/netconverter/FakeConverterPeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cstdio>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    quint16 busPort = 0;
    if (argc > 2 && QByteArray(argv[1]) == "--bus") {
        busPort = quint16(QByteArray(argv[2]).toUInt());
        argv += 2;
        argc -= 2;
    }
    if (argc < 5) {
        std::fputs("usage: fakeconverter [--bus PORT] INTERFACE PREFIXLEN PORT OUTFILE TEXT...\n", stderr);
        return 2;
    }
    const QString interface = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const quint16 port = quint16(QByteArray(argv[3]).toUInt());
    const QString outFile = QString::fromLocal8Bit(argv[4]);
    QList<QByteArray> texts;
    for (int i = 5; i < argc; ++i)
        texts << QByteArray::fromPercentEncoding(argv[i]);

    const unsigned index = if_nametoindex(argv[1]);
    const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_IP));
    sockaddr_ll bindTo{};
    bindTo.sll_family = AF_PACKET;
    bindTo.sll_protocol = htons(ETH_P_IP);
    bindTo.sll_ifindex = int(index);
    if (index == 0 || fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&bindTo), sizeof bindTo) != 0) {
        std::perror("fakeconverter: packet socket");
        return 1;
    }

    TFakeConverterPeer peer(texts);
    QObject::connect(&peer, &TFakeConverterPeer::DataReceived, [&] {
        QSaveFile f(outFile);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(peer.ReceivedData());
            f.commit();
        }
    });

    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        unsigned char buf[2048];
        sockaddr_ll from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len);
        // Only packets sent to this interface's own address.
        if (n < 20 || from.sll_pkttype != PACKET_HOST || (buf[0] >> 4) != 4)
            return;
        notifier.setEnabled(false);
        const QHostAddress address(uint32_t(buf[16]) << 24 | uint32_t(buf[17]) << 16 | uint32_t(buf[18]) << 8 | buf[19]);
        const int rc = QProcess::execute(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("add"),
                                                                address.toString() + QLatin1Char('/') + prefix,
                                                                QStringLiteral("dev"), interface});
        if (rc != 0 || !peer.Listen(address, port)) {
            std::fprintf(stderr, "fakeconverter: cannot take over %s\n", qPrintable(address.toString()));
            QCoreApplication::exit(1);
            return;
        }
        if (busPort != 0) {
            auto *bus = new QTcpServer(&app);
            if (!bus->listen(address, 8000)) {
                std::fprintf(stderr, "fakeconverter: cannot listen on port 8000\n");
                QCoreApplication::exit(1);
                return;
            }
            QObject::connect(bus, &QTcpServer::newConnection, bus, [bus, busPort] {
                while (QTcpSocket *in = bus->nextPendingConnection()) {
                    auto *out = new QTcpSocket(in);
                    QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] {
                        if (out->state() == QAbstractSocket::ConnectedState)
                            out->write(in->readAll());
                    });
                    QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                    QObject::connect(out, &QTcpSocket::connected, out, [in, out] { out->write(in->readAll()); });
                    QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
                    QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                    out->connectToHost(QHostAddress::LocalHost, busPort);
                }
            });
        }
        std::printf("address %s\n", qPrintable(address.toString()));
        std::fflush(stdout);
    });
    const int rc = app.exec();
    ::close(fd);
    return rc;
}
