/*
 * Runs the data side of the program from start to shutdown and turns the API object's events into
 * changes of the user interface. DataModuleCreate loads the branding, the language and the API
 * library, opens the database and builds the tree objects; OpenUser then loads what needs a login,
 * among it the failure definitions that the status texts are looked up in. The event sink wraps
 * its handlers in an exception guard, and they reach the data object through a pointer that may be
 * null. Start-up, login, loading and events share the one API object, so it is released last in
 * DataModuleDestroy. Loaders that catch a failed API call report it through one notice that
 * appears once per start.
 */
#include "ventiq/core/TolvaData.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/AttributeRanges.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/FCLScript.h"
#include "ventiq/core/HelpWindow.h"
#include "ventiq/core/InterfaceConfigurationAction.h"
#include "ventiq/core/InterfaceList.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/StringTable.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/VentiqMessages.h"
#include "ventiq/core/VirtualTree.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"

#include <QRegularExpression>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QSet>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QUrl>
#include <QWidget>

#include <cmath>

#include <pwd.h>
#include <unistd.h>

namespace {
const QString kSource = QStringLiteral("Data");

// Why the database file that the API library opens cannot be opened by this
// account: a file on this computer (the data folder's, else the configured
// one) that belongs to another account and is not open to this one, as a
// database made by one operator is (mode 0600). Empty otherwise.
// The database text as the API library opens it: the file in the data
// folder when there is one, else the configured one ("dbpfad").
QString siteDatabaseText()
{
    // A database file in the data folder wins over the setting, even when the setting names
    // another file. The result may be empty or unusable text, so both callers check what the
    // parser returns before they use it.
    const QString file = QDir(DatabaseTools::DataFolder()).filePath(QStringLiteral("ventiq.fdb"));
    if (QFileInfo::exists(file))
        return file;
    return Settings::Read(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad")).toString().trimmed();
}

QString DatabaseOfAnotherAccount()
{
    const auto target = DatabaseTools::ParseDatabaseText(siteDatabaseText());
    if (!target || target->IsRemote())
        return QString();
    const QString path = target->path;
    const QFileInfo info(path);
    // Another account is given as the reason only for an existing regular file that this process
    // does not own and cannot both read and write. A file that can be read but not written
    // therefore still counts. In the other cases the empty result lets DataModuleCreate ask
    // DatabaseOpenFailure for the reason instead.
    if (!info.isFile() || info.ownerId() == ::geteuid() || (info.isReadable() && info.isWritable()))
        return QString();
    // The owner's name is empty when the system knows no account for the file's user id; the bare
    // number is shown then.
    return QCoreApplication::translate("TolvaData",
                                       "The database file %1 belongs to the account %2: only that account can open it. "
                                       "Several accounts on one computer share a database on a Firebird server "
                                       "(/usr/share/doc/ventiq/README.md, \"An operator account that is not the machine's first\").")
        .arg(QDir::toNativeSeparators(path), info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner());
}

// Why the site database did not open and what to do about it, from the
// engine's message (reason): the file, the cause, the remedy and the
// engine's own words. Empty when no database is set up at all.
QString DatabaseOpenFailure(const QString &reason)
{
    const QString database = siteDatabaseText();
    const auto target = DatabaseTools::ParseDatabaseText(database);
    if (!target)
        return QString();
    const bool local = !target->IsRemote();
    // A local database is named by its path in native notation. A remote one is named by the whole
    // configured text, as its path alone would not tell which server is meant.
    const QString name = local ? QDir::toNativeSeparators(target->path) : database;
    QString text;
    // Each cause gets its own text with a remedy, and there is no default branch, so a new cause
    // in the enumeration needs a case here. Without one the user would see at most the engine's
    // message.
    switch (DatabaseTools::ClassifyOpenFailure(target->path, reason, local)) {
    case DatabaseTools::OpenFailure::Damaged:
        text = QCoreApplication::translate("TolvaData", "The database file %1 is damaged: the database engine cannot read it as a database.\r\n"
                                                        "Restore the file from a backup, then start the program again.")
                   .arg(name);
        break;
    case DatabaseTools::OpenFailure::NoPermission: {
        // getpwuid gives null for a user id without an account entry, as can happen in containers;
        // the number then stands in for the name.
        const struct passwd *self = ::getpwuid(::geteuid());
        const QString account = self ? QString::fromLocal8Bit(self->pw_name) : QString::number(::geteuid());
        text = QCoreApplication::translate("TolvaData", "This account (%2) cannot write the database file %1: the rights of the file or of its folder, "
                                                        "or a read-only folder, stop it.\r\n"
                                                        "Give the account read and write rights on the file and its folder (or move the database to a "
                                                        "folder it may write), then start the program again.")
                   .arg(name, account);
        break;
    }
    case DatabaseTools::OpenFailure::NoSpace:
        text = QCoreApplication::translate("TolvaData", "The disk of the database file %1 is full.\r\nFree space on it, then start the program again.")
                   .arg(name);
        break;
    case DatabaseTools::OpenFailure::Missing:
        text = QCoreApplication::translate("TolvaData", "The database file %1 does not exist.\r\n"
                                                        "Restore it from a backup, or set up a new site database, then start the program again.")
                   .arg(name);
        break;
    case DatabaseTools::OpenFailure::Other:
        text = QCoreApplication::translate("TolvaData", "The database %1 could not be opened.").arg(name);
        break;
    }
    // The engine's own words follow whichever text was chosen above, so that support can tell
    // causes apart that share a text. A reason of nothing but blanks adds no line.
    if (!reason.trimmed().isEmpty())
        text += QStringLiteral("\r\n") + QCoreApplication::translate("TolvaData", "The database engine reports: %1").arg(reason.trimmed());
    return text;
}
// Set by the constructor and cleared by the destructor, but only while it still points to the
// object being destroyed, so a second instance made meanwhile stays reachable through
// TData::Data().
TData *g_data = nullptr;

// Where a notice of a lost connection stands: in the plan's lower left
// corner, not over the tree window's info panel beside it (it stays until
// clicked). Empty without a shown plan area.
QRect NoticeRoom(const QWidget *window)
{
    const auto *main = qobject_cast<const QMainWindow *>(window);
    const QWidget *plan = main ? main->centralWidget() : nullptr;
    // A null window, one that is not a main window, and a hidden plan all end here, because
    // qobject_cast passes null on. ShowBalloon takes the invalid rectangle as no limit and leaves
    // the hint at its anchor point.
    if (!plan || !plan->isVisible())
        return QRect();
    // In screen coordinates, as the hint is a top-level window. The margin is 10 pixels on each
    // side: a plan of 800 by 600 leaves 780 by 580.
    return QRect(plan->mapToGlobal(QPoint(0, 0)), plan->size()).adjusted(10, 10, -10, -10);
}

} // namespace

// A small frameless hint with a header, an icon and a text.
class TBalloonHint : public QWidget
{
public:
    // Builds the hint and places it, but does not show it; ShowBalloon does that after an optional
    // KeepWithin. The point is relative to the anchor widget, or a screen position when there is
    // no anchor. A timeout of 0 or less means that no timer closes the hint.
    TBalloonHint(QWidget *anchor, const QPoint &at, const QString &header, const QString &text, bool error, int timeoutMs)
        : QWidget(anchor ? anchor->window() : nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    {
        // Closing also deletes the hint, whether by click, timer, change of window or CancelHint,
        // so no other code has to free it.
        setAttribute(Qt::WA_DeleteOnClose);
        // Showing a hint must not take the keyboard from the window the operator is typing in.
        setAttribute(Qt::WA_ShowWithoutActivating);
        auto *l = new QGridLayout(this);
        auto *icon = new QLabel(this);
        icon->setPixmap(style()->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation).pixmap(24));
        // The header is put into markup and must be escaped, or a character such as "<" in it
        // would be read as a tag.
        auto *h = new QLabel(QStringLiteral("<b>%1</b>").arg(header.toHtmlEscaped()), this);
        Text = new QLabel(text, this);
        l->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
        l->addWidget(h, 0, 1);
        l->addWidget(Text, 1, 1);
        // Without this the widget would not paint its background, and the palette colour set below
        // would have no effect.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(255, 255, 225));
        setPalette(p);
        // The size has to be settled before the move, because Placed needs it to keep the hint on
        // the screen.
        adjustSize();
        move(Placed(anchor, anchor ? anchor->mapToGlobal(at) : at, size()));
        if (timeoutMs > 0)
            QTimer::singleShot(timeoutMs, this, &QWidget::close);
        // The hint belongs to its window: when another window comes to the
        // front (the parameter editor a double click opens, a dialog) it
        // goes, instead of lying over that window's title bar.
        QWindow *own = anchor && anchor->window() ? anchor->window()->windowHandle() : nullptr;
        // The focus window is null while another application is in front; the hint stays in that
        // case. It also stays when its own window or the hint itself gets the focus. With this
        // object as context the connection ends together with the hint.
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this, own](QWindow *now) {
            if (now && now != own && now != windowHandle())
                close();
        });
    }
    // Kept as a member because KeepWithin switches on its word wrap and TData::BalloonText reads
    // the shown text back from it.
    QLabel *Text = nullptr;

    // Replaces the position the constructor chose by the lower left corner of the given room, in
    // screen coordinates. The text may wrap, so the height is known only after adjustSize, and the
    // position is worked out after it.
    void KeepWithin(const QRect &room)
    {
        Text->setWordWrap(true);
        setMaximumWidth(std::max(120, room.width()));
        adjustSize();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: with a bottom of
        // 599 and a height of 80 the hint starts at 520 and ends at 599. A hint higher than the
        // room starts at the room's top instead, so that its first lines can be read.
        QRect r(QPoint(room.left(), room.bottom() - height() + 1), size());
        if (r.top() < room.top())
            r.moveTop(room.top());
        move(r.topLeft());
    }

    // The hint at its anchor point, moved as far as needed to be whole on the
    // anchor's screen (an anchor at a window's bottom edge would leave the
    // lower lines below the screen).
    static QPoint Placed(const QWidget *anchor, const QPoint &at, const QSize &size)
    {
        // No screen is found for a point outside all of them, for example below a window that
        // hangs over the edge. The anchor's screen is taken then, and the primary one after that.
        const QScreen *screen = QGuiApplication::screenAt(at);
        if (!screen && anchor)
            screen = anchor->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return at;
        const QRect room = screen->availableGeometry();
        QRect r(at, size);
        // Right and bottom are corrected before left and top, so the later corrections win: a hint
        // larger than the screen shows its upper left part with the header.
        if (r.right() > room.right())
            r.moveRight(room.right());
        if (r.bottom() > room.bottom())
            r.moveBottom(room.bottom());
        if (r.left() < room.left())
            r.moveLeft(room.left());
        if (r.top() < room.top())
            r.moveTop(room.top());
        return r.topLeft();
    }

