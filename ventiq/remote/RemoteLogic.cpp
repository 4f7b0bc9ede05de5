/*
 * Holds the remote settings and the login in fields, stores them through the API object and keeps
 * two HTTP servers in line with them. Construction loads the stored values, reports them through
 * the two callbacks and starts what is switched on. Setters change only fields and flags;
 * SaveAndApplyChanges sends the changes to the API first and then reports them and adjusts the
 * servers. A server that cannot start leaves its slot null and its reason in two places: a list
 * that is emptied when taken, and a current problem text per server. CreateOPCServerIniFile writes
 * the same fields into an ini file for the OPC server.
 */
#include "ventiq/remote/RemoteLogic.h"

#include "gemeinsamme_bibliotheken/crypto/ReversibleEncrypt.h"
#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/remote/RemoteServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>
#include <sys/stat.h>

namespace {
const QString kSource = QStringLiteral("UpRemoteLogic");
// Owns the object; RemoteLogic() hands out a plain pointer that is valid only until the next
// SetRemoteLogic.
std::unique_ptr<TRemoteLogic> gRemoteLogic;

// A setting takes a different value: the field changes and the flag is set;
// true then.
template <class T>
bool changeTo(T &field, const T &value, bool &changed)
{
    // An equal value leaves the flag as it is. Going from 80 to 81 and back to 80 therefore still
    // counts as changed, because the stored value is not compared.
    if (field == value)
        return false;
    field = value;
    changed = true;
    return true;
}

QString quoted(const QString &text)
{
    QString inner = text;
    // Inner quotes are doubled, which unquoted reverses: a"b becomes "a""b".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString unquoted(QString text)
{
    text = text.trimmed();
    // The length test keeps a single quote character from passing as both the opening and the
    // closing one. Text without both quotes is returned trimmed only.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return text;
}

// The key of an ini line in lower case; empty for a line without "=".
QString iniKey(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed().toLower();
}

QByteArray readIniFile(const QString &fileName)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(in.errorString().toStdString());
    return in.readAll();
}

// The lines of section [Communication]: its head at begin, the next head (or
// the end) at end. A file without it gets it appended.
void findCommunicationSection(QStringList &lines, qsizetype &begin, qsizetype &end)
{
    // The caller passes begin as -1 and end as the line count. When the section is the last one,
    // no further head is met and end keeps that value. Any head after the first match closes the
    // section, even a second [Communication], so only the first one is edited.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            if (begin >= 0) {
                end = i;
                break;
            }
            if (t.mid(1, t.size() - 2).trimmed().compare(QLatin1String("Communication"), Qt::CaseInsensitive) == 0)
                begin = i;
        }
    }
    // The appended section is empty: end lies right behind its head, so the caller's scan for keys
    // finds nothing.
    if (begin < 0) {
        lines << QStringLiteral("[Communication]");
        begin = lines.size() - 1;
        end = lines.size();
    }
}

// The file's lines with keys right under the section's head in place of the
// user name, the password and the base URL it held; the section's other
// lines follow, its trailing blank lines after them.
QStringList withSectionKeys(const QStringList &lines, qsizetype begin, qsizetype end, const QStringList &keys)
{
    QStringList section;
    for (qsizetype i = begin + 1; i < end; ++i) {
        const QString k = iniKey(lines[i]);
        // iniKey gives lower case, so "UserName = x" is dropped too, and so is every repeat of the
        // three keys. Comments and unknown keys stay.
        if (k != QLatin1String("username") && k != QLatin1String("passwordencrypted") && k != QLatin1String("baseurl"))
            section << lines[i];
    }
    qsizetype blanks = 0;
    while (blanks < section.size() && section[section.size() - 1 - blanks].trimmed().isEmpty())
        ++blanks;
    QStringList out = lines.mid(0, begin + 1);
    out << keys;
    out << section.mid(0, section.size() - blanks);
    out << section.mid(section.size() - blanks);
    out << lines.mid(end);
    return out;
}

