// Time switch, IO settings, relay box and test clock through the API object
// on a real database, with the stand-in driver of the relay box and fed USB
// events (label ioengine).

#include "marlun/api/tests/StructureTestSupport.h"

#include "gemeinsamme_bibliotheken/platform/FakeTime.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/model/LoginOperations.h"
#include "marlun/model/datenmodul.h"
#include "marlun/services/io/IOSettingsEngine.h"
#include "marlun/services/io/USBDetect.h"
#include "marlun/services/io/USBRelaisbox.h"

#include <QLocale>

#include <dlfcn.h>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

class FedSource : public TUSBEventSource
{
public:
    void Feed(const char *action)
    {
        // Without a handler the event is dropped, so feeding before anything has subscribed has no
        // effect.
        if (Deliver)
            Deliver(QString::fromLatin1(action), QStringLiteral("usb_device"));
    }
};

class IOCore : public ::testing::Test, public StructureDb
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // The test opens the same file that the driver setting below names. Loading one file twice
        // in a process gives the same instance, so relays() and plugged() work on the state that
        // the code under test uses.
        driver = dlopen(QFile::encodeName(qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/relaydouble.so")).constData(),
                        RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(driver, nullptr);
        reinterpret_cast<void (*)()>(dlsym(driver, "relaydouble_reset"))();
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(RelayDriverSetting),
                                    qEnvironmentVariable("VENTIQ_BIN_DIR") + QStringLiteral("/relaydouble.so")));
        // The component that asks for the source owns it; usb only keeps a raw pointer to the
        // latest one. It is valid only while that owner lives, and it stays null until the factory
        // has been called.
        TComponentUSB::SetSourceFactory([this] {
            auto s = std::make_unique<FedSource>();
            usb = s.get();
            return s;
        });
        MarlunLibraryStart();
        m = std::make_unique<TruvoMarlun>();
        EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        login(kAdmin, kAdminPassword);
    }
    // This also runs when an ASSERT ended SetUp early, so m and driver may still be null. The API
    // object goes first because it uses the rest, and the driver library is closed last so that no
    // code from it is still needed once it is unloaded.
    void TearDown() override
    {
        m.reset();
        TAdvantechUSB4761::FreeInstance();
        TComponentUSB::SetSourceFactory({});
        datenmodul()->Close();
        if (driver)
            dlclose(driver);
    }
    void login(const QString &name, const QString &password)
    {
        // A logout closes the connection: it is opened again first.
        int32_t r = 0;
        // The result is ignored on purpose: on the first call from SetUp nobody is logged in yet.
        m->LogoutUser(r);
        EXPECT_EQ(VAL(int32_t, m->InitDatabaseConnection(1, v)), 0);
        EXPECT_GT(VAL(int32_t, m->LoginUser(name, password, 1, v)), 0) << name.toStdString();
    }
    void logout() { EXPECT_EQ(VAL(int32_t, m->LogoutUser(v)), 0); }
    // Reads the relay byte from the driver itself, past the API, so a test sees what really
    // arrived there and not what the API remembers.
    uint8_t relays() { return reinterpret_cast<uint8_t (*)()>(dlsym(driver, "relaydouble_relays"))(); }
    // Changes only what the driver reports. No event follows from it, so a test that needs one
    // must call usb->Feed afterwards.
    void plugged(int on) { reinterpret_cast<void (*)(int)>(dlsym(driver, "relaydouble_set_plugged"))(on); }

    std::unique_ptr<TruvoMarlun> m;
    FedSource *usb = nullptr;
    void *driver = nullptr;
};