protected:
    void mousePressEvent(QMouseEvent *) override { close(); }
};

// ---------------------------------------------------------------- helpers

QString ConfigurationErrorText(int32_t code)
{
    // Expects a code other than 0; configStep handles 0 as success before it comes here. A code
    // without a case keeps its number in the text, so that it can still be reported.
    switch (code) {
    case 14: return QCoreApplication::translate("TolvaData", "No Bluetooth module on this PC found");
    case 15: return QCoreApplication::translate("TolvaData", "Failure during Bluetooth initialization");
    case 16: return QCoreApplication::translate("TolvaData", "General pairing failure/device no longer available?");
    case 17: return QCoreApplication::translate("TolvaData", "Authentication failure");
    case 18: return QCoreApplication::translate("TolvaData", "Access denied by Bluetooth adaptor");
    case 19: return QCoreApplication::translate("TolvaData", "Failure during device configuration");
    case 316: return QCoreApplication::translate("TolvaData", "No Bluetooth stack loaded");
    case 317: return QCoreApplication::translate("TolvaData", "Wrong MAC Address");
    default: return QCoreApplication::translate("TolvaData", "Unknown failure. Code: %1").arg(code);
    }
}

// Asks each given fan for its highest speed and its set speed, but only when the remote settings
// have OPC switched on. The first call that fails throws and leaves the remaining fans unasked.
void TOPCInit::SendOPCQueriesIfNecessary(IruvoMarlun *com, const QList<TFanAddress> &fanAddresses)
{
    static const char *const kTemplates[] = {"GET(%1, MAX_SPEED);", "GET(%1, CURRENT_SET_VALUE_RPM);"};
    RemoteSettings settings;
    OleCheck(com->GetRemoteSettings(settings), "GetRemoteSettings");
    if (settings.OPC == 0)
        return;
    Log()->Send(TLogging::LevelInfo, QStringLiteral("UpOPCDataInit"), QStringLiteral("OPC Ventilatordaten werden abgefragt"));
    for (const TFanAddress &a : fanAddresses)
        for (const char *t : kTemplates) {
            // The inner arg calls build the fan's address first, and the outer one puts it into
            // the command: interface 2 and address 17 give "GET(2:17, MAX_SPEED);".
            const QString line = QString::fromLatin1(t).arg(QStringLiteral("%1:%2").arg(a.InterfaceID).arg(a.Address));
            OleCheck(com->SendFCLCommand(a.InterfaceID, line), "SendFCLCommand");
        }
}

namespace {
// The manual's name from ventiq.ini, accepted only as an existing relative
// file inside the program folder.
QString manualPath(const QString &programFolder, const QString &dataFolder, QString *name)
{
    const QString ini = QDir(dataFolder).filePath(QStringLiteral("ventiq.ini"));
    QString n;
    if (QFileInfo(ini).isReadable()) {
        QSettings s(ini, QSettings::IniFormat);
        if (s.status() == QSettings::NoError)
            n = s.value(QStringLiteral("handbuch/dateiname")).toString();
    }
    *name = n;
    // This first check looks at the text alone and turns away empty names, absolute paths and
    // names that climb out of the folder. The name has already been handed to the caller, so
    // ManualExists can log a rejected one too.
    if (n.isEmpty() || QDir::isAbsolutePath(n) || QDir::cleanPath(n).startsWith(QLatin1String("..")) ||
        n.contains(QLatin1String("../")) || n.contains(QLatin1String("..\\")))
        return QString();
    const QString path = QDir(programFolder).filePath(QDir::cleanPath(n));
    // Canonical paths have their symbolic links resolved, so a link inside the program folder that
    // leads elsewhere fails the comparison. A file that does not exist has an empty canonical
    // path. The slash added to the root matters: without it "/opt/app-old/x.pdf" would pass as
    // lying in "/opt/app".
    const QString root = QDir(programFolder).canonicalPath();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isFile() || !real.startsWith(root + QLatin1Char('/')))
        return QString();
    return real;
}
} // namespace

bool ManualExists(const QString &programFolder, const QString &dataFolder, QString *resolved)
{
    QString name;
    const QString path = manualPath(programFolder, dataFolder, &name);
    const bool exists = !path.isEmpty();
    Log()->Send(TLogging::LevelDetail, QStringLiteral("UpManual"),
                QStringLiteral("Handbuch %1 existiert: %2").arg(name, exists ? QStringLiteral("True") : QStringLiteral("False")));
    // The caller may pass null when only the answer matters. For a manual that was not found the
    // path is set to empty.
    if (resolved)
        *resolved = path;
    return exists;
}

bool OpenManual(const QString &programFolder, const QString &dataFolder)
{
    // Uses the same check as ManualExists, so a menu entry enabled by that function and the
    // opening itself cannot disagree on which names are accepted. True means that a file was found
    // and handed to the desktop.
    QString path;
    if (!ManualExists(programFolder, dataFolder, &path))
        return false;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return true;
}