void writeIniFile(const QString &fileName, bool exists, const QString &text)
{
    QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath()))
        throw std::runtime_error(("cannot create folder " + info.absolutePath()).toStdString());
    // QSaveFile writes to a temporary file that replaces the target only in commit. An exception
    // before that leaves the existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // A new file is for its owner only: it holds the enciphered password.
    if (!exists)
        ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    // A failed write needs no test here: QSaveFile remembers the error and commit then returns
    // false.
    file.write(text.toUtf8());
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}
} // namespace

TRemoteLogic *RemoteLogic() { return gRemoteLogic.get(); }
// The former object is destroyed here, and its servers with it; passing null just ends it.
void SetRemoteLogic(std::unique_ptr<TRemoteLogic> logic) { gRemoteLogic = std::move(logic); }

TRemoteLogic::TRemoteLogic(IruvoMarlun *com, TOnRemoteSettingsChanged onSettingsChanged, TOnRemoteLoginChanged onLoginChanged,
                           const QString &tlsFolder)
    : FCOMServer(com)
    , FOnSettingsChanged(std::move(onSettingsChanged))
    , FOnLoginChanged(std::move(onLoginChanged))
    , FTlsFolder(tlsFolder)
{
    // Loading must come first, since ApplyServers works from the fields. Both callbacks already
    // run during construction, before the object can be reached through RemoteLogic().
    // OnServerProblemsChanged cannot be set yet, so a failed start is found afterwards through
    // ServerProblems or TakeStartErrors.
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Lade Remoteeinstellungen"));
    LoadSettings();
    ApplyServers();
    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Remoteeinstellungen geladen"));
}

TRemoteLogic::~TRemoteLogic()
{
    // Destroying a server closes its open connections.
    FRESTServer.reset();
    FWebServer.reset();
}

void TRemoteLogic::LoadSettings()
{
    RemoteSettings s;
    // Raises on failure, before a field has been touched.
    OleCheck(FCOMServer->GetRemoteSettings(s), "GetRemoteSettings");
    FOPC = s.OPC == 1;
    FOPCHTTPS = s.OPCHTTPS == 1;
    FOPCPort = uint16_t(s.OPCPort);
    FStatusWebsite = s.StatusWebsite == 1;
    FStatusHTTPS = s.StatusHTTPS == 1;
    FStatusPort = uint16_t(s.StatusPort);
    // A negative interval becomes 0; cast directly, it would turn into a huge unsigned number.
    FStatusRefresh = uint32_t(std::max(0, s.RefreshInterval));
    FPasswordHash = s.PasswordHash;
    FInitialData = s.IsInitial == 1;
    // While the settings are initial, the user name that came with them is ignored in favour of
    // the fixed one.
    FUserName = FInitialData ? QStringLiteral("OPCUser") : s.username;
    // The fields now equal what is stored, so nothing is left to save.
    FChanged = FUserChanged = false;
    CallSettingsHandler();
    if (FOnLoginChanged)
        FOnLoginChanged(FUserName, FPasswordHash);
}

void TRemoteLogic::CallSettingsHandler()
{
    // Calling an empty std::function would throw, so a missing handler is skipped.
    if (FOnSettingsChanged)
        FOnSettingsChanged(FOPC, FOPCHTTPS, FStatusWebsite, FStatusHTTPS, FOPCPort, FStatusPort, FStatusRefresh);
}

