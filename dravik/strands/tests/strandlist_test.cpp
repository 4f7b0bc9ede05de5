// The strand list on a real site database: the load with its status
// reports, the protocol libraries, the cyclic sets of the strands, bad rows,
// and the dispatch of data lines. The interfaces lead nowhere here; the
// end-to-end tests with the fan simulator are in strandlist_e2e_test.cpp.

#include "buslib/transport/ThreadMessageWait.h"
#include "dravik/testsupport/StrandFixture.h"
#include "gemeinsamme_bibliotheken/fcl/FCL.h"

#include <QTimer>

using namespace strandtest;

namespace {

// SetUp creates only the database. Each test fills its tables first and then calls Create, because
// the list loads everything in its constructor and does not see rows added later through this
// fixture.
struct StrandList : ::testing::Test
{
    TestDatabase db;
    RecordingHost host;
    std::unique_ptr<TStrangListe> list;

    void SetUp() override { ASSERT_TRUE(db.IsValid()) << db.Error().toStdString(); }
    void TearDown() override
    {
        host.list = nullptr;
        list.reset();
    }
    // The old list is destroyed before the records are cleared, so nothing it reports on its way
    // out is taken for a report of the new one. While the new list loads, the host's pointer is
    // still null.
    void Create(int32_t group = 1)
    {
        host.list = nullptr;
        list.reset();
        host.statuses.clear();
        host.answers.clear();
        list = std::make_unique<TStrangListe>(StartFor(db, group), host, OptionsFor(db));
        host.list = list.get();
    }
    QSqlDatabase Sql() { return db.Open(); }
};

} // namespace

// Three interfaces share two protocol libraries. The expected reports are the count first, then
// the end of the database part, then one line for each serial interface.
TEST_F(StrandList, LoadReportsInterfacesAndBuildsCyclicSets)
{
    QSqlDatabase c = Sql();
    FillConfiguration(c, QStringLiteral("127.0.0.1:1"), QStringLiteral("/nonexistent/ttyStrand"));
    // Uses stack 2 again, like interface 2, and has no fans. That is why its report reads "3/0"
    // and why only two libraries are expected for three interfaces.
    Exec(c, QStringLiteral("insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                           " stackid, interfacetyp) values (1, 3, 1, '/nonexistent/ttyStrand3', 2, 1)"));
    // An interface of another computer is not this process's business.
    Exec(c, QStringLiteral("insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse,"
                           " stackid, interfacetyp) values (1, 4, 2, 'x', 2, 1)"));
    Create();

    ASSERT_GE(host.statuses.size(), 4u);
    EXPECT_EQ(host.statuses[0].code, -302);
    EXPECT_EQ(host.statuses[0].anz, 3);
    EXPECT_EQ(host.statuses[1].code, 0);
    EXPECT_EQ(host.statuses[1].anz, 3);
    // Serial interfaces at once, in row order; the TCP interface is not reported yet.
    std::vector<TStatusReport> loaded;
    for (const auto &s : host.statuses)
        if (s.code == -304)
            loaded.push_back(s);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].text, QStringLiteral("2/1"));
    EXPECT_EQ(loaded[1].text, QStringLiteral("3/0"));
    EXPECT_EQ(list->LoadedLines(), 3);

    // One library per file name, both loaded.
    ASSERT_EQ(list->BusStacks().size(), 2u);
    for (const auto &s : list->BusStacks())
        EXPECT_TRUE(s->FLoaded) << s->FFileName.toStdString();

    ASSERT_EQ(list->Straenge().size(), 3u);
    const TStrangEntry &modbus = *list->Straenge()[0];
    const TStrangEntry &ruvo = *list->Straenge()[1];
    EXPECT_EQ(modbus.InterfaceID(), 1);
    // The number of ad-hoc lines after which a scan line gets its turn depends on the interface:
    // 15 on the Modbus strand, 5 on the ruvoBUS strand.
    EXPECT_EQ(modbus.AdhocBremse(), 15);
    EXPECT_EQ(ruvo.AdhocBremse(), 5);
    // Fan 1 sits in two zones and is polled once.
    EXPECT_EQ(modbus.GetFanCount(), 3);
    struct Case
    {
        const TStrangEntry *strand;
        const char *fan;
        QStringList lines;
    } cases[] = {
        {&modbus, "1", {"GET(1:1, CURRENT_PWM);", "GET(1:1, CURRENT_SPEED);", "GET(1:1, STATUS);"}},
        {&modbus, "2", {"GET(1:2, CURRENT_PWM);", "GET(1:2, SET_VALUE_PWM);", "GET(1:2, STATUS);"}},
        {&modbus, "3", {"GET(1:3, CURRENT_PWM);", "GET(1:3, SET_VALUE_PWM);", "GET(1:3, STATUS);"}},
        {&ruvo, "1/1", {"GET(2:1/1, CURRENT_PWM);", "GET(2:1/1, SET_VALUE_RPM);", "GET(2:1/1, STATUS);"}},
    };
    // Compares the order as well as the content. Each set has CURRENT_PWM and STATUS, and a third
    // line that depends on the fan: CURRENT_SPEED for fan 1, SET_VALUE_PWM for 2 and 3,
    // SET_VALUE_RPM for 1/1.
    for (const Case &k : cases)
        EXPECT_EQ(k.strand->ScanQueue()->ReadAllQueryEntries(QString::fromLatin1(k.fan)), k.lines) << k.fan;

    // The TCP interface reports when its connection fails.
    ASSERT_TRUE(WaitFor([&] {
        // A failed connection is reported with a positive 304 and a fan count of 0; the successful
        // one would be -304 with "1/3".
        for (const auto &s : host.statuses)
            if (s.code == 304 && s.text == QStringLiteral("1/0"))
                return true;
        return false;
    }));
}

