/*
 * Builds and tears down a complete test setup around the program: a fixture database, simulated
 * fan lines on loopback TCP ports, the data module and the main window. Start() writes the rows
 * that tie the simulator's ports to the database, copies that database to a private server if one
 * was given, and then creates the data module. The window comes later and borrows the module, so
 * it is destroyed first wherever both go. The API library's connection and the language catalogue
 * outlive these objects, which is why the destructor and StartAgain() release them explicitly.
 */
#include "testsupport/ventiq/VentiqHarness.h"

#include "gemeinsamme_bibliotheken/platform/Settings.h"
#include "testsupport/database/OwnProcesses.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/WaitWindow.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }
} // namespace

TVentiqHarness::TVentiqHarness()
    : TVentiqHarness(Options())
{
}

// FOptions has to be initialised before FDb, whose initialiser in the class reads NewSite to pick
// the database content; the member order in the header ensures this.
TVentiqHarness::TVentiqHarness(const Options &options)
    : FOptions(options)
{
    MessageBoxes::SetAnswerer([this](MessageBoxes::Kind, const QString &) {
        return FAnswers.isEmpty() ? QMessageBox::NoButton : FAnswers.takeFirst();
    });
}

TVentiqHarness::~TVentiqHarness()
{
    // The answerer captures this, so it must not stay registered once the harness is gone.
    MessageBoxes::SetAnswerer(nullptr);
    if (FWindow && FWindow->isVisible())
        Quit();
    FWindow.reset();
    FData.reset();
    // Serves as a scope guard: a shared_ptr runs its deleter even for a null pointer, here when
    // the destructor body ends. The server setting and credentials variable thus stay in place
    // through the whole shutdown above and below, and FServerData and FOwnCredentials still exist
    // because members are destroyed after locals.
    const std::shared_ptr<void> serverSettings(nullptr, [this](void *) {
        if (!FServerData)
            return;
        Settings::Remove(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"));
        qputenv("VENTIQ_DB_CREDENTIALS", FOwnCredentials);
    });
    TProtocolVersionDetect::FreeInstance();
    (void)QTest::qWaitFor([] { return DravikProcesses().isEmpty(); }, 15000);
    // Whatever did not end within the wait is killed, before the simulator lines are stopped.
    for (pid_t pid : DravikProcesses())
        ::kill(pid, SIGKILL);
    // RemoveLine() leaves a null entry in its slot, so each pointer is checked.
    for (auto &line : FLines)
        if (line)
            line->Stop();
    for (const int fd : std::as_const(FLinePlaceholders))
        ::close(fd);
    UnloadLanguageLibrary();
    IruvoMarlun *m = TMarlunLibrary::Instance().CreateObject();
    m->CloseDatabaseConnection();
    m->Release();
}

QList<pid_t> TVentiqHarness::DravikProcesses() { return OwnDravikProcesses(); }

void TVentiqHarness::RemoveLine(int n)
{
    auto &line = FLines.at(size_t(n - 1));
    if (!line)
        return;
    // The port has to be read before the line is destroyed; RestoreLine() needs it to listen at
    // the address the database row already names.
    const uint16_t port = line->TcpPort();
    FLinePorts[n] = port;
    line.reset();
    // The port stays taken but listens no more: connection attempts are
    // refused, as by a computer whose converter is gone. (Free, a port of
    // the local range could be taken by an attempt's own end, which then
    // connects to itself.)
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets the bind succeed although connections of the line just closed may still linger on this
    // port.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
        FLinePlaceholders[n] = fd;
    else if (fd >= 0)
        ::close(fd);
}

bool TVentiqHarness::RestoreLine(int n, std::string *error)
{
    auto &line = FLines.at(size_t(n - 1));
    if (line)
        return true;
    // take() yields 0 when there is no entry, so 0 means no placeholder. The placeholder must
    // release the port before the new line can listen on it.
    if (const int fd = FLinePlaceholders.take(n); fd > 0)
        ::close(fd);
    auto fresh = std::make_unique<fansim::TSimulatorLine>(FFan);
    // On failure the slot stays null and the port stays recorded, so the call can be repeated.
    if (!fresh->ListenTcp(FLinePorts.value(n), error))
        return false;
    fresh->Start();
    line = std::move(fresh);
    return true;
}

bool TVentiqHarness::Start()
{
    if (!QFile::exists(binDir() + QStringLiteral("/dravik"))) {
        FError = QStringLiteral("no dravik program next to the tests");
        return false;
    }
    if (!FDb.IsValid()) {
        FError = FDb.Error();
        return false;
    }
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(FDb.Dir()));
    QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
    if (!model.open(QIODevice::ReadOnly)) {
        FError = QStringLiteral("no fan model");
        return false;
    }
    std::string error;
    if (!FFan.LoadModel(model.readAll().toStdString(), &error)) {
        FError = QString::fromStdString(error);
        return false;
    }
    // Statements are collected first and run in this order below: interfaces, zone, then each fan
    // followed by its place in the zone.
    QStringList sql;
    for (int n = 1; n <= FOptions.Interfaces; ++n) {
        auto line = std::make_unique<fansim::TSimulatorLine>(FFan);
        // Port 0 lets the system pick a free port; TcpPort() then supplies the real number for the
        // interface row.
        if (!line->ListenTcp(0, &error)) {
            FError = QString::fromStdString(error);
            return false;
        }
        line->Start();
        sql << QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, baudrateid, timeout) "
                              "values (1, %1, 1, '127.0.0.1:%2', 2, 4, -1, 300)")
                   .arg(n)
                   .arg(line->TcpPort());
        FLines.push_back(std::move(line));
    }
    QSqlDatabase c = FDb.Open();
    QSqlQuery q(c);
    if (!FOptions.NewSite)
        sql << QStringLiteral("insert into ruvo_luefterzonen (konfigurationid, zonenid, parentid, bezeichnung, raumplan, lox, loy, rux, ruy) values (1, 2, 1, 'Halle', '', 0, 0, 0, 0)");
    // Fans are dealt out to the interfaces in turn. With Interfaces = 2, i = 3 gives luefterid 12,
    // address (3 - 1) / 2 + 1 = 2 and interface (3 - 1) % 2 + 1 = 1. Interfaces is the divisor, so
    // it must be at least 1 when fans are wanted.
    for (int i = 1; !FOptions.NewSite && i <= FOptions.Fans; ++i) {
        const int n = FOptions.Interfaces;
        sql << QStringLiteral("insert into ruvo_luefter (konfigurationid, luefterid, adresse, geraeteid, interfaceid, standort) values (1, %1, '%2', 2, %3, 'Nord')")
                   .arg(9 + i)
                   .arg((i - 1) / n + 1)
                   .arg((i - 1) % n + 1);
        sql << QStringLiteral("insert into ruvo_zonenluefter (konfigurationid, zonenid, luefterid, position_x, position_y) values (1, 2, %1, 10, 10)").arg(9 + i);
    }
    for (const QString &s : sql)
        if (!q.exec(s)) {
            FError = s + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
    // Closed before useServer() copies the file; the copy has to come after the inserts, or the
    // server's database would lack these rows.
    c.close();
    if (FOptions.Server && !useServer())
        return false;
    FData = std::make_unique<TData>(binDir());
    if (FData->DataModuleCreate() != TData::CreateResult::Ok) {
        FError = QStringLiteral("data module not created");
        return false;
    }
    return true;
}

