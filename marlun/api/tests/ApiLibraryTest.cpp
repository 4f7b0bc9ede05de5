// marlun.so as the main program uses it: loaded by name from the program
// folder, objects made by its factory, on a fresh site database in the data
// folder. The test links the data model too (for its fixture), so it also
// shows that the library never shares a global with its host.

#include "marlun/api/IruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "testsupport/database/TestDatabase.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"

#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>
#include <thread>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

// The path depends on VENTIQ_BIN_DIR; if that is unset, the result is /marlun.so in the root
// folder and loading fails in SetUp.
QString libraryPath() { return qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/marlun.so"); }

// Asks the kernel's list of mapped files instead of QLibrary, so it shows whether the code is
// really out of the process. Linux only.
bool libraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // If the file cannot be opened, readAll gives nothing and the answer is false.
    maps.open(QIODevice::ReadOnly);
    return maps.readAll().contains("/marlun.so");
}

// The library, loaded once for the process (a test may unload and load it).
struct Library
{
    // Only names the file; nothing is loaded until Load runs.
    QLibrary lib{libraryPath()};
    marlun_CreateObject_t create = nullptr;
    marlun_GetErrorInfo_t errorInfo = nullptr;

    // True only when the library is in and both entry points were found, so a caller can use the
    // two pointers without checking them again.
    bool Load()
    {
        if (!lib.load())
            return false;
        // Looked up on every load, since after an unload the old addresses point into code that is
        // gone.
        create = reinterpret_cast<marlun_CreateObject_t>(lib.resolve("marlun_CreateObject"));
        errorInfo = reinterpret_cast<marlun_GetErrorInfo_t>(lib.resolve("marlun_GetErrorInfo"));
        return create && errorInfo;
    }
};

Library &library()
{
    // Made on first use and kept to the end of the process, so the tests share one loaded library
    // and SetUp loads it again only if a test unloaded it.
    static Library l;
    return l;
}

// A fresh database in the data folder and the objects of one test, all
// released at its end with the library's connection closed.
class Api : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // Set before any object connects, since InitDatabaseConnection reads the folder at the
        // time of the call. That is what lets a single loaded library work on a new database in
        // the next test.
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        // Skips the load when an earlier test left the library in place; after an unload, Load
        // also renews the entry points.
        ASSERT_TRUE(library().lib.isLoaded() || library().Load()) << library().lib.errorString().toStdString();
    }

    // Some tests call this themselves before they unload the library, and GoogleTest then calls it
    // again. It therefore has to cope with an empty list and with a library that is no longer
    // there.
    void TearDown() override
    {
        // Releasing comes first, because an object with a logged-in user would keep the connection
        // open.
        for (IruvoMarlun *m : made)
            m->Release();
        made.clear();
        // After an unload the factory pointer is stale, so nothing below may run.
        if (!library().lib.isLoaded())
            return;
        // With no object left the connection closes on request.
        if (IruvoMarlun *m = create()) {
            // A new object has no user and is now the only one, so nothing holds the connection
            // and the call closes it.
            m->CloseDatabaseConnection();
            m->Release();
        }
        // create() put the helper object into the list, and it is already released. Without
        // clearing, a second TearDown would release it again.
        made.clear();
    }

    IruvoMarlun *create()
    {
        IruvoMarlun *m = nullptr;
        EXPECT_EQ(library().create(&m), S_OK);
        // Objects are noted here so that TearDown can release them; a test that releases one
        // itself must also take it out of the list.
        if (m)
            made << m;
        return m;
    }

    // An object connected to the database with the administrator logged in.
    IruvoMarlun *loggedIn()
    {
        // The order is fixed: create, connect, log in. The expectations do not stop the test, so a
        // failure here shows up again in the calls that follow.
        IruvoMarlun *m = create();
        EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
        return m;
    }

    QSqlDatabase db()
    {
        // The test's own connection, separate from the library's, so it sees what the library has
        // really written to the database.
        if (!conn.isValid())
            conn = tdb.Open();
        return conn;
    }

    // Gives the first column of the first row. A failing statement and an empty result both give
    // an invalid QVariant, which turns into 0 or an empty text when converted.
    QVariant one(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }

    // ASSERT_TRUE leaves only this helper; the test is marked as failed but continues with its
    // next line.
    void run(const QString &sql)
    {
        QSqlQuery q(db());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }

    // The table name goes into the text because SQL cannot bind a name. A table that does not
    // exist counts as 0 rows.
    int rows(const char *table) { return one(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt(); }

    // Taking the information also removes it, so a second call in a row returns two empty strings.
    // It concerns the calling thread alone.
    static std::pair<QString, QString> errorInfo()
    {
        QString source, description;
        library().errorInfo(&source, &description);
        return {source, description};
    }

    // Declared before the connection and therefore destroyed after it.
    TestDatabase tdb;
    QSqlDatabase conn;
    // The objects still to be released; the list owns them in place of the tests.
    QList<IruvoMarlun *> made;
};

// ---------------------------------------------------------------------------
// Frame

TEST_F(Api, OnlyTheFactoryAndTheErrorInformationAreExported)
{
    // LibraryStart exists inside but must not be reachable by name.
    EXPECT_EQ(library().lib.resolve("LibraryStart"), nullptr);
    // This is the C++ symbol of datenmodul(): _Z, the name's length 10, the name, and v for no
    // parameters. If it were exported, the host's own copy and the library's could be bound to
    // each other.
    EXPECT_EQ(library().lib.resolve("_Z10datenmodulv"), nullptr);
    // Without a place for the object the factory answers an error code and does not crash.
    EXPECT_EQ(library().create(nullptr), MarlunResult::Pointer);
}

