// The fan parameter dialog on the real stack, third part: the stored data
// sets of the simulated Modbus fan (backup and restore ending when the fan
// reports FINISHED, or on the time-out), the RFID write password written
// in two halves and read back, the sensor unit written in parts, and the
// fan's stored states shown as the failure table's texts.

#include "ventiq/editors/tests/ParameterStackFixture.h"

#include "ventiq/core/LanguageSupport.h"
#include "ventiq/editors/RFIDPassword.h"

#include <QCheckBox>
#include <QMessageBox>

namespace {
// Waits until the fan has taken the command (register 1), then lets it
// finish (register 0), as a fan does when its data set is stored.
bool finishWhenStarted(TVentiqHarness &h, uint16_t reg)
{
    if (!QTest::qWaitFor([&] { return h.Fan().Holding(1, reg) == 1; }, 60000))
        return false;
    const std::string line = "holding " + QStringLiteral("%1").arg(reg, 4, 16).toUpper().toStdString() + " 0000";
    return h.Fan().Command("device 01") && h.Fan().Command(line);
}
} // namespace

TEST_F(ParameterDialog, BackupAndRestoreEndOnFinishedOrOnTheTimeOut)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    TGroupDefinition *dataset = d->FGroupTree->FindGroup(21);
    ASSERT_NE(dataset, nullptr);
    EXPECT_FALSE(dataset->Node->isHidden()) << "the Modbus fan has data sets";
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    d->ShowPage(21);
    ASSERT_EQ(d->ActiveGroupID(), 21);
    ASSERT_EQ(d->cb_datasetaction->count(), 4);

    // The fan's 5 s to finish a data set would race the test on a loaded
    // machine: every case gets a minute; the time-out case ends its own.
    d->TimerDataSetTimeout->setInterval(60000);

    // Backup: the status is polled until the fan reports FINISHED.
    EXPECT_EQ(d->cb_datasetaction->itemText(1), QStringLiteral("Save as OEM data"));
    d->cb_datasetaction->setCurrentIndex(1);
    d->b_setzenClick();
    EXPECT_EQ(d->l_status->text(), QStringLiteral("Loading or saving data..."));
    ASSERT_TRUE(finishWhenStarted(h, 0xD0A0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->l_status->text() == QLatin1String("Operation successfully finished"); }, 60000))
        << d->l_status->text().toStdString();
    EXPECT_TRUE(d->b_setzen->isEnabled());

    // A fan that never finishes: the time-out ends the operation. It runs
    // out once the fan has the command (a short time-out from the click
    // raced the command on a loaded machine and ended it before it went out).
    d->cb_datasetaction->setCurrentIndex(3);
    d->b_setzenClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD0A2) == 1; }, 60000));
    ASSERT_TRUE(d->TimerDataSetTimeout->isActive());
    d->TimerDataSetTimeout->setInterval(0); // restarts the running time-out: it ends now
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->l_status->text() == QLatin1String("Operation failed!"); }, 60000)) << d->l_status->text().toStdString();
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D0A2 0000"}));

    // A fan that reports the data set error fails at once.
    d->TimerDataSetTimeout->setInterval(60000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    d->cb_datasetaction->setCurrentIndex(1);
    d->b_setzenClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD0A0) == 1; }, 60000));
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D0A0 0002"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->l_status->text() == QLatin1String("Operation failed!"); }, 60000)) << d->l_status->text().toStdString();
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D0A0 0000"}));

    // Restore: the address stored in the data set is read first (the same
    // address here), then the load runs until FINISHED.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    EXPECT_EQ(d->cb_datasetaction->itemText(0), QStringLiteral("Load OEM data"));
    d->cb_datasetaction->setCurrentIndex(0);
    d->b_setzenClick();
    ASSERT_TRUE(finishWhenStarted(h, 0xD0A1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->l_status->text() == QLatin1String("Operation successfully finished"); }, 60000))
        << d->l_status->text().toStdString();
    EXPECT_EQ(d->FPhysFanAddr, QStringLiteral("1"));
    EXPECT_EQ(fan(10)->FanAdress, QStringLiteral("1"));
}

