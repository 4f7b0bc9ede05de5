#include "ventiq/editors/UpSaveLoadCSV.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/CsvText.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/InterfaceConfigurationAction.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"
#include "ventiq/editors/EditorIds.h"
#include "ventiq/editors/UpEditFan.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <map>

namespace {
using MessageBoxes::AskYes;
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

QString fileFilter() { return TSaveLoadCSV::tr("Comma separated (*.csv)|*.csv|Text (*.txt)|*.txt|All files (*.*)|*.*"); }

// A line "S<separator>S" names the separator of the lines after it.
bool separatorLine(const QString &line, QChar &sep)
{
    if (line.size() != 3 || line[0] != QLatin1Char('S') || line[2] != QLatin1Char('S'))
        return false;
    sep = line[1];
    return true;
}

// The stored control computers.
QList<ComputerEntry> storedComputers(IruvoMarlun *com)
{
    QList<ComputerEntry> r;
    int32_t count = 0;
    OleCheck(com->GetComputerCount(count), "GetComputerCount");
    for (int32_t i = 1; i <= count; ++i) {
        ComputerEntry c;
        OleCheck(com->GetComputer(i, c), "GetComputer");
        r << c;
    }
    return r;
}

// "a|*.a|b|*.b" as Qt filters.
QStringList qtFilters()
{
    const QStringList parts = fileFilter().split(QLatin1Char('|'));
    QStringList r;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        r << parts[i];
    return r;
}
} // namespace

int TSaveLoadCSV::FinalWaitMs = 2000;

std::function<QString(bool, int &)> &TSaveLoadCSV::FileDialogSlot()
{
    static std::function<QString(bool, int &)> slot;
    return slot;
}

TSaveLoadCSV::TSaveLoadCSV() = default;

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

TCsvStructure TSaveLoadCSV::FromInstallation()
{
    TCsvStructure s;
    TData *d = TData::Data();
    IruvoMarlun *com = d->Com();
    for (const ComputerEntry &c : storedComputers(com))
        s.Computers << TCsvComputer{c.computerid, c.computerIP};
    int32_t count = 0;
    OleCheck(com->GetInterfaceCount(count), "GetInterfaceCount");
    for (int32_t i = 1; i <= count; ++i) {
        InterfaceEntry e;
        OleCheck(com->GetInterface(i, e), "GetInterface");
        if (e.interfaceID > 0 && e.temporary == 0)
            s.Interfaces << TCsvInterface{e.interfaceID, e.computerid, e.interfacetype, e.interfaceadress, e.stackID};
    }
    if (d->Treeview)
        for (QStandardItem *n = d->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n)) {
            const TStructureTreeNodeData *x = d->Treeview->GetNodeData(n);
            if (!x)
                continue;
            TCsvNode c;
            c.Kind = x->NodeType == stGroupNode ? QLatin1Char('Z') : QLatin1Char('F');
            c.ID = x->ID;
            c.ParentID = x->ParentID;
            c.Name = x->Title;
            c.FloorPlan = x->FloorPlanFileName;
            c.X = x->TopLeftX;
            c.Y = x->TopLeftY;
            c.Address = x->FanAdress;
            c.DeviceType = x->FanDeviceTypeID;
            c.InterfaceID = x->FanInterfaceID;
            s.Nodes << c;
        }
    return s;
}

void TSaveLoadCSV::SaveKonfiguration(QWidget *owner)
{
    int filter = 1;
    QString name;
    if (FileDialogSlot()) {
        name = FileDialogSlot()(true, filter);
    } else {
        QString chosen;
        const QStringList filters = qtFilters();
        name = QFileDialog::getSaveFileName(owner, tr("Save configuration as text"), TData::DialogStart(QStringLiteral("csv")),
                                            filters.join(QStringLiteral(";;")), &chosen);
        filter = int(filters.indexOf(chosen)) + 1;
        TData::RememberDialogFolder(QStringLiteral("csv"), name);
    }
    if (name.isEmpty())
        return;
    if (filter == 1 && !name.toUpper().contains(QStringLiteral(".CSV")))
        name += QStringLiteral(".csv");
    else if (filter == 2 && !name.toUpper().contains(QStringLiteral(".TXT")))
        name += QStringLiteral(".txt");
    SaveToFile(name);
}

