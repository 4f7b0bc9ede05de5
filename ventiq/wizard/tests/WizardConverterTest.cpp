// The converter dialog of the assistant on the real stack: a session of the
// fan simulator added as "Virtual MODBUS Fan", cancel after the change, and
// a search and save on the new interface; the Bluetooth search page.

#include "ventiq/wizard/tests/WizardTestSupport.h"

#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/wizard/TolvaComputerUndSchnittstellen.h"
#include "ventiq/wizard/TolvaDetectWizardInterfaceConverter.h"
#include "ventiq/wizard/TolvaDetectWizardNewGroup.h"
#include "ventiq/wizard/UpDetectWizardFanList.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QComboBox>
#include <QLineEdit>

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
        ASSERT_TRUE(findRow(d->VST_Interfaces, QStringLiteral("Ethernet")).isValid());
        int sims = 0;
        for (int i = 0; i < d->InterfacePresenter()->GetInterfaceCount(); ++i)
            sims += d->InterfacePresenter()->GetInterface(i).InterfaceAdr == address ? 1 : 0;
        EXPECT_EQ(sims, 1);
        EXPECT_TRUE(d->InterfacePresenter()->Changed());
    };

    // Cancel after the change: the main window loads again (a report of the
    // progress window that waits for a click is closed).
    ReloadWatch reload;
    runAssistant(w, [&](TTolvaDetect *d) {
        d->b_big->click();
        next(d, pInterfaceConverter);
        addConverter(d);
        d->b_cancel->click();
        EXPECT_FALSE(d->isVisible());
        EXPECT_FALSE(d->FReloadNeeded);
    });
    EXPECT_TRUE(reload.Reloaded());
    EXPECT_TRUE(sqlRows(h.Database(), QStringLiteral("select interfaceid from ruvo_interface where interfaceadresse = '%1'").arg(address)).isEmpty());

    // Again, with a search on the new interface and the save.
    runAssistant(w, [&](TTolvaDetect *d) {
        d->b_big->click();
        next(d, pInterfaceConverter);
        addConverter(d);
        searchIntoHalleAndSave(d, address, "fans 1 and 5 on the new interface");
    });
    const QStringList stored = sqlRows(h.Database(), QStringLiteral("select interfaceid from ruvo_interface where interfaceadresse = '%1'").arg(address));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_NE(stored.first(), QStringLiteral("1"));
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select adresse from ruvo_luefter where interfaceid = %1 order by adresse").arg(stored.first())),
              (QStringList{"1", "5"}));
    Tf_TolvaDetectInterface::VFanPortFinder() = nullptr;
    reload.Restart();
    EXPECT_TRUE(reload.Reloaded());
    reload.Stop();
    ASSERT_TRUE(h.Quit());
    second.Stop();
}

namespace {
// The row of the interface with that id in a tree of interfaces.
template <typename RowOf>
QModelIndex interfaceRow(QTreeView *tree, RowOf rowOf, int32_t id)
{
    const QAbstractItemModel *m = tree->model();
    for (const QModelIndex &i : m->match(m->index(0, 0), Qt::DisplayRole, QString(), -1, Qt::MatchStartsWith | Qt::MatchRecursive))
        if (rowOf(i) == id)
            return i;
    return QModelIndex();
}
} // namespace