void TRemoteLogic::StartServer(bool rest, uint16_t port, bool tls)
{
    std::unique_ptr<TRemoteHttpServer> &server = rest ? FRESTServer : FWebServer;
    // The old server goes first, because it may hold the very port the new one needs, for example
    // when only HTTPS was switched. If the new start fails, neither runs.
    server.reset();
    auto fresh = std::make_unique<TRemoteHttpServer>(rest ? TRemoteHttpServer::Role::REST : TRemoteHttpServer::Role::Web);
    // Two texts for one failure: error goes to the log, shown is translated and goes to the user.
    QString error, shown;
    if (!fresh->Start(port, tls, FTlsFolder, &error, &shown)) {
        // Which setting to change when the port is the obstacle.
        if (error.startsWith(QStringLiteral("Port "))) {
            error += rest ? QStringLiteral(". Einen freien Port unter \"REST interface for the OPC server\" > \"Port\" in den Remote-Einstellungen wählen")
                          : QStringLiteral(". Einen freien Port unter \"Fan status website\" > \"Port\" in den Remote-Einstellungen wählen");
            shown += rest ? tr(". Choose a free port under \"REST interface for the OPC server\" > \"Port\" in the remote control settings")
                          : tr(". Choose a free port under \"Fan status website\" > \"Port\" in the remote control settings");
        }
        Log()->Send(TLogging::LevelError, kSource,
                    (rest ? QStringLiteral("REST Server nicht gestartet: ") : QStringLiteral("Web Server nicht gestartet: ")) + error);
        // This list grows with each failed attempt until TakeStartErrors empties it, while
        // setProblem keeps only the present state.
        FStartErrors << (rest ? QStringLiteral("REST: ") : QStringLiteral("Web: ")) + shown;
        setProblem(rest, shown);
        return;
    }
    // Only a started server gets into the member, so a non-null pointer means its start succeeded.
    server = std::move(fresh);
    setProblem(rest, QString());
    Log()->Send(TLogging::LevelDetail, kSource,
                (rest ? QStringLiteral("REST Server gestartet. Port: ") : QStringLiteral("Web Server gestartet. Port: ")) + QString::number(port));
}

void TRemoteLogic::ApplyServers()
{
    // Each server runs as set: switched off it stops, switched on (or to
    // another port or HTTPS setting) it starts anew; a running server as set
    // keeps its connections.
    const struct
    {
        bool rest, enabled, tls;
        uint16_t port;
    } wanted[] = {{true, FOPC, FOPCHTTPS, FOPCPort}, {false, FStatusWebsite, FStatusHTTPS, FStatusPort}};
    for (const auto &w : wanted) {
        std::unique_ptr<TRemoteHttpServer> &server = w.rest ? FRESTServer : FWebServer;
        if (!w.enabled) {
            if (server)
                Log()->Send(TLogging::LevelDetail, kSource, w.rest ? QStringLiteral("REST Server beendet") : QStringLiteral("Web Server beendet"));
            server.reset();
            setProblem(w.rest, QString());
        } else if (!server || server->Port() != w.port || server->Tls() != w.tls) {
            // A null server may also be one that failed to start earlier, so every call tries it
            // again. If only the REST port goes from 1024 to 1025, the REST server restarts and
            // the web server is left alone.
            StartServer(w.rest, w.port, w.tls);
        }
    }
}

QStringList TRemoteLogic::ServerProblems() const
{
    QStringList problems;
    if (!FRESTProblem.isEmpty())
        problems << QStringLiteral("REST: ") + FRESTProblem;
    if (!FWebProblem.isEmpty())
        problems << QStringLiteral("Web: ") + FWebProblem;
    return problems;
}

void TRemoteLogic::setProblem(bool rest, const QString &text)
{
    QString &problem = rest ? FRESTProblem : FWebProblem;
    // Repeating a failure with the same text, or clearing an empty one, does not call the handler.
    if (problem == text)
        return;
    // Assigned before the call, because ServerProblems builds its list from these fields.
    problem = text;
    if (OnServerProblemsChanged)
        OnServerProblemsChanged(ServerProblems());
}

// Reads back the hash that the API has just stored, so that the request side compares with the
// same form. If the read fails or yields no usable hash, one is computed here; the save that led
// here has already succeeded and is not undone by it.
QString TRemoteLogic::storedHash(const QString &password)
{
    try {
        RemoteSettings s;
        OleCheck(FCOMServer->GetRemoteSettings(s), "GetRemoteSettings");
        if (s.IsInitial == 0 && !s.PasswordHash.isEmpty())
            return s.PasswordHash;
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(e.what()));
    }
    return RemotePasswordHash(password);
}

