#pragma once
// What the assistant's window tests share: database look-ups, a second
// simulated fan, opening the assistant from the menu and stepping its pages.

#include "testsupport/ventiq/VentiqHarness.h"

#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/wizard/TolvaDetectWizard.h"
#include "ventiq/wizard/WizardWindows.h"

#include <QLayout>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace wizardtest {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

inline QStringList sqlRows(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("check"));
    const QStringList rows = SqlRows(c, sql);
    c.close();
    return rows;
}

inline bool sqlExec(TestDatabase &db, const QString &sql)
{
    QSqlDatabase c = db.Open(QStringLiteral("change"));
    QSqlQuery q(c);
    const bool ok = q.exec(sql);
    c.close();
    return ok;
}

// A second Modbus fan of the default model at address 5, unknown to the database.
inline bool addSimulatedFan(fansim::TFanSimulator &fan, int address)
{
    QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
    if (!model.open(QIODevice::ReadOnly))
        return false;
    const QString hex = QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper();
    for (QString line : QString::fromUtf8(model.readAll()).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line == QLatin1String("modbus 01"))
            line = QStringLiteral("modbus %1").arg(address, 2, 16, QLatin1Char('0'));
        line.replace(QStringLiteral("D100 0001"), QStringLiteral("D100 ") + hex);
        std::string error;
        if (!fan.Command(line.toStdString(), &error))
            return false;
    }
    return true;
}

inline QModelIndex findRow(QTreeView *tree, const QString &textStart)
{
    const auto *m = tree->model();
    const QModelIndexList hits = m->match(m->index(0, 0), Qt::DisplayRole, textStart, 1, Qt::MatchStartsWith | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

inline void focus(QTreeView *tree, const QModelIndex &i) { tree->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows); }

// Widgets of a dialog that show although no layout places them: they are
// drawn at the top left corner of their parent, over whatever is there.
// Only parents with a layout are looked at (the insides of composite widgets
// such as tree views are placed by their owner).
inline QStringList strayWidgets(QWidget *dialog)
{
    std::function<bool(const QLayout *, const QWidget *)> holds = [&holds](const QLayout *l, const QWidget *w) {
        if (l->menuBar() == w)
            return true;
        for (int i = 0; i < l->count(); ++i) {
            QLayoutItem *item = l->itemAt(i);
            if (item->widget() == w || (item->layout() && holds(item->layout(), w)))
                return true;
        }
        return false;
    };
    QStringList stray;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        const QWidget *parent = w->parentWidget();
        if (w->isWindow() || !w->isVisibleTo(dialog) || !parent || !parent->layout())
            continue;
        if (!holds(parent->layout(), w))
            stray << QStringLiteral("%1 (%2) in %3").arg(w->objectName(), QLatin1String(w->metaObject()->className()), parent->objectName());
    }
    return stray;
}

// Opens the assistant through the menu entry and runs drive inside its
// modal loop; the assistant is closed afterwards in any case.
inline void runAssistant(Tf_Struktur *w, const std::function<void(TTolvaDetect *)> &drive)
{
    bool ran = false;
    TVentiqHarness::WhenShown<TTolvaDetect>([&](TTolvaDetect *d) {
        ran = true;
        if (QTest::qWaitFor([d] { return d->Initialised(); }, 30000)) {
            EXPECT_EQ(strayWidgets(d).join(QStringLiteral("; ")).toStdString(), "") << "first page";
            // A picture of the first page for a look (VENTIQ_SCREENSHOT).
            if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty()) {
                (void)QTest::qWaitForWindowExposed(d);
                screenPicture(d).save(shot);
            }
            drive(d);
        }
        else
            ADD_FAILURE() << "assistant not initialised";
        if (d->isVisible()) {
            d->FMayClose = true;
            d->reject();
        }
    });
    w->Action(QStringLiteral("mi_Assistant"))->trigger();
    EXPECT_TRUE(ran);
}

inline void next(TTolvaDetect *d, TDialogPosition expected)
{
    ASSERT_TRUE(d->b_next->isEnabled()) << "on page " << int(d->CurrentPage());
    d->b_next->click();
    ASSERT_EQ(d->CurrentPage(), expected);
    EXPECT_EQ(strayWidgets(d).join(QStringLiteral("; ")).toStdString(), "") << "on page " << int(expected);
}

// From the groups page on to the preconfigured search of several fans into
// the group that `group` finds in the group tree once its page is shown (the
// page fills the tree anew).
template <typename FindGroup>
void toPreconfiguredSearchInto(TTolvaDetect *d, FindGroup group)
{
    next(d, pLogicalGroups);
    next(d, pSingleMultipleFanAddDecision);
    d->rb_multiplefans->setChecked(true);
    next(d, pMultiplefanAddDecision);
    d->rb_preconfigured->setChecked(true);
    next(d, pAddToGroupSelection);
    focus(d->VST_Groups, group());
    next(d, pAddMultipleFansPreconfigured);
}

// From the groups page after a converter was added: a preconfigured search
// into the zone "Halle" until at least two fans answer through the interface
// at address, then on to the finish page and the save.
inline void searchIntoHalleAndSave(TTolvaDetect *d, const QString &address, const char *what)
{
    toPreconfiguredSearchInto(d, [d] { return findRow(d->VST_Groups, QStringLiteral("Halle")); });
    d->a_StartSearch->trigger();
    auto onInterface = [d, &address] {
        int n = 0;
        for (int i = 0; i < d->FanRowCount(); ++i)
            n += d->FanRow(i)->FInterfaceAdr == address ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return onInterface() >= 2; }, 90000)) << what;
    d->a_StopSearch->trigger();
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->FMayClose; }, 30000));
    next(d, pAddFurtherFansDecision);
    d->b_next->click();
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->CurrentPage() == pPresaveInfo; }, 60000));
    next(d, pFinish);
    d->b_next->click();
}

} // namespace wizardtest
using namespace wizardtest;

namespace wizardtest {
// Rights of the operator group (3) on the wizard's objects, then a new login.
inline void operatorRights(TVentiqHarness &h, const QString &l1002, const QString &l1003, const QString &l1004, const QString &l1005, const QString &l1007)
{
    const QPair<int, QString> rights[] = {{1002, l1002}, {1003, l1003}, {1004, l1004}, {1005, l1005}, {1007, l1007}};
    for (const auto &r : rights)
        ASSERT_TRUE(sqlExec(h.Database(), QStringLiteral("update ruvo_bengruppeberecht set berechtigung = '%1' where gruppenid = 3 and objektid = %2")
                                              .arg(r.second)
                                              .arg(r.first)));
    // Another user in between: a login of the same user again loads nothing.
    TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
    h.Window()->NeuAnmeldenClick();
    TVentiqHarness::LoginWhenShown(QStringLiteral("bediener"), QStringLiteral("Bediener-1"));
    h.Window()->NeuAnmeldenClick();
    ASSERT_EQ(h.Data()->FActiveUserName, QStringLiteral("bediener"));
}
} // namespace wizardtest

class WizardWindow : public ::testing::Test
{
protected:
    // As the program: the answer handler exists for the whole run.
    static void SetUpTestSuite()
    {
        TFCLAnswerHandler::CreateGlobal();
        RegisterWizardWindows();
    }
    static void TearDownTestSuite() { TFCLAnswerHandler::FreeGlobal(); }
};
