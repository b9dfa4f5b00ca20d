// Remote settings from JSON: typed reads and their defaults, and which file wins.
#include "engine/json_remote_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the line ends as given, so the lines and columns expected in the log match the
// text. The file is closed on return.
void WriteText(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Each key is read through all four typed getters; a value of another type gives the caller's
// default, with no conversion from text to number or from number to boolean.
TEST(JsonRemoteSettingsTest, EachReadTakesOnlyItsOwnTypeAndOtherwiseGivesTheDefault) {
  RecordingLog log;
  const auto settings = JsonRemoteSettings::FromText(R"({
    "int": 7, "negative": -3, "whole float": 3.0, "fraction": 2.5,
    "beyond int": 5000000000, "beyond int64": 18446744073709551615,
    "true": true, "false": false, "text": "hello", "number as text": "12",
    "null": null, "list": [1], "object": {"int": 1}
  })",
                                                     "settings.json", log);
  struct Case {
    std::string key;
    int asInt;      // the default is -1
    float asFloat;  // the default is -1
    std::optional<bool> asBool;
    std::string asString;  // the default is "default"
    bool present;
  };
  // An int read takes a number only if it is whole and fits: 3.0 gives 3, but 2.5 is not cut to 2
  // and 5000000000 is past 2147483647, so both give -1. The float read takes all of these. Keys
  // match by case, so "Int" does not find "int".
  const Case cases[] = {
      {"int", 7, 7.0f, {}, "default", true},
      {"negative", -3, -3.0f, {}, "default", true},
      {"whole float", 3, 3.0f, {}, "default", true},
      {"fraction", -1, 2.5f, {}, "default", true},
      {"beyond int", -1, 5e9f, {}, "default", true},
      {"beyond int64", -1, 1.8446744e19f, {}, "default", true},
      {"true", -1, -1.0f, true, "default", true},
      {"false", -1, -1.0f, false, "default", true},
      {"text", -1, -1.0f, {}, "hello", true},
      {"number as text", -1, -1.0f, {}, "12", true},
      {"null", -1, -1.0f, {}, "default", false},
      {"list", -1, -1.0f, {}, "default", false},
      {"object", -1, -1.0f, {}, "default", false},
      {"absent", -1, -1.0f, {}, "default", false},
      {"Int", -1, -1.0f, {}, "default", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(settings->GetInt(c.key, -1), c.asInt);
    EXPECT_FLOAT_EQ(settings->GetFloat(c.key, -1.0f), c.asFloat);
    // Both defaults are tried, since one alone could pass by chance: a stored false must stay
    // false when the default is true, while "int" gives back whichever default was passed.
    EXPECT_EQ(settings->GetBool(c.key, false), c.asBool.value_or(false));
    EXPECT_EQ(settings->GetBool(c.key, true), c.asBool.value_or(true));
    EXPECT_EQ(settings->GetString(c.key, "default"), c.asString);
    EXPECT_EQ(settings->HasKey(c.key), c.present);
  }
  EXPECT_EQ(settings->source(), "settings.json");
  // The three are "null", "list" and "object", which also count as absent. Each has been read
  // several times by now, so the line is not repeated per read.
  ASSERT_EQ(log.lines.size(), 3u) << "one line per value of an unusable type";
  EXPECT_TRUE(log.Contains("\"list\" holds array")) << log.lines[1];
}

TEST(JsonRemoteSettingsTest, AMalformedTextIsLoggedWithItsLineAndColumn) {
  struct Case {
    std::string name;
    std::string json;
    std::string position;  // file:line:column
  };
  const Case cases[] = {
      {"a value missing on line 3", "{\n  \"a\": 1,\n  \"b\": }\n", "cache.json:3:8:"},
      {"a trailing comma", R"({"a": 1,})", "cache.json:1:9:"},
      {"an empty file", "", "cache.json:1:1:"},
      {"cut off", "{\"a\": \"tex", "cache.json:1:11:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    const auto settings = JsonRemoteSettings::FromText(c.json, "cache.json", log);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Contains(c.position)) << log.lines[0];
    EXPECT_FALSE(log.Contains("json.exception")) << "the parser's words only: " << log.lines[0];
    // In the first two cases "a" was complete before the error, yet nothing read up to there is
    // kept.
    EXPECT_FALSE(settings->HasKey("a"));
    EXPECT_EQ(settings->source(), "");
  }
}

TEST(JsonRemoteSettingsTest, ATopLevelOtherThanAnObjectGivesTheDefaults) {
  for (const std::string json : {"[1, 2]", "3", "\"text\"", "null"}) {
    SCOPED_TRACE(json);
    RecordingLog log;
    const auto settings = JsonRemoteSettings::FromText(json, "odd.json", log);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Contains("odd.json")) << log.lines[0];
    EXPECT_TRUE(log.Contains("expected an object")) << log.lines[0];
    // The key "0" makes sure a list is not read by position: [1, 2] must not give 1.
    EXPECT_EQ(settings->GetInt("0", -1), -1);
    EXPECT_EQ(settings->source(), "");
  }
}