void TRemoteLogic::RenewStoredPassword(const QString &password)
{
    try {
        // Starts as a refusal, so only a call that sets it to 0 counts as success.
        int32_t r = -1;
        OleCheck(FCOMServer->RenewRemotePasswordHash(password, r), "RenewRemotePasswordHash");
        if (r != 0) {
            Log()->Send(TLogging::LevelWarning, kSource, QStringLiteral("Remote-Passwort nicht in die neue Form umgestellt: %1").arg(r));
            return;
        }
    } catch (const std::exception &e) {
        // Exceptions end here in the log. The hash in use stays, so the login keeps working in its
        // old form.
        Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(e.what()));
        return;
    }
    FPasswordHash = storedHash(password);
    if (FOnLoginChanged)
        FOnLoginChanged(FUserName, FPasswordHash);
}

QStringList TRemoteLogic::TakeStartErrors()
{
    QStringList errors;
    // The swap leaves the member empty, so each error is handed out once.
    errors.swap(FStartErrors);
    return errors;
}

void TRemoteLogic::SetOPC(bool v) { changeTo(FOPC, v, FChanged); }

void TRemoteLogic::SetOPCHTTPS(bool v) { changeTo(FOPCHTTPS, v, FChanged); }

void TRemoteLogic::SetOPCPort(uint16_t v) { changeTo(FOPCPort, v, FChanged); }

void TRemoteLogic::SetStatusWebsite(bool v) { changeTo(FStatusWebsite, v, FChanged); }

void TRemoteLogic::SetStatusHTTPS(bool v) { changeTo(FStatusHTTPS, v, FChanged); }

void TRemoteLogic::SetStatusPort(uint16_t v) { changeTo(FStatusPort, v, FChanged); }

void TRemoteLogic::SetStatusRefresh(uint32_t v) { changeTo(FStatusRefresh, v, FChanged); }

void TRemoteLogic::SetUserName(const QString &v) { changeTo(FUserName, v, FUserChanged); }

void TRemoteLogic::SetPassword(const QString &v)
{
    // Set even when the text equals the field. Entering an empty password thus leaves FUserChanged
    // alone, but still makes CreateOPCServerIniFile replace the cipher held in the file.
    FPasswordEntered = true;
    changeTo(FPassword, v, FUserChanged);
}

// Settings come first, then the login. A non-zero result code is logged and returned as false,
// while an exception from OleCheck passes through to the caller.
bool TRemoteLogic::SaveAndApplyChanges(QString *error)
{
    auto fail = [error](const QString &why) {
        Log()->Send(TLogging::LevelError, kSource, why);
        if (error)
            *error = why;
        return false;
    };
    // A first login needs the row of the settings, so initial settings are
    // stored with it.
    if (FChanged || (FInitialData && FUserChanged)) {
        int32_t r = -1;
        OleCheck(FCOMServer->ChangeRemoteSettings(FOPC ? 1 : 0, FOPCHTTPS ? 1 : 0, FOPCPort, FStatusWebsite ? 1 : 0, FStatusHTTPS ? 1 : 0,
                                                  FStatusPort, int32_t(FStatusRefresh), r),
                 "ChangeRemoteSettings");
        if (r != 0)
            return fail(QStringLiteral("ChangeRemoteSettings abgewiesen: %1").arg(r));
        // Reached only once the API has accepted the values, so the request side never hears of
        // settings that were refused.
        CallSettingsHandler();
        FChanged = false;
        // The stored settings take effect at once.
        ApplyServers();
        if (FInitialData) {
            // Only the first save stores the configured default login.
            const QString defaultPassword = Settings::Read(Settings::Scope::System, QLatin1String(kDefaultRemotePasswordSetting)).toString();
            if (defaultPassword.isEmpty()) {
                Log()->Send(TLogging::LevelWarning, kSource,
                            QStringLiteral("Kein Standardpasswort für den Remotezugriff eingestellt: kein Login gespeichert"));
            } else {
                OleCheck(FCOMServer->SetRemoteLogin(QStringLiteral("OPCUser"), defaultPassword, r), "SetRemoteLogin");
                if (r != 0)
                    return fail(QStringLiteral("SetRemoteLogin abgewiesen: %1").arg(r));
                // A name entered by the user is kept for the login step below. With "plant"
                // entered, the default login is stored first and then replaced by "plant" and its
                // password.
                if (!FUserChanged)
                    FUserName = QStringLiteral("OPCUser");
                FPasswordHash = storedHash(defaultPassword);
                if (FOnLoginChanged)
                    FOnLoginChanged(QStringLiteral("OPCUser"), FPasswordHash);
            }
            // Cleared even without a default password, so the warning above comes once and not on
            // each save.
            FInitialData = false;
        }
    }
    if (FUserChanged) {
        int32_t r = -1;
        OleCheck(FCOMServer->SetRemoteLogin(FUserName, FPassword, r), "SetRemoteLogin");
        if (r != 0)
            return fail(QStringLiteral("SetRemoteLogin abgewiesen: %1").arg(r));
        // Cleared only after success, so a refused login is sent again by the next save.
        FUserChanged = false;
        FPasswordHash = storedHash(FPassword);
        if (FOnLoginChanged)
            FOnLoginChanged(FUserName, FPasswordHash);
    }
    return true;
}

