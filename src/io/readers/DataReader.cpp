/*
 * Gives a data reader its row-position and description texts, and hex-encodes bytes.
 */
#include "io/readers/DataReader.h"

#include "platform/Text.h"

namespace veltrastor {

std::string TDataReader::PositionText() const { return " Row " + IntToStr(CurrentIndex()); }

std::string TDataReader::DescribeText() const {
  return "DataReader class " + ClassName() + "\r\n" + " Desc: " + Caption();
}

void AppendHexUpper(std::string& out, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  size_t at = out.size();
  // The output is grown once and then filled through a pointer. Byte 0xA5 gives 10 → 'A' from the
  // high nibble and 5 → '5' from the low one.
  out.resize(at + bytes.size() * 2);
  char* p = out.data() + at;
  for (unsigned char c : bytes) {
    *p++ = kDigits[c >> 4];
    *p++ = kDigits[c & 15];
  }
}

}  // namespace veltrastor
