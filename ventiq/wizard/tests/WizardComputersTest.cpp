// "Computer and interfaces" on the real stack (harness of testsupport/ventiq):
// computers and interfaces checked as they are entered, kept on Cancel-No,
// written on OK, after which the main window loads again.

#include "ventiq/wizard/tests/WizardTestSupport.h"

#include "gemeinsamme_bibliotheken/network/IPArray.h"
#include "gemeinsamme_bibliotheken/network/IcmpPing.h"
#include "gemeinsamme_bibliotheken/widgets/TelnetTerminalWindow.h"
#include "testsupport/netconverter/FakeConverterPeer.h"
#include "ventiq/core/InterfaceConfigurationAction.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/wizard/TolvaComputerUndSchnittstellen.h"
#include "ventiq/wizard/TolvaDetectWizardInterfaceConverter.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QTreeWidgetItemIterator>
#include <algorithm>
#include "ventiq/wizard/WizardWindows.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// The FTDI stand-in's device list for dravik's device search.
void writeFtdiDoubleConfig(const QTemporaryDir &ftdiDir, const QString &ftdiDouble)
{
QFile config(ftdiDir.filePath(QStringLiteral("ftdi.conf")));
ASSERT_TRUE(config.open(QIODevice::WriteOnly));
config.write("device FT0001 1 4 /nonexistent/ttyA Stick A\n"
             "device EP0002 2 7 /nonexistent/ttyB Wandler B\n");
config.close();
qputenv("VENTIQ_FTDI_LIBRARY", QFile::encodeName(ftdiDouble));
qputenv("VENTIQ_FTDI_DOUBLE_CONFIG", QFile::encodeName(config.fileName()));
}

void chooseEthernet(Tf_TolvaDetectInterface &d)
{
    EXPECT_EQ(d.lb_types->count(), 4) << "no virtual fan sessions";
    d.lb_types->setCurrentRow(Tf_TolvaDetectInterface::kEthernet);
    d.b_left->click();
    EXPECT_EQ(d.FStep, 2);
}

struct UsedCase
{
    const char *name;
    int port; // 0: no script
    bool done;
    const char *message;
};

// One presenter whose only adapter is the loopback, the scripts written for
// it and the steps of the converter's set-up and of the converter dialog.
struct ConverterBench
{
    ConverterBench()
        : p({})
    {
        p.FReadAdapterList = [] {
            TAdapterInfo lo;
            lo.description = QStringLiteral("lo");
            lo.ip = {127, 0, 0, 1};
            lo.mask = {255, 0, 0, 0};
            return QList<TAdapterInfo>{lo};
        };
        p.FTelnetRunTimeoutMs = 1500;
    }

