// Writing DBF index files whole from keys in order: a compound index (".cdx", FoxPro 2 and
// Visual FoxPro layout: tag directory, packed leaves, plain inner nodes), a dBase IV
// production index (".mdx"), one tree per tag, or a FoxPro single-tag index (".idx"), each
// tree built bottom-up with full nodes. What reindexing a table and the benchmarks need; the
// files read back through TDBFIndexFile.
//
// The keys of each tag are given in the tag's stored order (ascending; MDX descending tags:
// descending), each exactly keyLength bytes (IndexKeys.h has the forms; CharKey and
// DBaseNumeric below make the character and MDX numeric ones). The file is built in memory
// and written to a temporary file that then replaces `path`. Throws IoError when it cannot be
// written, Error when a tag cannot be laid out (key too long, too many tags).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

struct TIndexTagData {
  std::string name;        // at most 10 characters
  std::string expression;  // the key expression
  std::string filter;      // the FOR condition, or empty
  char keyType = 'C';
  uint32_t keyLength = 0;
  bool unique = false;
  bool descending = false;
  // The keys in stored order, keyLength bytes each, and the record number (from 1) of each.
  std::string keys;
  std::vector<uint32_t> recNos;

  void Add(std::string_view key, uint32_t recNo) {
    keys.append(key.substr(0, keyLength));
    keys.append(keyLength - std::min<size_t>(keyLength, key.size()), '\0');
    recNos.push_back(recNo);
  }
};

// `text` cut to `keyLength` bytes and padded with blanks.
std::string CharKey(std::string_view text, uint32_t keyLength);
// The MDX packed decimal of a decimal text ("-12.50", "42"): 12 bytes into `out`. False when
// the text is no decimal number or has more than 20 digits.
bool DBaseNumeric(std::string_view decimalText, unsigned char* out);

class TIndexFileWriter {
 public:
  static void WriteCdx(const std::string& path, const std::vector<TIndexTagData>& tags);
  // A FoxPro single-tag index (".idx", uncompressed) of `tag` (its name is not kept).
  static void WriteIdx(const std::string& path, const TIndexTagData& tag);
  // `tableName`: the table's name without folder and extension; `updated`: yyyymmdd, the
  // table header's last update (the index must not be older).
  static void WriteMdx(const std::string& path, const std::string& tableName, int updated,
                       const std::vector<TIndexTagData>& tags);
};

}  // namespace veltrastor
