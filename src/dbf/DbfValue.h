// How one decoded DBF value reaches the rest of the program (readers, the SQL engine's
// virtual table, writers). Decoding never allocates per value: text, bytes and decimal text
// are views into buffers the table object owns and reuses.
//
// Rules, by field type (the byte layouts are in docs/formats/dbf-table.md):
//  - kNull: no value. `invalid` tells a blank field (false) from stored bytes that are not a
//    value of the type (true: "*****" overflow, "00000000" or impossible dates, bad logical
//    bytes, broken memo references); invalid values are also counted as table warnings.
//  - kInteger: whole numbers as int64 (N/F without decimals, I, +).
//  - kCurrency: `integer` holds the amount × 10,000 (VFP Y).
//  - kDecimal: N/F with decimals, or too long for int64: `text` is canonical decimal text,
//    "-123.4500" (sign only when negative, at least one integer digit, at least as many
//    decimals as the field declares, never an exponent). No digit is lost; no float involved.
//    When `scaled` is set, `integer` also holds the same number times 10^`scale` (`scale` is
//    the count of decimals in `text`), so that users need not parse the text; the reader sets
//    it for the usual stored forms with at most 18 digits.
//  - kDouble: `real` (VFP B, dBase VII O).
//  - kDate: `dateTime` with ms = 0 (D). kDateTime: `dateTime` (VFP T, dBase VII @).
//  - kLogical: `logical` (L).
//  - kText: `text` is UTF-8 (C, V, text memos), converted from the table's code page as one
//    whole value; trailing blanks and control characters of C/V fields removed.
//  - kBytes: `text` holds raw bytes, never code-page converted (G, P, W, Q, dBase B memos,
//    binary VFP memos, _NullFlags).
// Views stay valid until the cursor moves or the same field is read again.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/DateTime.h"

namespace veltrastor {

enum class TDBFValueKind : uint8_t {
  kNull, kInteger, kCurrency, kDecimal, kDouble, kDate, kDateTime, kLogical, kText, kBytes,
};

struct TDBFValue {
  TDBFValueKind kind = TDBFValueKind::kNull;
  bool invalid = false;
  bool logical = false;
  bool scaled = false;  // kDecimal: `integer` is the value times 10^scale
  uint8_t scale = 0;
  int64_t integer = 0;
  double real = 0;
  DateTime dateTime;
  std::string_view text;

  bool IsNull() const { return kind == TDBFValueKind::kNull; }
};

// A growable byte buffer that is reused between values: Clear() keeps the capacity and no
// byte is initialised that is not written. Not shared between threads.
class ByteBuffer {
 public:
  size_t Size() const { return size_; }
  const char* Data() const { return data_.get(); }
  char* Data() { return data_.get(); }
  std::string_view View() const { return {data_.get(), size_}; }
  void Clear() { size_ = 0; }
  // Room for `extra` more bytes; returns where they go. Commit them with Grow().
  char* Reserve(size_t extra) {
    if (size_ + extra > capacity_) Reallocate(size_ + extra);
    return data_.get() + size_;
  }
  void Grow(size_t n) { size_ += n; }
  void Resize(size_t n) {
    if (n > capacity_) Reallocate(n);
    size_ = n;
  }
  void Append(const void* p, size_t n) {
    if (n == 0) return;
    std::memcpy(Reserve(n), p, n);
    size_ += n;
  }
  void Append(std::string_view s) { Append(s.data(), s.size()); }
  void PushBack(char c) { *Reserve(1) = c; ++size_; }

 private:
  void Reallocate(size_t need) {
    size_t cap = capacity_ ? capacity_ : 64;
    while (cap < need) cap *= 2;
    auto fresh = std::make_unique_for_overwrite<char[]>(cap);
    if (size_) std::memcpy(fresh.get(), data_.get(), size_);
    data_ = std::move(fresh);
    capacity_ = cap;
  }
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace veltrastor
