// The fan parameter dialog on the real stack, second part: several fans
// written and reset together, removing fans, a selection of two device
// types, an operator's rights, and a fan that stops answering or a
// communication process that dies while the dialog shows.

#include "ventiq/editors/tests/ParameterStackFixture.h"

#include "ventiq/core/HelpWindow.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/editors/FanParamModel.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QDialog>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QSignalSpy>
#include <QMimeData>

#include <algorithm>
#include <optional>
#include <set>

#include <signal.h>

TEST_F(ParameterDialog, TwoFansAreWrittenAndResetTogetherAndTheLastStaysListed)
{
    addSecondFan();
    Tf_EditFanParams *d = open({10, 11});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lb_Fan->count(), 2);
    // Every text of the dialog's labels has its glyphs in the label's font: a
    // timer sign that few fonts have showed as a box beside the logical
    // address.
    for (QLabel *l : d->findChildren<QLabel *>())
        for (char32_t c : l->text().toUcs4())
            if (c > 0x7E) {
                EXPECT_TRUE(l->fontMetrics().inFontUcs4(c)) << l->objectName().toStdString() << " U+" << std::hex << uint32_t(c);
            }
    QLineEdit *pwm = edit(d, "tf_SET_VALUE_PWM11");
    ASSERT_NE(pwm, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_SetAll->isEnabled() && pageRead(d); }, 60000)) << emptyFields(d).toStdString();
    pwm->setText(QStringLiteral("20"));
    d->b_SetAll->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD001) == 200 && h.Fan().Holding(2, 0xD001) == 200; }, 60000));

    // Reset all: one RESET_FULL line per listed fan, in list order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->tb_resetall->isEnabled(); }, 60000));
    d->tb_resetall->click();
    ASSERT_EQ(d->FSetList->Count(), 2);
    EXPECT_EQ(d->FSetList->Queries()[0]->query, QStringLiteral("SET(1, RESET_FULL);"));
    EXPECT_EQ(d->FSetList->Queries()[1]->query, QStringLiteral("SET(2, RESET_FULL);"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD000) == 1 && h.Fan().Holding(2, 0xD000) == 1; }, 60000))
        << "the reset reaches both fans";

    // Removing fans from the list; the last one stays (taking it out would
    // only close the editor), so Remove is off with one fan.
    EXPECT_TRUE(d->tb_entfernen->isEnabled());
    d->lb_Fan->setCurrentRow(0);
    d->lb_Fan->item(0)->setSelected(true);
    d->tb_entfernen->click();
    EXPECT_EQ(d->lb_Fan->count(), 1);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->tb_entfernen->isEnabled());

    // Fans dropped from the tree join the list once; the fan shown stays.
    // (The offscreen platform carries out no drags: the drop is handed over
    // directly, and a drag from outside the program is turned away.)
    EXPECT_TRUE(d->AcceptsDrop(tree->VST));
    EXPECT_FALSE(d->AcceptsDrop(d->lb_Fan));
    EXPECT_FALSE(d->AcceptsDrop(nullptr));
    QMimeData mime;
    mime.setText(QStringLiteral("x"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d->lb_Fan->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    const QString shown = d->l_ventilatoreinstellungen->text();
    TStructureTreeNodeData *active = d->FActivefan;
    tree->VST->selectionModel()->select(fan(10)->Node->index(), QItemSelectionModel::ClearAndSelect);
    tree->VST->selectionModel()->select(fan(11)->Node->index(), QItemSelectionModel::Select);
    ASSERT_TRUE(d->DropFromTree(tree->VST));
    EXPECT_EQ(d->lb_Fan->count(), 2);
    EXPECT_EQ(d->FActivefan, active);
    EXPECT_EQ(d->l_ventilatoreinstellungen->text(), shown);
    ASSERT_NE(d->lb_Fan->currentItem(), nullptr);
    EXPECT_EQ(d->lb_Fan->currentItem()->text(), shown);

    EXPECT_TRUE(d->tb_entfernen->isEnabled());
    d->lb_Fan->setCurrentRow(0);
    d->lb_Fan->item(0)->setSelected(true);
    d->tb_entfernen->click();
    EXPECT_EQ(d->lb_Fan->count(), 1);
    d->FRemove->trigger();
    EXPECT_EQ(d->lb_Fan->count(), 1);
    EXPECT_TRUE(d->isVisible());
    d->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->isVisible(); }, 5000));
}



