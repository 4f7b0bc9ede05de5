/*
 * Runs the administrator console window with its tray icon and controls how the program may be
 * closed. State changes arrive through the callbacks that WrapOptions hooks into the server
 * options, while StatistikTimer polls the figures: it checks memory even when the window is
 * hidden, but refreshes the lists only when it is visible. DisplayInitializationStatus sets
 * FQuitAllowed, which FormClose consults before quitting. The lists also serve as storage, since
 * ReportData reads their cells back for the copied report. Free functions test whether a display
 * answers and create an application with or without widgets.
 */
#include "dravik/console/MainForm.h"

#include "dravik/console/LoginForm.h"
#include "dravik/console/ScopeWidget.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/TcpProbe.h"
#include "gemeinsamme_bibliotheken/widgets/InfoForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const QString kCategory = QStringLiteral("main");
const QString kCrLf = QStringLiteral("\r\n");

// QPixmap needs an existing GUI application, so this must not be used to initialise a static
// object.
QIcon dot(const QColor &fill)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    return QIcon(pm);
}

// Column 0 is reserved for an icon and has an empty heading. The text starts at column 1, which
// fillRows and rowsOf rely on.
QTreeWidget *figureList(const QStringList &headers, QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(headers);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return list;
}

// Matches rows to items by position, so callers must keep the order of the rows stable; items
// beyond the last row are left as they are. With onlyValues set, caption and unit are not touched.
// Creating an item switches onlyValues off for it and for the rows after it, because new items
// have no caption yet: with three items and five rows, rows 0 to 2 get a new value and rows 3 and
// 4 get all three texts.
void fillRows(QTreeWidget *list, const QList<TFigureRow> &rows, bool onlyValues)
{
    for (int i = 0; i < rows.size(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (!item) {
            item = new QTreeWidgetItem(list);
            onlyValues = false;
        }
        if (!onlyValues) {
            item->setText(1, rows[i].caption);
            item->setText(3, rows[i].unit);
        }
        item->setText(2, rows[i].value);
    }
}

// Makes a list tall enough to show all its rows without scrolling.
void fitToRows(QTreeWidget *list)
{
    const int rows = list->topLevelItemCount();
    const int rowHeight = rows > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    list->setMinimumHeight(list->header()->sizeHint().height() + rows * rowHeight + 2 * list->frameWidth() + 2);
}

// The reverse of fillRows. A list without a unit column, such as FSystem, yields an empty unit.
QList<TFigureRow> rowsOf(const QTreeWidget *list)
{
    QList<TFigureRow> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list->topLevelItem(i);
        rows.append({item->text(1), item->text(2), item->text(3)});
    }
    return rows;
}

// The order is fixed because fillRows goes by position. Two captions occur twice, so only the unit
// tells the count from the percentage.
QList<TFigureRow> statisticsRows(const TStatistikDaten &s)
{
    const QString n = QStringLiteral("Anzahl"), pct = QStringLiteral("%");
    return {
        {QStringLiteral("Adhoc-Puffer Füllstand"), QString::number(s.current_queries), n},
        {QStringLiteral("Adhoc-Puffer Füllstand"), QString::number(s.current_query_percentage), pct},
        {QStringLiteral("Normaler Puffer Füllstand"), QString::number(s.current_answer_percentage), pct},
        {QStringLiteral("Fehlerpuffer Füllstand"), QString::number(s.current_error_percentage), pct},
        {QStringLiteral("Fehlerpuffer Füllstand"), QString::number(s.current_errors), n},
        {QStringLiteral("Fehler bisher"), QString::number(s.errors_since_start), n},
        {QStringLiteral("Anfrage-Wiederholungen bisher"), QString::number(s.repeats_since_start), n},
        {QStringLiteral("Antworten bisher"), QString::number(s.answers_since_start), n},
    };
}

const QString kShow = QStringLiteral("Admin console (show)");
const QString kHide = QStringLiteral("Admin console (hide)");

} // namespace

// ---- report -----------------------------------------------------------------

