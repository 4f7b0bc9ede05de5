// Mail settings, the mail thread against a real SMTP server on loopback
// (aiosmtpd with STARTTLS and AUTH), dial-up with a stand-in for nmcli, and
// the remote-access settings, all through the API object on a real database.
// The test runs itself again with logging into a file, so that log lines can
// be checked.

#include "gemeinsamme_bibliotheken/crypto/RemotePassword.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "marlun/api/ruvoMarlun.h"
#include "marlun/api/tests/ApiTestSupport.h"
#include "marlun/model/MarlunBerechtigungen.h"
#include "marlun/model/MarlunDatenbank.h"
#include "marlun/model/PasswordEncryption.h"
#include "marlun/model/datenmodul.h"
#include "marlun/model/ruvoUser.h"
#include "marlun/services/Mailsenden.h"
#include "marlun/services/MarlunRemoteSettings.h"
#include "marlun/services/ReportLanguageTexts.h"
#include "testsupport/database/TestDatabase.h"
#include "testsupport/mail/SmtpTestServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <future>
#include <mutex>

namespace
{
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

// The log written since the object was made.
class LogTail
{
public:
    // Remembers the size the log has now; Text() then reads from that offset to the current end.
    // One object can be asked again while the log grows, and a second object made later in a test,
    // such as plain or bad, opens a window of its own, so counts of log lines do not mix.
    LogTail() : FStart(QFileInfo(Log()->FileName()).size()) {}
    QString Text() const
    {
        QFile f(Log()->FileName());
        // A log that cannot be opened or positioned gives an empty text, so a check for a line
        // that must be there fails instead of crashing.
        if (!f.open(QIODevice::ReadOnly) || !f.seek(FStart))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

private:
    qint64 FStart;
};

// Waits (bounded) until no mail is being sent.
bool waitIdle(int timeoutMs = 120000)
{
    // A mail with Retry counts as in progress during its pause too, so this waits for the queue to
    // empty and not just for the current attempt. While a server still refuses such a mail, the
    // wait runs out and returns false.
    return WaitFor([] { return !MailInProgress(); }, timeoutMs);
}

// Turns a JSON array into a list that can be compared with one EXPECT_EQ. A missing value or one
// that is no array becomes an empty list, so the comparison fails with a readable message.
QStringList strings(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out << x.toString();
    return out;
}

// Fixture with a database of its own and an API object logged in as administrator. Tests act
// through the object, and use db(), run() and rows() on a separate connection to prepare rows or
// to look at what was really stored.
class Mail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        // Set before the library starts, so that code reading the variable at the start or later
        // sees this test's own directory.
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        MarlunLibraryStart();
        object = std::make_unique<TruvoMarlun>();
        ASSERT_EQ(VAL(int32_t, object->InitDatabaseConnection(1, v)), 0);
        login(kAdmin, kAdminPassword, 1);
        // Texts and limits are held outside the fixture, so values set by an earlier test in the
        // same process would carry over. Defaults go in first, then the two timeouts for these
        // tests; a test that needs other limits sets them after SetUp.
        SetReportLanguageTexts(TReportLanguageTexts());
        MailLimits() = TMailLimits();
        MailLimits().ConnectMs = 20000;
        MailLimits().AttemptMs = 60000;
        // System settings outlive a test as well. Without this removal a server named for plain
        // AUTH or a path to nmcli would still apply to the next test. Derived fixtures write the
        // settings they need after this loop.
        for (const char *key : {MailCaFileSetting, MailNmcliSetting, MailPlainAuthSetting})
            Settings::Remove(Settings::Scope::System, QLatin1String(key));
    }
    void TearDown() override
    {
        // The order matters: the mail under way is stopped and waited for before the API object
        // and the database connection go. googletest also runs TearDown after a failed or skipped
        // SetUp, so object may still be null here, which reset() accepts.
        CancelMail();
        EXPECT_TRUE(waitIdle());
        object.reset();
        datenmodul()->Close();
    }

    // Changes the user and, with it, the configuration whose rows the API reads and writes. As the
    // logout closes the connection, it has to be opened again before LoginUser, whose result is
    // above 0 on success. The ASSERTs end just this helper; the calling test goes on with the
    // failure recorded.
    void login(const QString &user, const QString &password, int configuration)
    {
        int32_t v = 0;
        object->LogoutUser(v); // closes the connection
        ASSERT_EQ(VAL(int32_t, object->InitDatabaseConnection(1, v)), 0);
        ASSERT_GT(VAL(int32_t, object->LoginUser(user, password, configuration, v)), 0) << user.toStdString();
    }

    QSqlDatabase db()
    {
        // Opened at the first use and then kept. This connection is not the API object's, so what
        // rows() returns comes from the table and not from a list the object keeps in memory.
        if (!conn.isValid())
            conn = tdb.Open();
        return conn;
    }
    void run(const QString &sql, const QVariantList &binds = {})
    {
        QString error;
        ASSERT_TRUE(RunSql(db(), sql, binds, &error)) << sql.toStdString() << " " << error.toStdString();
    }
    // Gives one string per row with the columns joined by '|', which is why a test can split a row
    // at that character.
    QStringList rows(const QString &sql) { return SqlRows(db(), sql); }
    // A second configuration with one user of the given group.
    void addConfiguration(int id, const QString &user, int group)
    {
        // The name is built from the number, so configuration 2 is called "Konfiguration 2". The
        // test mail's body quotes such a name for configuration 1.
        run(QStringLiteral("insert into ruvo_konfiguration (konfigurationid, konfigurationbezeichnung) values (?, ?)"),
            {id, QStringLiteral("Konfiguration %1").arg(id)});
        addUser(id, user, group);
    }
    void addUser(int configuration, const QString &user, int group)
    {
        // User numbers count within a configuration: the first user added to an empty
        // configuration 2 gets 0 + 1 = 1, the next one 2. The configuration is bound twice, for
        // the column and for the subselect. The password of these users is "pw", stored as a hash,
        // so tests log in with that.
        run(QStringLiteral("insert into ruvo_benutzer (konfigurationid, benutzerid, datum, uhrzeit, benutzername, passwort, "
                           "personenname, benutzergruppenid) values (?, (select coalesce(max(benutzerid), 0) + 1 from "
                           "ruvo_benutzer where konfigurationid = ?), current_date, current_time, ?, ?, ?, ?)"),
            {configuration, configuration, user, PasswordHash::Generate(QStringLiteral("pw")), user + QStringLiteral(" Person"),
             group});
    }

    // Declared first and so destroyed last: the API object and the handle of the second connection
    // are gone before the database object is.
    TestDatabase tdb;
    QSqlDatabase conn;
    std::unique_ptr<TruvoMarlun> object;
};

// ---------------------------------------------------------------------------
// Stores

