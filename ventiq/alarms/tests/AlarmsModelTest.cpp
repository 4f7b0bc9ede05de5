// The models of failure alarms against the real API library: the mail
// receivers, sender and servers through load and save, and the failure list
// over a seeded log and a failure that a simulated fan reports end to end:
// labels, the keep rule, deleting and acknowledging checked in the database,
// sorting, CSV bytes, a printed PDF and the list mailed to an SMTP server.

#include "ventiq/alarms/tests/AlarmsTestSupport.h"

#include "gemeinsamme_bibliotheken/text/CsvText.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"
#include "testsupport/printing/PdfTools.h"
#include "ventiq/alarms/UpFehlerListe.h"
#include "ventiq/alarms/UpMail.h"
#include "ventiq/core/Authorization.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeNodeData.h"
#include "ventiq/core/StructureTreeController.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QJsonArray>

using namespace alarms;

namespace {
class MailLists : public Stack
{
};
class FailureModel : public Stack
{
protected:
    std::unique_ptr<TFailureList> List(TFCLFailureConverter converter = {})
    {
        if (!converter)
            converter = [](const QString &w) { return D()->GetFCLErrorData(w); };
        return std::make_unique<TFailureList>(Com(), converter, D()->InterfaceList.get(), D()->Tree());
    }
    static QList<int> IDs(const TFailureList &l)
    {
        QList<int> ids;
        for (int i = 0; i < l.Count(); ++i)
            ids << l.GetFailure(i)->ID;
        return ids;
    }
    // Prints the list to a PDF that must have one page, and gives its
    // words; with VENTIQ_PAGE_DIR set the page is kept there as NAME.png.
    void PrintOnePage(TFailureList &list, const QString &name, PdfPage &page)
    {
        const QString pdf = FPages.filePath(name + QStringLiteral(".pdf"));
        Printer().ClearOutputFiles();
        Printer().AddOutputFile(pdf);
        list.Print({});
        const QList<PdfPage> pages = PdfWords(pdf);
        ASSERT_EQ(pages.size(), 1);
        page = pages[0];
        if (const QString keep = qEnvironmentVariable("VENTIQ_PAGE_DIR"); !keep.isEmpty())
            RenderPdfPage(pdf, 1, 100).save(QDir(keep).filePath(name + QStringLiteral(".png")));
    }
    // The whole text of every cell of the printed table, row by row: the
    // words under a column's heading from a row's first line down to the
    // next row's (a wrapped text on the lines of its row), joined by blanks.
    static QList<QStringList> TableCells(const PdfPage &p, const QString &firstHeading)
    {
        QList<QStringList> table;
        const PdfWord *first = p.Find(firstHeading);
        if (!first)
            return table;
        const QList<PdfWord> header = p.CellsOf(*first);
        if (header.size() < 2)
            return table;
        QList<double> starts;
        for (const PdfWord &w : p.words)
            if (w.y0 > first->y1 && w.x1 < header[1].x0 && w.text.toInt() > 0)
                starts << w.y0;
        std::sort(starts.begin(), starts.end());
        for (int r = 0; r < starts.size(); ++r) {
            const double top = starts[r] - 1, bottom = r + 1 < starts.size() ? starts[r + 1] - 1 : 1e9;
            QStringList row;
            for (int c = 0; c < header.size(); ++c) {
                const double left = c == 0 ? 0 : header[c].x0 - 1, right = c + 1 < header.size() ? header[c + 1].x0 - 1 : 1e9;
                QList<PdfWord> words;
                for (const PdfWord &w : p.words)
                    if (w.y0 >= top && w.y0 < bottom && w.x0 >= left && w.x0 < right)
                        words << w;
                std::sort(words.begin(), words.end(), [](const PdfWord &a, const PdfWord &b) {
                    return std::abs(a.y0 - b.y0) > 1 ? a.y0 < b.y0 : a.x0 < b.x0;
                });
                QStringList texts;
                for (const PdfWord &w : words)
                    texts << w.text;
                row << texts.join(QLatin1Char(' '));
            }
            table << row;
        }
        return table;
    }
    // Texts equal but for the blanks where a line was broken.
    static QString unbroken(QString text) { return text.remove(QLatin1Char(' ')); }
    void TearDown() override { ResetFailureFilter(); }
    QTemporaryDir FPages;
};
} // namespace