TEST_F(ParameterDialog, EveryWayOutCleansUpAndOtherWindowsKeepTheirReturnKey)
{
    QAction *menuEntry = h.Window()->Action(QStringLiteral("mi_NewLogin"));
    const struct
    {
        const char *way;
        std::function<void(Tf_EditFanParams *)> leave;
    } ways[] = {
        {"Escape", [](Tf_EditFanParams *d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](Tf_EditFanParams *d) { d->close(); }},
        {"reject", [](Tf_EditFanParams *d) { d->reject(); }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        Tf_EditFanParams *d = open(10);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(menuEntry->isEnabled());
        w.leave(d);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(menuEntry->isEnabled());
        EXPECT_EQ(d->FQueryList->Count(), 0);
        EXPECT_EQ(d->lb_Fan->count(), 0);
    }
    // The dialog (hidden, alive) watches the application's events: Return in
    // a field of another window is that window's, not a write of this dialog.
    Tf_EditFanParams *d = FanParamsDialog(h.Data());
    ASSERT_NE(d, nullptr);
    int writes = 0;
    QObject::connect(d->b_setzen, &QPushButton::clicked, [&] { ++writes; });
    QDialog other;
    auto *field = new QLineEdit(&other);
    int returns = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++returns; });
    other.show();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(writes, 0);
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
    const qint64 mark = messageMark();
    Tf_EditFanParams *d = open({10, 11});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->lb_Fan->count(), 1);
    EXPECT_TRUE(messagesSince(mark).contains(QStringLiteral("Selection has been stopped at fan \r\n\"") + fan(11)->Title))
        << messagesSince(mark).toStdString();

    // A fan of the other device type dropped from the tree stops the same way.
    const qint64 markDrop = messageMark();
    tree->VST->selectionModel()->select(fan(11)->Node->index(), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(d->DropFromTree(tree->VST));
    EXPECT_EQ(d->lb_Fan->count(), 1);
    EXPECT_TRUE(messagesSince(markDrop).contains(QStringLiteral("Selection has been stopped at fan \r\n\"") + fan(11)->Title))
        << messagesSince(markDrop).toStdString();
}

// The background loader walks one device type's attributes a step at a
// time; a type the dialog needs at once loads in between, and the loader's
// type still ends up with all its attributes.
TEST_F(ParameterDialog, ATypeLoadedInTheMiddleOfTheLoadersWalkLeavesItWhole)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    IruvoMarlun *com = h.Data()->Com();
    const auto tab = [d](int id) { return d->FGroupTree->GetGroupTab(id); };
    QList<int> types;
    int32_t n = 0;
    ASSERT_GE(com->GetDeviceTypeCount(n), 0);
    for (int i = 0; i <= n; ++i) {
        DeviceTypeEntry t;
        ASSERT_GE(com->GetDeviceType(i, t), 0);
        if (t.ID > 0 && !types.contains(t.ID))
            types << t.ID;
    }
    ASSERT_GE(types.size(), 2);

    TDeviceTypesList list(com, tab);
    for (int guard = 0; guard < 1000 && !(list.FCurrentDevice && list.FCurrentDevice->FFCLAttribute.size() >= 2); ++guard)
        list.LoadNextFCLAttribute();
    ASSERT_TRUE(list.FCurrentDevice);
    const int walking = list.FCurrentDevice->FDeviceTypeID;
    const int other = types.front() == walking ? types[1] : types.front();
    ASSERT_NE(list.GetDevice(other, 0, false), nullptr);
    for (int guard = 0; guard < 100000 && !list.DevicesLoaded(); ++guard)
        list.LoadNextFCLAttribute();
    ASSERT_TRUE(list.DevicesLoaded());

    TDeviceTypesList whole(com, tab);
    TDeviceEntry *expected = whole.GetDevice(walking, 0, false);
    TDeviceEntry *loaded = list.GetDevice(walking, 0, false);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(expected->FFCLAttribute.size(), 2u);
    EXPECT_EQ(loaded->FFCLAttribute.size(), expected->FFCLAttribute.size()) << "device type " << walking;
}

class ParameterRights : public ParameterDialog
{
};

// A ruvoBUS V3 line beside the harness's Modbus line: its fan 20 (1/1,
// device type 1) in zone "Halle".
class ParameterRightsTwoLines : public ParameterRights
{
protected:
    void BeforeLogin() override
    {
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-ruvobus.model"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        std::string error;
        ASSERT_TRUE(ruvo.LoadModel(model.readAll().toStdString(), &error)) << error;
        ruvoLine = std::make_unique<fansim::TSimulatorLine>(ruvo);
        ASSERT_TRUE(ruvoLine->ListenTcp(0, &error)) << error;
        ruvoLine->Start();
        QSqlDatabase c = h.Database().Open(QStringLiteral("ruvobus"));
        QSqlQuery q(c);
        for (const QString &sql :
             {QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) "
                             "values (1, 5, 1, '127.0.0.1:%1', 1, 4, -1, 300)")
                  .arg(ruvoLine->TcpPort()),
              QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 20, '1/1', 1, 5, 'Sued')"),
              QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 20, 30, 10)")})
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        c.close();
    }
    void TearDown() override
    {
        ParameterRights::TearDown();
        if (ruvoLine)
            ruvoLine->Stop();
    }
    fansim::TFanSimulator ruvo;
    std::unique_ptr<fansim::TSimulatorLine> ruvoLine;
};