TEST_F(Api, TwoObjectsShareOneConnectionAndEachOpensItsGate)
{
    IruvoMarlun *first = loggedIn();
    IruvoMarlun *second = create();
    ASSERT_NE(first, second);
    // The second object's gate is closed until its own InitDatabaseConnection,
    // which finds the connection open.
    EXPECT_EQ(VAL(int32_t, second->LoginUser(kAdmin, kAdminPassword, 1, v)), -2);
    // The first object already opened the shared connection, so this call only opens the second
    // object's gate.
    EXPECT_EQ(VAL(int32_t, second->InitDatabaseConnection(1, v)), 0);
    EXPECT_EQ(VAL(int32_t, second->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    // Each object has its own user: logging one out leaves the other working
    // on the shared connection.
    EXPECT_EQ(VAL(int32_t, second->LogoutUser(v)), 0);
    // SetLoadTime has no answer of its own, so the next line checks its effect: without a user the
    // read gives the refusal value 1 and not 4711.
    second->SetLoadTime(4711);
    EXPECT_EQ(VAL(int32_t, second->GetLoadTime(v)), 1);
    first->SetLoadTime(4711);
    // The same two calls on the object that is still logged in store the value and read it back.
    EXPECT_EQ(VAL(int32_t, first->GetLoadTime(v)), 4711);
    // An object without a user that closes the connection leaves it to the
    // other one that still uses it.
    EXPECT_EQ(second->CloseDatabaseConnection(), S_OK);
    // The read still works, so the close request of the other object did not take the connection
    // away.
    EXPECT_EQ(VAL(int32_t, first->GetLoadTime(v)), 4711);
    EXPECT_EQ(second->Release(), S_OK);
    // Released by hand, so it must leave the list or TearDown would release it a second time.
    made.removeOne(second);
    EXPECT_EQ(VAL(int32_t, first->GetLoadTime(v)), 4711);
}

TEST_F(Api, ACallFromAnotherThreadIsRefusedWithItsErrorInformation)
{
    IruvoMarlun *m = loggedIn();
    // The results start as S_OK, so a call that was never made or never refused fails the checks
    // below.
    HRESULT read = S_OK, release = S_OK, notBuilt = S_OK;
    int32_t value = 99;
    std::pair<QString, QString> info;
    // The lambda writes to locals of the test by reference. That is fine only because join comes
    // before they are read or go out of scope.
    std::thread other([&] {
        read = m->GetLoadTime(value);
        // Fetched on the same thread that made the failing call, because the information is kept
        // per thread.
        info = errorInfo();
        notBuilt = m->DeleteTimeDefinition(1, value);
        // Even Release is refused, so the object stays alive and TearDown can still release it on
        // its own thread.
        release = m->Release();
        // Takes what the last refusals left behind on this thread.
        errorInfo();
    });
    other.join();
    EXPECT_EQ(read, MarlunResult::WrongThread);
    EXPECT_EQ(notBuilt, MarlunResult::WrongThread);
    EXPECT_EQ(release, MarlunResult::WrongThread);
    // The refusal comes before the start value is stored, so even the output parameter keeps its
    // 99. A body that throws does change it.
    EXPECT_EQ(value, 99); // nothing ran
    EXPECT_EQ(info.first, QStringLiteral("marlun.ruvoMarlun"));
    EXPECT_FALSE(info.second.isEmpty());
    // The error information belongs to the other thread; this one has none.
    EXPECT_EQ(library().errorInfo(nullptr, nullptr), MarlunResult::False);
    // The object still works on its own thread.
    EXPECT_EQ(VAL(int32_t, m->GetLoadTime(v)), 0);
}

TEST_F(Api, FailedCallLeavesErrorInformationThatIsTakenOnce)
{
    IruvoMarlun *m = loggedIn();
    // A clock text that cannot be read fails the call through the frame.
    EXPECT_LT(m->SetFakeDateForIOTimer(QStringLiteral("no date")), 0);
    // Reads and removes the information in one step, which the last check relies on.
    const auto [source, text] = errorInfo();
    EXPECT_EQ(source, QStringLiteral("marlun.ruvoMarlun"));
    EXPECT_FALSE(text.isEmpty());
    // False means there is nothing to report; null pointers are accepted for both texts.
    EXPECT_EQ(library().errorInfo(nullptr, nullptr), MarlunResult::False); // taken
}

TEST_F(Api, LibraryUnloadsAndLoadsAgain)
{
    IruvoMarlun *m = loggedIn();
    // Written to the database, so it can be looked for after the library is gone.
    m->SetLoadTime(12);
    // Called by hand to release the objects and close the connection while their code is still
    // loaded. The database stays, since it belongs to the fixture.
    TearDown();
    // Must succeed, as the next check would otherwise look at a library that is still in use.
    ASSERT_TRUE(library().lib.unload());
    // A successful unload call is not enough: the file must also have left the memory map.
    EXPECT_FALSE(libraryMapped());
    ASSERT_TRUE(library().Load()) << library().lib.errorString().toStdString();
    EXPECT_TRUE(libraryMapped());
    // The old pointer belonged to the unloaded code and was released, so a new object is made from
    // the renewed factory.
    m = loggedIn();
    // The 12 can only come from the database, because the library's own variables started afresh
    // with the second load.
    EXPECT_EQ(VAL(int32_t, m->GetLoadTime(v)), 12);
}

// ---------------------------------------------------------------------------
// Events

TEST_F(Api, AdviseRaisesTheRelayBoxStateAndAcceptsOneSinkAtATime)
{
    IruvoMarlun *m = create();
    // The sinks live on the stack, so each one must be unadvised before the test ends.
    RecordingSink a, b;
    EXPECT_EQ(m->Advise(nullptr), MarlunResult::Pointer);
    // Without a sink there is nothing to remove, and that has a code of its own.
    EXPECT_EQ(m->Unadvise(), MarlunResult::NoConnection);
    ASSERT_EQ(m->Advise(&a), S_OK);
    // Advise itself calls the sink, so the state is already there when the call returns.
    EXPECT_EQ(a.Heard, QStringList{QStringLiteral("218:-1")}); // before any other call
    EXPECT_EQ(m->Advise(&b), MarlunResult::AdviseLimit);
    // The limit counts connections, not different sinks: advising the same one twice is refused as
    // well.
    EXPECT_EQ(m->Advise(&a), MarlunResult::AdviseLimit);
    EXPECT_TRUE(b.Heard.isEmpty());
    EXPECT_EQ(m->Unadvise(), S_OK);
    ASSERT_EQ(m->Advise(&b), S_OK);
    // A later sink gets the current state on its own Advise, not only changes that happen
    // afterwards.
    EXPECT_EQ(b.Heard, QStringList{QStringLiteral("218:-1")});
    EXPECT_EQ(a.Heard.size(), 1); // nothing after its Unadvise
    EXPECT_EQ(m->Unadvise(), S_OK);
}

// ---------------------------------------------------------------------------
// Guards: one row per guarded method of the built families. Before login and
// while the application is locked each answers its refusal value with S_OK,
// and nothing is written.

struct GuardRow
{
    const char *method;
    int32_t refused;       // before login
    int32_t refusedLocked; // while locked
    // Calls the method and reduces its answer to one number. For methods that fill an entry, the
    // lambda picks the member that shows the refusal, mostly an id.
    std::function<HRESULT(IruvoMarlun *, int32_t &)> call;
};

// The rows run in this order on a single object, first without a login and then locked. A refused
// LogoutUser or LockServer must therefore change nothing, or the rows after it would meet another
// state. The refusal is not always -1: GetFanNext shows 0 and GetFanFromID 2, both through
// LastFan.
const GuardRow kGuardRows[] = {
    {"LogoutUser", -1, -2, [](IruvoMarlun *m, int32_t &v) { return m->LogoutUser(v); }},
    {"LockServer", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->LockServer(v); }},
    {"WriteDisplaySettings", -1, -1,
     [](IruvoMarlun *m, int32_t &v) { return m->WriteDisplaySettings(DisplaySettingsEntry(), v); }},
    {"SaveDisplayPosition", -1, -1,
     [](IruvoMarlun *m, int32_t &v) { return m->SaveDisplayPosition(DisplayPositionEntry(), v); }},
    {"GetFanInfoEntryCount", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->GetFanInfoEntryCount(v); }},
    {"GetFanInfoEntry", -1, -1,
     [](IruvoMarlun *m, int32_t &v) {
         // A separate entry is needed because the method has no plain number to return; its id
         // becomes the answer.
         FanInfoEntry e;
         const HRESULT hr = m->GetFanInfoEntry(1, e);
         v = e.ID;
         return hr;
     }},
    {"InsertFanIconInfo", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InsertFanIconInfo(5, 0, 1, 2, 3, v); }},
    {"UpdateFanIconInfo", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->UpdateFanIconInfo(5, 0, 1, 2, 3, v); }},
    {"DeleteFanIconInfo", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteFanIconInfo(5, 0, v); }},
    {"DeleteFanIconInfoAll", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteFanIconInfoAll(5, v); }},
    {"OpenFanIconInfo", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->OpenFanIconInfo(v); }},
    {"GetFanIconInfo", -1, -1,
     [](IruvoMarlun *m, int32_t &v) {
         FanIconInfoEntry e;
         const HRESULT hr = m->GetFanIconInfo(e);
         // Two conditions in one number: the -1 of the id counts only if the entry is also marked
         // as the end, otherwise the row yields 0 and fails.
         v = e.isEOF == 1 ? e.ID : 0;
         return hr;
     }},
    {"GetColorFirst", -1, -1,
     [](IruvoMarlun *m, int32_t &v) {
         ColorEntry e;
         const HRESULT hr = m->GetColorFirst(e);
         // Colours report a refusal in returncode and not through an id.
         v = e.returncode;
         return hr;
     }},
    {"GetColorNext", -1, -1,
     [](IruvoMarlun *m, int32_t &v) {
         ColorEntry e;
         const HRESULT hr = m->GetColorNext(e);
         v = e.returncode;
         return hr;
     }},
    {"DeleteColors", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteColors(v); }},
    {"InsertColor", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InsertColor(QStringLiteral("$00FF0000"), v); }},
    // Computers, interfaces, stacks.
    {"GetComputerCount", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->GetComputerCount(v); }},
    {"GetComputer", -1, -1, [](IruvoMarlun *m, int32_t &v) { ComputerEntry e; const HRESULT hr = m->GetComputer(1, e); v = e.computerid; return hr; }},
    {"InsertComputer", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InsertComputer(QString(), QString(), v); }},
    {"UpdateComputer", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->UpdateComputer(1, QString(), QString(), v); }},
    {"DeleteComputer", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteComputer(1, v); }},
    {"GetInterfaceCount", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->GetInterfaceCount(v); }},
    {"GetInterface", -1, -1, [](IruvoMarlun *m, int32_t &v) { InterfaceEntry e; const HRESULT hr = m->GetInterface(1, e); v = e.interfaceID; return hr; }},
    {"GetInterfaceFromID", -1, -1, [](IruvoMarlun *m, int32_t &v) { InterfaceEntry e; const HRESULT hr = m->GetInterfaceFromID(1, e); v = e.interfaceID; return hr; }},
    {"InsertInterface", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InsertInterface(1, QString(), 2, 1, QString(), 0, 0, 0, 100, v); }},
    {"UpdateInterface", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->UpdateInterface(1, 1, QString(), 2, 1, QString(), 0, 0, 0, 100, v); }},
    {"DeleteInterface", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteInterface(1, v); }},
    {"DeleteAllInterfaces", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteAllInterfaces(v); }},
    {"GetStackCount", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->GetStackCount(v); }},
    {"GetStack", -1, -1, [](IruvoMarlun *m, int32_t &v) { StackEntry e; const HRESULT hr = m->GetStack(1, e); v = e.stackID; return hr; }},
    {"GetStackFromID", -1, -1, [](IruvoMarlun *m, int32_t &v) { StackEntry e; const HRESULT hr = m->GetStackFromID(1, e); v = e.stackID; return hr; }},
    // Zones and fans.
    {"GetZonesCount", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->GetZonesCount(v); }},
    {"GetZone", -1, 0, [](IruvoMarlun *m, int32_t &v) { ZoneEntry e; const HRESULT hr = m->GetZone(1, e); v = e.zoneid; return hr; }},
    {"InsertZone", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InsertZone(1, QString(), QString(), 0, 0, 0, 0, v); }},
    {"UpdateZone", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->UpdateZone(1, 0, QString(), QString(), 0, 0, 0, 0, v); }},
    {"DeleteZone", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteZone(1, v); }},
    {"GetFanCountForZone", -1, -2, [](IruvoMarlun *m, int32_t &v) { return m->GetFanCountForZone(1, v); }},
    {"GetFanFromZone", -1, -1, [](IruvoMarlun *m, int32_t &v) { FanEntry e; const HRESULT hr = m->GetFanFromZone(1, 1, e); v = e.fanID; return hr; }},
    {"InsertFan", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InsertFan(QStringLiteral("1"), 1, 1, QString(), QString(), v); }},
    {"UpdateFan", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->UpdateFan(1, QStringLiteral("1"), 1, 1, QString(), QString(), v); }},
    {"DeleteFan", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteFan(1, v); }},
    {"InsertFanIntoZone", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InsertFanIntoZone(1, 1, 0, 0, v); }},
    {"UpdateFanInZone", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->UpdateFanInZone(1, 1, 0, 0, v); }},
    {"DeleteFanFromZone", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteFanFromZone(1, 1, v); }},
    {"GetFanFirst", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->GetFanFirst(v); }},
    {"GetFanNext", 0, 0, [](IruvoMarlun *m, int32_t &v) { FanEntry e; const HRESULT hr = m->GetFanNext(e); v = e.LastFan; return hr; }},
    {"GetFanCount", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->GetFanCount(v); }},
    {"GetFanFromID", 2, 2, [](IruvoMarlun *m, int32_t &v) { FanEntry e; const HRESULT hr = m->GetFanFromID(1, 1, e); v = e.LastFan; return hr; }},
    {"DeleteAllFansAndZones", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteAllFansAndZones(v); }},
    {"InsertFanFeatures", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InsertFanFeatures(1, QString(), 0, v); }},
    {"DeleteFanFeatures", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->DeleteFanFeatures(1, v); }},
    {"GetDeviceTypeCount", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->GetDeviceTypeCount(v); }},
    {"GetDeviceType", -1, -2, [](IruvoMarlun *m, int32_t &v) { DeviceTypeEntry e; const HRESULT hr = m->GetDeviceType(1, e); v = e.ID; return hr; }},
    // Attribute metadata and rules (the walks' First methods and the rules' Next).
    {"GetAttributeDetailsFirst", -1, -1, [](IruvoMarlun *m, int32_t &v) { AttributEntry e; const HRESULT hr = m->GetAttributeDetailsFirst(1, -1, e); v = e.attributID; return hr; }},
    {"GetAttributeFixEntryDetailsFirst", -1, -1, [](IruvoMarlun *m, int32_t &v) { AttributFixEntry e; const HRESULT hr = m->GetAttributeFixEntryDetailsFirst(1, e); v = e.LanguageID; return hr; }},
    {"GetAttributeDisableEntryFirst", -1, -1, [](IruvoMarlun *m, int32_t &v) { AttributDisableEntry e; const HRESULT hr = m->GetAttributeDisableEntryFirst(1, e); v = e.attributID; return hr; }},
    {"GetAttributGroupFirst", 0, 0, [](IruvoMarlun *m, int32_t &v) { AttributGroupDefinition e; const HRESULT hr = m->GetAttributGroupFirst(e); v = e.GroupCount; return hr; }},
    {"GetFanAttributGroupFirst", 0, 0, [](IruvoMarlun *m, int32_t &v) { AttributGroupEntry e; const HRESULT hr = m->GetFanAttributGroupFirst(1, 1, e); v = e.AssignmentCount; return hr; }},
    {"GetRuleEntryFirst", -1, -1, [](IruvoMarlun *m, int32_t &v) { RuleEntry e; const HRESULT hr = m->GetRuleEntryFirst(1, e); v = e.attributID; return hr; }},
    {"GetRuleEntryNext", -1, -1, [](IruvoMarlun *m, int32_t &v) { RuleEntry e; const HRESULT hr = m->GetRuleEntryNext(e); v = e.attributID; return hr; }},
    // Communication control.
    {"InitCommunicationInterfaces", -1, -1, [](IruvoMarlun *m, int32_t &v) { return m->InitCommunicationInterfaces(v); }},
    {"GetLoadTime", 1, 1, [](IruvoMarlun *m, int32_t &v) { return m->GetLoadTime(v); }},
    {"SetLoadTime", 0, 0, [](IruvoMarlun *m, int32_t &v) {
         // SetLoadTime returns no value, so the 12345 is replaced by hand. The row checks only
         // S_OK here; that nothing was written shows in the row count of ruvo_fortschrittsbalken.
         v = 0;
         return m->SetLoadTime(5);
     }},
};