bool TSaveLoadCSV::SaveToFile(const QString &fileName)
{
    QStringList lines;
    try {
        lines = BuildLines(FromInstallation(), CsvText::ListSeparator());
    } catch (const std::exception &e) {
        MessageBoxes::Error(QString::fromUtf8(e.what()));
        return false;
    }
    if (QFile::exists(fileName)) {
        if (!AskYes(tr("File \"%1\" is already present.\r\nWhen overwriting a .bak file will be created.\r\nOverwrite file now?")
                        .arg(fileName)))
            return false;
        const QFileInfo fi(fileName);
        const QString bak = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".BAK"));
        if (QFile::exists(bak))
            QFile::remove(bak);
        if (!QFile::rename(fileName, bak)) {
            MessageBoxes::Error(tr("The file \"%1\" could not be renamed to \"%2\".").arg(fileName, bak));
            return false;
        }
    }
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly)) {
        MessageBoxes::Error(tr("The file \"%1\" could not be written:\r\n%2").arg(fileName, out.errorString()));
        return false;
    }
    out.write(CsvText::EncodeFile(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    if (!out.commit()) {
        MessageBoxes::Error(tr("The file \"%1\" could not be written:\r\n%2").arg(fileName, out.errorString()));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- checking

namespace {
// What the check of a file collected so far.
struct TCsvCheck
{
    QSet<int32_t> Zones, Interfaces;
    // The line of each fan by interface id and bus address (BusAddressKey).
    QHash<QPair<int32_t, QString>, int> FanAddresses;
    bool Root = false;
    TCsvStructure Structure;
};

// The field count, the numbers (into v at their field positions) and the
// lengths of the texts of a "Z", "F" or "I" line; the error, empty when they
// fit.
QString checkFields(QChar kind, const QStringList &f, int lineNo, int32_t (&v)[9])
{
    const int needed = kind == QLatin1Char('Z') ? 5 : kind == QLatin1Char('F') ? 9 : 6;
    if (f.size() < needed)
        return TSaveLoadCSV::tr("Line %1 has %2 fields instead of %3").arg(lineNo).arg(f.size()).arg(needed);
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
QString checkZoneLine(const QStringList &f, const int32_t (&v)[9], int lineNo, TCsvCheck &c)
{
    if (v[2] == 0) {
        if (c.Root)
            return TSaveLoadCSV::tr("More than one root group found in file!");
        c.Root = true;
    } else {
        if (!c.Zones.contains(v[2]))
            return parentMissing(lineNo, v[2]);
        if (f[3].isEmpty())
            return TSaveLoadCSV::tr("Group in line %1 has no name!").arg(lineNo);
    }
    if (c.Zones.contains(v[1]) || v[1] == 0)
        return TSaveLoadCSV::tr("Zone id %1 in line %2 is used more than once").arg(v[1]).arg(lineNo);
    c.Zones.insert(v[1]);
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
        return TSaveLoadCSV::tr("No physical or logical fan address found in line %1").arg(lineNo);
    if (f[7].trimmed().isEmpty() || !c.Interfaces.contains(v[7]))
        return TSaveLoadCSV::tr("No fan interface or wrong interface given in line %1").arg(lineNo);
    if (v[6] != 1 && v[6] != 2 && v[6] != 4)
        return TSaveLoadCSV::tr("Unsupported fan profile found in line %1").arg(lineNo);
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
        return TSaveLoadCSV::tr("Not supported interface converter type in line %1").arg(lineNo);
    if (f[4].isEmpty())
        return TSaveLoadCSV::tr("Interface has no address given in line %1").arg(lineNo);
    if (f[5].trimmed().isEmpty() || v[5] == -2 || v[5] == -3)
        return TSaveLoadCSV::tr("Unsupported or missing protocol in line %1").arg(lineNo);
    if (!computers.contains(v[2]))
        return TSaveLoadCSV::tr("Unknown computer id %1 in line %2").arg(v[2]).arg(lineNo);
    if (c.Interfaces.contains(v[1]))
        return TSaveLoadCSV::tr("Interface id %1 in line %2 is used more than once").arg(v[1]).arg(lineNo);
    c.Interfaces.insert(v[1]);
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
        if (separatorLine(line, sep)) {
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
    if (!c.Root)
        return fail(tr("No root group found in file!"));
    if (out)
        *out = c.Structure;
    return true;
}

// ---------------------------------------------------------------- reading

bool TSaveLoadCSV::LoadKonfiguration(QWidget *window)
{
    int filter = 1;
    QString name;
    if (FileDialogSlot())
        name = FileDialogSlot()(false, filter);
    else
        name = QFileDialog::getOpenFileName(window, tr("Load configuration from CSV file"), TData::DialogStart(QStringLiteral("csv")),
                                            qtFilters().join(QStringLiteral(";;")));
    if (name.isEmpty())
        return false;
    TData::RememberDialogFolder(QStringLiteral("csv"), name);
    if (!name.toUpper().contains(QStringLiteral(".CSV")))
        name += QStringLiteral(".CSV");
    return LoadFromFile(name, window);
}

void TSaveLoadCSV::step(Tf_InterfaceConfigurationAction *progress, int action, bool ok, const QString &text)
{
    StepResults << qMakePair(action, text);
    if (progress)
        progress->UpdateConfigAction(action, ok ? sOK : sFailure, text);
    QCoreApplication::processEvents();
}

void TSaveLoadCSV::showProgress(QWidget *window)
{
    auto *progress = new Tf_InterfaceConfigurationAction(window, [] {}, 60000, tr("Loading CSV file..."));
    progress->setAttribute(Qt::WA_DeleteOnClose);
    FProgress = progress;
    progress->AddAction(5, tr("Loading file contents"));
    progress->AddAction(6, tr("Checking file syntax"));
    progress->AddAction(7, tr("Deleting current configuration"));
    progress->AddAction(8, tr("Loading interfaces"));
    progress->AddAction(9, tr("Loading Fans and Groups"));
    progress->DisplayIcon(2);
    progress->show();
}

void TSaveLoadCSV::warnOfUnknownLines(const QStringList &lines)
{
    // Lines of other kinds are read over, as the reader of the file always did.
    QChar sep = CsvText::ListSeparator();
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        if (separatorLine(line, sep))
            continue;
        if (!QStringLiteral("SCIZF").contains(line[0]))
            MessageBoxes::Warning(tr("Unknown CSV line type: %1\r\nLine contents: %2")
                                      .arg(line[0])
                                      .arg(CsvText::SplitLine(line, sep, kQuote).join(QStringLiteral("\r\n"))));
    }
}

bool TSaveLoadCSV::LoadFromFile(const QString &fileName, QWidget *window)
{
    StepResults.clear();
    if (!QFile::exists(fileName)) {
        MessageBoxes::Warning(tr("File \"%1\"\r\nis not present.").arg(fileName));
        return false;
    }
    if (!AskYes(tr("Warning!\r\nThe whole fab configuration will be deleted now!\r\nThe CSV-file will overwrite all fans already "
                   "present!\r\n\r\nCarry out this action now?"),
                MessageBoxes::Kind::Warning))
        return false;
    const QString success = tr("Success"), failed = tr("Failed"), cancelled = tr("Cancelled");
    showProgress(window);
    auto abort = [&](int failedStep, const QString &error) {
        step(FProgress, failedStep, false, failed);
        for (int i = failedStep + 1; i <= 9; ++i)
            step(FProgress, i, false, cancelled);
        MessageBoxes::Error(error);
        if (FProgress)
            delete FProgress.data();
        return false;
    };

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return abort(5, tr("Loading data from CSV file failed. Aborting.\r\nIs the file currently open?"));
    const QStringList lines = CsvText::SplitLines(CsvText::DecodeFile(file.readAll()));
    file.close();
    step(FProgress, 5, true, success);

    // Everything is checked before anything is deleted.
    TData *d = TData::Data();
    IruvoMarlun *com = d->Com();
    TCsvStructure s;
    QString message;
    QSet<int32_t> computers;
    try {
        for (const ComputerEntry &c : storedComputers(com))
            computers.insert(c.computerid);
    } catch (const std::exception &e) {
        return abort(6, QString::fromUtf8(e.what()));
    }
    if (!CheckSyntax(lines, CsvText::ListSeparator(), computers, message, &s))
        return abort(6, tr("CSV file syntax error: %1").arg(message));
    for (int object : {kRightInterfaces, kRightZones, kRightFanPlacement, kRightFans})
        if (!d->Authorization.HasWritePermission(object))
            return abort(6, tr("No permission for object %1,\r\nno user logged in or application is locked").arg(object));
    step(FProgress, 6, true, success);
    warnOfUnknownLines(lines);

    const bool stored = storeStructure(s, FProgress);
    // The tree is read again whatever the result: after a refusal it shows
    // the structure that stayed stored.
    VentiqMessage::Post(VentiqMessage::wm_relogin, 0, window);
    if (stored) {
        QEventLoop wait;
        QTimer::singleShot(FinalWaitMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (FProgress)
        delete FProgress.data();
    return stored;
}

bool TSaveLoadCSV::storeStructure(const TCsvStructure &s, Tf_InterfaceConfigurationAction *progress)
{
    IruvoMarlun *com = TData::Data()->Com();
    const QString success = tr("Success"), failed = tr("Failed"), cancelled = tr("Cancelled");
    StructureEntry entry;
    for (const TCsvInterface &i : s.Interfaces)
        entry.Interfaces << StructureInterfaceEntry{i.ID, i.ComputerID, i.Address, i.Stack, i.Type, i.Line};
    QHash<int, const TCsvNode *> byLine;
    for (const TCsvNode &x : s.Nodes) {
        StructureNodeEntry n;
        n.IsFan = x.Kind == QLatin1Char('F') ? 1 : 0;
        n.id = x.ID;
        n.parentid = x.ParentID;
        n.name = x.Name;
        n.floorplan = x.FloorPlan;
        n.posx = x.X;
        n.posy = x.Y;
        n.fanadress = x.Address;
        n.modelID = x.DeviceType;
        n.interfaceID = x.InterfaceID;
        n.Tag = x.Line;
        entry.Nodes << n;
        byLine.insert(x.Line, &x);
    }
    int32_t r = 0, failedLine = 0;
    QString error;
    try {
        OleCheck(com->ReplaceStructure(entry, failedLine, r), "ReplaceStructure");
    } catch (const std::exception &e) {
        r = -3;
        error = QString::fromUtf8(e.what());
    }
    if (r == 0) {
        for (int i = 7; i <= 9; ++i)
            step(progress, i, true, success);
        return true;
    }
    // Nothing was changed. The step of the refused entry failed; a refusal
    // of the whole replacement fails the deletion step.
    const TCsvNode *node = byLine.value(failedLine);
    const int failedStep = r != -4 ? 7 : node ? 9 : 8;
    for (int i = 7; i <= 9; ++i)
        step(progress, i, false, i < failedStep ? success : i == failedStep ? failed : cancelled);
    if (error.isEmpty())
        error = r == -1   ? tr("User is not logged in or user is locked")
                : r == -2 ? tr("Missing authorization")
                : r == -3 ? tr("Failure during database operation")
                : !node   ? tr("Interface in line %1 could not be stored.").arg(failedLine)
                : node->Kind == QLatin1Char('Z') ? tr("Zone \"%1\" in line %2 could not be stored.").arg(node->Name).arg(failedLine)
                                                 : tr("Fan \"%1\" in line %2 could not be stored.").arg(node->Name).arg(failedLine);
    Log()->Send(TLogging::LevelError, kSource, QStringLiteral("CSV-Import abgebrochen, nichts geändert: ") + error);
    MessageBoxes::Error(tr("Error during the import of the csv file.\r\nError message: %1\r\nThe stored configuration was left as it was.")
                            .arg(error));
    return false;
}
