// The detect wizard's working lists against the real marlun.so on a site
// database: the root group and its picture check, the group list with its
// temporary ids, the found-fan list's save passes and the interface copy.

#include "ventiq/core/tests/ShellTestSupport.h"

#include "testsupport/database/TestDatabase.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/wizard/UpDetectWizardData.h"
#include "ventiq/wizard/UpDetectWizardFanList.h"
#include "ventiq/wizard/UpDetectWizardFanPresBasis.h"
#include "ventiq/wizard/UpDetectWizardGroupData.h"
#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {
// The credentials come from TestDatabase, so that the logins in this file use the same
// administrator the test database names.
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
// Gives an empty string when VENTIQ_BIN_DIR is not set; TData gets the value as it is.
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }
} // namespace

// Root (1) > B (2, rectangle 5,6-70,80, plan b.png) > C (3); interfaces 1
// (COM1, ruvoBUS) and 2 (MODBUS); fans 5 (1/5 in B), 7 (12 on MODBUS in C)
// and 40 (1/6 in B).
class Wizard : public ::testing::Test
{
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body but still run TearDown, so
    // TearDown has to cope with a setup that stopped halfway.
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // Set before TData is constructed further down, so that the process already points at this
        // test's own directory when the data module is created.
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        // Rows that others refer to come first: interfaces before fans, zone B before its child C,
        // and fans before their places in a zone. Interface 3 belongs to computer 77, which has no
        // entry of its own here. Fan 40 has the highest id of all groups and fans, which is why
        // the temporary ids in the tests start at 41.
        for (const char *sql : {
                 "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, paritaetid, stoppbits, timeout) values (1, 1, 1, 'COM1', 1, 1, 1, 1, 0, 50)",
                 "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, paritaetid, stoppbits, timeout) values (1, 2, 1, '127.0.0.1:9000', 2, 4, 1, 1, 2, 9000)",
                 "insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) values (1, 3, 77, 'COM7', 1, 9, -1, 100)",
                 "insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) values (1, 2, 1, 'B', 'b.png', 5, 6, 70, 80)",
                 "insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) values (1, 3, 2, 'C', '', 0, 0, 0, 0)",
                 "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 5, '1/5', 1, 1, 'F5')",
                 "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 7, '12', 2, 2, 'F7')",
                 "insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, 40, '1/6', 1, 1, 'F40')",
                 "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 5, 10, 20)",
                 "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 3, 7, 40, 80)",
                 "insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, 40, 60, 20)",
             })
            ASSERT_TRUE(exec(QString::fromLatin1(sql)));
        // The order matters: the module is created, then the administrator logs in, then the tree
        // is loaded. The wizard lists that the tests construct get no data passed in and find the
        // three fans and three groups of this loaded tree.
        data = std::make_unique<TData>(binDir());
        ASSERT_EQ(data->DataModuleCreate(), TData::CreateResult::Ok);
        ASSERT_TRUE(data->OpenUser(kAdmin, kAdminPassword, 1));
        ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
        // The interface list as the communication start fills it.
        data->InterfaceList->AddOrReplace(1, QStringLiteral("COM1"), 1, 1, 1, QString());
        // The numbers after the address repeat the computer, stack and type of the stored row,
        // here 1, 2 and 4. Interface 3 is not put on this list; tests that move fans to it add it
        // themselves.
        data->InterfaceList->AddOrReplace(2, QStringLiteral("127.0.0.1:9000"), 1, 2, 4, QString());
    }
    void TearDown() override
    {
        // op is set only in tests that called Operator(). Its session is logged out with the
        // number LoginUser gave, and the object is then released by hand, because a plain pointer
        // does not do it.
        if (op) {
            op->LogoutUser(v);
            op->Release();
        }
        // TData goes before the language library is unloaded and the database connection closed,
        // so nothing it owns outlives what it works with.
        data.reset();
        TProtocolVersionDetect::FreeInstance();
        UnloadLanguageLibrary();
        // An object made just for this call closes the connection. That happens while tdb still
        // exists, since GoogleTest destroys the fixture and its members after TearDown.
        IruvoMarlun *m = TMarlunLibrary::Instance().CreateObject();
        m->CloseDatabaseConnection();
        m->Release();
    }
    // Runs one statement on a connection taken from the test database, beside the API under test.
    // A failure is reported with the SQL and the driver's text but does not stop the test, so
    // callers that depend on the statement wrap the result in ASSERT_TRUE.
    bool exec(const QString &sql)
    {
        QSqlDatabase c = tdb.Open();
        QSqlQuery q(c);
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // Reads the first column of the first row, past the wizard's own lists, so a check sees what
    // was really stored. A failed query or an empty result gives an invalid QVariant, which
    // toString turns into an empty string and toInt into 0.
    QVariant value(const QString &sql)
    {
        QSqlDatabase c = tdb.Open();
        QSqlQuery q(c);
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // An operator (user group 3) logged in on an API object of its own.
    IruvoMarlun *Operator()
    {
        // Call this at most once in a test: op and v hold a single session, and TearDown logs out
        // and releases just that one. The user is created through the administrator's API object,
        // so SetUp must have logged in first.
        int32_t id = 0;
        OleCheck(data->Com()->InsertUser(1, QStringLiteral("bediener"), QStringLiteral("Bediener-1"), QStringLiteral("B"), 3, 1, id), "InsertUser");
        EXPECT_GT(id, 1);
        // A separate object keeps the operator's login apart from the administrator's, so one test
        // can save with both and compare the results.
        op = TMarlunLibrary::Instance().CreateObject();
        OleCheck(op->InitDatabaseConnection(1, v), "InitDatabaseConnection");
        OleCheck(op->LoginUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 1, v), "LoginUser");
        EXPECT_GT(v, 0);
        return op;
    }

    // Declared first and therefore destroyed last, after data, which works on this database.
    TestDatabase tdb;
    std::unique_ptr<TData> data;
    // Owned by hand through Release; null until Operator() is called.
    IruvoMarlun *op = nullptr;
    // The operator's session number, filled in by the login and needed again for the logout.
    int32_t v = 0;
};

