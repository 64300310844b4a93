// Query results written out as text: CSV files (RFC 4180) and tab-separated clipboard text.
//
// CSV: fields separated by commas, records ended by CR LF, a title record first; a field that
// holds a comma, a double quote, CR or LF is enclosed in double quotes with its quotes doubled;
// NULL is an empty field; the text is UTF-8 without a byte order mark. WriteCsvFile writes into
// "<file>.part" beside the target and renames it over the target only when every row is
// written; on failure or cancel the part file is removed, so a file of the target's name is
// always complete.
//
// Tab-separated text: cells joined by TAB; a cell that holds a TAB, CR, LF or double quote is
// quoted as in CSV (the form spreadsheets read back); NULL is empty.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

void AppendCsvField(std::string& out, std::string_view value, bool isNull);
void AppendTsvField(std::string& out, std::string_view value, bool isNull);

// Gives the cell's value in `out`; false for NULL.
using TCellReader = std::function<bool(int64_t row, int column, std::string& out)>;
// Told the rows written so far; false cancels.
using TExportProgress = std::function<bool(int64_t rowsWritten)>;

// Writes `rowCount` rows of `titles.size()` columns as CSV to `fileName` (see above). Returns
// false when cancelled (nothing left behind); raises Error naming the file when it can not be
// written (nothing left behind either). Progress is reported every 1000 rows and at the end.
bool WriteCsvFile(const std::string& fileName, const std::vector<std::string>& titles, int64_t rowCount,
                  const TCellReader& cell, const TExportProgress& progress = {});

}  // namespace veltrastor
