// The scene data file: typed reads, and errors that name the file, the key and what was found.
#include "scene/scene_data.h"

#include <gtest/gtest.h>

#include <string>

namespace rotunda {
namespace {

// Turns a read's SceneDataError into its text. A read that succeeds gives no text, so a search for
// a word in it fails; another exception type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const SceneDataError& e) {
    return e.what();
  }
  return "";
}

TEST(SceneData, TypedReadsFollowKeyPaths) {
  const SceneValue data = SceneData::Parse(
      R"({"room": {"radius": 4, "doorSize": [1.5, 0.5]}, "rooms": [{"name": "A", "boss": true}]})",
      "scene.json");
  EXPECT_EQ(data.At("room").Int("radius"), 4);
  // A whole number also reads as a float; the reverse, 4.5 through Int, is an error in the next
  // test.
  EXPECT_FLOAT_EQ(data.At("room").Float("radius"), 4.0f);
  EXPECT_EQ(data.At("room").At("doorSize").Floats(), (std::vector<float>{1.5f, 0.5f}));
  EXPECT_EQ(data.At("rooms").At(0).String("name"), "A");
  EXPECT_TRUE(data.At("rooms").At(0).Bool("boss"));
  EXPECT_TRUE(data.At("room").Has("radius"));
  EXPECT_FALSE(data.At("room").Has("speed"));
}

TEST(SceneData, BadValuesNameTheFileTheKeyAndWhatWasFound) {
  // Parsing checks syntax only: the wrongly typed values here get through and fail when read. The
  // cases capture this value by reference, so it must outlive them.
  const SceneValue data = SceneData::Parse(
      R"({"rooms": [{"speed": "fast", "hasBoss": 1}], "radius": 4.5})", "data/scene.json");
  struct Case {
    const char* name;
    std::function<void()> read;
    std::vector<const char*> mentions;
  };
  // The expected path grows with each step down: At("rooms").At(0).Int("speed") is reported as
  // rooms[0].speed.
  const Case cases[] = {
      {"text for a number",
       [&] { data.At("rooms").At(0).Int("speed"); },
       {"data/scene.json", "rooms[0].speed", "whole number", "fast"}},
      {"number for a truth value",
       [&] { data.At("rooms").At(0).Bool("hasBoss"); },
       {"rooms[0].hasBoss", "true or false"}},
      {"fraction for a whole number", [&] { data.Int("radius"); }, {"radius", "4.5"}},
      {"missing key",
       [&] { data.At("rooms").At(0).Int("direction"); },
       {"rooms[0].direction", "missing"}},
      {"index past the end", [&] { data.At("rooms").At(3); }, {"rooms[3]", "1 elements"}},
      {"object where an array is expected",
       [&] { data.At("rooms").At(0).Size(); },
       {"rooms[0]", "an array"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ErrorOf(c.read);
    for (const char* word : c.mentions) EXPECT_NE(error.find(word), std::string::npos) << error;
  }
}

TEST(SceneData, SyntaxErrorsGiveLineAndColumn) {
  const std::string error =
      ErrorOf([] { SceneData::Parse("{\n  \"a\": 1,\n  \"b\": ]\n}", "scene.json"); });
  EXPECT_NE(error.find("scene.json"), std::string::npos) << error;
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  // Valid JSON, but the top level must be an object.
  EXPECT_NE(ErrorOf([] { SceneData::Parse("[1, 2]", "x.json"); }).find("object"),
            std::string::npos);
  // A file that can't be opened raises the same error type, carrying its path.
  EXPECT_NE(ErrorOf([] { SceneData::Load("/no/such/scene.json"); }).find("/no/such/scene.json"),
            std::string::npos);
}

TEST(SceneData, TheShippedFileReads) {
  const SceneValue data = SceneData::Load(std::string(ROTUNDA_SOURCE_DATA_DIR) + "/scene.json");
  // Rooms have a lower bound, so more can be added freely; the pool count is exact and must change
  // with the data.
  EXPECT_GE(data.At("rooms").Size(), 8u);
  EXPECT_EQ(data.At("pools").Size(), 5u);
}

}  // namespace
}  // namespace rotunda
