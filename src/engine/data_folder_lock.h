// One game per data folder: an exclusive kernel lock (flock) on "rotunda.lock" in the folder, held
// for the game's life. Two games on one folder would each write their own copy of the store back
// and lose the other's progress; the kernel drops the lock when its holder dies, so a killed game
// never blocks the next one.
//
// [x] the holder's process id written into the lock file, for the message of the one refused
// [x] a folder that cannot hold the lock file (read-only) is no reason to refuse a game
// [ ] games on other machines sharing the folder over NFS (flock is local there)
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace rotunda {

// Thrown when another process holds the folder; the text names it and the folder.
class DataFolderInUse : public std::runtime_error {
 public:
  DataFolderInUse(const std::string& what, std::optional<pid_t> holder)
      : std::runtime_error(what), holder_(holder) {}
  std::optional<pid_t> holder() const { return holder_; }  // none when it had not written it yet

 private:
  std::optional<pid_t> holder_;
};

class DataFolderLock {
 public:
  // Takes the lock of `folder` without waiting. Throws DataFolderInUse when another process has
  // it. When the lock file cannot be made (a read-only folder), holds nothing and says why in
  // `problem()`: such a folder keeps nothing anyway.
  explicit DataFolderLock(const std::filesystem::path& folder);
  ~DataFolderLock();  // drops the lock; the file stays, as removing it would race the next holder
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  bool held() const { return fd_ >= 0; }
  const std::string& problem() const { return problem_; }

  static constexpr const char* kFileName = "rotunda.lock";

 private:
  int fd_ = -1;
  std::string problem_;
};

}  // namespace rotunda
