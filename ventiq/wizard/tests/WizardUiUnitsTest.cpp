// The assistant's small dialogs and list rules offscreen, without a database:
// the fan list's address order, the new-group dialog's count, and which
// groups the parent-group dialog lets the operator choose.

#include "ventiq/core/tests/ShellTestSupport.h"
#include "gemeinsamme_bibliotheken/network/IcmpPing.h"

#include "ventiq/wizard/TolvaDetectWizard.h"
#include "ventiq/wizard/TolvaDetectWizardNewGroup.h"
#include "ventiq/wizard/TolvaIPAddressSelect.h"
#include "ventiq/wizard/TolvaPing.h"
#include "ventiq/wizard/UpDetectWizardInterfaceIP.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QProgressBar>
#include <QTreeWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <algorithm>

// Checks the assistant's list helpers and small dialogs one at a time, each test building its own
// objects so that none depends on another. The dialogs get no parent window and are filled through
// their view interface or their add method, then operated by focus, selection, mouse and keys. The
// helpers for addresses take adapters and a ping function as arguments, so made-up networks can
// stand in for the computer's own. The availability checks do open sockets, and skip themselves
// where the system does not offer the condition they need.
TEST(WizardUiUnits, FanAddressesSortAfterNormalising)
{
    struct Case
    {
        const char *address;
        int protocol;
        const char *normalised;
    };
    // Protocol 1 pads the group to three digits and the fan to two, so 2/3 becomes 002/03;
    // protocol 2 pads the single number to three, so 7 becomes 007. A protocol 1 address without a
    // slash, such as 12, stays as it is.
    const Case cases[] = {{"2/3", 1, "002/03"}, {"2/12", 1, "002/12"}, {"10/1", 1, "010/01"}, {"123/45", 1, "123/45"},
                          {"7", 2, "007"},      {"247", 2, "247"},     {"12", 1, "12"}};
    for (const Case &c : cases)
        EXPECT_EQ(NormalisedFanAddress(QLatin1String(c.address), c.protocol), QLatin1String(c.normalised)) << c.address;

    // These rows already stand in plain text order (10/1, 2/12, 2/3), so a comparison of the raw
    // strings would leave them alone. Only the padded forms turn them round completely.
    std::vector<TUpDetectWizardFanListEntry> rows;
    for (const char *a : {"10/1", "2/12", "2/3"})
        rows.emplace_back(QLatin1String(a), 1, QStringLiteral("ruvoBUS"), 1, QStringLiteral("COM1"), QStringLiteral("T"), feFound);
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return FanRowLess(a, b, 0); });
    QStringList order;
    for (const auto &r : rows)
        order << r.FFanAddress;
    // The rows still carry the address as entered: padding serves the comparison and is not
    // written back.
    EXPECT_EQ(order, (QStringList{"2/3", "2/12", "10/1"}));
    // Other columns ignore case.
    TUpDetectWizardFanListEntry a(QStringLiteral("1"), 2, QStringLiteral("modbus"), 1, QStringLiteral("b"), QStringLiteral("x"), feFound);
    TUpDetectWizardFanListEntry b(QStringLiteral("2"), 2, QStringLiteral("MODBUS"), 1, QStringLiteral("A"), QStringLiteral("X"), feFound);
    // Less in neither direction means a tie, which is how an ordering used by std::sort has to
    // report equal values. In column 2 the rows do differ, and A comes before b.
    EXPECT_FALSE(FanRowLess(a, b, 1));
    EXPECT_FALSE(FanRowLess(b, a, 1));
    EXPECT_TRUE(FanRowLess(b, a, 2));
}

