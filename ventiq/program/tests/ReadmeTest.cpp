// The texts a newcomer and a site's IT person follow: the developer README,
// the site guide the package ships and the communication process's README.
// Every code block in them is closed and stands apart from the text (a line
// copied from it is the command alone), and every menu path they quote
// ("Options > Change password", "Hilfe > Inhalt") is in the menus of the real
// program's windows, in English and in German.

#include "testsupport/ventiq/VentiqHarness.h"

#include "ventiq/core/LanguageSupport.h"
#include "ventiq/program/ProgramWindows.h"

#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QStringList kDocuments = {QStringLiteral("README.md"), QStringLiteral("packaging/site-guide.md"),
                                QStringLiteral("dravik/README.md")};

QString sourceFile(const QString &relative)
{
    return qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QLatin1Char('/') + relative;
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

int indentOf(const QString &line)
{
    int n = 0;
    while (n < line.size() && line.at(n) == QLatin1Char(' '))
        ++n;
    return n;
}

// Problems of the code blocks of one Markdown text, each with its line: a
// fence that is never closed, and an indented block (four spaces deeper than
// the text it follows, after a blank line) or a fence that the next text
// follows without a blank line, which glues that text to the command.
QStringList codeBlockProblems(const QString &name, const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList problems;
    auto at = [&name](int i) { return name + QStringLiteral(":%1: ").arg(i + 1); };
    int fenceOpen = -1;  // line of the open fence
    int blockIndent = -1; // indentation of the indented block we are in
    int textIndent = 0;  // indentation of the last line of text
    bool afterBlank = true;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const bool blank = line.trimmed().isEmpty();
        if (fenceOpen >= 0) {
            if (line.trimmed().startsWith(QLatin1String("```"))) {
                fenceOpen = -1;
                if (i + 1 < lines.size() && !lines.at(i + 1).trimmed().isEmpty())
                    problems << at(i + 1) + QStringLiteral("text right after a closing fence: ") + lines.at(i + 1);
            }
            continue;
        }
        if (line.trimmed().startsWith(QLatin1String("```"))) {
            fenceOpen = i;
            continue;
        }
        if (blank) {
            afterBlank = true;
            continue;
        }
        const int indent = indentOf(line);
        if (blockIndent >= 0 && indent >= blockIndent) {
            afterBlank = false;
            continue;
        }
        if (blockIndent >= 0 && !afterBlank)
            problems << at(i) + QStringLiteral("text glued onto the code block above it: ") + line;
        blockIndent = -1;
        if (afterBlank && indent >= textIndent + 4 && i > 0) {
            blockIndent = indent;
        } else {
            textIndent = indent;
            // A list item's text starts after its marker.
            static const QRegularExpression marker(QStringLiteral("^ *([-*]|\\d+\\.) +"));
            if (const auto m = marker.match(line); m.hasMatch())
                textIndent = int(m.capturedLength());
        }
        afterBlank = false;
    }
    if (fenceOpen >= 0)
        problems << at(fenceOpen) + QStringLiteral("code fence never closed");
    return problems;
}

// "Options > Change password" for every entry of a menu bar, the mnemonic
// marks taken out; a sub-menu gives its own path and those of its entries.
void collectMenuPaths(QMenu *menu, const QString &path, QSet<QString> &paths)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        QString text = a->text();
        text.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        const QString here = path.isEmpty() ? text : path + QStringLiteral(" > ") + text;
        paths.insert(here);
        if (a->menu())
            collectMenuPaths(a->menu(), here, paths);
    }
}

void collectWindowMenus(QWidget *window, QSet<QString> &paths)
{
    for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        QMenu all;
        all.addActions(bar->actions());
        collectMenuPaths(&all, QString(), paths);
    }
}

// The paths a document quotes: a word followed by " > " starts one; the
// longest known path that the text there begins with is the one quoted. A
// quoted path that no window has comes back as the text it starts.
QStringList unknownMenuPaths(const QString &document, const QSet<QString> &paths)
{
    QString flat = document;
    flat.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    flat.remove(QLatin1Char('`'));
    QStringList unknown;
    static const QRegularExpression start(QStringLiteral("(?<!> )(?<![\\w/&-])([\\w/&-]+) > "));
    for (auto it = start.globalMatch(flat); it.hasNext();) {
        const auto m = it.next();
        const QString rest = flat.mid(m.capturedStart(1)).remove(QLatin1Char('"'));
        bool found = false;
        for (const QString &p : paths)
            if (rest.startsWith(p) && p.contains(QLatin1String(" > ")) &&
                (rest.size() == p.size() || !rest.at(p.size()).isLetterOrNumber())) {
                found = true;
                break;
            }
        if (!found)
            unknown << rest.left(60);
    }
    return unknown;
}

// The source-tree paths a text names ("marlun/model/sql/default-modbus.model",
// "ventiq/settings/UserDialogs" for its .cpp and .h) that are not in the
// tree; absolute paths and those under other folders are not the tree's.
QStringList missingSourcePaths(const QString &text)
{
    static const QRegularExpression path(QStringLiteral(
        "(?<![\\w./$~-])((?:marlun|dravik|ventiq|packaging|scripts|testsupport|tools|buslib|gemeinsamme_bibliotheken|bench|cmake|config)"
        "/[\\w./-]*\\w)"));
    QStringList missing;
    for (auto it = path.globalMatch(text); it.hasNext();) {
        const QString p = it.next().captured(1);
        if (!QFileInfo::exists(sourceFile(p)) && !QFileInfo::exists(sourceFile(p + QStringLiteral(".cpp"))) &&
            !QFileInfo::exists(sourceFile(p + QStringLiteral(".h"))))
            missing << p;
    }
    return missing;
}

} // namespace

