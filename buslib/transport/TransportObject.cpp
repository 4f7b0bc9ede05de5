#include "TransportObject.h"

namespace ruvocom {

void TTransportObject::ReleaseLater()
{
    if (FReleasePending)
        return;
    FReleasePending = true;
    if (FBusy == 0)
        deleteLater();
}

} // namespace ruvocom