// Every store method refuses with -1 (or the -1 record) without a user, while
// locked, and without the letter it needs on 4018 or 4020.
TEST_F(IOCore, StoreGuards)
{
    // These three rows must exist before the table runs. The readers also answer -1 when nothing
    // is stored, so only with rows present does -1 mean a refusal.
    ASSERT_EQ(VAL(int32_t, m->SetGlobalTimerSettings(1, 15, v)), 0);
    ASSERT_EQ(VAL(int32_t, m->SetIOSettings(3, 1, 10, 20, 0, 0, QString(), v)), 0);
    ASSERT_EQ(VAL(int32_t, m->InsertTimeDefinitionLink(0, 5, 1, v)), 0);
    // A user of the observers (L only) and a service user whose group lost both letters.
    ASSERT_GT(m->LoginOperations().InsertUserInternal(1, QStringLiteral("leser"), QStringLiteral("pw1"), QString(), 4, true, 0), 0);
    ASSERT_GT(m->LoginOperations().InsertUserInternal(1, QStringLiteral("ohne"), QStringLiteral("pw2"), QString(), 2, true, 0), 0);
    run(QStringLiteral("update ruvo_bengruppeberecht set berechtigung = '' where gruppenid = 2 and objektid in (4018, 4020)"));

    // One guarded method reduced to a single number. For readers that return a record, the lambda
    // picks the field that holds -1 on refusal.
    struct Call {
        const char *name;
        bool writer;
        std::function<int32_t()> call;
    };
    const std::vector<Call> calls = {
        {"SetGlobalTimerSettings", true, [&] { return VAL(int32_t, m->SetGlobalTimerSettings(0, 15, v)); }},
        {"InsertTimeDefinition", true, [&] { return VAL(int32_t, m->InsertTimeDefinition(1, 2, QString(), v)); }},
        {"DeleteAllTimeDefinitionLinks", true, [&] { return VAL(int32_t, m->DeleteAllTimeDefinitionLinks(v)); }},
        {"SetIOSettings", true, [&] { return VAL(int32_t, m->SetIOSettings(3, 1, 1, 2, 0, 0, QString(), v)); }},
        {"AddIOSettingsLink", true, [&] { return VAL(int32_t, m->AddIOSettingsLink(3, 1, 0, v)); }},
        {"DeleteIOSettingsLink", true, [&] { return VAL(int32_t, m->DeleteIOSettingsLink(3, 1, v)); }},
        {"GetGlobalTimerSettings", false, [&] { return VAL(GlobalTimerSettings, m->GetGlobalTimerSettings(v)).active; }},
        {"GetFirstFanTimerSettingsEntry", false, [&] { return VAL(FanTimerEntry, m->GetFirstFanTimerSettingsEntry(v)).ID; }},
        {"GetIOSettings", false, [&] { return VAL(IOFunctionEntry, m->GetIOSettings(3, v)).IOID; }},
    };
    // One session state: become() switches to it, and the two flags say whether readers and
    // writers must be refused there.
    struct Who {
        const char *name;
        std::function<void()> become;
        bool readers, writers; // refused?
    };
    // The order matters, since each entry starts from the state the previous one left. "no L" must
    // first undo the lock with the administrator's password before it can change the user. Writers
    // are refused in all four states, so the delete calls never remove the rows that the readers
    // need.
    const std::vector<Who> who = {
        {"nobody", [&] { logout(); }, true, true},
        {"locked", [&] { login(kAdmin, kAdminPassword); EXPECT_EQ(VAL(int32_t, m->LockServer(v)), 0); }, true, true},
        {"no L", [&] { EXPECT_EQ(VAL(int32_t, m->UnlockServer(kAdminPassword, v)), 0); login(QStringLiteral("ohne"), QStringLiteral("pw2")); }, true, true},
        {"no S", [&] { login(QStringLiteral("leser"), QStringLiteral("pw1")); }, false, true},
    };
    for (const Who &w : who) {
        w.become();
        for (const Call &c : calls) {
            const bool refused = c.writer ? w.writers : w.readers;
            const int32_t r = c.call();
            if (refused)
                EXPECT_EQ(r, -1) << w.name << " " << c.name;
            else
                EXPECT_NE(r, -1) << w.name << " " << c.name;
        }
    }
    // Nothing changed.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_zeitschaltuhr where aktiv = 1")), 1);
    // The refused calls carried other values, active 0 for the time switch and 1 as first set
    // value for IO 3, so a write that slipped through would make one of these two counts 0.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_io_funktionen where sollwert1 = 10")), 1);
}