// A TCP connection is "Ethernet", also one on this computer: the address
// cannot tell a converter from the simulator, and no converter is virtual.
TEST(WizardUiUnits, ATcpConnectionIsNamedByItsKind)
{
    // Only kind, address and protocol stack vary; the other arguments stay fixed, so a different
    // text can come from these alone.
    auto row = [](TInterfaceType type, const char *address, int32_t stack, const char *stackName) {
        return TUpDetectWizardInterfaceDataEntry(TInterfaceEntryType::TInterface, 1, 1, type, QString::fromLatin1(address), QString(),
                                                 stack, QString::fromLatin1(stackName), -1, -1, -1, 100);
    };
    EXPECT_EQ(DetectWizardInterfaceTypeText(row(TTCP, "127.0.0.1:5201", 2, "MODBUS")), QStringLiteral("Ethernet"));
    EXPECT_EQ(DetectWizardInterfaceTypeText(row(TTCP, "127.0.0.1:5202", 1, "ruvoBUS V3")), QStringLiteral("Ethernet"));
    EXPECT_EQ(DetectWizardInterfaceTypeText(row(TTCP, "192.168.0.20:8000", 1, "ruvoBUS V3")), QStringLiteral("Ethernet"));
    EXPECT_EQ(DetectWizardInterfaceTypeText(row(TRS232, "COM3", 1, "ruvoBUS V3")), QStringLiteral("RS232"));
}

TEST(WizardUiUnits, NewGroupDialogCountsAnEmptyFieldAsOneAndKeepsLongNames)
{
    Tf_TolvaDetectNewGroup d(nullptr, true, QStringLiteral("Create new groups"));
    d.show();
    // The window has to be active before focus is moved about: without it the fields get no focus
    // events, and the correction on leaving the number field would not run.
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.tf_number->setFocus();
    d.tf_number->clear();
    // Read while the field is still empty and focused, so GetCount itself must turn empty into 1
    // and cannot rely on the correction made on leaving.
    EXPECT_EQ(d.GetCount(), 1);
    d.tf_name->setFocus(); // leaving the empty field puts 1 back
    QTRY_COMPARE(d.tf_number->text(), QStringLiteral("1"));
    // The focus is in the name field at this point. It has to enter the number field and leave it
    // again, or the 0 would not be corrected.
    d.tf_number->setText(QStringLiteral("0"));
    d.tf_number->setFocus();
    d.tf_name->setFocus();
    QTRY_COMPARE(d.tf_number->text(), QStringLiteral("1"));
    // Three characters too many: 67 go in and the first 64 come back.
    const QString name64(64, QLatin1Char('n'));
    d.SetName(name64 + QStringLiteral("xyz"));
    EXPECT_EQ(d.GetName(), name64);

    Tf_TolvaDetectNewGroup rename(nullptr, false, QStringLiteral("Rename group"));
    EXPECT_TRUE(rename.tf_number->isHidden());
}

