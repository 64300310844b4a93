/*
 * Reads the DefaultFieldType value of the [DBImport] section of an ini file, and keeps one
 * process-wide TDBImportSettings that Global creates on first use and SetDBImportSettings
 * overwrites.
 */
#include "schema/DBImportSettings.h"

#include <fstream>
#include <string_view>

namespace veltrastor {
namespace {

// Every byte up to and including space counts as blank, so tabs, the CR that getline leaves on CR
// LF lines and other control bytes are trimmed.
std::string_view TrimBlank(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// Case folding covers only A to Z; any other byte, UTF-8 ones included, must match exactly.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

TDBImportSettings& Global() {
  static TDBImportSettings settings;
  return settings;
}

}  // namespace

// A minimal ini read with the program's ini rules: sections and keys without regard to case,
// first duplicate wins, keys and values trimmed, only the first "=" splits, CR LF or LF.
TDBImportSettings TDBImportSettings::LoadFromFile(const std::string& configIniPath) {
  TDBImportSettings result;
  std::ifstream in(configIniPath, std::ios::binary);
  // An unreadable file gives the empty setting, with nothing reported.
  if (!in) return result;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    std::string_view l = TrimBlank(line);
    if (l.empty() || l.front() == ';') continue;
    if (l.front() == '[') {
      auto close = l.find(']');
      // Without a closing "]" the rest of the line is taken as the section name.
      std::string_view name = TrimBlank(l.substr(1, close == std::string_view::npos ? l.npos : close - 1));
      inSection = SameAscii(name, "DBImport");
      continue;
    }
    if (!inSection) continue;
    auto eq = l.find('=');
    // Lines in the section without "=" are skipped.
    if (eq == std::string_view::npos) continue;
    if (SameAscii(TrimBlank(l.substr(0, eq)), "DefaultFieldType")) {
      result.DefaultFieldType = std::string(TrimBlank(l.substr(eq + 1)));
      // Reading ends here, so no line after this key is looked at.
      break;
    }
  }
  return result;
}

const TDBImportSettings& DBImportSettings() { return Global(); }
void SetDBImportSettings(const TDBImportSettings& settings) { Global() = settings; }

}  // namespace veltrastor
