// libFuzzer target: each memo layout reading values at block numbers and lengths taken from
// the input's first bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbf/DbfMemo.h"
#include "platform/Errors.h"

using namespace veltrastor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  static std::string path = [] {
    char tmpl[] = "/tmp/fuzz-memo-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp") + "/m.memo";
  }();
  const auto kind = static_cast<TDBFMemoKind>(data[0] % 5);
  uint32_t block = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16;
  uint32_t length = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 |
                    uint32_t(data[7]) << 24;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 8, 1, size - 8, f);
  std::fclose(f);
  try {
    auto memo = TDBFMemoFile::Open(kind, path);
    ByteBuffer out;
    auto read = [&](uint32_t b) {
      if (b == 0) return;
      out.Clear();
      try {
        memo->Read(b, length, out);
      } catch (const FormatError&) {
      }
    };
    for (uint32_t b : {block, block + 1, 1u, 8u}) read(b);
    // Then short hops forwards and backwards around `block` (taken from the file's first
    // bytes), as a table whose memo values lie near each other reads them: the read-ahead
    // window is refilled, reused and left in every order.
    for (size_t k = 8; k < size && k < 24; ++k) read(block + data[k] - 128u);
  } catch (const Error&) {
  }
  return 0;
}