TEST_F(Mail, ReceiversAreCheckedStoredAndWalkedByTypeThenAddress)
{
    int32_t v = 0;
    // The test begins connected but logged out. That makes the order of the checks visible: an
    // invalid type gives -3 even without a login, while a valid type gets as far as the login
    // check and gives -1.
    object->LogoutUser(v);
    ASSERT_EQ(VAL(int32_t, object->InitDatabaseConnection(1, v)), 0);
    // Type -3 before any guard; a control character in the address too.
    EXPECT_EQ(VAL(int32_t, object->InsertMailReceiver(0, QStringLiteral("a@example.com"), v)), -3);
    // 0 and 4 are the direct neighbours of the valid types 1 to 3.
    EXPECT_EQ(VAL(int32_t, object->InsertMailReceiver(4, QStringLiteral("a@example.com"), v)), -3);
    EXPECT_EQ(VAL(int32_t, object->InsertMailReceiver(1, QStringLiteral("a@example.com"), v)), -1); // not logged in
    login(kAdmin, kAdminPassword, 1);
    // A line break inside an address could add a header line of its own to a mail, such as the Bcc
    // here. A tab and an address made of blanks are refused with the same code.
    for (const QString &bad : {QStringLiteral("x@example.com\r\nBcc: spy@example.com"), QStringLiteral("x@example.com\n"),
                               QStringLiteral("x\t@example.com"), QStringLiteral("   ")})
        EXPECT_EQ(VAL(int32_t, object->InsertMailReceiver(1, bad, v)), -3) << bad.toStdString();
    EXPECT_TRUE(rows(QStringLiteral("select empfaenger from ruvo_mailempfaenger")).isEmpty());

    // The result is the new row's number. The rows go in with descending type and address, so that
    // an order by number and the expected order by type and address cannot be confused.
    EXPECT_EQ(VAL(int32_t, object->InsertMailReceiver(2, QStringLiteral("b@example.com"), v)), 1);
    EXPECT_EQ(VAL(int32_t, object->InsertMailReceiver(1, QStringLiteral("z@example.com"), v)), 2);
    EXPECT_EQ(VAL(int32_t, object->InsertMailReceiver(1, QStringLiteral("a@example.com"), v)), 3);

    auto walk = [&] {
        QStringList seen;
        // First starts the walk and Next goes on with it; 0 means that an entry was delivered. The
        // loop stops at another code, and the check behind it insists on -2, the regular end, so
        // that a refusal with -1 is not taken for a short list.
        MailReceiverEntry e = VAL(MailReceiverEntry, object->GetMailReceiverFirst(v));
        while (e.returncode == 0) {
            seen << QStringLiteral("%1:%2:%3").arg(e.receiverID).arg(e.receiverType).arg(e.receiverAddress);
            e = VAL(MailReceiverEntry, object->GetMailReceiverNext(v));
        }
        EXPECT_EQ(e.returncode, -2);
        return seen;
    };
    // Type 1 comes before type 2, and within type 1 the address "a" before "z", which gives the
    // numbers 3, 2, 1.
    EXPECT_EQ(walk(), (QStringList{QStringLiteral("3:1:a@example.com"), QStringLiteral("2:1:z@example.com"),
                                   QStringLiteral("1:2:b@example.com")}));
    // The complete walk emptied the cache: the next one reads the table.
    run(QStringLiteral("insert into ruvo_mailempfaenger values (1, 9, 3, 'c@example.com')"));
    EXPECT_EQ(walk().size(), 4);
    // Next after a finished walk stays at the end; it takes a call of First to begin again.
    EXPECT_EQ(VAL(MailReceiverEntry, object->GetMailReceiverNext(v)).returncode, -2);

    EXPECT_EQ(VAL(int32_t, object->DeleteMailReceiver(9, v)), 0);
    // Deleting a number that does not exist also returns 0, so the result does not tell whether a
    // row was removed. The count below does: four entries less number 9 leave three.
    EXPECT_EQ(VAL(int32_t, object->DeleteMailReceiver(99, v)), 0); // no such id
    EXPECT_EQ(walk().size(), 3);
}

TEST_F(Mail, ServersKeepTheirOrderAndTheirPasswordsOnlyCiphered)
{
    // The first server has a login and its password, the second a connection and its password, so
    // both ciphered columns have something to hide.
    ASSERT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("smtp1.example.com"), 587, QStringLiteral("u1"),
                                                     QStringLiteral("Geheim-1"), 0, QString(), QString(), v)),
              0);
    ASSERT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("smtp2.example.com"), 25, QString(), QString(), 1,
                                                     QStringLiteral("Modem"), QStringLiteral("Wähl-PW"), v)),
              0);
    const QStringList stored =
        rows(QStringLiteral("select emailid, serverpasswort, verbindungspasswort from ruvo_mailserver order by emailid"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_FALSE(stored.join(QString()).contains(QStringLiteral("Geheim")));
    EXPECT_FALSE(stored.join(QString()).contains(QStringLiteral("Wähl")));
    // Field 1 of the row is serverpasswort. It has to decipher to the original text again, because
    // the SMTP login needs the password itself; a hash would not do here.
    EXPECT_EQ(passwort::DecryptMailPassword(stored.at(0).split(QLatin1Char('|')).at(1)), QStringLiteral("Geheim-1"));

    // The API hands out deciphered passwords. An entry becomes
    // name|port|user|password|type|connection|connection password, and fields without a value stay
    // visible as empty places between the bars.
    auto walk = [&] {
        QStringList seen;
        MailServerEntry e = VAL(MailServerEntry, object->GetMailServerFirst(v));
        while (e.returncode == 0) {
            seen << QStringList{e.ServerName, QString::number(e.ServerPort), e.ServerUser, e.ServerPassword,
                                QString::number(e.ConnectionType), e.Connection, e.ConnectionPassword}
                        .join(QLatin1Char('|'));
            e = VAL(MailServerEntry, object->GetMailServerNext(v));
        }
        EXPECT_EQ(e.returncode, -2);
        return seen;
    };
    EXPECT_EQ(walk(), (QStringList{QStringLiteral("smtp1.example.com|587|u1|Geheim-1|0||"),
                                   QStringLiteral("smtp2.example.com|25|||1|Modem|Wähl-PW")}));
    // A stored password that does not decipher reads as empty; the walk
    // reads the table again after a complete walk.
    run(QStringLiteral("insert into ruvo_mailserver (konfigurationid, emailid, servername, serverport, serverpasswort) "
                       "values (1, 7, 'smtp7.example.com', 25, 'ABC')"));
    // The new row is third by emailid. Its columns left out of the insert read as empty text and
    // as connection type 0. value() returns an empty string when the row is missing, so the check
    // fails without an index error.
    EXPECT_EQ(walk().value(2), QStringLiteral("smtp7.example.com|25|||0||"));

    // The main program saves its list by deleting all and inserting anew.
    EXPECT_EQ(VAL(int32_t, object->DeleteAllMailServers(v)), 0);
    EXPECT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("a"), 25, QString(), QString(), 0, QString(), QString(), v)), 0);
    EXPECT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("b"), 25, QString(), QString(), 0, QString(), QString(), v)), 0);
    // After the deletion the numbers begin at 1 again and follow the order of the inserts, which
    // keeps the order in which the servers are tried.
    EXPECT_EQ(rows(QStringLiteral("select emailid || servername from ruvo_mailserver order by emailid")),
              (QStringList{QStringLiteral("1a"), QStringLiteral("2b")}));
}

TEST_F(Mail, SenderIsCutReplacedInOneTransactionAndChecked)
{
    MailSenderEntry none = VAL(MailSenderEntry, object->GetMailSender(v));
    // A configuration without a sender is no error: the call succeeds and the three fields are
    // empty.
    EXPECT_EQ(none.returncode, 0);
    EXPECT_TRUE(none.company.isEmpty() && none.email.isEmpty() && none.phone.isEmpty());

    // The three inputs are longer than what is kept: 70, 300 and 40 characters against 64, 255 and
    // 30. Overlong text is cut and the call still returns 0.
    const QString company = QString(70, QLatin1Char('F'));
    const QString email = QString(300, QLatin1Char('e'));
    const QString phone = QString(40, QLatin1Char('7'));
    ASSERT_EQ(VAL(int32_t, object->ChangeMailSender(company, email, phone, v)), 0);
    MailSenderEntry s = VAL(MailSenderEntry, object->GetMailSender(v));
    EXPECT_EQ(s.company, company.left(64));
    EXPECT_EQ(s.email, email.left(255));
    EXPECT_EQ(s.phone, phone.left(30));

    ASSERT_EQ(VAL(int32_t, object->ChangeMailSender(QStringLiteral("Müller"), QStringLiteral("a@example.com"), QString(), v)), 0);
    // A line break in the address is refused; nothing changes.
    EXPECT_EQ(VAL(int32_t, object->ChangeMailSender(QStringLiteral("X"), QStringLiteral("a@example.com\r\nBcc: b@x"),
                                                     QString(), v)),
              -3);
    // A failing insert keeps the old row.
    run(QStringLiteral("create exception mail_test_refused 'refused'"));
    // The trigger makes the insert fail inside the database, after the checks of the input have
    // passed. The result is then -2, unlike -3 for a refused address, and the old row must survive
    // because the whole replacement is taken back.
    run(QStringLiteral("create trigger mail_test_no_insert for ruvo_mailsender before insert as begin "
                       "exception mail_test_refused; end"));
    EXPECT_EQ(VAL(int32_t, object->ChangeMailSender(QStringLiteral("Neu"), QStringLiteral("neu@example.com"), QString(), v)), -2);
    EXPECT_EQ(rows(QStringLiteral("select firma || '/' || email from ruvo_mailsender")),
              QStringList{QStringLiteral("Müller/a@example.com")});
}

