// The converter dialog of the assistant on the real stack: a session of the
// fan simulator added as "Virtual MODBUS Fan", cancel after the change, and
// a search and save on the new interface.

#include "WizardTestSupport.h"

#include "TolvaDetectWizardInterfaceConverter.h"
#include "WaitWindow.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

TEST_F(WizardWindow, AVirtualFanConverterIsAddedAndItsFansAreSavedWithItsStoredID)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(addSimulatedFan(h.Fan(), 5));
    ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_interface set timeout = 100")));
    // A second session of the simulator, found as a virtual fan port.
    fansim::TSimulatorLine second(h.Fan());
    std::string error;
    ASSERT_TRUE(second.ListenTcp(0, &error)) << error;
    second.Start();
    const int port = second.TcpPort();
    Tf_TolvaDetectInterface::VFanPortFinder() = [port] { return QList<int>{port}; };
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    h.Data()->ViewState = TData::TViewState::View;
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    auto addConverter = [&](TTolvaDetect *d) {
        TVentiqHarness::WhenShown<Tf_TolvaDetectInterface>([](Tf_TolvaDetectInterface *c) {
            ASSERT_EQ(c->lb_types->count(), 5);
            EXPECT_EQ(c->lb_types->item(4)->text(), QStringLiteral("Virtual MODBUS Fan"));
            c->lb_types->setCurrentRow(4);
            c->b_left->click(); // one session: added at once
        });
        d->a_AddConverter->trigger();
        ASSERT_TRUE(findRow(d->VST_Interfaces, QStringLiteral("Virt. MODBUS")).isValid());
        int sims = 0;
        for (int i = 0; i < d->InterfacePresenter()->GetInterfaceCount(); ++i)
            sims += d->InterfacePresenter()->GetInterface(i).InterfaceAdr == address ? 1 : 0;
        EXPECT_EQ(sims, 1);
        EXPECT_TRUE(d->InterfacePresenter()->Changed());
    };

    // Cancel after the change: the main window loads again (a report of the
    // progress window that waits for a click is closed).
    bool reloading = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        reloading = reloading || w->FIsInit;
        if (auto *t = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget()))
            t->close();
    });
    watch.start(20);
    runAssistant(w, [&](TTolvaDetect *d) {
        d->b_big->click();
        next(d, pInterfaceConverter);
        addConverter(d);
        d->b_cancel->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(d->FReloadNeeded);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloading && !w->FIsInit; }, 60000));
    EXPECT_TRUE(sqlRows(h.Database(), QStringLiteral("select interfaceid from ruvo_interface where interfaceadresse = '%1'").arg(address)).isEmpty());

    // Again, with a search on the new interface and the save.
    runAssistant(w, [&](TTolvaDetect *d) {
        d->b_big->click();
        next(d, pInterfaceConverter);
        addConverter(d);
        next(d, pLogicalGroups);
        next(d, pSingleMultipleFanAddDecision);
        d->rb_multiplefans->setChecked(true);
        next(d, pMultiplefanAddDecision);
        d->rb_preconfigured->setChecked(true);
        next(d, pAddToGroupSelection);
        focus(d->VST_Groups, findRow(d->VST_Groups, QStringLiteral("Halle")));
        next(d, pAddMultipleFansPreconfigured);
        d->a_StartSearch->trigger();
        auto onNew = [d, &address] {
            int n = 0;
            for (int i = 0; i < d->FanRowCount(); ++i)
                n += d->FanRow(i)->FInterfaceAdr == address ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return onNew() >= 2; }, 90000)) << "fans 1 and 5 on the new interface";
        d->a_StopSearch->trigger();
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->FMayClose; }, 30000));
        next(d, pAddFurtherFansDecision);
        d->b_next->click();
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->CurrentPage() == pPresaveInfo; }, 60000));
        next(d, pFinish);
        d->b_next->click();
    });
    const QStringList stored = sqlRows(h.Database(), QStringLiteral("select interfaceid from ruvo_interface where interfaceadresse = '%1'").arg(address));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(stored.first(), QStringLiteral("1"));
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select adresse from ruvo_luefter where interfaceid = %1 order by adresse").arg(stored.first())),
              (QStringList{"1", "5"}));
    Tf_TolvaDetectInterface::VFanPortFinder() = nullptr;
    reloading = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return reloading && !w->FIsInit; }, 60000));
    watch.stop();
    ASSERT_TRUE(h.Quit());
    second.Stop();
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