TEST(WizardUiUnits, ParentGroupDialogOffersOnlyGroupsThatMayTakeTheChildren)
{
    // Root 1 with two children; 2 holds subgroup 4 (under deletion: 5 below
    // it is refused), 3 holds a fan, 6 is empty. Delivered child first.
    const QSet<int32_t> deleted{4};
    Tf_TolvaDetectWizardSelectParentGroup d(nullptr, [&](int32_t id) { return deleted.contains(id) || id == 5; }, 4);
    TolvaDetectWizardGroupFull_Intf v = d.View();
    // Parent 4 is not in the tree yet, so this row has to be kept back until Four arrives four
    // calls later.
    v.AddGroupToTree(TGroup, 5, 4, QStringLiteral("Five"), QString(), 0, QString(), QString());
    v.AddGroupToTree(TGroup, 1, 0, QStringLiteral("Root"), QString(), 0, QString(), QStringLiteral("plan.jpg"));
    v.AddGroupToTree(TGroup, 2, 1, QStringLiteral("Two"), QString(), 0, QString(), QString());
    v.AddGroupToTree(TGroup, 3, 1, QStringLiteral("Three"), QString(), 0, QString(), QString());
    v.AddGroupToTree(TGroup, 4, 2, QStringLiteral("Four"), QString(), 0, QString(), QString());
    // Added before Six, which makes the fan the first of Three's two children.
    v.AddGroupToTree(TFan, 10, 3, QStringLiteral("Fan"), QStringLiteral("7"), 1, QStringLiteral("COM1"), QString());
    v.AddGroupToTree(TGroup, 6, 3, QStringLiteral("Six"), QString(), 0, QString(), QString());
    // No group 77 is ever delivered, so this row stays out of the tree.
    v.AddGroupToTree(TGroup, 9, 77, QStringLiteral("Orphan"), QString(), 0, QString(), QString());
    d.ExpandAll();
    d.show();
    auto find = [&](const QString &start) {
        // Matches the start of the text because rows may carry a suffix, such as the picture name
        // after Root. The search descends into all levels and stops at the first hit; the names
        // used here all differ in their first letters.
        const QModelIndexList hits = d.FModel->match(d.FModel->index(0, 0), Qt::DisplayRole, start, 1, Qt::MatchStartsWith | Qt::MatchRecursive);
        return hits.isEmpty() ? QModelIndex() : hits.first();
    };
    EXPECT_EQ(find(QStringLiteral("Root")).data().toString(), QStringLiteral("Root (plan.jpg)"));
    EXPECT_EQ(find(QStringLiteral("Fan")).data().toString(), QStringLiteral("Fan (7 @ COM1)"));
    EXPECT_TRUE(find(QStringLiteral("Five")).isValid()) << "placed once its parent arrived";
    EXPECT_FALSE(find(QStringLiteral("Orphan")).isValid());
    // The table ends with an accepted row on purpose of the check after the loop, which expects
    // the OK button enabled by the last selection. Keep Three or Six last when adding cases.
    struct Case
    {
        const char *row;
        bool accepted;
    };
    // Three (holds a fan and a group here, first child the fan) may take
    // fans; Two holds a subgroup; Root has two children.
    const Case cases[] = {{"Root", false}, {"Two", false}, {"Four", false}, {"Five", false}, {"Fan", false}, {"Six", true}, {"Three", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        // Drops the previous case's row first, so a choice left over from it cannot pass for the
        // result of this one.
        d.VST_Parent->setCurrentIndex(QModelIndex());
        d.VST_Parent->selectionModel()->setCurrentIndex(find(QLatin1String(c.row)), QItemSelectionModel::ClearAndSelect);
        const TUpDetectWizardGroupDataEntry *chosen = d.GetNewParentGroup();
        // A refused row passes when no group is returned, and also when the returned group is a
        // different one; the null test has to come first because FName is read through the
        // pointer.
        EXPECT_EQ(chosen && chosen->FName == QLatin1String(c.row), c.accepted);
    }
    EXPECT_TRUE(d.b_ok->isEnabled());
}

// Each row of the new-parent dialogs carries the picture of its kind (fan,
// group closed and open; computer, RS232, TCP, Bluetooth, USB), the kinds
// differ from one another, and the new-group dialog and both headers show a
// picture too.
TEST(WizardUiUnits, NewGroupAndNewParentDialogsShowAPictureForEachRowKind)
{
    // One size and one pixel format for every icon, so that two images can be compared directly
    // and a difference means a different drawing.
    auto image = [](const QIcon &icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
    auto drawn = [](const QImage &img) {
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                opaque += qAlpha(img.pixel(x, y)) > 0;
        // An icon can exist and still be fully transparent, so more than 20 visible pixels are
        // asked for; a 16 by 16 picture has 256.
        return opaque > 20;
    };
    Tf_TolvaDetectNewGroup named(nullptr, true, QStringLiteral("Create new groups"));
    ASSERT_FALSE(named.i_picture->pixmap().isNull());
    EXPECT_TRUE(drawn(named.i_picture->pixmap().toImage()));

    Tf_TolvaDetectWizardSelectParentGroup groups(nullptr, [](int32_t) { return false; }, 99);
    TolvaDetectWizardGroupFull_Intf v = groups.View();
    v.AddGroupToTree(TGroup, 1, 0, QStringLiteral("Root"), QString(), 0, QString(), QString());
    v.AddGroupToTree(TGroup, 2, 1, QStringLiteral("Hall"), QString(), 0, QString(), QString());
    v.AddGroupToTree(TFan, 10, 2, QStringLiteral("Fan"), QStringLiteral("7"), 1, QStringLiteral("COM1"), QString());
    EXPECT_FALSE(groups.i_header->pixmap().isNull());
    const QStandardItem *root = groups.FModel->item(0);
    const QStandardItem *hall = root->child(0);
    const QStandardItem *fan = hall->child(0);
    // Take the closed picture before the expand below: expanding changes the icon of the same
    // item, so afterwards only the open one can be read from it.
    const QImage closedGroup = image(hall->icon()), fanPicture = image(fan->icon());
    groups.VST_Parent->expand(hall->index());
    const QImage openGroup = image(hall->icon());

    Tf_TolvaDetectWizardSelectParentConverter converters(nullptr, 99, {});
    TolvaDetectWizardInterfaces_Intf c = converters.View();
    TInterfaceData computer;
    computer.EntryType = TInterfaceEntryType::TComputer;
    computer.InterfaceAdr = QStringLiteral("control-1");
    c.AddInterfaceToList(computer, 1, 1);
    const struct
    {
        TInterfaceType type;
        const char *address;
    } kinds[] = {{TRS232, "/dev/ttyS0"}, {TTCP, "192.168.0.20:8000"}, {TBluetooth, "00:11:22:33:44:55"}, {TUSB, "/dev/ttyUSB0"}};
    // Starts at 10 to keep the interface ids (10 to 13) apart from the computer's id 1, which is
    // passed as the parent of each row.
    int id = 10;
    for (const auto &k : kinds) {
        TInterfaceData row;
        row.EntryType = TInterfaceEntryType::TInterface;
        row.InterfaceType = k.type;
        row.InterfaceAdr = QLatin1String(k.address);
        row.StackName = QStringLiteral("ruvoBUS V3");
        c.AddInterfaceToList(row, id++, 1);
    }
    EXPECT_FALSE(converters.i_header->pixmap().isNull());
    const QStandardItem *computerRow = converters.FModel->item(0);
    // Must stop the test on failure, because child(i) below returns null for a missing row and is
    // dereferenced.
    ASSERT_EQ(computerRow->rowCount(), 4);
    QList<QPair<QString, QImage>> pictures{{QStringLiteral("fan"), fanPicture},
                                           {QStringLiteral("group"), closedGroup},
                                           {QStringLiteral("open group"), openGroup},
                                           {QStringLiteral("computer"), image(computerRow->icon())}};
    // Same order as the kinds above: the pictures are fetched by row number, so a name out of
    // place would label a failure with the wrong kind.
    const char *names[] = {"RS232", "TCP", "Bluetooth", "USB"};
    for (int i = 0; i < 4; ++i)
        pictures.append({QLatin1String(names[i]), image(computerRow->child(i)->icon())});
    // Eight pictures in all. Comparing each one with those before it covers every pair once, 28
    // comparisons.
    for (int i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i].first.toStdString());
        EXPECT_TRUE(drawn(pictures[i].second)) << "no picture";
        for (int j = 0; j < i; ++j)
            EXPECT_NE(pictures[i].second, pictures[j].second) << "the same picture as " << pictures[j].first.toStdString();
    }
    // Only writes pictures for a person to look at when the variable is set, one file per dialog
    // named after its object name. It stands after the checks, so expanding the trees cannot
    // influence them.
    if (const QString shots = qEnvironmentVariable("VENTIQ_SCREENSHOT_DIR"); !shots.isEmpty()) {
        groups.ExpandAll();
        converters.ExpandAll();
        for (QWidget *w : std::initializer_list<QWidget *>{&named, &groups, &converters}) {
            w->show();
            (void)QTest::qWaitForWindowExposed(w);
            w->grab().save(shots + QLatin1Char('/') + w->objectName() + QStringLiteral(".png"));
        }
    }
}