QString ConnectionEventText(int icon)
{
    // The cases are the codes returned by ConnectionEventIcon; an unknown code gives an empty
    // text.
    switch (icon) {
    case 0: return QStringLiteral("Steuerverbindung aufgebaut");
    case 1: return QStringLiteral("Steuerverbindung abgebaut");
    case 2: return QStringLiteral("Steuerverbindung wieder aufgebaut");
    case 3: return QStringLiteral("Steuerverbindung verloren");
    case 4: return QStringLiteral("Datenverbindung wieder aufgebaut");
    case 5: return QStringLiteral("Datenverbindung verloren");
    case 6: return QStringLiteral("Datenverbindung aufgebaut");
    case 7: return QStringLiteral("Datenverbindung geschlossen");
    }
    return QString();
}

// The code returned here selects the text in ConnectionEventText and the picture in FHistoryIcons,
// so all three must be changed together. For example, dataconnected gives 6, which leads to
// "Datenverbindung aufgebaut" and the seventh icon.
int ConnectionEventIcon(TConEvent event)
{
    switch (event) {
    case TConEvent::connected: return 0;
    case TConEvent::disconnected: return 1;
    case TConEvent::reconnectedctrl: return 2;
    case TConEvent::unwanteddisconnectedctrl: return 3;
    case TConEvent::reconnectedfcl: return 4;
    case TConEvent::unwanteddisconnectedfcl: return 5;
    case TConEvent::dataconnected: return 6;
    case TConEvent::datadisconnected: return 7;
    }
    // A value that matches no case is shown like the end of the control connection.
    return 1;
}

// Lays the report out in columns by padding with spaces, so it lines up only in a fixed-width
// font. Padding does not cut: a caption longer than its column pushes the value to the right
// instead of losing text. The longest statistics caption, "Anfrage-Wiederholungen bisher", has 29
// characters and fits the 30 reserved. A value "7" in that block is written as seven spaces and
// the digit.
QString StatusReportText(const TStatusReportData &d)
{
    const QString dashes = QString(54, QLatin1Char('-')) + kCrLf;
    QString out = QStringLiteral("Statusinfo ") + ConsoleDate(d.time) + QStringLiteral(" - ") + ConsoleTime(d.time) +
                  kCrLf + dashes;
    for (const TFigureRow &r : d.systemRows)
        out += r.caption.leftJustified(15) + QStringLiteral(": ") + r.value + kCrLf;
    out += dashes;
    for (const QList<TFigureRow> *list : {&d.globalMemoryRows, &d.applicationMemoryRows}) {
        for (const TFigureRow &r : *list)
            out += r.caption.leftJustified(30) + QStringLiteral(": ") + r.value.rightJustified(4) +
                   QStringLiteral(" ") + r.unit + kCrLf;
        out += dashes;
    }
    for (const TFigureRow &r : d.statisticsRows)
        out += r.caption.leftJustified(30) + QStringLiteral(": ") + r.value.rightJustified(8) + QStringLiteral(" ") +
               r.unit + kCrLf;
    out += dashes;
    out += QStringLiteral("Verbindungshistorie") + kCrLf;
    for (const auto &h : d.history)
        out += QStringLiteral(" - ") + h.date + QStringLiteral(" ") + h.text + kCrLf;
    return out;
}

// ---- application ------------------------------------------------------------

namespace {

// True when a server listens on the local socket. A socket file left behind
// by a display server that has gone would make the widget application abort
// at start; such a display counts as absent.
bool socketListens(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // A path that does not fit is refused instead of being cut, since a cut path would name
    // another socket. The ">=" keeps one byte free for the terminating zero, which is already
    // there because the structure starts zeroed.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Asks the Wayland socket first. If it is not set or nobody listens there, the X display decides,
// so a stale WAYLAND_DISPLAY alone does not rule out a display.
bool DisplayReachable()
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        // The variable holds either an absolute path or a name below the runtime directory:
        // "wayland-0" with "/run/user/1000" becomes "/run/user/1000/wayland-0".
        const QString path = wayland.startsWith(QLatin1Char('/'))
                                 ? wayland
                                 : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + wayland;
        if (socketListens(path))
            return true;
    }
    const QString x = qEnvironmentVariable("DISPLAY");
    if (x.isEmpty())
        return false;
    // ":N" and "unix:N" are local sockets; a display on another host
    // ("host:N", as with forwarding) listens on TCP port 6000 + N.
    const int colon = x.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    // The split is made at the last colon, as the host part may contain colons itself. What
    // follows a dot is the screen and is dropped: "localhost:10.0" gives host "localhost" and
    // display 10, hence port 6010.
    const QString host = x.left(colon);
    const QString number = x.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    bool ok = false;
    const uint display = number.toUInt(&ok);
    if (!ok)
        return false;
    if (host.isEmpty() || host == QLatin1String("unix"))
        return socketListens(QStringLiteral("/tmp/.X11-unix/X") + number);
    // 65536 - 6000 is 59536, so display 59535 is the highest accepted and leads to port 65535. The
    // comparison stands first, so that a huge number never reaches the cast and the addition.
    return display < 65536 - 6000 && TcpListens(host, 6000 + int(display), 2000);
}

