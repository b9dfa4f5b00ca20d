#include "scene/bot.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "game/combat/boss.h"
#include "game/combat/player.h"
#include "game/rewards/daily_event.h"
#include "game/rewards/daily_reward.h"
#include "game/rewards/gift_gaining.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/screens/lose_screen.h"
#include "game/screens/winning_screen.h"
#include "runtime/physics.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"
#include "sdk/rate_us_window.h"
#include "sdk/test_ad_mediation.h"
#include "sdk/test_store.h"

namespace rotunda {
namespace {

constexpr float kAimToleranceDegrees = 4.0f;
constexpr int kCharacterPrice = 500;        // the catalogue's random character, in tokens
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

Bot::Bot(const GameObjects& game, std::uint64_t seed, BotOptions options)
    : game_(game), options_(options), random_(seed ^ 0xb07u) {}

bool Bot::PressIfShown(const Button* button, FrameInput& input) {
  if (!button || !button->gameObject()->activeInHierarchy() || !button->interactable) return false;
  const Rect r = LayoutRect(*button->gameObject());
  input.Tap({r.x + r.width / 2, r.y + r.height / 2});
  return true;
}

bool Bot::AlignedIn(int frames) {
  const MainMenu* menu = game_.mainMenu;
  const Player* player = menu->player;
  const RoomMan* rooms = game_.roomMan;
  if (!player || !rooms->currentRoom) return false;
  // The target: the door while it stands, then the boss behind it.
  const SceneObject* target = rooms->currentRoom->FindChild("Room/Door");
  const auto standing = [](const SceneObject* o) {
    if (!o || !o->activeInHierarchy()) return false;
    const auto* collider = o->GetComponent<BoxCollider2D>();
    return collider && collider->isActiveAndEnabled();
  };
  if (!standing(target)) {
    target = rooms->hasBoss && rooms->boss ? rooms->boss->gameObject() : nullptr;
    if (!standing(target)) return false;
  }
  // Lead the target by how far it turns during the flight, from its turn since the last frame
  // (the room's turn and a boss's own travel alike), and look `frames` ahead for both turns.
  const Vec3 d = target->position();
  const float angle = AngleOf({d.x, d.y});
  const float facing = AngleOf(player->gameObject()->right());
  const bool known = target == lastTarget_;
  const float targetRate = known ? WrapDegrees(angle - lastAngle_) : 0.0f;  // per frame
  const float facingRate = known ? WrapDegrees(facing - lastFacing_) : 0.0f;
  lastTarget_ = target;
  lastAngle_ = angle;
  lastFacing_ = facing;
  if (!known) return false;
  const float flightFrames = Vec2{d.x, d.y}.Length() / kFlightSpeedGuess * 60.0f;
  const float aim = angle + targetRate * (flightFrames + frames);
  return std::fabs(WrapDegrees(aim - facing - facingRate * frames)) < kAimToleranceDegrees;
}

void Bot::BeforeFrame(std::int64_t, FrameInput& input) {
  // A launch's first frame can still show screens that its components are about to hide (the
  // policy gate of a policy accepted before): look before pressing.
  if (!lookedAtLaunch_) {
    lookedAtLaunch_ = true;
    waitFrames_ = options_.menuLookFrames;
  }
  if (waitFrames_ > 0) {
    --waitFrames_;
    return;
  }
  MainMenu* menu = game_.mainMenu;
  if (armed_) {
    armed_ = false;
    input.Tap(kPlayTap);
    return;
  }
  // A test advertisement: watched to its end, then closed.
  if (game_.ads && game_.ads->overlayShown()) {
    if (game_.ads->overlayFinished() && PressIfShown(game_.ads->closeButton(), input))
      waitFrames_ = 30;
    return;
  }
  if (Shell(input)) return;
  // The secret-character screen draws over the winning screen: its control goes first.
  if (PressIfShown(game_.secretContinueButton, input)) {
    waitFrames_ = 30;
    return;
  }
  // The winning screen: turn one card; the screen closes by itself after the reveal.
  if (game_.winningScreen && game_.winningScreen->gameObject()->activeInHierarchy()) {
    std::vector<Button*> pressable;
    for (Button* card : game_.cardButtons)
      if (card->interactable) pressable.push_back(card);
    if (pressable.empty()) return;
    std::uniform_int_distribution<std::size_t> pick(0, pressable.size() - 1);
    if (PressIfShown(pressable[pick(random_)], input)) waitFrames_ = 30;
    return;
  }
  if (!game_.loseScreen->gameObject()->activeInHierarchy()) {
    // Continued through a video: the next loss is a new showing.
    sawLoseScreen_ = false;
    offerDecided_ = false;
  } else {
    // Read the screen first, as a person would.
    if (!sawLoseScreen_) {
      sawLoseScreen_ = true;
      waitFrames_ = 40;
      return;
    }
    // The continue offer: taken or let go by a seeded choice, once per showing.
    if (!offerDecided_ && game_.watchVideoButton &&
        game_.watchVideoButton->gameObject()->activeInHierarchy()) {
      offerDecided_ = true;
      std::bernoulli_distribution accept(options_.continueChance);
      if (accept(random_) && PressIfShown(game_.watchVideoButton, input)) {
        waitFrames_ = 30;
        return;
      }
    }
    if (PressIfShown(game_.loseScreenButton, input)) {
      sawLoseScreen_ = false;
      offerDecided_ = false;
      waitFrames_ = 30;
    }
    return;
  }
  if (menu->gameObject()->activeInHierarchy() && !menu->isPaused) {
    if (!sawMenu_) {
      sawMenu_ = true;
      waitFrames_ = options_.menuLookFrames;
      if (waitFrames_ > 0) return;
    }
    if (Catalogue(input)) return;
    // The timed rewards whenever they are ready, and their panels closed.
    if (options_.claimTimedRewards && TimedRewards(input)) return;
    if (FreePaths(input)) return;
    // Now and then a trip to the shop or to the rate-us dialog first, once per visit.
    if (!menuVisitDecided_) {
      menuVisitDecided_ = true;
      std::bernoulli_distribution shop(options_.shopChance), rate(options_.rateChance);
      if (shop(random_) && PressIfShown(game_.shell.openShop, input)) {
        waitFrames_ = 20;
        return;
      }
      if (rate(random_) && PressIfShown(game_.shell.rateUs, input)) {
        waitFrames_ = 20;
        return;
      }
    }
    if (StartRun(input)) {
      menuVisitDecided_ = false;
      sawMenu_ = false;
      videosThisVisit_ = 0;
      catalogueVisited_ = false;
      waitFrames_ = 20;
    }
    return;
  }
  if (menu->isGameInBackground || menu->isPlayerWon || Player::isShooting || Player::isDead) return;
  // A person sees the door coming and taps a moment ahead; now and then too late, and misses.
  std::uniform_int_distribution<int> quick(0, 2), slow(6, 14);
  std::bernoulli_distribution late(options_.lateChance);
  if (late(random_)) {
    if (!AlignedIn(1)) return;
    waitFrames_ = slow(random_);
  } else {
    const int delay = quick(random_);
    // The tap is acted on at the next physics step, a frame later.
    if (!AlignedIn(delay + 1)) return;
    waitFrames_ = delay;
  }
  armed_ = true;
  if (waitFrames_ == 0) {
    armed_ = false;
    input.Tap(kPlayTap);
  }
}

bool Bot::TimedRewards(FrameInput& input) {
  const RewardObjects& rewards = game_.rewards;
  const auto shown = [](const Button* b) { return b && b->gameObject()->activeInHierarchy(); };
  for (Button* close : {rewards.closeDailyPanel, rewards.closeGiftPanel}) {
    if (shown(close) && PressIfShown(close, input)) {
      waitFrames_ = 20;
      return true;
    }
  }
  if (rewards.daily && rewards.daily->timeLabel &&
      rewards.daily->timeLabel->text == DailyReward::kClaimLabel &&
      PressIfShown(rewards.dailyButton, input)) {
    waitFrames_ = 20;
    return true;
  }
  if (rewards.gift && rewards.gift->btnText &&
      rewards.gift->btnText->text == GiftGaining::kGiftLabel &&
      PressIfShown(rewards.giftButton, input)) {
    waitFrames_ = 20;
    return true;
  }
  return false;
}

// The catalogue screen, once open: buy while the price is held, closing each purchase's panel,
// then leave. True when it took this frame.
bool Bot::Catalogue(FrameInput& input) {
  const CatalogueObjects& c = game_.catalogueScreen;
  if (!c.screen || !c.screen->activeInHierarchy()) return false;
  if (tokensBeforeBuy_ >= 0) {
    // A press that took no tokens was refused: nothing is left to draw, so stop asking.
    if (game_.mainMenu->tokens >= tokensBeforeBuy_) buyingRefused_ = true;
    tokensBeforeBuy_ = -1;
  }
  if (c.purchasePanel && c.purchasePanel->activeInHierarchy()) {
    if (PressIfShown(c.closePurchase, input)) waitFrames_ = 20;
    return true;
  }
  if (options_.buyCharacters && !buyingRefused_ && PressIfShown(c.buyCharacter, input)) {
    tokensBeforeBuy_ = game_.mainMenu->tokens;
    waitFrames_ = 20;
    return true;
  }
  if (PressIfShown(c.close, input)) waitFrames_ = 20;
  return true;
}

// A menu visit's free paths, once the timed rewards are in: the catalogue opened to buy when the
// price is held, and a video for tokens when one is offered. True when one took this frame.
bool Bot::FreePaths(FrameInput& input) {
  // The event's panel, once opened, covers the menu: the run starts from it.
  if (game_.rewards.eventPanel && game_.rewards.eventPanel->activeInHierarchy()) return false;
  if (options_.buyCharacters && !buyingRefused_ && !catalogueVisited_ &&
      game_.mainMenu->tokens >= kCharacterPrice) {
    catalogueVisited_ = true;
    if (PressIfShown(game_.catalogueButton, input)) {
      waitFrames_ = 20;
      return true;
    }
  }
  if (videosThisVisit_ < options_.freeVideosPerVisit &&
      PressIfShown(game_.freeTokensButton, input)) {
    ++videosThisVisit_;
    waitFrames_ = 20;
    return true;
  }
  return false;
}

// Starts a run: from the daily event's panel while the event runs (its button is pressable only
// then), else with the menu's play control. True when the run was started.
bool Bot::StartRun(FrameInput& input) {
  const RewardObjects& rewards = game_.rewards;
  if (rewards.eventPanel && rewards.eventPanel->activeInHierarchy()) {
    if (options_.playDailyEvent) return PressIfShown(rewards.eventPlay, input);
    PressIfShown(rewards.closeEventPanel, input);
    return false;
  }
  if (options_.playDailyEvent && rewards.event && PressIfShown(rewards.event->timerButton, input)) {
    waitFrames_ = 20;
    return false;
  }
  return PressIfShown(game_.playButton, input);
}

// The shell's screens, topmost first: the store's dialog, the rate-us dialog, the policy gate,
// the tutorial and the shop. True when one of them took this frame.
bool Bot::Shell(FrameInput& input) {
  const ShellObjects& shell = game_.shell;
  if (game_.store && game_.store->dialogShown()) {
    if (PressIfShown(game_.store->confirmButton(), input) ||
        PressIfShown(game_.store->cancelButton(), input))
      waitFrames_ = 20;
    return true;
  }
  if (game_.rateUs && game_.rateUs->shown()) {
    // One star picked by a seeded draw, then the dialog closed.
    if (game_.rateUs->litStars() == 0) {
      std::uniform_int_distribution<int> star(0, 4);
      if (PressIfShown(game_.rateUs->starButton(star(random_)), input)) waitFrames_ = 20;
    } else if (PressIfShown(game_.rateUs->closeButton(), input)) {
      waitFrames_ = 20;
    }
    return true;
  }
  if (shell.policyScreen && shell.policyScreen->activeInHierarchy()) {
    if (PressIfShown(shell.acceptPolicy, input)) waitFrames_ = 30;
    return true;
  }
  if (shell.tutorial && shell.tutorial->activeInHierarchy()) {
    if (PressIfShown(shell.closeTutorial, input)) waitFrames_ = 30;
    return true;
  }
  if (shell.shop && shell.shop->activeInHierarchy()) {
    // The smallest pack, once per trip; then the shop closes.
    if (!boughtThisTrip_ && !shell.purchases.empty()) {
      boughtThisTrip_ = true;
      if (PressIfShown(shell.purchases.front()->GetComponent<Button>(), input)) waitFrames_ = 20;
    } else if (PressIfShown(shell.closeShop, input)) {
      boughtThisTrip_ = false;
      waitFrames_ = 20;
    }
    return true;
  }
  return false;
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
  for (auto it = first; it != last; ++it) input.Tap(it->second);
}

}  // namespace rotunda
