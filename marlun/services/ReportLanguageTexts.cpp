/*
 * Keeps one set of texts for the process behind a mutex. Readers get a copy, so a later
 * replacement does not change texts already in use.
 */
#include "marlun/services/ReportLanguageTexts.h"

#include <mutex>

namespace
{
std::mutex &textsLock()
{
    static std::mutex lock;
    return lock;
}

TReportLanguageTexts &texts()
{
    static TReportLanguageTexts current;
    return current;
}
} // namespace

TReportLanguageTexts ReportLanguageTexts()
{
    std::lock_guard<std::mutex> guard(textsLock());
    return texts();
}

void SetReportLanguageTexts(const TReportLanguageTexts &newTexts)
{
    std::lock_guard<std::mutex> guard(textsLock());
    texts() = newTexts;
}
