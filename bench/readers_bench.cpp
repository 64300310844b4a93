// Reader speed: bench_readers <dir> reads <dir>/plain.dbf (made by bench_dbf_decode gen)
// through the DBF engine two ways (best of three rounds each) and prints "label: value" lines:
//   engine query   SELECT * through the data-access query, every value's text fetched
//   reader         the same rows through TUniDBReader (the conversion's row source), every
//                  value read as the row loop reads it (FilteredValue)
// The last line is the reader's time over the engine query's time (target: at most 1.2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "dac/DacConnection.h"
#include "dbf/source/DBFClassInit.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "io/readers/UniDBReader.h"

using namespace veltrastor;

namespace {
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_readers DIR\n");
    return 2;
  }
  RegisterDbfDBClasses();
  TDBFDBLogonOption option;
  option.Database = argv[1];
  auto conn = CreateDacConnection("DBF");
  option.ApplyToConnection(*conn);
  conn->Open();

  int64_t rows = 0, readerRows = 0;
  uint64_t sum = 0, readerSum = 0;
  double engine = 1e300, readerSec = 1e300;
  // Best of three rounds, the two ways taking turns: this machine's timings wander.
  for (int round = 0; round < 3; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    rows = 0;
    sum = 0;
    {
      auto q = conn->NewQuery();
      q->SetParamCheck(false);
      q->SetSQL("select * from [PLAIN]");
      q->Open();
      const int n = q->FieldCount();
      while (q->Next()) {
        ++rows;
        for (int i = 0; i < n; ++i) sum += q->IsNull(i) ? 1 : 2 + (q->AsStringView(i).empty() ? 1 : 0);
      }
    }
    engine = std::min(engine, Seconds(t0));

    t0 = std::chrono::steady_clock::now();
    readerRows = 0;
    readerSum = 0;
    TUniDBReader reader;
    reader.SetConnection(conn.get());
    reader.ItemKind = "Table";
    reader.TableName = "PLAIN";
    reader.SQL = "select * from [PLAIN]";
    reader.Open();
    const int n = reader.FieldCount();
    for (; reader.HasRow(); reader.Next()) {
      ++readerRows;
      for (int i = 0; i < n; ++i) {  // as the row loop reads: NULL asked for only when empty
        const std::string_view v = reader.FilteredValue(i);
        readerSum += v.empty() && reader.IsNull(i) ? 1 : 2 + (v.empty() ? 1 : 0);
      }
    }
    reader.Close();
    readerSec = std::min(readerSec, Seconds(t0));
  }

  std::printf("rows: %lld\n", static_cast<long long>(rows));
  std::printf("engine query s: %.3f\n", engine);
  std::printf("engine query rows/s: %.0f\n", rows / engine);
  std::printf("reader s (count + scan): %.3f\n", readerSec);
  std::printf("reader rows/s: %.0f\n", readerRows / readerSec);
  std::printf("checksums equal: %s\n", sum == readerSum && rows == readerRows ? "yes" : "NO");
  std::printf("reader / engine query (target <= 1.2): %.2f\n", readerSec / engine);
  return sum == readerSum && rows == readerRows ? 0 : 1;
}
