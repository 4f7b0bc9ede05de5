#pragma once
// The converter configurator's window: the operator picks the converter
// model, types its MAC address and the IP address it is to get; the program
// writes a static ARP entry, pings the address until the converter has taken
// it over and runs the model's script over telnet.

#include "gemeinsamme_bibliotheken/network/IPArray.h"
#include "gemeinsamme_bibliotheken/network/TelnetConfiguration.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TIcmpPing;
class TTelnetTerminalWindow;
class TTnScript;

// The script file of an entry of the model list.
struct TCDEFFileName
{
    QString FileName;
};

// True with the model name when line 1 is "VERSION=2" and line 2 begins with "NAME=".
bool ReadCDEFHeader(const QString &fileName, QString *name);

class Tmain : public QMainWindow
{
    Q_OBJECT
public:
    // programFolder: where the scripts and the helper lie; arguments: the
    // command line (the first is the program); onEnd: called once when the
    // program is to end, also from within the constructor (default: leave
    // the application's event loop with the code).
    Tmain(const QString &programFolder, const QStringList &arguments, std::function<void(int)> onEnd = {},
          QWidget *parent = nullptr);
    ~Tmain() override;

    // -1 while the program runs, else its exit code.
    int ExitCode() const { return FExitCode; }
    // Time limits of the pings and of the script run (tests shorten them).
    int PingTimeoutMs = 4000;
    int TelnetRunTimeoutMs = 30000;

    void b_NextClick();
    void b_CancelClick();
    void AboutClick();
    bool ValidateAddressInput();
    void StartTelnetConfiguration();

    QStackedWidget *Pages = nullptr;
    QListWidget *lb_Types = nullptr;
    QLineEdit *e_mac[6] = {};
    QLineEdit *e_ip[4] = {};
    QPushButton *b_Next = nullptr;
    QPushButton *b_Cancel = nullptr;
    QLabel *l_AssignStatus = nullptr;
    QLabel *l_AssignWait = nullptr;
    QProgressBar *pb_Assign = nullptr;
    QLabel *l_Action = nullptr;
    QLabel *l_TelnetWait = nullptr;
    QProgressBar *pb_Telnet = nullptr;
    TTelnetTerminalWindow *TelnetWindow = nullptr;
    TTnScript *Terminal() const { return FTerminal.get(); }

    int Step() const { return FStep; }
    const QList<TAdapterInfo> &Adapters() const { return FIPAddressList; }
    unsigned IPIndex() const { return FIPIndex; }

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void LoadConverterTypes();
    void FillAdapterList();
    QString CreateARPEntry();
    void AssignAndVerifyAddress();
    void TelnetStatusCallback(const QString &StatusText, int MaxCmd, int ActCmd, bool Finished, bool Failed);
    void EndProgram(int code);
    void showError(const QString &text);
    void setStatus(QLabel *label, const QString &text, const char *color);

    QString FProgramFolder;
    int FStep = 1;
    int Feip1 = 0, Feip2 = 0, Feip3 = 0, Feip4 = 0;
    unsigned FIPIndex = 0;
    QList<TAdapterInfo> FIPAddressList;
    QList<TCDEFFileName> FFileNames;
    QString FPingError;
    TIPArray FUsedIP{};
    TIPArray FUsedSubnet{};
    bool FShowDebugWindow = false;
    QStringList FCDEFFileContents;
    bool FQuittApp = false;
    int FExitCode = -1;
    std::function<void(int)> FOnEnd;
    std::unique_ptr<TTnScript> FTerminal;
    std::unique_ptr<TIcmpPing> FPing;
    std::unique_ptr<TTelnetConfiguration> FTnCfg;
};
