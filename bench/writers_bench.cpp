// Write-side throughput against the server's own bulk path. Usage:
//   bench_writers csv FILE ROWS                 writes the benchmark rows as CSV
//   bench_writers run CSV ROWS SLOWROWS         every executor in Append, Update and Upsert
//   bench_writers rss ROWS EXECUTOR             one Append run; prints the peak RSS
// The server comes from VELTRASTOR_TEST_MYSQL_* (bench/write starts a private one). Rows are
// 15 columns: integers, a big integer, a decimal, a double, texts, a date, a date-time, a flag.
// Row-by-row executors write SLOWROWS rows (their rate is per row, so fewer rows suffice).
#include <mysql.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlClassInit.h"
#include "formats/MysqlDateFormatParser.h"
#include "io/writers/MysqlWriter.h"
#include "platform/Text.h"
#include "schema/TableStruct.h"

using namespace veltrastor;

namespace {

const char* const kColumns =
    "id bigint primary key, i1 int, i2 int, big bigint, amount decimal(18,4), f double, s1 varchar(32),"
    " s2 varchar(64), s3 varchar(100), d date, dt datetime, flag tinyint, code char(8), note varchar(255), cnt int";

// The values of row n (0-based) into `v` (15 texts), reusing the strings.
void MakeRow(int64_t n, std::vector<std::string>& v, int64_t salt = 0) {
  v.resize(15);
  uint64_t x = static_cast<uint64_t>(n) * 2654435761u + static_cast<uint64_t>(salt) * 97;
  v[0] = std::to_string(n + 1);
  v[1] = std::to_string(static_cast<int>(x % 1000000));
  v[2] = std::to_string(static_cast<int>((x >> 7) % 100000) - 50000);
  v[3] = std::to_string(static_cast<int64_t>(x * 1000003u % 9000000000000000000ull));
  v[4] = std::to_string((x >> 3) % 100000000) + "." + std::to_string(1000 + x % 9000);
  v[5] = std::to_string((x % 100000) / 7.0);
  v[6] = "name " + std::to_string(x % 77777);
  v[7] = "street " + std::to_string(x % 5000) + ", town O'Neil " + std::to_string(n % 300);
  v[8] = "some longer text for row " + std::to_string(n) + " with \"quotes\" and a \\ backslash";
  int y = 1990 + static_cast<int>(x % 35), m = 1 + static_cast<int>(x % 12), d = 1 + static_cast<int>(x % 28);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  v[9] = buf;
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, static_cast<int>(x % 24),
                static_cast<int>(x % 60), static_cast<int>((x >> 5) % 60));
  v[10] = buf;
  v[11] = (x & 1) ? "1" : "0";
  std::snprintf(buf, sizeof buf, "C%07d", static_cast<int>(x % 10000000));
  v[12] = buf;
  v[13] = "note " + std::to_string(x) + " " + std::string(static_cast<size_t>(x % 40), 'z');
  v[14] = std::to_string(n % 1000);
}