TEST_F(MailLists, ReceiversRoundTripAndSavingTwiceStoresTheSame)
{
    // A mail of an earlier test leaves the API object's receiver cache
    // filled, and the cache is emptied by a complete walk (or a change made
    // through the object), not by a change made outside: walk once, so that
    // the delete below is seen.
    TEMailReceiverList(Com()).LoadFromDatabase();
    Exec({QStringLiteral("delete from ruvo_mailempfaenger")});
    TEMailReceiverList list(Com());
    list.LoadFromDatabase();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Changed());

    list.Add(std::make_unique<TEMailReceiver>(-1, rTo, QStringLiteral("wartung@example.com")));
    list.Add(std::make_unique<TEMailReceiver>(-1, rBCC, QStringLiteral("Chef@Example.com")));
    list.Add(std::make_unique<TEMailReceiver>(-1, rCC, QStringLiteral("alt@example.com")));
    EXPECT_TRUE(list.Changed());
    list.GetReceiver(2)->MarkForDeletion();
    // Lower case of the typed text against the stored texts, exactly.
    EXPECT_TRUE(list.IsDuplicateActiveEMailAddress(QStringLiteral("Wartung@Example.COM")));
    EXPECT_FALSE(list.IsDuplicateActiveEMailAddress(QStringLiteral("Chef@Example.com")));
    EXPECT_FALSE(list.IsDuplicateActiveEMailAddress(QStringLiteral("alt@example.com")));
    EXPECT_THROW(list.GetReceiver(3), std::out_of_range);

    const QString stored = QStringLiteral("select empfaengertyp, empfaenger from ruvo_mailempfaenger order by empfaengertyp");
    list.SaveToDatabase();
    EXPECT_FALSE(list.Changed());
    EXPECT_EQ(list.Count(), 2);
    const QStringList once = Sql(stored);
    EXPECT_EQ(once, (QStringList{QStringLiteral("1|wartung@example.com"), QStringLiteral("3|Chef@Example.com")}));
    list.GetReceiver(0)->SetMailAddress(QStringLiteral("wartung@example.com")); // same value: no change
    EXPECT_FALSE(list.Changed());
    list.SaveToDatabase();
    EXPECT_EQ(Sql(stored), once);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from ruvo_mailempfaenger")), QStringList{QStringLiteral("2")});

    TEMailReceiverList again(Com());
    again.LoadFromDatabase();
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.GetReceiver(0)->ReceiverTypeText(), QStringLiteral("To"));
    EXPECT_EQ(again.GetReceiver(1)->ReceiverType(), rBCC);

    // An unknown stored type ends the load with its exception; what was
    // read stays.
    Exec({QStringLiteral("insert into ruvo_mailempfaenger (konfigurationid, empfaengerid, empfaengertyp, empfaenger) "
                         "values (1, 99, 4, 'zz@example.com')")});
    try {
        again.LoadFromDatabase();
        ADD_FAILURE() << "no exception";
    } catch (const EReceiverLoadException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unbekannter Mailempfänger Typ: 4"));
    }
    EXPECT_EQ(again.Count(), 2);
    Exec({QStringLiteral("delete from ruvo_mailempfaenger where empfaengerid = 99")});
}

TEST_F(MailLists, SenderRoundTrip)
{
    TEMailSender s;
    s.SetSenderCompany(QStringLiteral("Lüftung \"Nord\" GmbH"));
    s.SetSenderEMail(QStringLiteral("anlage@example.com"));
    s.SetSenderPhone(QStringLiteral("+49 1"));
    EXPECT_TRUE(s.Changed());
    s.SaveSender(Com());
    EXPECT_FALSE(s.Changed());
    TEMailSender t;
    t.LoadSender(Com());
    EXPECT_EQ(t.SenderCompany(), QStringLiteral("Lüftung \"Nord\" GmbH"));
    EXPECT_EQ(t.SenderPhone(), QStringLiteral("+49 1"));
    t.SetSenderPhone(QStringLiteral("+49 1"));
    EXPECT_FALSE(t.Changed());
}

TEST_F(MailLists, ServersLoadWithNotesAndKeepTheirOrder)
{
    int32_t v = 0;
    ASSERT_EQ(Com()->DeleteAllMailServers(v), S_OK);
    ASSERT_EQ(Com()->InsertMailServer(QStringLiteral("a.example.com"), 70000, QStringLiteral("u"), QStringLiteral("geheim"), 0, QString(),
                                      QString(), v),
              S_OK);
    ASSERT_EQ(Com()->InsertMailServer(QStringLiteral("b.example.com"), 587, QString(), QString(), 7, QString(), QString(), v), S_OK);
    ASSERT_EQ(Com()->InsertMailServer(QStringLiteral("c.example.com"), 25, QString(), QString(), 1, QStringLiteral("Mobil"),
                                      QStringLiteral("pin"), v),
              S_OK);
    TEMailServerList list;
    QStringList notes;
    list.LoadServer(Com(), &notes);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_FALSE(list.Changed());
    EXPECT_EQ(list.GetServer(0)->Port(), 25);
    EXPECT_EQ(list.GetServer(0)->Password(), QStringLiteral("geheim"));
    EXPECT_EQ(list.GetServer(1)->ConnectionType(), conLAN);
    EXPECT_EQ(list.GetServer(2)->ConnectionType(), conRAS);
    EXPECT_EQ(notes, (QStringList{QStringLiteral("Port number for server a.example.com is not between 0 and 65535"),
                                  QStringLiteral("Undefined connection type for server b.example.com. Type got changed to LAN.")}));

    // A, B (marked), C: moving A down swaps A and C; the ends do not move.
    TEMailServer *a = list.GetServer(0), *b = list.GetServer(1), *c = list.GetServer(2);
    EXPECT_FALSE(list.IncreasePriority(a));
    EXPECT_FALSE(list.Changed());
    list.Delete(b);
    EXPECT_TRUE(b->Deleted());
    EXPECT_TRUE(list.DecreasePriority(a));
    EXPECT_EQ(list.GetServer(0), c);
    EXPECT_EQ(list.GetServer(2), a);
    EXPECT_FALSE(list.DecreasePriority(a));
    list.SaveServer(Com());
    EXPECT_FALSE(list.Changed());
    EXPECT_EQ(Sql(QStringLiteral("select servername, serverport, verbindungstyp from ruvo_mailserver order by emailid")),
              (QStringList{QStringLiteral("c.example.com|25|1"), QStringLiteral("a.example.com|25|0")}));
    // Passwords are stored enciphered, never as typed.
    EXPECT_FALSE(Sql(QStringLiteral("select serverpasswort from ruvo_mailserver")).join(QLatin1Char(' ')).contains(QStringLiteral("geheim")));
    ASSERT_EQ(Com()->DeleteAllMailServers(v), S_OK);
}

