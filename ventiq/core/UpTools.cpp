/*
 * Supplies helper functions for starting up and for talking to the desktop, most of them free
 * functions without shared state. The database update is the longest path:
 * RunPendingDatabaseUpdate looks for a marker, lets ExecuteAndWait run the tool, copies the result
 * over the database and deletes the marker last, so an interrupted run is repeated. The profile
 * list is filled once in its constructor and then only searched. The X11 helpers ask the X server
 * through the connection that Qt owns and give a plain default when an answer is missing.
 */
#include "ventiq/core/UpTools.h"

#include "gemeinsamme_bibliotheken/database/DatabaseTools.h"
#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/versionsinfo/VersionsInfo.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MessageBoxes.h"

#ifdef VENTIQ_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <QElapsedTimer>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>

TCommandLineParams &TCommandLineParams::getInstance()
{
    // Built on the first call and shared by every later one, so what Parse finds is visible to
    // each caller.
    static TCommandLineParams params;
    return params;
}

// Clears the flag first, so the result depends on the last call alone. "/?" and "-h?" ask for
// help; a bare "?" does not, because the leading "/" or "-" is required.
void TCommandLineParams::Parse(const QStringList &arguments)
{
    FCmdHelpCalled = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a.size() >= 2 && (a[0] == QLatin1Char('/') || a[0] == QLatin1Char('-')) && a.mid(1).contains(QLatin1Char('?')))
            FCmdHelpCalled = true;
    }
}

void TCommandLineParams::DisplayHelp()
{
    MessageBoxes::Information(Log()->GetCommandLineHelpText());
}

QString ProgramFolder()
{
    return QFileInfo(OwnExecutablePath()).absolutePath();
}

QString GetSpecialFolderPath(int folder)
{
    if (folder != 35)
        return QString();
    // absolutePath() cuts the last path component: a data folder "/a/b" gives "/a". With a
    // trailing slash it would give "/a/b" instead.
    return QFileInfo(DatabaseTools::DataFolder()).absolutePath();
}

int ExecuteAndWait(const QString &program, const QStringList &arguments, const QString &workingFolder, int *exitCode,
                   bool *finished, QString *errorText)
{
    // The outputs get their failure values before any return, so a caller can read them on every
    // path.
    if (exitCode)
        *exitCode = -1;
    if (finished)
        *finished = false;
    // The path is taken as given: there is no search through PATH, and a relative one is looked up
    // from the current folder, not from workingFolder.
    const QFileInfo info(program);
    if (!info.exists()) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(strerror(ENOENT));
        return ENOENT;
    }
    if (!info.isExecutable() || info.isDir()) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(strerror(EACCES));
        return EACCES;
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    // The tool's output goes straight to this process's own output channels, so nobody has to read
    // it here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    bool failedToStart = false;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Other errors do not end the wait here: after a crash, finished is emitted as well and quits
    // the loop.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    // A quit of the application ends the wait.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    process.start();
    // A quit() sent before exec() has no effect. If the start already failed inside start(),
    // entering the loop would wait for a signal that has passed, hence the check of both flag and
    // state.
    if (!failedToStart && process.state() != QProcess::NotRunning)
        loop.exec();
    if (failedToStart) {
        if (errorText)
            *errorText = process.errorString();
        return EIO;
    }
    // Reached when the loop was left while the tool still ran. The result is 0 although the tool
    // did not end by itself, so callers must look at *finished too.
    if (process.state() != QProcess::NotRunning) {
        // The application is ending: the wait stops here and the tool with it.
        process.kill();
        process.waitForFinished(2000);
        return 0;
    }
    if (finished)
        *finished = true;
    // A crashed process has no usable exit code; -1 keeps it from passing as a success.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return 0;
}

