// Main window start-up with 1,600 simulated fans on 8 interfaces: from the
// login button to the running state, split into the login, the tree load
// with its interface wait and the rest of start-up state 3; and the quit.
// Prints the figures (goal: the rest of state 3 under 1 s).

#include "BenchEnv.h"
#include "VentiqHarness.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QTemporaryDir root;
    benchenv::UseHarnessDirs(root);
    QApplication app(argc, argv);
    benchenv::UseBuildDirs(VENTIQ_SOURCE_DIR);

    TVentiqHarness::Options o;
    o.Fans = 1600;
    o.Interfaces = 8;
    TVentiqHarness h(o);
    if (!h.Start()) {
        std::fprintf(stderr, "harness: %s\n", qPrintable(h.Error()));
        return 1;
    }
    QElapsedTimer clock;
    qint64 clicked = -1, loggedIn = -1;
    TVentiqHarness::WhenShown<TFrm_LogIn>([&](TFrm_LogIn *login) {
        login->e_User->setText(QString::fromLatin1(TestDatabase::kAdminName));
        login->e_Passwort->setText(QString::fromLatin1(TestDatabase::kAdminPassword));
        clock.start();
        clicked = 0;
        login->b_anmeld->click();
        loggedIn = clock.elapsed();
    });
    h.ShowMainWindow();
    Tf_Struktur *w = h.Window();
    if (!QTest::qWaitFor([&] { return clicked == 0 && w->FisSystemStart == 0 && !w->FIsInit; }, 600000)) {
        std::fprintf(stderr, "the window did not reach the running state\n");
        return 1;
    }
    const qint64 running = clock.elapsed();
    QElapsedTimer quit;
    quit.start();
    h.Quit(60000);
    const qint64 quitMs = quit.elapsed();
    std::printf("fans %d, interfaces %d\n", o.Fans, o.Interfaces);
    std::printf("login button to running:      %6lld ms\n", static_cast<long long>(running));
    std::printf("  login:                      %6lld ms\n", static_cast<long long>(loggedIn));
    std::printf("  tree load, interface wait:  %6lld ms\n", static_cast<long long>(w->LastLoadMs));
    std::printf("  rest of state 3:            %6lld ms (goal < 1000)\n", static_cast<long long>(w->LastState3Ms - w->LastLoadMs));
    std::printf("quit:                         %6lld ms\n", static_cast<long long>(quitMs));
    return 0;
}
