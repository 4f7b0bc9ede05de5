#pragma once
// The program core on the real stack: a test database with the data module
// logged in as the administrator, marlun.so starting the real dravik, and
// the fan simulator answering on a loopback TCP port. A test derives from
// SimulatorStack, names the simulator's model and fills the database in
// Seed(); TearDown ends dravik and frees what the stack holds.

#include "testsupport/database/OwnProcesses.h"

#include "testsupport/database/TestDatabase.h"
#include "testsupport/simulator/FanSimulator.h"
#include "testsupport/simulator/SimulatorLine.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/FCLAnswerHandler.h"
#include "ventiq/core/LanguageSupport.h"
#include "ventiq/core/StructureTreeController.h"
#include "ventiq/core/TolvaData.h"

#include <QApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>

// The main window as the data module sees it; counts the menu switch-ons.
class StackWindow : public QWidget, public IMainWindowLink
{
public:
    int MenuOn = 0;
    bool IsAlive() const override { return true; }
    void ChangeMenuStatus(bool on) override { MenuOn += on ? 1 : 0; }
    QWidget *BalloonAnchor() override { return this; }
};

class SimulatorStack : public ::testing::Test
{
protected:
    // model: a file of marlun/model/sql in the source tree.
    explicit SimulatorStack(const char *model)
        : FModel(QLatin1String(model))
    {
    }
    static QString BinDir() { return qEnvironmentVariable("VENTIQ_BIN_DIR"); }

    // Skipped without dravik next to the tests; otherwise the database in
    // use, the simulator listening, Seed() run and the administrator logged
    // in (the communication not yet started).
    void SetUp() override
    {
        if (!QFile::exists(BinDir() + QStringLiteral("/dravik")))
            GTEST_SKIP() << "no dravik program next to the tests";
        ASSERT_TRUE(tdb.IsValid()) << tdb.Error().toStdString();
        qputenv("VENTIQ_DATA_DIR", QFile::encodeName(tdb.Dir()));
        QFile model(qEnvironmentVariable("VENTIQ_SOURCE_DIR") + QStringLiteral("/marlun/model/sql/") + FModel);
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        std::string error;
        ASSERT_TRUE(fan.LoadModel(model.readAll().toStdString(), &error)) << error;
        ASSERT_TRUE(line.ListenTcp(0, &error)) << error;
        line.Start();
        {
            QSqlDatabase c = tdb.Open();
            QSqlQuery q(c);
            ASSERT_NO_FATAL_FAILURE(Seed(q));
        }
        data = std::make_unique<TData>(BinDir());
        ASSERT_EQ(data->DataModuleCreate(), TData::CreateResult::Ok);
        data->FCLAnswerHandler = &handler;
        data->SetMainWindowLink(&window);
        data->ViewState = TData::TViewState::View;
        ASSERT_TRUE(data->OpenUser(QString::fromLatin1(TestDatabase::kAdminName), QString::fromLatin1(TestDatabase::kAdminPassword), 1));
    }
    // Fills the database (configuration 1) before the login.
    virtual void Seed(QSqlQuery &q) = 0;
    // Runs each statement; a failure names it and the database's error.
    static void Exec(QSqlQuery &q, const QStringList &statements)
    {
        for (const QString &s : statements)
            ASSERT_TRUE(q.exec(s)) << s.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // For a derived SetUp: whether the stack came up.
    bool StackUp() const { return !IsSkipped() && !HasFatalFailure(); }

    // Starts the communication by loading the tree, closing the start
    // report as soon as it shows.
    void StartCommunication()
    {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        watch.start(50);
        data->ConnectWaitCounter = -1;
        ASSERT_TRUE(data->Tree()->LoadFromDatabase(true));
    }

    // Sends one line through the answer handler and waits for its answer.
    QString Ask(const QString &fcl)
    {
        QString got;
        const TFCLAdhocAnswer cb = TFCLAdhocAnswer::Of(this, QStringLiteral("ask"), [&got](const QString &raw, TAnswerRecord &, int &) { got = raw; });
        handler.SendFCL(1, fcl, cb);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 30000)) << fcl.toStdString();
        handler.DeletePendingAdhocQueriesOfOwner(this);
        return got;
    }

    void TearDown() override
    {
        data.reset();
        TProtocolVersionDetect::FreeInstance();
        (void)QTest::qWaitFor([] { return OwnDravikProcesses().isEmpty(); }, 15000);
        for (pid_t pid : OwnDravikProcesses())
            ::kill(pid, SIGKILL);
        line.Stop();
        UnloadLanguageLibrary();
        IruvoMarlun *m = TMarlunLibrary::Instance().CreateObject();
        m->CloseDatabaseConnection();
        m->Release();
    }

    TestDatabase tdb;
    fansim::TFanSimulator fan;
    fansim::TSimulatorLine line{fan};
    StackWindow window;
    TFCLAnswerHandler handler;
    std::unique_ptr<TData> data;

private:
    QString FModel;
};

// Interface 1 on the simulator with the given protocol stack (1 ruvoBUS,
// 2 Modbus), the communication started.
class OneInterfaceStack : public SimulatorStack
{
protected:
    OneInterfaceStack(const char *model, int stackId)
        : SimulatorStack(model)
        , FStackId(stackId)
    {
    }
    void SetUp() override
    {
        SimulatorStack::SetUp();
        if (StackUp()) {
            ASSERT_NO_FATAL_FAILURE(StartCommunication());
        }
    }
    void Seed(QSqlQuery &q) override
    {
        Exec(q, {QStringLiteral("insert into ruvo_interface (konfigurationid, interfaceid, rechnerid, interfaceadresse, stackid, "
                                "interfacetyp, baudrateid, timeout) values (1, 1, 1, '127.0.0.1:%1', %2, 4, -1, 100)")
                     .arg(line.TcpPort())
                     .arg(FStackId)});
    }

private:
    int FStackId;
};