    QString script(const QString &name, int port, bool events)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("VERSION=2\r\nNAME=TC\r\nPORT=%1\r\n[COMMANDS]\r\n<BAUDRATE>2C<PARITAET>0D;serial\r\n<SUBNETMASK>0D;mask\r\n").arg(port).toLatin1());
        if (events)
            f.write("[EVENTS]\r\n01;cmd>#20\r\nC8;saved\r\n");
        return f.fileName();
    }

    void TelnetSetUpSucceeds(TFakeConverterPeer &good)
    {
        baud = p.GetTelnetValueForBaudrate(3);
        parity = p.GetTelnetValueForParity(3);
        EXPECT_GE(baud, 0);
        p.FOnTelnetStatus = [&progress = progress](const QString &text, int maxCmd, int actCmd, bool finished, bool failed) {
            progress << QStringLiteral("%1 %2/%3%4").arg(text).arg(actCmd).arg(maxCmd).arg(finished ? (failed ? " failed" : " finished") : "");
        };
        {
            MessageMark boxes;
            EXPECT_EQ(p.ExecuteTelnetConfiguration(script(QStringLiteral("ok.cdef"), good.Port(), true), QStringLiteral("127.0.0.1"), false, 3, 3, 1),
                      QString());
            EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join('|').toStdString();
        }
        EXPECT_TRUE(good.ReceivedData().startsWith(QStringLiteral("%1,%2\r").arg(baud, 0, 16).arg(parity, 0, 16).toUpper().toLatin1()))
            << good.ReceivedData().toStdString();
        EXPECT_EQ(progress, (QStringList{"Connecting... 1000/0", "serial 0/2", "Configuration done. Click \"finish\". 1/1 finished"}));
        // The session outlives the step: the converter's answer to the last
        // command (it sends "saved" once that command has arrived) is read,
        // and the connection stands until the next run.
        TTelnetTerminalWindow *terminalWindow = nullptr;
        for (QWidget *tw : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<TTelnetTerminalWindow *>(tw); t && t->windowTitle() == QStringLiteral("Debuganzeige"))
                terminalWindow = t;
        ASSERT_TRUE(terminalWindow);
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminalWindow->Text().contains(QStringLiteral("saved")); }, 5000))
            << terminalWindow->Text().toStdString();
        // A session ended with the step would be closed by now: its objects
        // go with the deferred deletions, and the converter sees the close
        // in the passes of the event loop that follow.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(good.ClientConnected());
        EXPECT_EQ(good.Connections(), 1);
    }

    void TelnetFailuresGiveReasons(TFakeConverterPeer &good, TFakeConverterPeer &silent)
    {
        const quint16 closedPort = [] {
            QTcpServer s;
            s.listen(QHostAddress::LocalHost);
            return s.serverPort();
        }();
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
            {"no connection", script(QStringLiteral("d.cdef"), closedPort, true), QStringLiteral("127.0.0.1"), QStringLiteral("No connection to the converter")},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            MessageMark boxes;
            const QString r = p.ExecuteTelnetConfiguration(c.file, c.address, false, 3, 3, 1);
            EXPECT_TRUE(r.contains(c.expected)) << r.toStdString();
            // The result is the only message: the caller shows it.
            EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join('|').toStdString();
        }
        // The next run closed the earlier session.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !good.ClientConnected(); }, 5000));
        EXPECT_TRUE(progress.last().endsWith(QStringLiteral(" failed"))) << progress.join('|').toStdString();
        p.FOnTelnetStatus = nullptr;
    }

    // The converter dialog's Ethernet flows. Echo requests answer for the
    // hosts in "live"; the computer's only adapter is the loopback.
    void UseEthernetHooks()
    {
        p.FPingHook = [&](const QString &a) { return live.contains(a) ? 0 : 11010; };
        Tf_TolvaDetectInterface::AdminCheck() = [] { return true; };
        Tf_TolvaDetectInterface::VFanPortFinder() = [] { return QList<int>{}; };
    }

    void NewConverterChecksItsAddress()
    {
        Tf_TolvaDetectInterface d(nullptr, &p, 1);
        d.show();
        chooseEthernet(d);
        d.b_left->click(); // new converter
        ASSERT_EQ(d.FStep, 3);
        EXPECT_FALSE(d.b_left->isEnabled());
        QTest::keyClicks(d.tf_mac[3], QStringLiteral("1a"));
        QTest::keyClicks(d.tf_mac[4], QStringLiteral("2b"));
        EXPECT_FALSE(d.b_left->isEnabled()) << "five fields";
        QTest::keyClicks(d.tf_mac[5], QStringLiteral("3g")); // no hex digit
        EXPECT_FALSE(d.b_left->isEnabled());
        QTest::keyClicks(d.tf_mac[5], QStringLiteral("c"));
        EXPECT_TRUE(d.b_left->isEnabled());
        EXPECT_EQ(d.tf_mac[3]->text(), QStringLiteral("1A"));
        d.b_left->click();
        ASSERT_EQ(d.FStep, 4);
        EXPECT_FALSE(d.b_left->isEnabled());

        // Typed addresses are checked; a live one is refused.
        struct Case
        {
            const char *ip, *message;
            bool mayContinue;
        };
        live = {QStringLiteral("127.0.0.2")};
        const Case cases[] = {{"192.168.0.300", "valid IP address", false},
                              {"127.0.0.2", "already in use", false},
                              {"10.77.0.5", "", true}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.ip);
            MessageMark boxes;
            d.tf_ip->setText(QLatin1String(c.ip));
            d.b_check->click();
            EXPECT_EQ(d.b_left->isEnabled(), c.mayContinue);
            EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String(c.message))) << boxes.Boxes().join('|').toStdString();
        }
        // The suggestion skips the live neighbour.
        d.b_suggest->click();
        EXPECT_EQ(d.tf_ip->text(), QStringLiteral("127.0.0.3"));
        EXPECT_TRUE(d.b_left->isEnabled());
        // Every neighbour answers: nothing is offered.
        for (int i = 2; i <= 11; ++i)
            live << QStringLiteral("127.0.0.%1").arg(i);
        {
            MessageMark boxes;
            d.b_suggest->click();
            EXPECT_FALSE(d.b_left->isEnabled());
            EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String("No free IP address has been found"))) << boxes.Boxes().join('|').toStdString();
        }
        // An address outside the adapters' networks fails the assignment:
        // both status lines fail and the bus protocol page comes back.
        d.tf_ip->setText(QStringLiteral("192.168.0.50"));
        d.b_check->click();
        d.b_left->click();
        ASSERT_EQ(d.FStep, 5);
        d.b_left->click();
        ASSERT_EQ(d.FStep, 6);
        MessageMark boxes;
        d.b_left->click();
        EXPECT_EQ(d.FStep, 5);
        EXPECT_EQ(d.l_statusip->text(), QStringLiteral("failed"));
        EXPECT_EQ(d.l_statusprotocol->text(), QStringLiteral("failed"));
        EXPECT_TRUE(d.b_left->isEnabled());
        EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String("No suitable TCP/IP interface"))) << boxes.Boxes().join('|').toStdString();
        EXPECT_EQ(d.GetNewInterfaceProperties()->InterfaceAddress(), QStringLiteral("192.168.0.50:8000"));
    }

    // Without the right to write ARP entries the Ethernet kind explains
    // how to get it and the dialog closes.
    void WithoutAdminRightsTheDialogCloses()
    {
        Tf_TolvaDetectInterface::AdminCheck() = [] { return false; };
        Tf_TolvaDetectInterface d(nullptr, &p, 1);
        d.show();
        MessageMark boxes;
        d.lb_types->setCurrentRow(Tf_TolvaDetectInterface::kEthernet);
        d.b_left->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), int(QDialog::Rejected));
        EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String("administrator rights"))) << boxes.Boxes().join('|').toStdString();
        Tf_TolvaDetectInterface::AdminCheck() = [] { return true; };
    }

    void writeScript(const QTemporaryDir &scripts, int port)
    {
        QFile::remove(scripts.filePath(QStringLiteral("wt58631_modbus.cdef")));
        QFile::copy(script(QStringLiteral("modbus-%1.cdef").arg(port), port, true), scripts.filePath(QStringLiteral("wt58631_modbus.cdef")));
    }

    void UsedConverter(const UsedCase &c, const QTemporaryDir &scripts, TFakeConverterPeer &converter)
    {
        if (c.port)
            writeScript(scripts, c.port);
        Tf_TolvaDetectInterface d(nullptr, &p, 1);
        d.show();
        chooseEthernet(d);
        d.rb_used->setChecked(true);
        d.b_left->click();
        ASSERT_EQ(d.FStep, 9);
        EXPECT_FALSE(d.b_left->isEnabled());
        live = {QStringLiteral("127.0.0.1")};
        {
            MessageMark boxes;
            d.tf_knownip->setText(QStringLiteral("127.0.0.9"));
            d.b_checkknown->click();
            EXPECT_FALSE(d.b_left->isEnabled());
            EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String("Given IP address does not exist!")));
        }
        d.tf_knownip->setText(QStringLiteral("127.0.0.1"));
        d.b_checkknown->click();
        ASSERT_TRUE(d.b_left->isEnabled());
        d.b_left->click();
        ASSERT_EQ(d.FStep, 5);
        d.cb_ethstack->setCurrentIndex(d.cb_ethstack->findData(2));
        d.b_left->click();
        MessageMark boxes;
        d.b_left->click();
        EXPECT_TRUE(d.l_statusip->isHidden());
        EXPECT_EQ(d.FStep, c.done ? 6 : 5);
        EXPECT_EQ(d.b_right->text(), c.done ? QStringLiteral("&Finish") : QStringLiteral("&Cancel"));
        if (*c.message) {
            EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String(c.message))) << boxes.Boxes().join('|').toStdString();
            EXPECT_EQ(boxes.Boxes().size(), 1) << boxes.Boxes().join('|').toStdString();
        }
        if (c.done) {
            EXPECT_TRUE(converter.ReceivedData().startsWith(QStringLiteral("%1,%2\r").arg(baud, 0, 16).arg(parity, 0, 16).toUpper().toLatin1()))
                << converter.ReceivedData().toStdString();
            const auto entry = d.GetNewInterfaceProperties();
            EXPECT_EQ(entry->InterfaceAddress(), QStringLiteral("127.0.0.1:8000"));
            EXPECT_EQ(entry->StackID(), 2);
        }
    }

    // Unknown address: the reset instructions lead to the MAC page as a new converter.
    void UnknownAddressLeadsToMacPage()
    {
        Tf_TolvaDetectInterface d(nullptr, &p, 1);
        d.show();
        chooseEthernet(d);
        d.rb_used->setChecked(true);
        d.b_left->click();
        d.rb_unknown->setChecked(true);
        EXPECT_TRUE(d.b_left->isEnabled());
        d.b_left->click();
        ASSERT_EQ(d.FStep, 10);
        d.b_left->click();
        EXPECT_EQ(d.FStep, 3);
        EXPECT_TRUE(d.rb_new->isChecked());
    }

    // A used converter on another port: "address:port" is checked on that
    // port and kept in the interface; bad ports and letters are refused.
    // When this account may not send echo requests (injected as the
    // socket's refusal), the check says so and tries the TCP port: a
    // listening converter passes, a silent address is not called missing.
    void UsedConverterWithPortAndNoEchoRequest()
    {
        Tf_TolvaDetectInterface d(nullptr, &p, 1);
        d.show();
        chooseEthernet(d);
        d.rb_used->setChecked(true);
        d.b_left->click();
        ASSERT_EQ(d.FStep, 9);
        QTcpServer converter;
        ASSERT_TRUE(converter.listen(QHostAddress::LocalHost));
        const QString at = QStringLiteral("127.0.0.1:%1").arg(converter.serverPort());
        p.FPingHook = [](const QString &) { return int(PingStatus::NoSocket); };
        struct Case
        {
            QString typed;
            const char *message; // empty: passes
            const char *info;
        };
        const Case cases[] = {{QStringLiteral("127.0.0.1:99999"), "out of range", ""},
                              {QStringLiteral("127.0.0.1:5x11"), "may hold only digits", ""},
                              {QStringLiteral("127.0.0.1:5311:1"), "may hold only digits", ""},
                              {QStringLiteral("192.0.2.77:5311"), "did not answer on its TCP port 5311 at 192.0.2.77", ""},
                              {at, "", "answered on its TCP port"}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            MessageMark boxes;
            d.tf_knownip->setText(c.typed);
            d.b_checkknown->click();
            const QString shown = boxes.Boxes().join('|');
            EXPECT_EQ(d.b_left->isEnabled(), !*c.message);
            EXPECT_TRUE(shown.contains(QLatin1String(c.message))) << shown.toStdString();
            EXPECT_FALSE(shown.contains(QLatin1String("does not exist"))) << shown.toStdString();
            EXPECT_EQ(shown.contains(QLatin1String("may not send echo requests")), QByteArray(c.message).contains("TCP port"));
            EXPECT_TRUE(d.l_knowninfo->text().contains(QLatin1String(c.info))) << d.l_knowninfo->text().toStdString();
            if (*c.info) {
                EXPECT_TRUE(d.l_knowninfo->text().contains(QLatin1String("ping_group_range")));
            }
        }
        d.b_left->click();
        ASSERT_EQ(d.FStep, 5);
        EXPECT_EQ(d.GetNewInterfaceProperties()->InterfaceAddress(), at) << "the typed port is kept";
        UseEthernetHooks();
    }

    // USB: without the FTDI library there is no USB kind; with it only
    // the maker's "EP" converters are listed.
    void UsbConverters(const QString &ftdiDouble)
    {
        Tf_TolvaDetectInterface d(nullptr, &p, 1);
        d.show();
        qputenv("VENTIQ_FTDI_LIBRARY", "/nonexistent/libftdi-standin.so");
        MessageMark boxes;
        d.lb_types->setCurrentRow(Tf_TolvaDetectInterface::kUSB);
        d.b_left->click();
        EXPECT_EQ(d.FStep, 0);
        EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String("No driver for the USB/RS485 converter")));
        qputenv("VENTIQ_FTDI_LIBRARY", QFile::encodeName(ftdiDouble));
        d.b_left->click();
        ASSERT_EQ(d.FStep, 1);
        // The search runs through the API and dravik.
        QTRY_VERIFY_WITH_TIMEOUT(d.b_search->isEnabled(), 20000);
        ASSERT_EQ(d.lb_ports->count(), 1);
        EXPECT_EQ(d.lb_ports->item(0)->text(), QStringLiteral("EP0002"));
        EXPECT_EQ(d.GetNewInterfaceProperties()->InterfaceAddress(), QStringLiteral("EP0002"));
        EXPECT_TRUE(d.b_right->isEnabled());

        // Advanced settings of the chosen stack: the defaults are
        // selected, a chosen baud rate goes into the entry, Back returns.
        d.cb_stack->setCurrentIndex(d.cb_stack->findData(2));
        d.b_advanced->click();
        ASSERT_EQ(d.FStep, 8);
        ASSERT_GT(d.cb_baudrate->count(), 0);
        ASSERT_GT(d.cb_parity->count(), 0);
        EXPECT_TRUE(d.cb_baudrate->currentText().contains(QLatin1String("Default")));
        EXPECT_EQ(d.cb_stopbits->currentData().toInt(), 1);
        d.cb_baudrate->setCurrentIndex(d.cb_baudrate->count() - 1);
        const QVariantList baud = d.cb_baudrate->currentData().toList();
        d.b_left->click();
        EXPECT_EQ(d.FStep, 1);
        EXPECT_EQ(d.b_right->text(), QStringLiteral("&Finish"));
        const auto chosen = d.GetNewInterfaceProperties();
        EXPECT_EQ(chosen->BaudrateID(), baud.value(0).toInt());
        EXPECT_EQ(chosen->Baudrate(), baud.value(1).toInt());
        EXPECT_GE(chosen->ParityID(), 0);

        // Edit mode: the USB interface finds its own converter, which is
        // no longer free on the computer, and keeps its id.
        const int32_t id = p.Data()->GetMaxInterfaceID() + 1;
        p.Data()->AddInterface(std::make_unique<TUpDetectWizardInterfaceDataEntry>(
            TInterfaceEntryType::TInterface, id, 1, TUSB, QStringLiteral("EP0002"), QString(), 2, QString(), -1, -1, 1, 700));
        Tf_TolvaDetectInterface e(nullptr, &p, 1, id);
        e.show();
        EXPECT_EQ(e.FStep, 1);
        EXPECT_EQ(e.tb_timeout->value(), 700);
        QTRY_VERIFY_WITH_TIMEOUT(e.b_search->isEnabled(), 20000);
        ASSERT_EQ(e.lb_ports->count(), 1);
        EXPECT_EQ(e.lb_ports->currentRow(), 0);
        const auto entry = e.GetNewInterfaceProperties();
        EXPECT_EQ(entry->InterfaceID(), id);
        EXPECT_EQ(entry->InterfaceAddress(), QStringLiteral("EP0002"));
        p.Data()->DeleteInterface(id);
        // An Ethernet interface is edited as a used converter with a known address.
        bool edited = false;
        for (int i = 0; i < p.GetInterfaceCount() && !edited; ++i) {
            const TInterfaceData t = p.GetInterface(i);
            if (t.EntryType != TInterfaceEntryType::TInterface || t.InterfaceType != TTCP)
                continue;
            edited = true;
            Tf_TolvaDetectInterface eth(nullptr, &p, t.ComputerID, t.InterfaceID);
            eth.show();
            EXPECT_EQ(eth.FStep, 9);
            EXPECT_EQ(eth.tf_knownip->text(), t.InterfaceAdr.endsWith(QLatin1String(":8000")) ? t.InterfaceAdr.section(':', 0, 0) : t.InterfaceAdr)
                << "with a port other than 8000";
            EXPECT_TRUE(eth.b_left->isEnabled());
        }
        EXPECT_TRUE(edited);

        qunsetenv("VENTIQ_FTDI_LIBRARY");
    }

    TUpDetectWizardInterfacePresenter p;
    QTemporaryDir dir;
    int32_t baud = 0, parity = 0;
    QStringList progress;
    QStringList live;
};

