// The methods of the API object whose family is not built yet: each answers
// E_NOTIMPL with error information naming it (after the thread check).

#include "ruvoMarlun.h"

// Answers the calls for failure settings, the failure list, its mail, its texts and its clean-up
// with a fixed refusal, so that these methods can be called before they do any work. The
// parameters are unnamed and are not handed to NotBuilt, so output references keep what the caller
// put in them and only the HRESULT tells the outcome.
HRESULT TruvoMarlun::GetFailureSettings(FailureSettingsEntry &) { return NotBuilt("GetFailureSettings"); }
HRESULT TruvoMarlun::ChangeFailureSettings(int32_t, int32_t, int32_t, const QString &, int32_t, int32_t, int32_t &) { return NotBuilt("ChangeFailureSettings"); }
// GetFailureCount takes the same inputs in the same order, and SendFailureListAsMail takes them
// without the two leading numbers; a change to the list belongs in all three.
HRESULT TruvoMarlun::GetFailureFirst(int32_t, int32_t, const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, int32_t, FailureEntry &) { return NotBuilt("GetFailureFirst"); }
HRESULT TruvoMarlun::GetFailureNext(FailureEntry &) { return NotBuilt("GetFailureNext"); }
HRESULT TruvoMarlun::AcknowledgeFailure(int32_t, int32_t &) { return NotBuilt("AcknowledgeFailure"); }
HRESULT TruvoMarlun::SendFailureListAsMail(const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, int32_t, QString &) { return NotBuilt("SendFailureListAsMail"); }
HRESULT TruvoMarlun::DefineReportLanguageTexts(const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &, const QString &) { return NotBuilt("DefineReportLanguageTexts"); }
HRESULT TruvoMarlun::DefineFailureText(int32_t, const QString &) { return NotBuilt("DefineFailureText"); }
HRESULT TruvoMarlun::CleanUpFailureLog() { return NotBuilt("CleanUpFailureLog"); }
HRESULT TruvoMarlun::GetFailureCount(int32_t, int32_t, const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, const QString &, int32_t, int32_t, int32_t &) { return NotBuilt("GetFailureCount"); }
HRESULT TruvoMarlun::DeleteFailureEntries(int32_t, int32_t, int32_t &) { return NotBuilt("DeleteFailureEntries"); }