// The model of a database made before the IO engine's set value was hidden
// in the editor: SET_VALUE_IO is a line of the set values page of both
// device types, on the register of the PWM set value.
class ParameterSetOnTheWire : public ParameterRightsTwoLines
{
protected:
    void BeforeLogin() override
    {
        ParameterRightsTwoLines::BeforeLogin();
        if (HasFatalFailure())
            return;
        QSqlDatabase c = h.Database().Open(QStringLiteral("oldmodel"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_geraeteattribute set anzeigbar = '1' where attributid in (30, 139)")));
        c.close();
    }
    // The writes of one Set of the shown page, after text was typed into the
    // field as a person types it.
    std::vector<fansim::Write> setOnce(Tf_EditFanParams *d, QLineEdit *field, const QString &text, fansim::TFanSimulator &line)
    {
        // The page is read (a Set before reads the set values again), its
        // check boxes too.
        auto checkBoxesRead = [d] {
            for (QObject *o : d->ActivePage()->children())
                if (auto *c = qobject_cast<QCheckBox *>(o); c && !c->isHidden() && !TFanQueryList::HoldsWritableValue(c))
                    return false;
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && checkBoxesRead(); }, 60000)) << emptyFields(d).toStdString();
        line.ClearWrites();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        EXPECT_EQ(field->text(), text);
        d->b_setzen->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->FSetList->PercentageDone() == 100 && d->b_setzen->isEnabled()
                                                 && d->StatusText->text() == QLatin1String("Settings set without failures."); },
                                    60000))
            << d->StatusText->text().toStdString();
        const std::vector<fansim::Write> writes = line.Writes();
        // What the fan holds now is read back into the page.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && field->text() == text; }, 60000)) << field->text().toStdString();
        return writes;
    }
    // Each target once; the reset once; ordinary settings before it, set
    // values (setValues) behind it. Returns the value written to target.
    static std::optional<uint16_t> checkOrder(const std::vector<fansim::Write> &writes, const std::string &device, uint16_t reset,
                                              const std::set<uint16_t> &setValues, uint16_t target)
    {
        std::string wire;
        for (const auto &w : writes)
            wire += w.device + ":" + QString::number(w.target, 16).toUpper().toStdString() + "=" + std::to_string(w.value) + " ";
        SCOPED_TRACE("on the wire: " + wire);
        std::set<uint16_t> seen;
        bool afterReset = false;
        std::optional<uint16_t> value;
        for (const auto &w : writes) {
            if (w.device != device)
                continue;
            EXPECT_TRUE(seen.insert(w.target).second) << std::hex << w.target << " written twice";
            if (w.target == reset) {
                afterReset = true;
                continue;
            }
            if (afterReset) {
                EXPECT_TRUE(setValues.count(w.target)) << "ordinary setting " << std::hex << w.target << " behind the reset";
            } else {
                EXPECT_FALSE(setValues.count(w.target)) << "set value " << std::hex << w.target << " before the reset";
            }
            if (w.target == target)
                value = w.value;
        }
        EXPECT_TRUE(afterReset) << "no reset";
        return value;
    }
};

// One Set on the set values page writes every register once: ordinary
// settings, then the reset, then the set values, the PWM set value with the
// value typed in (also where the field showed another value before), on
// the Modbus and on the ruvoBUS V3 wire.
TEST_F(ParameterSetOnTheWire, EachRegisterOnceSetValuesBehindTheResetWithTheTypedValue)
{
    auto onPage = [](Tf_EditFanParams *d, const char *name) -> QLineEdit * {
        for (QObject *o : d->ActivePage()->children())
            if (auto *e = qobject_cast<QLineEdit *>(o); e && e->objectName() == QLatin1String(name) && !e->isHidden())
                return e;
        return nullptr;
    };
    {
        SCOPED_TRACE("Modbus");
        Tf_EditFanParams *d = open(10);
        ASSERT_NE(d, nullptr);
        d->ShowPage(11);
        QLineEdit *pwm = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (pwm = onPage(d, "tf_SET_VALUE_PWM11")) && pageRead(d); }, 60000)) << emptyFields(d).toStdString();
        for (const char *typed : {"70", "60"}) {
            SCOPED_TRACE(typed);
            const auto writes = setOnce(d, pwm, QLatin1String(typed), h.Fan());
            // Reset D000; set values: PWM D001, rpm D002, float D00A-D00B.
            const auto value = checkOrder(writes, "01", 0xD000, {0xD001, 0xD002, 0xD00A, 0xD00B}, 0xD001);
            ASSERT_TRUE(value.has_value()) << "no PWM set value written";
            EXPECT_EQ(*value, QString::fromLatin1(typed).toInt() * 10);
            EXPECT_EQ(h.Fan().Holding(1, 0xD001), QString::fromLatin1(typed).toInt() * 10);
            // An ordinary setting of the page, in front of the reset: the
            // set value kept in the EEPROM (D00D).
            EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [](const fansim::Write &w) { return w.device == "01" && w.target == 0xD00D; }));
        }
        d->close();
    }
    {
        SCOPED_TRACE("ruvoBUS");
        Tf_EditFanParams *r = open(20);
        ASSERT_NE(r, nullptr);
        r->ShowPage(11);
        QLineEdit *pwm = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (pwm = onPage(r, "tf_SET_VALUE_PWM11")) && pageRead(r); }, 60000)) << emptyFields(r).toStdString();
        for (const char *typed : {"70", "60"}) {
            SCOPED_TRACE(typed);
            const auto writes = setOnce(r, pwm, QLatin1String(typed), ruvo);
            // Reset parameter 03; set values: set point 00 (command 02), rpm
            // 12, reduction factor 60.
            const auto value = checkOrder(writes, "01/01", 0x03, {0x00, 0x12, 0x60}, 0x00);
            ASSERT_TRUE(value.has_value()) << "no PWM set value written";
            EXPECT_EQ(qRound(*value * 100.0 / 255.0), QString::fromLatin1(typed).toInt()) << *value;
        }
        r->close();
    }
}

