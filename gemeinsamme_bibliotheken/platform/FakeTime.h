#pragma once
// The test clock that time programs follow instead of the wall clock. Normally
// it gives the local wall-clock time; once an operator sets a simulated date or
// time of day it gives the simulated time, which runs on at real speed from the
// moment it was set, until the manipulation is stopped.
//
// Date-time values are days since 30 December 1899 with the time of day as the
// fraction (TDateTime). Whole days and fraction are taken with floor, so a
// value is split the same way whatever its sign.
//
// One reference-counted instance per module: Create hands every holder the
// same clock, Free releases a hold, and the last Free ends it, so the next
// Create starts unmanipulated. The state has internal linkage, so that a
// library that binds its own symbols (-Bsymbolic, as the API library) and the
// program that loads it, each with this module built in, keep clocks of their
// own. Used on one thread only (no lock).

#include <QDateTime>

#include <functional>

using TDateTime = double;

class TManipulateDateTime
{
public:
    static TManipulateDateTime *Create();
    void Free();

    // Wall-clock time (local, with milliseconds); plus the difference while
    // manipulating.
    TDateTime GetDateTime() const;
    // Whole days of Date with the time of day of the last simulated value.
    void SetDate(TDateTime Date);
    // Date of the last simulated value with the time of day of Time.
    void SetTime(TDateTime Time);
    void SetDateTime(TDateTime DateTime);
    void StopManipulation();

    bool FIsManipulating = false;
    TDateTime FManipulationStartTime = 0;
    TDateTime FManipulationDateTime = 0;
    TDateTime FManipulationDifference = 0;

    // The wall clock of this module (QDateTime::currentDateTime unless a test
    // sets another; an empty function puts the real one back).
    static void SetWallClock(std::function<QDateTime()> clock);
    static TDateTime Now();

    static TDateTime FromQDateTime(const QDateTime &value);
    static QDateTime ToQDateTime(TDateTime value);
    static TDateTime FromDate(const QDate &date);
    static TDateTime FromTime(const QTime &time);
    // Date-time as text in the process's formats (date, blank, time).
    static QString ToText(TDateTime value);

private:
    TManipulateDateTime() = default;
    void StartManipulation();
};