// The view is a set of callbacks. InitRootNodeData pushes the stored name out through
// ShowRootName, SyncRootNodeData pulls name and plan back in through the two getters, and SaveData
// writes what was pulled. A change in the view therefore reaches the database only after another
// SyncRootNodeData.
TEST_F(Wizard, RootIsShownAndSavedWithTheRightOnly)
{
    QString shownName, shownPlan, viewName = QStringLiteral("Halle 1"), viewPlan = QStringLiteral("/plans/root.png");
    TolvaDetectWizard_Intfr view;
    view.ShowRootName = [&](const QString &s) { shownName = s; };
    view.ShowFloorPlanFile = [&](const QString &s) { shownPlan = s; };
    // Captured by reference, so the later change of viewName is what the next SyncRootNodeData
    // reads.
    view.GetRootName = [&] { return viewName; };
    view.GetFloorPlanFile = [&] { return viewPlan; };
    TDetectWizardPresenter p(view);
    p.InitRootNodeData();
    EXPECT_EQ(shownName, value(QStringLiteral("select bezeichnung from ruvo_luefterzonen where konfigurationid = 1 and zonenid = 1")).toString());
    p.SyncRootNodeData();
    EXPECT_EQ(p.SaveData(), rOK);
    EXPECT_EQ(value(QStringLiteral("select bezeichnung || '|' || raumplan from ruvo_luefterzonen where konfigurationid = 1 and zonenid = 1")).toString(),
              QStringLiteral("Halle 1|/plans/root.png"));

    // Same view and same values, but saved through the operator's API object: the result is
    // rPermission instead of rOK.
    TDetectWizardPresenter limited(view, Operator());
    limited.SyncRootNodeData();
    EXPECT_EQ(limited.SaveData(), rPermission);

    // The database refuses a name longer than its column.
    viewName = QString(300, QLatin1Char('x'));
    p.SyncRootNodeData();
    EXPECT_EQ(p.SaveData(), rError);
    // The refused save leaves the earlier name in place; nothing is cut to fit.
    EXPECT_EQ(value(QStringLiteral("select bezeichnung from ruvo_luefterzonen where konfigurationid = 1 and zonenid = 1")).toString(),
              QStringLiteral("Halle 1"));
}