// The speed set value typed in and Set on the Modbus fan: the fan keeps the
// speed typed. No other line of the page writes the same set point after
// it (the float set value is that set point in another form: sent with what
// its field showed, it would cancel the typed speed on a fan that takes the
// later write).
TEST_F(ParameterSetOnTheWire, ATypedSpeedIsTheSetPointTheFanKeeps)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    d->ShowPage(11);
    QLineEdit *rpm = edit(d, "tf_SET_VALUE_RPM11");
    ASSERT_NE(rpm, nullptr);
    const auto writes = setOnce(d, rpm, QStringLiteral("1500"), h.Fan());
    const auto value = checkOrder(writes, "01", 0xD000, {0xD001, 0xD002, 0xD00A, 0xD00B}, 0xD002);
    ASSERT_TRUE(value.has_value()) << "no speed set value written";
    EXPECT_EQ(*value, 1500);
    for (const auto &w : writes)
        EXPECT_FALSE(w.device == "01" && (w.target == 0xD00A || w.target == 0xD00B))
            << "float set value written: " << std::hex << w.target << " = " << w.value;
    EXPECT_EQ(h.Fan().Holding(1, 0xD002), 1500);
    d->close();
}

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    EXPECT_FALSE(d->tb_SaveFanProtocol->isEnabled());
    TGroupDefinition *rfid = d->FGroupTree->FindGroup(72);
    ASSERT_NE(rfid, nullptr);
    ASSERT_NE(rfid->Node, nullptr);
    EXPECT_TRUE(rfid->Node->isHidden());
}

TEST_F(ParameterRightsTwoLines, AnObserverHandsOverAndAnOperatorsSetWritesOnlyWhatWasRead)
{
    ASSERT_TRUE(h.AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4));
    ASSERT_TRUE(h.AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    const qint64 mark = messageMark();
    // An observer at a shared desk locks the screen and hands over.
    TVentiqHarness::LoginWhenShown(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"));
    h.Window()->NeuAnmeldenClick();
    ASSERT_EQ(h.Data()->FActiveUserName, QStringLiteral("beobachter"));
    QAction *lock = h.Window()->findChild<QAction *>(QStringLiteral("mi_NewLogin"));
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(lock->isEnabled()) << "File > Lock/New login is off for an observer";
    TVentiqHarness::LoginWhenShown(QStringLiteral("bediener"), QStringLiteral("Bediener-1"));
    lock->trigger();
    ASSERT_EQ(h.Data()->FActiveUserName, QStringLiteral("bediener"));
    h.Data()->ViewState = TData::TViewState::View;

    // The start PWM cannot be read from the fan; the highest speed can.
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D003 0014 wo"}));
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    d->ShowPage(2);
    QLineEdit *maxSpeed = edit(d, "tf_MAX_SPEED2");
    QLineEdit *startPwm = edit(d, "tf_START_PWM2");
    ASSERT_NE(maxSpeed, nullptr);
    ASSERT_NE(startPwm, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled() && maxSpeed->text() == QLatin1String("3000") && !startPwm->text().isEmpty(); }, 60000))
        << emptyFields(d).toStdString();
    EXPECT_EQ(startPwm->text(), TFanQueryList::NotAvailableText());
    failureRows.clear();
    maxSpeed->setText(QStringLiteral("2900"));
    d->b_setzen->click();
    // Written, with the reset that ends a parameter write, and no failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD007) == 2900; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.Fan().Holding(1, 0xD000) == 1; }, 60000)) << "no reset on the wire";
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->FSetList->PercentageDone() == 100 && d->b_setzen->isEnabled(); }, 60000));
    // The failure watch has looked twice since the write ended.
    QSignalSpy watched(&failureWatch, &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.size() >= 2; }, 5000));
    EXPECT_TRUE(failureRows.isEmpty()) << failureRows.join(QLatin1Char(';')).toStdString();
    // The field the fan did not give went out as nothing.
    EXPECT_EQ(h.Fan().Holding(1, 0xD003), 0x14);
    EXPECT_TRUE(messagesSince(mark).isEmpty()) << messagesSince(mark).toStdString();
    d->close();

    // The same on the ruvoBUS V3 fan: its start PWM (parameter 13) is never
    // answered; Set writes what the page read, ends with the reset
    // (parameter 03), and leaves parameter 13 alone.
    ASSERT_TRUE(sim(ruvo, {"device 01/01", "param 13 14 wo", "param 03 00"}));
    Tf_EditFanParams *r = open(20);
    ASSERT_NE(r, nullptr);
    r->ShowPage(2);
    // The page holds the ruvoBUS fan's fields only: none of the Modbus fan's
    // shown before (its start PWM bears the same name).
    auto onPage = [r](const char *name) -> QLineEdit * {
        for (QObject *o : r->ActivePage()->children())
            if (auto *e = qobject_cast<QLineEdit *>(o); e && e->objectName() == QLatin1String(name) && !e->isHidden())
                return e;
        return nullptr;
    };
    QLineEdit *ruvoStartPwm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ruvoStartPwm = onPage("tf_START_PWM2");
        return ruvoStartPwm && onPage("tf_FAN_GROUP2") && pageRead(r);
    }, 60000)) << emptyFields(r).toStdString();
    EXPECT_EQ(ruvoStartPwm->text(), TFanQueryList::NotAvailableText());
    EXPECT_EQ(onPage("tf_MAX_SPEED2"), nullptr) << "a Modbus field on the ruvoBUS fan's page";
    r->b_setzen->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ruvo.Param(1, 1, 0x03) == 1; }, 60000)) << "no reset on the ruvoBUS wire";
    ASSERT_TRUE(QTest::qWaitFor([&] { return r->FSetList->PercentageDone() == 100 && r->b_setzen->isEnabled(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.size() >= 4; }, 5000));
    EXPECT_TRUE(failureRows.isEmpty()) << failureRows.join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(ruvo.Param(1, 1, 0x13), 0x14);
    EXPECT_TRUE(messagesSince(mark).isEmpty()) << messagesSince(mark).toStdString();

    // No writable field answers: Set sends nothing, not even the reset,
    // says so, and leaves the page usable.
    ASSERT_TRUE(sim(ruvo, {"param 03 00", "param 15 14 wo", "param 16 64 wo", "param 48 32 wo"}));
    r->ShowPage(11);
    r->ShowPage(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(r) && onPage("tf_SENSOR_VALUE2") && onPage("tf_MIN_PWM_P12")
                                             && onPage("tf_SENSOR_VALUE2")->text() == TFanQueryList::NotAvailableText()
                                             && onPage("tf_MIN_PWM_P12")->text() == TFanQueryList::NotAvailableText(); },
                               60000))
        << emptyFields(r).toStdString();
    const uint64_t requests = ruvo.RequestsSeen();
    r->b_setzen->click();
    EXPECT_TRUE(r->b_setzen->isEnabled());
    EXPECT_TRUE(r->PC_Einstellungen->isEnabled());
    EXPECT_EQ(r->StatusText->text(), QStringLiteral("Nothing was written: no field holds a value read from the fan or entered."));
    // The page's reading goes on; no write reaches the fan.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ruvo.RequestsSeen() > requests + 3; }, 10000));
    EXPECT_EQ(ruvo.Param(1, 1, 0x03), 0);
    EXPECT_EQ(ruvo.Param(1, 1, 0x15), 0x14);
    EXPECT_EQ(ruvo.Param(1, 1, 0x48), 0x32);
}

