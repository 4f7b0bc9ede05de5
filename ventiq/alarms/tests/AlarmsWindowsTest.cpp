// The windows of failure alarms offscreen on the running program core: the
// e-mail settings with their server and receiver dialogs and the test mail
// to a real SMTP server, the failure reactions with printers of a private
// CUPS scheduler and the relay driver stand-in, the filter dialog with drops
// from the installation tree, and the failure list window with colours,
// sorting, selections, export, printing and rights.

#include "ventiq/alarms/tests/AlarmsTestSupport.h"
#include "gemeinsamme_bibliotheken/text/CsvText.h"

#include "gemeinsamme_bibliotheken/printing/StdDrucker.h"
#include "gemeinsamme_bibliotheken/printing/StdPreviewFrm.h"
#include "testsupport/printing/PdfTools.h"
#include "ventiq/alarms/FailureFilterDialog.h"
#include "ventiq/alarms/FailureListWindow.h"
#include "ventiq/alarms/FailureReaction.h"
#include "ventiq/alarms/MailDialogs.h"
#include "ventiq/core/ColorText.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/core/tests/ForwardingMarlun.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace alarms;

namespace {
struct Rights : IAuthorizationInfo
{
    QSet<int> write;
    bool HasWritePermission(int32_t id) const override { return write.contains(id); }
    bool HasReadPermission(int32_t) const override { return true; }
};

QString boxes(const MessageMark &m) { return m.Boxes().join(QStringLiteral(" || ")); }

// Answers the e-mail dialog's sub-dialogs in order.
struct SubDialogs
{
    QList<std::function<void(QDialog *)>> queue;
    SubDialogs()
    {
        Tf_emailOptionen::SubDialogHook() = [this](QDialog *d) {
            if (queue.isEmpty()) {
                d->reject();
                return;
            }
            queue.takeFirst()(d);
        };
    }
    ~SubDialogs() { Tf_emailOptionen::SubDialogHook() = nullptr; }
};

class EmailDialog : public Stack
{
protected:
    void SetUp() override
    {
        Stack::SetUp();
        int32_t v = 0;
        Com()->DeleteAllMailServers(v);
        Exec({QStringLiteral("delete from ruvo_mailempfaenger"), QStringLiteral("delete from ruvo_mailsender")});
    }

    // Three receivers, one of each type, through the receiver dialog; with
    // receivers the empty sender address is refused.
    void AddThreeReceivers(SubDialogs &subs, Tf_emailOptionen *d)
    {
        auto receiver = [](const QString &address, int type) {
            return [address, type](QDialog *dialog) {
                auto *rd = qobject_cast<Tf_NewMailReceiver *>(dialog);
                ASSERT_TRUE(rd);
                rd->cb_ReceiverType->setCurrentIndex(type);
                rd->tf_ReceiverAddress->setText(address);
                rd->b_OK->click();
            };
        };
        subs.queue << receiver(QStringLiteral("to@example.com"), 0) << receiver(QStringLiteral("cc@example.com"), 1)
                   << receiver(QStringLiteral("bcc@example.com"), 2);
        for (int i = 0; i < 3; ++i)
            d->mi_AddReceiver->trigger();
        EXPECT_EQ(d->lv_Receiver->topLevelItemCount(), 3);
        EXPECT_TRUE(d->mi_DeleteReceiver->isEnabled());
        MessageMark noSender;
        EXPECT_FALSE(d->CheckSenderAddress());
        EXPECT_TRUE(boxes(noSender).contains(QStringLiteral("user@example.com")));
    }

    // Four servers (the first one the test SMTP server), two deleted, the
    // preference moved up and down again.
    void AddAndArrangeServers(SubDialogs &subs, Tf_emailOptionen *d, MailSetup &mail)
    {
        auto server = [](const QString &address, const QString &port, bool expectOK) {
            return [=](QDialog *dialog) {
                auto *sd = qobject_cast<Tf_TolvaMailNewServer *>(dialog);
                ASSERT_TRUE(sd);
                sd->tf_ServerAddress->setText(address);
                sd->cb_Port->setEditText(QStringLiteral("70000"));
                EXPECT_FALSE(sd->b_OK->isEnabled());
                sd->cb_Port->setEditText(port);
                EXPECT_EQ(sd->b_OK->isEnabled(), expectOK);
                sd->tf_SMTPUserName->setText(QStringLiteral("mailer"));
                sd->tf_SMTPUserPassword->setText(QStringLiteral("Pass-1"));
                sd->b_OK->click();
            };
        };
        const QString port = QString::number(mail.smtp.Port());
        subs.queue << server(QStringLiteral("localhost"), port, true) << server(QStringLiteral("b.invalid"), QStringLiteral("25"), true)
                   << server(QStringLiteral("c.invalid"), QStringLiteral("587"), true) << server(QStringLiteral("d.invalid"), QStringLiteral("26"), true);
        for (int i = 0; i < 4; ++i)
            d->mi_NewServer->trigger();
        ASSERT_EQ(d->lv_Server->topLevelItemCount(), 4);
        EXPECT_EQ(d->lv_Server->currentItem()->text(0), QStringLiteral("d.invalid"));
        h->Answer(QMessageBox::Yes);
        d->mi_DeleteServer->trigger(); // the last row: the new last row is selected
        ASSERT_EQ(d->lv_Server->topLevelItemCount(), 3);
        EXPECT_EQ(d->lv_Server->currentItem()->text(0), QStringLiteral("c.invalid"));
        d->lv_Server->setCurrentItem(d->lv_Server->topLevelItem(1));
        h->Answer(QMessageBox::Yes);
        d->mi_DeleteServer->trigger(); // a middle row: the selection keeps its position
        ASSERT_EQ(d->lv_Server->topLevelItemCount(), 2);
        EXPECT_EQ(d->lv_Server->currentItem()->text(0), QStringLiteral("c.invalid"));
        d->mi_IncreasePreference->trigger();
        EXPECT_EQ(d->lv_Server->topLevelItem(0)->text(0), QStringLiteral("c.invalid"));
        EXPECT_EQ(d->lv_Server->currentItem()->text(0), QStringLiteral("c.invalid"));
        d->mi_DecreasePreference->trigger();
        EXPECT_EQ(d->lv_Server->topLevelItem(0)->text(0), QStringLiteral("localhost"));
    }

    // The test mail with unsaved changes: No sends nothing, Yes saves and sends.
    void ExpectTheTestMailAsksToSave(Tf_emailOptionen *d, MailSetup &mail)
    {
        // Unsaved changes answered No: nothing is saved or sent.
        MessageMark no;
        h->Answer(QMessageBox::No);
        d->b_Mailtest->click();
        EXPECT_TRUE(boxes(no).contains(QStringLiteral("E-Mail has not been sent due to unsaved settings."))) << boxes(no).toStdString();
        EXPECT_EQ(Sql(QStringLiteral("select count(*) from ruvo_mailempfaenger")), QStringList{QStringLiteral("0")});
        EXPECT_EQ(mail.smtp.Count(QStringLiteral("mail")), 0);

        // Yes: saved, and the mail reaches the server with its three receivers.
        MessageMark yes;
        h->Answer(QMessageBox::Yes);
        d->b_Mailtest->click();
        EXPECT_TRUE(boxes(yes).contains(QStringLiteral("E-Mail has been sent successfully via this server:\r\nlocalhost"))) << boxes(yes).toStdString();
        EXPECT_FALSE(d->HasChanges());
        EXPECT_EQ(Sql(QStringLiteral("select empfaengertyp, empfaenger from ruvo_mailempfaenger order by empfaengertyp")),
                  (QStringList{QStringLiteral("1|to@example.com"), QStringLiteral("2|cc@example.com"), QStringLiteral("3|bcc@example.com")}));
        EXPECT_EQ(Sql(QStringLiteral("select servername from ruvo_mailserver order by emailid")),
                  (QStringList{QStringLiteral("localhost"), QStringLiteral("c.invalid")}));
        const QList<QJsonObject> mails = mail.smtp.Mails(1);
        ASSERT_EQ(mails.size(), 1);
        QStringList rcpt;
        for (const QJsonValue &v : mails[0].value(QStringLiteral("rcpt_tos")).toArray())
            rcpt << v.toString();
        rcpt.sort();
        EXPECT_EQ(rcpt, (QStringList{QStringLiteral("bcc@example.com"), QStringLiteral("cc@example.com"), QStringLiteral("to@example.com")}));
        const QJsonObject headers = mails[0].value(QStringLiteral("headers")).toObject();
        EXPECT_TRUE(headers.value(QStringLiteral("To")).toString().contains(QStringLiteral("to@example.com")));
        EXPECT_TRUE(headers.value(QStringLiteral("Cc")).toString().contains(QStringLiteral("cc@example.com")));
        EXPECT_FALSE(headers.contains(QStringLiteral("Bcc")));
        EXPECT_EQ(mails[0].value(QStringLiteral("mail_from")).toString(), QStringLiteral("anlage@example.com"));
        const QString body = mails[0].value(QStringLiteral("body")).toString();
        EXPECT_TRUE(body.contains(QStringLiteral("Lüftung GmbH")) && body.contains(QStringLiteral("+49 1"))) << body.toStdString();
    }

