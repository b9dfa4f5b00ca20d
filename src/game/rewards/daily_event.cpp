/*
 * Runs a small cycle: CheckTime gets the time of day and raises timerSet, Update compares it with
 * the window and starts one of two countdowns, and a countdown that runs out starts CheckTime
 * again. The countdowns use game time between checks, measured from lastTick_. Start must have
 * accepted the scene fields and parsed the window before any of this runs.
 */
#include "game/rewards/daily_event.h"

#include <algorithm>
#include <string>

#include "game/rewards/time_manager.h"
#include "platform/log.h"
#include "runtime/ui.h"

namespace rotunda {

// A check cut short by a switch-off never ends: the service is asked again. A countdown needs
// nothing: it counts the game time that passed while the object was off.
void DailyEvent::OnEnable() {
  // Nothing is resumed before Start has succeeded; Start launches the first check itself.
  if (!started_) return;
  if (checkUnderWay_ && !scene().IsRoutineRunning(check_)) check_ = StartCoroutine(CheckTime());
}

void DailyEvent::Start() {
  if (!timerButton || !timeLabel) {
    services().log->Error(
        "DailyEvent on \"" + gameObject()->name() +
        "\": " + (timerButton ? "timeLabel" : "timerButton") +
        " is not set; set it in the scene (data/scene.json). The event stays off");
    SetEnabled(false);
    return;
  }
  if (!ParseWindow()) {
    timerButton->interactable = false;
    SetEnabled(false);
    return;
  }
  disableButton(kCheckingLabel);
  started_ = true;
  check_ = StartCoroutine(CheckTime());
}

void DailyEvent::Update() {
  if (timerSet) {
    // For a window from 18:00:00 to 20:00:00, a check at 18:30:00 leaves 5,400,000 ms to the end,
    // and one at 17:00:00 leaves 3,600,000 ms to the start.
    if (eventStartTime <= currentTime && currentTime <= eventEndTime) {
      _remainingTime = eventEndTime - currentTime;
      tcounter = _remainingTime.TotalMilliseconds();
      countIsReady2 = true;
      lastTick_ = scene().time() - scene().deltaTime();  // this frame counts, as it always did
    } else if (currentTime < eventStartTime) {
      _remainingTime = eventStartTime - currentTime;
      tcounter = _remainingTime.TotalMilliseconds();
      countIsReady = true;
      lastTick_ = scene().time() - scene().deltaTime();
    } else {
      // timerSet stays set, so the end is shown again every frame.
      disableButton(kOverLabel);
    }
  }
  if (countIsReady) startCountdown();
  if (countIsReady2) startCountdown2();
}

void DailyEvent::enableButton(const std::string& x) {
  timerButton->interactable = true;
  timeLabel->text = x;
}

void DailyEvent::disableButton(const std::string& x) {
  timerButton->interactable = false;
  timeLabel->text = x;
}

// Ends only with an answer that was fetched and parses. Failed tries wait 10, 20, 40 and then 60 s
// each; a new call begins at 10 s again.
Routine DailyEvent::CheckTime() {
  Log& log = *services().log;
  checkUnderWay_ = true;
  log.Info("DailyEvent: checking the time");
  for (float wait = kFirstRetrySeconds;; wait = std::min(wait * 2.0f, kLastRetrySeconds)) {
    TimeManager* time = TimeManager::sharedInstance;
    const RoutineHandle fetch = time ? time->StartCoroutine(time->getTime()) : RoutineHandle{};
    if (fetch) co_await fetch;
    // The handle is tested first because it is empty when there is no TimeManager, which keeps
    // time from being dereferenced as null.
    if (fetch && time->lastFetchSucceeded && TimeSpan::Parse(time->getCurrentTimeNow())) break;
    if (!time)
      log.Error(
          "DailyEvent: no TimeManager in the scene; add one (data/scene.json) to time the "
          "event");
    // A stale or missing time would show the wrong phase: the button stays off until one comes.
    disableButton(kCheckingLabel);
    log.Info("DailyEvent: asking the time service again in " +
             std::to_string(static_cast<int>(wait)) + " s");
    const WaitForSeconds pause{wait};
    co_await pause;
  }
  updateTime();
  checkUnderWay_ = false;
  log.Info("DailyEvent: the time service says " + currentTime.ToString());
}

// Raising timerSet hands the result to Update, which picks the phase; no label changes here.
void DailyEvent::updateTime() {
  if (TimeManager* time = TimeManager::sharedInstance)
    currentTime = TimeSpan::Parse(time->getCurrentTimeNow()).value_or(currentTime);
  timerSet = true;
}

// Each call moves lastTick_ forward, so a second call in the same frame would return 0. One
// countdown step per frame must be the only caller.
double DailyEvent::SecondsSinceLastTick() {
  const double now = scene().time();
  const double passed = now - lastTick_;
  lastTick_ = now;
  return passed;
}

// Clearing timerSet marks the check as used; otherwise Update would reset tcounter from the same
// currentTime each frame and the countdown would never advance. A step of 0.5 s takes 500 ms off.
void DailyEvent::startCountdown() {
  timerSet = false;
  tcounter += SecondsSinceLastTick() * -1000.0;
  disableButton(kSoonLabel + GetRemainingTime(tcounter));
  if (tcounter <= 0.0) {
    countIsReady = false;
    validateTime();
  }
}

void DailyEvent::startCountdown2() {
  timerSet = false;
  tcounter += SecondsSinceLastTick() * -1000.0;
  enableButton(kStartedLabel + GetRemainingTime(tcounter));
  if (tcounter <= 0.0) {
    // Cleared before the new check, so later frames do not start further checks while this one
    // waits for its answer.
    countIsReady2 = false;
    validateTime();
  }
}

std::string DailyEvent::GetRemainingTime(double x) {
  Timeformat = TimeSpan::FromMilliseconds(x).ToComponentsString();
  return Timeformat;
}

// Label and button keep their last state until the answer is evaluated or a try fails.
void DailyEvent::validateTime() {
  services().log->Info("DailyEvent: a countdown ran out; asking the time service");
  check_ = StartCoroutine(CheckTime());
}

// Both texts are parsed before either field is stored, so a failure changes neither. When both are
// malformed, the log names StartTime.
bool DailyEvent::ParseWindow() {
  const ParsedTimeSpan start = TimeSpan::Parse(StartTime);
  const ParsedTimeSpan end = TimeSpan::Parse(EndTime);
  if (start && end) {
    eventStartTime = *start;
    eventEndTime = *end;
    return true;
  }
  const char* field = start ? "EndTime" : "StartTime";
  services().log->Error("DailyEvent on \"" + gameObject()->name() + "\": " + field + " " +
                        (start ? end.error : start.error) +
                        " (a time of day such as 18:00:00; data/scene.json). The event stays off");
  return false;
}

}  // namespace rotunda
