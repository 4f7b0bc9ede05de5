#pragma once
// Static ARP entries for programs that do not hold the right to write the ARP
// table: the helper program "halvrin" beside the program is installed owned by
// root, group "ventiq", mode 0750, with the file capability cap_net_admin, so
// members of that group may create entries through it. A process that holds
// CAP_NET_ADMIN itself writes the entry in process with the same code.

#include <QString>

#include <memory>

class IMyPrivilegedObject
{
public:
    virtual ~IMyPrivilegedObject() = default;
    // MACAdr: 12 hex digits, IPadr: "a.b.c.d", IPIndex: the interface index.
    // True on success; else *returncode holds the system's text or the reason
    // of the refusal.
    virtual bool CreateStaticARPEntry(const QString &MACAdr, const QString &IPadr, int IPIndex, QString *returncode) = 0;
};

namespace CoMyPrivilegedObject {
// The object callers use. helperPath: the helper program (default: "halvrin"
// beside the running program).
std::unique_ptr<IMyPrivilegedObject> Create(const QString &helperPath = QString());
} // namespace CoMyPrivilegedObject

// "halvrin" in the given folder (default: the running program's folder).
QString HalvrinPath(const QString &folder = QString());

// The process holds CAP_NET_ADMIN in its effective set.
bool IsProcessElevated();

// This process may create static ARP entries: it holds CAP_NET_ADMIN, or the
// helper is executable by it and carries that capability. Errors are logged
// (category "CheckAdmin") and count as false.
bool CheckAdmin(const QString &helperPath = QString());