// Tests the loader without a strand list: it delivers one entry per placement, and merging the
// entries of one fan is left to the strand.
TEST_F(StrandList, StrandInitGivesEveryPlacementItsLines)
{
    QSqlDatabase c = Sql();
    FillConfiguration(c, QStringLiteral("127.0.0.1:1"), QStringLiteral("/nonexistent/ttyStrand"));
    TStrangInit init(c, 1);
    ASSERT_TRUE(init.LoadData());
    EXPECT_EQ(init.StandardQueries(), QStringList{"GET(%s, SET_VALUE_RPM);"});
    std::vector<TFanEntry> fans;
    init.GetFans(1, fans);
    // Three fans but four entries, because fan 1 is placed in two zones and appears once for each.
    ASSERT_EQ(fans.size(), 4u);
    int placementsOfFan1 = 0;
    for (const TFanEntry &f : fans)
        placementsOfFan1 += f.FAddress == QStringLiteral("1") ? 1 : 0;
    EXPECT_EQ(placementsOfFan1, 2);
    std::vector<TFanEntry> none;
    // An interface without rows leaves the vector empty; it is not treated as an error.
    init.GetFans(9, none);
    EXPECT_TRUE(none.empty());

    // Without zones: no rows, no fans.
    Exec(c, QStringLiteral("delete from RUVO_LUEFTERZONEN"));
    TStrangInit empty(c, 1);
    // Loading succeeds even if there is nothing to load, so callers have to look at the rows and
    // not at the return value.
    ASSERT_TRUE(empty.LoadData());
    EXPECT_TRUE(empty.Rows().empty());
}

TEST_F(StrandList, AncestorSearchEndsInAZoneCycle)
{
    // The default database object is never opened here, as the rows are handed over directly with
    // SetRows.
    TStrangInit init(QSqlDatabase(), 1);
    // Zones 5 and 6 name each other as parent; nothing carries information.
    std::vector<TStrangInit::TEntry> rows(3);
    rows[0].zoneID = 5;
    rows[0].parentID = 6;
    rows[1].zoneID = 6;
    rows[1].parentID = 5;
    // The only row with an interface and an address: fan 7 in zone 6. Looking for its information
    // goes from zone 6 to 5 and back to 6, and would run forever if visited zones were not
    // noticed.
    rows[2].zoneID = 6;
    rows[2].parentID = 5;
    rows[2].interfaceID = 1;
    rows[2].adresse = QStringLiteral("7");
    init.SetRows(rows);
    std::vector<TFanEntry> fans;
    init.GetFans(1, fans);
    ASSERT_EQ(fans.size(), 1u);
    // The search found nothing, so only the two lines that every fan gets remain and the third,
    // fan-specific line is missing.
    EXPECT_EQ(fans[0].FQueries, (QStringList{"GET(1:7, CURRENT_PWM);", "GET(1:7, STATUS);"}));
}

