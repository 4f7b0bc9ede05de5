/*
 * Shows a progress window that carries one database over into another, once per window. Showing it
 * starts a short timer, which leads through the event loop to the run: parse the two names, check
 * the login on a server, open both connections, copy, add the extra data, close. The copy runs on
 * the window's own thread and reports back through two callbacks that also process events. Every
 * way of closing depends on mayclose: until the run has ended in success or in ShowError, a close
 * request ends the process. FExitCode goes out with the Finished signal.
 */
#include "tools/mirrex/MirrexMain.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "tools/mirrex/FBSync.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace {

const QString kSource = QStringLiteral("mirrex_main");
// The connection under this name is the receiver, whose tables DoSync empties and fills; the one
// below is only read. Exchanging them would empty the old data.
const QString kReceiverConnection = QStringLiteral("Source"); // the /Q database
const QString kSourceConnection = QStringLiteral("Target");   // the /Z database
const QString kSyntax = QStringLiteral("Syntax: mirrex /Q\"sourcedb\" /Z\"targetdb\"");

const char *kBarStyle =
    "QProgressBar { border: 1px solid #808080; background: white; text-align: center; color: black; }"
    "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #800000, stop:1 #FFFF00); }";

// Returns what follows the first occurrence of the switch, without one enclosing pair of quotes:
// /Q"a.fdb" gives a.fdb. The switch must be present, since indexOf would otherwise give -1 and the
// cut would land inside the text; ReadCommandLine checks that first.
QString stripName(QString text, const QString &sw)
{
    text = text.mid(text.indexOf(sw) + sw.size());
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

bool isLoopback(const QString &host)
{
    // Compares the text only and resolves no names, so a machine's own host name does not count as
    // loopback.
    const QString h = host.toLower();
    return h == QLatin1String("localhost") || h.startsWith(QLatin1String("127.")) || h == QLatin1String("::1");
}

} // namespace