    void ExpectAFailedSendReported(SubDialogs &subs, Tf_emailOptionen *d)
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const QString deadPort = QString::number(closed.serverPort());
        closed.close();
        d->lv_Server->setCurrentItem(d->lv_Server->topLevelItem(1));
        h->Answer(QMessageBox::Yes);
        d->mi_DeleteServer->trigger();
        d->lv_Server->setCurrentItem(d->lv_Server->topLevelItem(0));
        subs.queue << [deadPort](QDialog *dialog) {
            auto *sd = qobject_cast<Tf_TolvaMailNewServer *>(dialog);
            ASSERT_TRUE(sd);
            EXPECT_EQ(sd->windowTitle(), QStringLiteral("Edit outgoing e-mail server"));
            sd->cb_Port->setEditText(deadPort);
            sd->b_OK->click();
        };
        d->mi_ChangeServer->trigger();
        EXPECT_EQ(d->lv_Server->topLevelItem(0)->text(1), deadPort);
        MessageMark failed;
        h->Answer(QMessageBox::Yes);
        d->b_Mailtest->click();
        EXPECT_TRUE(boxes(failed).contains(QStringLiteral("Failure during sending of the E-Mail."))) << boxes(failed).toStdString();
    }

    void ExpectAStoredPortOutOfRangeRepaired(Rights &r)
    {
        int32_t v = 0;
        ASSERT_EQ(Com()->InsertMailServer(QStringLiteral("weit.example.com"), 70000, QString(), QString(), 7, QString(), QString(), v), S_OK);
        MessageMark notes;
        Tf_emailOptionen again(nullptr, &r, QString(), Com());
        const QStringList shown = notes.Boxes();
        ASSERT_EQ(shown.size(), 1) << boxes(notes).toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("warning: ")));
        EXPECT_TRUE(shown[0].contains(QStringLiteral("weit.example.com is not between 0 and 65535")));
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Undefined connection type for server weit.example.com")));
        EXPECT_EQ(again.lv_Server->topLevelItem(again.lv_Server->topLevelItemCount() - 1)->text(1), QStringLiteral("25"));
    }
};

