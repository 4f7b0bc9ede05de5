// The interface presenter's telnet set-up of a new Ethernet-to-serial
// converter: the converter script chosen by the bus protocol stack, run with
// the stack's serial values through the shared telnet engine.

#include "ventiq/wizard/UpDetectWizardInterfaceData.h"

#include "gemeinsamme_bibliotheken/network/IPArray.h"
#include "gemeinsamme_bibliotheken/network/TelnetConfiguration.h"
#include "gemeinsamme_bibliotheken/network/TnScript.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/widgets/TelnetTerminalWindow.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace {
// The wizard's telnet session: the window ("Debuganzeige", one at a time),
// and the script terminal and engine of the last run. The session stays open
// after a run, so that the converter's answer to the last command (a save it
// is still applying) is read and later prompts still reach the engine; the
// next run or the end of the program closes it: the window first, then the
// engine and the terminal, whose connection ends with it. Closing the window
// ends nothing but the display.
QPointer<TTelnetTerminalWindow> g_telnetWindow;
QPointer<QObject> g_telnetSession; // parent of the terminal and the engine
bool g_telnetRunning = false;

QString tr(const char *text) { return QCoreApplication::translate("UpDetectWizardInterface_pres", text); }

void endTelnetSession()
{
    if (g_telnetWindow)
        delete g_telnetWindow.data();
    if (g_telnetSession)
        delete g_telnetSession.data();
}
} // namespace

int TUpDetectWizardInterfacePresenter::GetIPInterfaceIndex(const QString &ipAddress)
{
    const std::optional<TIPArray> ip = ParseIPv4Strict(ipAddress);
    if (!ip)
        return -1;
    return FindLocalAdapter(FReadAdapterList ? FReadAdapterList() : GetAdaptersInfo(), *ip);
}

QString TUpDetectWizardInterfacePresenter::ExecuteTelnetConfiguration(const QString &fileName, const QString &ipAddress, bool showDebugWindow,
                                                                      int32_t baudrateID, int32_t parityID, int32_t stopbits)
{
    const QList<TAdapterInfo> adapters = FReadAdapterList ? FReadAdapterList() : GetAdaptersInfo();
    const std::optional<TIPArray> ip = ParseIPv4Strict(ipAddress);
    const int adapter = ip ? FindLocalAdapter(adapters, *ip) : -1;
    if (adapter < 0)
        return tr("No suitable TCP/IP interface for given IP address found");
    QStringList script;
    QString error;
    if (!LoadScriptLines(fileName, script, &error))
        return tr("The configuration script file %1 could not be loaded.\r\nReason: %2").arg(fileName, error);
    const std::optional<int> port = ScriptPort(script, false);
    if (!port)
        return tr("Error during script processing: %1").arg(tr("the PORT line holds no number"));

    if (g_telnetRunning)
        return tr("A converter configuration is running already.");
    endTelnetSession();
    static const bool endsWithTheProgram = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { endTelnetSession(); });
        return true;
    }();
    Q_UNUSED(endsWithTheProgram);
    g_telnetSession = new QObject;
    auto *terminal = new TTnScript(g_telnetSession);
    terminal->SetHost(ipAddress);
    terminal->SetPort(quint16(*port));
    terminal->SetLocalEcho(true);
    g_telnetWindow = new TTelnetTerminalWindow(QStringLiteral("Debuganzeige"));
    g_telnetWindow->setAttribute(Qt::WA_DeleteOnClose);
    g_telnetWindow->Attach(terminal);
    if (showDebugWindow)
        g_telnetWindow->show();

    TTelnetOptions options = TTelnetOptions::Wizard(GetTelnetValueForBaudrate(baudrateID), GetTelnetValueForParity(parityID), stopbits);
    options.runTimeoutMs = FTelnetRunTimeoutMs;
    // No message of the engine's own: a failed run is one message, the
    // caller's, from the result below.
    options.showError = nullptr;
    // The progress reaches the presenter's callback while the run lasts; a
    // report after it (the converter's completion, later prompts) is logged.
    auto during = std::make_shared<bool>(true);
    TStatusDisplayCallback status = [during, callback = FOnTelnetStatus](const QString &text, int maxCmd, int actCmd, bool finished,
                                                                        bool failed) {
        if (*during && callback)
            callback(text, maxCmd, actCmd, finished, failed);
        else if (!*during)
            Log()->Send(TLogging::LevelDetail, QStringLiteral("UpDetectWizardInterface_IP"),
                        QStringLiteral("Konverter nach dem Lauf: ") + text);
    };
    auto *engine = new TTelnetConfiguration(terminal, adapters[adapter].mask, adapters[adapter].ip, status, options);
    engine->setParent(g_telnetSession);
    // A broken script fails the step with its reason; it does not end the program.
    const TScriptFault fault = engine->Parse(script);
    if (fault != TScriptFault::None) {
        endTelnetSession();
        return ScriptFaultText(fault);
    }
    g_telnetRunning = true;
    const TTelnetConfiguration::Outcome outcome = engine->Run();
    g_telnetRunning = false;
    *during = false;
    switch (outcome) {
    case TTelnetConfiguration::Outcome::Done: return QString();
    case TTelnetConfiguration::Outcome::Timeout: return tr("The converter did not complete its configuration in time.");
    case TTelnetConfiguration::Outcome::NoConnection: return tr("No connection to the converter at %1.").arg(ipAddress);
    default: return tr("The configuration of the converter was not completed.");
    }
}
