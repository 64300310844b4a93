/*
 * Finds the record numbers a production-index tag gives for a WHERE term on one column, so a scan
 * reads only those records. The constructor matches each column to the tags keyed on it and works
 * out which FOR conditions a scan can satisfy. SetScanTerms names the scan's terms. FindRecords
 * then picks the first implied candidate, folds every term on that column into one Range through
 * Narrow, checks the table's last record once per record count, and walks the tag with Find.
 * served_ and checkedCount_ carry state between calls, and disabled_ ends all use after an ignored
 * index error.
 */
#include "dbf/engine/DBFIndexFinder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dbf/index/IndexKeys.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {

// Parses exactly n decimal characters at pos into out. It is false when the text is too short, or
// when from_chars stops before the end of the span, so "2a" fails.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  auto r = std::from_chars(s.data() + pos, s.data() + pos + n, out);
  return r.ec == std::errc() && r.ptr == s.data() + pos + n;
}

// The day of a "yyyy-mm-dd..." text; false when the text does not start with a valid date.
bool LeadingDate(std::string_view s, int32_t& days) {
  int y, m, d;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !Digits(s, 0, 4, y) || !Digits(s, 5, 2, m) ||
      !Digits(s, 8, 2, d) || !IsValidDate(y, m, d))
    return false;
  // A day count from the civil date; Narrow turns it into the Julian day the numeric keys hold.
  days = DaysFromCivil(y, m, d);
  return true;
}

// The fraction of the day a " hh:nn:ss" after the date gives; 0 when absent, false when unreadable.
bool TimeOfDay(std::string_view s, long double& fraction) {
  fraction = 0;
  // Exactly ten characters is a bare date, read as midnight with fraction 0.
  if (s.size() == 10) return true;
  int h, n, sec = 0;
  if (s.size() < 16 || (s[10] != ' ' && s[10] != 'T') || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, n))
    return false;
  // Seconds are optional, so "2020-01-05 10:30" reads as 10:30:00. When a third pair follows a
  // colon, it must be digits.
  if (s.size() >= 19 && s[16] == ':' && !Digits(s, 17, 2, sec)) return false;
  // Example: 06:00:00 gives 21600 / 86400 = 0.25 of the day.
  fraction = (h * 3600.0L + n * 60.0L + sec) / 86400.0L;
  return true;
}

}  // namespace

