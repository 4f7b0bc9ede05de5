#pragma once
// Text routines for FCL lines: the fan address of a line, the parts of an
// answer line and of a command line, and the standard query lines.
//
// The position arithmetic is shared with every peer that parses FCL (main
// program, API library, communication process), so it is kept exactly as the
// peers do it; none of these routines throws.

#include <QString>

#include <cstdint>

// One parsed FCL line (answer or command).
struct TAnswerRecord
{
    int32_t interfaceID = -1;  // -1 when the line had no (or no numeric) interface part
    QString ventilatoradresse; // bus address as written in the line, e.g. 12/3 or 17
    QString FCLFanAddress;     // interface id ":" bus address; empty when the bus address is empty
    QString befehl;            // command word
    QString parameter;         // attribute
    QString wert;              // value
    QString status;            // status or error word of an answer
};

// The bus address part of a command or answer line ("" when there is none).
QString GetFCLFanAddress(const QString &line);

// Fills rec from an answer line ("RETURN(...);"). A line without RETURN gives
// interface -1 and empty texts. A non-numeric interface part is logged and the
// line is treated as one without interface (interface -1).
void ParseFCLAnswer(const QString &line, TAnswerRecord &rec);

// Fills rec from a command line (a RETURN line is accepted too). Same
// handling of a non-numeric interface part as ParseFCLAnswer.
void ParseFCLCommand(const QString &line, TAnswerRecord &rec);

// The standard query line of a fan-icon information id (4, 5, 6, 8, 9);
// empty for any other id.
QString GetStandardQuery(int32_t informationID, const QString &fanAddress);

namespace fcltext {
// Delphi-style position helpers on which the routines above are built. Every
// position is 1-based, 0 = not found. Exposed for FCLTools.
int Pos(const QString &sub, const QString &s, int from = 1);
// Text before the first occurrence of sub ("" when sub does not occur).
QString Before(const QString &s, const QString &sub);
// Removes everything up to and including the first occurrence of sub
// (nothing when sub does not occur).
void DeleteThrough(QString &s, const QString &sub);
// Trim as the peers do it: every character up to the blank counts as space.
QString Trim(const QString &s);
// Upper case as QString::toUpper gives it; plain ASCII (every FCL line and
// bus command text of a running plant) takes a short way without Unicode
// tables, and a text without lower-case letters is returned shared.
QString UpperCase(const QString &s);
// True when `key` (Latin-1) stands in `text`, case-sensitive, as
// QString::contains finds it; a plain scan for the short keys of answer
// lines, without the general string search's set-up on every call.
bool ContainsKey(QStringView text, QLatin1StringView key);
// True when every character is ASCII (below 0x80); checked several at a time,
// since the long reply texts of the protocol libraries pass here on every
// answer.
bool IsAscii(QStringView text);
bool IsAscii(const char *bytes, qsizetype size);
// Strict decimal 32-bit value of a trimmed text; false when not a number.
bool ToInt32(const QString &text, int32_t &value);
// The separators of FCL lines.
inline const QString kOpen = QStringLiteral("(");
inline const QString kClose = QStringLiteral(")");
inline const QString kComma = QStringLiteral(",");
inline const QString kColon = QStringLiteral(":");
} // namespace fcltext