// A new root picture is compared with the current plan of 300 by 200. A larger one passes
// silently, a smaller one passes with a warning, and one below the minimum size is refused with an
// error and leaves the root without a plan.
TEST_F(Wizard, RootPictureCheck)
{
    QTemporaryDir dir;
    // Writes an image of the wanted size and returns its path. The pixels are left unset because
    // the check is about width and height; the files vanish with the temporary directory.
    auto picture = [&](const char *name, int w, int h) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QImage(w, h, QImage::Format_RGB32).save(p));
        return p;
    };
    const QString old = picture("old.png", 300, 200);
    TolvaDetectWizard_Intfr view;
    view.GetFloorPlanFile = [&] { return old; };
    view.GetRootName = [] { return QStringLiteral("R"); };
    TDetectWizardPresenter p(view);
    p.SyncRootNodeData();

    struct Case
    {
        const char *name;
        int w, h;
        bool accepted, cleared;
        QStringList kinds;
    };
    // The last two cases lie on both sides of the limit: a width of 100 is accepted, 99 is not.
    // The thin picture is taller than the old plan (400 against 200) but narrower (99 against
    // 300), so it gets the warning as well as the error.
    const Case cases[] = {
        {"big.png", 400, 300, true, false, {}},
        {"square.png", 100, 100, true, false, {QStringLiteral("warning")}},
        {"thin.png", 99, 400, false, true, {QStringLiteral("warning"), QStringLiteral("error")}},
    };
    for (const Case &k : cases) {
        // Puts old.png back as the current plan, so that no case depends on what the one before
        // left behind.
        p.SyncRootNodeData();
        // Made anew for each case, so that Boxes() holds the messages of this picture alone.
        MessageMark mark;
        EXPECT_EQ(p.CheckRootImageSize(picture(k.name, k.w, k.h)), k.accepted) << k.name;
        const QStringList boxes = mark.Boxes();
        // The count is asserted before the loop below indexes k.kinds with the positions of boxes.
        ASSERT_EQ(boxes.size(), k.kinds.size()) << boxes.join(QStringLiteral("//")).toStdString();
        for (int i = 0; i < boxes.size(); ++i)
            EXPECT_TRUE(boxes[i].startsWith(k.kinds[i])) << boxes[i].toStdString();
        EXPECT_EQ(p.Data()->GetRootFloorPlan().isEmpty(), k.cleared) << k.name;
    }
    // Without a fan yet a smaller picture hides nothing: no warning.
    p.SyncRootNodeData();
    {
        MessageMark quiet;
        EXPECT_TRUE(p.CheckRootImageSize(picture("small.png", 150, 120), false));
        EXPECT_TRUE(quiet.Boxes().isEmpty()) << quiet.Boxes().join(QStringLiteral("//")).toStdString();
    }
    // The stored plan was cleared: nothing to compare with, and a file that
    // cannot be read is refused with the reader's reason.
    MessageMark mark;
    EXPECT_FALSE(p.CheckRootImageSize(dir.filePath(QStringLiteral("missing.emf"))));
    ASSERT_EQ(mark.Boxes().size(), 1);
    EXPECT_TRUE(mark.Boxes()[0].contains(QStringLiteral("Cannot open file"))) << mark.Boxes()[0].toStdString();
    EXPECT_TRUE(mark.Boxes()[0].contains(QStringLiteral("Reason: ")));
}

// The presenter keeps groups and fans in one list, in the order root, B, C, then the fans, so
// index 1 is group 2 and index 2 is group 3. New groups are appended behind them from index 6.
TEST_F(Wizard, GroupsGetTemporaryIdsNamesAndStoredParents)
{
    QStringList shown;
    int32_t choice = -1, asked = 0;
    TolvaDetectWizardGroupFull_Intf view;
    // The presenter clears and refills the tree on a change, so shown holds the latest filling and
    // not a history.
    view.ClearGroupTree = [&] { shown.clear(); };
    view.AddGroupToTree = [&](TGroupType, int32_t id, int32_t, const QString &name, const QString &, int32_t, const QString &, const QString &) {
        shown << QStringLiteral("%1:%2").arg(id).arg(name);
    };
    // Stands in for the dialog that asks where the content of a deleted group should go; -1 is the
    // answer of a cancelled dialog.
    view.SelectNewParentGroupNode = [&](int32_t id) {
        asked = id;
        return choice;
    };
    TUpDetectWizardGroupPresenter p(view);
    ASSERT_EQ(p.GetCount(), 6); // root, B, C and three fans
    EXPECT_EQ(p.GetFirstFanGroup(), 3);
    EXPECT_FALSE(p.HasOnlyOneFloorplan());

    // Three groups below B. Their ids continue after the highest id of groups and fans together,
    // which is fan 40: index 6 gets 35 + 6 = 41 and the name Line1, index 8 gets 43 and Line3.
    p.CreateNewGroups(QStringLiteral("Line"), 3, 2);
    for (int i = 6; i < 9; ++i) {
        const TGroupData g = p.GetGroup(i);
        EXPECT_EQ(g.ID, 35 + i);
        EXPECT_EQ(g.parentID, 2);
        EXPECT_EQ(g.Name, QStringLiteral("Line%1").arg(i - 5));
        EXPECT_EQ(g.Status, sNew);
    }
    EXPECT_EQ(shown.size(), 9);
    const QString name63 = QString(63, QLatin1Char('n'));
    // Names are kept to 64 characters by shortening the base, not the number. With 63 characters,
    // number 9 still fits (63 + 1), while 10 and 12 need two digits and cut the base to 62. The
    // twelve ids run from 44 to 55.
    p.CreateNewGroups(name63, 12, 41);
    EXPECT_EQ(p.GetGroup(9 + 8).Name, name63 + QStringLiteral("9"));
    EXPECT_EQ(p.GetGroup(9 + 9).Name, name63.left(62) + QStringLiteral("10"));
    EXPECT_EQ(p.GetGroup(9 + 11).Name, name63.left(62) + QStringLiteral("12"));
    EXPECT_EQ(p.GetGroup(9 + 11).ID, 55);

    // B holds two fans and C: cancelling the choice changes nothing.
    QList<QPair<int32_t, int32_t>> moved;
    // Records what the fan list would be told: the old group and the group that takes over its
    // fans.
    const auto fanSide = [&](int32_t o, int32_t n) { moved << qMakePair(o, n); };
    p.DeleteGroup(2, fanSide);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(p.GetGroup(1).Status, sNone);
    EXPECT_TRUE(moved.isEmpty());
    choice = 1;
    p.DeleteGroup(2, fanSide);
    EXPECT_EQ(p.GetGroup(1).Status, sDeleted);
    // One announcement covers the whole group, however many fans it holds; the fan list moves them
    // by group id.
    EXPECT_EQ(moved, (QList<QPair<int32_t, int32_t>>{{2, 1}}));
    // Fans 5 and 40 sat directly in B and now hang below the root. Fan 7 is left out because it
    // belongs to C, not to B.
    for (int i = 0; i < p.GetCount(); ++i)
        if (p.GetGroup(i).Art == TFan && p.GetGroup(i).ID != 7) {
            EXPECT_EQ(p.GetGroup(i).parentID, 1);
            EXPECT_EQ(p.GetGroup(i).Status, sChanged);
        }
    EXPECT_EQ(p.GetGroup(6).Status, sNew); // Line1 moved along, still new
    // The deleted group itself counts here, while Line1 (41) does not, since it was moved to the
    // root before B went.
    EXPECT_TRUE(p.HasDeletedParent(2));
    EXPECT_FALSE(p.HasDeletedParent(41));
    EXPECT_FALSE(shown.contains(QStringLiteral("2:B")));
}

