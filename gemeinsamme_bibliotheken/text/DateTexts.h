#pragma once
// Dates and times as the user reads and types them: the default locale's
// (QLocale(), set by the program) short date with a four-digit year and its
// long time without a time-zone part. On a German locale "05.01.2027" and
// "14:03:09". Stored texts and lists use these forms, so reading accepts
// exactly what writing produces.

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

namespace DateTexts {

// Short date format of QLocale() with a two-digit year widened to four.
QString DateToText(const QDate &date);
// Long time format of QLocale() with the zone ("t", "tt", ...) removed.
QString TimeToText(const QTime &time);

// Reads what DateToText writes; day and month may also come without their
// leading zero. The year must have four digits. nullopt when unreadable.
std::optional<QDate> TextToDate(const QString &text);
// Reads what TimeToText writes, also without the seconds. nullopt when
// unreadable.
std::optional<QTime> TextToTime(const QString &text);

// The formats behind the functions above (for parsers and column widths).
QString DateFormat();
QString TimeFormat();

} // namespace DateTexts