TEST_F(ParameterDialog, RestoreMovesTheFanToTheDataSetsAddress)
{
    // The OEM data set carries bus address 5.
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D0A4 0005"}));
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    d->ShowPage(21);
    ASSERT_EQ(d->ActiveGroupID(), 21);
    d->TimerDataSetTimeout->setInterval(60000);
    ASSERT_EQ(d->cb_datasetaction->itemText(0), QStringLiteral("Load OEM data"));
    d->cb_datasetaction->setCurrentIndex(0);
    d->b_setzenClick();

    // The fan takes the command at its old address, loads the data set and
    // from then on answers at the data set's address, where it finishes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD0A1) == 1; }, 60000));
    EXPECT_EQ(d->FPhysFanAddr, QStringLiteral("5")) << "stored right after the restore was sent";
    // While it loads, nothing answers at the new address: the restore's
    // status reads begin there, and the editor looks at the fan twice and
    // finds it out of communication, before the fan gets there.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto &q = d->FQueryList->Queries();
            return q.size() == 1 && q.front()->Query == QLatin1String("GET(1:5, DATASET_CUSTOMER_RESTORE);");
        },
        60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan(10)->FailureStatus() == 10 && d->FLostLooks >= 2; }, 60000))
        << fan(10)->FailureStatus() << " " << d->FLostLooks;
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "move 05", "holding D0A1 0000"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->l_status->text() == QLatin1String("Operation successfully finished"); }, 60000))
        << d->l_status->text().toStdString();

    // Stored, and found under the new address before the tree is loaded
    // again: the status answers from address 5 reached the dialog.
    EXPECT_EQ(fan(10)->FanAdress, QStringLiteral("5"));
    EXPECT_EQ(sqlRows(h.Database(), QStringLiteral("select adresse from ruvo_luefter where luefterid = 10")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(h.Data()->Tree()->GetFanDataByCommunicationAddress(fan(10)->FanInterfaceID, QStringLiteral("5")), fan(10));
    EXPECT_EQ(h.Data()->Tree()->GetFanDataByCommunicationAddress(fan(10)->FanInterfaceID, QStringLiteral("1")), nullptr);
    EXPECT_TRUE(d->l_physadr_einstellungen->text().startsWith(QStringLiteral("5 @ ")));
}

// The EEPROM check box asks before it is switched on and writes ON or OFF;
// the failure list shows the fan's four newest failures with their hours.
TEST_F(ParameterDialog, SavedSetValueAndFailureMemory)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    auto *save = d->findChild<QCheckBox *>(QStringLiteral("c_SAVE_SET_VALUE11"));
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d); }, 60000)) << emptyFields(d).toStdString();
    EXPECT_FALSE(save->isChecked());

    // Yes: ON is written and reads back.
    save->setChecked(true);
    qint64 mark = messageMark();
    h.Answer(QMessageBox::Yes);
    d->b_setzen->click();
    EXPECT_TRUE(messagesSince(mark).contains(QStringLiteral("Save set value to EEPROM")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD00D) == 1; }, 60000));
    // Read anew (showing the page clears it first): the box shows the fan's ON.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    d->ShowPage(11);
    EXPECT_FALSE(save->isChecked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return save->isChecked() && save->isVisible() && pageRead(d); }, 60000));

    // No: the box is unchecked and OFF goes out.
    mark = messageMark();
    h.Answer(QMessageBox::No);
    d->b_setzen->click();
    EXPECT_TRUE(messagesSince(mark).contains(QStringLiteral("Save set value to EEPROM")));
    EXPECT_FALSE(save->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD00D) == 0; }, 60000));

    // The failure memory: time (operating hours) and failure per entry,
    // newest first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    TGroupDefinition *failures = d->FGroupTree->FindGroup(28);
    ASSERT_NE(failures, nullptr);
    ASSERT_NE(failures->Node, nullptr);
    EXPECT_FALSE(failures->Node->isHidden());
    d->ShowPage(28);
    ASSERT_EQ(d->ActivePage(), d->ts_Fehlerliste);
    QTreeWidget *list = d->lv_error;
    EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Time"));
    auto rows = [&] {
        QStringList r;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            r << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
        return r;
    };
    const QString overtemperature = h.Data()->GetFCLErrorData(QStringLiteral("ERR_OVERTEMPERATURE")).Text;
    const QString blocked = h.Data()->GetFCLErrorData(QStringLiteral("ERR_MOTOR_BLOCKED")).Text;
    ASSERT_FALSE(overtemperature.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList r = rows();
            return r.size() == 4 && r[0] == QStringLiteral("1234|") + overtemperature && r[1] == QStringLiteral("1200|") + blocked
                   && r[2].startsWith(QStringLiteral("0|")) && r[3].startsWith(QStringLiteral("0|"));
        },
        60000))
        << rows().join(QLatin1Char(';')).toStdString();
}