TEST(WizardUiUnits, AvailabilityCheckCountsFourEchoes)
{
    // The own computer answers all four.
    struct Case
    {
        const char *address;
        bool reachable;
        int quality;
    };
    const Case cases[] = {{"127.0.0.1", true, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        Tf_ping p(nullptr, QLatin1String(c.address));
        // Short pause and timeout keep the test quick. They are set before show(), as the check
        // runs once the dialog is on screen.
        p.FPauseMs = 10;
        p.FTimeoutMs = 300;
        p.show();
        // The OK button becomes enabled when the check has ended, which makes it the signal to
        // wait for.
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.b_ok->isEnabled(); }, 20000));
        // This computer answers its own echoes, so not one success means that echoes cannot be
        // sent here, and the test is skipped instead of failing.
        if (c.reachable && p.FPingSuccess == 0)
            GTEST_SKIP() << "no ICMP socket here";
        EXPECT_EQ(p.FReachable, c.reachable);
        EXPECT_EQ(p.pb_ping->value(), 100);
        EXPECT_EQ(p.pb_qualitaet->value(), c.quality);
    }
}

// An operator's account where the system refuses the echo socket (the
// datagram kind under net.ipv4.ping_group_range "1 0", and no raw socket):
// the dialog says why and checks with TCP attempts, where an accepting and
// a refusing port both prove the computer, and a silent address does not.
TEST(WizardUiUnits, AvailabilityCheckWithoutEchoRequestsSaysWhyAndTriesTcp)
{
    // The kernel separates the two numbers with a tab and ends the line; simplified() reduces that
    // to "1 0". A lower bound above the upper one is an empty range, so no group may open the
    // datagram echo socket. Where the file does not exist the test is skipped as well.
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (!range.open(QIODevice::ReadOnly) || range.readAll().simplified() != "1 0")
        GTEST_SKIP() << "echo sockets are not refused here";
    QTcpServer listening, closed;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening once lets the system pick a free port, and closing it again leaves a port that
    // refuses connections. The number has to be read before close(), after which the server no
    // longer reports it.
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case
    {
        const char *address;
        quint16 port;
        bool reachable;
    };
    // Accepting and refusing ports both count as reachable, since a refusal is also an answer from
    // the computer. The last address is from the block reserved for documentation, where no host
    // is expected to answer.
    const Case cases[] = {{"127.0.0.1", listening.serverPort(), true}, {"127.0.0.1", closedPort, true}, {"192.0.2.77", 5311, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port));
        Tf_ping p(nullptr, QLatin1String(c.address));
        // Forces the datagram kind, which the range checked above refuses. Left to choose, an
        // account that may open raw sockets could still send echoes and the TCP way would not be
        // tried.
        p.Pinger()->SetSocketKind(TIcmpPing::SocketKind::Datagram);
        p.FTcpPort = c.port;
        p.FPauseMs = 10;
        p.FTimeoutMs = 300;
        p.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.b_ok->isEnabled(); }, 20000));
        EXPECT_TRUE(p.FViaTcp);
        EXPECT_EQ(p.FReachable, c.reachable);
        // An unreachable computer leaves the quality bar at 5, not at 0.
        EXPECT_EQ(p.pb_qualitaet->value(), c.reachable ? 100 : 5);
        const QLabel *way = p.findChild<QLabel *>(QStringLiteral("l_way"));
        ASSERT_TRUE(way);
        EXPECT_TRUE(way->isVisible());
        EXPECT_TRUE(way->text().contains(QLatin1String("may not send echo requests"))) << way->text().toStdString();
        EXPECT_TRUE(way->text().contains(QStringLiteral("port %1").arg(c.port))) << way->text().toStdString();
    }
}

