/*
 * Splits a script into statements in a single forward scan, then runs them in order on one query.
 * Splitter skips quoted text, bracketed names and comments, so the current delimiter is only
 * matched outside them. Each match flushes the text since start_ as one statement, with leading
 * blanks and comments trimmed and its starting line recorded. A DELIMITER command at a line start,
 * met before any statement text, replaces the delimiter. TDacScript::Execute turns the first
 * database error into a TSqlScriptError that carries the statement's index and line.
 */
#include "dac/SqlScript.h"

#include <cctype>

#include "platform/Text.h"

namespace veltrastor {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// "--" starts a comment; MySQL wants a blank or control character (or the end) after it.
bool DashComment(std::string_view s, size_t i, const TSqlDialect& d) {
  if (i + 1 >= s.size() || s[i] != '-' || s[i + 1] != '-') return false;
  if (!d.HashComments) return true;
  // With HashComments set, "--x" is not a comment, while "-- x" or a final "--" is; any byte at or
  // below a space counts, so tabs and control characters qualify too.
  return i + 2 >= s.size() || static_cast<unsigned char>(s[i + 2]) <= ' ';
}

class Splitter {
 public:
  Splitter(std::string_view s, const TSqlDialect& d) : s_(s), d_(d) {}

  std::vector<TSqlStatement> Run() {
    while (pos_ < s_.size()) {
      // "delimiter" is only taken as a command when it opens a line and the current statement so
      // far holds nothing but blanks and comments; anywhere else it stays ordinary statement text.
      if (AtLineStart() && d_.DelimiterCommand && CurrentIsBlank() && TryDelimiterCommand()) continue;
      char c = s_[pos_];
      if (c == '\'' || c == '"' || c == '`') {
        SkipQuoted(c);
        continue;
      }
      if (c == '[') {
        // A bracketed name (the DBF engine's quoting, "[S;DROP]"); no dialect has "[" elsewhere
        // outside a literal.
        while (pos_ < s_.size() && s_[pos_] != ']') Advance();
        if (pos_ < s_.size()) Advance();
        continue;
      }
      if (DashComment(s_, pos_, d_) || (c == '#' && d_.HashComments)) {
        SkipLineComment();
        continue;
      }
      if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        SkipBlockComment();
        continue;
      }
      // Tested only after quotes and comments were ruled out; a multi-character delimiter such as
      // "$$" is compared whole.
      if (s_.compare(pos_, delimiter_.size(), delimiter_) == 0) {
        Flush(pos_);
        pos_ += delimiter_.size();
        start_ = pos_;
        continue;
      }
      Advance();
    }
    Flush(s_.size());
    return std::move(out_);
  }

 private:
  void Advance() {
    // Stepping through Advance keeps line_ equal to the line of pos_; the plain jump past a
    // delimiter in Run is safe because a delimiter never holds a blank, so never a "\n".
    if (s_[pos_] == '\n') ++line_;
    ++pos_;
  }
  bool AtLineStart() const {
    size_t i = pos_;
    while (i > 0 && (s_[i - 1] == ' ' || s_[i - 1] == '\t')) --i;
    // A "\r" also counts as a line end, so text with CR-only line breaks still finds its line
    // starts.
    return i == 0 || s_[i - 1] == '\n' || s_[i - 1] == '\r';
  }
  // Whether the statement gathered so far holds nothing but blanks and comments.
  bool CurrentIsBlank() const { return StripLeading(start_, pos_).first >= pos_; }

  bool TryDelimiterCommand() {
    size_t i = pos_;
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t')) ++i;
    // At least ten characters are needed: the nine of "delimiter" plus one blank after it that is
    // not a line break, so "delimiter" alone on its line or "delimiterX" is not a command.
    if (s_.size() - i < 10 || !SameText(s_.substr(i, 9), "delimiter") || !IsBlank(s_[i + 9]) ||
        s_[i + 9] == '\n' || s_[i + 9] == '\r')
      return false;
    i += 9;
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t')) ++i;
    size_t b = i;
    while (i < s_.size() && !IsBlank(s_[i])) ++i;
    // A command without a delimiter after it is not taken and stays ordinary text.
    if (i == b) return false;
    delimiter_ = std::string(s_.substr(b, i - b));
    while (i < s_.size() && s_[i] != '\n') ++i;
    while (pos_ < i) Advance();
    // Nothing is flushed here: CurrentIsBlank already showed that the passed-over text held only
    // blanks and comments. The "\n" ending the command line is left for the next step.
    start_ = pos_;
    stmtLine_ = line_;
    return true;
  }

