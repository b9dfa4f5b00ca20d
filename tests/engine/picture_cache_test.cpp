// The painted-picture cache: what it keeps comes back only whole, at its size and from the same
// program version.
#include "engine/picture_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

// Each pixel gets its own value, so Pixels(3) is 0xff000000, 0xff000001, 0xff000002, and a
// dropped, repeated or swapped pixel shows up in the comparison.
std::vector<std::uint32_t> Pixels(int count) {
  std::vector<std::uint32_t> pixels;
  for (int i = 0; i < count; ++i) pixels.push_back(0xff000000u + static_cast<std::uint32_t>(i));
  return pixels;
}

// What Load gives back, as a plain list to compare.
std::optional<std::vector<std::uint32_t>> Loaded(const PictureCache& cache, const std::string& name,
                                                 int width, int height) {
  const auto kept = cache.Load(name, width, height);
  // A miss stays nullopt instead of becoming an empty list, so the tests can tell it from a
  // picture that came back without its pixels.
  if (!kept) return std::nullopt;
  return std::vector<std::uint32_t>(kept->pixels().begin(), kept->pixels().end());
}

TEST(PictureCache, KeepsAPictureForTheSameVersionAtItsSizeOnly) {
  TempFolder folder;
  RecordingLog log;
  {
    PictureCache cache(folder / "cache", "build 1", log);
    cache.Store("background 0/1", 3, 2, Pixels(6));
    cache.Flush();
    EXPECT_EQ(Loaded(cache, "background 0/1", 3, 2), Pixels(6));
    // 2 × 3 holds the same six pixels as 3 × 2, so a check on the amount of data alone would let
    // this one through.
    EXPECT_FALSE(cache.Load("background 0/1", 2, 3)) << "another size is another picture";
    EXPECT_FALSE(cache.Load("unknown", 3, 2));
  }
  EXPECT_EQ(Loaded(PictureCache(folder / "cache", "build 1", log), "background 0/1", 3, 2),
            Pixels(6))
      << "kept across starts";
  // The order matters from here: opening the folder as build 2 empties it, so the check that build
  // 1 still finds its picture has to come first.
  EXPECT_FALSE(PictureCache(folder / "cache", "build 2", log).Load("background 0/1", 3, 2))
      << "another build's art is not read";
  EXPECT_FALSE(PictureCache(folder / "cache", "build 1", log).Load("background 0/1", 3, 2))
      << "the other build cleared the folder";
  EXPECT_FALSE(PictureCache(folder / "off", "", log).Load("background 0/1", 3, 2));
}

TEST(PictureCache, ATornOrForeignFileIsAMiss) {
  TempFolder folder;
  RecordingLog log;
  PictureCache cache(folder / "cache", "build 1", log);
  cache.Store("wall0", 4, 4, Pixels(16));
  cache.Flush();
  std::filesystem::path file;
  // Found by its ending, so the test does not depend on how a picture's name becomes a file name;
  // only one picture has been stored.
  for (const auto& entry : std::filesystem::directory_iterator(folder / "cache"))
    if (entry.path().extension() == ".pixels") file = entry.path();
  ASSERT_FALSE(file.empty());
  const auto size = std::filesystem::file_size(file);
  // Four bytes are one pixel. Both resizes count from the size measured above, so the second
  // leaves the file one pixel too long instead of restoring it.
  std::filesystem::resize_file(file, size - 4);
  EXPECT_FALSE(cache.Load("wall0", 4, 4)) << "short";
  std::filesystem::resize_file(file, size + 4);
  EXPECT_FALSE(cache.Load("wall0", 4, 4)) << "long";
  cache.Store("wall0", 4, 4, Pixels(16));
  cache.Flush();
  EXPECT_EQ(Loaded(cache, "wall0", 4, 4), Pixels(16)) << "painted again and overwritten";
}

}  // namespace
}  // namespace rotunda