// Fills candidates_ per column with every non-unique tag whose key is exactly that column's field
// and whose key type suits the column's SQL type. checkedCount_ starts at -1 per tag, so the first
// FindRecords on any tag runs CheckLastRecord.
TDBFIndexFinder::TDBFIndexFinder(TDBFData& data, const TDBFIndexFile& index) : data_(data), index_(index) {
  const auto& columns = data_.Columns();
  candidates_.resize(columns.size());
  checkedCount_.assign(static_cast<size_t>(index_.GetIndexCount()), -1);
  for (size_t c = 0; c < columns.size(); ++c) {
    const TDBFFieldDef& field = columns[c].field;
    for (int i = 0; i < index_.GetIndexCount(); ++i) {
      const TDBFIndexTag& tag = index_.Tag(i);
      // A unique tag keeps one entry per distinct key: it does not name every record of a key.
      if (tag.fieldNo != columns[c].fieldNo || tag.unique) continue;
      bool usable = false;
      switch (columns[c].sqlType) {
        case TDBFSqlType::Varchar:
          // Character tags serve only plain, non-binary character fields, whose key bytes Narrow
          // compares with the ASCII prefix of a text bound.
          usable = tag.keyType == 'C' && field.type == 'C' && !field.isBinary;
          break;
        case TDBFSqlType::Numeric: case TDBFSqlType::BigInt: case TDBFSqlType::Integer:
        case TDBFSqlType::Double: case TDBFSqlType::Date: case TDBFSqlType::DateTime:
          // Numeric-keyed tags serve numeric and date columns, except key types '@' and 'Y'. A
          // column left with no candidate makes CanServe false.
          usable = IsNumericKey(tag) && tag.keyType != '@' && tag.keyType != 'Y';
          break;
        default:
          break;
      }
      if (!usable) continue;
      Candidate k;
      k.idxNo = i;
      // A filter is usable in only two shapes. .NOT. DELETED() gives kNothing and is always
      // implied. A bare logical field of the table gives kTrueColumn. Any other condition, or a
      // filter whose text was not kept, stays kUnknown and the tag is dropped.
      if (tag.hasFilter) {
        k.needs = Candidate::kUnknown;
        const TDBFExpression& filter = tag.parsedFilter;
        if (!filter.Empty()) {
          const auto& nodes = filter.Nodes();
          const TDBFExpressionNode& root = filter.Root();
          if (root.kind == TDBFExpressionKind::etOperation && root.text == ".NOT." && root.args.size() == 1 &&
              nodes[static_cast<size_t>(root.args[0])].kind == TDBFExpressionKind::etFunction &&
              nodes[static_cast<size_t>(root.args[0])].text == "DELETED") {
            k.needs = Candidate::kNothing;
          } else if (root.kind == TDBFExpressionKind::etField && root.type == 'L') {
            // Looks up the table column of the logical field; if none has that field number, the
            // candidate stays kUnknown and is dropped.
            for (size_t col = 0; col < columns.size(); ++col)
              if (columns[col].fieldNo == root.fieldNo) {
                k.needs = Candidate::kTrueColumn;
                k.column = static_cast<int>(col);
              }
          }
        }
      }
      auto& list = candidates_[c];
      // Unfiltered tags go to the front so TagOf prefers them. Filtered tags, including a .NOT.
      // DELETED() one, are appended in tag order.
      if (k.needs == Candidate::kNothing && !tag.hasFilter) list.insert(list.begin(), k);
      else if (k.needs != Candidate::kUnknown) list.push_back(k);
    }
  }
}

// A kTrueColumn candidate is implied only when the current scan has an Eq term on that logical
// column with key 1, as an integer or a real. Without scan terms it is never implied.
bool TDBFIndexFinder::Implied(const Candidate& c) const {
  if (c.needs == Candidate::kNothing) return true;
  if (c.needs != Candidate::kTrueColumn || !scanTerms_) return false;
  for (const TDBFSearchTerm& t : *scanTerms_)
    if (t.column == c.column && t.op == TDBFSearchOp::Eq &&
        ((t.key.kind == TDBFKey::kInteger && t.key.integer == 1) || (t.key.kind == TDBFKey::kReal && t.key.real == 1)))
      return true;
  return false;
}

// Returns the first implied candidate of the column, so an unfiltered tag wins over a filtered
// one; -1 for a column out of range.
int TDBFIndexFinder::TagOf(int column) const {
  if (column < 0 || static_cast<size_t>(column) >= candidates_.size()) return -1;
  for (const Candidate& c : candidates_[static_cast<size_t>(column)])
    if (Implied(c)) return c.idxNo;
  return -1;
}

// Looks only at whether candidates exist, not at whether their filters are implied by the scan;
// FindRecords may still refuse through TagOf.
bool TDBFIndexFinder::CanServe(int column) const {
  return !disabled_ && column >= 0 && static_cast<size_t>(column) < candidates_.size() &&
         !candidates_[static_cast<size_t>(column)].empty();
}