QString TRemoteLogic::GetLocalOPCIniName()
{
    // cleanPath resolves the "..": a data folder /srv/data gives /srv/Orvane/opc.ini.
    const QString path = QDir::cleanPath(QDir(DatabaseTools::DataFolder()).absoluteFilePath(QStringLiteral("../Orvane/opc.ini")));
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Lokaler opc.ini Pfad: ") + path);
    return path;
}

// Uses the fields as they stand, saved or not. The new text is complete before writeIniFile is
// called, so a failure while reading or enciphering changes nothing on disk.
void TRemoteLogic::CreateOPCServerIniFile(const QString &fileName, const QString &host)
{
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("opc.ini erzeugen: ") + fileName);
    const bool exists = QFileInfo::exists(fileName);
    const QByteArray old = exists ? readIniFile(fileName) : QByteArray();
    // An existing file keeps its line ends, a new one gets CR LF.
    const QString eol = !exists || old.contains("\r\n") || !old.contains('\n') ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = QString::fromUtf8(old).split(QRegularExpression(QStringLiteral("\r?\n")));
    // The final line break yields an empty last element. Kept, it would add a blank line with
    // every write, since a line end is appended again below.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    // The section and the keys in it.
    qsizetype begin = -1, end = lines.size();
    findCommunicationSection(lines, begin, end);
    QString heldCipher;
    bool hasPollcycle = false;
    for (qsizetype i = begin + 1; i < end; ++i) {
        const QString k = iniKey(lines[i]);
        // If the key occurs more than once, the last one counts. The value is cut at the first
        // "=", so further ones inside it survive.
        if (k == QLatin1String("passwordencrypted"))
            heldCipher = unquoted(lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1));
        if (k == QLatin1String("pollcycle"))
            hasPollcycle = true;
    }

    // A password entered in this run is enciphered; otherwise the file keeps
    // the value it holds (a file without one gets the empty password's).
    QString cipher;
    // The stored settings carry only a hash, so without an entry in this run FPassword is empty
    // and enciphering it would overwrite a working value.
    if (FPasswordEntered || heldCipher.isEmpty()) {
        cipher = ReversiblePasswordEncryption::ReversibleEncrypt(FPasswordEntered ? FPassword : QString(),
                                                                 uint8_t(QRandomGenerator::global()->bounded(255)));
        // An empty result is treated as a failure, before the file is touched.
        if (cipher.isEmpty())
            throw std::runtime_error("no cipher keys configured (AutoLoginKeys)");
    } else {
        cipher = heldCipher;
    }
    QStringList keys = {
        QStringLiteral("username=") + quoted(FUserName),
        QStringLiteral("passwordencrypted=") + quoted(cipher),
        QStringLiteral("baseurl=")
            + quoted((FOPCHTTPS ? QStringLiteral("https://") : QStringLiteral("http://")) + host + QLatin1Char(':') + QString::number(FOPCPort)),
    };
    // A value already in the file was chosen there and stays; the default is only for files
    // without the key.
    if (!hasPollcycle)
        keys << QStringLiteral("pollcycle=1");
    // join puts line ends only between lines, so the last one is added here.
    writeIniFile(fileName, exists, withSectionKeys(lines, begin, end, keys).join(eol) + eol);
    Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("opc.ini erzeugt"));
}
