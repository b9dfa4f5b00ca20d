/*
 * Turns each SDK call into one JSON object, which Line serialises and Append writes to the file
 * while that still works, then stores in memory regardless. Calls are recorded in whatever order
 * they come; started_ only reports that Start was called. The first file error is logged and ends
 * file output for the object's lifetime.
 */
#include "sdk/json_lines_attribution.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/log.h"

namespace rotunda {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kDeveloperKeyLength = 22;

bool IsWellFormedKey(std::string_view key) {
  if (key.size() != kDeveloperKeyLength) return false;
  // The cast is needed because std::isalnum is undefined for negative values other than EOF, and a
  // plain char above 0x7F may be negative.
  for (char c : key)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// What the file says of a secret: whether there was one.
std::string Hidden(std::string_view secret) { return secret.empty() ? "" : "(set)"; }

std::string Line(const Json& json) {
  // The indent of -1 keeps the object on one line. The replace handler turns invalid UTF-8 into
  // U+FFFD, where the default handler would throw.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

JsonLinesAttribution::JsonLinesAttribution(std::filesystem::path file, Log& log)
    : log_(log), path_(std::move(file)) {
  // Leaves file_ closed and fileFailed_ false, so Append skips the file and no error is logged.
  if (path_.empty()) return;
  file_.open(path_, std::ios::app);
  if (!file_) {
    fileFailed_ = true;
    log_.Error("attribution stand-in: cannot append to " + path_.string() +
               "; its calls are kept in memory only (check the data directory's permissions)");
  }
}

void JsonLinesAttribution::SetDeveloperKey(std::string_view developerKey) {
  developerKey_ = developerKey;
  if (!IsWellFormedKey(developerKey))
    log_.Warning("attribution stand-in: the developer key (attribution.developerKey) is not " +
                 std::to_string(kDeveloperKeyLength) + " letters and digits");
  Append(Line({{"call", "SetDeveloperKey"}, {"developerKey", Hidden(developerKey)}}));
}

void JsonLinesAttribution::SetCustomerUserId(std::string_view userId) {
  Append(Line({{"call", "SetCustomerUserId"}, {"userId", userId}}));
}

void JsonLinesAttribution::SetAppId(std::string_view appId) {
  Append(Line({{"call", "SetAppId"}, {"appId", appId}}));
}

void JsonLinesAttribution::Start(std::string_view developerKey,
                                 std::string_view callbackObjectName) {
  started_ = true;
  log_.Info("attribution stand-in: started");
  Append(Line({{"call", "Start"},
               {"developerKey", Hidden(developerKey)},
               {"callbackObject", callbackObjectName}}));
}

void JsonLinesAttribution::SetUninstallToken(std::string_view token) {
  Append(Line({{"call", "SetUninstallToken"}, {"token", token}}));
}

void JsonLinesAttribution::SendEvent(std::string_view name,
                                     const std::vector<AttributionParameter>& parameters) {
  Json values = Json::object();
  // A repeated key keeps its first position but takes the last value: a=1, b=2, a=3 gives a=3,
  // b=2.
  for (const AttributionParameter& p : parameters) values[p.key] = p.value;
  log_.Info("attribution stand-in: event " + std::string(name));
  Append(Line({{"call", "SendEvent"}, {"name", name}, {"parameters", std::move(values)}}));
}

void JsonLinesAttribution::Append(std::string line) {
  if (file_.is_open() && !fileFailed_) {
    file_ << line << '\n' << std::flush;
    // Flushing above makes a write error show up on the line that hit it; that line is still kept
    // in memory below.
    if (!file_) {
      fileFailed_ = true;
      log_.Error("attribution stand-in: writing " + path_.string() +
                 " failed; later calls are kept in memory only");
    }
  }
  // Trimming comes before the push: at 256 lines the oldest 128 go and the new one makes 129, so
  // the size never passes kMaxLines. References to earlier elements of lines() do not survive
  // this.
  if (lines_.size() >= kMaxLines)
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(kMaxLines / 2));
  lines_.push_back(std::move(line));
}

}  // namespace rotunda