bool TDBFIndexFinder::FindRecords(const TDBFSearchTerm& term, std::vector<int64_t>& recNos) {
  const int idxNo = TagOf(term.column);
  // A <> term never becomes a single key range, so it is never served.
  if (disabled_ || idxNo < 0 || term.op == TDBFSearchOp::Ne) return false;
  // Every term of the scan on this column makes one range, searched once.
  if (std::find(served_.begin(), served_.end(), term.column) != served_.end()) return false;
  const TDBFIndexTag& tag = index_.Tag(idxNo);
  const TDBFColumn& column = data_.Columns()[static_cast<size_t>(term.column)];
  Range range;
  // The term being asked about must be servable. The other terms on the column only narrow the
  // range further. A Narrow that fails leaves the range untouched, so the range can only stay
  // wider.
  if (!Narrow(tag, column, term, range)) return false;
  if (scanTerms_)
    for (const TDBFSearchTerm& t : *scanTerms_)
      if (&t != &term && t.column == term.column) Narrow(tag, column, t, range);
  // Marks the column before searching, so later terms on it in this scan are not searched again;
  // SetScanTerms clears the list.
  served_.push_back(term.column);
  try {
    // The records the table has now (it may have grown since it was opened).
    TDBFDBase* file = data_.AcquireFile();
    // Release hands the file back to data_ on every exit, including the throws below.
    struct Release {
      TDBFData& data;
      TDBFDBase* file;
      ~Release() { data.ReleaseFile(file); }
    } release{data_, file};
    const int64_t count = file->RecordCount();
    // The last-record check runs on the tag's first use and again whenever the record count
    // differs from the one checked. For example, a table that grew from 100 to 101 records is
    // checked again at record 101.
    if (checkedCount_[static_cast<size_t>(idxNo)] != count) {
      CheckLastRecord(idxNo, term.column, *file, count);
      checkedCount_[static_cast<size_t>(idxNo)] = count;
    }
    return Find(idxNo, range, recNos, count);
  } catch (const Error& e) {
    // Without ignoreIndexErrors the error fails the statement. With it, the finder disables itself
    // for good, notes a warning, and this term falls to reading every record.
    if (!data_.Options().ignoreIndexErrors) throw;
    disabled_ = true;
    data_.NoteIndexProblem(std::string("The production index of ") + data_.FileName() +
                           " is no longer used: " + e.what());
    return false;
  }
}

