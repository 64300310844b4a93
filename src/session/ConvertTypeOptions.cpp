/*
 * Implements the convert-type model: a name such as "TableSetToTable" is split into source and
 * target kinds, and the four keys are written and read as plain strings. Two free functions find
 * which session section a file holds and read its convert type from that section. Loading takes
 * the values as stored, without splitting; Copy fills the kinds from the name only where they are
 * empty.
 */
#include "session/ConvertTypeOptions.h"

#include "platform/MyIniFile.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace veltrastor {

TConvertTypeOptions::TConvertTypeOptions(const std::string& convertType) : ConvertType(convertType) {
  // Only the first "To" counts, and a name without one leaves both kinds empty.
  size_t to = convertType.find("To");
  if (to != std::string::npos) {
    SourceType = convertType.substr(0, to);
    DestType = convertType.substr(to + 2);
  }
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Copy() const {
  auto c = std::make_unique<TConvertTypeOptions>(*this);
  TConvertTypeOptions split(ConvertType);
  if (c->SourceType.empty()) c->SourceType = split.SourceType;
  if (c->DestType.empty()) c->DestType = split.DestType;
  return c;
}

void TConvertTypeOptions::SaveToIni(TMyIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "ConvertType", ConvertType);
  ini.WriteString(section, "SourceType", SourceType);
  ini.WriteString(section, "DestType", DestType);
  ini.WriteString(section, "SourceStoreType", SourceStoreType);
}

void TConvertTypeOptions::LoadFromIni(const TMyIniFile& ini, const std::string& section) {
  ConvertType = ini.ReadString(section, "ConvertType", "");
  SourceType = ini.ReadString(section, "SourceType", "");
  DestType = ini.ReadString(section, "DestType", "");
  SourceStoreType = ini.ReadString(section, "SourceStoreType", "");
}

bool TConvertTypeOptions::SameAs(const TDataConvertModel& other) const {
  // A model of another class is never the same.
  const auto* o = dynamic_cast<const TConvertTypeOptions*>(&other);
  return o && ConvertType == o->ConvertType && SourceType == o->SourceType && DestType == o->DestType &&
         SourceStoreType == o->SourceStoreType;
}

std::string TConvertTypeOptions::Describe() const {
  return "ConvertType: " + ConvertType + ", SourceType: " + SourceType + ", DestType: " + DestType +
         ", SourceStoreType: " + SourceStoreType;
}

std::string TConvertTypeOptions::ItemsWord(const std::string& type) {
  if (type == "TableSet") return "tables";
  if (type == "MongoCollectionSet") return "collections";
  return "files";
}

std::string FindSessionSection(const std::string& fileName) {
  std::string text;
  // A file that cannot be read counts as no session file.
  try {
    text = LowerCase(EnsureUtf8(ReadFileBytes(fileName)));
  } catch (const std::exception&) {
    return "";
  }
  // The list order decides, not the order in the file: a text holding both "[export]" and "[load]"
  // gives "Load".
  static const std::pair<const char*, const char*> kSections[] = {
      {"[load]", "Load"}, {"[unload]", "Unload"}, {"[import]", "Import"}, {"[export]", "Export"}, {"[convert]", "Convert"}};
  for (const auto& [needle, name] : kSections)
    if (text.find(needle) != std::string::npos) return name;
  return "";
}

std::optional<TConvertTypeOptions> ReadConvertType(const std::string& fileName) {
  std::string section = FindSessionSection(fileName);
  if (section.empty()) return std::nullopt;
  TConvertTypeOptions t;
  t.LoadFromIni(TMyIniFile(fileName), section);
  // A section with a ConvertType but no stored kinds is refused; the kinds are not derived from
  // the name here.
  if (t.SourceType.empty() || t.DestType.empty()) return std::nullopt;
  return t;
}

}  // namespace veltrastor