QString HelpPagePath(int id, const QString &programFolder)
{
    const QDir help(QDir(programFolder).filePath(QStringLiteral("help")));
    const QString name = QStringLiteral("%1.html").arg(id);
    QStringList candidates;
    // Candidates run from the most specific to the most general: the folder of the current locale,
    // the folder of the locale that LocaleTable::Primary gives for it, and last the page directly
    // in the help folder. Locale 0 skips the language folders. The first file that exists is
    // returned, so a page missing in one language falls back to the general one.
    if (const int lcid = CurrentResourceLocale(); lcid != 0) {
        for (int l : {lcid, LocaleTable::Primary(lcid)})
            if (const QString abbreviation = LocaleTable::Abbreviation(l); !abbreviation.isEmpty())
                candidates << help.filePath(abbreviation + QLatin1Char('/') + name);
    }
    candidates << help.filePath(name);
    for (const QString &page : candidates)
        if (QFileInfo(page).isFile())
            return page;
    return QString();
}

// A missing page leads to a message instead of an empty window. The window itself is opened only
// under a QApplication, since widgets cannot exist without one.
void ShowHelpContext(int id, const QString &programFolder, const QString &anchor)
{
    const QString page = HelpPagePath(id, programFolder);
    if (page.isEmpty()) {
        MessageBoxes::Information(QCoreApplication::translate("TolvaData", "No help is installed."));
        return;
    }
    // The program's own help window: no outside browser, which may be
    // missing or refuse to run (as root, for one).
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        THelpWindow::ShowPage(page, anchor);
}

// ---------------------------------------------------------------- TData

TData *TData::Data() { return g_data; }

// Only registers the object, so that TData::Data() works while DataModuleCreate runs. Everything
// that can fail is left to that method, which can return a result.
TData::TData(const QString &appDir, QObject *parent)
    : QObject(parent)
    , FAppDir(appDir)
{
    g_data = this;
    FCLAnswerHandler = TFCLAnswerHandler::Global();
}

TData::~TData()
{
    // Does nothing when the program has already called it, as DataModuleDestroy runs its work
    // once.
    DataModuleDestroy();
    if (g_data == this)
        g_data = nullptr;
}

// InstallationBroken is returned at once, before there is an API object. DatabaseFailed is not an
// early exit: the tree, the interface list and the display properties are still built, so that the
// caller meets a complete object and DataModuleDestroy can take it down in the usual way.
TData::CreateResult TData::DataModuleCreate()
{
    // Branding: a file of at least one block of 128 bytes is read; a shorter
    // one leaves the branding empty; a missing or damaged one ends the program.
    const QString brandingFile = QDir(FAppDir).filePath(QStringLiteral("ventiq.vqb"));
    try {
        QFile f(brandingFile);
        if (!f.open(QIODevice::ReadOnly))
            throw EBrandingError(f.errorString().toStdString());
        const qint64 blocks = f.size() / 128;
        f.close();
        if (blocks >= 1)
            FBranding = std::make_unique<TLoadBranding>(brandingFile);
    } catch (const std::exception &e) {
        MessageBoxes::Error(QCoreApplication::translate("TolvaData", "Installation is broken, reinstall!\r\nReason: ") + QString::fromUtf8(e.what()) +
                            QLatin1Char(' ') + QDir::toNativeSeparators(FAppDir) + QLatin1Char('/') +
                            QStringLiteral("ventiq.vqb"));
        return CreateResult::InstallationBroken;
    }

    SetLanguage(std::make_unique<TLanguage>(true, QStringLiteral("\\SOFTWARE\\Ruvomarvo\\Ventiq"),
                                            QDir(FAppDir).filePath(QStringLiteral("Ventiq"))));
    // The stored language's catalogue is missing or damaged: the program
    // goes on in the language it could load, and says why.
    if (const QString problem = Language()->CatalogueProblem(); !problem.isEmpty())
        MessageBoxes::Warning(problem);
    FComServerCrashed = false;
    FActiveConfigurationID = 3;
    LastErrorID = -1;
    MaxGroupID = 0;
    // -1 stands for no login tried yet. OpenUser changes it to the user's number or to 0, and
    // DataModuleDestroy chooses by it between closing the database connection and logging out.
    FActiveUserID = -1;
    FActiveUserIsAutoLogin = false;

    QString error;
    if (!TMarlunLibrary::Instance().Load(FAppDir, &error)) {
        MessageBoxes::Error(QCoreApplication::translate("TolvaData", "Installation is broken, reinstall!\r\nReason: ") + error + QLatin1Char(' ') +
                            QDir::toNativeSeparators(FAppDir) + QStringLiteral("/marlun.so"));
        return CreateResult::InstallationBroken;
    }
    try {
        FCom = TMarlunLibrary::Instance().CreateObject();
    } catch (const std::exception &e) {
        MessageBoxes::Error(QCoreApplication::translate("TolvaData", "Installation is broken, reinstall!\r\nReason: ") + QString::fromUtf8(e.what()));
        return CreateResult::InstallationBroken;
    }

    Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("API-Objekt erzeugt"));
    MyEventSink = std::make_unique<TruvoMarlunEvents>(this);
    // A result of 0 or more means success. The flag makes DataModuleDestroy disconnect the sink
    // only if it was connected; if connecting fails, start-up goes on without events.
    if (FCom->Advise(MyEventSink.get()) >= 0) {
        FSinkConnected = true;
        FConnectionToken = 1;
    }
    Authorization.SetComserverInstance(FCom);

    CreateResult result = CreateResult::Ok;
    // Starts as a failure value: should the call leave the variable untouched, the check below
    // still counts it as not connected. The connection is good only when the call succeeded and
    // reported 0.
    int32_t connected = -1;
    const HRESULT hr = FCom->InitDatabaseConnection(1, connected);
    if (hr < 0 || connected != 0) {
        const QString engine = TMarlunLibrary::Instance().TakeErrorText();
        QString text = QCoreApplication::translate("TolvaData", "Could not open connection\r\nto database.\r\nThe application will be aborted.");
        // A file of another account is the more exact reason, so it is tried first. The text made
        // from the engine's message is used only when that gives nothing, and if both are empty
        // the general sentence stands alone.
        if (const QString reason = DatabaseOfAnotherAccount(); !reason.isEmpty())
            text += QStringLiteral("\r\n\r\n") + reason;
        else if (const QString why = DatabaseOpenFailure(engine); !why.isEmpty())
            text += QStringLiteral("\r\n\r\n") + why;
        MessageBoxes::Warning(text);
        result = CreateResult::DatabaseFailed;
    } else {
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Datenbankverbindung geöffnet"));
        LoadConfigurations();
        Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("Konfigurationen geladen"));
    }

    // The order matters: the tree controller receives the display properties in its constructor
    // and the virtual tree right after, so both must exist first.
    FDisplayProperties = std::make_unique<TGraphicsData>();
    InterfaceList = std::make_unique<TECInterfaceList>(1);
    Treeview = std::make_unique<TVirtualTree>();
    FTree = std::make_unique<TStructureTreeController>(FDisplayProperties.get());
    FTree->SetVST(Treeview.get());
    // A plain pointer to the controller that FTree owns. Event handlers test it for null before
    // they use it, and DataModuleDestroy clears it before the controller goes.
    TreeStruktur = FTree.get();
    FanLocalHandler = std::make_unique<TLocalHandler>();
    RootPlaceholderImage = QImage();
    PWMColors.Clear();
    MustUpdateDisplay = MustUpdateTree = MustUpdateFanblocks = false;
    DefineReportTexts();
    Fclfehler.clear();
    return result;
}

