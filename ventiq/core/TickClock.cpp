/*
 * Serves a monotonic millisecond clock from one timer that starts on first use; its elapsed time
 * is multiplied by the scale and shifted by the offset.
 */
#include "ventiq/core/TickClock.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace {
double g_scale = 1.0;
int64_t g_offset = 0; // keeps Now() continuous when the scale changes
QElapsedTimer &timer()
{
    static QElapsedTimer t = [] {
        QElapsedTimer x;
        x.start();
        return x;
    }();
    return t;
}
} // namespace

namespace TickClock {
int64_t Now() { return g_offset + int64_t(double(timer().elapsed()) * g_scale); }

int RealMs(int64_t clockMs)
{
    // Rounded up so that a wait does not end early: 100 clock ms at scale 8 are 12.5, so 13.
    const double real = std::ceil(double(std::max<int64_t>(clockMs, 0)) / g_scale);
    return int(std::clamp(real, 1.0, 2147483647.0));
}

void SetScale(double scale)
{
    if (scale <= 0)
        return;
    // Must be read under the old scale, before the next line replaces it.
    const int64_t now = Now();
    g_scale = scale;
    g_offset = now - int64_t(double(timer().elapsed()) * g_scale);
}

double Scale() { return g_scale; }
} // namespace TickClock
