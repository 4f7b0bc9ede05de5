// Fuzzing of the structure file as an import reads it: the bytes as lines
// (byte-order mark or Windows-1252), the check of every line against the
// configuration's computers, with either separator as the locale's. What the
// check lets through has one root zone, parents before children, fans on
// interfaces of the file and texts within the database's lengths; written out
// with either separator and read again, it passes the check once more with
// the same interfaces and nodes.

#include "gemeinsamme_bibliotheken/text/CsvText.h"
#include "ventiq/editors/UpSaveLoadCSV.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool sameInterfaces(QList<TCsvInterface> a, const QList<TCsvInterface> &b)
{
    // The file is written in the order of the interface ids.
    std::sort(a.begin(), a.end(), [](const auto &x, const auto &y) { return x.ID < y.ID; });
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].ID != b[i].ID || a[i].ComputerID != b[i].ComputerID || a[i].Type != b[i].Type || a[i].Address != b[i].Address
            || a[i].Stack != b[i].Stack)
            return false;
    return true;
}

bool sameNodes(const QList<TCsvNode> &a, const QList<TCsvNode> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].Kind != b[i].Kind || a[i].ID != b[i].ID || a[i].ParentID != b[i].ParentID || a[i].Name != b[i].Name
            || a[i].FloorPlan != b[i].FloorPlan || a[i].X != b[i].X || a[i].Y != b[i].Y || a[i].Address != b[i].Address
            || a[i].DeviceType != b[i].DeviceType || a[i].InterfaceID != b[i].InterfaceID)
            return false;
    return true;
}

void checkPassed(const TCsvStructure &s, const QSet<int32_t> &computers)
{
    QSet<int32_t> zones, interfaces;
    for (const TCsvInterface &i : s.Interfaces) {
        check(computers.contains(i.ComputerID) && !interfaces.contains(i.ID));
        check(!i.Address.isEmpty() && i.Address.toUcs4().size() <= TSaveLoadCSV::kAddressLength);
        interfaces.insert(i.ID);
    }
    int roots = 0;
    for (const TCsvNode &n : s.Nodes) {
        check(n.Name.toUcs4().size() <= TSaveLoadCSV::kNameLength);
        if (n.Kind == QLatin1Char('Z')) {
            check(n.ID != 0 && !zones.contains(n.ID));
            check(n.FloorPlan.toUcs4().size() <= TSaveLoadCSV::kNameLength);
            if (n.ParentID == 0)
                ++roots;
            else
                check(zones.contains(n.ParentID) && !n.Name.isEmpty());
            zones.insert(n.ID);
        } else {
            check(n.Kind == QLatin1Char('F'));
            check(zones.contains(n.ParentID) && interfaces.contains(n.InterfaceID));
            check(!n.Address.isEmpty() && !n.Name.isEmpty() && n.Address.toUcs4().size() <= TSaveLoadCSV::kAddressLength);
            check(n.DeviceType == 1 || n.DeviceType == 2 || n.DeviceType == 4);
        }
    }
    check(roots == 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = TSaveLoadCSV::ReadLines(bytes);
    for (const QString &line : lines)
        check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));

    const TSaveLoadCSV csv;
    const QSet<int32_t> computers{1, 2, 7};
    for (const QChar sep : {QLatin1Char(';'), QLatin1Char(',')}) {
        TCsvStructure s;
        QString message;
        if (!csv.CheckSyntax(lines, sep, computers, message, &s)) {
            check(!message.isEmpty());
            continue;
        }
        checkPassed(s, computers);
        for (const QChar out : {QLatin1Char(';'), QLatin1Char(',')}) {
            const QByteArray file = CsvText::EncodeFile(TSaveLoadCSV::BuildLines(s, out).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            TCsvStructure again;
            QString againMessage;
            check(csv.CheckSyntax(TSaveLoadCSV::ReadLines(file), sep, computers, againMessage, &again));
            check(sameInterfaces(s.Interfaces, again.Interfaces) && sameNodes(s.Nodes, again.Nodes));
        }
    }
    return 0;
}
