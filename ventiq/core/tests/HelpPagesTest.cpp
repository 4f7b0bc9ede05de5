// The help pages shipped next to the program: every topic a window opens has
// a page in English and in each catalogue language, the pages' links lead to
// pages that exist, and the Help entries hand the right page to the desktop
// (caught by THelpPageCatcher, no browser). Also the English catalogue's
// part: texts the windows keep in German in their source read English.

#include "testsupport/ventiq/VentiqHarness.h"

#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/alarms/FailureReaction.h"
#include "ventiq/core/FanInfoEntry.h"
#include "ventiq/core/FanStructureWindow.h"
#include "ventiq/settings/Optionen.h"
#include "ventiq/settings/UserAdministration.h"
#include "ventiq/timeswitch/RelaySettingsTimerForm.h"
#include "ventiq/timeswitch/TimeSwitchDlg.h"
#include "ventiq/wizard/TolvaComputerUndSchnittstellen.h"
#include "ventiq/wizard/TolvaIPAddressSelect.h"
#include "ventiq/wizard/UpDialogStepPosition.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);

QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }
QString helpDir() { return QDir(binDir()).filePath(QStringLiteral("help")); }

// The help topics the windows open: the fixed topics in the sources and the
// topics of the assistant's pages in both of its orders.
QList<int> topicsOfTheWindows()
{
    QSet<int> ids;
    // A topic is a number or a named integer constant of the sources (a
    // variable argument stands for the assistant's pages, read below).
    const QRegularExpression call(QStringLiteral("ShowHelpContext\\(\\s*(\\w+)"));
    const QRegularExpression constant(QStringLiteral("constexpr\\s+int\\s+(\\w+)\\s*=\\s*(\\d+)\\s*;"));
    QHash<QString, int> constants;
    QStringList topics;
    QDirIterator it(QDir(qEnvironmentVariable("VENTIQ_SOURCE_DIR")).filePath(QStringLiteral("ventiq")),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/tests/")))
            continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(f.readAll());
        for (const auto &m : call.globalMatch(source))
            topics << m.captured(1);
        for (const auto &m : constant.globalMatch(source))
            constants.insert(m.captured(1), m.captured(2).toInt());
    }
    for (const QString &topic : topics) {
        bool number = false;
        const int id = topic.toInt(&number);
        if (number)
            ids << id;
        else if (constants.contains(topic))
            ids << constants.value(topic);
    }
    for (TDialogMode mode : {dmLarge, dmSmall}) {
        TDialogStepPosition steps(mode);
        for (int p = pStart; p <= pFinish; ++p) {
            steps.CurrentStep = TDialogPosition(p);
            if (const int id = steps.GetHelpContextID(); id > 0)
                ids << id;
        }
    }
    QList<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Problems of one page: missing, without a title, or a link to a file that
// does not exist.
QString pageProblem(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return path + QStringLiteral(": missing");
    const QString html = QString::fromUtf8(f.readAll());
    const QRegularExpression title(QStringLiteral("<title>([^<]+)</title>"));
    if (!title.match(html).hasMatch())
        return path + QStringLiteral(": no title");
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#:]+)\""));
    for (const auto &m : link.globalMatch(html))
        if (!QFileInfo::exists(QFileInfo(path).dir().filePath(m.captured(1))))
            return path + QStringLiteral(": broken link ") + m.captured(1);
    return QString();
}
} // namespace

