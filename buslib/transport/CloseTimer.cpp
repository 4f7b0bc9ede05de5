/*
 * Collects closed connections and removes them from the handle table one interval after the latest
 * was added, since each Add restarts the timer.
 */
#include "buslib/transport/CloseTimer.h"

#include "buslib/transport/ComLibrary.h"
#include "buslib/transport/HandleList.h"

namespace ruvocom {

TCloseTimer::TCloseTimer()
{
    FTimer.setInterval(IntervalMs);
    FTimer.setSingleShot(false);
    connect(&FTimer, &QTimer::timeout, this, &TCloseTimer::OnTimer);
}

void TCloseTimer::Add(uint16_t handle, uint64_t entryUid)
{
    FPending.emplace_back(handle, entryUid);
    FTimer.start();
}

void TCloseTimer::OnTimer()
{
    FTimer.stop();
    // The list is moved out first, so an Add made during Remove waits for the next run instead of
    // changing this loop's list.
    const auto pending = std::move(FPending);
    FPending.clear();
    THandleList *handles = Lib().handles.get();
    if (!handles)
        return;
    for (const auto &[handle, uid] : pending) {
        THandleEntry *e = handles->Find(handle);
        if (e && e->uid == uid)
            handles->Remove(handle);
    }
}

} // namespace ruvocom
