// GiftGaining: the menu's gift button. Pressed in its start role it counts down six hours on the
// device clock, showing the time left as its caption; then it reads "Gift", and pressed then it
// opens the gift panel (MainMenu::panels[5]) and pays 150 tokens or a secret character. A running
// countdown is kept in "IS-CLICKABLE" and "END-TIME" and resumes after a restart.
//
// When the countdown ends: "END-TIME" is a time of day that carries one day when the end lies
// past midnight, counted from the midnight of the day the countdown started; that day is kept in
// "END-TIME-DATE". Together they name one moment, and the countdown ends in the first frame whose
// device clock reads that moment or later. So an end that passed while the game was not running,
// or that already lies in the past at start-up, ends the countdown at its first look; a missed
// second cannot make it run a day longer, and the caption never counts below zero. An "END-TIME"
// stored without its date is taken as counted from the latest day that puts its end at most six
// hours from now, since no countdown ends later than that.
//
// [x] the start role, the countdown, the gift role, and the restart in each of them
// [x] the end rule above; a stored end that does not parse starts a fresh countdown, with a line
// [x] 150 tokens or a secret character at even odds; tokens when the catalogue has no secret
//     character left to give
// [x] a countdown cut short by switching the object off resumes when it is switched on again
// [ ] reports: a gift is not reported to the analytics channels
#pragma once

#include <optional>
#include <string>

#include "platform/events.h"
#include "platform/time_span.h"
#include "runtime/scene.h"

namespace rotunda {

class Button;
class Text;

class GiftGaining : public Component {
 public:
  enum class MyGift { Coins = 0, SecretCharacter = 1 };

  static constexpr TimeSpan kCountdown{6, 0, 0};  // from the press to the gift
  static constexpr int kGiftTokens = 150;
  static constexpr const char* kGiftLabel = "Gift";
  static constexpr const char* kSecretMessage = "WOW!\n1 Secret Character Is Unloacked";
  static constexpr const char* kTokensMessage = "WOW!\nYou Earn 150$";

  MyGift myGift = MyGift::Coins;  // the gift paid last
  TimeSpan currentTime;  // the device's time of day, read every frame while the countdown runs
  TimeSpan endTime;      // the countdown's end as a time of day; one day more when past midnight
  Button* button = nullptr;     // not owned; its click handlers are set by this component only
  Text* btnText = nullptr;      // not owned; the button's caption
  Text* wowText = nullptr;      // not owned; the gift message on the gift panel
  std::string uGiftIconSprite;  // the picture the button's Image shows in every state
  int giftsClaimed = 0;         // gifts paid since start-up, for the run report

  void OnEnable() override;  // resumes a countdown cut short by a switch-off
  void Start() override;     // resumes a stored countdown, or waits in the start role

  // The start role's click, and the resume at start-up: enters the countdown.
  void ResetTimer();
  // Once per frame until the end: the caption, the stored end; then StopTimer.
  Routine StartTimer();
  // The countdown is over: the button reads "Gift" and its click pays.
  void StopTimer();
  // Seconds to the gift by the device clock now; none while no countdown runs.
  std::optional<double> SecondsLeft() const;
  // The gift role's click: shows the backdrop and the gift panel, pays, back to the start role.
  void ActivateGiftPanel();
  // Draws and pays the gift.
  void EarnGift();

 private:
  void ShowIcon();
  // The button's one click handler: ResetTimer or ActivateGiftPanel.
  void SetClickHandler(void (GiftGaining::*handler)());
  // Reads "END-TIME" and its date into endTime and endDay_; a fresh end when there is none.
  void LoadEnd(const DateTime& now);
  void StoreEnd();  // "END-TIME" := endTime in the standard form, when it holds anything else
  // `now` counted from the midnight that endTime is counted from.
  TimeSpan SinceEndDay(const DateTime& now) const;
  void PayTokens();
  bool FieldsAreSet();  // logs the field to set when one is missing

  int endDay_ = 0;                // days since 1970-01-01 of the midnight endTime is counted from
  bool counting_ = false;         // between ResetTimer and StopTimer
  RoutineHandle timer_;           // the StartTimer running, if any
  Action::Id clickListener_ = 0;  // the handler this component added; 0 none
};

}  // namespace rotunda