// Every kind of bad row must produce a report and leave the rest of the load running, so all four
// interfaces still become strands.
TEST_F(StrandList, BadRowsAndMissingDatabaseGiveStatusReports)
{
    QSqlDatabase c = Sql();
    // The placeholders stand for interface, address, stack and interface type, in that order.
    const QString iface = QStringLiteral(
        "insert into RUVO_INTERFACE (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp)"
        " values (1, ?, 1, ?, ?, ?)");
    Exec(c, QStringLiteral("insert into RUVO_STACK (stackid, bezeichnung, dateiname, datenbreite)"
                           " values (7, 'Fremd', 'foreign.dll', null)"));
    // Two interfaces on the same unusable stack, to show that the second one does not cause
    // another report.
    Exec(c, iface, {1, QStringLiteral("/nonexistent/a"), 7, 1});
    Exec(c, iface, {2, QStringLiteral("/nonexistent/b"), 7, 1});
    Exec(c, iface, {3, QVariant(), 99, 77}); // no such stack, unknown type, no address
    // Only the interface type is unknown here; stack 2 itself is usable, so this strand gets its
    // interpreter and still reports an error.
    Exec(c, iface, {4, QStringLiteral("/nonexistent/d"), 2, 77});
    // A fan without an address. It is placed in a zone so that the load meets it, but it must not
    // be counted on strand 1.
    Exec(c, QStringLiteral("insert into RUVO_LUEFTER (konfigurationid, luefterid, adresse, geraeteid, interfaceid)"
                           " values (1, 20, null, null, 1)"));
    Exec(c, QStringLiteral("insert into RUVO_ZONENLUEFTER (konfigurationid, zonenid, luefterid) values (1, 1, 20)"));
    Create();

    std::vector<TStatusReport> failed;
    for (const auto &s : host.statuses)
        if (s.code == 308)
            failed.push_back(s);
    // Reported once per file name, never retried.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[0].text, QStringLiteral("foreign.dll"));
    // Stack 99 has no row and therefore no file name, which leaves the text of its report empty.
    EXPECT_EQ(failed[1].text, QString());
    // One entry per stack used: 7, 99 and 2. Stacks that failed to load stay in the list.
    EXPECT_EQ(list->BusStacks().size(), 3u);
    ASSERT_EQ(list->Straenge().size(), 4u);
    EXPECT_FALSE(list->Straenge()[0]->HasInterpreter());
    EXPECT_EQ(list->Straenge()[0]->GetFanCount(), 0);
    EXPECT_TRUE(list->Straenge()[3]->HasInterpreter());
    int reported = 0;
    for (const auto &s : host.statuses)
        if (s.code == -304) {
            ++reported;
            // An interface that cannot work is still reported with -304; the nonzero interr is
            // what marks it as faulty.
            EXPECT_NE(s.interr, 0) << s;
        }
    EXPECT_EQ(reported, 4);
}

// Without any interface there are no strands, yet one library is loaded all the same, the one with
// stack id 1. Code 303 is reported twice on the way.
TEST_F(StrandList, ConfigurationWithoutInterfacesForceLoadsTheFirstStack)
{
    Create();
    EXPECT_EQ(host.Codes(), (std::vector<int32_t>{303, 303}));
    ASSERT_EQ(list->BusStacks().size(), 1u);
    EXPECT_EQ(list->BusStacks()[0]->FStackID, 1);
    EXPECT_TRUE(list->BusStacks()[0]->FLoaded);
    EXPECT_TRUE(list->Straenge().empty());
}

TEST_F(StrandList, DatabaseFailures)
{
    // An empty database text is reported with 306 before the two connection failures; a path to a
    // missing file gives only the two 302 reports.
    struct Case
    {
        QString text;
        std::vector<int32_t> codes;
    } cases[] = {
        {QString(), {306, 302, 302}},
        {db.Dir() + QStringLiteral("/missing.fdb"), {302, 302}},
    };
    for (const Case &k : cases) {
        host.statuses.clear();
        TStrangListeStart start = StartFor(db);
        start.databaseText = k.text;
        // The list lives only for this round of the loop and is not entered in the host, so its
        // destructor ends it without a call to Create.
        TStrangListe l(start, host, OptionsFor(db));
        EXPECT_EQ(host.Codes(), k.codes) << k.text.toStdString();
        EXPECT_TRUE(l.Straenge().empty());
        if (k.codes.back() == 302) {
            // The last report has to carry a text, so that the cause of the failed connection is
            // not lost.
            EXPECT_FALSE(host.statuses.back().text.isEmpty());
        }
    }
}

