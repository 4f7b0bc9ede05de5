// The ARP helper on interfaces of network namespaces made by the test: the
// entries it writes, what it refuses, a copy without the capability run by an
// unprivileged user, and the installation step. Needs root.

#include "gemeinsamme_bibliotheken/network/PrivilegedObject.h"
#include "testsupport/netconverter/NetNamespace.h"
#include "testsupport/netconverter/ReachableFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

// gtest finds PrintTo by argument-dependent lookup, so this overload must sit in the namespace
// that holds QString. Failed comparisons then show the quoted text instead of a dump of the
// string's contents.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// A non-empty VENTIQ_BIN_DIR wins over the folder of the test program. The fallback needs the
// QCoreApplication object that main() creates before the tests run.
QString binDir()
{
    const QByteArray dir = qgetenv("VENTIQ_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// Runs the following program as user nobody with the given groups. The
// program is started by a shell that already runs as that user, since
// setpriv itself still holds root's rights while it starts its program.
QStringList asNobody(gid_t gid, const QString &groups)
{
    // The caller appends the program and its arguments to this list. The shell sees the first
    // appended word as $0 and the rest as $@, so exec replaces the shell with exactly that
    // command, and the exit code is the program's own. The quotes keep an argument with spaces in
    // one piece.
    return {"setpriv", "--reuid=65534", "--regid=" + QString::number(gid), groups, "--", "/bin/sh", "-c",
            "exec \"$0\" \"$@\""};
}

// gtest builds a new fixture object for each test, so the interface pair, its index and the
// temporary folder are set up again each time. A skip or a failed ASSERT in SetUp() keeps the test
// body from running.
class Halvrin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString reason = NetNamespaceUnavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(m_pair.Setup(QStringLiteral("192.168.0.10/24"), QString()));
        m_index = m_pair.a.IfIndex(QStringLiteral("vqa"));
        // Index 0 stands for "no such interface"; the refusal cases below also expect the helper
        // to reject it.
        ASSERT_NE(m_index, 0u);
        m_helper = QDir(binDir()).filePath(QStringLiteral("halvrin"));
        // A folder that an unprivileged user may enter, on a file system
        // that keeps file capabilities (the cases that run the helper as
        // that user are skipped without one).
        m_tmp = MakeReachableFolder(QStringLiteral("halvrin-test"), &m_noFolder);
    }

    struct Result
    {
        int code;
        QString out, err;
    };
    // The command runs in namespace a, where vqa lives. The words of asUser come before the
    // program, so an empty list starts it directly with the rights of the test itself.
    Result run(const QString &program, const QString &mac, const QString &ip, const QString &index,
               const QStringList &asUser = {})
    {
        Result r{};
        r.code = m_pair.a.Exec(asUser + QStringList{program, mac, ip, index}, &r.out, &r.err);
        return r;
    }
    Result run(const QString &mac, const QString &ip) { return run(m_helper, mac, ip, QString::number(m_index)); }

    // The neighbour entry of an address in namespace a, "" when none.
    QString neigh(const QString &ip)
    {
        // Trimming removes the blanks and the line end around the output of ip, so that callers
        // can compare whole entries with ==.
        QString out;
        m_pair.a.Ip({"neigh", "show", ip, "dev", "vqa"}, &out);
        return out.trimmed();
    }

    // Callers must check m_tmp first, since it is null when no suitable folder was found.
    QString copyHelper(const QString &name)
    {
        const QString copy = QDir(m_tmp->path()).filePath(name);
        // QFile::copy does not overwrite an existing file, so an older copy has to go first.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(m_helper, copy));
        ::chmod(QFile::encodeName(copy).constData(), 0755);
        return copy;
    }

    TVethPair m_pair;
    unsigned m_index = 0;
    QString m_helper;
    // When this is null, m_noFolder holds the reason, which the tests that need the folder give as
    // their skip message.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_noFolder;
};

