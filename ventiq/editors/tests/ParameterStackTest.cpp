// The fan parameter dialog on the real stack (harness of testsupport/ventiq:
// fixture database, marlun.so, dravik, the fan simulator): opening for the
// simulated Modbus fan, continuous reading, hide rules by the operating mode,
// writing and reading back, refusals that send nothing, the write-failure
// window, an address change with the held-back set value, the log file, and
// the end of the reading when the dialog closes.

#include "ventiq/editors/tests/ParameterStackFixture.h"

#include <QLayout>

namespace paramstack {
// The fixture with the steps of the long run below; it keeps the fixture's
// name so that the run keeps its name.
class ParameterDialog : public ::ParameterDialog
{
protected:
    void HiddenDialogLoadsTheDeviceTypes()
    {
        // The dialog exists hidden after the login and loads the device types
        // in the background.
        Tf_EditFanParams *d = FanParamsDialog(h.Data());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->FDeviceTypes->DevicesLoaded(); }, 30000));
        EXPECT_EQ(d->FDeviceTypes->Devices().size(), 2u);
    }

    void OpensOnTheDefaultPage(Tf_EditFanParams *d, QLineEdit *&temperature)
    {
        EXPECT_EQ(d->lb_Fan->count(), 1);
        EXPECT_EQ(d->l_physadr_einstellungen->text().section(QLatin1Char(' '), 0, 0), QStringLiteral("1"));
        // The default page, group 11, with the simulator's values.
        EXPECT_EQ(d->ActiveGroupID(), 11);
        temperature = edit(d, "tf_MOTOR_TEMPERATURE11");
        ASSERT_NE(temperature, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return temperature->text() == QLatin1String("25"); }, 60000)) << temperature->text().toStdString();
        EXPECT_TRUE(temperature->isReadOnly());
        EXPECT_EQ(temperature->parentWidget(), d->ActivePage());
        // The status shows its text in the palette's colour of its state.
        QLineEdit *status = edit(d, "tf_STATUS11");
        ASSERT_NE(status, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == QLatin1String("Fan OK"); }, 60000)) << status->text().toStdString();
        const QColor ok = QColor::fromRgb(h.Data()->DisplayProperties()->Colors().FanColorOK32 & 0xFFFFFFu);
        EXPECT_EQ(status->palette().color(QPalette::Base).name(), ok.name());
        EXPECT_EQ(status->palette().color(QPalette::Text), QColor(Qt::white)) << "black does not read on the delivered blue";
    }

    void ToolBarNamesWhatEachButtonDoes(Tf_EditFanParams *d)
    {
        // The tool bar names what each button does (a short name of its menu
        // entry, not the object's name); the longer hint is the tool tip, and
        // every button fits in the window.
        const struct {
            QToolButton *button;
            const char *text, *tip;
        } tools[] = {
            {d->tb_set, "Set", "Apply settings shown to selected fan"},
            {d->tb_SetAll, "Set all", "Apply settings shown to all listed fans"},
            {d->tb_reset, "Reset", "Reset selected fan"},
            {d->tb_resetall, "Reset all", "Reset all fans from list"},
            {d->tb_SaveFanProtocol, "Log settings", "Saves the currently displayed fan settings in a file"},
            {d->tb_entfernen, "Remove from list", "Remove selected fans from selection"},
            {d->tb_help, "Help", "Help"},
        };
        const QSize size = d->size();
        d->resize(d->minimumWidth(), d->height());
        d->layout()->activate();
        for (const auto &t : tools) {
            EXPECT_EQ(t.button->text(), QLatin1String(t.text)) << t.button->objectName().toStdString();
            EXPECT_EQ(t.button->toolTip(), QLatin1String(t.tip)) << t.button->objectName().toStdString();
            EXPECT_TRUE(t.button->isVisible());
            EXPECT_GE(t.button->width(), t.button->sizeHint().width()) << t.button->objectName().toStdString() << " at the smallest width";
        }
        d->resize(size);
        {
            // Help on the tool bar and in the menu bar open the editor's page.
            THelpPageCatcher pages;
            d->tb_help->click();
            d->FHelp->trigger();
            const QString page = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("help/341.html"));
            EXPECT_EQ(pages.Opened, QStringList({page, page}));
        }
    }

    void OperatingModeHidesTheSensorFields(Tf_EditFanParams *d)
    {
        // The operating mode hides the sensor set point and range (speed mode)
        // or shows them (sensor mode) on the next read of the page.
        d->ShowPage(3);
        ASSERT_EQ(d->ActiveGroupID(), 3);
        QLineEdit *setpoint = edit(d, "tf_SENSOR_SETPOINT3");
        QLineEdit *range = edit(d, "tf_SENSOR_RANGE3");
        ASSERT_NE(setpoint, nullptr);
        ASSERT_NE(range, nullptr);
        auto *mode = d->findChild<QComboBox *>(QStringLiteral("cb_OPERATING_MODE_P13"));
        ASSERT_NE(mode, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode->currentIndex() >= 0; }, 60000));
        EXPECT_EQ(mode->currentText(), QStringLiteral("Closed loop speed control"));
        EXPECT_NE(setpoint->parentWidget(), d->ActivePage());
        EXPECT_NE(range->parentWidget(), d->ActivePage());
        ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D004 0001"}));
        d->ShowPage(3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return setpoint->parentWidget() == d->ActivePage() && !setpoint->text().isEmpty(); }, 60000));
        EXPECT_EQ(range->parentWidget(), d->ActivePage());
        EXPECT_EQ(mode->currentText(), QStringLiteral("Closed loop sensor control"));
        // Back to speed control: hidden again on the next read.
        ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D004 0000"}));
        d->ShowPage(3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return setpoint->parentWidget() != d->ActivePage() && range->parentWidget() != d->ActivePage(); }, 60000));
    }

    void WrittenSetValueReadsBack(Tf_EditFanParams *d, QLineEdit *&pwm)
    {
        // A set value written reads back.
        d->ShowPage(11);
        pwm = edit(d, "tf_SET_VALUE_PWM11");
        ASSERT_NE(pwm, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d); }, 60000)) << emptyFields(d).toStdString() << " set enabled " << d->b_setzen->isEnabled() << " queued " << d->FQueryList->Count() << " disable pass " << d->FQueryList->HasDisableQueries();
        pwm->setText(QStringLiteral("40"));
        d->b_setzen->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD001) == 400; }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return pageRead(d); }, 60000));
        EXPECT_EQ(pwm->text(), QStringLiteral("40"));
        // The write says it went through.
        EXPECT_EQ(d->StatusText->text(), QStringLiteral("Settings set without failures."));

        // Reset reads the page again with its set values: the field shows what
        // the fan holds after the reset, not what was typed before (here the
        // fan's value is changed behind the editor's back).
        ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D001 00FA"}));
        ASSERT_TRUE(d->tb_reset->isEnabled());
        d->tb_reset->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pwm->text() == QLatin1String("25"); }, 60000)) << pwm->text().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD000) == 1; }, 60000)) << "the reset reached the fan";
        ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D001 0190", "holding D000 0000"}));
    }

    void SettingsGoToALogFile(Tf_EditFanParams *d, QLineEdit *temperature)
    {
        // The shown settings go to a log file (UTF-16LE with a byte-order mark),
        // added to an existing file on request.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !temperature->text().isEmpty(); }, 60000));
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
    }

    void ValueOutOfRangeIsRefused(Tf_EditFanParams *d, QLineEdit *pwm)
    {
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
    }

    void TextThatWouldChangeTheLineIsRefused(Tf_EditFanParams *d, QLineEdit *&name)
    {
        // A text that would change the line is refused before anything goes out.
        // (FAN_NAME stands on the parameters page.)
        d->ShowPage(2);
        name = edit(d, "tf_FAN_NAME2");
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d); }, 60000)) << emptyFields(d).toStdString();
        const qint64 mark2 = messageMark();
        name->setText(QStringLiteral("A); SET(1:1, RESET"));
        d->FSetList->ClearQueries();
        d->b_setzen->click();
        EXPECT_TRUE(messagesSince(mark2).contains(QStringLiteral("Set operation will be aborted.")));
        EXPECT_EQ(d->FSetList->Count(), 0);
    }

    void ZeroWhereTheValueDividesIsRefused(Tf_EditFanParams *d, QLineEdit *name)
    {
        // Zero where the value divides: refused, the field is emptied and gets
        // the focus, nothing is sent.
        name->setText(QStringLiteral("LUEFTER1"));
        QLineEdit *alarmSpeed = edit(d, "tf_ALARM_SPEED2");
        ASSERT_NE(alarmSpeed, nullptr);
        EXPECT_EQ(alarmSpeed->text(), QStringLiteral("3000"));
        alarmSpeed->setText(QStringLiteral("0"));
        const qint64 markZero = messageMark();
        d->FSetList->ClearQueries();
        d->b_setzen->click();
        EXPECT_TRUE(messagesSince(markZero).contains(QStringLiteral("must be greater than 0"))) << messagesSince(markZero).toStdString();
        EXPECT_EQ(d->FSetList->Count(), 0);
        EXPECT_TRUE(alarmSpeed->text().isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->focusWidget() == alarmSpeed; }, 5000));
        EXPECT_EQ(h.Fan().Holding(1, 0xD0C0), 20);
        alarmSpeed->setText(QStringLiteral("3000"));
    }

    void HighestSpeedMustStayAboveTheLowest(Tf_EditFanParams *d)
    {
        // The field rule: the highest speed must stay above the lowest.
        QLineEdit *maxSpeed = edit(d, "tf_MAX_SPEED2");
        ASSERT_NE(maxSpeed, nullptr);
        maxSpeed->setText(QStringLiteral("100"));
        const qint64 mark3 = messageMark();
        d->FSetList->ClearQueries();
        d->b_setzen->click();
        EXPECT_TRUE(messagesSince(mark3).contains(QStringLiteral("must be greater than"))) << messagesSince(mark3).toStdString();
        EXPECT_EQ(d->FSetList->Count(), 0);
        EXPECT_EQ(h.Fan().Holding(1, 0xD007), 3000);
    }

    void AddressChangeHoldsTheSetValueBack(Tf_EditFanParams *d)
    {
        // The address change: the new address is stored, the set value waits
        // and goes to the fan at its new address on wm_refreshfanparams.
        d->ShowPage(2);
        QLineEdit *address = edit(d, "tf_DEVICE_ADDRESS2");
        QLineEdit *rpm2 = edit(d, "tf_SET_VALUE_PWM2");
        ASSERT_NE(address, nullptr);
        ASSERT_NE(rpm2, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && address->text() == QLatin1String("1"); }, 60000));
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
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(7, 0xD001) == 550; }, 60000));
    }

    void RefusedRegisterShowsInTheFailureWindow(Tf_EditFanParams *d, QLineEdit *pwm)
    {
        // A register the simulator refuses shows in the write-failure window.
        d->ShowPage(11);
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled() && !pwm->text().isEmpty(); }, 60000)) << emptyFields(d).toStdString();
        // Fields the moved fan has not answered yet get a value typed in.
        for (QObject *o : d->ActivePage()->children())
            if (auto *e = qobject_cast<QLineEdit *>(o); e && e->isVisible() && e->text().isEmpty())
                e->setText(QStringLiteral("1"));
        ASSERT_TRUE(sim(h.Fan(), {"device 07", "holding D001 0190 ro"}));
        failureRows.clear();
        pwm->setText(QStringLiteral("30"));
        d->b_setzen->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !failureRows.isEmpty(); }, 60000));
        EXPECT_TRUE(failureRows.join(QLatin1Char(';')).contains(QStringLiteral("Set value PWM|"))) << failureRows.join(QLatin1Char(';')).toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    }
};

