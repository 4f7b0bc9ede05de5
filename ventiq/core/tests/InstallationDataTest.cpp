// The installation tree against the real marlun.so on a site database: the
// load and its look-ups, zone states, statistics and remote helpers, the
// FCL answer handler feeding the fan nodes, the console's script files, the
// events 201, 205, 206 and 208, and reading that the API object refuses.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "testsupport/database/TestDatabase.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FCLScript.h"
#include "ventiq/core/GraphicsData.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/WaitWindow.h"
#include "ventiq/core/tests/ForwardingMarlun.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

class Window : public QWidget, public IMainWindowLink
{
public:
    bool Closing = false;
    int MenuOn = 0;
    bool IsAlive() const override { return !Closing; }
    void ChangeMenuStatus(bool on) override { MenuOn += on ? 1 : 0; }
    QWidget *BalloonAnchor() override { return this; }
};

// Fails the answer fetch or refuses fan reading after a number of fans.
class Refusing : public TForwardingMarlun
{
public:
    using TForwardingMarlun::TForwardingMarlun;
    bool FailAnswer = false;
    int FansBeforeRefusal = -1;
    int FansRead = 0;
    HRESULT GetNextFCLAnswer(QString &result) override
    {
        return FailAnswer ? HRESULT(0x80004005u) : TForwardingMarlun::GetNextFCLAnswer(result);
    }
    HRESULT GetFanNext(FanEntry &e) override
    {
        if (FansBeforeRefusal >= 0 && FansRead >= FansBeforeRefusal)
            return S_OK; // the record stays empty, as the object leaves it when it refuses
        ++FansRead;
        return TForwardingMarlun::GetFanNext(e);
    }
};
} // namespace

// Root A (1) > B (2) > C (3); fans 5 (COM1, bus 5) and 6 (Modbus interface
// 2, bus 5) in B, fan 7 (COM1, bus 12/3) in C; zone B linked to time
// definition 4.
class Installation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        {
            QSqlDatabase c = tdb.Open();
            QSqlQuery q(c);
            for (const char *sql : {
                     "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) values (1, 1, 1, 'COM1', 1, 1, -1, 100)",
                     "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) values (1, 2, 1, '127.0.0.1:1', 2, 4, -1, 100)",
                     "insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) values (1, 2, 1, 'B', '', 0, 0, 0, 0)",
                     "insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) values (1, 3, 2, 'C', '', 0, 0, 0, 0)",
                     "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 5, '5', 1, 1, 'F5')",
                     "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 6, '5', 2, 2, 'F6')",
                     "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 7, '12/3', 1, 1, 'F7')",
                     "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 5, 10, 20)",
                     "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 6, 100, 30)",
                     "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 3, 7, 40, 80)",
                     "insert into ruvo_zeitschaltuhrluefter (konfigurationid, eintragtyp, id, zeitdetailid) values (1, 1, 2, 4)",
                     "insert into ruvo_luefterdetails (konfigurationid, eintragtyp, id, informationid1, informationid2, informationid3) values (1, 0, 5, 1, 4, 6)",
                     "insert into ruvo_luefterdetails (konfigurationid, eintragtyp, id, informationid1, informationid2, informationid3) values (1, 1, 3, 8, 9, 5)",
                     "insert into ruvo_luefterdetails (konfigurationid, eintragtyp, id, informationid1, informationid2, informationid3) values (1, 0, 3, 2, 2, 2)",
                 })
                ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql << ": " << q.lastError().text().toStdString();
        }
        data = std::make_unique<TData>(binDir());
        ASSERT_EQ(data->DataModuleCreate(), TData::CreateResult::Ok);
        handler = std::make_unique<TFCLAnswerHandler>();
        handler->SetClock([this] { return now; });
        data->FCLAnswerHandler = handler.get();
        data->SetMainWindowLink(&window);
        data->ViewState = TData::TViewState::View;
    }
    void TearDown() override
    {
        data.reset();
        handler.reset();
        TProtocolVersionDetect::FreeInstance();
        UnloadLanguageLibrary();
        IruvoMarlun *m = TMarlunLibrary::Instance().CreateObject();
        m->CloseDatabaseConnection();
        m->Release();
    }
    void Load()
    {
        ASSERT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
        ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
    }
    TStructureTreeNodeData *node(int id) { return data->Tree()->GetNodeDataForID(id); }
    QStringList order()
    {
        QStringList r;
        for (QStandardItem *i = data->Tree()->GetFirstNode(); i; i = data->Tree()->GetNextNode(i))
            r << data->Tree()->GetNodeData(i)->Title;
        return r;
    }

    TestDatabase tdb;
    Window window;
    std::unique_ptr<TData> data;
    std::unique_ptr<TFCLAnswerHandler> handler;
    int64_t now = 1000;
};

