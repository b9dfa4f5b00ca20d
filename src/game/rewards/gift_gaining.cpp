#include "game/rewards/gift_gaining.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "game/collection/secret_character_mission.h"
#include "game/run/main_menu.h"
#include "game/run/run_events.h"
#include "game/state/saved_state.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/preferences.h"
#include "platform/random.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {

constexpr std::size_t kBackdropPanel = 0;  // MainMenu::panels
constexpr std::size_t kGiftPanel = 5;      // MainMenu::panels
constexpr std::size_t kSecretScreen = 2;   // MainMenu::screens

// Days since 1970-01-01 of a local date.
int DayNumber(int year, int month, int day) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / static_cast<unsigned>(month) /
                  static_cast<unsigned>(day)}
      .time_since_epoch()
      .count();
}

int DayNumber(const DateTime& t) { return DayNumber(t.year, t.month, t.day); }

// The stored form of a day: yyyymmdd, as "_date" keeps the service's.
int StoredDate(int dayNumber) {
  using namespace std::chrono;
  const year_month_day date{sys_days{days{dayNumber}}};
  return static_cast<int>(date.year()) * 10000 + static_cast<int>(unsigned(date.month())) * 100 +
         static_cast<int>(unsigned(date.day()));
}

// The day number of a stored yyyymmdd; none for 0 or a text that is not a calendar date.
std::optional<int> DayNumberOfStored(int stored) {
  using namespace std::chrono;
  const year_month_day date{std::chrono::year{stored / 10000},
                            month{static_cast<unsigned>(stored / 100 % 100)},
                            day{static_cast<unsigned>(stored % 100)}};
  if (stored <= 0 || !date.ok()) return std::nullopt;
  return sys_days{date}.time_since_epoch().count();
}

// The caption counts down in plain numbers without leading zeros ("5 : 7 : 9"); whole days are
// not shown.
std::string Caption(TimeSpan remaining) {
  return std::to_string(remaining.Hours()) + " : " + std::to_string(remaining.Minutes()) + " : " +
         std::to_string(remaining.Seconds());
}

// Floor division: the day of a span counted from the epoch, for spans before it too.
std::int64_t WholeDays(std::int64_t ticks) {
  std::int64_t days = ticks / TimeSpan::kTicksPerDay;
  if (ticks % TimeSpan::kTicksPerDay < 0) --days;
  return days;
}

}  // namespace

void GiftGaining::OnEnable() {
  if (counting_ && !scene().IsRoutineRunning(timer_)) timer_ = StartCoroutine(StartTimer());
}

void GiftGaining::Start() {
  if (!FieldsAreSet()) return;
  // Anything but 1 means a countdown was running when the game was last left.
  if (saved::Read(*services().preferences, saved::kIsClickable) != 1) {
    ResetTimer();
    return;
  }
  SetClickHandler(&GiftGaining::ResetTimer);
}

void GiftGaining::ResetTimer() {
  Preferences& preferences = *services().preferences;
  const DateTime now = services().device->LocalNow();
  preferences.SetInt(saved::kIsClickable.name, 0);
  button->interactable = false;
  LoadEnd(now);
  currentTime = TimeSpan::TimeOfDay(now);
  counting_ = true;
  if (scene().IsRoutineRunning(timer_)) StopCoroutine(timer_);
  timer_ = StartCoroutine(StartTimer());
}

Routine GiftGaining::StartTimer() {
  const NextFrame nextFrame;
  for (;;) {
    const DateTime now = services().device->LocalNow();
    currentTime = TimeSpan::TimeOfDay(now);
    const TimeSpan remaining = endTime - SinceEndDay(now);
    if (remaining <= TimeSpan()) {
      StopTimer();
      co_return;
    }
    btnText->text = Caption(remaining);
    ShowIcon();
    StoreEnd();
    co_await nextFrame;
  }
}

// "END-TIME" stays stored: a restart in the gift role comes back in the start role, and its
// next press resumes towards that end, which has passed.
void GiftGaining::StopTimer() {
  counting_ = false;
  btnText->text = kGiftLabel;
  ShowIcon();
  SetClickHandler(&GiftGaining::ActivateGiftPanel);
  services().preferences->SetInt(saved::kIsClickable.name, 1);
  button->interactable = true;
}

// The button stays pressable: its next press starts the next countdown.
void GiftGaining::ActivateGiftPanel() {
  if (MainMenu* menu = MainMenu::mainMenu) {
    for (std::size_t panel : {kBackdropPanel, kGiftPanel})
      if (panel < menu->panels.size() && menu->panels[panel]) menu->panels[panel]->SetActive(true);
  }
  EarnGift();
  btnText->text = kGiftLabel;
  ShowIcon();
  services().preferences->DeleteKey(saved::kEndTime);
  SetClickHandler(&GiftGaining::ResetTimer);
}