std::unique_ptr<TDacConnection> Connect() {
  // The classes the program registers at start that the writer makes by name: the target's
  // provider and dictionary, and its date format parser (the statement builder's).
  RegisterMysqlDBClasses();
  RegisterMysqlDateFormatParser();
  auto c = CreateDacConnection("MySQL");
  c->Server = std::getenv("VELTRASTOR_TEST_MYSQL_HOST") ? std::getenv("VELTRASTOR_TEST_MYSQL_HOST") : "127.0.0.1";
  c->Port = std::atoi(std::getenv("VELTRASTOR_TEST_MYSQL_PORT") ? std::getenv("VELTRASTOR_TEST_MYSQL_PORT") : "3306");
  c->Username = std::getenv("VELTRASTOR_TEST_MYSQL_USER") ? std::getenv("VELTRASTOR_TEST_MYSQL_USER") : "root";
  c->Password = std::getenv("VELTRASTOR_TEST_MYSQL_PASSWORD") ? std::getenv("VELTRASTOR_TEST_MYSQL_PASSWORD") : "";
  c->Database = std::getenv("VELTRASTOR_TEST_MYSQL_DATABASE") ? std::getenv("VELTRASTOR_TEST_MYSQL_DATABASE") : "test";
  c->SetOption("LocalInfile", "True");
  c->Open();
  return c;
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Bench {
  std::unique_ptr<TDacConnection> conn = Connect();
  std::unique_ptr<TDBDictionary> dict = TDBObjectFactory::CreateDictionary(conn.get());

  void Reset() {
    conn->ExecSQL("drop table if exists bw");
    conn->ExecSQL(std::string("create table bw (") + kColumns + ")");
  }

  double LoadCsv(const std::string& csv) {
    Reset();
    // The server's own load of a file: the client library's file reader for this one
    // statement, as the mariadb client uses it; the connection refuses file requests again after.
    auto& mysql = dynamic_cast<TMysqlConnection&>(*conn);
    mysql_set_local_infile_default(mysql.Handle());
    auto t0 = std::chrono::steady_clock::now();
    conn->ExecSQL("LOAD DATA LOCAL INFILE '" + csv +
                  "' INTO TABLE bw FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' ESCAPED BY '\\\\'"
                  " LINES TERMINATED BY '\\n'");
    const double seconds = Seconds(t0);
    mysql.GuardLocalInfile();
    return seconds;
  }

  // Writes `rows` rows through the MySQL writer; returns seconds.
  double Write(const std::string& mode, const std::string& executor, int64_t rows, int64_t salt = 0) {
    TDBTableStruct s;
    s.SetDatabase("Mysql", dict.get());
    s.SchemaName = conn->Database;
    s.TableName = "bw";
    s.FillStruct();
    s.LoadType = mode;
    s.UpdateKey = "id";
    TMysqlWriter w;
    w.SetTableStruct(&s);
    w.SetConnection(conn.get());
    w.SetExecutorOverride(executor);
    // The source rows are made before the clock starts: 4096 rows of values, cycled, with
    // the key written per row, so that the figure is the writer's and not the generator's.
    const int64_t kTemplates = 4096;
    std::vector<std::vector<std::string>> templ(static_cast<size_t>(std::min(rows, kTemplates)));
    for (size_t t = 0; t < templ.size(); ++t) MakeRow(static_cast<int64_t>(t), templ[t], salt);
    char id[24];
    auto t0 = std::chrono::steady_clock::now();
    w.BeforeWork();
    for (int64_t n = 0; n < rows; ++n) {
      const auto& v = templ[static_cast<size_t>(n % kTemplates)];
      w.BeginRow();
      auto end = std::to_chars(id, id + sizeof id, n + 1).ptr;
      w.SetValue(0, std::string_view(id, static_cast<size_t>(end - id)));
      for (int i = 1; i < 15; ++i) w.SetValue(i, v[static_cast<size_t>(i)]);
      w.Write();
    }
    w.AfterWork();
    double secs = Seconds(t0);
    // A rate of rows that did not arrive means nothing: the run fails.
    if (w.Counts().Written != rows)
      throw std::runtime_error(mode + " " + executor + ": " + std::to_string(w.Counts().Written) + " of " +
                               std::to_string(rows) + " rows written, " + std::to_string(w.Counts().Skipped) +
                               " skipped, " + std::to_string(w.Counts().Rejected) + " rejected");
    return secs;
  }
};

int WriteCsv(const char* file, int64_t rows) {
  std::FILE* f = std::fopen(file, "wb");
  if (!f) return 1;
  std::vector<std::string> v;
  std::string line;
  for (int64_t n = 0; n < rows; ++n) {
    MakeRow(n, v);
    line.clear();
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) line += ',';
      line += '"';
      for (char c : v[i]) {
        if (c == '"' || c == '\\') line += '\\';
        line += c;
      }
      line += '"';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  try {
    if (cmd == "csv" && argc == 4) return WriteCsv(argv[2], std::atoll(argv[3]));
    if (cmd == "rss" && argc == 4) {
      Bench b;
      b.Reset();
      b.Write("Append", argv[3], std::atoll(argv[2]));
      struct rusage ru{};
      getrusage(RUSAGE_SELF, &ru);
      std::printf("%ld\n", ru.ru_maxrss / 1024);
      return 0;
    }
    if (cmd == "run" && argc == 5) {
      const std::string csv = argv[2];
      const int64_t rows = std::atoll(argv[3]);
      const int64_t slow = std::atoll(argv[4]);
      Bench b;
      double load = b.LoadCsv(csv);
      const double loadRate = static_cast<double>(rows) / load;
      std::printf("load_data_local rows/s: %.0f\n", loadRate);
      std::fflush(stdout);
      double headline = 0;
      for (const std::string mode : {"Append", "Update", "Upsert"}) {
        for (const std::string ex : {"batch_operate", "values_array", "loader", "one_by_one"}) {
          const bool rowByRow = ex == "one_by_one" || (ex == "values_array" && mode == "Update");
          const int64_t n = rowByRow ? std::min(slow, rows) : rows;
          if (mode == "Append") {
            b.Reset();
          } else {
            b.LoadCsv(csv);  // every row exists: Update changes them, Upsert updates them
          }
          double secs = b.Write(mode, ex, n, mode == "Append" ? 0 : 1);
          double rate = static_cast<double>(n) / secs;
          std::printf("%s %s rows/s: %.0f (%lld rows)\n", mode.c_str(), ex.c_str(), rate, static_cast<long long>(n));
          std::printf("%s %s vs LOAD DATA: %.2fx\n", mode.c_str(), ex.c_str(), rate / loadRate);
          std::fflush(stdout);
          if (mode == "Append" && ex == "batch_operate") headline = rate / loadRate;
        }
      }
      std::printf("Append batch_operate vs LOAD DATA LOCAL INFILE: %.2fx\n", headline);
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_writers: %s\n", e.what());
    return 1;
  }
  return 2;
}