TEST_F(Installation, LoadBuildsTheTreeWithLinksRectanglesAndTimerMembers)
{
    Load();
    const QStringList expected{"Konfiguration 1", "B", "C", "F7", "F5", "F6"};
    EXPECT_EQ(order(), expected) << order().join(' ').toStdString();
    EXPECT_EQ(data->MaxGroupID, 7);
    TStructureTreeNodeData *f5 = node(5), *b = node(2), *c = node(3);
    ASSERT_TRUE(f5 && b && c);
    EXPECT_EQ(f5->ParentNodeData, b);
    EXPECT_EQ(c->ParentNodeData, b);
    EXPECT_EQ(f5->FailureStatus(), 12u);
    EXPECT_EQ(f5->ImageIndex, 12);
    EXPECT_EQ(b->ImageIndex, 6);
    const int w = data->DisplayProperties()->FanBoxWidth, h = data->DisplayProperties()->FanBoxHeight;
    EXPECT_EQ(f5->BottomRightX, 10 + w);
    EXPECT_EQ(f5->BottomRightY, 20 + h);
    // Each zone spans the fans directly in it.
    EXPECT_EQ(QRect(QPoint(c->TopLeftX, c->TopLeftY), QPoint(c->BottomRightX, c->BottomRightY)),
              QRect(QPoint(40, 80), QPoint(40 + w, 80 + h)));
    EXPECT_EQ(QRect(QPoint(b->TopLeftX, b->TopLeftY), QPoint(b->BottomRightX, b->BottomRightY)),
              QRect(QPoint(10, 20), QPoint(100 + w, 30 + h)));
    EXPECT_EQ(node(1)->BottomRightX, 0);
    // The time definition of zone B reaches its fans.
    EXPECT_EQ(b->TimeSwitchID, 4);
    EXPECT_TRUE(node(7)->IsGlobalTimerMember());
    data->Tree()->ClearTimerSettings();
    EXPECT_FALSE(node(7)->IsGlobalTimerMember());
    EXPECT_EQ(node(7)->GetNameAndPath(), QStringLiteral("Konfiguration 1\\B\\C\\F7"));
    // Icon entries find their node by id and kind (a fan entry with a zone's id finds nothing).
    EXPECT_TRUE(f5->HasOwnIconInfoTexts);
    EXPECT_EQ(f5->DisplayInfoIDs, (std::array<int32_t, 3>{1, 4, 6}));
    EXPECT_TRUE(c->HasOwnIconInfoTexts);
    EXPECT_EQ(c->DisplayInfoIDs, (std::array<int32_t, 3>{8, 9, 5}));
    EXPECT_FALSE(node(6)->HasOwnIconInfoTexts);
}

TEST_F(Installation, LookUpsByAddressAndNode)
{
    Load();
    TStructureTreeController *t = data->Tree();
    struct Case
    {
        int interfaceID;
        const char *address;
        int fan;
    };
    const Case cases[] = {{1, "5", 5}, {2, "5", 6}, {0, "5", 5}, {1, "12/3", 7}, {3, "5", 0}, {1, " 5", 0}, {1, "", 0}};
    for (const Case &k : cases) {
        const TStructureTreeNodeData *f = t->GetFanDataByCommunicationAddress(k.interfaceID, QString::fromLatin1(k.address));
        EXPECT_EQ(f ? f->ID : 0, k.fan) << k.interfaceID << ":" << k.address;
    }
    EXPECT_FALSE(t->IsFanGroup(node(2)->Node)); // its first child is zone C
    EXPECT_TRUE(t->IsFanGroup(node(3)->Node));
    EXPECT_FALSE(t->ContainsFansDirectly(node(7)->Node));
    QList<TStructureTreeNodeData *> fans;
    t->GetChildFanData(node(1)->Node, fans);
    QList<int> ids;
    for (auto *f : fans)
        ids << f->ID;
    EXPECT_EQ(ids, (QList<int>{7, 5, 6}));
    const QList<TFanAddress> addresses = t->GetFanAddresses();
    ASSERT_EQ(addresses.size(), 3);
    EXPECT_EQ(addresses[0].InterfaceID, 1);
    EXPECT_EQ(addresses[0].Address, QStringLiteral("12/3"));
    QLabel logical, physical, location, type, software;
    t->GetInfo(node(7)->Node, &logical, &physical, &location, &type, &software);
    EXPECT_EQ(logical.text(), QStringLiteral("C"));
    EXPECT_EQ(physical.text(), QStringLiteral("F7"));
    EXPECT_EQ(location.text(), QStringLiteral("12/3"));
}

