// One game per data folder.
#include "engine/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace rotunda {

namespace {

// The process id the holder wrote, if it has yet.
std::optional<pid_t> HolderOf(int fd) {
  char text[32] = {};
  const ssize_t read = pread(fd, text, sizeof text - 1, 0);
  if (read <= 0) return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text, text + read, pid);
  if (ec != std::errc() || pid <= 0 || (end != text + read && *end != '\n')) return std::nullopt;
  return pid;
}

}  // namespace

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kFileName;
  fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) {
    problem_ = "cannot make the lock file " + file.string() + " (" + std::strerror(errno) + ")";
    return;
  }
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    if (error != EWOULDBLOCK) {
      problem_ = "cannot lock " + file.string() + " (" + std::strerror(error) + ")";
      close(fd_);
      fd_ = -1;
      return;
    }
    const std::optional<pid_t> holder = HolderOf(fd_);
    close(fd_);
    fd_ = -1;
    throw DataFolderInUse(
        "the data folder " + folder.string() + " is in use by another Rotunda (" +
            (holder ? "process " + std::to_string(*holder) : std::string("a process starting")) +
            "); close that game first, or choose another folder with --data-dir",
        holder);
  }
  // Only the holder writes, so the refused one reads the whole number or nothing.
  const std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd_, 0) != 0 || pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
    // The lock holds without the id; a refused game then only cannot say who holds it.
  }
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace rotunda