TEST_F(StrandList, ConnectionStatusOfTcpInterfaces)
{
    QSqlDatabase c = Sql();
    FillConfiguration(c, QStringLiteral("127.0.0.1:1"), QStringLiteral("/nonexistent/ttyStrand"));
    Create();
    // Event 0 means connected and 9 failed, with the event code passed on as interr. Events 6, 10
    // and 11 must stay silent. An interface that is not in the list, such as 9, is reported with 0
    // fans.
    struct Case
    {
        int32_t code;
        int32_t iface;
        std::vector<TStatusReport> reports;
    } cases[] = {
        {0, 1, {{2, 2, -304, "1/3", 0}}},
        {0, 9, {{2, 2, -304, "9/0", 0}}},
        {9, 1, {{2, 2, 304, "1/0", 9}}},
        {6, 1, {}},
        {10, 1, {}},
        {11, 1, {}},
    };
    for (const Case &k : cases) {
        host.statuses.clear();
        // Called directly, so each event code can be checked without a real connection that would
        // have to produce it.
        list->TCPEvent(k.code, 111, k.iface);
        ASSERT_EQ(host.statuses.size(), k.reports.size()) << k.code;
        for (size_t i = 0; i < k.reports.size(); ++i) {
            const TStatusReport &got = host.statuses[i], &want = k.reports[i];
            EXPECT_EQ(std::tie(got.anz, got.geladen, got.code, got.interr),
                      std::tie(want.anz, want.geladen, want.code, want.interr)) << k.code;
            EXPECT_EQ(got.text, want.text) << k.code;
        }
    }
}

TEST_F(StrandList, DataLinesAreAcknowledgedAndDispatched)
{
    QSqlDatabase c = Sql();
    FillConfiguration(c, QStringLiteral("127.0.0.1:1"), QStringLiteral("/nonexistent/ttyStrand"));
    Create();
    // Delivers what the load left pending and then forgets it; otherwise those answers would be
    // mixed with those of the first case.
    host.Drain();
    host.answers.clear();
    TStrangEntry &modbus = *list->Straenge()[0];
    TStrangEntry &ruvo = *list->Straenge()[1];
    // Every line is acknowledged by putting ACK in front of it unchanged, even if it is empty or
    // malformed. An empty parameter, as in "SET_VALUE_PWM, )", keeps a line out of the queue,
    // while a missing one, as in "SET(1:1, RESET)", does not. CANCEL is answered at once, even for
    // an interface without a strand.
    struct Case
    {
        int32_t iface;
        const char *line;
        int queuedOnModbus; // lines added to interface 1's ad-hoc queue
        QStringList answers;
    } cases[] = {
        {1, "GET(1:1, CURRENT_SPEED);", 1, {"ACKGET(1:1, CURRENT_SPEED);"}},
        {1, "SET(1:1, SET_VALUE_PWM, );", 0, {"ACKSET(1:1, SET_VALUE_PWM, );"}},
        {1, "SET(1:1, RESET);", 1, {"ACKSET(1:1, RESET);"}},
        {1, "GET(1:1, );", 0, {"ACKGET(1:1, );"}},
        {0, "GET(0:1, STATUS);", 0, {"ACKGET(0:1, STATUS);"}},
        {5, "CANCEL(5:7);", 0, {"ACKCANCEL(5:7);", "RETURN(CANCEL(5:7), ERR_OK);"}},
        {1, "", 0, {"ACK"}},
        {1, "(((", 0, {"ACK((("}},
        {1, "GET", 0, {"ACKGET"}},
        {1, "SET(1:, X, 1);", 0, {"ACKSET(1:, X, 1);"}},
        // Queued: the interpreter answers it with a syntax error.
        {1, "GET(x:1, STATUS);", 1, {"ACKGET(x:1, STATUS);"}},
    };
    for (const Case &k : cases) {
        host.answers.clear();
        // The cases run on one list and queued lines may still be there, so only the difference is
        // compared.
        const int before = modbus.GetFillCount();
        list->Write(k.iface, 2, QString::fromLatin1(k.line));
        host.Drain();
        EXPECT_EQ(modbus.GetFillCount() - before, k.queuedOnModbus) << k.line;
        EXPECT_EQ(host.answers, k.answers) << k.line;
    }

    list->Write(1, 2, QStringLiteral("DEFINE_LOCAL(1:1);"));
    list->Write(2, 1, QStringLiteral("DEFINE_LOCAL(2:1/1);"));
    EXPECT_EQ(modbus.ScanQueue()->GetLocalCount() + ruvo.ScanQueue()->GetLocalCount(), 2);
    // This command names no interface and must reach every strand, hence the sum over both queues.
    list->Write(0, 0, QStringLiteral("UNDEFINE_LOCAL_ALL;"));
    EXPECT_EQ(modbus.ScanQueue()->GetLocalCount() + ruvo.ScanQueue()->GetLocalCount(), 0);

    // An answer that reports a changed address moves the fan at once.
    list->ChangeFanAddressFromAnswer(QStringLiteral("RETURN(SET(1:3, DEVICE_ADDRESS_MODBUS, 9), ERR_OK);"));
    // Interface 7 has no strand and the next text is no answer at all; both must be ignored. Fan 1
    // on interface 1 keeping its three lines shows that the wrong interface was not touched.
    list->ChangeFanAddressFromAnswer(QStringLiteral("RETURN(SET(7:1, DEVICE_ADDRESS_MODBUS, 9), ERR_OK);"));
    list->ChangeFanAddressFromAnswer(QStringLiteral("garbage"));
    EXPECT_TRUE(modbus.ScanQueue()->ReadAllQueryEntries(QStringLiteral("3")).isEmpty());
    EXPECT_EQ(modbus.ScanQueue()->ReadAllQueryEntries(QStringLiteral("9")).size(), 3);
    EXPECT_EQ(modbus.ScanQueue()->ReadAllQueryEntries(QStringLiteral("1")).size(), 3);

    const TStatistikDaten stats = list->GetStatistik();
    EXPECT_EQ(stats.current_queries, uint32_t(modbus.GetFillCount() + ruvo.GetFillCount()));
}

