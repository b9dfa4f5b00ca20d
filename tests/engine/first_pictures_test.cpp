// Pictures painted ahead for the first frame: each is painted once, by whoever gets to it first,
// and a kept one is left to the picture cache.
#include "engine/first_pictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "engine/cairo_painter.h"
#include "engine/picture_cache.h"
#include "platform/painter.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

class CountedPictures {
 public:
  CountedPictures() {
    for (const char* name : {"red", "green", "kept"}) {
      paints[name] = 0;
      const Color color = name[0] == 'r' ? Color{1, 0, 0, 0.5f} : Color{0, 1, 0, 1};
      library.Add(name, {8, 4, [this, name, color](Painter& p) {
                           ++paints[name];
                           p.Rectangle(0, 0, 8, 4);
                           p.Fill(color);
                         }});
    }
  }
  std::vector<std::uint32_t> Painted(const std::string& name) {
    std::vector<std::uint32_t> pixels = CairoPainter::PaintPicture(*library.Find(name));
    UnpremultiplyPixels(pixels);
    return pixels;
  }

  PictureLibrary library;
  std::map<std::string, std::atomic<int>> paints;  // made before the thread starts
};

TEST(FirstPictures, PaintsEachAskedPictureOnceAndLeavesKeptOnesToTheCache) {
  TempFolder folder;
  RecordingLog log;
  CountedPictures pictures;
  PictureCache cache(folder / "cache", "build 1", log);
  cache.Store("kept", 8, 4, pictures.Painted("kept"));
  cache.Flush();
  pictures.paints["kept"] = 0;

  const std::vector<std::uint32_t> red = pictures.Painted("red");
  pictures.paints["red"] = 0;
  {
    FirstPictures first(pictures.library, &cache, {"kept", "red", "green", "red", "unknown"});
    first.Finish();
    EXPECT_EQ(first.Take("red"), red) << "as the renderer would paint it";
    EXPECT_FALSE(first.Take("red")) << "taken once";
    EXPECT_FALSE(first.Take("kept")) << "the cache's copy is read instead";
    EXPECT_FALSE(first.Take("unknown"));
    EXPECT_FALSE(first.Take("not asked"));
    EXPECT_TRUE(first.Take("green"));
  }
  EXPECT_EQ(pictures.paints["red"], 1);
  EXPECT_EQ(pictures.paints["kept"], 0);
  EXPECT_EQ(pictures.paints["green"], 1);
  {
    // Wanted before the thread got to them: the caller paints them, and the thread does not.
    FirstPictures first(pictures.library, nullptr, {"kept", "red", "green"});
    const bool green = first.Take("green").has_value();
    first.Finish();
    EXPECT_EQ(pictures.paints["green"], green ? 2 : 1);
  }
}

}  // namespace
}  // namespace rotunda
