// The install-attribution SDK as our stand-in: every call is appended to a file as one JSON
// object per line and kept in memory, so a run leaves a readable account of what the game told
// the SDK, and tests can read it back. Nothing is sent anywhere.
//
// [x] one line per call, in call order, flushed at once; the file is appended to across launches
// [x] the developer key is never written or logged: its lines say "(set)"; a key that is not 22
//     letters and digits gets a warning that names the setting, not the value
// [x] an empty path, or a file that cannot be opened (said once in the log), keeps memory only
// [ ] batching, sending, campaigns, conversion data callbacks
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/attribution.h"

namespace rotunda {

class Log;

class JsonLinesAttribution : public Attribution {
 public:
  // `file`: usually <data-dir>/attribution.jsonl. `log` must outlive the SDK.
  JsonLinesAttribution(std::filesystem::path file, Log& log);

  void SetDeveloperKey(std::string_view developerKey) override;
  void SetCustomerUserId(std::string_view userId) override;
  void SetAppId(std::string_view appId) override;
  void Start(std::string_view developerKey, std::string_view callbackObjectName) override;
  void SetUninstallToken(std::string_view token) override;
  void SendEvent(std::string_view name,
                 const std::vector<AttributionParameter>& parameters) override;

  // The lines written so far (also when the file could not be opened), oldest first:
  // {"call":"SendEvent","name":"af_rate","parameters":{"af_rating_value":"2.5"}}
  // A long session keeps the latest kMaxLines only (beyond them the oldest half goes): the file
  // has them all, and a game played for hours would otherwise grow by every line it ever wrote.
  const std::vector<std::string>& lines() const { return lines_; }
  static constexpr std::size_t kMaxLines = 256;
  bool started() const { return started_; }
  // Held in memory only, as the SDK needs it; for tests that check which key arrived.
  const std::string& developerKey() const { return developerKey_; }

 private:
  void Append(std::string line);

  Log& log_;  // not owned
  std::filesystem::path path_;
  std::ofstream file_;
  bool fileFailed_ = false;  // said once in the log
  std::vector<std::string> lines_;
  std::string developerKey_;
  bool started_ = false;
};

}  // namespace rotunda
