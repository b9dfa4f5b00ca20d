/*
 * Builds three timed features into the menu, each as a control with a component behind it and a
 * panel that starts hidden. BuildRewards creates the time client, then the daily reward, the gift
 * and the daily event, and each builder files its pointers in one shared RewardObjects. Timings
 * and amounts for the daily reward and the event come from the scene data and are checked here, so
 * a bad entry stops the build with a SceneDataError that carries the entry's path. Clicks are
 * wired through listeners that capture plain pointers to scene objects.
 */
#include "scene/rewards_scene.h"

#include <string>

#include "game/rewards/daily_event.h"
#include "game/rewards/daily_reward.h"
#include "game/rewards/gift_gaining.h"
#include "game/rewards/time_manager.h"
#include "runtime/ui.h"
#include "scene/ui_builders.h"

namespace rotunda {
namespace {

// A round control with its caption below it, as the gift and the daily reward have.
Button* AddCaptionedIcon(Scene& scene, SceneObject* menu, const char* name, const char* picture,
                         Vec2 anchor, Vec2 position, Text** caption) {
  // The caption is made a child of the icon, so its anchor of {0.5, 0} with an offset of -20 puts
  // it centred under the icon's lower edge. It is handed back through `caption`, which is written
  // unchecked and so must not be null.
  Button* icon = AddIcon(scene, menu, name, picture, anchor, position);
  *caption = AddText(scene, icon->gameObject(), "Caption", "", {0.5f, 0}, {0, -20}, 18, kInk, 150);
  return icon;
}

// Puts the DailyReward component on the menu object, not on its button, then builds the button,
// progress ring and panel and hands them to the component. The settings are checked before any of
// these widgets is created.
void BuildDailyReward(Scene& scene, SceneObject* menu, const SceneValue& data,
                      AttributionInitialization* attribution, RewardObjects& rewards) {
  const SceneValue entry = data.At("dailyReward");
  auto* daily = menu->AddComponent<DailyReward>();
  daily->hours = entry.Int("hours");
  daily->minutes = entry.Int("minutes");
  daily->seconds = entry.Int("seconds");
  // The check yields a description only when the interval is unusable; the entry's path is put in
  // front so the message leads to the place in the data.
  if (const auto problem =
          DailyReward::FindIntervalProblem(daily->hours, daily->minutes, daily->seconds))
    throw SceneDataError(entry.path() + ": " + *problem);
  const std::vector<int> coins = entry.At("coins").Ints();
  const std::vector<int> superCoins = entry.At("superCoins").Ints();
  // The two sizes are tested first, because the comparisons after them read elements 0 and 1.
  // Equal ends are accepted: [50, 50] passes as a fixed amount, while [80, 50] or a single number
  // throws.
  if (coins.size() != 2 || superCoins.size() != 2 || coins[0] > coins[1] ||
      superCoins[0] > superCoins[1])
    throw SceneDataError(entry.path() + ": coins and superCoins are [min, max] token ranges");
  daily->coinRewardsRange = {coins[0], coins[1]};
  daily->superCoinRewardRange = {superCoins[0], superCoins[1]};
  daily->attributionInitialization = attribution;

  Text* caption = nullptr;
  rewards.dailyButton = AddCaptionedIcon(scene, menu, "Daily Reward Button", "icon_daily", {0, 0},
                                         {82, 340}, &caption);
  // The button and its caption go to the component, so the caption doubles as the time label.
  daily->timerButton = rewards.dailyButton;
  daily->timeLabel = caption;
  // The ring of progress around the control fills as the next reward comes near.
  SceneObject* ring = scene.CreateObject("Progress", rewards.dailyButton->gameObject());
  Place(ring, {0.5f, 0.5f}, {0, 0}, {124, 124});
  daily->_progress = AddImage(ring, "ring", Color::Hex(0xffd23f));
  // The image is drawn as a radial sweep over the full circle. No fill amount is set here; that is
  // left to the holder of _progress.
  daily->_progress->filled = true;
  daily->_progress->fillMethod = FillMethod::Radial360;
  // The component is captured as a plain pointer, so it has to exist for as long as the button can
  // be clicked.
  rewards.dailyButton->onClick.AddListener([daily] { daily->rewardClicked(); });

  SceneObject* panel = AddPanel(scene, menu, "Daily Reward Panel", {520, 420});
  panel->SetActive(false);
  MakeOverlay(panel);
  AddText(scene, panel, "Heading", "DAILY REWARD", {0.5f, 1}, {0, -80}, 48);
  // The component keeps this text as rewardText; AllowLines gives it room for two lines.
  daily->rewardText =
      AllowLines(AddText(scene, panel, "Reward Text", "", {0.5f, 0.5f}, {0, 10}, 34, kInk, 460), 2);
  daily->rewardPanel = panel;
  rewards.closeDailyPanel =
      AddButton(scene, panel, "Close", "OK", "button_green", {0.5f, 0}, {0, 80}, {240, 100});
  // Closing only deactivates the panel, so the same object can be shown again for a later reward.
  rewards.closeDailyPanel->onClick.AddListener([panel] { panel->SetActive(false); });
  rewards.daily = daily;
}

// Unlike the daily reward, the gift reads nothing from the scene data, and its panel and backdrop
// are made by the caller. Only the card inside the panel is built here.
void BuildGift(Scene& scene, SceneObject* menu, SceneObject* backdrop, SceneObject* giftPanel,
               RewardObjects& rewards) {
  Text* caption = nullptr;
  // Mirrors the daily reward's control: anchored to the bottom right corner and 82 inwards, at the
  // same height of 340.
  rewards.giftButton =
      AddCaptionedIcon(scene, menu, "Gift Button", "icon_gift", {1, 0}, {-82, 340}, &caption);
  caption->text = GiftGaining::kGiftLabel;  // the start role reads the same as the gift role
  auto* gift = rewards.giftButton->gameObject()->AddComponent<GiftGaining>();
  gift->button = rewards.giftButton;
  gift->btnText = caption;
  // The same picture name as the button was built with above; a change to one needs the other
  // changed too.
  gift->uGiftIconSprite = "icon_gift";

  // The gift panel (panels[5]) shows over the backdrop (panels[0]) what the gift paid.
  SceneObject* card = AddPanel(scene, giftPanel, "Gift Card", {520, 460});
  AddText(scene, card, "Heading", "YOUR GIFT", {0.5f, 1}, {0, -70}, 48);
  gift->wowText =
      AllowLines(AddText(scene, card, "Wow Text", "", {0.5f, 0.5f}, {0, 40}, 36, kInk, 460), 3);
  rewards.closeGiftPanel =
      AddButton(scene, card, "Close", "OK", "button_green", {0.5f, 0}, {0, 80}, {240, 100});
  // Both objects go off together. Hiding the panel alone would leave the backdrop standing over
  // the menu.
  rewards.closeGiftPanel->onClick.AddListener([backdrop, giftPanel] {
    backdrop->SetActive(false);
    giftPanel->SetActive(false);
  });
  // Only the panel is switched off here; the backdrop keeps whatever state the caller gave it.
  giftPanel->SetActive(false);
  rewards.gift = gift;
}

// The DailyEvent component sits on the event's own button and gets that button and its label to
// work with.
void BuildDailyEvent(Scene& scene, SceneObject* menu, const SceneValue& data,
                     RewardObjects& rewards) {
  const SceneValue entry = data.At("dailyEvent");
  Button* button = AddButton(scene, menu, "Daily Event Button", "", "button_grey", {0.5f, 1},
                             {0, -300}, {460, 92});
  // Relies on AddButton making the label the button's first child, with a Text on it. A child
  // placed before it would break this lookup.
  Text* label = button->gameObject()->GetChild(0)->GetComponent<Text>();
  label->fontSize = 26;
  AllowLines(label, 2);  // "Event Started!" and the time left
  auto* event = button->gameObject()->AddComponent<DailyEvent>();
  event->timerButton = button;
  event->timeLabel = label;
  event->StartTime = entry.String("start");
  event->EndTime = entry.String("end");
  // Both ends of the window are only tried for parsing here; the component keeps them as the
  // strings from the data.
  for (const std::string* text : {&event->StartTime, &event->EndTime})
    if (!TimeSpan::Parse(*text))
      throw SceneDataError(entry.path() + ": \"" + *text +
                           "\" is not a time of day of the form hh:mm:ss");
  rewards.event = event;

  // What the event gives: the button, pressable only during the window, opens it.
  SceneObject* panel = AddPanel(scene, menu, "Daily Event Panel", {560, 520});
  panel->SetActive(false);
  MakeOverlay(panel);
  AddText(scene, panel, "Heading", "DAILY EVENT", {0.5f, 1}, {0, -75}, 48);
  AddText(scene, panel, "Bonus", "DOUBLE HITS", {0.5f, 1}, {0, -150}, 40, Color::Hex(0xffd23f),
          480);
  AllowLines(AddText(scene, panel, "Line",
                     "While the event runs, every hit\nof a run started here counts twice:\n"
                     "doors break in half the hits.",
                     {0.5f, 0.5f}, {0, 0}, 28, kSoftInk, 470),
             3);
  // The escape is the multiplication sign, so the button reads "PLAY 2×".
  rewards.eventPlay = AddButton(scene, panel, "Play Button", "PLAY  2\u00D7", "button_green",
                                {0.5f, 0}, {-110, 85}, {260, 100});
  rewards.closeEventPanel =
      AddButton(scene, panel, "Close", "LATER", "button_grey", {0.5f, 0}, {140, 85}, {200, 100});
  rewards.closeEventPanel->onClick.AddListener([panel] { panel->SetActive(false); });
  // This listener only puts the panel away. Starting the run is bound separately, through the
  // eventPlay pointer returned to the caller.
  rewards.eventPlay->onClick.AddListener([panel] { panel->SetActive(false); });
  button->onClick.AddListener([panel] { panel->SetActive(true); });
  rewards.eventPanel = panel;
}

}  // namespace

// The returned pointers refer to objects that live in the scene; the struct owns none of them.
RewardObjects BuildRewards(Scene& scene, SceneObject* menu, SceneObject* backdrop,
                           SceneObject* giftPanel, const SceneValue& data,
                           AttributionInitialization* attribution) {
  RewardObjects rewards;
  // The time service's client: always on, asked before the first frame.
  scene.CreateObject("Time Manager")->AddComponent<TimeManager>();
  BuildDailyReward(scene, menu, data, attribution, rewards);
  BuildGift(scene, menu, backdrop, giftPanel, rewards);
  BuildDailyEvent(scene, menu, data, rewards);
  return rewards;
}

}  // namespace rotunda