bool TDBFIndexFinder::Narrow(const TDBFIndexTag& tag, const TDBFColumn& column, const TDBFSearchTerm& term,
                             Range& range) const {
  if (term.op == TDBFSearchOp::Ne) return false;
  // Eq sets both sides; Gt and Ge set only the lower bound, Lt and Le only the upper. Find keeps
  // keys equal to a bound, so Gt and Lt let extra records through, which the scan filters out.
  const bool lower = term.op == TDBFSearchOp::Eq || term.op == TDBFSearchOp::Gt || term.op == TDBFSearchOp::Ge;
  const bool upper = term.op == TDBFSearchOp::Eq || term.op == TDBFSearchOp::Lt || term.op == TDBFSearchOp::Le;
  if (tag.keyType == 'C') {
    if (term.key.kind != TDBFKey::kText) return false;
    // The leading printable ASCII of the bound orders alike in every code page and in UTF-8.
    const std::string& text = term.key.text;
    size_t ascii = 0;
    while (ascii < text.size() && text[ascii] >= 0x20 && text[ascii] <= 0x7E) ++ascii;
    const bool whole = ascii == text.size();
    // A nullable tag's non-NULL keys start with one 0x80 byte before the text, as Compute writes
    // them, so the bound carries it too.
    const size_t prefix = tag.nullable ? 1 : 0;
    const size_t kl = tag.keyLength;
    auto bound = [&](char fill) {
      std::string k(kl, fill);
      if (prefix) k[0] = '\x80';
      // Copies at most the key's text width; a longer bound is cut to keyLength - prefix bytes.
      std::memcpy(k.data() + prefix, text.data(), std::min(ascii, kl - prefix));
      return k;
    };
    // From the bound followed by zero bytes (any key that starts with it) to the bound
    // followed by blanks (an equal value: its stored blanks and control characters are
    // trimmed) or by 0xFF bytes (anything that starts with it).
    if (lower) {
      std::string lo = bound('\0');
      // Several terms intersect: the lower side keeps the larger key and the upper side the
      // smaller, compared bytewise by std::string.
      if (!range.hasLo || lo > range.loKey) range.loKey = std::move(lo);
      range.hasLo = true;
    }
    if (upper) {
      // Example with key length 8: Eq "ab" gives hi "ab" plus six blanks; Le "ab" gives "ab" plus
      // six 0xFF bytes.
      std::string hi = bound(term.op == TDBFSearchOp::Eq && whole ? ' ' : '\xFF');
      if (!range.hasHi || hi < range.hiKey) range.hiKey = std::move(hi);
      range.hasHi = true;
    }
    return true;
  }
  long double lo = 0, hi = 0;
  if (column.sqlType == TDBFSqlType::Date || column.sqlType == TDBFSqlType::DateTime) {
    int32_t days = 0;
    if (term.key.kind != TDBFKey::kText || !LeadingDate(term.key.text, days)) return false;
    long double fraction = 0;
    // One second is 1/86400 of a day on the same Julian-day scale as the keys.
    const long double day = JulianDay(days);
    const long double second = 1.0L / 86400;
    if (column.sqlType == TDBFSqlType::Date) {
      lo = hi = day;  // a longer bound ("2020-01-05 10:00") sorts after its day and before the next
    } else if (TimeOfDay(term.key.text, fraction)) {
      lo = day + fraction - second;
      hi = day + fraction + second;
    } else {
      // A date followed by an unreadable time spans its whole day, plus a second on each side.
      lo = day - second;
      hi = day + 1 + second;
    }
  } else {
    long double v;
    if (term.key.kind == TDBFKey::kInteger) v = static_cast<long double>(term.key.integer);
    else if (term.key.kind == TDBFKey::kReal) v = term.key.real;
    else return false;
    if (std::isnan(v)) return false;
    // Example: v = 1000 gives slack 1000e-12 + 1e-12, about 1.001e-9. The added 1e-12 keeps the
    // range from being zero-wide at v = 0.
    const long double slack = std::fabs(v) * 1e-12L + 1e-12L;
    lo = v - slack;
    hi = v + slack;
  }
  if (lower) {
    // Numeric bounds intersect like key bounds: the larger lower and the smaller upper win.
    range.lo = range.hasLo ? std::max(range.lo, lo) : lo;
    range.hasLo = true;
  }
  if (upper) {
    range.hi = range.hasHi ? std::min(range.hi, hi) : hi;
    range.hasHi = true;
  }
  return true;
}

// Reads the last record's value of the column and builds an Eq term from it. Record count - 1 must
// then be among the records Find returns for that term.
void TDBFIndexFinder::CheckLastRecord(int idxNo, int column, TDBFDBase& file, int64_t count) {
  // A filtered tag need not hold the last record.
  if (count == 0 || index_.Tag(idxNo).hasFilter) return;
  const TDBFColumn& col = data_.Columns()[static_cast<size_t>(column)];
  TDBFSearchTerm term;
  term.column = column;
  term.op = TDBFSearchOp::Eq;
  try {
    // Record numbers are 0-based here, so count - 1 is the last record.
    file.SetRecNo(count - 1);
    TDBFSqlValue v;
    ColumnSqlValue(col, file, v);
    switch (v.kind) {
      case TDBFSqlValue::kInteger: term.key.kind = TDBFKey::kInteger; term.key.integer = v.integer; break;
      case TDBFSqlValue::kReal: term.key.kind = TDBFKey::kReal; term.key.real = v.real; break;
      case TDBFSqlValue::kText: term.key.kind = TDBFKey::kText; term.key.text = std::string(v.text); break;
      default: return;  // NULL: no key to look for
    }
  } catch (const Error&) {
    return;  // an undecodable value: the statement reports it when it reads the record
  }
  Range range;
  // A value the tag cannot bound, such as text with no leading date on a date column, skips the
  // check.
  if (!Narrow(index_.Tag(idxNo), col, term, range)) return;
  std::vector<int64_t> found;
  Find(idxNo, range, found, count);
  // Find returns its numbers sorted, which binary_search needs.
  if (!std::binary_search(found.begin(), found.end(), count - 1))
    throw FormatError("Damaged index: the table's last record (" + std::to_string(count) + ") is not in tag " +
                      index_.Tag(idxNo).name + " of index file \"" + index_.FileName() +
                      "\"; the index is older than the table");
}