TEST_F(ParameterDialog, ReadsWritesAndMovesTheSimulatedFan)
{
    ASSERT_NO_FATAL_FAILURE(HiddenDialogLoadsTheDeviceTypes());

    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    QLineEdit *temperature = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpensOnTheDefaultPage(d, temperature));
    ASSERT_NO_FATAL_FAILURE(ToolBarNamesWhatEachButtonDoes(d));

    // One screenshot of the dialog with the simulated fan (under a real X
    // server the screen's pixels).
    if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty()) {
        (void)QTest::qWaitForWindowExposed(d);
        screenPicture(d).save(shot);
    }

    // Display-only values are read again and again while the page is shown.
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "input D013 001E"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return temperature->text() == QLatin1String("30"); }, 60000)) << temperature->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(OperatingModeHidesTheSensorFields(d));
    QLineEdit *pwm = nullptr;
    ASSERT_NO_FATAL_FAILURE(WrittenSetValueReadsBack(d, pwm));
    ASSERT_NO_FATAL_FAILURE(SettingsGoToALogFile(d, temperature));
    ValueOutOfRangeIsRefused(d, pwm);
    QLineEdit *name = nullptr;
    ASSERT_NO_FATAL_FAILURE(TextThatWouldChangeTheLineIsRefused(d, name));
    ASSERT_NO_FATAL_FAILURE(ZeroWhereTheValueDividesIsRefused(d, name));
    ASSERT_NO_FATAL_FAILURE(HighestSpeedMustStayAboveTheLowest(d));
    ASSERT_NO_FATAL_FAILURE(AddressChangeHoldsTheSetValueBack(d));
    ASSERT_NO_FATAL_FAILURE(RefusedRegisterShowsInTheFailureWindow(d, pwm));

    // Close: the reading stops.
    d->close();
    int sentAfterClose = 0;
    d->FQueryList->Sender = [&](int, const QString &) { ++sentAfterClose; };
    QTest::qWait(1500);
    EXPECT_EQ(sentAfterClose, 0);
    EXPECT_EQ(d->FQueryList->Count(), 0);
}
} // namespace paramstack

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