// An unknown group gives gid_t(-1), which the caller has to check before using the value as a
// group.
gid_t groupId(const char *name)
{
    const group *g = ::getgrnam(name);
    return g ? g->gr_gid : gid_t(-1);
}

// getcap prints the path followed by its capabilities, and nothing for a file that has none. An
// empty result also comes back if getcap could not be run, so it means "no capabilities" only
// where getcap is known to work.
QString fileCaps(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("getcap"), {path});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST_F(Halvrin, CreatesPermanentEntriesAndNeverReplacesOne)
{
    const Result r = run(QStringLiteral("02C03D0A0B0C"), QStringLiteral("192.168.0.50"));
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.isEmpty());
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.50")), QStringLiteral("192.168.0.50 lladdr 02:c0:3d:0a:0b:0c PERMANENT"));

    // Lower case gives the same entry.
    EXPECT_EQ(run(QStringLiteral("02c03d0a0b0d"), QStringLiteral("192.168.0.51")).code, 0);
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.51")), QStringLiteral("192.168.0.51 lladdr 02:c0:3d:0a:0b:0d PERMANENT"));

    // A second call for the address fails with the system's text; the entry stays.
    const Result again = run(QStringLiteral("02C03D0A0B0E"), QStringLiteral("192.168.0.50"));
    // This call differs from the first in the last byte of the MAC, 0E instead of 0C. The entry
    // still ending in 0c therefore shows that the old one was kept and not rewritten with equal
    // contents.
    EXPECT_NE(again.code, 0);
    EXPECT_EQ(again.err, QStringLiteral("File exists\n"));
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.50")), QStringLiteral("192.168.0.50 lladdr 02:c0:3d:0a:0b:0c PERMANENT"));
}

