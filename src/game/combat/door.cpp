#include "game/combat/door.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>

#include "game/combat/boss.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/shell/audio_manager.h"
#include "game/shell/shake_test.h"
#include "platform/log.h"
#include "platform/random.h"
#include "runtime/animation.h"
#include "runtime/drawing.h"
#include "runtime/physics.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {

constexpr int kDoorKinds = 5;
constexpr std::array<const char*, kDoorKinds> kKindNames{"Fire", "Ice", "Grass", "Electrical",
                                                         "Brick"};
// The trace line of DamageFactor, per kind.
constexpr std::array<const char*, kDoorKinds> kDoorLines{"Fire Door", "Ice Door", "Grass Door",
                                                         "Electric Door", "Brick Door"};

// One cell of the damage table: `factor`, times the hit force when `byForce`.
struct Damage {
  float factor;
  bool byForce;
};
constexpr Damage kConst{1.0f, false};
constexpr Damage kHalf{0.5f, true};
constexpr Damage kOnce{1.0f, true};
constexpr Damage kTwice{2.0f, true};

// Rows by DoorStrength, columns by Player::PlayerType (Legendary, Common, Rare, Epic, Secret).
// In the fire row a raised hit force does not raise the legendary, epic and secret entries.
constexpr Damage kDamage[kDoorKinds][5] = {
    {kConst, kHalf, kHalf, kConst, kConst},  // Fire
    {kTwice, kOnce, kOnce, kTwice, kOnce},   // Ice
    {kTwice, kOnce, kOnce, kOnce, kOnce},    // Grass
    {kOnce, kHalf, kOnce, kOnce, kTwice},    // Electrical
    {kOnce, kOnce, kOnce, kHalf, kOnce},     // Brick
};

int KindIndex(DoorStrength kind) {
  const int k = static_cast<int>(kind);
  return k >= 0 && k < kDoorKinds ? k : -1;
}

void HardShake(Scene& scene) {
  if (SceneObject* camera = scene.FindWithTag("MainCamera"))
    if (auto* shake = camera->GetComponent<ShakeTest>()) shake->SHAKEMEHARD();
}

void TriggerHitText(WorldText& hitText) {
  if (auto* animator = hitText.GetComponent<Animator>()) animator->SetTrigger("startHitting");
}

}  // namespace

void Door::Awake() { spriteRend = GetComponent<SpriteRenderer>(); }

void Door::OnEnable() {
  // A fresh kind each time the room comes up, independent of earlier rooms.
  strength = static_cast<DoorStrength>(services().random->Range(0, kDoorKinds));
  SetGameplayBackground(strength);
  spriteRend->SetEnabled(true);
  if (auto* collider = GetComponent<BoxCollider2D>()) {
    collider->SetEnabled(true);
    collider->isTrigger = false;
  }
  DisplayDoorType();
  spriteRend->color = {1.0f, 1.0f, 1.0f, 1.0f};
}

void Door::SetGameplayBackground(DoorStrength kind) {
  const int k = KindIndex(kind);
  const PlayerPool& roster = *PlayerPool::playerPool;
  if (k < 0 || static_cast<std::size_t>(k) >= roster.pools.size()) return;
  // Door kind k's background set lives in the roster's pool record at list index k.
  const std::vector<std::string>& set = roster.pools[k].backgrounds;
  if (set.empty()) return;
  MainMenu::mainMenu->background->sprite =
      set[services().random->Range(0, static_cast<int>(set.size()))];
}

void Door::DisplayDoorType() {
  const int k = KindIndex(strength);
  Log& log = *services().log;
  log.Info(std::string("Door Type: ") + (k >= 0 ? kKindNames[k] : ""));
  if (k >= 0 && static_cast<std::size_t>(k) < sprites.size()) spriteRend->sprite = sprites[k];
  log.Info("Sprite: " + spriteRend->sprite);
}

float Door::DamageFactor() {
  const int k = KindIndex(strength);
  if (k < 0) return 1.0f;
  services().log->Info(kDoorLines[k]);
  const Player& player = *MainMenu::mainMenu->player;
  const int rarity = static_cast<int>(player.type);
  if (rarity < 0 || rarity >= 5) return 1.0f;
  const Damage cell = kDamage[k][rarity];
  return cell.byForce ? cell.factor * static_cast<float>(player.hitForce) : cell.factor;
}

void Door::DisplayDamageFactor() {
  MainMenu& menu = *MainMenu::mainMenu;
  // The share of the target that this one contact took, not the total so far.
  const int percent = static_cast<int>(std::ceil(DamageFactor() / menu.maxHits * 100.0f));
  WorldText& hitText = *menu.hitsPercentage;
  hitText.text = std::to_string(percent) + "%";
  hitText.gameObject()->SetPosition({0.0f, 0.0f, -3.0f});
  TriggerHitText(hitText);
}

void Door::OnCollisionEnter2D(const Collision2D& collision) {
  if (collision.gameObject->tag() != "Player") return;
  MainMenu& menu = *MainMenu::mainMenu;
  menu.hits += DamageFactor();
  if (AudioManager* audio = AudioManager::audioManager) audio->OnDoorHit(strength);
  DisplayDamageFactor();

  // The door fades with each hit and is invisible once nothing is left.
  const float left = (menu.maxHits - menu.hits) / menu.maxHits;
  std::ostringstream line;
  line << left;
  services().log->Info(line.str());
  spriteRend->color = {1.0f, 1.0f, 1.0f, left};

  // Only whole points count: against a target of 3.5, 3.5 points do not break the door, 4 do.
  if (menu.maxHits <= std::trunc(menu.hits)) {
    StartCoroutine(CheckWinCase());
    Player::isDestroyDoor = true;
    HardShake(scene());
  }
}

Routine Door::CheckWinCase() {
  MainMenu& menu = *MainMenu::mainMenu;
  menu.isPlayerWon = true;  // taps are ignored from here
  WorldText& hitText = *menu.hitsPercentage;
  hitText.text = "Perfect!";
  TriggerHitText(hitText);
  // The door takes no more hits from this call on.
  spriteRend->SetEnabled(false);
  if (auto* collider = GetComponent<BoxCollider2D>()) collider->SetEnabled(false);

  // The hit text's animation decides the wait; the trigger above has not taken effect yet.
  const auto* animator = hitText.GetComponent<Animator>();
  const float wait = animator ? animator->normalizedTime() / 5.0f : 0.0f;
  co_await WaitForSeconds{wait};

  const RoomMan* roomMan = RoomManAbove();
  if (roomMan && roomMan->hasBoss) {
    services().log->Info("Starting boss");
    StartBossFighting();
  } else {
    MainMenu::mainMenu->PassLevel();
  }
}

void Door::StartBossFighting() {
  MainMenu& menu = *MainMenu::mainMenu;
  menu.isPlayerWon = false;
  menu.hits = 0.0f;
  menu.fightBoss = true;
  RoomMan* roomMan = RoomManAbove();
  if (!roomMan) return;
  roomMan->MoveBoss();
  // Hosted here, so the loop ends when the room leaves; PassBossLevel ends it by its handle.
  if (Boss* boss = roomMan->boss) boss->behaviourRoutine = StartCoroutine(boss->PerformBehaviour());
}

RoomMan* Door::RoomManAbove() const {
  for (SceneObject* object = gameObject(); object; object = object->parent())
    if (auto* roomMan = object->GetComponent<RoomMan>()) return roomMan;
  return nullptr;
}

}  // namespace rotunda
