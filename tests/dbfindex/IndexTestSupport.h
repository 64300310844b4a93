// Helpers of the index tests: the fixture folder and a tag's record numbers in key order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "dbf/index/DbfIndexFile.h"
#include "support/TestSupport.h"

namespace veltrastor::test {

// tests/fixtures/dbf-index/<name>
inline std::string IndexFixture(const std::string& name) { return FixturePath("dbf-index/" + name); }

// The record numbers of a tag in key order (descending tags kept ascending are walked and
// turned round).
inline std::vector<uint32_t> KeyOrder(const TDBFIndexFile& index, int idxNo) {
  std::vector<uint32_t> recNos;
  index.ForEachKey(idxNo, [&](uint32_t recNo, std::string_view) {
    recNos.push_back(recNo);
    return true;
  });
  if (index.Tag(idxNo).descending && index.Tag(idxNo).storedAscending) std::reverse(recNos.begin(), recNos.end());
  return recNos;
}

}  // namespace veltrastor::test