TEST_F(Installation, AnswersDriveFanAndZoneStates)
{
    Load();
    struct Case
    {
        const char *word;
        uint32_t fan;
        uint32_t zone;
        int failures, warnings;
    };
    const Case cases[] = {
        {"ERR_MOTOR_BLOCKED", 11, 3, 1, 0}, {"WAR_TEMPERATURE_HIGH", 9, 1, 0, 1}, {"ERR_TIMEOUT", 10, 2, 0, 0},
        {"FAN_OK", 8, 0, 0, 0},             {"ERR_WRONG_INTERFACE", 10, 2, 0, 0},
    };
    for (const Case &k : cases) {
        handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:12/3, STATUS), %1);").arg(QLatin1String(k.word)));
        EXPECT_EQ(node(7)->FailureStatus(), k.fan) << k.word;
        EXPECT_EQ(node(7)->ImageIndex, int(k.fan)) << k.word;
        EXPECT_EQ(node(7)->FanStatusText, QString::fromLatin1(k.word));
        for (int zone : {3, 2, 1}) {
            EXPECT_EQ(node(zone)->FailureStatus(), k.zone) << k.word << " zone " << zone;
            EXPECT_EQ(node(zone)->FailureCount(), k.failures) << k.word << " zone " << zone;
            EXPECT_EQ(node(zone)->WarningCount(), k.warnings) << k.word << " zone " << zone;
        }
    }
    // 10 twice in a row counted once, then again after 8.
    EXPECT_EQ(node(7)->TimeoutCount(), 2);
    EXPECT_EQ(node(1)->TimeoutCount(), 2);
    EXPECT_EQ(data->Tree()->GetGlobalStatistics().TimeoutCounter, 2);
    EXPECT_EQ(node(7)->AnswerCount(), 5u);
    EXPECT_EQ(node(7)->GetAllTimeouts(), 2u);
    data->Tree()->ResetTimeoutCounter();
    EXPECT_EQ(data->Tree()->GetGlobalStatistics().TimeoutCounter, 0);

    // A failure is cleared only by a status answer; a time-out by any value.
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_MOTOR_BLOCKED);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, CURRENT_SPEED), 1450);"));
    EXPECT_EQ(node(5)->FailureStatus(), 11u);
    EXPECT_EQ(node(5)->CurrentSpeedRPM, 1450);
    EXPECT_EQ(node(2)->FailureStatus(), 3u);
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, STATUS), FAN_OK);"));
    EXPECT_EQ(node(5)->FailureStatus(), 8u);
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(2:5, CURRENT_PWM), ERR_TIMEOUT);"));
    EXPECT_EQ(node(6)->FailureStatus(), 10u);
    EXPECT_EQ(node(6)->CurrentSpeedPWM, -1);
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(2:5, CURRENT_PWM), 42);"));
    EXPECT_EQ(node(6)->FailureStatus(), 8u);
    EXPECT_EQ(node(6)->CurrentSpeedPWM, 42);
    // A SET answer with a communication error counts as a time-out.
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(SET(2:5, SET_VALUE_RPM, 1000), ERR_WRONG_INTERFACE);"));
    EXPECT_EQ(node(6)->FailureStatus(), 10u);
    // Set values: zero speed is counted up the tree.
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(SET(1:5, SET_VALUE_RPM, 0), ERR_OK);"));
    EXPECT_EQ(node(5)->SetValueRPM, 0);
    EXPECT_EQ(node(2)->ZeroSpeedCount(), 1);
    // Only the rpm set value tells a fan that stands for want of speed: a
    // PWM set value or a reduction factor (0 on a fan that runs by rpm)
    // counts neither way.
    const struct
    {
        const char *answer;
        int32_t zeroSpeed;
    } zeroSpeed[] = {{"RETURN(GET(1:5, SET_VALUE_PWM), 50);", 1},        {"RETURN(SET(1:5, SET_VALUE_RPM, 1200), ERR_OK);", 0},
                     {"RETURN(GET(1:5, SET_VALUE_PWM), 0);", 0},         {"RETURN(GET(1:5, REDUCTION_FACTOR), 0);", 0},
                     {"RETURN(GET(1:5, CURRENT_SET_VALUE_RPM), 0);", 1}, {"RETURN(GET(1:5, CURRENT_SET_VALUE_PWM), 40);", 1},
                     {"RETURN(GET(1:5, SET_VALUE_RPM), 0);", 1}};
    for (const auto &z : zeroSpeed) {
        handler->ProcessFCLAnswer(QLatin1String(z.answer));
        EXPECT_EQ(node(2)->ZeroSpeedCount(), z.zeroSpeed) << z.answer;
    }
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, MAX_SPEED), 3000);"));
    EXPECT_EQ(node(5)->MaxSpeedRPM, 3000);

    // The connection loss (event 208) puts every fan that had reported to 10.
    node(7)->SetFailureStatus(12);
    ASSERT_EQ(data->EventSink()->OnConnectionLost(1, 1), S_OK);
    EXPECT_EQ(node(5)->FailureStatus(), 10u);
    EXPECT_EQ(node(5)->ImageIndex, 16);
    EXPECT_EQ(node(7)->FailureStatus(), 12u);
    EXPECT_EQ(node(2)->FailureStatus(), 2u);
}

TEST_F(Installation, ZoneStatesFollowEveryChangeLikeAFullRecompute)
{
    Load();
    const char *words[] = {"FAN_OK", "ERR_MOTOR_BLOCKED", "WAR_LINE_VOLTAGE", "ERR_TIMEOUT"};
    const char *fans[] = {"1:5", "2:5", "1:12/3"};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int i = 0; i < 300; ++i) {
        if (i == 150)
            ASSERT_EQ(data->EventSink()->OnConnectionLost(1, 2), S_OK);
        else if (next(5) == 0)
            handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(%1, CURRENT_SPEED), %2);").arg(QLatin1String(fans[next(3)])).arg(next(2) ? "7" : "x"));
        else
            handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(%1, STATUS), %2);").arg(QLatin1String(fans[next(3)]), QLatin1String(words[next(4)])));
        QList<QPair<uint32_t, int>> shown;
        for (int z : {1, 2, 3})
            shown << qMakePair(node(z)->FailureStatus(), node(z)->ImageIndex);
        data->Tree()->RecomputeZoneStates();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(shown[k].first, node(k + 1)->FailureStatus()) << "step " << i << " zone " << k + 1;
            EXPECT_EQ(shown[k].second, node(k + 1)->ImageIndex) << "step " << i << " zone " << k + 1;
        }
    }
}