// The converter's telnet set-up against a loopback fake converter: the
// stack's serial values in the script's placeholders; a missing or
// broken script and a converter that stops answering fail the step with
// their reason. Then the converter dialog on the same presenter.
void converterSetUpAndDialog(const QString &ftdiDouble)
{
    ConverterBench b;
    TFakeConverterPeer good({QByteArray("cmd> "), QByteArray("cmd> "), QByteArray("saved")});
    ASSERT_TRUE(good.Listen(QHostAddress::LocalHost));
    ASSERT_NO_FATAL_FAILURE(b.TelnetSetUpSucceeds(good));
    TFakeConverterPeer silent({QByteArray("cmd> ")});
    ASSERT_TRUE(silent.Listen(QHostAddress::LocalHost));
    ASSERT_NO_FATAL_FAILURE(b.TelnetFailuresGiveReasons(good, silent));

    b.UseEthernetHooks();
    ASSERT_NO_FATAL_FAILURE(b.NewConverterChecksItsAddress());
    b.WithoutAdminRightsTheDialogCloses();

    // A used converter with a known address: checked, then its serial
    // side set up with the stack's script; a silent converter or a
    // missing script fails the step.
    QTemporaryDir scripts;
    Tf_TolvaDetectInterface::ScriptFolder() = scripts.path();
    TFakeConverterPeer converter({QByteArray("cmd> "), QByteArray("cmd> "), QByteArray("saved")});
    ASSERT_TRUE(converter.Listen(QHostAddress::LocalHost));
    TFakeConverterPeer mute({QByteArray("cmd> ")});
    ASSERT_TRUE(mute.Listen(QHostAddress::LocalHost));
    const UsedCase used[] = {{"missing script", 0, false, "could not be loaded"},
                             {"time-out", mute.Port(), false, "in time"},
                             {"done", converter.Port(), true, ""}};
    for (const UsedCase &c : used) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(b.UsedConverter(c, scripts, converter));
    }
    ASSERT_NO_FATAL_FAILURE(b.UnknownAddressLeadsToMacPage());
    ASSERT_NO_FATAL_FAILURE(b.UsedConverterWithPortAndNoEchoRequest());
    ASSERT_NO_FATAL_FAILURE(b.UsbConverters(ftdiDouble));
    Tf_TolvaDetectInterface::VFanPortFinder() = nullptr;
    Tf_TolvaDetectInterface::ScriptFolder().clear();
}