TEST(JsonRemoteSettingsTest, LoadSkipsMissingAndUnusableFilesForTheFirstGoodOne) {
  TempFolder folder;
  const fs::path missing = folder / "missing.json";
  const fs::path malformed = folder / "malformed.json";
  const fs::path array = folder / "array.json";
  const fs::path shipped = folder / "remote-settings.json";
  const fs::path later = folder / "later.json";
  WriteText(malformed, "{\n\"roomCount\": 12,,\n}");
  WriteText(array, "[{\"roomCount\": 13}]");
  WriteText(shipped, R"({"roomCount": 10, "adsEnabled": true})");
  // The 99 would show if a file after the first good one were used or merged over it.
  WriteText(later, R"({"roomCount": 99})");
  struct Case {
    std::string name;
    std::vector<fs::path> files;
    fs::path source;  // "" for none
    int roomCount;
    std::vector<std::string> logged;  // one line each
  };
  // Only files that exist but cannot be used are logged. The 4 is the default passed to the read
  // below, and differs from the room count in each file, so it cannot be mistaken for a loaded
  // value.
  const Case cases[] = {
      {"a missing file is skipped quietly", {missing, shipped, later}, shipped, 10, {}},
      {"a malformed file is named and the next is used",
       {malformed, shipped},
       shipped,
       10,
       {malformed.string() + ":2:17:"}},
      {"a non-object file is named and the next is used", {array, shipped}, shipped, 10, {"array"}},
      {"none left gives the defaults", {missing, malformed}, "", 4, {"malformed.json:2:17:"}},
      {"no files at all", {}, "", 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    const auto settings = JsonRemoteSettings::Load(c.files, log);
    EXPECT_EQ(settings->source(), c.source.string());
    EXPECT_EQ(settings->GetInt("roomCount", 4), c.roomCount);
    ASSERT_EQ(log.lines.size(), c.logged.size());
    for (const std::string& text : c.logged) EXPECT_TRUE(log.Contains(text)) << log.lines[0];
  }
}

TEST(JsonRemoteSettingsTest, AFileWithAKeyOutOfItsRangeIsRefusedWholeNamingTheKeyAndValue) {
  struct Case {
    std::string json;
    const char* logged;  // "" when the file is used
  };
  // The limits show in pairs: max_hits_of_door refuses 0 but takes 0.5, a direction refuses 2 but
  // takes 1, and hasBoss takes true but not 1. A null is refused here, where under an unchecked
  // key it would merely count as absent. A key the game does not read is not checked, so its
  // -1e308 passes.
  const Case cases[] = {
      {R"({"max_hits_of_door": -1e308})", R"(key "max_hits_of_door" is -1e+308)"},
      {R"({"max_hits_of_door": 0})", R"(key "max_hits_of_door" is 0)"},
      {R"({"max_hits_of_door": 1000.5})", R"(key "max_hits_of_door" is 1000.5)"},
      {R"({"max_hits_of_door": "3"})", R"(key "max_hits_of_door" is a string)"},
      {R"({"max_hits_of_door": null})", R"(key "max_hits_of_door" is a null)"},
      {R"({"max_hits_of_door": 0.5, "max_hits_increment_after_boss": 0})", ""},
      {R"({"max_hits_increment_after_boss": -1})", R"(key "max_hits_increment_after_boss" is -1)"},
      {R"({"player_rare_speed": 2.5})", R"(key "player_rare_speed" is 2.5)"},
      {R"({"player_rare_speed": 4000000000})", R"(key "player_rare_speed" is 4000000000)"},
      {R"({"player_secret_shootingSpeed_increment": -5})",
       R"(key "player_secret_shootingSpeed_increment" is -5)"},
      {R"({"player_common_speed": 1000, "player_common_speed_increment": 100})", ""},
      {R"({"room_spindle_speed": -80})", R"(key "room_spindle_speed" is -80)"},
      {R"({"room_vortex_direction": 2})", R"(key "room_vortex_direction" is 2)"},
      {R"({"room_vortex_hasBoss": 1})", R"(key "room_vortex_hasBoss" is 1)"},
      {R"({"room_new_speed": 720, "room_new_direction": 1, "room_new_hasBoss": true})", ""},
      {R"({"a key the game does not read": -1e308})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    RecordingLog log;
    const auto settings = JsonRemoteSettings::FromText(c.json, "fetched.json", log);
    // An empty text marks a file that must be used, and used without a line in the log.
    if (*c.logged == '\0') {
      EXPECT_EQ(settings->source(), "fetched.json");
      EXPECT_TRUE(log.lines.empty()) << log.lines.front();
      continue;
    }
    EXPECT_EQ(settings->source(), "") << "none of its values are used";
    EXPECT_FALSE(settings->HasKey("max_hits_of_door"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(log.Contains(c.logged)) << log.lines[0];
    EXPECT_TRUE(log.Contains("fetched.json")) << log.lines[0];
    EXPECT_TRUE(log.Contains("expected")) << "says what would do: " << log.lines[0];
  }
}

TEST(JsonRemoteSettingsTest, AnOutOfRangeCacheGivesWayToTheBundledFileWhichPasses) {
  TempFolder folder;
  const fs::path cache = folder / "remote-settings.json";
  // Two keys are out of range and the log must name both, so the check has to go on after the
  // first one it refuses.
  WriteText(cache, R"({"max_hits_of_door": -1e308, "room_spindle_speed": 1e308})");
  const fs::path bundled = fs::path(ROTUNDA_SOURCE_DATA_DIR) / "remote-settings.json";
  RecordingLog log;
  const auto settings = JsonRemoteSettings::Load({cache, bundled}, log);
  EXPECT_EQ(settings->source(), bundled.string());
  // The bundled file's own value, whatever it is tuned to.
  std::ifstream in(bundled);
  // Read straight with the parser, so the expected value does not lean on the class under test; a
  // missing key throws and fails the test.
  const float bundledValue = nlohmann::json::parse(in).at("max_hits_of_door").get<float>();
  EXPECT_EQ(settings->GetFloat("max_hits_of_door", -1.0f), bundledValue);
  ASSERT_EQ(log.lines.size(), 2u) << "one line per key out of range, none for the bundled file";
  EXPECT_TRUE(log.Contains("\"room_spindle_speed\" is 1e+308"));
}

}  // namespace
}  // namespace rotunda