TEST_F(ParameterDialog, RFIDPasswordGoesOutInTwoHalvesAndIsReadBack)
{
    TRFIDConfiguration c;
    c.DefaultPassword = QStringLiteral("54321");
    c.Salt = QString(45, QLatin1Char('x'));
    c.DigestA = QString(40, QLatin1Char('A'));
    c.DigestB = QString(40, QLatin1Char('B'));
    TRFIDPasswordHandler::SetConfiguration(c);
    struct Reset
    {
        ~Reset() { TRFIDPasswordHandler::SetConfiguration(std::nullopt); }
    } reset;

    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    TGroupDefinition *rfid = d->FGroupTree->FindGroup(72);
    ASSERT_NE(rfid, nullptr);
    EXPECT_FALSE(rfid->Node->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));

    // The fan's digest is the factory default: the page warns.
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D0B0 BBBB BBBB BBBB BBBB BBBB BBBB BBBB BBBB BBBB BBBB"}));
    d->ShowPage(72);
    ASSERT_EQ(d->ActiveGroupID(), 72);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->l_RFIDPasswordWarning->isVisible(); }, 60000));
    EXPECT_TRUE(d->l_RFIDPasswordWarning->text().contains(QStringLiteral("factory default password")));
    EXPECT_EQ(d->tf_Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->tf_PasswordConfirmation->echoMode(), QLineEdit::Password);

    // A new password: its digest goes to the fan in two halves, is read
    // back, and the warning goes.
    d->tf_Password->setText(QStringLiteral("Geheim-7"));
    d->tf_PasswordConfirmation->setText(QStringLiteral("Geheim-7"));
    d->b_setzen->click();
    const QString hash = TRFIDPasswordHandler::GetPasswordHash(QStringLiteral("Geheim-7")).remove(QLatin1Char(' '));
    ASSERT_EQ(hash.size(), 40);
    auto fanDigest = [&] {
        QString s;
        for (uint16_t r = 0xD0B0; r < 0xD0BA; ++r)
            s += QStringLiteral("%1").arg(h.Fan().Holding(1, r).value_or(0), 4, 16, QLatin1Char('0')).toUpper();
        return s;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return fanDigest() == hash; }, 60000)) << fanDigest().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->l_RFIDPasswordWarning->isVisible(); }, 60000));

    // The password and the digest reach no log.
    QFile log(qEnvironmentVariable("VENTIQ_TEST_LOG"));
    if (log.open(QIODevice::ReadOnly)) {
        const QByteArray text = log.readAll();
        EXPECT_FALSE(text.contains("Geheim-7"));
        EXPECT_FALSE(text.contains(hash.toLatin1()));
        EXPECT_FALSE(text.contains(hash.left(20).toLatin1()));
    }

    // Different repetition: refused, nothing written.
    const qint64 mark = messageMark();
    d->tf_Password->setText(QStringLiteral("Anders-1"));
    d->tf_PasswordConfirmation->setText(QStringLiteral("Anders-2"));
    d->b_setzen->click();
    EXPECT_TRUE(messagesSince(mark).contains(QStringLiteral("do not match")));
    QTest::qWait(300);
    EXPECT_EQ(fanDigest(), hash);
}

TEST_F(ParameterDialog, SensorUnitIsWrittenInTwoCharacterParts)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    d->ShowPage(3);
    ASSERT_EQ(d->ActiveGroupID(), 3);
    QLineEdit *unit = edit(d, "tf_SENSOR_UNIT3");
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && unit->text().trimmed() == QLatin1String("Pa"); }, 60000)) << unit->text().toStdString();
    EXPECT_FALSE(unit->isReadOnly());
    unit->setText(QStringLiteral("mbar"));
    d->b_setzen->click();
    // Six registers of two characters, padded with blanks.
    auto fanUnit = [&] {
        QByteArray s;
        for (uint16_t r = 0xD0C8; r < 0xD0CE; ++r) {
            const uint16_t w = h.Fan().Holding(1, r).value_or(0);
            s.append(char(w >> 8)).append(char(w & 0xFF));
        }
        return s;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return fanUnit() == QByteArray("mbar        "); }, 60000)) << fanUnit().constData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return unit->text().trimmed() == QLatin1String("mbar"); }, 60000)) << unit->text().toStdString();
}