// The computers and interfaces dialog with the name input and the
// interface dialog answered from "typed" and "port".
struct ComputersSteps
{
    struct Port
    {
        int type;
        QString address;
        int stack;
    };

    void AnswerDialogs()
    {
        Tf_ComputerUndSchnittstellen::InputBox() = [&](const QString &, const QString &, QString &value) {
            value = typed;
            return true;
        };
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
    }

    bool select(const QString &start)
    {
        const QList<QTreeWidgetItem *> hits = c->TV_Computer->findItems(start, Qt::MatchStartsWith | Qt::MatchRecursive);
        c->TV_Computer->setCurrentItem(hits.isEmpty() ? nullptr : hits.first());
        return !hits.isEmpty();
    }

    // Computers: format, duplicates.
    void ComputersChecked()
    {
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
            c->FComputerAdd->trigger();
            if (*cc.message)
                EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String(cc.message))) << boxes.Boxes().join('|').toStdString();
            else
                EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join('|').toStdString();
        }
    }

    // Interfaces: COM3 twice on one computer, once on another; the eleventh
    // interface of a stack over all computers; a change onto another
    // interface's address.
    void InterfacesChecked()
    {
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
            {"192.168.0.1", {4, QStringLiteral("10.0.0.1"), 2}, "The address \"10.0.0.1\" has no port."},
            // Ports out of range, letters, a wrong address: refused, nothing stored.
            {"192.168.0.1", {4, QStringLiteral("127.0.0.1:99999"), 2}, "out of range: a port is a number from 1 to 65535"},
            {"192.168.0.1", {4, QStringLiteral("127.0.0.1:0"), 2}, "out of range: a port is a number from 1 to 65535"},
            {"192.168.0.1", {4, QStringLiteral("127.0.0.1:80a"), 2}, "Interface address given has invalid format."},
            {"192.168.0.1", {4, QStringLiteral("127.0.0.1:80:81"), 2}, "Interface address given has invalid format."},
            {"192.168.0.1", {4, QStringLiteral("10.0.0.300:80"), 2}, "\"10.0.0.300\" is no IPv4 address"},
        };
        for (const InterfaceCase &ic : interfaces) {
            SCOPED_TRACE(ic.port.address.toStdString());
            ASSERT_TRUE(select(QLatin1String(ic.computer)));
            port = ic.port;
            MessageMark boxes;
            c->FInterfaceAdd->trigger();
            if (*ic.message)
                EXPECT_TRUE(boxes.Boxes().join('|').contains(QLatin1String(ic.message))) << boxes.Boxes().join('|').toStdString();
            else
                EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join('|').toStdString();
        }
    }

    void StackLimitAndChangeRefused()
    {
        // Stack 2 holds the simulator's interface: nine more fill it.
        for (int i = 1; i <= 9; ++i) {
            ASSERT_TRUE(select(i % 2 ? QStringLiteral("192.168.0.1") : QStringLiteral("192.168.000.001")));
            port = {4, QStringLiteral("127.0.0.1:%1").arg(1 + i), 2}; // refused at once
            c->FInterfaceAdd->trigger();
        }
        {
            MessageMark boxes;
            ASSERT_TRUE(select(QStringLiteral("192.168.0.1")));
            port = {4, QStringLiteral("127.0.0.1:99"), 2};
            c->FInterfaceAdd->trigger();
            EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("Max. number of interfaces for selected bus protocol exceeded!")));
            // Changing port 2 onto port 4 of the same computer is refused.
            ASSERT_TRUE(select(QStringLiteral("127.0.0.1:2 ")));
            port = {4, QStringLiteral("127.0.0.1:4"), 2};
            c->FInterfaceSettings->trigger();
            EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("Interface 127.0.0.1:4 at computer 192.168.0.1 exists already!")));
            EXPECT_TRUE(select(QStringLiteral("127.0.0.1:2 ")));
        }
    }

    // A computer with interfaces stays.
    void ComputerWithInterfacesStays()
    {
        MessageMark boxes;
        ASSERT_TRUE(select(QStringLiteral("192.168.000.001")));
        c->FComputerDelete->trigger();
        EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("These need to be deleted first.")));
    }

    Tf_ComputerUndSchnittstellen *c = nullptr;
    QString typed;
    Port port;
};