TEST_F(ParameterRights, AnObserverTypingIntoAValueIsToldItChangesNothing)
{
    ASSERT_TRUE(h.AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4));
    TVentiqHarness::LoginWhenShown(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"));
    h.Window()->NeuAnmeldenClick();
    h.Data()->ViewState = TData::TViewState::View;
    ASSERT_EQ(h.Data()->FActiveUserName, QStringLiteral("beobachter"));
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    // A value field with its value read from the fan.
    QLineEdit *field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QLineEdit *e : d->findChildren<QLineEdit *>())
            if (e->isVisible() && e->objectName().startsWith(QLatin1String("tf_")) && !e->text().isEmpty()) {
                field = e;
                return true;
            }
        return false;
    }, 30000));
    const QString before = field->text();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_5);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), before);
    EXPECT_TRUE(d->StatusBar->currentMessage().contains(QStringLiteral("permission"))) << d->StatusBar->currentMessage().toStdString();
    EXPECT_FALSE(d->b_setzen->isEnabled());
    d->close();
}

// An observer whose group may log fan settings (4019) but not set them
// (4017): the log action is on after each read, the set actions are off,
// and the window says why its fields are grey; an administrator sees no
// such notice.
TEST_F(ParameterRights, AnObserverIsToldWhyTheEditorIsReadOnlyAndLogsWithTheLogRightAlone)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->b_setzen->isEnabled(); }, 60000));
    EXPECT_FALSE(d->l_ReadOnly->isVisible());
    d->close();
    {
        QSqlDatabase c = h.Database().Open(QStringLiteral("rights"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'LS' where gruppenid = 4 and objektid = 4019")));
        c.close();
    }
    ASSERT_TRUE(h.AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4));
    TVentiqHarness::LoginWhenShown(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"));
    h.Window()->NeuAnmeldenClick();
    h.Data()->ViewState = TData::TViewState::View;
    ASSERT_EQ(h.Data()->FActiveUserName, QStringLiteral("beobachter"));
    d = open(10);
    ASSERT_NE(d, nullptr);
    // After the read of the page the log action is on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->tb_SaveFanProtocol->isEnabled(); }, 30000)) << "log stays off without the right to set";
    EXPECT_TRUE(d->FLogFanSettings->isEnabled());
    EXPECT_FALSE(d->b_setzen->isEnabled());
    EXPECT_FALSE(d->tb_reset->isEnabled());
    ASSERT_TRUE(d->l_ReadOnly->isVisible());
    EXPECT_EQ(d->l_ReadOnly->text(), QStringLiteral("Read only: your user group has no write right for setting fan data."));
    EXPECT_GE(d->l_ReadOnly->width(), d->l_ReadOnly->minimumSizeHint().width());
    // A picture of the read-only editor for a look (VENTIQ_SCREENSHOT_DIR).
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
        d->grab().save(shots + QStringLiteral("/parameters-observer.png"));
    d->close();
}

// The buttons below the pages keep the style's margin to the window's
// border and show their whole text, in German (the longest texts) and at
// the window's smallest width too, where the page area narrows instead of
// being cut off.
TEST_F(ParameterDialog, TheButtonsKeepTheWindowsMarginInGerman)
{
    LanguageForTest english;
    ASSERT_TRUE(english.Apply(1031));
    // The editor made at the login is made anew in German.
    delete FanParamsDialog(h.Data());
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->b_reset->text(), QStringLiteral("&Zurücksetzen"));
    const int right = d->style()->pixelMetric(QStyle::PM_LayoutRightMargin);
    const int bottom = d->style()->pixelMetric(QStyle::PM_LayoutBottomMargin);
    for (const int width : {d->width(), d->minimumWidth()}) {
        SCOPED_TRACE(width);
        d->resize(width, d->height());
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        for (QPushButton *b : {d->b_setzen, d->b_SetAll, d->b_reset}) {
            const QRect g(b->mapTo(d, QPoint(0, 0)), b->size());
            EXPECT_LE(g.right(), d->width() - 1 - right) << b->objectName().toStdString();
            EXPECT_LE(g.bottom(), d->StatusBar->geometry().top() - 1 - bottom) << b->objectName().toStdString();
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
        }
        for (QToolButton *b : d->findChildren<QToolButton *>()) {
            if (b->isVisible()) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
            }
        }
        const QWidget *pages = d->findChild<QWidget *>(QStringLiteral("sb_Pages"));
        ASSERT_NE(pages, nullptr);
        EXPECT_LE(pages->mapTo(d, QPoint(pages->width() - 1, 0)).x(), d->width() - 1 - right) << "the page area is not cut off";
    }
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty())
        d->grab().save(shots + QStringLiteral("/parameters-german.png"));
    d->close();
}

