#include "dbf/index/IdxFile.h"

#include <cstring>

#include "dbf/DbfTable.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {
uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t Be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
std::string CText(const unsigned char* p, size_t n) {
  std::string s(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

TIDXFile::TIDXFile(const std::string& path, const TDBFDBase& table) : TDBFIndexFile(path) {
  unsigned char h[512] = {};
  ReadExact(0, h, sizeof h, "TIDXFile.Open exception");
  TDBFIndexTag tag;
  size_t slash = path.find_last_of('/');
  tag.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  tag.headerOffset = 0;
  tag.root = Le32(h);
  tag.keyLength = static_cast<uint32_t>(h[12] | h[13] << 8);
  tag.unique = (h[14] & 0x01) != 0;
  tag.expression = CText(h + 16, 220);
  tag.filter = CText(h + 236, 220);
  tag.hasFilter = !tag.filter.empty();
  Describe(tag, 0, table);
  if (12 + 2 * (size_t(tag.keyLength) + 4) > 512) Fail(&tag, "keys of " + std::to_string(tag.keyLength) + " bytes");
  tags_.push_back(std::move(tag));
}

void TIDXFile::ReadNode(const TDBFIndexTag& tag, uint64_t offset, Node& node) const {
  unsigned char buf[512];
  ReadExact(offset, buf, sizeof buf, "TIDXFile node exception");
  const unsigned attr = buf[0] | buf[1] << 8;
  const unsigned n = buf[2] | buf[3] << 8;
  const size_t kl = tag.keyLength, step = kl + 4;
  if (12 + n * step > 512)
    Fail(&tag, "a node at offset " + std::to_string(offset) + " claims " + std::to_string(n) + " keys");
  node.leaf = (attr & 0x02) != 0;
  node.lastChild = -1;
  node.pointers.resize(n);
  node.keys.resize(n * kl);
  for (unsigned i = 0; i < n; ++i) {
    const unsigned char* e = buf + 12 + i * step;
    std::memcpy(node.keys.data() + i * kl, e, kl);
    node.pointers[i] = Be32(e + kl);
  }
}

}  // namespace veltrastor