// The fan's stored and latched states (failure latch, last failure, active
// warnings, the failure memory's entries) read as the failure table's texts
// in the chosen language, for a fan with failures and for one without, never
// as the fan's words (FAN_OK, ERR_..., WAR_...).
TEST_F(ParameterDialog, FaultMemoryShowsTheFailureTableTextsInBothLanguages)
{
    LanguageForTest english(h.Data());
    struct Fan
    {
        const char *name;
        std::initializer_list<const char *> registers;
        // Words of the latch, the newest entry, the warnings, the four entries.
        QStringList latch, last, warnings, entries;
    };
    const QString ok = QStringLiteral("FAN_OK");
    const Fan fans[] = {
        {"with failures",
         {"device 01", "input D016 0006", "input D019 0300", "input D060 D074",
          "input D070 0002 04B0 0004 04D2 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"},
         {QStringLiteral("ERR_MOTOR_BLOCKED, ERR_OVERTEMPERATURE")},
         {QStringLiteral("ERR_OVERTEMPERATURE")},
         {QStringLiteral("WAR_TEMPERATURE_HIGH, WAR_LINE_VOLTAGE")},
         {QStringLiteral("ERR_OVERTEMPERATURE"), QStringLiteral("ERR_MOTOR_BLOCKED"), ok, ok}},
        {"without failures",
         {"device 01", "input D016 0000", "input D019 0000", "input D060 D070",
          "input D070 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"},
         {ok},
         {ok},
         {ok},
         {ok, ok, ok, ok}},
    };
    for (const int language : {9, 1031}) {
        ASSERT_TRUE(english.Apply(language));
        h.Data()->LanguageChanged();
        const QString okText = h.Data()->GetFCLErrorData(ok).Text;
        ASSERT_EQ(okText, language == 9 ? QStringLiteral("Fan OK") : QStringLiteral("Ventilator OK"));
        for (const Fan &f : fans) {
            SCOPED_TRACE(std::string(f.name) + ", language " + std::to_string(language));
            for (const char *line : f.registers)
                ASSERT_TRUE(h.Fan().Command(line)) << line;
            auto text = [&](const QString &words) {
                const QString t = h.Data()->GetFCLErrorData(words).Text;
                EXPECT_FALSE(t.isEmpty() || t.contains(QLatin1Char('_'))) << words.toStdString();
                return t;
            };
            Tf_EditFanParams *d = open(10);
            ASSERT_NE(d, nullptr);
            const std::pair<const char *, QString> fields[] = {
                {"tf_FAILURE_LATCH11", text(f.latch[0])},
                {"tf_LAST_FAILURE11", text(f.last[0])},
                {"tf_ACTIVE_WARNINGS11", text(f.warnings[0])},
            };
            for (const auto &field : fields) {
                const char *name = field.first;
                const QString &expected = field.second;
                QLineEdit *e = edit(d, name);
                ASSERT_NE(e, nullptr) << name;
                EXPECT_TRUE(QTest::qWaitFor([&] { return e->text() == expected; }, 30000))
                    << name << ": " << e->text().toStdString() << " instead of " << expected.toStdString();
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
            d->ShowPage(28);
            ASSERT_EQ(d->ActivePage(), d->ts_Fehlerliste);
            QStringList expected;
            for (const QString &w : f.entries)
                expected << text(w);
            auto failures = [&] {
                QStringList r;
                for (int i = 0; i < d->lv_error->topLevelItemCount(); ++i)
                    r << d->lv_error->topLevelItem(i)->text(1);
                return r;
            };
            EXPECT_TRUE(QTest::qWaitFor([&] { return failures() == expected; }, 30000))
                << failures().join(QLatin1Char(';')).toStdString() << " instead of " << expected.join(QLatin1Char(';')).toStdString();
            d->close();
        }
    }
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
