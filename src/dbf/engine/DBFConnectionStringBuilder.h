// The DBF engine's connection options: their names (as the data-access layer's SetOption
// takes them), defaults and parsing. Plain values; safe to copy between threads.
//
//   "Database"             the folder of DBF files; a trailing "/" is removed
//   "Direct"               accepted for compatibility; this engine is always the direct one
//   "DBFFormat"            dfAuto (default: the format is detected per table), dfdBaseIII, dfdBaseIV,
//                          dfdBaseV, dfdBaseVII, dfFoxPro2, dfVisualFoxPro, dfHiPerSix,
//                          dfCodebase, dfClipper: read every table as that format
//   "CodePage"             dpDefault (the table's own code page) or a forced dp... name; a
//                          Windows code page ("1251", "cp1251") stands for its first dp... value
//   "AnsiCodePage"         the page of tables whose header names none and that have no .cpg
//                          file: a code page ("1251", "cp866", "dpCyrillicANSI"); empty: the
//                          program's default (config.ini [DBF] AnsiCodePage, else 1252)
//   "ConnectMode"          cmShared, cmExclusive, cmUnsafe (files are only read; kept for settings)
//   "IndexOnReading"       ikNative (the table's production index, .mdx or .cdx)
//                          or ikLocal (an in-memory index of a constrained column, built on first use)
//   "IgnoreDataErrors"     True: an undecodable value (bad date, "*****" number, broken memo
//                          reference) reads as NULL and is counted as a warning; False (default):
//                          it fails the statement with "Invalid data for the field ..."
//   "IgnoreMetadataErrors" True: unknown field letters and over-long fields are accepted
//   "IdentifierCase"       icOriginal, icLower, icUpper: case of reported table and field names
//   "AllFieldsAsNullable"  True: every column is reported nullable (and undecodable values read as NULL)
//   "IgnoreIndexErrors"    True: a production index that fails to open or to search is skipped (noted)
//   "CollatingSequence"    accepted and unused
//   "UseUnicode"           True: text columns are reported as wide types (text is UTF-8 either way)
// Booleans accept True/False, 1/0, -1. A value that is not one of the names listed fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/DbfTable.h"

namespace veltrastor {

enum class TDBFConnectMode : uint8_t { cmShared, cmExclusive, cmUnsafe };
enum class TDBFIndexKind : uint8_t { ikNative, ikLocal };

struct TDBFConnectionOptions {
  std::string database;  // the folder, without a trailing "/"
  bool direct = true;
  // The original defaulted to dfdBaseVII, which reads every other format as garbage; the
  // engine detects the format per table unless told otherwise.
  TDBFFormat format = TDBFFormat::dfAuto;
  TDBFCodePage codePage = TDBFCodePage::dpDefault;
  int ansiCodePage = DefaultAnsiCodePage();
  TDBFConnectMode connectMode = TDBFConnectMode::cmShared;
  TDBFIndexKind indexOnReading = TDBFIndexKind::ikNative;
  bool ignoreDataErrors = false;
  bool ignoreMetadataErrors = false;
  TDBFIdentifierCase identifierCase = TDBFIdentifierCase::icOriginal;
  bool allFieldsAsNullable = false;
  bool ignoreIndexErrors = false;
  std::string collatingSequence;
  bool useUnicode = false;

  // What the table reader is opened with.
  TDBFReadOptions ReadOptions() const;
};

class TDBFConnectionStringBuilder {
 public:
  // The option names the engine knows, in the order of the table above.
  static const std::vector<std::string_view>& OptionNames();
  // Builds the options from the folder and a lookup of options by name (empty = not set).
  // Raises Error "Invalid value "x" for the DBF connection option "Name"" for a bad value.
  static TDBFConnectionOptions Parse(std::string_view database,
                                     const std::function<std::string(std::string_view)>& option);

  static std::string_view ConnectModeName(TDBFConnectMode mode);
  static std::string_view IndexKindName(TDBFIndexKind kind);
  static std::string_view IdentifierCaseName(TDBFIdentifierCase value);
};

}  // namespace veltrastor