// Hands the translated texts for mails and printed reports to the API object. It runs at creation
// and again from LanguageChanged, since the texts are passed on ready translated. Each failure is
// only logged and does not stop the calls after it.
void TData::DefineReportTexts()
{
    // The texts are all of one type and told apart by position alone, so the compiler would not
    // notice two that were swapped.
    const HRESULT r = FCom->DefineReportLanguageTexts(
        QCoreApplication::translate("TolvaData", "Test of e-mail functionality"), QCoreApplication::translate("TolvaData", "This is a test mail sent from Ventiq. Please do not respond!"),
        QCoreApplication::translate("TolvaData", "Date"), QCoreApplication::translate("TolvaData", "Sender"), QCoreApplication::translate("TolvaData", "Phone"), QCoreApplication::translate("TolvaData", "Company"), QCoreApplication::translate("TolvaData", "Configuration"),
        QCoreApplication::translate("TolvaData", "Contents of failure list (possibly filtered)"), QCoreApplication::translate("TolvaData", "Contents of failure list"), QCoreApplication::translate("TolvaData", "Failure report"),
        QCoreApplication::translate("TolvaData", "Please check the failure list of Ventiq for possible other failures..."), QCoreApplication::translate("TolvaData", "Fan"), QCoreApplication::translate("TolvaData", "Error"),
        QCoreApplication::translate("TolvaData", "Time"));
    if (r < 0)
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("DefineReportLanguageTexts fehlgeschlagen: ") + TMarlunLibrary::Instance().TakeErrorText());
    if (FCom->DefineReportEndOfListText(QCoreApplication::translate("TolvaData", "End of list")) < 0)
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("DefineReportEndOfListText fehlgeschlagen: ") + TMarlunLibrary::Instance().TakeErrorText());
    if (FCom->DefineReportRecoveryTexts(QCoreApplication::translate("TolvaData", "Recovery report"),
                                        QCoreApplication::translate("TolvaData", "Recoveries")) < 0)
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("DefineReportRecoveryTexts fehlgeschlagen: ") + TMarlunLibrary::Instance().TakeErrorText());
    // The rows that name no fan read in mails and printed reports as they do
    // in the failure list.
    if (FCom->DefineReportConnectionTexts(QCoreApplication::translate("TFailureList", "Line down: interface or converter not reachable"),
                                          QCoreApplication::translate("TFailureList", "Interface"),
                                          QCoreApplication::translate("TFailureList", "Computer not reachable: its communication process does not answer"),
                                          QCoreApplication::translate("TFailureList", "Computer")) < 0)
        Log()->Send(TLogging::LevelError, kSource,
                    QStringLiteral("DefineReportConnectionTexts fehlgeschlagen: ") + TMarlunLibrary::Instance().TakeErrorText());
}

void TData::DataModuleDestroy()
{
    // Covers both a second call and a start-up that ended before the API object was made. The flag
    // is set before any work, so a call that comes in during the shutdown returns here as well.
    if (FDestroyed || !FCom)
        return;
    FDestroyed = true;
    CancelHint();
    if (FCommunicationStarted) {
        // The communication processes are ended before the logout.
        FCommunicationStarted = false;
        // The shutdown itself is skipped when its preparation fails; either failure is logged, and
        // the program goes on closing.
        if (FCom->PrepareCommunicationInterfaceShutdown() < 0 || FCom->ShutdownCommunicationInterfaces() < 0)
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Beenden der Kommunikation: ") +
                                                           TMarlunLibrary::Instance().TakeErrorText());
    }
    // Saving needs the API object and the open session, so it comes before the logout. The steps
    // from here on have try blocks of their own, so that a failure to save does not keep the
    // logout from being tried.
    try {
        if (FDisplayProperties)
            FDisplayProperties->SaveData(FCom);
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Beenden: ") + QString::fromUtf8(e.what()));
    }
    FDisplayProperties.reset();
    try {
        // The load time belongs to the configuration of a logged-in user.
        if (FActiveUserID > 0)
            OleCheck(FCom->SetLoadTime(ScaledLoadTime(ConnectWaitCounter)), "SetLoadTime");
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Beenden: ") + QString::fromUtf8(e.what()));
    }
    try {
        // Only -1, no login tried, closes the bare connection. A failed login has set 0 and goes
        // through LogoutUser like a successful one.
        if (FActiveUserID == -1)
            OleCheck(FCom->CloseDatabaseConnection(), "CloseDatabaseConnection");
        else {
            int32_t v = 0;
            OleCheck(FCom->LogoutUser(v), "LogoutUser");
        }
        // The API object was given a bare pointer to the sink, so it is told to let go here, ahead
        // of the reset of MyEventSink below.
        if (FSinkConnected) {
            FSinkConnected = false;
            OleCheck(FCom->Unadvise(), "Unadvise");
        }
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Beenden 2: ") + QString::fromUtf8(e.what()));
    }
    // The plain pointers are cleared before their targets go. The controller is destroyed before
    // the virtual tree because it was given a pointer to it.
    TreeStruktur = nullptr;
    ProgressWindow = nullptr;
    FTree.reset();
    Treeview.reset();
    FanLocalHandler.reset();
    FanDeviceTypes.reset();
    FanTypeList.clear();
    ConfigList.clear();
    Fclfehler.clear();
    FBranding.reset();
    MyEventSink.reset();
    // Last of all, because objects destroyed above, such as the fan profile list, were built with
    // this pointer.
    FCom->Release();
    FCom = nullptr;
}

int32_t TData::ScaledLoadTime(int32_t connectWaitCounter)
{
    // Adds a fifth as reserve and rounds to the nearest whole number: 10 becomes 12, 12 becomes 14
    // (from 14.4) and 13 becomes 16 (from 15.6).
    return int32_t(std::nearbyint(double(connectWaitCounter) * 1.2));
}

// Logs a user in and loads what depends on the login. A positive result is the user's number and
// gives true. 0 also loads the definitions and options but gives false without a message. A
// negative result shows the reason and gives false. The caller can get the raw result through the
// pointer, which may be null.
bool TData::OpenUser(const QString &userName, const QString &password, int32_t configurationID, int32_t *result)
{
    int32_t r = 0;
    OleCheck(FCom->LoginUser(userName, password, configurationID, r), "LoginUser");
    if (result)
        *result = r;
    FActiveUserID = r;
    // Cleared on each attempt, before the outcome is looked at, so that no ranges kept from an
    // earlier login remain.
    AttributeRanges::Clear();
    if (r >= 0) {
        LoadFailureDefinitions();
        LoadOptionen();
        FanDeviceTypes = std::make_unique<TFanProfileList>(FCom);
        return r > 0;
    }
    // Replaces the negative code. Were a result of -1 kept here, DataModuleDestroy would take it
    // for a program in which no login was tried.
    FActiveUserID = 0;
    MessageBoxes::Error(LoginFailedText(r));
    return false;
}

bool TData::IsDatabaseAway(int32_t result)
{
    // These are the two results for which LoginFailedText blames the database, so they say nothing
    // about the name or password that was entered.
    return result == -2 || result == UserResult::DatabaseError;
}

QString TData::LoginFailedText(int32_t result)
{
    QString reason;
    switch (result) {
    // This result gets no reason: the message is the general sentence followed by an empty line.
    case -4: break;
    case UserResult::DatabaseError:
        reason = QCoreApplication::translate("TolvaData", "The database server cannot be reached.\r\nTry again when it is back.");
        break;
    case -3: reason = QCoreApplication::translate("TolvaData", "Start of system failed regardless of correct login"); break;
    case -2: reason = QCoreApplication::translate("TolvaData", "No connection to database"); break;
    case -1: reason = QCoreApplication::translate("TolvaData", "Wrong username/password \r\nor user is locked."); break;
    default: reason = QCoreApplication::translate("TolvaData", "Undefined error"); break;
    }
    return QCoreApplication::translate("TolvaData", "Login failed.") + QStringLiteral("\r\n") + reason;
}

void TData::LanguageChanged()
{
    if (!FCom)
        return;
    DefineReportTexts();
    // Each definition is read again by its string number and passed on, so that the API object's
    // texts match those shown here. This replaces texts that came from the database in
    // LoadFailureDefinitions too.
    for (auto &[name, failure] : Fclfehler) {
        failure.FSprachText = StringTable::LoadStr(failure.FSprachID);
        if (FCom->DefineFailureText(failure.FID, failure.FSprachText) < 0)
            Log()->Send(TLogging::LevelDetail, kSource, QStringLiteral("DefineFailureText: ") + TMarlunLibrary::Instance().TakeErrorText());
    }
}