TEST_F(Mail, GuardsAndRights)
{
    addUser(1, QStringLiteral("bediener"), 3); // reads 4001 to 4003, writes none
    login(QStringLiteral("bediener"), QStringLiteral("pw"), 1);
    EXPECT_EQ(VAL(int32_t, object->InsertMailReceiver(1, QStringLiteral("a@example.com"), v)), -1);
    EXPECT_EQ(VAL(int32_t, object->DeleteMailReceiver(1, v)), -1);
    EXPECT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("a"), 25, QString(), QString(), 0, QString(), QString(), v)), -1);
    EXPECT_EQ(VAL(int32_t, object->DeleteAllMailServers(v)), -1);
    EXPECT_EQ(VAL(int32_t, object->ChangeMailSender(QStringLiteral("a"), QStringLiteral("b@example.com"), QString(), v)), -1);
    // For a user who may read, empty tables give 0 for the sender and -2 for the two walks. That
    // differs from -1, which the refused writes above and the locked calls below return.
    EXPECT_EQ(VAL(MailSenderEntry, object->GetMailSender(v)).returncode, 0);
    EXPECT_EQ(VAL(MailReceiverEntry, object->GetMailReceiverFirst(v)).returncode, -2);
    EXPECT_EQ(VAL(MailServerEntry, object->GetMailServerFirst(v)).returncode, -2);

    // Locked: every method is refused, the test mail is empty.
    ASSERT_EQ(VAL(int32_t, object->LockServer(v)), 0);
    EXPECT_EQ(VAL(MailSenderEntry, object->GetMailSender(v)).returncode, -1);
    EXPECT_EQ(VAL(MailReceiverEntry, object->GetMailReceiverFirst(v)).returncode, -1);
    EXPECT_EQ(VAL(MailServerEntry, object->GetMailServerNext(v)).returncode, -1);
    // The method returns a server name instead of a code, so a refusal shows as an empty string.
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QString());
    EXPECT_FALSE(MailInProgress());
}

// ---------------------------------------------------------------------------
// Message texts

TEST(MailText, HeadersAndBodyAreEncodedWithoutLineBreaks)
{
    EXPECT_EQ(mailtext::EncodeHeader(QStringLiteral("Failure report")), QByteArray("Failure report"));
    // CR and LF are replaced by a blank each, hence two blanks in the result. The text stays
    // readable but can no longer begin a header line of its own.
    EXPECT_EQ(mailtext::EncodeHeader(QStringLiteral("a\r\nBcc: x")), QByteArray("a  Bcc: x"));
    // Non-ASCII text goes out as Base64 encoded words. This one has 9 + 80 = 89 bytes in UTF-8,
    // about 120 Base64 characters, so it cannot fit on one line and has to be folded to lines of
    // at most 78.
    const QByteArray umlauts = mailtext::EncodeHeader(QStringLiteral("Störung ") + QString(40, QChar(0x00FC)));
    EXPECT_TRUE(umlauts.startsWith("=?UTF-8?B?"));
    for (const QByteArray &line : umlauts.split('\n'))
        EXPECT_LE(line.size(), 78);

    struct Case
    {
        QString text;
        QByteArray qp;
    };
    // The first case encodes ü as its two UTF-8 bytes and the equals sign itself. In the second, a
    // blank at the line's end becomes =20, since it could get lost on the way, and a leading dot
    // becomes =2E, since SMTP gives it a meaning. In the third, 75 characters and the soft break
    // "=" make 76, the longest line allowed; 5 remain.
    const Case cases[] = {
        {QStringLiteral("Müller = 1"), "M=C3=BCller =3D 1\r\n"},
        {QStringLiteral("end \n.dot"), "end=20\r\n=2Edot\r\n"},
        {QString(80, QLatin1Char('x')), QByteArray(75, 'x') + "=\r\n" + QByteArray(5, 'x') + "\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mailtext::QuotedPrintable(c.text), c.qp) << c.text.toStdString();

    // A report's rows go whole, one line each; quoted-printable only where
    // SMTP could not carry the line.
    const QString row = QStringLiteral("19.12.2026 ; 14:38:02 ; Lüfter defekt ") + QString(120, QLatin1Char(' ')) + QStringLiteral("; Halle B");
    // With its run of blanks this row has 167 characters. Quoted-printable would break it up, but
    // it is below SMTP's limit of 998 bytes a line and so may go whole, as 8bit because of the ü.
    const struct
    {
        QString text;
        // The cases run along the limits: ASCII gives 7bit and an umlaut 8bit, while 999
        // characters in a line or a control character need quoted-printable. CRLF in the input
        // counts as one line break, a missing last one is added, and a leading dot stays as it is
        // in the 8bit form.
        QByteArray body, encoding;
    } plain[] = {
        {QStringLiteral("Failure report\nEnd of list"), "Failure report\r\nEnd of list\r\n", "7bit"},
        {row + QStringLiteral("\r\n.x"), row.toUtf8() + "\r\n.x\r\n", "8bit"},
        {QString(999, QLatin1Char('x')), mailtext::QuotedPrintable(QString(999, QLatin1Char('x'))), "quoted-printable"},
        {QStringLiteral("a") + QChar(1) + QStringLiteral("b"), "a=01b\r\n", "quoted-printable"},
    };
    for (const auto &c : plain) {
        QByteArray encoding;
        EXPECT_EQ(mailtext::PlainBody(c.text, encoding), c.body) << c.text.left(40).toStdString();
        EXPECT_EQ(encoding, c.encoding) << c.text.left(40).toStdString();
    }

    // Blanks around an address are trimmed and empty parts dropped. A list that ends with ';', as
    // the one in MailSmtp::job() does, therefore yields no empty receiver.
    EXPECT_EQ(mailtext::SplitAddresses(QStringLiteral(" a@x ;;b@y;")), (QStringList{QStringLiteral("a@x"), QStringLiteral("b@y")}));
}

// ---------------------------------------------------------------------------
// Against the SMTP server

class MailSmtp : public Mail
{
protected:
    void SetUp() override
    {
        // Asked before Mail::SetUp, so that no database is set up when the SMTP server cannot run
        // here. The text is the reason for skipping, and empty when the server can be used.
        const QString why = SmtpTestServer::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Mail::SetUp();
        // A failed ASSERT in Mail::SetUp returns from that function only, so the failure has to be
        // asked for before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(certs.isValid());
        // The servers' certificate is the site CA.
        SmtpTestServer probe;
        // The probe runs just within this function. It is given the directory certs, the same one
        // start() passes to the test's own servers, so the certificate file written into the
        // setting must be valid for them too.
        ASSERT_TRUE(probe.Start({QStringLiteral("--cert-dir"), certs.path()})) << probe.Error().toStdString();
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(MailCaFileSetting), probe.CertFile()));
    }

    // Starts a server with STARTTLS and the given options.
    void start(SmtpTestServer &server, QStringList options)
    {
        // Servers that offer no STARTTLS or never answer properly need no certificate; the tests
        // start those directly.
        options << QStringLiteral("--cert-dir") << certs.path();
        ASSERT_TRUE(server.Start(options)) << server.Error().toStdString();
    }

    static TMailServerEntry entry(const QString &name, int port, const QString &user = QString(),
                                  const QString &password = QString())
    {
        // The connection fields keep their defaults, which means a connection without dialling;
        // MailDialUp::dialled() fills them in.
        TMailServerEntry e;
        e.ServerName = name;
        e.ServerPort = port;
        e.ServerUser = user;
        e.ServerPasswort = password;
        return e;
    }
    // Builds a mail directly, without the receivers, servers and sender stored in the database.
    // The sender address is the one that tests pass to --refuse-sender and has to match it. Done
    // and Retry stay unset.
    static TMailJob job(const QVector<TMailServerEntry> &servers, const QString &subject = QStringLiteral("Betreff"))
    {
        TMailJob j;
        j.Servers = servers;
        j.Subject = subject;
        j.Body << QStringLiteral("Text");
        j.MailToList = QStringLiteral("to@example.com;");
        j.MailSender.e_mail = QStringLiteral("anlage@example.com");
        return j;
    }

    QTemporaryDir certs;
};