TEST_F(StrandList, EveryInitLoadsTheRightsOfItsUserGroup)
{
    QSqlDatabase c = Sql();
    FillConfiguration(c, QStringLiteral("127.0.0.1:1"), QStringLiteral("/nonexistent/ttyStrand"));
    // Group 4 may read live values only; group 1 may write set values.
    const QString write = QStringLiteral("SET(2:1/1, SET_VALUE_PWM, 10);");
    // Group 4 comes before and after group 1, so rights that survived from the previous list would
    // show up in either direction.
    for (auto [group, refused] : {std::pair{4, true}, std::pair{1, false}, std::pair{4, true}}) {
        Create(group);
        // The load's own connection is closed once the reads are done.
        int loads = 0;
        for (const QString &name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(QLatin1String("StrangListe-"))) {
                ++loads;
                // The second argument false keeps the lookup from opening the connection, which
                // would spoil the check.
                EXPECT_FALSE(QSqlDatabase::database(name, false).isOpen()) << name.toStdString();
            }
        }
        // Exactly one such name may exist in each round, so the destroyed list must have removed
        // its own.
        EXPECT_EQ(loads, 1);
        list->MarkInitialized();
        list->Write(2, 1, write);
        // The device does not exist, so a permitted write also ends in a RETURN line, but with
        // some other result. Only ERR_NO_PERMISSION separates the two groups.
        ASSERT_TRUE(WaitFor([&] { return !host.With(QStringLiteral("RETURN(SET(2:1/1")).isEmpty(); }))
            << "group " << group;
        EXPECT_EQ(host.With(QStringLiteral("ERR_NO_PERMISSION")).size(), refused ? 1 : 0)
            << "group " << group << ": " << host.answers.join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(StrandList, DestroyingTheListEndsAPendingLibraryWaitForEachMessage)
{
    QSqlDatabase c = Sql();
    FillConfiguration(c, QStringLiteral("127.0.0.1:1"), QStringLiteral("/nonexistent/ttyStrand"));
    // The transport library's own wait, run on this thread while the strand
    // list goes away from inside it: each of the five messages must end it.
    for (uint32_t message = 2026; message <= 2030; ++message) {
        // Delivers events still posted from the previous round before the next list is built.
        QCoreApplication::sendPostedEvents();
        Create();
        ASSERT_TRUE(list);
        // The timer can fire only when events are processed, which here happens inside the wait
        // below. The list is thus destroyed while the wait is running.
        QTimer::singleShot(0, [this] {
            host.list = nullptr;
            list.reset();
        });
        // A wait that ends through the message returns its number, so another value, for instance
        // after the 60 second limit, fails the test.
        ASSERT_EQ(ruvocom::TThreadMessageWait::Wait({message}, 60000), message);
        EXPECT_FALSE(list) << "the wait ended before the list was destroyed, message " << message;
    }
}

int main(int argc, char **argv)
{
    // The zero timer and the posted events of the last test need this object, as do the SQL
    // drivers, so it is created before any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
