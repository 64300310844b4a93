// The byte forms of index keys, by key type and index kind, and their values:
//   character keys (C): the text's bytes in the table's code page, cut to the key length and
//     padded with blanks; compared as unsigned bytes.
//   CDX numbers, dates and date-times (N, F, B, D, T): the "sortable double" — the IEEE
//     pattern with the top bit flipped for values >= 0, all bits inverted for negative ones,
//     big-endian — so that unsigned byte order is numeric order. Dates count Julian days.
//   CDX and dBase VII integers (I, +): the value XOR 0x80000000, big-endian.
//   CDX currency (Y): the amount x 10,000 XOR 0x8000000000000000, big-endian.
//   MDX numbers (N, F): a packed decimal (exponent byte, sign/scale byte, 20 BCD digits).
//   MDX dates (D): the little-endian double of the Julian day.
//   CDX keys of nullable fields start with one byte: 0x00 for NULL, 0x80 before a value.
// Stateless helpers; nothing allocates.
#pragma once

#include <cstdint>
#include <string_view>

#include "dbf/index/DbfIndexFile.h"

namespace veltrastor {

// The Julian day number of a day of our calendar (DateTime days since 1899-12-30).
constexpr double JulianDay(int32_t days) { return double(days) + 2'415'019.0; }

// Whether keys of this tag are numbers (every type but C and L).
bool IsNumericKey(const TDBFIndexTag& tag);
// The value of a numeric key (dates and date-times as Julian days with the day's fraction).
// False for a NULL key and for a key that is not a number of the tag's type.
bool KeyNumber(const TDBFIndexTag& tag, TIndexFileType kind, std::string_view key, long double& out);

// The sortable double of `value`, big-endian, into `out[0..8)`.
void SortableDouble(double value, unsigned char* out);
double FromSortableDouble(const unsigned char* in);
// The value of an MDX packed decimal (12 bytes); false when its digits are not decimal.
bool FromDBaseNumeric(const unsigned char* in, long double& out);

}  // namespace veltrastor
