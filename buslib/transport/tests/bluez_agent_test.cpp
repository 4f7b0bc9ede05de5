// The pairing agent on a private message bus: it answers the PIN only to the
// Bluetooth daemon and only about the device being paired.
#include "buslib/transport/BluezAgent.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Built on the first call and never deleted, so it outlives every test. The arguments are static
// because QCoreApplication keeps a reference to argc and the argv pointer for as long as it
// exists.
QCoreApplication &app()
{
    static int argc = 1;
    static char name[] = "bluez_agent_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = new QCoreApplication(argc, argv);
    return *instance;
}

const QString kDevice = QStringLiteral("/org/bluez/hci0/dev_00_11_22_33_44_55");

} // namespace

TEST(BluezAgent, AnswersOnlyTheDaemonAboutTheDeviceBeingPaired)
{
    app();
    const QString daemonPath = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemonPath.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess daemon;
    // --nofork keeps the bus daemon a direct child of the QProcess, so the kill at the end reaches
    // it. --print-address=1 makes it write its address to standard output, where the loop below
    // picks it up.
    daemon.start(daemonPath, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    QByteArray address;
    // The address may arrive in pieces, so reading goes on until the newline that ends it. After
    // ten seconds without output, or when the daemon exits, the loop gives up, and the check below
    // fails if nothing was read.
    while (!address.contains('\n') && daemon.waitForReadyRead(10000))
        address += daemon.readAllStandardOutput();
    address = address.trimmed();
    ASSERT_FALSE(address.isEmpty());
    {
        // Each named connection gets its own unique bus name, so the agent can tell the callers
        // apart although they share one process. The inner block matters: Qt closes a connection
        // only when its last QDBusConnection object is gone.
        QDBusConnection agentBus = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("agent"));
        QDBusConnection bluez = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("bluez"));
        QDBusConnection intruder = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("intruder"));
        ASSERT_TRUE(agentBus.isConnected() && bluez.isConnected() && intruder.isConnected());

        QStringList reports;
        // The last argument is the bus name of the connection that plays the Bluetooth daemon. The
        // callback writes to reports, which is declared first and therefore outlives the agent.
        ruvocom::TBluezAgent agent(QDBusObjectPath(kDevice), "830274", [&](const QString &kind) { reports << kind; },
                                   bluez.baseService());
        ASSERT_TRUE(agentBus.registerObject(QStringLiteral("/agent"), &agent, QDBusConnection::ExportAllSlots));

        struct Case
        {
            const char *what;
            QDBusConnection *from;
            const char *method;
            QString device;
            QVariant answer; // invalid: refused
        };
        const Case cases[] = {
            {"PIN to the daemon", &bluez, "RequestPinCode", kDevice, QStringLiteral("830274")},
            {"passkey to the daemon", &bluez, "RequestPasskey", kDevice, 830274u},
            {"another device", &bluez, "RequestPinCode", QStringLiteral("/org/bluez/hci0/dev_66"), QVariant()},
            {"PIN to another process", &intruder, "RequestPinCode", kDevice, QVariant()},
            {"passkey to another process", &intruder, "RequestPasskey", kDevice, QVariant()},
        };
        for (const Case &c : cases) {
            QDBusMessage call = QDBusMessage::createMethodCall(agentBus.baseService(), QStringLiteral("/agent"),
                                                               QStringLiteral("org.bluez.Agent1"),
                                                               QString::fromLatin1(c.method));
            // Sent as a D-Bus object path, not as a string, because the argument type is part of
            // the signature by which the slot is found.
            call << QVariant::fromValue(QDBusObjectPath(c.device));
            // The agent answers from this thread's event loop.
            const QDBusMessage reply = c.from->call(call, QDBus::BlockWithGui, 10000);
            if (!c.answer.isValid()) {
                EXPECT_EQ(QDBusMessage::ErrorMessage, reply.type()) << c.what;
                // A timeout would also arrive as an error message; the name proves that the agent
                // itself refused.
                EXPECT_EQ(QStringLiteral("org.bluez.Error.Rejected"), reply.errorName()) << c.what;
                continue;
            }
            ASSERT_EQ(QDBusMessage::ReplyMessage, reply.type()) << c.what << " " << reply.errorMessage().toStdString();
            ASSERT_EQ(1, reply.arguments().size()) << c.what;
            EXPECT_EQ(c.answer, reply.arguments().at(0)) << c.what;
        }
        // Five calls leave two reports, in call order: the three refused ones must not reach the
        // callback.
        EXPECT_EQ((QStringList{QStringLiteral("PIN"), QStringLiteral("PASSKEY")}), reports);
        agentBus.unregisterObject(QStringLiteral("/agent"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("agent"));
    QDBusConnection::disconnectFromBus(QStringLiteral("bluez"));
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    daemon.kill();
    daemon.waitForFinished(10000);
}