TEST(HelpPages, EveryTopicOfTheWindowsHasAPageInEveryCatalogueLanguage)
{
    const QList<int> topics = topicsOfTheWindows();
    // The main window's index, the parameter editor, the assistant's pages ...
    for (int id : {10, 41, 81, 311, 341, 371, 1094})
        EXPECT_TRUE(topics.contains(id)) << id;
    ASSERT_GE(topics.size(), 30);
    // The catalogue languages besides the built-in English: DEU.
    QStringList languages;
    for (int lcid : ListLanguageLibraries(QDir(binDir()).filePath(QStringLiteral("Ventiq"))))
        if (LocaleTable::Primary(lcid) != 9)
            languages << LocaleTable::Abbreviation(lcid);
    EXPECT_TRUE(languages.contains(QStringLiteral("DEU"))) << languages.join(QLatin1Char(' ')).toStdString();
    QStringList problems;
    for (int id : topics) {
        for (const QString &sub : QStringList{QString()} + languages) {
            const QString page = QDir(helpDir()).filePath((sub.isEmpty() ? QString() : sub + QLatin1Char('/')) + QStringLiteral("%1.html").arg(id));
            if (const QString p = pageProblem(page); !p.isEmpty())
                problems << p;
        }
    }
    EXPECT_EQ(problems.join(QLatin1Char('\n')).toStdString(), "");
}

// The help window stands beside the window it helps, whole on the screen:
// right of it, else left, else on the wider side narrowed to it, else over
// the helped window's right part (a maximised main window), never over its
// menu and tree at the left.
TEST(HelpPages, TheHelpWindowStandsBesideTheWindowItHelps)
{
    const QRect room(0, 0, 1920, 1050);
    const QSize frame(870, 750);
    const struct
    {
        const char *name;
        QRect helped, expected, focus;
    } cases[] = {
        {"over the left part where the right one holds the field asked about", QRect(200, 100, 1500, 600), QRect(0, 100, 870, 750),
         QRect(1000, 300, 180, 22)},
        {"room on the right", QRect(100, 100, 700, 500), QRect(800, 100, 870, 750), QRect()},
        {"room on the left", QRect(1000, 100, 900, 600), QRect(130, 100, 870, 750), QRect()},
        {"narrowed on the wider side", QRect(200, 100, 900, 600), QRect(1100, 100, 820, 750), QRect()},
        {"low on the screen", QRect(100, 700, 700, 300), QRect(800, 300, 870, 750), QRect()},
        {"a maximised window", room, QRect(1050, 0, 870, 750), QRect()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = THelpWindow::PlaceBeside(c.helped, frame, room, c.focus);
        EXPECT_EQ(r, c.expected);
        EXPECT_TRUE(room.contains(r)) << "whole on the screen";
        if (c.focus.isValid()) {
            EXPECT_FALSE(r.intersects(c.focus)) << "over the control asked about";
        } else if (c.helped != room) {
            EXPECT_FALSE(r.intersects(c.helped)) << "over the helped window";
        }
    }
}

// The statistics page says what its warning counter counts (the fans whose
// status word is a warning) and that the "Active warnings" list of the
// parameter editor is another thing, in English and German.
TEST(HelpPages, TheStatisticsPageSaysWhatTheWarningCounterCounts)
{
    const struct
    {
        const char *folder, *counter, *statusWord, *editorList;
    } cases[] = {{"", "\"Group warnings\"", "status word is a warning", "\"Active warnings\""},
                 {"DEU/", "\"Gruppenwarnungen\"", "Statuswort jetzt eine Warnung", "\"Aktive Warnungen\""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        QFile f(QDir(helpDir()).filePath(QLatin1String(c.folder) + QStringLiteral("1454.html")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        const qsizetype item = html.indexOf(QString::fromUtf8(c.counter));
        ASSERT_GE(item, 0);
        const QString line = html.mid(item, html.indexOf(QStringLiteral("</li>"), item) - item);
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.statusWord))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(c.editorList))) << line.toStdString();
    }
}

