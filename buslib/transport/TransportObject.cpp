/*
 * Delays an object's deletion while its handlers run. ReleaseLater marks the object; the mark or
 * the busy count's return to zero, whichever comes last, queues the deletion.
 */
#include "buslib/transport/TransportObject.h"

#include <set>

namespace ruvocom {

namespace {
// Released objects not yet deleted.
std::set<TTransportObject *> &released()
{
    static std::set<TTransportObject *> objects;
    return objects;
}
} // namespace

TTransportObject::~TTransportObject()
{
    released().erase(this);
}

void TTransportObject::ReleaseLater()
{
    if (FReleasePending)
        return;
    FReleasePending = true;
    released().insert(this);
    if (FBusy == 0)
        deleteLater();
}

void TTransportObject::Leave()
{
    if (--FBusy == 0 && FReleasePending)
        deleteLater();
}

void TTransportObject::DeleteReleased()
{
    // Copied first, because each deletion erases its object from the released set.
    std::set<TTransportObject *> idle;
    for (TTransportObject *o : released())
        if (o->FBusy == 0)
            idle.insert(o);
    for (TTransportObject *o : idle)
        delete o; // also drops its pending deletion event
}

} // namespace ruvocom
