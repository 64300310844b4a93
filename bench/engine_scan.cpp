// DBF engine scan speed: bench_engine_scan <dir> reads <dir>/plain.dbf (made by
// bench_dbf_decode gen) three ways and prints "label: value" lines:
//   plain decode    every field of every record through the table reader
//   engine select   SELECT * FROM PLAIN through the engine, every value fetched from SQLite
//                   (and once more with the rows stepped but no value fetched by the caller)
//   engine count    SELECT count(*) FROM PLAIN (reads records, decodes no field)
//   SQLite alone    SELECT * of a virtual table with the same rows and the same kinds of
//                   columns whose values are constants: what SQLite itself costs per value,
//                   the part of the engine's time no decoding can remove
// The last line: engine select time / this program's plain decode time (bench/engine-scan
// adds the headline against bench_dbf_decode's own figure).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "dbf/DbfTable.h"
#include "dbf/engine/DBFDatabase.h"
#include "dbf/engine/DBFDirectCommand.h"

using namespace veltrastor;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

uint64_t PlainDecode(const std::string& file, int64_t& rows) {
  auto t = TDBFDBase::OpenTable(file);
  uint64_t sum = 0;
  rows = 0;
  for (t->First(); !t->Eof(); t->Next()) {
    if (t->RecordDeleted()) continue;
    ++rows;
    for (int f = 0; f < t->FieldCount(); ++f) {
      TDBFValue v = t->GetFieldValue(f);
      sum += static_cast<uint64_t>(v.kind) + v.text.size() + static_cast<uint64_t>(v.integer);
    }
  }
  return sum;
}

uint64_t EngineSelect(TDBFDatabase& db, const char* sql, int64_t& rows, bool fetch = true) {
  sqlite3_stmt* stmt = nullptr;
  size_t tail = 0;
  std::string text = sql;
  stmt = TDBFDirectCommand::Prepare(db, text, 0, tail);
  uint64_t sum = 0;
  rows = 0;
  const int n = sqlite3_column_count(stmt);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    ++rows;
    // As the program's record sets fetch: one look-up of the column's value, then the
    // value's own accessors.
    for (int i = 0; fetch && i < n; ++i) {
      sqlite3_value* v = sqlite3_column_value(stmt, i);
      switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: sum += static_cast<uint64_t>(sqlite3_value_int64(v)); break;
        case SQLITE_FLOAT: sum += static_cast<uint64_t>(sqlite3_value_double(v)); break;
        case SQLITE_NULL: break;
        default: sum += static_cast<uint64_t>(sqlite3_value_bytes(v)); break;
      }
    }
  }
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "bench_engine_scan: %s\n", sqlite3_errmsg(db.Handle()));
    std::exit(1);
  }
  sqlite3_finalize(stmt);
  return sum;
}

// A virtual table of `rows` rows whose 15 columns have the kinds the engine hands over for the
// generated table (text, integer, real), every value a constant of the usual length.
struct FloorCursor {
  sqlite3_vtab_cursor base;
  sqlite3_int64 row;
};
sqlite3_int64 gFloorRows = 0;
const char kFloorKinds[] = "ttirrrtitittiit";  // t text, i integer, r real

int FloorConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(c0,c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12,c13,c14)");
  if (rc != SQLITE_OK) return rc;
  *out = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (!*out) return SQLITE_NOMEM;
  **out = sqlite3_vtab{};
  return SQLITE_OK;
}
int FloorDisconnect(sqlite3_vtab* vtab) {
  sqlite3_free(vtab);
  return SQLITE_OK;
}
int FloorBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  info->estimatedCost = 1e6;
  return SQLITE_OK;
}
int FloorOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = static_cast<FloorCursor*>(sqlite3_malloc(sizeof(FloorCursor)));
  if (!c) return SQLITE_NOMEM;
  *c = FloorCursor{};
  *out = &c->base;
  return SQLITE_OK;
}
int FloorClose(sqlite3_vtab_cursor* cur) {
  sqlite3_free(cur);
  return SQLITE_OK;
}
int FloorFilter(sqlite3_vtab_cursor* cur, int, const char*, int, sqlite3_value**) {
  reinterpret_cast<FloorCursor*>(cur)->row = 0;
  return SQLITE_OK;
}
int FloorNext(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<FloorCursor*>(cur)->row;
  return SQLITE_OK;
}
int FloorEof(sqlite3_vtab_cursor* cur) { return reinterpret_cast<FloorCursor*>(cur)->row >= gFloorRows; }
int FloorColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  const sqlite3_int64 row = reinterpret_cast<FloorCursor*>(cur)->row;
  switch (kFloorKinds[i]) {
    case 'i': sqlite3_result_int64(ctx, row + i); break;
    case 'r': sqlite3_result_double(ctx, static_cast<double>(row) / 100.0); break;
    default: sqlite3_result_text(ctx, "Name 12345", 10, SQLITE_TRANSIENT); break;
  }
  return SQLITE_OK;
}
int FloorRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<FloorCursor*>(cur)->row;
  return SQLITE_OK;
}

