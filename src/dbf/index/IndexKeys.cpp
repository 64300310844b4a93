/*
 * Turns stored index keys back into numbers. It holds the sortable double and its inverse, the MDX
 * packed decimal, and KeyNumber, which picks the decoding by key type and index kind after
 * stripping a nullable field's leading byte.
 */
#include "dbf/index/IndexKeys.h"

#include <array>
#include <cmath>
#include <cstring>

namespace veltrastor {

namespace {
uint64_t Be64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
}  // namespace

bool IsNumericKey(const TDBFIndexTag& tag) { return tag.keyType != 'C' && tag.keyType != 'L'; }

void SortableDouble(double value, unsigned char* out) {
  uint64_t u;
  std::memcpy(&u, &value, 8);
  // Non-negative values get the sign bit set and negative ones are inverted. 1.0 (0x3FF0...)
  // becomes 0xBFF0..., while -1.0 (0xBFF0...) becomes 0x400FFF..., so -1 sorts first.
  u = (u >> 63) ? ~u : u | (uint64_t(1) << 63);
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<unsigned char>(u);
    u >>= 8;
  }
}

double FromSortableDouble(const unsigned char* in) {
  uint64_t u = Be64(in);
  // A set top bit means the value was not negative, so only that bit is cleared; otherwise every
  // bit is inverted back.
  u = (u >> 63) ? u & ~(uint64_t(1) << 63) : ~u;
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

bool FromDBaseNumeric(const unsigned char* in, long double& out) {
  long double digits = 0;
  for (int i = 0; i < 10; ++i) {
    unsigned hi = in[2 + i] >> 4, lo = in[2 + i] & 15;
    if (hi > 9 || lo > 9) return false;
    digits = digits * 100 + hi * 10 + lo;
  }
  // The digits read as 0.d1d2...d20, times 10 to the number of integer digits.
  static const auto kPowers = [] {
    std::array<long double, 256> p{};
    for (int i = 0; i < 256; ++i) p[static_cast<size_t>(i)] = std::pow(10.0L, i - 0x34 - 20);
    return p;
  }();
  out = digits * kPowers[in[0]];
  if (in[1] & 0x80) out = -out;
  return true;
}

bool KeyNumber(const TDBFIndexTag& tag, TIndexFileType kind, std::string_view key, long double& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(key.data());
  size_t n = key.size();
  if (tag.nullable && kind != TIndexFileType::itMDX) {
    // A first byte of zero is a NULL key; any other value marks a value that follows.
    if (n == 0 || p[0] == 0) return false;
    ++p;
    --n;
  }
  const bool mdx = kind == TIndexFileType::itMDX;
  switch (tag.keyType) {
    case 'I': case '+':
      if (n >= 8 && !mdx) {  // Harbour keeps integers as numbers: sortable doubles
        out = FromSortableDouble(p);
        return true;
      }
      // Keys shorter than 8 bytes, and all MDX keys, use the 4-byte form with the sign bit
      // flipped.
      if (n < 4) return false;
      out = static_cast<int32_t>(Be32(p) ^ 0x80000000u);
      return true;
    case 'Y':
      if (n < 8) return false;
      // Currency is stored times 10000 with the sign bit flipped; 12.5 is 125000 before the flip.
      out = static_cast<long double>(static_cast<int64_t>(Be64(p) ^ (uint64_t(1) << 63))) / 10000;
      return true;
    case 'N': case 'F':
      if (mdx) return n >= 12 && FromDBaseNumeric(p, out);
      [[fallthrough]];
    case 'B': case 'O': case 'T':
      if (n < 8) return false;
      out = FromSortableDouble(p);
      return true;
    case 'D':
      if (n < 8) return false;
      if (mdx) {
        double d;
        std::memcpy(&d, p, 8);
        out = d;
      } else {
        out = FromSortableDouble(p);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace veltrastor