TEST_F(FailureModel, LoadsLabelsKeepsAndOrders)
{
    ClearLog();
    const QString fanTitle = D()->Tree()->GetFanDataByCommunicationAddress(1, QStringLiteral("1"))->Title;
    // Fan 1's stored row is another failure than the one it reports below:
    // a failure that its newest row already records is not logged again.
    ASSERT_TRUE(Exec({LogRow(1, 3, QStringLiteral("08:00:00"), 22, QStringLiteral("1")),
                      LogRow(2, 2, QStringLiteral("09:30:00"), -3, QString(), QString(), QStringLiteral("127.0.0.2")),
                      LogRow(3, 2, QStringLiteral("09:30:00"), 30, QStringLiteral("77")),
                      LogRow(4, 1, QStringLiteral("10:00:00"), 22, QStringLiteral("2"), QStringLiteral("meier"))}));
    // A fan that fails on the simulated line: the API's failure reaction logs it.
    int32_t v = 0;
    ASSERT_EQ(Com()->ChangeFailureSettings(1, 0, 0, QString(), 0, 0, v), S_OK);
    ASSERT_EQ(v, 0);
    std::string error;
    ASSERT_TRUE(h->Fan().Command("input D011 0002", &error)) << error;
    ASSERT_EQ(Com()->SendFCLCommand(0, QStringLiteral("GET(1:1, STATUS);")), S_OK);
    const QString ours = QStringLiteral("fehlernummer > 4 and fehlercode = 21 and luefteradresse = '1'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sql(QStringLiteral("select count(*) from ruvo_fehlerlog where ") + ours).value(0).toInt() == 1; }, 30000))
        << Sql(QStringLiteral("select * from ruvo_fehlerlog")).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(h->Fan().Command("input D011 0000", &error)) << error;
    // Whatever else the running plant logged meanwhile is not part of the case.
    Exec({QStringLiteral("delete from ruvo_fehlerlog where fehlernummer > 4 and not (") + ours + QLatin1Char(')')});

    auto list = List();
    QList<int> progress;
    list->LoadSelectedFailures([&](int p) { progress << p; });
    ASSERT_EQ(list->Count(), 5);
    const TFailure *newest = list->GetFailure(0);
    EXPECT_GT(newest->ID, 4); // newest failure number first
    EXPECT_EQ(newest->FCLFailureCode, QStringLiteral("ERR_MOTOR_BLOCKED"));
    EXPECT_EQ(newest->LogicalFanAddress, fanTitle + QStringLiteral(" (1)"));
    EXPECT_EQ(newest->Date, DateTexts::DateToText(QDate::currentDate()));
    EXPECT_EQ(list->GetFailure(3)->LogicalFanAddress, QStringLiteral("Computer"));
    EXPECT_EQ(list->GetFailure(3)->FanInterface, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(list->GetFailure(3)->FailureCodeText, QStringLiteral("Computer not reachable: its communication process does not answer"));
    EXPECT_EQ(list->GetFailure(2)->LogicalFanAddress, QString()); // fan 77 is not in the tree
    EXPECT_EQ(list->GetFailure(1)->AcknowledgedUser, QStringLiteral("meier"));
    EXPECT_EQ(list->GetFailure(1)->FailureCodeText, D()->GetFCLErrorData(QStringLiteral("ERR_OVERTEMPERATURE")).Text);
    EXPECT_FALSE(progress.isEmpty());

    // Keep rule: a repeated -2 entry with the same date, time and fan, and
    // an entry without display text, are not listed.
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(10, 0, QStringLiteral("12:00:00"), 21, QStringLiteral("1")),
                      LogRow(11, 0, QStringLiteral("12:00:00"), 21, QStringLiteral("1")),
                      LogRow(12, 0, QStringLiteral("12:00:00"), 21, QStringLiteral("1")),
                      LogRow(13, 0, QStringLiteral("12:00:01"), 21, QStringLiteral("1")),
                      LogRow(14, 0, QStringLiteral("12:00:02"), 30, QStringLiteral("1"))}));
    auto keep = List([](const QString &w) {
        TErrorRec r;
        if (w == QLatin1String("ERR_MOTOR_BLOCKED"))
            r = TErrorRec{-2, QStringLiteral("blockiert")};
        return r;
    });
    keep->LoadSelectedFailures({});
    EXPECT_EQ(IDs(*keep), (QList<int>{13, 12}));

    // Sorting: dates as dates (the day of month alone would put 01.02 before
    // 31.01), stable, both ways; texts that are no date keep text order.
    const TFCLFailureConverter text = [](const QString &w) { return TErrorRec{1, w}; };
    auto mk = [&](int id, const char *date, const char *time) {
        return TFailure(id, QLatin1String(date), QLatin1String(time), QStringLiteral("ERR_X"), QString(), QString(), QString(), QString(), text);
    };
    TFailure a = mk(1, "31.01.2027", "10:00:00"), b = mk(2, "01.02.2027", "09:00:00"), c = mk(3, "31.01.2027", "09:59:59"),
             d = mk(4, "kein Datum", "x");
    EXPECT_LT(TFailureList::CompareFailures(&a, &b, fcfDate), 0);
    EXPECT_GT(TFailureList::CompareFailures(&a, &c, fcfDate), 0);
    EXPECT_LT(TFailureList::CompareFailures(&c, &a, fcfTime), 0);
    EXPECT_LT(TFailureList::CompareFailures(&b, &d, fcfDate), 0);
    // Twelve-hour times: 12:30 AM is just after midnight, 1 PM after 11 AM.
    English();
    TFailure am = mk(5, "1/31/2027", "11:00:00 AM"), pm = mk(6, "1/31/2027", "1:00:00 PM"), night = mk(7, "1/31/2027", "12:30:00 AM");
    EXPECT_LT(TFailureList::CompareFailures(&am, &pm, fcfTime), 0);
    EXPECT_LT(TFailureList::CompareFailures(&night, &am, fcfTime), 0);
    German();
    EXPECT_EQ(TFailureList::CompareFailures(&a, &b, fcfID), -1);
    EXPECT_EQ(TFailureList::CompareFailures(&b, &a, fcfID), 1);
}