TEST_F(Installation, BadAnswersAreDroppedWithoutChangingNodes)
{
    Load();
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, CURRENT_SPEED), 900);"));
    LogMark log;
    for (const char *line : {"GET(1:5, STATUS);", "RETURN(GET(x:5, STATUS), ERR_MOTOR_BLOCKED);", "RETURN(GET(1:99, STATUS), ERR_MOTOR_BLOCKED);",
                             "RETURN(GET(1:5, MAX_SPEED), fast);", "RETURN(GET(1:5, SET_VALUE_RPM), 12a);", "", "RETURN(", "RETURN(GET(1:5"}) {
        SCOPED_TRACE(line);
        handler->ProcessFCLAnswer(QString::fromLatin1(line));
    }
    EXPECT_EQ(node(5)->MaxSpeedRPM, -1);        // unknown, as the text "fast" is no speed
    EXPECT_EQ(node(5)->SetValueRPM, -1);        // a value that is not a number gives -1
    EXPECT_EQ(node(5)->FailureStatus(), 10u);   // and counts as no communication
    EXPECT_EQ(node(5)->CurrentSpeedRPM, -1);    // which shows no value of before
    EXPECT_EQ(node(2)->FailureCount(), 0);      // no failure reached any zone
    // The set value answer is converted twice (set value and value steps).
    EXPECT_EQ(log.Count(QStringLiteral("Konvertierungsfehler für Parameter ")), 3) << log.Text().toStdString();
    // While the view edits (or does not exist) nothing is processed.
    data->ViewState = TData::TViewState::Edit;
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, STATUS), FAN_OK);"));
    EXPECT_EQ(node(5)->FailureStatus(), 10u);
}

// A fan whose device type lacks an attribute answers ERR_ATTRIBUTE_NOT_AVAILABLE:
// an expected answer, not a fault. The value is absent (-1, as before any
// answer), the fan stays in communication and
// nothing is logged as an exception (which would reach standard error).
TEST_F(Installation, AValueTheDeviceTypeLacksIsAbsentWithoutAFault)
{
    Load();
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, STATUS), FAN_OK);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, CURRENT_SPEED), 900);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, CURRENT_PWM), 40);"));
    ASSERT_EQ(node(5)->FailureStatus(), 8u);
    LogMark log;
    // Also a register the fan refuses to give (a Modbus exception): the fan
    // answered, it is not out of communication.
    for (const char *word : {"ERR_ATTRIBUTE_NOT_AVAILABLE", "ERR_NO_PERMISSION"})
        for (const char *parameter : {"CURRENT_SET_VALUE_RPM", "MAX_SPEED", "SET_VALUE_RPM", "CURRENT_SPEED", "CURRENT_PWM", "CURRENT_SET_VALUE_PWM"})
            handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, %1), %2);").arg(QLatin1String(parameter), QLatin1String(word)));
    EXPECT_EQ(node(5)->SetValueRPM, -1);
    EXPECT_EQ(node(5)->MaxSpeedRPM, -1);
    EXPECT_EQ(node(5)->CurrentSpeedRPM, -1);
    EXPECT_EQ(node(5)->CurrentSpeedPWM, -1);
    EXPECT_EQ(node(5)->FailureStatus(), 8u);
    EXPECT_EQ(log.Count(QStringLiteral("AUSNAHM")), 0) << log.Text().toStdString();
    TFanInfo info;
    ASSERT_TRUE(data->Tree()->TryGetFanInfo(QStringLiteral("1:5"), info));
    EXPECT_EQ(info.SetValue, -1);
    EXPECT_EQ(info.HasFailure, QStringLiteral("False"));
    // A value of a type that has the attribute arrives as ever.
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, CURRENT_SET_VALUE_RPM), 1500);"));
    EXPECT_EQ(node(5)->SetValueRPM, 1500);
    // A write the communication process refused leaves the fan's value.
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(SET(1:5, SET_VALUE_RPM, 99999), ERR_VALUE_OUT_OF_RANGE);"));
    EXPECT_EQ(node(5)->SetValueRPM, 1500);
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(SET(1:5, SET_VALUE_RPM, 1200), ERR_OK);"));
    EXPECT_EQ(node(5)->SetValueRPM, 1200);
}