TEST(WizardUiUnits, AddressSelectionNeedsAChosenRow)
{
    Tf_IPAddressSelect d(nullptr);
    d.AddIP(QStringLiteral("192.168.0.244"), QStringLiteral("eth0"), true, QStringLiteral("192.168.0.10"));
    d.AddIP(QStringLiteral("10.1.1.250"), QStringLiteral("eth1"), false, QStringLiteral("10.1.1.2"));
    ASSERT_EQ(d.lv_ips->topLevelItemCount(), 2);
    EXPECT_EQ(d.lv_ips->topLevelItem(1)->text(3), QStringLiteral("manual"));
    EXPECT_FALSE(d.b_ok->isEnabled()) << "no row focused yet";
    EXPECT_TRUE(d.FSelectedIP.isEmpty());
    // Shown, the list takes the focus and makes its first row current:
    // Enter then confirms nothing.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    d.lv_ips->setFocus();
    // Lets pending focus events run, so the state is checked after the list has reacted to gaining
    // the focus.
    QApplication::processEvents();
    // A current row alone is acceptable here as long as it is not selected: the dialog must tell
    // the focus frame from a choice.
    EXPECT_TRUE(d.lv_ips->currentItem() == nullptr || d.lv_ips->selectedItems().isEmpty());
    QTest::keyClick(d.lv_ips, Qt::Key_Return);
    EXPECT_TRUE(d.isVisible()) << "Enter confirmed a row nobody chose";
    EXPECT_FALSE(d.b_ok->isEnabled());
    EXPECT_TRUE(d.FSelectedIP.isEmpty());
    // A click on a row chooses it; Enter then confirms that row.
    const QRect row = d.lv_ips->visualItemRect(d.lv_ips->topLevelItem(1));
    // Item views take mouse events on their viewport, and visualItemRect is given in the same
    // coordinates. The second row is clicked so that a fallback to the first would show.
    QTest::mouseClick(d.lv_ips->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(d.b_ok->isEnabled());
    EXPECT_EQ(d.FSelectedIP, QStringLiteral("10.1.1.250"));
    QTest::keyClick(d.lv_ips, Qt::Key_Return);
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.FSelectedIP, QStringLiteral("10.1.1.250"));
}

