// The game put together on an engine: the SDK stand-ins (test ads, test store, rate-us dialog,
// attribution, event analytics, push messaging), the audio mixer with our synthesised clips, the
// scene from data/scene.json, the bot or a tap script, and the run report.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "platform/run_events.h"
#include "scene/game_scene.h"
#include "scene/run_statistics.h"

namespace rotunda {

class AudioMixer;
class GeneratedPushMessaging;
class JsonLinesAttribution;
class JsonLinesEventAnalytics;
class RateUsWindow;
class TestStore;
class SdlHaptics;
class TestAdMediation;

struct GameOptions {
  // false: no audio device, no clips and no haptic device, for games played without a person
  // (the scene's sources keep their state silently; vibrations are counted)
  bool devices = true;
};

class Game {
 public:
  // Builds the scene on `engine`; throws SceneDataError for a bad data/scene.json.
  explicit Game(Engine& engine, GameOptions options = {});
  ~Game();

  const GameObjects& objects() const { return objects_; }
  // What happens in the game's runs, as its components tell it; the report listens first.
  RunEventStream& runEvents() { return runEvents_; }
  // The run's figures: frames, seconds, runsStarted, roomsPassed, runsLost, tokens, bestScore,
  // player, doorHits, wallHits, vibrations, shakes, bossesBeaten, unlockedCharacters, isSecretBoss,
  // picturesMade, interstitialsShown, rewardedShown, rewardsPaid (by placement), continues,
  // eventsSent, eventsAnswered, eventsFailed, policyAccepted, purchases, ratingsSent,
  // trophiesUnlocked, legendaryUnlocked, dailyClaims, giftsClaimed.
  nlohmann::ordered_json Report(const RunResult& result) const;

 private:
  Engine& engine_;
  std::unique_ptr<AudioMixer> mixer_;
  std::unique_ptr<SdlHaptics> haptics_;
  std::unique_ptr<TestAdMediation> ads_;
  std::unique_ptr<JsonLinesAttribution> attribution_;
  std::unique_ptr<JsonLinesEventAnalytics> eventAnalytics_;
  std::unique_ptr<GeneratedPushMessaging> push_;
  std::unique_ptr<TestStore> store_;
  std::unique_ptr<RateUsWindow> rateUs_;
  RunEventStream runEvents_;
  RunStatistics statistics_;
  GameObjects objects_;
};

}  // namespace rotunda
