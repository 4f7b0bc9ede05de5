// The methods of the API object whose family is not built yet: each answers
// E_NOTIMPL with error information naming it (after the thread check).

#include "ruvoMarlun.h"

HRESULT TruvoMarlun::GetGlobalTimerSettings(GlobalTimerSettings &) { return NotBuilt("GetGlobalTimerSettings"); }
HRESULT TruvoMarlun::SetGlobalTimerSettings(int32_t, int32_t, int32_t &) { return NotBuilt("SetGlobalTimerSettings"); }
HRESULT TruvoMarlun::DeleteTimeDefinition(int32_t, int32_t &) { return NotBuilt("DeleteTimeDefinition"); }
HRESULT TruvoMarlun::InsertTimeDefinition(int32_t, int32_t, const QString &, int32_t &) { return NotBuilt("InsertTimeDefinition"); }
HRESULT TruvoMarlun::DeleteTimeDefinitionLink(int32_t, int32_t &) { return NotBuilt("DeleteTimeDefinitionLink"); }
HRESULT TruvoMarlun::InsertTimeDefinitionLink(int32_t, int32_t, int32_t, int32_t &) { return NotBuilt("InsertTimeDefinitionLink"); }
HRESULT TruvoMarlun::DeleteAllTimeDefinitionLinks(int32_t &) { return NotBuilt("DeleteAllTimeDefinitionLinks"); }
HRESULT TruvoMarlun::GetTimeSettings(int32_t, TimerTimeDefinition &) { return NotBuilt("GetTimeSettings"); }
HRESULT TruvoMarlun::GetFirstFanTimerSettingsEntry(FanTimerEntry &) { return NotBuilt("GetFirstFanTimerSettingsEntry"); }
HRESULT TruvoMarlun::GetNextFanTimerSettings(FanTimerEntry &) { return NotBuilt("GetNextFanTimerSettings"); }
HRESULT TruvoMarlun::IsRelaisboxAvailable(int32_t &) { return NotBuilt("IsRelaisboxAvailable"); }
HRESULT TruvoMarlun::OpenRelaisBox(int32_t &) { return NotBuilt("OpenRelaisBox"); }
HRESULT TruvoMarlun::CloseRelaisBox(int32_t &) { return NotBuilt("CloseRelaisBox"); }
HRESULT TruvoMarlun::SetRelais(int32_t, int32_t, int32_t &) { return NotBuilt("SetRelais"); }
HRESULT TruvoMarlun::GetRelais(int32_t &, int32_t &) { return NotBuilt("GetRelais"); }
HRESULT TruvoMarlun::GetIOSettings(int32_t, IOFunctionEntry &) { return NotBuilt("GetIOSettings"); }
HRESULT TruvoMarlun::SetIOSettings(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const QString &, int32_t &) { return NotBuilt("SetIOSettings"); }
HRESULT TruvoMarlun::AddIOSettingsLink(int32_t, int32_t, int32_t, int32_t &) { return NotBuilt("AddIOSettingsLink"); }
HRESULT TruvoMarlun::DeleteIOSettingsLink(int32_t, int32_t, int32_t &) { return NotBuilt("DeleteIOSettingsLink"); }
HRESULT TruvoMarlun::ActivateIOSettings() { return NotBuilt("ActivateIOSettings"); }
HRESULT TruvoMarlun::GetIOSettingsLinkFirst(int32_t, int32_t &) { return NotBuilt("GetIOSettingsLinkFirst"); }
HRESULT TruvoMarlun::GetIOSettingsLinkNext(int32_t &) { return NotBuilt("GetIOSettingsLinkNext"); }
HRESULT TruvoMarlun::GetIOSettingsStatus(int32_t &) { return NotBuilt("GetIOSettingsStatus"); }
HRESULT TruvoMarlun::GetIOSettingsTimerExists(int32_t &) { return NotBuilt("GetIOSettingsTimerExists"); }
HRESULT TruvoMarlun::SetFakeDateForIOTimer(const QString &) { return NotBuilt("SetFakeDateForIOTimer"); }
HRESULT TruvoMarlun::SetFakeTimeForIOTimer(const QString &) { return NotBuilt("SetFakeTimeForIOTimer"); }
HRESULT TruvoMarlun::StopFakeDateTime() { return NotBuilt("StopFakeDateTime"); }
HRESULT TruvoMarlun::IsFanIOTimer(const QString &, int32_t &) { return NotBuilt("IsFanIOTimer"); }
