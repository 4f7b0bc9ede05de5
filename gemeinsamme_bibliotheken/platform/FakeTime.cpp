/*
 * Turns wall-clock readings into day numbers and, while a simulation runs, adds one fixed offset
 * to them. Each setter rewrites the simulated value and ends in StartManipulation, which takes the
 * offset from the clock at that moment, so a reading costs one addition. The simulated value
 * itself does not advance; later setters build on it as it was last set. Each Create needs one
 * Free, as the instance deletes itself with the last hold.
 */
#include "gemeinsamme_bibliotheken/platform/FakeTime.h"

#include "gemeinsamme_bibliotheken/platform/Logging.h"
#include "gemeinsamme_bibliotheken/text/DateTexts.h"

#include <cmath>

namespace {

const QString kSource = QStringLiteral("FakeTime");
constexpr double kMsecsPerDay = 86400000.0;

// Module-wide state: the one instance and its holders; the wall clock.
TManipulateDateTime *g_instance = nullptr;
int g_references = 0;
std::function<QDateTime()> &wallClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

const QDate &epoch()
{
    static const QDate day(1899, 12, 30);
    return day;
}

} // namespace

TManipulateDateTime *TManipulateDateTime::Create()
{
    if (!g_instance)
        g_instance = new TManipulateDateTime();
    ++g_references;
    return g_instance;
}

void TManipulateDateTime::Free()
{
    if (g_references > 0 && --g_references == 0 && g_instance == this) {
        g_instance = nullptr;
        delete this;
    }
}

void TManipulateDateTime::SetWallClock(std::function<QDateTime()> clock)
{
    wallClock() = std::move(clock);
}

TDateTime TManipulateDateTime::Now()
{
    return FromQDateTime(wallClock() ? wallClock()() : QDateTime::currentDateTime());
}

TDateTime TManipulateDateTime::FromDate(const QDate &date)
{
    return double(epoch().daysTo(date));
}

TDateTime TManipulateDateTime::FromTime(const QTime &time)
{
    return time.msecsSinceStartOfDay() / kMsecsPerDay;
}

TDateTime TManipulateDateTime::FromQDateTime(const QDateTime &value)
{
    return FromDate(value.date()) + FromTime(value.time());
}

QDateTime TManipulateDateTime::ToQDateTime(TDateTime value)
{
    // Floor keeps the time of day positive before the epoch: -1.25 splits into day -2 and 0.75,
    // which is 18:00 on 28 December 1899.
    double days = std::floor(value);
    qint64 msecs = qint64(std::llround((value - days) * kMsecsPerDay));
    // Rounding to milliseconds can reach a full day, which QTime cannot hold: 0.999999999 gives
    // 86400000 ms, carried over as 00:00 of the next day.
    if (msecs >= qint64(kMsecsPerDay)) {
        days += 1;
        msecs -= qint64(kMsecsPerDay);
    }
    return QDateTime(epoch().addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

QString TManipulateDateTime::ToText(TDateTime value)
{
    const QDateTime dt = ToQDateTime(value);
    return DateTexts::DateToText(dt.date()) + QLatin1Char(' ') + DateTexts::TimeToText(dt.time());
}

TDateTime TManipulateDateTime::GetDateTime() const
{
    const TDateTime now = Now();
    return FIsManipulating ? now + FManipulationDifference : now;
}

// The value starts at 0, so a first SetDate gives midnight of that day, and a first SetTime falls
// on 30 December 1899.
void TManipulateDateTime::SetDate(TDateTime Date)
{
    const double previousDays = std::floor(FManipulationDateTime);
    FManipulationDateTime = std::floor(Date) + (FManipulationDateTime - previousDays);
    StartManipulation();
}

void TManipulateDateTime::SetTime(TDateTime Time)
{
    FManipulationDateTime = std::floor(FManipulationDateTime) + (Time - std::floor(Time));
    StartManipulation();
}

void TManipulateDateTime::SetDateTime(TDateTime DateTime)
{
    FManipulationDateTime = DateTime;
    StartManipulation();
}

void TManipulateDateTime::StartManipulation()
{
    const TDateTime now = Now();
    FManipulationStartTime = now;
    // With 45000.25 on the clock and 45010.5 wanted, the offset is 10.25; when the clock reaches
    // 45000.5, GetDateTime gives 45010.75.
    FManipulationDifference = FManipulationDateTime - now;
    FIsManipulating = true;
    Log()->Send(TLogging::LevelInfo, kSource,
                QStringLiteral("Start Zeitpanipulation. Neu: ") + ToText(FManipulationDateTime) + QStringLiteral(" Real: ") +
                    ToText(now));
}

void TManipulateDateTime::StopManipulation()
{
    FIsManipulating = false;
    Log()->Send(TLogging::LevelDetail, kSource,
                QStringLiteral("Stopp Zeitmanipulation. Manipuliert:") + ToText(FManipulationDateTime) +
                    QStringLiteral(" Real: ") + ToText(Now()));
}
