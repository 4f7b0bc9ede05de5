// The API object's insides, linked in: the frame every method body runs in,
// and the display rows a new user starts with.

#include "marlun/api/ruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "marlun/model/LoginOperations.h"
#include "marlun/model/MarlunAnzeigeeinstellungen.h"
#include "marlun/model/datenmodul.h"
#include "testsupport/database/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

// GoogleTest builds a new fixture for each test, so the tests of this class share no database rows
// and no API object.
class ApiCore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // The data folder has to be set before the connection is opened, since
        // InitDatabaseConnection looks for the database there.
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        // The API code is linked in here, so the fixture makes the start call itself before it
        // creates the first object.
        MarlunLibraryStart();
        object = std::make_unique<TruvoMarlun>();
        // Connecting comes first because LoginUser refuses an object whose connection was not
        // initialised. The login then answers the user's id, 1 for the administrator.
        ASSERT_EQ(VAL(int32_t, object->InitDatabaseConnection(1, v)), 0);
        ASSERT_EQ(VAL(int32_t, object->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    }
    void TearDown() override
    {
        // The object goes before the shared data module closes, so it never outlives the
        // connection it works on.
        object.reset();
        datenmodul()->Close();
    }

    QSqlDatabase db()
    {
        // Opened on first use and kept, so a test that needs no direct SQL opens no second
        // connection.
        if (!conn.isValid())
            conn = tdb.Open();
        return conn;
    }
    void run(const QString &sql)
    {
        QSqlQuery q(db());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

    // Members are destroyed in reverse order: first the object, then the connection, and the
    // database itself last.
    TestDatabase tdb;
    QSqlDatabase conn;
    std::unique_ptr<TruvoMarlun> object;
};

TEST_F(ApiCore, AnEscapingExceptionBecomesAFailingResultAndTheObjectWorksOn)
{
    struct Case
    {
        std::function<void()> raise;
        HRESULT expected;
        QString message;
    };
    // One case for each way out: a standard exception gives Unexpected with its text, an
    // EOleException keeps its own code, and a thrown int, which carries no text, gets the fixed
    // message.
    const Case cases[] = {
        {[] { throw std::runtime_error("Datenbank weg"); }, MarlunResult::Unexpected, QStringLiteral("Datenbank weg")},
        {[] { throw EOleException(HRESULT(0x80040005u), QStringLiteral("Sonderfall")); }, HRESULT(0x80040005u),
         QStringLiteral("Sonderfall")},
        {[] { throw 42; }, MarlunResult::Unexpected, QStringLiteral("unbekannte Ausnahme")},
    };
    for (const Case &c : cases) {
        int32_t value = 0;
        // Run is called directly so the body can be chosen. Value goes 0, then -7 from the start
        // value, then 99 from the body before it throws.
        const HRESULT hr = object->Run("Probe", value, -7, [&](int32_t &r) {
            r = 99; // a half-done body: the caller sees what it left
            c.raise();
        });
        EXPECT_EQ(hr, c.expected);
        EXPECT_EQ(value, 99);
        QString source, text;
        // Take empties the stored error, so the next round cannot pass on this one's text.
        ASSERT_TRUE(MarlunErrorInfo::Take(source, text));
        EXPECT_EQ(source, QStringLiteral("marlun.ruvoMarlun"));
        EXPECT_EQ(text, c.message);
    }
    int32_t value = 5;
    // A body that does nothing succeeds and leaves the start value, so the old 5 becomes -7.
    EXPECT_EQ(object->Run("Probe", value, -7, [](int32_t &) {}), S_OK);
    EXPECT_EQ(value, -7); // the start value
    // The object works on.
    EXPECT_EQ(VAL(int32_t, object->GetFanInfoEntryCount(v)), 8);
    EXPECT_EQ(VAL(int32_t, object->InsertColor(QStringLiteral("$00FF0000"), v)), 0);
}

TEST_F(ApiCore, ANewUserStartsWithTheCreatorsDisplayRowsOrTheirDefaults)
{
    // The internal operations are used directly because the test needs a creator with and without
    // display rows.
    TLoginOperations &ops = object->LoginOperations();
    TMarlunAnzeigeeinstellungen &display = ops.Display();

    // Creator without rows: the new user's rows hold the defaults.
    const int first = ops.InsertUserInternal(1, QStringLiteral("erster"), QStringLiteral("pw"), QStringLiteral("Erster"), 3,
                                             true, 0);
    // Id 1 belongs to the administrator, so a new user must get a higher one.
    ASSERT_GT(first, 1);
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(QStringLiteral("select luefterbreite, luefterfarbewarnung, standardzoom_zoomfenster, luefterabstand "
                                      "from ruvo_anzeigeeigenschaften where benutzerid = %1").arg(first)));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 12);
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("$0080FF"));
    EXPECT_EQ(q.value(2).toInt(), 1000);
    EXPECT_EQ(q.value(3).toInt(), 5);
    ASSERT_TRUE(q.exec(QStringLiteral("select hwidth, hheight, zoomfaktor, xpos, ypos, letztezone from ruvo_anzeigepositionen "
                                      "where benutzerid = %1").arg(first)));
    ASSERT_TRUE(q.next());
    // Six numbers are joined into one text, so a single comparison checks the row and a failure
    // prints it whole.
    EXPECT_EQ(QStringLiteral("%1/%2/%3/%4/%5/%6").arg(q.value(0).toInt()).arg(q.value(1).toInt()).arg(q.value(2).toInt())
                  .arg(q.value(3).toInt()).arg(q.value(4).toInt()).arg(q.value(5).toInt()),
              QStringLiteral("300/300/100/0/0/1"));
    // Ends the open select before the same tables are written through the other connection.
    q.finish();

    // Creator with rows: copies, except the spacing and the view state.
    DisplaySettingsEntry mine = display.ReadDisplaySettings();
    mine.fanwidth = 33;
    mine.fanspacing = 9;
    // Quotes and a non-ASCII letter show that the text survives both the write and the copy to the
    // new user.
    mine.backgroundimagefile = QStringLiteral("Grundriß 'A'.png");
    ASSERT_EQ(display.WriteDisplaySettings(mine), 0);
    DisplayPositionEntry where = display.LoadDisplayPosition();
    where.HLeft = 44;
    where.BWidth = 250;
    where.zoomfactor = 70;
    where.xpos = 7;
    where.ypos = 8;
    where.lastzone = 9;
    ASSERT_EQ(display.SaveDisplayPosition(where), 0);

    const int second = ops.InsertUserInternal(1, QStringLiteral("zweiter"), QStringLiteral("pw"), QString(), 3, true, 0);
    ASSERT_EQ(second, first + 1);
    // Expected are the creator's values apart from the exceptions: spacing 9 becomes 5, zoom 70
    // becomes 100, the position 7/8 becomes 0/0 and the last zone 9 becomes 1. Width 33, left edge
    // 44 and 250 are copied.
    DisplaySettingsEntry expected = mine;
    expected.fanspacing = 5;
    DisplayPositionEntry expectedWhere = where;
    expectedWhere.zoomfactor = 100;
    expectedWhere.xpos = 0;
    expectedWhere.ypos = 0;
    expectedWhere.lastzone = 1;
    // Read back as the new user would.
    ASSERT_EQ(VAL(int32_t, object->LogoutUser(v)), 0);
    // The logout closed the gate, so the object has to connect again before the second user can
    // log in.
    ASSERT_EQ(VAL(int32_t, object->InitDatabaseConnection(1, v)), 0);
    ASSERT_EQ(VAL(int32_t, object->LoginUser(QStringLiteral("zweiter"), QStringLiteral("pw"), 1, v)), second);
    EXPECT_EQ(VAL(DisplaySettingsEntry, object->ReadDisplaySettings(v)), expected);
    EXPECT_EQ(VAL(DisplayPositionEntry, object->LoadDisplayPosition(v)), expectedWhere);
}

} // namespace

int main(int argc, char **argv) { return RunApiTests(argc, argv); }
