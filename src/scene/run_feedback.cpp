/*
 * Watches the game's state once a frame and reacts to changes in it. The step from alive to dead
 * fires the shake, sound and vibration once and starts the flash, whose clock is lossAt_. The lose
 * screen's appearance triggers the summary, which compares the token balance with the one last
 * seen in the menu.
 */
#include "scene/run_feedback.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/shell/audio_manager.h"
#include "game/shell/settings.h"
#include "game/shell/shake_test.h"
#include "platform/haptics.h"
#include "runtime/drawing.h"
#include "runtime/ui.h"

namespace rotunda {

void RunFeedback::Update() {
  // Taken first, since OnLoss stamps lossAt_ with it and sinceLoss measures against it.
  now_ = scene().time();
  // In the menu the balance is the run's start.
  if (menu->gameObject()->activeSelf() && !menu->isPaused) tokensAtStart_ = menu->tokens;

  const bool dead = Player::isDead;
  if (dead && !wasDead_) OnLoss();
  wasDead_ = dead;
  if (lossAt_ >= 0.0) ShowLoss();

  const SceneObject* lose = menu->screens.empty() ? nullptr : menu->screens[0];
  const bool loseShown = lose && lose->activeInHierarchy();
  // Written once per showing. With 120 tokens at the start and 150 now it says +30; a balance that
  // fell shows +0.
  if (loseShown && !summaryShown_ && summary) {
    summary->text = "Room " + std::to_string(menu->roomNum) + "  \u00B7  +" +
                    std::to_string(std::max(0, menu->tokens - tokensAtStart_)) + " tokens";
  }
  summaryShown_ = loseShown;

  if (hitText && winningScreen && winningScreen->activeInHierarchy()) hitText->text.clear();
}

void RunFeedback::OnLoss() {
  lossAt_ = now_;
  if (SceneObject* camera = scene().FindWithTag("MainCamera"))
    if (auto* shake = camera->GetComponent<ShakeTest>()) shake->SHAKEMEHARD();
  if (audio && audio->SFXPlayer) audio->SFXPlayer->PlayOneShot(AudioClip{"hit_rock"}, 1.0f);
  const Settings* settings = menu->gameObject()->GetComponent<Settings>();
  if (settings && settings->vibrations && settings->vibrations->isOn() && services().haptics)
    services().haptics->Vibrate();
}

// Red flashes, six a second, until the lose screen. Only the colour changes: a grown collider
// would touch the wall again.
void RunFeedback::ShowLoss() {
  Player* player = menu->player;
  auto* sprite = player ? player->GetComponent<SpriteRenderer>() : nullptr;
  const float t = sinceLoss();
  if (!sprite) return;
  // Also ends early when the character is alive again, so a continued run gets its normal colour
  // back.
  if (t > kFlashSeconds || !Player::isDead) {
    sprite->color = Color{};
    lossAt_ = -1.0;
    return;
  }
  // At 0.05 s the phase is 0.3, red; at 0.1 s it is 0.6, pale.
  const bool red = std::fmod(t * 6.0f, 1.0f) < 0.5f;
  sprite->color = red ? Color{1.0f, 0.3f, 0.25f, 1.0f} : Color{1.0f, 0.85f, 0.8f, 0.55f};
}

}  // namespace rotunda
