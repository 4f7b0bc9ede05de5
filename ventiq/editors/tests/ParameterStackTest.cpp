// The fan parameter dialog on the real stack (harness of testsupport/ventiq:
// fixture database, marlun.so, dravik, the fan simulator): opening for the
// simulated Modbus fan, continuous reading, hide rules by the operating mode,
// writing and reading back, refusals that send nothing, the write-failure
// window, an address change with the held-back set value, reset, and the
// rights that hide actions.

#include "VentiqHarness.h"

#include "EditFanParams.h"
#include "FCLAnswerHandler.h"
#include "FanStructureWindow.h"
#include "ParameterWindows.h"
#include "Settings.h"
#include "StructureTreeController.h"
#include "StructureTreeNodeData.h"
#include "VentiqMessages.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItem>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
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

template <class T>
T *child(QWidget *w, const QString &name)
{
    return w->findChild<T *>(name);
}

bool sim(fansim::TFanSimulator &f, std::initializer_list<const char *> lines)
{
    for (const char *l : lines)
        if (!f.Command(l))
            return false;
    return true;
}

// The message boxes shown since the mark (recorded by the harness).
QString messagesSince(qint64 mark)
{
    QFile f(qEnvironmentVariable("VENTIQ_MESSAGE_LOG"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    f.seek(mark);
    return QString::fromUtf8(f.readAll());
}
qint64 messageMark() { return QFileInfo(qEnvironmentVariable("VENTIQ_MESSAGE_LOG")).size(); }
} // namespace

class ParameterDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterParameterWindows();
        // The program's one answer handler, as main() makes it.
        TFCLAnswerHandler::CreateGlobal();
        ASSERT_TRUE(h.Start()) << h.Error().toStdString();
        ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword));
        tree = h.Window()->f_FanStruktur;
        // The plant view (another window) stands in view mode: answers are
        // processed.
        h.Data()->ViewState = TData::TViewState::View;
        // The write-failure window is modal: its rows are recorded and it is
        // closed as soon as it shows.
        QObject::connect(&failureWatch, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TEditFehlerliste *>(w); f && f->isVisible()) {
                    for (int i = 0; i < f->lv_fehler->topLevelItemCount(); ++i)
                        failureRows << f->lv_fehler->topLevelItem(i)->text(3) + QLatin1Char('|') + f->lv_fehler->topLevelItem(i)->text(4);
                    f->b_ok->click();
                }
        });
        failureWatch.start(20);
    }
    QTimer failureWatch;
    QStringList failureRows;
    void TearDown() override
    {
        h.Quit();
        h.EndData();
        TFCLAnswerHandler::FreeGlobal();
        if (HasFailure() && qEnvironmentVariableIsSet("VENTIQ_KEEP_LOG"))
        {
            QFile::copy(qEnvironmentVariable("VENTIQ_TEST_LOG"), qEnvironmentVariable("VENTIQ_KEEP_LOG"));
            QFile::copy(qEnvironmentVariable("VENTIQ_MESSAGE_LOG"), qEnvironmentVariable("VENTIQ_KEEP_LOG") + QStringLiteral(".messages"));
        }
    }
    TStructureTreeNodeData *fan(int id) { return h.Data()->Tree()->GetNodeDataForID(id); }
    Tf_EditFanParams *open(int id)
    {
        fan(id)->SetFailureStatus(8);
        tree->VST->setCurrentIndex(fan(id)->Node->index());
        tree->VST->selectionModel()->select(fan(id)->Node->index(), QItemSelectionModel::ClearAndSelect);
        EXPECT_TRUE(tree->OpenParameterEditor(false));
        Tf_EditFanParams *d = FanParamsDialog(h.Data());
        EXPECT_NE(d, nullptr);
        if (d) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return d->isVisible() && !d->FFirstRead; }, 30000)) << "first read";
        }
        return d;
    }
    // A second simulated fan at address 2: the default model once more.
    void addSecondFan()
    {
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        for (QByteArray line : model.readAll().split('\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            if (line == "modbus 01")
                line = "modbus 02";
            ASSERT_TRUE(h.Fan().Command(line.toStdString())) << line.constData();
        }
    }
    QLineEdit *edit(Tf_EditFanParams *d, const char *name) { return d->findChild<QLineEdit *>(QLatin1String(name)); }
    static QString emptyFields(Tf_EditFanParams *d)
    {
        QStringList names;
        for (QObject *o : d->ActivePage()->children())
            if (auto *e = qobject_cast<QLineEdit *>(o); e && e->isVisible() && e->text().isEmpty())
                names << e->objectName();
        return names.join(QLatin1Char(' '));
    }
    // The page is read: the actions are on and every field shows a value.
    static bool pageRead(Tf_EditFanParams *d)
    {
        if (!d->b_setzen->isEnabled())
            return false;
        for (QObject *o : d->ActivePage()->children()) {
            if (auto *e = qobject_cast<QLineEdit *>(o); e && e->isVisible() && e->text().isEmpty())
                return false;
            if (auto *c = qobject_cast<QComboBox *>(o); c && c->isVisible() && c->isEnabled() && c->currentIndex() < 0)
                return false;
        }
        return true;
    }
    TVentiqHarness::Options options()
    {
        TVentiqHarness::Options o;
        o.Fans = 2;
        return o;
    }
    TVentiqHarness h{options()};
    Tf_FanStruktur *tree = nullptr;
};

