#include "scene/game.h"

#include <cmath>

#include "engine/haptics.h"
#include "engine/mixer_audio.h"
#include "game/ads/ads_initialization.h"
#include "game/ads/interstatial_ads.h"
#include "game/ads/rewarded_ad.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/boss_icon_pool.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/boss_pool.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/rewards/daily_reward.h"
#include "game/rewards/gift_gaining.h"
#include "game/rewards/time_manager.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/shell/audio_manager.h"
#include "game/shell/iap_manager.h"
#include "game/shell/rating_reports.h"
#include "game/state/saved_state.h"
#include "platform/preferences.h"
#include "platform/service_settings.h"
#include "scene/run_statistics.h"
#include "scene/scene_data.h"
#include "scene/shell_scene.h"
#include "scene/sound_clips.h"
#include "sdk/camera_shaker.h"
#include "sdk/generated_push_messaging.h"
#include "sdk/json_lines_attribution.h"
#include "sdk/json_lines_event_analytics.h"
#include "sdk/rate_us_window.h"
#include "sdk/test_ad_mediation.h"
#include "sdk/test_store.h"

namespace rotunda {

namespace {

// XORed into the engine's seed for the ads. Because it is not zero, the ads' seed differs from the
// game's for every seed: 0 becomes 0xad5eed.
constexpr std::uint64_t kAdSeedSalt = 0xad5eed;

}  // namespace

Game::Game(Engine& engine, GameOptions options) : engine_(engine) {
  // Loaded first, so that a bad file throws before a device is opened or a service is registered.
  const SceneValue data = SceneData::Load(engine.options().dataFiles / "scene.json");
  mixer_ = options.devices ? std::make_unique<AudioMixer>(engine.log(), AudioMixer::Later{})
                           : std::make_unique<AudioMixer>(engine.log(), AudioMixer::Silent{});
  // The first frame shows nothing of the sound, and opening the device probes the sound servers;
  // loading the mixer and converting the clips then go on beside the frames that follow.
  if (options.devices) engine.AfterFirstFrame([mixer = mixer_.get()] { mixer->OpenAside(); });
  // A silent game plays no clip, so it reads none.
  if (options.devices) AddGameClips(*mixer_, engine.options().builtFiles / "clips", engine.log());
  // Report reads the vibration count from this object in both forms, so it is created even when no
  // device is wanted.
  haptics_ = options.devices ? std::make_unique<SdlHaptics>(engine.log())
                             : std::make_unique<SdlHaptics>(engine.log(), SdlHaptics::CountOnly{});
  const ServiceSettings* settings = engine.scene().services().settings;
  // The ads draw from their own source, so that the game's draws stay those of the seed.
  ads_ = std::make_unique<TestAdMediation>(
      engine.log(), settings ? TestAdSettings::From(*settings) : TestAdSettings{},
      engine.options().seed ^ kAdSeedSalt);

  const std::filesystem::path& dataDir = engine.options().dataDir;
  attribution_ =
      std::make_unique<JsonLinesAttribution>(dataDir / "attribution.jsonl", engine.log());
  eventAnalytics_ =
      std::make_unique<JsonLinesEventAnalytics>(dataDir / "event-analytics.jsonl", engine.log());
  push_ = std::make_unique<GeneratedPushMessaging>(engine.options().seed, engine.log());
  // The stand-ins' windows in the game's own panels and buttons.
  const DialogLook look{"panel", "button_green", "button_grey", "cell"};
  // The store and the rate-us window share one look. Its four names are pictures that
  // AddGamePictures registers, so renaming one there means renaming it here.
  store_ = std::make_unique<TestStore>(
      engine.log(), StoreCatalogue(data),
      settings ? TestStoreSettings::From(*settings) : TestStoreSettings{}, look);
  rateUs_ = std::make_unique<RateUsWindow>(
      engine.log(), *engine.scene().services().device,
      settings ? RateUsSettings::From(*settings) : RateUsSettings{}, look);

  Scene& scene = engine.scene();
  // Works on a copy of the scene's present services, so that the ones not replaced below, such as
  // settings, device and preferences, survive SetServices.
  Services services = scene.services();
  services.haptics = haptics_.get();
  // The scene talks to whatever WrapAds returns, while attaching and counting below go to the test
  // ads directly.
  services.adMediation = engine.WrapAds(ads_.get());
  services.attribution = attribution_.get();
  services.eventAnalytics = eventAnalytics_.get();
  services.pushMessaging = push_.get();
  services.rateUs = rateUs_.get();
  services.runEvents = &runEvents_;
  scene.SetServices(services);
  runEvents_.Listen(&statistics_);

  objects_ = BuildGameScene(scene, engine.pictures(), *mixer_, data);
  ads_->Attach(scene);
  push_->Attach(scene);
  store_->Attach(scene);
  rateUs_->Attach(scene);
  // These three follow the assignment from BuildGameScene, which would overwrite them if they were
  // set earlier.
  objects_.store = store_.get();
  objects_.rateUs = rateUs_.get();
  objects_.ads = ads_.get();
}

// The scene's audio sources refer to the mixer, so the scene goes first.
Game::~Game() { engine_.EndScene(); }

// The menu, the room sequence and the two pools must exist; other sources may be absent and then
// count as 0. The JSON type keeps insertion order, so the keys come out in the order written here.
nlohmann::ordered_json Game::Report(const RunResult& result) const {
  const MainMenu* menu = objects_.mainMenu;
  const Preferences& preferences = *engine_.scene().services().preferences;
  // The shake service is known by its interface, so a different implementation, or none, gives a
  // null pointer here and 0 shakes in the report.
  const auto* shaker = dynamic_cast<const CameraShaker*>(engine_.scene().services().cameraShake);
  nlohmann::ordered_json report;
  report["frames"] = result.frames;
  report["seconds"] = result.seconds;
  report["runsStarted"] = statistics_.runsStarted;
  report["roomsPassed"] = statistics_.roomsPassed;
  report["runsLost"] = statistics_.runsLost;
  report["tokens"] = menu->tokens;
  report["bestScore"] = saved::Read(preferences, saved::kBestScore);
  report["player"] = menu->player ? menu->player->playerName : "";
  report["doorHits"] = statistics_.doorHits;
  report["wallHits"] = statistics_.wallHits;
  report["vibrations"] = haptics_->vibrations();
  report["shakes"] = shaker ? shaker->shakesStarted() : 0;
  report["bossesBeaten"] = objects_.roomMan->NumberOfPassedBosses;
  // Read from the store, which is what a restart will see.
  nlohmann::ordered_json unlocked;
  for (const auto& pool : objects_.playerPool->pools) {
    // Legendary characters have keys of their own and are counted under legendaryUnlocked below.
    if (pool.name == "Legendary") continue;
    int count = 0;
    // The pool index is first turned into the character's identity, from which the key is built.
    // The comparison yields 0 or 1, so a stored value of 5 still counts one character.
    for (int i = 0; i < pool.size; ++i)
      count += preferences.GetInt(saved::CharacterUnlockedKey(
                   pool.name, saved::CharacterIdentity(i, pool.name))) != 0;
    unlocked[pool.name] = count;
  }
  report["unlockedCharacters"] = unlocked;
  report["isSecretBoss"] = objects_.bossPool->isSecretBoss;
  report["picturesMade"] = result.picturesMade;
  report["interstitialsShown"] = ads_->counts().interstitialsShown;
  report["rewardedShown"] = ads_->counts().rewardedShown;
  nlohmann::ordered_json paid;
  const RewardedAd* rewarded = RewardedAd::rewardedAd;
  const char* places[] = {"EarnCoins", "UnlockLegendaryCharacter", "PickupCard", "GameLost"};
  // The names match the slots of rewardsPaid by position, so a reordering has to be made in both.
  // Without a RewardedAd the four keys are still written, as 0.
  for (int i = 0; i < 4; ++i) paid[places[i]] = rewarded ? rewarded->rewardsPaid[i] : 0;
  report["rewardsPaid"] = paid;
  report["continues"] = statistics_.continues;
  const QuillonAnalytics* analytics = QuillonAnalytics::instance;
  report["eventsSent"] = analytics ? analytics->eventsSent : 0;
  report["eventsAnswered"] = analytics ? analytics->eventsAnswered : 0;
  report["eventsFailed"] = analytics ? analytics->eventsFailed : 0;
  report["policyAccepted"] = saved::Read(preferences, saved::kAcceptedPolicy) == 1;
  report["purchases"] = store_->purchasesCompleted();
  report["ratingsSent"] = objects_.shell.ratings ? objects_.shell.ratings->ratingsSent : 0;
  // Walks the boss names of each pool and counts the keys with a non-zero value; with no icon pool
  // the total stays 0.
  int trophies = 0;
  if (const BossIconPool* pool = BossIconPool::bossIconPool)
    for (const auto& trophyPool : pool->pools)
      for (const std::string& name : trophyPool.bossesNames)
        trophies += preferences.GetInt(saved::BossTrophyKey(name), 0) != 0;
  report["trophiesUnlocked"] = trophies;
  int legends = 0;
  // Keys run from "0" to "11", matching the twelve Legendary pictures in AddGamePictures. Here a
  // value has to be exactly 1 to count.
  for (int i = 0; i < 12; ++i)
    legends += preferences.GetInt(saved::LegendaryUnlockedKey(std::to_string(i)), 0) == 1;
  report["legendaryUnlocked"] = legends;
  report["dailyClaims"] = objects_.rewards.daily ? objects_.rewards.daily->claims : 0;
  report["giftsClaimed"] = objects_.rewards.gift ? objects_.rewards.gift->giftsClaimed : 0;
  // What the menu's countdowns hold now, whether or not the menu shows; absent while none runs.
  if (objects_.rewards.daily)
    if (const auto left = objects_.rewards.daily->SecondsLeft())
      report["dailyRewardSecondsLeft"] = std::lround(*left);
  // Rounded to the nearest whole second, halves upwards: 59.5 seconds left is reported as 60.
  if (objects_.rewards.gift)
    if (const auto left = objects_.rewards.gift->SecondsLeft())
      report["giftSecondsLeft"] = std::lround(*left);
  return report;
}

}  // namespace rotunda
