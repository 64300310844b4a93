/*
 * Turns a folder name and a by-name option lookup into a TDBFConnectionOptions value, and maps
 * that value to the table reader's options. Parse starts from the struct's defaults and overwrites
 * a field only when the lookup returns non-blank text, so an unset option keeps its default. Every
 * rejected value ends the parse through BadValue with the same Error form. Enumerations are
 * matched by casting each index from zero up to a given count and asking the matching name
 * function for that value's name.
 */
#include "dbf/engine/DBFConnectionStringBuilder.h"

#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

TDBFReadOptions TDBFConnectionOptions::ReadOptions() const {
  TDBFReadOptions r;
  r.format = format;
  r.codePage = codePage;
  r.ansiCodePage = ansiCodePage;
  r.identifierCase = identifierCase;
  r.ignoreMetadataErrors = ignoreMetadataErrors;
  // Either flag turns data errors into NULLs: the reader throws only when IgnoreDataErrors and
  // AllFieldsAsNullable are both false.
  r.throwOnDataErrors = !(ignoreDataErrors || allFieldsAsNullable);
  return r;
}

const std::vector<std::string_view>& TDBFConnectionStringBuilder::OptionNames() {
  static const std::vector<std::string_view> kNames = {
      "Database", "Direct", "DBFFormat", "CodePage", "AnsiCodePage", "ConnectMode", "IndexOnReading",
      "IgnoreDataErrors", "IgnoreMetadataErrors", "IdentifierCase", "AllFieldsAsNullable",
      "IgnoreIndexErrors", "CollatingSequence", "UseUnicode"};
  return kNames;
}

std::string_view TDBFConnectionStringBuilder::ConnectModeName(TDBFConnectMode mode) {
  switch (mode) {
    case TDBFConnectMode::cmShared: return "cmShared";
    case TDBFConnectMode::cmExclusive: return "cmExclusive";
    case TDBFConnectMode::cmUnsafe: return "cmUnsafe";
  }
  // Reached only for a value outside the three enumerators; it then reads as the default mode.
  return "cmShared";
}

std::string_view TDBFConnectionStringBuilder::IndexKindName(TDBFIndexKind kind) {
  return kind == TDBFIndexKind::ikLocal ? "ikLocal" : "ikNative";
}

std::string_view TDBFConnectionStringBuilder::IdentifierCaseName(TDBFIdentifierCase value) {
  switch (value) {
    case TDBFIdentifierCase::icOriginal: return "icOriginal";
    case TDBFIdentifierCase::icLower: return "icLower";
    case TDBFIdentifierCase::icUpper: return "icUpper";
  }
  return "icOriginal";
}

namespace {

[[noreturn]] void BadValue(std::string_view name, std::string_view value) {
  throw Error("Invalid value \"" + std::string(value) + "\" for the DBF connection option \"" +
              std::string(name) + "\"");
}

// Enumerations are written with their names; the names without the two-letter prefix
// (as the option editor shows them) are accepted too.
template <class E, class NameOf>
E ParseEnum(std::string_view name, std::string_view value, int count, NameOf nameOf) {
  std::string_view v = TrimView(value);
  for (int i = 0; i < count; ++i) {
    std::string_view n = nameOf(static_cast<E>(i));
    // A value matches either the full name or the name without its first two characters, compared
    // by SameText: for ConnectMode, "cmExclusive" and "Exclusive" both give cmExclusive. The first
    // index that matches wins.
    if (SameText(n, v) || (n.size() > 2 && SameText(n.substr(2), v))) return static_cast<E>(i);
  }
  // BadValue always throws, so the loop falling through never returns a value.
  BadValue(name, value);
}

}  // namespace

TDBFConnectionOptions TDBFConnectionStringBuilder::Parse(
    std::string_view database, const std::function<std::string(std::string_view)>& option) {
  TDBFConnectionOptions o;
  o.database = Trim(database);
  while (o.database.size() > 1 && o.database.back() == '/') o.database.pop_back();

  auto boolean = [&](std::string_view name, bool& out) {
    std::string v = option(name);
    // Blank or all-space text means the option is not set, and the default stays.
    if (TrimView(v).empty()) return;
    auto b = TryStrToBool(v);
    if (!b) BadValue(name, v);
    out = *b;
  };
  auto enumeration = [&](std::string_view name, auto& out, int count, auto nameOf) {
    std::string v = option(name);
    if (TrimView(v).empty()) return;
    using E = std::remove_reference_t<decltype(out)>;
    out = ParseEnum<E>(name, v, count, nameOf);
  };

  boolean("Direct", o.direct);
  enumeration("DBFFormat", o.format, 10, DBFFormatName);
  // A code page is tried first as a name as given, then with "dp" in front; only when neither
  // names one is the text read as a number. A number that maps to dpDefault is rejected, so
  // dpDefault can be chosen only by name.
  if (std::string v = option("CodePage"); !TrimView(v).empty()) {
    std::string_view t = TrimView(v);
    auto named = CodePageFromName(t);
    if (!named) named = CodePageFromName("dp" + std::string(t));  // the name without its prefix
    if (named) {
      o.codePage = *named;
    } else {
      const TDBFCodePage byNumber = CodePageFromNumber(CodePageFromText(v));
      if (byNumber == TDBFCodePage::dpDefault) BadValue("CodePage", v);
      o.codePage = byNumber;
    }
  }
  if (std::string v = option("AnsiCodePage"); !TrimView(v).empty()) {
    // Unlike CodePage, this option is stored as a number; IsAnsiCodePage decides which numbers are
    // accepted.
    o.ansiCodePage = CodePageFromText(v);
    if (!IsAnsiCodePage(o.ansiCodePage)) BadValue("AnsiCodePage", v);
  }
  enumeration("ConnectMode", o.connectMode, 3, ConnectModeName);
  enumeration("IndexOnReading", o.indexOnReading, 2, IndexKindName);
  boolean("IgnoreDataErrors", o.ignoreDataErrors);
  boolean("IgnoreMetadataErrors", o.ignoreMetadataErrors);
  enumeration("IdentifierCase", o.identifierCase, 3, IdentifierCaseName);
  boolean("AllFieldsAsNullable", o.allFieldsAsNullable);
  boolean("IgnoreIndexErrors", o.ignoreIndexErrors);
  // Stored as given, blanks included, with no check.
  o.collatingSequence = option("CollatingSequence");
  boolean("UseUnicode", o.useUnicode);
  return o;
}

}  // namespace veltrastor
