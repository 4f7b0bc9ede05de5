// Methods of the API object for the device types (fan models) the logged-in
// user may see.

#include "marlun/api/ruvoMarlun.h"

#include "marlun/model/MarlunGeraetetypen.h"

HRESULT TruvoMarlun::GetDeviceTypeCount(int32_t &Value)
{
    return Run("GetDeviceTypeCount", Value, -1, [&](int32_t &r) { r = FDeviceTypes->GetDeviceTypeCount(); });
}

HRESULT TruvoMarlun::GetDeviceType(int32_t Index, DeviceTypeEntry &Value)
{
    DeviceTypeEntry start;
    start.ID = -1;
    return Run("GetDeviceType", Value, start, [&](DeviceTypeEntry &r) { r = FDeviceTypes->GetDeviceType(Index); });
}
