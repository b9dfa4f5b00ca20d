/*
 * Paints a list of named pictures on a thread of its own, in list order, while the caller goes on.
 * Under one mutex an entry goes from Waiting to Painting to Done, and Take marks it Taken.
 * Painting itself runs unlocked, so Take waits only when the very picture it wants is being
 * painted.
 */
#include "engine/first_pictures.h"

#include <system_error>
#include <utility>

#include "engine/cairo_painter.h"
#include "engine/picture_cache.h"
#include "platform/painter.h"

namespace rotunda {

FirstPictures::FirstPictures(const PictureLibrary& pictures, const PictureCache* cache,
                             std::vector<std::string> names)
    : pictures_(pictures), cache_(cache) {
  // A name listed twice is queued once, since only the first emplace inserts.
  for (std::string& name : names)
    if (entries_.emplace(name, Entry{}).second) order_.push_back(std::move(name));
  try {
    painter_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    entries_.clear();  // every picture is painted when it is drawn, as without this
  }
}

FirstPictures::~FirstPictures() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read between pictures, so the join below waits for one painting at most.
    stopping_ = true;
  }
  if (painter_.joinable()) painter_.join();
}

void FirstPictures::Run() {
  PaintAll();
  std::lock_guard<std::mutex> lock(mutex_);
  // Set after an early stop too, so Finish always wakes.
  finished_ = true;
  changed_.notify_all();
}

void FirstPictures::PaintAll() {
  for (const std::string& name : order_) {
    const PictureDef* def = pictures_.Find(name);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Entry& entry = entries_.find(name)->second;
      if (stopping_) return;
      if (entry.state != State::Waiting) continue;  // the renderer took it on itself
      const bool kept = cache_ && def && cache_->Holds(name, def->width, def->height);
      // An unknown or cached picture is Done with no pixels, which Take reports as nullopt.
      entry.state = !def || kept ? State::Done : State::Painting;
      if (entry.state == State::Done) {
        changed_.notify_all();
        continue;
      }
    }
    std::vector<std::uint32_t> pixels = CairoPainter::PaintPicture(*def);
    UnpremultiplyPixels(pixels);
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = entries_.find(name)->second;
    entry.pixels = std::move(pixels);
    entry.state = State::Done;
    changed_.notify_all();
  }
}

void FirstPictures::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return finished_ || !painter_.joinable(); });
}

std::optional<std::vector<std::uint32_t>> FirstPictures::Take(const std::string& name) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  Entry& entry = it->second;
  changed_.wait(lock, [&] { return entry.state != State::Painting; });
  // Taking a Waiting picture returns nullopt at once and makes PaintAll skip it; a second Take
  // also gets nullopt.
  const State was = std::exchange(entry.state, State::Taken);
  if (was != State::Done || entry.pixels.empty()) return std::nullopt;
  return std::move(entry.pixels);
}

}  // namespace rotunda
