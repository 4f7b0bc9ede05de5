// Permissions, login, users and configurations against a real embedded
// database made from the site schema.

#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/model/LoginOperations.h"
#include "marlun/model/MarlunBenutzer.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/MarlunKonfigurationen.h"
#include "marlun/model/UserDb.h"
#include "marlun/model/datenmodul.h"
#include "testsupport/database/TestDatabase.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Rights of the test groups: 1 administrator, 2 user manager, 3 operator,
// 6 a group above 5 that may close through its users' flag.
struct Right { int group; int object; const char *letters; };
// A group without a row for an object has no right on it, and a row with empty letters, such as
// group 3 on 4011, gives none either. The refusals in the tests rest on these gaps: group 2 has no
// row for 4011, 4014 or 4025 and only "L" on 4006, so adding one of them changes what chef may do.
const Right kRights[] = {
    {1, 1000, "LS"}, {1, 4005, "LS"}, {1, 4006, "LS"}, {1, 4008, "S"}, {1, 4009, "S"}, {1, 4010, "S"},
    {1, 4011, "S"}, {1, 4012, "L"}, {1, 4014, "S"}, {1, 4025, "S"},
    {2, 4005, "LS"}, {2, 4006, "L"}, {2, 4008, "S"}, {2, 4009, "S"}, {2, 4010, "S"}, {2, 4012, "L"},
    {3, 4008, "S"}, {3, 4010, "S"}, {3, 4011, ""},
    {6, 2000, "L"},
};

// Google Test builds a new fixture object for each test, so each one starts with its own database
// and settings directory and nothing one test stores reaches the next. The tests drive the model
// objects and compare their results with what plain SQL finds in the tables.
class UsersDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir.isValid());
        // The variables are set before any model object exists, so that settings are looked up
        // under the temporary directory and not in the account running the tests. They stay set in
        // the process; the next SetUp points them to its own directory.
        qputenv("XDG_CONFIG_DIRS", settingsDir.filePath(QStringLiteral("system")).toUtf8());
        qputenv("XDG_CONFIG_HOME", settingsDir.filePath(QStringLiteral("user")).toUtf8());
        qputenv("VENTIQ_DB_CREDENTIALS", settingsDir.filePath(QStringLiteral("none.conf")).toUtf8());
        // A failed assertion here ends SetUp and Google Test skips the test body, but TearDown
        // still runs. That works because resetting an empty unique_ptr does nothing.
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        module = std::make_unique<Tdatenmodul>();
        QString err;
        ASSERT_TRUE(module->Open(tdb.Path(), &err)) << err.toStdString();
        sql = std::make_unique<TMarlunDatenbank>(module.get());
        // The started flag is set by hand. While it is false, logins answer -2 and the
        // configuration count answers -1, so nearly all tests need it.
        sql->FSystemStarted = true;
        // The order is fixed: each object is constructed from references to the ones made before
        // it, with the database access first and the login operations, which take all four, last.
        perms = std::make_unique<TMarlunBerechtigungen>(*sql);
        users = std::make_unique<TMarlunBenutzer>(*sql, *perms);
        configs = std::make_unique<TMarlunKonfigurationen>(*sql, *perms);
        ops = std::make_unique<TLoginOperations>(*sql, *perms, *users, *configs);

        // The schema has no unique key over group and object: allow duplicate rows.
        QSqlQuery pk(db());
        // The answer comes from the database's own catalogue. It decides whether the permissions
        // test may add a second row for group 2 and object 4005, which a primary key would reject.
        pk.exec(QStringLiteral("select 1 from rdb$relation_constraints where rdb$relation_name = 'RUVO_BENGRUPPEBERECHT' "
                               "and rdb$constraint_type = 'PRIMARY KEY'"));
        hasRightsKey = pk.next();

        // The rows that came with the schema are replaced as a whole, so the rights in force are
        // exactly those of kRights.
        run(QStringLiteral("delete from ruvo_bengruppeberecht"));
        for (const Right &r : kRights)
            run(QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (?, ?, ?)"),
                {r.group, r.object, QString::fromLatin1(r.letters)});
        // User 1 stays; he is the admin who logs in with TestDatabase::kAdminPassword. The users
        // added below take numbers 2 to 8, which is why the first user inserted by a test is
        // expected to get 9.
        run(QStringLiteral("delete from ruvo_benutzer where benutzerid <> 1"));
        addUser(1, 2, QStringLiteral("chef"), QStringLiteral("chefpw"), 2);
        addUser(1, 3, QStringLiteral("bob"), QStringLiteral("bobpw"), 3);
        addUser(1, 4, QStringLiteral("gesperrt"), QStringLiteral("lockpw"), 3, QStringLiteral("X"));
        // Users 5 and 6 share a name on purpose. Such a pair can only be set up by direct SQL,
        // since InsertUser refuses a name already taken in the configuration.
        addUser(1, 5, QStringLiteral("doppelt"), QStringLiteral("d1"), 3);
        addUser(1, 6, QStringLiteral("doppelt"), QStringLiteral("d2"), 3);
        // The small "x" checks that the lock flag counts in either letter case.
        addUser(1, 7, QStringLiteral("klein"), QStringLiteral("kpw"), 3, QStringLiteral("x"));
        // Group 6 has no row for 4010 in kRights, so whatever this user may do there can only come
        // from the closing flag, the last argument.
        addUser(1, 8, QStringLiteral("schliesser"), QStringLiteral("spw"), 6, QStringLiteral(" "), 1);
    }

    void TearDown() override
    {
        // Destruction runs against the order of construction, so no object outlives one it was
        // given a reference to. The module goes last and before the member tdb, so it is gone
        // while the test database still exists.
        ops.reset();
        configs.reset();
        users.reset();
        perms.reset();
        sql.reset();
        module.reset();
    }

    // The helpers work on the module's own connection, the same one the model objects use through
    // it.
    QSqlDatabase db() { return module->TolvaNTConnection(); }

    // Values are bound to the question marks in list order. An assertion that fails in here marks
    // the test as failed but leaves only this helper; the calling test goes on with its next line.
    void run(const QString &text, const QVariantList &values = {})
    {
        QSqlQuery q(db());
        ASSERT_TRUE(q.prepare(text)) << q.lastError().text().toStdString() << " " << text.toStdString();
        for (const QVariant &v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << text.toStdString();
    }

    // Gives the first column of the first row. A statement that fails and one without rows both
    // give an invalid QVariant, which reads as 0 through toInt and as an empty string through
    // toString.
    QVariant one(const QString &text, const QVariantList &values = {})
    {
        QSqlQuery q(db());
        q.prepare(text);
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }

    // Writes the row directly, past the checks for rights and unique names, so that tests can also
    // set up states the model would refuse. The password is stored hashed, and the fixed date 2
    // January 2024 is what the login test expects to read back.
    void addUser(int cfg, int id, const QString &name, const QString &pw, int group, const QString &flag = QStringLiteral(" "),
                 int mayClose = 0)
    {
        run(QStringLiteral("insert into ruvo_benutzer (konfigurationid, benutzerid, datum, uhrzeit, benutzername, passwort, "
                           "personenname, sperrkennzeichen, benutzergruppenid, mayclose) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {cfg, id, QDate(2024, 1, 2), QTime(3, 4, 5), name, PasswordHash::Generate(pw), name + QStringLiteral(" Person"), flag,
             group, mayClose});
    }

    // Journal events of the login table in alphabetical order (rows written
    // within one clock tick have no order of their own).
    QString journal()
    {
        QString events;
        QSqlQuery q(db());
        q.exec(QStringLiteral("select event from ruvo_logins order by event"));
        while (q.next())
            events += q.value(0).toString();
        return events;
    }

    // Logs in to configuration 1 and returns the user number, or a negative code on refusal. A
    // good login replaces whoever was logged in before, so tests change users without logging out.
    int login(const char *name, const char *pw) { return users->LoginUser(QString::fromUtf8(name), QString::fromUtf8(pw), 1); }

    QTemporaryDir settingsDir;
    // Declared before the model objects, so it is also destroyed after them, even if one of them
    // were still set when the fixture goes.
    TestDatabase tdb;
    std::unique_ptr<Tdatenmodul> module;
    std::unique_ptr<TMarlunDatenbank> sql;
    std::unique_ptr<TMarlunBerechtigungen> perms;
    std::unique_ptr<TMarlunBenutzer> users;
    std::unique_ptr<TMarlunKonfigurationen> configs;
    std::unique_ptr<TLoginOperations> ops;
    bool hasRightsKey = false;
};
} // namespace

