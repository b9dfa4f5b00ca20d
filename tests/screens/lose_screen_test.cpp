// The lose screen in the run scene: which display a loss gets and what it does to the loss
// counter, the continue through a rewarded video, the way back to the menu with its interstitial,
// and the decline button's reveal and withdrawal.
#include "game/screens/lose_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ads/rewarded_ad.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "run/run_scene.h"
#include "runtime/analytics_tracker.h"
#include "support/fake_ad_mediation.h"
#include "support/memory_settings.h"
#include "support/ordered_channels.h"

namespace rotunda {
namespace {

using runtest::RunScene;

// The figures the screen holds when its tracker fires: room, bosses, tokens.
struct Figures {
  int room, bosses, tokens;
  friend bool operator==(const Figures&, const Figures&) = default;
};

class RecordingTracker : public AnalyticsEventTracker {
 public:
  std::vector<Figures> fired;
  std::vector<std::string>* order = nullptr;  // where a firing is listed among other channels
  void TriggerEvent() override {
    if (order) order->push_back("tracker");
    const auto* screen = GetComponent<LoseScreen>();
    fired.push_back(
        {screen->CurrentRoomNumber, screen->NumberOfPassedBosses, screen->NumberOfRecievedRewards});
  }
};

// What the player sees of the screen.
struct Look {
  std::string headline;
  std::string label;
  std::string buttonSprite;
  Color buttonColor;
  bool noThanksOn = false;
  bool watchVideoOn = false;
  friend bool operator==(const Look&, const Look&) = default;
};

const Look kOffer{"Room 7", "No Thanks", "", Color{1, 1, 1, 0}, false, true};
const Look kOfferRoom3{"Room 3", "No Thanks", "", Color{1, 1, 1, 0}, false, true};
const Look kPlain{"You Lose! :(", "Main Menu", "menu-button", Color{1, 1, 1, 1}, true, false};

// The run scene with the lose screen on screens[0]: headline, the two buttons, and the
// NoThanksActivation two levels below the screen.
struct LoseFixture {
  RunScene s;
  FakeAdMediation ads;
  SceneObject* screenObject = s.screens[0];
  LoseScreen* screen = screenObject->AddComponent<LoseScreen>();
  RecordingTracker* tracker = screenObject->AddComponent<RecordingTracker>();
  NoThanksActivation* activation = nullptr;
  Text* label = nullptr;
  Image* buttonImage = nullptr;
  RecordingAudioSource* music = static_cast<RecordingAudioSource*>(s.audio->musicPlayer);

  LoseFixture() {
    Services services = s.scene.services();
    services.adMediation = &ads;
    s.scene.SetServices(services);
    s.audio->music = {{"tutorials"}, {"gamePlay"}, {"winning"}, {"lost"}};

    Scene& scene = s.scene;
    screen->loseText = scene.CreateObject("Headline", screenObject)->AddComponent<Text>();
    screen->watchVideoButton =
        scene.CreateObject("Watch Video", screenObject)->AddComponent<Button>();
    SceneObject* noThanks = scene.CreateObject("No Thanks", screenObject);
    screen->noThanksButton = noThanks->AddComponent<Button>();
    buttonImage = noThanks->AddComponent<Image>();
    label = scene.CreateObject("Label", noThanks)->AddComponent<Text>();
    SceneObject* offer = scene.CreateObject("Offer", screenObject);
    activation = scene.CreateObject("Timer", offer)->AddComponent<NoThanksActivation>();
    activation->noThanksButton = noThanks;
    screen->MainMenuButtonSprite = "menu-button";
    screen->pauseBtn = s.pauseButton;
    screen->stage = s.stageGroup;
    s.Load();
    s.menu->StartGamePlay();
    s.Frame();
  }

  // Loses the run the way play does: a wall contact, then the lose screen half a second later.
  void LoseIn(int roomNum) {
    s.menu->roomNum = roomNum;
    s.PlayerTouches("Wall");
    s.Frame(0.5f);
    ASSERT_TRUE(screenObject->activeSelf());
  }