TEST_F(IOCore, TimeSwitchRowsAndTheLinkWalk)
{
    EXPECT_EQ(VAL(GlobalTimerSettings, m->GetGlobalTimerSettings(v)).active, -1);
    EXPECT_EQ(VAL(int32_t, m->SetGlobalTimerSettings(1, 15, v)), 0); // insert
    // The 2 reads back as active 0, while the interval of 30 proves that this second call was
    // stored.
    EXPECT_EQ(VAL(int32_t, m->SetGlobalTimerSettings(2, 30, v)), 0); // update; 2 is "off"
    const GlobalTimerSettings g = VAL(GlobalTimerSettings, m->GetGlobalTimerSettings(v));
    EXPECT_EQ(g.active, 0);
    EXPECT_EQ(g.interval, 30);

    // Highest id + 1; the client's delete-then-insert gets id 1 again.
    const QString week(672, QLatin1Char('1'));
    EXPECT_EQ(VAL(int32_t, m->InsertTimeDefinition(40, 60, week, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->InsertTimeDefinition(41, 61, QStringLiteral("it's"), v)), 0);
    // The apostrophe must survive the SQL text: it's is found again as one value, in the row that
    // got id 2.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_zeitschaltuhrdetails where zeitdetailid = 2 and zeiten = 'it''s'")), 1);
    // No row has id 77, yet the first one, with rate 40, comes back.
    EXPECT_EQ(VAL(TimerTimeDefinition, m->GetTimeSettings(77, v)).SetValueRate1, 40);
    EXPECT_EQ(VAL(int32_t, m->DeleteTimeDefinition(1, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->DeleteTimeDefinition(2, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->InsertTimeDefinition(1, 2, week, v)), 0);
    // count() returns the first column of the result, so this checks the id itself: with both rows
    // deleted, the highest id starts over and the new row gets 1.
    EXPECT_EQ(count(QStringLiteral("select zeitdetailid from ruvo_zeitschaltuhrdetails")), 1);

    EXPECT_EQ(VAL(FanTimerEntry, m->GetFirstFanTimerSettingsEntry(v)).ID, -1);
    // Gives the links (1,5), (0,6) and (1,7). The extra call below adds (1,6), so id 6 is linked
    // twice with different first arguments and the walk must return it twice.
    for (int id : {5, 6, 7})
        EXPECT_EQ(VAL(int32_t, m->InsertTimeDefinitionLink(id % 2, id, 1, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->InsertTimeDefinitionLink(1, 6, 1, v)), 0);
    QList<int32_t> seen{VAL(FanTimerEntry, m->GetFirstFanTimerSettingsEntry(v)).ID};
    // Another reader in between does not end the walk.
    EXPECT_EQ(VAL(GlobalTimerSettings, m->GetGlobalTimerSettings(v)).interval, 30);
    // One First and three Next calls fetch the four links. The list is sorted afterwards because
    // the order of the walk is not part of the check.
    for (int i = 0; i < 3; ++i)
        seen << VAL(FanTimerEntry, m->GetNextFanTimerSettings(v)).ID;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (QList<int32_t>{5, 6, 6, 7}));
    EXPECT_EQ(VAL(FanTimerEntry, m->GetNextFanTimerSettings(v)).ID, -1);
    // A further call after the end gives the -1 record again and does not restart the walk.
    EXPECT_EQ(VAL(FanTimerEntry, m->GetNextFanTimerSettings(v)).TimerSettingsID, -1);
    // One call removes both links of id 6, which leaves 2 of the 4 rows.
    EXPECT_EQ(VAL(int32_t, m->DeleteTimeDefinitionLink(6, v)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_zeitschaltuhrluefter")), 2);
    EXPECT_EQ(VAL(int32_t, m->DeleteAllTimeDefinitionLinks(v)), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_zeitschaltuhrluefter")), 0);
}

TEST_F(IOCore, IOSettingsStatusLinksAndSwitchTimes)
{
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsStatus(v)), 0);
    const QString short600 = QString(600, QLatin1Char('1'));
    EXPECT_EQ(VAL(int32_t, m->SetIOSettings(3, 1, 30, 80, 2, 1, short600, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->SetIOSettings(5, 1, 0, 0, 7, 9, QString(), v)), 0);
    EXPECT_EQ(one(QStringLiteral("select schaltzeiten from ruvo_io_funktionen where ioid = 3")).toString(), short600);
    const IOFunctionEntry e = VAL(IOFunctionEntry, m->GetIOSettings(3, v));
    // The table keeps the 600 characters as given; only reading fills them up with zeros, 600 + 72
    // = 672.
    EXPECT_EQ(e.SwitchTimes, short600 + QString(72, QLatin1Char('0')));
    EXPECT_EQ(e.OutputFunction, 2);
    EXPECT_EQ(e.InputFunction, 1);
    // A write the table refuses (text too long for its column) keeps the old row and entry.
    EXPECT_EQ(VAL(int32_t, m->SetIOSettings(3, 0, 1, 1, 0, 0, QString(2000, QLatin1Char('1')), v)), -2);
    // count() returns sollwert1 here, so 30 is the stored value. The condition aktiv = 1 also
    // shows that the refused call did not switch the IO off.
    EXPECT_EQ(count(QStringLiteral("select sollwert1 from ruvo_io_funktionen where ioid = 3 and aktiv = 1")), 30);
    EXPECT_EQ(VAL(IOFunctionEntry, m->GetIOSettings(3, v)).Setvalue1, 30);
    const IOFunctionEntry other = VAL(IOFunctionEntry, m->GetIOSettings(5, v));
    EXPECT_EQ(other.OutputFunction, 0); // unknown numbers map to none and digital
    EXPECT_EQ(other.InputFunction, 0);
    // IO 4 was never stored. Its record has id -1 but still carries a full-length text of zeros.
    const IOFunctionEntry none = VAL(IOFunctionEntry, m->GetIOSettings(4, v));
    EXPECT_EQ(none.IOID, -1);
    EXPECT_EQ(none.SwitchTimes, QString(672, QLatin1Char('0')));
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsTimerExists(v)), 1);

    // Outside 3 to 8: -3, and the status stays valid.
    for (int io : {0, 2, 9})
        EXPECT_EQ(VAL(int32_t, m->SetIOSettings(io, 1, 0, 0, 0, 0, QString(), v)), -3) << io;
    EXPECT_EQ(VAL(int32_t, m->AddIOSettingsLink(9, 1, 0, v)), -3);

    // The status was 0 with nothing stored. It is 2 while an active IO has no link and becomes 1
    // once IO 3 and IO 5 both have one.
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsStatus(v)), 2);
    EXPECT_EQ(VAL(int32_t, m->AddIOSettingsLink(3, 12, 1, v)), 0); // fan 12
    EXPECT_EQ(VAL(int32_t, m->AddIOSettingsLink(3, 12, 0, v)), 0); // zone 12
    EXPECT_EQ(VAL(int32_t, m->AddIOSettingsLink(5, 4, 0, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsStatus(v)), 2); // adding keeps the cached value
    // Link 99 does not exist, yet the call succeeds and makes the status be worked out anew, so
    // the links added above now count and it turns from 2 to 1.
    EXPECT_EQ(VAL(int32_t, m->DeleteIOSettingsLink(5, 99, v)), 0);
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsStatus(v)), 1);
    logout();
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsStatus(v)), 1); // still served from the cache
    login(kAdmin, kAdminPassword);

    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsLinkNext(v)), -1); // no walk
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsLinkFirst(3, v)), 12);
    // The number 12 comes twice because the fan and the zone are separate links; the walk returns
    // only the number, not the kind.
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsLinkNext(v)), 12);
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsLinkNext(v)), -1);
    EXPECT_EQ(VAL(int32_t, m->DeleteIOSettingsLink(3, 12, v)), 0); // both kinds
    EXPECT_EQ(count(QStringLiteral("select count(*) from ruvo_io_funktionen_gruppe where ioid = 3")), 0);
    // IO 5 is still linked, but IO 3 is active without a link again, and one such IO is enough for
    // 2.
    EXPECT_EQ(VAL(int32_t, m->GetIOSettingsStatus(v)), 2);
}

