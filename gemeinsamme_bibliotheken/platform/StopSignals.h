#pragma once
// Stop signals (SIGTERM and SIGINT, or the ones a program names) as events of
// the main thread's event loop: the handler only writes the signal number
// into a socket pair, and a socket notifier hands it to the given function
// (also inside the loops of modal dialogs). One object per process; the
// handlers stay installed while it lives. The database layer puts them back
// after every attach of the Firebird client library (see
// DatabaseTools::KeepStopSignals); a program that lets the engine start
// outside such a step puts them back with Reinstall().

#include <QObject>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

class TStopSignals : public QObject
{
public:
    explicit TStopSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr,
                          std::initializer_list<int> signals = {SIGTERM, SIGINT});
    ~TStopSignals() override;

    // Installs the handlers again on top of whatever another library set.
    void Reinstall();

    // False when the socket pair could not be made (the signals keep their
    // default action).
    bool Installed() const { return FInstalled; }

private:
    void readSignals();

    std::function<void(int)> FOnSignal;
    std::vector<int> FSignals;
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FInstalled = false;
};
