// The event-analytics stand-in's lines (in the file and in memory, with the parameters' kinds),
// and the engine's event tracker that fires into it.
#include "sdk/json_lines_event_analytics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "runtime/scene.h"
#include "sdk/sdk_event_tracker.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(JsonLinesEventAnalyticsTest, EachEventIsOneLineKeepingTheParametersKinds) {
  TempFolder folder;
  const auto path = folder / "event-analytics.jsonl";
  RecordingLog log;
  JsonLinesEventAnalytics sdk(path, log);
  sdk.LogEvent("app_open", {});
  // One parameter of each kind: the double and the integer must come out as bare numbers, the
  // string in quotes with its inner quotes escaped.
  sdk.LogEvent("Game Rated", {{"Number of stars", 2.5},
                              {"watched", std::int32_t{15}},
                              {"text", std::string("say \"15\"")}});

  const std::vector<std::string> expected{
      R"({"call":"LogEvent","name":"app_open","parameters":{}})",
      R"({"call":"LogEvent","name":"Game Rated","parameters":{"Number of stars":2.5,"watched":15,"text":"say \"15\""}})"};
  EXPECT_EQ(sdk.lines(), expected);
  EXPECT_EQ(FileLines(path), expected);
  EXPECT_TRUE(log.Contains("event-analytics stand-in: event Game Rated"));
}

// A session of hours must not grow by every event: memory keeps the latest, the file all of them.
TEST(JsonLinesEventAnalyticsTest, MemoryKeepsTheLatestLinesAndTheFileKeepsEveryOne) {
  TempFolder folder;
  const auto path = folder / "event-analytics.jsonl";
  RecordingLog log;
  JsonLinesEventAnalytics sdk(path, log);
  // Ten events past the limit, so memory has to drop some of its lines at least once.
  const std::size_t events = JsonLinesEventAnalytics::kMaxLines + 10;
  for (std::size_t i = 0; i < events; ++i) sdk.LogEvent("e", {{"i", static_cast<std::int32_t>(i)}});
  EXPECT_LE(sdk.lines().size(), JsonLinesEventAnalytics::kMaxLines);
  // The lower bound leaves room for dropping lines in batches, as long as at least half the limit
  // stays.
  EXPECT_GE(sdk.lines().size(), JsonLinesEventAnalytics::kMaxLines / 2);
  const std::vector<std::string> all = FileLines(path);
  // The count must hold before the indexing below, which would otherwise read outside the vector.
  ASSERT_EQ(all.size(), events);
  EXPECT_EQ(sdk.lines().back(), all.back());
  // What memory holds must be an unbroken tail of the file. With 110 events and 60 lines kept, for
  // example, the oldest kept line would be the file's line at index 50.
  EXPECT_EQ(sdk.lines().front(), all[events - sdk.lines().size()]);
}

TEST(JsonLinesEventAnalyticsTest, AFileThatCannotBeOpenedIsSaidOnceAndTheEventsStayInMemory) {
  TempFolder folder;
  RecordingLog log;
  JsonLinesEventAnalytics sdk(folder / "missing-folder" / "event-analytics.jsonl", log);
  sdk.LogEvent("app_open", {});
  EXPECT_EQ(sdk.lines().size(), 1u);
  EXPECT_TRUE(log.Contains("cannot append to"));
  EXPECT_EQ(log.levels[0], LogLevel::Error);
}

// The tracker reads its parameters when it fires, so the figures set just before are the ones
// sent.
TEST(SdkEventTrackerTest, FiringSendsTheEventWithEachParametersCurrentTextUnlessUnnamed) {
  RecordingLog log;
  JsonLinesEventAnalytics sdk("", log);
  Scene scene(Services{.log = &log, .eventAnalytics = &sdk});
  auto* tracker = scene.CreateObject("Lose Screen")->AddComponent<SdkEventTracker>();
  int room = 1;
  tracker->eventName = "Lost";
  // The first getter reads `room` by reference, so the 7 assigned later is what gets sent. The
  // second parameter has no getter and must still appear, with an empty text.
  tracker->parameters = {{"Room", [&] { return std::to_string(room); }}, {"Unset", {}}};
  scene.Load();

  room = 7;
  tracker->TriggerEvent();
  // With its name cleared the tracker sends nothing, which leaves the single line expected below.
  tracker->eventName.clear();
  tracker->TriggerEvent();

  EXPECT_EQ(sdk.lines(),
            std::vector<std::string>{
                R"({"call":"LogEvent","name":"Lost","parameters":{"Room":"7","Unset":""}})"});

  Scene withoutSdk(Services{.log = &log});
  auto* idle = withoutSdk.CreateObject("Screen")->AddComponent<SdkEventTracker>();
  idle->eventName = "Lost";
  withoutSdk.Load();
  idle->TriggerEvent();
  EXPECT_EQ(sdk.lines().size(), 1u);
}

}  // namespace
}  // namespace rotunda
