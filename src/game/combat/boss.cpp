#include "game/combat/boss.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "game/combat/boss_pool.h"
#include "game/combat/door.h"
#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/run/run_events.h"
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

constexpr int kBehaviourChoices = 3;  // Speed, Direction, or 2 for nothing
constexpr int kShortestWait = 5;      // seconds between two behaviour changes, whole numbers
constexpr int kLongestWait = 7;
constexpr int kBaseSpeed = 100;  // degrees per second; the speed behaviour toggles from it
constexpr int kRaisedSpeed = 150;
constexpr int kBossPrize = 100;  // tokens paid on top of the boss's own reward
// Distinct bosses beaten since launch at which the secret-character screen opens with the
// winning screen.
constexpr std::array<std::size_t, 5> kMissionCounts{5, 9, 13, 21, 29};

constexpr int kElements = 4;
constexpr int kRarities = 5;
// Rows by BossStrength (Ice, Grass, Electrical, Brick), columns by Player::PlayerType
// (Legendary, Common, Rare, Epic, Secret): the factor that multiplies the hit force. The rows
// equal the door's rows of the same names; there is no fire boss.
constexpr float kDamage[kElements][kRarities] = {
    {2.0f, 1.0f, 1.0f, 2.0f, 1.0f},  // Ice
    {2.0f, 1.0f, 1.0f, 1.0f, 1.0f},  // Grass
    {1.0f, 0.5f, 1.0f, 1.0f, 2.0f},  // Electrical
    {1.0f, 1.0f, 1.0f, 0.5f, 1.0f},  // Brick
};

// The enumeration's name; another value in decimal.
std::string DirectionName(Direction direction) {
  switch (direction) {
    case Direction::ClockWise:
      return "ClockWise";
    case Direction::CounterClockWise:
      return "CounterClockWise";
  }
  return std::to_string(static_cast<int>(direction));
}

void TriggerHitText(WorldText& hitText) {
  if (auto* animator = hitText.GetComponent<Animator>()) animator->SetTrigger("startHitting");
}

void SwitchOnAt(const std::vector<SceneObject*>& objects, std::size_t index) {
  if (index < objects.size() && objects[index]) objects[index]->SetActive(true);
}

// Switches the boss's picture and collider together: a beaten boss takes no more hits.
void SetBodyEnabled(const Component& boss, bool value) {
  if (auto* sprite = boss.GetComponent<SpriteRenderer>()) sprite->SetEnabled(value);
  if (auto* collider = boss.GetComponent<BoxCollider2D>()) collider->SetEnabled(value);
}

}  // namespace

void Boss::Awake() {
  if (MainMenu::mainMenu) room = MainMenu::mainMenu->roomMan;
}

void Boss::OnEnable() {
  if (MainMenu::mainMenu) player = MainMenu::mainMenu->player;
  SceneObject* doorObject = scene().FindWithTag("Door");
  door = doorObject ? doorObject->GetComponent<Door>() : nullptr;
  // A boss beaten before comes back from its pool with its picture and collider off; it is
  // whole again each time it comes up.
  SetBodyEnabled(*this, true);
  ChooseBehaviour();
}

void Boss::ChooseBehaviour() {
  const int drawn = services().random->Range(0, kBehaviourChoices);
  behaviour = static_cast<BossBehaviours>(drawn);
  services().log->Info("Behaviour: " + std::to_string(drawn));
}

Routine Boss::PerformBehaviour() {
  // The broken door has already done this; the door found by tag may be another room's.
  if (door) {
    if (door->spriteRend) door->spriteRend->SetEnabled(false);
    if (auto* collider = door->GetComponent<BoxCollider2D>()) collider->SetEnabled(false);
  }
  services().log->Info("Starting behaviour");
  // No end of its own: PassBossLevel stops it, or the door's object going off does.
  for (;;) {
    if (behaviour == BossBehaviours::Speed) {
      AlterRoomSpeed();
    } else if (behaviour == BossBehaviours::Direction) {
      AlterRoomDirection();
    }
    const int wait = services().random->Range(kShortestWait, kLongestWait + 1);
    co_await WaitForSeconds{static_cast<float>(wait)};
  }
}