void GiftGaining::EarnGift() {
  Log& log = *services().log;
  myGift = static_cast<MyGift>(services().random->Range(0, 2));
  ++giftsClaimed;
  if (myGift == MyGift::SecretCharacter) {
    MainMenu* menu = MainMenu::mainMenu;
    SceneObject* screen =
        menu && kSecretScreen < menu->screens.size() ? menu->screens[kSecretScreen] : nullptr;
    auto* mission = screen ? screen->GetComponent<SecretCharacterMission>() : nullptr;
    if (!mission)
      log.Error(
          "GiftGaining: MainMenu.screens[2] has no SecretCharacterMission; put the "
          "secret-character screen there (data/scene.json) to give secret characters");
    if (mission && mission->UnlockSecretCharacter()) {
      wowText->text = kSecretMessage;
      log.Info("GiftGaining: gift SecretCharacter");
      return;
    }
    // A gift always pays: with no secret character to give, it pays the tokens instead.
    log.Info("GiftGaining: no secret character to give; paying tokens");
    myGift = MyGift::Coins;
  }
  PayTokens();
  wowText->text = kTokensMessage;
  log.Info("GiftGaining: gift Coins");
}

void GiftGaining::PayTokens() {
  MainMenu* menu = MainMenu::mainMenu;
  if (!menu) {
    services().log->Error("GiftGaining: no MainMenu was created; the tokens cannot be paid");
    return;
  }
  TellTokensEarned(*this, menu->roomNum, menu->AddTokens(kGiftTokens), TokenSource::Gift);
  if (menu->reward) menu->reward->text = std::to_string(menu->tokens);
  services().preferences->SetInt(saved::kCurrentTokens.name, menu->tokens);
}

void GiftGaining::ShowIcon() {
  if (auto* image = button->GetComponent<Image>()) image->sprite = uGiftIconSprite;
}

void GiftGaining::SetClickHandler(void (GiftGaining::*handler)()) {
  button->onClick.RemoveListener(clickListener_);
  clickListener_ = button->onClick.AddListener([this, handler] { (this->*handler)(); });
}

void GiftGaining::LoadEnd(const DateTime& now) {
  Preferences& preferences = *services().preferences;
  const int today = DayNumber(now);
  std::optional<TimeSpan> stored;
  if (preferences.HasKey(saved::kEndTime)) {
    const ParsedTimeSpan parsed = TimeSpan::Parse(preferences.GetString(saved::kEndTime));
    if (!parsed)
      services().log->Warning("GiftGaining: the stored END-TIME " + parsed.error +
                              "; a fresh countdown starts");
    stored = parsed;
  }
  if (!stored) {
    // Past midnight the time of day carries one day.
    endTime = TimeSpan::TimeOfDay(now) + kCountdown;
    endDay_ = today;
  } else {
    endTime = *stored;
    const std::optional<int> day = DayNumberOfStored(saved::Read(preferences, saved::kEndTimeDate));
    if (day) {
      endDay_ = *day;
    } else {
      // No countdown ends more than kCountdown after now: the latest day that keeps it so.
      const TimeSpan latestEnd = TimeSpan(today, 0, 0, 0) + TimeSpan::TimeOfDay(now) + kCountdown;
      endDay_ = static_cast<int>(WholeDays((latestEnd - endTime).Ticks()));
    }
  }
  preferences.SetInt(saved::kEndTimeDate.name, StoredDate(endDay_));
}

// The end does not change during a countdown: rewriting the same text every frame would commit
// the store on every frame.
void GiftGaining::StoreEnd() {
  Preferences& preferences = *services().preferences;
  const std::string text = endTime.ToString();
  if (!preferences.HasKey(saved::kEndTime) || preferences.GetString(saved::kEndTime) != text)
    preferences.SetString(saved::kEndTime, text);
}

std::optional<double> GiftGaining::SecondsLeft() const {
  if (!counting_) return std::nullopt;
  const TimeSpan remaining = endTime - SinceEndDay(services().device->LocalNow());
  return std::max(remaining.TotalSeconds(), 0.0);
}

TimeSpan GiftGaining::SinceEndDay(const DateTime& now) const {
  return TimeSpan(DayNumber(now) - endDay_, 0, 0, 0) + TimeSpan::TimeOfDay(now);
}

bool GiftGaining::FieldsAreSet() {
  const char* missing = !button ? "button" : !btnText ? "btnText" : !wowText ? "wowText" : nullptr;
  if (!missing) return true;
  services().log->Error("GiftGaining on \"" + gameObject()->name() + "\": " + missing +
                        " is not set; set it in the scene (data/scene.json). The gift stays off");
  SetEnabled(false);
  return false;
}

}  // namespace rotunda