// F1 in the parameter editor, as its status line promises, in English and
// German: with the focus on a parameter field the parameter's own page,
// on the fan list, the page tree or the dialog the editor's page.
class ParameterHelp : public ParameterDialog
{
protected:
    void BeforeLogin() override
    {
        QSqlDatabase c = h.Database().Open(QStringLiteral("help"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("update ruvo_geraeteattribute set hilfeid = 1064")));
        c.close();
    }
};

TEST_F(ParameterHelp, F1OpensTheParametersPageOrTheEditorsInBothLanguages)
{
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    for (const int lcid : {9, 1031}) {
        SCOPED_TRACE(lcid);
        ASSERT_TRUE(ApplyLanguage(lcid, true, base));
        Tf_EditFanParams *d = open(10);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->StatusText->text().contains(QStringLiteral("F1"))) << d->StatusText->text().toStdString();
        QLineEdit *field = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QLineEdit *e : d->findChildren<QLineEdit *>())
                if (e->isVisible() && e->objectName().startsWith(QLatin1String("tf_")))
                    field = e;
            return field != nullptr;
        }, 30000));
        const QString folder = lcid == 1031 ? QStringLiteral("/help/DEU/") : QStringLiteral("/help/");
        const struct
        {
            QWidget *focus;
            QString page;
        } cases[] = {
            {field, folder + QStringLiteral("1064.html")},
            {d->lb_Fan, folder + QStringLiteral("341.html")},
            {d->VST_FanParams, folder + QStringLiteral("341.html")},
            {d, folder + QStringLiteral("341.html")},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.focus->objectName().toStdString());
            THelpPageCatcher pages;
            d->activateWindow();
            c.focus->setFocus();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : c.focus, Qt::Key_F1);
            ASSERT_EQ(pages.Opened.size(), 1);
            EXPECT_TRUE(pages.Opened[0].endsWith(c.page)) << pages.Opened[0].toStdString();
        }
        d->close();
    }
    ASSERT_TRUE(ApplyLanguage(9, true, base));
}

// F1 in the fields of the delivered device types, as the status line
// promises, in English and German: every parameter field shown opens the
// page of the fan parameters at its own section, not the editor's page.
TEST_F(ParameterDialog, F1InAFieldOfTheDeliveredDeviceTypeOpensThatParametersSection)
{
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    for (const int lcid : {9, 1031}) {
        SCOPED_TRACE(lcid);
        ASSERT_TRUE(ApplyLanguage(lcid, true, base));
        Tf_EditFanParams *d = open(10);
        ASSERT_NE(d, nullptr);
        QList<QLineEdit *> fields;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            fields.clear();
            for (QLineEdit *e : d->findChildren<QLineEdit *>())
                if (e->isVisible() && e->objectName().startsWith(QLatin1String("tf_")))
                    fields << e;
            return !fields.isEmpty();
        }, 30000));
        const QString folder = lcid == 1031 ? QStringLiteral("/help/DEU/") : QStringLiteral("/help/");
        for (QLineEdit *field : fields) {
            SCOPED_TRACE(field->objectName().toStdString());
            THelpPageCatcher pages;
            d->activateWindow();
            field->setFocus();
            QTest::keyClick(field, Qt::Key_F1);
            ASSERT_EQ(pages.Opened.size(), 1);
            EXPECT_TRUE(pages.Opened[0].endsWith(folder + QStringLiteral("342.html"))) << pages.Opened[0].toStdString();
            THelpWindow *help = THelpWindow::Current();
            ASSERT_NE(help, nullptr);
            const QString section = help->Anchor();
            EXPECT_TRUE(field->objectName().startsWith(QStringLiteral("tf_") + section)) << section.toStdString();
            QFile page(pages.Opened[0]);
            ASSERT_TRUE(page.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("name=\"%1\"").arg(section)))
                << "no section of " << section.toStdString();
        }
        d->close();
    }
    ASSERT_TRUE(ApplyLanguage(9, true, base));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }

