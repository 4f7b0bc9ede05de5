#pragma once
// The structure file: computers, interfaces, zones and fans of the active
// configuration as separated values, one record per line, the separator
// announced in the first line ("S", sep, "S"). The export writes the
// installation tree; the import checks the whole file first (syntax, numbers,
// computers, rights) and only then replaces the configuration's zones, fans
// and interfaces, mapping the file's zone and interface ids to the stored ones.

#include <QByteArray>
#include <QChar>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class IruvoMarlun;
class QWidget;
class Tf_InterfaceConfigurationAction;

struct TCsvComputer
{
    int32_t ID = 0;
    QString Address;
};

struct TCsvInterface
{
    int32_t ID = 0, ComputerID = 0, Type = 0;
    QString Address;
    int32_t Stack = 0;
    int Line = 0; // the file's line (import)
};

// A zone ('Z') or fan ('F') line.
struct TCsvNode
{
    QChar Kind;
    int32_t ID = 0, ParentID = 0;
    QString Name, FloorPlan;
    int32_t X = 0, Y = 0;
    QString Address;
    int32_t DeviceType = 0, InterfaceID = 0;
    int Line = 0; // the file's line (import)
};

struct TCsvStructure
{
    QList<TCsvComputer> Computers;
    QList<TCsvInterface> Interfaces;
    QList<TCsvNode> Nodes;
};

// A fan's bus address as compared for uniqueness on its interface: without
// blanks around it, and a decimal address by its value ("07" is "7").
QString BusAddressKey(const QString &address);

class TSaveLoadCSV
{
    Q_DECLARE_TR_FUNCTIONS(TSaveLoadCSV)
public:
    TSaveLoadCSV();

    // The lines of a file's bytes (the character set by its byte-order mark,
    // else Windows-1252), without line ends.
    static QStringList ReadLines(const QByteArray &bytes);
    // A line "S<separator>S" names the separator of the lines after it.
    static bool SeparatorLine(const QString &line, QChar &sep);

    // The file's lines (without line ends).
    static QStringList BuildLines(const TCsvStructure &s, QChar separator);
    // The installation tree of the data module with its computers and
    // interfaces read from the API object.
    static TCsvStructure FromInstallation();

    // The longest texts the database stores: fan and interface addresses,
    // and floor plans (characters).
    static constexpr int kAddressLength = 64;
    static constexpr int kNameLength = 255;
    // Zone and fan names: the limit of the editors and the wizard, which
    // take at most this many characters, so that every imported name can
    // be edited there as it stands.
    static constexpr int kTitleLength = 64;

    // Checks every line, with every value the database would refuse; on
    // success fills out (when given). computers: the configuration's computer
    // ids, which "I" lines must name.
    bool CheckSyntax(const QStringList &lines, QChar separator, const QSet<int32_t> &computers, QString &message,
                     TCsvStructure *out = nullptr) const;

    // Export with a file dialog; to a given file (asks before overwriting,
    // keeps the old file as ".BAK").
    void SaveKonfiguration(QWidget *owner);
    bool SaveToFile(const QString &fileName);
    // Import with a file dialog; from a given file. True when the structure
    // was replaced. The replacement is one call of the API object: the
    // stored structure is replaced entirely or left as it was. Once it was
    // tried, the window receives wm_relogin, whatever the result.
    bool LoadKonfiguration(QWidget *window);
    bool LoadFromFile(const QString &fileName, QWidget *window);

    // The file dialogs (tests answer them): save or open; the chosen name
    // and the filter position (1 csv, 2 txt, 3 all); empty: cancelled.
    static std::function<QString(bool save, int &filter)> &FileDialogSlot();
    // The wait after the import (the main window starts reloading meanwhile).
    static int FinalWaitMs;
    // The step results of the last import (step 5 to 9 with its text).
    QList<QPair<int, QString>> StepResults;

private:
    void step(Tf_InterfaceConfigurationAction *progress, int action, bool ok, const QString &text);
    // The progress window of an import with its five steps (FProgress).
    void showProgress(QWidget *window);
    // A warning for each line of an unknown kind.
    static void warnOfUnknownLines(const QStringList &lines);
    bool storeStructure(const TCsvStructure &s, Tf_InterfaceConfigurationAction *progress);
    QPointer<Tf_InterfaceConfigurationAction> FProgress;
};