bool TVentiqHarness::StartAgain()
{
    EndData();
    // What a new process would not have: the last run's protocol versions,
    // language catalogue and database connection of the API library.
    TProtocolVersionDetect::FreeInstance();
    UnloadLanguageLibrary();
    IruvoMarlun *m = TMarlunLibrary::Instance().CreateObject();
    m->CloseDatabaseConnection();
    m->Release();
    FData = std::make_unique<TData>(binDir());
    if (FData->DataModuleCreate() != TData::CreateResult::Ok) {
        FError = QStringLiteral("data module not created again");
        return false;
    }
    return true;
}

bool TVentiqHarness::useServer()
{
    PrivateFirebirdServer &server = *FOptions.Server;
    const QString file = server.Folder() + QStringLiteral("/ventiq.fdb");
    // QFile::copy() does not overwrite, so a copy left by an earlier harness on the same server
    // would make it fail.
    QFile::remove(file);
    if (!QFile::copy(FDb.Path(), file)) {
        FError = QStringLiteral("database not copied to the server");
        return false;
    }
    // Also the mark by which the destructor knows that there are server settings to undo.
    FServerData = std::make_unique<QTemporaryDir>();
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(FServerData->path()));
    FServerCredentials = {QStringLiteral("SYSDBA"), server.Password()};
    const QString credentials = FServerData->filePath(QStringLiteral("database.conf"));
    // Remembered before the variable is replaced, so that the destructor can put it back.
    FOwnCredentials = qgetenv("VENTIQ_DB_CREDENTIALS");
    if (!DatabaseTools::SaveCredentials(credentials, FServerCredentials, &FError))
        return false;
    qputenv("VENTIQ_DB_CREDENTIALS", QFile::encodeName(credentials));
    if (!Settings::Write(Settings::Scope::System, QStringLiteral("SOFTWARE/Ruvomarvo/Ventiq/dbpfad"),
                         server.Text(QStringLiteral("ventiq.fdb")))) {
        FError = QStringLiteral("database setting not written");
        return false;
    }
    return true;
}

