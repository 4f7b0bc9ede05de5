/*
 * Configures a device over telnet from a script of commands and prompt patterns. Parse splits the
 * script into default values, commands and events, fills in the placeholders and registers the
 * patterns with the terminal; Run then connects and waits. The sending itself is driven by the
 * terminal: each recognised prompt reaches TnHandler, which sends the next command or the password
 * and emits progressed, on which waitUntil checks its condition again. FCommandIndex links the two
 * sides: Parse sets it to -1, TnHandler advances it and Run reads from it whether the last command
 * is out.
 */
#include "gemeinsamme_bibliotheken/network/TelnetConfiguration.h"

#include "gemeinsamme_bibliotheken/network/TnScript.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/text/Hex.h"
#include "gemeinsamme_bibliotheken/text/Windows1252.h"

#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kConnecting = QStringLiteral("Connecting...");
const QString kDone = QStringLiteral("Configuration done. Click \"finish\".");
const QString kTimeoutFailed = QStringLiteral("Configuration failed (timeout)! Click \"finish\".");
const QString kConnectionFailed = QStringLiteral("Configuration failed (connection)! Click \"finish\".");

// A line holding only blanks is not skipped.
bool isSkipped(const QString &line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char(';'));
}

// Two characters of a byte string as HexToByte reads them (fewer give 0).
uint8_t hexPair(const QByteArray &bytes, qsizetype pos)
{
    return HexToByte(QString::fromLatin1(bytes.mid(pos, 2)));
}

// Gives a value in the notation of the script's commands: "9600" becomes the digits 39363030.
QByteArray valueHex(const QString &value)
{
    return BytesToHex(Windows1252::Encode(value)).toLatin1();
}

} // namespace

QString ScriptFaultText(TScriptFault fault)
{
    switch (fault) {
    case TScriptFault::Parse:
        return QStringLiteral("Failure during parsing of settings script,\r\nterminating application!");
    case TScriptFault::Incomplete:
        return QStringLiteral("Settings script is incomplete,\r\nterminating application!");
    case TScriptFault::None:
        break;
    }
    return QString();
}

int ScriptFaultExitCode(TScriptFault fault)
{
    switch (fault) {
    case TScriptFault::Parse: return 2;
    case TScriptFault::Incomplete: return 3;
    case TScriptFault::None: break;
    }
    return 0;
}

// When the file cannot be opened, lines keeps its old content.
bool LoadScriptLines(const QString &fileName, QStringList &lines, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QString text = Windows1252::Decode(file.readAll());
    // The pair \r\n stands first in the pattern so that it counts as one line end. An empty file
    // gives a single empty line, which is removed below, so the list ends up empty.
    lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line end does not start another line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return true;
}