void TData::LoadFailureDefinitions()
{
    Fclfehler.clear();
    try {
        FailureDefinitionEntry e;
        OleCheck(FCom->GetFailureDefinitionFirst(e), "GetFailureDefinitionFirst");
        // The end of the list is marked by this ID and not by a failed call. A failing call throws
        // instead; the definitions read up to then stay in the map.
        while (e.ID != -1000) {
            QString text = e.LanguageText;
            // A text stored with the definition is used as it is. Only a missing one is taken from
            // the string table and also reported to the API object; if that report fails it is
            // logged, and the definition is still usable here.
            if (text.isEmpty()) {
                text = StringTable::LoadStr(e.LanguageID);
                const HRESULT r = FCom->DefineFailureText(e.ID, text);
                if (r < 0)
                    Log()->Send(TLogging::LevelDetail, kSource,
                                QStringLiteral("DefineFailureText: ") + TMarlunLibrary::Instance().TakeErrorText());
            }
            // try_emplace leaves an existing entry alone, so of two definitions with the same FCL
            // name the first one read counts.
            Fclfehler.try_emplace(e.FCLName, e.ID, e.FCLName, e.LanguageID, text);
            // A fresh entry for each call keeps values of the previous definition from showing
            // through in fields that the call does not fill.
            e = FailureDefinitionEntry();
            OleCheck(FCom->GetFailureDefinitionNext(e), "GetFailureDefinitionNext");
        }
    } catch (const EOleException &) {
        NotifyComServerCrashed();
    }
}

namespace {
QImage loadPicture(const QString &name)
{
    QImage image;
    // The suffix is compared in capitals, so "plan.Jpg" is read as JPEG as well. For other
    // suffixes Qt finds the format itself. A file that cannot be read gives a null image, which
    // LoadOptionen tests for.
    const QString ext = QFileInfo(name).suffix().toUpper();
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        image.load(name, "JPEG");
    else
        image.load(name);
    return image;
}
} // namespace

// Loads the user's display settings, window layout, background picture and load time. A failed
// call raises the crash notice but does not end the method: the steps after it go on with the
// default values of the entries.
void TData::LoadOptionen()
{
    DisplaySettingsEntry settings;
    DisplayPositionEntry position;
    try {
        OleCheck(FCom->ReadDisplaySettings(settings), "ReadDisplaySettings");
        OleCheck(FCom->LoadDisplayPosition(position), "LoadDisplayPosition");
    } catch (const EOleException &) {
        NotifyComServerCrashed();
    }
    // Relative file names opened from here on are resolved against the program folder, wherever
    // the program was started from.
    QDir::setCurrent(FAppDir);
    try {
        // The function passed along supplies a drawn picture for a status, so the display
        // properties can ask for one without knowing this class.
        FDisplayProperties->LoadData(FCom, [this](int32_t status) { return GetDefaultFanStatusBitmap(status); });
    } catch (const EStatusBitmapLoadException &e) {
        Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler beim Laden folgender Bitmap Dateien: ") + e.FileList);
        MessageBoxes::Error(QCoreApplication::translate("TolvaData", "The following file(s) could not be loaded:") + e.FileList);
    } catch (const EOleException &) {
        NotifyComServerCrashed();
    }
    if (FCLAnswerHandler)
        FCLAnswerHandler->SetHighlightScanned(FDisplayProperties->ShowScanned);
    // A user without a stored layout (the defaults carry no tree bounds)
    // starts with the tree docked and the window maximised, as the window is
    // made; a floating tree at 0,0 would cover the menu bar.
    const bool freshProfile = position.BWidth <= 0 && position.BHeight <= 0;
    Docking = freshProfile || position.TreeDockState > 0;
    Dockx = position.BLeft;
    Docky = position.BTop;
    Dockw = position.BWidth;
    Dockh = position.BHeight;
    ZoomOffen = position.ZoomWindowState > 0;
    ZoomWinLeft = position.ZLeft;
    ZoomWinTop = position.ZTop;
    ZoomWinWidth = position.ZWidth;
    ZoomWinHeight = position.ZHeight;
    MainWindowLeft = position.HLeft;
    MainWindowTop = position.HTop;
    MainWindowWidth = position.HWidth;
    MainWindowHeight = position.HHeight;
    MainWindowState = freshProfile ? 2 : position.HWindowState;
    MainWindowLastZoom = position.zoomfactor;
    MainWindowLastX = position.xpos;
    MainWindowLastY = position.ypos;
    LastSelectedGroupID = position.lastzone;
    ZoomScreenIndex = settings.ZoomFensterScreen;

    FRootPlaceholderImageName = settings.backgroundimagefile;
    // Emptied first, so that the picture of a user logged in before does not remain when the new
    // one has none or it cannot be loaded. A missing file is reported to the user, an unreadable
    // one only in the log.
    RootPlaceholderImage = QImage();
    if (!FRootPlaceholderImageName.isEmpty()) {
        const QString path = QDir(FAppDir).filePath(FRootPlaceholderImageName);
        if (QFileInfo(path).isFile()) {
            RootPlaceholderImage = loadPicture(path);
            if (RootPlaceholderImage.isNull())
                Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Hintergrundbild nicht lesbar: ") + path);
        } else {
            MessageBoxes::Error(QCoreApplication::translate("TolvaData", "File %1 could not be found.").arg(FRootPlaceholderImageName));
        }
    }
    try {
        int32_t t = 0;
        OleCheck(FCom->GetLoadTime(t), "GetLoadTime");
        // Assigned only after the call succeeded; otherwise the former value stays.
        // DataModuleDestroy stores the counter again, enlarged by ScaledLoadTime.
        ConnectWaitCounter = t;
    } catch (const EOleException &) {
        NotifyComServerCrashed();
    }
}

void TData::LoadConfigurations()
{
    ConfigList.clear();
    int32_t count = 0;
    try {
        OleCheck(FCom->GetConfigurationCount(count), "GetConfigurationCount");
    } catch (const EOleException &) {
        NotifyComServerCrashed();
        // After a failed count one round of the loop still runs, so the list holds at least one
        // entry, if need be with default values, and a selection made from it is not empty.
        count = 1;
    }
    // The API counts configurations from 1. An entry that cannot be read is still appended with
    // its defaults, which keeps the list as long as the count.
    for (int32_t i = 1; i <= count; ++i) {
        ConfigurationEntry e;
        try {
            OleCheck(FCom->Configuration(i, e), "Configuration");
        } catch (const EOleException &) {
            NotifyComServerCrashed();
        }
        ConfigList.append({e.ConfigurationName, std::make_shared<TConfiguration>(e.configurationID, e.ConfigurationAssistantRun)});
    }
}

// Unlike the loaders around it, this one does not catch failed calls: the exception goes to the
// caller, and the list then holds what was read so far.
void TData::LoadFanDeviceTypes()
{
    FanTypeList.clear();
    // The list starts with an entry of ID 0 for fans without a device type, so it has something to
    // choose even when the database knows no types.
    FanTypeList.append({QStringLiteral("keine Gerätekennung"), 0});
    int32_t count = 0;
    OleCheck(FCom->GetDeviceTypeCount(count), "GetDeviceTypeCount");
    for (int32_t i = 1; i <= count; ++i) {
        DeviceTypeEntry e;
        OleCheck(FCom->GetDeviceType(i, e), "GetDeviceType");
        FanTypeList.append({e.DeviceTypeName, e.ID});
    }
}

void TData::LoadFanPWMColors()
{
    PWMColors.Clear();
    try {
        ColorEntry e;
        OleCheck(FCom->GetColorFirst(e), "GetColorFirst");
        int n = 0;
        while (e.returncode == 0) {
            // An empty or unreadable colour is skipped, but its row still counts, so the colours
            // after it keep their place.
            if (!e.color.isEmpty()) {
                try {
                    // Row n belongs to level 10 * n: row 3 gives 30 and row 25 gives 250. From row
                    // 26 on the cap holds it at 255, as the cast to eight bits would otherwise
                    // wrap 260 round to 4.
                    PWMColors.AddColor(uint8_t(std::min(10 * n, 255)), e.color);
                } catch (const EInvalidColorSyntax &x) {
                    Log()->Send(TLogging::LevelError, kSource, QString::fromUtf8(x.what()));
                }
            }
            ++n;
            e = ColorEntry();
            OleCheck(FCom->GetColorNext(e), "GetColorNext");
        }
    } catch (const EOleException &) {
        NotifyComServerCrashed();
    }
}

void TData::InitOPCQueries()
{
    // Without a tree the list is empty, and no fan is asked. OnFCLConnectionReady calls this
    // inside the guard, so an exception from a failed command ends up in the log.
    TOPCInit::SendOPCQueriesIfNecessary(FCom, TreeStruktur ? TreeStruktur->GetFanAddresses() : QList<TFanAddress>());
}

