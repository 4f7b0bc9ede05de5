#include "gemeinsamme_bibliotheken/text/DateTexts.h"

#include <QLocale>

namespace DateTexts {

namespace {

// Calls fn(index, length) for every run of the letter `letter` outside quoted
// literals of a Qt date/time format, from the end backwards, so that fn may
// change the text behind the current run.
template <typename Fn>
void ForEachRun(const QString &format, QChar letter, Fn fn)
{
    struct Run {
        qsizetype start, length;
    };
    QList<Run> runs;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && c == letter) {
            qsizetype j = i;
            while (j < format.size() && format.at(j) == letter)
                ++j;
            runs.append({i, j - i});
            i = j;
            continue;
        }
        ++i;
    }
    for (qsizetype k = runs.size() - 1; k >= 0; --k)
        fn(runs[k].start, runs[k].length);
}

QString WithFourDigitYear(QString format)
{
    ForEachRun(format, u'y', [&](qsizetype start, qsizetype length) {
        if (length == 2)
            format.replace(start, length, QStringLiteral("yyyy"));
    });
    return format;
}

// Day and month with one letter: reads both "5" and "05".
QString Relaxed(QString format)
{
    for (QChar letter : {u'd', u'M'}) {
        ForEachRun(format, letter, [&](qsizetype start, qsizetype length) {
            if (length == 2)
                format.replace(start, length, QString(letter));
        });
    }
    return format;
}

QString WithoutZone(QString format)
{
    ForEachRun(format, u't', [&](qsizetype start, qsizetype length) { format.remove(start, length); });
    // Blanks the zone leaves behind: at either end and doubled inside.
    format = format.trimmed();
    while (format.contains(QStringLiteral("  ")))
        format.replace(QStringLiteral("  "), QStringLiteral(" "));
    return format;
}

// The time format without its seconds and the separator before them
// ("HH:mm:ss" -> "HH:mm"); empty when the format has no such separator.
QString WithoutSeconds(QString format)
{
    bool removed = false;
    ForEachRun(format, u's', [&](qsizetype start, qsizetype length) {
        if (removed)
            return;
        qsizetype from = start;
        while (from > 0 && !format.at(from - 1).isLetterOrNumber() && format.at(from - 1) != u'\''
               && !format.at(from - 1).isSpace())
            --from;
        if (from == start)
            return;
        format.remove(from, start + length - from);
        removed = true;
    });
    return removed ? format : QString();
}

} // namespace

QString DateFormat()
{
    return WithFourDigitYear(QLocale().dateFormat(QLocale::ShortFormat));
}

QString TimeFormat()
{
    return WithoutZone(QLocale().timeFormat(QLocale::LongFormat));
}

QString DateToText(const QDate &date)
{
    return QLocale().toString(date, DateFormat());
}

QString TimeToText(const QTime &time)
{
    return QLocale().toString(time, TimeFormat());
}

std::optional<QDate> TextToDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QLocale locale;
    // A parsed date counts only when writing it back in the same format gives
    // the text again: a two-digit year must not become the year 27.
    for (const QString &format : {DateFormat(), Relaxed(DateFormat())}) {
        const QDate date = locale.toDate(trimmed, format);
        if (date.isValid() && locale.toString(date, format) == trimmed)
            return date;
        // The relaxed form also accepts a text with leading zeros.
        if (date.isValid() && locale.toString(date, DateFormat()) == trimmed)
            return date;
    }
    return std::nullopt;
}

std::optional<QTime> TextToTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QLocale locale;
    const QString full = TimeFormat();
    for (const QString &format : {full, WithoutSeconds(full)}) {
        if (format.isEmpty())
            continue;
        const QTime time = locale.toTime(trimmed, format);
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

} // namespace DateTexts
