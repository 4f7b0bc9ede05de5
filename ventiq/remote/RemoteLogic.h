#pragma once
// The remote settings of the logged-in configuration: the REST server for
// an outside OPC server and the status web server (switches, ports, HTTPS,
// refresh interval of the page), the remote user and the hash of its
// password. Loads and stores them through the API object, runs the two
// servers, tells the request side the settings and the login, and writes
// opc.ini for the OPC server.

#include "marlun/api/IruvoMarlun.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TRemoteHttpServer;

using TOnRemoteSettingsChanged = std::function<void(bool RESTEnabled, bool RESTHTTPS, bool WebEnabled, bool WebHTTPS, uint16_t RESTPort,
                                                    uint16_t WebPort, uint32_t RefreshInterval)>;
using TOnRemoteLoginChanged = std::function<void(const QString &UserName, const QString &PasswordHash)>;

// The setting that holds the password of the first stored login.
inline constexpr const char *kDefaultRemotePasswordSetting = "Remote/DefaultPassword";

class TRemoteLogic : public QObject
{
    Q_OBJECT
public:
    // tlsFolder: where Rest1.dat and Rest2.dat are (the program folder).
    // A failing API call raises EOleException.
    TRemoteLogic(IruvoMarlun *com, TOnRemoteSettingsChanged onSettingsChanged, TOnRemoteLoginChanged onLoginChanged,
                 const QString &tlsFolder);
    ~TRemoteLogic() override;

    bool OPC() const { return FOPC; }
    bool OPCHTTPS() const { return FOPCHTTPS; }
    uint16_t OPCPort() const { return FOPCPort; }
    bool StatusWebsite() const { return FStatusWebsite; }
    bool StatusHTTPS() const { return FStatusHTTPS; }
    uint16_t StatusPort() const { return FStatusPort; }
    uint32_t StatusRefresh() const { return FStatusRefresh; }
    const QString &UserName() const { return FUserName; }
    const QString &PasswordHash() const { return FPasswordHash; }
    bool InitialData() const { return FInitialData; }
    bool Changed() const { return FChanged; }
    bool UserChanged() const { return FUserChanged; }

    void SetOPC(bool v);
    void SetOPCHTTPS(bool v);
    // Setters only note the change; SaveAndApplyChanges applies it.
    void SetOPCPort(uint16_t v);
    void SetStatusWebsite(bool v);
    void SetStatusHTTPS(bool v);
    void SetStatusPort(uint16_t v);
    void SetStatusRefresh(uint32_t v);
    void SetUserName(const QString &v);
    void SetPassword(const QString &v);

    // Stores the changed settings and login and applies them at once: each
    // server is stopped, started or moved as set (TakeStartErrors tells
    // which could not start). False with the reason when the API refused
    // (the changed flags stay set).
    bool SaveAndApplyChanges(QString *error = nullptr);

    // Folder above the product data folder + "/Orvane/opc.ini".
    static QString GetLocalOPCIniName();
    // Writes the [Communication] keys into fileName; other lines stay.
    // Raises std::runtime_error with the reason.
    // host: the address the OPC server reaches this program at (the loopback
    // address for a server on this computer).
    void CreateOPCServerIniFile(const QString &fileName, const QString &host = QStringLiteral("127.0.0.1"));

    // The running servers (null when not running).
    TRemoteHttpServer *RESTServer() const { return FRESTServer.get(); }
    TRemoteHttpServer *WebServer() const { return FWebServer.get(); }
    // Servers that could not start since the last call ("REST", "Web"
    // with the reason), for the dialog to show.
    QStringList TakeStartErrors();
    // The servers that are switched on but do not run, each with its
    // reason ("REST: ...", "Web: ..."); empty when all run as set.
    QStringList ServerProblems() const;
    // Called whenever ServerProblems changes (the main window's strip).
    std::function<void(const QStringList &)> OnServerProblemsChanged;

    // After a remote login against the old stored form of the password:
    // has the API library store it in the current form and tells the
    // request side the new form.
    void RenewStoredPassword(const QString &password);

private:
    void LoadSettings();
    void StartServer(bool rest, uint16_t port, bool tls);
    // Brings the running servers in line with the settings.
    void ApplyServers();
    void CallSettingsHandler();

    IruvoMarlun *FCOMServer;
    TOnRemoteSettingsChanged FOnSettingsChanged;
    TOnRemoteLoginChanged FOnLoginChanged;
    QString FTlsFolder;
    bool FOPC = false, FOPCHTTPS = false;
    uint16_t FOPCPort = 1024;
    bool FStatusWebsite = false, FStatusHTTPS = false;
    uint16_t FStatusPort = 80;
    uint32_t FStatusRefresh = 0;
    QString FUserName, FPassword, FPasswordHash;
    bool FPasswordEntered = false;
    bool FInitialData = false, FChanged = false, FUserChanged = false;
    std::unique_ptr<TRemoteHttpServer> FRESTServer, FWebServer;
    QStringList FStartErrors;
    QString FRESTProblem, FWebProblem;
    // The stored form of the login after a save (the API library's).
    QString storedHash(const QString &password);
    void setProblem(bool rest, const QString &text);
};

// The one remote logic of the program run (null before step 12 of the
// start-up and after the main window went).
TRemoteLogic *RemoteLogic();
void SetRemoteLogic(std::unique_ptr<TRemoteLogic> logic);
