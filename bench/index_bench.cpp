// DBF index speed:
//   bench_index gen <dir> <rows>   writes <dir>/FOX.dbf (FoxPro 2) with FOX.cdx and
//                                  <dir>/DB4.dbf (dBase IV) with DB4.mdx: fields ID N(10),
//                                  NAME C(20), AMOUNT N(12,2); ID a permutation of 1..rows,
//                                  tags ID (both) and NAME (CDX)
//   bench_index run <dir> <rows>   prints "label: value" lines for each table:
//     open ms            opening the table with its production index (header and tag
//                        descriptions only: no tree node is read)
//     eq native ms       SELECT * ... WHERE ID = k, records from the index (IndexOnReading=ikNative)
//     eq scan ms         the same with the index set aside: a full scan checking the term
//     range native/scan  SELECT * ... WHERE ID BETWEEN a AND b over 1% of the rows
//   and the ratios scan / native.
// The generator writes the documented layouts directly (docs/formats/dbf-table.md) and the
// indexes through TIndexFileWriter.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "dbf/engine/DBFData.h"
#include "dbf/engine/DBFDatabase.h"
#include "dbf/engine/DBFDirectCommand.h"
#include "dbf/index/IndexFileWriter.h"
#include "dbf/index/IndexKeys.h"

using namespace veltrastor;

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

constexpr uint32_t kRecLen = 1 + 10 + 20 + 12;

uint32_t IdOf(uint64_t recNo, uint64_t rows) { return static_cast<uint32_t>((recNo - 1) * 7919 % rows + 1); }

void WriteTable(const std::string& path, uint8_t version, uint64_t rows) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  unsigned char h[32] = {};
  const uint16_t headerLen = 32 + 3 * 32 + 1;
  h[0] = version;
  h[1] = 126;
  h[2] = 12;
  h[3] = 13;
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<unsigned char>(rows >> (8 * i));
  h[8] = headerLen & 0xFF;
  h[9] = headerLen >> 8;
  h[10] = kRecLen & 0xFF;
  h[11] = kRecLen >> 8;
  h[28] = 0x01;  // a production index exists
  h[29] = 0x03;  // code page 1252
  std::fwrite(h, 1, 32, f);
  struct Field {
    const char* name;
    char type;
    uint8_t length, decimals;
    uint32_t offset;
  } fields[] = {{"ID", 'N', 10, 0, 1}, {"NAME", 'C', 20, 0, 11}, {"AMOUNT", 'N', 12, 2, 31}};
  for (const Field& fd : fields) {
    unsigned char d[32] = {};
    std::memcpy(d, fd.name, std::strlen(fd.name));
    d[11] = static_cast<unsigned char>(fd.type);
    for (int i = 0; i < 4; ++i) d[12 + i] = static_cast<unsigned char>(fd.offset >> (8 * i));
    d[16] = fd.length;
    d[17] = fd.decimals;
    std::fwrite(d, 1, 32, f);
  }
  std::fputc(0x0D, f);
  std::vector<char> buf(kRecLen * 4096);
  size_t used = 0;
  for (uint64_t r = 1; r <= rows; ++r) {
    char rec[kRecLen + 1];
    const uint32_t id = IdOf(r, rows);
    const std::string name = "N" + std::to_string(id * 2654435761u % 100000000u);
    std::snprintf(rec, sizeof rec, " %10u%-20s%12.2f", id, name.c_str(),
                  (static_cast<double>(id % 2000000) - 1000000) / 100);
    std::memcpy(buf.data() + used, rec, kRecLen);
    used += kRecLen;
    if (used == buf.size() || r == rows) {
      std::fwrite(buf.data(), 1, used, f);
      used = 0;
    }
  }
  std::fputc(0x1A, f);
  std::fclose(f);
}

void Generate(const std::string& dir, uint64_t rows) {
  WriteTable(dir + "/FOX.dbf", 0xF5, rows);
  WriteTable(dir + "/DB4.dbf", 0x8B, rows);
  std::vector<uint32_t> recOfId(rows + 1);
  for (uint64_t r = 1; r <= rows; ++r) recOfId[IdOf(r, rows)] = static_cast<uint32_t>(r);
  TIndexTagData cdxId, mdxId, cdxName;
  cdxId.name = mdxId.name = "ID";
  cdxId.expression = mdxId.expression = "ID";
  cdxId.keyType = mdxId.keyType = 'N';
  cdxId.keyLength = 8;
  mdxId.keyLength = 12;
  unsigned char key[12];
  for (uint64_t id = 1; id <= rows; ++id) {
    SortableDouble(static_cast<double>(id), key);
    cdxId.Add(std::string_view(reinterpret_cast<char*>(key), 8), recOfId[id]);
    DBaseNumeric(std::to_string(id), key);
    mdxId.Add(std::string_view(reinterpret_cast<char*>(key), 12), recOfId[id]);
  }
  cdxName.name = "NAME";
  cdxName.expression = "NAME";
  cdxName.keyLength = 20;
  std::vector<std::pair<std::string, uint32_t>> names;
  names.reserve(rows);
  for (uint64_t r = 1; r <= rows; ++r)
    names.emplace_back(CharKey("N" + std::to_string(IdOf(r, rows) * 2654435761u % 100000000u), 20),
                       static_cast<uint32_t>(r));
  std::sort(names.begin(), names.end());
  for (const auto& [k, r] : names) cdxName.Add(k, r);
  TIndexFileWriter::WriteCdx(dir + "/FOX.cdx", {cdxId, cdxName});
  TIndexFileWriter::WriteMdx(dir + "/DB4.mdx", "DB4", 20261213, {mdxId});
}

