#pragma once
// A wait of the library that keeps the thread's events flowing (a nested
// event loop) and ends on one of the thread messages 2026 to 2030 or after a
// time-out. A thread message is a QEvent of that type posted to the thread's
// event dispatcher (see post_thread_message in ruvocomlibrary.h).

#include <QObject>

#include <cstdint>
#include <initializer_list>
#include <vector>

class QEventLoop;

namespace ruvocom {

class TThreadMessageWait : public QObject
{
    Q_OBJECT
public:
    // Waits for one of the messages; returns it, or 0 after timeoutMs.
    // A negative time-out waits without limit.
    static uint32_t Wait(std::initializer_list<uint32_t> messages, int timeoutMs);

    // Posts a thread message to the calling thread.
    static void Post(uint32_t message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TThreadMessageWait(std::initializer_list<uint32_t> messages);

    std::vector<uint32_t> FMessages;
    uint32_t FReceived = 0;
    QEventLoop *FLoop = nullptr;
};

} // namespace ruvocom
