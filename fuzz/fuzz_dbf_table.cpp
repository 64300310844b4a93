// libFuzzer target: a DBF table (and, from the second half of the input, its memo file) opened
// in each format and every field of every record decoded. Any exception of the program's own
// kinds is an accepted answer; crashes, sanitizer reports and hangs are findings.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbf/DbfTable.h"
#include "platform/Errors.h"

using namespace veltrastor;

namespace {

std::string Dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/fuzz-dbf-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte picks the format (0 = detect) and the memo layout; the rest is split in two.
  const auto format = static_cast<TDBFFormat>(data[0] % 10);
  data += 1;
  size -= 1;
  size_t split = size / 2 + (size > 64 ? 32 : 0);
  if (split > size) split = size;
  const std::string base = Dir() + "/t";
  Put(base + ".dbf", data, split);
  for (const char* ext : {".dbt", ".fpt", ".smt"}) Put(base + ext, data + split, size - split);
  TDBFReadOptions options;
  options.format = format;
  options.readBufferBytes = 4096;
  try {
    auto table = TDBFDBase::OpenTable(base + ".dbf", options);
    int64_t rows = 0;
    for (table->First(); !table->Eof() && rows < 10000; table->Next(), ++rows) {
      (void)table->RecordDeleted();
      for (int i = 0; i < table->FieldCount(); ++i) (void)table->GetFieldValue(i);
    }
  } catch (const Error&) {
  }
  return 0;
}
