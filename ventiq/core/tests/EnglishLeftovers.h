#pragma once
// Finds English texts left in windows that should show German: every text a
// window shows (captions, labels, buttons, menus, tabs, headers, hints) is
// looked up among the English source texts of the German catalogue whose
// German differs; a text that is also some German translation is no proof
// and is left out.

#include <QAbstractButton>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>
#include <QXmlStreamReader>

namespace englishleftovers {

// The English sources of the German catalogue that read differently in German.
inline QSet<QString> Marks()
{
    QSet<QString> english, german;
    QFile ts(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/ventiq/core/translations/Ventiq_de.ts"));
    if (!ts.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&ts);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.name() == QLatin1String("translation") || xml.name() == QLatin1String("numerusform")) {
            const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!translation.isEmpty() && translation != source) {
                english << source;
                german << translation;
            }
        }
    }
    return english - german;
}

inline void menuTexts(const QList<QAction *> &actions, const QString &where, const QSet<QString> &marks, QStringList &found)
{
    for (QAction *a : actions) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        if (marks.contains(a->text()))
            found << where + QStringLiteral(" menu: ") + a->text();
        if (marks.contains(a->toolTip()))
            found << where + QStringLiteral(" hint: ") + a->toolTip();
        if (a->menu())
            menuTexts(a->menu()->actions(), where, marks, found);
    }
}

// The English texts that the window and its visible parts still show.
inline QStringList In(QWidget *window, const QSet<QString> &marks)
{
    QStringList found;
    const QString where = window->metaObject()->className();
    auto check = [&](const char *kind, const QString &text) {
        if (marks.contains(text))
            found << where + QLatin1Char(' ') + QLatin1String(kind) + QStringLiteral(": ") + text;
    };
    check("caption", window->windowTitle());
    QList<QWidget *> parts = window->findChildren<QWidget *>();
    parts.prepend(window);
    for (QWidget *w : parts) {
        if (w != window && (!w->isVisibleTo(window) || w->isWindow()))
            continue;
        check("hint", w->toolTip());
        if (auto *l = qobject_cast<QLabel *>(w))
            check("label", l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            check("button", b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            check("group", g->title());
        else if (auto *d = qobject_cast<QDockWidget *>(w))
            check("caption", d->windowTitle());
        else if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                check("tab", t->tabText(i));
        else if (auto *tree = qobject_cast<QTreeWidget *>(w))
            for (int i = 0; i < tree->columnCount(); ++i)
                check("column", tree->headerItem()->text(i));
        else if (auto *m = qobject_cast<QMenuBar *>(w))
            menuTexts(m->actions(), where, marks, found);
    }
    return found;
}

} // namespace englishleftovers