// Selects the given rows of the failure list, nothing else.
void SelectRows(Tf_FehlerListe *w, QList<int> list)
{
    w->vst_Failures->clearSelection();
    for (int r : list)
        w->vst_Failures->selectionModel()->select(w->FModel->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

class ReactionDialog : public Stack
{
};
class FilterDialog : public Stack
{
protected:
    void TearDown() override { ResetFailureFilter(); }
};
class ListWindow : public Stack
{
protected:
    Tf_FehlerListe *Open()
    {
        h->Window()->Action(QStringLiteral("mi_FailureList"))->trigger();
        Tf_FehlerListe *w = f_FehlerListe;
        if (w) {
            EXPECT_TRUE(QTest::qWaitFor([w] { return w->FLoads >= 1; }, 20000));
        }
        return w;
    }
    void Reload(Tf_FehlerListe *w)
    {
        const int before = w->FLoads;
        w->StartReload();
        EXPECT_TRUE(QTest::qWaitFor([w, before] { return w->FLoads > before; }, 20000));
    }

    // Logging on, nothing expires; eight failures of three kinds over several
    // months, the window opened on exactly those.
    void OpenWithEightFailures(Tf_FehlerListe *&w)
    {
        int32_t off = 0;
        ASSERT_EQ(Com()->ChangeFailureSettings(1, 0, 0, QString(), 0, 0, off), S_OK);
        ClearLog();
        QStringList rows;
        // Codes: 21 motor blocked, 9 timeout, 30 warning; dates spread over months.
        const int codes[] = {21, 9, 30, 21, 9, 30, 21, 9};
        for (int id = 1; id <= 8; ++id)
            rows << LogRow(id, (id * 13) % 40, QStringLiteral("%1:00:00").arg(10 + (id * 7) % 9, 2, 10, QLatin1Char('0')), codes[id - 1],
                           QString::number(id % 3 + 1), id == 2 ? QStringLiteral("meier") : QString());
        ASSERT_TRUE(Exec(rows));
        FailureFilter.FilterActive = true; // an earlier filter: a new window starts without it
        w = Open();
        ASSERT_TRUE(w);
        EXPECT_FALSE(FailureFilter.FilterActive);
        // The running fan may log a state change of its own meanwhile: such rows
        // (numbers above the seeded ones) are removed and the list read again.
        for (int i = 0; i < 5 && w->FModel->rowCount() != 8; ++i) {
            Exec({QStringLiteral("delete from ruvo_fehlerlog where fehlernummer > 8")});
            Reload(w);
        }
        ASSERT_EQ(w->FModel->rowCount(), 8) << Sql(QStringLiteral("select * from ruvo_fehlerlog")).join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(w->sb_Panel3->text().startsWith(QStringLiteral("8 ")));
    }

    void ExpectColours(Tf_FehlerListe *w)
    {
        // Colours by failure word in the failure column, rows alternate elsewhere.
        TFailureTableModel *m = w->FModel;
        for (int row = 0; row < 8; ++row) {
            const QString code = w->FFailureList->GetFailure(row)->FCLFailureCode;
            const QColor expected = code == QLatin1String("ERR_TIMEOUT") ? m->FColorTimeout
                                    : code.startsWith(QLatin1Char('E')) ? m->FColorFailure
                                                                        : m->FColorWarning;
            EXPECT_EQ(m->CellColor(row, TFailureTableModel::colFailure), expected) << code.toStdString();
            EXPECT_EQ(m->CellColor(row, TFailureTableModel::colDate), row % 2 ? QColor(251, 236, 195) : QColor(Qt::white));
        }
        EXPECT_NE(m->FColorTimeout, m->FColorFailure);
        // The text takes the colour of the higher contrast ratio on every
        // cell: white on the delivered blue, black on its red (5.3:1 against
        // white's 4.0:1), on yellow and on the light rows.
        struct Case
        {
            QColor background, text;
        };
        for (const Case &c : {Case{QColor(Qt::blue), QColor(Qt::white)}, Case{QColor(Qt::red), QColor(Qt::black)},
                              Case{QColor(Qt::yellow), QColor(Qt::black)}, Case{QColor(255, 128, 0), QColor(Qt::black)},
                              Case{QColor(251, 236, 195), QColor(Qt::black)}})
            EXPECT_EQ(ColorText::ContrastTextColor(c.background), c.text) << c.background.name().toStdString();
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(m->data(m->index(row, TFailureTableModel::colFailure), Qt::ForegroundRole).value<QColor>(),
                      ColorText::ContrastTextColor(m->CellColor(row, TFailureTableModel::colFailure)));
        if (const QString shot = qEnvironmentVariable("VENTIQ_SCREENSHOT"); !shot.isEmpty()) {
            w->show();
            (void)QTest::qWaitForWindowExposed(w);
            w->grab().save(shot);
        }
    }

    void ExpectSortingByEveryColumn(Tf_FehlerListe *w)
    {
        TFailureTableModel *m = w->FModel;
        // Sorting by every column both ways orders the list itself.
        const TFailureCompareField fields[] = {fcfDate, fcfTime, fcfInterface, fcfFanAddress, fcfText, fcfAcknowledger};
        for (int col = 0; col < 6; ++col)
            for (int pass = 0; pass < 2; ++pass) {
                SCOPED_TRACE(testing::Message() << col << " " << pass);
                w->vst_Failures->horizontalHeader()->sectionClicked(col);
                const bool up = w->vst_Failures->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder;
                EXPECT_EQ(up, pass == 0);
                for (int row = 1; row < 8; ++row) {
                    const int c = TFailureList::CompareFailures(w->FFailureList->GetFailure(row - 1), w->FFailureList->GetFailure(row), fields[col]);
                    EXPECT_TRUE(up ? c <= 0 : c >= 0);
                    EXPECT_EQ(m->data(m->index(row, 0), Qt::DisplayRole).toString(), w->FFailureList->GetFailure(row)->Date);
                }
            }
    }

    void AcknowledgeTwoShownRows(Tf_FehlerListe *w)
    {
        // Newest date first now; acknowledge rows 1 and 2 as shown.
        w->vst_Failures->horizontalHeader()->sectionClicked(0);
        w->vst_Failures->horizontalHeader()->sectionClicked(0);
        const int a1 = w->FFailureList->GetFailure(1)->ID, a2 = w->FFailureList->GetFailure(2)->ID;
        SelectRows(w, {1, 2});
        w->Acknowledge();
        EXPECT_EQ(Sql(QStringLiteral("select fehlernummer from ruvo_fehlerlog where quittierung = '%1' order by fehlernummer").arg(kAdmin)),
                  (QStringList{QString::number(std::min(a1, a2)), QString::number(std::max(a1, a2))}));
    }

    void ExpectRunsOfSelectedRows(Tf_FehlerListe *w)
    {
        TFailureTableModel *m = w->FModel;
        // Runs of selected rows: 2-4 and 7 give two calls; select all one call,
        // until the focus moves.
        QList<QList<int>> calls;
        auto record = [&](int s, int e, bool all) { calls << QList<int>{s, e, all ? 1 : 0}; };
        SelectRows(w, {2, 3, 4, 7});
        w->ApplyToSelection(false, record);
        EXPECT_EQ(calls, (QList<QList<int>>{{2, 4, 0}, {7, 7, 0}}));
        calls.clear();
        w->mi_SelectAll->trigger();
        w->ApplyToSelection(false, record);
        EXPECT_EQ(calls, (QList<QList<int>>{{-1, -1, 1}}));
        calls.clear();
        w->vst_Failures->setCurrentIndex(m->index(5, 0));
        w->ApplyToSelection(false, record);
        EXPECT_EQ(calls, (QList<QList<int>>{{5, 5, 0}}));
    }

    void ExpectDeletingHitsTheShownFailures(Tf_FehlerListe *w)
    {
        // Deleting after a sort hits the failures shown.
        w->vst_Failures->horizontalHeader()->sectionClicked(4);
        const int d1 = w->FFailureList->GetFailure(0)->ID, d2 = w->FFailureList->GetFailure(7)->ID;
        SelectRows(w, {0, 7});
        w->DeleteSelected();
        const QStringList left = Sql(QStringLiteral("select fehlernummer from ruvo_fehlerlog where fehlernummer <= 8"));
        EXPECT_EQ(left.size(), 6);
        EXPECT_FALSE(left.contains(QString::number(d1)) || left.contains(QString::number(d2)));
        int listed = 0;
        for (int row = 0; row < w->FModel->rowCount(); ++row)
            listed += w->FFailureList->GetFailure(row)->ID <= 8;
        EXPECT_EQ(listed, 6);
    }

    // ".csv" only for a name without any dot; a folder that is not there is
    // reported.
    void ExpectExportNames(Tf_FehlerListe *w, QTemporaryDir &dir)
    {
        struct Name
        {
            const char *chosen, *written;
        } names[] = {{"liste", "liste.csv"}, {"liste.txt", "liste.txt"}, {"v1.2", "v1.2"}};
        for (const Name &n : names) {
            Tf_FehlerListe::SaveDialogHook() = [&](QWidget *) { return dir.filePath(QLatin1String(n.chosen)); };
            w->mi_Export->trigger();
            EXPECT_TRUE(QFile::exists(dir.filePath(QLatin1String(n.written)))) << n.written;
        }
        // The file holds what the list shows: its column titles as the
        // header, after the failure's number, and each row's texts.
        QFile file(dir.filePath(QStringLiteral("liste.csv")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = CsvText::SplitLines(CsvText::DecodeFile(file.readAll()));
        ASSERT_EQ(lines.size(), w->FModel->rowCount() + 1);
        const QChar separator = CsvText::ListSeparator();
        QStringList titles;
        for (int c = 0; c < w->FModel->columnCount(); ++c)
            titles << w->FModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        EXPECT_EQ(CsvText::SplitLine(lines[0], separator).mid(1), titles);
        for (int row = 0; row < w->FModel->rowCount(); ++row) {
            QStringList shown;
            for (int c = 0; c < w->FModel->columnCount(); ++c)
                shown << w->FModel->index(row, c).data().toString();
            const QStringList fields = CsvText::SplitLine(lines[row + 1], separator);
            EXPECT_EQ(fields.value(0), QString::number(w->FFailureList->GetFailure(row)->ID));
            EXPECT_EQ(fields.mid(1), shown) << "row " << row;
        }
        MessageMark bad;
        Tf_FehlerListe::SaveDialogHook() = [&](QWidget *) { return dir.filePath(QStringLiteral("missing/liste.csv")); };
        w->mi_Export->trigger();
        EXPECT_TRUE(boxes(bad).contains(QStringLiteral("Failure during export of failure list:"))) << boxes(bad).toStdString();
        Tf_FehlerListe::SaveDialogHook() = nullptr;
    }

    void ExpectPrintingIntoAPdf(Tf_FehlerListe *w, QTemporaryDir &dir)
    {
        if (haveCups && PdfToolsMissing().isEmpty()) {
            const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
            Printer().ClearOutputFiles();
            Printer().AddOutputFile(pdf);
            Tf_FehlerListe::PrinterSetupHook() = [](QWidget *) { return 1; };
            w->mi_Print->trigger();
            Tf_FehlerListe::PrinterSetupHook() = nullptr;
            const QList<PdfPage> pages = PdfWords(pdf);
            ASSERT_EQ(pages.size(), 1);
            EXPECT_TRUE(pages[0].Find(QStringLiteral("FNr.")));
            EXPECT_FALSE(w->g_LoadProgress->isVisible());
            cups->RemoveQueue(QStringLiteral("Hall"));
            cups->RemoveQueue(QStringLiteral("Office"));
            Printer().Refresh();
        }
    }

    void TearDown() override
    {
        if (f_FehlerListe)
            f_FehlerListe->close();
        QTest::qWait(0);
        ResetFailureFilter();
    }
};
} // namespace

TEST_F(EmailDialog, RightsDecideWhatCanBeChanged)
{
    struct Case
    {
        bool servers, receivers, sender;
        const char *notice; // said above the settings; null: none
    } cases[] = {{false, false, false, "Read only: your user group has no write right for the e-mail settings."},
                 {true, false, false, "Partly read only: your user group has no write right for the sender, the receivers."},
                 {false, true, false, "Partly read only: your user group has no write right for the sender, the mail servers."},
                 {false, false, true, "Partly read only: your user group has no write right for the receivers, the mail servers."},
                 {true, true, true, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.servers << c.receivers << c.sender);
        Rights r;
        if (c.servers)
            r.write << 4001;
        if (c.receivers)
            r.write << 4002;
        if (c.sender)
            r.write << 4003;
        Tf_emailOptionen d(nullptr, &r, QStringLiteral("Anna Admin"), Com());
        EXPECT_EQ(d.tf_name->text(), QStringLiteral("Anna Admin"));
        EXPECT_FALSE(d.tf_name->isEnabled());
        EXPECT_EQ(d.mi_NewServer->isEnabled(), c.servers);
        EXPECT_EQ(d.lv_Server->isEnabled(), c.servers);
        EXPECT_EQ(d.mm_Server->menuAction()->isEnabled(), c.servers);
        EXPECT_EQ(d.mi_AddReceiver->isEnabled(), c.receivers);
        EXPECT_EQ(d.lv_Receiver->isEnabled(), c.receivers);
        EXPECT_EQ(d.tf_firma->isEnabled(), c.sender);
        EXPECT_EQ(d.tf_telefon->isEnabled(), c.sender);
        EXPECT_EQ(d.b_OK->isEnabled(), c.servers || c.receivers || c.sender);
        EXPECT_EQ(d.l_ReadOnly->isHidden(), c.notice == nullptr);
        if (c.notice) {
            EXPECT_EQ(d.l_ReadOnly->text(), QLatin1String(c.notice));
        }
        // An empty configuration: no edit or delete commands, no test mail.
        EXPECT_FALSE(d.mi_DeleteReceiver->isEnabled());
        EXPECT_FALSE(d.mi_ChangeServer->isEnabled());
        EXPECT_FALSE(d.b_Mailtest->isEnabled());
    }
}

TEST_F(EmailDialog, TheReceiverDialogChecksItsAddress)
{
    TEMailReceiver stored(5, rCC, QStringLiteral("chef@example.com"));
    auto duplicate = [](const QString &a) { return a == QLatin1String("chef@example.com") || a == QLatin1String("lager@example.com"); };
    struct Case
    {
        const char *typed;
        bool accepted;
        const char *box;
        const char *after;
    } cases[] = {
        {"Wartung@Example.COM", true, nullptr, "wartung@example.com"},
        {"wartung@example", false, "Invalid e-mail address", "wartung@example"},
        {"wartung.example.com", false, "Invalid e-mail address", "wartung.example.com"},
        {"lager@example.com", false, "already in use", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Tf_NewMailReceiver d(nullptr, nullptr, duplicate);
        EXPECT_FALSE(d.b_OK->isEnabled());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("New e-mail receiver"));
        // Empty and required: tinted red, light enough for the text and the
        // cursor, and wide enough for an address of usual length.
        const QColor empty = d.tf_ReceiverAddress->palette().color(QPalette::Base);
        EXPECT_GT(empty.red(), empty.green() + 40);
        EXPECT_GE(ColorText::ContrastRatio(empty, d.tf_ReceiverAddress->palette().color(QPalette::Text)), 7.0);
        // (also in the dialog at its smallest size)
        d.resize(d.minimumSizeHint());
        EXPECT_GE(d.tf_ReceiverAddress->minimumWidth(),
                  d.tf_ReceiverAddress->fontMetrics().horizontalAdvance(QStringLiteral("instandhaltung.halle2@example.com")));
        QTest::keyClicks(d.tf_ReceiverAddress, QString::fromLatin1(c.typed));
        MessageMark m;
        d.b_OK->click();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(d.tf_ReceiverAddress->text(), QString::fromLatin1(c.after));
        if (c.box) {
            EXPECT_TRUE(boxes(m).contains(QLatin1String(c.box))) << boxes(m).toStdString();
        } else {
            EXPECT_TRUE(m.Boxes().isEmpty());
        }
        if (c.accepted) {
            EXPECT_EQ(d.FEMailReceiver->MailAddress(), QString::fromLatin1(c.after));
        }
    }
    // Editing a receiver without changing its address is no duplicate; the
    // type is taken at once.
    Tf_NewMailReceiver edit(nullptr, &stored, duplicate);
    EXPECT_EQ(edit.windowTitle(), QStringLiteral("Edit e-mail receiver"));
    EXPECT_EQ(edit.tf_ReceiverAddress->text(), QStringLiteral("chef@example.com"));
    edit.cb_ReceiverType->setCurrentIndex(2);
    EXPECT_EQ(stored.ReceiverType(), rBCC);
    edit.b_OK->click();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
}

TEST_F(EmailDialog, ServersReceiversSavingAndTheTestMail)
{
    MailSetup mail;
    if (!mail.Start()) {
        if (!mail.skip.isEmpty())
            GTEST_SKIP() << mail.skip.toStdString();
        FAIL() << mail.smtp.Error().toStdString();
    }
    Rights r;
    r.write = {4001, 4002, 4003};
    SubDialogs subs;
    auto d = std::make_unique<Tf_emailOptionen>(nullptr, &r, QStringLiteral("Anna Admin"), Com());
    d->show();
    // An empty sender address is fine while nobody receives mails.
    EXPECT_TRUE(d->CheckSenderAddress());

    AddThreeReceivers(subs, d.get());

    // Servers: a port outside 0..65535 keeps OK off; three servers, then the
    // last and a middle one deleted.
    ASSERT_NO_FATAL_FAILURE(AddAndArrangeServers(subs, d.get(), mail));

    d->tf_firma->setText(QStringLiteral("Lüftung GmbH"));
    d->tf_email->setText(QStringLiteral("anlage@example.com"));
    d->tf_telefon->setText(QStringLiteral("+49 1"));
    ASSERT_TRUE(d->b_Mailtest->isEnabled());

    ASSERT_NO_FATAL_FAILURE(ExpectTheTestMailAsksToSave(d.get(), mail));

    // A server nobody listens on: the failure is reported.
    ExpectAFailedSendReported(subs, d.get());

    // Nothing left unsaved: closing asks nothing.
    MessageMark close;
    d->close();
    EXPECT_TRUE(close.Boxes().isEmpty()) << boxes(close).toStdString();
    d.reset();

    // A stored port out of range is repaired on loading and named in one box.
    ExpectAStoredPortOutOfRangeRepaired(r);
}

TEST_F(ReactionDialog, DefaultsPrintersKeepTimesAndTheRelay)
{
    Exec({QStringLiteral("delete from ruvo_fehlerreaktion")});
    const QString defaultPrinter = haveCups ? QStringLiteral("Hall") : QString();
    {
        MessageMark m;
        Tf_FehlerReaktion d(nullptr, D());
        EXPECT_TRUE(boxes(m).contains(QStringLiteral("Default values will be used."))) << boxes(m).toStdString();
        EXPECT_TRUE(d.c_protokollieren->isChecked());
        EXPECT_EQ(d.cb_fehlerloeschen->currentText(), QStringLiteral("Never delete failures"));
        EXPECT_EQ(d.cb_drucker->currentText(), defaultPrinter);
        EXPECT_FALSE(d.c_email->isChecked() || d.c_protokolldruck->isChecked() || d.c_relais->isChecked());
        // Switching mail on reports what was logged before: the dialog says so.
        EXPECT_TRUE(d.l_ReportNote->isVisibleTo(&d));
        EXPECT_TRUE(d.l_ReportNote->text().contains(QStringLiteral("logged before"))) << d.l_ReportNote->text().toStdString();
        d.b_OK->click();
    }
    EXPECT_EQ(Sql(QStringLiteral("select fehler_sichern_db, loeschzeit_logeintraege, fehler_drucken, druckername, fehler_mailen, "
                                 "fehlerrelais from ruvo_fehlerreaktion")),
              QStringList{QStringLiteral("1|0|0|%1|0|0").arg(defaultPrinter)});

    struct Case
    {
        int keep;
        const char *printer;
        int keepIndex;
        const char *selected;
        bool warning;
    } cases[] = {
        {2, "Office", -1, "Office", false},
        {12, "   ", 3, "", false},
        {6, "Gone", 2, "Hall", true},
    };
    int32_t v = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printer);
        if (!haveCups && QByteArray(c.printer).trimmed().size() > 0)
            continue;
        ASSERT_EQ(Com()->ChangeFailureSettings(1, c.keep, 1, QString::fromLatin1(c.printer), 1, 1, v), S_OK);
        MessageMark m;
        Tf_FehlerReaktion d(nullptr, D());
        EXPECT_EQ(d.cb_fehlerloeschen->currentIndex(), c.keepIndex);
        EXPECT_EQ(d.cb_drucker->currentText(), QString::fromLatin1(c.selected));
        EXPECT_EQ(boxes(m).contains(QStringLiteral("is not present")), c.warning) << boxes(m).toStdString();
        EXPECT_TRUE(d.c_email->isChecked() && d.c_protokolldruck->isChecked() && d.c_relais->isChecked());
        EXPECT_FALSE(d.FIsChange);
        // Saving without a keep-time entry keeps the stored keep time.
        d.c_email->click();
        d.b_OK->click();
        EXPECT_EQ(Sql(QStringLiteral("select loeschzeit_logeintraege, fehler_mailen from ruvo_fehlerreaktion")),
                  QStringList{QStringLiteral("%1|0").arg(c.keep)});
    }

    // A queue set up while the program runs (the printer list was read
    // before): stored, it is preselected without a word; removed again, the
    // dialog says so and takes the default.
    if (haveCups) {
        (void)Printer().Printers();
        ASSERT_TRUE(cups->AddQueue(QStringLiteral("Spaeter"), 9, false)) << cups->Error().toStdString();
        ASSERT_EQ(Com()->ChangeFailureSettings(1, 0, 1, QStringLiteral("Spaeter"), 0, 0, v), S_OK);
        {
            MessageMark m;
            Tf_FehlerReaktion d(nullptr, D());
            EXPECT_EQ(d.cb_drucker->currentText(), QStringLiteral("Spaeter"));
            EXPECT_TRUE(m.Boxes().isEmpty()) << boxes(m).toStdString();
        }
        ASSERT_TRUE(cups->RemoveQueue(QStringLiteral("Spaeter"))) << cups->Error().toStdString();
        {
            MessageMark m;
            Tf_FehlerReaktion d(nullptr, D());
            EXPECT_EQ(d.cb_drucker->currentText(), QStringLiteral("Hall"));
            EXPECT_TRUE(boxes(m).contains(QStringLiteral("is not present"))) << boxes(m).toStdString();
            EXPECT_EQ(d.cb_drucker->findText(QStringLiteral("Spaeter")), -1);
        }
    }

    // The close box after a printer change asks.
    if (haveCups) {
        Tf_FehlerReaktion d(nullptr, D());
        d.show();
        d.cb_drucker->setCurrentIndex(d.cb_drucker->currentIndex() == 0 ? 1 : 0);
        MessageMark m;
        h->Answer(QMessageBox::No);
        d.close();
        EXPECT_TRUE(boxes(m).contains(QStringLiteral("There are unsaved changes pending."))) << boxes(m).toStdString();
    }

    // The relay: the stand-in's box answers; a failing box shows its code in
    // hexadecimal; without a box the relay controls are off.
    {
        Tf_FehlerReaktion d(nullptr, D());
        EXPECT_TRUE(d.b_Test->isEnabled() && d.b_Reset->isEnabled() && d.c_relais->isEnabled());
        MessageMark m;
        d.b_Test->click();
        EXPECT_TRUE(boxes(m).contains(QStringLiteral("Relay 0 has been set successfully."))) << boxes(m).toStdString();
        d.b_Reset->click();
        EXPECT_EQ(m.Boxes().size(), 1);
        d.close();
    }
    struct BadBox : TForwardingMarlun
    {
        using TForwardingMarlun::TForwardingMarlun;
        int32_t available = 0;
        HRESULT SetRelais(int32_t, int32_t, int32_t &Value) override
        {
            Value = -2;
            return S_OK;
        }
        HRESULT IsRelaisboxAvailable(int32_t &Value) override
        {
            Value = available;
            return S_OK;
        }
    };
    IruvoMarlun *real = Com();
    BadBox bad(real);
    D()->ReplaceCom(&bad);
    {
        Tf_FehlerReaktion d(nullptr, D());
        MessageMark m;
        d.b_Test->click();
        EXPECT_TRUE(boxes(m).contains(QStringLiteral("Failure during relay box operation. Failure number: FFFFFFFE"))) << boxes(m).toStdString();
        d.close();
    }
    bad.available = -1;
    {
        Tf_FehlerReaktion d(nullptr, D());
        EXPECT_FALSE(d.b_Test->isEnabled() || d.b_Reset->isEnabled() || d.c_relais->isEnabled());
        EXPECT_TRUE(d.b_OK->isEnabled());
        d.close();
    }
    D()->ReplaceCom(real);
}

TEST_F(FilterDialog, ControlsMakeTheFilter)
{
    struct Case
    {
        const char *name;
        std::function<void(TFilter &)> change;
        bool active;
        int ack;
        bool from, until, interfaces, failures;
    } cases[] = {
        {"untouched", [](TFilter &) {}, false, 0, false, false, false, false},
        {"to-date back on today",
         [](TFilter &f) {
             f.DateTimePickerbis->setDate(QDate::currentDate().addDays(-3));
             f.DateTimePickerbis->setDate(QDate::currentDate());
         },
         false, 0, false, false, false, false},
        {"dates", [](TFilter &f) {
             f.DateTimePickervon->setDate(QDate(2026, 1, 5));
             f.DateTimePickerbis->setDate(QDate::currentDate().addDays(-1));
         }, true, 0, true, true, false, false},
        {"both boxes clear", [](TFilter &f) {
             f.c_receipted->setChecked(false);
             f.c_unreceipted->setChecked(false);
         }, false, 0, false, false, false, false},
        {"receipted only", [](TFilter &f) { f.c_unreceipted->setChecked(false); }, true, 1, false, false, false, false},
        {"unreceipted only", [](TFilter &f) { f.c_receipted->setChecked(false); }, true, 2, false, false, false, false},
        {"interface and failure", [](TFilter &f) {
             f.lb_Schnittstellen->setCurrentRow(0);
             f.b_InterfaceRight->click();
             f.lb_Fehlerart->setCurrentRow(f.lb_Fehlerart->count() - 1);
             f.b_FailureRight->click();
         }, true, 0, false, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A filter in force before: OK starts afresh.
        FailureFilter.fansfilter = 1;
        FailureFilter.FilterActive = true;
        TFilter f(nullptr, D());
        int calls = 0;
        f.Callback = [&](QObject *) { ++calls; };
        c.change(f);
        f.b_OK->click();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(FailureFilter.FilterActive, c.active);
        EXPECT_EQ(FailureFilter.acknowledgedfilter, c.ack);
        EXPECT_EQ(FailureFilter.fansfilter, 0);
        EXPECT_EQ(FailureFilter.datefromfilter == 1, c.from);
        EXPECT_EQ(FailureFilter.dateuntilfilter == 1, c.until);
        EXPECT_EQ(FailureFilter.interfacesfilter == 1, c.interfaces);
        EXPECT_EQ(FailureFilter.failuresfilter == 1, c.failures);
        if (c.from) {
            EXPECT_EQ(FailureFilter.datefrom, QStringLiteral("05.01.2026"));
        }
        if (c.interfaces) {
            EXPECT_EQ(FailureFilter.interfaces, InterfaceAddress());
        }
        if (c.failures) {
            EXPECT_FALSE(FailureFilter.failures.isEmpty());
        }
    }
    // Moving without a selection warns and moves nothing.
    TFilter f(nullptr, D());
    f.lb_Schnittstellen->setCurrentRow(-1);
    f.lb_Schnittstellen->clearSelection();
    MessageMark m;
    f.b_InterfaceRight->click();
    EXPECT_TRUE(boxes(m).contains(QStringLiteral("Please select an interface first.")));
    EXPECT_EQ(f.LB_Schnittstellenvis->count(), 0);

    // Cancel after changes leaves the filter in force as it was.
    ResetFailureFilter();
    FailureFilter.acknowledgedfilter = 2;
    FailureFilter.FilterActive = true;
    f.c_receipted->setChecked(false);
    f.c_unreceipted->setChecked(true);
    f.DateTimePickervon->setDate(QDate(2020, 1, 1));
    f.b_Cancel->click();
    EXPECT_TRUE(f.FIsAbbruch);
    EXPECT_EQ(FailureFilter.acknowledgedfilter, 2);
    EXPECT_EQ(FailureFilter.datefromfilter, 0);
}

TEST_F(FilterDialog, FansComeFromTheTree)
{
    QTreeView *tree = h->Window()->f_FanStruktur->VST;
    auto select = [&](std::initializer_list<int> ids) {
        tree->selectionModel()->clearSelection();
        for (int id : ids)
            tree->selectionModel()->select(D()->Tree()->GetNodeDataForID(id)->Node->index(), QItemSelectionModel::Select);
    };
    TFilter f(nullptr, D());
    // The root zone holds only a zone: warning, nothing added.
    select({1});
    MessageMark m;
    f.DropFromTree(tree);
    EXPECT_TRUE(boxes(m).contains(QStringLiteral("You cannot select a group which contains no fans.")));
    EXPECT_EQ(f.lb_Fan->count(), 0);
    // The same fan twice is listed twice.
    select({10});
    f.DropFromTree(tree);
    f.DropFromTree(tree);
    EXPECT_EQ(f.lb_Fan->count(), 2);
    // A zone with fans adds its fans, and each node stays once.
    select({2});
    f.DropFromTree(tree);
    EXPECT_EQ(f.lb_Fan->count(), 1);
    f.b_OK->click();
    EXPECT_EQ(FailureFilter.fansfilter, 1);
    EXPECT_EQ(FailureFilter.fans, QStringLiteral("1"));
}

TEST_F(ListWindow, ColorsSortingSelectionsAndCommands)
{
    Tf_FehlerListe *w = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithEightFailures(w));

    ExpectColours(w);

    ExpectSortingByEveryColumn(w);

    AcknowledgeTwoShownRows(w);

    ExpectRunsOfSelectedRows(w);

    ExpectDeletingHitsTheShownFailures(w);

    // Auto refresh every 5 minutes with its picture; off removes both.
    w->show();
    w->mi_Auto5->trigger();
    EXPECT_TRUE(w->AutoRefreshTimer->isActive());
    EXPECT_EQ(w->AutoRefreshTimer->interval(), 300000);
    EXPECT_TRUE(w->i_AutoRefresh->isVisible());
    w->mi_AutoOff->trigger();
    EXPECT_FALSE(w->AutoRefreshTimer->isActive());
    EXPECT_FALSE(w->i_AutoRefresh->isVisible());

    // Export: ".csv" only for a name without any dot.
    QTemporaryDir dir;
    ExpectExportNames(w, dir);

    // Printing into a PDF through the chosen printer; no printer at all is said.
    ASSERT_NO_FATAL_FAILURE(ExpectPrintingIntoAPdf(w, dir));
    if (Printer().Printers().isEmpty()) {
        // No printer installed: the report is still offered as a PDF file
        // and in the preview.
        // The harness answers the question (its answerer stays in place for
        // the tests after this one).
        h->Answer(QMessageBox::Save);
        MessageMark none;
        const QString saved = dir.filePath(QStringLiteral("report"));
        Tf_FehlerListe::SaveDialogHook() = [&saved](QWidget *) { return saved; };
        w->mi_Print->trigger();
        Tf_FehlerListe::SaveDialogHook() = nullptr;
        EXPECT_TRUE(boxes(none).contains(QStringLiteral("No printer found!"))) << boxes(none).toStdString();
        if (PdfToolsMissing().isEmpty()) {
            const QList<PdfPage> pages = PdfWords(saved + QStringLiteral(".pdf"));
            ASSERT_FALSE(pages.isEmpty()) << "no PDF file";
            EXPECT_TRUE(pages[0].Find(QStringLiteral("FNr.")));
        }
        h->Answer(QMessageBox::Open);
        int previewPages = -1;
        TVentiqHarness::WhenShown<TStdPreviewFrm>([&previewPages](TStdPreviewFrm *preview) {
            previewPages = int(preview->Druck->Pages().size());
            preview->close();
        });
        w->mi_Print->trigger();
        EXPECT_GT(previewPages, 0) << "no preview";
        EXPECT_FALSE(PrintPreview);
    }
    if (haveCups) {
        // Queues set up while the window is open: the next print finds them.
        cups->AddQueue(QStringLiteral("Hall"), 9, true);
        cups->AddQueue(QStringLiteral("Office"), 9, false);
        if (PdfToolsMissing().isEmpty()) {
            const QString pdf = dir.filePath(QStringLiteral("again.pdf"));
            Printer().ClearOutputFiles();
            Printer().AddOutputFile(pdf);
            Tf_FehlerListe::PrinterSetupHook() = [](QWidget *) { return 1; };
            MessageMark m;
            w->mi_Print->trigger();
            Tf_FehlerListe::PrinterSetupHook() = nullptr;
            Printer().ClearOutputFiles();
            EXPECT_FALSE(boxes(m).contains(QStringLiteral("No printer found!"))) << boxes(m).toStdString();
            EXPECT_EQ(PdfWords(pdf).size(), 1);
        }
    }
    // Mail without a server: the error box.
    int32_t v = 0;
    Com()->DeleteAllMailServers(v);
    MessageMark mail;
    w->mi_Mail->trigger();
    EXPECT_TRUE(boxes(mail).contains(QStringLiteral("Failure while sending e-mail!"))) << boxes(mail).toStdString();

    // Closing clears the global and switches the main menu on again.
    w->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return f_FehlerListe.isNull(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([] { return h->Window()->Action(QStringLiteral("mi_FailureReactions"))->isEnabled(); }, 5000));
}

// A fan that is well again is logged as FAN_OK (code 40 of the delivered
// table): the list shows its text, not "?". Dates and times show whole on
// one line, the failure column holds its longest text, and Escape closes the
// list. With VENTIQ_ALARMS_GRABS the list is
// saved as a picture to look at.
TEST_F(ListWindow, WellAgainRowsHaveTheirTextDatesShowWholeAndEscapeCloses)
{
    int32_t off = 0;
    ASSERT_EQ(Com()->ChangeFailureSettings(1, 0, 0, QString(), 0, 0, off), S_OK);
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(1, 3, QStringLiteral("23:58:58"), 9, QStringLiteral("1")), LogRow(2, 3, QStringLiteral("23:59:01"), 40, QStringLiteral("1")),
                      LogRow(3, 1, QStringLiteral("08:00:00"), 21, QStringLiteral("2")), LogRow(4, 0, QStringLiteral("08:00:05"), 40, QStringLiteral("2")),
                      // A lost line: the longest failure text.
                      LogRow(5, 0, QStringLiteral("08:00:09"), -4, QString(), QString(), QStringLiteral("127.0.0.1:5000"))}));
    Tf_FehlerListe *w = Open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 5 && w->FModel->rowCount() != 5; ++i) {
        Exec({QStringLiteral("delete from ruvo_fehlerlog where fehlernummer > 5")});
        Reload(w);
    }
    ASSERT_EQ(w->FModel->rowCount(), 5);
    w->resize(900, 400);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTableView *table = w->vst_Failures;
    EXPECT_FALSE(table->wordWrap());
    int wellAgain = 0;
    for (int row = 0; row < 5; ++row) {
        const TFailure *f = w->FFailureList->GetFailure(row);
        const QString text = w->FModel->index(row, TFailureTableModel::colFailure).data().toString();
        EXPECT_NE(text, QStringLiteral("?")) << row;
        EXPECT_FALSE(text.isEmpty()) << row;
        if (f->FCLFailureCode == QLatin1String("FAN_OK")) {
            ++wellAgain;
            EXPECT_EQ(text, QStringLiteral("Fan OK"));
            EXPECT_EQ(w->FModel->CellColor(row, TFailureTableModel::colFailure), w->FModel->FColorOK);
        }
        // Dates, times and failure texts whole.
        for (int column : {int(TFailureTableModel::colDate), int(TFailureTableModel::colTime), int(TFailureTableModel::colFailure)}) {
            const QString shown = w->FModel->index(row, column).data().toString();
            EXPECT_LE(table->fontMetrics().horizontalAdvance(shown) + 6, table->columnWidth(column)) << shown.toStdString();
        }
    }
    EXPECT_EQ(wellAgain, 2);
    if (const QString dir = qEnvironmentVariable("VENTIQ_ALARMS_GRABS"); !dir.isEmpty())
        screenPicture(w).save(QDir(dir).filePath(QStringLiteral("failure-list.png")));
    QTest::keyClick(table, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([] { return f_FehlerListe.isNull(); }, 5000));
}