TEST_F(Api, GuardedMethodsAnswerTheirRefusalBeforeLoginAndWhileLocked)
{
    // These rows give the deletes something to hit. Entry type 0 with id 5, for example, is what
    // DeleteFanIconInfo(5, 0) in the table asks for, so a guard that let it through would lower
    // the count.
    run(QStringLiteral("insert into ruvo_luefterdetails (konfigurationid, eintragtyp, id, informationid1) values (1, 0, 5, 9)"));
    run(QStringLiteral("insert into ruvo_farbpalette (konfigurationid, farbid, farbe) values (1, 1, '$00000000')"));
    run(QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid) values (1, 1, '1', 1, 1)"));
    run(QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid) values (1, 1, 1)"));
    run(QStringLiteral("insert into ruvo_luefterfunktionen (konfigurationid, luefterid, funktionsbits) values (1, 1, '1')"));
    // The tables the guarded methods write to; they are counted before the first call and again
    // after the last.
    const char *tables[] = {"ruvo_luefterdetails", "ruvo_farbpalette", "ruvo_fortschrittsbalken", "ruvo_anzeigeeigenschaften",
                            "ruvo_anzeigepositionen", "ruvo_rechner", "ruvo_interface", "ruvo_luefterzonen", "ruvo_luefter",
                            "ruvo_zonenluefter", "ruvo_luefterfunktionen"};
    QList<int> before;
    for (const char *t : tables)
        before << rows(t);

    // Connected but not logged in, so the answers come from the missing user and not from a closed
    // connection.
    IruvoMarlun *m = create();
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    for (const GuardRow &row : kGuardRows) {
        // An unlikely value, so a method that leaves its output alone does not pass by accident.
        // It also hides the outer use of the name.
        int32_t v = 12345;
        // A refusal is a normal answer: the call succeeds and only the value says no.
        EXPECT_EQ(row.call(m, v), S_OK) << row.method;
        EXPECT_EQ(v, row.refused) << row.method << " before login";
    }
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    // The user stays logged in while locked, so the second round tests the lock alone.
    ASSERT_EQ(VAL(int32_t, m->LockServer(v)), 0);
    for (const GuardRow &row : kGuardRows) {
        int32_t v = 12345;
        EXPECT_EQ(row.call(m, v), S_OK) << row.method;
        EXPECT_EQ(v, row.refusedLocked) << row.method << " while locked";
    }
    // The counts cover both rounds. The inserts and deletes of the table would show up here as a
    // difference.
    for (size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(rows(tables[i]), before[qsizetype(i)]) << tables[i];
    EXPECT_EQ(VAL(int32_t, m->UnlockServer(kAdminPassword, v)), 0);
    // After the unlock the same object answers normally, so the refusals were not a lasting state.
    EXPECT_EQ(VAL(int32_t, m->GetFanInfoEntryCount(v)), 8);
}

// ---------------------------------------------------------------------------
// Session

TEST_F(Api, LoginLogoutLockAndTheConnection)
{
    IruvoMarlun *m = create();
    // The answers differ by cause: -2 without a connection, -1 for a wrong password, -4 while
    // locked, and the user's id on success.
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), -2); // not connected
    EXPECT_EQ(VAL(int32_t, m->LogoutUser(v)), -1);                           // nobody logged in
    ASSERT_EQ(VAL(int32_t, m->InitDatabaseConnection(2, v)), 0);             // unknown kind connects too
    // Leaves one wrong-password event, which the check at the end counts.
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, QStringLiteral("falsch"), 1, v)), -1);
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);

    // The connection stays while a user is logged in.
    EXPECT_EQ(m->CloseDatabaseConnection(), S_OK);
    // 0 is the number of icon entries; a refusal would be -1, so the connection is still open
    // after the close request.
    EXPECT_EQ(VAL(int32_t, m->OpenFanIconInfo(v)), 0);

    ASSERT_EQ(VAL(int32_t, m->LockServer(v)), 0);
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), -4);
    // While locked the logout is refused, so the user is still there for the unlock below.
    EXPECT_EQ(VAL(int32_t, m->LogoutUser(v)), -2);
    // Read over the test's own connection, because the API never hands out the stored form. The
    // trimming removes padding the column may add.
    const QString storedHash = one(QStringLiteral("select passwort from ruvo_benutzer where konfigurationid = 1 and benutzerid = 1")).toString();
    ASSERT_TRUE(storedHash.trimmed().startsWith(QStringLiteral("pbkdf2-sha256$"))) << storedHash.toStdString();
    // The stored text is not accepted in place of the password, so the input is really hashed and
    // not merely compared.
    EXPECT_EQ(VAL(int32_t, m->UnlockServer(storedHash.trimmed(), v)), -3);
    EXPECT_EQ(VAL(int32_t, m->UnlockServer(kAdminPassword, v)), 0);
    // The second unlock also answers 0, and it is recorded like the first.
    EXPECT_EQ(VAL(int32_t, m->UnlockServer(kAdminPassword, v)), 0); // unlocking twice is harmless

    EXPECT_EQ(VAL(int32_t, m->LogoutUser(v)), 0);
    // The earlier close request is carried out once the user is gone, so the object must connect
    // again.
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), -2); // closed with the logout
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    EXPECT_EQ(one(QStringLiteral("select list(event, '') from (select event from ruvo_logins order by event)")).toString(),
              QStringLiteral("IILOPUU")); // sorted: two logins, lock, logout, wrong password, two unlocks
}

