/*
 * Builds CSV and tab-separated fields through one quoting helper and streams a whole result into a
 * CSV file through a 64 KiB buffer. WriteCsvFile pulls each cell from the caller's reader, writes
 * into the part file, syncs it to disk and only then renames it over the target; each failure or
 * cancel path closes and unlinks the part file before leaving.
 */
#include "dac/ResultText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/Errors.h"

namespace veltrastor {

namespace {

// Quotes only when the value holds one of `specials`, doubling each inner quote: a"b becomes
// "a""b".
void AppendQuotedIf(std::string& out, std::string_view v, std::string_view specials) {
  if (v.find_first_of(specials) == std::string_view::npos) {
    out.append(v);
    return;
  }
  out.push_back('"');
  for (char c : v) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

// NULL and the empty string both come out as an empty field.
void AppendCsvField(std::string& out, std::string_view value, bool isNull) {
  if (!isNull) AppendQuotedIf(out, value, std::string_view(",\"\r\n", 4));
}

void AppendTsvField(std::string& out, std::string_view value, bool isNull) {
  if (!isNull) AppendQuotedIf(out, value, std::string_view("\t\"\r\n", 4));
}

bool WriteCsvFile(const std::string& fileName, const std::vector<std::string>& titles, int64_t rowCount,
                  const TCellReader& cell, const TExportProgress& progress) {
  const std::string part = fileName + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) throw Error("Can not write the CSV file \"" + fileName + "\": " + std::strerror(errno));
  // errno is saved first because fclose and unlink may overwrite it.
  auto fail = [&](const std::string& what) {
    const int err = errno;
    std::fclose(f);
    ::unlink(part.c_str());
    throw Error("Can not write the CSV file \"" + fileName + "\"" + what + ": " + std::strerror(err));
  };
  std::string buf;
  buf.reserve(1 << 16);
  for (size_t i = 0; i < titles.size(); ++i) {
    if (i) buf.push_back(',');
    AppendCsvField(buf, titles[i], false);
  }
  buf += "\r\n";
  std::string value;
  const int columns = static_cast<int>(titles.size());
  for (int64_t r = 0; r < rowCount; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (c) buf.push_back(',');
      // An exception from the reader removes the part file and is raised again with the 1-based
      // row number.
      try {
        const bool has = cell(r, c, value);
        AppendCsvField(buf, value, !has);
      } catch (const std::exception& e) {
        std::fclose(f);
        ::unlink(part.c_str());
        throw Error("Can not write the CSV file \"" + fileName + "\" at row " + std::to_string(r + 1) + ": " + e.what());
      }
    }
    buf += "\r\n";
    if (buf.size() >= (1 << 16)) {
      if (std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) fail(" at row " + std::to_string(r + 1));
      buf.clear();
    }
    // Asked only every 1000 rows, so a cancel takes effect at the next multiple of 1000; a false
    // answer removes the part file.
    if (progress && (r + 1) % 1000 == 0 && !progress(r + 1)) {
      std::fclose(f);
      ::unlink(part.c_str());
      return false;
    }
  }
  if (!buf.empty() && std::fwrite(buf.data(), 1, buf.size(), f) != buf.size()) fail("");
  // fsync before the rename, so the file that takes the target's name has its bytes on disk.
  if (std::fflush(f) != 0 || ::fsync(fileno(f)) != 0) fail("");
  if (std::fclose(f) != 0) {
    const int err = errno;
    ::unlink(part.c_str());
    throw Error("Can not write the CSV file \"" + fileName + "\": " + std::strerror(err));
  }
  if (std::rename(part.c_str(), fileName.c_str()) != 0) {
    const int err = errno;
    ::unlink(part.c_str());
    throw Error("Can not write the CSV file \"" + fileName + "\": renaming \"" + part + "\" to it failed: " +
                std::strerror(err));
  }
  // The final report's answer is ignored: the file is already in place.
  if (progress) progress(rowCount);
  return true;
}

}  // namespace veltrastor
