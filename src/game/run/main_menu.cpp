#include "game/run/main_menu.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "game/collection/boss_icon_pool.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/boss.h"
#include "game/combat/boss_pool.h"
#include "game/combat/door.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/run/room_man.h"
#include "game/run/run_events.h"
#include "game/state/saved_state.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/rate_us.h"
#include "platform/remote_settings.h"
#include "runtime/physics.h"
#include "runtime/ui.h"

namespace rotunda {

MainMenu* MainMenu::mainMenu = nullptr;

int RoomInPlay() { return MainMenu::mainMenu ? MainMenu::mainMenu->roomNum : 0; }

MainMenu::~MainMenu() {
  if (mainMenu == this) mainMenu = nullptr;
  Player::isHitted = false;
  Player::isDead = false;
  Player::isDestroyDoor = false;
  Player::isShooting = false;
}

namespace {

constexpr int kRoomReward = 40;           // tokens per passed room
constexpr float kStageStep = 0.2f;        // stage fill per passed room; the bar saturates at 1
constexpr float kCoveredDistance = 5.0f;  // canvas plane distance while the UI covers the room
constexpr float kPlayDistance = 100.0f;   // canvas plane distance during play
constexpr int kSecretBossCount = 99;      // bosses beaten since launch that bring a secret boss

// Switches one element of a scene array; a missing index is a scene fault that changes nothing.
void SetActiveAt(const std::vector<SceneObject*>& objects, std::size_t index, bool value) {
  if (index < objects.size() && objects[index]) objects[index]->SetActive(value);
}

void SetAllActive(const std::vector<SceneObject*>& objects, bool value) {
  for (SceneObject* object : objects)
    if (object) object->SetActive(value);
}

bool IsActiveAt(const std::vector<SceneObject*>& objects, std::size_t index) {
  return index < objects.size() && objects[index] && objects[index]->activeSelf();
}

// The text on `holder` or below it (inactive ones included).
Text* TextOn(SceneObject* holder) {
  return holder ? holder->GetComponentInChildren<Text>(true) : nullptr;
}

}  // namespace

void MainMenu::Awake() {
  mainMenu = this;
  const Preferences& preferences = *services().preferences;
  const std::string poolName = saved::Read(preferences, saved::kPoolName);
  const std::string playerName = saved::Read(preferences, saved::kPlayerName);
  if (PlayerPool* roster = PlayerPool::playerPool) {
    player = roster->SpawnPlayerFromPool(poolName, playerName);
    if (!player) {
      // An edited store or a renamed roster would otherwise leave the room without a character on
      // every launch. The default's spawn rewrites both keys, so the store names the character in
      // play again and this line is written once, not at every start.
      const std::string defaultPool(saved::kPoolName.defaultValue);
      const std::string defaultPlayer(saved::kPlayerName.defaultValue);
      services().log->Warning("MainMenu: the stored character (\"" + poolName + "\", \"" +
                              playerName + "\") is not in the roster; playing (\"" + defaultPool +
                              "\", \"" + defaultPlayer + "\") instead");
      player = roster->SpawnPlayerFromPool(defaultPool, defaultPlayer);
      if (!player)
        services().log->Error("MainMenu: the roster has no character \"" + defaultPlayer +
                              "\" in pool \"" + defaultPool +
                              "\" either; the room stays empty (check the pools in the scene)");
    }
  } else {
    services().log->Error("MainMenu on \"" + gameObject()->name() +
                          "\": no PlayerPool was created before it; put the PlayerPool's object "
                          "before the main menu's in the scene");
  }
  if (preferences.GetInt(saved::CharacterUnlockedKey("Common", "0Common"), 0) == 0) {
    if (CharacterIconPool::charsIconPool) {
      CharacterIconPool::charsIconPool->SpawnCharacterFromPool("Common", "0Common");
    } else {
      services().log->Error("MainMenu on \"" + gameObject()->name() +
                            "\": no CharacterIconPool was created before it; put the catalogue's "
                            "object before the main menu's in the scene");
    }
  }
  // Created once at start-up; the winning screen switches itself off again.
  SetActiveAt(screens, 1, true);
}

void MainMenu::OnEnable() {
  ActivateScreens(false);
  ActivateIcons(true);
  ActivatePanels(false);
  InitializeGamePlay();
  isGameInBackground = true;
  TellRunEvent(*this, RunEventKind::MenuShown);
}

void MainMenu::OnDisable() { isGameInBackground = false; }

void MainMenu::InitializeGamePlay() {
  pauseButton->SetActive(false);
  SceneObject* stageGroup = stage->gameObject()->parent();
  if (stageGroup) stageGroup = stageGroup->parent();
  if (stageGroup) stageGroup->SetActive(false);
  hudScreenIcons->color = {0.0f, 0.0f, 0.0f, 0.0f};

  tokens = ReadStoredBalance();
  reward->text = std::to_string(tokens);
  CalculateBestReward();
  DisplayBestReward();

  hits = 0.0f;
  maxHits = services().remoteSettings->GetFloat("max_hits_of_door", 3.0f);
  maxHitsIncrement = services().remoteSettings->GetFloat("max_hits_increment_after_boss", 1.0f);
  roomNum = 1;
  stage->fillAmount = 0.0f;
  if (Text* text = TextOn(stage->gameObject()->GetChild(0))) text->text = std::to_string(roomNum);

  hitsPercentage->gameObject()->SetActive(false);
  isPlayerWon = false;
  isBossLevel = false;
  fightBoss = false;

  // The character is held at the centre: no taps, no movement.
  if (player) {
    player->SetEnabled(false);
    player->gameObject()->SetPosition({0.0f, 0.0f, 0.0f});
    player->gameObject()->SetRotation(0.0f);
    player->hitNum = 0;
    player->hitForce = 1;
  }

  roomMan->gameObject()->SetRotation(0.0f);
  roomMan->StartLevelOne();
  background->sprite = backgroundSprite;
  // A run lost during a fight left its boss at the anchor; returning one already back is harmless.
  if (roomMan->boss && BossPool::bossPool) BossPool::bossPool->ReturnBossToPool(roomMan->boss);
}

int MainMenu::AddTokens(int amount) {
  const int before = tokens;
  const std::int64_t sum = static_cast<std::int64_t>(tokens) + amount;
  tokens = static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
  return static_cast<int>(static_cast<std::int64_t>(tokens) - before);
}

int MainMenu::ReadStoredBalance() {
  const Preferences& preferences = *services().preferences;
  const std::string_view key = saved::kCurrentTokens.name;
  const int balance = saved::Read(preferences, saved::kCurrentTokens);
  // An int key reads the same whatever its default; a text reads each default back.
  const bool holdsText =
      preferences.HasKey(key) && preferences.GetInt(key, 0) == 0 && preferences.GetInt(key, 1) == 1;
  if (holdsText) {
    services().log->Warning("MainMenu: \"CurrentTokens\" holds the text \"" +
                            preferences.GetString(key) +
                            "\", not a number; the balance reads 0 until the next payment");
  } else if (balance < 0) {
    // The game never stores a debt: this comes from an edited store or an older wrapped balance.
    services().log->Warning("MainMenu: \"CurrentTokens\" holds " + std::to_string(balance) +
                            ", below 0; the balance reads as stored");
  }
  return balance;
}

void MainMenu::CalculateBestReward() {
  const int best = saved::Read(*services().preferences, saved::kBestScore);
  bestLevelReward = best;
  if (best < tokens) {
    bestLevelReward = tokens;
    services().preferences->SetInt(saved::kBestScore.name, tokens);
  }
}

void MainMenu::DisplayBestReward() {
  if (panels.size() <= 4 || !panels[4]) return;
  if (Text* text = TextOn(panels[4]->GetChild(0))) text->text = std::to_string(bestLevelReward);
}

void MainMenu::StartGamePlay() {
  Preferences& preferences = *services().preferences;
  const int previous = preferences.GetInt(saved::kNumOfGames, numOfGames);
  numOfGames = previous + 1;
  // The 20th and the 40th run ever started meet a secret boss.
  if ((previous == 19 || previous == 39) && BossPool::bossPool)
    BossPool::bossPool->isSecretBoss = true;
  preferences.SetInt(saved::kNumOfGames, numOfGames);

  // The background follows the kind that the opening room's door drew.
  if (roomMan->currentRoom) {
    if (Door* door = roomMan->currentRoom->GetComponentInChildren<Door>(true))
      door->SetGameplayBackground(door->strength);
  }

  if (player) player->SetEnabled(true);
  roomMan->SetEnabled(true);
  hitsPercentage->gameObject()->SetActive(true);
  hitsPercentage->text = "";
  gameObject()->SetActive(false);  // OnDisable clears isGameInBackground
  hudScreenIcons->color = {0.0f, 0.0f, 0.0f, 0.25f};
  CheckGamePlayDaysNumber();
  TellRunEvent(*this, RunEventKind::RunStarted, roomNum, player ? player->playerName : "");
}

void MainMenu::CheckGamePlayDaysNumber() {
  Preferences& preferences = *services().preferences;
  const int today = services().device->LocalNow().dayOfYear;
  // Only the day right after a day with a run counts; a gap or the turn of the year does not.
  if (today - preferences.GetInt(saved::kPastDay, today) == 1) {
    const int days = saved::Read(preferences, saved::kDayNumbers);
    if (days == 6 || days == 29) SetActiveAt(screens, 2, true);
    preferences.SetInt(saved::kDayNumbers.name, days + 1);
  }
  preferences.SetInt(saved::kPastDay, today);
}

void MainMenu::PassLevel() {
  services().log->Info("passed");

  isPlayerWon = false;
  if (player) {
    player->hitNum = 0;
    player->hitForce = 1;
    if (player->body2D) player->body2D->SetVelocity({0.0f, 0.0f});
    player->SetEnabled(true);
  }
  Player::isShooting = false;
  hits = 0.0f;
  NumofLevelLoss = 0;
  TellRunEvent(*this, RunEventKind::RoomPassed, roomNum);

  if (roomMan->hasBoss) {
    PassBossRoom();
  } else {
    // The mission screen opens at rooms 10 to 50 of this run, counted before the raise.
    if (roomNum % 10 == 0 && roomNum >= 10 && roomNum <= 50) SetActiveAt(screens, 2, true);
    if ((roomNum == 20 || roomNum == 40) && BossPool::bossPool)
      BossPool::bossPool->isSecretBoss = true;
    TellTokensEarned(*this, roomNum, AddTokens(kRoomReward), TokenSource::Room);
  }

  roomNum += 1;
  if (Text* text = TextOn(stage->gameObject()->GetChild(0))) text->text = std::to_string(roomNum);
  stage->fillAmount = std::min(1.0f, stage->fillAmount + kStageStep);
  roomMan->TransitionRoom();

  reward->text = std::to_string(tokens);
  services().preferences->SetInt(saved::kCurrentTokens.name, tokens);
  Player::isDestroyDoor = false;
}

void MainMenu::PassBossRoom() {
  TellTokensEarned(*this, roomNum, AddTokens(kRoomReward), TokenSource::Room);
  BossPool* bossPool = BossPool::bossPool;
  if (Boss* beaten = roomMan->boss; beaten && bossPool) {
    // Listed before PassBossLevel, so its count of distinct bosses includes a first win.
    std::vector<int>& ids = bossPool->bossIDs;
    if (std::find(ids.begin(), ids.end(), beaten->id) == ids.end()) {
      ids.push_back(beaten->id);
      // A boss beaten for the first time since start-up unlocks its trophy.
      if (BossIconPool* trophies = BossIconPool::bossIconPool) {
        const int pool = beaten->id / 12;
        trophies->SpawnBossIconFromPool(pool, beaten->id - 12 * pool);
      }
    }
    beaten->PassBossLevel();
    bossPool->ReturnBossToPool(beaten);
  }
  isBossLevel = false;
  if (bossPool) bossPool->isSecretBoss = false;
  if (player) player->gameObject()->SetPosition({0.0f, 0.0f, 0.0f});
  maxHits += maxHitsIncrement;
  numOfDefeatedBosses += 1;
  if (numOfDefeatedBosses == kSecretBossCount && bossPool) bossPool->isSecretBoss = true;
  stage->fillAmount = 0.0f;
}

void MainMenu::Pause() {
  isPaused = true;
  if (player) player->SetEnabled(false);
  roomMan->SetEnabled(false);
  ActivatePanels(false);
  ActivateIcons(false);
  // Switched off first, so showing the object again does not reset the run.
  SetEnabled(false);
  gameObject()->SetActive(true);
  SetActiveAt(panels, 0, true);
  SetActiveAt(panels, 2, true);
}

void MainMenu::Resume() {
  if (!isPaused) {
    canvas->planeDistance = kCoveredDistance;
    return;
  }
  isPaused = false;
  if (player) player->SetEnabled(true);
  roomMan->SetEnabled(true);
  ActivatePanels(true);
  ActivateIcons(true);
  // The component is still off here, so neither its switch-off nor its switch-on step runs.
  gameObject()->SetActive(false);
  SetEnabled(true);
  SetActiveAt(panels, 0, false);
  const bool covered = IsActiveAt(screens, 1) || IsActiveAt(screens, 2);
  canvas->planeDistance = covered ? kCoveredDistance : kPlayDistance;
}

void MainMenu::BackToMainMenu() {
  Player::isDead = false;
  roomMan->DisableAllRooms();
  isPaused = false;
  ActivatePanels(true);
  ActivateIcons(true);
  ActivateScreens(false);
  SetEnabled(true);
  InitializeGamePlay();
  gameObject()->SetActive(true);
}

void MainMenu::RateUsNow() {
  if (services().rateUs) services().rateUs->ShowWindow();
}

void MainMenu::ActivateScreens(bool value) { SetAllActive(screens, value); }

void MainMenu::ActivateIcons(bool value) { SetAllActive(icons, value); }

void MainMenu::ActivatePanels(bool value) { SetAllActive(panels, value); }

}  // namespace rotunda
