/*
 * Supplies the DBF dialect's name quoting and its table-format column-type rewriting.
 * AdjustColumnTypes walks a "name=type" list and passes each type through AdjustDBFColumnType with
 * the format last given to SetTargetFormat.
 */
#include "dbf/source/DBFDBHelper.h"

#include "platform/Text.h"

namespace veltrastor {

std::string TDBFDBHelper::QuoteName(const std::string& name) const {
  // Quoting twice therefore gives "[a]", not "[[a]]".
  if (name.find('[') != std::string::npos) return name;
  return "[" + name + "]";
}

std::string AdjustDBFColumnType(const std::string& type, const std::string& format) {
  if (format == "dfVisualFoxPro" || format == "dfAuto") return type;
  std::string t = LowerCase(type);
  if (t.find("varchar") != std::string::npos) {
    // Only length 255 changes. Any other varchar just loses "var" and comes back lowercased, e.g.
    // "VarChar(40)" -> "char(40)".
    if (t == "varchar(255)") return "char(254)";
    size_t at = t.find("var");
    return t.erase(at, 3);
  }
  if (t.find("datetime") != std::string::npos) return "date";
  if (t == "integer" || t == "double" || t == "float") return "numeric";
  return type;
}

void TDBFDBHelper::AdjustColumnTypes(StringList& types) const {
  for (size_t i = 0; i < types.Count(); ++i) {
    std::string name = types.Name(i);
    // An entry without "=" carries no type and stays as it is.
    if (types[i].find('=') == std::string::npos) continue;
    types[i] = name + "=" + AdjustDBFColumnType(types.ValueFromIndex(i), targetFormat_);
  }
}

}  // namespace veltrastor
