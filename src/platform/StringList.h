// An ordered list of texts with the original platform's string-list behaviour, which session
// files and option texts rely on: "name=value" entries looked up without regard to case,
// Text joined with CR LF, CommaText and DelimitedText with its quoting rules.
// Plain value type; not shared between threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

class StringList {
 public:
  StringList() = default;
  explicit StringList(std::vector<std::string> items) : items_(std::move(items)) {}

  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const std::string& operator[](size_t i) const { return items_[i]; }
  std::string& operator[](size_t i) { return items_[i]; }
  void Add(std::string s) { items_.push_back(std::move(s)); }
  void Insert(size_t index, std::string s);
  void Delete(size_t index);
  void Clear() { items_.clear(); }
  const std::vector<std::string>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // Index of an entry equal to `s` without regard to ASCII case, or -1.
  int IndexOf(std::string_view s) const;

  // name=value access; names compared without regard to case; only the first "=" splits.
  int IndexOfName(std::string_view name) const;
  std::string Name(size_t index) const;
  std::string ValueFromIndex(size_t index) const;
  std::string Value(std::string_view name) const;  // empty when absent
  // Sets or adds "name=value"; an empty value deletes the entry (as the original does).
  void SetValue(std::string_view name, std::string_view value);

  // Entries joined, each followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, LF or CR; a final line break adds no empty entry.
  void SetText(std::string_view text);

  // Entries separated by `delimiter`; an entry holding a blank, the delimiter, a quote
  // character or a control character is quoted with `quote` (inner quotes doubled).
  std::string DelimitedText(char delimiter = ',', char quote = '"') const;
  // Parses the form above; unquoted entries also end at blanks (the original's rule).
  void SetDelimitedText(std::string_view text, char delimiter = ',', char quote = '"');
  std::string CommaText() const { return DelimitedText(',', '"'); }
  void SetCommaText(std::string_view text) { SetDelimitedText(text, ',', '"'); }

  friend bool operator==(const StringList&, const StringList&) = default;

 private:
  std::vector<std::string> items_;
};

}  // namespace veltrastor