// The first line starting with PORT= decides and later ones are not looked at. PORT=70000 gives
// 1111 when lenient and an empty result otherwise; a script without such a line gives 1111 in both
// cases.
std::optional<int> ScriptPort(const QStringList &lines, bool lenient)
{
    for (const QString &line : lines) {
        if (!line.startsWith(QStringLiteral("PORT="), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int port = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed().toInt(&ok, 10);
        if (ok && port > 0 && port < 65536)
            return port;
        return lenient ? std::optional<int>(1111) : std::nullopt;
    }
    return 1111;
}

QString ConverterPassword()
{
    return Settings::Read(Settings::Scope::System,
                          Settings::Key(QString::fromLatin1(kConverterPasswordKey), QString::fromLatin1(kConverterPasswordValue)),
                          QStringLiteral("KTunDRAV6153"))
        .toString();
}

TTelnetOptions TTelnetOptions::Configurator()
{
    return TTelnetOptions();
}

// The serial values come from the caller here, so Parse does not look for them in the script.
TTelnetOptions TTelnetOptions::Wizard(int baudRate, int parity, int stopBits)
{
    TTelnetOptions o;
    o.variant = Variant::Wizard;
    o.baudRate = baudRate;
    o.parity = parity;
    o.stopBits = stopBits;
    o.runTimeoutMs = 40000;
    return o;
}

TTelnetConfiguration::TTelnetConfiguration(TTnScript *Terminal, const TIPArray &SubnetMask, const TIPArray &PCIPAddress,
                                           TStatusDisplayCallback OnStatusChanged, TTelnetOptions options)
    : FTnEmulVT(Terminal)
    , FSubnetMask(SubnetMask)
    , FPCIPAddress(PCIPAddress)
    , FOnStateChanged(std::move(OnStatusChanged))
    , FOptions(std::move(options))
{
}

// Ends the handling of prompts; the terminal session itself is not closed here.
TTelnetConfiguration::~TTelnetConfiguration()
{
    QObject::disconnect(FEventConnection);
    if (FWait)
        FWait->quit();
}

// Returns only after Run has ended, however it ended: the outcome reaches the caller through the
// callback, not through the result. A null result means a faulty script, and then no connection
// was attempted. The script lines are used up in either case.
std::unique_ptr<TTelnetConfiguration> TTelnetConfiguration::Create(TTnScript *Terminal, const TIPArray &SubnetMask,
                                                                   const TIPArray &PCIPAddress,
                                                                   TStatusDisplayCallback OnStatusChanged,
                                                                   QStringList &cdeffile, TTelnetOptions options,
                                                                   TScriptFault *fault)
{
    auto cfg = std::make_unique<TTelnetConfiguration>(Terminal, SubnetMask, PCIPAddress, std::move(OnStatusChanged),
                                                      std::move(options));
    const TScriptFault f = cfg->Parse(cdeffile);
    if (fault)
        *fault = f;
    if (f != TScriptFault::None)
        return nullptr;
    cfg->Run();
    return cfg;
}

TScriptFault TTelnetConfiguration::Parse(QStringList &cdeffile)
{
    FCommandIndex = -1;
    FCommandList.clear();
    FEvents.clear();
    const bool wizard = FOptions.variant == TTelnetOptions::Variant::Wizard;
    // -1 stands for "not set yet" and is what the completeness check below looks for.
    FBaudRate = wizard ? FOptions.baudRate : -1;
    FParity = wizard ? FOptions.parity : -1;
    FStopBits = wizard ? FOptions.stopBits : -1;

    const QString commands = QStringLiteral("[COMMANDS]");
    const QString events = QStringLiteral("[EVENTS]");
    qsizetype i = 0;
    for (; i < cdeffile.size(); ++i) {
        const QString &line = cdeffile.at(i);
        // Section names match in upper or lower case, but the line must hold nothing else, not
        // even blanks.
        if (line.toUpper() == commands)
            break;
        if (wizard)
            continue;
        static const struct
        {
            const char *key;
            int TTelnetConfiguration::*value;
        } keys[] = {{"defaultbaudrate", &TTelnetConfiguration::FBaudRate},
                    {"defaultparity", &TTelnetConfiguration::FParity},
                    {"defaultstoppbits", &TTelnetConfiguration::FStopBits}};
        // A key counts wherever it stands in the line, in lower case only, and a later line
        // replaces an earlier value. Without "=" the whole line is taken as the number, which
        // fails and gives a Parse fault.
        for (const auto &k : keys) {
            if (!line.contains(QLatin1String(k.key)))
                continue;
            bool ok = false;
            const int v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed().toInt(&ok, 10);
            if (!ok) {
                cdeffile.clear();
                return TScriptFault::Parse;
            }
            this->*(k.value) = v;
        }
    }
    if (i >= cdeffile.size()) {
        cdeffile.clear();
        return TScriptFault::Parse;
    }
    if (!wizard && (FBaudRate < 0 || FParity < 0 || FStopBits < 0)) {
        cdeffile.clear();
        return TScriptFault::Incomplete;
    }
    // Removes the section line too, so the list starts with the first command.
    cdeffile.erase(cdeffile.begin(), cdeffile.begin() + i + 1);

    QStringList commandLines;
    qsizetype e = 0;
    for (; e < cdeffile.size(); ++e) {
        if (cdeffile.at(e).toUpper() == events)
            break;
        commandLines.append(cdeffile.at(e));
    }
    if (e >= cdeffile.size()) {
        cdeffile.clear();
        return TScriptFault::Parse;
    }
    cdeffile.erase(cdeffile.begin(), cdeffile.begin() + e + 1);

    // The serial values must be final by now, because placeholders are replaced during parsing and
    // not when a command is sent.
    ParseCommands(commandLines, FSubnetMask, FStopBits, FParity, FBaudRate);
    ParseEvents(cdeffile);
    cdeffile.clear();
    return TScriptFault::None;
}

// The text is put in upper case first, so placeholders match in any spelling; hex digits keep
// their value. Without all, only the first placeholder in the text is replaced, at each place
// where it occurs.
QString TTelnetConfiguration::ReplaceScriptPlaceholders(const QString &command, const PlaceholderValues &values, bool all)
{
    QString text = command.toUpper();
    const struct
    {
        QString name;
        QString value;
    } placeholders[] = {
        {QStringLiteral("<SUBNETMASK>"), IPArrayToText(values.subnetMask)},
        {QStringLiteral("<TIMESTAMP>"), QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)},
        {QStringLiteral("<BAUDRATE>"), QString::number(values.baudRate)},
        {QStringLiteral("<PARITAET>"), QString::number(values.parity)},
        {QStringLiteral("<STOPPBITS>"), QString::number(values.stopBits)},
    };
    auto firstToken = [](const QString &t) {
        const qsizetype open = t.indexOf(QLatin1Char('<'));
        if (open < 0)
            return QString();
        const qsizetype close = t.indexOf(QLatin1Char('>'), open);
        if (close < 0)
            return QString();
        return t.mid(open, close - open + 1);
    };
    if (all) {
        // One pass in table order: an entry is replaced when it is the first token left at its
        // turn. In <SUBNETMASK><BAUDRATE> the mask goes first, which makes the baud rate the first
        // token when its turn comes.
        for (const auto &p : placeholders) {
            if (firstToken(text) == p.name)
                text.replace(p.name, QString::fromLatin1(valueHex(p.value)));
        }
        return text;
    }
    const QString token = firstToken(text);
    for (const auto &p : placeholders) {
        if (token == p.name) {
            text.replace(p.name, QString::fromLatin1(valueHex(p.value)));
            break;
        }
    }
    return text;
}

// A line is "hex digits;description", split at the first semicolon. A line without one is all
// description, and its command is a single 0 byte.
void TTelnetConfiguration::ParseCommands(const QStringList &lines, const TIPArray &SubnetMask, int StopBits, int Parity,
                                         int BaudRate)
{
    const bool all = FOptions.variant == TTelnetOptions::Variant::Wizard;
    const PlaceholderValues values{SubnetMask, BaudRate, Parity, StopBits};
    for (const QString &line : lines) {
        if (isSkipped(line))
            continue;
        const qsizetype semi = line.indexOf(QLatin1Char(';'));
        QString text = semi < 0 ? QString() : line.left(semi);
        const QString description = semi < 0 ? line : line.mid(semi + 1);
        if (text.contains(QLatin1Char('<')))
            text = ReplaceScriptPlaceholders(text, values, all);
        const QByteArray digits = Windows1252::Encode(text);
        QByteArray bytes;
        qsizetype pos = 0;
        // The body runs at least once, so each command has at least one byte. A single digit left
        // at the end is dropped: 41420 gives the bytes 41 and 42.
        do {
            bytes.append(char(hexPair(digits, pos)));
            pos += 2;
        } while (digits.size() - pos > 1);
        FCommandList.append({bytes, description});
    }
}

// A "#" and the two hex digits after it become one byte: "login#3A" gives "login:". With fewer
// than two characters left the byte is 0.
QByteArray TTelnetConfiguration::DecodePattern(const QString &pattern)
{
    QByteArray bytes = Windows1252::Encode(pattern);
    for (qsizetype pos = bytes.indexOf('#'); pos >= 0; pos = bytes.indexOf('#')) {
        const QByteArray digits = bytes.mid(pos + 1, 2);
        bytes.replace(pos, 1 + digits.size(), QByteArray(1, char(hexPair(digits, 0))));
    }
    return bytes;
}

void TTelnetConfiguration::ParseEvents(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (isSkipped(line))
            continue;
        const qsizetype semi = line.indexOf(QLatin1Char(';'));
        // The identifier has to be exactly two characters; other lines are passed over without a
        // fault.
        if (semi != 2)
            continue;
        // Identifiers are hexadecimal in the script, while TnHandler compares decimal ranges:
        // "64;Password#3A" has the number 100 and so asks for the password.
        const int id = HexToByte(line.left(2));
        const QByteArray pattern = DecodePattern(line.mid(semi + 1));
        FEvents.append({id, pattern});
        FTnEmulVT->AddEvent(id, pattern, true, true);
    }
    // Without this a second Parse would handle each prompt twice and send two commands for it.
    QObject::disconnect(FEventConnection);
    FEventConnection = connect(FTnEmulVT, &TTnScript::EventFired, this, [this](int id) { TnHandler(FTnEmulVT, id); });
}