TEST_F(MailSmtp, TestMailFallsThroughARefusingServerAndCarriesHeaderLinesAndReceivers)
{
    SmtpTestServer refusing, taking;
    start(refusing, {QStringLiteral("--refuse-sender"), QStringLiteral("anlage@example.com")});
    start(taking, {QStringLiteral("--require-starttls"), QStringLiteral("--auth"), QStringLiteral("mailer:Pass-1")});
    ASSERT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("127.0.0.1"), refusing.Port(), QString(), QString(), 0,
                                                     QString(), QString(), v)),
              0);
    ASSERT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("localhost"), taking.Port(), QStringLiteral("mailer"),
                                                     QStringLiteral("Pass-1"), 0, QString(), QString(), v)),
              0);
    // The type decides the place in the mail: 1 goes to To, 2 to Cc, and 3 receives the mail
    // without being named in it. "b" is inserted before "a" to show that the addresses are sorted.
    for (const auto &[type, address] : {std::pair{1, "b@example.com"}, {1, "a@example.com"}, {2, "c@example.com"},
                                        {3, "d@example.com"}})
        ASSERT_GT(VAL(int32_t, object->InsertMailReceiver(type, QString::fromLatin1(address), v)), 0);
    ASSERT_EQ(VAL(int32_t, object->ChangeMailSender(QStringLiteral("Müller Lüftung GmbH"), QStringLiteral("anlage@example.com"),
                                                     QStringLiteral("+49 7000 1"), v)),
              0);
    const QString person = rows(QStringLiteral("select personenname from ruvo_benutzer where benutzerid = 1")).value(0);

    LogTail log;
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QStringLiteral("localhost"));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Smtp Fehler: Code: 550 Meldung: "))) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Mail versendet über: localhost")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Pass-1")));

    EXPECT_TRUE(refusing.Mails().isEmpty());
    const QList<QJsonObject> mails = taking.Mails(1);
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject m = mails.first();
    EXPECT_TRUE(m.value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(m.value(QStringLiteral("login")).toString(), QStringLiteral("mailer"));
    EXPECT_EQ(m.value(QStringLiteral("mail_from")).toString(), QStringLiteral("anlage@example.com"));
    EXPECT_EQ(strings(m.value(QStringLiteral("rcpt_tos"))),
              (QStringList{QStringLiteral("a@example.com"), QStringLiteral("b@example.com"), QStringLiteral("c@example.com"),
                           QStringLiteral("d@example.com")}));
    const QJsonObject headers = m.value(QStringLiteral("headers")).toObject();
    const QString data = m.value(QStringLiteral("data")).toString();
    EXPECT_TRUE(data.contains(QStringLiteral("\r\nTo: <a@example.com>, <b@example.com>\r\nCc: <c@example.com>\r\n")))
        << data.toStdString();
    EXPECT_EQ(headers.value(QStringLiteral("Subject")).toString(), QStringLiteral("e-mail functionality test"));
    EXPECT_FALSE(headers.contains(QStringLiteral("Bcc")));
    EXPECT_FALSE(data.contains(QStringLiteral("d@example.com")));

    const QStringList body = m.value(QStringLiteral("body")).toString().split(QStringLiteral("\r\n"));
    // Guards the at() calls below, which must not go past the end of the list.
    ASSERT_GE(body.size(), 8);
    EXPECT_EQ(body.at(0), QStringLiteral("This is a test e-mail from Ventiq. Do not answer!"));
    EXPECT_TRUE(body.at(1).startsWith(QStringLiteral("Date: ")) && body.at(1).contains(QStringLiteral(" - ")))
        << body.at(1).toStdString();
    EXPECT_EQ(body.mid(2, 6), (QStringList{QStringLiteral("Sender:"), person + QStringLiteral(" - anlage@example.com"),
                                           QStringLiteral("Company: Müller Lüftung GmbH"), QStringLiteral("Phone: +49 7000 1"),
                                           QStringLiteral("Configuration: Konfiguration 1"), QString()}));
}

TEST_F(MailSmtp, NoServerStartsNoThread)
{
    // Two ways to have no server: no row stored for the configuration, and a job with an empty
    // list. As no thread starts, the line that reports a thread's end must not be in the log
    // either.
    LogTail log;
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QString());
    EXPECT_FALSE(MailInProgress());
    EXPECT_EQ(SendMailSync(job({})), QString());
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Thread beendet")));
}

TEST_F(MailSmtp, FailingServersFallThroughAndCredentialsNeverGoOutInTheClear)
{
    // The four servers are tried in this order with the same credentials, and only the last can
    // take the mail. It alone is named localhost, so the returned name proves that the three
    // before it were passed over.
    SmtpTestServer garbage, noStartTls, wrongPassword, good;
    ASSERT_TRUE(garbage.Start({QStringLiteral("--garbage")})) << garbage.Error().toStdString();
    // Offers AUTH without TLS and no STARTTLS: must never see the credentials.
    ASSERT_TRUE(noStartTls.Start({QStringLiteral("--auth"), QStringLiteral("mailer:Pass-1"),
                                  QStringLiteral("--auth-without-tls")}))
        << noStartTls.Error().toStdString();
    start(wrongPassword, {QStringLiteral("--auth"), QStringLiteral("mailer:Other")});
    start(good, {QStringLiteral("--auth"), QStringLiteral("mailer:Pass-1")});

    LogTail log;
    const QString used = SendMailSync(job({entry(QStringLiteral("127.0.0.1"), garbage.Port(), QStringLiteral("mailer"), QStringLiteral("Pass-1")),
                                           entry(QStringLiteral("127.0.0.1"), noStartTls.Port(), QStringLiteral("mailer"), QStringLiteral("Pass-1")),
                                           entry(QStringLiteral("127.0.0.1"), wrongPassword.Port(), QStringLiteral("mailer"), QStringLiteral("Pass-1")),
                                           entry(QStringLiteral("localhost"), good.Port(), QStringLiteral("mailer"), QStringLiteral("Pass-1"))}));
    EXPECT_EQ(used, QStringLiteral("localhost"));
    EXPECT_EQ(good.Mails(1).size(), 1);
    // The time limit is 0 because the sending is over once SendMailSync has returned; what the
    // servers have to report is looked up, not waited for.
    EXPECT_TRUE(garbage.WaitFor(QStringLiteral("connected"), 0));
    EXPECT_TRUE(noStartTls.WaitFor(QStringLiteral("connected"), 0));
    EXPECT_FALSE(noStartTls.WaitFor(QStringLiteral("auth"), 0)); // no credentials sent
    // Looks for a login that was refused while TLS was on. This shows that the wrong password was
    // really tried, and over an encrypted connection, so the server did not fail for some earlier
    // reason.
    bool refusedLogin = false;
    for (const QJsonObject &o : wrongPassword.Lines())
        refusedLogin = refusedLogin || (o.contains(QStringLiteral("auth")) && !o.value(QStringLiteral("ok")).toBool() &&
                                        o.value(QStringLiteral("tls")).toBool());
    EXPECT_TRUE(refusedLogin);
    // One line each for the server with garbage, the one without STARTTLS and the one with another
    // password; the server that takes the mail adds none.
    EXPECT_EQ(log.Text().count(QStringLiteral("Nachrichtenschleife nach Connect wegen Fehler beendet")), 3) << log.Text().toStdString();
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Pass-1")));

    // Plain AUTH only where a setting names the server, with a warning.
    ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(MailPlainAuthSetting), QStringList{QStringLiteral("127.0.0.1")}));
    LogTail plain;
    // The same server and credentials as in the second place above. There the login was withheld;
    // here the setting alone makes the difference.
    EXPECT_EQ(SendMailSync(job({entry(QStringLiteral("127.0.0.1"), noStartTls.Port(), QStringLiteral("mailer"), QStringLiteral("Pass-1"))})),
              QStringLiteral("127.0.0.1"));
    EXPECT_EQ(noStartTls.Mails(1).size(), 1);
    EXPECT_TRUE(plain.Text().contains(QStringLiteral("Anmeldung ohne TLS zugelassen für Server: 127.0.0.1")));

    // Bad server names and ports do not reach SMTP.
    LogTail bad;
    // A line break in the name and port 0 each produce one log line, and with no usable server
    // left the result is empty.
    EXPECT_EQ(SendMailSync(job({entry(QStringLiteral("host\r\nname"), 25), entry(QStringLiteral("localhost"), 0)})), QString());
    EXPECT_EQ(bad.Text().count(QStringLiteral("Ungültiger e-mail Server oder Port: ")), 2);
}

TEST_F(MailSmtp, QueuedMailsArriveInOrderWithTheirSubjects)
{
    SmtpTestServer server;
    start(server, {});
    QStringList done;
    std::mutex doneLock;
    for (int i = 1; i <= 3; ++i) {
        TMailJob j = job({entry(QStringLiteral("localhost"), server.Port())}, QStringLiteral("Störung %1: Lüfter ausgefallen").arg(i));
        // Done runs on the mail thread and writes to a local list of this test, hence the lock.
        // The number is captured by value, because i changes with the loop while the mails are
        // still waiting.
        j.Done = [&, i](const QString &used) {
            std::lock_guard<std::mutex> guard(doneLock);
            done << QStringLiteral("%1:%2").arg(i).arg(used);
        };
        SendMailAsync(std::move(j));
    }
    // SendMailAsync returns before its mail is gone, so the server is asked for the full number of
    // mails here.
    const QList<QJsonObject> mails = server.Mails(3);
    ASSERT_EQ(mails.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mails.at(i).value(QStringLiteral("subject")).toString(), QStringLiteral("Störung %1: Lüfter ausgefallen").arg(i + 1));
    ASSERT_TRUE(waitIdle());
    // Read after waitIdle, when the mails have reported. This relies on Done being called before a
    // mail stops counting as in progress.
    EXPECT_EQ(done, (QStringList{QStringLiteral("1:localhost"), QStringLiteral("2:localhost"), QStringLiteral("3:localhost")}));
}

