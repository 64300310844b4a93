// What a source kind can tell a reader about the values its connection could not read
// faithfully (TReadIssues, DataReader.h). A kind that counts such values registers a
// TReadIssueSource in the class registry under QualifiedClassName(kind, "ReadIssueSource")
// ("UDBFReadIssueSource.TDBFReadIssueSource"); TUniDBReader finds it by its connection's
// provider name, starts it afresh when it opens and asks it at the end of an item. A kind
// without one reports nothing. Stateless: the counts live in the connection. One thread.
#pragma once

#include <memory>
#include <string_view>

#include "app/RttiUtil.h"
#include "io/readers/DataReader.h"

namespace veltrastor {

class TDacConnection;

class TReadIssueSource : public TObject {
 public:
  // Forgets what `connection` met so far: a new reading starts.
  virtual void Reset(TDacConnection& connection) const = 0;
  // What `connection` met since the last Reset, summed over the tables it read.
  virtual TReadIssues Issues(const TDacConnection& connection) const = 0;

  // The source registered for the connection's kind, or null.
  static std::unique_ptr<TReadIssueSource> ForKind(std::string_view providerName);
};

}  // namespace veltrastor
