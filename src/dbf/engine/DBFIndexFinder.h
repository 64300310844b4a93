// The record finder over a table's production index (IndexOnReading=ikNative): for a WHERE
// term on a field that has a tag of its own (the key expression is the field's name, not
// unique: a unique tag holds one record per key), the record numbers the tag's keys name between the term's bounds.
//
// The scan and SQLite still check every term on every record, so the finder's duty is never
// to miss a record: bounds are widened where the index's order and SQLite's could part —
// character bounds are reduced to their leading printable ASCII (code pages order the other
// bytes differently from UTF-8, and a key is padded with blanks where the value is trimmed),
// numbers are widened by a few parts in 10^12 (the writer's double may differ from ours in
// the last bits), date-times by a second. A tag with a FOR condition holds only the records
// the condition accepts: it serves a scan only when the condition is implied — "!DELETED()"
// always (deleted records are never returned), a logical field when the scan has the term
// field = true. Terms it cannot serve (NULL-safe, <>, blobs, other collations, tags on
// expressions) leave the scan to read every record.
//
// Before a tag first serves a scan (and again when the table has grown), the table's last
// record is looked up in it: an index older than its table misses it. An index that turns out
// damaged or old while searching fails the statement, naming the file and the tag; with
// IgnoreIndexErrors the finder stops using it, the table notes a warning naming the file, and
// the scan reads every record. Used from one thread, with its TDBFData.
#pragma once

#include <memory>
#include <vector>

#include "dbf/engine/DBFData.h"
#include "dbf/index/DbfIndexFile.h"

namespace veltrastor {

class TDBFIndexFinder : public TDBFRecordFinder {
 public:
  // `index` and `data` must outlive the finder.
  TDBFIndexFinder(TDBFData& data, const TDBFIndexFile& index);

  bool FindRecords(const TDBFSearchTerm& term, std::vector<int64_t>& recNos) override;
  bool CanServe(int column) const override;
  void SetScanTerms(const std::vector<TDBFSearchTerm>& terms) override {
    scanTerms_ = &terms;
    served_.clear();
  }
  // The tag that serves column `column` under the scan terms set last, or -1.
  int TagOf(int column) const;

 private:
  // A tag usable for a column, and what its FOR condition asks of a scan.
  struct Candidate {
    int idxNo = -1;
    enum Needs : uint8_t { kNothing, kUnknown, kTrueColumn } needs = kNothing;
    int column = -1;  // kTrueColumn: the logical column that must be true
  };
  // The bounds of the keys a column's terms allow: key bytes for character tags, values for
  // the others; a side without a bound is open.
  struct Range {
    bool hasLo = false, hasHi = false;
    std::string loKey, hiKey;
    long double lo = 0, hi = 0;
  };
  bool Implied(const Candidate& c) const;
  // Narrows `range` by the term; false when the term cannot be served by the tag.
  bool Narrow(const TDBFIndexTag& tag, const TDBFColumn& column, const TDBFSearchTerm& term, Range& range) const;
  // The records of the tag within `range` (0-based, ascending); the table has `count` records.
  bool Find(int idxNo, const Range& range, std::vector<int64_t>& recNos, int64_t count);
  // An index older than its table misses the records added since: the last record must be
  // found under its own key. Throws FormatError naming the tag.
  void CheckLastRecord(int idxNo, int column, TDBFDBase& file, int64_t count);

  TDBFData& data_;
  const TDBFIndexFile& index_;
  std::vector<std::vector<Candidate>> candidates_;  // per column, tags without a condition first
  const std::vector<TDBFSearchTerm>* scanTerms_ = nullptr;
  std::vector<int> served_;  // columns searched already for the current scan
  std::vector<int64_t> checkedCount_;  // per tag: the record count its last record was checked at
  bool disabled_ = false;
};

}  // namespace veltrastor
