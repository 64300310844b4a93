/*
 * Turns rows into delimited text files. TFileWriter keeps the file name, with its date macros
 * expanded, and the source's field types. TFlatFileWriter opens the file, moves an existing one
 * aside and converts each UTF-8 text it is given into the chosen encoding before writing it.
 * TTxtWriter builds each row in CurrentLine: BeginRow clears it, SetValue appends each field in
 * order, and Write ends the line with CR LF and hands it to WriteText. Open must run, through
 * BeforeWork, before any text is written.
 */
#include "io/writers/FileWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "schema/TableStruct.h"

namespace veltrastor {

namespace {

// Pads to two digits, so 7 becomes "07"; larger values are left as they are.
std::string Two(int v) {
  std::string s = IntToStr(v);
  return s.size() < 2 ? "0" + s : s;
}

// Replaces every occurrence of `macro` without regard to case.
void ReplaceMacro(std::string& s, std::string_view macro, const std::string& value) {
  // The text is lowered again on every pass because each replacement changes it. The search then
  // resumes after the inserted value. Only lowercase macros can match.
  for (size_t p = 0; (p = LowerCase(s).find(macro, p)) != std::string::npos; p += value.size())
    s.replace(p, macro.size(), value);
}

// Code points of Windows-1252 back to their bytes.
const std::unordered_map<char32_t, char>& Cp1252Table() {
  // Built once by converting each of the 256 bytes to UTF-8 and reading its code point. This gives
  // WriteText a reverse lookup for ANSI output.
  static const auto table = [] {
    std::unordered_map<char32_t, char> t;
    for (int b = 0; b < 256; ++b) {
      std::string u = Windows1252ToUtf8(std::string(1, static_cast<char>(b)));
      size_t pos = 0;
      char32_t cp = NextCodePoint(u, pos);
      t.emplace(cp, static_cast<char>(b));
    }
    return t;
  }();
  return table;
}

void AppendUtf16(std::string& out, char32_t cp, bool bigEndian) {
  auto unit = [&](uint16_t u) {
    if (bigEndian) {
      out += static_cast<char>(u >> 8);
      out += static_cast<char>(u & 0xFF);
    } else {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    }
  };
  // Code points above the BMP become a surrogate pair. For example, 0x1F600 minus 0x10000 gives
  // 0xF600, which yields the units 0xD83D and 0xDE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    unit(static_cast<uint16_t>(0xD800 + (cp >> 10)));
    unit(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    unit(static_cast<uint16_t>(cp));
  }
}

enum class Enc { Ansi, Utf8, Utf8Bom, Utf16Le, Utf16LeBom, Utf16BeBom, Unknown };

// Names are compared without regard to case and surrounding blanks. No name means UTF-8, like
// every other file the program writes.
Enc EncodingOf(const std::string& encoding) {
  const std::string name = UpperCase(Trim(encoding));
  if (name.empty()) return Enc::Utf8;
  if (name == "ANSI") return Enc::Ansi;
  // "UTF-8 + BOM" and "utf8 bom" both contain BOM, so both map to Utf8Bom. "UTF-16LE" matches
  // neither UTF-8 test.
  if (name.find("UTF-8") != std::string::npos || name.find("UTF8") != std::string::npos)
    return name.find("BOM") != std::string::npos ? Enc::Utf8Bom : Enc::Utf8;
  if (name == "UNICODE") return Enc::Utf16LeBom;
  if (name == "UNICODE BIG ENDIAN") return Enc::Utf16BeBom;
  if (name == "UTF-16LE" || name == "UTF-16 LE") return Enc::Utf16Le;
  return Enc::Unknown;
}

}  // namespace

std::string ExpandDateMacros(std::string_view name) {
  std::string s(name);
  // A name without '#' skips reading the clock.
  if (s.find('#') == std::string::npos) return s;
  // All macros come from this single reading, so the date and time parts belong together.
  DateTime now = NowLocal();
  int y, mo, d, h, mi, sec, ms;
  DecodeDate(now, y, mo, d);
  DecodeTime(now, h, mi, sec, ms);
  std::string year = IntToStr(y);
  while (year.size() < 4) year.insert(year.begin(), '0');
  ReplaceMacro(s, "#yyyy#", year);
  ReplaceMacro(s, "#mm#", Two(mo));
  ReplaceMacro(s, "#dd#", Two(d));
  ReplaceMacro(s, "#hh#", Two(h));
  ReplaceMacro(s, "#mi#", Two(mi));
  ReplaceMacro(s, "#ss#", Two(sec));
  return s;
}

// ---------------------------------------------------------------------------------------------

void TFileWriter::SetFileName(const std::string& name) {
  RawFileName = name;
  FileName = ExpandDateMacros(name);
}

void TFileWriter::InitBySourceTableStruct(TTableStruct& source) {
  SourceTableName = source.TableName;
  // Field names set earlier are kept. The type keys always follow the source's selected fields, so
  // TypeOfField maps a written position to its source field.
  if (FieldNames.Empty()) FieldNames = source.SelectedFieldNames;
  FieldTypeKeys = source.SelectedFieldNames;
  FieldTypes.clear();
  for (const auto& f : source.FieldNames)
    if (auto t = source.FieldType(f)) FieldTypes.emplace_back(f, *t);
}

TFieldType TFileWriter::TypeOfField(size_t i) const {
  // Looks up the key at position i, then searches FieldTypes by that name without regard to case.
  if (i >= FieldTypeKeys.Count()) return TFieldType::ftUnknown;
  for (const auto& t : FieldTypes)
    if (SameText(t.first, FieldTypeKeys[i])) return t.second;
  return TFieldType::ftUnknown;
}

// ---------------------------------------------------------------------------------------------

TFlatFileWriter::~TFlatFileWriter() { Close(); }

void TFlatFileWriter::Close() {
  if (file_) {
    std::FILE* f = file_;
    // file_ is cleared before fclose, so a failing close cannot be attempted a second time.
    file_ = nullptr;
    if (std::fclose(f) != 0) throw IoError("Can not close file " + FileName + ": " + std::strerror(errno));
  }
}

void TFlatFileWriter::Open() {
  // Releases any handle left from a previous run before a new file is made.
  Close();
  namespace fs = std::filesystem;
  if (FileName.empty()) throw IoError("No file name is set for " + ClassName());
  const Enc enc = EncodingOf(Encoding);
  // An unknown encoding is refused here, before any folder or file is touched.
  if (enc == Enc::Unknown)
    throw Error("Unknown encoding \"" + Encoding + "\" for file " + FileName +
                " (known: UTF-8, UTF-8 + BOM, ANSI, Unicode, Unicode Big Endian, UTF-16LE)");
  fs::path path(FileName);
  if (path.has_parent_path()) ForceFolders(path.parent_path().string());
  std::error_code ec;
  if (fs::exists(path, ec)) {
    // An older .bak is removed first so the rename can take its place. Only a failed rename raises
    // an error.
    const std::string bak = FileName + ".bak";
    fs::remove(bak, ec);
    fs::rename(path, bak, ec);
    if (ec) throw IoError("Can not rename " + FileName + " to " + bak + ": " + ec.message());
  }
  file_ = std::fopen(FileName.c_str(), "wb");
  if (!file_) throw IoError("Can not create file " + FileName + ": " + std::strerror(errno));
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  // Stored so that WriteText converts with the encoding Open accepted.
  encodingKind_ = static_cast<int>(enc);
  switch (enc) {
    // The UTF-8 mark goes through WriteText unchanged. The UTF-16 marks are written raw because
    // WriteText would convert them again.
    case Enc::Utf8Bom: WriteText("\xEF\xBB\xBF"); break;
    case Enc::Utf16LeBom: std::fwrite("\xFF\xFE", 1, 2, file_); break;
    case Enc::Utf16BeBom: std::fwrite("\xFE\xFF", 1, 2, file_); break;
    default: break;
  }
}

void TFlatFileWriter::WriteText(std::string_view text) {
  if (!file_) throw IoError("File " + (FileName.empty() ? ClassName() : FileName) + " is not open for writing");
  std::string_view bytes = text;
  const Enc enc = static_cast<Enc>(encodingKind_);
  // UTF-8 text is written as given. Other encodings are converted code point by code point into
  // the reused encoded_ buffer.
  if (enc != Enc::Utf8 && enc != Enc::Utf8Bom) {
    encoded_.clear();
    size_t pos = 0;
    const auto& table = Cp1252Table();
    while (pos < text.size()) {
      char32_t cp = NextCodePoint(text, pos);
      if (enc == Enc::Ansi) {
        if (cp < 0x80) {
          encoded_ += static_cast<char>(cp);
        } else {
          auto it = table.find(cp);
          // A character that has no Windows-1252 byte is written as '?'.
          encoded_ += it != table.end() ? it->second : '?';
        }
      } else {
        AppendUtf16(encoded_, cp, enc == Enc::Utf16BeBom);
      }
    }
    bytes = encoded_;
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    throw IoError("Can not write to file " + FileName + ": " + std::strerror(errno));
}

void TFlatFileWriter::AfterWork() { Close(); }

// ---------------------------------------------------------------------------------------------

void TTxtWriter::BeforeWork() {
  Open();
  if (!WriteHeader) return;
  std::string line;
  // With names a and b, the quote '"' and the delimiter ",", the header is "a","b" followed by CR
  // LF. A trailing delimiter is added only when DelimiterAfterLast is set.
  for (size_t i = 0; i < FieldNames.Count(); ++i) {
    line += Quote;
    line += FieldNames[i];
    line += Quote;
    if (i + 1 < FieldNames.Count() || DelimiterAfterLast) line += Delimiter;
  }
  WriteText(line + "\r\n");
}

void TTxtWriter::AppendQuoted(std::string_view value) {
  CurrentLine += Quote;
  for (char c : value) {
    // CR becomes a space and LF is dropped, so "a\r\nb" is written as "a b".
    if (ReplaceLineBreaks && c == '\r') {
      CurrentLine += ' ';
      continue;
    }
    if (ReplaceLineBreaks && c == '\n') continue;
    // The quote character is doubled inside the value only when it is '"'.
    if (c == '"' && Quote == '"') CurrentLine += '"';
    CurrentLine += c;
  }
  CurrentLine += Quote;
}

void TTxtWriter::SetValue(int i, std::string_view value) {
  const size_t idx = static_cast<size_t>(i);
  // A numeric field goes unquoted only when QuoteAll is off.
  if (!QuoteAll && IsNumericType(TypeOfField(idx)))
    CurrentLine += value;
  else
    AppendQuoted(value);
  if (idx + 1 < FieldNames.Count() || DelimiterAfterLast) CurrentLine += Delimiter;
}

void TTxtWriter::Write() {
  // CurrentLine is cleared only by BeginRow, so the row loop must call BeginRow before the next
  // row.
  CurrentLine += "\r\n";
  WriteText(CurrentLine);
}

}  // namespace veltrastor
