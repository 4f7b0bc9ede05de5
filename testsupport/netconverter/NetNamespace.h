#pragma once
// Network namespaces for tests that need real interfaces, ARP tables and
// ICMP without touching the host's own: made with iproute2, removed with the
// object. Needs root; tests skip with a message otherwise.

#include <QString>
#include <QStringList>

// Empty when namespaces can be made here, else why not.
QString NetNamespaceUnavailableReason();

class TNetNamespace
{
public:
    // A namespace named "vq" + tag + the process id, with its loopback up.
    explicit TNetNamespace(const QString &tag);
    ~TNetNamespace();
    TNetNamespace(const TNetNamespace &) = delete;
    TNetNamespace &operator=(const TNetNamespace &) = delete;

    bool Ok() const { return FOk; }
    QString Name() const { return FName; }

    // "ip -n <name> args"; true on exit code 0, *out gets standard output.
    bool Ip(const QStringList &args, QString *out = nullptr) const;
    // Runs a program inside the namespace ("ip netns exec"); the exit code,
    // -1 when it could not run.
    int Exec(const QStringList &command, QString *out = nullptr, QString *err = nullptr, int timeoutMs = 60000) const;
    // The interface index of a link in the namespace, 0 when unknown.
    unsigned IfIndex(const QString &link) const;
    // Allows unprivileged ICMP echo sockets for every group.
    bool AllowPingSockets() const;

private:
    QString FName;
    bool FOk = false;
};

// Moves the calling thread into the namespace for the object's life.
class TNetNamespaceScope
{
public:
    explicit TNetNamespaceScope(const TNetNamespace &ns);
    ~TNetNamespaceScope();
    TNetNamespaceScope(const TNetNamespaceScope &) = delete;
    TNetNamespaceScope &operator=(const TNetNamespaceScope &) = delete;
    bool Ok() const { return FOk; }

private:
    int FHome = -1;
    bool FOk = false;
};

// Two namespaces joined by a veth pair "vqa" (in a) and "vqb" (in b).
struct TVethPair
{
    TNetNamespace a{QStringLiteral("a")};
    TNetNamespace b{QStringLiteral("b")};
    // addrA/addrB like "192.168.0.10/24" (empty: none); macB empty: the kernel's choice.
    bool Setup(const QString &addrA, const QString &addrB, const QString &macB = QString());
};
