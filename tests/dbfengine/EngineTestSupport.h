// Helpers of the DBF engine tests: folders made of fixture tables, connections, and query
// results as text.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbf/engine/DBFConnection.h"
#include "dbf/engine/DBFDirectCommand.h"
#include "support/TestSupport.h"

namespace veltrastor::test {

// Copies the fixture table tests/fixtures/dbf/<rel> (every file of that stem: .dbf, memo,
// .cpg) into `folder`, renaming the stem to `stem` and keeping each extension's case as given.
inline void CopyTable(const std::string& rel, const std::filesystem::path& folder, const std::string& stem,
                      bool upperExtensions = false) {
  namespace fs = std::filesystem;
  fs::path src = fs::path(FixturePath("dbf/" + rel));
  for (const auto& e : fs::directory_iterator(src.parent_path())) {
    if (e.path().stem() != src.filename()) continue;
    std::string ext = e.path().extension().string();
    if (ext == ".json") continue;
    if (upperExtensions)
      for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::copy_file(e.path(), folder / (stem + ext), fs::copy_options::overwrite_existing);
  }
}

inline std::unique_ptr<TDBFConnection> Connect(const std::string& folder,
                                               std::vector<std::pair<std::string, std::string>> options = {}) {
  auto c = std::make_unique<TDBFConnection>();
  c->Database = folder;
  for (auto& [n, v] : options) c->SetOption(n, v);
  c->Open();
  return c;
}

constexpr const char* kNull = "<null>";

// Every row of the statement's result, each value in the record set's canonical text
// ("<null>" for NULL, blobs as hex).
inline std::vector<std::vector<std::string>> Rows(TDacConnection& c, const std::string& sql) {
  auto q = c.NewQuery();
  q->SetSQL(sql);
  q->Open();
  auto* rs = dynamic_cast<TDBFDirectRecordSet*>(q.get());
  std::vector<std::vector<std::string>> out;
  while (q->Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < q->FieldCount(); ++i) {
      if (q->IsNull(i)) {
        row.emplace_back(kNull);
      } else if (rs && rs->ValueType(i) == 4 /* SQLITE_BLOB */) {
        static const char* d = "0123456789abcdef";
        std::string h;
        for (unsigned char ch : q->AsStringView(i)) h += {d[ch >> 4], d[ch & 15]};
        row.push_back(h);
      } else {
        row.emplace_back(q->AsStringView(i));
      }
    }
    out.push_back(std::move(row));
  }
  return out;
}

// The single value of a one-row, one-column result.
inline std::string Scalar(TDacConnection& c, const std::string& sql) {
  auto rows = Rows(c, sql);
  if (rows.size() != 1 || rows[0].size() != 1)
    throw std::runtime_error("not one value: " + sql);
  return rows[0][0];
}

// The message of the error the statement raises, or "" when it raises none.
inline std::string ErrorOf(TDacConnection& c, const std::string& sql) {
  try {
    Rows(c, sql);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Runs a shell command; its standard output and exit status.
inline std::pair<std::string, int> RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {"", -1};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A text as one shell word.
inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a statement that changes the files.
inline void Exec(TDacConnection& c, const std::string& sql) {
  auto q = c.NewQuery();
  q->SetSQL(sql);
  q->ExecSQL();
}

// Every file of the folder with its bytes.
inline std::map<std::string, std::string> FolderBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename().string()] = ReadWholeFile(e.path().string());
  return out;
}

#ifdef VELTRASTOR_SQL_TOOL
// How long the SQL tool takes to run `statement` over `folder` to its end; -1 us when it fails.
inline std::chrono::microseconds TimeSqlTool(const std::filesystem::path& folder, const std::string& statement) {
  const auto start = std::chrono::steady_clock::now();
  const int status =
      RunCommand(ShellQuote(VELTRASTOR_SQL_TOOL) + " " + ShellQuote(folder.string()) + " " + ShellQuote(statement) +
                 " 2>&1").second;
  if (status != 0) return std::chrono::microseconds(-1);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

// Kills the SQL tool running `statement` at 31 moments spread from its start to past its end
// (`whole`: a full run's time), each time over a fresh copy of `original` in `work`, and calls
// `check` after each kill.
inline void KillSqlToolAtMoments(const std::filesystem::path& original, const std::filesystem::path& work,
                                 const std::string& statement, std::chrono::microseconds whole,
                                 const std::function<void()>& check) {
  for (int step = 0; step <= 30; ++step) {
    const auto delayUs = whole.count() * step / 25;
    SCOPED_TRACE(delayUs);
    std::filesystem::remove_all(work);
    std::filesystem::copy(original, work);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(VELTRASTOR_SQL_TOOL, VELTRASTOR_SQL_TOOL, work.c_str(), statement.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(static_cast<useconds_t>(delayUs));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    check();
  }
}
#endif

}  // namespace veltrastor::test
