// The assistant's start page by the operator's rights, a save without the
// fan right, and the FCL attribute list of the development menu.

#include "ventiq/wizard/tests/WizardTestSupport.h"

#include "ventiq/wizard/TolvaFCLAttribute.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

// Drives the assistant through its real window as an operator whose rights are rewritten in the
// database before each opening. First it opens the dialog once per set of rights and compares the
// three start buttons. Then it walks the small start path to the finish page with a fan the
// operator may not save, and reads the outcome from the status pictures, the message boxes and the
// fan table. Last it searches the attribute list, using the same main window and connection.
TEST_F(WizardWindow, StartPageFollowsTheRightsAndASaveWithoutTheFanRightStillFinishes)
{
    TVentiqHarness::Options o;
    o.Interfaces = 2;
    TVentiqHarness h(o);
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
    h.Data()->ViewState = TData::TViewState::View;
    const QString L = QStringLiteral("L"), S = QStringLiteral("LS");
    struct Case
    {
        const char *name;
        QString r1002, r1003, r1004, r1005, r1007;
        bool big, small, load;
    };
    // The third row leaves the small start enabled although the interfaces are read-only, because
    // two of them exist already; Interfaces = 2 above provides them.
    const Case cases[] = {
        {"interfaces and placement but no zones", S, L, S, L, L, false, true, false},
        {"everything", S, S, S, S, S, true, true, true},
        {"interfaces read-only, two of them", L, L, S, L, L, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        operatorRights(h, c.r1002, c.r1003, c.r1004, c.r1005, c.r1007);
        TTolvaDetect d(h.Window(), h.Data());
        d.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d.Initialised(); }, 30000));
        EXPECT_EQ(d.b_big->isEnabled(), c.big);
        EXPECT_EQ(d.b_small->isEnabled(), c.small);
        EXPECT_EQ(d.b_load->isEnabled(), c.load);
        d.reject();
    }

    // Without the fan right the fans are refused; the later steps fail with
    // them, and the assistant still reaches its end.
    operatorRights(h, S, S, S, L, L);
    TTolvaDetect d(h.Window(), h.Data());
    d.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Initialised(); }, 30000));
    d.b_small->click();
    ASSERT_EQ(d.CurrentPage(), pSingleMultipleFanAddDecision);
    EXPECT_FALSE(d.rb_donotadd->isVisibleTo(&d));
    d.rb_singlefan->setChecked(true);
    next(&d, pAddSingleFan);
    // The fan goes straight into the assistant's list, so the save has one to refuse; the query
    // further down looks for the same address 7.
    d.FanData()->AddFan(QStringLiteral("7"), d.GroupPresenter()->GetFirstFanGroup(), 1, QString(), QStringLiteral("MODBUS"), 2, 1, feFound);
    next(&d, pPresaveInfo);
    // Created before the step to the finish page, since that step runs the save that raises the
    // box.
    MessageMark boxes;
    next(&d, pFinish);
    QStringList statuses;
    for (int i = 0; i < 5; ++i)
        statuses << QString::number(d.SaveStatusImage(i));
    // Picture 1 stands for a step that worked and 2 for one that failed, so the interfaces in
    // fourth place still succeed after the fans failed in third.
    EXPECT_EQ(statuses, (QStringList{"1", "1", "2", "1", "2"})) << "data, groups, fans failed, interfaces, deletions failed";
    EXPECT_TRUE(boxes.Boxes().join('|').contains(QStringLiteral("No permission for needed functionality"))) << boxes.Boxes().join('|').toStdString();
    EXPECT_TRUE(d.FReloadNeeded);
    EXPECT_TRUE(sqlRows(h.Database(), QStringLiteral("select luefterid from ruvo_luefter where adresse = '7'")).isEmpty());
    d.b_next->click();
    EXPECT_FALSE(d.isVisible());

    // The attribute list of the development menu: nothing without a device
    // type; a second search shows the list once.
    Tf_fclattribute attributes(h.Window(), h.Data()->Com());
    ASSERT_GE(attributes.cb_geraet->count(), 2);
    attributes.b_sucheClick();
    EXPECT_TRUE(attributes.FAttribute->toPlainText().isEmpty());
    // findData gives -1 when type 2 is not offered; nothing would then be chosen and the DETECT
    // check at the end fails.
    attributes.cb_geraet->setCurrentIndex(attributes.cb_geraet->findData(2));
    attributes.b_sucheClick();
    const QString once = attributes.FAttribute->toPlainText();
    attributes.b_sucheClick();
    EXPECT_EQ(attributes.FAttribute->toPlainText(), once);
    EXPECT_TRUE(once.split(QLatin1Char('\n')).contains(QStringLiteral("DETECT"))) << once.toStdString();
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
