// Substitution variables of SQL scripts: lines "DEFINE name=value" set values, and every
// reference "&&name" in the script is replaced by its value. Names are letters, digits and
// "_" and are compared without regard to case. Works on the caller's lines (borrowed);
// owns its definitions. Used by one thread (the SQL window's).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Regex.h"
#include "platform/StringList.h"

namespace veltrastor {

// Asks the user for a text: (caption, prompt) -> the answer, or nullopt when cancelled.
using TAskValueFunction = std::function<std::optional<std::string>(const std::string&, const std::string&)>;

class TDefinedValuesParser {
 public:
  // Requires: `lines` outlives the parser.
  explicit TDefinedValuesParser(StringList& lines, TAskValueFunction ask = {});

  // Rebuilds the definitions from the lines.
  void CollectDefines();
  // Replaces every reference to a defined name in the lines; other references stay.
  void ApplyDefines();
  // Asks for the value of `name` ("Set Value", "Enter value for "name""); empty when the
  // user cancels or there is nobody to ask.
  std::string AskValue(const std::string& name) const;
  // Names referenced in the lines and not defined, in order of first appearance, once each.
  std::vector<std::string> RemainingMacros();

  const StringList& Definitions() const { return definitions_; }

 private:
  StringList& lines_;
  TAskValueFunction ask_;
  StringList definitions_;
  Regex define_;
  Regex reference_;
};

// Splits a text into words the way a command line is split: blanks and control characters
// separate words, a double-quoted stretch belongs to one word and loses its quotes, and a
// leading pair of double quotes is skipped.
std::vector<std::string> SplitCommandLineWords(std::string_view text);

}  // namespace veltrastor