TEST_F(MailSmtp, TestMailWhileAMailIsBeingSentIsEmptyAtOnce)
{
    SmtpTestServer silent, good;
    ASSERT_TRUE(silent.Start({QStringLiteral("--silent")})) << silent.Error().toStdString();
    start(good, {});
    ASSERT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("localhost"), good.Port(), QString(), QString(), 0, QString(),
                                                     QString(), v)),
              0);
    ASSERT_GT(VAL(int32_t, object->InsertMailReceiver(1, QStringLiteral("a@example.com"), v)), 0);

    // The silent server accepts the connection and says nothing, so this mail hangs. Waiting for
    // "connected" makes sure that it is really under way before the test mail is asked for.
    SendMailAsync(job({entry(QStringLiteral("127.0.0.1"), silent.Port())}));
    ASSERT_TRUE(silent.WaitFor(QStringLiteral("connected")));
    EXPECT_TRUE(MailInProgress());
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QString());
    CancelMail();
    ASSERT_TRUE(waitIdle());
    // The test mail asked for meanwhile was turned away and not queued: nothing arrives at the
    // good server after the hanging mail has gone.
    EXPECT_TRUE(good.Mails().isEmpty());
    // Afterwards the test mail goes out.
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QStringLiteral("localhost"));
}

TEST_F(MailSmtp, MailsFollowTheConfigurationOfTheLogin)
{
    // Both configurations use the same server under different names, and their rows share the
    // number 1. A mix-up of configurations would therefore show in the returned name, the receiver
    // or the sender.
    SmtpTestServer server;
    start(server, {});
    addConfiguration(2, QStringLiteral("zweiter"), 1);
    run(QStringLiteral("insert into ruvo_mailempfaenger values (1, 1, 1, 'eins@example.com')"));
    run(QStringLiteral("insert into ruvo_mailempfaenger values (2, 1, 1, 'zwei@example.com')"));
    run(QStringLiteral("insert into ruvo_mailserver (konfigurationid, emailid, servername, serverport) values (1, 1, '127.0.0.1', ?)"),
        {server.Port()});
    run(QStringLiteral("insert into ruvo_mailserver (konfigurationid, emailid, servername, serverport) values (2, 1, 'localhost', ?)"),
        {server.Port()});
    run(QStringLiteral("insert into ruvo_mailsender values (1, 'Eins', 'eins-anlage@example.com', '')"));
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(MailInProgress()); // the next mail may start at once
    login(QStringLiteral("zweiter"), QStringLiteral("pw"), 2);
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QStringLiteral("localhost"));
    const QList<QJsonObject> mails = server.Mails(2);
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(strings(mails.at(0).value(QStringLiteral("rcpt_tos"))), QStringList{QStringLiteral("eins@example.com")});
    EXPECT_EQ(mails.at(0).value(QStringLiteral("mail_from")).toString(), QStringLiteral("eins-anlage@example.com"));
    EXPECT_EQ(strings(mails.at(1).value(QStringLiteral("rcpt_tos"))), QStringList{QStringLiteral("zwei@example.com")});
    EXPECT_EQ(mails.at(1).value(QStringLiteral("mail_from")).toString(), QStringLiteral("<>")); // configuration 2 has no sender
}

// ---------------------------------------------------------------------------
// Mails with Retry: kept while no server takes them

// The results a mail's Done hears, in the order heard (the mail thread calls).
class DoneRecorder
{
public:
    // Gives a function to set as a mail's Done. It writes "name:server", such as "1:localhost", or
    // "1:" when no server took the mail. It keeps a pointer to this recorder, which must live
    // until the last call.
    std::function<void(const QString &)> For(const QString &name)
    {
        return [this, name](const QString &used) {
            std::lock_guard<std::mutex> guard(FLock);
            FHeard << name + QLatin1Char(':') + used;
        };
    }
    QStringList Heard()
    {
        // Returns a copy made under the lock, so a test can compare the list while the mail thread
        // may still add to it.
        std::lock_guard<std::mutex> guard(FLock);
        return FHeard;
    }

private:
    std::mutex FLock;
    QStringList FHeard;
};

// Waits (bounded) until the log written since tail was made holds text.
bool waitForLog(const LogTail &tail, const QString &text, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    // Reads the log's new part again every 10 ms, since the lines come from the mail thread. The
    // text is looked for before the time is checked, so a line that is already there counts even
    // when the time is up.
    while (!tail.Text().contains(text)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

class MailRetry : public MailSmtp
{
protected:
    // Has to come before the TearDown of the base. A mail waiting for its next round counts as in
    // progress, and with a pause of an hour waitIdle would run out after its 120 s. Later tests
    // send again in the same process, so the shutdown is not final.
    void TearDown() override
    {
        // Mails still waiting for a round end with the thread.
        ShutdownMailSending();
        MailSmtp::TearDown();
    }
    // The server as the configuration's, with a receiver and the sender.
    void configure(const SmtpTestServer &server)
    {
        // For the tests that call SendTestMail, which takes its servers, receivers and sender from
        // the database. A failed ASSERT leaves only this helper, so the callers ask
        // HasFatalFailure afterwards.
        ASSERT_EQ(VAL(int32_t, object->InsertMailServer(QStringLiteral("localhost"), server.Port(), QString(), QString(), 0,
                                                         QString(), QString(), v)),
                  0);
        ASSERT_GT(VAL(int32_t, object->InsertMailReceiver(1, QStringLiteral("a@example.com"), v)), 0);
        ASSERT_EQ(VAL(int32_t, object->ChangeMailSender(QStringLiteral("Lüftung GmbH"), QStringLiteral("anlage@example.com"),
                                                         QString(), v)),
                  0);
    }
    static TMailJob retried(int port, const QString &subject, const QString &text)
    {
        // Built on job(), so these mails share their receivers and sender. At the queue bound this
        // is what allows one to be appended to another.
        TMailJob j = job({entry(QStringLiteral("localhost"), port)}, subject);
        j.Body = QStringList{text};
        j.Retry = true;
        return j;
    }
};

TEST_F(MailRetry, MailsWaitWhileTheServerRefusesAndArriveInTheirOrderOnceItAccepts)
{
    SmtpTestServer server;
    start(server, {QStringLiteral("--refuse-sender"), QStringLiteral("anlage@example.com")});
    // The limits are set before the first mail is queued. With 1000 and 2000 ms the pauses are 1
    // s, then 2 s, and then 2 s again, because the doubled 4 s are cut to the limit.
    MailLimits().RetryFirstMs = 1000;
    MailLimits().RetryMaxMs = 2000;
    LogTail log;
    DoneRecorder done;
    for (int i = 1; i <= 3; ++i) {
        TMailJob j = retried(server.Port(), QStringLiteral("Störung %1").arg(i), QStringLiteral("Lüfter %1").arg(i));
        j.Done = done.For(QString::number(i));
        SendMailAsync(std::move(j));
    }
    // Three refused rounds of the first mail; the others wait behind it.
    ASSERT_TRUE(server.WaitFor(QStringLiteral("refused_sender"), 60000, 3));
    // The server reports a refusal before the mail thread has logged it, so the log line needs a
    // wait of its own.
    ASSERT_TRUE(waitForLog(log, QStringLiteral("Versuch 3, ")));
    EXPECT_TRUE(MailInProgress());
    EXPECT_TRUE(server.Mails().isEmpty());
    const QString text = log.Text();
    // The pause doubles up to its limit; each round is a warning.
    for (const char *round : {"Versuch 1, neuer Versuch in 1 s: Störung 1", "Versuch 2, neuer Versuch in 2 s: Störung 1",
                              "Versuch 3, neuer Versuch in 2 s: Störung 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(round))) << round << "\n" << text.toStdString();
    // The second mail has not been tried at all. A refused mail keeps its place at the front, and
    // that preserves the order of the queue.
    EXPECT_FALSE(text.contains(QStringLiteral("Störung 2")));
    // A retried mail can call Done twice: with an empty name after its first failing round, and
    // with the server's name once it is taken. Rounds 2 and 3 report nothing.
    EXPECT_EQ(done.Heard(), QStringList{QStringLiteral("1:")}); // the first failure, once

    // Changes the running server. The first mail is then taken at its next round, at most 2 s
    // later, and the others follow without a pause.
    ASSERT_TRUE(server.Command(QStringLiteral("accept")));
    const QList<QJsonObject> mails = server.Mails(3);
    ASSERT_EQ(mails.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mails.at(i).value(QStringLiteral("subject")).toString(), QStringLiteral("Störung %1").arg(i + 1));
        EXPECT_TRUE(mails.at(i).value(QStringLiteral("body")).toString().startsWith(QStringLiteral("Lüfter %1").arg(i + 1)));
    }
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.Mails().size(), 3); // each once
    EXPECT_EQ(done.Heard(), (QStringList{QStringLiteral("1:"), QStringLiteral("1:localhost"), QStringLiteral("2:localhost"),
                                         QStringLiteral("3:localhost")}));
}

TEST_F(MailRetry, TheTestMailAndMailsWithoutRetryAreTriedOnce)
{
    SmtpTestServer server;
    start(server, {QStringLiteral("--refuse-sender"), QStringLiteral("anlage@example.com")});
    // A short pause, so that a wrongly repeated mail would come back quickly and show in the
    // counts below.
    MailLimits().RetryFirstMs = 20;
    configure(server);
    if (HasFatalFailure())
        return;
    LogTail log;
    // The test mail waits for its one round; nothing is left behind.
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QString());
    EXPECT_FALSE(MailInProgress());
    EXPECT_EQ(server.Count(QStringLiteral("refused_sender")), 1);

    // An asynchronous mail without Retry ends with its first round.
    DoneRecorder done;
    TMailJob j = job({entry(QStringLiteral("localhost"), server.Port())});
    j.Done = done.For(QStringLiteral("plain"));
    SendMailAsync(std::move(j));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(done.Heard(), QStringList{QStringLiteral("plain:")});
    // One refusal from the test mail and one from the mail without Retry make 2.
    EXPECT_EQ(server.Count(QStringLiteral("refused_sender")), 2);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("neuer Versuch"))) << log.Text().toStdString();
}