TEST_F(Installation, AdhocQueriesFindTheirAnswers)
{
    Load();
    QStringList got;
    auto cb = [&](const char *tag, int keep = 0) {
        TFCLAdhocAnswer a;
        a.Owner = this;
        a.Tag = QString::fromLatin1(tag);
        a.Call = [&got, tag, keep](const QString &raw, TAnswerRecord &, int &own) {
            got << QStringLiteral("%1:%2:%3").arg(QLatin1String(tag)).arg(own).arg(raw);
            if (keep)
                own = -1;
        };
        return a;
    };
    // Before the communication starts, the send fails and the query stays.
    EXPECT_THROW(handler->SendFCL(1, QStringLiteral("GET(1:5, X);"), cb("a")), EOleException);
    EXPECT_THROW(handler->SendFCL(1, QStringLiteral("GET(1:5,X);"), cb("b")), EOleException);
    EXPECT_THROW(handler->SendFCL(1, QStringLiteral("GET(1:12/3, Y);"), cb("c", 1)), EOleException);
    ASSERT_EQ(handler->PendingQueries().size(), 3u);
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, X), 7);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:12/3, Y), 1);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:12/3, Y), 2);"));
    EXPECT_EQ(got, (QStringList{"a:0:RETURN(GET(1:5, X), 7);", "c:1:RETURN(GET(1:12/3, Y), 1);", "c:1:RETURN(GET(1:12/3, Y), 2);"}));
    ASSERT_EQ(handler->PendingQueries().size(), 2u); // the one without the blank and the one kept

    // Expiry: a walk past an old query removes it; a match still reaches it.
    now += TFCLAnswerHandler::kQueryLifetimeMs;
    got.clear();
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:12/3, Y), 3);")); // walks past "GET(1:5,X);"
    EXPECT_EQ(got, QStringList{"c:0:RETURN(GET(1:12/3, Y), 3);"});
    ASSERT_EQ(handler->PendingQueries().size(), 1u);
    EXPECT_EQ(handler->PendingQueries()[0].query, QStringLiteral("GET(1:12/3, Y);"));

    // Owner and tag identify a callback.
    TFCLAdhocAnswer other = cb("c");
    other.Owner = &got;
    handler->DeletePendingAdhocQueriesForCallback(other);
    EXPECT_EQ(handler->PendingQueries().size(), 1u);
    handler->DeletePendingAdhocQueriesForCallback(cb("c"));
    EXPECT_TRUE(handler->PendingQueries().empty());

    // A cancel on interface 0 clears everything and registers its own line.
    EXPECT_THROW(handler->SendFCL(1, QStringLiteral("GET(1:5, DETECT);"), cb("d")), EOleException);
    EXPECT_THROW(handler->SendFCLCancel(0, cb("d"), 0), EOleException);
    ASSERT_EQ(handler->PendingQueries().size(), 1u);
    EXPECT_EQ(handler->PendingQueries()[0].query, QStringLiteral("CANCEL(0:0);"));
    // A cancel on an interface drops only the detect queries of that
    // interface after the caller's own position.
    handler->DeletePendingAdhocQueries();
    for (const char *q : {"GET(1:1, DETECT);", "GET(1:2, DETECT);", "GET(2:2, DETECT);", "GET(1:3, STATUS);"})
        EXPECT_THROW(handler->SendFCL(1, QString::fromLatin1(q), cb("d")), EOleException);
    EXPECT_THROW(handler->SendFCLCancel(1, cb("d"), 0), EOleException);
    QStringList left;
    for (const auto &q : handler->PendingQueries())
        left << q.query;
    EXPECT_EQ(left, (QStringList{"GET(1:1, DETECT);", "GET(2:2, DETECT);", "GET(1:3, STATUS);", "CANCEL(1:0);"}));
    // A callback that throws keeps its query.
    TFCLAdhocAnswer thrower = cb("t");
    thrower.Call = [](const QString &, TAnswerRecord &, int &) { throw std::runtime_error("x"); };
    handler->DeletePendingAdhocQueries();
    EXPECT_THROW(handler->SendFCL(1, QStringLiteral("GET(1:5, Z);"), thrower), EOleException);
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, Z), 1);"));
    EXPECT_EQ(handler->PendingQueries().size(), 1u);

    // An owner that is gone is never called; its queries go.
    handler->DeletePendingAdhocQueries();
    auto *owner = new QObject;
    bool called = false;
    EXPECT_THROW(handler->SendFCL(1, QStringLiteral("GET(1:5, W);"),
                                  TFCLAdhocAnswer::For(owner, QStringLiteral("w"), [&](const QString &, TAnswerRecord &, int &) { called = true; })),
                 EOleException);
    delete owner;
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, W), 1);"));
    EXPECT_FALSE(called);
    EXPECT_TRUE(handler->PendingQueries().empty());
    {
        Tf_FCLSkript console;
        console.FSkript->setPlainText(QStringLiteral("GET(1:5, V);"));
        console.Send(); // the send fails (no communication); the query waits
        EXPECT_EQ(handler->PendingQueries().size(), 1u);
    }
    EXPECT_TRUE(handler->PendingQueries().empty()); // the closed console took its queries along
}

TEST_F(Installation, QueryListGetsEveryGetAnswerOnceAndDetectionWaitsForAValue)
{
    Load();
    QStringList seen;
    QStringList sets;
    QObject receiver;
    QObject::connect(handler.get(), &TFCLAnswerHandler::GetAnswerReceived, &receiver,
                     [&](const QString &, const TAnswerRecord &r, const QString &status) { seen << r.parameter + "|" + status; });
    QObject::connect(handler.get(), &TFCLAnswerHandler::SetAnswerReceived, &receiver,
                     [&](const QString &, const TAnswerRecord &r) { sets << r.parameter; });
    TProtocolVersionDetect::GetInstance()->AddRequest(2, QStringLiteral("5"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, CURRENT_SPEED), );"));
    EXPECT_FALSE(handler->FirstOK()); // an empty value does not start the detection
    // A value starts it once; without communication the send fails and
    // the failure travels up (to the event sink, which reports E_FAIL).
    EXPECT_THROW(handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, CURRENT_SPEED), 10);")), EOleException);
    EXPECT_TRUE(handler->FirstOK());
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, STATUS), ERR_MOTOR_BLOCKED);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, LAST_ERROR), ERR_OVERTEMPERATURE);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:5, ERROR_TIME), 12);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(SET(1:5, SET_VALUE_RPM, 5), ERR_OK);"));
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(1:99, CURRENT_SPEED), 10);")); // not in the tree
    ASSERT_EQ(seen.size(), 5);
    EXPECT_EQ(seen[0], QStringLiteral("CURRENT_SPEED|"));
    EXPECT_EQ(seen[2], QStringLiteral("STATUS|") + data->GetFCLErrorData(QStringLiteral("ERR_MOTOR_BLOCKED")).Text);
    EXPECT_FALSE(seen[3].endsWith('|'));
    EXPECT_EQ(seen[4], QStringLiteral("ERROR_TIME|"));
    EXPECT_EQ(sets, QStringList{"SET_VALUE_RPM"});
}