// (At the end: the temporary connections count for the stack.)
void bluetoothSetUpEndsInFailures()
{
    TUpDetectWizardInterfacePresenter q({});
    // The Bluetooth set-up through the real API: there is no adapter
    // here, so pairing, configuration, renaming and the connection
    // end as failures and the progress dialog waits for OK; with a
    // short injected time-out the waiting actions time out.
    for (int timeout : {0, 1}) {
        SCOPED_TRACE(timeout);
        q.FBluetoothTimeoutMs = timeout;
        bool done = false;
        const int32_t bt = q.AddNewInterface(std::make_unique<TUpDetectWizardInterfaceDataEntry>(
                                                 TInterfaceEntryType::TInterface, -1, 1, TBluetooth, QStringLiteral("00:11:22:33:44:55"),
                                                 QStringLiteral("ruvomarvo Halle"), 2, QString(), -1, -1, 1, 300),
                                             [&] { done = true; });
        QPointer<Tf_InterfaceConfigurationAction> progress = f_InterfaceConfigurationAction;
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->LineCount(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(!progress || progress->CloseAllowed(), 70000);
        if (progress) {
            bool failed = false;
            for (int i = 0; i < progress->LineCount(); ++i)
                failed |= progress->LineStatus(i) == sFailure;
            EXPECT_TRUE(failed);
            progress->OkButton()->click();
        }
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        EXPECT_EQ(q.GetInterfaceFromID(bt).BluetoothMAC, QStringLiteral("ruvomarvo Halle"));
        q.Data()->DeleteInterface(bt);
    }
    q.FBluetoothTimeoutMs = 0;
}
} // namespace