void Boss::AlterRoomSpeed() {
  // A room of another speed drops to 100 first.
  room->speed = room->speed == kBaseSpeed ? kRaisedSpeed : kBaseSpeed;
}

void Boss::AlterRoomDirection() {
  Log& log = *services().log;
  log.Info("Changing direction from " + DirectionName(room->direction));
  room->direction =
      room->direction == Direction::ClockWise ? Direction::CounterClockWise : Direction::ClockWise;
  log.Info("Now it is: " + DirectionName(room->direction));
}

void Boss::OnCollisionEnter2D(const Collision2D& collision) {
  if (collision.gameObject->tag() != "Player") return;
  MainMenu::mainMenu->hits += DamageFactor();
  if (AudioManager* audio = AudioManager::audioManager) audio->OnBossFight(strength);
  DisplayDamageFactor();
}

float Boss::DamageFactor() {
  const int element = static_cast<int>(strength);
  // The hit force is the character in play's; the rarity is the one taken at switch-on.
  const Player* rarityOf = player ? player : MainMenu::mainMenu->player;
  const int rarity = static_cast<int>(rarityOf->type);
  if (element < 0 || element >= kElements || rarity < 0 || rarity >= kRarities) return 1.0f;
  return kDamage[element][rarity] * static_cast<float>(MainMenu::mainMenu->player->hitForce);
}

void Boss::DisplayDamageFactor() {
  MainMenu& menu = *MainMenu::mainMenu;
  // The share of the target that this one contact took, not the total so far.
  const int percent = static_cast<int>(std::ceil(DamageFactor() / menu.maxHits * 100.0f));
  WorldText& hitText = *menu.hitsPercentage;
  hitText.text = std::to_string(percent) + "%";
  const Vec3 at = gameObject()->position();
  hitText.gameObject()->SetPosition({at.x, at.y, -3.0f});
  TriggerHitText(hitText);
  StartCoroutine(CheckWinCase());
  menu.isBossLevel = false;
}

Routine Boss::CheckWinCase() {
  MainMenu& menu = *MainMenu::mainMenu;
  // Only whole points count, as at the door.
  if (menu.maxHits > std::trunc(menu.hits)) co_return;

  if (SceneObject* camera = scene().FindWithTag("MainCamera"))
    if (auto* shake = camera->GetComponent<ShakeTest>()) shake->SHAKEMEHARD();
  menu.isPlayerWon = true;  // taps are ignored from here
  WorldText& hitText = *menu.hitsPercentage;
  hitText.text = "Perfect!";
  TriggerHitText(hitText);
  SetBodyEnabled(*this, false);

  // The hit text's animation decides the wait; the trigger above has not taken effect yet.
  const auto* animator = hitText.GetComponent<Animator>();
  const float wait = animator ? animator->normalizedTime() / 5.0f : 0.0f;
  co_await WaitForSeconds{wait};

  // Calls PassBossLevel and sends this boss back to its pool.
  MainMenu::mainMenu->PassLevel();
}

void Boss::PassBossLevel() {
  MainMenu& menu = *MainMenu::mainMenu;
  menu.fightBoss = false;
  if (behaviourRoutine) StopCoroutine(behaviourRoutine);
  behaviourRoutine = {};

  RoomMan& roomMan = *menu.roomMan;
  roomMan.direction = Direction::CounterClockWise;
  roomMan.speed = kBaseSpeed;

  const int paid = menu.AddTokens(bossReward) + menu.AddTokens(kBossPrize);
  roomMan.NumberOfPassedBosses += 1;
  TellRunEvent(*this, RunEventKind::BossBeaten, menu.roomNum);
  TellTokensEarned(*this, menu.roomNum, paid, TokenSource::Boss);

  SwitchOnAt(menu.screens, 1);
  // PassLevel has already listed this boss if it is new; a known boss checks the count again.
  const std::size_t beaten = BossPool::bossPool ? BossPool::bossPool->bossIDs.size() : 0;
  if (std::find(kMissionCounts.begin(), kMissionCounts.end(), beaten) != kMissionCounts.end())
    SwitchOnAt(menu.screens, 2);
}

void Boss::SetBossPlace() {}

}  // namespace rotunda