// The rows that name no fan say what failed and how, in the operator's
// language: a control computer whose communication process no longer
// answered (a row without failure word and fan, not "?") and a lost line.
// With VENTIQ_ALARMS_GRABS the list is saved as a picture in both languages.
TEST_F(ListWindow, ALostComputerAndALostLineNameWhatFailedInBothLanguages)
{
    int32_t off = 0;
    ASSERT_EQ(Com()->ChangeFailureSettings(1, 0, 0, QString(), 0, 0, off), S_OK);
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("08:00:00"), -3, QString(), QString(), QStringLiteral("127.0.0.1")),
                      LogRow(2, 0, QStringLiteral("08:01:00"), -4, QString())}));
    const struct
    {
        const char *name;
        int lcid;
        QString computer, computerLost, lineDown;
    } cases[] = {
        {"en", 9, QStringLiteral("Computer"), QStringLiteral("Computer not reachable: its communication process does not answer"),
         QStringLiteral("Line down: interface or converter not reachable")},
        {"de", 1031, QStringLiteral("Rechner"), QStringLiteral("Rechner nicht erreichbar: sein Kommunikationsprozess antwortet nicht"),
         QStringLiteral("Leitung unterbrochen: Schnittstelle oder Konverter nicht erreichbar")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LanguageForTest language(D());
        ASSERT_TRUE(language.Apply(c.lcid));
        Tf_FehlerListe *w = Open();
        ASSERT_TRUE(w);
        for (int i = 0; i < 5 && w->FModel->rowCount() != 2; ++i) {
            Exec({QStringLiteral("delete from ruvo_fehlerlog where fehlernummer > 2")});
            Reload(w);
        }
        ASSERT_EQ(w->FModel->rowCount(), 2);
        auto cell = [w](int row, int column) { return w->FModel->index(row, column).data().toString(); };
        // The newest first: the line, then the computer.
        EXPECT_EQ(cell(0, TFailureTableModel::colFailure), c.lineDown);
        EXPECT_EQ(cell(1, TFailureTableModel::colFailure), c.computerLost);
        EXPECT_EQ(cell(1, TFailureTableModel::colFan), c.computer);
        EXPECT_EQ(cell(1, TFailureTableModel::colInterface), QStringLiteral("127.0.0.1"));
        w->resize(1000, 300);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        if (const QString dir = qEnvironmentVariable("VENTIQ_ALARMS_GRABS"); !dir.isEmpty())
            screenPicture(w).save(QDir(dir).filePath(QStringLiteral("failure-list-lost-%1.png").arg(QLatin1String(c.name))));
        w->close();
        EXPECT_TRUE(QTest::qWaitFor([] { return f_FehlerListe.isNull(); }, 5000));
    }
}

