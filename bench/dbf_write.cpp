// DBF writing speed: bench_dbf_write <dir> <rows> creates <dir>/W.DBF through the engine and
// prints "label: value" lines:
//   engine insert      <rows> INSERTs of one prepared statement with bound values, in one
//                      transaction (each row encoded and checked field by field)
//   engine autocommit  a tenth of the rows, each INSERT its own transaction (the table is
//                      opened, locked and its header written once per statement)
//   plain write        the same bytes as the finished table file written sequentially
//   update / delete    UPDATE of one column and DELETE of every other record, one statement each
//   indexed insert     <rows> INSERTs as above into a table whose production index (.cdx) has
//                      one tag on the 20-character NAME, kept up to date row by row
//   reindex            REINDEX of that table (every key computed again, the file rebuilt)
// The last line: engine insert time / plain write time.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dbf/DbfTable.h"
#include "dbf/engine/DBFDatabase.h"
#include "dbf/engine/DBFDirectCommand.h"
#include "dbf/index/IndexFileWriter.h"

using namespace veltrastor;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Exec(TDBFDatabase& db, const std::string& sql) {
  size_t tail = 0;
  sqlite3_stmt* stmt = TDBFDirectCommand::Prepare(db, sql, 0, tail);
  if (!stmt) return;  // CREATE TABLE: carried out on the files
  int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.Handle()));
}

// Inserts rows [first, first + count) with the prepared INSERT.
void Insert(TDBFDatabase& db, sqlite3_stmt* stmt, int64_t first, int64_t count) {
  char name[32];
  char date[16];
  for (int64_t i = first; i < first + count; ++i) {
    const int n = std::snprintf(name, sizeof name, "customer %lld", static_cast<long long>(i));
    std::snprintf(date, sizeof date, "20%02d-%02d-%02d", static_cast<int>(i % 30), static_cast<int>(i % 12) + 1,
                  static_cast<int>(i % 28) + 1);
    sqlite3_bind_text(stmt, 1, name, n, SQLITE_STATIC);
    sqlite3_bind_double(stmt, 2, static_cast<double>(i % 100000) / 100);
    sqlite3_bind_int64(stmt, 3, i % 10000000);
    sqlite3_bind_text(stmt, 4, date, 10, SQLITE_STATIC);
    sqlite3_bind_int(stmt, 5, static_cast<int>(i & 1));
    if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.Handle()));
    sqlite3_reset(stmt);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_dbf_write DIR ROWS\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  const int64_t rows = std::stoll(argv[2]);
  try {
    fs::remove_all(dir);
    fs::create_directories(dir / "engine");
    TDBFConnectionOptions options;
    options.database = (dir / "engine").string();
    options.format = TDBFFormat::dfFoxPro2;
    const std::string columns = "(NAME CHAR(20), AMOUNT NUMERIC(10,2), QTY NUMERIC(8), DUE DATE, PAID LOGICAL)";
    {
      // The indexed table: created, then given an empty production index with a tag on NAME.
      TDBFDatabase create(options);
      Exec(create, "CREATE TABLE WI " + columns);
    }
    {
      TIndexTagData tag;
      tag.name = "NAME", tag.expression = "NAME", tag.keyLength = 20;
      TIndexFileWriter::WriteCdx((dir / "engine" / "WI.cdx").string(), {tag});
      std::fstream f(dir / "engine" / "WI.DBF", std::ios::in | std::ios::out | std::ios::binary);
      char flags = 0;
      f.seekg(28);
      f.get(flags);
      f.seekp(28);
      f.put(static_cast<char>(flags | 1));
    }
    TDBFDatabase db(options);
    Exec(db, "CREATE TABLE W " + columns);
    size_t tail = 0;
    const std::string insert = "INSERT INTO W VALUES (?, ?, ?, ?, ?)";
    sqlite3_stmt* stmt = TDBFDirectCommand::Prepare(db, insert, 0, tail);

    auto start = std::chrono::steady_clock::now();
    Exec(db, "BEGIN");
    Insert(db, stmt, 0, rows);
    Exec(db, "COMMIT");
    const double engine = Seconds(start);

    const int64_t single = rows / 10 > 0 ? rows / 10 : 1;
    start = std::chrono::steady_clock::now();
    Insert(db, stmt, rows, single);
    const double autocommit = Seconds(start);
    sqlite3_finalize(stmt);

    start = std::chrono::steady_clock::now();
    Exec(db, "UPDATE W SET PAID = NOT PAID");
    const double update = Seconds(start);
    start = std::chrono::steady_clock::now();
    Exec(db, "DELETE FROM W WHERE QTY % 2 = 0");
    const double del = Seconds(start);

    // The yardstick: the finished file's bytes, as many as the one-transaction part wrote,
    // written sequentially in the engine's run size.
    std::ifstream in(dir / "engine" / "W.DBF", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t recLen = 1 + 20 + 10 + 8 + 8 + 1;
    const size_t size = std::min(bytes.size(), bytes.size() - static_cast<size_t>(single) * recLen);
    start = std::chrono::steady_clock::now();
    {
      std::FILE* out = std::fopen((dir / "plain.dbf").string().c_str(), "wb");
      if (!out) throw std::runtime_error("cannot create plain.dbf");
      for (size_t at = 0; at < size; at += 256 << 10)
        std::fwrite(bytes.data() + at, 1, std::min<size_t>(256 << 10, size - at), out);
      std::fclose(out);
    }
    const double plain = Seconds(start);

    stmt = TDBFDirectCommand::Prepare(db, "INSERT INTO WI VALUES (?, ?, ?, ?, ?)", 0, tail);
    start = std::chrono::steady_clock::now();
    Exec(db, "BEGIN");
    Insert(db, stmt, 0, rows);
    Exec(db, "COMMIT");
    const double indexed = Seconds(start);
    sqlite3_finalize(stmt);
    start = std::chrono::steady_clock::now();
    Exec(db, "REINDEX WI");
    const double reindex = Seconds(start);

    std::printf("rows: %lld\n", static_cast<long long>(rows));
    std::printf("engine insert s: %.4f\n", engine);
    std::printf("engine insert rows/s: %.0f\n", static_cast<double>(rows) / engine);
    std::printf("engine autocommit insert rows/s: %.0f\n", static_cast<double>(single) / autocommit);
    std::printf("engine update all s: %.3f\n", update);
    std::printf("engine delete half s: %.3f\n", del);
    std::printf("plain write s: %.4f\n", plain);
    std::printf("engine insert with index rows/s: %.0f\n", static_cast<double>(rows) / indexed);
    std::printf("reindex s: %.3f\n", reindex);
    std::printf("engine insert / plain write: %.1f\n", engine / plain);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_dbf_write: %s\n", e.what());
    return 1;
  }
  return 0;
}
