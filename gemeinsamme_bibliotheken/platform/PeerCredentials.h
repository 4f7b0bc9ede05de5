#pragma once
// The user that owns the other end of a TCP connection made on this computer.
//
// A TCP port on a loopback address is open to every account of the computer,
// unlike a local socket in the private runtime folder. Linux tells the owner
// of any TCP socket through its socket diagnostics (netlink sock_diag): the
// socket at the other end of our connection is the one whose own address and
// port are our peer's and whose peer is our address and port. Its owner is
// the user the connecting process ran as when it made the socket.

#include <QHostAddress>
#include <QString>

#include <cstdint>

class QAbstractSocket;

namespace PeerCredentials {

struct Owner
{
    bool known = false;
    uint32_t uid = 0;
    QString error; // why the owner is not known
};

// Owner of the TCP socket whose own end is address:port and whose other end
// is peerAddress:peerPort. Not known when no such socket exists on this
// computer (a peer on another computer, a connection that is gone) or the
// kernel cannot be asked; IPv4-mapped IPv6 addresses are looked up as IPv4.
Owner TcpSocketOwner(const QHostAddress &address, quint16 port, const QHostAddress &peerAddress, quint16 peerPort);

// Owner of the socket at the other end of a connected TCP socket.
Owner TcpPeerOwner(qintptr socketDescriptor);
Owner TcpPeerOwner(const QAbstractSocket &socket);

} // namespace PeerCredentials
