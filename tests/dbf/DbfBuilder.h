// Builds small DBF tables and memo files byte by byte from the documented layouts
// (docs/formats/dbf-table.md, dbf-memo.md), for formats no fixture covers and for malformed
// input. Tests only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veltrastor::test {

struct FieldSpec {
  std::string name;
  char type;
  uint8_t length;
  uint8_t decimals = 0;
  uint8_t flags = 0;  // Visual FoxPro field flags
};

inline void PutLe16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void PutLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void PutBe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}
inline std::string Le32Bytes(uint32_t v) {
  std::string s(4, '\0');
  PutLe32(s, 0, v);
  return s;
}
inline std::string Be32Bytes(uint32_t v) {
  std::string s(4, '\0');
  PutBe32(s, 0, v);
  return s;
}

// Header (32 bytes, or 68 with a dBase VII driver name), descriptors (32 or 48 bytes),
// terminator 0x0D, records (each given whole, deletion byte included when the format has
// one), end-of-file byte 0x1A.
inline std::string BuildDbf(uint8_t version, const std::vector<FieldSpec>& fields,
                            const std::vector<std::string>& records, uint8_t langDrv = 0,
                            bool dBase7 = false, const std::string& driverName = "",
                            bool deletionByte = true) {
  const size_t headerSize = dBase7 ? 68 : 32;
  const size_t descSize = dBase7 ? 48 : 32;
  uint32_t recLen = deletionByte ? 1 : 0;
  for (const auto& f : fields) recLen += f.length;
  const size_t dataOffset = headerSize + descSize * fields.size() + 1;
  std::string s(dataOffset, '\0');
  s[0] = static_cast<char>(version);
  s[1] = 124;
  s[2] = 1;
  s[3] = 1;
  PutLe32(s, 4, static_cast<uint32_t>(records.size()));
  PutLe16(s, 8, static_cast<uint32_t>(dataOffset));
  PutLe16(s, 10, recLen);
  s[29] = static_cast<char>(langDrv);
  if (dBase7) s.replace(32, driverName.size(), driverName);
  size_t pos = headerSize;
  for (const auto& f : fields) {
    if (dBase7) {
      s.replace(pos, f.name.size(), f.name);
      s[pos + 32] = f.type;
      s[pos + 33] = static_cast<char>(f.length);
      s[pos + 34] = static_cast<char>(f.decimals);
    } else {
      s.replace(pos, f.name.size(), f.name);
      s[pos + 11] = f.type;
      s[pos + 16] = static_cast<char>(f.length);
      s[pos + 17] = static_cast<char>(f.decimals);
      s[pos + 18] = static_cast<char>(f.flags);
    }
    pos += descSize;
  }
  s[pos] = 0x0D;
  for (const auto& r : records) s += r;
  s += '\x1A';
  return s;
}

}  // namespace veltrastor::test
