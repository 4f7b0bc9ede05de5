/*
 * Writes the installation's computers, interfaces, zones and fans to a separated text file, and
 * replaces the stored structure from such a file. For an export, FromInstallation gathers the
 * data, BuildLines turns it into lines and SaveToFile writes them. For an import, LoadFromFile
 * reads and checks the whole file, then storeStructure hands the result over in a single
 * ReplaceStructure call. The import reports through step, whose numbers 5 to 9 are shared by the
 * progress dialog, the abort path and the storing, so they must stay in agreement.
 */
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

namespace {
using MessageBoxes::AskYes;
const QString kSource = QStringLiteral("UpSaveLoadCSV");
const QChar kQuote = QLatin1Char('"');

QString fileFilter() { return TSaveLoadCSV::tr("Comma separated (*.csv)|*.csv|Text (*.txt)|*.txt|All files (*.*)|*.*"); }

// The stored control computers.
QList<ComputerEntry> storedComputers(IruvoMarlun *com)
{
    // The API counts its entries from 1, hence the loop from 1 up to and including count. A failed
    // call leaves as an exception; SaveToFile and LoadFromFile catch it and show its text.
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
    // The text alternates label and pattern, and only the labels are kept, because Qt reads the
    // pattern from the parentheses in the label. The three pairs give three filters. A translation
    // has to keep both the bars and the parentheses.
    const QStringList parts = fileFilter().split(QLatin1Char('|'));
    QStringList r;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        r << parts[i];
    return r;
}
} // namespace

// Milliseconds the progress dialog stays open after a successful import.
int TSaveLoadCSV::FinalWaitMs = 2000;

// When a function is set here it takes the place of the file dialogs: true asks for a name to
// save, false for one to load. The int is the filter number, counted from 1. The static inside the
// function is built on first use, so the slot can be set from other start-up code.
std::function<QString(bool, int &)> &TSaveLoadCSV::FileDialogSlot()
{
    static std::function<QString(bool, int &)> slot;
    return slot;
}

// ---------------------------------------------------------------- writing

TCsvStructure TSaveLoadCSV::FromInstallation()
{
    // Computers and interfaces are read through the API, but the nodes come from the tree in
    // memory. Without a tree the result simply has no nodes.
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
        // Interfaces still marked temporary or without a positive id are left out of the export.
        if (e.interfaceID > 0 && e.temporary == 0)
            s.Interfaces << TCsvInterface{e.interfaceID, e.computerid, e.interfacetype, e.interfaceadress, e.stackID};
    }
    if (d->Treeview)
        for (QStandardItem *n = d->Treeview->GetFirstNode(); n; n = TVirtualTree::GetNextNode(n)) {
            const TStructureTreeNodeData *x = d->Treeview->GetNodeData(n);
            if (!x)
                continue;
            TCsvNode c;
            // Whatever is not a group node is written as a fan.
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
    // Filter numbers count from 1: 1 is csv, 2 is txt, 3 is all files.
    int filter = 1;
    QString name;
    if (FileDialogSlot()) {
        name = FileDialogSlot()(true, filter);
    } else {
        QString chosen;
        const QStringList filters = qtFilters();
        name = QFileDialog::getSaveFileName(owner, tr("Save configuration as text"), TData::DialogStart(QStringLiteral("csv")),
                                            filters.join(QStringLiteral(";;")), &chosen);
        // An unknown filter gives -1 + 1 = 0, which, like filter 3, leaves the name without an
        // added extension.
        filter = int(filters.indexOf(chosen)) + 1;
        TData::RememberDialogFolder(QStringLiteral("csv"), name);
    }
    if (name.isEmpty())
        return;
    // Upper and lower case are treated alike. An added extension can lead to an existing file the
    // dialog did not ask about, so SaveToFile makes its own check.
    if (filter == 1 && !name.toUpper().contains(QStringLiteral(".CSV")))
        name += QStringLiteral(".csv");
    else if (filter == 2 && !name.toUpper().contains(QStringLiteral(".TXT")))
        name += QStringLiteral(".txt");
    SaveToFile(name);
}

bool TSaveLoadCSV::SaveToFile(const QString &fileName)
{
    QStringList lines;
    // The lines are complete before the disk is touched, so a failed API call leaves an existing
    // file and its backup as they were.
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
        // Only the last suffix is replaced: "plant.v2.csv" is backed up as "plant.v2.BAK" in the
        // same folder. One generation is kept.
        const QString bak = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".BAK"));
        // QFile::rename does not overwrite, so an older backup has to go first.
        if (QFile::exists(bak))
            QFile::remove(bak);
        if (!QFile::rename(fileName, bak)) {
            MessageBoxes::Error(tr("The file \"%1\" could not be renamed to \"%2\".").arg(fileName, bak));
            return false;
        }
    }
    // QSaveFile writes to a temporary file and puts it under the final name only in commit. An
    // error during write also makes commit fail, so checking commit covers both. After a failure
    // here the former contents are found in the .BAK file.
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
    // The result is recorded even when there is no dialog to show it.
    StepResults << qMakePair(action, text);
    if (progress)
        progress->UpdateConfigAction(action, ok ? sOK : sFailure, text);
    // The import runs in the GUI thread, so without this the dialog would not repaint between the
    // steps.
    QCoreApplication::processEvents();
}