TEST_F(ParameterDialog, ReadsWritesAndMovesTheSimulatedFan)
{
    // The dialog exists hidden after the login and loads the device types
    // in the background.
    Tf_EditFanParams *d = FanParamsDialog(h.Data());
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->FDeviceTypes->DevicesLoaded(); }, 30000));
    EXPECT_EQ(d->FDeviceTypes->Devices().size(), 2u);

    // A second simulated fan at address 2 for the write to all fans.
    addSecondFan();

    d = open(10);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lb_Fan->count(), 1);
    EXPECT_EQ(d->l_physadr_einstellungen->text().section(QLatin1Char(' '), 0, 0), QStringLiteral("1"));
    // The default page (the first group here) with the simulator's values.
    EXPECT_EQ(d->ActiveGroupID(), 1);
    QLineEdit *temperature = edit(d, "tf_MOTOR_TEMPERATURE1");
    ASSERT_NE(temperature, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return temperature->text() == QLatin1String("25"); }, 15000)) << temperature->text().toStdString();
    EXPECT_TRUE(temperature->isReadOnly());
    EXPECT_EQ(temperature->parentWidget(), d->ActivePage());

    // One screenshot of the dialog with the simulated fan.
    if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty())
        d->grab().save(shot);

    // Display-only values are read again and again while the page is shown.
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "input D013 001E"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return temperature->text() == QLatin1String("30"); }, 15000)) << temperature->text().toStdString();

    // The operating mode hides the sensor set point and range (speed mode)
    // or shows them (sensor mode) on the next read of the page.
    d->ShowPage(3);
    ASSERT_EQ(d->ActiveGroupID(), 3);
    QLineEdit *setpoint = edit(d, "tf_SENSOR_SETPOINT3");
    ASSERT_NE(setpoint, nullptr);
    auto *mode = d->findChild<QComboBox *>(QStringLiteral("cb_OPERATING_MODE3"));
    ASSERT_NE(mode, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode->currentIndex() >= 0; }, 15000));
    EXPECT_NE(setpoint->parentWidget(), d->ActivePage());
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D004 0001"}));
    d->ShowPage(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return setpoint->parentWidget() == d->ActivePage() && !setpoint->text().isEmpty(); }, 15000));
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D004 0000"}));

    // A set value written reads back.
    d->ShowPage(1);
    QLineEdit *pwm = edit(d, "tf_SET_VALUE_PWM1");
    ASSERT_NE(pwm, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d); }, 15000));
    pwm->setText(QStringLiteral("40"));
    d->b_setzen->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD001) == 400; }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageRead(d); }, 15000));
    EXPECT_EQ(pwm->text(), QStringLiteral("40"));

    // The shown settings go to a log file (UTF-16LE with a byte-order mark),
    // added to an existing file on request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !temperature->text().isEmpty(); }, 15000));
    const QString logFile = QDir(qEnvironmentVariable("VENTIQ_TEST_ROOT")).filePath(QStringLiteral("settings.csv"));
    QString error;
    ASSERT_TRUE(d->SaveLog(logFile, false, false, &error)) << error.toStdString();
    ASSERT_TRUE(d->SaveLog(logFile, false, true, &error)) << error.toStdString();
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QString line = QStringLiteral("Operating values,Motor temperature,") + temperature->text() + QStringLiteral("\r\n");
    EXPECT_EQ(text.count(line), 2) << text.toStdString();

    // A value out of range is refused: the field gets the limit and the
    // focus, nothing is sent.
    const qint64 mark = messageMark();
    pwm->setText(QStringLiteral("150"));
    d->FSetList->ClearQueries();
    d->b_setzen->click();
    EXPECT_TRUE(messagesSince(mark).contains(QStringLiteral("needs to be between 0 and 100")));
    EXPECT_EQ(pwm->text(), QStringLiteral("100"));
    EXPECT_EQ(d->FSetList->Count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == pwm; }, 5000));
    EXPECT_EQ(h.Fan().Holding(1, 0xD001), 400);

    // A text that would change the line is refused before anything goes out.
    // (FAN_NAME stands on the parameters page.)
    d->ShowPage(2);
    QLineEdit *name = edit(d, "tf_FAN_NAME2");
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d); }, 15000)) << emptyFields(d).toStdString();
    const qint64 mark2 = messageMark();
    name->setText(QStringLiteral("A); SET(1:1, RESET"));
    d->FSetList->ClearQueries();
    d->b_setzen->click();
    EXPECT_TRUE(messagesSince(mark2).contains(QStringLiteral("Set operation will be aborted.")));
    EXPECT_EQ(d->FSetList->Count(), 0);

    // The field rule: the highest speed must stay above the lowest.
    name->setText(QStringLiteral("LUEFTER1"));
    QLineEdit *maxSpeed = edit(d, "tf_MAX_SPEED2");
    ASSERT_NE(maxSpeed, nullptr);
    maxSpeed->setText(QStringLiteral("100"));
    const qint64 mark3 = messageMark();
    d->FSetList->ClearQueries();
    d->b_setzen->click();
    EXPECT_TRUE(messagesSince(mark3).contains(QStringLiteral("must be greater than"))) << messagesSince(mark3).toStdString();
    EXPECT_EQ(d->FSetList->Count(), 0);
    EXPECT_EQ(h.Fan().Holding(1, 0xD007), 3000);

    // The address change: the new address is stored, the set value waits
    // and goes to the fan at its new address on wm_refreshfanparams.
    d->ShowPage(2);
    QLineEdit *address = edit(d, "tf_DEVICE_ADDRESS2");
    QLineEdit *rpm2 = edit(d, "tf_SET_VALUE_PWM2");
    ASSERT_NE(address, nullptr);
    ASSERT_NE(rpm2, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && address->text() == QLatin1String("1"); }, 15000));
    address->setText(QStringLiteral("7"));
    rpm2->setText(QStringLiteral("55"));
    d->b_setzen->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->FPhysFanAddr == QLatin1String("7"); }, 90000));
    EXPECT_EQ(fan(10)->FanAdress, QStringLiteral("7"));
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select adresse from ruvo_luefter where luefterid = 10")), QStringList{QStringLiteral("7")});
    ASSERT_NE(d->FSetList->HeldBack(), nullptr);
    EXPECT_EQ(d->FSetList->HeldBack()->query, QStringLiteral("SET(1:7,  SET_VALUE_PWM, 55);"));
    EXPECT_EQ(h.Fan().Holding(7, 0xD001), 400) << "not sent yet";
    VentiqMessage::Post(VentiqMessage::wm_refreshfanparams, 0, h.Window());
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(7, 0xD001) == 550; }, 20000));

    // A register the simulator refuses shows in the write-failure window.
    d->ShowPage(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled() && !pwm->text().isEmpty(); }, 15000)) << emptyFields(d).toStdString();
    // Fields the moved fan has not answered yet get a value typed in.
    for (QObject *o : d->ActivePage()->children())
        if (auto *e = qobject_cast<QLineEdit *>(o); e && e->isVisible() && e->text().isEmpty())
            e->setText(QStringLiteral("1"));
    ASSERT_TRUE(sim(h.Fan(), {"device 07", "holding D001 0190 ro"}));
    failureRows.clear();
    pwm->setText(QStringLiteral("30"));
    d->b_setzen->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !failureRows.isEmpty(); }, 20000));
    EXPECT_TRUE(failureRows.join(QLatin1Char(';')).contains(QStringLiteral("Set value PWM|"))) << failureRows.join(QLatin1Char(';')).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 15000));

    // Close: the reading stops.
    d->close();
    int sentAfterClose = 0;
    d->FQueryList->Sender = [&](int, const QString &) { ++sentAfterClose; };
    QTest::qWait(1500);
    EXPECT_EQ(sentAfterClose, 0);
    EXPECT_EQ(d->FQueryList->Count(), 0);
}

