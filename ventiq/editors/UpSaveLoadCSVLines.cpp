// The lines of the structure file apart from the database: writing a
// structure as lines, and the check of a file's lines before an import.

#include "ventiq/editors/UpSaveLoadCSV.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/CsvText.h"

#include <QHash>
#include <QPair>

#include <algorithm>
#include <map>

namespace {
const QString kSource = QStringLiteral("UpSaveLoadCSV");
const QChar kQuote = QLatin1Char('"');

QString number(int32_t n) { return QStringLiteral(" ") + QString::number(n); }

// A number field: optional blanks, a signed decimal integer, optional blanks.
bool numberField(const QString &field, int32_t &value)
{
    bool ok = false;
    value = field.trimmed().toInt(&ok);
    return ok;
}
} // namespace

QString BusAddressKey(const QString &address)
{
    const QString t = address.trimmed();
    bool decimal = !t.isEmpty() && t.size() <= 9;
    for (QChar c : t)
        decimal = decimal && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    return decimal ? QString::number(t.toInt()) : t;
}

TSaveLoadCSV::TSaveLoadCSV() = default;

bool TSaveLoadCSV::SeparatorLine(const QString &line, QChar &sep)
{
    if (line.size() != 3 || line[0] != QLatin1Char('S') || line[2] != QLatin1Char('S'))
        return false;
    sep = line[1];
    return true;
}

QStringList TSaveLoadCSV::ReadLines(const QByteArray &bytes) { return CsvText::SplitLines(CsvText::DecodeFile(bytes)); }

// ---------------------------------------------------------------- writing

QStringList TSaveLoadCSV::BuildLines(const TCsvStructure &s, QChar sep)
{
    QStringList lines;
    lines << QStringLiteral("S") + sep + QStringLiteral("S");
    // One line per distinct address, sorted by the address text.
    std::map<QString, int32_t> computers;
    for (const TCsvComputer &c : s.Computers)
        computers.emplace(c.Address, c.ID);
    for (const auto &[address, id] : computers)
        lines << QStringLiteral("C") + sep + number(id) + sep + QStringLiteral(" ") + address;
    QList<TCsvInterface> interfaces = s.Interfaces;
    std::sort(interfaces.begin(), interfaces.end(), [](const auto &a, const auto &b) { return a.ID < b.ID; });
    for (const TCsvInterface &i : interfaces)
        lines << QStringLiteral("I") + sep + number(i.ID) + sep + number(i.ComputerID) + sep + number(i.Type) + sep +
                     CsvText::Quote(i.Address) + sep + number(i.Stack);
    for (const TCsvNode &n : s.Nodes) {
        if (n.Kind == QLatin1Char('Z'))
            lines << QStringLiteral("Z") + sep + number(n.ID) + sep + number(n.ParentID) + sep + CsvText::Quote(n.Name) + sep +
                         CsvText::Quote(n.FloorPlan);
        else
            lines << QStringLiteral("F") + sep + number(n.ID) + sep + number(n.ParentID) + sep + number(n.X) + sep + number(n.Y) +
                         sep + CsvText::Quote(n.Address) + sep + number(n.DeviceType) + sep + number(n.InterfaceID) + sep +
                         CsvText::Quote(n.Name);
    }
    return lines;
}

// ---------------------------------------------------------------- checking

