/*
 * Keeps painted pictures on disk between starts, one file of pixels per picture, in a folder that
 * is wiped whenever the version text differs. Load maps a kept file into memory and hands it out
 * as a Kept, which unmaps it when destroyed. Store queues pixels for a writer thread that it
 * starts on first use, or writes them itself when no thread can start. The mutex guards the queue
 * and the flags shared with that thread, while usable_ is settled in the constructor and read
 * without it. Failures turn into misses or a logged warning, so callers must be ready to paint
 * again.
 */
#include "engine/picture_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/log.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

constexpr char kMagic[4] = {'R', 'P', 'C', '1'};
constexpr std::size_t kHeaderBytes = 12;  // magic, width, height (little-endian int32)

// A whole kept file: the header and the pixels, nothing more.
std::size_t FileBytes(int width, int height) {
  // A 2 by 3 picture takes 12 + 2 * 3 * 4 = 36 bytes. The casts come before the multiplication so
  // that it isn't done in int.
  return kHeaderBytes +
         static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::uint32_t);
}

// A file that can't be opened reads as empty text, which never equals the non-empty version the
// constructor compares it with.
std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

}  // namespace

// The executable's size and modification time join the build id, so a rebuild under the same id
// still changes the version. With neither a stat result nor a known id the text is empty, which
// leaves the cache off.
std::string PictureCache::ProgramVersion() {
  std::string version = ROTUNDA_BUILD_ID;
  struct stat info {};
  if (stat("/proc/self/exe", &info) == 0)
    version += " " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) +
               "." + std::to_string(info.st_mtim.tv_nsec);
  else if (version == "unknown")
    return "";
  return version;
}

PictureCache::PictureCache(fs::path folder, std::string version, Log& log)
    : folder_(std::move(folder)), log_(log) {
  // usable_ stays false here, so Load and Holds miss and Store drops its pixels.
  if (version.empty()) return;
  std::error_code error;
  const fs::path versionFile = folder_ / "version";
  if (ReadText(versionFile) != version) {
    // Everything in the folder goes, so it must hold nothing but this cache.
    fs::remove_all(folder_, error);
    fs::create_directories(folder_, error);
    if (error) {
      log_.Warning("picture cache: cannot make " + folder_.string() + " (" + error.message() +
                   "); every picture is painted at each start");
      return;
    }
    std::ofstream out(versionFile, std::ios::binary | std::ios::trunc);
    out << version;
    if (!out) return;
  }
  usable_ = true;
}

PictureCache::~PictureCache() {
  {
    // Setting the flag under the lock keeps the writer from missing it between testing its
    // condition and falling asleep. The join then lasts until the queue is drained.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (writer_.joinable()) writer_.join();
}

fs::path PictureCache::FileOf(const std::string& name) const {
  // Picture names are the game's own identifiers; anything else is spelled out in hex.
  std::string file;
  for (const unsigned char c : name) {
    if (std::isalnum(c) || c == '_' || c == '-') {
      file += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the terminator: "a b" becomes "a%20b". A percent
      // sign is itself spelled out, so an escaped name can't clash with a literal one.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", c);
      file += hex;
    }
  }
  return folder_ / (file + ".pixels");
}

// Nulling the source's mapping leaves a single owner to unmap it; the pixel view stays valid
// because the mapping keeps its address.
PictureCache::Kept::Kept(Kept&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      bytes_(other.bytes_),
      pixels_(other.pixels_) {}

PictureCache::Kept::~Kept() {
  if (mapping_) munmap(mapping_, bytes_);
}

std::optional<PictureCache::Kept> PictureCache::Load(const std::string& name, int width,
                                                     int height) const {
  if (!usable_ || width <= 0 || height <= 0) return std::nullopt;
  const std::size_t bytes = FileBytes(width, height);
  const int fd = open(FileOf(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  void* mapping = MAP_FAILED;
  // Only a file of exactly the header and the pixels is whole: a torn or longer one is a miss.
  if (fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) == bytes)
    mapping = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping outlives the descriptor.
  close(fd);
  if (mapping == MAP_FAILED) return std::nullopt;
  // Ownership is taken before the header check, so a mismatch unmaps on return.
  Kept kept(mapping, bytes, {});
  const auto* header = static_cast<const char*>(mapping);
  std::int32_t w = 0, h = 0;
  std::memcpy(&w, header + 4, 4);
  std::memcpy(&h, header + 8, 4);
  // Size alone can't tell shapes apart: 2 by 6 and 3 by 4 both take 60 bytes.
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || w != width || h != height)
    return std::nullopt;
  // The header is 12 bytes, so the pixels after it are 4-byte aligned in the page-aligned mapping.
  kept.pixels_ = {reinterpret_cast<const std::uint32_t*>(header + kHeaderBytes),
                  static_cast<std::size_t>(width) * static_cast<std::size_t>(height)};
  return kept;
}

// Compares the size only and doesn't read the header, so Load can still miss after a true. A
// picture waiting in the queue isn't seen yet.
bool PictureCache::Holds(const std::string& name, int width, int height) const {
  if (!usable_ || width <= 0 || height <= 0) return false;
  struct stat info {};
  return stat(FileOf(name).c_str(), &info) == 0 &&
         static_cast<std::size_t>(info.st_size) == FileBytes(width, height);
}

void PictureCache::Store(const std::string& name, int width, int height,
                         std::vector<std::uint32_t> pixels) {
  if (!usable_) return;
  Write write{FileOf(name), width, height, std::move(pixels)};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!writer_.joinable() && !threadless_) {
      try {
        writer_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        threadless_ = true;  // no thread can start here: each picture is written as it comes
      }
    }
    if (!threadless_) {
      queue_.push_back(std::move(write));
      wake_.notify_one();
      return;
    }
  }
  // Reached without the lock, which WriteOne takes itself on failure.
  WriteOne(write);
}

void PictureCache::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  // busy_ covers the picture already taken off the queue but still being written.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void PictureCache::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with nothing left to write
    Write write = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Disk work runs unlocked so that Store can keep queueing meanwhile.
    lock.unlock();
    WriteOne(write);
    lock.lock();
    busy_ = false;
    if (queue_.empty()) idle_.notify_all();
  }
}

// No fsync: a copy lost to a crash is painted again. The rename makes a file whole or absent.
void PictureCache::WriteOne(const Write& write) {
  const fs::path partial = fs::path(write.file) += ".partial";
  bool ok = false;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    const std::int32_t w = write.width, h = write.height;
    char header[kHeaderBytes];
    std::memcpy(header, kMagic, sizeof kMagic);
    std::memcpy(header + 4, &w, 4);
    std::memcpy(header + 8, &h, 4);
    out.write(header, sizeof header);
    out.write(reinterpret_cast<const char*>(write.pixels.data()),
              static_cast<std::streamsize>(write.pixels.size() * sizeof(std::uint32_t)));
    // Flushing first brings buffered write errors into ok, and the stream closes before the
    // rename.
    ok = static_cast<bool>(out.flush());
  }
  std::error_code error;
  if (ok) fs::rename(partial, write.file, error);
  if (!ok || error) {
    fs::remove(partial, error);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!reportedFailure_) {
      reportedFailure_ = true;
      log_.Warning("picture cache: cannot write into " + folder_.string() +
                   "; pictures not kept are painted again at the next start");
    }
  }
}

}  // namespace rotunda