// The contents page lists the topics by the main window's menus, the first
// steps first, and the assistant's pages together, in the order of its
// steps; every page shipped is listed, in English and in German.
TEST(HelpPages, TheContentsFollowTheMenusWithTheFirstStepsFirstAndTheAssistantInItsOrder)
{
    // The assistant's pages in the order its large and its small form reach them.
    QList<QList<int>> assistantOrders;
    for (TDialogMode mode : {dmLarge, dmSmall}) {
        TDialogStepPosition steps(mode);
        QList<int> order;
        for (int p = pStart; p <= pFinish; ++p) {
            steps.CurrentStep = TDialogPosition(p);
            if (const int id = steps.GetHelpContextID(); id > 0 && !order.contains(id))
                order << id;
        }
        assistantOrders << order;
    }
    const QRegularExpression heading(QStringLiteral("<h3>([^<]+)</h3>"));
    const QRegularExpression link(QStringLiteral("<a href=\"(\\d+)\\.html\">"));
    for (const QString &sub : {QString(), QStringLiteral("DEU/")}) {
        SCOPED_TRACE(sub.toStdString());
        QFile f(QDir(helpDir()).filePath(sub + QStringLiteral("10.html")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        // The sections with their pages.
        QStringList headings;
        QList<QList<int>> pages;
        int from = 0;
        for (auto m = heading.match(html, from); m.hasMatch(); m = heading.match(html, from)) {
            headings << m.captured(1);
            from = m.capturedEnd();
            const int end = html.indexOf(QStringLiteral("<h3>"), from);
            QList<int> ids;
            for (const auto &l : link.globalMatch(html.mid(from, end < 0 ? -1 : end - from)))
                ids << l.captured(1).toInt();
            pages << ids;
        }
        const QStringList expected = sub.isEmpty()
            ? QStringList{QStringLiteral("First steps"), QStringLiteral("The main window"), QStringLiteral("File"),
                          QStringLiteral("File &gt; Configuration assistant"), QStringLiteral("Options"),
                          QStringLiteral("When something does not work")}
            : QStringList{QStringLiteral("Erste Schritte"), QStringLiteral("Das Hauptfenster"), QStringLiteral("Datei"),
                          QStringLiteral("Datei &gt; Konfigurationsassistent"), QStringLiteral("Optionen"),
                          QStringLiteral("Wenn etwas nicht funktioniert")};
        ASSERT_EQ(headings, expected);
        // The first steps: the interfaces, then the assistant.
        EXPECT_EQ(pages[0], (QList<int>{311, 371}));
        // Each step's page of either form of the assistant comes after the
        // page of the step before it.
        const QList<int> &assistant = pages[3];
        for (const QList<int> &order : assistantOrders) {
            int last = -1;
            for (int id : order) {
                const int at = int(assistant.indexOf(id));
                EXPECT_GT(at, last) << "page " << id << " of the assistant";
                last = std::max(last, at);
            }
        }
        // Every page shipped is listed.
        QSet<int> listed;
        for (const QList<int> &ids : pages)
            listed.unite(QSet<int>(ids.begin(), ids.end()));
        for (const QFileInfo &page : QDir(QDir(helpDir()).filePath(sub)).entryInfoList({QStringLiteral("*.html")}, QDir::Files)) {
            if (page.baseName() != QLatin1String("10")) {
                EXPECT_TRUE(listed.contains(page.baseName().toInt())) << page.fileName().toStdString() << " is not in the contents";
            }
        }
    }
}

class HelpEntries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Start()) << h.Error().toStdString();
        ASSERT_TRUE(h.StartMainWindow(kAdmin, kAdminPassword)) << h.Error().toStdString();
    }
    void TearDown() override { ApplyLanguage(9, true, QDir(binDir()).filePath(QStringLiteral("Ventiq"))); }
    TVentiqHarness h;
};

