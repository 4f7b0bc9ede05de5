#pragma once
// Translation of texts handed to a file's own tr() helper outside a class's
// tr(). lupdate files such a text under the class whose method calls it, so
// the catalogue holds it there; the helper looks it up in those classes'
// contexts, in the order given, and falls back to the source text.

#include <QCoreApplication>
#include <QString>

#include <initializer_list>

inline QString TranslateInContexts(std::initializer_list<const char *> contexts, const char *text)
{
    const QString source = QString::fromUtf8(text);
    for (const char *context : contexts) {
        const QString t = QCoreApplication::translate(context, text);
        if (t != source)
            return t;
    }
    return source;
}