TEST_F(Api, AFailedConnectionAnswersOneAndLeavesTheGateClosed)
{
    // A folder that does not exist makes the connection fail without touching the test's real
    // database.
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir() + QStringLiteral("/missing")));
    IruvoMarlun *m = create();
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 1);
    // The failed attempt must not open the gate, so the login is refused as if no attempt had been
    // made.
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), -2);
    // The same object tries again with the right folder, which shows that a failure leaves nothing
    // behind that blocks it.
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
}

// ---------------------------------------------------------------------------
// Display settings and window positions

TEST_F(Api, DisplayDefaultsBeforeLoginWithoutARowAndEmptyWhileLocked)
{
    IruvoMarlun *m = create();
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    // Read before login, so no user's row can be involved and the values are the built-in
    // defaults.
    const DisplaySettingsEntry before = VAL(DisplaySettingsEntry, m->ReadDisplaySettings(v));
    EXPECT_EQ(before.fanwidth, 12);
    EXPECT_EQ(before.fanspacing, 5);
    EXPECT_EQ(before.fancolorwarning, QStringLiteral("$0080FF"));
    EXPECT_EQ(before.fancolorunknown, QStringLiteral("$C0C0C0"));
    EXPECT_EQ(before.FanColorScanning, QStringLiteral("$FF00FF"));
    EXPECT_EQ(before.zonecolorintensity, 127);
    EXPECT_EQ(before.Zoom4, 1200);
    EXPECT_EQ(before.StandardZoom, 1000);
    EXPECT_EQ(before.locktime, 15);
    EXPECT_EQ(before.Fontcolor, QStringLiteral("$000000"));
    const DisplayPositionEntry pos = VAL(DisplayPositionEntry, m->LoadDisplayPosition(v));
    EXPECT_EQ(pos.HWidth, 300);
    EXPECT_EQ(pos.HHeight, 300);
    EXPECT_EQ(pos.HLeft, 0);
    EXPECT_EQ(pos.zoomfactor, 100);
    // Without a row xpos is 1, whereas the row made for a new user holds 0. Keep the two apart
    // when changing defaults.
    EXPECT_EQ(pos.xpos, 1);

    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    // The user has no row so far, so the login changes nothing and the defaults must come back
    // field by field.
    EXPECT_EQ(VAL(DisplaySettingsEntry, m->ReadDisplaySettings(v)), before); // no row yet
    EXPECT_EQ(VAL(DisplayPositionEntry, m->LoadDisplayPosition(v)), pos);

    ASSERT_EQ(VAL(int32_t, m->LockServer(v)), 0);
    // While locked the answer is an empty, default-built entry and not the defaults, so a caller
    // can tell the lock from a user without a row.
    EXPECT_EQ(VAL(DisplaySettingsEntry, m->ReadDisplaySettings(v)), DisplaySettingsEntry());
    EXPECT_EQ(VAL(DisplayPositionEntry, m->LoadDisplayPosition(v)), DisplayPositionEntry());
}

