#pragma once
// The monotonic millisecond clock of the start-up waits and the progress
// window's time bar. Tests may run it faster (a scale above 1) so that waits
// of minutes pass in moments.

#include <cstdint>

namespace TickClock {
// Milliseconds since an arbitrary start, multiplied by the scale.
int64_t Now();
// Real milliseconds that cover the given clock milliseconds (at least 1).
int RealMs(int64_t clockMs);
void SetScale(double scale);
double Scale();
} // namespace TickClock
