// The DBF kind's TReadIssueSource: what the engine behind a DBF connection could not read
// faithfully since the reader opened (values read as NULL, each record's field counted once
// however often the statements read it; tables whose file ends before the records its header
// announces), summed over the tables the statements read. Registered by RegisterDbfDBClasses
// as "UDBFReadIssueSource.TDBFReadIssueSource".
#pragma once

#include "io/readers/ReadIssueSource.h"

namespace veltrastor {

struct TDBFReadSummary;

class TDBFReadIssueSource : public TReadIssueSource {
 public:
  // Nothing for a connection of another kind or one that is not open.
  void Reset(TDacConnection& connection) const override;
  TReadIssues Issues(const TDacConnection& connection) const override;

  // The summary as a reader reports it: the first five messages as examples, the short
  // files' texts joined with "; ".
  static TReadIssues FromSummary(const TDBFReadSummary& summary);
};

}  // namespace veltrastor