// Standing before the last tests does not leave them out: TEST registers each one during static
// initialisation, before main is entered.
int main(int argc, char **argv) { return RunShellTests(argc, argv); }

namespace {
// Builds an adapter with a fixed mask of 255.255.255.0. The parse results are dereferenced without
// a test, so ip has to be a well-formed IPv4 address.
TAdapterInfo Adapter(const char *ip, unsigned index, const char *name = "eth0")
{
    TAdapterInfo a;
    a.index = index;
    a.description = QLatin1String(name);
    a.ip = *ParseIPv4Strict(QLatin1String(ip));
    a.mask = *ParseIPv4Strict(QStringLiteral("255.255.255.0"));
    return a;
}
} // namespace

TEST(WizardUiUnits, FreeAddressSearchDirectionProgressAndNoOfferWhenAllAnswer)
{
    // The pings record the candidates; the hosts in "live" answer.
    QStringList asked;
    QStringList live;
    // 0 means the host answered and 11010 that it did not. Both lists are captured by reference,
    // so each run can change who is live and read who was asked.
    const TWizardPingFn ping = [&](const QString &a) {
        asked << a;
        return live.contains(a) ? 0 : 11010;
    };
    QList<int> progress;
    TIPAddressList list;
    live = {"192.168.0.245", "192.168.0.246", "192.168.0.249"};
    DetectFreeIPAddresses(list, [] { return QList<TAdapterInfo>{Adapter("192.168.0.244", 2), Adapter("192.168.0.250", 3)}; }, ping,
                          [&](int p) { progress << p; });
    ASSERT_EQ(list.size(), 2u);
    // From host 244 the search counts up: 245 and 246 answer, 247 is silent and becomes the
    // proposal. From host 250 it counts down: 249 answers and 248 is free. Each search stops at
    // its first silent address.
    EXPECT_EQ(asked, (QStringList{"192.168.0.245", "192.168.0.246", "192.168.0.247", "192.168.0.249", "192.168.0.248"}));
    EXPECT_EQ(list[0]->FFreeIPStr, QStringLiteral("192.168.0.247"));
    EXPECT_EQ(list[1]->FFreeIPStr, QStringLiteral("192.168.0.248"));
    // With two adapters each has half of the range, and each of its ten candidates is worth 5. Two
    // answers give 5 and 10; the second adapter starts from 50, so its one answer gives 55. The
    // silent address that ends a search reports nothing.
    EXPECT_EQ(progress, (QList<int>{5, 10, 55}));

    // Every candidate answers: no proposal, and the progress reaches 50, then 100.
    asked.clear();
    progress.clear();
    live.clear();
    // Covers all ten candidates of both adapters: hosts 2 to 11 counting up from 1, and hosts 249
    // down to 240 counting down from 250.
    for (int i = 1; i <= 10; ++i)
        live << QStringLiteral("10.0.0.%1").arg(1 + i) << QStringLiteral("10.0.1.%1").arg(250 - i);
    // The same list is passed again, so the empty proposals checked below also show that the
    // earlier results do not survive a new search.
    DetectFreeIPAddresses(list, [] { return QList<TAdapterInfo>{Adapter("10.0.0.1", 2), Adapter("10.0.1.250", 3)}; }, ping,
                          [&](int p) { progress << p; });
    EXPECT_EQ(asked.size(), 20);
    EXPECT_TRUE(list[0]->FFreeIPStr.isEmpty());
    EXPECT_TRUE(list[1]->FFreeIPStr.isEmpty());
    // If 50 was never reported, indexOf gives -1 and value() then returns 0, so the check fails
    // without reading outside the list.
    EXPECT_EQ(progress.value(progress.indexOf(50)), 50);
    EXPECT_EQ(progress.last(), 100);

    // The real echo: every address of 127/8 answers on this host.
    DetectFreeIPAddresses(list, [] { return QList<TAdapterInfo>{Adapter("127.0.0.1", 1, "lo")}; }, {}, {});
    EXPECT_TRUE(list[0]->FFreeIPStr.isEmpty());

    // Automatic addresses and names.
    TIPAddress a(QStringLiteral("169.254.0.5"), QStringLiteral("255.255.0.0"), 1, false, QStringLiteral("{x}eth1"));
    // The 169.254 prefix alone is not enough: with 0 as third number the address does not count as
    // automatic, with 3 it does. The setter works the flag out anew, while the part in braces is
    // cut from the name.
    EXPECT_FALSE(a.GetAutoAssigned());
    EXPECT_EQ(a.FName, QStringLiteral("eth1"));
    a.SetInterfaceIPStr(QStringLiteral("169.254.3.5"));
    EXPECT_TRUE(a.GetAutoAssigned());
    TIPAddress b(QStringLiteral("1.2.x.4"), QStringLiteral("255.0.0.0"), 1, true, QString());
    // Reading stops at the first part that is no number, so the valid 4 after the x is dropped too
    // and both places stay 0.
    EXPECT_EQ(IPArrayToText(b.FIP), QStringLiteral("1.2.0.0"));
    EXPECT_TRUE(b.GetAutoAssigned());
}

