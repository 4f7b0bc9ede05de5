/*
 * Builds test networks by running the ip program and moves a thread into them with setns. The ip
 * calls go through run, which folds a failed start, a timeout and a crash into -1. A TNetNamespace
 * exists from its constructor to its destructor, and a TNetNamespaceScope opens it by name, so the
 * namespace must be made first and outlive the switch into it. Constructors cannot return a
 * failure, so callers have to ask Ok() before relying on the object.
 */
#include "testsupport/netconverter/NetNamespace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

std::atomic<int> g_counter{0};

// The texts are filled in only when the program has finished, whatever its exit code; after a
// failed start or a timeout *out and *err keep their old values.
int run(const QString &program, const QStringList &args, QString *out, QString *err, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (err)
        *err = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

QString NetNamespaceUnavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root to make network namespaces");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()
        && !QFile::exists(QStringLiteral("/usr/sbin/ip")) && !QFile::exists(QStringLiteral("/sbin/ip")))
        return QStringLiteral("iproute2's ip is not installed");
    return QString();
}

// The counter is shared by all tags and keeps names apart within one process: in process 812 a
// TVethPair made first gets "vqa812x0" and "vqb812x1".
TNetNamespace::TNetNamespace(const QString &tag)
    : FName(QStringLiteral("vq%1%2x%3").arg(tag).arg(QCoreApplication::applicationPid()).arg(g_counter++))
{
    if (!NetNamespaceUnavailableReason().isEmpty())
        return;
    FOk = run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), FName}, nullptr, nullptr, 30000) == 0;
    if (FOk)
        FOk = Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
}

TNetNamespace::~TNetNamespace()
{
    // Does not ask FOk, because the namespace may exist although its loopback failed. If it was
    // never made, ip merely fails and the result is ignored.
    if (!FName.isEmpty() && NetNamespaceUnavailableReason().isEmpty())
        run(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), FName}, nullptr, nullptr, 30000);
}

bool TNetNamespace::Ip(const QStringList &args, QString *out) const
{
    return run(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), FName} + args, out, nullptr, 30000) == 0;
}

int TNetNamespace::Exec(const QStringList &command, QString *out, QString *err, int timeoutMs) const
{
    return run(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), FName} + command, out,
               err, timeoutMs);
}

unsigned TNetNamespace::IfIndex(const QString &link) const
{
    QString out;
    if (!Ip({QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("dev"), link}, &out))
        return 0;
    // With -o the link is one line that starts with its index: "7: vqa@if8: ..." gives 7. Text
    // that is no number gives 0.
    return out.section(QLatin1Char(':'), 0, 0).trimmed().toUInt();
}

bool TNetNamespace::AllowPingSockets() const
{
    // This setting belongs to the network namespace, so it is written from inside and the host
    // keeps its own value.
    return Exec({QStringLiteral("sysctl"), QStringLiteral("-q"), QStringLiteral("-w"),
                 QStringLiteral("net.ipv4.ping_group_range=0 2147483647")})
        == 0;
}

TNetNamespaceScope::TNetNamespaceScope(const TNetNamespace &ns)
{
    // setns moves only the calling thread, hence thread-self and not self, which would name the
    // main thread's namespace. The way back must be opened before the switch.
    FHome = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray path = QFile::encodeName(QStringLiteral("/var/run/netns/") + ns.Name());
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // Without a handle on the home namespace the thread stays where it is, since it could not
    // return.
    if (FHome >= 0 && fd >= 0)
        FOk = ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        ::close(fd);
}

TNetNamespaceScope::~TNetNamespaceScope()
{
    // Has to run on the thread that made the object; on another one it would move that thread and
    // leave the first inside.
    if (FOk)
        ::setns(FHome, CLONE_NEWNET);
    if (FHome >= 0)
        ::close(FHome);
}

// A failure midway undoes nothing: the link goes away when either namespace is deleted.
bool TVethPair::Setup(const QString &addrA, const QString &addrB, const QString &macB)
{
    if (!a.Ok() || !b.Ok())
        return false;
    QStringList add = {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("vqa"), QStringLiteral("type"),
                       QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("vqb"),
                       QStringLiteral("netns"), b.Name()};
    // Words after "peer" describe the other end, so this address goes to vqb.
    if (!macB.isEmpty())
        add << QStringLiteral("address") << macB;
    if (!a.Ip(add))
        return false;
    if (!addrA.isEmpty() && !a.Ip({QStringLiteral("addr"), QStringLiteral("add"), addrA, QStringLiteral("dev"), QStringLiteral("vqa")}))
        return false;
    if (!addrB.isEmpty() && !b.Ip({QStringLiteral("addr"), QStringLiteral("add"), addrB, QStringLiteral("dev"), QStringLiteral("vqb")}))
        return false;
    // Both ends must be up, as a veth end has no carrier while its peer is down.
    return a.Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("vqa"), QStringLiteral("up")})
        && b.Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("vqb"), QStringLiteral("up")});
}