// The shown fan stops answering while the editor is open: the editor says
// so, shows nothing of before as current and writes nothing (every write
// action is refused with its text, and nothing goes out later either); when
// the fan answers again the page is read anew and shows what the fan has now.
TEST_F(ParameterDialog, AFanThatStopsAnsweringShowsUnknownRefusesWritesAndIsReadAgain)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    QLineEdit *pwm = edit(d, "tf_SET_VALUE_PWM11"), *temperature = edit(d, "tf_MOTOR_TEMPERATURE11"), *status = edit(d, "tf_STATUS11");
    ASSERT_TRUE(pwm && temperature && status);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && temperature->text() == QLatin1String("25") && status->text() == QLatin1String("Fan OK"); },
                                60000))
        << emptyFields(d).toStdString();
    EXPECT_FALSE(d->l_NoCommunication->isVisible());
    const QColor ok = status->palette().color(QPalette::Base);
    h.Fan().ClearWrites();

    ASSERT_TRUE(sim(h.Fan(), {"device 01", "silent on"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->l_NoCommunication->isVisible(); }, 60000));
    EXPECT_TRUE(d->StatusText->text().startsWith(QStringLiteral("No communication"))) << d->StatusText->text().toStdString();
    auto everyValueUnknown = [&] {
        QStringList known;
        for (QObject *o : d->ActivePage()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || !w->isVisible())
                continue;
            auto *e = qobject_cast<QLineEdit *>(w);
            auto *c = qobject_cast<QComboBox *>(w);
            auto *b = qobject_cast<QCheckBox *>(w);
            if ((e && e->text() != QLatin1String("?")) || (c && c->currentIndex() >= 0) || (b && b->checkState() != Qt::PartiallyChecked))
                known << w->objectName();
        }
        return known.join(QLatin1Char(' '));
    };
    EXPECT_EQ(everyValueUnknown(), QString());
    EXPECT_NE(status->palette().color(QPalette::Base), ok) << "the state's colour from before";
    // The reading stopped: nothing waits for the fan.
    EXPECT_EQ(d->FQueryList->Count(), 0);

    // The fan's set value changes behind the editor's back while it is gone.
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "holding D001 00FA"}));
    // The write actions are off; Return in a field, and each action's
    // handler (as its menu entry calls it), is refused with its text.
    for (QWidget *w : {static_cast<QWidget *>(d->b_setzen), static_cast<QWidget *>(d->tb_set), static_cast<QWidget *>(d->b_SetAll),
                       static_cast<QWidget *>(d->tb_reset), static_cast<QWidget *>(d->tb_resetall)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(d->FSet->isEnabled());
    EXPECT_FALSE(d->FResetAll->isEnabled());
    const struct
    {
        const char *what;
        std::function<void()> write;
    } writes[] = {
        {"Return in a field", [&] {
             pwm->setFocus();
             QTest::keyClick(pwm, Qt::Key_Return);
         }},
        {"Set", [&] { d->b_setzenClick(); }},
        {"Set all", [&] { d->b_SetAllClick(); }},
        {"Reset", [&] { d->tb_resetClick(); }},
        {"Reset all", [&] { d->tb_resetallClick(); }},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(w.what);
        const qint64 mark = messageMark();
        w.write();
        EXPECT_TRUE(messagesSince(mark).contains(QStringLiteral("No communication with fan"))) << messagesSince(mark).toStdString();
        EXPECT_EQ(d->FSetList->Count(), 0);
        EXPECT_FALSE(d->JvProgress->isVisible());
        EXPECT_FALSE(d->FWriting);
    }
    EXPECT_EQ(everyValueUnknown(), QString());

    ASSERT_TRUE(sim(h.Fan(), {"device 01", "silent off"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->l_NoCommunication->isVisible(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && pwm->text() == QLatin1String("25") && status->text() == QLatin1String("Fan OK"); }, 60000))
        << pwm->text().toStdString() << " " << status->text().toStdString() << " " << emptyFields(d).toStdString();
    EXPECT_EQ(temperature->text(), QStringLiteral("25"));
    EXPECT_EQ(status->palette().color(QPalette::Base), ok);
    EXPECT_EQ(d->StatusText->text(), QStringLiteral("Press F1 to get help on the currently selected fan parameter"));
    EXPECT_TRUE(d->b_setzen->isEnabled());
    // Nothing refused went out once the fan was back.
    EXPECT_TRUE(h.Fan().Writes().empty()) << h.Fan().Writes().size();
    EXPECT_EQ(h.Fan().Holding(1, 0xD001).value_or(0), 250);
    d->close();
}

// The fan falls silent while the editor is open and answers again while it
// is closed: opened again, the editor reads the fan as it is, and no notice
// of the loss stays from the showing before, neither above the buttons nor
// in the status line.
TEST_F(ParameterDialog, ANoticeOfALossGoesWhenTheFanIsBackAtTheNextOpening)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    QLineEdit *status = edit(d, "tf_STATUS11");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && status->text() == QLatin1String("Fan OK"); }, 60000)) << emptyFields(d).toStdString();
    ASSERT_TRUE(sim(h.Fan(), {"device 01", "silent on"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->l_NoCommunication->isVisible(); }, 60000));
    ASSERT_TRUE(d->StatusText->text().startsWith(QStringLiteral("No communication"))) << d->StatusText->text().toStdString();
    d->close();

    ASSERT_TRUE(sim(h.Fan(), {"device 01", "silent off"}));
    // The program has seen the fan answer again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan(10)->FailureStatus() != 10; }, 60000)) << fan(10)->FailureStatus();
    d = open(10);
    ASSERT_NE(d, nullptr);
    status = edit(d, "tf_STATUS11");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && status->text() == QLatin1String("Fan OK"); }, 60000)) << emptyFields(d).toStdString();
    EXPECT_FALSE(d->l_NoCommunication->isVisible());
    EXPECT_EQ(d->StatusText->text(), QStringLiteral("Press F1 to get help on the currently selected fan parameter"));
    EXPECT_TRUE(d->b_setzen->isEnabled());
    d->close();
}