TEST(WizardUiUnits, AssigningAnAddressNeedsASuitableAdapter)
{
    int pings = 0;
    // Counts the call and then reports an answer, so the count at the end tells whether any
    // attempt got as far as a ping.
    const TWizardPingFn ping = [&](const QString &) { return ++pings, 0; };
    EXPECT_EQ(AssignConverterIPAddress({}, QStringLiteral("00C03D112233"), QStringLiteral("192.168.0.50"), ping),
              QStringLiteral("Computer has no active TCP/IP interface"));
    // With the mask from Adapter() the computer only reaches hosts that share its first three
    // numbers, and the wanted address does not.
    EXPECT_EQ(AssignConverterIPAddress({Adapter("10.0.0.1", 2)}, QStringLiteral("00C03D112233"), QStringLiteral("192.168.0.50"), ping),
              QStringLiteral("No suitable TCP/IP interface for given IP address found"));
    // A malformed address gets the same message as an unsuitable network, although its first three
    // numbers would fit this adapter.
    EXPECT_EQ(AssignConverterIPAddress({Adapter("10.0.0.1", 2)}, QStringLiteral("00C03D112233"), QStringLiteral("10.0.0.x"), ping),
              QStringLiteral("No suitable TCP/IP interface for given IP address found"));
    // A MAC address that is not twelve hex digits is refused by the ARP writer.
    const QString bad = AssignConverterIPAddress({Adapter("10.0.0.1", 2)}, QStringLiteral("00C03D1122"), QStringLiteral("10.0.0.9"), ping,
                                                 QStringLiteral("/nonexistent/halvrin"));
    // Adapter and address fit this time, so the refusal comes from the ten-digit MAC address. Only
    // a non-empty text is required, which leaves its wording free.
    EXPECT_FALSE(bad.isEmpty());
    EXPECT_EQ(pings, 0);
}