TEST_F(HelpEntries, OpenThePageOfTheirTopicInTheLanguageShown)
{
    THelpPageCatcher pages;
    MessageMark boxes;
    Tf_Struktur *w = h.Window();
    const QString base = QDir(binDir()).filePath(QStringLiteral("Ventiq"));
    const QString help = QFileInfo(helpDir()).canonicalFilePath();
    auto opened = [&] { return pages.Opened.isEmpty() ? QString() : QFileInfo(pages.Opened.takeLast()).canonicalFilePath(); };

    // English (the default catalogue): the main window's Help > Index and
    // the user administration's Help button and menu entry (F1).
    ASSERT_EQ(CurrentResourceLocale(), 9);
    w->Action(QStringLiteral("mi_Index"))->trigger();
    EXPECT_EQ(opened(), help + QStringLiteral("/10.html"));
    {
        Tf_Berechtigung admin(h.Data(), nullptr);
        QToolButton *button = nullptr;
        for (QToolButton *b : admin.findChildren<QToolButton *>())
            if (b->text() == QLatin1String("Help"))
                button = b;
        ASSERT_NE(button, nullptr) << "the tool bar's help button reads \"Help\" in English";
        button->click();
        EXPECT_EQ(opened(), help + QStringLiteral("/41.html"));
        QAction *f1 = nullptr;
        for (QAction *a : admin.findChildren<QAction *>())
            if (a->shortcut() == QKeySequence(Qt::Key_F1))
                f1 = a;
        ASSERT_NE(f1, nullptr);
        f1->trigger();
        EXPECT_EQ(opened(), help + QStringLiteral("/41.html"));
    }

    // Without a page: the message, nothing handed over.
    EXPECT_TRUE(boxes.Boxes().isEmpty()) << boxes.Boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(HelpPagePath(999999, binDir()).isEmpty());
    ShowHelpContext(999999, binDir());
    EXPECT_TRUE(pages.Opened.isEmpty());
    ASSERT_EQ(boxes.Boxes().size(), 1);
    EXPECT_EQ(boxes.Boxes()[0], QStringLiteral("information: No help is installed."));

    // German: the German pages, and the user administration's texts as
    // their source gives them.
    ASSERT_TRUE(ApplyLanguage(1031, true, base));
    w->Action(QStringLiteral("mi_Index"))->trigger();
    EXPECT_EQ(opened(), help + QStringLiteral("/DEU/10.html"));
    {
        Tf_Berechtigung admin(h.Data(), nullptr);
        bool hilfe = false;
        for (QToolButton *b : admin.findChildren<QToolButton *>())
            hilfe = hilfe || b->text() == QLatin1String("Hilfe");
        EXPECT_TRUE(hilfe);
    }
    EXPECT_EQ(QFileInfo(HelpPagePath(341, binDir())).canonicalFilePath(), help + QStringLiteral("/DEU/341.html"));

}

// F1 in each window opens the window's page, whether the window binds F1
// itself or names its topic to the program's shared F1: pressed on the
// control that has the focus, and on the window itself.
TEST_F(HelpEntries, F1InEveryWindowOpensItsPage)
{
    Tf_Struktur *w = h.Window();
    const struct
    {
        const char *name;
        int topic;
        std::function<QWidget *()> make;
    } windows[] = {
        {"user administration", 41, [&] { return new Tf_Berechtigung(h.Data(), w); }},
        {"display settings", 60, [&] { return new Tf_Optionen(w, h.Data()->DisplayProperties(), h.Data()); }},
        {"fan information", 61, [&] { return new Tf_FanInfoEntry(h.Data(), w->f_FanStruktur, w); }},
        {"failure reactions", 81, [&] { return new Tf_FehlerReaktion(w, h.Data()); }},
        {"time switch", 282, [&] { return new TTimeSwitchDlg(h.Data(), w->f_FanStruktur, w); }},
        {"computers and interfaces", 311, [&] { return new Tf_ComputerUndSchnittstellen(w, h.Data()); }},
        {"converter address", 491, [&] { return new Tf_IPAddressSelect(w); }},
        {"IO switch times", 1304, [&] { return new TIOSettingsTimerForm(w, 10, 20, QString(), true); }},
    };
    const QString help = QFileInfo(helpDir()).canonicalFilePath();
    for (const auto &row : windows) {
        SCOPED_TRACE(row.name);
        QWidget *window = row.make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QApplication::processEvents();
        QWidget *focus = window->focusWidget() ? window->focusWidget() : window;
        for (QWidget *target : {focus, window}) {
            THelpPageCatcher pages;
            QTest::keyClick(target, Qt::Key_F1);
            ASSERT_EQ(pages.Opened.size(), 1) << target->metaObject()->className();
            EXPECT_EQ(QFileInfo(pages.Opened[0]).canonicalFilePath(), help + QStringLiteral("/%1.html").arg(row.topic));
        }
        delete window;
    }
}