// Turns the range into two key tests for index_.Scan. before marks keys that lie ahead of the
// range in walk order, and after marks keys past it.
bool TDBFIndexFinder::Find(int idxNo, const Range& range, std::vector<int64_t>& recNos, int64_t count) {
  const TDBFIndexTag& tag = index_.Tag(idxNo);
  // Stored descending (MDX): the walk meets the upper bound first.
  const bool reversed = tag.descending && !tag.storedAscending;
  const bool lower = range.hasLo, upper = range.hasHi;
  TDBFIndexFile::KeyTest before, after;
  if (tag.keyType == 'C') {
    const size_t kl = tag.keyLength;
    const std::string lo = range.loKey, hi = range.hiKey;
    // Compares only the first min(keyLength, key size) bytes, so a key shorter than the bound
    // compares on its own length.
    auto cmp = [kl](std::string_view key, const std::string& b) {
      return std::memcmp(key.data(), b.data(), std::min(kl, key.size()));
    };
    auto below = [=](std::string_view k) { return lower && cmp(k, lo) < 0; };
    auto above = [=](std::string_view k) { return upper && cmp(k, hi) > 0; };
    // For a reversed tag the walk meets high keys first, so the above-the-range test marks the
    // keys that come before the range.
    before = reversed ? TDBFIndexFile::KeyTest(above) : TDBFIndexFile::KeyTest(below);
    after = reversed ? TDBFIndexFile::KeyTest(below) : TDBFIndexFile::KeyTest(above);
  } else {
    const long double lo = range.lo, hi = range.hi;
    const TIndexFileType kind = index_.FileType();
    const TDBFIndexTag* t = &tag;
    // A key that is no number (NULL) sorts first in the file: before every bound.
    auto value = [=](std::string_view k, long double& out) { return KeyNumber(*t, kind, k, out); };
    auto below = [=](std::string_view k) {
      long double x;
      // In either walk order, a key KeyNumber cannot read tests only as lying before the range,
      // never past it.
      return !value(k, x) ? !reversed : lower && x < lo;
    };
    auto above = [=](std::string_view k) {
      long double x;
      return !value(k, x) ? reversed : upper && x > hi;
    };
    before = reversed ? TDBFIndexFile::KeyTest(above) : TDBFIndexFile::KeyTest(below);
    after = reversed ? TDBFIndexFile::KeyTest(below) : TDBFIndexFile::KeyTest(above);
  }
  recNos.clear();
  index_.Scan(idxNo, before, after, [&](uint32_t recNo, std::string_view) {
    // Entry numbers are 1-based, so one above count names a record the table does not have.
    if (recNo > count)
      throw FormatError("Damaged index: an entry names record " + std::to_string(recNo) + " of a table of " +
                        std::to_string(count) + " records (index file \"" + index_.FileName() + "\", tag " +
                        tag.name + ")");
    // Converted to the 0-based numbers the scan uses.
    recNos.push_back(static_cast<int64_t>(recNo) - 1);
    return true;
  });
  // Sorted and deduplicated, so the result is ascending and CheckLastRecord can binary_search it.
  std::sort(recNos.begin(), recNos.end());
  recNos.erase(std::unique(recNos.begin(), recNos.end()), recNos.end());
  return true;
}

}  // namespace veltrastor
