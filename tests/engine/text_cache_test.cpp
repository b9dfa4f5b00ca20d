/*
 * Exercises the cache that turns a text, a size and a weight into a texture, with a renderer that
 * draws offscreen. Each test builds its own TextCache on the fixture's renderer and log, so counts
 * and log lines start from nothing. The tests go from what makes two requests the same, through
 * requests that give no texture, to the two ways an entry leaves: too many entries, or too many
 * frames without a request.
 */
#include "engine/text_cache.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/offscreen.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

class TextCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    target = OffscreenTarget::Create(&error);
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests use target
    // unchecked.
    ASSERT_TRUE(target) << error;
  }

  std::unique_ptr<OffscreenTarget> target;
  RecordingLog log;
};

TEST_F(TextCacheTest, OneTextureServesEachTextSizeAndWeight) {
  TextCache cache(target->renderer(), log);
  const TextTexture score = cache.Get("1234", 40, false);
  ASSERT_NE(score.texture, nullptr);
  EXPECT_GT(score.width, score.height);
  EXPECT_EQ(cache.Get("1234", 40, false).texture, score.texture);
  EXPECT_NE(cache.Get("1234", 41, false).texture, score.texture);
  EXPECT_NE(cache.Get("1234", 40, true).texture, score.texture);
  EXPECT_GT(cache.Get("1234", 80, false).height, score.height);
  // Four keys: 40, 41 and 80 in the regular weight, and 40 in bold. The repeated 40 adds none.
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(TextCacheTest, TwoLinesAreTallerThanOne) {
  TextCache cache(target->renderer(), log);
  EXPECT_GT(cache.Get("BEST\n1234", 40, true).height, cache.Get("BEST", 40, true).height * 3 / 2);
}

TEST_F(TextCacheTest, NothingIsMadeForAnEmptyTextOrSize) {
  TextCache cache(target->renderer(), log);
  EXPECT_EQ(cache.Get("", 40, false).texture, nullptr);
  EXPECT_EQ(cache.Get("x", 0, false).texture, nullptr);
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(TextCacheTest, BeyondItsCapacityTheLeastRecentlyUsedTextGoes) {
  TextCache cache(target->renderer(), log, 2);
  cache.Get("a", 20, false);
  cache.Get("b", 20, false);
  cache.Get("a", 20, false);  // a is now the more recent
  // The cache is full with b older than a, so making c pushes b out.
  cache.Get("c", 20, false);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_TRUE(cache.Holds("a", 20, false));
  EXPECT_FALSE(cache.Holds("b", 20, false));
  EXPECT_TRUE(cache.Holds("c", 20, false));
}

// Points fontconfig at a configuration without font folders, and back again afterwards.
TEST_F(TextCacheTest, ATextNotAskedForFrameAfterFrameGivesItsTextureBack) {
  TextCache cache(target->renderer(), log);
  cache.Get("12:00:00", 40, false);
  cache.Get("Score", 40, false);
  // "12:00:00" was last asked for before the first EndFrame, so the loop leaves it at the limit
  // and one more EndFrame takes it past.
  for (std::int64_t frame = 0; frame < TextCache::kUnusedFrames; ++frame) {
    cache.Get("Score", 40, false);
    cache.EndFrame();
  }
  // Holds must not count as a use, or this check would renew the entry that line by line is
  // expected to expire below.
  EXPECT_TRUE(cache.Holds("12:00:00", 40, false)) << "still within its time";
  cache.Get("Score", 40, false);
  cache.EndFrame();
  EXPECT_FALSE(cache.Holds("12:00:00", 40, false));
  EXPECT_TRUE(cache.Holds("Score", 40, false)) << "drawn every frame";
  EXPECT_TRUE(cache.Get("12:00:00", 40, false).texture) << "made again when asked";
}

class NoFonts {
 public:
  NoFonts() {
    const auto dir = std::filesystem::path(::testing::TempDir());
    file_ = dir / "text_cache_test_no_fonts.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // fontconfig reads it.
    std::ofstream(file_) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir.string()
                         << "</cachedir></fontconfig>\n";
    setenv("FONTCONFIG_FILE", file_.c_str(), 1);
    // Fontconfig keeps the configuration it has loaded; the variable takes effect only on a
    // reload.
    FcInitReinitialize();
  }
  ~NoFonts() {
    unsetenv("FONTCONFIG_FILE");
    FcInitReinitialize();
    std::filesystem::remove(file_);
  }

 private:
  std::filesystem::path file_;
};

TEST_F(TextCacheTest, WithoutAFontItSaysSoOnceAndSkipsEveryText) {
  // Declared before the cache, so the fonts are gone before the cache can look for one and return
  // only after it is destroyed.
  NoFonts noFonts;
  TextCache cache(target->renderer(), log);
  EXPECT_EQ(cache.Get("1234", 40, false).texture, nullptr);
  EXPECT_EQ(cache.Get("5678", 40, true).texture, nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(log.Contains("DejaVu Sans")) << log.lines[0];
  EXPECT_TRUE(log.Contains("fonts-dejavu-core")) << log.lines[0];
}

}  // namespace
}  // namespace rotunda
