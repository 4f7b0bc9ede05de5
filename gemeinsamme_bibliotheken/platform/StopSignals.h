#pragma once
// SIGTERM and SIGINT as events of the main thread's event loop: the handler
// only writes the signal number into a socket pair, and a socket notifier
// hands it to the given function. One object per process; the handlers stay
// installed while it lives. The database layer puts them back after every
// attach of the Firebird client library (see DatabaseTools::KeepStopSignals).

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TStopSignals : public QObject
{
public:
    explicit TStopSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
    ~TStopSignals() override;

    // False when the socket pair could not be made (the signals keep their
    // default action).
    bool Installed() const { return FInstalled; }

private:
    void readSignals();

    std::function<void(int)> FOnSignal;
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FInstalled = false;
};
