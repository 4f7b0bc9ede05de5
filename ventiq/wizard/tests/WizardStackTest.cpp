// The preconfigured search on the real stack: marlun.so starts dravik, which
// talks to the fan simulator's default Modbus fan on a TCP interface; the
// search's lines go through the real FCL answer handler.

#include "ShellTestSupport.h"

#include "FCLAnswerHandler.h"
#include "FanSimulator.h"
#include "LanguageSupport.h"
#include "SimulatorLine.h"
#include "StructureTreeController.h"
#include "TestDatabase.h"
#include "TolvaData.h"
#include "UpDetectWizardFanPresenter.h"
#include "UpDetectWizardInterfaceData.h"
#include "UpTools.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <signal.h>

namespace {
const QString kAdmin = QString::fromLatin1(TestDatabase::kAdminName);
const QString kAdminPassword = QString::fromLatin1(TestDatabase::kAdminPassword);
QString binDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

QList<pid_t> ownDravikProcesses()
{
    const QString program = QDir(binDir()).canonicalPath() + QStringLiteral("/dravik");
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    QList<pid_t> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) != program)
            continue;
        QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
        if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(runtime))
            pids << pid;
    }
    return pids;
}

class Window : public QWidget, public IMainWindowLink
{
public:
    bool IsAlive() const override { return true; }
    void ChangeMenuStatus(bool) override {}
    QWidget *BalloonAnchor() override { return this; }
};
} // namespace

TEST(WizardStack, PreconfiguredSearchFindsTheSimulatorsFanThroughDravik)
{
    if (!QFile::exists(binDir() + QStringLiteral("/dravik")))
        GTEST_SKIP() << "no dravik program next to the tests";
    TestDatabase tdb;
    ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
    qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
    fansim::TFanSimulator fan;
    QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/default-modbus.model"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    std::string error;
    ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
    fansim::TSimulatorLine line{fan};
    ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
    line.Start();
    {
        QSqlDatabase c = tdb.Open();
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, interfacetyp, "
                                          "baudrateid, timeout) values (1, 1, 1, '127.0.0.1:%1', 2, 4, -1, 100)")
                               .arg(line.TcpPort())))
            << q.lastError().text().toStdString();
    }
    Window window;
    TFCLAnswerHandler handler;
    {
        TData data(binDir());
        ASSERT_EQ(data.DataModuleCreate(), TData::CreateResult::Ok);
        data.FCLAnswerHandler = &handler;
        data.SetMainWindowLink(&window);
        data.ViewState = TData::TViewState::View;
        ASSERT_TRUE(data.OpenUser(kAdmin, kAdminPassword, 1));
        // Close the start report as soon as it shows.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        watch.start(50);
        data.ConnectWaitCounter = -1;
        ASSERT_TRUE(data.Tree()->LoadFromDatabase(true));
        watch.stop();

        // Every address but 1 and 17 is held: the search asks those two;
        // the simulator's fan answers at 1, 17 stays silent.
        TUpDetectWizardFanList list(TUpDetectWizardFanList::Empty{}, data.Com());
        for (int a = 2; a <= 247; ++a)
            if (a != 17)
                list.AddFan(QString::number(a), 1, 1, QString(), QStringLiteral("MODBUS"), 2, 1, feExisting);
        int finished = 0;
        QStringList added;
        TolvaDetectWizardFans view;
        view.Finished = [&] { ++finished; };
        view.AddFan = [&](const QString &a, const QString &, const QString &, const QString &type, int32_t, int32_t, TFanEntryType) {
            added << a + QLatin1Char(' ') + type;
        };
        TUpDetectWizardInterfacePresenter interfaces({}, data.Com());
        TUpDetectWizardFanPresenter p(&list, view, &interfaces, data.FanDeviceTypes.get());
        p.SetSender([&handler](int32_t id, const QString &l, const TFCLAdhocAnswer &cb) { handler.SendFCL(id, l, cb); });
        p.StartDetectPreassigned(dmSmall, 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 60000));
        ASSERT_EQ(added.size(), 1);
        EXPECT_EQ(added[0], QStringLiteral("1 ") + data.FanDeviceTypes->GetDeviceType(2, 1));
        const TUpDetectWizardFanDataEntry *f = list.GetFan(1, QStringLiteral("1"));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->FFanType, 2);
        EXPECT_EQ(f->FFanIdentification, 1);
        EXPECT_EQ(list.GetFan(1, QStringLiteral("17")), nullptr);
    }
    TProtocolVersionDetect::FreeInstance();
    (void)QTest::qWaitFor([] { return ownDravikProcesses().isEmpty(); }, 15000);
    for (pid_t pid : ownDravikProcesses())
        ::kill(pid, SIGKILL);
    line.Stop();
    UnloadLanguageLibrary();
    IruvoMarlun *m = TMarlunLibrary::Instance().CreateObject();
    m->CloseDatabaseConnection();
    m->Release();
}

int main(int argc, char **argv) { return RunShellTests(argc, argv); }