// The marker file alone decides whether there is work. Each failure before its removal leaves it
// in place, so the next call starts over with the tool.
int RunPendingDatabaseUpdate(const QString &programFolder, const QString &dataFolder)
{
    const QDir data(dataFolder);
    const QString pathText = QStringLiteral("\r\nPath: ") + QDir::toNativeSeparators(dataFolder) + QLatin1Char('/');
    const QString marker = data.filePath(QStringLiteral("mirrex.txt"));
    if (!QFileInfo::exists(marker))
        return UpdateNothing;

    int exitCode = -1;
    bool finished = false;
    QString errorText;
    // The data folder is the working folder because the tool receives bare file names.
    const int started = ExecuteAndWait(QDir(programFolder).filePath(QStringLiteral("mirrex")),
                                       {QStringLiteral("/Qventiq_update.fdb"), QStringLiteral("/Zventiq.fdb")},
                                       dataFolder, &exitCode, &finished, &errorText);
    if (started != 0) {
        MessageBoxes::Error(errorText + pathText);
        return UpdateStartFailed;
    }
    // Also catches a crash, which arrives as -1, and a wait cut short by the application's end,
    // where finished stays false.
    if (!finished || exitCode != 0) {
        // The carry-over did not complete: the old database stays and so does
        // the marker, so that the next start tries again.
        MessageBoxes::Error(QCoreApplication::translate("UpTools", "The database update did not complete (exit code %1).")
                                .arg(exitCode) +
                            pathText);
        return UpdateCopyFailed;
    }

    const QString source = data.filePath(QStringLiteral("ventiq_update.fdb"));
    const QString target = data.filePath(QStringLiteral("ventiq.fdb"));
    QString copyError;
    {
        QFile in(source);
        // The temporary file lies beside the target because rename() cannot cross file systems. It
        // deletes itself when the block ends unless the rename succeeded, so a failed copy leaves
        // no partial file.
        QTemporaryFile temp(data.filePath(QStringLiteral("ventiq.fdb.XXXXXX")));
        if (!in.open(QIODevice::ReadOnly))
            copyError = in.errorString();
        else if (!temp.open())
            copyError = temp.errorString();
        else {
            // Copies in blocks of 1 MiB (1 << 20 bytes), so memory use does not grow with the
            // database. The first error text ends the loop.
            while (copyError.isEmpty() && !in.atEnd()) {
                const QByteArray block = in.read(1 << 20);
                if (block.isEmpty() && in.error() != QFileDevice::NoError)
                    copyError = in.errorString();
                else if (temp.write(block) != block.size())
                    copyError = temp.errorString();
            }
            // Written data may still sit in Qt's buffer; a write error such as a full disk can
            // show up only here, and must do so before the old database is replaced.
            if (copyError.isEmpty() && !temp.flush())
                copyError = temp.errorString();
            if (copyError.isEmpty()) {
                // A temporary file is created for its owner only. Taking over the old database's
                // permissions keeps other users' access as it was.
                temp.setPermissions(QFileInfo::exists(target) ? QFile(target).permissions() : temp.permissions());
                // The system call replaces an existing target in one step, whereas QFile::rename
                // refuses to overwrite. Other processes find either the old or the new file under
                // the name.
                if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
                    copyError = QString::fromLocal8Bit(strerror(errno));
                else
                    temp.setAutoRemove(false);
            }
        }
    }
    if (!copyError.isEmpty()) {
        MessageBoxes::Error(copyError + pathText);
        return UpdateCopyFailed;
    }

    // Comes last: were the marker deleted earlier, a failed copy would never be tried again.
    if (!QFile::remove(marker)) {
        MessageBoxes::Error(QCoreApplication::translate("UpTools", "The file %1 could not be deleted.")
                                .arg(QStringLiteral("mirrex.txt")) +
                            pathText);
        return UpdateMarkerKept;
    }
    return UpdateDone;
}

// With no cursor set, a call with the wait cursor returns the arrow and puts up an override;
// passing that arrow back removes it. The static flag has no lock, and cursors belong to the GUI
// thread.
Qt::CursorShape ChangeScreenCursor(Qt::CursorShape cursor)
{
    // The arrow stands for the screen's default: setting it takes away the
    // application-wide cursor this helper put up, so that each widget's own
    // cursor (the I-beam of a text field, a link's hand) shows again.
    static bool ownOverride = false;
    const QCursor *current = QApplication::overrideCursor();
    const Qt::CursorShape previous = current ? current->shape() : Qt::ArrowCursor;
    // Only an override put up here is popped. One set by other code is merely changed, so that
    // code's own restore still finds its entry.
    if (cursor == Qt::ArrowCursor && ownOverride) {
        QApplication::restoreOverrideCursor();
        ownOverride = false;
    } else if (current) {
        // Changes the top entry instead of pushing another, so nested calls need just one restore
        // at the end.
        QApplication::changeOverrideCursor(QCursor(cursor));
    } else if (cursor != Qt::ArrowCursor) {
        QApplication::setOverrideCursor(QCursor(cursor));
        ownOverride = true;
    }
    return previous;
}

