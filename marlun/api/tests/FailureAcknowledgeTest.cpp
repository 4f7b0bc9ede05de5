// Acknowledging a list of failures in one transaction, on a real database:
// the rows, acknowledger and time stamps are those that one call per
// failure gives, a failure inside the transaction leaves every row as it
// was, and the guards refuse as for a single failure.

#include "marlun/api/ruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "marlun/model/datenmodul.h"
#include "marlun/model/ruvoUser.h"
#include "testsupport/database/TestDatabase.h"

#include <QSqlQuery>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

class Acknowledge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        // 3,000 rows of configuration 1 (every fifth acknowledged by "meier"),
        // a few of configuration 2 with the same kind of numbers around them.
        run(QStringLiteral("execute block as declare i integer = 1; begin while (i <= 3000) do begin "
                           "insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                           "luefteradresse, quittierung, schnittstelle) values (:i, 1, dateadd(-mod(:i, 90) day to "
                           "date '2026-05-31'), dateadd(mod(:i * 37, 86400) second to time '00:00:00'), 9, '' || mod(:i, 100), "
                           "case when mod(:i, 5) = 0 then 'meier' else '' end, 'COM-A'); i = i + 1; end end"));
        for (int id : {3001, 3002, 3003})
            run(QStringLiteral("insert into ruvo_fehlerlog (fehlernummer, konfigurationid, datum, zeit, fehlercode, "
                               "luefteradresse, quittierung, schnittstelle) values (?, 2, date '2026-05-01', time '08:00:00', "
                               "9, '5', '', 'COM-B')"),
                {QVariant(id)});
        run(QStringLiteral("insert into ruvo_benutzer (konfigurationid, benutzerid, datum, uhrzeit, benutzername, passwort, "
                           "personenname, benutzergruppenid) values (1, (select coalesce(max(benutzerid), 0) + 1 from "
                           "ruvo_benutzer where konfigurationid = 1), current_date, current_time, 'beobachter', ?, 'B', 4)"),
            {PasswordHash::Generate(QStringLiteral("pw"))});
        MarlunLibraryStart();
        m = std::make_unique<TruvoMarlun>();
        login(kAdmin, kAdminPassword);
    }
    void TearDown() override
    {
        m.reset();
        datenmodul()->Close();
    }
    void login(const QString &user, const QString &password)
    {
        m->LogoutUser(v);
        ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        ASSERT_GT(VAL(int32_t, m->LoginUser(user, password, 1, v)), 0) << user.toStdString();
    }
    QSqlDatabase db()
    {
        if (!conn.isValid())
            conn = tdb.Open();
        return conn;
    }
    void run(const QString &sql, const QVariantList &binds = {})
    {
        QString error;
        ASSERT_TRUE(RunSql(db(), sql, binds, &error)) << sql.toStdString() << " " << error.toStdString();
    }
    // Every column of every row.
    QStringList table()
    {
        return SqlRows(db(), QStringLiteral("select fehlernummer, konfigurationid, datum, zeit, fehlercode, luefteradresse, "
                                            "quittierung, schnittstelle from ruvo_fehlerlog order by fehlernummer"));
    }
    void setAcknowledgers(const QStringList &rows)
    {
        for (const QString &r : rows) {
            const QStringList f = r.split(QLatin1Char('|'));
            run(QStringLiteral("update ruvo_fehlerlog set quittierung = ? where fehlernummer = ?"), {f.at(6), f.at(0).toInt()});
        }
    }

    TestDatabase tdb;
    QSqlDatabase conn;
    int32_t v = 0;
    std::unique_ptr<TruvoMarlun> m;
};
} // namespace

TEST_F(Acknowledge, AListGivesTheRowsThatOneCallPerFailureGives)
{
    // The list as the failure list sends it (newest first, unacknowledged
    // only), and the awkward members: an acknowledged row (overwritten as a
    // single call does), a repeated number, numbers of another configuration
    // and numbers that do not exist.
    QVector<int32_t> ids;
    for (int32_t id = 3000; id >= 1; --id)
        if (id % 5 != 0)
            ids << id;
    ids << 10 << 17 << 17 << 3002 << 0 << -4 << 99999;
    const QStringList before = table();

    for (int32_t id : ids)
        ASSERT_EQ(VAL(int32_t, m->AcknowledgeFailure(id, v)), 0);
    const QStringList oneByOne = table();
    ASSERT_NE(oneByOne, before);
    setAcknowledgers(before);
    ASSERT_EQ(table(), before);

    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailures(ids, v)), 0);
    EXPECT_EQ(table(), oneByOne);
    EXPECT_EQ(SqlRows(db(), QStringLiteral("select count(*) from ruvo_fehlerlog where konfigurationid = 1 and "
                                           "quittierung = 'admin'")),
              QStringList{QStringLiteral("2401")});

    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailures({}, v)), 0);
    EXPECT_EQ(table(), oneByOne);
}

TEST_F(Acknowledge, AFailureInsideTheTransactionLeavesEveryRowAsItWas)
{
    // The database refuses one row in the middle of the list: the rows
    // stored before it in the same transaction are taken back as well.
    run(QStringLiteral("create exception ack_refused 'refused by the test'"));
    run(QStringLiteral("create trigger ack_refuse for ruvo_fehlerlog before update as "
                       "begin if (new.fehlernummer = 1500) then exception ack_refused; end"));
    QVector<int32_t> ids;
    for (int32_t id = 1; id <= 3000; ++id)
        ids << id;
    const QStringList before = table();
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailures(ids, v)), -2);
    EXPECT_EQ(table(), before);
    // The library's connection is usable afterwards, for the list and single rows.
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailure(7, v)), 0);
    EXPECT_EQ(SqlRows(db(), QStringLiteral("select quittierung from ruvo_fehlerlog where fehlernummer = 7")),
              QStringList{kAdmin});
    run(QStringLiteral("drop trigger ack_refuse"));
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailures({8, 9}, v)), 0);
    EXPECT_EQ(SqlRows(db(), QStringLiteral("select count(*) from ruvo_fehlerlog where quittierung = 'admin'")),
              QStringList{QStringLiteral("3")});
}

TEST_F(Acknowledge, RefusedAsASingleFailureIs)
{
    const QStringList before = table();
    // Without the write right on 4016 (observers), while locked, logged out.
    login(QStringLiteral("beobachter"), QStringLiteral("pw"));
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailure(1, v)), -1);
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailures({1, 2}, v)), -1);
    login(kAdmin, kAdminPassword);
    ASSERT_EQ(VAL(int32_t, m->LockServer(v)), 0);
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailures({1, 2}, v)), -1);
    m->UnlockServer(kAdminPassword, v);
    m->LogoutUser(v);
    EXPECT_EQ(VAL(int32_t, m->AcknowledgeFailures({1, 2}, v)), -1);
    EXPECT_EQ(table(), before);
}

int main(int argc, char **argv)
{
    return RunApiTests(argc, argv);
}
