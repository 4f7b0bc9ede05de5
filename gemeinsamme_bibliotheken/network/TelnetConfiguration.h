#pragma once
// Converter scripts (".cdef") and the engine that runs one against a
// converter through a telnet script terminal.
//
// A script: line 1 "VERSION=2", line 2 "NAME=<model>", an optional
// "PORT=<telnet port>", header lines with "defaultbaudrate",
// "defaultparity" and "defaultstoppbits", then "[COMMANDS]" with lines
// "<hex bytes>;<description>" and "[EVENTS]" with lines "<2 hex digits>;<pattern>".
// Event ids 1-99 are prompts (send the next command), 100-199 password
// prompts (send the converter password and CR), 200-255 completion.
//
// The engine never shows anything itself: error messages go through the
// function its caller gives, progress through the status callback.

#include "gemeinsamme_bibliotheken/network/IPArray.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QEventLoop;
class TTnScript;

// One decoded command: the bytes to send and its description.
struct TCommandEntry
{
    QByteArray Command;
    QString Description;
};

// StatusText, MaxCmd, ActCmd, Finished, Failed.
using TStatusDisplayCallback = std::function<void(const QString &, int, int, bool, bool)>;

// What a script could not give.
enum class TScriptFault {
    None,
    Parse,      // a section line is missing or a header value is no number (exit code 2)
    Incomplete, // the configurator's header lacks a serial value (exit code 3)
};

// The text the program shows for a fault, and the exit code of the configurator.
QString ScriptFaultText(TScriptFault fault);
int ScriptFaultExitCode(TScriptFault fault);

// Reads a script file as Windows-1252 into lines (CR LF, LF or CR end a
// line). False with *error when the file cannot be read.
bool LoadScriptLines(const QString &fileName, QStringList &lines, QString *error);

// The telnet port of a script: the number after the first "=" of the first
// line that begins with "PORT=" (any case); 1111 without such a line. A value
// that is no number gives 1111 with lenient set, else nothing.
std::optional<int> ScriptPort(const QStringList &lines, bool lenient);

// The converter password: a machine-wide setting, with the converters' own
// password as its default.
QString ConverterPassword();
inline constexpr char kConverterPasswordKey[] = "SOFTWARE\\Ruvomarvo\\Ventiq\\Converter";
inline constexpr char kConverterPasswordValue[] = "Password";

struct TTelnetOptions
{
    enum class Variant {
        Configurator, // serial values from the script's header, first placeholder kind only
        Wizard,       // serial values given, header unread, every placeholder in order
    };
    Variant variant = Variant::Configurator;
    // The wizard's serial values (the configurator reads them from the header).
    int baudRate = -1;
    int parity = -1;
    int stopBits = -1;
    int connectTimeoutMs = 1000;
    int runTimeoutMs = 30000; // the wizard uses 40,000
    // Shows an error message (modal in the programs); may be empty.
    std::function<void(const QString &)> showError;
    // The password sent at a password prompt; empty: ConverterPassword().
    QString password;

    static TTelnetOptions Configurator();
    static TTelnetOptions Wizard(int baudRate, int parity, int stopBits);
};

class TTelnetConfiguration : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { NotRun, Done, Timeout, NoConnection, Aborted };

    // The terminal's host and port are set by the caller; it is not owned
    // and must outlive the object.
    TTelnetConfiguration(TTnScript *Terminal, const TIPArray &SubnetMask, const TIPArray &PCIPAddress,
                         TStatusDisplayCallback OnStatusChanged, TTelnetOptions options = TTelnetOptions::Configurator());
    ~TTelnetConfiguration() override;

    // Parses the script and runs the whole configuration before it returns.
    // The line list is consumed. A script fault returns no object and sets
    // *fault; nothing is connected then.
    static std::unique_ptr<TTelnetConfiguration> Create(TTnScript *Terminal, const TIPArray &SubnetMask,
                                                        const TIPArray &PCIPAddress, TStatusDisplayCallback OnStatusChanged,
                                                        QStringList &cdeffile, TTelnetOptions options,
                                                        TScriptFault *fault);

    // The two halves of Create.
    TScriptFault Parse(QStringList &cdeffile);
    Outcome Run();
    // Ends a run at once, without message or report (the window is closing),
    // and closes the terminal's connection.
    void Abort();

    void TnHandler(QObject *Sender, int ID);
    void ParseCommands(const QStringList &lines, const TIPArray &SubnetMask, int StopBits, int Parity, int BaudRate);
    void ParseEvents(const QStringList &lines);

    struct PlaceholderValues
    {
        TIPArray subnetMask{};
        int baudRate = -1;
        int parity = -1;
        int stopBits = -1;
    };
    // Replaces the first placeholder kind of the text (all = false), or every
    // placeholder that comes in the order SUBNETMASK, TIMESTAMP, BAUDRATE,
    // PARITAET, STOPPBITS (all = true). The text is upper-cased first.
    static QString ReplaceScriptPlaceholders(const QString &command, const PlaceholderValues &values, bool all);
    // "#" and two hex digits stand for one character, repeated until no "#" is left.
    static QByteArray DecodePattern(const QString &pattern);

    const QList<TCommandEntry> &Commands() const { return FCommandList; }
    struct ScriptEvent
    {
        int id;
        QByteArray pattern;
    };
    const QList<ScriptEvent> &Events() const { return FEvents; }
    int CommandIndex() const { return FCommandIndex; }
    int BaudRate() const { return FBaudRate; }
    int Parity() const { return FParity; }
    int StopBits() const { return FStopBits; }

Q_SIGNALS:
    void progressed();

private:
    void report(const QString &text, int maxCmd, int actCmd, bool finished, bool failed);
    void showError(const QString &text);
    // A nested event loop until done() holds, the time is up or Abort();
    // while connecting also until the connection attempt fails.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs, bool connecting);

    TTnScript *FTnEmulVT;
    QList<TCommandEntry> FCommandList;
    QList<ScriptEvent> FEvents;
    int FCommandIndex = -1;
    TIPArray FSubnetMask;
    TIPArray FPCIPAddress;
    TStatusDisplayCallback FOnStateChanged;
    TTelnetOptions FOptions;
    int FBaudRate = -1;
    int FParity = -1;
    int FStopBits = -1;
    QEventLoop *FWait = nullptr;
    bool FAborted = false;
    QMetaObject::Connection FEventConnection;
};