// With a long fan name in German the list opens wide enough (within its
// screen) for every column, "Quittiert" whole; the fan column keeps the bus
// address at the end of its text, shortened in the middle where the screen
// is narrower than every text.
TEST_F(ListWindow, OpensWithEveryColumnAndTheFansBusAddress)
{
    int32_t off = 0;
    ASSERT_EQ(Com()->ChangeFailureSettings(1, 0, 0, QString(), 0, 0, off), S_OK);
    ClearLog();
    TStructureTreeNodeData *fan = D()->Tree()->GetNodeDataForID(10);
    ASSERT_NE(fan, nullptr);
    const QString title = fan->Title;
    fan->Title = QStringLiteral("Halle Nord-Ost Ebene \u00dc3 Tr\u00e4ger 12 \u00e4\u00f6\u00fc\u00df Abluft Dach Reihe 4 Pos");
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("08:00:00"), 9, fan->FanAdress, QStringLiteral("Gro\u00dfmann-Wei\u00dfenb\u00e4cke"))}));
    LanguageForTest language(D());
    ASSERT_TRUE(language.Apply(1031));
    Tf_FehlerListe *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTableView *table = w->vst_Failures;
    QHeaderView *header = table->horizontalHeader();
    const int room = table->viewport()->width();
    EXPECT_EQ(w->FModel->headerData(TFailureTableModel::colReceipted, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Quittiert"));
    for (int c = 0; c < TFailureTableModel::colCount; ++c) {
        const int wanted = c == TFailureTableModel::colReceipted ? header->sectionSizeHint(c) : header->sectionSize(c);
        EXPECT_LE(header->sectionViewportPosition(c) + wanted, room) << "column " << c << " in " << room;
    }
    EXPECT_LE(w->frameGeometry().width(), w->screen()->availableGeometry().width());
    // The fan's text with its bus address; what the cell shows keeps it.
    const QModelIndex cell = w->FModel->index(0, TFailureTableModel::colFan);
    const QString text = cell.data().toString();
    ASSERT_TRUE(text.endsWith(QStringLiteral(" (%1)").arg(fan->FanAdress))) << text.toStdString();
    // The cell as its delegate paints it equals the text shortened in its
    // middle (whole where the column has room), never cut at its end.
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.rect = table->visualRect(cell);
    option.font = table->font();
    auto paint = [&](QAbstractItemDelegate *delegate, Qt::TextElideMode mode) {
        QStyleOptionViewItem o = option;
        o.textElideMode = mode;
        QImage image(o.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(-o.rect.topLeft());
        delegate->paint(&p, o, cell);
        return image;
    };
    QStyledItemDelegate plain;
    EXPECT_EQ(paint(table->itemDelegateForIndex(cell), table->textElideMode()), paint(&plain, Qt::ElideMiddle));
    if (const QString dir = qEnvironmentVariable("VENTIQ_ALARMS_GRABS"); !dir.isEmpty())
        screenPicture(w).save(QDir(dir).filePath(QStringLiteral("failure-list-long-fan-de.png")));
    w->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return f_FehlerListe.isNull(); }, 5000));
    fan->Title = title;
}