QString FloatToTextTrimmed(uint8_t decimals, float value)
{
    // At least one decimal guarantees a separator that stops the zero trimming. Without it, 10
    // with 0 decimals would be "10" and shrink to "1".
    const int n = decimals < 1 ? 1 : decimals;
    const QLocale locale;
    QString text = locale.toString(double(value), 'f', n);
    // Digits and separators only: no group separators in this text.
    text.remove(locale.groupSeparator());
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    // With two decimals, 12.5 becomes "12.50" and then "12.5", while 100 becomes "100.00", "100."
    // and, here, "100".
    if (text.endsWith(locale.decimalPoint()))
        text.chop(locale.decimalPoint().size());
    return text;
}

QString GetVersionText(const QString &fileName)
{
    uint16_t major = 0, minor = 0, release = 0, build = 0;
    GetFileVersion(fileName, major, minor, release, build);
    // Minor and release stand together without a dot: 2, 1, 3 and 45 give "2.13 Build 45".
    return QCoreApplication::translate("UpLanguageSupport", "Version") +
           QStringLiteral(" %1.%2%3 Build %4").arg(major).arg(minor).arg(release).arg(build);
}

TFanProfileList::TFanProfileList(IruvoMarlun *comServer)
{
    try {
        int32_t count = 0;
        OleCheck(comServer->GetDeviceTypeCount(count), "GetDeviceTypeCount");
        // The API counts device types from 1, so count itself is a valid index.
        for (int32_t i = 1; i <= count; ++i) {
            DeviceTypeEntry e;
            OleCheck(comServer->GetDeviceType(i, e), "GetDeviceType");
            // Each profile has its own allocation, so the pointers handed out by the lookups stay
            // valid as long as the list lives, even where the vector moves its elements.
            auto p = std::make_unique<TFanProfile>();
            p->ProfileID = e.ID;
            p->Name = e.DeviceTypeName;
            p->StackID = e.stackID;
            p->StackIDdeviceID = e.stackIDdeviceID;
            p->MinProtocolID = e.MinProtocolID;
            p->MaxProtocolID = e.MaxProtocolID;
            p->SelfDescribing = e.SelfDescribing;
            FProfileList.push_back(std::move(p));
        }
    } catch (const std::exception &e) {
        Log()->SendException(QStringLiteral("Geräteprofile"), QStringLiteral("Liste der Geräteprofile erstellen"), e);
    }
}

// The first match in list order wins, whether by exact ID or by range. The pointer stays owned by
// the list and is null when nothing fits.
const TFanProfile *TFanProfileList::GetDeviceTypeData(int32_t stackID, int32_t stackIDdeviceID) const
{
    for (const auto &p : FProfileList) {
        if (p->StackID != stackID)
            continue;
        // Both range ends count. A profile with device ID 5 and range 10 to 20 matches 5, 10 and
        // 20, but not 9.
        if (p->StackIDdeviceID == stackIDdeviceID ||
            (p->MinProtocolID <= stackIDdeviceID && stackIDdeviceID <= p->MaxProtocolID))
            return p.get();
    }
    return nullptr;
}

const TFanProfile *TFanProfileList::GetDeviceTypeEntry(int32_t id) const
{
    for (const auto &p : FProfileList)
        if (p->ProfileID == id)
            return p.get();
    return nullptr;
}

QString TFanProfileList::GetDeviceType(int32_t id) const
{
    const TFanProfile *p = GetDeviceTypeEntry(id);
    // An unknown ID gives an empty text, so callers need no null check.
    return p ? p->Name : QString();
}

QString TFanProfileList::GetDeviceType(int32_t stackID, int32_t stackIDdeviceID) const
{
    const TFanProfile *p = GetDeviceTypeData(stackID, stackIDdeviceID);
    return p ? p->Name : QString();
}

namespace {
// The names that the delivered database and the program give device types.
const char *const kDeviceTypeNames[] = {
    QT_TRANSLATE_NOOP("DeviceTypes", "keine Gerätekennung"),
    QT_TRANSLATE_NOOP("DeviceTypes", "ruvoBUS V3 Ventilator"),
    QT_TRANSLATE_NOOP("DeviceTypes", "MODBUS Ventilator"),
};
} // namespace