// Turns a status answer into text. A status without a comma is one word and is looked up directly.
// With commas it is a list whose known words are joined; unknown words in a list are left out.
// ERR_FAN_BAD is treated as the general word: it is shown only when no other word gave a text.
TErrorRec TData::GetFCLErrorData(const QString &status) const
{
    TErrorRec r;
    auto lookup = [this](const QString &word) -> const VentiqData::TFCLFehler * {
        const auto it = Fclfehler.find(word);
        return it == Fclfehler.end() ? nullptr : &it->second;
    };
    const int lastComma = status.lastIndexOf(QLatin1Char(','));
    // A single known word brings its text and number. An unknown one shows a placeholder if it
    // begins like a failure or warning, and otherwise leaves the record as it was made.
    if (lastComma < 0) {
        if (status.trimmed().isEmpty()) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fehler bei Ermittlung eines Statustext"));
            r.Text = QStringLiteral("?");
            return r;
        }
        if (const auto *f = lookup(status)) {
            r.Text = f->FSprachText;
            r.ID = f->FSprachID;
        } else if (status.startsWith(QLatin1String("ERR_")) || status.startsWith(QLatin1String("WAR_"))) {
            // An unknown failure or warning word still shows that something is wrong.
            r.Text = QStringLiteral("XXX");
        }
        return r;
    }
    QString collected;
    bool fanBad = false;
    // The part after the last comma is handled on its own below, since it is often empty.
    // "ERR_FAN_BAD,ERR_X," gives the words ERR_FAN_BAD and ERR_X and an empty rest; if ERR_X is
    // defined, the result is its text alone.
    const QStringList words = status.left(lastComma).split(QLatin1Char(','));
    for (const QString &raw : words) {
        const QString w = raw.trimmed();
        if (w.startsWith(QLatin1String("ERR_FAN_BAD"))) {
            fanBad = true;
            continue;
        }
        if (const auto *f = lookup(w))
            collected += QStringLiteral(", ") + f->FSprachText;
    }
    const QString rest = status.mid(lastComma + 1).trimmed();
    // ERR_FAN_BAD in last place gets its text here only if nothing was collected before it;
    // otherwise the branch below just notes that it came up.
    if (!rest.isEmpty() && (rest != QLatin1String("ERR_FAN_BAD") || collected.isEmpty())) {
        if (const auto *f = lookup(rest))
            collected += QStringLiteral(", ") + f->FSprachText;
        if (rest == QLatin1String("ERR_FAN_BAD"))
            fanBad = true;
    } else if (rest == QLatin1String("ERR_FAN_BAD")) {
        fanBad = true;
    }
    // Each text was added with a separator in front, so the first two characters go: ", A, B"
    // becomes "A, B".
    if (collected.startsWith(QLatin1String(", ")))
        collected.remove(0, 2);
    if (!collected.isEmpty()) {
        r.Text = collected;
        return r;
    }
    if (fanBad)
        if (const auto *f = lookup(QStringLiteral("ERR_FAN_BAD"))) {
            r.Text = f->FSprachText;
            r.ID = f->FID;
        }
    return r;
}

QString TData::FanStateText(const QString &value) const
{
    // The words the communication answers in place of a value: no state of
    // the fan, the value is just not known.
    static const QSet<QString> answerErrors{QStringLiteral("ERR_SYNTAX_ERROR"),       QStringLiteral("ERR_ATTRIBUTE_NOT_AVAILABLE"),
                                            QStringLiteral("ERR_WRONG_PARAMETER"),    QStringLiteral("ERR_WRONG_COMMAND"),
                                            QStringLiteral("ERR_CONVERT_ERROR"),      QStringLiteral("ERR_NO_PERMISSION"),
                                            QStringLiteral("ERR_VALUE_OUT_OF_RANGE"), QStringLiteral("ERR_DATAWIDTH_NOT_SUPPORTED"),
                                            QStringLiteral("ERR_TIMEOUT"),            QStringLiteral("ERR_FCLSYNTAX"),
                                            QStringLiteral("ERR_WRONG_INTERFACE"),    QStringLiteral("ERR_DATACRASH"),
                                            QStringLiteral("ERR_UNKNOWN")};
    // An empty answer gives an empty text here, whereas GetFCLErrorData would log it as an error
    // and return a question mark.
    if (value.trimmed().isEmpty())
        return QString();
    // One word that is undefined or an answer error empties the whole result, even if the others
    // are known, so a caller is not shown half of a state.
    for (const QString &raw : value.split(QLatin1Char(','))) {
        const QString w = raw.trimmed();
        if (answerErrors.contains(w) || Fclfehler.find(w) == Fclfehler.end())
            return QString();
    }
    return GetFCLErrorData(value).Text;
}