TEST_F(Installation, DetectionCollectsModbusFansOnEveryLoad)
{
    ASSERT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
    // The interfaces as the first load with communication enters them.
    data->InterfaceList->AddOrReplace(1, QStringLiteral("COM1"), 1, 1, 1, QString());
    data->InterfaceList->AddOrReplace(2, QStringLiteral("127.0.0.1:1"), 1, 2, 4, QString());
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
    const auto &pending = TProtocolVersionDetect::GetInstance()->Pending();
    ASSERT_EQ(pending.size(), 2u); // fan 6 (Modbus, no version) once per load
    EXPECT_EQ(pending[0].FInterfaceID, 2);
    EXPECT_EQ(pending[0].FFanAddress, QStringLiteral("5"));
    EXPECT_EQ(node(6)->FanInterfaceAddress, QStringLiteral("127.0.0.1:1"));
    EXPECT_EQ(node(5)->FanInterfaceAddress, QStringLiteral("COM1"));
}

// Event 208 for one computer of two: the fans on that computer's
// interfaces show no communication, with their zones; the fans of the other
// computer, still reached through its own communication process, keep
// their state until their computer is lost too.
TEST_F(Installation, ALostComputerTakesOnlyItsOwnFansOutOfCommunication)
{
    ASSERT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
    // COM1 (fans 5 and 7) on computer 1, the Modbus interface (fan 6) on
    // computer 2, as the first load with communication enters them.
    data->InterfaceList->AddOrReplace(1, QStringLiteral("COM1"), 1, 1, 1, QString());
    data->InterfaceList->AddOrReplace(2, QStringLiteral("127.0.0.2:1"), 2, 2, 4, QString());
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
    // Every fan has reported OK.
    for (int id : {5, 6, 7})
        node(id)->SetFailureStatus(8);
    data->Tree()->RecomputeZoneStates();

    ASSERT_EQ(data->EventSink()->OnConnectionLost(2, 2), S_OK);
    EXPECT_EQ(node(6)->FailureStatus(), 10u);
    EXPECT_EQ(node(6)->FanStatusText, QStringLiteral("ERR_TIMEOUT"));
    EXPECT_EQ(node(5)->FailureStatus(), 8u);
    EXPECT_EQ(node(7)->FailureStatus(), 8u);
    EXPECT_EQ(node(2)->FailureStatus(), 2u); // zone B holds fan 6
    EXPECT_EQ(node(3)->FailureStatus(), 0u); // zone C only fan 7

    ASSERT_EQ(data->EventSink()->OnConnectionLost(1, 2), S_OK);
    for (int id : {5, 6, 7})
        EXPECT_EQ(node(id)->FailureStatus(), 10u) << id;
    EXPECT_EQ(node(3)->FailureStatus(), 2u);
}

TEST_F(Installation, IdentificationRewritesTheFeatureRow)
{
    Load();
    handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(2:5, IDENTIFICATION), 7);"));
    EXPECT_EQ(node(6)->FanProtocolVersion, 7);
    FanFeatureEntry f;
    ASSERT_EQ(data->Com()->GetFanFeatures(6, f), S_OK);
    EXPECT_EQ(f.protocolID, 7);
    // Error answers are no versions: nothing changes and nothing is logged
    // as a failed conversion.
    LogMark log;
    for (const char *error : {"ERR_TIMEOUT", "ERR_NO_PERMISSION", "ERR_SYNTAX_ERROR"}) {
        handler->ProcessFCLAnswer(QStringLiteral("RETURN(GET(2:5, IDENTIFICATION), %1);").arg(QLatin1String(error)));
        EXPECT_EQ(node(6)->FanProtocolVersion, 7) << error;
    }
    ASSERT_EQ(data->Com()->GetFanFeatures(6, f), S_OK);
    EXPECT_EQ(f.protocolID, 7);
    EXPECT_EQ(log.Count(QStringLiteral("Protokollversion")), 0) << log.Text().toStdString();
}

