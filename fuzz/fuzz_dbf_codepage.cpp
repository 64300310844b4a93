// libFuzzer target: text decoding through every code page kind (table, iconv, UTF-8) and the
// header-name and .cpg parsers.
#include <cstdint>
#include <string_view>

#include "dbf/DbfCodePages.h"

using namespace veltrastor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kPages[] = {437, 866, 1250, 1252, 10007, 620, 895, 932, 936, 949, 950, 65001, 4242};
  static TDBFTextDecoder* decoders[std::size(kPages)] = {};
  const size_t which = data[0] % std::size(kPages);
  if (!decoders[which]) decoders[which] = new TDBFTextDecoder(kPages[which]);  // kept for the run
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  ByteBuffer out;
  decoders[which]->Append(text, out);
  (void)CodePageFromDriverName(text);
  (void)CodePageFromCpgText(text);
  (void)CodePageFromName(text);
  (void)CodePageFromDriverByte(data[0]);
  return 0;
}
