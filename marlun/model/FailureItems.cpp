/*
 * Cuts failure words out of answer text and splits comma lists into items. FailureItemList
 * prepares the text once, then TakeFailureItem is called on that same string until it returns
 * false, eating the string as it goes. SplitListText is independent of both.
 */
#include "marlun/model/FailureItems.h"

// For "ERR_A,ERR_B)" the calls give ERR_A, then ERR_B with List emptied, then false.
bool TakeFailureItem(QString &List, QString &item)
{
    const qsizetype comma = List.indexOf(QLatin1Char(','));
    if (comma > 0) {
        item = List.left(comma);
        List = List.mid(comma + 1);
    } else {
        const qsizetype close = List.indexOf(QLatin1Char(')'));
        item = close >= 0 ? List.left(close) : QString();
        List.clear();
    }
    if (item.isEmpty())
        return false;
    item = item.trimmed();
    const qsizetype close = item.indexOf(QLatin1Char(')'));
    if (close >= 0)
        item.truncate(close);
    if (item == QLatin1String("ERR_ATTRIBUTE_NOT_AVAILABLE"))
        item = QStringLiteral("ERR_UNKNOWN");
    return true;
}

QString FailureItemList(const QString &fcl)
{
    // A missing ")" or "," gives -1, and the added 1 turns that into 0, so the text stays whole.
    QString list = fcl.mid(fcl.indexOf(QLatin1Char(')')) + 1);
    list = list.mid(list.indexOf(QLatin1Char(',')) + 1);
    return list.trimmed();
}

QStringList SplitListText(const QString &text)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    // A NUL counts as the end of the text, not as a blank, so splitting stops there even when
    // characters follow.
    auto blank = [&](qsizetype i) { return i < n && text.at(i) <= QLatin1Char(' ') && text.at(i) != QChar(0); };
    auto end = [&](qsizetype i) { return i >= n || text.at(i) == QChar(0); };
    while (blank(p))
        ++p;
    // The text a, "b ""c""", gives three items: a, then b "c", then an empty one for the last
    // comma.
    while (!end(p)) {
        QString item;
        if (text.at(p) == QLatin1Char('"')) {
            ++p;
            while (!end(p)) {
                if (text.at(p) == QLatin1Char('"')) {
                    if (p + 1 < n && text.at(p + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (!end(p) && text.at(p) > QLatin1Char(' ') && text.at(p) != QLatin1Char(','))
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (blank(p))
            ++p;
        if (!end(p) && text.at(p) == QLatin1Char(',')) {
            if (end(p + 1))
                items << QString();
            do
                ++p;
            while (blank(p));
        }
        // Anything else right after a quoted item starts the next item.
    }
    // Trimming comes last, so it also strips blanks that quotes had kept at the edges of an item.
    for (QString &item : items)
        item = item.trimmed();
    return items;
}

