// The event-analytics SDK as our stand-in: every event is appended to a file as one JSON object
// per line and kept in memory, its parameters keeping their kinds (text, whole number, float).
// Nothing is sent anywhere.
//
// [x] one line per event, in call order, flushed at once; the file is appended to across launches
// [x] an empty path, or a file that cannot be opened (said once in the log), keeps memory only
// [ ] batching, sessions, user properties, the SDK's own automatic events
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event_analytics.h"

namespace rotunda {

class Log;

class JsonLinesEventAnalytics : public EventAnalytics {
 public:
  // `file`: usually <data-dir>/event-analytics.jsonl. `log` must outlive the SDK.
  JsonLinesEventAnalytics(std::filesystem::path file, Log& log);

  void LogEvent(std::string_view name, const std::vector<AnalyticsParameter>& parameters) override;

  // The lines written so far, oldest first:
  // {"call":"LogEvent","name":"rewarded_ad_event","parameters":{"watched_duration":15}}
  // A long session keeps the latest kMaxLines only (beyond them the oldest half goes): the file
  // has them all, and a game played for hours would otherwise grow by every line it ever wrote.
  const std::vector<std::string>& lines() const { return lines_; }
  static constexpr std::size_t kMaxLines = 256;

 private:
  void Append(std::string line);

  Log& log_;  // not owned
  std::filesystem::path path_;
  std::ofstream file_;
  bool fileFailed_ = false;  // said once in the log
  std::vector<std::string> lines_;
};

}  // namespace rotunda