TEST_F(MailRetry, DuringAPauseTheTestMailGoesFirstAndTheWaitingMailFollowsAtOnce)
{
    SmtpTestServer server;
    start(server, {QStringLiteral("--refuse-sender"), QStringLiteral("anlage@example.com")});
    MailLimits().RetryFirstMs = 3600000; // only a taken mail ends the pause in time
    configure(server);
    if (HasFatalFailure())
        return;
    LogTail log;
    SendMailAsync(retried(server.Port(), QStringLiteral("Störung 1"), QStringLiteral("Lüfter 1")));
    ASSERT_TRUE(waitForLog(log, QStringLiteral("Versuch 1, neuer Versuch in 3600 s: Störung 1")));
    EXPECT_TRUE(MailInProgress());
    // A waiting mail is in progress but not being sent. That is the difference from the mail
    // hanging on a silent server: here the test mail is allowed to go.
    EXPECT_FALSE(MailBeingSent());

    ASSERT_TRUE(server.Command(QStringLiteral("accept")));
    // The waiting mail still has almost an hour of its pause left. That the test mail was taken
    // shows that a server works again, and this ends the pause.
    EXPECT_EQ(VAL(QString, object->SendTestMail(v)), QStringLiteral("localhost"));
    const QList<QJsonObject> mails = server.Mails(2);
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails.at(0).value(QStringLiteral("subject")).toString(), QStringLiteral("e-mail functionality test"));
    EXPECT_EQ(mails.at(1).value(QStringLiteral("subject")).toString(), QStringLiteral("Störung 1"));
    EXPECT_TRUE(waitIdle());
}

TEST_F(MailRetry, ShutdownDuringAPauseEndsAtOnceAndDropsTheWaitingMailsWithALogLine)
{
    SmtpTestServer server;
    start(server, {QStringLiteral("--refuse-sender"), QStringLiteral("anlage@example.com")});
    MailLimits().RetryFirstMs = 3600000; // an hour: only a woken pause ends in time
    LogTail log;
    SendMailAsync(retried(server.Port(), QStringLiteral("Störung 1"), QStringLiteral("Lüfter 1")));
    SendMailAsync(retried(server.Port(), QStringLiteral("Störung 2"), QStringLiteral("Lüfter 2")));
    ASSERT_TRUE(waitForLog(log, QStringLiteral("Versuch 1, neuer Versuch in 3600 s: Störung 1")));

    // Runs on another thread so that the time can be checked. Two minutes are far below the hour
    // of the pause, so the shutdown must have woken the waiting thread.
    auto shutdown = std::async(std::launch::async, [] { ShutdownMailSending(); });
    ASSERT_EQ(shutdown.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_FALSE(MailInProgress());
    // Two mails are counted: the one that was tried and the one waiting behind it. The single
    // refusal below shows that the shutdown makes no last attempt, unlike FinishMailSending.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("e-mail Versand beendet, nicht versendete e-mails: 2"))) << log.Text().toStdString();
    EXPECT_EQ(server.Count(QStringLiteral("refused_sender")), 1);
    EXPECT_TRUE(server.Mails().isEmpty());
}

// The end of a session (the release of the API object) lets the queued
// mails go before the process ends: waiting mails are offered at once, and
// the wait is bounded; what no server takes stays queued, not dropped.
TEST_F(MailRetry, FinishOffersTheWaitingMailsAtOnceAndWaitsABoundedTime)
{
    SmtpTestServer server;
    start(server, {QStringLiteral("--refuse-sender"), QStringLiteral("anlage@example.com")});
    MailLimits().RetryFirstMs = 3600000; // an hour: only the finish's offer comes in time
    MailLimits().FinishMs = 1500;
    LogTail log;
    SendMailAsync(retried(server.Port(), QStringLiteral("Störung 1"), QStringLiteral("Lüfter 1")));
    SendMailAsync(retried(server.Port(), QStringLiteral("Störung 2"), QStringLiteral("Lüfter 2")));
    ASSERT_TRUE(waitForLog(log, QStringLiteral("Versuch 1, neuer Versuch in 3600 s: Störung 1")));

    // Still refused: offered once more, then the wait ends; both stay queued.
    QElapsedTimer clock;
    clock.start();
    FinishMailSending();
    // The mails stay queued, so the whole 1500 ms are waited; 100 ms are left as room for coarse
    // timers.
    EXPECT_GE(clock.elapsed(), 1400);
    // One refusal from the first round and one from the finish's offer. The second mail is not
    // offered, since the first is still in front of it, and the first is not offered over and
    // over.
    EXPECT_EQ(server.Count(QStringLiteral("refused_sender")), 2);
    EXPECT_TRUE(MailInProgress());
    EXPECT_FALSE(log.Text().contains(QStringLiteral("nicht versendet"))) << log.Text().toStdString();

    // Taken again: both arrive, in order, before the wait ends.
    ASSERT_TRUE(server.Command(QStringLiteral("accept")));
    // Now merely an upper bound: the call returns as soon as the queue is empty, and the checks
    // below need no further waiting.
    MailLimits().FinishMs = 120000;
    FinishMailSending();
    EXPECT_FALSE(MailInProgress());
    const QList<QJsonObject> mails = server.Mails();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails.at(0).value(QStringLiteral("subject")).toString(), QStringLiteral("Störung 1"));
    EXPECT_EQ(mails.at(1).value(QStringLiteral("subject")).toString(), QStringLiteral("Störung 2"));

    // A server that never answers holds the wait only up to its bound.
    SmtpTestServer silent;
    ASSERT_TRUE(silent.Start({QStringLiteral("--silent")})) << silent.Error().toStdString();
    MailLimits().FinishMs = 1500;
    SendMailAsync(job({entry(QStringLiteral("127.0.0.1"), silent.Port())}, QStringLiteral("hängt")));
    ASSERT_TRUE(silent.WaitFor(QStringLiteral("connected")));
    auto finish = std::async(std::launch::async, [] { FinishMailSending(); });
    EXPECT_EQ(finish.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    // The finish gives up waiting but does not stop the mail, which is still under way; the test
    // has to cancel it itself.
    EXPECT_TRUE(MailInProgress());
    CancelMail();
}

TEST_F(MailRetry, AtTheQueueBoundRetriedMailsAreAppendedToTheNewestWaitingOne)
{
    SmtpTestServer silent, server;
    ASSERT_TRUE(silent.Start({QStringLiteral("--silent")})) << silent.Error().toStdString();
    start(server, {});
    // Traced: the hanging mail is being sent and does not count as waiting, so 1 and 2 fill the
    // queue. 3 and 4 are appended to 2. With 5 there would be three appended texts where two are
    // allowed, so 3, the oldest, gives way.
    MailLimits().QueueBound = 2;
    MailLimits().FoldBound = 2;
    LogTail log;
    // A mail hangs on the silent server while the others come.
    SendMailAsync(job({entry(QStringLiteral("127.0.0.1"), silent.Port())}, QStringLiteral("hängt")));
    // Needed before the others are queued: a mail not yet under way would itself take one of the
    // two places.
    ASSERT_TRUE(silent.WaitFor(QStringLiteral("connected")));
    for (int i = 1; i <= 5; ++i)
        SendMailAsync(retried(server.Port(), QStringLiteral("Störung %1").arg(i), QStringLiteral("Lüfter %1").arg(i)));
    // Without Retry, or with other receivers, a mail at the bound is dropped
    // as before.
    SendMailAsync(job({entry(QStringLiteral("localhost"), server.Port())}, QStringLiteral("ohne Wiederholung")));
    TMailJob other = retried(server.Port(), QStringLiteral("andere Empfänger"), QStringLiteral("Lüfter 9"));
    // Appended to a waiting mail, this text would reach that mail's receivers instead of its own,
    // so it is dropped although it has Retry.
    other.MailToList = QStringLiteral("other@example.com;");
    SendMailAsync(std::move(other));
    // Ends the hanging mail, so that the thread goes on to the two waiting ones.
    CancelMail();

    const QList<QJsonObject> mails = server.Mails(2);
    ASSERT_EQ(mails.size(), 2);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.Mails().size(), 2);
    EXPECT_EQ(mails.at(0).value(QStringLiteral("subject")).toString(), QStringLiteral("Störung 1"));
    EXPECT_EQ(mails.at(1).value(QStringLiteral("subject")).toString(), QStringLiteral("Störung 2"));
    // The newest two appended mails travel with the second; the third gave way.
    const QString body = mails.at(1).value(QStringLiteral("body")).toString();
    EXPECT_TRUE(body.startsWith(QStringLiteral("Lüfter 2"))) << body.toStdString();
    // An appended mail appears in the body as its subject, an empty line and its text. indexOf
    // gives -1 for a missing one, so the comparison below checks presence and order together.
    const qsizetype four = body.indexOf(QStringLiteral("Störung 4\r\n\r\nLüfter 4"));
    const qsizetype five = body.indexOf(QStringLiteral("Störung 5\r\n\r\nLüfter 5"));
    EXPECT_TRUE(four > 0 && five > four) << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("Lüfter 3")));
    const QString text = log.Text();
    // Three mails were appended, although just two of the texts are still in the body; the one
    // that gave way has a line of its own in the log.
    EXPECT_EQ(text.count(QStringLiteral("e-mail an wartende e-mail angehängt: ")), 3) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("älteste angehängte e-mail: Störung 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("e-mail verworfen, Warteschlange voll: ohne Wiederholung")));
    EXPECT_TRUE(text.contains(QStringLiteral("e-mail verworfen, Warteschlange voll: andere Empfänger")));
}

