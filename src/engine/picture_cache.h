// Painted pictures kept on disk between launches: a full-screen background costs tens of
// milliseconds of Cairo, and the first frame shows several. A picture is kept by name and size,
// as the renderer makes it into a texture (straight-alpha ARGB), under a version that names the
// program that painted it: another build (new art) clears the folder and paints anew.
//
// [x] a picture read back only at its exact size and only from a whole file (a torn or foreign
//     file is painted again and overwritten)
// [x] written on a thread of its own, so that a frame never waits on the disk; a file appears
//     whole or not at all (written beside it, then renamed)
// [ ] a size bound; the pictures of one build are few and fixed
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace rotunda {

class Log;

class PictureCache {
 public:
  // A kept picture's pixels, mapped from its file: read straight from the page cache into the
  // texture, with no buffer of its own to fill first.
  class Kept {
   public:
    Kept(Kept&& other) noexcept;
    Kept& operator=(Kept&&) = delete;
    ~Kept();
    std::span<const std::uint32_t> pixels() const { return pixels_; }

   private:
    friend class PictureCache;
    Kept(void* mapping, std::size_t bytes, std::span<const std::uint32_t> pixels)
        : mapping_(mapping), bytes_(bytes), pixels_(pixels) {}
    void* mapping_;
    std::size_t bytes_;
    std::span<const std::uint32_t> pixels_;
  };

  // `folder` is made when missing; one holding another `version` is emptied first. An empty
  // `version` keeps nothing (every Load misses). `log` must outlive the cache.
  PictureCache(std::filesystem::path folder, std::string version, Log& log);
  ~PictureCache();  // finishes the writes under way
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // The picture's pixels when a whole copy of exactly this size is kept.
  std::optional<Kept> Load(const std::string& name, int width, int height) const;
  // Whether a copy of that size looks whole (by its file's size), without reading it.
  bool Holds(const std::string& name, int width, int height) const;
  // Keeps a copy; the write happens later, on the cache's thread.
  void Store(const std::string& name, int width, int height, std::vector<std::uint32_t> pixels);
  void Flush();  // waits until every stored picture is on disk (or failed)
  // False when the cache keeps nothing (no version, or its folder could not be made).
  bool usable() const { return usable_; }
  const std::filesystem::path& folder() const { return folder_; }

  // The version for this program: its build and the executable file itself, so that a rebuilt
  // program never reads a picture an older one painted. Empty when neither can be read.
  static std::string ProgramVersion();

 private:
  struct Write {
    std::filesystem::path file;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  std::filesystem::path FileOf(const std::string& name) const;
  void Run();
  void WriteOne(const Write& write);

  std::filesystem::path folder_;
  bool usable_ = false;
  Log& log_;  // not owned
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Write> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  bool reportedFailure_ = false;
  bool threadless_ = false;  // the writer could not start; Store writes on the calling thread
  std::thread writer_;       // started at the first Store
};

}  // namespace rotunda