// Only names in the table go through translation; with no translation loaded, translate() returns
// the name itself.
QString DeviceTypeText(const QString &storedName)
{
    for (const char *name : kDeviceTypeNames)
        if (storedName == QString::fromUtf8(name))
            return QCoreApplication::translate("DeviceTypes", name);
    return storedName;
}

#ifdef VENTIQ_HAVE_XCB
namespace {
// The X connection of the application; null when it has none.
xcb_connection_t *xcbConnection()
{
    // The interface is null on platforms other than X11. The connection belongs to Qt and must not
    // be closed here.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *c, const QByteArray &name)
{
    // The 1 means "only if it exists": an atom nobody has created yet comes back as XCB_NONE
    // instead of being made. The reply is allocated by xcb and freed here.
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_NONE);
    free(r);
    return atom;
}

// The four cardinals of the window's frame extents, when it has them.
bool frameExtents(xcb_connection_t *c, xcb_window_t window, xcb_atom_t extents, QMargins &m)
{
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    // Four 32-bit values make 16 bytes. Anything else is refused before the values are read, and m
    // stays untouched.
    const bool ok = r && r->type == XCB_ATOM_CARDINAL && r->format == 32 && xcb_get_property_value_length(r) == 16;
    if (ok) {
        // QMargins takes left, top, right, bottom, hence the swapped indexes: 4, 5, 30, 6 becomes
        // QMargins(4, 30, 5, 6).
        const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
        // Left, right, top, bottom.
        m = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    free(r);
    return ok;
}
} // namespace
#endif

bool WindowTransparencyAvailable()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    if (platform != QLatin1String("xcb"))
        return true;
#ifdef VENTIQ_HAVE_XCB
    xcb_connection_t *c = xcbConnection();
    if (!c)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    int screen = 0;
    // ":0.1" means screen 1 and ":0" screen 0. A dot before the colon belongs to the host name, as
    // in "a.b:0", and is ignored.
    const QByteArray display = qgetenv("DISPLAY");
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        screen = display.mid(dot + 1).toInt();
    const xcb_atom_t selection = internAtom(c, "_NET_WM_CM_S" + QByteArray::number(screen));
    if (selection == XCB_NONE)
        return false;
    // The atom may outlive the manager that used it, so only a current owner counts.
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool composited = owner && owner->owner != XCB_NONE;
    free(owner);
    return composited;
#else
    return true;
#endif
}

QMargins ExpectedWindowFrame(QWidget *w)
{
#ifdef VENTIQ_HAVE_XCB
    xcb_connection_t *c = xcbConnection();
    if (!c || !w || !w->isWindow())
        return {};
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return {};
    const xcb_window_t root = screens.data->root;
    // Only a window manager that names the request among what it supports
    // answers it; the list is on the root window.
    const xcb_atom_t supported = internAtom(c, "_NET_SUPPORTED");
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    if (supported == XCB_NONE || request == XCB_NONE || extents == XCB_NONE)
        return {};
    bool answers = false;
    if (xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr)) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(r));
        // The length is in bytes, four for each atom: 240 bytes are 60 atoms.
        const int count = r->format == 32 ? xcb_get_property_value_length(r) / 4 : 0;
        for (int i = 0; i < count && !answers; ++i)
            answers = atoms[i] == request;
        free(r);
    }
    if (!answers)
        return {};
    // winId() creates the native window if there is none yet; the request needs a window to name,
    // and the answer is stored on it.
    const auto window = xcb_window_t(w->winId());
    QMargins m;
    // If the property is already there, no request is sent.
    if (frameExtents(c, window, extents, m))
        return m;
    xcb_client_message_event_t e;
    memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = request;
    // The request goes to the root window with the substructure masks because that is where a
    // window manager listens.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, reinterpret_cast<const char *>(&e));
    xcb_flush(c);
    // The window manager sets the property on the window; asked again until
    // it is there, within a bound for a window manager that stays silent.
    QElapsedTimer waited;
    waited.start();
    // Asks every 5 ms and gives up after about half a second. The calling thread is blocked
    // meanwhile and handles no Qt events.
    while (!frameExtents(c, window, extents, m)) {
        if (waited.elapsed() > 500)
            return {};
        QThread::msleep(5);
    }
    return m;
#else
    Q_UNUSED(w);
    return {};
#endif
}
