#pragma once
// The main program's own string table: an id (the text ids the database
// stores for failure words, attributes, groups, fixed values and rules) to a
// translatable English text. A missing id gives an empty text and a log line.

#include <QList>
#include <QString>

namespace StringTable {
QString LoadStr(int id);
// Every id the table holds (for checks against the database).
QList<int> Ids();
} // namespace StringTable