void TTelnetConfiguration::report(const QString &text, int maxCmd, int actCmd, bool finished, bool failed)
{
    if (FOnStateChanged)
        FOnStateChanged(text, maxCmd, actCmd, finished, failed);
}

void TTelnetConfiguration::showError(const QString &text)
{
    if (FOptions.showError)
        FOptions.showError(text);
}

// Ends when the condition holds, the time is up, Abort quits the loop or, while connecting, the
// attempt fails. The condition is evaluated once more for the result, so the reason for the end
// does not matter.
bool TTelnetConfiguration::waitUntil(const std::function<bool()> &done, int timeoutMs, bool connecting)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    auto check = [&] {
        if (done())
            loop.quit();
    };
    connect(this, &TTelnetConfiguration::progressed, &loop, check);
    connect(FTnEmulVT, &TTnScript::Connected, &loop, check);
    if (connecting)
        connect(FTnEmulVT, &TTnScript::ConnectFailed, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // Lets Abort reach the running loop; cleared right after it, since the loop is a local object.
    FWait = &loop;
    loop.exec();
    FWait = nullptr;
    return done();
}

void TTelnetConfiguration::Abort()
{
    // Set before the session is closed and the loop is left, because the conditions in Run test
    // it.
    FAborted = true;
    // Close the session too: a converter takes one telnet client at a time,
    // and a prompt arriving later must not draw the next command.
    FTnEmulVT->Disconnect();
    if (FWait)
        FWait->quit();
}