TEST_F(Api, DisplayRowsRoundTripAndARefusedWriteKeepsTheOldRow)
{
    IruvoMarlun *m = loggedIn();
    DisplaySettingsEntry s = VAL(DisplaySettingsEntry, m->ReadDisplaySettings(v));
    s.fanwidth = 20;
    // Quote, semicolon and comment marks would break or alter a statement put together from text;
    // they must come back unchanged as data.
    s.fancolor = QStringLiteral("$00'0F;--");
    s.backgroundimagefile = QStringLiteral("Halle Süd/Grundriß 'Ost'; drop table x.png");
    // The euro sign lies outside Latin-1, so this also tests the character set on the way in and
    // out.
    s.FanOkMap = QStringLiteral("ok€.bmp");
    s.MaximizeGroup = 1;
    s.ProgressBarWaittime = 250;
    EXPECT_EQ(VAL(int32_t, m->WriteDisplaySettings(s, v)), 0);
    // The second write meets an existing row and must replace it, so the count stays at 1.
    EXPECT_EQ(VAL(int32_t, m->WriteDisplaySettings(s, v)), 0);
    EXPECT_EQ(rows("ruvo_anzeigeeigenschaften"), 1);
    EXPECT_EQ(VAL(DisplaySettingsEntry, m->ReadDisplaySettings(v)), s);

    DisplaySettingsEntry tooLong = s;
    // Two fields change, but only the colour is at fault: 21 characters for a column of 20. If the
    // width were stored all the same, the read below would show 99 where 20 is expected.
    tooLong.fanwidth = 99;
    tooLong.fancolor = QString(21, QLatin1Char('F')); // column of 20
    EXPECT_EQ(VAL(int32_t, m->WriteDisplaySettings(tooLong, v)), -1);
    // The old row is complete, so a failing write must not have removed it first.
    EXPECT_EQ(VAL(DisplaySettingsEntry, m->ReadDisplaySettings(v)), s);

    DisplayPositionEntry p = VAL(DisplayPositionEntry, m->LoadDisplayPosition(v));
    // Negative positions are valid, for example on a screen to the left of the main one.
    p.HLeft = -5;
    p.ZoomWindowState = 1;
    p.HWindowState = 2;
    p.lastzone = 17;
    EXPECT_EQ(VAL(int32_t, m->SaveDisplayPosition(p, v)), 0);
    // Saved twice for the same reason as the settings: one row per user, replaced and not added.
    EXPECT_EQ(VAL(int32_t, m->SaveDisplayPosition(p, v)), 0);
    EXPECT_EQ(rows("ruvo_anzeigepositionen"), 1);
    EXPECT_EQ(VAL(DisplayPositionEntry, m->LoadDisplayPosition(v)), p);
}

