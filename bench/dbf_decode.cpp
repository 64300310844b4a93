// DBF decoding speed. Two modes:
//   bench_dbf_decode gen <dir> <rows>   writes <dir>/plain.dbf (dBase III, 15 fields, no memo)
//                                       and <dir>/memo.dbf + memo.fpt (FoxPro 2, 14 fields + M)
//   bench_dbf_decode run <dir>          prints "label: value" lines: the time to merely read each
//                                       file's bytes, the time to decode every field of every
//                                       record that is not deleted (the readers' row loop), rows/s,
//                                       MB/s, and the decode/read ratio (best of five runs; also of
//                                       CPU time, steadier on a busy machine).
// The generator writes the documented layouts directly (docs/formats/dbf-table.md).
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/DbfFile.h"
#include "dbf/DbfTable.h"

using namespace veltrastor;

namespace {

struct FieldPlan {
  const char* name;
  char type;
  int length;
  int decimals;
};

const FieldPlan kPlain[15] = {
    {"NAME", 'C', 20, 0},  {"CITY", 'C', 40, 0},   {"QTY", 'N', 10, 0},    {"PRICE", 'N', 12, 2},
    {"TOTAL", 'N', 18, 4}, {"RATE", 'F', 15, 5},   {"BORN", 'D', 8, 0},    {"ACTIVE", 'L', 1, 0},
    {"CODE", 'C', 10, 0},  {"SMALL", 'N', 6, 0},   {"SINCE", 'D', 8, 0},   {"STREET", 'C', 30, 0},
    {"ID", 'N', 9, 0},     {"VIP", 'L', 1, 0},     {"NOTE", 'C', 10, 0},
};

uint64_t Rng(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

void PutLe(std::string& s, size_t at, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Right(char* dst, int width, const std::string& text) {
  std::memset(dst, ' ', width);
  size_t n = std::min<size_t>(text.size(), width);
  std::memcpy(dst + width - n, text.data() + text.size() - n, n);
}

void Left(char* dst, int width, const std::string& text) {
  std::memset(dst, ' ', width);
  std::memcpy(dst, text.data(), std::min<size_t>(text.size(), width));
}

void Generate(const std::string& path, bool withMemo, int64_t rows) {
  std::vector<FieldPlan> plans(kPlain, kPlain + 15);
  if (withMemo) plans.back() = {"MEMO", 'M', 10, 0};
  int recLen = 1;
  for (auto& s : plans) recLen += s.length;
  const int dataOffset = 32 + 32 * 15 + 1;
  std::string head(dataOffset, '\0');
  head[0] = static_cast<char>(withMemo ? 0xF5 : 0x03);
  head[1] = 124; head[2] = 1; head[3] = 1;
  PutLe(head, 4, rows, 4);
  PutLe(head, 8, dataOffset, 2);
  PutLe(head, 10, recLen, 2);
  head[29] = 0x03;  // code page 1252
  for (int i = 0; i < 15; ++i) {
    size_t p = 32 + 32 * i;
    std::memcpy(&head[p], plans[i].name, std::strlen(plans[i].name));
    head[p + 11] = plans[i].type;
    head[p + 16] = static_cast<char>(plans[i].length);
    head[p + 17] = static_cast<char>(plans[i].decimals);
  }
  head[dataOffset - 1] = 0x0D;
  std::ofstream out(path + ".dbf", std::ios::binary);
  out.write(head.data(), head.size());
  std::ofstream memo;
  uint32_t nextBlock = 8;
  if (withMemo) {
    memo.open(path + ".fpt", std::ios::binary);
    std::string mh(512, '\0');
    mh[7] = 64;
    memo.write(mh.data(), mh.size());
  }
  static const char* kCities[] = {"Zürich", "Paris", "Köln", "Montréal", "Ålesund", "Lyon"};
  uint64_t seed = 88172645463325252ull;
  std::string rec(recLen, ' ');
  std::string buf;
  for (int64_t r = 0; r < rows; ++r) {
    rec[0] = (r % 97 == 0) ? '*' : ' ';
    size_t off = 1;
    for (int i = 0; i < 15; ++i) {
      char* dst = &rec[off];
      const FieldPlan& s = plans[i];
      uint64_t x = Rng(seed);
      switch (s.type) {
        case 'C':
          buf = (i == 1 ? std::string(kCities[x % 6]) : "Name " + std::to_string(x % 100000));
          Left(dst, s.length, buf);
          break;
        case 'N': case 'F': {
          int64_t v = static_cast<int64_t>(x % 2000000) - 1000000;
          if (s.decimals == 0) buf = std::to_string(v);
          else {
            std::string digits = std::to_string(v < 0 ? -v : v);
            while (digits.size() <= static_cast<size_t>(s.decimals)) digits.insert(0, "0");
            buf = (v < 0 ? "-" : "") + digits.substr(0, digits.size() - s.decimals) + "." +
                  digits.substr(digits.size() - s.decimals);
          }
          if (x % 50 == 0) buf.clear();
          Right(dst, s.length, buf);
          break;
        }
        case 'D': {
          char d[9];
          std::snprintf(d, sizeof d, "%04d%02d%02d", 1950 + int(x % 70), 1 + int(x % 12), 1 + int(x % 28));
          std::memcpy(dst, d, 8);
          break;
        }
        case 'L': *dst = "TF ?"[x % 4]; break;
        case 'M': {
          std::string text = "Memo text for row " + std::to_string(r) + " – Grüße";
          std::string block(8, '\0');
          for (int k = 0; k < 4; ++k) block[3 - k] = static_cast<char>((1u >> (8 * k)) & 0xFF);
          for (int k = 0; k < 4; ++k) block[7 - k] = static_cast<char>((text.size() >> (8 * k)) & 0xFF);
          block += text;
          size_t blocks = (block.size() + 63) / 64;
          block.resize(blocks * 64, '\0');
          memo.write(block.data(), block.size());
          Right(dst, s.length, std::to_string(nextBlock));
          nextBlock += static_cast<uint32_t>(blocks);
          break;
        }
      }
      off += s.length;
    }
    out.write(rec.data(), rec.size());
  }
  out.put('\x1A');
  if (withMemo) {
    std::string nb(4, '\0');
    for (int k = 0; k < 4; ++k) nb[3 - k] = static_cast<char>((nextBlock >> (8 * k)) & 0xFF);
    memo.seekp(0);
    memo.write(nb.data(), 4);
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of this thread (user and system): unlike the wall time, it does not count the
// time other processes of a busy machine take the core.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Reads every byte of the files with the same chunked pread the reader uses (its default
// chunk size: a smaller chunk than 1 MiB costs more system calls).
double RawRead(const std::vector<std::string>& files, uint64_t& bytes, uint64_t& sum) {
  auto start = std::chrono::steady_clock::now();
  std::vector<char> buf(TDBFReadOptions{}.readBufferBytes);
  for (const auto& f : files) {
    TDBFFile file(f);
    for (uint64_t off = 0; off < file.Size();) {
      size_t got = file.ReadAt(off, buf.data(), buf.size());
      if (got == 0) break;
      sum += static_cast<unsigned char>(buf[got - 1]);
      off += got;
      bytes += got;
    }
  }
  return Seconds(start);
}

// The row loop of the readers: deleted records skipped, every field of the others decoded
// by one call a record into an array the loop reuses, then each value used.
double Decode(const std::string& path, int64_t& rows, uint64_t& sum) {
  auto start = std::chrono::steady_clock::now();
  auto table = TDBFDBase::OpenTable(path);
  std::vector<TDBFValue> values(static_cast<size_t>(table->FieldCount()));
  for (table->First(); !table->Eof(); table->Next()) {
    if (table->RecordDeleted()) continue;
    ++rows;
    table->GetRecordValues(values.data());
    for (const TDBFValue& v : values)
      sum += static_cast<uint64_t>(v.kind) + v.text.size() + static_cast<uint64_t>(v.integer) +
             static_cast<uint64_t>(v.dateTime.days) + v.logical;
  }
  return Seconds(start);
}

// Best wall and CPU time of `runs` calls of `fn`.
template <typename Fn>
void Best(int runs, double& wall, double& cpu, Fn fn) {
  wall = cpu = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double c0 = CpuSeconds();
    wall = std::min(wall, fn());
    cpu = std::min(cpu, CpuSeconds() - c0);
  }
}

void Run(const std::string& dir, const char* label, const std::vector<std::string>& files,
         const std::string& table, bool headline) {
  uint64_t bytes = 0, sum = 0;
  RawRead(files, bytes, sum);  // warm the page cache: both figures come from memory
  int64_t rows = 0;
  double raw, rawCpu, dec, decCpu;
  Best(5, raw, rawCpu, [&] {
    bytes = 0;
    return RawRead(files, bytes, sum);
  });
  Best(5, dec, decCpu, [&] {
    rows = 0;
    return Decode(dir + "/" + table, rows, sum);
  });
  double mb = bytes / 1e6;
  std::printf("%s rows: %lld\n", label, static_cast<long long>(rows));
  std::printf("%s file MB: %.1f\n", label, mb);
  std::printf("%s raw read s: %.3f (cpu %.3f)\n", label, raw, rawCpu);
  std::printf("%s raw read MB/s: %.0f\n", label, mb / raw);
  std::printf("%s decode s: %.3f (cpu %.3f)\n", label, dec, decCpu);
  std::printf("%s decode rows/s: %.0f\n", label, rows / dec);
  std::printf("%s decode MB/s: %.0f\n", label, mb / dec);
  std::printf("%s (checksum %llu)\n", label, static_cast<unsigned long long>(sum % 1000));
  std::printf("%s decode/raw ratio of cpu time: %.2f\n", label, decCpu / rawCpu);
  if (!headline) std::printf("%s decode/raw ratio: %.2f\n", label, dec / raw);
  else std::printf("decode/raw ratio (no memo, target <= 3): %.2f\n", dec / raw);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "gen") {
    int64_t rows = std::stoll(argv[3]);
    Generate(std::string(argv[2]) + "/plain", false, rows);
    Generate(std::string(argv[2]) + "/memo", true, rows);
    return 0;
  }
  if (argc >= 3 && std::string(argv[1]) == "run") {
    std::string dir = argv[2];
    try {
      Run(dir, "memo", {dir + "/memo.dbf", dir + "/memo.fpt"}, "memo.dbf", false);
      Run(dir, "plain", {dir + "/plain.dbf"}, "plain.dbf", true);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_dbf_decode: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: bench_dbf_decode gen <dir> <rows> | run <dir>\n");
  return 2;
}