Tmain::Tmain(const QStringList &arguments, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , FArguments(arguments)
    , FTerminate([](int code) { ::_exit(code); })
{
    setWindowTitle(QStringLiteral("Update database"));
    setFixedSize(498, 354);

    auto *layout = new QVBoxLayout(this);
    l_update = new QLabel(QStringLiteral("Updating database. This may need some time..."), this);
    QFont big = l_update->font();
    big.setBold(true);
    l_update->setFont(big);
    l_overall = new QLabel(QStringLiteral("Progress (overall)"), this);
    JvOverallProgress = new QProgressBar(this);
    l_step = new QLabel(QStringLiteral("Progress (step)"), this);
    JvStepProgress = new QProgressBar(this);
    for (QProgressBar *bar : {JvOverallProgress, JvStepProgress}) {
        bar->setAlignment(Qt::AlignCenter);
        bar->setStyleSheet(QString::fromLatin1(kBarStyle));
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    l_duration = new QLabel(this);
    l_duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FError = new QPlainTextEdit(this);
    FError->setReadOnly(true);
    FError->hide();

    auto *bottom = new QHBoxLayout();
    l_version = new QLabel(GetFileVersionText(OwnExecutablePath()), this);
    l_pfad = new QLabel(QCoreApplication::applicationDirPath(), this);
    b_close = new QPushButton(QStringLiteral("&Close"), this);
    // Stays disabled during the run; ShowError enables it, and a successful run closes the window
    // by itself.
    b_close->setEnabled(false);
    bottom->addWidget(l_version);
    bottom->addWidget(l_pfad, 1);
    bottom->addWidget(b_close);

    layout->addWidget(l_update);
    layout->addWidget(l_overall);
    layout->addWidget(JvOverallProgress);
    layout->addWidget(l_step);
    layout->addWidget(JvStepProgress);
    layout->addWidget(l_duration);
    layout->addWidget(FError, 1);
    layout->addStretch();
    layout->addLayout(bottom);

    // From here on, relative paths resolve against the program's folder, wherever it was started
    // from.
    QDir::setCurrent(QCoreApplication::applicationDirPath());

    DurationTimer = new QTimer(this);
    DurationTimer->setInterval(1000);
    connect(DurationTimer, &QTimer::timeout, this, &Tmain::updateDuration);
    StartupDelayTimer = new QTimer(this);
    StartupDelayTimer->setSingleShot(true);
    // The pause gives the window time to appear before the run occupies the thread. The queued
    // call then starts the run from the event loop, not from inside the timer's signal.
    StartupDelayTimer->setInterval(50);
    connect(StartupDelayTimer, &QTimer::timeout, this,
            [this] { QMetaObject::invokeMethod(this, &Tmain::StartSync, Qt::QueuedConnection); });
    connect(b_close, &QPushButton::clicked, this, &QWidget::close);

    // Centred on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

Tmain::~Tmain()
{
    // Covers windows destroyed with connections still registered; after an earlier close it finds
    // no names and does nothing.
    closeConnections();
}

QString Tmain::ErrorText() const
{
    // isHidden asks about the explicit hide() from the constructor, so the report is also returned
    // while the window itself is not on screen.
    return FError->isHidden() ? QString() : FError->toPlainText();
}

void Tmain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window can be shown more than once; the two conditions keep a later show event from
    // starting the timer again.
    if (!FStarted && !StartupDelayTimer->isActive())
        StartupDelayTimer->start();
}

void Tmain::closeEvent(QCloseEvent *event)
{
    if (!mayclose) {
        // A close request before the run has ended: the process ends at once.
        event->ignore();
        CloseMessage();
        return;
    }
    event->accept();
    Q_EMIT Finished(FExitCode);
}

void Tmain::CloseMessage()
{
    if (!mayclose) {
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Beendet während der Synchronisation (Exitcode 2)"));
        // The default function calls _exit, so no destructors or exit handlers run and the copy is
        // cut off where it stands. Firebird drops the uncommitted inserts, while batches committed
        // earlier stay in the receiver.
        FTerminate(ExitClosedWhileRunning);
        return;
    }
    close();
}

bool Tmain::ReadCommandLine(QString &error)
{
    // The first argument is the program itself. Two parameters are needed; further ones are
    // ignored.
    const QStringList params = FArguments.mid(1);
    if (params.size() < 2) {
        error = QStringLiteral("No parameters specified!\r\n\r\n") + kSyntax;
        return false;
    }
    const QString first = params.at(0);
    const QString second = params.at(1);
    QString q;
    QString z;
    // The switches may come in either order. The first parameter decides which is expected second,
    // so a pair such as /Q /Q is refused.
    if (first.contains(QLatin1String("/Q"))) {
        if (!second.contains(QLatin1String("/Z"))) {
            error = QStringLiteral("Parameter /Z missing!\r\n\r\n") + kSyntax;
            return false;
        }
        q = stripName(first, QStringLiteral("/Q"));
        z = stripName(second, QStringLiteral("/Z"));
    } else {
        if (!first.contains(QLatin1String("/Z")) || !second.contains(QLatin1String("/Q"))) {
            error = QStringLiteral("Parameters /Q and /Z missing!\r\n\r\n") + kSyntax;
            return false;
        }
        z = stripName(first, QStringLiteral("/Z"));
        q = stripName(second, QStringLiteral("/Q"));
    }
    // A bare file name is required because DatabaseTextFor appends it to the data folder; ../x.fdb
    // is refused for its slash, and the two dot names because they are folders.
    for (const QString &name : {q, z}) {
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
            name == QLatin1String("..")) {
            error = QStringLiteral("The database names must be file names in the data folder!\r\n\r\n") + kSyntax;
            return false;
        }
    }
    if (q == z) {
        // The receiver is emptied table by table: the old data would be lost.
        error = QStringLiteral("/Q and /Z name the same database!\r\n\r\n") + kSyntax;
        return false;
    }
    sourcedb = q;
    targetdb = z;
    return true;
}

QString Tmain::DatabaseTextFor(const QString &fileName)
{
    const QString path = DatabaseTools::DataFolder() + QLatin1Char('/') + fileName;
    const QString setting =
        Settings::Read(Settings::Scope::System, Settings::Key(QStringLiteral("SOFTWARE\\Ruvomarvo\\Ventiq"), QStringLiteral("dbpfad")))
            .toString();
    const auto target = DatabaseTools::ParseDatabaseText(setting);
    // With a server on this machine, its host and port are kept and only the path is exchanged, so
    // both files are reached through that server. In all other cases the plain path is returned.
    if (target && target->IsRemote() && isLoopback(target->host)) {
        DatabaseTools::DatabaseTarget t = *target;
        t.path = path;
        return t.ToText();
    }
    return path;
}

void Tmain::StartSync()
{
    // The run processes events while it copies, so a second call could arrive in the middle of it;
    // the flag is set before any work.
    if (FStarted)
        return;
    FStarted = true;
    DurationTimer->start();
    run();
}

void Tmain::run()
{
    QString error;
    if (!ReadCommandLine(error)) {
        FExitCode = ExitCommandLine;
        ShowError(error);
        auto *box = new QMessageBox(QMessageBox::Critical, windowTitle(), error, QMessageBox::Ok, this);
        // open() returns at once, so the box must live on the heap and delete itself. Its end
        // closes the window, which is accepted because ShowError has already set mayclose.
        box->setAttribute(Qt::WA_DeleteOnClose);
        connect(box, &QMessageBox::finished, this, [this] { close(); });
        box->open();
        return;
    }
    timestamp = QDateTime::currentDateTime();
    try {
        DatabaseTools::Credentials creds;
        QString credError;
        const QString credFile = DatabaseTools::CredentialsFilePath();
        // The roles are the reverse of the member names: sourcedb, from /Q, is the receiver, and
        // targetdb, from /Z, is read.
        const QString receiverText = DatabaseTextFor(sourcedb);
        const QString sourceText = DatabaseTextFor(targetdb);
        // Loaded for the receiver's text, but used below for both connections.
        if (!DatabaseTools::LoadCredentialsFor(receiverText, credFile, creds, &credError))
            throw TFBSyncError(credError);
        Log()->Send(TLogging::LevelInfo, kSource,
                    QStringLiteral("Übernahme von ") + sourceText + QStringLiteral(" nach ") + receiverText);
        // Only a server checks the password; the embedded engine checks none.
        if (DatabaseTools::ParseDatabaseText(receiverText).value_or(DatabaseTools::DatabaseTarget()).IsRemote()) {
            const QString check = QStringLiteral("mirrex-login");
            bool ok = false;
            {
                // The handle lives in its own block because Qt requires that no QSqlDatabase copy
                // is left when removeDatabase is called. The password check runs only if adding
                // the connection left no error text.
                QSqlDatabase login = DatabaseTools::AddFirebirdConnection(check, receiverText, creds, &error);
                ok = error.isEmpty() &&
                     TFBTableSync::CheckAndUpdateSYSDBAPassword(login, LoadFactoryPassword(credFile), error);
            }
            QSqlDatabase::removeDatabase(check);
            if (FConnectionsOpened)
                FConnectionsOpened();
            if (!ok) {
                ShowError(error);
                return;
            }
        }
        for (const QString &name : {kReceiverConnection, kSourceConnection}) {
            const QString text = name == kReceiverConnection ? receiverText : sourceText;
            if (!DatabaseTools::OpenFirebirdConnection(name, text, creds, &error)) {
                // The engine may have started for the first file: the
                // program's handlers go back on top before the error screen.
                if (FConnectionsOpened)
                    FConnectionsOpened();
                throw TFBSyncError(error);
            }
        }
        if (FConnectionsOpened)
            FConnectionsOpened();
        bool ok = false;
        {
            // sync keeps copies of both connections, so its block must end before closeConnections
            // removes them; an exception also destroys it before the handler runs. The false
            // argument fetches the connections opened above without opening them again.
            TFBTableSync sync(QSqlDatabase::database(kReceiverConnection, false),
                              QSqlDatabase::database(kSourceConnection, false));
            ok = sync.DoSync(
                error, TCopyMode::muser,
                [this](qint64 done, qint64 count, const QString &table) { OverallStatusCallback(done, count, table); },
                [this](qint64 done, qint64 count, const QString &table) { StepStatusCallback(done, count, table); });
            if (ok) {
                // These additions follow the copy because DoSync empties the tables it fills. Both
                // report failure by throwing, which leads to the handler below.
                sync.AddServiceUser(LoadServiceUser(ServiceUserFilePath()));
                sync.AddVersionSpecificData();
            }
        }
        if (!ok) {
            ShowError(error);
            closeConnections();
            return;
        }
        // Must be set before close(); otherwise closeEvent would treat the success as an
        // interrupted run and end the process with ExitClosedWhileRunning.
        mayclose = true;
        FExitCode = ExitOk;
        closeConnections();
        Log()->Send(TLogging::LevelInfo, kSource, QStringLiteral("Synchronisation erfolgreich beendet"));
        close();
    } catch (const TFBSyncError &e) {
        FExitCode = ExitError;
        mayclose = false;
        ShowError(e.Message());
        closeConnections();
    }
}

void Tmain::closeConnections()
{
    for (const QString &name : {kReceiverConnection, kSourceConnection}) {
        if (!QSqlDatabase::contains(name))
            continue;
        {
            // The handle must go out of scope before removeDatabase, hence the inner block.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

void Tmain::ShowError(const QString &text)
{
    DurationTimer->stop();
    for (QWidget *w : std::initializer_list<QWidget *>{l_overall, JvOverallProgress, l_step, JvStepProgress, l_duration})
        w->hide();
    l_update->setText(QStringLiteral("Error"));
    l_update->setStyleSheet(QStringLiteral("color: red;"));
    const QString dashes(63, QLatin1Char('-'));
    const QStringList lines = {
        QStringLiteral("Error during execution of mirex ") + GetFileVersionText(OwnExecutablePath()),
        FArguments.join(QLatin1Char(' ')),
        QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat),
        dashes,
        text,
        dashes,
    };
    FError->setPlainText(lines.join(QLatin1Char('\n')));
    FError->show();
    b_close->setEnabled(true);
    // The clipboard gets the same report as the window, so the user can paste it elsewhere.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(FError->toPlainText());
    // The report also goes to standard error, for whoever started the program.
    std::fprintf(stderr, "%s\n", FError->toPlainText().toLocal8Bit().constData());
    std::fflush(stderr);
    Log()->Send(TLogging::LevelError, kSource, text);
    // From now on the Close button takes the normal path through closeEvent, which emits Finished.
    mayclose = true;
}

void Tmain::updateDuration()
{
    if (!timestamp.isValid())
        return;
    // The time of day wraps after 24 hours, so the remainder is taken first: a run of 90,061,000
    // ms shows 01:01:01. The remainder also fits into an int.
    const qint64 ms = timestamp.msecsTo(QDateTime::currentDateTime());
    l_duration->setText(QTime(0, 0).addMSecs(int(ms % (24 * 3600 * 1000))).toString(QStringLiteral("HH:mm:ss")));
}

void Tmain::OverallStatusCallback(qint64 done, qint64 count, const QString &table)
{
    Q_UNUSED(table);
    updateDuration();
    // Multiplying before dividing keeps the percentage in whole numbers: 7 of 25 gives 28. A count
    // of zero shows 0 instead of dividing by it.
    JvOverallProgress->setValue(count > 0 ? int(done * 100 / count) : 0);
    // The copy blocks the event loop, so repaints and close requests get through only here and in
    // the step callback. A close request handled here ends the process inside this call.
    QCoreApplication::processEvents();
}

void Tmain::StepStatusCallback(qint64 done, qint64 count, const QString &table)
{
    Q_UNUSED(table);
    // Fractions are dropped, so 1,500 of 4,000 shows 37, and 100 appears only when done reaches
    // count.
    JvStepProgress->setValue(count > 0 ? int(done * 100 / count) : 0);
    updateDuration();
    QCoreApplication::processEvents();
}
