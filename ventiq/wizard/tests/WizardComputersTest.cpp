// "Computer and interfaces" on the real stack (harness of testsupport/ventiq):
// computers and interfaces checked as they are entered, kept on Cancel-No,
// written on OK, after which the main window loads again.

#include "VentiqHarness.h"

#include "TolvaComputerUndSchnittstellen.h"
#include "WaitWindow.h"
#include "WizardWindows.h"
#include "FakeConverterPeer.h"
#include "IPArray.h"
#include "UpDetectWizardInterfaceData.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

QStringList sqlRows(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("check"));
    const QStringList rows = SqlRows(c, sql);
    c.close();
    return rows;
}
} // namespace

class WizardWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterWizardWindows(); }
};

TEST_F(WizardWindow, ComputersAndInterfacesAreCheckedAndSavedOnOK)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    ASSERT_TRUE(w->Action(QStringLiteral("mi_ComputerInterfaces"))->isEnabled());
    QString typed;
    Tf_ComputerUndSchnittstellen::InputBox() = [&](const QString &, const QString &, QString &value) {
        value = typed;
        return true;
    };
    struct Port
    {
        int type;
        QString address;
        int stack;
    };
    Port port;
    Tf_ComputerUndSchnittstellen::InterfaceDialog() = [&](Tf_InterfaceNew &d) {
        d.cb_typ->setCurrentIndex(d.cb_typ->findData(port.type));
        d.cb_typ->activated(d.cb_typ->currentIndex());
        if (port.type == 4)
            d.tf_adresse->setText(port.address);
        else
            d.AddPort(VentiqProgram::TDevice(uint16_t(port.type), port.address, QString(), 0, false));
        d.cb_bussystem->setCurrentIndex(d.cb_bussystem->findData(port.stack));
        d.accept();
        return d.result() == QDialog::Accepted;
    };
    w->Action(QStringLiteral("mi_ComputerInterfaces"))->trigger();
    Tf_ComputerUndSchnittstellen *c = w->findChild<Tf_ComputerUndSchnittstellen *>();
    ASSERT_TRUE(c);
    EXPECT_FALSE(w->Action(QStringLiteral("mi_Assistant"))->isEnabled()) << "main menu off meanwhile";
    auto select = [&](const QString &start) {
        const QList<QTreeWidgetItem *> hits = c->TV_Computer->findItems(start, Qt::MatchStartsWith | Qt::MatchRecursive);
        c->TV_Computer->setCurrentItem(hits.isEmpty() ? nullptr : hits.first());
        return !hits.isEmpty();
    };
    EXPECT_TRUE(select(QStringLiteral("127.0.0.1:"))) << "the simulator's interface";
    EXPECT_TRUE(c->TV_Computer->currentItem()->text(0).contains(QStringLiteral(" - Virtual Fan - ")));

    // Computers: format, duplicates.
    struct ComputerCase
    {
        const char *ip;
        const char *message; // empty: added
    };
    const ComputerCase computers[] = {{"192.168.0.1", ""},
                                      {"192.168.0.1", "is already present in the fab"},
                                      {"192.168.0", "has a wrong format"},
                                      {".1.2.3", "has a wrong format"},
                                      {"192.168.000.001", ""}};
    for (const ComputerCase &cc : computers) {
        SCOPED_TRACE(cc.ip);
        typed = QLatin1String(cc.ip);
        MessageMark boxes;
        c->m_computeradd->trigger();
        if (*cc.message)
            EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String(cc.message))) << boxes.Boxes().join('|').toStdString();
        else
            EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join('|').toStdString();
    }

    // Interfaces: COM3 twice on one computer, once on another; the eleventh
    // interface of a stack over all computers; a change onto another
    // interface's address.
    struct InterfaceCase
    {
        const char *computer;
        Port port;
        const char *message;
    };
    const InterfaceCase interfaces[] = {
        {"192.168.0.1", {1, QStringLiteral("COM3"), 1}, ""},
        {"192.168.0.1", {1, QStringLiteral("COM3"), 1}, "Interface COM3 at computer 192.168.0.1 exists already!"},
        {"192.168.000.001", {1, QStringLiteral("COM3"), 1}, ""},
        {"192.168.0.1", {4, QStringLiteral("10.0.0.1"), 2}, "Interface address given has invalid format."},
    };
    for (const InterfaceCase &ic : interfaces) {
        SCOPED_TRACE(ic.port.address.toStdString());
        ASSERT_TRUE(select(QLatin1String(ic.computer)));
        port = ic.port;
        MessageMark boxes;
        c->m_interfaceadd->trigger();
        if (*ic.message)
            EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String(ic.message))) << boxes.Boxes().join('|').toStdString();
        else
            EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join('|').toStdString();
    }
    // Stack 2 holds the simulator's interface: nine more fill it.
    for (int i = 1; i <= 9; ++i) {
        ASSERT_TRUE(select(i % 2 ? QStringLiteral("192.168.0.1") : QStringLiteral("192.168.000.001")));
        port = {4, QStringLiteral("127.0.0.1:%1").arg(1 + i), 2}; // refused at once
        c->m_interfaceadd->trigger();
    }
    {
        MessageMark boxes;
        ASSERT_TRUE(select(QStringLiteral("192.168.0.1")));
        port = {4, QStringLiteral("127.0.0.1:99"), 2};
        c->m_interfaceadd->trigger();
        EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("Max. number of interfaces for selected bus protocol exceeded!")));
        // Changing port 2 onto port 4 of the same computer is refused.
        ASSERT_TRUE(select(QStringLiteral("127.0.0.1:2 ")));
        port = {4, QStringLiteral("127.0.0.1:4"), 2};
        c->m_interfacesettings->trigger();
        EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("Interface 127.0.0.1:4 at computer 192.168.0.1 exists already!")));
        EXPECT_TRUE(select(QStringLiteral("127.0.0.1:2 ")));
    }
    // A computer with interfaces stays.
    {
        MessageMark boxes;
        ASSERT_TRUE(select(QStringLiteral("192.168.000.001")));
        c->m_computerdelete->trigger();
        EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("These need to be deleted first.")));
    }
    // Cancel, then No: everything stays.
    h.Answer(QMessageBox::No);
    c->b_cancel->click();
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(select(QStringLiteral("COM3")));

    // OK saves and the main window loads again.
    bool reloading = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        reloading = reloading || w->FIsInit;
        if (auto *t = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget()))
            t->close();
    });
    watch.start(20);
    c->b_ok->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloading && !w->FIsInit; }, 60000));
    watch.stop();
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select count(*) from ruvo_interface where interfaceadresse = 'COM3'")), QStringList{"2"});
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select count(*) from ruvo_interface where stackid = 2")), QStringList{"10"});
    EXPECT_TRUE(w->Action(QStringLiteral("mi_Assistant"))->isEnabled()) << "the menu is back";
    Tf_ComputerUndSchnittstellen::InputBox() = nullptr;
    Tf_ComputerUndSchnittstellen::InterfaceDialog() = nullptr;

    // The converter's telnet set-up against a loopback fake converter: the
    // stack's serial values in the script's placeholders; a missing or
    // broken script and a converter that stops answering fail the step with
    // their reason.
    {
        TUpDetectWizardInterfacePresenter p({});
        p.FReadAdapterList = [] {
            TAdapterInfo lo;
            lo.description = QStringLiteral("lo");
            lo.ip = {127, 0, 0, 1};
            lo.mask = {255, 0, 0, 0};
            return QList<TAdapterInfo>{lo};
        };
        p.FTelnetRunTimeoutMs = 1500;
        QTemporaryDir dir;
        auto script = [&](const QString &name, int port, bool events) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral("VERSION=2\r\nNAME=TC\r\nPORT=%1\r\n[COMMANDS]\r\n<BAUDRATE>2C<PARITAET>0D;serial\r\n<SUBNETMASK>0D;mask\r\n").arg(port).toLatin1());
            if (events)
                f.write("[EVENTS]\r\n01;cmd>#20\r\nC8;saved\r\n");
            return f.fileName();
        };
        TFakeConverterPeer good({QByteArray("cmd> "), QByteArray("cmd> "), QByteArray("saved")});
        ASSERT_TRUE(good.Listen(QHostAddress::LocalHost));
        const int32_t baud = p.GetTelnetValueForBaudrate(3), parity = p.GetTelnetValueForParity(3);
        EXPECT_GE(baud, 0);
        EXPECT_EQ(p.ExecuteTelnetConfiguration(script(QStringLiteral("ok.cdef"), good.Port(), true), QStringLiteral("127.0.0.1"), false, 3, 3, 1),
                  QString());
        EXPECT_TRUE(good.ReceivedData().startsWith(QStringLiteral("%1,%2\r").arg(baud, 0, 16).arg(parity, 0, 16).toUpper().toLatin1()))
            << good.ReceivedData().toStdString();

        TFakeConverterPeer silent({QByteArray("cmd> ")});
        ASSERT_TRUE(silent.Listen(QHostAddress::LocalHost));
        struct Case
        {
            const char *name;
            QString file, address, expected;
        };
        const Case cases[] = {
            {"missing script", dir.filePath(QStringLiteral("none.cdef")), QStringLiteral("127.0.0.1"), QStringLiteral("could not be loaded")},
            {"no adapter", script(QStringLiteral("a.cdef"), good.Port(), true), QStringLiteral("10.9.9.9"), QStringLiteral("No suitable TCP/IP interface")},
            {"broken script", script(QStringLiteral("b.cdef"), good.Port(), false), QStringLiteral("127.0.0.1"), QStringLiteral("Failure during parsing")},
            {"time-out", script(QStringLiteral("c.cdef"), silent.Port(), true), QStringLiteral("127.0.0.1"), QStringLiteral("in time")},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            const QString r = p.ExecuteTelnetConfiguration(c.file, c.address, false, 3, 3, 1);
            EXPECT_TRUE(r.contains(c.expected)) << r.toStdString();
        }
    }
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