// ---------------------------------------------------------------------------
TEST(PermissionLetters, StoredTextToLetters)
{
    // Only capital L and S survive, in their stored order: "S L" becomes "SL" and is not sorted to
    // "LS", while small letters are dropped like any other character.
    const std::pair<const char *, const char *> cases[] = {
        {"LSX", "LS"}, {"S L", "SL"}, {"x", ""}, {"", ""}, {"ls", ""}, {"SL", "SL"}, {"L", "L"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TMarlunBerechtigungen::KeepLetters(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
}

TEST_F(UsersDb, PermissionsFromTableWithDuplicatesAndClosingRight)
{
    // The right is in the table already, but without a login there is no group to take it from, so
    // the answer is empty.
    EXPECT_EQ(perms->GetUserAuthorisation(4005), QString()); // before login
    if (!hasRightsKey) {
        run(QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (2, 4005, 'X')"));
    }
    // These rows must be stored before the login, because rights are read at that moment. Their
    // odd texts show that the letters are filtered on the way in.
    run(QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (2, 4100, 'LSX')"));
    run(QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (2, 4101, 'S L')"));
    ASSERT_EQ(login("chef", "chefpw"), 2);
    EXPECT_EQ(perms->GetUserAuthorisation(4100), QStringLiteral("LS"));
    EXPECT_EQ(perms->GetUserAuthorisation(4101), QStringLiteral("SL"));
    // The added duplicate holds only "X", which filters down to nothing. If the later row won, the
    // answer would be empty instead of "LS".
    EXPECT_EQ(perms->GetUserAuthorisation(4005), QStringLiteral("LS")); // the first row read wins
    EXPECT_EQ(perms->GetUserAuthorisation(4999), QString());
    EXPECT_EQ(perms->GetUserAuthorisation(4010), QStringLiteral("S")); // group 2 has its own row

    // Rights added while logged in count from the next login on.
    run(QStringLiteral("insert into ruvo_bengruppeberecht (gruppenid, objektid, berechtigung) values (2, 4102, 'L')"));
    EXPECT_EQ(perms->GetUserAuthorisation(4102), QString());

    // The application lock hides the rights from queries as long as it is set.
    sql->FLocked = true;
    EXPECT_EQ(perms->GetUserAuthorisation(4100), QString());
    sql->FLocked = false;

    // A group above 5 with the closing flag gets 4010; group 3 without it does not.
    ASSERT_EQ(login("schliesser", "spw"), 8);
    // Group 6 has no row for 4010, so "LS" comes from the user's closing flag alone. The row for
    // 2000 is still read from the table as usual.
    EXPECT_EQ(perms->GetUserAuthorisation(4010), QStringLiteral("LS"));
    EXPECT_EQ(perms->GetUserAuthorisation(2000), QStringLiteral("L"));
    // Bob gets the same flag, but his group 3 is not above 5. His 4010 therefore stays at the "S"
    // of the group's own row instead of rising to "LS", and the empty row for 4011 still gives
    // nothing.
    run(QStringLiteral("update ruvo_benutzer set mayclose = 1 where benutzerid = 3"));
    ASSERT_EQ(login("bob", "bobpw"), 3);
    EXPECT_EQ(perms->GetUserAuthorisation(4011), QString());
    EXPECT_EQ(perms->GetUserAuthorisation(4010), QStringLiteral("S"));
}

TEST_F(UsersDb, DuplicateRightsRowsAreAllowedBySchema)
{
    // Two rows of one group and object may exist; the first read wins.
    EXPECT_FALSE(hasRightsKey);
}

// ---------------------------------------------------------------------------
TEST_F(UsersDb, LoginResultsAndJournal)
{
    // A result is the user number or a code: -4 while the application is locked, -2 while the
    // database is closed, -1 for refused credentials. The events column shows that a name matching
    // no user, or more than one, leaves no journal entry.
    struct Case { const char *what; bool locked, closed; const char *name, *pw; int result; const char *events; };
    const Case cases[] = {
        {"application locked", true, false, "chef", "chefpw", -4, ""},
        {"database closed", false, true, "chef", "chefpw", -2, ""},
        {"unknown user", false, false, "niemand", "x", -1, ""},
        {"duplicate name", false, false, "doppelt", "d1", -1, ""},
        {"wrong password", false, false, "chef", "falsch", -1, "P"},
        {"locked user, right password", false, false, "gesperrt", "lockpw", -1, "L"},
        {"locked user, wrong password", false, false, "gesperrt", "nein", -1, "P"},
        {"lower-case x locks too", false, false, "klein", "kpw", -1, "L"},
        {"success", false, false, "chef", "chefpw", 2, "I"},
        {"the stored hash is no password", false, false, "chef", "", -1, "P"},
    };
    // The password is judged before the user's lock flag: "gesperrt" with a wrong password is
    // journalled as P, and only the right password leads to L. The caller gets -1 in both cases
    // and cannot tell them apart.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // journal() joins all rows of the table, so the events of the round before must be gone.
        run(QStringLiteral("delete from ruvo_logins"));
        sql->FLocked = c.locked;
        sql->FSystemStarted = !c.closed;
        // An empty password in the table stands for the hash stored for user 2. Typing that stored
        // text must fail like any wrong password, so a copy of the column is no way in.
        const QString pw = QString::fromLatin1(c.pw).isEmpty()
                               ? one(QStringLiteral("select passwort from ruvo_benutzer where benutzerid = 2")).toString()
                               : QString::fromLatin1(c.pw);
        EXPECT_EQ(users->LoginUser(QString::fromLatin1(c.name), pw, 1), c.result);
        EXPECT_EQ(journal(), QString::fromLatin1(c.events));
        // Both flags are put back before the checks below. With FLocked still set the rights query
        // would be empty anyway and would prove nothing about the failed login.
        sql->FLocked = false;
        sql->FSystemStarted = true;
        // The last case runs with chef still logged in from the success before it, so it shows
        // that a failed login also drops the previous user. The locked and closed cases are left
        // out, since they are turned away before credentials count.
        if (c.result < 0 && !c.locked && !c.closed) {
            // A failed login leaves nobody with rights.
            EXPECT_EQ(users->user.UserID, -1);
            EXPECT_EQ(users->GetCurrentUserInformation().userid, -1);
            EXPECT_EQ(perms->GetUserAuthorisation(4005), QString());
        }
    }
    ASSERT_EQ(login("chef", "chefpw"), 2);
    EXPECT_EQ(users->user.ConfigurationName, QStringLiteral("Konfiguration 1"));
    const UserEntry me = users->GetCurrentUserInformation();
    EXPECT_EQ(me.userid, 2);
    // The current user's entry carries -1 as its lock value, unlike the user list, where the field
    // is 0 or 1.
    EXPECT_EQ(me.UserLock, -1);
    EXPECT_EQ(me.date.date(), QDate(2024, 1, 2));
}

TEST_F(UsersDb, LockAndUnlock)
{
    EXPECT_EQ(users->LockServer(), -1); // nobody logged in
    ASSERT_EQ(login("bob", "bobpw"), 3);
    EXPECT_EQ(users->LockServer(), -2); // operator without "S" on 4011
    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    // Drops the login events so far, so that only the locking and unlocking below is counted at
    // the end.
    run(QStringLiteral("delete from ruvo_logins"));
    EXPECT_EQ(users->LockServer(), 0);
    EXPECT_TRUE(sql->FLocked);
    // Locking twice is refused, with the same -1 as when nobody is logged in.
    EXPECT_EQ(users->LockServer(), -1);
    EXPECT_EQ(users->GetUserFirst(1).userid, -1);
    // The refused login leaves the admin in place: his password still lifts the lock a few lines
    // further down.
    EXPECT_EQ(users->LoginUser(QStringLiteral("chef"), QStringLiteral("chefpw"), 1), -4);
    EXPECT_EQ(users->UnlockServer(QStringLiteral("falsch")), -3);
    // What the user record holds as Passwort does not unlock; the password itself has to be typed.
    EXPECT_EQ(users->UnlockServer(users->user.Passwort), -3);
    EXPECT_TRUE(sql->FLocked);
    EXPECT_EQ(users->UnlockServer(QString::fromLatin1(TestDatabase::kAdminPassword)), 0);
    EXPECT_FALSE(sql->FLocked);
    EXPECT_EQ(users->UnlockServer(QString::fromLatin1(TestDatabase::kAdminPassword)), 0); // also when not locked
    // One L for the lock that succeeded and one U for each of the two unlocks that returned 0,
    // including the one with no lock set. The refused attempts leave no entry.
    EXPECT_EQ(journal(), QStringLiteral("LUU"));
}

TEST_F(UsersDb, LogoutNeedsRightAndClearsUser)
{
    EXPECT_EQ(ops->LogoutUser(), -1);
    ASSERT_EQ(login("chef", "chefpw"), 2);
    sql->FLocked = true;
    // While the application is locked the logout is refused and the user stays logged in, as the
    // next line checks.
    EXPECT_EQ(ops->LogoutUser(), -2);
    EXPECT_EQ(users->user.UserID, 2);
    sql->FLocked = false;
    run(QStringLiteral("delete from ruvo_logins"));
    bool cleared = false;
    // The callback holds a reference to a local variable, so it must not be called after this test
    // body has ended.
    ops->ClearCaches = [&] { cleared = true; };
    EXPECT_EQ(ops->LogoutUser(), 0);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(journal(), QStringLiteral("O"));
    EXPECT_EQ(users->user.UserID, -1);
    // A logout also takes back the started flag. That is why the login at the end fails with -2,
    // as for a closed database, although name and password are right.
    EXPECT_FALSE(sql->FSystemStarted);
    EXPECT_EQ(perms->GetUserAuthorisation(4005), QString());
    EXPECT_EQ(users->LoginUser(QStringLiteral("chef"), QStringLiteral("chefpw"), 1), -2);
}

// ---------------------------------------------------------------------------
TEST_F(UsersDb, UserListShowsOwnGroupAndBelowByName)
{
    ASSERT_EQ(login("chef", "chefpw"), 2);
    QStringList names;
    QList<int> locks;
    // The listing is a running cursor: GetUserFirst starts it, GetUserNext continues it, and an
    // entry with userid -1 marks the end. Asking again after the end gives -1 once more.
    for (UserEntry e = users->GetUserFirst(1); e.userid != -1; e = users->GetUserNext()) {
        names << e.username;
        locks << e.UserLock;
    }
    // Chef is in group 2 and sees the seven users of groups 2 and above; the admin in group 1 is
    // missing. The admin's own list further down has all eight.
    EXPECT_EQ(names, (QStringList{QStringLiteral("bob"), QStringLiteral("chef"), QStringLiteral("doppelt"), QStringLiteral("doppelt"),
                                  QStringLiteral("gesperrt"), QStringLiteral("klein"), QStringLiteral("schliesser")}));
    // Both "X" and "x" are shown as lock 1, here for "gesperrt" and "klein".
    EXPECT_EQ(locks, (QList<int>{0, 0, 0, 0, 1, 1, 0}));
    EXPECT_EQ(users->GetUserNext().userid, -1);

    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    int count = 0;
    for (UserEntry e = users->GetUserFirst(1); e.userid != -1; e = users->GetUserNext())
        ++count;
    EXPECT_EQ(count, 8);

    QList<int> groups;
    for (UserGroupEntry g = users->GetUserGroupFirst(); g.usergroupid != -1; g = users->GetUserGroupNext())
        groups << g.usergroupid;
    // Group 6 is not listed, although "schliesser" belongs to it.
    EXPECT_EQ(groups, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(users->GetUserGroupNext().usergroupid, -1); // no listing running

    ASSERT_EQ(login("bob", "bobpw"), 3);
    EXPECT_EQ(users->GetUserFirst(1).userid, -1); // no "L" on 4005
    EXPECT_EQ(users->GetUserGroupFirst().usergroupid, -1);
}

TEST_F(UsersDb, ChangesRefusedForMorePowerfulTargetsAndSelfDelete)
{
    ASSERT_EQ(login("chef", "chefpw"), 2);
    const QString adminHash = one(QStringLiteral("select passwort from ruvo_benutzer where benutzerid = 1")).toString();
    // A smaller group number means more power. Chef in group 2 may therefore not touch the admin
    // in group 1, neither to lock, delete nor give him a new password, and the queries below check
    // that the row is unchanged.
    EXPECT_EQ(users->UpdateUser(1, 1, QStringLiteral("admin"), QStringLiteral("x"), 1, 2, 0), -1);
    EXPECT_EQ(users->DeleteUser(1, 1), -1);
    EXPECT_EQ(users->ChangePassword(1, 1, QString(), QStringLiteral("neu")), -1);
    EXPECT_EQ(one(QStringLiteral("select sperrkennzeichen from ruvo_benutzer where benutzerid = 1")).toString().trimmed(), QString());
    EXPECT_EQ(one(QStringLiteral("select passwort from ruvo_benutzer where benutzerid = 1")).toString(), adminHash);

    // Raising someone into a more powerful group is refused too.
    EXPECT_EQ(users->UpdateUser(1, 3, QStringLiteral("bob"), QStringLiteral("Bob"), 0, 1, 0), -1);
    EXPECT_EQ(users->DeleteUser(1, 2), -1); // oneself

    // The two numbers after the person's name are the lock and the group. Bob is locked, stored as
    // "X", and moved to group 2, which is allowed because it equals chef's own group and is not
    // above it.
    EXPECT_EQ(users->UpdateUser(1, 3, QStringLiteral("bob"), QStringLiteral("Bob B"), 1, 2, 1), 0);
    EXPECT_EQ(one(QStringLiteral("select sperrkennzeichen from ruvo_benutzer where benutzerid = 3")).toString(), QStringLiteral("X"));
    EXPECT_EQ(one(QStringLiteral("select benutzergruppenid from ruvo_benutzer where benutzerid = 3")).toInt(), 2);

    // A display row for user 5, so that the deletion can be seen to remove what belongs to the
    // user along with the user.
    run(QStringLiteral("insert into ruvo_anzeigepositionen (konfigurationid, benutzerid, zoomfaktor) values (1, 5, 80)"));
    EXPECT_EQ(users->DeleteUser(1, 5), 0);
    EXPECT_EQ(one(QStringLiteral("select count(*) from ruvo_benutzer where benutzerid = 5")).toInt(), 0);
    EXPECT_EQ(one(QStringLiteral("select count(*) from ruvo_anzeigepositionen where benutzerid = 5")).toInt(), 0);
}

TEST_F(UsersDb, PasswordChanges)
{
    ASSERT_EQ(login("chef", "chefpw"), 2);
    // Another user's password with 4009: no old password needed.
    EXPECT_EQ(users->ChangePassword(1, 3, QString(), QStringLiteral("bobneu")), 0);
    EXPECT_EQ(users->CheckUserPassword(1, 3, QStringLiteral("bobneu")), 0);
    // The own password needs the old one.
    const QString before = one(QStringLiteral("select passwort from ruvo_benutzer where benutzerid = 2")).toString();
    // A refused change must leave the stored hash exactly as it was, so the column is compared
    // before and after.
    EXPECT_EQ(users->ChangePassword(1, 2, QStringLiteral("falsch"), QStringLiteral("neu")), -1);
    EXPECT_EQ(one(QStringLiteral("select passwort from ruvo_benutzer where benutzerid = 2")).toString(), before);
    EXPECT_EQ(users->ChangePassword(1, 2, QStringLiteral("chefpw"), QStringLiteral("neu")), 0);
    EXPECT_EQ(users->CheckUserPassword(1, 2, QStringLiteral("neu")), 0);
    // Another configuration needs 4014.
    EXPECT_EQ(users->ChangePassword(2, 3, QString(), QStringLiteral("x")), -1);

    struct Case { int user; const char *pw; int result; };
    // Codes of the check: 0 for a match, -2 for a wrong password, -1 for a locked user even with
    // the right password, -4 for an unknown user. The lock of the whole application answers -3
    // before any of these.
    const Case checks[] = {{3, "bobneu", 0}, {3, "bobpw", -2}, {4, "lockpw", -1}, {7, "kpw", -1}, {99, "x", -4}};
    for (const Case &c : checks)
        EXPECT_EQ(users->CheckUserPassword(1, c.user, QString::fromLatin1(c.pw)), c.result) << c.user;
    sql->FLocked = true;
    EXPECT_EQ(users->CheckUserPassword(1, 3, QStringLiteral("bobneu")), -3);
    sql->FLocked = false;
}

TEST_F(UsersDb, InsertUserNumbersAndCopiesDisplayRows)
{
    ASSERT_EQ(login("chef", "chefpw"), 2);
    // The values are chosen to differ from the expected starting values, so copied and reset
    // columns can be told apart. From this row the width 33 is copied, while the distance 9
    // becomes 5 in the new user's row.
    run(QStringLiteral("insert into ruvo_anzeigeeigenschaften (konfigurationid, benutzerid, luefterbreite, luefterabstand) values (1, 2, 33, 9)"));
    run(QStringLiteral("insert into ruvo_anzeigepositionen (konfigurationid, benutzerid, hleft, zoomfaktor, xpos, ypos, letztezone) "
                       "values (1, 2, 44, 70, 7, 8, 9)"));
    EXPECT_EQ(ops->InsertUser(1, QStringLiteral("neu"), QStringLiteral("pw"), QStringLiteral("Neu"), 1, 0), -1); // group above own
    const int id = ops->InsertUser(1, QStringLiteral("neu"), QStringLiteral("pw"), QStringLiteral("Neu"), 3, 1);
    // The highest number in use is 8, and the refused attempt above has not used one up.
    EXPECT_EQ(id, 9);
    EXPECT_EQ(users->CheckUserPassword(1, id, QStringLiteral("pw")), 0);
    EXPECT_EQ(one(QStringLiteral("select luefterbreite || '/' || luefterabstand from ruvo_anzeigeeigenschaften where benutzerid = 9")).toString(),
              QStringLiteral("33/5"));
    // Only hleft, 44, is taken over from chef's row. Zoom 70 becomes 100, the position 7/8 becomes
    // 0/0 and the last zone 9 becomes 1.
    EXPECT_EQ(one(QStringLiteral("select hleft || '/' || zoomfaktor || '/' || xpos || '/' || ypos || '/' || letztezone "
                                 "from ruvo_anzeigepositionen where benutzerid = 9")).toString(),
              QStringLiteral("44/100/0/0/1"));
    EXPECT_EQ(ops->InsertUser(2, QStringLiteral("x"), QStringLiteral("pw"), QString(), 3, 0), -1); // 4006 only "L"
}

// A user name is unique within its configuration, compared as the login
// compares it (the database's equality: letter case counts, trailing blanks
// do not): a second user of a name is refused with its own result, added or
// renamed, and nothing is stored; another configuration has names of its own.
TEST_F(UsersDb, AUserNameIsUniqueWithinItsConfiguration)
{
    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    run(QStringLiteral("insert into ruvo_konfiguration (konfigurationid, konfigurationbezeichnung) values (2, 'Zwei')"));
    // The database does the comparing, as at login: "bob " with a blank counts the existing "bob"
    // as 1, while "Bob" counts 0 until it is inserted.
    const auto count = [this](const QString &name) {
        return one(QStringLiteral("select count(*) from ruvo_benutzer where konfigurationid = 1 and benutzername = ?"), {name}).toInt();
    };
    struct Case { const char *what, *name; bool taken; };
    const Case inserts[] = {
        {"the same name", "bob", true},
        {"with a trailing blank", "bob ", true},
        {"a locked user's name", "gesperrt", true},
        {"another letter case", "Bob", false},
        {"a new name", "bobby", false},
    };
    for (const Case &c : inserts) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.name);
        const int before = count(name);
        const int32_t r = ops->InsertUser(1, name, QStringLiteral("pw"), QStringLiteral("Zweiter"), 3, 0);
        if (c.taken) {
            EXPECT_EQ(r, UserResult::NameTaken);
            EXPECT_EQ(count(name), before);
        } else {
            EXPECT_GT(r, 0);
            EXPECT_EQ(count(name), 1);
        }
    }
    // Only "Bob" and "bobby" were stored; the three refused names left no row under this person's
    // name.
    EXPECT_EQ(one(QStringLiteral("select count(*) from ruvo_benutzer where personenname = 'Zweiter'")).toInt(), 2);
    EXPECT_GT(ops->InsertUser(2, QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob 2"), 3, 0), 0);
    // The "bob" added to configuration 2 does not make the name ambiguous here. Two matches in
    // configuration 1 would have given -1.
    EXPECT_EQ(login("bob", "bobpw"), 3);

    // Renames: onto another user's name refused and nothing changed; the
    // user's own name (other fields change) and a free name are fine.
    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    EXPECT_EQ(users->UpdateUser(1, 2, QStringLiteral("bob"), QStringLiteral("Chef neu"), 0, 2, 0), UserResult::NameTaken);
    EXPECT_EQ(users->UpdateUser(1, 2, QStringLiteral("bob "), QStringLiteral("Chef neu"), 0, 2, 0), UserResult::NameTaken);
    // Both columns are read, since a refused rename must not store the new person's name either.
    EXPECT_EQ(one(QStringLiteral("select benutzername || '|' || personenname from ruvo_benutzer where benutzerid = 2")).toString(),
              QStringLiteral("chef|chef Person"));
    EXPECT_EQ(users->UpdateUser(1, 2, QStringLiteral("chef"), QStringLiteral("Chef neu"), 0, 2, 0), 0);
    EXPECT_EQ(users->UpdateUser(1, 2, QStringLiteral("Chef"), QStringLiteral("Chef neu"), 0, 2, 0), 0);
    // The rename leaves the password alone, and the login now needs the new letter case.
    EXPECT_EQ(login("Chef", "chefpw"), 2);

    // Two users that share a name from older data: either may still be
    // changed without a rename, and a rename to a free name lets both in.
    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    // An unchanged name is not held against the other user who shares it. After user 6 is renamed,
    // each name matches one user, so the logins that failed as ambiguous now succeed.
    EXPECT_EQ(users->UpdateUser(1, 5, QStringLiteral("doppelt"), QStringLiteral("Erster"), 0, 3, 0), 0);
    EXPECT_EQ(users->UpdateUser(1, 6, QStringLiteral("doppelt2"), QStringLiteral("Zweiter"), 0, 3, 0), 0);
    EXPECT_EQ(login("doppelt", "d1"), 5);
    EXPECT_EQ(login("doppelt2", "d2"), 6);
}

// Passwords stored in the first form (tick salt and one MD5) still log in;
// the first good login stores the salted, slow form instead, which serves
// every later check. A wrong password fails against either form and renews
// nothing.
TEST_F(UsersDb, AnOldFormPasswordLogsInAndIsStoredInTheNewForm)
{
    const auto stored = [this] { return one(QStringLiteral("select passwort from ruvo_benutzer where benutzerid = 3")).toString(); };
    // The row is rewritten to the old form with a fixed salt, so the exact text is known and any
    // renewal shows up as a difference.
    const QString old = PasswordHash::LegacyForm(QStringLiteral("bobpw"), QStringLiteral("0012ABCD"));
    run(QStringLiteral("update ruvo_benutzer set passwort = ? where benutzerid = 3"), {old});
    run(QStringLiteral("delete from ruvo_logins"));
    EXPECT_EQ(login("bob", "falsch"), -1);
    EXPECT_EQ(stored(), old);
    EXPECT_EQ(users->CheckUserPassword(1, 3, QStringLiteral("bobpw")), 0); // a check renews nothing
    EXPECT_EQ(stored(), old);

    // Only this successful login may rewrite the column; the failed login and the plain check
    // above left it as it was.
    EXPECT_EQ(login("bob", "bobpw"), 3);
    const QString renewed = stored();
    EXPECT_TRUE(renewed.startsWith(QStringLiteral("pbkdf2-sha256$"))) << renewed.toStdString();
    EXPECT_TRUE(PasswordHash::Check(QStringLiteral("bobpw"), renewed));
    // The unlock has to accept the password after the renewal as well, within the same session in
    // which the stored text changed.
    EXPECT_EQ(users->UnlockServer(QStringLiteral("bobpw")), 0);
    EXPECT_EQ(users->UnlockServer(QStringLiteral("falsch")), -3);

    EXPECT_EQ(login("bob", "falsch"), -1);
    EXPECT_EQ(users->CheckUserPassword(1, 3, QStringLiteral("falsch")), -2);
    EXPECT_EQ(login("bob", "bobpw"), 3);
    EXPECT_EQ(stored(), renewed); // the current form stays
    // Two good logins, two failed ones and one unlock give "IIPPU". The password checks and the
    // refused unlock are not journalled.
    EXPECT_EQ(journal(), QStringLiteral("IIPPU"));
}

// ---------------------------------------------------------------------------
TEST_F(UsersDb, AutoLoginPassword)
{
    namespace R = ReversiblePasswordEncryption;
    // No built-in keys: without the site's key setting nothing is stored.
    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    EXPECT_EQ(users->SetAutoLoginPassword(1, 1, QStringLiteral("pw")), -5);
    EXPECT_EQ(users->GetEncryptedAutoLognUserData().configurationID, -1);
    // Marks nobody as logged in without calling LogoutUser, which would also clear the started
    // flag and make the next logins fail with -2.
    users->user.UserID = -1;

    // From here on keys exist. The test builds the same keys for itself, so that it can decrypt
    // what the model stores and compare it with the plain password.
    ASSERT_TRUE(R::GenerateKeys());
    TReversibleKeys keys;
    ASSERT_TRUE(R::BuildKeys(0, keys));

    EXPECT_EQ(users->SetAutoLoginPassword(1, 3, QStringLiteral("pw")), -3); // nobody logged in
    ASSERT_EQ(login("bob", "bobpw"), 3);
    sql->FLocked = true; // the application lock refuses even the own account
    EXPECT_EQ(users->SetAutoLoginPassword(1, 3, QStringLiteral("bobpw")), -3);
    sql->FLocked = false;
    EXPECT_EQ(users->SetAutoLoginPassword(1, 2, QStringLiteral("pw")), -3); // another user without 4025
    // One's own account needs no right on 4025, which group 3 lacks; for another user the line
    // before was refused with -3.
    EXPECT_EQ(users->SetAutoLoginPassword(1, 3, QStringLiteral("bobpw")), 0);

    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    EXPECT_EQ(users->SetAutoLoginPassword(1, 4, QStringLiteral("pw")), -1); // locked user
    EXPECT_EQ(users->SetAutoLoginPassword(1, 99, QStringLiteral("pw")), -4);
    EXPECT_EQ(users->SetAutoLoginPassword(1, 2, QStringLiteral("chefpw")), 0);
    AutoLoginData d = users->GetEncryptedAutoLognUserData();
    EXPECT_EQ(d.username, QStringLiteral("chef"));
    EXPECT_EQ(d.configurationID, 1);
    EXPECT_EQ(d.password.size(), 66);
    EXPECT_EQ(R::ReversibleDecrypt(d.password, keys), QStringLiteral("chefpw"));
    // There is one auto-login user at a time: storing chef's password removed the one stored for
    // bob just before.
    EXPECT_EQ(one(QStringLiteral("select count(*) from ruvo_benutzer where autologinpasswort is not null")).toInt(), 1);
    QStringList autoLoginUsers;
    for (UserEntry e = users->GetUserFirst(1); e.userid != -1; e = users->GetUserNext())
        if (e.IsAutoLoginUser)
            autoLoginUsers << e.username;
    EXPECT_EQ(autoLoginUsers, QStringList{QStringLiteral("chef")}); // bob's was cleared

    // What the cipher cannot give back whole is refused, and the auto-login
    // user stays as it was.
    for (const QString &whole : {QString(32, QLatin1Char('x')), QStringLiteral("!~")})
        EXPECT_TRUE(R::HoldsWhole(whole)) << whole.toStdString();
    // The limit lies between 32 characters, accepted above, and 33. A trailing blank and the euro
    // sign are refused as well, because the decrypted password would not equal the one given.
    // After each refusal chef's entry must still decrypt.
    for (const QString &cut : {QString(33, QLatin1Char('x')), QString(40, QLatin1Char('y')), QStringLiteral("pw "), QStringLiteral("pw\u20ac")}) {
        EXPECT_EQ(users->SetAutoLoginPassword(1, 3, cut), UserResult::NotStorableWhole) << cut.toStdString();
        EXPECT_EQ(R::ReversibleDecrypt(users->GetEncryptedAutoLognUserData().password, keys), QStringLiteral("chefpw"));
    }

    // A store that fails keeps the previous auto-login user.
    run(QStringLiteral("create exception e_users_autologin 'nein'"));
    // The trigger fails only when user 3 is given an auto-login password. Clearing chef's old
    // entry would pass, so finding chef still there afterwards shows that the change is made as a
    // whole or not at all.
    run(QStringLiteral("create trigger t_users_autologin for ruvo_benutzer before update as begin "
                       "if (new.benutzerid = 3 and new.autologinpasswort is not null) then exception e_users_autologin; end"));
    EXPECT_EQ(users->SetAutoLoginPassword(1, 3, QStringLiteral("bobpw")), -5);
    EXPECT_EQ(users->GetEncryptedAutoLognUserData().username, QStringLiteral("chef"));
    run(QStringLiteral("drop trigger t_users_autologin"));

    // A locked auto-login user is not handed out.
    run(QStringLiteral("update ruvo_benutzer set sperrkennzeichen = 'X' where benutzerid = 2"));
    // The stored password is still in the table; the lock flag alone keeps it from being given
    // out.
    EXPECT_EQ(users->GetEncryptedAutoLognUserData().configurationID, -1);
    run(QStringLiteral("update ruvo_benutzer set sperrkennzeichen = ' ' where benutzerid = 2"));

    // A null password removes the auto-login. The call answers -1, yet afterwards no auto-login
    // user is left, as the lines below check.
    EXPECT_EQ(users->SetAutoLoginPassword(1, 2, QString()), -1);
    d = users->GetEncryptedAutoLognUserData();
    EXPECT_EQ(d.configurationID, -1);
    EXPECT_TRUE(d.username.isEmpty());
}

// ---------------------------------------------------------------------------
TEST_F(UsersDb, ConfigurationCountListAndRename)
{
    EXPECT_EQ(configs->GetConfigurationCount(), 1);
    run(QStringLiteral("insert into ruvo_konfiguration (konfigurationid, konfigurationbezeichnung, assistentanfrage) values (3, 'Halle 3', 0)"));
    // The row was added behind the model's back, so the kept count is still 1. Setting
    // FConfigCount to -1 marks it as unknown and forces a new count.
    EXPECT_EQ(configs->GetConfigurationCount(), 1); // cached
    configs->FConfigCount = -1;
    EXPECT_EQ(configs->GetConfigurationCount(), 2);
    sql->FLocked = true;
    // The lock is checked ahead of the kept count, which is known at this point.
    EXPECT_EQ(configs->GetConfigurationCount(), -2);
    sql->FLocked = false;

    struct Case { int index; int id; const char *name; };
    // The index is a position counted from 1, not a configuration number: position 2 is
    // configuration 3, because 2 does not exist. Positions 0 and 3 lie outside the list and give
    // an entry with number -1.
    const Case cases[] = {{0, -1, ""}, {1, 1, "Konfiguration 1"}, {2, 3, "Halle 3"}, {3, -1, ""}};
    for (const Case &c : cases) {
        const ConfigurationEntry e = configs->GetConfiguration(c.index);
        EXPECT_EQ(e.configurationID, c.id) << c.index;
        EXPECT_EQ(e.ConfigurationName, QString::fromLatin1(c.name)) << c.index;
    }

    EXPECT_EQ(configs->UpdateConfiguration(3, QStringLiteral("O'Brien's Halle")), -1); // before login
    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    // The apostrophes must arrive in the table as typed, neither breaking the statement nor being
    // doubled.
    EXPECT_EQ(configs->UpdateConfiguration(3, QStringLiteral("O'Brien's Halle")), 0);
    EXPECT_EQ(configs->GetConfiguration(2).ConfigurationName, QStringLiteral("O'Brien's Halle"));
    // A number that does not exist counts as success: no row is changed and the result is still 0.
    EXPECT_EQ(configs->UpdateConfiguration(77, QStringLiteral("gibt es nicht")), 0);
    EXPECT_EQ(configs->DisableConfigurationAssistantFlag(1), 0);
    EXPECT_EQ(configs->GetConfiguration(1).ConfigurationAssistantRun, 0);

    sql->FSystemStarted = false;
    EXPECT_EQ(configs->GetConfigurationCount(), -1);
}

TEST_F(UsersDb, InsertConfigurationWithItsFirstRows)
{
    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);
    int colors = 0;
    // Colours are inserted through a callback, so the test only counts that it is called once for
    // the new configuration.
    ops->InsertDefaultColors = [&](int32_t) { ++colors; };
    // Fills the kept count with 1, so that the 2 expected after the insert shows that adding a
    // configuration renews it.
    EXPECT_EQ(configs->GetConfigurationCount(), 1);
    const int id = ops->InsertConfiguration(QStringLiteral("Neu's"), QStringLiteral("Halle"), QStringLiteral("plan.png"));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(colors, 1);
    EXPECT_EQ(configs->GetConfigurationCount(), 2);
    EXPECT_EQ(configs->GetConfiguration(2).ConfigurationName, QStringLiteral("Neu's"));
    EXPECT_EQ(configs->GetConfiguration(2).ConfigurationAssistantRun, 1);
    EXPECT_EQ(one(QStringLiteral("select rechnerip from ruvo_rechner where konfigurationid = 2 and rechnerid = 1")).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(one(QStringLiteral("select bezeichnung || '/' || raumplan from ruvo_luefterzonen where konfigurationid = 2 and zonenid = 1")).toString(),
              QStringLiteral("Halle/plan.png"));
    // Four values in four characters: the first column is 1 and the other three are 0. A null in
    // any of them would make the whole text null.
    EXPECT_EQ(one(QStringLiteral("select fehler_sichern_db || loeschzeit_logeintraege || fehler_drucken || fehler_mailen "
                                 "from ruvo_fehlerreaktion where konfigurationid = 2")).toString(),
              QStringLiteral("1000"));
    // The first user is the creator with the creator's stored password.
    EXPECT_EQ(one(QStringLiteral("select benutzername || '|' || personenname || '|' || benutzergruppenid || '|' || mayclose "
                                 "from ruvo_benutzer where konfigurationid = 2")).toString(),
              one(QStringLiteral("select benutzername || '|' || personenname || '|' || benutzergruppenid || '|1' "
                                 "from ruvo_benutzer where konfigurationid = 1 and benutzerid = 1")).toString());
    // The stored hash is copied as it is, so the creator logs in to the new configuration with the
    // same password, without it having to be known in plain text.
    EXPECT_EQ(one(QStringLiteral("select passwort from ruvo_benutzer where konfigurationid = 2")),
              one(QStringLiteral("select passwort from ruvo_benutzer where konfigurationid = 1 and benutzerid = 1")));
    EXPECT_EQ(users->CheckUserPassword(2, 1, QString::fromLatin1(TestDatabase::kAdminPassword)), 0);
    EXPECT_EQ(users->CheckUserPassword(2, 1, QStringLiteral("anfang")), -2);

    // A creator whose stored password cannot be read: the
    // configuration still comes, without a first user, and nothing else
    // stands in for the password.
    run(QStringLiteral("update ruvo_benutzer set passwort = null where konfigurationid = 1 and benutzerid = 1"));
    EXPECT_EQ(ops->InsertConfiguration(QStringLiteral("Drei"), QString(), QString()), 3);
    EXPECT_EQ(one(QStringLiteral("select count(*) from ruvo_benutzer where konfigurationid = 3")).toInt(), 0);
    EXPECT_EQ(one(QStringLiteral("select count(*) from ruvo_luefterzonen where konfigurationid = 3")).toInt(), 1);

    // The switch to bob also has to come after the admin's part, since the admin's password has
    // been set to null and he could not log in again.
    ASSERT_EQ(login("bob", "bobpw"), 3);
    EXPECT_EQ(ops->InsertConfiguration(QStringLiteral("x"), QString(), QString()), -1); // no "S" on 1000
}

TEST_F(UsersDb, DeleteConfigurationIsAllOrNothing)
{
    run(QStringLiteral("insert into ruvo_konfiguration (konfigurationid, konfigurationbezeichnung) values (2, 'Zwei')"));
    addUser(2, 1, QStringLiteral("zwei"), QStringLiteral("pw"), 3);
    // One row of configuration 2 goes into each table the loops below look at, so the counts must
    // be exactly 1 after the failed deletion and 0 after the good one.
    run(QStringLiteral("insert into ruvo_anzeigepositionen (konfigurationid, benutzerid, zoomfaktor) values (2, 1, 80)"));
    run(QStringLiteral("insert into ruvo_fortschrittsbalken (konfigurationid, fortschrittsbalkenzeit) values (2, 1234)"));
    run(QStringLiteral("insert into ruvo_rechner (konfigurationid, rechnerid, rechnerip) values (2, 1, '127.0.0.1')"));
    run(QStringLiteral("insert into ruvo_logins (benutzerid, event, konfigurationid) values (1, 'I', 2)"));

    EXPECT_EQ(configs->DeleteConfiguration(2), -1); // before login
    ASSERT_EQ(login("bob", "bobpw"), 3);
    EXPECT_EQ(configs->DeleteConfiguration(2), -1); // no right
    ASSERT_EQ(login("admin", TestDatabase::kAdminPassword), 1);

    // A late delete that fails takes every earlier one back.
    run(QStringLiteral("create exception e_users_test 'nicht loeschen'"));
    // The trigger stops the deletion at the configuration's own row. Rows already deleted from the
    // other tables must then come back.
    run(QStringLiteral("create trigger t_users_test for ruvo_konfiguration before delete as begin exception e_users_test; end"));
    // Fills the kept count, so the -1 found after the failed deletion shows that it is dropped
    // even when nothing was deleted.
    EXPECT_EQ(configs->GetConfigurationCount(), 2);
    EXPECT_EQ(configs->DeleteConfiguration(2), -1);
    EXPECT_EQ(configs->FConfigCount, -1);
    for (const char *table : {"ruvo_benutzer", "ruvo_rechner", "ruvo_anzeigepositionen", "ruvo_fortschrittsbalken", "ruvo_konfiguration"})
        EXPECT_EQ(one(QStringLiteral("select count(*) from %1 where konfigurationid = 2").arg(QLatin1String(table))).toInt(), 1) << table;

    run(QStringLiteral("drop trigger t_users_test"));
    EXPECT_EQ(configs->DeleteConfiguration(2), 0);
    for (const char *table : {"ruvo_benutzer", "ruvo_rechner", "ruvo_anzeigepositionen", "ruvo_fortschrittsbalken", "ruvo_konfiguration"})
        EXPECT_EQ(one(QStringLiteral("select count(*) from %1 where konfigurationid = 2").arg(QLatin1String(table))).toInt(), 0) << table;
    // The one row is the entry inserted at the start; the logins in this test belong to
    // configuration 1 and are not counted.
    EXPECT_EQ(one(QStringLiteral("select count(*) from ruvo_logins where konfigurationid = 2")).toInt(), 1); // the journal stays
    EXPECT_EQ(configs->GetConfigurationCount(), 1);
}