TEST_F(FailureModel, DeletesExactlyTheListedFailures)
{
    ClearLog();
    QStringList rows;
    for (int id = 35; id <= 41; ++id)
        rows << LogRow(id, 0, QStringLiteral("10:%1:00").arg(id), id == 38 ? 30 : 21, QStringLiteral("1"));
    ASSERT_TRUE(Exec(rows));
    // 38 hidden by the filter; rows 40, 39, 37 are positions 1, 2, 3.
    FailureFilter.failures = QStringLiteral("ERR_MOTOR_BLOCKED");
    FailureFilter.failuresfilter = 1;
    FailureFilter.FilterActive = true;
    auto list = List();
    list->LoadSelectedFailures({});
    ASSERT_EQ(IDs(*list), (QList<int>{41, 40, 39, 37, 36, 35}));
    EXPECT_EQ(list->Pieces(1, 3), (QList<QPair<int32_t, int32_t>>{{39, 40}, {37, 37}}));
    list->Delete(1, 3, {}, false);
    EXPECT_EQ(LogIDs(), (QStringList{QStringLiteral("35"), QStringLiteral("36"), QStringLiteral("38"), QStringLiteral("41")}));
    // Rows beyond the list delete nothing.
    list->Delete(2, 9, {}, false);
    EXPECT_EQ(LogIDs().size(), 4);

    // Select all with the filter: the listed failures go, 38 stays.
    list->LoadSelectedFailures({});
    QList<int> progress;
    list->Delete(-1, -1, [&](int p) { progress << p; }, true);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(LogIDs(), QStringList{QStringLiteral("38")});
    EXPECT_EQ(progress.first(), 0);
    EXPECT_EQ(progress.last(), 100);

    // Select all without a filter: everything listed and older goes; a
    // failure logged after the list was loaded stays.
    ResetFailureFilter();
    ASSERT_TRUE(Exec({LogRow(50, 0, QStringLiteral("11:00:00"), 21, QStringLiteral("2"))}));
    list->LoadSelectedFailures({});
    ASSERT_EQ(list->Count(), 2);
    ASSERT_TRUE(Exec({LogRow(51, 0, QStringLiteral("11:01:00"), 21, QStringLiteral("2"))}));
    list->Delete(-1, -1, {}, true);
    EXPECT_EQ(LogIDs(), QStringList{QStringLiteral("51")});
}

TEST_F(FailureModel, AcknowledgingKeepsEarlierAcknowledgers)
{
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("10:00:00"), 21, QStringLiteral("1")),
                      LogRow(2, 0, QStringLiteral("10:01:00"), 21, QStringLiteral("1"), QStringLiteral("meier")),
                      LogRow(3, 0, QStringLiteral("10:02:00"), 21, QStringLiteral("1"))}));
    auto list = List();
    list->LoadSelectedFailures({});
    ASSERT_EQ(list->Count(), 3);
    list->AcknowledgeWithCurrentUser(0, 1, {}, QStringLiteral("Anzeige"), false);
    EXPECT_EQ(list->GetFailure(0)->AcknowledgedUser, QStringLiteral("Anzeige"));
    EXPECT_EQ(list->GetFailure(1)->AcknowledgedUser, QStringLiteral("meier"));
    EXPECT_EQ(Sql(QStringLiteral("select fehlernummer, quittierung from ruvo_fehlerlog order by fehlernummer")),
              (QStringList{QStringLiteral("1|"), QStringLiteral("2|meier"), QStringLiteral("3|") + kAdmin}));
    list->AcknowledgeWithCurrentUser(-1, -1, {}, kAdmin, true);
    EXPECT_EQ(Sql(QStringLiteral("select quittierung from ruvo_fehlerlog order by fehlernummer")),
              (QStringList{kAdmin, QStringLiteral("meier"), kAdmin}));
    // Unacknowledged only: nothing is left.
    FailureFilter.acknowledgedfilter = 2;
    FailureFilter.FilterActive = true;
    list->LoadSelectedFailures({});
    EXPECT_EQ(list->Count(), 0);
}