// The list opens over the main window, not in the screen's corner over its
// menu; the fan column shows a long fan name with its address whole; a
// failure logged after the list was read is counted in the status bar until
// Refresh shows it; the preview is offered beside Print.
TEST_F(ListWindow, OpensOverTheMainWindowFitsTheFanAndCountsNewFailures)
{
    int32_t off = 0;
    ASSERT_EQ(Com()->ChangeFailureSettings(1, 0, 0, QString(), 0, 0, off), S_OK);
    ClearLog();
    TStructureTreeNodeData *fan = D()->Tree()->GetNodeDataForID(10);
    ASSERT_NE(fan, nullptr);
    const QString title = fan->Title;
    fan->Title = QStringLiteral("ruvoBUS V32 Hall North, row 12");
    ASSERT_TRUE(Exec({LogRow(1, 0, QStringLiteral("08:00:00"), 9, fan->FanAdress)}));
    Tf_Struktur *main = h->Window();
    main->setGeometry(40, 40, 700, 520);
    Tf_FehlerListe *w = Open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    for (int i = 0; i < 5 && w->FModel->rowCount() != 1; ++i) {
        Exec({QStringLiteral("delete from ruvo_fehlerlog where fehlernummer > 1")});
        Reload(w);
    }
    ASSERT_EQ(w->FModel->rowCount(), 1);
    EXPECT_EQ(w->sb_Panel3->text(), QStringLiteral("1 entry"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Failure list (recorded while Ventiq was running)"));
    // Placement: its middle over the main window, its top below the menu.
    const QRect m = main->geometry();
    EXPECT_TRUE(m.contains(w->geometry().center())) << w->x() << "," << w->y();
    EXPECT_GT(w->geometry().top(), m.top() + main->menuBar()->height()) << w->y();
    // The fan column holds the name with its bus address.
    QTableView *table = w->vst_Failures;
    const QString shown = w->FModel->index(0, TFailureTableModel::colFan).data().toString();
    EXPECT_TRUE(shown.endsWith(QLatin1Char(')'))) << shown.toStdString();
    EXPECT_LE(table->fontMetrics().horizontalAdvance(shown) + 6, table->columnWidth(TFailureTableModel::colFan)) << shown.toStdString();
    // A failure logged now: counted, and shown after Refresh.
    auto *timer = w->findChild<QTimer *>(QStringLiteral("NewRowsTimer"));
    auto *hint = w->findChild<QLabel *>(QStringLiteral("sb_NewRows"));
    ASSERT_TRUE(timer && hint);
    EXPECT_FALSE(hint->isVisible());
    ASSERT_TRUE(Exec({LogRow(2, 0, QStringLiteral("08:05:00"), 21, fan->FanAdress)}));
    timer->setInterval(50);
    ASSERT_TRUE(QTest::qWaitFor([hint] { return hint->isVisible(); }, 10000));
    EXPECT_EQ(hint->text(), QStringLiteral("1 new failure - Refresh (F5)"));
    if (const QString dir = qEnvironmentVariable("VENTIQ_ALARMS_GRABS"); !dir.isEmpty())
        screenPicture(w).save(QDir(dir).filePath(QStringLiteral("failure-list-new-rows.png")));
    Reload(w);
    EXPECT_EQ(w->FModel->rowCount(), 2);
    EXPECT_FALSE(hint->isVisible());
    // A recovery (FAN_OK, code 40) is counted as a recovery, not as a new
    // failure; a filter on failure words that leaves FAN_OK out counts none.
    auto hintSays = [hint](const char *text) {
        return QTest::qWaitFor([&] { return hint->isVisible() && hint->text() == QLatin1String(text); }, 10000);
    };
    ASSERT_TRUE(Exec({LogRow(3, 0, QStringLiteral("08:06:00"), 40, fan->FanAdress)}));
    EXPECT_TRUE(hintSays("1 new recovery - Refresh (F5)")) << hint->text().toStdString();
    ASSERT_TRUE(Exec({LogRow(4, 0, QStringLiteral("08:07:00"), 21, fan->FanAdress)}));
    EXPECT_TRUE(hintSays("1 new failure, 1 new recovery - Refresh (F5)")) << hint->text().toStdString();
    FailureFilter.failures = QStringLiteral("ERR_MOTOR_BLOCKED");
    FailureFilter.failuresfilter = 1;
    EXPECT_TRUE(hintSays("1 new failure - Refresh (F5)")) << hint->text().toStdString();
    ResetFailureFilter();
    Reload(w);
    EXPECT_EQ(w->FModel->rowCount(), 4);
    EXPECT_FALSE(hint->isVisible());
    // The preview beside Print shows the pages also where a printer exists.
    auto *preview = w->findChild<QAction *>(QStringLiteral("mi_PrintPreview"));
    ASSERT_TRUE(preview);
    if (PdfToolsMissing().isEmpty()) {
        // In English; its Print asks where to and prints there: without a
        // printer into the PDF file chosen, and says so.
        int previewPages = -1;
        QTemporaryDir out;
        const QString chosen = out.filePath(QStringLiteral("from-preview.pdf"));
        const bool noPrinter = Printer().CurrentPrinters().isEmpty();
        MessageMark none;
        TVentiqHarness::WhenShown<TStdPreviewFrm>([&](TStdPreviewFrm *f) {
            previewPages = int(f->Druck->Pages().size());
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Preview: Failure report"));
            QStringList texts;
            for (QToolButton *b : {f->TBTAuswahl, f->TBTPrint, f->TbtPrintPage, f->TbtLupe, f->TBTExit})
                texts << b->text();
            EXPECT_EQ(texts, QStringList({"Printer", "Print", "Page", "Zoom", "Close"}));
            if (const QString dir = qEnvironmentVariable("VENTIQ_ALARMS_GRABS"); !dir.isEmpty())
                f->grab().save(QDir(dir).filePath(QStringLiteral("print-preview-en.png")));
            if (noPrinter) {
                h->Answer(QMessageBox::Save);
                Tf_FehlerListe::SaveDialogHook() = [&chosen](QWidget *) { return chosen; };
            } else {
                Tf_FehlerListe::PrinterSetupHook() = [](QWidget *) { return -1; }; // cancelled
            }
            f->TBTPrint->click();
            Tf_FehlerListe::SaveDialogHook() = nullptr;
            Tf_FehlerListe::PrinterSetupHook() = nullptr;
            f->close();
        });
        preview->trigger();
        EXPECT_EQ(previewPages, 1);
        EXPECT_FALSE(PrintPreview);
        if (noPrinter) {
            const QList<PdfPage> pages = PdfWords(chosen);
            ASSERT_EQ(pages.size(), 1) << "the preview's Print printed nothing";
            EXPECT_TRUE(pages[0].Find(QStringLiteral("FNr."))) << pages[0].Text().toStdString();
            EXPECT_TRUE(boxes(none).contains(QStringLiteral("No printer found!"))) << boxes(none).toStdString();
            EXPECT_TRUE(boxes(none).contains(QStringLiteral("The failure report has been saved as"))) << boxes(none).toStdString();
        } else {
            EXPECT_FALSE(boxes(none).contains(QStringLiteral("No printer found!"))) << boxes(none).toStdString();
        }
    }
    fan->Title = title;
    w->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return f_FehlerListe.isNull(); }, 5000));
}