namespace {
// What the check of a file collected so far.
struct TCsvCheck
{
    // The line of each zone and interface by its id.
    QHash<int32_t, int> Zones, Interfaces;
    // The line of each fan by interface id and bus address (BusAddressKey).
    QHash<QPair<int32_t, QString>, int> FanAddresses;
    int RootLine = 0; // the line of the root zone, 0 before it
    TCsvStructure Structure;
};

// The field count, the numbers (into v at their field positions) and the
// lengths of the texts of a "Z", "F" or "I" line; the error, empty when they
// fit.
QString checkFields(QChar kind, const QStringList &f, int lineNo, int32_t (&v)[9])
{
    const int needed = kind == QLatin1Char('Z') ? 5 : kind == QLatin1Char('F') ? 9 : 6;
    if (f.size() == needed - 1)
        return TSaveLoadCSV::tr("Line %1 has %2 fields instead of %3: field %3 is missing").arg(lineNo).arg(f.size()).arg(needed);
    if (f.size() < needed)
        return TSaveLoadCSV::tr("Line %1 has %2 fields instead of %3: fields %4 to %3 are missing")
            .arg(lineNo)
            .arg(f.size())
            .arg(needed)
            .arg(f.size() + 1);
    QList<int> numeric = kind == QLatin1Char('Z') ? QList<int>{1, 2} : kind == QLatin1Char('F') ? QList<int>{1, 2, 3, 4, 6} : QList<int>{1, 2, 3};
    if (kind == QLatin1Char('F') && !f[7].trimmed().isEmpty())
        numeric << 7;
    if (kind == QLatin1Char('I') && !f[5].trimmed().isEmpty())
        numeric << 5;
    // Messages count fields from 1, as a person counts them in the file
    // (the line kind is field 1).
    for (int n : numeric)
        if (!numberField(f[n], v[n]))
            return TSaveLoadCSV::tr("Field %1 of line %2 is not a number").arg(n + 1).arg(lineNo);
    // Texts against their limits: zone name and floor plan; fan address
    // and name; interface address. The database counts characters; names
    // keep to what the editors take.
    constexpr int plan = TSaveLoadCSV::kNameLength, address = TSaveLoadCSV::kAddressLength, title = TSaveLoadCSV::kTitleLength;
    const QList<QPair<int, int>> texts = kind == QLatin1Char('Z')   ? QList<QPair<int, int>>{{3, title}, {4, plan}}
                                         : kind == QLatin1Char('F') ? QList<QPair<int, int>>{{5, address}, {8, title}}
                                                                    : QList<QPair<int, int>>{{4, address}};
    for (const auto &[n, limit] : texts)
        if (f[n].toUcs4().size() > limit)
            return TSaveLoadCSV::tr("Field %1 of line %2 is longer than %3 characters").arg(n + 1).arg(lineNo).arg(limit);
    return QString();
}

// The zone id (field 3) names no zone line above.
QString parentMissing(int lineNo, int32_t zone)
{
    return TSaveLoadCSV::tr("Parent node missing for line %1: field 3 names zone %2, which no zone line before it defines")
        .arg(lineNo)
        .arg(zone);
}

// A zone line: one root, parents before children, names, unique ids.
// Every refusal names the line and the field (counted from 1).
QString checkZoneLine(const QStringList &f, const int32_t (&v)[9], int lineNo, TCsvCheck &c)
{
    if (v[2] == 0) {
        if (c.RootLine > 0)
            return TSaveLoadCSV::tr("More than one root group found in file! Field 3 of line %1 gives parent zone 0, as line %2 does")
                .arg(lineNo)
                .arg(c.RootLine);
    } else {
        if (!c.Zones.contains(v[2]))
            return parentMissing(lineNo, v[2]);
        if (f[3].isEmpty())
            return TSaveLoadCSV::tr("Group in line %1 has no name! Field 4 is empty").arg(lineNo);
    }
    if (v[1] == 0)
        return TSaveLoadCSV::tr("Zone id 0 in field 2 of line %1 is not allowed").arg(lineNo);
    if (const int first = c.Zones.value(v[1]); first > 0)
        return TSaveLoadCSV::tr("Zone id %1 in field 2 of line %2 is used more than once, first in line %3").arg(v[1]).arg(lineNo).arg(first);
    if (v[2] == 0)
        c.RootLine = lineNo;
    c.Zones.insert(v[1], lineNo);
    TCsvNode n;
    n.Kind = QLatin1Char('Z');
    n.ID = v[1];
    n.ParentID = v[2];
    n.Name = f[3];
    n.FloorPlan = f[4];
    n.Line = lineNo;
    c.Structure.Nodes << n;
    return QString();
}

// A fan line: its zone, addresses, an interface of the file, a known
// profile.
QString checkFanLine(const QStringList &f, const int32_t (&v)[9], int lineNo, TCsvCheck &c)
{
    if (!c.Zones.contains(v[2]))
        return parentMissing(lineNo, v[2]);
    if (f[5].isEmpty() || f[8].isEmpty())
        return TSaveLoadCSV::tr("No physical or logical fan address found in line %1: field %2 is empty").arg(lineNo).arg(f[5].isEmpty() ? 6 : 9);
    if (f[7].trimmed().isEmpty())
        return TSaveLoadCSV::tr("No fan interface or wrong interface given in line %1: field 8 is empty").arg(lineNo);
    if (!c.Interfaces.contains(v[7]))
        return TSaveLoadCSV::tr("No fan interface or wrong interface given in line %1: field 8 names interface %2, which no interface line before it defines")
            .arg(lineNo)
            .arg(v[7]);
    if (v[6] != 1 && v[6] != 2 && v[6] != 4)
        return TSaveLoadCSV::tr("Unsupported fan profile found in line %1: field 7 gives device type %2 (1, 2 or 4 are supported)").arg(lineNo).arg(v[6]);
    // A bus address is unique on its interface: two fans on one address
    // would answer each other's requests.
    const QPair<int32_t, QString> key{v[7], BusAddressKey(f[5])};
    if (const int other = c.FanAddresses.value(key); other > 0)
        return TSaveLoadCSV::tr("Field 6 of line %1: bus address \"%2\" on interface %3 is already used by the fan in line %4")
            .arg(lineNo)
            .arg(f[5].trimmed())
            .arg(v[7])
            .arg(other);
    c.FanAddresses.insert(key, lineNo);
    TCsvNode n;
    n.Kind = QLatin1Char('F');
    n.ID = v[1];
    n.ParentID = v[2];
    n.X = v[3];
    n.Y = v[4];
    n.Address = f[5];
    n.DeviceType = v[6];
    n.InterfaceID = v[7];
    n.Name = f[8];
    n.Line = lineNo;
    c.Structure.Nodes << n;
    return QString();
}

// An interface line: a supported converter type and protocol, an address,
// a stored computer, a unique id.
QString checkInterfaceLine(const QStringList &f, const int32_t (&v)[9], int lineNo, const QSet<int32_t> &computers, TCsvCheck &c)
{
    if (v[3] == -2 || v[3] == -4 || v[3] == -5 || v[3] == -6)
        return TSaveLoadCSV::tr("Not supported interface converter type in line %1: field 4 gives type %2").arg(lineNo).arg(v[3]);
    if (f[4].isEmpty())
        return TSaveLoadCSV::tr("Interface has no address given in line %1: field 5 is empty").arg(lineNo);
    if (f[5].trimmed().isEmpty())
        return TSaveLoadCSV::tr("Unsupported or missing protocol in line %1: field 6 is empty").arg(lineNo);
    if (v[5] == -2 || v[5] == -3)
        return TSaveLoadCSV::tr("Unsupported or missing protocol in line %1: field 6 gives protocol stack %2").arg(lineNo).arg(v[5]);
    if (!computers.contains(v[2]))
        return TSaveLoadCSV::tr("Unknown computer id %1 in field 3 of line %2").arg(v[2]).arg(lineNo);
    if (const int first = c.Interfaces.value(v[1]); first > 0)
        return TSaveLoadCSV::tr("Interface id %1 in field 2 of line %2 is used more than once, first in line %3").arg(v[1]).arg(lineNo).arg(first);
    c.Interfaces.insert(v[1], lineNo);
    c.Structure.Interfaces << TCsvInterface{v[1], v[2], v[3], f[4], v[5], lineNo};
    return QString();
}
} // namespace

