/*
 * Runs named mutexes, pipe endpoints, the runtime folder and the settings stores against real
 * files in a temporary folder. The fixture redirects the XDG variables there before each test
 * body, so nothing under test may look up its paths earlier than that. Mutexes and endpoints
 * depend on the runtime folder: when it is refused, they have to fail as well and pass on a
 * message. Settings use the two configuration folders instead. The environment belongs to the
 * whole process, so a test that changes it puts it back.
 */
#include "gemeinsamme_bibliotheken/platform/NamedMutex.h"
#include "gemeinsamme_bibliotheken/platform/PipeEndpoint.h"
#include "gemeinsamme_bibliotheken/platform/RuntimeDir.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the runtime folder and both settings stores into a fresh folder.
class Platform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a valid folder the variables would point to a place the test does not own, so
        // the test stops before they are set.
        ASSERT_TRUE(FDir.isValid());
        setenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir.path()).constData(), 1);
        // Neither home nor etc is created here; writing a setting has to make the missing folders
        // itself.
        setenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.filePath(QStringLiteral("home"))).constData(), 1);
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(FDir.filePath(QStringLiteral("etc"))).constData(), 1);
    }
    QString path(const QString &name) const { return FDir.filePath(name); }

    // Arguments for the application object that the local sockets need.
    static inline int argc = 1;
    // QCoreApplication keeps using argc and argv for its whole life, hence static storage, and
    // argv needs a writable char array rather than a string literal.
    static inline char name[] = "platform_test";
    static inline char *argv[] = {name, nullptr};

    QTemporaryDir FDir;
};

