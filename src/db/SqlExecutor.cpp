#include "db/SqlExecutor.h"

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "dac/SqlScript.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {

constexpr size_t npos = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds secrets in one text; positions are byte offsets into it.
class SecretScanner {
 public:
  explicit SecretScanner(std::string_view text) : s_(text) {}

  std::string Run() {
    std::string out;
    out.reserve(s_.size());
    size_t copied = 0;
    for (size_t i = 0; i < s_.size();) {
      size_t literal = SecretLiteralAt(i);
      if (literal == npos) {
        ++i;
        continue;
      }
      size_t end = LiteralEnd(literal);
      out.append(s_.substr(copied, literal + 1 - copied));
      out += "***";
      copied = end;
      i = end;
    }
    out.append(s_.substr(copied));
    return out;
  }

 private:
  // The end of `word` (ASCII, lower case) at pos when it stands there as a whole word's end.
  size_t Word(size_t pos, std::string_view word) const {
    if (pos == npos || pos + word.size() > s_.size()) return npos;
    for (size_t k = 0; k < word.size(); ++k)
      if (Lower(s_[pos + k]) != word[k]) return npos;
    size_t end = pos + word.size();
    if (end < s_.size() && IsWordChar(s_[end])) return npos;
    return end;
  }
  size_t Blanks(size_t pos) const {
    if (pos == npos) return npos;
    while (pos < s_.size() && IsBlank(s_[pos])) ++pos;
    return pos;
  }
  // At least one blank.
  size_t Blanks1(size_t pos) const {
    if (pos == npos || pos >= s_.size() || !IsBlank(s_[pos])) return npos;
    return Blanks(pos);
  }
  bool IsQuote(size_t pos) const { return pos != npos && pos < s_.size() && (s_[pos] == '\'' || s_[pos] == '"'); }
  // The position of the closing quote of the literal opening at `open`, or the text's end.
  size_t LiteralEnd(size_t open) const {
    const char q = s_[open];
    size_t m = open + 1;
    while (m < s_.size()) {
      if (s_[m] == '\\') {
        m += 2;
      } else if (s_[m] == q) {
        if (m + 1 < s_.size() && s_[m + 1] == q) m += 2;
        else return m;
      } else {
        ++m;
      }
    }
    return s_.size();
  }
  // An identifier or a quoted name (a plugin name).
  size_t Name(size_t pos) const {
    if (pos == npos || pos >= s_.size()) return npos;
    if (s_[pos] == '\'' || s_[pos] == '"' || s_[pos] == '`') {
      size_t end = s_.find(s_[pos], pos + 1);
      return end == npos ? npos : end + 1;
    }
    size_t end = pos;
    while (end < s_.size() && IsWordChar(s_[end])) ++end;
    return end == pos ? npos : end;
  }

  // The opening quote of a secret literal introduced by a keyword at i, or npos.
  size_t SecretLiteralAt(size_t i) const {
    const char c = Lower(s_[i]);
    if (c == 'i' && (i == 0 || !IsWordChar(s_[i - 1]))) {
      size_t j = Blanks1(Word(i, "identified"));
      if (j == npos) return npos;
      if (size_t k = Word(j, "by"); k != npos) {
        k = Blanks(k);
        if (size_t p = Blanks1(Word(k, "password")); p != npos) k = p;
        return IsQuote(k) ? k : npos;
      }
      size_t k = Word(j, "via");
      if (k == npos) k = Word(j, "with");
      k = Blanks(Name(Blanks1(k)));
      for (std::string_view w : {"using", "by", "as"}) {
        size_t p = Blanks(Word(k, w));
        if (IsQuote(p)) return p;
      }
      return npos;
    }
    if (c == 'p') {
      size_t j = Word(i, "password");
      if (j == npos) return npos;
      size_t k = Blanks(j);
      if (k < s_.size() && (s_[k] == '(' || s_[k] == '=')) {
        k = Blanks(k + 1);
        return IsQuote(k) ? k : npos;
      }
      // SET PASSWORD FOR user = '...': the user may be quoted; look a short way for "=".
      k = Blanks1(Word(Blanks1(j), "for"));
      if (k == npos) return npos;
      for (size_t m = k; m < s_.size() && m < k + 400 && s_[m] != ';';) {
        if (s_[m] == '\'' || s_[m] == '"' || s_[m] == '`') {
          size_t end = s_.find(s_[m], m + 1);
          if (end == npos) return npos;
          m = end + 1;
        } else if (s_[m] == '=') {
          size_t p = Blanks(m + 1);
          return IsQuote(p) ? p : npos;
        } else {
          ++m;
        }
      }
    }
    return npos;
  }

  std::string_view s_;
};

}  // namespace

std::string MaskSecrets(std::string_view sql) { return SecretScanner(sql).Run(); }

bool TUniSqlExecutor::ExecuteSql(const std::string& script) {
  TLog::Global().Debug(MaskSecrets(script));
  if (!connection_) throw Error("TUniSqlExecutor.ExecuteSql: no connection");
  success_ = true;
  TDacScript runner(*connection_);
  try {
    runner.Execute(script);
  } catch (const TSqlScriptError& e) {
    success_ = false;
    // The error repeats the statement; whoever logs it must not see its secrets.
    throw TSqlScriptError(MaskSecrets(e.what()), e.ServerCode(), e.StatementIndex(), e.Line(),
                          MaskSecrets(e.ServerMessage()));
  } catch (const DatabaseError& e) {
    success_ = false;
    throw DatabaseError(MaskSecrets(e.what()), e.ServerCode());
  } catch (...) {
    success_ = false;
    throw;
  }
  if (connection_->ProviderName() == "DBF") {
    connection_->Close();
    connection_->Open();
  }
  return success_;
}

}  // namespace veltrastor
