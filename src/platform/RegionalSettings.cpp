/*
 * Builds RegionalSettings from the process environment. Keeps the process default in a
 * function-local static, which DefaultRegionalSettings returns and SetDefaultRegionalSettings
 * overwrites by copy.
 */
#include "platform/RegionalSettings.h"

#include <cstdlib>
#include <string>

namespace veltrastor {

namespace {
RegionalSettings& Storage() {
  static RegionalSettings settings;
  return settings;
}

std::string EnvLocale(const char* category) {
  // LC_ALL overrides the category, which overrides LANG. Unset or empty variables are passed over,
  // and C is the fallback.
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "C";
}

// Locales whose decimal separator is a comma (language part of the locale name).
bool CommaDecimalLanguage(const std::string& loc) {
  static const char* const kComma[] = {"de", "fr", "es", "it", "pt", "nl", "ru", "pl", "cs",
                                       "sk", "hu", "uk", "be", "bg", "ro", "hr", "sl", "sr",
                                       "sv", "da", "fi", "nb", "nn", "no", "tr", "el", "lt",
                                       "lv", "et", "id"};
  // The language is the part before _, . or @: de_DE.UTF-8 gives de.
  std::string lang = loc.substr(0, loc.find_first_of("_.@"));
  for (const char* c : kComma)
    if (lang == c) return true;
  return false;
}
}  // namespace

RegionalSettings RegionalSettings::FromEnvironment() {
  RegionalSettings rs;
  std::string numeric = EnvLocale("LC_NUMERIC");
  if (CommaDecimalLanguage(numeric)) {
    rs.decimalSeparator = ',';
    rs.thousandSeparator = '.';
  }
  std::string lang = EnvLocale("LC_MESSAGES");
  // The codeset and modifier are cut off: fr_FR.UTF-8 gives fr_FR.
  if (lang != "C" && lang != "POSIX") rs.languageName = lang.substr(0, lang.find_first_of(".@"));
  return rs;
}

const RegionalSettings& DefaultRegionalSettings() { return Storage(); }

void SetDefaultRegionalSettings(const RegionalSettings& settings) { Storage() = settings; }

}  // namespace veltrastor
