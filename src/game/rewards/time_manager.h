// TimeManager: the one client of the time service. getTime fetches the service's date and time of
// day ("yyyy-MM-dd/HH:mm:ss"); the daily reward starts it and waits until it has finished, so
// that the reward is timed by the service and never by the device clock.
//
// [x] the one instance; a second TimeManager switches its own object off
// [x] one fetch before the first frame; a fetch whenever another component starts getTime
// [x] the date as one integer of its digits, the time of day as the service wrote it
// [x] the URL from the setting "time.url" (a value the scene set is kept)
// [x] a failed or malformed reply (network error, error status, no "/", a date other than
//     yyyy-MM-dd, a time of day that does not parse) keeps the last good date and time, says why
//     in the log and leaves lastFetchSucceeded false
// [ ] retries: the caller decides when to ask again
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/scene.h"

namespace rotunda {

class TimeManager : public Component {
 public:
  static constexpr const char* kUrlSetting = "time.url";  // path /time.php

  static TimeManager* sharedInstance;  // set at creation; cleared when that component goes

  // The time service's URL. Empty at creation reads kUrlSetting; a value the scene set is kept.
  std::string _url;
  std::string _timeData;     // the whole text of the last reply, good or not
  std::string _currentTime;  // the time of day of the last good reply, "07:03:09"
  std::string _currentDate;  // the date of the last good reply, "2024-01-05"

  // Whether the last fetch that ended gave a good date and time; false until one has.
  bool lastFetchSucceeded = false;
  std::string lastFetchProblem;  // why the last fetch failed, for the log; empty after a good one

  ~TimeManager() override;

  void Awake() override;  // the one instance, the URL
  void Start() override;  // getTime once

  // Fetches the service's date and time; other components start it on sharedInstance and await
  // its handle.
  Routine getTime();
  // The digits of _currentDate's three fields joined and read as one number (2024-01-05 gives
  // 20240105), so a later day is a larger number; 0 before the first good reply.
  int getCurrentDateNow() const;
  std::string getCurrentTimeNow() const { return _currentTime; }

  // What is wrong with a reply's text, in one phrase; none when its parts before the first two
  // "/" are a date yyyy-MM-dd and a time of day that parses as a span under 24 hours. Parts after
  // a second "/" are ignored, as the fetch ignores them.
  static std::optional<std::string> FindReplyProblem(std::string_view reply);
};

}  // namespace rotunda