// A failed connection is recorded as a non-fatal test failure and the call still returns, so the
// caller may receive a connection that is not open. Passing false keeps database() from trying to
// open it again.
QSqlDatabase TVentiqHarness::OpenServerDatabase(const QString &name)
{
    QString error;
    if (!FOptions.Server ||
        !DatabaseTools::OpenFirebirdConnection(name, FOptions.Server->Text(QStringLiteral("ventiq.fdb")), FServerCredentials, &error))
        ADD_FAILURE() << "no connection to the server's database: " << error.toStdString();
    return QSqlDatabase::database(name, false);
}

bool TVentiqHarness::AddUser(const QString &name, const QString &password, int group, bool mayClose)
{
    IruvoMarlun *com = FData->Com();
    // Starts negative, like id below, so a value the call leaves unset counts as failure.
    int32_t r = -1;
    if (com->LoginUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1, r) < 0 || r < 0)
        return false;
    int32_t id = -1;
    // No logout: the library closes its database connection with it. The
    // next login replaces this one.
    return com->InsertUser(1, name, password, name, group, mayClose ? 1 : 0, id) >= 0 && id > 0;
}

void TVentiqHarness::LoginWhenShown(const QString &user, const QString &password)
{
    // The texts are captured by value because the action runs from the event loop, after this
    // function has returned.
    WhenShown<TFrm_LogIn>([user, password](TFrm_LogIn *login) {
        login->e_User->setText(user);
        login->e_Passwort->setText(password);
        login->b_anmeld->click();
    });
}

void TVentiqHarness::ChooseFile(QFileDialog *dialog, const QString &path)
{
    dialog->selectFile(path);
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(field, nullptr) << "the file dialog has no file-name field";
    if (field)
        field->setText(path);
    // accept() is protected in QFileDialog but public in QDialog; the virtual call still reaches
    // the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept();
}

Tf_Struktur *TVentiqHarness::ShowMainWindow()
{
    FWindow = std::make_unique<Tf_Struktur>(FData.get());
    FWindow->resize(1024, 700);
    FWindow->show();
    return FWindow.get();
}

bool TVentiqHarness::StartMainWindow(const QString &user, const QString &password, int timeoutMs)
{
    // Set up before the window is shown, so the watcher is already polling when the login dialog
    // appears.
    LoginWhenShown(user, password);
    // A report of the progress window that waits for a click is closed.
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [] {
        if (auto *w = qobject_cast<Tf_Wait *>(QApplication::activeModalWidget()))
            w->close();
    });
    report.start(50);
    ShowMainWindow();
    // While CancelApplication is set this cannot become true, so the wait runs out and the result
    // is false.
    return QTest::qWaitFor([this] { return FWindow->FisSystemStart == 0 && !FWindow->FIsInit && !FWindow->CancelApplication; }, timeoutMs);
}

bool TVentiqHarness::Quit(int timeoutMs)
{
    if (!FWindow)
        return true;
    // The quit order waits in a nested loop inside close(); run it from the
    // event loop so that this wait sees its end.
    QTimer::singleShot(0, FWindow.get(), [w = FWindow.get()] { w->close(); });
    // Waits only for the window to hide; the object stays in FWindow until EndData(), the
    // destructor or a new window replaces it.
    return QTest::qWaitFor([this] { return !FWindow->isVisible(); }, timeoutMs);
}

namespace
{
// The base name the program's catalogues are found by, next to the programs.
QString catalogueBase() { return QDir(qEnvironmentVariable("VENTIQ_BIN_DIR")).filePath(QStringLiteral("Ventiq")); }
} // namespace

bool LanguageForTest::Apply(int lcid) { return ApplyLanguage(lcid, true, catalogueBase()); }

LanguageForTest::~LanguageForTest()
{
    // The language is switched back first, so that LanguageChanged() works with English in place.
    // FData is a plain pointer: the data module must outlive this object.
    ApplyLanguage(9, true, catalogueBase());
    if (FData)
        FData->LanguageChanged();
}
