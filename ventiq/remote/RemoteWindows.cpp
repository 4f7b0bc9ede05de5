#include "ventiq/remote/RemoteWindows.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "ventiq/core/ComApi.h"
#include "ventiq/core/MainWindow.h"
#include "ventiq/core/MessageBoxes.h"
#include "ventiq/core/TolvaData.h"
#include "ventiq/remote/OPCSettings.h"
#include "ventiq/remote/RelaisboxSimulation.h"
#include "ventiq/remote/RemoteLogic.h"
#include "ventiq/remote/RemoteServer.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QToolBar>

namespace {
const QString kSource = QStringLiteral("Hauptformular");

// The strip under the tool bar of the main window that shows while a
// switched-on remote server does not run (a refused certificate or key, a
// port in use), as the lost database is shown.
void showServerProblems(Tf_Struktur *w, const QStringList &problems)
{
    auto *bar = w->findChild<QToolBar *>(QStringLiteral("tb_RemoteProblem"));
    if (!bar) {
        if (problems.isEmpty())
            return;
        bar = new QToolBar(w);
        bar->setObjectName(QStringLiteral("tb_RemoteProblem"));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->toggleViewAction()->setVisible(false);
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("l_RemoteProblem"));
        label->setStyleSheet(QStringLiteral("QLabel { background: #c00000; color: white; padding: 3px; }"));
        label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        bar->addWidget(label);
        w->addToolBarBreak(Qt::TopToolBarArea);
        w->addToolBar(Qt::TopToolBarArea, bar);
    }
    if (auto *label = bar->findChild<QLabel *>(QStringLiteral("l_RemoteProblem")))
        label->setText(QCoreApplication::translate("RemoteWindows", "Remote access: a server is not running. %1")
                           .arg(problems.join(QStringLiteral("; "))));
    bar->setVisible(!problems.isEmpty());
}
} // namespace

QString &RemoteWindows::TlsFolder()
{
    static QString folder;
    return folder;
}

void RegisterRemoteWindows()
{
    // The container lives for the whole process.
    TRemoteServerContainer::Instance().OnOldFormLogin = [](const QString &password) {
        if (RemoteLogic())
            RemoteLogic()->RenewStoredPassword(password);
    };

    Tf_Struktur::RemoteLogicSlot() = [](Tf_Struktur *w) {
        TData *data = TData::Data();
        if (!data)
            return;
        TRemoteServerContainer &c = TRemoteServerContainer::Instance();
        const QString folder = RemoteWindows::TlsFolder().isEmpty() ? data->AppDir() : RemoteWindows::TlsFolder();
        try {
            // A new login (another configuration) gets its own settings.
            SetRemoteLogic(nullptr);
            SetRemoteLogic(std::make_unique<TRemoteLogic>(
                data->Com(),
                [&c](bool a, bool b, bool d, bool e, uint16_t f, uint16_t g, uint32_t h) { c.Init(a, b, d, e, f, g, h); },
                [&c](const QString &user, const QString &hash) { c.SetLoginParams(user, hash); }, folder));
            // A server refused at the start is told in the window at once.
            const QPointer<Tf_Struktur> window(w);
            RemoteLogic()->OnServerProblemsChanged = [window](const QStringList &problems) {
                if (window)
                    showServerProblems(window, problems);
            };
            showServerProblems(w, RemoteLogic()->ServerProblems());
        } catch (const std::exception &e) {
            Log()->Send(TLogging::LevelError, kSource, QStringLiteral("Fernsteuerung nicht gestartet: ") + QString::fromUtf8(e.what()));
        }
        // The servers end with the main window.
        QObject::connect(w, &QObject::destroyed, [] { SetRemoteLogic(nullptr); });
    };

    Tf_Struktur::MenuSlots().insert(QStringLiteral("mi_RemoteSettings"), [](Tf_Struktur *w) {
        TData *data = TData::Data();
        if (!RemoteLogic() || !data)
            return;
        w->ChangeMenuStatus(false);
        Tf_OPCSettings::ShowDialog(w, &data->Authorization, RemoteLogic());
    });

    // Made once, the first time the menu routine asks, and kept until the
    // main window goes, so what was entered stays for the REST methods.
    Tf_Struktur::RelaySimulationSlot() = [](Tf_Struktur *w) {
        if (!Tf_RelaisboxMockForm::Current())
            new Tf_RelaisboxMockForm(w);
    };
    Tf_Struktur::MenuSlots().insert(QStringLiteral("mi_RelaySimulation"), [](Tf_Struktur *w) {
        Tf_RelaisboxMockForm *sim = Tf_RelaisboxMockForm::Current();
        if (!sim)
            sim = new Tf_RelaisboxMockForm(w);
        sim->ShowList();
        sim->exec();
    });
}