TEST_F(ParameterDialog, TwoFansAreWrittenAndResetTogetherAndRemovingTheLastCloses)
{
    addSecondFan();
    fan(11)->SetFailureStatus(8);
    Tf_EditFanParams *d = nullptr;
    {
        fan(10)->SetFailureStatus(8);
        tree->VST->setCurrentIndex(fan(10)->Node->index());
        tree->VST->selectionModel()->select(fan(10)->Node->index(), QItemSelectionModel::ClearAndSelect);
        tree->VST->selectionModel()->select(fan(11)->Node->index(), QItemSelectionModel::Select);
        ASSERT_TRUE(tree->OpenParameterEditor(false));
        d = FanParamsDialog(h.Data());
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->isVisible() && !d->FFirstRead; }, 30000));
    }
    EXPECT_EQ(d->lb_Fan->count(), 2);
    QLineEdit *pwm = edit(d, "tf_SET_VALUE_PWM1");
    ASSERT_NE(pwm, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_SetAll->isEnabled() && pageRead(d); }, 15000)) << emptyFields(d).toStdString();
    pwm->setText(QStringLiteral("20"));
    d->b_SetAll->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD001) == 200 && h.Fan().Holding(2, 0xD001) == 200; }, 20000));

    // Reset all: one RESET_FULL line per listed fan, in list order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->tb_resetall->isEnabled(); }, 15000));
    d->tb_resetall->click();
    ASSERT_EQ(d->FSetList->Count(), 2);
    EXPECT_EQ(d->FSetList->Queries()[0]->query, QStringLiteral("SET(1, RESET_FULL);"));
    EXPECT_EQ(d->FSetList->Queries()[1]->query, QStringLiteral("SET(2, RESET_FULL);"));

    // Removing fans: the last one closes the window.
    d->lb_Fan->setCurrentRow(0);
    d->lb_Fan->item(0)->setSelected(true);
    d->tb_entfernen->click();
    EXPECT_EQ(d->lb_Fan->count(), 1);
    EXPECT_TRUE(d->isVisible());
    d->tb_entfernen->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->isVisible(); }, 5000));
}



