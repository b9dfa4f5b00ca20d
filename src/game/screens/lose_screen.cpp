#include "game/screens/lose_screen.h"

#include <string>

#include "game/ads/rewarded_ad.h"
#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/shell/audio_manager.h"
#include "platform/ad_mediation.h"
#include "platform/color.h"
#include "runtime/analytics_tracker.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {

// The offer is possible from this room on, at the first loss after a passed room.
constexpr int kFirstRoomWithOffer = 3;
// The canvas covers the room while the screen shows, and sits behind it again in play.
constexpr float kCoveringPlaneDistance = 5.0f;
constexpr float kPlayPlaneDistance = 100.0f;

constexpr const char* kNoThanksLabel = "No Thanks";
constexpr const char* kMainMenuLabel = "Main Menu";
constexpr const char* kPlainHeadline = "You Lose! :(";

// The decline button's label lives on its first child.
Text& Label(const Button& button) {
  return *button.gameObject()->GetChild(0)->GetComponent<Text>();
}

Image& Picture(const Button& button) { return *button.GetComponent<Image>(); }

void ShowButton(Button& button, bool on) { button.gameObject()->SetActive(on); }

}  // namespace

void LoseScreen::OnEnable() {
  MainMenu& menu = *MainMenu::mainMenu;
  AudioManager::audioManager->OnPlayerLose(AudioManager::audioManager->music.lost);

  pauseBtn->SetActive(false);
  stage->SetActive(false);
  menu.canvas->planeDistance = kCoveringPlaneDistance;
  menu.isGameInBackground = true;
  menu.NumofLevelLoss += 1;

  if (menu.roomNum >= kFirstRoomWithOffer && menu.NumofLevelLoss == 1) {
    if (services().adMediation->IsRewardedVideoAvailable()) {
      // Display A: the label alone shows until the scene reveals the decline button.
      loseText->text = "Room " + std::to_string(menu.roomNum);
      Picture(*noThanksButton).sprite.clear();
      Picture(*noThanksButton).color = Color{1.0f, 1.0f, 1.0f, 0.0f};
      Label(*noThanksButton).text = kNoThanksLabel;
      ShowButton(*noThanksButton, false);
      ShowButton(*watchVideoButton, true);
    } else {
      // Kept at 1, so a further loss before the next passed room gets no offer either.
      ShowPlainDisplay();
    }
  } else {
    ShowPlainDisplay();
    menu.NumofLevelLoss = 0;
  }

  TriggerCustomEvent();
  ReportLoss();
}

void LoseScreen::ReportLoss() {
  const std::string room = std::to_string(CurrentRoomNumber);
  const std::string bosses = std::to_string(NumberOfPassedBosses);
  const std::string tokens = std::to_string(NumberOfRecievedRewards);
  QuillonAnalytics::QuillonGenericEvent record;
  record.EventType = QuillonAnalytics::EventName::GameOver;
  record.eventParams = {
      {"Room Number", room}, {"Bosses Passed", bosses}, {"Tokens Received", tokens}};
  QuillonAnalytics::TriggerEvent(record);
  if (attributionInitialization) attributionInitialization->OnLoseGame(room, bosses, tokens);
  AnalyticsEvents::AnalyticsGameLose(services(), room, bosses, tokens);
}

void LoseScreen::OnDisable() { MainMenu::mainMenu->isGameInBackground = false; }

// The tracker reads the three figures when it fires, so they are refreshed first.
void LoseScreen::TriggerCustomEvent() {
  const MainMenu& menu = *MainMenu::mainMenu;
  CurrentRoomNumber = menu.roomMan->levelNum + 1;
  NumberOfPassedBosses = menu.roomMan->NumberOfPassedBosses;
  NumberOfRecievedRewards = menu.tokens;
  if (auto* tracker = GetComponent<AnalyticsEventTracker>()) tracker->TriggerEvent();
}

// Show first, then the placement: the reward arrives in a later frame and pays GameLost.
void LoseScreen::WatchVideo() {
  RewardedAd::rewardedAd->ShowRewardedAd();
  GetComponent<RewardedAdPlace>()->SetAdPlace();
}

// NumofLevelLoss stays 1, so a second loss before the next passed room gets no offer.
void LoseScreen::ContinueLevel() {
  MainMenu& menu = *MainMenu::mainMenu;
  pauseBtn->SetActive(true);
  stage->SetActive(true);
  menu.canvas->planeDistance = kPlayPlaneDistance;
  menu.isGameInBackground = false;
  menu.hits = 0.0f;
  menu.roomMan->ContinuePlaying();
  Player::ContinuePlay();
}

void LoseScreen::BackToMainMenu() {
  MainMenu& menu = *MainMenu::mainMenu;
  // Only a declined offer may be followed by an interstitial; a withdrawn one reads "Main Menu".
  if (Label(*noThanksButton).text == kNoThanksLabel &&
      services().adMediation->IsInterstitialReady() && adDiplayAfter != 0 &&
      menu.NumofLevelLoss % adDiplayAfter == 0) {
    services().adMediation->ShowInterstitial();
  }
  Player::isDead = false;
  // Switches this screen off too; its switch-off clears isGameInBackground.
  menu.ActivateScreens(false);
  // The menu's switch-on shows it and prepares a new run.
  menu.gameObject()->SetActive(true);
}

void LoseScreen::HideContinue() { ShowPlainDisplay(); }

void LoseScreen::ShowPlainDisplay() {
  loseText->text = kPlainHeadline;
  Picture(*noThanksButton).sprite = MainMenuButtonSprite;
  Picture(*noThanksButton).color = Color{1.0f, 1.0f, 1.0f, 1.0f};
  Label(*noThanksButton).text = kMainMenuLabel;
  ShowButton(*noThanksButton, true);
  ShowButton(*watchVideoButton, false);
}

void NoThanksActivation::ActivateNoThanksButton() { noThanksButton->SetActive(true); }

// The lose screen sits two levels above this object.
void NoThanksActivation::HideContinueButton() {
  gameObject()->parent()->parent()->GetComponent<LoseScreen>()->HideContinue();
}

}  // namespace rotunda