sqlite3_module FloorModule() {
  sqlite3_module m{};
  m.xCreate = nullptr;  // eponymous only
  m.xConnect = FloorConnect;
  m.xBestIndex = FloorBestIndex;
  m.xDisconnect = FloorDisconnect;
  m.xDestroy = FloorDisconnect;
  m.xOpen = FloorOpen;
  m.xClose = FloorClose;
  m.xFilter = FloorFilter;
  m.xNext = FloorNext;
  m.xEof = FloorEof;
  m.xColumn = FloorColumn;
  m.xRowid = FloorRowid;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_engine_scan <dir with plain.dbf>\n");
    return 2;
  }
  try {
    const std::string dir = argv[1];
    TDBFConnectionOptions options;
    options.database = dir;
    TDBFDatabase db(options);
    int64_t rows = 0, engineRows = 0, countRows = 0;
    // one untimed pass each to warm the page cache and declare the table
    PlainDecode(dir + "/plain.dbf", rows);
    EngineSelect(db, "SELECT count(*) FROM PLAIN", countRows);
    static sqlite3_module floorModule = FloorModule();
    if (sqlite3_create_module(db.Handle(), "sqlite_alone", &floorModule, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "bench_engine_scan: %s\n", sqlite3_errmsg(db.Handle()));
      return 1;
    }
    gFloorRows = rows;  // the rows SELECT * returns (deleted records are not among them)
    double plain = 1e300, engine = 1e300, count = 1e300, produce = 1e300, alone = 1e300;
    uint64_t a = 0, b = 0;
    for (int round = 0; round < 3; ++round) {
      auto t0 = std::chrono::steady_clock::now();
      a = PlainDecode(dir + "/plain.dbf", rows);
      plain = std::min(plain, Seconds(t0));
      t0 = std::chrono::steady_clock::now();
      b = EngineSelect(db, "SELECT * FROM PLAIN", engineRows);
      engine = std::min(engine, Seconds(t0));
      t0 = std::chrono::steady_clock::now();
      EngineSelect(db, "SELECT * FROM PLAIN", engineRows, false);
      produce = std::min(produce, Seconds(t0));
      t0 = std::chrono::steady_clock::now();
      EngineSelect(db, "SELECT count(*) FROM PLAIN", countRows);
      count = std::min(count, Seconds(t0));
      int64_t aloneRows = 0;
      t0 = std::chrono::steady_clock::now();
      EngineSelect(db, "SELECT * FROM sqlite_alone", aloneRows);
      alone = std::min(alone, Seconds(t0));
    }
    std::printf("rows: %lld\n", static_cast<long long>(rows));
    std::printf("engine rows: %lld\n", static_cast<long long>(engineRows));
    std::printf("plain decode s: %.3f\n", plain);
    std::printf("plain decode rows/s: %.0f\n", rows / plain);
    std::printf("engine select * s: %.3f\n", engine);
    std::printf("engine select * rows/s: %.0f\n", engineRows / engine);
    std::printf("engine select * without fetching values s: %.3f\n", produce);
    std::printf("engine count(*) s: %.3f\n", count);
    std::printf("engine count(*) rows/s: %.0f\n", rows / count);
    std::printf("SQLite alone, select * of constants, same rows and column kinds s: %.3f\n", alone);
    std::printf("engine select * less SQLite alone / plain decode: %.2f\n", (engine - alone) / plain);
    std::printf("(checksums %llu %llu)\n", static_cast<unsigned long long>(a % 1000), static_cast<unsigned long long>(b % 1000));
    std::printf("engine select * / plain decode in this program: %.2f\n", engine / plain);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_engine_scan: %s\n", e.what());
    return 1;
  }
  return 0;
}