// A converter removed with its stored fans moved to another one, then one
// of those fans deleted on the fan page: the save deletes that fan from the
// database and moves the other; the next start does not bring it back.
TEST_F(WizardWindow, AStoredFanMovedFromARemovedConverterAndDeletedIsGoneAfterTheSave)
{
    TVentiqHarness::Options o;
    o.Interfaces = 2;
    o.Fans = 3; // 10 and 12 on interface 1, 11 on interface 2
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_luefter set adresse = '6' where luefterid = 10")));
    ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_luefter set adresse = '7' where luefterid = 12")));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    h.Data()->ViewState = TData::TViewState::View;
    ReloadWatch reload;
    runAssistant(w, [&](TTolvaDetect *d) {
        d->b_big->click();
        next(d, pInterfaceConverter);
        const auto rowID = [d](const QModelIndex &i) {
            const TInterfaceTreeDataEntry *r = d->InterfaceRow(i);
            return r && r->EntryType() == TInterfaceEntryType::TInterface ? r->InterfaceID() : -1;
        };
        const QModelIndex first = interfaceRow(d->VST_Interfaces, rowID, 1);
        ASSERT_TRUE(first.isValid());
        focus(d->VST_Interfaces, first);
        bool chosen = false;
        TVentiqHarness::WhenShown<Tf_TolvaDetectWizardSelectParentConverter>([&](Tf_TolvaDetectWizardSelectParentConverter *s) {
            const auto *m = s->VST_Parent->model();
            for (const QModelIndex &i : m->match(m->index(0, 0), Qt::DisplayRole, QString(), -1, Qt::MatchStartsWith | Qt::MatchRecursive)) {
                focus(s->VST_Parent, i);
                if (s->GetNewParentInterface() == 2)
                    break;
            }
            chosen = s->GetNewParentInterface() == 2;
            s->b_ok->click();
        });
        d->a_RemoveConverter->trigger();
        ASSERT_TRUE(chosen);
        EXPECT_FALSE(interfaceRow(d->VST_Interfaces, rowID, 1).isValid());

        toPreconfiguredSearchInto(d, [d] { return findRow(d->VST_Groups, QStringLiteral("Halle")); });
        int moved = -1;
        for (int i = 0; i < d->FanRowCount(); ++i)
            if (d->FanRow(i)->FFanAddress == QLatin1String("6"))
                moved = i;
        ASSERT_GE(moved, 0) << "the moved fan is listed";
        EXPECT_EQ(d->FanRow(moved)->FInterfaceID, 2);
        focus(d->VST_Preconfigured, findRow(d->VST_Preconfigured, QStringLiteral("6")));
        d->a_RemoveFan->trigger();
        for (int i = 0; i < d->FanRowCount(); ++i)
            EXPECT_NE(d->FanRow(i)->FFanAddress, QStringLiteral("6"));
        next(d, pAddFurtherFansDecision);
        d->rb_nofurther->setChecked(true);
        d->b_next->click();
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->CurrentPage() == pPresaveInfo; }, 60000)) << int(d->CurrentPage());
        next(d, pFinish);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d->SaveStatusImage(i), 1) << i;
        d->b_next->click();
    });
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select luefterid || '|' || interfaceid from ruvo_luefter where konfigurationid = 1 order by luefterid")),
              (QStringList{QStringLiteral("11|2"), QStringLiteral("12|2")}));
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select count(*) from ruvo_zonenluefter where luefterid = 10")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select interfaceid from ruvo_interface where konfigurationid = 1")), QStringList{QStringLiteral("2")});
    // The next start reads the plant anew: the fan stays gone.
    EXPECT_TRUE(reload.Reloaded());
    reload.Stop();
    EXPECT_EQ(h.Data()->Tree()->GetNodeDataForID(10), nullptr);
    ASSERT_NE(h.Data()->Tree()->GetNodeDataForID(12), nullptr);
    runAssistant(w, [&](TTolvaDetect *d) { EXPECT_EQ(d->FanData()->GetFan(2, QStringLiteral("6")), nullptr); });
    ASSERT_TRUE(h.Quit());
}

