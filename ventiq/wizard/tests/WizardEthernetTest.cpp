// A new Ethernet converter added in the assistant on real interfaces of
// network namespaces (root): the program, its dravik and the database run in
// namespace a, whose adapter vqa (192.168.0.10/24) is joined to namespace b.
// There the fake converter waits with the sticker's MAC address; its serial
// side is a line of the fan simulator. The converter dialog suggests a free
// address, assigns it through the static ARP entry, sets the converter up
// over telnet with the MODBUS script and finishes; the assistant's search
// then finds the simulator's fans through the converter and saves them; the
// stored converter is edited with each bus protocol.

#include "ventiq/wizard/tests/WizardTestSupport.h"

#include "testsupport/netconverter/NetNamespace.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/wizard/TolvaDetectWizardInterfaceConverter.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {
QString binDir()
{
    const QByteArray dir = qgetenv("VENTIQ_BIN_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

// The fake converter in namespace b, its serial side on the simulator's line.
void startFakeConverter(QProcess &converter, TVethPair &pair, fansim::TSimulatorLine &bus, const QString &received)
{
    QStringList args = {"netns", "exec", pair.b.Name(), QDir(binDir()).filePath("fakeconverter"), "--bus", QString::number(bus.TcpPort()),
                        "vqb", "24", "2323", received};
    // Three sessions of the script: the new converter's, then one per bus protocol.
    for (int session = 0; session < 3; ++session)
        for (const char *t : {"cmd> ", "cmd> ", "saved"})
            args << QString::fromLatin1(QByteArray(t).toPercentEncoding());
    converter.start(QStringLiteral("ip"), args);
    ASSERT_TRUE(converter.waitForStarted(10000));
}

// The converter scripts of both bus protocols: serial values, then the
// subnet mask; the ruvoBUS one marks its first line.
void writeConverterScripts(const QTemporaryDir &folder)
{
    for (const char *name : {"wt58631_modbus.cdef", "wt58631_ruvoBUSV3.cdef"}) {
        QFile script(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray mark = QByteArray(name).contains("ruvoBUS") ? "52" : ""; // "R"
        script.write("VERSION=2\r\nNAME=TC\r\nPORT=2323\r\n[COMMANDS]\r\n" + mark + "<BAUDRATE>2C<PARITAET>0D;serial\r\n<SUBNETMASK>0D;mask\r\n"
                     "[EVENTS]\r\n01;cmd>#20\r\nC8;saved\r\n");
    }
}

// The converter dialog: a new Ethernet converter with the sticker's MAC
// address, a suggested free address, MODBUS, and the set-up finished.
void addNewEthernetConverter(Tf_TolvaDetectInterface *c, QStringList &boxTexts, bool &finished)
{
    MessageMark boxes;
    c->lb_types->setCurrentRow(Tf_TolvaDetectInterface::kEthernet);
    c->b_left->click();
    ASSERT_EQ(c->FStep, 2) << "the process may write ARP entries";
    c->b_left->click(); // a new converter
    for (int i = 3; i < 6; ++i)
        QTest::keyClicks(c->tf_mac[i], QStringLiteral("%1").arg(0x11 * (i - 2), 2, 16, QLatin1Char('0')));
    ASSERT_TRUE(c->b_left->isEnabled());
    c->b_left->click();
    // The loopback's neighbours all answer; vqa's next address is free.
    c->b_suggest->click();
    EXPECT_EQ(c->tf_ip->text(), QStringLiteral("192.168.0.11"));
    EXPECT_EQ(c->pb_search->value(), 50) << "the loopback's ten answers, then the free address";
    ASSERT_TRUE(c->b_left->isEnabled()) << boxes.Boxes().join('|').toStdString();
    c->b_left->click();
    ASSERT_EQ(c->FStep, 5);
    c->cb_ethstack->setCurrentIndex(c->cb_ethstack->findData(2));
    c->b_left->click();
    c->b_left->click(); // the ARP entry, the echo requests and the script
    EXPECT_EQ(c->l_statusip->text(), QStringLiteral("done"));
    EXPECT_EQ(c->l_statusprotocol->text(), QStringLiteral("done"));
    ASSERT_EQ(c->b_right->text(), QStringLiteral("&Finish")) << boxes.Boxes().join('|').toStdString();
    boxTexts = boxes.Boxes();
    c->b_right->click(); // the temporary connection through dravik
    finished = true;
}

// The converter got its address and the script's values.
void converterGotAddressAndScript(TVethPair &pair, const QString &received, int32_t baud, int32_t parity)
{
    QString neigh;
    pair.a.Ip({"neigh", "show", "192.168.0.11", "dev", "vqa"}, &neigh);
    EXPECT_EQ(neigh.trimmed(), QStringLiteral("192.168.0.11 lladdr 00:c0:3d:11:22:33 PERMANENT"));
    QFile got(received);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll().startsWith(QStringLiteral("%1,%2\r").arg(baud, 0, 16).arg(parity, 0, 16).toUpper().toLatin1()));
}

// The stored converter edited with each bus protocol: its known address
// checked, the protocol's script with its default serial values (ids
// 5/4 for ruvoBUS, 3/3 for MODBUS), and the changed temporary connection.
void storedConverterEditedWithEachProtocol(int32_t id, const QString &address, const QString &received)
{
    TUpDetectWizardInterfacePresenter p({});
    p.FPingHook = DefaultWizardPing(1000);
    const TInterfaceData before = p.GetInterfaceFromID(id);
    ASSERT_EQ(before.InterfaceAdr, address);
    struct Case
    {
        int32_t stack, baudrateID, parityID;
        QByteArray mark;
    };
    for (const Case &c : {Case{1, 5, 4, "R"}, Case{2, 3, 3, ""}}) {
        SCOPED_TRACE(c.stack);
        MessageMark boxes;
        Tf_TolvaDetectInterface e(nullptr, &p, before.ComputerID, id);
        e.show();
        ASSERT_EQ(e.FStep, 9);
        EXPECT_EQ(e.tf_knownip->text(), QStringLiteral("192.168.0.11"));
        ASSERT_TRUE(e.b_left->isEnabled());
        e.b_checkknown->click();
        ASSERT_TRUE(e.b_left->isEnabled()) << boxes.Boxes().join('|').toStdString();
        e.b_left->click();
        ASSERT_EQ(e.FStep, 5);
        EXPECT_TRUE(e.cb_ethstack->isEnabled());
        ASSERT_GE(e.cb_ethstack->findData(1), 0);
        ASSERT_GE(e.cb_ethstack->findData(2), 0);
        e.cb_ethstack->setCurrentIndex(e.cb_ethstack->findData(c.stack));
        e.b_left->click();
        e.b_left->click();
        EXPECT_TRUE(e.l_statusip->isHidden());
        EXPECT_EQ(e.l_statusprotocol->text(), QStringLiteral("done"));
        ASSERT_EQ(e.b_right->text(), QStringLiteral("&Finish")) << boxes.Boxes().join('|').toStdString();
        const QByteArray line = c.mark + QStringLiteral("%1,%2\r")
                                              .arg(p.GetTelnetValueForBaudrate(c.baudrateID), 0, 16)
                                              .arg(p.GetTelnetValueForParity(c.parityID), 0, 16)
                                              .toUpper()
                                              .toLatin1();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            QFile f(received);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(line);
        }, 10000)) << line.toStdString();
        e.b_right->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !e.isVisible(); }, 60000));
        EXPECT_EQ(e.result(), int(QDialog::Accepted));
        const TInterfaceData after = p.GetInterfaceFromID(id);
        EXPECT_EQ(after.StackID, c.stack);
        EXPECT_EQ(after.InterfaceAdr, address);
        EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join('|').toStdString();
    }
}
} // namespace