// The communication process dies while a write goes out: the write ends
// with the notice instead of waiting for answers that never come, the
// fan's values show as unknown, what the operator typed stays, and the next
// write is refused.
TEST_F(ParameterDialog, AKilledCommunicationProcessEndsTheWriteAndShowsTheValuesUnknown)
{
    Tf_EditFanParams *d = open(10);
    ASSERT_NE(d, nullptr);
    QLineEdit *pwm = edit(d, "tf_SET_VALUE_PWM11"), *temperature = edit(d, "tf_MOTOR_TEMPERATURE11");
    ASSERT_TRUE(pwm && temperature);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageRead(d) && temperature->text() == QLatin1String("25"); }, 60000)) << emptyFields(d).toStdString();
    pwm->setFocus();
    pwm->selectAll();
    QTest::keyClicks(pwm, QStringLiteral("30"));
    ASSERT_EQ(pwm->text(), QStringLiteral("30"));
    const QList<pid_t> pids = TVentiqHarness::DravikProcesses();
    ASSERT_EQ(pids.size(), 1);
    ASSERT_EQ(::kill(pids.first(), SIGKILL), 0);
    // At once, before the program has heard of the loss.
    d->b_setzen->click();
    ASSERT_TRUE(d->FWriting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->l_NoCommunication->isVisible(); }, 30000));
    EXPECT_FALSE(d->FWriting);
    EXPECT_FALSE(d->JvProgress->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(d->StatusText->text().startsWith(QStringLiteral("Writing was interrupted"))) << d->StatusText->text().toStdString();
    EXPECT_EQ(temperature->text(), QStringLiteral("?"));
    EXPECT_EQ(pwm->text(), QStringLiteral("30"));
    EXPECT_FALSE(d->b_setzen->isEnabled());
    const qint64 mark = messageMark();
    pwm->setFocus();
    QTest::keyClick(pwm, Qt::Key_Return);
    EXPECT_TRUE(messagesSince(mark).contains(QStringLiteral("No communication with fan"))) << messagesSince(mark).toStdString();
    EXPECT_FALSE(d->FWriting);
    d->close();
}

// Two fans listed, the second gone: choosing it in the list shows the
// notice and reads nothing; back on the first fan its page is read as
// usual; the second, once it answers, is read when chosen again.
TEST_F(ParameterDialog, ChoosingAListedFanThatIsGoneShowsTheNoticeForItAlone)
{
    addSecondFan();
    Tf_EditFanParams *d = open({10, 11});
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->lb_Fan->count(), 2);
    auto rowOf = [&](int id) {
        for (int i = 0; i < d->lb_Fan->count(); ++i)
            if (d->lb_Fan->item(i)->data(Qt::UserRole).value<quintptr>() == reinterpret_cast<quintptr>(fan(id)))
                return i;
        return -1;
    };
    auto choose = [&](int id) {
        const int row = rowOf(id);
        ASSERT_GE(row, 0);
        d->lb_Fan->setCurrentRow(row);
        d->lb_FanClick(row);
    };
    // The motor temperature on the page shown (each fan's device entry has
    // its own fields).
    auto temperature = [&] {
        for (QObject *o : d->ActivePage()->children())
            if (auto *e = qobject_cast<QLineEdit *>(o); e && e->objectName() == QLatin1String("tf_MOTOR_TEMPERATURE11") && e->isVisible())
                return e->text();
        return QStringLiteral("(none)");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->FActivefan == fan(10) && pageRead(d) && temperature() == QLatin1String("25"); }, 60000));

    ASSERT_TRUE(sim(h.Fan(), {"device 02", "silent on"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan(11)->FailureStatus() == 10; }, 60000)) << fan(11)->FailureStatus();
    ASSERT_NO_FATAL_FAILURE(choose(11));
    EXPECT_TRUE(d->l_NoCommunication->isVisible());
    EXPECT_EQ(temperature(), QStringLiteral("?"));
    EXPECT_EQ(d->FQueryList->Count(), 0);
    EXPECT_FALSE(d->b_setzen->isEnabled());

    ASSERT_NO_FATAL_FAILURE(choose(10));
    EXPECT_FALSE(d->l_NoCommunication->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->FFirstRead && pageRead(d) && temperature() == QLatin1String("25"); }, 60000))
        << temperature().toStdString() << " " << emptyFields(d).toStdString();

    ASSERT_TRUE(sim(h.Fan(), {"device 02", "silent off"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fan(11)->FailureStatus() != 10; }, 60000));
    ASSERT_NO_FATAL_FAILURE(choose(11));
    EXPECT_FALSE(d->l_NoCommunication->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->FFirstRead && pageRead(d) && temperature() == QLatin1String("25"); }, 60000))
        << temperature().toStdString() << " " << emptyFields(d).toStdString();
    d->close();
}