  void Paint(const Look& look) {
    screen->loseText->text = look.headline;
    label->text = look.label;
    buttonImage->sprite = look.buttonSprite;
    buttonImage->color = look.buttonColor;
    screen->noThanksButton->gameObject()->SetActive(look.noThanksOn);
    screen->watchVideoButton->gameObject()->SetActive(look.watchVideoOn);
  }
  Look Seen() const {
    return {screen->loseText->text,
            label->text,
            buttonImage->sprite,
            buttonImage->color,
            screen->noThanksButton->gameObject()->activeSelf(),
            screen->watchVideoButton->gameObject()->activeSelf()};
  }
};

TEST(LoseScreenTest, OpeningPlaysTheLoseJingleAndCoversTheRoomUntilClosed) {
  LoseFixture f;
  f.LoseIn(1);

  EXPECT_EQ(f.music->calls, std::vector<std::string>{"OneShot:lost@0.5"});
  EXPECT_FALSE(f.s.pauseButton->activeSelf());
  EXPECT_FALSE(f.s.stageGroup->activeSelf());
  EXPECT_EQ(f.s.canvas->planeDistance, 5.0f);
  EXPECT_TRUE(f.s.menu->isGameInBackground);

  f.screenObject->SetActive(false);
  EXPECT_FALSE(f.s.menu->isGameInBackground);
}

// The tracker fires once per opening, with the figures of the run just lost.
TEST(LoseScreenTest, TheTrackerFiresWithTheFiguresOfTheRunJustLost) {
  LoseFixture f;
  f.s.roomMan->levelNum = 4;
  f.s.roomMan->NumberOfPassedBosses = 2;
  f.s.menu->tokens = 160;
  f.LoseIn(9);  // the figure is the room index plus 1, not the shown room number
  EXPECT_EQ(f.tracker->fired, (std::vector<Figures>{{5, 2, 160}}));
  EXPECT_EQ(f.screen->CurrentRoomNumber, 5);
}

TEST(LoseScreenTest, AnOfferNeedsRoomThreeTheFirstLossAndAVideo) {
  struct Case {
    const char* name;
    int roomNum;
    int lossesBefore;
    bool videoAvailable;
    Look shown;
    int lossesAfter;
    int videoQueries;
  };
  const Case cases[] = {
      {"room 1 never offers", 1, 0, true, kPlain, 0, 0},
      {"room 2 never offers", 2, 0, true, kPlain, 0, 0},
      {"room 3, first loss, video", 3, 0, true, kOfferRoom3, 1, 1},
      {"room 7, first loss, video", 7, 0, true, kOffer, 1, 1},
      {"first loss without a video keeps the count", 7, 0, false, kPlain, 1, 1},
      {"second loss before a passed room", 7, 1, true, kPlain, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoseFixture f;
    f.ads.rewardedVideoAvailable = c.videoAvailable;
    f.Paint(c.shown == kPlain ? kOffer : kPlain);  // the display must be set, not left over
    f.s.menu->NumofLevelLoss = c.lossesBefore;
    f.LoseIn(c.roomNum);

    EXPECT_EQ(f.Seen(), c.shown);
    EXPECT_EQ(f.s.menu->NumofLevelLoss, c.lossesAfter);
    EXPECT_EQ(f.ads.rewardedQueries, c.videoQueries);
  }
}

// After a continue the run goes on in the same room; a second loss before the next passed room
// gets the plain display and ends the run.
TEST(LoseScreenTest, ContinuingResumesTheSameRoomAndTheNextLossEndsTheRun) {
  LoseFixture f;
  f.ads.rewardedVideoAvailable = true;
  f.s.menu->tokens = 80;
  f.s.menu->hits = 2.0f;
  Player* character = f.s.menu->player;
  SceneObject* room = f.s.roomMan->currentRoom;
  f.s.roomMan->speed = 999;  // as a boss behaviour might have left it
  f.LoseIn(3);
  ASSERT_EQ(f.Seen(), kOfferRoom3);
  EXPECT_FALSE(room->activeSelf());

  f.screen->ContinueLevel();
  EXPECT_TRUE(f.s.pauseButton->activeSelf());
  EXPECT_TRUE(f.s.stageGroup->activeSelf());
  EXPECT_EQ(f.s.canvas->planeDistance, 100.0f);
  EXPECT_FALSE(f.s.menu->isGameInBackground);
  EXPECT_EQ(f.s.menu->hits, 0.0f);
  EXPECT_EQ(f.s.menu->tokens, 80);
  EXPECT_EQ(f.s.menu->roomNum, 3);
  EXPECT_EQ(f.s.menu->player, character);
  EXPECT_EQ(f.s.roomMan->currentRoom, room);
  EXPECT_TRUE(room->activeSelf());
  EXPECT_EQ(f.s.roomMan->speed, room->GetComponent<Room>()->speed);
  EXPECT_FALSE(f.screenObject->activeSelf());
  EXPECT_FALSE(Player::isDead);
  EXPECT_TRUE(Player::isHitted);
  EXPECT_EQ(f.s.menu->NumofLevelLoss, 1);

  f.LoseIn(3);
  EXPECT_EQ(f.Seen(), kPlain);
  EXPECT_EQ(f.s.menu->NumofLevelLoss, 0);
  EXPECT_EQ(f.ads.rewardedQueries, 1);
}

// The whole continue: the watch button asks for a video and sets the placement, and the reward
// that comes in a later frame continues the room.
TEST(LoseScreenTest, AWatchedVideoContinuesTheRoomAndASecondLossEndsTheRun) {
  LoseFixture f;
  f.screenObject->AddComponent<RewardedAdPlace>()->adPlace = RewardedAd::AdPlace::GameLost;
  auto* rewarded = f.s.scene.CreateObject("Ads")->AddComponent<RewardedAd>();
  f.s.Frame();  // its first frame subscribes it
  f.ads.rewardedVideoAvailable = true;
  f.s.menu->tokens = 80;
  Player* character = f.s.menu->player;
  SceneObject* room = f.s.roomMan->currentRoom;
  f.LoseIn(3);
  ASSERT_EQ(f.Seen(), kOfferRoom3);

  f.screen->WatchVideo();
  EXPECT_EQ(f.ads.rewardedShown, 1);
  EXPECT_EQ(RewardedAd::adPlace, RewardedAd::AdPlace::GameLost);
  EXPECT_TRUE(f.screenObject->activeSelf());  // nothing until the reward

  f.ads.onRewardedVideoAdRewardedEvent.Invoke(AdPlacement{});
  EXPECT_FALSE(f.screenObject->activeSelf());
  EXPECT_EQ(f.s.menu->tokens, 80);
  EXPECT_EQ(f.s.menu->roomNum, 3);
  EXPECT_EQ(f.s.menu->player, character);
  EXPECT_EQ(f.s.roomMan->currentRoom, room);
  EXPECT_EQ(rewarded->rewardsPaid[3], 1);

  f.LoseIn(3);
  EXPECT_EQ(f.Seen(), kPlain);
  EXPECT_EQ(f.s.menu->NumofLevelLoss, 0);
}

// The tracker first, then the own record, the attribution and the event-analytics event, all
// with the figures of the run just lost.
TEST(LoseScreenTest, ALossIsReportedToEveryChannelInOrder) {
  LoseFixture f;
  OrderedChannels channels;
  MemorySettings settings;
  f.screen->attributionInitialization = channels.Install(f.s.scene, settings);
  f.tracker->order = &channels.order;
  f.s.Frame();
  channels.order.clear();

  f.LoseIn(4);
  QuillonAnalytics::instance = nullptr;
  EXPECT_EQ(channels.order,
            (std::vector<std::string>{"tracker", "own:GameOver", "attribution:Game_lost",
                                      "analytics:game_lose_event"}));
}

TEST(LoseScreenTest, TheSceneRevealsTheDeclineButtonAndWithdrawsTheOffer) {
  LoseFixture f;
  f.ads.rewardedVideoAvailable = true;
  f.LoseIn(7);
  f.activation->ActivateNoThanksButton();
  EXPECT_TRUE(f.screen->noThanksButton->gameObject()->activeSelf());
  EXPECT_EQ(f.label->text, "No Thanks");

  f.activation->HideContinueButton();
  EXPECT_EQ(f.Seen(), kPlain);
  EXPECT_EQ(f.s.menu->NumofLevelLoss, 1);
}

// Only a declined offer may bring an interstitial, when one is ready and the loss count is a
// multiple of adDiplayAfter (0 never).
TEST(LoseScreenTest, DecliningShowsAnInterstitialOnlyWhenTheCountAllows) {
  struct Case {
    const char* name;
    int roomNum;
    bool withdrawn;
    int adDiplayAfter;
    bool ready;
    int shown;
  };
  const Case cases[] = {
      {"declined offer, every loss", 7, false, 1, true, 1},
      {"declined offer, no interstitial ready", 7, false, 1, false, 0},
      {"declined offer, adDiplayAfter 0", 7, false, 0, true, 0},
      {"declined offer, adDiplayAfter 2", 7, false, 2, true, 0},
      {"offer withdrawn first", 7, true, 1, true, 0},
      {"plain display", 1, false, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoseFixture f;
    f.ads.rewardedVideoAvailable = true;
    f.ads.interstitialReady = c.ready;
    f.screen->adDiplayAfter = c.adDiplayAfter;
    f.LoseIn(c.roomNum);
    if (c.withdrawn) f.screen->HideContinue();
    f.screen->BackToMainMenu();
    EXPECT_EQ(f.ads.interstitialsShown, c.shown);
  }
}

TEST(LoseScreenTest, BackToTheMenuClosesEveryScreenAndPreparesANewRun) {
  LoseFixture f;
  f.LoseIn(4);
  f.s.screens[2]->SetActive(true);

  f.screen->BackToMainMenu();
  EXPECT_FALSE(Player::isDead);
  for (SceneObject* other : f.s.screens) EXPECT_FALSE(other->activeSelf()) << other->name();
  EXPECT_TRUE(f.s.menu->gameObject()->activeSelf());
  EXPECT_TRUE(f.s.menu->isGameInBackground);  // the menu covers the new run
  EXPECT_EQ(f.s.menu->roomNum, 1);
  EXPECT_EQ(f.s.ActiveRooms(), "A");
}

}  // namespace
}  // namespace rotunda
