/*
 * Blocks a caller in a nested event loop until a chosen event type reaches the thread's dispatcher
 * or time runs out. Wait puts a temporary filter on the dispatcher to which Post queues its
 * events. The filter records the first match and quits the loop.
 */
#include "buslib/transport/ThreadMessageWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace ruvocom {

TThreadMessageWait::TThreadMessageWait(std::initializer_list<uint32_t> messages) : FMessages(messages) {}

uint32_t TThreadMessageWait::Wait(std::initializer_list<uint32_t> messages, int timeoutMs)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    TThreadMessageWait waiter(messages);
    QEventLoop loop;
    waiter.FLoop = &loop;
    if (dispatcher)
        dispatcher->installEventFilter(&waiter);
    QTimer timer;
    timer.setSingleShot(true);
    if (timeoutMs >= 0) {
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
    }
    loop.exec();
    if (dispatcher)
        dispatcher->removeEventFilter(&waiter);
    // Still 0 when the timer ended the loop.
    return waiter.FReceived;
}

void TThreadMessageWait::Post(uint32_t message)
{
    // Types below QEvent::User would pass for Qt's own events, so they are dropped.
    if (message < uint32_t(QEvent::User) || message > uint32_t(QEvent::MaxUser))
        return;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (dispatcher)
        QCoreApplication::postEvent(dispatcher, new QEvent(QEvent::Type(message)));
}

bool TThreadMessageWait::eventFilter(QObject *watched, QEvent *event)
{
    const uint32_t type = uint32_t(event->type());
    // Only the first match is taken; later ones travel on as ordinary events.
    if (FReceived == 0 && std::find(FMessages.begin(), FMessages.end(), type) != FMessages.end()) {
        FReceived = type;
        if (FLoop)
            FLoop->quit();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ruvocom