TEST_F(ParameterDialog, MixedDeviceTypesStopTheSelection)
{
    // Fan 11 becomes a ruvoBUS fan: the selection stops there.
    QSqlDatabase c = h.Database().Open(QStringLiteral("mix"));
    QSqlQuery q(c);
    ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_luefter set geraeteid = 1, standort = 'Sued' where luefterid = 11")));
    c.close();
    h.Window()->Neuanmeldung(true);
    h.Data()->ViewState = TData::TViewState::View;
    fan(11)->SetFailureStatus(8);
    fan(10)->SetFailureStatus(8);
    const qint64 mark = messageMark();
    tree->VST->setCurrentIndex(fan(10)->Node->index());
    tree->VST->selectionModel()->select(fan(10)->Node->index(), QItemSelectionModel::ClearAndSelect);
    tree->VST->selectionModel()->select(fan(11)->Node->index(), QItemSelectionModel::Select);
    ASSERT_TRUE(tree->OpenParameterEditor(false));
    Tf_EditFanParams *d = FanParamsDialog(h.Data());
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->isVisible() && !d->FFirstRead; }, 30000));
    EXPECT_EQ(d->lb_Fan->count(), 1);
    EXPECT_TRUE(messagesSince(mark).contains(QStringLiteral("Selection has been stopped at fan \r\n\"") + fan(11)->Title))
        << messagesSince(mark).toStdString();

    // Backup/restore on a fan without data sets: the command fails, the
    // status is not polled and the 5 s time-out ends the operation.
    TGroupDefinition *dataset = d->FGroupTree->FindGroup(21);
    ASSERT_NE(dataset, nullptr);
    EXPECT_TRUE(dataset->Node->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 15000));
    d->ShowPage(21);
    ASSERT_EQ(d->ActiveGroupID(), 21);
    EXPECT_FALSE(d->tb_SaveFanProtocol->isEnabled());
    ASSERT_EQ(d->cb_datasetaction->count(), 4);
    EXPECT_EQ(d->cb_datasetaction->itemText(1), QStringLiteral("Save as OEM data"));
    d->cb_datasetaction->setCurrentIndex(1);
    failureRows.clear();
    d->b_setzenClick();
    EXPECT_EQ(d->l_status->text(), QStringLiteral("Loading or saving data..."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->l_status->text() == QLatin1String("Operation failed!"); }, 20000)) << d->l_status->text().toStdString();
    EXPECT_FALSE(failureRows.isEmpty());
}

