#include "scene/bot.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/ui_layout.h"
#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/screens/lose_screen.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace rotunda {
namespace {

constexpr float kAimToleranceDegrees = 5.0f;
constexpr float kFlightSpeedGuess = 11.0f;  // world units per second of a launched character

float WrapDegrees(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0) a += 360.0f;
  return a - 180.0f;
}

float AngleOf(Vec2 v) { return std::atan2(v.y, v.x) / kDegreesToRadians; }

// Where taps land during play: the middle of the room, away from every control.
constexpr Vec2 kPlayTap{360.0f, 640.0f};

}  // namespace

Bot::Bot(const GameObjects& game, std::uint64_t seed) : game_(game), random_(seed ^ 0xb07u) {}

bool Bot::PressIfShown(const Button* button, FrameInput& input) {
  if (!button || !button->gameObject()->activeInHierarchy() || !button->interactable) return false;
  const Rect r = LayoutRect(*button->gameObject());
  input.PointerDown({r.x + r.width / 2, r.y + r.height / 2});
  return true;
}

bool Bot::FacesDoor() const {
  const MainMenu* menu = game_.mainMenu;
  const Player* player = menu->player;
  const RoomMan* rooms = game_.roomMan;
  if (!player || !rooms->currentRoom) return false;
  const SceneObject* door = rooms->currentRoom->FindChild("Room/Door");
  if (!door || !door->activeInHierarchy()) return false;
  const auto* collider = door->GetComponent<BoxCollider2D>();
  if (!collider || !collider->isActiveAndEnabled()) return false;
  // Lead the door by the room's turn during the flight.
  const Vec3 d = door->position();
  const float distance = Vec2{d.x, d.y}.Length();
  const float rate = static_cast<float>(rooms->speed + 50 * menu->numOfDefeatedBosses);
  const float sign = rooms->direction == Direction::CounterClockWise ? 1.0f : -1.0f;
  const float lead = sign * rate * (distance / kFlightSpeedGuess);
  const float doorAngle = AngleOf({d.x, d.y}) + lead;
  const float facing = AngleOf(player->gameObject()->right());
  return std::fabs(WrapDegrees(doorAngle - facing)) < kAimToleranceDegrees;
}

void Bot::BeforeFrame(std::int64_t, FrameInput& input) {
  if (waitFrames_ > 0) {
    --waitFrames_;
    return;
  }
  MainMenu* menu = game_.mainMenu;
  if (armed_) {
    armed_ = false;
    input.PointerDown(kPlayTap);
    return;
  }
  for (Button* close : game_.placeholderCloseButtons) {
    if (PressIfShown(close, input)) {
      waitFrames_ = 30;
      return;
    }
  }
  if (game_.loseScreen->gameObject()->activeInHierarchy()) {
    // Read the screen first, as a person would.
    if (!sawLoseScreen_) {
      sawLoseScreen_ = true;
      waitFrames_ = 40;
      return;
    }
    if (PressIfShown(game_.loseScreenButton, input)) {
      sawLoseScreen_ = false;
      waitFrames_ = 30;
    }
    return;
  }
  if (menu->gameObject()->activeInHierarchy() && !menu->isPaused) {
    if (PressIfShown(game_.playButton, input)) waitFrames_ = 20;
    return;
  }
  if (menu->isGameInBackground || menu->isPlayerWon || Player::isShooting || Player::isDead)
    return;
  if (!FacesDoor()) return;
  // A person reacts after a moment, now and then too late: a long reaction misses the door.
  std::uniform_int_distribution<int> quick(0, 3), slow(6, 14);
  std::bernoulli_distribution late(0.05);
  waitFrames_ = late(random_) ? slow(random_) : quick(random_);
  armed_ = true;
  if (waitFrames_ == 0) {
    armed_ = false;
    input.PointerDown(kPlayTap);
  }
}

TapScript TapScript::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  TapScript script;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::int64_t frame = 0;
    float x = 0, y = 0;
    std::string rest;
    if (!(fields >> frame >> x >> y) || (fields >> rest) || frame < 1)
      throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                               ": expected \"frame x y\" with frame >= 1, found \"" + line + "\"");
    script.taps_.insert({frame, {x, y}});
  }
  return script;
}

void TapScript::BeforeFrame(std::int64_t frame, FrameInput& input) const {
  const auto [first, last] = taps_.equal_range(frame);
  for (auto it = first; it != last; ++it) input.PointerDown(it->second);
}

}  // namespace rotunda