TEST_F(Api, DisplayWritesNeedTheWriteRight)
{
    // Leaves group 1 with the reading right alone on these three objects. It runs before the
    // login, so the session starts with the reduced rights.
    run(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'L' where gruppenid = 1 and objektid in (2001, 2002, 2003)"));
    IruvoMarlun *m = loggedIn();
    // -2 means that the right is missing, unlike the -1 of a missing login or a locked server.
    EXPECT_EQ(VAL(int32_t, m->WriteDisplaySettings(DisplaySettingsEntry(), v)), -2);
    EXPECT_EQ(VAL(int32_t, m->SaveDisplayPosition(DisplayPositionEntry(), v)), -2);
    EXPECT_EQ(VAL(int32_t, m->InsertFanIconInfo(1, 0, 1, 2, 3, v)), -2);
    // InsertColor is the exception and answers -1 here; its -2 stands for a text that is too long.
    EXPECT_EQ(VAL(int32_t, m->InsertColor(QStringLiteral("$0"), v)), -1);
    // The -2 comes from the empty palette, so the read was let through; a refusal would be -1.
    EXPECT_EQ(VAL(ColorEntry, m->GetColorFirst(v)).returncode, -2); // reading needs only "L"
    // Counts cannot be negative, so a sum of 0 means that none of the three tables got a row.
    EXPECT_EQ(rows("ruvo_anzeigeeigenschaften") + rows("ruvo_anzeigepositionen") + rows("ruvo_luefterdetails"), 0);
}

// ---------------------------------------------------------------------------
// Fan info entries and icon entries

TEST_F(Api, FanInfoEntriesAreEightRenamableForTheProcess)
{
    IruvoMarlun *m = loggedIn();
    EXPECT_EQ(VAL(int32_t, m->GetFanInfoEntryCount(v)), 8);
    // The index runs from 1 to 8. The values just outside and a negative one give an entry with id
    // -1.
    for (int32_t index : {0, 9, -1})
        EXPECT_EQ(VAL(FanInfoEntry, m->GetFanInfoEntry(index, v)).ID, -1) << index;
    const FanInfoEntry six = VAL(FanInfoEntry, m->GetFanInfoEntry(6, v));
    EXPECT_EQ(six.ID, 6);
    EXPECT_EQ(six.infoname, QStringLiteral("Failure status"));

    // Renaming works before login too and holds for every object.
    IruvoMarlun *other = create();
    EXPECT_EQ(other->SetFanInfoEntryText(6, QStringLiteral("Störung")), S_OK);
    // An index out of range is ignored without an error, and the next checks show that no other
    // name was touched.
    EXPECT_EQ(other->SetFanInfoEntryText(9, QStringLiteral("x")), S_OK);
    // Set through one object and read through another, so the names belong to the library and not
    // to the object.
    EXPECT_EQ(VAL(FanInfoEntry, m->GetFanInfoEntry(6, v)).infoname, QStringLiteral("Störung"));
    EXPECT_EQ(VAL(FanInfoEntry, m->GetFanInfoEntry(8, v)).infoname, QStringLiteral("Set value (rpm)"));
    // A new object starts from the default names.
    create();
    // The object existed before the new one was made and still sees the names reset, because the
    // list is shared.
    EXPECT_EQ(VAL(FanInfoEntry, m->GetFanInfoEntry(6, v)).infoname, QStringLiteral("Failure status"));
}

TEST_F(Api, IconEntriesStoreTypesZeroToTwoAndAWalkSeesEveryRowDespiteWrites)
{
    IruvoMarlun *m = loggedIn();
    // The answer is the number of rows the walk will serve, 0 for an empty table.
    EXPECT_EQ(VAL(int32_t, m->OpenFanIconInfo(v)), 0);
    FanIconInfoEntry end = VAL(FanIconInfoEntry, m->GetFanIconInfo(v));
    EXPECT_EQ(end.isEOF, 1);
    EXPECT_EQ(end.ID, -1);

    // Types 3 and -1 lie just outside the accepted range 0 to 2 and are refused before anything is
    // stored.
    EXPECT_EQ(VAL(int32_t, m->InsertFanIconInfo(7, 3, 1, 2, 3, v)), -1);
    EXPECT_EQ(VAL(int32_t, m->InsertFanIconInfo(7, -1, 1, 2, 3, v)), -1);
    EXPECT_EQ(rows("ruvo_luefterdetails"), 0);
    for (int32_t type : {0, 1, 2})
        EXPECT_EQ(VAL(int32_t, m->InsertFanIconInfo(10 + type, type, 1, 2, 3, v)), 0) << type;
    // Id 10 with type 0 was stored in the loop above, so the pair counts as taken and the old row
    // stays.
    EXPECT_EQ(VAL(int32_t, m->InsertFanIconInfo(10, 0, 1, 2, 3, v)), -1); // already there
    EXPECT_EQ(VAL(int32_t, m->UpdateFanIconInfo(11, 1, 4, 5, 6, v)), 0);
    // Updating a missing entry reports success, so the 0 does not prove that a row existed. The
    // count of 3 shows that none was added.
    EXPECT_EQ(VAL(int32_t, m->UpdateFanIconInfo(99, 1, 4, 5, 6, v)), 0); // no row: nothing made
    EXPECT_EQ(rows("ruvo_luefterdetails"), 3);

    ASSERT_EQ(VAL(int32_t, m->OpenFanIconInfo(v)), 3);
    QList<int> seen;
    // Three rows need four reads. The limit of 10 turns a walk that never ends into a failed
    // comparison and not an endless loop.
    for (int i = 0; i < 10; ++i) {
        const FanIconInfoEntry e = VAL(FanIconInfoEntry, m->GetFanIconInfo(v));
        if (e.isEOF)
            break;
        seen << e.ID;
        if (e.ID == 11) {
            EXPECT_EQ(e.EntryType, 1);
            // The three ids become one number: 4 * 100 + 5 * 10 + 6 = 456, the values from the
            // update and not the 1, 2, 3 of the insert.
            EXPECT_EQ(e.infoid1 * 100 + e.infoid2 * 10 + e.infoid3, 456);
        }
        // Writes in the middle of the walk neither end it nor wait for it.
        EXPECT_EQ(VAL(int32_t, m->WriteDisplaySettings(VAL(DisplaySettingsEntry, m->ReadDisplaySettings(v)), v)), 0);
        EXPECT_EQ(VAL(int32_t, m->InsertColor(QStringLiteral("$00FF0000"), v)), 0);
    }
    // Sorted first, because the test expects every row but no particular order.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (QList<int>{10, 11, 12}));

    // Id and type together name an entry. Id 10 exists only with type 0, so type 1 matches
    // nothing, and that still counts as success.
    EXPECT_EQ(VAL(int32_t, m->DeleteFanIconInfo(10, 1, v)), 0); // other type: nothing
    EXPECT_EQ(rows("ruvo_luefterdetails"), 3);
    EXPECT_EQ(VAL(int32_t, m->DeleteFanIconInfo(10, 0, v)), 0);
    // Gives id 11 a second row, type 0 beside type 1, so that the next call has more than one type
    // to remove.
    run(QStringLiteral("insert into ruvo_luefterdetails (konfigurationid, eintragtyp, id) values (1, 0, 11)"));
    EXPECT_EQ(VAL(int32_t, m->DeleteFanIconInfoAll(11, v)), 0);
    // Id 10 was deleted singly and both rows of 11 together, which leaves only 12.
    EXPECT_EQ(one(QStringLiteral("select list(id) from ruvo_luefterdetails")).toString(), QStringLiteral("12"));
}

// ---------------------------------------------------------------------------
// Colour palette and load time

TEST_F(Api, PaletteIsReplacedInOrderAndReadToItsEnd)
{
    IruvoMarlun *m = loggedIn();
    // Next without a First answers the same -2 as the end of the palette, so a reading loop needs
    // only one condition.
    EXPECT_EQ(VAL(ColorEntry, m->GetColorNext(v)).returncode, -2); // no walk
    EXPECT_EQ(VAL(int32_t, m->DeleteColors(v)), 0);
    EXPECT_EQ(VAL(ColorEntry, m->GetColorFirst(v)).returncode, -2);
    // A quote and a semicolon test the text as data, and the null string shows that an empty
    // colour is kept as an entry of its own.
    const QStringList colors = {QStringLiteral("$00112233"), QStringLiteral("$00'44;55"), QString()};
    for (const QString &c : colors)
        EXPECT_EQ(VAL(int32_t, m->InsertColor(c, v)), 0);
    // Refused for its 21 characters; the numbers read next show that it used up no colour id.
    EXPECT_EQ(VAL(int32_t, m->InsertColor(QString(21, QLatin1Char('A')), v)), -2); // longer than its column
    // The numbers start at 1 after DeleteColors and follow the order of insertion, which is the
    // order the walk reads in.
    EXPECT_EQ(one(QStringLiteral("select list(farbid, ',') from (select farbid from ruvo_farbpalette order by farbid)")).toString(),
              QStringLiteral("1,2,3"));

    QStringList read;
    ColorEntry e = VAL(ColorEntry, m->GetColorFirst(v));
    // Stops at the first code other than 0, so a refusal would end the loop too; the check after
    // it makes sure it was the regular end.
    while (e.returncode == 0) {
        read << e.color;
        // A write during the walk does not change what it serves.
        EXPECT_EQ(VAL(int32_t, m->DeleteFanIconInfoAll(1, v)), 0);
        e = VAL(ColorEntry, m->GetColorNext(v));
    }
    EXPECT_EQ(e.returncode, -2);
    // Same colours in the same order. Qt treats a null and an empty string as equal, so the third
    // one matches whichever form the database returns.
    EXPECT_EQ(read, colors);
    // Once at its end the walk stays there and does not start over.
    EXPECT_EQ(VAL(ColorEntry, m->GetColorNext(v)).returncode, -2);
}

TEST_F(Api, LoadTimeIsOneRowPerConfiguration)
{
    IruvoMarlun *m = create();
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
    // 1 is the refusal without a login, while a logged-in user without a stored time gets 0.
    EXPECT_EQ(VAL(int32_t, m->GetLoadTime(v)), 1);
    EXPECT_EQ(VAL(int32_t, m->LoginUser(kAdmin, kAdminPassword, 1, v)), 1);
    EXPECT_EQ(VAL(int32_t, m->GetLoadTime(v)), 0);
    EXPECT_EQ(m->SetLoadTime(3000), S_OK);
    // Written twice so that the second call has to replace the row of the first.
    EXPECT_EQ(m->SetLoadTime(4500), S_OK);
    EXPECT_EQ(VAL(int32_t, m->GetLoadTime(v)), 4500);
    // Row count and highest value in one text: 1/4500 means one row left, holding the later time.
    EXPECT_EQ(one(QStringLiteral("select count(*) || '/' || max(fortschrittsbalkenzeit) from ruvo_fortschrittsbalken")).toString(),
              QStringLiteral("1/4500"));
}

// ---------------------------------------------------------------------------
// Log texts (the test runs itself again with logging on into a file)

TEST_F(Api, LogTexts)
{
    // First pass, without logging: the program starts itself again for this one test, and the new
    // process takes the part below.
    if (!Log()->Enabled()) {
        // Removed when this branch ends. QProcess::execute waits for the child, so the file exists
        // as long as it is needed.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("log.txt"));
        // The link leads to the running program's real path, so the test does not depend on how or
        // from which folder it was started.
        const int rc = QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                                         {QStringLiteral("--gtest_filter=Api.LogTexts"), QStringLiteral("/L"),
                                          QStringLiteral("/LF") + file});
        // The child returns 0 only if its own checks passed, so its result becomes the result of
        // this test.
        EXPECT_EQ(rc, 0);
        return;
    }
    IruvoMarlun *m = create();
    // Kind 2 is unknown but still connects; here it serves to produce the log line about the
    // connection type.
    EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(2, v)), 0);
    // The unreadable date fails the call, and the failure is expected in the log under the
    // method's name.
    m->SetFakeDateForIOTimer(QStringLiteral("no date"));
    // The release texts are written only when the objects go and the library is unloaded, so both
    // must happen before the file is read.
    TearDown();
    ASSERT_TRUE(library().lib.unload());

    // The host's log names the file, and the library wrote to the same one although it has its own
    // copy of the logging code.
    QFile f(Log()->FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(f.readAll());
    // Only parts of lines are compared, because the rest can vary from run to run. On a failure
    // the whole log is printed.
    for (const char *expected : {"E-Mail Versand: Start marlun: ", "Marlun allgemein: Marlun gestartet",
                                 "Marlun allgemein: InitDatabaseConnection: Unbekannter Verbindungstyp",
                                 "SetFakeDateForIOTimer: ", "Marlun allgemein: Freigabe Marlun",
                                 "E-Mail Versand: Finalzation Marlun"})
        EXPECT_TRUE(log.contains(QLatin1String(expected))) << expected << "\n" << log.toStdString();
}

} // namespace

int main(int argc, char **argv) { return RunApiTests(argc, argv); }
