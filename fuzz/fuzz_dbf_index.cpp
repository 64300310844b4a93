// libFuzzer target: an index file (MDX, CDX or FoxPro .idx, chosen by the input's first byte)
// opened for a fixture table, every tag walked and searched. Only FormatError and IoError may
// come out; no read may leave the file, no walk may loop.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "dbf/DbfTable.h"
#include "dbf/index/DbfIndexFile.h"
#include "platform/Errors.h"

using namespace veltrastor;

#ifndef VELTRASTOR_FIXTURES_DIR
#define VELTRASTOR_FIXTURES_DIR "tests/fixtures"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const char* kTables[] = {"db4_cp852_mdx", "hb_fox_cdx", "px_fox_cp1250_idx"};
  static const char* kExts[] = {".mdx", ".cdx", ".idx"};
  static std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-index-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  static std::unique_ptr<TDBFDBase> tables[3];
  const unsigned kind = data[0] % 3;
  if (!tables[kind])
    tables[kind] = TDBFDBase::OpenTable(std::string(VELTRASTOR_FIXTURES_DIR) + "/dbf-index/" + kTables[kind] + ".dbf");
  const std::string path = dir + "/i" + kExts[kind];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  try {
    auto index = TDBFIndexFile::Open(path, *tables[kind]);
    for (int i = 0; i < index->GetIndexCount(); ++i) {
      uint64_t n = 0;
      index->ForEachKey(i, [&](uint32_t, std::string_view) { return ++n < 100000; });
      const std::string probe(index->Tag(i).keyLength, static_cast<char>(data[size - 1]));
      index->Scan(
          i, [&](std::string_view k) { return index->CompareKeys(i, k, probe) < 0; },
          [&](std::string_view k) { return index->CompareKeys(i, k, probe) > 0; },
          [&](uint32_t, std::string_view) { return ++n < 200000; });
    }
  } catch (const Error&) {
  }
  return 0;
}
