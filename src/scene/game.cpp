#include "scene/game.h"

#include "engine/mixer_audio.h"
#include "game/combat/player.h"
#include "game/combat/boss_pool.h"
#include "game/combat/player_pool.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/state/saved_state.h"
#include "platform/preferences.h"
#include "scene/run_statistics.h"
#include "scene/scene_data.h"
#include "scene/sound_clips.h"
#include "sdk/camera_shaker.h"
#include "sdk/haptics.h"
#include "sdk/unfilled_ad_mediation.h"

namespace rotunda {

Game::Game(Engine& engine) : engine_(engine) {
  const SceneValue data = SceneData::Load(engine.options().dataFiles / "scene.json");
  mixer_ = std::make_unique<AudioMixer>(engine.log());
  AddGameClips(*mixer_, engine.options().builtFiles / "clips", engine.log());
  haptics_ = std::make_unique<SdlHaptics>(engine.log());
  ads_ = std::make_unique<UnfilledAdMediation>(engine.log());

  Scene& scene = engine.scene();
  Services services = scene.services();
  services.haptics = haptics_.get();
  services.adMediation = ads_.get();
  scene.SetServices(services);

  objects_ = BuildGameScene(scene, engine.pictures(), *mixer_, data);
  statistics_ = scene.CreateObject("Run Statistics")->AddComponent<RunStatistics>();
  statistics_->mainMenu = objects_.mainMenu;
  statistics_->loseScreen = objects_.loseScreen;
}

// The scene's audio sources refer to the mixer, so the scene goes first.
Game::~Game() { engine_.EndScene(); }

nlohmann::ordered_json Game::Report(const RunResult& result) const {
  const MainMenu* menu = objects_.mainMenu;
  const Preferences& preferences = *engine_.scene().services().preferences;
  const auto* shaker = dynamic_cast<const CameraShaker*>(engine_.scene().services().cameraShake);
  nlohmann::ordered_json report;
  report["frames"] = result.frames;
  report["seconds"] = result.seconds;
  report["runsStarted"] = statistics_->runsStarted;
  report["roomsPassed"] = statistics_->roomsPassed;
  report["runsLost"] = statistics_->runsLost;
  report["tokens"] = menu->tokens;
  report["bestScore"] = saved::Read(preferences, saved::kBestScore);
  report["player"] = menu->player ? menu->player->playerName : "";
  report["doorHits"] = statistics_->doorHits;
  report["wallHits"] = statistics_->wallHits;
  report["vibrations"] = haptics_->vibrations();
  report["shakes"] = shaker ? shaker->shakesStarted() : 0;
  report["bossesBeaten"] = objects_.roomMan->NumberOfPassedBosses;
  // Read from the store, which is what a restart will see.
  nlohmann::ordered_json unlocked;
  for (const auto& pool : objects_.playerPool->pools) {
    if (pool.name == "Legendary") continue;
    int count = 0;
    for (int i = 0; i < pool.size; ++i)
      count += preferences.GetInt(
                   saved::CharacterUnlockedKey(pool.name, saved::CharacterIdentity(i, pool.name))) !=
               0;
    unlocked[pool.name] = count;
  }
  report["unlockedCharacters"] = unlocked;
  report["isSecretBoss"] = objects_.bossPool->isSecretBoss;
  report["picturesMade"] = result.picturesMade;
  return report;
}

}  // namespace rotunda