mode_t modeOf(const QString &p)
{
    // When stat fails, the zeroed structure gives mode 0, which fails the comparisons with 0700
    // and 0600. The mask drops the file type and keeps the permission bits with setuid, setgid and
    // sticky.
    struct stat st {};
    ::stat(QFile::encodeName(p).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST_F(Platform, RuntimeDirIsPrivateAndChecked)
{
    QString error;
    // The temporary folder is still empty, so this call has to create ventiq itself, with mode
    // 0700 and not whatever the umask would leave.
    const QString dir = RuntimeDir(&error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(dir, path(QStringLiteral("ventiq/")));
    EXPECT_EQ(modeOf(dir), mode_t(0700));

    // A folder open to others is refused, not silently used.
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
    EXPECT_TRUE(RuntimeDir(&error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("0755"))) << error.toStdString();
    // false can mean "not there" or "could not look"; only the error text tells the two apart.
    EXPECT_FALSE(NamedMutex::Exists(QStringLiteral("VentiqMutex"), &error));
    EXPECT_FALSE(error.isEmpty());
    NamedMutex m(QStringLiteral("VentiqMutex"));
    EXPECT_FALSE(m.Create(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("Laufzeitordner"))) << error.toStdString();
}

TEST_F(Platform, RuntimeDirThatIsNoFolderGivesClearMessage)
{
    QFile f(path(QStringLiteral("ventiq")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QString error;
    EXPECT_TRUE(RuntimeDir(&error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("kein Ordner"))) << error.toStdString();
    // The endpoint path lies inside the runtime folder, so its failure comes through as an empty
    // path.
    EXPECT_TRUE(PipeEndpoint::LocalPath(QStringLiteral("TolvaNT"), &error).isEmpty());

    // A symbolic link in its place is no folder either.
    f.remove();
    QDir(path(QString())).mkdir(QStringLiteral("elsewhere"));
    // The link leads to a real folder, so a check that follows links would accept it; the link
    // itself has to be examined.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("ventiq"))));
    EXPECT_TRUE(RuntimeDir(&error).isEmpty());
}

TEST_F(Platform, RuntimeDirFallsBackToTmpWithoutXdg)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Three ways to be unusable: empty, not absolute, and absolute but missing. All lead to the
    // same name under /tmp, which carries the effective user id so that users do not share a
    // folder.
    for (const char *value : {"", "relative/dir", "/no/such/folder/at/all"}) {
        setenv("XDG_RUNTIME_DIR", value, 1);
        EXPECT_EQ(RuntimeDirCandidate(), QStringLiteral("/tmp/ventiq-%1").arg(::geteuid())) << value;
    }
    setenv("XDG_RUNTIME_DIR", saved.constData(), 1);
}

TEST_F(Platform, NamedMutexCreateOpenExistsRelease)
{
    const QString name = QStringLiteral("VentiqServerMutex");
    EXPECT_FALSE(NamedMutex::Exists(name));

    NamedMutex first(name);
    QString error;
    ASSERT_TRUE(first.Create(&error)) << error.toStdString();
    EXPECT_FALSE(first.AlreadyExisted());
    EXPECT_TRUE(NamedMutex::Exists(name));
    // Asking does not take it: it is still there, and a second creator sees it.
    EXPECT_TRUE(NamedMutex::Exists(name));
    {
        NamedMutex second(name);
        // Create succeeds for a name that is already in use; AlreadyExisted is what tells a second
        // instance that it is not the first.
        ASSERT_TRUE(second.Create());
        EXPECT_TRUE(second.AlreadyExisted());
    }
    // The mutex lives while any holder is left.
    EXPECT_TRUE(NamedMutex::Exists(name));
    // The inner block has already destroyed second, so this gives up the last hold. The repeated
    // Release must do nothing.
    first.Release();
    first.Release();
    EXPECT_FALSE(NamedMutex::Exists(name));
    EXPECT_FALSE(NamedMutex::Exists(QStringLiteral("VentiqMutex")));

    // Created again after the release, it is new.
    ASSERT_TRUE(first.Create());
    // The flag belongs to the latest Create and must not keep an earlier answer.
    EXPECT_FALSE(first.AlreadyExisted());
}

TEST_F(Platform, NamedMutexNamesCannotLeaveTheFolder)
{
    // The refused names are empty, climb to the parent, contain a slash, begin with a dot, contain
    // a backslash or contain a blank.
    for (const char *bad : {"", "../x", "a/b", ".hidden", "a\\b", "a b"}) {
        QString error;
        NamedMutex m(QString::fromLatin1(bad));
        EXPECT_FALSE(m.Create(&error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
        EXPECT_FALSE(NamedMutex::Exists(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_TRUE(NamedMutex::IsValidName(QStringLiteral("VentiqRestartSignal")));
}

TEST_F(Platform, PipeEndpointNames)
{
    struct Case {
        const char *name;
        bool ok;
        const char *host;
        const char *pipe;
    } cases[] = {
        {"TolvaNT", true, ".", "TolvaNT"},
        {"\\\\.\\pipe\\TolvaNT", true, ".", "TolvaNT"},
        {"\\\\192.168.1.7\\pipe\\TolvaNT", true, "192.168.1.7", "TolvaNT"},
        {"\\\\.\\PIPE\\TolvaNT", true, ".", "TolvaNT"},
        {"\\\\.\\pipe\\", false, "", ""},
        {"\\\\.\\other\\TolvaNT", false, "", ""},
        {"a/b", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case &c : cases) {
        QString host, name;
        EXPECT_EQ(PipeEndpoint::Split(QString::fromLatin1(c.name), host, name), c.ok) << c.name;
        EXPECT_EQ(host, QString::fromLatin1(c.host)) << c.name;
        EXPECT_EQ(name, QString::fromLatin1(c.pipe)) << c.name;
    }

    const QString local = PipeEndpoint::LocalPath();
    EXPECT_EQ(local, path(QStringLiteral("ventiq/TolvaNT.pipe")));
    EXPECT_EQ(PipeEndpoint::LocalPath(QStringLiteral("\\\\.\\pipe\\TolvaNT")), local);
    QString error;
    // Only the host "." has a local path; a pipe on another computer is refused with a message
    // instead of being mapped to a local file.
    EXPECT_TRUE(PipeEndpoint::LocalPath(QStringLiteral("\\\\10.0.0.1\\pipe\\TolvaNT"), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(PipeEndpoint::LocalPath(QStringLiteral("\\\\.\\pipe\\..\\x")).isEmpty());
}

TEST_F(Platform, PipeEndpointServerAndClientMeet)
{
    // The local sockets need an application object, and only one may exist at a time, so it lives
    // just as long as this test.
    QCoreApplication app(argc, argv);
    QLocalServer server;
    QString error;
    ASSERT_TRUE(PipeEndpoint::Listen(server, QStringLiteral("TolvaNT"), &error)) << error.toStdString();
    QLocalSocket client;
    // The server listened under the plain name and the client uses the full pipe form; both have
    // to end at the same socket file.
    client.connectToServer(PipeEndpoint::LocalPath(QStringLiteral("\\\\.\\pipe\\TolvaNT")));
    ASSERT_TRUE(client.waitForConnected(10000));
    ASSERT_TRUE(server.waitForNewConnection(10000));
    QLocalSocket *peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    peer->write("232F");
    // No event loop runs here, so flush() has to push the bytes out before the client waits for
    // them.
    peer->flush();
    ASSERT_TRUE(client.waitForReadyRead(10000));
    EXPECT_EQ(client.readAll(), QByteArray("232F"));

    // A second server does not take over a live endpoint.
    QLocalServer second;
    EXPECT_FALSE(PipeEndpoint::Listen(second, QStringLiteral("TolvaNT"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("laufenden Server"))) << error.toStdString();
    QLocalSocket again;
    again.connectToServer(PipeEndpoint::LocalPath());
    ASSERT_TRUE(again.waitForConnected(10000));
    // If the refused Listen had removed or replaced the socket file, this connection would not
    // arrive at the first server.
    EXPECT_TRUE(server.waitForNewConnection(10000)); // still the first server's
}

TEST_F(Platform, PipeEndpointLeftByDeadServerIsTakenOver)
{
    // A bound socket file with nobody listening, as a killed server leaves it.
    const QString endpoint = PipeEndpoint::LocalPath();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(endpoint);
    // Strictly smaller leaves room for the closing zero byte, which the zeroed addr already
    // provides.
    ASSERT_LT(size_t(p.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    // Closing a bound socket does not remove its file, and that leftover is what the next server
    // finds.
    ASSERT_TRUE(QFile::exists(endpoint));

    QCoreApplication app(argc, argv);
    QLocalServer server;
    QString error;
    // Here the file has no listener behind it, so Listen has to replace it, whereas in the test
    // above a live server makes it refuse.
    EXPECT_TRUE(PipeEndpoint::Listen(server, QStringLiteral("TolvaNT"), &error)) << error.toStdString();
    QLocalSocket client;
    client.connectToServer(endpoint);
    EXPECT_TRUE(client.waitForConnected(10000));
}

TEST_F(Platform, SettingsScopesAreSeparateFiles)
{
    using namespace Settings;
    EXPECT_EQ(FilePath(Scope::User), path(QStringLiteral("home/Ruvomarvo/Ventiq.conf")));
    EXPECT_EQ(FilePath(Scope::System), path(QStringLiteral("etc/Ruvomarvo/Ventiq.conf")));

    // Missing files: the default, no error.
    QString error;
    // A file that does not exist yet is a normal state: the default comes back and error stays
    // empty.
    EXPECT_EQ(Read(Scope::User, QStringLiteral("X\\Y"), 7, &error).toInt(), 7);
    EXPECT_TRUE(error.isEmpty());

    const QString key = Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("Port"));
    // QSettings separates groups by slashes, so the backslashes of a registry-style path have to
    // be converted.
    EXPECT_EQ(key, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/Port"));
    ASSERT_TRUE(Write(Scope::System, key, 8999, &error)) << error.toStdString();
    EXPECT_EQ(Read(Scope::System, key).toInt(), 8999);
    // The user store does not see the system's values.
    EXPECT_FALSE(Read(Scope::User, key).isValid());
    ASSERT_TRUE(Write(Scope::User, key, QStringLiteral("9001")));
    // Stored as text this time and still read as a number, because the conversion happens on
    // reading.
    EXPECT_EQ(Read(Scope::User, key).toInt(), 9001);
    EXPECT_EQ(Read(Scope::System, key).toInt(), 8999);
    // The user's file must be closed to group and others.
    EXPECT_EQ(modeOf(FilePath(Scope::User)), mode_t(0600));
    // The files are plain QSettings files of the organisation and application.
    QSettings plain(path(QStringLiteral("home/Ruvomarvo/Ventiq.conf")), QSettings::IniFormat);
    EXPECT_EQ(plain.value(key).toInt(), 9001);
    ASSERT_TRUE(Remove(Scope::User, key));
    EXPECT_FALSE(Read(Scope::User, key).isValid());
}

TEST_F(Platform, SettingsThatCannotBeUsedGiveClearMessage)
{
    using namespace Settings;
    // A folder where the file should be: neither readable nor writable.
    ASSERT_TRUE(QDir().mkpath(FilePath(Scope::User)));
    QString error;
    // Unlike a missing file, an unusable one sets the error and names the path, yet the caller
    // still gets the default. A folder in the file's place has this effect even for root, whom
    // permission bits would not stop.
    EXPECT_EQ(Read(Scope::User, QStringLiteral("A"), QStringLiteral("d"), &error).toString(), QStringLiteral("d"));
    EXPECT_TRUE(error.contains(FilePath(Scope::User))) << error.toStdString();
    EXPECT_FALSE(Write(Scope::User, QStringLiteral("A"), 1, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nicht geschrieben"))) << error.toStdString();
}
