#pragma once
// The watch of the program that started a local communication process. The
// main program starts its dravik detached and ends it with the shutdown
// command; should the main program end without it (a crash, a kill), the
// watch tells so, and the process ends the same orderly way instead of
// serving a computer's lines for nobody.

#include <QObject>

#include <functional>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

class TOwnerWatch : public QObject
{
public:
    // `gone` runs once, on this thread's loop, when the process `owner` has
    // ended (at once when it had ended before the watch began).
    TOwnerWatch(pid_t owner, std::function<void()> gone, QObject *parent = nullptr);
    ~TOwnerWatch() override;

    // The owner's process id from the arguments "--owner <pid>"; 0 without one.
    static pid_t FromArguments(const QStringList &arguments);

private:
    void ended();

    pid_t FOwner;
    std::function<void()> FGone;
    int FPidFd = -1;
    QSocketNotifier *FNotifier = nullptr;
    QTimer *FPoll = nullptr;
};
