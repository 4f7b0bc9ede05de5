/*
 * Receives UDP datagrams on one bound port and hands their bytes to the connection named after the
 * sender's address and port. Listen binds the socket; from then on readyRead drives OnReadyRead,
 * which drains the queue, looks the sender up in the library's handle list and either sets the
 * entry's echo state or delivers to its callback. Close sets FClosed first, which also ends a
 * drain loop still running.
 */
#include "buslib/transport/ruvoSocket.h"

#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/Delivery.h"
#include "buslib/transport/HandleList.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace ruvocom {

TruvoSocket::TruvoSocket()
{
    FSocket = new QUdpSocket(this);
    connect(FSocket, &QUdpSocket::readyRead, this, &TruvoSocket::OnReadyRead);
}

TruvoSocket::~TruvoSocket()
{
    FClosed = true;
}

bool TruvoSocket::Listen(const QString &localAddress, uint16_t port, QString *error)
{
    QHostAddress address(QHostAddress::AnyIPv4);
    if (!localAddress.isEmpty() && !address.setAddress(localAddress)) {
        FStartFailed = true;
        if (error)
            *error = QStringLiteral("Ungültige Adresse");
        return false;
    }
    if (!FSocket->bind(address, port)) {
        FStartFailed = true;
        if (error)
            *error = FSocket->errorString();
        return false;
    }
    return true;
}

void TruvoSocket::Close()
{
    FClosed = true;
    disconnect(FSocket, nullptr, this, nullptr);
    FSocket->abort();
}

void TruvoSocket::OnReadyRead()
{
    TBusy busy(this);
    while (!FClosed && FSocket->hasPendingDatagrams()) {
        // At most 1501 bytes are taken; the rest of a longer datagram is lost with this read.
        const QNetworkDatagram datagram = FSocket->receiveDatagram(1501);
        const QByteArray bytes = datagram.data();
        if (bytes.isEmpty())
            continue;
        QHostAddress sender = datagram.senderAddress();
        bool isV4 = false;
        const quint32 v4 = sender.toIPv4Address(&isV4);
        // An IPv4 sender in mapped form (::ffff:a.b.c.d) becomes plain a.b.c.d, because the entry
        // is looked up by the text of its name.
        if (isV4)
            sender = QHostAddress(v4);
        const QString name = sender.toString() + QLatin1Char(':') + QString::number(datagram.senderPort());

        THandleList *handles = Lib().handles.get();
        THandleEntry *entry = handles ? handles->FindByName(name) : nullptr;
        if (!entry || !entry->Callback()) {
            LogEvent(buslib::EventInformation, buslib::CategorySendReceive, 1026, {name});
            continue;
        }
        if (entry->echoMode) {
            entry->SetEchoState(static_cast<uint8_t>(bytes.at(0)) == Lib().echoChar);
            continue;
        }
        // A callback may close this connection, so the predicate holds no pointer to the entry but
        // looks it up anew; the uid tells whether the handle still belongs to the same entry.
        const uint16_t handle = entry->handle;
        const uint64_t uid = entry->uid;
        DeliverPieces(entry->Callback(), entry->CallbackObject(), bytes, name, [handle, uid] {
            THandleList *h = Lib().handles.get();
            const THandleEntry *e = h ? h->Find(handle) : nullptr;
            return e && e->uid == uid && e->Callback() && !e->echoMode;
        });
    }
}

} // namespace ruvocom