TEST_F(WizardWindow, TheBluetoothSearchHoldsItsPageAndListsThePairedState)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_TolvaDetectInterface::VFanPortFinder() = [] { return QList<int>{}; };
    TUpDetectWizardInterfacePresenter p({});
    Tf_TolvaDetectInterface d(nullptr, &p, 1);
    d.show();
    d.lb_types->setCurrentRow(Tf_TolvaDetectInterface::kBluetooth);
    d.b_left->click();
    ASSERT_EQ(d.FStep, 7);
    EXPECT_FALSE(d.b_right->isEnabled()) << "no adapter yet";
    const QList<QWidget *> page = {d.lb_types, d.lb_ports, d.tf_btname, d.cb_stack, d.b_advanced, d.b_search, d.b_left};
    for (QWidget *c : page)
        EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();

    // The search through the API and dravik: the page is held until it ends
    // (this computer has no Bluetooth, so it ends without adapters).
    d.b_search->click();
    for (QWidget *c : page + QList<QWidget *>{d.b_right})
        EXPECT_FALSE(c->isEnabled()) << c->metaObject()->className();
    QTRY_VERIFY_WITH_TIMEOUT(d.b_search->isEnabled(), 60000);
    for (QWidget *c : page)
        EXPECT_TRUE(c->isEnabled()) << c->metaObject()->className();
    EXPECT_EQ(d.lb_ports->count(), 0);
    EXPECT_FALSE(d.b_right->isEnabled());

    // What a search's end hands the page: named and unnamed adapters with
    // their paired state; the first is chosen with its name.
    d.ClearInterfaceList();
    d.AddInterfaceToList(5, QStringLiteral("00:11:22:33:44:55"), QStringLiteral("ruvomarvo Halle"), true);
    d.AddInterfaceToList(5, QStringLiteral("00:11:22:33:44:66"), QString(), false);
    d.InterfaceSearchFinished();
    ASSERT_EQ(d.lb_ports->count(), 2);
    EXPECT_EQ(d.lb_ports->item(0)->text(), QStringLiteral("ruvomarvo Halle (00:11:22:33:44:55) (paired)"));
    EXPECT_EQ(d.lb_ports->item(1)->text(), QStringLiteral("00:11:22:33:44:66 (not paired)"));
    EXPECT_EQ(d.lb_ports->currentRow(), 0);
    EXPECT_EQ(d.tf_btname->text(), QStringLiteral("Halle"));
    EXPECT_TRUE(d.b_right->isEnabled());
    d.lb_ports->setCurrentRow(1);
    const auto chosen = d.GetNewInterfaceProperties();
    EXPECT_EQ(chosen->InterfaceAddress(), QStringLiteral("00:11:22:33:44:66"));
    EXPECT_EQ(chosen->BluetoothName(), QStringLiteral("ruvomarvo "));

    // Edit mode: the edited adapter is listed as paired and chosen before any search.
    const int32_t id = p.Data()->GetMaxInterfaceID() + 1;
    p.Data()->AddInterface(std::make_unique<TUpDetectWizardInterfaceDataEntry>(TInterfaceEntryType::TInterface, id, 1, TBluetooth,
                                                                                QStringLiteral("00:11:22:33:44:77"), QStringLiteral("ruvomarvo Lager"), 2,
                                                                                QString(), -1, -1, 1, 300));
    {
        Tf_TolvaDetectInterface e(nullptr, &p, 1, id);
        e.show();
        ASSERT_EQ(e.FStep, 7);
        ASSERT_EQ(e.lb_ports->count(), 1);
        EXPECT_EQ(e.lb_ports->item(0)->text(), QStringLiteral("ruvomarvo Lager (00:11:22:33:44:77) (paired)"));
        EXPECT_EQ(e.lb_ports->currentRow(), 0);
        EXPECT_EQ(e.tf_btname->text(), QStringLiteral("Lager"));
        EXPECT_TRUE(e.b_right->isEnabled());
    }
    p.Data()->DeleteInterface(id);

    // A dialog closed during its search: the search's end no longer has
    // anywhere to go (the converter dialog and the new-interface dialog).
    {
        Tf_TolvaDetectInterface g(nullptr, &p, 1);
        g.show();
        g.lb_types->setCurrentRow(Tf_TolvaDetectInterface::kBluetooth);
        g.b_left->click();
        g.b_search->click();
        EXPECT_TRUE(h.Data()->FOnDiscoveryEnd);
    }
    EXPECT_FALSE(h.Data()->FOnDiscoveryEnd);
    {
        TInterface serial;
        serial.inttype = 1;
        Tf_InterfaceNew n(nullptr, QStringLiteral("127.0.0.1"), serial, {{QStringLiteral("MODBUS"), 2}}, 1, false, false);
        n.show();
        n.b_searchClick();
        EXPECT_TRUE(h.Data()->FOnDiscoveryEnd);
    }
    EXPECT_FALSE(h.Data()->FOnDiscoveryEnd);
    Tf_TolvaDetectInterface::VFanPortFinder() = nullptr;
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
