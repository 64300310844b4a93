// Bad-record files of runs of the same table at once: each run writes its own file (the next
// numbered name when another run holds the table's), names it, and leaves the others' files
// alone; an earlier run's file nobody holds is treated as before (kept as ".bak", or removed by
// a run without bad rows). "Another run" is another creator in this process, or another
// process holding the file's lock (the flock command of util-linux).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "io/readers/DataReader.h"
#include "io/writers/BadFileCreator.h"
#include "support/TestSupport.h"

extern char** environ;

namespace veltrastor {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

constexpr const char* kBom = "\xEF\xBB\xBF";

// One column, rows held in memory; the bad-record file reads the current row from it.
class OneColumnReader : public TDataReader {
 public:
  OneColumnReader(std::vector<std::string> rows, std::string badFile) : rows_(std::move(rows)), bad_(std::move(badFile)) {}
  void Open() override { currentIndex_ = 1; }
  void Close() override {}
  void GotoIndex(int64_t index) override { currentIndex_ = index; }
  bool HasRow() const override { return currentIndex_ >= 1 && currentIndex_ <= static_cast<int64_t>(rows_.size()); }
  void Next() override { ++currentIndex_; }
  std::string FieldName(int) const override { return "v"; }
  std::string_view Value(int) override { return rows_[static_cast<size_t>(currentIndex_ - 1)]; }
  bool IsNull(int) const override { return false; }
  int64_t RecordCount() const override { return static_cast<int64_t>(rows_.size()); }
  int FieldCount() const override { return 1; }
  std::string Caption() const override { return "rows"; }
  std::string BadFileName() const override { return bad_; }

 private:
  std::vector<std::string> rows_;
  std::string bad_;
};

// One item run of table "orders" whose bad-record file is `badFile`, started (StartCreate)
// and not yet finished.
struct ItemRun {
  explicit ItemRun(const std::string& badFile, std::vector<std::string> rows = {"r1", "r2"})
      : reader(std::move(rows), badFile) {
    reader.Open();
    creator.Init(&reader);
    creator.StartCreate();
  }
  // Refuses the reader's current row and moves on.
  void Refuse() {
    creator.WriteSourceRow();
    reader.Next();
  }
  OneColumnReader reader;
  TBadFileCreator creator;
};

// Whether some open file holds an flock on `path`.
bool Locked(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// Another process holding the lock of a file: `flock FILE cat`, cat reading a pipe of ours.
// Closing the pipe ends cat and with it flock (also when this test process dies).
class OtherProcessLock {
 public:
  explicit OtherProcessLock(const std::string& path) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    std::string file = path;
    char flock[] = "flock", cat[] = "cat";
    char* argv[] = {flock, file.data(), cat, nullptr};
    const int rc = posix_spawnp(&pid_, "flock", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    writeEnd_ = fds[1];
    if (rc != 0) {
      pid_ = -1;
      return;
    }
    for (int i = 0; i < 500 && !Locked(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    held_ = Locked(path);
  }
  ~OtherProcessLock() {
    if (writeEnd_ >= 0) ::close(writeEnd_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int writeEnd_ = -1;
  bool held_ = false;
};

TEST(BadFileCreator, RunsOfTheSameTableAtOnceWriteSeparateFiles) {
  TempDir dir;
  const std::string bad = dir.File("orders_bad.csv");
  const std::string bad2 = dir.File("orders_bad.2.csv");
  const std::string bad3 = dir.File("orders_bad.3.csv");
  WriteWholeFile(bad, "earlier run\r\n");
  // A numbered file of an earlier run that nobody holds is free again.
  WriteWholeFile(bad2, "earlier second run\r\n");

  ItemRun first(bad, {"a1", "a2"});
  ItemRun second(bad, {"b1", "b2"});
  ItemRun third(bad, {"c1", "c2"});
  first.Refuse();
  second.Refuse();
  third.Refuse();
  first.Refuse();  // the rows of each run keep going to its own file
  second.Refuse();
  EXPECT_EQ(first.creator.FileName(), bad);
  EXPECT_EQ(second.creator.FileName(), bad2);
  EXPECT_EQ(third.creator.FileName(), bad3);
  EXPECT_TRUE(Locked(bad));
  EXPECT_TRUE(Locked(bad2));

  // A run of the same table without bad rows, while the others write: their files stay.
  ItemRun clean(bad);
  clean.creator.Finish();
  EXPECT_FALSE(clean.creator.HasRows());

  first.creator.Finish();
  second.creator.Finish();
  third.creator.Finish();
  EXPECT_EQ(ReadWholeFile(bad), std::string(kBom) + "\"a1\"\r\n\"a2\"\r\n");
  EXPECT_EQ(ReadWholeFile(bad2), std::string(kBom) + "\"b1\"\r\n\"b2\"\r\n");
  EXPECT_EQ(ReadWholeFile(bad3), std::string(kBom) + "\"c1\"\r\n");
  EXPECT_EQ(ReadWholeFile(bad + ".bak"), "earlier run\r\n");
  EXPECT_EQ(ReadWholeFile(bad2 + ".bak"), "earlier second run\r\n");
  EXPECT_FALSE(Locked(bad)) << "the lock ends with the run";

  // Once they have finished, the next run takes the table's own name again, as before.
  ItemRun next(bad, {"d1"});
  next.Refuse();
  next.creator.Finish();
  EXPECT_EQ(next.creator.FileName(), bad);
  EXPECT_EQ(ReadWholeFile(bad), std::string(kBom) + "\"d1\"\r\n");
  EXPECT_EQ(ReadWholeFile(bad + ".bak"), std::string(kBom) + "\"a1\"\r\n\"a2\"\r\n");
}

TEST(BadFileCreator, AFileAnotherProcessHoldsIsLeftAlone) {
  TempDir dir;
  const std::string bad = dir.File("orders_bad.csv");
  WriteWholeFile(bad, "written by another program\r\n");
  OtherProcessLock other(bad);
  ASSERT_TRUE(other.Held()) << "flock (util-linux) did not take the lock of " << bad;

  // With bad rows: a file of its own.
  ItemRun run(bad, {"x"});
  run.Refuse();
  run.creator.Finish();
  EXPECT_EQ(run.creator.FileName(), dir.File("orders_bad.2.csv"));
  EXPECT_EQ(ReadWholeFile(run.creator.FileName()), std::string(kBom) + "\"x\"\r\n");
  // Without bad rows: nothing removed.
  ItemRun clean(bad);
  clean.creator.Finish();

  EXPECT_EQ(ReadWholeFile(bad), "written by another program\r\n");
  EXPECT_FALSE(std::filesystem::exists(bad + ".bak"));
}

}  // namespace
}  // namespace veltrastor
