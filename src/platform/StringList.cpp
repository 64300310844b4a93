/*
 * Implements an ordered list of strings with three kinds of access: edits by position,
 * "name=value" entries split at the first "=" and matched with SameText, and whole-list text
 * forms. Value, SetValue and IndexOfName find the first entry with a matching name, so that entry
 * wins when names repeat. Text and SetText work with line breaks, and DelimitedText and
 * SetDelimitedText work with a delimiter and quoting. The parser skips blanks around entries, so
 * the writer quotes any entry that holds one. SetText and SetDelimitedText replace the whole list.
 */
#include "platform/StringList.h"

#include "platform/Text.h"

namespace veltrastor {

namespace {
// Blank means the bytes 1 through space, so NUL is not blank; SetDelimitedText cuts its text at
// the first NUL before it uses this.
inline bool IsBlank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 1 && u <= ' ';
}
}  // namespace

void StringList::Insert(size_t index, std::string s) {
  // An index past the end appends instead of failing: Insert(10, "x") on a 3-entry list puts "x"
  // at position 3.
  if (index > items_.size()) index = items_.size();
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(s));
}

void StringList::Delete(size_t index) {
  // An index out of range is ignored and nothing happens.
  if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

int StringList::IndexOf(std::string_view s) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i], s)) return static_cast<int>(i);
  return -1;
}

int StringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    // An entry without "=" never matches, so a bare "abc" is not found by IndexOfName("abc"); an
    // entry "=x" has an empty name.
    size_t eq = items_[i].find('=');
    if (eq != std::string::npos && SameText(std::string_view(items_[i]).substr(0, eq), name))
      return static_cast<int>(i);
  }
  return -1;
}

std::string StringList::Name(size_t index) const {
  // at() throws std::out_of_range for a bad index, whereas Insert clamps and Delete ignores.
  const std::string& s = items_.at(index);
  size_t eq = s.find('=');
  // The entry is split at the first "=": for "a=b=c" the name is "a" and the value is "b=c". An
  // entry with no "=" has an empty name and an empty value.
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string StringList::ValueFromIndex(size_t index) const {
  const std::string& s = items_.at(index);
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

std::string StringList::Value(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(static_cast<size_t>(i));
}

void StringList::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  // An empty value removes the entry rather than storing "name=", so Value returns the same empty
  // string for an absent name and for an empty value.
  if (value.empty()) {
    if (i >= 0) Delete(static_cast<size_t>(i));
    return;
  }
  std::string entry = std::string(name) + "=" + std::string(value);
  // The whole entry is replaced, so the stored name takes the spelling passed here rather than the
  // case of the old entry.
  if (i >= 0)
    items_[static_cast<size_t>(i)] = std::move(entry);
  else
    items_.push_back(std::move(entry));
}

std::string StringList::Text() const {
  std::string r;
  for (const auto& s : items_) {
    r += s;
    // Every entry, the last one included, ends in CR LF: a one-entry list "a" gives "a\r\n" and an
    // empty list gives "".
    r += "\r\n";
  }
  return r;
}

void StringList::SetText(std::string_view text) {
  items_.clear();
  size_t start = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      items_.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break, while two CRs give an empty entry between them; "a\r\n\nb"
      // yields "a", "", "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  // Text after the last break becomes a final entry; a trailing break adds no entry.
  if (start < text.size()) items_.emplace_back(text.substr(start));
}

std::string StringList::DelimitedText(char delimiter, char quote) const {
  // A single empty entry is written as two quote characters so that it parses back as one empty
  // entry. An empty list gives "".
  if (items_.size() == 1 && items_[0].empty()) return std::string(2, quote);
  std::string r;
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string& s = items_[i];
    bool needsQuote = false;
    for (char c : s) {
      // Bytes 0x80 and above are greater than space when unsigned, so UTF-8 text on its own does
      // not force quoting.
      if (static_cast<unsigned char>(c) <= ' ' || c == delimiter || c == quote) {
        needsQuote = true;
        break;
      }
    }
    if (i > 0) r += delimiter;
    if (needsQuote) {
      r += quote;
      for (char c : s) {
        // A quote inside the entry is doubled, so a"b is written as "a""b".
        if (c == quote) r += quote;
        r += c;
      }
      r += quote;
    } else {
      r += s;
    }
  }
  return r;
}

void StringList::SetDelimitedText(std::string_view text, char delimiter, char quote) {
  items_.clear();
  // A NUL ends the text, as it ends the original's character pointer.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  size_t p = 0, n = text.size();
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    std::string s;
    // A quoted entry runs to the first quote that is not doubled, and a missing closing quote
    // takes the rest of the text. Text that follows a closing quote directly starts another entry.
    if (text[p] == quote) {
      ++p;
      while (p < n) {
        if (text[p] == quote) {
          if (p + 1 < n && text[p + 1] == quote) {
            s += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += text[p++];
      }
    } else {
      size_t b = p;
      while (p < n && static_cast<unsigned char>(text[p]) > ' ' && text[p] != delimiter) ++p;
      s.assign(text.substr(b, p - b));
    }
    items_.push_back(std::move(s));
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == delimiter) {
      // A delimiter that is the very last byte adds a trailing empty entry, so "a," gives "a" and
      // "". In "a, " the blank follows the delimiter, so the result is just "a".
      if (p + 1 == n) items_.emplace_back();
      do {
        ++p;
      } while (p < n && IsBlank(text[p]));
    }
  }
}

}  // namespace veltrastor