// What a newcomer takes from the texts holds in the tree: every file of the
// source tree they name is there (the simulator's model file among them),
// and no build step count is given (it changes with every new source file).
TEST(ReadmeFacts, NamedSourceFilesExistAndNoBuildStepCountIsGiven)
{
    for (const QString &name : kDocuments) {
        SCOPED_TRACE(name.toStdString());
        const QString text = readText(sourceFile(name));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_EQ(missingSourcePaths(text).join(QLatin1Char('\n')).toStdString(), "");
        static const QRegularExpression steps(QStringLiteral("build steps|\\b\\d+ (build )?steps\\b"), QRegularExpression::CaseInsensitiveOption);
        EXPECT_FALSE(steps.match(text).hasMatch()) << steps.match(text).captured(0).toStdString();
    }
    // The check itself: a moved model file, a stem of a .cpp, a system path.
    EXPECT_EQ(missingSourcePaths(QStringLiteral("fansim marlun/model/sql/none.model, `ventiq/settings/UserDialogs`, /usr/lib/ventiq/dravik")),
              QStringList{QStringLiteral("marlun/model/sql/none.model")});
    // The first steps start the simulator with a model file of the tree.
    EXPECT_TRUE(readText(sourceFile(QStringLiteral("README.md"))).contains(QStringLiteral("build/bin/fansim marlun/model/sql/default-modbus.model")));
}

TEST(ReadmeMarkdown, EveryCodeBlockIsClosedAndStandsApartFromItsText)
{
    for (const QString &name : kDocuments) {
        const QString text = readText(sourceFile(name));
        ASSERT_FALSE(text.isEmpty()) << "cannot read " << name.toStdString();
        EXPECT_EQ(codeBlockProblems(name, text).join(QLatin1Char('\n')).toStdString(), "");
    }
    // The check itself: the install line with the next paragraph glued on,
    // an open fence.
    EXPECT_EQ(codeBlockProblems(QStringLiteral("t"), QStringLiteral("Text:\n\n    apt install ./x.deb Installing\nthe package\n")).size(), 1);
    EXPECT_EQ(codeBlockProblems(QStringLiteral("t"), QStringLiteral("- item\n  text:\n\n      cmd\n\n  more\n")).size(), 0);
    EXPECT_EQ(codeBlockProblems(QStringLiteral("t"), QStringLiteral("```sh\ncmd\n")).size(), 1);
}

// The main window with every area's entries, the failure list and the
// computers and interfaces dialog (whose own menus the first steps use),
// once in English and once in German.
TEST(ReadmeMenus, EveryQuotedMenuPathIsInTheProgramsMenus)
{
    RegisterProgramWindows();
    TVentiqHarness h;
    ASSERT_TRUE(h.Start()) << h.Error().toStdString();
    ASSERT_TRUE(h.StartMainWindow(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword)))
        << h.Error().toStdString();
    const QString base = QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq"));
    Tf_Struktur *main = h.Window();
    // Each window is opened from the main window's menu, its menus read, and
    // closed again (an open one keeps the main window's menu off).
    auto readWindowOpenedBy = [&](const QString &action, QSet<QString> &paths) {
        QAction *entry = main->Action(action);
        EXPECT_TRUE(QTest::qWaitFor([entry] { return entry->isEnabled(); }, 20000)) << action.toStdString();
        QSet<QWidget *> before;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                before.insert(w);
        entry->trigger();
        QWidget *opened = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && !before.contains(w) && !w->findChildren<QMenuBar *>().isEmpty())
                    opened = w;
            return opened != nullptr;
        }, 20000)) << action.toStdString();
        if (!opened)
            return;
        collectWindowMenus(opened, paths);
        opened->close();
        EXPECT_TRUE(QTest::qWaitFor([entry] { return entry->isEnabled(); }, 20000)) << action.toStdString();
    };
    QSet<QString> paths;
    for (int lcid : {9, 1031}) {
        SCOPED_TRACE(lcid);
        ASSERT_TRUE(ApplyLanguage(lcid, true, base));
        collectWindowMenus(main, paths);
        readWindowOpenedBy(QStringLiteral("mi_FailureList"), paths);
        readWindowOpenedBy(QStringLiteral("mi_ComputerInterfaces"), paths);
    }
    ApplyLanguage(9, true, base);
    // Both languages were there.
    ASSERT_TRUE(paths.contains(QStringLiteral("Help > Index")));
    ASSERT_TRUE(paths.contains(QStringLiteral("Hilfe > Inhalt")));
    for (const QString &name : kDocuments) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(unknownMenuPaths(readText(sourceFile(name)), paths).join(QLatin1Char('\n')).toStdString(), "");
    }
    // The check itself: a stray mnemonic mark and an entry of no menu.
    EXPECT_EQ(unknownMenuPaths(QStringLiteral("in Options > \"Re&mote control settings\" and Help > Contents"), paths),
              (QStringList{QStringLiteral("Options > Re&mote control settings and Help > Contents"), QStringLiteral("Help > Contents")}));
    ASSERT_TRUE(h.Quit());
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