// Needs a preceding Parse, which resets the command index. An abort ends it without a report or an
// error text; the other outcomes report a final state.
TTelnetConfiguration::Outcome TTelnetConfiguration::Run()
{
    FAborted = false;
    report(kConnecting, 0, 1000, false, false);
    FTnEmulVT->Connect();
    // The wait also succeeds on an abort, so the connection is tested separately.
    if (!waitUntil([this] { return FAborted || FTnEmulVT->IsConnected(); }, FOptions.connectTimeoutMs, true)
        || !FTnEmulVT->IsConnected()) {
        if (FAborted)
            return Outcome::Aborted;
        FTnEmulVT->Disconnect();
        showError(QStringLiteral("Cannot connect to the device. Make sure that the device is properly connected and "
                                 "nobody else is connected yet then run this configuration program again."));
        report(kConnectionFailed, 1, 1, true, true);
        return Outcome::NoConnection;
    }
    // With three commands this holds from index 2 on, as soon as the last one is sent and without
    // waiting for its prompt. An empty list holds at once, since -1 >= 0 - 1.
    auto allSent = [this] { return FCommandIndex >= FCommandList.size() - 1; };
    waitUntil([&] { return FAborted || allSent(); }, FOptions.runTimeoutMs, false);
    if (FAborted)
        return Outcome::Aborted;
    if (!allSent()) {
        FTnEmulVT->Disconnect();
        showError(QStringLiteral("Timeout during configuration. The configuration process took too long. Make sure "
                                 "that the device is properly connected then run this configuration program again."));
        report(kTimeoutFailed, 1, 1, true, true);
        return Outcome::Timeout;
    }
    report(kDone, 1, 1, true, false);
    return Outcome::Done;
}

void TTelnetConfiguration::TnHandler(QObject *Sender, int ID)
{
    Q_UNUSED(Sender);
    // A prompt means that the previous command is through, so that one is reported before the next
    // is sent. With three commands the first prompt only sends command 0, and the second reports
    // command 0 and sends command 1.
    if (ID >= 1 && ID <= 99) {
        if (FCommandIndex >= 0 && FCommandIndex < FCommandList.size())
            report(FCommandList.at(FCommandIndex).Description, int(FCommandList.size()), FCommandIndex, false, false);
        ++FCommandIndex;
        if (FCommandIndex < FCommandList.size()) {
            FTnEmulVT->SendStr(FCommandList.at(FCommandIndex).Command);
        } else {
            FCommandIndex = int(FCommandList.size()); // later prompts do nothing
        }
        // Wakes waitUntil, which would otherwise notice the last command only at the timeout.
        Q_EMIT progressed();
    } else if (ID >= 100 && ID <= 199) {
        // A password given in the options takes precedence over the stored setting.
        const QString password = FOptions.password.isEmpty() ? ConverterPassword() : FOptions.password;
        FTnEmulVT->SendSecret(Windows1252::Encode(password) + '\r');
    } else if (ID >= 200 && ID <= 255) {
        // Reports success but does not end the wait in Run, which looks at the command index
        // alone.
        report(kDone, 1, 1, true, false);
    } else if (FOptions.variant == TTelnetOptions::Variant::Wizard) {
        // As script identifiers have two hex digits, 0 is the value left over here; the other
        // variant ignores it silently.
        Log()->Send(TLogging::LevelError, QStringLiteral("UpDetectWizardInterface_IP"),
                    QStringLiteral("Unerwartete ID in TnHandler: %1").arg(ID));
    }
}