TEST_F(WizardWindow, ANewEthernetConverterIsSetUpAndItsFansAreFoundAndSaved)
{
    if (const QString why = NetNamespaceUnavailableReason(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TVethPair pair;
    ASSERT_TRUE(pair.Setup(QStringLiteral("192.168.0.10/24"), QString(), QStringLiteral("00:c0:3d:11:22:33")));
    // Everything this test starts from here on lives in namespace a.
    TNetNamespaceScope inA(pair.a);
    ASSERT_TRUE(inA.Ok());

    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(addSimulatedFan(h.Fan(), 5));
    ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_interface set timeout = 100")));

    // The converter's serial side: a line of the same simulator, in namespace b.
    fansim::TSimulatorLine bus(h.Fan());
    {
        TNetNamespaceScope inB(pair.b);
        ASSERT_TRUE(inB.Ok());
        std::string error;
        ASSERT_TRUE(bus.ListenTcp(0, &error)) << error;
    }
    bus.Start();
    QTemporaryDir folder;
    const QString received = folder.filePath(QStringLiteral("received.bin"));
    QProcess converter;
    ASSERT_NO_FATAL_FAILURE(startFakeConverter(converter, pair, bus, received));

    ASSERT_NO_FATAL_FAILURE(writeConverterScripts(folder));
    Tf_TolvaDetectInterface::ScriptFolder() = folder.path();
    Tf_TolvaDetectInterface::VFanPortFinder() = [] { return QList<int>{}; };

    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    h.Data()->ViewState = TData::TViewState::View;
    const QString address = QStringLiteral("192.168.0.11:8000");
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto *t = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget()))
            t->close();
    });
    watch.start(20);
    int32_t baud = -1, parity = -1;
    QStringList boxTexts;
    runAssistant(w, [&](TTolvaDetect *d) {
        d->InterfacePresenter()->FPingHook = DefaultWizardPing(1000);
        baud = d->InterfacePresenter()->GetTelnetValueForBaudrate(3);
        parity = d->InterfacePresenter()->GetTelnetValueForParity(3);
        d->b_big->click();
        next(d, pInterfaceConverter);
        bool finished = false;
        TVentiqHarness::WhenShown<Tf_TolvaDetectInterface>(
            [&](Tf_TolvaDetectInterface *c) { addNewEthernetConverter(c, boxTexts, finished); });
        d->a_AddConverter->trigger();
        ASSERT_TRUE(finished);
        EXPECT_TRUE(boxTexts.isEmpty()) << boxTexts.join('|').toStdString();
        ASSERT_TRUE(findRow(d->VST_Interfaces, QStringLiteral("Ethernet")).isValid());

        searchIntoHalleAndSave(d, address, "fans 1 and 5 through the converter");
    });
    watch.stop();

    ASSERT_NO_FATAL_FAILURE(converterGotAddressAndScript(pair, received, baud, parity));
    const QStringList stored =
        sqlRows(h.Database(), QStringLiteral("select interfaceid || ' ' || stackid from ruvo_interface where interfaceadresse = '%1'").arg(address));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().endsWith(QStringLiteral(" 2")));
    EXPECT_EQ(sqlRows(h.Database(),
                      QStringLiteral("select adresse from ruvo_luefter where interfaceid = %1 order by adresse").arg(stored.first().section(' ', 0, 0))),
              (QStringList{"1", "5"}));

    ASSERT_NO_FATAL_FAILURE(storedConverterEditedWithEachProtocol(stored.first().section(' ', 0, 0).toInt(), address, received));

    Tf_TolvaDetectInterface::VFanPortFinder() = nullptr;
    Tf_TolvaDetectInterface::ScriptFolder().clear();
    ASSERT_TRUE(h.Quit());
    bus.Stop();
    converter.kill();
    converter.waitForFinished(10000);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
