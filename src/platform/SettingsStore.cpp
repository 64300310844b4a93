/*
 * Keeps settings in one ini file and makes each change a read-modify-write under an exclusive
 * flock on a lock file beside it. Modify takes the lock, loads the file fresh, applies the change
 * with automatic flushing off and writes once. Reads take no lock and rely on writes replacing the
 * file by rename. TMruList works only through its store's ReadList and WriteList.
 */
#include "platform/SettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/Errors.h"
#include "platform/Folders.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// Holds an exclusive flock on "<file>.lock" for its lifetime.
class FileLock {
 public:
  explicit FileLock(const std::string& fileName) {
    std::string lockName = fileName + ".lock";
    // The lock file is created when missing. The lock lives on this descriptor, so closing it in
    // the destructor releases it.
    fd_ = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
      throw IoError("Cannot open the lock file \"" + lockName + "\": " + std::strerror(errno));
    // Blocks until no other process holds the lock; an interrupting signal only makes it retry.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      std::string err = std::strerror(errno);
      ::close(fd_);
      throw IoError("Cannot lock \"" + lockName + "\": " + err);
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

void Modify(const std::string& fileName, const std::function<void(TMyIniFile&)>& change) {
  // The folder is made on first use; it is made again if it went away since.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  // A failure to create the folder is ignored here and shows up when the lock file is opened.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  FileLock lock(fileName);
  // Declared after the lock, the ini is read only once the lock is held. It is destroyed first,
  // along with any write it still makes, before the lock is released.
  TMyIniFile ini(fileName);
  ini.SetAutoFlush(false);
  change(ini);
  ini.UpdateFile();
}

}  // namespace

TSettingsStore& TSettingsStore::Default() {
  static TSettingsStore store(AppDataFolder("Veltrastor") + "settings.ini");
  return store;
}

TSettingsStore::TSettingsStore(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TSettingsStore::ReadValue(std::string_view keyPath, std::string_view name) {
  {
    TMyIniFile ini(fileName_);
    // The common case takes no lock. A missing value takes the locked path, which checks again
    // because another process may have written it meanwhile.
    if (ini.ValueExists(keyPath, name)) return ini.ReadString(keyPath, name, "");
  }
  Modify(fileName_, [&](TMyIniFile& ini) {
    if (!ini.ValueExists(keyPath, name)) ini.WriteString(keyPath, name, "");
  });
  return TMyIniFile(fileName_).ReadString(keyPath, name, "");
}

void TSettingsStore::WriteValue(std::string_view keyPath, std::string_view name,
                                std::string_view value) {
  Modify(fileName_, [&](TMyIniFile& ini) { ini.WriteString(keyPath, name, value); });
}

std::vector<std::string> TSettingsStore::ReadList(std::string_view keyPath) {
  TMyIniFile ini(fileName_);
  std::vector<std::string> items;
  // Count is clamped to 0..10000. Empty items are skipped, so the list can be shorter than Count.
  int64_t count = ini.ReadInteger(keyPath, "Count", 0);
  if (count < 0) count = 0;
  if (count > 10000) count = 10000;
  for (int64_t i = 1; i <= count; ++i) {
    std::string v = ini.ReadString(keyPath, "Item" + IntToStr(i), "");
    if (!v.empty()) items.push_back(std::move(v));
  }
  return items;
}

void TSettingsStore::WriteList(std::string_view keyPath, const std::vector<std::string>& items) {
  Modify(fileName_, [&](TMyIniFile& ini) {
    // Erasing first drops ItemN entries left over from a longer earlier list.
    ini.EraseSection(keyPath);
    ini.WriteInteger(keyPath, "Count", static_cast<int64_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
      ini.WriteString(keyPath, "Item" + IntToStr(static_cast<int64_t>(i + 1)), items[i]);
  });
}

// A capacity of zero becomes one.
TMruList::TMruList(TSettingsStore& store, std::string keyPath, size_t capacity)
    : store_(store), keyPath_(std::move(keyPath)), capacity_(capacity ? capacity : 1) {}

std::vector<std::string> TMruList::Items() const { return store_.ReadList(keyPath_); }

void TMruList::Add(const std::string& item) {
  if (item.empty()) return;
  std::vector<std::string> items = Items();
  // With capacity 3, adding b to [a, b, c] gives [b, a, c]; adding d then gives [d, b, a].
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
  items.insert(items.begin(), item);
  if (items.size() > capacity_) items.resize(capacity_);
  store_.WriteList(keyPath_, items);
}

void TMruList::Remove(const std::string& item) {
  std::vector<std::string> items = Items();
  auto end = std::remove(items.begin(), items.end(), item);
  // Nothing is written when the item is absent.
  if (end == items.end()) return;
  items.erase(end, items.end());
  store_.WriteList(keyPath_, items);
}

void TMruList::Clear() { store_.WriteList(keyPath_, {}); }

}  // namespace veltrastor