// ---------------------------------------------------------------------------
// Dial-up through the stand-in for nmcli

class MailDialUp : public MailSmtp
{
protected:
    void SetUp() override
    {
        MailSmtp::SetUp();
        // A skip in MailSmtp::SetUp also returns only from there, so both states are asked for.
        if (IsSkipped() || HasFatalFailure())
            return;
        nmcliLog = certs.filePath(QStringLiteral("nmcli.log"));
        qputenv("FAKE_NMCLI_LOG", QFile::encodeName(nmcliLog));
        // One profile per line as name:type, where a backslash protects a colon inside the name:
        // "Modem\:1" of type gsm is the profile Modem:1. The LAN entry is no dial-up profile. The
        // variables reach nmcli through the inherited environment and are set afresh here because
        // a test may change them.
        qputenv("FAKE_NMCLI_PROFILES", "Büro LAN:802-3-ethernet\nModem\\:1:gsm\n");
        qunsetenv("FAKE_NMCLI_UP_FAILS");
        ASSERT_TRUE(Settings::Write(Settings::Scope::System, QLatin1String(MailNmcliSetting), SmtpTestServer::FakeNmcli()));
    }
    QString calls()
    {
        QFile f(nmcliLog);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    static TMailServerEntry dialled(const QString &name, int port, const QString &profile, int type = MailDialUpConnectionType)
    {
        // The profile and its password are filled in for other types too, so a test with type 2
        // shows that the type alone decides whether to dial.
        TMailServerEntry e = entry(name, port);
        e.ConnectionType = type;
        e.Connection = profile;
        e.ConnectionPassword = QStringLiteral("Wähl-Geheim");
        return e;
    }
    QString nmcliLog;
};

TEST_F(MailDialUp, UpMailDownWithThePasswordInAFileOnly)
{
    SmtpTestServer server;
    start(server, {});
    LogTail log;
    EXPECT_EQ(SendMailSync(job({dialled(QStringLiteral("localhost"), server.Port(), QStringLiteral("Modem:1"))})),
              QStringLiteral("localhost"));
    EXPECT_EQ(server.Mails(1).size(), 1);
    const QString c = calls();
    // The log has a line "call" before the arguments of each run; the empty part in front of the
    // first one is skipped. Three runs remain: listing the profiles, up, and down once the mail
    // has gone.
    const QStringList steps = c.split(QStringLiteral("call\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(steps.size(), 3) << c.toStdString();
    EXPECT_TRUE(steps.at(0).contains(QStringLiteral("arg show")));
    EXPECT_TRUE(steps.at(1).startsWith(QStringLiteral("arg --wait\narg 120\narg connection\narg up\narg id\narg Modem:1\narg passwd-file\n")))
        << steps.at(1).toStdString();
    // The password is handed over in a file that its owner alone can read. Arguments of a running
    // process can be seen by other users, so the loop below checks that no argument line holds it.
    EXPECT_TRUE(steps.at(1).contains(QStringLiteral("passwd-file-mode 600\npasswd-file-content gsm.password:Wähl-Geheim\n")));
    EXPECT_TRUE(steps.at(2).startsWith(QStringLiteral("arg --wait\narg 5\narg connection\narg down\narg id\narg Modem:1\n")));
    for (const QString &line : c.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("arg "))) {
            EXPECT_FALSE(line.contains(QStringLiteral("Geheim"))) << line.toStdString();
        }
    }
    EXPECT_TRUE(log.Text().contains(QStringLiteral("DFÜ-Verbindungsaufbau erfolgreich: ")));
    EXPECT_FALSE(log.Text().contains(QStringLiteral("Geheim")));

    // Connection type 2 is a direct connection: nothing is dialled.
    QFile::remove(nmcliLog);
    EXPECT_EQ(SendMailSync(job({dialled(QStringLiteral("localhost"), server.Port(), QStringLiteral("Modem:1"), 2)})),
              QStringLiteral("localhost"));
    EXPECT_FALSE(QFile::exists(nmcliLog));
}

TEST_F(MailDialUp, AFailedDialUpMakesTheNextServerTakeTheMail)
{
    SmtpTestServer server;
    start(server, {});
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        QString profile;
        QStringList lines;
    };
    // The cases run in this order and what one arranges stays for the next. The first uses the
    // profiles from SetUp, the second leaves just the LAN, the third brings the modem back and
    // lets its activation fail, and the last takes nmcli away.
    const Case cases[] = {
        {"unknown profile", [] {}, QStringLiteral("Fehlt"),
         {QStringLiteral("Verbindung Fehlt nicht gefunden")}},
        {"no dial-up profiles", [] { qputenv("FAKE_NMCLI_PROFILES", "Büro LAN:802-3-ethernet\n"); }, QStringLiteral("Modem:1"),
         {QStringLiteral("DFÜ-Verbindungsaufbau: Keine Telefonbucheinträge gefunden ")}},
        {"activation fails",
         [] {
             qputenv("FAKE_NMCLI_PROFILES", "Modem\\:1:gsm\n");
             qputenv("FAKE_NMCLI_UP_FAILS", "1");
         },
         QStringLiteral("Modem:1"),
         {QStringLiteral("Fehler bei DFÜ-Verbindungsaufbau: Error: Connection activation failed / 0")}},
        {"no nmcli",
         [] { Settings::Write(Settings::Scope::System, QLatin1String(MailNmcliSetting), QStringLiteral("/nonexistent/nmcli")); },
         QStringLiteral("Modem:1"), {QStringLiteral("Fehler in DFÜ-Verbindungsaufbau zu: Modem:1 Kein RAS vorhanden")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        LogTail log;
        EXPECT_EQ(SendMailSync(job({dialled(QStringLiteral("127.0.0.1"), server.Port(), c.profile),
                                    entry(QStringLiteral("localhost"), server.Port())})),
                  QStringLiteral("localhost"));
        for (const QString &line : c.lines + QStringList{QStringLiteral("DFÜ Verbindungsaufbau gescheitert zu: 127.0.0.1")})
            EXPECT_TRUE(log.Text().contains(line)) << line.toStdString() << "\n" << log.Text().toStdString();
    }
    // Four cases with one mail each.
    EXPECT_EQ(server.Mails(4).size(), 4);
}

TEST_F(MailDialUp, DialUpProfilesAreListed)
{
    // The LAN profile is left out and the protected colon is resolved, so the name is in the form
    // that a server entry's Connection uses.
    EXPECT_EQ(MailDialUpProfiles(), QStringList{QStringLiteral("Modem:1")});
    Settings::Write(Settings::Scope::System, QLatin1String(MailNmcliSetting), QStringLiteral("/nonexistent/nmcli"));
    // Without nmcli the list is empty; the caller gets no separate error.
    EXPECT_TRUE(MailDialUpProfiles().isEmpty());
}

// ---------------------------------------------------------------------------
// Remote settings

// The old stored form keeps its known values (databases hold it); a new
// one is the salted form of RemotePassword.h.
TEST(RemoteHash, KnownVectorsAndTheNewForm)
{
    // The old form has no salt, so a password always gives the same value and can be compared with
    // a constant, the empty password included. The new form below is salted, so its form and a
    // match are checked instead.
    EXPECT_EQ(RemotePassword::LegacyHash(QStringLiteral("Passwort")), QStringLiteral("cad7b8e8f0899b5b5f6a2b2ab24ebde207324443"));
    EXPECT_EQ(RemotePassword::LegacyHash(QString()), QStringLiteral("83ad68bd565ee5964c83bfaa2162d4362a680f7f"));
    const QString stored = RemotePasswordHash(QStringLiteral("Passwort"));
    EXPECT_EQ(RemotePassword::FormOf(stored), RemotePassword::Form::Current);
    EXPECT_TRUE(RemotePassword::Matches(QStringLiteral("Passwort"), stored));
}

TEST_F(Mail, RemoteSettingsStartWithDefaultsAndAreWrittenPerConfiguration)
{
    // No row exists yet: the values are defaults, and IsInitial 1 tells the caller so. The last
    // place of the string joins user name and hash, which are both empty.
    RemoteSettings initial = VAL(RemoteSettings, object->GetRemoteSettings(v));
    EXPECT_EQ(QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8/%9")
                  .arg(initial.OPC).arg(initial.OPCHTTPS).arg(initial.OPCPort).arg(initial.StatusWebsite)
                  .arg(initial.StatusHTTPS).arg(initial.StatusPort).arg(initial.RefreshInterval).arg(initial.IsInitial)
                  .arg(initial.username + initial.PasswordHash),
              QStringLiteral("0/0/1024/0/0/80/0/1/"));

    // The login on a configuration without a row creates it with the defaults.
    ASSERT_EQ(VAL(int32_t, object->SetRemoteLogin(QStringLiteral("fern"), QStringLiteral("Passwort"), v)), 0);
    RemoteSettings s = VAL(RemoteSettings, object->GetRemoteSettings(v));
    EXPECT_EQ(s.IsInitial, 0);
    EXPECT_EQ(s.OPCPort, 1024);
    EXPECT_EQ(s.StatusPort, 80);
    EXPECT_EQ(s.username, QStringLiteral("fern"));
    EXPECT_TRUE(RemotePassword::Matches(QStringLiteral("Passwort"), s.PasswordHash));
    EXPECT_EQ(RemotePassword::FormOf(s.PasswordHash), RemotePassword::Form::Current);

    // An old stored form is replaced only by the password it holds, without
    // a right; a current one is left as it is.
    run(QStringLiteral("update ruvo_remotesettings set passwordhash = ? where konfigurationid = 1"), {RemotePassword::LegacyHash(QStringLiteral("Passwort"))});
    // Differs from the stored password in the case of one letter. It gives -1, and the old hash
    // stays.
    EXPECT_EQ(VAL(int32_t, object->RenewRemotePasswordHash(QStringLiteral("passwort"), v)), -1);
    EXPECT_EQ(VAL(RemoteSettings, object->GetRemoteSettings(v)).PasswordHash, RemotePassword::LegacyHash(QStringLiteral("Passwort")));
    EXPECT_EQ(VAL(int32_t, object->RenewRemotePasswordHash(QStringLiteral("Passwort"), v)), 0);
    const QString renewed = VAL(RemoteSettings, object->GetRemoteSettings(v)).PasswordHash;
    EXPECT_EQ(RemotePassword::FormOf(renewed), RemotePassword::Form::Current);
    EXPECT_TRUE(RemotePassword::Matches(QStringLiteral("Passwort"), renewed));
    // 1 means that the stored form is already current. A new hash of the same password would get
    // another salt and differ, so the unchanged text below shows that nothing was written.
    EXPECT_EQ(VAL(int32_t, object->RenewRemotePasswordHash(QStringLiteral("Passwort"), v)), 1);
    EXPECT_EQ(VAL(RemoteSettings, object->GetRemoteSettings(v)).PasswordHash, renewed);

    ASSERT_EQ(VAL(int32_t, object->ChangeRemoteSettings(1, 1, 8443, 1, 0, 8080, 30, v)), 0);
    // The second call replaces the values of the first in the same row. The user name set by
    // SetRemoteLogin stays, as this method does not touch the login.
    ASSERT_EQ(VAL(int32_t, object->ChangeRemoteSettings(1, 0, 8444, 1, 1, 8081, 15, v)), 0);
    s = VAL(RemoteSettings, object->GetRemoteSettings(v));
    EXPECT_EQ(QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8").arg(s.OPC).arg(s.OPCHTTPS).arg(s.OPCPort).arg(s.StatusWebsite)
                  .arg(s.StatusHTTPS).arg(s.StatusPort).arg(s.RefreshInterval).arg(s.username),
              QStringLiteral("1/0/8444/1/1/8081/15/fern"));

    // Another configuration sees only its own row; a user without S on 4022
    // is refused while reading still works.
    addConfiguration(2, QStringLiteral("zweiter"), 1);
    addUser(2, QStringLiteral("bediener"), 3);
    login(QStringLiteral("zweiter"), QStringLiteral("pw"), 2);
    EXPECT_EQ(VAL(RemoteSettings, object->GetRemoteSettings(v)).IsInitial, 1);
    ASSERT_EQ(VAL(int32_t, object->ChangeRemoteSettings(0, 0, 2000, 0, 0, 90, 0, v)), 0);
    login(QStringLiteral("bediener"), QStringLiteral("pw"), 2);
    EXPECT_EQ(VAL(int32_t, object->ChangeRemoteSettings(1, 1, 1, 1, 1, 1, 1, v)), -1);
    EXPECT_EQ(VAL(int32_t, object->SetRemoteLogin(QStringLiteral("x"), QStringLiteral("y"), v)), -1);
    EXPECT_EQ(VAL(RemoteSettings, object->GetRemoteSettings(v)).OPCPort, 2000);
    // Both rows together: the change made in configuration 2 left port 8444 and the login of
    // configuration 1 alone, and the refused calls left port 2000. No login was set in
    // configuration 2, so coalesce is needed to keep the joined text from becoming null.
    EXPECT_EQ(rows(QStringLiteral("select konfigurationid || ':' || opcport || ':' || coalesce(username, '') from "
                                  "ruvo_remotesettings order by konfigurationid")),
              (QStringList{QStringLiteral("1:8444:fern"), QStringLiteral("2:2000:")}));

    // Reading needs no login.
    int32_t out = 0;
    object->LogoutUser(out);
    ASSERT_EQ(VAL(int32_t, object->InitDatabaseConnection(1, v)), 0);
    // The store is used directly, with rights that belong to no logged-in user. It takes the
    // configuration's number as an argument: reading row 1 works, while writing is refused with
    // -1.
    TMarlunBerechtigungen nobody(object->Database());
    TMarlunRemoteSettings store(object->Database(), nobody);
    EXPECT_EQ(store.GetRemoteSettings(1).OPCPort, 8444);
    EXPECT_EQ(store.SetRemoteSettings(1, 0, 0, 1, 0, 0, 1, 0), -1);
}

} // namespace

int main(int argc, char **argv)
{
    // The first process has no logging and only starts the second one. That one gets /L, finds
    // logging enabled and goes on to RunApiTests, which ends the repetition.
    if (!Log()->Enabled()) {
        // Once more with logging into a file that the tests read.
        QCoreApplication app(argc, argv);
        // Lives until the second process has ended, because execute() waits for it; then the
        // directory and the log in it are removed.
        QTemporaryDir dir;
        QStringList args;
        // The arguments of the first call are passed on, so a test filter still works in the
        // second process.
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        args << QStringLiteral("/L") << QStringLiteral("/LF") + dir.filePath(QStringLiteral("mail.log"));
        // /proc/self/exe is Linux's link to the running program, so the same binary starts
        // whatever path it was called by. execute() returns the exit code of the second process,
        // or a negative number if it could not start or crashed, so failed tests reach the caller.
        return QProcess::execute(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), args);
    }
    return RunApiTests(argc, argv);
}