TEST_F(Halvrin, AnEntryWithoutLinkAddressGivesWayAnAnsweredOneStays)
{
    // What an unanswered echo request leaves (still asking, or given up)
    // is replaced; an entry that holds another device's address is not.
    struct Case
    {
        const char *ip;
        QStringList neighArgs;
        QString after;
    };
    const Case cases[] = {
        {"192.168.0.55", {"nud", "incomplete"}, "192.168.0.55 lladdr 02:c0:3d:0a:0b:0c PERMANENT"},
        {"192.168.0.56", {"nud", "failed"}, "192.168.0.56 lladdr 02:c0:3d:0a:0b:0c PERMANENT"},
        {"192.168.0.57", {"lladdr", "02:00:00:00:00:01", "nud", "stale"}, "192.168.0.57 lladdr 02:00:00:00:00:01 STALE"},
        {"192.168.0.58", {"lladdr", "02:00:00:00:00:01", "nud", "reachable"}, "192.168.0.58 lladdr 02:00:00:00:00:01 REACHABLE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ip);
        // The entry is planted in the wanted state by ip itself, so no real traffic or waiting is
        // needed to get there.
        ASSERT_TRUE(m_pair.a.Ip(QStringList{"neigh", "add", c.ip, "dev", "vqa"} + c.neighArgs));
        const Result r = run(QStringLiteral("02C03D0A0B0C"), QString::fromLatin1(c.ip));
        // The expected outcome is read from the text in after: PERMANENT stands there for the
        // incomplete and failed cases, which must succeed, and is absent for the stale and
        // reachable ones, which must end with "File exists".
        const bool replaced = c.after.contains(QLatin1String("PERMANENT"));
        EXPECT_EQ(r.code == 0, replaced) << r.err.toStdString();
        EXPECT_EQ(r.err, replaced ? QString() : QStringLiteral("File exists\n"));
        // A reachable entry may turn stale meanwhile; its address is what counts.
        EXPECT_EQ(neigh(QString::fromLatin1(c.ip)).section(' ', 0, 2), c.after.section(' ', 0, 2));
        if (replaced) {
            EXPECT_EQ(neigh(QString::fromLatin1(c.ip)), c.after);
        }
    }
}

TEST_F(Halvrin, RefusesWhatCouldPointAnotherHostElsewhere)
{
    ASSERT_TRUE(m_pair.a.Ip({"link", "add", "vqo", "type", "veth", "peer", "name", "vqo1"}));
    ASSERT_TRUE(m_pair.a.Ip({"addr", "add", "10.7.0.1/16", "dev", "vqo"}));
    const QString idx = QString::number(m_index);
    // Each row breaks one rule and keeps the other arguments valid, so that why identifies the
    // check that refused it. The first two MACs have 11 and 13 digits. 01005E000001 has the lowest
    // bit of its first byte set, which marks a group address. On the /24 network of vqa, .0 and
    // .255 are the network and broadcast addresses.
    const struct
    {
        const char *mac, *ip;
        QString index;
        const char *why;
    } cases[] = {
        {"02C03D0A0B0", "192.168.0.60", idx, "Invalid MAC address"},
        {"02C03D0A0B0CC", "192.168.0.60", idx, "Invalid MAC address"},
        {"02C03D0A0BXY", "192.168.0.60", idx, "Invalid MAC address"},
        {"01005E000001", "192.168.0.60", idx, "not the address of a single device"},
        {"000000000000", "192.168.0.60", idx, "not the address of a single device"},
        {"FFFFFFFFFFFF", "192.168.0.60", idx, "not the address of a single device"},
        {"02C03D0A0B0C", "192.168.0.300", idx, "Invalid IPv4 address"},
        {"02C03D0A0B0C", "192.168.0", idx, "Invalid IPv4 address"},
        {"02C03D0A0B0C", "192.168.0.60.1", idx, "Invalid IPv4 address"},
        {"02C03D0A0B0C", " 192.168.0.60", idx, "Invalid IPv4 address"},
        {"02C03D0A0B0C", "192.168.0.10", idx, "own address"},
        {"02C03D0A0B0C", "192.168.0.0", idx, "network's or the broadcast"},
        {"02C03D0A0B0C", "192.168.0.255", idx, "network's or the broadcast"},
        {"02C03D0A0B0C", "10.7.0.5", idx, "No IPv4 network"},
        {"02C03D0A0B0C", "192.168.0.60", QString::number(m_pair.a.IfIndex("vqo")), "No IPv4 network"},
        {"02C03D0A0B0C", "192.168.0.60", QStringLiteral("9999"), "No such device"},
        {"02C03D0A0B0C", "192.168.0.60", QStringLiteral("0"), "Invalid interface index"},
        {"02C03D0A0B0C", "192.168.0.60", QStringLiteral("2x"), "Invalid interface index"},
    };
    // The whole neighbour table is compared before and after the loop, so an entry written for any
    // address or interface would show up, not just one for the address in the row.
    QString before;
    m_pair.a.Ip({"neigh", "show"}, &before);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mac) + " " + c.ip + " " + c.index.toStdString());
        const Result r = run(m_helper, QString::fromLatin1(c.mac), QString::fromLatin1(c.ip), c.index);
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.why))) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith(QLatin1Char('\n')) && r.err.count(QLatin1Char('\n')) == 1);
    }
    QString after;
    m_pair.a.Ip({"neigh", "show"}, &after);
    EXPECT_EQ(after, before);
    // The addition is part of the index argument, not a fifth word, so the argument count stays
    // right and the index text itself has to be refused despite its valid leading number.
    EXPECT_NE(run(m_helper, "02C03D0A0B0C", "192.168.0.60", idx + " extra").code, 0);
}

TEST_F(Halvrin, CopyWithoutCapabilityIsRefusedForAnUnprivilegedUser)
{
    if (!m_tmp)
        GTEST_SKIP() << m_noFolder.toStdString();
    const QString copy = copyHelper(QStringLiteral("halvrin"));
    const Result r = run(copy, QStringLiteral("02C03D0A0B0C"), QStringLiteral("192.168.0.70"), QString::number(m_index),
                         asNobody(65534, "--clear-groups"));
    EXPECT_NE(r.code, 0);
    // This is the kernel's refusal passed on by the helper, so the program did start. A shell that
    // may not execute the file reports "Permission denied" instead, as in the installation test.
    EXPECT_EQ(r.err, QStringLiteral("Operation not permitted\n"));
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.70")), QString());
}