// Draws the picture for a fan status, so that no file is needed for it. LoadOptionen passes it to
// the display properties as the source of default pictures.
QImage TData::GetDefaultFanStatusBitmap(int32_t status) const
{
    QColor c;
    switch (status) {
    case 12: c = QColor(160, 160, 160); break;
    case 8: c = QColor(0, 170, 0); break;
    case 9: c = QColor(255, 128, 0); break;
    case 10: c = QColor(230, 200, 0); break;
    case 11: c = QColor(210, 0, 0); break;
    case kScanningStatus: c = QColor(160, 0, 160); break;
    // A status without a colour is logged and thrown as std::out_of_range, so a new status needs
    // its own case above.
    default: {
        const QString text = QStringLiteral("Unbekannter Ventilatorstatus: %1").arg(status);
        const std::out_of_range e(text.toStdString());
        Log()->SendException(kSource, text, e);
        throw e;
    }
    }
    // A fan in its status colour: a ring with three blades, 32 × 33 pixels.
    QImage image(32, 33, QImage::Format_ARGB32);
    // A new QImage has undefined contents; without the fill the area around the ring would show
    // random pixels.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.darker(150), 2));
    p.setBrush(c.lighter(160));
    p.drawEllipse(QRectF(2, 2.5, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The origin is moved to the ring's centre, and each blade is an ellipse reaching from there
    // 12 pixels up, turned by 0, 120 and 240 degrees. Saving and restoring keeps the turns and
    // shifts from adding up over the rounds.
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.translate(16, 16.5);
        p.rotate(120 * i);
        p.drawEllipse(QRectF(-4, -12, 8, 12));
        p.restore();
    }
    p.setBrush(c.darker(160));
    // The hub is drawn last to cover the inner ends of the blades. Its centre is 13 + 3 and 13.5 +
    // 3, the same 16 and 16.5 that the blades turn about.
    p.drawEllipse(QRectF(13, 13.5, 6, 6));
    return image;
}

// Waits in a nested event loop, so timers, input and posted messages are still handled meanwhile.
// Callers must expect that other code of the program has run, and may have changed this object,
// when the method returns.
void TData::WaitHard(int milliseconds)
{
    isWait = true;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    isWait = false;
}

QString TData::PictureFileFilter()
{
    // Qt's file dialogs split filters at ";;" and read the patterns from the parentheses, so
    // translations have to leave the bracketed part as it is.
    return QCoreApplication::translate("TolvaData", "All (*.jpg *.jpeg *.png *.bmp)") + QStringLiteral(";;") + QCoreApplication::translate("TolvaData", "JPEG image (*.jpg *.jpeg)") +
           QStringLiteral(";;") + QCoreApplication::translate("TolvaData", "PNG image (*.png)") + QStringLiteral(";;") +
           QCoreApplication::translate("TolvaData", "Bitmaps (*.bmp)") + QStringLiteral(";;") + QCoreApplication::translate("TolvaData", "All files (*)");
}

namespace {
// One settings key for each kind of dialog, so that choosing a picture does not move the starting
// folder of another dialog.
QString dialogFolderKey(const QString &kind) { return QStringLiteral("Dateidialoge/") + kind; }
} // namespace

// Finds where a file dialog opens: at the current file if its folder exists, else in the folder
// last used for this kind, else in the home folder. A relative name that contains a slash is not
// used, and only the folder is returned.
QString TData::DialogStart(const QString &kind, const QString &current)
{
    const QString named = current.trimmed();
    if (!named.isEmpty() && QDir::isAbsolutePath(named)) {
        const QFileInfo f(named);
        // The file itself need not exist; with an existing folder the full path is returned, so
        // that a save dialog can propose the name.
        if (f.isDir() || f.absoluteDir().exists())
            return f.absoluteFilePath();
    }
    const QString last = Settings::Read(Settings::Scope::User, dialogFolderKey(kind)).toString();
    // The remembered folder may have been removed or unmounted since, so it is checked again. With
    // "/data/plans" remembered, "hall.png" leads to "/data/plans/hall.png".
    if (!last.isEmpty() && QDir::isAbsolutePath(last) && QFileInfo(last).isDir()) {
        // A bare file name goes into the folder last used.
        if (!named.isEmpty() && !named.contains(QLatin1Char('/')))
            return QDir(last).filePath(named);
        return last;
    }
    if (!named.isEmpty() && !named.contains(QLatin1Char('/')))
        return QDir::home().filePath(named);
    return QDir::homePath();
}

void TData::RememberDialogFolder(const QString &kind, const QString &chosen)
{
    // A cancelled file dialog returns an empty name, which must not replace the folder remembered
    // before.
    if (chosen.isEmpty())
        return;
    const QFileInfo f(chosen);
    // A chosen folder is stored itself; of a chosen file the folder that contains it is stored.
    const QString folder = f.isDir() ? f.absoluteFilePath() : f.absolutePath();
    (void)Settings::Write(Settings::Scope::User, dialogFolderKey(kind), folder);
}

// Shows a notice in place of the one before, so at most one is open through this object. Without a
// QApplication the old one is still cancelled, but no new one is made. A valid room overrides the
// place given by the anchor point.
void TData::ShowBalloon(const QPoint &anchor, const QString &header, const QString &text, bool error, int timeoutMs, const QRect &room)
{
    CancelHint();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Without a main window there is no anchor widget, and the point is then taken as a screen
    // position.
    QWidget *window = FMainWindow ? FMainWindow->BalloonAnchor() : nullptr;
    FBalloon = new TBalloonHint(window, anchor, header, text, error, timeoutMs);
    if (room.isValid())
        FBalloon->KeepWithin(room);
    FBalloon->show();
}

bool TData::BalloonVisible() const { return FBalloon && FBalloon->isVisible(); }
QString TData::BalloonText() const { return FBalloon ? FBalloon->Text->text() : QString(); }
QRect TData::BalloonGeometry() const { return FBalloon ? FBalloon->frameGeometry() : QRect(); }

void TData::CancelHint()
{
    if (FBalloon)
        FBalloon->close();
}

QString TData::GetComputerAddressText(int32_t computerID) const
{
    // The first entry with this number decides. An unknown computer gives an empty text, and the
    // connection notice then shows no address after its label.
    for (const auto &c : ComputerList)
        if (c.second == computerID)
            return c.first;
    return QString();
}

void TData::NotifyComServerCrashed()
{
    if (FComServerCrashed)
        return;
    // Set before the message opens, so that further failures, also those that come while it is on
    // the screen, return at once. DataModuleCreate resets the flag.
    FComServerCrashed = true;
    MessageBoxes::Error(QCoreApplication::translate("TolvaData", "Some important application module does not react anymore.\r\nQuit the application and restart it."));
}

// ---------------------------------------------------------------- sink

HRESULT TruvoMarlunEvents::guarded(const std::function<void()> &handler)
{
    // The API object calls the sink through an interface that reports errors as result codes, so
    // exceptions are stopped here and turned into one. A standard exception is logged with its
    // text; anything else has none to log.
    try {
        handler();
        return S_OK;
    } catch (const std::exception &e) {
        Log()->SendException(kSource, QStringLiteral("Fehler in der Ereignisbehandlung"), e);
        return E_FAIL_;
    } catch (...) {
        return E_FAIL_;
    }
}

HRESULT TruvoMarlunEvents::OnFCLQueryResultAvailable()
{
    return guarded([this] {
        TData *d = FController;
        // Without a living main window or an answer handler the event counts as handled, and the
        // answer is not fetched.
        if (!d || !d->MainWindowLink() || !d->MainWindowLink()->IsAlive() || !d->FCLAnswerHandler)
            return;
        QString answer;
        // Each event takes one answer from the queue. The handler works it into the data, and the
        // flag below only marks the display as out of date; nothing is painted here.
        OleCheck(d->Com()->GetNextFCLAnswer(answer), "GetNextFCLAnswer");
        d->FCLAnswerHandler->ProcessFCLAnswer(answer);
        d->MustUpdateDisplay = true;
    });
}

namespace {
// The interface whose line a start-up failure of the communication process
// reports lost: code 304 with "<interface>/0" (a converter's TCP end that
// failed or went); 0 for any other failure.
int32_t lostLine(int32_t errorCode, const QString &message)
{
    static const QRegularExpression line(QStringLiteral("^(\\d+)/0$"));
    if (errorCode != 304)
        return 0;
    const QRegularExpressionMatch m = line.match(message.trimmed());
    // For code 304 the message "12/0" gives 12, while "12/3" does not match and gives 0. A number
    // too large for an int also becomes 0, which the caller takes as no line.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}
} // namespace

HRESULT TruvoMarlunEvents::OnInterfaceInitDone(int32_t ComputerID, int32_t InterfaceID, int32_t ErrorCode)
{
    return guarded([&] {
        if (FController && FController->ProgressWindow)
            FController->ProgressWindow->OnInterfaceInitDone(ComputerID, InterfaceID, ErrorCode);
        // A line that starts up without error is there again. lineState reports this only if the
        // line was recorded as lost, so a normal start stays silent.
        if (ErrorCode == 0)
            lineState(InterfaceID, false);
    });
}

HRESULT TruvoMarlunEvents::OnServerStartupFailed(int32_t ComputerID, int32_t ErrorCode, const QString &Message)
{
    return guarded([&] {
        if (FController && FController->ProgressWindow)
            FController->ProgressWindow->OnServerStartupFailed(ComputerID, ErrorCode, Message);
        // The computer's process could not be reached or its connection
        // broke (the connection failures of the start-up window).
        static const QSet<int32_t> unreached{307, 309, 312, 314, 315};
        // The computer is only recorded here; unlike a broken connection, this brings no notice
        // and no change to the fans. A later reestablished connection takes it off the list again.
        if (FController && ComputerID > 0 && unreached.contains(ErrorCode))
            FController->FComputersLost.insert(ComputerID);
        if (const int32_t line = lostLine(ErrorCode, Message); line > 0)
            lineState(line, true);
    });
}

// Records a line as lost or back and shows a notice when that changes something. On a loss it also
// marks the fans of the interface as out of communication.
void TruvoMarlunEvents::lineState(int32_t interfaceID, bool lost)
{
    TData *d = FController;
    // The test also does the removal: remove returns false for a line that was not recorded, so a
    // report of its return ends here. A repeated loss ends here too, which gives one notice for
    // each change.
    if (!d || (lost ? FLinesLost.contains(interfaceID) : !FLinesLost.remove(interfaceID)))
        return;
    if (lost)
        FLinesLost.insert(interfaceID);
    const TECInterface *i = d->InterfaceList ? d->InterfaceList->Read(interfaceID) : nullptr;
    QString name = i ? i->Name().trimmed() : QString();
    const QString address = i ? i->Address() : QString::number(interfaceID);
    // The notice shows the name with the address in brackets, the address alone for an interface
    // without a name, and the number for one that is not in the list.
    name = name.isEmpty() ? address : name + QStringLiteral(" (") + address + QLatin1Char(')');
    const QString text = (lost ? QCoreApplication::translate("TolvaData", "Connection to the interface lost; its fans have no communication")
                               : QCoreApplication::translate("TolvaData", "Connection to the interface reestablished")) +
                         QStringLiteral("\r\n") + QCoreApplication::translate("TolvaData", "Interface:") + QLatin1Char(' ') + name;
    QWidget *window = d->MainWindowLink() ? d->MainWindowLink()->BalloonAnchor() : nullptr;
    const QPoint anchor(10, (window ? window->height() : 0) - 50);
    // The notice of a loss has no time limit and stays until it is dismissed or replaced; that of
    // a return goes after the tooltip time from the settings.
    const int timeout = lost ? 0 : (d->DisplayProperties() ? d->DisplayProperties()->TooltipTime : 0);
    d->ShowBalloon(anchor, lost ? QCoreApplication::translate("TolvaData", "Error") : QCoreApplication::translate("TolvaData", "Success"),
                   text, lost, timeout, NoticeRoom(window));
    if (lost && d->TreeStruktur) {
        d->TreeStruktur->SetInterfaceFansToCommunicationError(interfaceID);
        d->MustUpdateFanblocks = true;
        d->MustUpdateDisplay = true;
        // The flags only say what is out of date; the posted message makes the main window act on
        // them.
        VentiqMessage::Post(VentiqMessage::wm_refreshdisplay);
    }
}

HRESULT TruvoMarlunEvents::OnDeviceDiscoveryCompleted(int32_t)
{
    return guarded([this] {
        if (FController && FController->FOnDiscoveryEnd)
            FController->FOnDiscoveryEnd();
    });
}

HRESULT TruvoMarlunEvents::configStep(int step, int32_t result)
{
    return guarded([&] {
        Tf_InterfaceConfigurationAction *dlg = f_InterfaceConfigurationAction;
        // The configuration dialog may be closed before the device has answered; the result is
        // dropped then.
        if (!dlg)
            return;
        if (result == 0)
            dlg->UpdateConfigAction(step, sOK, QCoreApplication::translate("TolvaData", "Success"));
        else
            dlg->UpdateConfigAction(step, sFailure, ConfigurationErrorText(result));
    });
}

QString TruvoMarlunEvents::ConnectionText(bool lost, const QString &address, int32_t connectionType)
{
    // A type other than 1 or 2 leaves the text after its label empty.
    const QString kind = connectionType == 1   ? QCoreApplication::translate("TolvaData", "Control connection")
                         : connectionType == 2 ? QCoreApplication::translate("TolvaData", "Data connection")
                                               : QString();
    QString text = (lost ? QCoreApplication::translate("TolvaData", "Connection lost") : QCoreApplication::translate("TolvaData", "Connection reestablished")) + QStringLiteral("\r\n") +
                   QCoreApplication::translate("TolvaData", "Computer address:") + QLatin1Char(' ') + address + QStringLiteral("\r\n") + QCoreApplication::translate("TolvaData", "Type of connection:") +
                   QLatin1Char(' ') + kind;
    // The program does not connect again by itself: the notice names what
    // brings the computer back.
    if (lost)
        text += QStringLiteral("\r\n") +
                QCoreApplication::translate("TolvaData", "To connect again: log in anew as any user (File > Lock/New login), or quit and start Ventiq.");
    return text;
}

// Common handler for loss and return of a computer's connection. Unlike lineState it does not
// compare with the recorded state, so a repeated report shows its notice again.
HRESULT TruvoMarlunEvents::connectionBalloon(bool lost, int32_t computerID, int32_t connectionType)
{
    return guarded([&] {
        TData *d = FController;
        if (!d)
            return;
        const QString text = ConnectionText(lost, d->GetComputerAddressText(computerID), connectionType);
        QWidget *window = d->MainWindowLink() ? d->MainWindowLink()->BalloonAnchor() : nullptr;
        const QPoint anchor(10, (window ? window->height() : 0) - 50);
        const int timeout = lost ? 0 : (d->DisplayProperties() ? d->DisplayProperties()->TooltipTime : 0);
        d->ShowBalloon(anchor, lost ? QCoreApplication::translate("TolvaData", "Error") : QCoreApplication::translate("TolvaData", "Success"), text, lost, timeout,
                       NoticeRoom(window));
        if (!lost)
            d->FComputersLost.remove(computerID);
        // A loss affects every fan behind this computer, so the tree is told the computer and not
        // an interface. Without a tree the flags and the message are still set, and the display
        // catches up by itself.
        if (lost) {
            d->FComputersLost.insert(computerID);
            if (d->TreeStruktur)
                d->TreeStruktur->SetAllFansToCommunicationError(computerID);
            d->MustUpdateFanblocks = true;
            d->MustUpdateDisplay = true;
            VentiqMessage::Post(VentiqMessage::wm_refreshdisplay);
        }
    });
}

HRESULT TruvoMarlunEvents::OnConnectionLost(int32_t ComputerID, int32_t ConnectionType)
{
    return connectionBalloon(true, ComputerID, ConnectionType);
}

HRESULT TruvoMarlunEvents::OnConnectionReestablished(int32_t ComputerID, int32_t ConnectionType)
{
    return connectionBalloon(false, ComputerID, ConnectionType);
}

QString TruvoMarlunEvents::FailureLogText(int32_t state, int32_t dropped)
{
    QString text;
    switch (state) {
    case 0:
        text = QCoreApplication::translate("TolvaData", "Failures are written to the database again.");
        break;
    case 1:
        text = QCoreApplication::translate("TolvaData", "The connection to the database is lost. Failures are kept and written to the failure list once it is back.");
        break;
    case 2:
        text = QCoreApplication::translate("TolvaData", "The disk of the database is full. Failures are kept and written to the failure list once there is space again.");
        break;
    case 4:
        // The database answers, but a failure written now could be written
        // twice without its number in the journal.
        text = QCoreApplication::translate("TolvaData", "The failure journal in the data folder cannot be written. Failures are kept and written to the failure list once it can be written again.");
        break;
    // States without a case of their own, 3 among them, get the general text.
    default:
        text = QCoreApplication::translate("TolvaData", "Failures cannot be written to the database.");
        break;
    }
    // Added whatever the state is: even when writing works again, the user must learn that some
    // failures are missing from the list.
    if (dropped > 0)
        text += QStringLiteral("\r\n") +
                QCoreApplication::translate("TolvaData", "%1 failures could not be kept and are missing from the failure list.")
                    .arg(dropped);
    return text;
}

HRESULT TruvoMarlunEvents::OnFailureLogStateChanged(int32_t State, int32_t, int32_t Dropped)
{
    return guarded([&] {
        TData *d = FController;
        if (!d)
            return;
        const QString text = FailureLogText(State, Dropped);
        // The message stays while the state lasts; the balloon tells at once.
        d->FFailureLogProblem = State == 0 ? QString() : text;
        if (d->MainWindowLink())
            d->MainWindowLink()->ShowFailureLogProblem(d->FFailureLogProblem);
        QWidget *window = d->MainWindowLink() ? d->MainWindowLink()->BalloonAnchor() : nullptr;
        const QPoint anchor(10, (window ? window->height() : 0) - 50);
        // State 0 with 3 dropped failures clears the lasting message in the main window, yet the
        // balloon still appears as an error and stays, because those entries are lost for good.
        const bool problem = State != 0 || Dropped > 0;
        const int timeout = problem ? 0 : (d->DisplayProperties() ? d->DisplayProperties()->TooltipTime : 0);
        d->ShowBalloon(anchor,
                       problem ? QCoreApplication::translate("TolvaData", "Error") : QCoreApplication::translate("TolvaData", "Success"),
                       text, problem, timeout);
    });
}

HRESULT TruvoMarlunEvents::OnUSBChanged(int32_t RelaisboxStatus)
{
    return guarded([&] {
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("USB Gerät angeschlossen oder entfernt"));
        // Going through uint32_t first keeps a negative status from filling the upper half of the
        // 64-bit value: -1 arrives as 4294967295, and the receiver can turn its lower 32 bits back
        // into -1.
        VentiqMessage::Post(VentiqMessage::wm_relayboxstatus, uint64_t(uint32_t(RelaisboxStatus)));
    });
}

HRESULT TruvoMarlunEvents::OnFCLConnectionReady()
{
    return guarded([this] {
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("OnFCLConnectionReady"));
        // The queries wait for this event because they are sent as FCL commands, which need the
        // connection.
        if (FController)
            FController->InitOPCQueries();
    });
}