class ParameterRights : public ParameterDialog
{
};

TEST_F(ParameterRights, AnOperatorHasNoLogActionAndNoRFIDPage)
{
    // A valid RFID configuration of the site: only the right hides the page.
    const QString key = QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq\\RFID");
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, Settings::Key(key, QStringLiteral("DefaultPassword")), QStringLiteral("12345")));
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, Settings::Key(key, QStringLiteral("Salt")), QString(45, QLatin1Char('s'))));
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, Settings::Key(key, QStringLiteral("DigestA")), QString(40, QLatin1Char('A'))));
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, Settings::Key(key, QStringLiteral("DigestB")), QString(40, QLatin1Char('B'))));
    ASSERT_TRUE(TRFIDPasswordHandler::Configuration().has_value());
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    TVentiqHarness::LoginWhenShown(QStringLiteral("bediener"), QStringLiteral("Bediener-1"));
    h.Window()->NeuAnmeldenClick();
    h.Data()->ViewState = TData::TViewState::View;
    ASSERT_EQ(h.Data()->FActiveUserName, QStringLiteral("bediener"));
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 15000));
    EXPECT_FALSE(d->tb_SaveFanProtocol->isEnabled());
    TGroupDefinition *rfid = d->FGroupTree->FindGroup(72);
    ASSERT_NE(rfid, nullptr);
    ASSERT_NE(rfid->Node, nullptr);
    EXPECT_TRUE(rfid->Node->isHidden());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