TEST_F(FailureModel, AcknowledgingThatIsNotStoredLeavesTheListAsItWas)
{
    // The database refuses the second row: the list is stored all or none,
    // so neither row is acknowledged, in the database or in the list.
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("10:00:00"), 21, QStringLiteral("1")),
                      LogRow(2, 0, QStringLiteral("10:01:00"), 21, QStringLiteral("1")),
                      QStringLiteral("create exception list_ack_refused 'refused'"),
                      QStringLiteral("create trigger list_ack_refuse for ruvo_fehlerlog before update as "
                                     "begin if (new.fehlernummer = 2) then exception list_ack_refused; end")}));
    auto list = List();
    list->LoadSelectedFailures({});
    ASSERT_EQ(list->Count(), 2);
    list->AcknowledgeWithCurrentUser(-1, -1, {}, kAdmin, true);
    EXPECT_EQ(list->GetFailure(0)->AcknowledgedUser, QString());
    EXPECT_EQ(list->GetFailure(1)->AcknowledgedUser, QString());
    EXPECT_EQ(Sql(QStringLiteral("select quittierung from ruvo_fehlerlog order by fehlernummer")),
              (QStringList{QString(), QString()}));
    ASSERT_TRUE(Exec({QStringLiteral("drop trigger list_ack_refuse"), QStringLiteral("drop exception list_ack_refused")}));
    list->AcknowledgeWithCurrentUser(0, 0, {}, kAdmin, false);
    EXPECT_EQ(list->GetFailure(0)->AcknowledgedUser, kAdmin);
    EXPECT_EQ(Sql(QStringLiteral("select count(*) from ruvo_fehlerlog where quittierung = '%1'").arg(kAdmin)),
              QStringList{QStringLiteral("1")});
}