// Runs `sql` to its end, fetching every value; returns the rows.
int64_t Run(TDBFDatabase& db, const std::string& sql) {
  std::string text = sql;
  size_t tail = 0;
  sqlite3_stmt* stmt = TDBFDirectCommand::Prepare(db, text, 0, tail);
  int64_t rows = 0;
  int rc;
  uint64_t sum = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    ++rows;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) sum += static_cast<uint64_t>(sqlite3_column_bytes(stmt, i));
  }
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "bench_index: %s: %s\n", sql.c_str(), sqlite3_errmsg(db.Handle()));
    std::exit(1);
  }
  sqlite3_finalize(stmt);
  return rows + static_cast<int64_t>(sum & 0);
}

struct Figures {
  double open = 0, eqNative = 0, eqScan = 0, rangeNative = 0, rangeScan = 0;
};

Figures Measure(const std::string& dir, const std::string& table, uint64_t rows) {
  Figures f;
  TDBFConnectionOptions options;
  options.database = dir;
  // Opening: the median of several opens, each in a fresh engine.
  std::vector<double> opens;
  for (int i = 0; i < 7; ++i) {
    TDBFDatabase db(options);
    auto t = Clock::now();
    TDBFTable* tbl = db.GetTable(table);
    opens.push_back(Ms(t));
    if (!tbl || !tbl->Data() || !tbl->Data()->IndexFile()) {
      std::fprintf(stderr, "bench_index: %s opened without its index\n", table.c_str());
      std::exit(1);
    }
  }
  std::sort(opens.begin(), opens.end());
  f.open = opens[opens.size() / 2];

  TDBFDatabase db(options);
  Run(db, "SELECT count(*) FROM " + table);  // declare the table; the file is in the page cache
  TDBFData* data = db.GetTable(table)->Data();
  const uint64_t span = std::max<uint64_t>(1, rows / 100);
  auto eq = [&](int n) {
    auto t = Clock::now();
    for (int i = 0; i < n; ++i) {
      const uint64_t id = (static_cast<uint64_t>(i) * 104729 + 17) % rows + 1;
      if (Run(db, "SELECT * FROM " + table + " WHERE ID = " + std::to_string(id)) != 1) {
        std::fprintf(stderr, "bench_index: ID %llu not found once\n", static_cast<unsigned long long>(id));
        std::exit(1);
      }
    }
    return Ms(t) / n;
  };
  auto range = [&](int n) {
    auto t = Clock::now();
    for (int i = 0; i < n; ++i) {
      const uint64_t from = (static_cast<uint64_t>(i) * 7919) % (rows - span + 1) + 1;
      const std::string sql = "SELECT * FROM " + table + " WHERE ID BETWEEN " + std::to_string(from) + " AND " +
                              std::to_string(from + span - 1);
      if (Run(db, sql) != static_cast<int64_t>(span)) {
        std::fprintf(stderr, "bench_index: %s: not %llu rows\n", sql.c_str(), static_cast<unsigned long long>(span));
        std::exit(1);
      }
    }
    return Ms(t) / n;
  };
  f.eqNative = eq(50);
  f.rangeNative = range(5);
  data->SetProductionIndexFinder(nullptr);  // the same statements by full scans
  f.eqScan = eq(3);
  f.rangeScan = range(3);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_index gen|run <dir> <rows>\n");
    return 2;
  }
  const std::string mode = argv[1], dir = argv[2];
  const uint64_t rows = std::stoull(argv[3]);
  if (mode == "gen") {
    Generate(dir, rows);
    return 0;
  }
  for (const char* table : {"FOX", "DB4"}) {
    const std::string kind = std::strcmp(table, "FOX") == 0 ? "cdx" : "mdx";
    Figures f = Measure(dir, table, rows);
    std::printf("%s open with index ms: %.3f\n", kind.c_str(), f.open);
    std::printf("%s eq native ms: %.3f\n", kind.c_str(), f.eqNative);
    std::printf("%s eq scan ms: %.1f\n", kind.c_str(), f.eqScan);
    std::printf("%s eq scan / native: %.0f\n", kind.c_str(), f.eqScan / f.eqNative);
    std::printf("%s range 1%% native ms: %.2f\n", kind.c_str(), f.rangeNative);
    std::printf("%s range 1%% scan ms: %.1f\n", kind.c_str(), f.rangeScan);
    std::printf("%s range 1%% scan / native: %.1f\n", kind.c_str(), f.rangeScan / f.rangeNative);
  }
  return 0;
}
