/*
 * Reports what the DBF engine could not read faithfully, for readers that only know the generic
 * TReadIssueSource. Both methods cast to TDBFConnection; FromSummary turns the engine's summary
 * into the generic counts, examples and short-file text.
 */
#include "dbf/source/DBFReadIssueSource.h"

#include "dbf/engine/DBFConnection.h"

namespace veltrastor {

namespace {
// The cap on example messages copied into the report.
constexpr size_t kExamples = 5;
}

void TDBFReadIssueSource::Reset(TDacConnection& connection) const {
  // A connection of another kind fails the cast and is left untouched.
  if (auto* dbf = dynamic_cast<TDBFConnection*>(&connection)) dbf->ResetReadIssues();
}

TReadIssues TDBFReadIssueSource::Issues(const TDacConnection& connection) const {
  const auto* dbf = dynamic_cast<const TDBFConnection*>(&connection);
  if (!dbf) return {};
  return FromSummary(dbf->ReadIssues());
}

TReadIssues TDBFReadIssueSource::FromSummary(const TDBFReadSummary& summary) {
  TReadIssues out;
  out.InvalidValues = static_cast<int64_t>(summary.invalidValues);
  for (size_t i = 0; i < summary.messages.size() && i < kExamples; ++i) out.Examples.push_back(summary.messages[i]);
  out.ShortFile = !summary.shortFiles.empty();
  // E.g. shortFiles {"a", "b"} gives "a; b"; no separator comes before the first.
  for (const auto& text : summary.shortFiles) out.ShortFileText += (out.ShortFileText.empty() ? "" : "; ") + text;
  return out;
}

}  // namespace veltrastor