// Select all and delete without a filter removes what the list shows and
// everything older, but not a failure logged after the list was loaded.
TEST_F(ListWindow, DeleteAllKeepsAFailureLoggedAfterTheListWasLoaded)
{
    ClearLog();
    ASSERT_TRUE(Exec({LogRow(1, 2, QStringLiteral("08:00:00"), 21, QStringLiteral("1")),
                      LogRow(2, 1, QStringLiteral("09:00:00"), 9, QStringLiteral("1")),
                      LogRow(3, 0, QStringLiteral("10:00:00"), 30, QStringLiteral("1"))}));
    Tf_FehlerListe *w = Open();
    ASSERT_TRUE(w);
    for (int i = 0; i < 5 && w->FModel->rowCount() != 3; ++i) {
        Exec({QStringLiteral("delete from ruvo_fehlerlog where fehlernummer > 3")});
        Reload(w);
    }
    ASSERT_EQ(w->FModel->rowCount(), 3);
    w->mi_SelectAll->trigger();
    // Logged while the list is open: a number above every listed one.
    ASSERT_TRUE(Exec({LogRow(1000, 0, QStringLiteral("10:05:00"), 21, QStringLiteral("1"))}));
    w->mi_DeleteSelected->trigger();
    const QStringList left = Sql(QStringLiteral("select fehlernummer from ruvo_fehlerlog order by fehlernummer"));
    EXPECT_TRUE(left.contains(QStringLiteral("1000"))) << left.join(QLatin1Char(',')).toStdString();
    for (const char *gone : {"1", "2", "3"})
        EXPECT_FALSE(left.contains(QLatin1String(gone))) << gone;
    // The list read again shows the kept failure.
    bool listed = false;
    for (int row = 0; row < w->FFailureList->Count(); ++row)
        listed |= w->FFailureList->GetFailure(row)->ID == 1000;
    EXPECT_TRUE(listed);
}

