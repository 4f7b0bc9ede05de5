// The assistant's small run with the automatic addressing on the real
// stack: brand-new MODBUS fans of the simulator get their addresses in
// serial-number order through dravik and are saved in place of the line's
// former fans.

#include "ventiq/wizard/tests/WizardTestSupport.h"

#include "ventiq/core/WaitWindow.h"

#include <QLabel>
#include <QRadioButton>

TEST_F(WizardWindow, SmallRunAddressesNewFansAutomaticallyAndSavesThem)
{
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    // Three brand-new fans at the delivery address; the configured fan at 1
    // is switched off, so that address 1 is free on the line.
    std::string error;
    for (const char *serial : {"120541314230", "110541314231", "110541314232"})
        for (const std::string &l : {std::string("modbus 09 serial ") + serial, std::string("holding D000 0000"), std::string("holding D100 0009 address")})
            ASSERT_TRUE(h.Fan().Command(l, &error)) << l << ": " << error;
    ASSERT_TRUE(h.Fan().Command("device 01", &error)) << error;
    ASSERT_TRUE(h.Fan().Command("silent on", &error)) << error;
    ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_interface set timeout = 100")));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    Tf_Struktur *w = h.Window();
    h.Data()->ViewState = TData::TViewState::View;
    ReloadWatch reload;
    QStringList statuses;
    runAssistant(w, [&](TTolvaDetect *d) {
        // The small run: no floor plan, converter or group pages; the fans
        // go to the first fan group.
        d->b_small->click();
        ASSERT_EQ(d->CurrentPage(), pSingleMultipleFanAddDecision);
        d->rb_multiplefans->setChecked(true);
        next(d, pMultiplefanAddDecision);
        d->rb_autoadressing->setChecked(true);
        next(d, pAutoaddressingWarning);
        // With one interface there is nothing to choose: the check passes on
        // to the addressing, which runs to its end.
        d->b_next->click();
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->l_autoprogress->text() == QStringLiteral("Completed"); }, 120000))
            << d->l_autoprogress->text().toStdString() << " on page " << int(d->CurrentPage());
        EXPECT_EQ(d->CurrentPage(), pAutoadressing);
        QStringList rows;
        for (int i = 0; i < d->FanRowCount(); ++i)
            rows << d->FanRow(i)->FFanAddress;
        rows.sort();
        EXPECT_EQ(rows, (QStringList{"2", "3", "4"}));
        // The small run asks for no further fans: the new fans' features
        // are read, then the save follows.
        d->b_next->click();
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->CurrentPage() == pPresaveInfo; }, 60000)) << int(d->CurrentPage());
        next(d, pFinish);
        for (int i = 0; i < 5; ++i)
            statuses << QString::number(d->SaveStatusImage(i));
        EXPECT_TRUE(d->FReloadNeeded);
        d->b_next->click();
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_EQ(statuses, QStringList(5, QStringLiteral("1")));
    // The line's former fans gave way to the addressed ones.
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select adresse from ruvo_luefter where interfaceid = 1 order by adresse")),
              (QStringList{"2", "3", "4"}));
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select distinct z.zonenid from ruvo_luefter f join ruvo_zonenluefter z on z.luefterid = f.luefterid "
                                                   "and z.konfigurationid = f.konfigurationid where f.interfaceid = 1")),
              sqlRows(h.Database(), QStringLiteral("select zonenid from ruvo_luefterzonen where bezeichnung = 'Halle'")));
    EXPECT_TRUE(reload.Reloaded());
    reload.Stop();
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
