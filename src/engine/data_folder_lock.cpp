// One game per data folder.
#include "engine/data_folder_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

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

// The holder writes its id just after it takes the lock, so a game refused in that moment reads
// nothing, or the id a game before it left. It waits a little for the id of a live process.
std::optional<pid_t> LiveHolderOf(int fd) {
  constexpr auto kWait = std::chrono::milliseconds(500);
  const auto giveUp = std::chrono::steady_clock::now() + kWait;
  for (;;) {
    const std::optional<pid_t> holder = HolderOf(fd);
    const bool alive = holder && (kill(*holder, 0) == 0 || errno == EPERM);
    if (alive || std::chrono::steady_clock::now() >= giveUp) return alive ? holder : std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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
    const std::optional<pid_t> holder = LiveHolderOf(fd_);
    close(fd_);
    fd_ = -1;
    throw DataFolderInUse(
        "the data folder " + folder.string() + " is in use by another Rotunda (" +
            (holder ? "process " + std::to_string(*holder) : std::string("a process starting")) +
            "); close that game first, or choose another folder with --data-dir",
        holder);
  }
  // Only the holder writes. The id goes over the old one before the rest is cut, so a refused game
  // reads a whole number (this one, or the last holder's) and never an empty file.
  const std::string pid = std::to_string(getpid()) + "\n";
  if (pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()) ||
      ftruncate(fd_, static_cast<off_t>(pid.size())) != 0) {
    // The lock holds without the id; a refused game then only cannot say who holds it.
  }
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace rotunda