  void SkipQuoted(char q) {
    Advance();
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      // Outside backquotes, a backslash skips the next character where the dialect allows it. A
      // doubled quote, as in 'it''s', is the other escape and is handled after a closing quote.
      if (c == '\\' && d_.BackslashEscapes && q != '`' && pos_ + 1 < s_.size()) {
        Advance();
        Advance();
        continue;
      }
      Advance();
      if (c == q) {
        if (pos_ < s_.size() && s_[pos_] == q) {
          Advance();
          continue;
        }
        return;
      }
    }
  }
  void SkipLineComment() {
    while (pos_ < s_.size() && s_[pos_] != '\n') Advance();
  }
  void SkipBlockComment() {
    Advance();
    Advance();
    while (pos_ < s_.size() && !(s_[pos_] == '*' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/')) Advance();
    if (pos_ < s_.size()) {
      Advance();
      Advance();
    }
  }

  // Passes blanks and comments (but not /*! */ comments) from `from`; returns the position of
  // the first other character and the number of line breaks passed.
  std::pair<size_t, int> StripLeading(size_t from, size_t to) const {
    size_t i = from;
    int lines = 0;
    while (i < to) {
      char c = s_[i];
      if (IsBlank(c)) {
        if (c == '\n') ++lines;
        ++i;
      } else if (DashComment(s_, i, d_) || (c == '#' && d_.HashComments)) {
        while (i < to && s_[i] != '\n') ++i;
      } else if (c == '/' && i + 2 < to && s_[i + 1] == '*' && s_[i + 2] != '!') {
        size_t e = s_.find("*/", i + 2);
        e = (e == std::string_view::npos || e + 2 > to) ? to : e + 2;
        for (size_t k = i; k < e; ++k)
          if (s_[k] == '\n') ++lines;
        i = e;
      } else {
        break;
      }
    }
    return {i, lines};
  }

  void Flush(size_t end) {
    auto [b, lines] = StripLeading(start_, end);
    size_t e = end;
    while (e > b && IsBlank(s_[e - 1])) --e;
    if (e > b) {
      TSqlStatement st;
      st.Text = std::string(s_.substr(b, e - b));
      st.Line = stmtLine_ + lines;
      out_.push_back(std::move(st));
    }
    // Takes the line of the flush point; Run then skips a delimiter without line breaks, so this
    // is the line start_ begins on.
    stmtLine_ = line_;
  }

  std::string_view s_;
  const TSqlDialect& d_;
  std::string delimiter_ = ";";
  size_t pos_ = 0;
  size_t start_ = 0;
  int line_ = 1;      // line of pos_
  int stmtLine_ = 1;  // line of start_
  std::vector<TSqlStatement> out_;
};

}  // namespace

std::vector<TSqlStatement> SplitSqlScript(std::string_view script, const TSqlDialect& dialect) {
  return Splitter(script, dialect).Run();
}

int TDacScript::Execute(std::string_view script) {
  auto statements = SplitSqlScript(script, connection_.ScriptDialect());
  auto query = connection_.NewQuery();
  // One query is reused for every statement, with parameter checking switched off before any SQL
  // is set.
  query->SetParamCheck(false);
  int index = 0;
  for (const auto& st : statements) {
    if (BeforeStatement) BeforeStatement(index, st);
    query->SetSQL(st.Text);
    try {
      query->ExecSQL();
    } catch (const DatabaseError& e) {
      std::string what = e.what();
      std::string server = what;
      size_t crlf = what.find("\r\n");
      // When the message begins with the statement text and CR LF, only the part after it is kept
      // as the server message; otherwise the whole message is kept.
      if (crlf != std::string::npos && what.compare(0, crlf, st.Text) == 0) server = what.substr(crlf + 2);
      throw TSqlScriptError("Statement " + IntToStr(index + 1) + " (line " + IntToStr(st.Line) +
                                ") of the script failed: " + what,
                            e.ServerCode(), index, st.Line, server);
    }
    ++index;
  }
  // Only reached when every statement succeeded; a script that is empty or holds only comments
  // gives 0.
  return index;
}

}  // namespace veltrastor
