/*
 * Returns null when nothing is registered under the qualified name, so callers must test the
 * result.
 */
#include "io/readers/ReadIssueSource.h"

namespace veltrastor {

std::unique_ptr<TReadIssueSource> TReadIssueSource::ForKind(std::string_view providerName) {
  const std::string name = QualifiedClassName(providerName, "ReadIssueSource");
  if (!TRttiUtil::IsRegistered(name)) return nullptr;
  return TRttiUtil::CreateAs<TReadIssueSource>(name, "TReadIssueSource");
}

}  // namespace veltrastor