TEST_F(FailureModel, CsvBytesUnderGermanAndEnglishLocales)
{
    const TFCLFailureConverter text = [](const QString &w) { return TErrorRec{1, w}; };
    const TFailure f(7, QStringLiteral("05.01.2027"), QStringLiteral("14:03:09"), QStringLiteral("Motor \"\"blockiert\"; heiß"),
                     QStringLiteral("1"), QStringLiteral("Halle, Nord (1)"), QStringLiteral("127.0.0.1:1"), QStringLiteral("a;b,c"), text);
    // The failure's number, then the list's columns in its order: date,
    // time, interface, fan, failure, acknowledged; a fan without a name in
    // the tree is its bus address, as in the list.
    const TFailure unnamed(8, QStringLiteral("05.01.2027"), QStringLiteral("14:04:00"), QStringLiteral("ERR_TIMEOUT"),
                           QStringLiteral("12/3"), QString(), QStringLiteral("127.0.0.1:1"), QString(), text);
    struct Case
    {
        QChar separator;
        const TFailure *failure;
        const char *line;
    } cases[] = {
        {QLatin1Char(';'), &f, "7;05.01.2027;14:03:09;\"127.0.0.1:1\";\"Halle, Nord (1)\";\"Motor \"\"\"\"blockiert\"\"; heiß\";\"a;b,c\""},
        {QLatin1Char(','), &f, "7,05.01.2027,14:03:09,\"127.0.0.1:1\",\"Halle, Nord (1)\",\"Motor \"\"\"\"blockiert\"\"; heiß\",\"a;b,c\""},
        {QLatin1Char(';'), &unnamed, "8;05.01.2027;14:04:00;\"127.0.0.1:1\";\"12/3\";\"ERR_TIMEOUT\";"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFailureList::CSVLine(*c.failure, c.separator), QString::fromUtf8(c.line));

    // The files: separator by locale, Windows-1252 and CR LF, a header line
    // with the list's column titles; a title that Windows-1252 cannot hold
    // makes the file UTF-8 with a BOM.
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("10:00:00"), 21, QStringLiteral("1"), QStringLiteral("Müller \"M\"")),
                      LogRow(2, 0, QStringLiteral("10:01:00"), 21, QStringLiteral("1"))}));
    TStructureTreeNodeData *fan = D()->Tree()->GetFanDataByCommunicationAddress(1, QStringLiteral("1"));
    const QString title = fan->Title;
    QTemporaryDir dir;
    auto exportWith = [&](const QString &fanTitle, const QString &name) {
        fan->Title = fanTitle;
        auto list = List();
        list->LoadSelectedFailures({});
        const QString file = dir.filePath(name);
        list->ExportToCSVFile(file);
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QString text21 = D()->GetFCLErrorData(QStringLiteral("ERR_MOTOR_BLOCKED")).Text;
    const QString day = DateTexts::DateToText(QDate::currentDate());
    const QByteArray german = exportWith(QStringLiteral("Zuluft Süd"), QStringLiteral("de.csv"));
    const QString expected = TFailureList::CSVHeader(QLatin1Char(';')) + QStringLiteral("\r\n") +
                             QStringLiteral("2;%1;10:01:00;\"%3\";\"Zuluft Süd (1)\";\"%2\";\r\n"
                                            "1;%1;10:00:00;\"%3\";\"Zuluft Süd (1)\";\"%2\";\"Müller \"\"M\"\"\"\r\n")
                                 .arg(day, text21, InterfaceAddress());
    EXPECT_EQ(german, Windows1252::Encode(expected));
    EXPECT_TRUE(german.contains('\xFC')); // ü as one byte

    English();
    const QByteArray english = exportWith(QStringLiteral("Zuluft Süd"), QStringLiteral("en.csv"));
    EXPECT_TRUE(english.contains("\r\n2," + DateTexts::DateToText(QDate::currentDate()).toLatin1() + ",")) << english.toStdString();
    EXPECT_TRUE(english.startsWith(TFailureList::CSVHeader(QLatin1Char(',')).toLatin1() + "\r\n")) << english.toStdString();
    const QByteArray unicode = exportWith(QStringLiteral("Zuluft \u2192 Ost"), QStringLiteral("u.csv"));
    EXPECT_TRUE(unicode.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(CsvText::DecodeFile(unicode).contains(QStringLiteral("\"Zuluft \u2192 Ost (1)\"")));
    German();
    fan->Title = title;

    // A file that cannot be written is an error.
    auto list = List();
    list->LoadSelectedFailures({});
    EXPECT_THROW(list->ExportToCSVFile(dir.filePath(QStringLiteral("missing/x.csv"))), std::runtime_error);
}

TEST_F(FailureModel, PrintsEveryRowWithTheHeaderOnEveryPage)
{
    if (const QString why = PdfToolsMissing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ClearLog();
    QStringList rows;
    for (int id = 1; id <= 250; ++id)
        rows << LogRow(id, 0, QStringLiteral("%1:%2:00").arg(id / 60 + 8, 2, 10, QLatin1Char('0')).arg(id % 60, 2, 10, QLatin1Char('0')),
                       21, QStringLiteral("1"));
    ASSERT_TRUE(Exec(rows));
    auto list = List();
    list->LoadSelectedFailures({});
    ASSERT_EQ(list->Count(), 250);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("failures.pdf"));
    Printer().ClearOutputFiles();
    Printer().AddOutputFile(pdf);
    QList<int> progress;
    list->Print([&](int p) { progress << p; });
    // Progress at rows 0, 100 and 200 (after the start), then back to 0.
    EXPECT_EQ(progress, (QList<int>{0, 40, 80, 0}));
    const QList<PdfPage> pages = PdfWords(pdf);
    ASSERT_GT(pages.size(), 2);
    QSet<QString> numbers;
    for (const PdfPage &p : pages) {
        EXPECT_TRUE(p.Find(QStringLiteral("FNr.")) && p.Find(QStringLiteral("Acknowledged"))) << p.Text().left(200).toStdString();
        const PdfWord *head = p.Find(QStringLiteral("FNr."));
        for (const PdfWord &w : p.words)
            if (head && w.x1 <= head->x1 + 30 && w.y0 > head->y1 && w.text.toInt() > 0)
                numbers.insert(w.text);
    }
    EXPECT_EQ(numbers.size(), 250);
}

// The printed list in English and German: every heading and every value in
// a column of its own, none running into the next or past the right margin,
// also with a long fan name; the fan column names the fan, not only its
// address.
TEST_F(FailureModel, PrintedColumnsHoldTheirTextsInEnglishAndGerman)
{
    if (const QString why = PdfToolsMissing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("14:29:07"), 21, QStringLiteral("1"), QStringLiteral("Administrator")),
                      LogRow(2, 0, QStringLiteral("14:30:00"), 22, QStringLiteral("1"))}));
    TStructureTreeNodeData *fan = D()->Tree()->GetNodeDataForID(10);
    ASSERT_NE(fan, nullptr);
    const QString title = fan->Title;
    fan->Title = QStringLiteral("Gebäude Nord/Halle 3/Dach/Reihe 12/Lüfterposition 7/B");
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    const struct
    {
        int lcid;
        const char *name;
        QStringList headings;
    } cases[] = {
        {9, "en", {QStringLiteral("FNr."), QStringLiteral("Fan"), QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Interface"),
                   QStringLiteral("Error"), QStringLiteral("Acknowledged")}},
        {1031, "de", {QStringLiteral("FNr."), QStringLiteral("Ventilator"), QStringLiteral("Datum"), QStringLiteral("Zeit"),
                      QStringLiteral("Schnittstelle"), QStringLiteral("Fehler"), QStringLiteral("Quittiert")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ApplyLanguage(c.lcid, true, base));
        auto list = List();
        list->LoadSelectedFailures({});
        ASSERT_EQ(list->Count(), 2);
        PdfPage p;
        ASSERT_NO_FATAL_FAILURE(PrintOnePage(*list, QStringLiteral("failure-list-%1").arg(QLatin1String(c.name)), p));
        const double rightEdge = p.width - (167 + 1200 * 5 / 25.4) * 72 / 1200;
        const PdfWord *number = p.Find(QStringLiteral("FNr."));
        ASSERT_TRUE(number) << p.Text().toStdString();
        const QList<PdfWord> header = p.CellsOf(*number);
        QStringList titles;
        for (const PdfWord &w : header)
            titles << w.text;
        EXPECT_EQ(titles, c.headings) << p.Text().toStdString();
        // Every value in its column, none running into the next: a long name
        // on further lines of its row, whole.
        const QList<QStringList> table = TableCells(p, QStringLiteral("FNr."));
        ASSERT_EQ(table.size(), 2) << p.Text().toStdString();
        for (const QStringList &row : table) {
            ASSERT_EQ(row.size(), 7);
            EXPECT_EQ(unbroken(row[1]), unbroken(fan->Title + QStringLiteral(" (1)"))) << row[1].toStdString();
        }
        for (const PdfWord &w : p.words) {
            if (w.y0 <= number->y1)
                continue;
            for (int i = 0; i + 1 < header.size(); ++i)
                if (w.x0 >= header[i].x0 - 1 && w.x0 < header[i + 1].x0 - 1) {
                    EXPECT_LT(w.x1, header[i + 1].x0) << w.text.toStdString() << " runs into " << header[i + 1].text.toStdString();
                }
            EXPECT_LE(w.x1, rightEdge + 0.5) << w.text.toStdString();
        }
        for (const PdfWord &w : header)
            EXPECT_LE(w.x1, rightEdge + 0.5) << w.text.toStdString();
        // The page every queue prints: portrait A4.
        EXPECT_LT(p.width, p.height);
    }
    ApplyLanguage(9, true, base);
    fan->Title = title;
}