// Temporary and stored ids overlap in this test: the database hands out 42, 43 and 44 for the
// temporary 41, 42 and 43. Replacing them one after the other without care would turn 41 into 42
// and then that 42 into 43.
TEST_F(Wizard, SavingGroupsReplacesEachTemporaryIdOnce)
{
    TolvaDetectWizardGroupFull_Intf view;
    TUpDetectWizardGroupPresenter p(view);
    TUpDetectWizardFanList fans;
    p.CreateNewGroups(QStringLiteral("A"), 1, 1); // 41
    p.CreateNewGroups(QStringLiteral("N"), 1, 1); // 42
    p.CreateNewGroups(QStringLiteral("S"), 1, 41); // 43, below A
    p.RenameGroup(2, QStringLiteral("B2"));
    // One fan in A and one in S, the group below A, so that both a direct and a nested group have
    // a fan whose group id must follow.
    auto *inA = fans.AddFan(QStringLiteral("1/9"), 41, 1, QStringLiteral("COM1"), QStringLiteral("ruvoBUS"), 1, 1, feThisTime);
    auto *inS = fans.AddFan(QStringLiteral("1/10"), 43, 1, QStringLiteral("COM1"), QStringLiteral("ruvoBUS"), 1, 1, feThisTime);
    // An id the wizard does not know makes the database hand out 42 for A,
    // which is N's temporary id.
    ASSERT_TRUE(exec(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) values (1, 41, '1/20', 1, 1)")));
    QList<QPair<int32_t, int32_t>> announced;
    // The pair BeginIDReplacement and EndIDReplacement brackets the whole save, so that a fan
    // already moved from 41 to 42 is not caught by the later announcement 42 to 43.
    fans.BeginIDReplacement();
    EXPECT_EQ(p.SaveNewAndChanged([&](int32_t o, int32_t n) {
        announced << qMakePair(o, n);
        fans.ReplaceGroupID(o, n);
    }),
              rOK);
    fans.EndIDReplacement();
    // Groups are stored in the order they were made. A has its final id 42 before S is written, so
    // S can be stored with the right parent.
    EXPECT_EQ(announced, (QList<QPair<int32_t, int32_t>>{{41, 42}, {42, 43}, {43, 44}}));
    auto parentOf = [&](const char *name) {
        return value(QStringLiteral("select parentid from ruvo_luefterzonen where konfigurationid = 1 and bezeichnung = '%1'").arg(QLatin1String(name)))
            .toInt();
    };
    // S must keep 42, the stored id of A. Had the second replacement touched it as well, it would
    // sit below N, which is now 43.
    EXPECT_EQ(parentOf("S"), 42);
    EXPECT_EQ(parentOf("N"), 1);
    EXPECT_EQ(inA->FGroupID, 42);
    EXPECT_EQ(inS->FGroupID, 44);
    // The renamed group keeps its floor plan and rectangle.
    EXPECT_EQ(value(QStringLiteral("select bezeichnung || raumplan || lox || loy || rux || ruy from ruvo_luefterzonen where konfigurationid = 1 and zonenid = 2"))
                  .toString(),
              QStringLiteral("B2b.png567080"));
    // After a complete save no entry is left marked, so another save would have nothing to write.
    for (int i = 0; i < p.GetCount(); ++i)
        EXPECT_EQ(p.GetGroup(i).Status, sNone);

    // A save pass stops at the first refused entry and leaves the rest.
    TUpDetectWizardGroupPresenter limited(view, nullptr, Operator());
    limited.RenameGroup(2, QStringLiteral("X"));
    limited.RenameGroup(3, QStringLiteral("Y"));
    EXPECT_EQ(limited.SaveNewAndChanged({}), rPermission);
    EXPECT_EQ(limited.GetGroup(1).Status, sChanged);
    EXPECT_EQ(limited.GetGroup(2).Status, sChanged);
    TUpDetectWizardGroupPresenter failing(view);
    // Here the database and not the missing right refuses: 300 characters do not fit the name
    // column. The result differs (rError), but the pass stops in the same way and group 3 stays
    // unsaved.
    failing.RenameGroup(2, QString(300, QLatin1Char('x')));
    failing.RenameGroup(3, QStringLiteral("Y"));
    EXPECT_EQ(failing.SaveNewAndChanged({}), rError);
    EXPECT_EQ(failing.GetGroup(2).Status, sChanged);
    EXPECT_EQ(value(QStringLiteral("select bezeichnung from ruvo_luefterzonen where konfigurationid = 1 and zonenid = 3")).toString(),
              QStringLiteral("C"));

    // Deleting: every marked group goes, and again on a second run.
    p.DeleteGroup(44, {});
    EXPECT_EQ(p.SaveDeleted(), rOK);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ruvo_luefterzonen where konfigurationid = 1 and zonenid = 44")).toInt(), 0);
    EXPECT_EQ(p.SaveDeleted(), rOK); // deleting again finds nothing to refuse
}

// A group made and deleted again in one run was never stored: its temporary
// id is the one the database hands out next, here to the empty "Halle B"
// saved in the same run, which must stay.
TEST_F(Wizard, AGroupMadeAndDeletedInOneRunLeavesTheOthersStored)
{
    TolvaDetectWizardGroupFull_Intf view;
    TUpDetectWizardGroupPresenter p(view);
    p.CreateNewGroups(QStringLiteral("Vorlauf"), 1, 1); // 41
    p.DeleteGroup(41, {});
    // Gets 42 although 41 was just deleted, because the deleted entry stays in the list and its id
    // is not used again.
    p.CreateNewGroups(QStringLiteral("Halle B"), 1, 1); // 42
    EXPECT_EQ(p.SaveNewAndChanged({}), rOK);
    // Vorlauf still carries the temporary id 41, which is by now the stored id of Halle B. The
    // pass must skip an entry that was never stored, or it would delete the wrong group.
    EXPECT_EQ(p.SaveDeleted(), rOK);
    EXPECT_EQ(value(QStringLiteral("select zonenid || '|' || parentid from ruvo_luefterzonen where konfigurationid = 1 and bezeichnung = 'Halle B'"))
                  .toString(),
              QStringLiteral("41|1"));
    // Root, B, C and Halle B.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ruvo_luefterzonen where konfigurationid = 1")).toInt(), 4);
}

TEST_F(Wizard, FanListSavesNewChangedAndDeletedFans)
{
    TUpDetectWizardFanList fans;
    ASSERT_EQ(fans.Count(), 3);
    // A fan is looked up by interface id and address together, since the address alone is unique
    // on one interface at most.
    TUpDetectWizardFanDataEntry *f7 = fans.GetFan(2, QStringLiteral("12"));
    ASSERT_TRUE(f7);
    EXPECT_EQ(f7->FGroupID, 3);
    EXPECT_EQ(f7->FXPos, 40);
    EXPECT_EQ(f7->FStackName.toUpper(), QStringLiteral("MODBUS"));
    EXPECT_EQ(fans.GetNextAvailableAddress(QString(), 1, 1), QStringLiteral("1/2"));

    auto *eight = fans.AddFan(QStringLiteral("13"), 3, 2, QStringLiteral("127.0.0.1:9000"), QStringLiteral("MODBUS"), 2, 20, feThisTime);
    // Eight entries of four characters are stored as one text of 32. The second new fan below has
    // seven entries, and for it no row of functions is written.
    eight->FFanFeatures = QStringList{"0001", "0002", "0003", "0004", "0005", "0006", "0007", "0008"};
    eight->FXPos = 110;
    eight->FYPos = 120;
    auto *seven = fans.AddFan(QStringLiteral("14"), 3, 2, QStringLiteral("127.0.0.1:9000"), QStringLiteral("MODBUS"), 2, 20, feFound);
    seven->FFanFeatures = QStringList{"1", "2", "3", "4", "5", "6", "7"};
    fans.ReplaceGroupID(2, 3); // fans 5 and 40 move to C
    fans.DeleteFan(2, QStringLiteral("12"));
    // Both passes visit every index. An entry with nothing to do in a pass answers rOK too, and a
    // deleted fan keeps its place in the list, so the indexes stay valid.
    for (int i = 0; i < fans.Count(); ++i)
        ASSERT_EQ(fans.SaveNewAndChangedFan(i), rOK) << i;
    for (int i = 0; i < fans.Count(); ++i)
        ASSERT_EQ(fans.SaveDeletedFan(i), rOK) << i;

    const QString q = QStringLiteral("select l.standort || '|' || z.zonenid || '|' || z.position_x || '|' || z.position_y from ruvo_luefter l "
                                     "join ruvo_zonenluefter z on z.konfigurationid = l.konfigurationid and z.luefterid = l.luefterid "
                                     "where l.konfigurationid = 1 and l.luefterid = %1");
    // The entry's FID is read after the save and finds the stored row. The name was generated from
    // stack, interface id and address: MODBUS, 2 and 13.
    EXPECT_EQ(value(q.arg(eight->FID)).toString(), QStringLiteral("MODBUS 2_13|3|110|120"));
    EXPECT_EQ(value(QStringLiteral("select funktionsbits || '|' || protokollID from ruvo_luefterfunktionen where konfigurationid = 1 and luefterid = %1")
                        .arg(eight->FID))
                  .toString(),
              QStringLiteral("00010002000300040005000600070008|20"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ruvo_luefterfunktionen where konfigurationid = 1 and luefterid = %1").arg(seven->FID)).toInt(), 0);
    EXPECT_EQ(value(q.arg(5)).toString().section(QLatin1Char('|'), 1, 1), QStringLiteral("3"));
    // The move replaced the fan's place in a zone instead of adding a second one.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ruvo_zonenluefter where konfigurationid = 1 and luefterid = 5")).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ruvo_luefter where konfigurationid = 1 and luefterid = 7")).toInt(), 0);

    // Without the right the pass stops at the first fan and leaves the others.
    TUpDetectWizardFanList limited(nullptr, Operator());
    limited.AddFan(QStringLiteral("1/3"), 2, 1, QStringLiteral("COM1"), QStringLiteral("ruvoBUS"), 1, 1, feFound);
    const int last = limited.Count() - 1;
    EXPECT_EQ(limited.SaveNewAndChangedFan(last), rPermission);
    EXPECT_EQ(limited.GetFan(last)->FStatus, feFound);
}

// Stored fans that the run changed (their interface deleted and replaced by
// another, a group moved) and then deleted on the fan page are deleted by the
// wizard's save passes: the next start does not find them again.
TEST_F(Wizard, StoredFansChangedAndThenDeletedAreGoneAfterTheSave)
{
    // Added by hand because SetUp leaves it off the list; the address and computer are those of
    // its stored row.
    data->InterfaceList->AddOrReplace(3, QStringLiteral("COM7"), 77, 1, 1, QString());
    TUpDetectWizardFanList fans;
    // The presenter works on the list it is given, so what p changes is seen through fans straight
    // away.
    TUpDetectWizardFanPresenterBasis p(&fans, {});
    p.ReplaceInterface(1, 3, QStringLiteral("COM7")); // fans 5 and 40 move to COM7
    p.ReplaceGroupID(3, 2);                           // fan 7 moves from C to B
    // The fan is found under its new interface 3, and its status shows a pending change. The
    // deletion that follows has to win over that change.
    ASSERT_EQ(fans.GetFan(3, QStringLiteral("1/5"))->FStatus, feChanged);
    ASSERT_EQ(fans.GetFan(2, QStringLiteral("12"))->FStatus, feChanged);
    p.DeleteFan(3, QStringLiteral("1/5"));
    p.DeleteFan(2, QStringLiteral("12"));
    // Deleted fans stay in the list as marked entries, otherwise SaveDeleted would not know which
    // rows to remove.
    EXPECT_EQ(fans.Count(), 3);
    EXPECT_EQ(p.SaveNewandChangedFans(), rOK);
    EXPECT_EQ(p.SaveDeleted(), rOK);

    // The left join keeps a fan in the result even if its place in a zone were missing, so a
    // half-deleted fan would show up.
    const QString fanRows = QStringLiteral("select l.luefterid || '|' || l.interfaceid || '|' || z.zonenid from ruvo_luefter l "
                                           "left join ruvo_zonenluefter z on z.konfigurationid = l.konfigurationid and z.luefterid = l.luefterid "
                                           "where l.konfigurationid = 1 order by l.luefterid");
    QSqlDatabase c = tdb.Open();
    EXPECT_EQ(SqlRows(c, fanRows), QStringList{QStringLiteral("40|3|2")});
    EXPECT_EQ(value(QStringLiteral("select count(*) from ruvo_zonenluefter where konfigurationid = 1 and luefterid in (5, 7)")).toInt(), 0);
    // The next start reads the installation anew.
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
    TUpDetectWizardFanList again;
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.GetFan(0)->FID, 40);
    EXPECT_EQ(again.GetFan(0)->FInterfaceID, 3);
}

// Moving a stored fan to another interface or group keeps the name it was
// given; only the name the wizard generated for it (stack, interface id and
// address) follows the new interface, and a new fan gets such a name.
TEST_F(Wizard, AChangedStoredFanKeepsItsGivenNameAndOnlyAGeneratedNameFollows)
{
    // This is the name the wizard would generate for fan 40: stack ruvoBUS V3, interface 1,
    // address 1/6. The tree was loaded in SetUp with the old name, so it has to be loaded again
    // before the fan list is built.
    ASSERT_TRUE(exec(QStringLiteral("update ruvo_luefter set standort = 'ruvoBUS V3 1_1/6' where konfigurationid = 1 and luefterid = 40")));
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
    data->InterfaceList->AddOrReplace(3, QStringLiteral("COM7"), 77, 1, 1, QString());
    TUpDetectWizardFanList fans;
    TUpDetectWizardFanPresenterBasis p(&fans, {});
    p.ReplaceInterface(1, 3, QStringLiteral("COM7")); // fans 5 and 40 move to COM7
    p.ReplaceGroupID(3, 2);                           // fan 7 moves from C to B
    fans.AddFan(QStringLiteral("1/7"), 2, 3, QStringLiteral("COM7"), QStringLiteral("ruvoBUS V3"), 1, 1, feFound);
    ASSERT_EQ(fans.GetFan(3, QStringLiteral("1/5"))->FStatus, feChanged);
    ASSERT_EQ(fans.GetFan(2, QStringLiteral("12"))->FStatus, feChanged);
    ASSERT_EQ(fans.GetFan(3, QStringLiteral("1/6"))->FStatus, feChanged);
    EXPECT_EQ(p.SaveNewandChangedFans(), rOK);
    EXPECT_EQ(p.SaveDeleted(), rOK);

    // Sorted by address as text, where the slash comes before the digits: 1/5, 1/6 and 1/7 stand
    // before 12.
    const QString fanRows = QStringLiteral("select l.adresse || '|' || l.interfaceid || '|' || z.zonenid || '|' || l.standort from ruvo_luefter l "
                                           "join ruvo_zonenluefter z on z.konfigurationid = l.konfigurationid and z.luefterid = l.luefterid "
                                           "where l.konfigurationid = 1 order by l.adresse");
    // Address, interface, group (%1) and name of every fan.
    const auto expected = [](int group) {
        // For fan 40 the generated name changes from 1_1/6 to 3_1/6 along with its interface. F5
        // moves to the same interface and keeps its name, because it does not have the generated
        // form.
        return QStringList{
            QStringLiteral("1/5|3|%1|F5").arg(group),               // given name, new interface
            QStringLiteral("1/6|3|%1|ruvoBUS V3 3_1/6").arg(group), // generated name, new interface
            QStringLiteral("1/7|3|%1|ruvoBUS V3 3_1/7").arg(group), // new fan
            QStringLiteral("12|2|%1|F7").arg(group),                // given name, new group
        };
    };
    QSqlDatabase c = tdb.Open();
    EXPECT_EQ(SqlRows(c, fanRows), expected(2));
    // The next start shows the same names.
    ASSERT_TRUE(data->Tree()->LoadFromDatabase(false));
    TUpDetectWizardFanList again;
    TUpDetectWizardFanPresenterBasis q(&again, {});
    // A change of group alone is no reason for a new name: the generated names already carry
    // interface 3 and remain as they are.
    q.ReplaceGroupID(2, 3); // all four move to C and keep their names
    EXPECT_EQ(q.SaveNewandChangedFans(), rOK);
    EXPECT_EQ(SqlRows(c, fanRows), expected(3));
}

TEST_F(Wizard, InterfaceCopyMapsTypesAndAnnouncesStoredIds)
{
    TUpDetectWizardInterfacePresenter p({});
    TUpDetectWizardInterfaceData *d = p.Data();
    // Computer 1, then its interfaces; interface 3 of the unknown computer 77 is left out.
    const TInterfaceData c = p.GetInterface(0);
    EXPECT_EQ(c.EntryType, TInterfaceEntryType::TComputer);
    const TInterfaceData com1 = p.GetInterfaceFromID(1);
    EXPECT_EQ(com1.InterfaceType, TRS232);
    // Timeouts are brought into a range while they are copied: the stored 50 of interface 1
    // becomes 100, and the stored 9000 of interface 2 becomes 5000.
    EXPECT_EQ(com1.Timeout, 100);
    const TInterfaceData sim = p.GetInterfaceFromID(2);
    EXPECT_EQ(sim.InterfaceType, TTCP);
    EXPECT_TRUE(sim.IsVFan);
    EXPECT_EQ(sim.Timeout, 5000);
    // An id that is not in the copy gives an entry with InterfaceID -1, not an error.
    EXPECT_EQ(p.GetInterfaceFromID(3).InterfaceID, -1);
    const int loaded = p.GetInterfaceOnlyCount();
    // The comparison is case-sensitive: COM1 is taken on computer 1, com1 counts as free.
    EXPECT_FALSE(d->IsInterfaceAvailable(1, QStringLiteral("COM1")));
    EXPECT_TRUE(d->IsInterfaceAvailable(1, QStringLiteral("com1")));

    struct Case
    {
        TInterfaceType type;
        const char *address;
        int stopbits, apiType, apiStopbits;
    };
    // Wizard types and API types are numbered differently, and so are stop bits: 1 becomes 0 for
    // the API, 2 stays 2. The table holds both sides for each type.
    const Case cases[] = {{TRS232, "COM4", 1, 1, 0}, {TUSB, "USB1", 2, 3, 2}, {TTCP, "10.0.0.9:4001", 2, 4, 2}, {TBluetooth, "00:11:22:33:44:55", 1, 5, 0}};
    int32_t temporary = 100;
    for (const Case &k : cases) {
        auto e = std::make_unique<TUpDetectWizardInterfaceDataEntry>(TInterfaceEntryType::TInterface, temporary++, 1, k.type,
                                                                     QString::fromLatin1(k.address), QStringLiteral("bt"), 2, QString(), 1, 1, 1, 20);
        // Set before the entry is handed over, as std::move leaves e empty afterwards. Each entry
        // also starts with a timeout of 20, which is stored as 100.
        e->SetStopbits(k.stopbits);
        d->AddInterface(std::move(e));
    }
    QStringList order;
    // The row count is taken inside the callback, so it shows the state at the moment of the
    // announcement. The new row has to exist by then, because whoever hears the new id may store
    // something that refers to it.
    EXPECT_EQ(p.SaveNewAndChanged([&](int32_t o, int32_t n) {
        // The earlier entries are stored by the time the next id is announced.
        order << QStringLiteral("%1>%2:%3").arg(o).arg(n).arg(
            value(QStringLiteral("select count(*) from ruvo_interface where konfigurationid = 1 and interfaceid = %1").arg(n)).toInt());
    }),
              rOK);
    ASSERT_EQ(order.size(), 4);
    for (const QString &s : order)
        EXPECT_TRUE(s.endsWith(QStringLiteral(":1"))) << s.toStdString();
    for (int i = 0; i < 4; ++i) {
        // Takes the stored id out of the recorded text: from 100>N:1 the part between the two
        // signs is N. Entry i belongs to case i, as the interfaces are saved in the order they
        // were added.
        const int32_t id = order[i].section(QLatin1Char('>'), 1).section(QLatin1Char(':'), 0, 0).toInt();
        EXPECT_EQ(value(QStringLiteral("select interfacetyp || '|' || stoppbits || '|' || timeout from ruvo_interface where konfigurationid = 1 and interfaceid = %1")
                            .arg(id))
                      .toString(),
                  QStringLiteral("%1|%2|100").arg(cases[i].apiType).arg(cases[i].apiStopbits));
    }
    EXPECT_EQ(p.GetInterfaceOnlyCount(), loaded + 4);

    d->MarkInterfaceForDeletion(1);
    // The two counts differ for a marked interface: GetInterfaceCountForStack leaves it out,
    // GetCountForStack still includes it until the deletion is saved.
    EXPECT_EQ(d->GetInterfaceCountForStack(1), 0);
    EXPECT_EQ(d->GetCountForStack(1), 1);
    // Interface 1 still has fans: the database refuses, and the pass stops
    // before the next marked interface.
    const int32_t firstNew = order[0].section(QLatin1Char('>'), 1).section(QLatin1Char(':'), 0, 0).toInt();
    d->DeleteInterface(firstNew);
    const QString countOf = QStringLiteral("select count(*) from ruvo_interface where konfigurationid = 1 and interfaceid = %1");
    // Interface 1 stands before the new one in the list and is refused first, so the new interface
    // is still stored although nothing refers to it.
    EXPECT_EQ(p.SaveDeleted(), rError);
    EXPECT_EQ(value(countOf.arg(firstNew)).toInt(), 1);
    EXPECT_EQ(value(countOf.arg(1)).toInt(), 1);
    // Once the fans are gone both are deleted.
    ASSERT_TRUE(exec(QStringLiteral("delete from ruvo_zonenluefter where luefterid in (5, 40)")));
    ASSERT_TRUE(exec(QStringLiteral("delete from ruvo_luefter where luefterid in (5, 40)")));
    // The marks survived the refused pass, so the same call can simply be repeated.
    EXPECT_EQ(p.SaveDeleted(), rOK);
    EXPECT_EQ(value(countOf.arg(firstNew)).toInt(), 0);
    EXPECT_EQ(value(countOf.arg(1)).toInt(), 0);

    TUpDetectWizardStackData stacks;
    ASSERT_GE(stacks.GetStackCount(), 2);
    EXPECT_TRUE(stacks.GetStackEntry(1)->Stopbits2Supported() || stacks.GetStackEntry(0)->Stopbits2Supported());
    // An index one past the last stack gives a null pointer, so a caller can test the result
    // instead of the range.
    EXPECT_EQ(stacks.GetStackEntry(stacks.GetStackCount()), nullptr);
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