bool TSaveLoadCSV::CheckSyntax(const QStringList &lines, QChar separator, const QSet<int32_t> &computers, QString &message,
                               TCsvStructure *out) const
{
    QChar sep = separator;
    TCsvCheck c;
    auto fail = [&](const QString &text) {
        message = text;
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim CSV-Laden: ") + message);
        return false;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString &line = lines[i];
        if (line.isEmpty())
            continue;
        const QChar kind = line[0];
        if (SeparatorLine(line, sep)) {
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Optionales CSV-Trennzeichen: ") + sep);
            continue;
        }
        if (kind != QLatin1Char('Z') && kind != QLatin1Char('F') && kind != QLatin1Char('I'))
            continue;
        const QStringList f = CsvText::SplitLine(line, sep, kQuote);
        int32_t v[9] = {};
        QString error = checkFields(kind, f, lineNo, v);
        if (error.isEmpty())
            error = kind == QLatin1Char('Z')   ? checkZoneLine(f, v, lineNo, c)
                    : kind == QLatin1Char('F') ? checkFanLine(f, v, lineNo, c)
                                               : checkInterfaceLine(f, v, lineNo, computers, c);
        if (!error.isEmpty())
            return fail(error);
    }
    if (c.RootLine == 0)
        return fail(tr("No root group found in file! No zone line has 0 in field 3"));
    if (out)
        *out = c.Structure;
    return true;
}