// Last: logs other users in.
TEST_F(ListWindow, MenuEntriesAndRightsOfTheWindows)
{
    // Repeatable: the users of an earlier run go, the right changed below
    // comes back however the test ends.
    ASSERT_TRUE(Exec({QStringLiteral("delete from ruvo_benutzer where konfigurationid = 1 and benutzername in ('beobachter', 'bediener')")}));
    const QString which = QStringLiteral(" where gruppenid = 3 and objektid = 4000");
    const QStringList right = Sql(QStringLiteral("select berechtigung from ruvo_bengruppeberecht") + which);
    ASSERT_EQ(right.size(), 1);
    struct Restore
    {
        std::function<void()> f;
        ~Restore() { f(); }
    } restore{[&] {
        Exec({QStringLiteral("update ruvo_bengruppeberecht set berechtigung = '%1'").arg(right[0]) + which});
    }};
    ASSERT_TRUE(h->AddUser(QStringLiteral("beobachter"), QStringLiteral("Beobachter-1"), 4));
    ASSERT_TRUE(h->AddUser(QStringLiteral("bediener"), QStringLiteral("Bediener-1"), 3));
    Tf_Struktur *main = h->Window();
    struct Row
    {
        const char *user, *password;
        bool list, reactions, email;
        bool acknowledge, deleteShown, expired;
    } rows[] = {
        {"admin", "Test-Admin-1", true, true, true, true, true, true},
        {"bediener", "Bediener-1", true, false, true, true, true, true},
        {"beobachter", "Beobachter-1", true, false, true, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.user);
        TVentiqHarness::LoginWhenShown(QString::fromLatin1(r.user), QString::fromLatin1(r.password));
        main->NeuAnmeldenClick();
        ASSERT_EQ(D()->FActiveUserName, QString::fromLatin1(r.user));
        EXPECT_EQ(main->Action(QStringLiteral("mi_FailureList"))->isEnabled(), r.list);
        EXPECT_EQ(main->Action(QStringLiteral("mi_FailureReactions"))->isEnabled(), r.reactions);
        EXPECT_EQ(main->Action(QStringLiteral("mi_EmailSettings"))->isEnabled(), r.email);
        Tf_FehlerListe *w = Open();
        ASSERT_TRUE(w);
        // The list stands beside the main window: its own entry is off
        // meanwhile, the other menus stay in reach.
        EXPECT_FALSE(main->Action(QStringLiteral("mi_FailureList"))->isEnabled());
        EXPECT_EQ(main->Action(QStringLiteral("mi_FailureReactions"))->isEnabled(), r.reactions);
        EXPECT_TRUE(main->Menu(QStringLiteral("mm_Options"))->menuAction()->isEnabled());
        EXPECT_TRUE(main->Menu(QStringLiteral("mm_File"))->menuAction()->isEnabled());
        EXPECT_EQ(w->mi_Acknowledge->isEnabled(), r.acknowledge);
        EXPECT_EQ(w->mi_DeleteSelected->isVisible(), r.deleteShown);
        EXPECT_EQ(w->mi_DeleteExpired->isEnabled(), r.expired);
        w->close();
        ASSERT_TRUE(QTest::qWaitFor([] { return f_FehlerListe.isNull(); }, 5000));
        // The main window takes its menus back before the next login.
        ASSERT_TRUE(QTest::qWaitFor([main] { return main->Action(QStringLiteral("mi_Quit"))->isEnabled(); }, 5000));
    }

    // Write right 4000 without 4003: the store refuses and the dialog says so.
    Exec({QStringLiteral("update ruvo_bengruppeberecht set berechtigung = 'LS' where gruppenid = 3 and objektid = 4000")});
    TVentiqHarness::LoginWhenShown(QStringLiteral("bediener"), QStringLiteral("Bediener-1"));
    main->NeuAnmeldenClick();
    ASSERT_TRUE(main->Action(QStringLiteral("mi_FailureReactions"))->isEnabled());
    main->Action(QStringLiteral("mi_FailureReactions"))->trigger();
    Tf_FehlerReaktion *d = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *x = qobject_cast<Tf_FehlerReaktion *>(t); x && x->isVisible())
            d = x;
    ASSERT_TRUE(d);
    MessageMark m;
    d->c_email->click();
    d->b_OK->click();
    EXPECT_TRUE(boxes(m).contains(QStringLiteral("Failure during saving of the settings."))) << boxes(m).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([main] { return main->Action(QStringLiteral("mi_FailureList"))->isEnabled(); }, 5000));

    // The e-mail settings from the menu, closed without changes.
    main->Action(QStringLiteral("mi_EmailSettings"))->trigger();
    Tf_emailOptionen *e = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *x = qobject_cast<Tf_emailOptionen *>(t); x && x->isVisible())
            e = x;
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->b_OK->isEnabled()); // the operator may change none of the three
    e->close();
    EXPECT_TRUE(QTest::qWaitFor([main] { return main->Action(QStringLiteral("mi_FailureList"))->isEnabled(); }, 5000));
    TVentiqHarness::LoginWhenShown(kAdmin, kAdminPassword);
    main->NeuAnmeldenClick();
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