TEST_F(IOCore, TestClockTextsAndTheirGuard)
{
    // The default locale applies to the whole process, so it is set back at the end of the test.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TManipulateDateTime &clock = m->IOSettings().TimeBasis();
    EXPECT_EQ(m->SetFakeDateForIOTimer(QStringLiteral("05.01.27")), MarlunResult::Unexpected); // two-digit year
    EXPECT_FALSE(clock.FIsManipulating);
    EXPECT_EQ(m->SetFakeTimeForIOTimer(QStringLiteral("25:00")), MarlunResult::Unexpected);
    EXPECT_FALSE(clock.FIsManipulating);
    EXPECT_EQ(m->SetFakeDateForIOTimer(DateTexts::DateToText(QDate(2027, 1, 5))), S_OK);
    EXPECT_EQ(m->SetFakeTimeForIOTimer(QStringLiteral("14:03:09")), S_OK);
    const QDateTime now = TManipulateDateTime::ToQDateTime(clock.GetDateTime());
    EXPECT_EQ(now.date(), QDate(2027, 1, 5));
    // Allows for the time that passes between setting and reading the clock: a reading of 14:03:10
    // gives 1 second.
    EXPECT_LT(QTime(14, 3, 9).secsTo(now.time()), 60);
    EXPECT_EQ(m->StopFakeDateTime(), S_OK);
    EXPECT_FALSE(clock.FIsManipulating);
    logout();
    // The return value does not show the refusal, so the flag on the next line is the real check.
    EXPECT_EQ(m->SetFakeDateForIOTimer(QStringLiteral("06.01.2027")), S_OK); // refused: only logged
    EXPECT_FALSE(clock.FIsManipulating);
    QLocale::setDefault(QLocale::c());
}