TEST_F(Installation, RemoteHelpers)
{
    Load();
    TStructureTreeController *t = data->Tree();
    node(5)->CurrentSpeedRPM = 1200;
    node(5)->MaxSpeedRPM = 3000;
    node(5)->Title = QStringLiteral("Halle 1/Süd");
    TFanInfo info;
    ASSERT_TRUE(t->TryGetFanInfo(QStringLiteral("1%3A5"), info));
    EXPECT_EQ(info.FanAddress, QStringLiteral("1%3A5"));
    EXPECT_EQ(info.LogicalAddress, QStringLiteral("Halle+1%2FS%C3%BCd"));
    EXPECT_EQ(info.CurrentSpeed, 1200);
    EXPECT_EQ(info.HasFailure, QStringLiteral("False"));
    node(5)->SetFailureStatus(10);
    ASSERT_TRUE(t->TryGetFanInfo(QStringLiteral("1:5"), info));
    EXPECT_EQ(info.CurrentSpeed, -1);
    EXPECT_EQ(info.HasFailure, QStringLiteral("na"));
    LogMark log;
    EXPECT_FALSE(t->TryGetFanInfo(QStringLiteral("1:5:7"), info));
    EXPECT_EQ(log.Count(QStringLiteral("Falsche Anzahl Adressbestandteile in TryGetFanInfo. 3 statt 2")), 1);
    EXPECT_FALSE(t->TryGetFanInfo(QStringLiteral("1:77"), info));

    TGroupInfo g;
    node(7)->SetFailureCount(1);
    node(7)->SetFailureStatus(10);
    ASSERT_TRUE(t->TryGetGroupInfo(QStringLiteral("2"), g));
    EXPECT_EQ(g.FanCount, 3);
    EXPECT_EQ(g.OtherFailuresCount, 1);
    EXPECT_EQ(g.ErrorSum, 3); // time-outs of F5 and F7, failure of F7
    EXPECT_FALSE(t->TryGetGroupInfo(QStringLiteral("5"), g)); // a fan
    EXPECT_EQ(log.Count(QStringLiteral("Fehler in GetGroupInfo: Group ID 5 not found or no group")), 1) << log.Text().toStdString();
    // An address a remote client sent that names no group is an error line
    // at its level (silent with logging off), no exception line that the
    // terminal shows whatever the switches say.
    EXPECT_EQ(log.Count(QStringLiteral("[FEHLER ] Data: Fehler in GetGroupInfo: Group ID 5 not")), 1) << log.Text().toStdString();
    EXPECT_EQ(log.Count(QStringLiteral("AUSNAHM")), 0) << log.Text().toStdString();

    // Addresses out of form never reach the communication; well-formed ones
    // of fans in the tree are built from the node (the send itself fails
    // here: no communication was started).
    for (const char *bad : {"1:5, SET_VALUE_IO, 0); RESET(1:5", "1:5:7", "x:5", "1:5a", "1:/5", "1:5/", "0:5", "1:77", "1 :5", ""}) {
        LogMark l;
        EXPECT_FALSE(t->SetFanRPMSetValue(QString::fromLatin1(bad), 100)) << bad;
        EXPECT_EQ(l.Count(QStringLiteral("SendFCLCommand")), 0) << bad;
    }
    LogMark l;
    EXPECT_FALSE(t->SetFanRPMSetValue(QStringLiteral("1:12/3"), 100));
    EXPECT_EQ(l.Count(QStringLiteral("Fehler in SetFanRPWMSetValue")), 1) << l.Text().toStdString();
}

TEST_F(Installation, DeleteAndInsertZones)
{
    Load();
    TStructureTreeController *t = data->Tree();
    TStructureTreeNodeData *z = t->InsertGroup(QStringLiteral("New"), QString(), node(1)->Node);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->ID, 8);
    EXPECT_EQ(data->MaxGroupID, 8);
    EXPECT_EQ(t->InsertGroup(QStringLiteral("x"), QString(), nullptr), nullptr);
    MessageMark boxes;
    t->DeleteNode(node(3)->Node, false, true); // confirmed (default Yes)
    EXPECT_EQ(node(3), nullptr);
    EXPECT_EQ(node(7), nullptr);
    EXPECT_EQ(t->GetFanDataByCommunicationAddress(1, QStringLiteral("12/3")), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("All subsequent entries of \"C\" and the node itself will be deleted.")));
    // The database is the judge: reload.
    ASSERT_TRUE(t->LoadFromDatabase(false));
    const QStringList expected{"Konfiguration 1", "B", "F5", "F6"};
    EXPECT_EQ(order(), expected);
}

TEST_F(Installation, RefusedFanReadingEndsAndIsShown)
{
    auto *wrap = new Refusing(data->Com());
    data->ReplaceCom(wrap);
    wrap->FansBeforeRefusal = 1;
    ASSERT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
    MessageMark boxes;
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
    EXPECT_EQ(boxes.Boxes().size(), 1);
    int fans = 0;
    for (const auto &n : data->Tree()->List())
        fans += n->NodeType == stFanNode;
    EXPECT_EQ(fans, 1);
}

TEST_F(Installation, AConfigurationWithoutZonesWarns)
{
    {
        QSqlDatabase c = tdb.Open(QStringLiteral("nozones"));
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("delete from ruvo_luefterzonen")));
    }
    ASSERT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
    MessageMark boxes;
    EXPECT_FALSE(data->Tree()->LoadFromDatabase(true));
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_TRUE(boxes.Boxes()[0].contains(QStringLiteral("No zones are present")));
    EXPECT_EQ(data->Tree()->WaitWindow(), nullptr);
    EXPECT_EQ(data->Tree()->GetFirstNode(), nullptr);
}

TEST_F(Installation, SinkEventsReachHandlerAndProgressWindow)
{
    Load();
    auto *wrap = new Refusing(data->Com());
    data->ReplaceCom(wrap);
    // 201 while the window closes: nothing is fetched.
    window.Closing = true;
    data->MustUpdateDisplay = false;
    EXPECT_EQ(data->EventSink()->OnFCLQueryResultAvailable(), S_OK);
    EXPECT_FALSE(data->MustUpdateDisplay);
    window.Closing = false;
    wrap->FailAnswer = true;
    EXPECT_EQ(data->EventSink()->OnFCLQueryResultAvailable(), TruvoMarlunEvents::E_FAIL_);
    EXPECT_FALSE(data->MustUpdateDisplay);
    // 205 and 206 without a progress window change nothing; with one they land.
    EXPECT_EQ(data->EventSink()->OnInterfaceInitDone(1, 1, 0), S_OK);
    Tf_Wait w;
    QTreeWidgetItem *c = w.AddComputer(1, QStringLiteral("127.0.0.1"), 0);
    w.AddInterface(c, 1, QStringLiteral("COM1"));
    w.AddInterface(c, 2, QStringLiteral("127.0.0.1:1"));
    data->ProgressWindow = &w;
    EXPECT_EQ(data->EventSink()->OnInterfaceInitDone(1, 1, 0), S_OK);
    EXPECT_EQ(data->EventSink()->OnServerStartupFailed(1, 309, QString()), S_OK);
    // Two interfaces, each counted once (the one reported OK before its
    // computer failed is not counted again).
    EXPECT_EQ(w.initschnittstellen(), 2);
    EXPECT_TRUE(c->text(0).endsWith(QStringLiteral("(309) Failure during establishment of a communication connection")));
    data->ProgressWindow = nullptr;
}