// A site's list with a 62-character fan name, the long texts of a lost line
// and a lost computer and a long acknowledger, in English and German: one
// portrait A4 page (the page every queue prints), the heading once, and
// every cell's text whole, a long one on further lines of its row, none
// past its column or the right margin.
TEST_F(FailureModel, LongTextsWrapWholeWithinTheirRows)
{
    if (const QString why = PdfToolsMissing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ClearLog();
    TStructureTreeNodeData *fan = D()->Tree()->GetNodeDataForID(10);
    ASSERT_NE(fan, nullptr);
    const QString title = fan->Title;
    fan->Title = QStringLiteral("Halle Nord-Ost Ebene \u00dc3 Tr\u00e4ger 12 \u00e4\u00f6\u00fc\u00df Abluft Dach Reihe 4 Pos");
    ASSERT_EQ(fan->Title.size(), 62);
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("14:29:07"), 21, QStringLiteral("1"), QStringLiteral("Gro\u00dfmann-Wei\u00dfenb\u00e4cke")),
                      LogRow(2, 0, QStringLiteral("14:30:00"), -4, QString()),
                      LogRow(3, 0, QStringLiteral("14:31:00"), -3, QString(), QString(), QStringLiteral("127.0.0.1"))}));
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    for (const int lcid : {9, 1031}) {
        SCOPED_TRACE(lcid);
        ASSERT_TRUE(ApplyLanguage(lcid, true, base));
        // Whatever the running plant logged meanwhile is not part of the case.
        Exec({QStringLiteral("delete from ruvo_fehlerlog where fehlernummer > 3")});
        auto list = List();
        list->LoadSelectedFailures({});
        ASSERT_EQ(list->Count(), 3);
        PdfPage p;
        ASSERT_NO_FATAL_FAILURE(PrintOnePage(*list, QStringLiteral("failure-list-site-%1").arg(lcid), p));
        EXPECT_NEAR(p.width, 595, 2);
        EXPECT_NEAR(p.height, 842, 2);
        const QString text = p.Text();
        EXPECT_FALSE(text.contains(QStringLiteral(".."))) << text.toStdString();
        const QString heading = lcid == 9 ? QStringLiteral("Failure report") : QStringLiteral("Fehlerbericht");
        EXPECT_EQ(text.count(heading), 1) << text.toStdString();
        const QList<QStringList> table = TableCells(p, QStringLiteral("FNr."));
        ASSERT_EQ(table.size(), 3) << text.toStdString();
        for (int i = 0; i < list->Count(); ++i) {
            const TFailure *f = list->GetFailure(i);
            const QStringList want{QString::number(f->ID), f->LogicalFanAddress, f->Date, f->Time, f->FanInterface, f->FailureCodeText,
                                   f->AcknowledgedUser};
            ASSERT_EQ(table[i].size(), want.size());
            for (int c = 0; c < want.size(); ++c)
                EXPECT_EQ(unbroken(table[i][c]), unbroken(want[c])) << "row " << i << " column " << c << ": " << table[i][c].toStdString();
        }
        EXPECT_TRUE(table[2][1].contains(QStringLiteral("(1)"))) << table[2][1].toStdString();
        const double rightEdge = p.width - (167 + 1200 * 5 / 25.4) * 72 / 1200;
        for (const PdfWord &w : p.words)
            EXPECT_LE(w.x1, rightEdge + 0.5) << w.text.toStdString();

        // A real queue gets the same page: its size, its orientation and
        // where each word stands.
        if (!haveCups) {
            ADD_FAILURE() << "no private CUPS scheduler (cups-daemon and cups-client in scripts/packages.txt)";
            continue;
        }
        PrintListener queue;
        ASSERT_TRUE(cups->AddQueue(QStringLiteral("CupsPdf"), queue.Port(), false)) << cups->Error().toStdString();
        Printer().Refresh();
        Printer().ClearOutputFiles();
        const int saved = Printer().PrinterIndex();
        Printer().SetPrinterIndex(int(Printer().Printers().indexOf(QStringLiteral("CupsPdf"))));
        list->Print({});
        Printer().SetPrinterIndex(saved);
        const QList<QByteArray> docs = queue.Documents(1);
        ASSERT_TRUE(cups->RemoveQueue(QStringLiteral("CupsPdf")));
        Printer().Refresh();
        ASSERT_EQ(docs.size(), 1);
        const QList<PdfPage> spooled = PdfWordsOfData(docs[0]);
        ASSERT_EQ(spooled.size(), 1);
        EXPECT_NEAR(spooled[0].width, p.width, 1);
        EXPECT_NEAR(spooled[0].height, p.height, 1);
        const PdfWord *filed = p.Find(QStringLiteral("FNr.")), *sent = spooled[0].Find(QStringLiteral("FNr."));
        ASSERT_TRUE(filed && sent);
        EXPECT_NEAR(sent->x0, filed->x0, 1);
        EXPECT_NEAR(sent->y0, filed->y0, 1);
        EXPECT_EQ(TableCells(spooled[0], QStringLiteral("FNr.")), table);
    }
    ApplyLanguage(9, true, base);
    fan->Title = title;
}

