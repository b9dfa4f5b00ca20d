#include "game/combat/player.h"

#include <cstddef>
#include <string>
#include <vector>

#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/shell/audio_manager.h"
#include "game/shell/settings.h"
#include "game/shell/shake_test.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "runtime/animation.h"
#include "runtime/physics.h"
#include "runtime/ui.h"

namespace rotunda {

bool Player::isHitted = false;
bool Player::isDead = false;
bool Player::isDestroyDoor = false;
bool Player::isShooting = false;

namespace {

constexpr float kLoseDelay = 0.5f;  // seconds from the fatal wall contact to the lose screen

void SetActiveAt(const std::vector<SceneObject*>& objects, std::size_t index, bool value) {
  if (index < objects.size() && objects[index]) objects[index]->SetActive(value);
}

}  // namespace

void Player::Awake() { body2D = GetComponent<Rigidbody2D>(); }

void Player::Start() { settings = MainMenu::mainMenu->gameObject()->GetComponent<Settings>(); }

void Player::Update() {
  const MainMenu& menu = *MainMenu::mainMenu;
  // Taps behind the menu, after a broken door or during a shot are dropped, not queued.
  if (menu.isGameInBackground || menu.isPlayerWon || isClicked || isShooting) return;
  if (services().input->PointerWentDown()) isClicked = true;
}

void Player::FixedUpdate() {
  if (isDead) return;
  if (isClicked) {
    Shoot();
    isShooting = true;
    isClicked = false;
    return;
  }
  // Only a character at rest turns, so a flying one keeps its heading.
  if (body2D->velocity() == Vec2{}) Spin();
  if (isHitted) ReverseMovement();
}

void Player::OnCollisionEnter2D(const Collision2D& collision) {
  const std::string& tag = collision.gameObject->tag();
  if (tag == "Door" || tag == "Boss") {
    if (settings && settings->vibrations && settings->vibrations->isOn())
      services().haptics->Vibrate();
    // The camera shakes whatever the vibration setting.
    if (SceneObject* camera = scene().FindWithTag("MainCamera"))
      if (auto* shake = camera->GetComponent<ShakeTest>()) shake->SHAKEMESOFT();
    isHitted = true;
    hitNum += 1;
  } else if (tag == "Wall") {
    isHitted = true;
    lives -= 1;
    if (lives <= 0) {
      StopPlay();
      Invoke([this] { Lose(); }, kLoseDelay);
    }
  }
}

void Player::Shoot() {
  // A plain force for this one step, along the facing direction.
  body2D->AddForce(gameObject()->right() * static_cast<float>(shootingSpeed));
  if (AudioManager* audio = AudioManager::audioManager)
    audio->OnPlayerShoot(audio->soundEffects.shooting);
}

void Player::Spin() {
  body2D->SetVelocity({0.0f, 0.0f});
  gameObject()->Rotate(TurnSign(direction) * playerSpeed * scene().deltaTime());
}

void Player::ReverseMovement() {
  // Back in one step: the character does not slide home.
  gameObject()->SetPosition({0.0f, 0.0f, 0.0f});
  body2D->SetVelocity({0.0f, 0.0f});
  isHitted = false;
  isClicked = false;
  isShooting = false;
}

void Player::StopPlay() {
  isDead = true;
  body2D->SetVelocity({0.0f, 0.0f});
}

void Player::Lose() {
  MainMenu& menu = *MainMenu::mainMenu;
  SetActiveAt(menu.screens, 0, true);
  menu.roomMan->DisableAllRooms();
}

void Player::ContinuePlay() {
  MainMenu& menu = *MainMenu::mainMenu;
  SetActiveAt(menu.screens, 0, false);
  if (SceneObject* room = menu.roomMan->currentRoom) {
    room->SetActive(true);
    if (auto* animator = room->GetComponent<Animator>()) animator->SetTrigger("GoIn");
  }
  isDead = false;
  // The next physics step brings the character back, moving or not. Lives stay as they are.
  isHitted = true;
}

}  // namespace rotunda
