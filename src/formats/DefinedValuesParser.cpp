/*
 * Expands substitution variables in a borrowed list of lines. CollectDefines scans every line for
 * DEFINE text and stores each word after the keyword as a definition. ApplyDefines then replaces
 * references to defined names in place. RemainingMacros lists the references that are still
 * undefined. ApplyDefines and RemainingMacros see only the definitions built by the last
 * CollectDefines call.
 */
#include "formats/DefinedValuesParser.h"

#include "platform/Text.h"

namespace veltrastor {

TDefinedValuesParser::TDefinedValuesParser(StringList& lines, TAskValueFunction ask)
    : lines_(lines), ask_(std::move(ask)), define_("DEFINE.*", 0, false), reference_("&&([A-Za-z0-9_]+)", 0, false) {}

// Any character at or below a blank separates words, and quotes are dropped while the text inside
// them is kept. For example, `DEFINE owner="a b"` gives "DEFINE" and "owner=a b", and an unclosed
// quote takes the rest of the text.
std::vector<std::string> SplitCommandLineWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  auto isSep = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  for (;;) {
    while (i < text.size()) {
      while (i < text.size() && isSep(text[i])) ++i;
      if (i + 1 < text.size() && text[i] == '"' && text[i + 1] == '"') {
        i += 2;
        continue;
      }
      break;
    }
    if (i >= text.size()) break;
    std::string word;
    while (i < text.size() && !isSep(text[i])) {
      if (text[i] == '"') {
        ++i;
        while (i < text.size() && text[i] != '"') word += text[i++];
        if (i < text.size()) ++i;
      } else {
        word += text[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

void TDefinedValuesParser::CollectDefines() {
  definitions_.Clear();
  for (const std::string& line : lines_) {
    size_t start = 0;
    while (start < line.size() && define_.Search(line, start)) {
      std::string text(define_.Group(0));
      start = define_.MatchEnd();
      // "name = value" and "name= value" become "name=value" however many blanks there are.
      for (bool changed = true; changed;) {
        std::string before = text;
        text = ReplaceAll(text, " =", "=");
        text = ReplaceAll(text, "= ", "=");
        changed = text != before;
      }
      std::vector<std::string> words = SplitCommandLineWords(text);
      // Word 0 is the DEFINE keyword itself. Each later word becomes its own entry, so "DEFINE a=1
      // b=2" adds two.
      for (size_t w = 1; w < words.size(); ++w) definitions_.Add(words[w]);
    }
  }
}

void TDefinedValuesParser::ApplyDefines() {
  if (definitions_.Empty()) return;
  // Each reference is replaced where it stands, as a whole name: "&&owner" never touches
  // "&&owner2", and a value that itself holds "&&" is not expanded again.
  for (size_t li = 0; li < lines_.Count(); ++li) {
    // A copy, because lines_[li] is overwritten below while matches are still being read from this
    // text.
    const std::string line = lines_[li];
    std::string out;
    size_t copied = 0, start = 0;
    while (start < line.size() && reference_.Search(line, start)) {
      std::string name(reference_.Group(1));
      start = reference_.MatchEnd();
      // An undefined reference is not appended here; since `copied` stays before it, the final
      // append carries it over unchanged.
      if (definitions_.IndexOfName(name) < 0) continue;
      out.append(line, copied, reference_.MatchStart() - copied);
      out += definitions_.Value(name);
      copied = reference_.MatchEnd();
    }
    // `copied` stays 0 only when nothing was substituted, and then the line is left untouched.
    if (copied > 0) {
      out.append(line, copied, std::string::npos);
      lines_[li] = std::move(out);
    }
  }
}

std::string TDefinedValuesParser::AskValue(const std::string& name) const {
  if (!ask_) return {};
  std::optional<std::string> answer = ask_("Set Value", "Enter value for \"" + name + "\"");
  return answer.value_or(std::string());
}

std::vector<std::string> TDefinedValuesParser::RemainingMacros() {
  std::vector<std::string> names;
  for (const std::string& line : lines_) {
    size_t start = 0;
    while (start < line.size() && reference_.Search(line, start)) {
      std::string name(reference_.Group(1));
      start = reference_.MatchEnd();
      if (definitions_.IndexOfName(name) >= 0) continue;
      bool seen = false;
      // SameText makes the check ignore case, so only the first spelling of a name is kept.
      for (const std::string& n : names) seen = seen || SameText(n, name);
      if (!seen) names.push_back(std::move(name));
    }
  }
  return names;
}

}  // namespace veltrastor