TEST_F(Halvrin, InstallationStepAndItsRemoval)
{
    if (!m_tmp)
        GTEST_SKIP() << m_noFolder.toStdString();
    const gid_t group = groupId("nogroup");
    ASSERT_NE(group, gid_t(-1)) << "the test names the group nogroup";
    const QString copy = copyHelper(QStringLiteral("halvrin"));
    const QString step = QDir(binDir()).filePath(QStringLiteral("install-halvrin"));
    // QProcess::execute returns a negative value when the program cannot be started or crashes, so
    // 0 means that the step ran and succeeded.
    ASSERT_EQ(QProcess::execute(step, {"--group", "nogroup", copy}), 0);
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, group);
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so the
    // comparison also requires that none of these is set.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_EQ(fileCaps(copy), copy + QStringLiteral(" cap_net_admin=ep"));

    // A member of the group creates an entry; someone outside it cannot run the helper.
    const Result member = run(copy, QStringLiteral("02C03D0A0B0C"), QStringLiteral("192.168.0.80"),
                              QString::number(m_index),
                              asNobody(65534, "--groups=" + QString::number(group)));
    EXPECT_EQ(member.code, 0) << member.err.toStdString();
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.80")), QStringLiteral("192.168.0.80 lladdr 02:c0:3d:0a:0b:0c PERMANENT"));
    // The outsider gets 65533 as its primary group because nogroup is 65534 on Debian; with that
    // number it would count as a member.
    const Result outsider = run(copy, QStringLiteral("02C03D0A0B0C"), QStringLiteral("192.168.0.81"),
                                QString::number(m_index),
                                asNobody(65533, "--clear-groups"));
    EXPECT_NE(outsider.code, 0);
    EXPECT_TRUE(outsider.err.contains(QStringLiteral("Permission denied"))) << outsider.err.toStdString();
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.81")), QString());

    ASSERT_EQ(QProcess::execute(step, {"--remove", copy}), 0);
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // The earlier comparison needed real output from getcap, so an empty string here is not just a
    // missing tool.
    EXPECT_EQ(fileCaps(copy), QString());
}

TEST_F(Halvrin, ClientRunsTheHelperOrWritesInProcess)
{
    // As root the process holds CAP_NET_ADMIN: the entry is written in process.
    EXPECT_TRUE(IsProcessElevated());
    // The path does not exist, so success here and below cannot come from a helper program.
    EXPECT_TRUE(CheckAdmin(QStringLiteral("/nonexistent/halvrin")));
    {
        // The entry is written by this process, and m_index has a meaning only inside namespace a,
        // so the process must be in it during the calls. The enclosing block limits how long that
        // lasts.
        TNetNamespaceScope in(m_pair.a);
        ASSERT_TRUE(in.Ok());
        auto object = CoMyPrivilegedObject::Create(QStringLiteral("/nonexistent/halvrin"));
        QString rc;
        EXPECT_TRUE(object->CreateStaticARPEntry(QStringLiteral("02c03d0a0b01"), QStringLiteral("192.168.0.90"),
                                                 int(m_index), &rc));
        EXPECT_TRUE(rc.isEmpty());
        EXPECT_FALSE(object->CreateStaticARPEntry(QStringLiteral("02c03d0a0b01"), QStringLiteral("192.168.0.90"),
                                                  int(m_index), &rc));
        // The in-process text has no line end, unlike the helper's standard error, where main()
        // adds one.
        EXPECT_EQ(rc, QStringLiteral("File exists"));
    }
    EXPECT_EQ(neigh(QStringLiteral("192.168.0.90")), QStringLiteral("192.168.0.90 lladdr 02:c0:3d:0a:0b:01 PERMANENT"));
}

int main(int argc, char **argv)
{
    // The application object must exist before the tests run, since binDir() may ask it for the
    // program's folder.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
