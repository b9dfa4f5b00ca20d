/*
 * Records events as JSON lines: LogEvent builds one object with the parameters nested inside, and
 * Append writes it to the file if that is usable, then keeps it in memory. The first file error
 * stops file output for good, while events still collect in memory.
 */
#include "sdk/json_lines_event_analytics.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

#include "platform/log.h"

namespace rotunda {

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

JsonLinesEventAnalytics::JsonLinesEventAnalytics(std::filesystem::path file, Log& log)
    : log_(log), path_(std::move(file)) {
  if (path_.empty()) return;
  file_.open(path_, std::ios::app);
  if (!file_) {
    fileFailed_ = true;
    log_.Error("event-analytics stand-in: cannot append to " + path_.string() +
               "; its events are kept in memory only (check the data directory's permissions)");
  }
}

void JsonLinesEventAnalytics::LogEvent(std::string_view name,
                                       const std::vector<AnalyticsParameter>& parameters) {
  Json values = Json::object();
  // The generic visitor passes each alternative on with its own type, so the number 15 is written
  // as 15 and the text 15 in quotes. A repeated name overwrites the earlier value.
  for (const AnalyticsParameter& p : parameters)
    std::visit([&](const auto& v) { values[p.name] = v; }, p.value);
  log_.Info("event-analytics stand-in: event " + std::string(name));
  Append(Json{{"call", "LogEvent"}, {"name", name}, {"parameters", std::move(values)}}.dump(
      -1, ' ', false, Json::error_handler_t::replace));
}

void JsonLinesEventAnalytics::Append(std::string line) {
  if (file_.is_open() && !fileFailed_) {
    file_ << line << '\n' << std::flush;
    if (!file_) {
      fileFailed_ = true;
      log_.Error("event-analytics stand-in: writing " + path_.string() +
                 " failed; later events are kept in memory only");
    }
  }
  // Dropping half at once means the shift of the remaining elements is paid once per 128 events,
  // not on each one.
  if (lines_.size() >= kMaxLines)
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(kMaxLines / 2));
  lines_.push_back(std::move(line));
}

}  // namespace rotunda
