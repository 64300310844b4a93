// Number and date-time text in the original platform's forms, through an injected
// RegionalSettings, never through the C library's locale:
//  - FloatToStr: general format with 15 significant digits ("0.1", "1E20", "1.5E-5");
//  - CurrToStr: a currency held as an int64 scaled by 10,000, up to four decimals;
//  - FormatDateTime: the subset of format codes the program uses (below).
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DateTime.h"
#include "platform/RegionalSettings.h"

namespace veltrastor {

// General format, 15 significant digits; exponent form "1E20" / "1E-5" as the original
// platform writes it when the number is below 1e-5 or needs more than 15 integer digits.
std::string FloatToStr(double value, const RegionalSettings& rs = DefaultRegionalSettings());
// General format with `precision` significant digits.
std::string FloatToStrPrec(double value, int precision,
                           const RegionalSettings& rs = DefaultRegionalSettings());
// Fixed format with `decimals` digits after the separator ("12.50").
std::string FloatToStrFixed(double value, int decimals,
                            const RegionalSettings& rs = DefaultRegionalSettings());
// Currency scaled by 10,000: "12.5", "-0.0001", "3".
std::string CurrToStr(int64_t scaled, const RegionalSettings& rs = DefaultRegionalSettings());

// Parses a floating number with the given decimal separator (also accepts '.' when the
// separator is ','), optional exponent, surrounding blanks. No thousand separators.
std::optional<double> TryStrToFloat(std::string_view s,
                                    const RegionalSettings& rs = DefaultRegionalSettings());

// Format codes (case-insensitive as on the original platform):
//  d dd ddd dddd  m mm mmm mmmm  yy yyyy  h hh  n nn  s ss  z zzz
//  am/pm a/p ampm   "/" date separator, ":" time separator, '...' and "..." literals,
//  c (short date + long time), t (short time), tt (long time), ddddd (short date).
// "m" after "h"/"hh" means minutes, as on the original platform.
std::string FormatDateTime(std::string_view format, const DateTime& value,
                           const RegionalSettings& rs = DefaultRegionalSettings());

}  // namespace veltrastor
