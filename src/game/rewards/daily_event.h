// DailyEvent: a button for a daily time window, timed by the time service (TimeManager). Its label
// counts down to the window's start ("Starting Soon"), then through the window with the button
// on ("Event Started!"), then reports the end; every local countdown that runs out is confirmed
// by a new check before the next phase shows. It pays nothing and stores nothing: what the button
// does is bound in the scene, and the component may be left out of a scene.
//
// [x] the three phases and their labels; both ends of the window count as inside it
// [x] only the time of day takes part: a window whose end lies before its start is never entered
// [x] a failed or malformed fetch keeps the button off with "Checking the time" and asks again
//     after 10 s, doubling up to 60 s
// [x] a start or end time that does not parse switches the component off with a line naming it
// [x] a switch-off during a check or a countdown checks again when switched back on
// [ ] the next day's window: it shows only after a launch before its start
#pragma once

#include <string>

#include "platform/time_span.h"
#include "runtime/scene.h"

namespace rotunda {

class Button;
class Text;

class DailyEvent : public Component {
 public:
  static constexpr const char* kCheckingLabel = "Checking the time";
  static constexpr const char* kSoonLabel = "Starting Soon : ";
  static constexpr const char* kStartedLabel = "Event Started! \nTime Remaining : ";
  static constexpr const char* kOverLabel = "Event is over, comeback tomorrow";
  static constexpr float kFirstRetrySeconds = 10.0f;  // game time before asking the service again
  static constexpr float kLastRetrySeconds = 60.0f;   // the wait doubles up to this

  Button* timerButton = nullptr;  // not owned; what a press does is bound in the scene
  Text* timeLabel = nullptr;      // not owned
  std::string StartTime;          // the window's start, a time of day "hh:mm:ss" (scene)
  std::string EndTime;            // the window's end, a time of day "hh:mm:ss" (scene)
  double tcounter = 0.0;          // milliseconds left in the running countdown
  TimeSpan eventStartTime;        // StartTime parsed
  TimeSpan eventEndTime;          // EndTime parsed
  TimeSpan currentTime;           // the service's time of day at the last check
  TimeSpan _remainingTime;        // the span to count down, set at each check
  std::string Timeformat;         // the last remaining-time text, "hh:mm:ss"
  bool timerSet = false;          // a fresh check result waits to be evaluated
  bool countIsReady = false;      // the countdown to the window's start runs
  bool countIsReady2 = false;     // the countdown of the window's remaining time runs

  void OnEnable() override;  // after a switch-off cut a check or a countdown short: checks again
  void Start() override;     // parses the window, then the first check
  void Update() override;    // evaluates a fresh check, advances the countdown

  void enableButton(const std::string& x);
  void disableButton(const std::string& x);
  Routine CheckTime();
  void updateTime();
  void startCountdown();   // to the window's start
  void startCountdown2();  // through the window
  // `x` milliseconds as "{0:D2}:{1:D2}:{2:D2}" of its hours, minutes and seconds; kept in
  // Timeformat.
  std::string GetRemainingTime(double x);
  void validateTime();

 private:
  // Parses StartTime and EndTime; logs the field to fix when one does not parse.
  bool ParseWindow();

  bool started_ = false;        // Start has run and the window parsed
  bool checkUnderWay_ = false;  // a CheckTime has started and not yet ended
  double lastTick_ = 0.0;       // game seconds at the countdown's last step
  // Game seconds since the last step (frames missed while switched off included); a new step.
  double SecondsSinceLastTick();
  RoutineHandle check_;  // the last CheckTime started
};

}  // namespace rotunda