namespace {
// Clicks the link whose text is text in the help window's browser.
bool clickLink(THelpWindow *w, const QString &text)
{
    const QTextCursor c = w->Browser()->document()->find(text);
    if (c.isNull())
        return false;
    QTextCursor middle(w->Browser()->document());
    middle.setPosition((c.selectionStart() + c.selectionEnd()) / 2);
    w->Browser()->ensureCursorVisible();
    const QPoint at = w->Browser()->cursorRect(middle).center();
    QTest::mouseClick(w->Browser()->viewport(), Qt::LeftButton, {}, at);
    return true;
}
} // namespace

// Help is the program's own window over the shipped pages: a topic opens its
// page, a link opens the next page in the same window, Back returns; a page
// that is missing or unreadable says so in the window, which stays usable.
TEST_F(HelpEntries, TheHelpWindowShowsThePagesFollowsLinksAndGoesBack)
{
    THelpPageCatcher pages;
    const QString help = QFileInfo(helpDir()).canonicalFilePath();
    auto shown = [](THelpWindow *w) { return QFileInfo(w->Page()).canonicalFilePath(); };
    h.Window()->Action(QStringLiteral("mi_Index"))->trigger();
    THelpWindow *w = THelpWindow::Current();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(shown(w), help + QStringLiteral("/10.html"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ventiq help: contents"));
    EXPECT_TRUE(w->Browser()->toPlainText().contains(QStringLiteral("How to")));
    EXPECT_FALSE(w->BackButton()->isEnabled());

    ASSERT_TRUE(clickLink(w, QStringLiteral("Authorizations and configurations")));
    EXPECT_EQ(shown(w), help + QStringLiteral("/41.html"));
    ASSERT_TRUE(w->BackButton()->isEnabled());
    w->BackButton()->click();
    EXPECT_EQ(shown(w), help + QStringLiteral("/10.html"));

    // A second topic comes into the same window.
    ShowHelpContext(81, binDir());
    EXPECT_EQ(THelpWindow::Current(), w);
    EXPECT_EQ(shown(w), help + QStringLiteral("/81.html"));
    EXPECT_EQ(pages.Opened.size(), 3);

    // A link to a page that is not there, and a page that cannot be read.
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("1.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>One</title></head><body><p><a href=\"2.html\">Gone</a> <a href=\"3.html\">Locked</a></p></body></html>");
    page.close();
    // A folder of the page's name is no page to read (also for root, whom
    // file permissions do not stop).
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("3.html")));
    THelpWindow::ShowPage(page.fileName());
    ASSERT_EQ(w->windowTitle(), QStringLiteral("One"));
    for (const char *link : {"Gone", "Locked"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(clickLink(w, QString::fromLatin1(link)));
        // Said above the page, which stays with its history.
        ASSERT_TRUE(w->Message()->isVisible());
        const QString text = w->Message()->text();
        EXPECT_TRUE(text.contains(QStringLiteral("is missing or cannot be read"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(link) == QLatin1String("Gone") ? QStringLiteral("2.html") : QStringLiteral("3.html")));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("One"));
        EXPECT_EQ(QFileInfo(w->Page()).fileName(), QStringLiteral("1.html"));
    }
    // Back leaves the message with the page.
    w->BackButton()->click();
    EXPECT_FALSE(w->Message()->isVisible());
    EXPECT_EQ(shown(w), help + QStringLiteral("/81.html"));
    THelpWindow::ShowPage(page.fileName());
    // A link out of the help starts no program.
    Q_EMIT w->Browser()->anchorClicked(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("One"));
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
