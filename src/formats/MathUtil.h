// Arithmetic of the progress display: a duration as "hh:mm:ss" and the estimated time still
// to run. Pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace veltrastor {

// Hours, minutes and seconds, at least two digits each, joined by ":". Seconds are rounded
// to the nearest whole second (halves to even) and carried into minutes and hours.
std::string FormatDuration(int64_t milliseconds);

// The estimated total time less the time already spent; 0 when `done` or `total` is 0.
double RemainingTime(double done, double total, double elapsed);

}  // namespace veltrastor