// The caller owns the result and must keep argc and argv alive as long as it exists, because Qt
// goes on referring to them.
std::unique_ptr<QCoreApplication> CreateDravikApplication(int &argc, char **argv, bool withDisplay)
{
    if (withDisplay) {
        auto app = std::make_unique<QApplication>(argc, argv);
        // The console is hidden most of the time; closing it is what ends
        // the program, not the last window going away.
        app->setQuitOnLastWindowClosed(false);
        return app;
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

// ---- form -------------------------------------------------------------------

TMainForm::TMainForm() : FCreated(QDateTime::currentDateTime())
{
    setWindowTitle(tr("Administratorkonsole"));
    // FormClose and StatistikTimer reach the quit call, the question and the memory reading only
    // through these function objects, so assigning another one changes the behaviour without
    // touching those methods.
    quitApplication = [] { QCoreApplication::quit(); };
    askReallyClose = [this] {
        return QMessageBox(QMessageBox::Critical, windowTitle(),
                           tr("The client/GUI is still connected. The server shouldn't be closed. \r\n"
                              "Close the connection from the client side first if possible.\r\nReally close?"),
                           QMessageBox::Yes | QMessageBox::No, this)
                   .exec() == QMessageBox::Yes;
    };
    readSystemMemory = [] { return ReadSystemMemory(); };

    // The position is the index passed to setTrayIcon: 0 grey, 1 green, 2 yellow, 3 red. The list
    // must be filled before buildTray takes its first icon.
    for (const QColor &c : {QColor(150, 150, 150), QColor(40, 170, 60), QColor(240, 200, 0), QColor(210, 30, 30)})
        FTrayIcons << dot(c);
    // Ordered by the codes of ConnectionEventIcon, 0 to 7; a new event needs its colour at the
    // matching place.
    for (const QColor &c : {QColor(40, 170, 60), QColor(150, 150, 150), QColor(40, 170, 60), QColor(210, 30, 30),
                            QColor(40, 140, 220), QColor(210, 30, 30), QColor(40, 140, 220), QColor(150, 150, 150)})
        FHistoryIcons << dot(c);

    // The window has to be built first: the calls below write to its lists and stop its scopes
    // without checking for null.
    buildWindow();
    FLogin = std::make_unique<Tloginform>(this);
    buildTray();

    DisplayInitializationStatus(TInitStatus::none);
    fillSystemList();
    // This first fill writes captions and units as well; StatistikTimer later updates the values
    // only. It also has to precede fitToRows, which counts the rows present.
    fillRows(FGlobalMemory, GlobalMemoryRows(std::nullopt), false);
    fillRows(FApplicationMemory, ApplicationMemoryRows(std::nullopt), false);
    fillRows(FStatistics, statisticsRows(TStatistikDaten()), false);
    for (QTreeWidget *list : {FStatistics, FGlobalMemory, FApplicationMemory})
        fitToRows(list);
    // fitToRows has just raised the minimum heights, so the size set in buildWindow may be too
    // small. expandedTo enlarges it where needed and does not shrink it.
    resize(size().expandedTo(minimumSizeHint()));
    FMemoryScope->Stop();

    // The memory watch runs all the time; the figures are refreshed while
    // the console is shown.
    FStatistikTimer.setInterval(kRefreshHiddenMs);
    connect(&FStatistikTimer, &QTimer::timeout, this, &TMainForm::StatistikTimer);
    FStatistikTimer.start();
}

TMainForm::~TMainForm()
{
    FStatistikTimer.stop();
    // The tray icon is a child object and is deleted only after the members, among them the menu
    // it uses. Hiding it here takes it off the screen while that menu still exists.
    if (FTray)
        FTray->hide();
}

bool TMainForm::TrayAvailable()
{
    // The cast gives null without an application or with a plain QCoreApplication, so the tray is
    // asked for only when widgets can be used.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

namespace {

// A callback that runs the one already set and then the form's handler, as
// long as the form exists.
template <typename... Args>
std::function<void(Args...)> alsoToForm(std::function<void(Args...)> first, QPointer<TMainForm> form,
                                        void (TMainForm::*handler)(Args...))
{
    // The handler is called directly and not queued, so the callback must run on the GUI thread,
    // as the handlers change widgets.
    return [first = std::move(first), form, handler](Args... args) {
        if (first)
            first(args...);
        if (form)
            (form.data()->*handler)(args...);
    };
}

} // namespace

// Replaces three callbacks in the caller's options and keeps the previous ones inside the new
// ones. Calling it twice on the same options would chain the form twice, and one connection event
// would then appear as two history rows.
void TMainForm::WrapOptions(TDravik::Options &options)
{
    options.trayStatus = alsoToForm(options.trayStatus, QPointer<TMainForm>(this), &TMainForm::DisplayInitializationStatus);
    options.connectionEvent = alsoToForm(options.connectionEvent, QPointer<TMainForm>(this), &TMainForm::AddConnectionEvent);
    options.loadProgress =
        alsoToForm(options.loadProgress, QPointer<TMainForm>(this), &TMainForm::DisplayStringInitializationPercentage);
}

void TMainForm::buildWindow()
{
    auto *tabs = new QTabWidget(this);
    setCentralWidget(tabs);

    // Load and memory figures.
    auto *memoryPage = new QWidget(tabs);
    auto *memoryLayout = new QVBoxLayout(memoryPage);
    auto *bufferGroup = new QGroupBox(tr("Pufferauslastung"), memoryPage);
    auto *bufferLayout = new QVBoxLayout(bufferGroup);
    FBufferScope = new TScopeWidget(bufferGroup);
    // StatistikTimer passes its values in the order in which the lines are added: answer, error
    // and query percentage here, and physical, swap and virtual memory for the scope further down.
    // Moving a line means moving its value there too.
    FBufferScope->AddLine(tr("Normaler Puffer"), Qt::green);
    FBufferScope->AddLine(tr("Fehlerpuffer"), Qt::red);
    FBufferScope->AddLine(tr("Adhoc-Abfragen"), Qt::yellow);
    bufferLayout->addWidget(FBufferScope);
    FStatistics = figureList({QString(), tr("Eigenschaft"), tr("Wert"), tr("Einheit")}, bufferGroup);
    bufferLayout->addWidget(FStatistics);
    memoryLayout->addWidget(bufferGroup);

    auto *memGroup = new QGroupBox(tr("Speicherinformationen"), memoryPage);
    auto *memGroupLayout = new QVBoxLayout(memGroup);
    auto *memTabs = new QTabWidget(memGroup);
    FMemoryScope = new TScopeWidget(memTabs);
    FMemoryScope->AddLine(tr("Nutzung physikalischer Speicher"), Qt::green);
    FMemoryScope->AddLine(tr("Nutzung Auslagerungsdatei"), Qt::yellow);
    FMemoryScope->AddLine(tr("Nutzung Auslagerungsspeicher"), Qt::red);
    memTabs->addTab(FMemoryScope, tr("&Visuell"));
    auto *numeric = new QWidget(memTabs);
    auto *numericLayout = new QVBoxLayout(numeric);
    FGlobalMemory = figureList({QString(), tr("Globale Speicherdaten"), tr("Wert"), tr("Einheit")}, numeric);
    FApplicationMemory = figureList({QString(), tr("Anwendungsbezogene Daten"), tr("Wert"), tr("Einheit")}, numeric);
    numericLayout->addWidget(FGlobalMemory);
    numericLayout->addWidget(FApplicationMemory);
    memTabs->addTab(numeric, tr("&Numerisch"));
    memGroupLayout->addWidget(memTabs);
    memoryLayout->addWidget(memGroup);
    tabs->addTab(memoryPage, tr("S&peicherinformationen"));

    // System information and connection history.
    auto *systemPage = new QWidget(tabs);
    auto *systemLayout = new QVBoxLayout(systemPage);
    auto *systemGroup = new QGroupBox(tr("Systeminformationen"), systemPage);
    auto *systemGroupLayout = new QVBoxLayout(systemGroup);
    systemGroupLayout->addWidget(new QLabel(tr("Ladestand Anlagenkonfiguration"), systemGroup));
    FLoad = new QProgressBar(systemGroup);
    systemGroupLayout->addWidget(FLoad);
    // Comes after FLoad has been created, since the method writes to it; the gauge then starts as
    // "0 / 0".
    DisplayStringInitializationPercentage(0, 0);
    FSystem = figureList({QString(), tr("Eigenschaft"), tr("Wert")}, systemGroup);
    systemGroupLayout->addWidget(FSystem);
    systemLayout->addWidget(systemGroup);
    auto *historyGroup = new QGroupBox(tr("Verbindungshistorie"), systemPage);
    auto *historyLayout = new QVBoxLayout(historyGroup);
    FHistoryList = figureList({QString(), tr("Datum"), tr("Uhrzeit")}, historyGroup);
    historyLayout->addWidget(FHistoryList);
    systemLayout->addWidget(historyGroup);
    tabs->addTab(systemPage, tr("S&ysteminformationen"));

    // Socket status lines.
    FSocketLines = new QPlainTextEdit(tabs);
    FSocketLines->setReadOnly(true);
    tabs->addTab(FSocketLines, tr("Sockets"));

    QMenu *file = menuBar()->addMenu(tr("&Datei"));
    QAction *copy = file->addAction(tr("Statistikdaten &kopieren"), this, &TMainForm::tb_copyClick);
    QAction *info = file->addAction(tr("&Versionsinformationen"), this, &TMainForm::p_versionClick);
    QAction *quit = file->addAction(tr("&Beenden"), this, [this] { FormClose(); });
    file->addAction(tr("Test"), this, &TMainForm::FTestClick);

    QToolBar *tools = addToolBar(tr("Werkzeuge"));
    tools->addAction(copy);
    tools->addAction(info);
    tools->addAction(quit);
    tools->addAction(tr("Socketstatus"), this, &TMainForm::ToolButton1Click);
    resize(600, 760);
}

void TMainForm::buildTray()
{
    // setContextMenu does not take ownership of the menu, so the form keeps it in FTrayMenu.
    FTrayMenu = std::make_unique<QMenu>();
    FTrayMenu->addAction(tr("&About"), this, &TMainForm::p_versionClick);
    p_admin = FTrayMenu->addAction(kShow, this, &TMainForm::p_adminClick);
    FTrayMenu->addAction(tr("&Exit"), this, &TMainForm::p_exitClick);
    FTray = new QSystemTrayIcon(this);
    FTray->setToolTip(QStringLiteral("Ventiq communication component"));
    FTray->setContextMenu(FTrayMenu.get());
    FTray->setIcon(FTrayIcons.value(0));
}

void TMainForm::ShowTray()
{
    if (FTray)
        FTray->show();
}

void TMainForm::fillSystemList()
{
    // This runs in the constructor, where an escaping exception would prevent the form from being
    // created. The rows are fetched before any item is made, so a failure in SystemRows leaves the
    // list empty and is only logged.
    try {
        const QList<TFigureRow> rows = SystemRows(FCreated);
        for (const TFigureRow &r : rows) {
            auto *item = new QTreeWidgetItem(FSystem);
            item->setText(1, r.caption);
            item->setText(2, r.value);
        }
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Initialisierung: ") + QString::fromUtf8(e.what()));
    }
}

void TMainForm::setTrayIcon(int index)
{
    // The index is recorded even when there is no tray icon to change.
    FTrayIcon = index;
    if (FTray)
        FTray->setIcon(FTrayIcons.value(index));
}

// ---- callbacks of the server object ----------------------------------------

void TMainForm::DisplayInitializationStatus(TInitStatus status)
{
    // Set before the switch because showEvent looks at FStatus to decide whether the buffer scope
    // runs. FQuitAllowed is true for none and error, where FormClose quits without asking, and
    // false for init and done, where it puts the question first.
    FStatus = status;
    switch (status) {
    case TInitStatus::none:
        setTrayIcon(0);
        FQuitAllowed = true;
        FBufferScope->Stop();
        break;
    case TInitStatus::init:
        setTrayIcon(2);
        FQuitAllowed = false;
        break;
    case TInitStatus::done:
        setTrayIcon(1);
        FQuitAllowed = false;
        // A hidden window leaves the scope stopped; showEvent starts it once the console is
        // opened.
        if (isVisible())
            FBufferScope->Start();
        break;
    case TInitStatus::error:
        setTrayIcon(3);
        FQuitAllowed = true;
        break;
    }
}

void TMainForm::AddConnectionEvent(TConEvent event)
{
    const int icon = ConnectionEventIcon(event);
    // One time is taken for both the history entry and the list row, so the copied report cannot
    // show another date than the window.
    const QDateTime now = QDateTime::currentDateTime();
    FHistory.append({icon, now});
    auto *item = new QTreeWidgetItem(FHistoryList);
    item->setIcon(0, FHistoryIcons.value(icon));
    item->setToolTip(0, ConnectionEventText(icon));
    item->setText(1, ConsoleDate(now));
    item->setText(2, ConsoleTime(now));
    switch (event) {
    case TConEvent::disconnected:
        // The client has gone: the program ends (the server object's end
        // handler quits); the console and a pending login go away now.
        if (FLogin->isVisible())
            FLogin->reject();
        hideConsole();
        break;
    case TConEvent::unwanteddisconnectedfcl:
        // Only the icon changes here. FStatus and FQuitAllowed keep their values, so closing the
        // program is handled as before the loss.
        setTrayIcon(3);
        break;
    default:
        break;
    }
}

void TMainForm::DisplayStringInitializationPercentage(int32_t number, int32_t initialized)
{
    // The maximum is settled first because it is the upper bound for the position, and qBound
    // needs a bound not below 0. So (12, 15) is shown as "12 / 12", and (-1, 5) as "0 / 0".
    FLoadMaximum = qMax(0, number);
    FLoadPosition = qBound(0, initialized, FLoadMaximum);
    // A bar whose maximum is 0 would show Qt's busy animation; before any
    // interface is known it shows an empty gauge instead.
    FLoad->setRange(0, qMax(1, FLoadMaximum));
    FLoad->setValue(FLoadPosition);
    FLoad->setFormat(QStringLiteral("%1 / %2").arg(FLoadPosition).arg(FLoadMaximum));
}

// ---- actions ----------------------------------------------------------------

QString TMainForm::AdminActionText() const { return p_admin ? p_admin->text() : QString(); }

void TMainForm::hideConsole()
{
    // The shared way back to the hidden state, used by the tray entry, the disconnect event and
    // FormClose. It resets the password field and the menu text; hide() then leads to hideEvent,
    // which stops the scopes and slows the timer. On a window already hidden, only the two resets
    // take effect.
    FLogin->ClearPassword();
    if (p_admin)
        p_admin->setText(kShow);
    hide();
}

void TMainForm::p_adminClick()
{
    if (isVisible()) {
        hideConsole();
        return;
    }
    // exec() below runs its own event loop, so the tray entry can be chosen again while the prompt
    // is open; that second call ends here. A disconnect can also arrive in that loop, and
    // AddConnectionEvent then rejects the prompt, so the console is not shown.
    if (FLogin->isVisible())
        return;
    if (FLogin->exec() == QDialog::Accepted) {
        p_admin->setText(kHide);
        show();
    }
}

void TMainForm::p_versionClick()
{
    // The tray entry also works while the console is hidden; the dialog then gets no parent
    // instead of a hidden one.
    TInfoForm info(isVisible() ? this : nullptr);
    info.exec();
}

void TMainForm::p_exitClick() { FormClose(); }

// The common end for the menu, the toolbar, the tray entry and the window's close button. It
// returns true once quitting has been requested, and false when the user declines or a question is
// already open.
bool TMainForm::FormClose()
{
    // The question runs a nested event loop in which another close request can arrive; without
    // this flag a second question would open on top of the first.
    if (FClosing)
        return false;
    if (!FQuitAllowed) {
        // The report is made before the question is asked, so it goes out whatever the answer is.
        if (FDravik)
            FDravik->ReportDeniedClose();
        FClosing = true;
        const bool yes = askReallyClose();
        FClosing = false;
        if (!yes)
            return false;
    }
    hideConsole();
    if (quitApplication)
        quitApplication();
    return true;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A close event that is not ignored hides the window, so a declined question has to be passed
    // on explicitly to keep the console open.
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FMemoryScope->Start();
    // The figures of the load are shown whenever the start-up has finished.
    if (FStatus == TInitStatus::done)
        FBufferScope->Start();
    // start() with a new interval restarts the running timer. The direct call after it fills the
    // lists at once, as they would otherwise show old figures until the first tick.
    FStatistikTimer.start(kRefreshShownMs);
    StatistikTimer();
}

void TMainForm::hideEvent(QHideEvent *event)
{
    FMemoryScope->Stop();
    // No values are added while the window is hidden, so the curves begin afresh at the next
    // showing.
    FMemoryScope->Clear();
    FBufferScope->Stop();
    FBufferScope->Clear();
    // The timer is slowed and not stopped, because the low-memory check in StatistikTimer has to
    // go on.
    FStatistikTimer.start(kRefreshHiddenMs);
    QMainWindow::hideEvent(event);
}

void TMainForm::tb_copyClick()
{
    QApplication::clipboard()->setText(StatusReportText(ReportData()));
}

void TMainForm::FTestClick()
{
    if (!FDravik)
        return;
    // The handler of the server object is called directly with these fixed values, so the menu
    // entry acts on the running server.
    DravikFrames::TemporaryConnectionCommand cmd;
    cmd.interfaceId = 1;
    cmd.interfaceType = 1;
    cmd.stackId = 1;
    cmd.stopbits = 1;
    cmd.parity = 0;
    cmd.timeout = 100;
    cmd.baudrate = 9600;
    cmd.address = "COM1";
    FDravik->OnCmd_CreateTemporaryConnection(cmd);
}

void TMainForm::ToolButton1Click()
{
    const QString status = FDravik ? FDravik->GetSocketStatus() : QStringLiteral("Nicht erzeugt");
    // Lines are appended, so earlier states stay visible for comparison; the leading time tells
    // them apart.
    FSocketLines->appendPlainText(ConsoleTime(QDateTime::currentDateTime()) + QLatin1Char(' ') + status);
}

void TMainForm::StatistikTimer()
{
    // An exception must not leave a slot called from the event loop. It is logged, the rest of
    // this round is dropped and the next tick tries again.
    try {
        const std::optional<TSystemMemory> mem = readSystemMemory();
        // Check stands before the FDravik test, so the watch sees each successful reading even
        // when there is no server object to report to.
        if (mem && FMemoryWatch.Check(*mem) && FDravik)
            FDravik->ReportMemoryLow();
        // The memory check has to stay above this return; below it, low memory would go unreported
        // while the console is hidden.
        if (!isVisible())
            return;
        // Without a reading, the global list keeps its previous values and the scope gets no
        // point.
        if (mem) {
            fillRows(FGlobalMemory, GlobalMemoryRows(mem), true);
            FMemoryScope->AddValues({mem->PhysUsedPercent(), mem->SwapUsedPercent(), mem->VirtualUsedPercent()});
        }
        FMemManState = ReadMemManState();
        fillRows(FApplicationMemory, ApplicationMemoryRows(FMemManState), true);
        if (FDravik) {
            const TStatistikDaten s = FDravik->GetStatistik();
            // The order is that of the AddLine calls in buildWindow, not that of the rows in the
            // statistics list.
            FBufferScope->AddValues(
                {s.current_answer_percentage, s.current_error_percentage, s.current_query_percentage});
            fillRows(FStatistics, statisticsRows(s), true);
        }
    } catch (const std::exception &e) {
        Log()->Send(TLogging::LevelError, kCategory, QStringLiteral("Fehler bei Aktualisierung: ") + QString::fromUtf8(e.what()));
    }
}

// ---- state for the report ---------------------------------------------------

int TMainForm::LoadMaximum() const { return FLoadMaximum; }
int TMainForm::LoadPosition() const { return FLoadPosition; }
QString TMainForm::SocketStatusText() const { return FSocketLines->toPlainText(); }
QList<TFigureRow> TMainForm::StatisticsRows() const { return rowsOf(FStatistics); }

// Takes the figures from the lists instead of measuring again, so the report holds what the window
// last showed. The history comes from FHistory, whose codes are turned into text here; in the list
// that text exists only as a tooltip.
TStatusReportData TMainForm::ReportData() const
{
    TStatusReportData d;
    d.time = QDateTime::currentDateTime();
    // FSystem has no unit column, so the unit is passed as an empty string.
    for (const TFigureRow &r : rowsOf(FSystem))
        d.systemRows.append({r.caption, r.value, QString()});
    d.globalMemoryRows = rowsOf(FGlobalMemory);
    d.applicationMemoryRows = rowsOf(FApplicationMemory);
    d.statisticsRows = rowsOf(FStatistics);
    for (const HistoryEntry &h : FHistory)
        d.history.append({ConsoleDate(h.time), ConnectionEventText(h.icon)});
    return d;
}