TEST_F(WizardWindow, ComputersAndInterfacesAreCheckedAndSavedOnOK)
{
    TVentiqHarness h;
    // dravik's device search finds the USB converters of the FTDI stand-in:
    // one of another maker and one of ours ("EP").
    QTemporaryDir ftdiDir;
    const QString ftdiDouble = QCoreApplication::applicationDirPath() + QStringLiteral("/ftdi_double.so");
    ASSERT_TRUE(QFile::exists(ftdiDouble));
    ASSERT_NO_FATAL_FAILURE(writeFtdiDoubleConfig(ftdiDir, ftdiDouble));
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    ASSERT_NO_FATAL_FAILURE(converterSetUpAndDialog(ftdiDouble));
    ASSERT_TRUE(w->Action(QStringLiteral("mi_ComputerInterfaces"))->isEnabled());
    ComputersSteps s;
    s.AnswerDialogs();
    w->Action(QStringLiteral("mi_ComputerInterfaces"))->trigger();
    s.c = w->findChild<Tf_ComputerUndSchnittstellen *>();
    ASSERT_TRUE(s.c);
    EXPECT_FALSE(w->Action(QStringLiteral("mi_Assistant"))->isEnabled()) << "main menu off meanwhile";
    EXPECT_TRUE(s.select(QStringLiteral("127.0.0.1:"))) << "the simulator's interface";
    EXPECT_TRUE(s.c->TV_Computer->currentItem()->text(0).contains(QStringLiteral(" - Ethernet - ")));

    s.ComputersChecked();
    ASSERT_NO_FATAL_FAILURE(s.InterfacesChecked());
    ASSERT_NO_FATAL_FAILURE(s.StackLimitAndChangeRefused());
    ASSERT_NO_FATAL_FAILURE(s.ComputerWithInterfacesStays());
    // Cancel, then No: everything stays.
    h.Answer(QMessageBox::No);
    s.c->b_cancel->click();
    EXPECT_TRUE(s.c->isVisible());
    EXPECT_TRUE(s.select(QStringLiteral("COM3")));

    // OK saves and the main window loads again; the entries saved as they
    // were read are no unexpected entries, and the log stays text.
    ReloadWatch reload;
    LogMark log;
    s.c->b_ok->click();
    EXPECT_TRUE(reload.Reloaded());
    reload.Stop();
    EXPECT_EQ(log.Count(QStringLiteral("unerwarteter")), 0) << log.Text().toStdString();
    EXPECT_FALSE(log.Text().contains(QChar(0)));
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select count(*) from ruvo_interface where interfaceadresse = 'COM3'")), QStringList{"2"});
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select count(*) from ruvo_interface where stackid = 2")), QStringList{"10"});
    EXPECT_TRUE(w->Action(QStringLiteral("mi_Assistant"))->isEnabled()) << "the menu is back";
    Tf_ComputerUndSchnittstellen::InputBox() = nullptr;
    Tf_ComputerUndSchnittstellen::InterfaceDialog() = nullptr;

    ASSERT_NO_FATAL_FAILURE(bluetoothSetUpEndsInFailures());
    ASSERT_TRUE(h.Quit());
}