TEST_F(IOCore, RelayMasksEventsAndTheEngine)
{
    // The sink is a local object and is gone before TearDown releases the API object, so it must
    // be unregistered at the end of the test.
    RecordingSink sink;
    EXPECT_EQ(m->Advise(&sink), S_OK);
    EXPECT_EQ(sink.Heard, QStringList{QStringLiteral("218:0")});

    // 257 is 256 + 1. Only the low eight bits count, so the driver holds 1 and GetRelais reports
    // 1.
    EXPECT_EQ(VAL(int32_t, m->SetRelais(257, 0, v)), 0);
    EXPECT_EQ(relays(), 1);
    EXPECT_TRUE(m->ErrorRelais1());
    // Starts at a value the box cannot report, so a call that left status unwritten would be
    // noticed.
    int32_t status = -5;
    EXPECT_EQ(VAL(int32_t, m->GetRelais(status, v)), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(VAL(int32_t, m->SetRelais(0, 1, v)), 0);
    EXPECT_FALSE(m->ErrorRelais1());

    // Unplugged: 218 with the probe's answer, the relay writers refuse.
    plugged(0);
    ASSERT_NE(usb, nullptr);
    // The driver state must change before the event is fed, because the event makes the box be
    // probed and the sink hears that answer.
    usb->Feed("remove");
    ASSERT_EQ(sink.Heard.size(), 2);
    EXPECT_NE(sink.Heard[1], QStringLiteral("218:0"));
    EXPECT_NE(VAL(int32_t, m->IsRelaisboxAvailable(v)), 0);
    EXPECT_EQ(VAL(int32_t, m->SetRelais(1, 0, v)), 1);
    EXPECT_NE(VAL(int32_t, m->GetRelais(status, v)), 0);
    // A failed read sets status to 0 and does not leave the earlier 1 in it.
    EXPECT_EQ(status, 0);
    plugged(1);
    usb->Feed("add");
    EXPECT_EQ(sink.Heard.last(), QStringLiteral("218:0"));

    // The relay writers need a user; IsFanIOTimer needs the engine.
    EXPECT_NE(m->IsFanIOTimer(QStringLiteral("1:1"), status), S_OK);
    logout();
    EXPECT_EQ(VAL(int32_t, m->SetRelais(1, 0, v)), -1);
    EXPECT_EQ(VAL(int32_t, m->OpenRelaisBox(v)), -1);
    login(kAdmin, kAdminPassword);

    // Two activations: one engine, each queues every active IO again.
    ASSERT_EQ(VAL(int32_t, m->SetIOSettings(3, 1, 30, 80, 0, 0, QString(), v)), 0);
    ASSERT_EQ(VAL(int32_t, m->SetIOSettings(6, 1, 10, 20, 0, 0, QString(), v)), 0);
    ASSERT_EQ(VAL(int32_t, m->AddIOSettingsLink(3, 1, 0, v)), 0);
    ASSERT_EQ(VAL(int32_t, m->AddIOSettingsLink(6, 1, 0, v)), 0);
    EXPECT_EQ(m->ActivateIOSettings(), S_OK);
    TIOManager *engine = m->IOManager();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->FIOSwitchList.size(), 2u);
    // The timer handler is called directly, so the test need not wait for a timer to fire.
    engine->OnSetvalueTimer();
    EXPECT_FALSE(engine->SenderRunning());
    EXPECT_EQ(m->ActivateIOSettings(), S_OK);
    EXPECT_EQ(m->IOManager(), engine);
    // The second activation does not add to the first: the list holds 2 entries, one for each
    // active IO, and not 4.
    EXPECT_EQ(engine->FIOSwitchList.size(), 2u);
    EXPECT_EQ(VAL(int32_t, m->IsFanIOTimer(QStringLiteral("1:1"), v)), 0);
    // The engine hears the box's changes.
    plugged(0);
    usb->Feed("remove");
    EXPECT_FALSE(engine->FRelaisAvailable);
    EXPECT_EQ(m->Unadvise(), S_OK);
}

} // namespace

int main(int argc, char **argv)
{
    return RunApiTests(argc, argv);
}