// An ordinary list (short fan names) fits a portrait page and goes on one
// (the long names above turn the page), in a readable size and across it.
TEST_F(FailureModel, AnOrdinaryListPrintsPortraitAcrossThePage)
{
    if (const QString why = PdfToolsMissing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ClearLog();
    QStringList rows;
    for (int id = 1; id <= 6; ++id)
        rows << LogRow(id, 0, QStringLiteral("14:%1:07").arg(10 + id), id % 2 ? 9 : 21, QStringLiteral("1"),
                       id == 1 ? QStringLiteral("Administrator") : QString());
    ASSERT_TRUE(Exec(rows));
    auto list = List();
    list->LoadSelectedFailures({});
    ASSERT_EQ(list->Count(), 6);
    PdfPage p;
    ASSERT_NO_FATAL_FAILURE(PrintOnePage(*list, QStringLiteral("failure-list-ordinary"), p));
    EXPECT_LT(p.width, p.height);
    const PdfWord *number = p.Find(QStringLiteral("FNr."));
    const PdfWord *ack = p.Find(QStringLiteral("Acknowledged"));
    ASSERT_TRUE(number && ack) << p.Text().toStdString();
    // The header's words at least 9 pt high; the table runs across the
    // page (the last column well into its right half).
    EXPECT_GE(number->y1 - number->y0, 9.0);
    EXPECT_GT(ack->x0, p.width * 0.7) << ack->x0;
}

TEST_F(FailureModel, TheFilteredListIsMailed)
{
    MailSetup mail;
    if (!mail.Start()) {
        if (!mail.skip.isEmpty())
            GTEST_SKIP() << mail.skip.toStdString();
        FAIL() << mail.smtp.Error().toStdString();
    }
    int32_t v = 0;
    ASSERT_EQ(Com()->DeleteAllMailServers(v), S_OK);
    ASSERT_EQ(Com()->InsertMailServer(QStringLiteral("localhost"), mail.smtp.Port(), QStringLiteral("mailer"), QStringLiteral("Pass-1"), 0,
                                      QString(), QString(), v),
              S_OK);
    Exec({QStringLiteral("delete from ruvo_mailempfaenger")});
    ASSERT_GT((Com()->InsertMailReceiver(1, QStringLiteral("wartung@example.com"), v), v), 0);
    ASSERT_EQ(Com()->ChangeMailSender(QStringLiteral("Lüftung GmbH"), QStringLiteral("anlage@example.com"), QString(), v), S_OK);
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("10:00:00"), 21, QStringLiteral("1")),
                      LogRow(2, 0, QStringLiteral("10:01:00"), 30, QStringLiteral("2"))}));
    FailureFilter.failures = QStringLiteral("WAR_TEMPERATURE_HIGH");
    FailureFilter.failuresfilter = 1;
    FailureFilter.FilterActive = true;
    auto list = List();
    EXPECT_TRUE(list->MailSelectedFailures());
    const QList<QJsonObject> mails = mail.smtp.Mails(1);
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject &m = mails[0];
    const QString body = m.value(QStringLiteral("body")).toString();
    EXPECT_TRUE(body.contains(D()->GetFCLErrorData(QStringLiteral("WAR_TEMPERATURE_HIGH")).Text)) << body.toStdString();
    EXPECT_FALSE(body.contains(D()->GetFCLErrorData(QStringLiteral("ERR_MOTOR_BLOCKED")).Text)) << body.toStdString();
    EXPECT_EQ(m.value(QStringLiteral("rcpt_tos")).toArray().first().toString(), QStringLiteral("wartung@example.com"));
    ASSERT_EQ(Com()->DeleteAllMailServers(v), S_OK);
    // Without a server the mail fails and the list says so.
    EXPECT_FALSE(list->MailSelectedFailures());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