TEST_F(Installation, ComputerModelSavesPendingChanges)
{
    ASSERT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
    TComputer comp(data->Com());
    EXPECT_EQ(comp.GetStackName(2), QStringLiteral("MODBUS"));
    EXPECT_TRUE(comp.GetStackName(99).isEmpty());
    comp.ReadComputer();
    comp.ReadInterface();
    ASSERT_EQ(comp.ComputerCount(), 1);
    EXPECT_EQ(comp.InterfaceCount(), 0); // until a computer is chosen
    comp.InitInterface(0);
    EXPECT_EQ(comp.InterfaceCount(), 2);
    comp.InitInterface(5);
    EXPECT_EQ(comp.InterfaceCount(), 0);

    EXPECT_FALSE(comp.AddComputer(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(comp.AddComputer(QStringLiteral("10.0.0.9")));
    const int32_t newComputer = comp.Computer.back()->ID;
    EXPECT_EQ(newComputer, 2);
    EXPECT_TRUE(comp.ChangeComputer(QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.10")));
    EXPECT_FALSE(comp.ChangeComputer(QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.11")));
    EXPECT_EQ(comp.Computer.back()->eintragtyp, QLatin1Char('I')); // stays an insert
    const int pos = comp.AddInterface(newComputer, 2, 4, QStringLiteral("10.0.0.10:502"), QString());
    EXPECT_EQ(comp.CInterface[size_t(pos)]->ID, 3);
    EXPECT_EQ(comp.IsDuplicateInterface(-1, newComputer, QStringLiteral("10.0.0.10:502")), 3);
    EXPECT_EQ(comp.IsDuplicateInterface(3, newComputer, QStringLiteral("10.0.0.10:502")), -1);
    EXPECT_EQ(comp.GetStackInterfaceCount(2), 2);
    // Added and dropped before saving: sent as a delete of its temporary id.
    const int dropped = comp.AddInterface(newComputer, 1, 1, QStringLiteral("COM9"), QString());
    EXPECT_TRUE(comp.DeleteInterface(comp.CInterface[size_t(dropped)]->ID));
    EXPECT_EQ(comp.GetStackInterfaceCount(1), 1);
    EXPECT_TRUE(comp.UnsavedChanges());
    LogMark log;
    comp.SaveChanges();
    EXPECT_FALSE(comp.UnsavedChanges());
    // The computer and the two interfaces as read are no unexpected entries.
    EXPECT_EQ(log.Count(QStringLiteral("unerwarteter")), 0) << log.Text().toStdString();
    ASSERT_EQ(comp.ComputerCount(), 2);
    EXPECT_EQ(comp.Computer[1]->RechnerIp, QStringLiteral("10.0.0.10"));
    EXPECT_EQ(comp.CInterface.size(), 3u);
    // A kind that no edit gives is still named, and the log line stays text.
    comp.CInterface[0]->eintragtyp = QChar(0x1b);
    LogMark odd;
    comp.SaveChanges();
    EXPECT_EQ(odd.Count(QStringLiteral("SaveChanges: unerwarteter Schnittstelleneintrag: \\x1B\n")), 1) << odd.Text().toStdString();
    EXPECT_EQ(odd.Count(QStringLiteral("unerwarteter")), 1);
    // A deleted computer's address can be taken again.
    EXPECT_TRUE(comp.DeleteComputer(QStringLiteral("10.0.0.10")));
    EXPECT_TRUE(comp.AddComputer(QStringLiteral("10.0.0.10")));
}

TEST_F(Installation, ConsoleScriptsAreTextFiles)
{
    QTemporaryDir dir;
    Tf_FCLSkript console;
    const QString good = dir.filePath(QStringLiteral("a.fcl"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBFGET(1:5, STATUS);\r\nSLEEP(10)\r\n# Lüfter\r\n");
    }
    ASSERT_TRUE(console.LoadScript(good));
    EXPECT_EQ(console.FSkript->toPlainText(), QStringLiteral("GET(1:5, STATUS);\nSLEEP(10)\n# Lüfter"));
    const QString copy = dir.filePath(QStringLiteral("b.fcl"));
    ASSERT_TRUE(console.SaveScript(copy));
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("GET(1:5, STATUS);\nSLEEP(10)\n# L\xC3\xBC" "fter\n"));
    for (const QByteArray &bad : {QByteArray("GET\0(1:5)", 9), QByteArray("\xFF\xFE\x00G", 4), QByteArray("abc\xC3")}) {
        const QString p = dir.filePath(QStringLiteral("bad.fcl"));
        QFile b(p);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
        b.write(bad);
        b.close();
        EXPECT_FALSE(console.LoadScript(p));
        EXPECT_EQ(console.FSkript->toPlainText(), QStringLiteral("GET(1:5, STATUS);\nSLEEP(10)\n# Lüfter")); // kept
    }
    EXPECT_FALSE(console.LoadScript(dir.filePath(QStringLiteral("missing.fcl"))));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