void TSaveLoadCSV::showProgress(QWidget *window)
{
    auto *progress = new Tf_InterfaceConfigurationAction(window, [] {}, 60000, tr("Loading CSV file..."));
    // Closing the dialog deletes it, which can happen while step processes events. That is why
    // FProgress is tested before it is deleted at the end of an import.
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
        // Besides skipping blank lines, this keeps line[0] below within the text.
        if (line.isEmpty())
            continue;
        if (SeparatorLine(line, sep))
            continue;
        // The kind is the first character, compared with case: "Z" is known, "z" brings a warning.
        // Each unknown line gets its own message.
        if (!QStringLiteral("SCIZF").contains(line[0]))
            MessageBoxes::Warning(tr("Unknown CSV line type: %1\r\nLine contents: %2")
                                      .arg(line[0])
                                      .arg(CsvText::SplitLine(line, sep, kQuote).join(QStringLiteral("\r\n"))));
    }
}

bool TSaveLoadCSV::LoadFromFile(const QString &fileName, QWidget *window)
{
    // Cleared before the first check, so a missing file or a declined question leaves no results
    // of an earlier run behind.
    StepResults.clear();
    if (!QFile::exists(fileName)) {
        MessageBoxes::Warning(tr("File \"%1\"\r\nis not present.").arg(fileName));
        return false;
    }
    // The question comes before the file is read; the file is checked whole
    // before anything is deleted, and the question says so.
    if (!AskYes(tr("Warning!\r\nThe whole fab configuration will be deleted now!\r\nThe CSV-file will overwrite all fans already "
                   "present!\r\n\r\nCarry out this action now?")
                    + QStringLiteral("\r\n\r\n")
                    + tr("The file is checked first: if it holds an error, nothing is deleted and the error is shown."),
                MessageBoxes::Kind::Warning))
        return false;
    const QString success = tr("Success"), failed = tr("Failed"), cancelled = tr("Cancelled");
    showProgress(window);
    // Ends the import before anything is stored: the given step fails and the later ones are
    // cancelled. abort(6, ...) records 6 as failed and 7, 8 and 9 as cancelled. It returns false
    // so that callers can return its result directly.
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
    const QStringList lines = ReadLines(file.readAll());
    file.close();
    step(FProgress, 5, true, success);

    // Everything is checked before anything is deleted.
    TData *d = TData::Data();
    IruvoMarlun *com = d->Com();
    TCsvStructure s;
    QString message;
    QSet<int32_t> computers;
    try {
        // The ids of the stored computers go into the syntax check, because the import does not
        // store the computers listed in the file.
        for (const ComputerEntry &c : storedComputers(com))
            computers.insert(c.computerid);
    } catch (const std::exception &e) {
        return abort(6, QString::fromUtf8(e.what()));
    }
    if (!CheckSyntax(lines, CsvText::ListSeparator(), computers, message, &s))
        return abort(6, tr("CSV file syntax error: %1").arg(message));
    // All four write permissions are needed, since one replacement touches interfaces, zones and
    // fans together. The first one missing ends the import.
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
        // A local event loop keeps the window responsive while the finished steps stay readable. A
        // refusal needs no wait, as storeStructure has already shown a message box.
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
    // Finds the node for a refused line. The pointers lead into s.Nodes, so s must stay unchanged
    // as long as the map is used.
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
        // The line number travels along as the tag, so that a refusal can be traced back to the
        // line of the file.
        n.Tag = x.Line;
        entry.Nodes << n;
        byLine.insert(x.Line, &x);
    }
    int32_t r = 0, failedLine = 0;
    QString error;
    try {
        OleCheck(com->ReplaceStructure(entry, failedLine, r), "ReplaceStructure");
    } catch (const std::exception &e) {
        // An exception is handled like a database failure, but its own text is kept and takes
        // precedence over the general one below.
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
    // Only -4 refuses a single entry: step 9 fails if the line belongs to a node, otherwise step 8
    // for an interface. With -4 and the line of a zone, 7 and 8 show success and 9 failed; with
    // -2, 7 fails and 8 and 9 are cancelled.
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
