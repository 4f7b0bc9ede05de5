// The interface presenter's telnet set-up of a new Ethernet-to-serial
// converter: the converter script chosen by the bus protocol stack, run with
// the stack's serial values through the shared telnet engine.

#include "UpDetectWizardInterfaceData.h"

#include "IPArray.h"
#include "Logging.h"
#include "MessageBoxes.h"
#include "TelnetConfiguration.h"
#include "TelnetTerminalWindow.h"
#include "TnScript.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// The wizard's telnet window ("Debuganzeige"), one at a time.
QPointer<TTelnetTerminalWindow> g_telnetWindow;

QString tr(const char *text) { return QCoreApplication::translate("UpDetectWizardInterface_pres", text); }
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

    if (g_telnetWindow)
        delete g_telnetWindow.data();
    auto terminal = std::make_unique<TTnScript>();
    terminal->SetHost(ipAddress);
    terminal->SetPort(quint16(*port));
    terminal->SetLocalEcho(true);
    g_telnetWindow = new TTelnetTerminalWindow(QStringLiteral("Debuganzeige"));
    g_telnetWindow->setAttribute(Qt::WA_DeleteOnClose);
    g_telnetWindow->Attach(terminal.get());
    if (showDebugWindow)
        g_telnetWindow->show();

    TTelnetOptions options = TTelnetOptions::Wizard(GetTelnetValueForBaudrate(baudrateID), GetTelnetValueForParity(parityID), stopbits);
    options.runTimeoutMs = FTelnetRunTimeoutMs;
    options.showError = [](const QString &text) { MessageBoxes::Error(text); };
    TTelnetConfiguration engine(terminal.get(), adapters[adapter].mask, adapters[adapter].ip, TStatusDisplayCallback(), options);
    // A broken script fails the step with its reason; it does not end the program.
    const TScriptFault fault = engine.Parse(script);
    if (fault != TScriptFault::None) {
        delete g_telnetWindow.data();
        return ScriptFaultText(fault);
    }
    const TTelnetConfiguration::Outcome outcome = engine.Run();
    switch (outcome) {
    case TTelnetConfiguration::Outcome::Done: return QString();
    case TTelnetConfiguration::Outcome::Timeout: return tr("The converter did not complete its configuration in time.");
    case TTelnetConfiguration::Outcome::NoConnection: return tr("No connection to the converter at %1.").arg(ipAddress);
    default: return tr("The configuration of the converter was not completed.");
    }
}