// Computer and interfaces in English and in German: each kind of command
// has its labelled bar, every command shows at its full text (no overflow
// button), also in the window's smallest size. With VENTIQ_WIZARD_GRABS the
// windows are saved as pictures to look at.
TEST_F(WizardWindow, ComputersAndInterfacesShowEveryCommandLabelledInBothLanguages)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    const struct
    {
        int lcid;
        const char *computer, *interface, *grab, *simulator;
    } languages[] = {{9, "Computer:", "Interface:", "computers-en.png", " - Ethernet - "},
                     {1031, "Rechner:", "Schnittstelle:", "computers-de.png", " - Ethernet - "}};
    for (const auto &l : languages) {
        SCOPED_TRACE(l.lcid);
        ASSERT_TRUE(ApplyLanguage(l.lcid, true, base));
        Tf_ComputerUndSchnittstellen c(h.Window(), h.Data());
        for (const QSize &size : {c.minimumSize(), QSize(c.minimumWidth() + 200, 400)}) {
            c.resize(size);
            c.show();
            QApplication::processEvents();
            const struct
            {
                const char *bar, *caption;
                QList<QAction *> actions;
            } bars[] = {{"tb_computer", l.computer, {c.FComputerAdd, c.FComputerDelete, c.FComputerSettings, c.FPCErreichbarkeitPruefen}},
                        {"tb_interface", l.interface, {c.FInterfaceAdd, c.FInterfaceDelete, c.FInterfaceSettings}}};
            for (const auto &b : bars) {
                auto *bar = c.findChild<QToolBar *>(QLatin1String(b.bar));
                ASSERT_NE(bar, nullptr) << b.bar;
                auto *caption = bar->findChild<QLabel *>(QLatin1String(b.bar) + QStringLiteral("_caption"));
                ASSERT_NE(caption, nullptr);
                EXPECT_EQ(caption->text(), QString::fromUtf8(b.caption));
                for (QAction *a : b.actions) {
                    QWidget *button = bar->widgetForAction(a);
                    ASSERT_NE(button, nullptr) << a->text().toStdString();
                    EXPECT_TRUE(button->isVisible()) << a->text().toStdString() << " at width " << size.width();
                    EXPECT_GE(button->width(), button->sizeHint().width()) << a->text().toStdString();
                }
                for (QToolButton *t : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
                    EXPECT_FALSE(t->isVisible()) << "the overflow button of " << b.bar;
            }
        }
        if (const QString dir = qEnvironmentVariable("VENTIQ_WIZARD_GRABS"); !dir.isEmpty())
            screenPicture(&c).save(QDir(dir).filePath(QLatin1String(l.grab)));
        // The simulator's interface is named in the interface's language.
        QStringList texts;
        for (QTreeWidgetItemIterator it(c.TV_Computer); *it; ++it)
            texts << (*it)->text(0);
        EXPECT_TRUE(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) {
            return t.startsWith(QStringLiteral("127.0.0.1:")) && t.contains(QString::fromUtf8(l.simulator));
        })) << texts.join('|').toStdString();
        // Nothing changed: Escape closes without asking to discard changes.
        MessageMark marks;
        QTest::keyClick(&c, Qt::Key_Escape);
        EXPECT_TRUE(marks.Boxes().isEmpty()) << marks.Boxes().join('|').toStdString();
        EXPECT_FALSE(c.isVisible());
    }
    ASSERT_TRUE(ApplyLanguage(9, true, base));
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
