/*
 * Holds the SQL window's decisions as plain functions. It picks the text to run, then decides
 * whether it is a query or a script from its first word after blanks and comments. It formats the
 * elapsed-time and affected-row texts with the caller's decimal separator. SubstituteSqlVariables
 * collects the DEFINE values and applies them. It then blanks the DEFINE lines, asks once for each
 * name still referenced, and replaces those references in a single pass.
 */
#include "formats/SqlFormRules.h"

#include <charconv>
#include <vector>

#include "platform/StringList.h"
#include "platform/Text.h"

namespace veltrastor {

std::string SqlTextToRun(const std::string& selection, const std::string& whole) {
  return selection.empty() ? whole : selection;
}

namespace {

// Every byte up to space counts as blank, control characters included; UTF-8 bytes (128 and up) do
// not.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text from its first word on: blanks and comments ("-- ", "#", "/* */") skipped.
std::string_view SkipLeadingComments(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (IsBlank(s[i])) {
      ++i;
    } else if (s.compare(i, 2, "--") == 0 || s[i] == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0 && s.compare(i, 3, "/*!") != 0) {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      break;
    }
  }
  return s.substr(i);
}

std::string FirstWord(std::string_view text) {
  std::string_view s = SkipLeadingComments(text);
  size_t n = 0;
  while (n < s.size() && IsWordChar(s[n])) ++n;
  return LowerCase(s.substr(0, n));
}

}  // namespace

bool SqlRunsAsQuery(std::string_view text) {
  // The whole first word must equal an entry: "selects" is no query.
  static const char* const kQueryWords[] = {"select", "pragma", "with", "show", "describe", "desc", "explain"};
  const std::string word = FirstWord(text);
  for (const char* w : kQueryWords)
    if (word == w) return true;
  return false;
}

std::string ElapsedSecondsText(double seconds, char decimalSeparator) {
  char buf[64];
  // to_chars without a precision gives the shortest text that reads back the same value;
  // std::to_string (six decimals) is only the fallback.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, seconds);
  std::string out = ec == std::errc() ? std::string(buf, end) : std::to_string(seconds);
  // Only the point is replaced: 1.5 with ',' gives "1,5", and an exponent such as "e-05" stays as
  // it is.
  for (char& c : out)
    if (c == '.') c = decimalSeparator;
  return out;
}

std::string ScriptProgressText(int64_t total) { return "Executing... " + IntToStr(total) + " Affected"; }

// Integer division counts whole thousands: 999 to 1000 is due, 1000 to 1999 is not.
bool ScriptProgressDue(int64_t before, int64_t after) { return after / 1000 > before / 1000; }

std::string AffectedText(int64_t total) { return IntToStr(total) + " Affected"; }

std::string SecondsLineText(double seconds, char decimalSeparator) {
  return ElapsedSecondsText(seconds, decimalSeparator) + " seconds. ";
}

std::string QueryStatusText(std::optional<int64_t> records, double seconds, char decimalSeparator) {
  std::string out;
  if (records) out = IntToStr(*records) + " record(s)  ";
  return out + ElapsedSecondsText(seconds, decimalSeparator) + " second(s)";
}

std::string SqlWindowCaption(bool source, const std::string& provider, const std::string& what) {
  return std::string(source ? "Source " : "Target ") + provider + ": " + what;
}

std::string SqlFileSavedText(const std::string& file) { return "Sql File \"" + file + "\" Saved"; }

namespace {

// Replaces every "&&name" (the whole run of name characters) whose name has a value in
// `values` (names compared without case), in one pass: a value holding "&&" is not expanded.
std::string ReplaceReferences(const std::string& text, const StringList& values) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A "&&" followed by no name character is copied as ordinary text, one character at a time.
    if (text.compare(i, 2, "&&") == 0) {
      size_t n = i + 2;
      while (n < text.size() && IsWordChar(text[n])) ++n;
      if (n > i + 2) {
        const std::string_view name = std::string_view(text).substr(i + 2, n - i - 2);
        const int index = values.IndexOfName(name);
        if (index >= 0)
          out += values.ValueFromIndex(index);
        else
          out.append(text, i, n - i);
        // Resuming after the name means an inserted value is never scanned again.
        i = n;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

bool IsDefineLine(std::string_view line) {
  std::string_view s = TrimView(line);
  // "DEFINE" must be upper case and stand alone: "DEFINEX=1" is not a definition line.
  return s.substr(0, 6) == "DEFINE" && (s.size() == 6 || IsBlank(s[6]));
}

}  // namespace

TSqlSubstitution SubstituteSqlVariables(const std::string& text, const TAskValueFunction& ask) {
  TSqlSubstitution result;
  StringList lines;
  lines.SetText(text);
  TDefinedValuesParser parser(lines, ask);
  parser.CollectDefines();
  // The definitions' own lines are not SQL; they are blanked before the references are
  // replaced, so that a reference inside one is never asked for.
  for (size_t i = 0; i < lines.Count(); ++i)
    if (IsDefineLine(lines[i])) lines[i].clear();
  // Applying after blanking keeps references inside DEFINE lines from being replaced or asked for.
  parser.ApplyDefines();
  const std::vector<std::string> remaining = parser.RemainingMacros();
  std::string joined;
  for (size_t i = 0; i < lines.Count(); ++i) {
    // Rejoining with '\n' keeps one line per editor line, blanked DEFINE lines included.
    if (i) joined += '\n';
    joined += lines[i];
  }
  StringList answers;
  for (const std::string& name : remaining) {
    std::optional<std::string> answer;
    // With no ask function the answer stays empty, and that counts as unanswered.
    if (ask) answer = ask("Set Value", "Enter value for \"" + name + "\"");
    if (!answer) {
      result.Error = "The substitution variable \"&&" + name +
                     "\" has no value: define it with a line DEFINE " + name +
                     "=value or enter its value when asked. Nothing was run.";
      // Text stays empty here; the earlier answers are dropped.
      return result;
    }
    answers.Add(name + "=" + *answer);
  }
  if (!answers.Empty()) joined = ReplaceReferences(joined, answers);
  result.Text = std::move(joined);
  return result;
}

}  // namespace veltrastor
