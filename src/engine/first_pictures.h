// The pictures the first frame will show, painted on a thread of their own while the window
// opens. A start with no kept pictures (a new data folder, a new build) paints about twenty, tens
// of milliseconds of Cairo that would otherwise all come after the window is up.
//
// [x] only pictures the picture cache does not hold are painted (a kept one is a file mapping)
// [x] a picture the renderer wants before the thread reached it is left to the renderer
// [x] no thread can start (a browser page without threads): nothing is painted ahead
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rotunda {

class PictureCache;
class PictureLibrary;

class FirstPictures {
 public:
  // Starts painting `names` in their order. `pictures` and `cache` (may be null) are not owned
  // and outlive this; the library is not changed meanwhile.
  FirstPictures(const PictureLibrary& pictures, const PictureCache* cache,
                std::vector<std::string> names);
  ~FirstPictures();  // waits for the picture under way, drops the rest
  FirstPictures(const FirstPictures&) = delete;
  FirstPictures& operator=(const FirstPictures&) = delete;

  // The picture's straight-alpha pixels, as the renderer would paint them: waits while it is
  // being painted. Nothing when it was not asked for, is kept by the cache, failed, or was not
  // started yet (then the thread leaves it, and the caller paints it).
  std::optional<std::vector<std::uint32_t>> Take(const std::string& name);
  // Waits until the thread has been through every picture.
  void Finish();

 private:
  enum class State { Waiting, Painting, Done, Taken };
  struct Entry {
    State state = State::Waiting;
    std::vector<std::uint32_t> pixels;
  };
  void Run();
  void PaintAll();

  const PictureLibrary& pictures_;
  const PictureCache* cache_;
  std::vector<std::string> order_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Entry, std::less<>> entries_;
  bool stopping_ = false;
  bool finished_ = false;
  std::thread painter_;
};

}  // namespace rotunda
