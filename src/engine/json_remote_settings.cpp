// Remote settings from a JSON object.
#include "engine/json_remote_settings.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

namespace rotunda {

namespace {

using Json = nlohmann::json;

struct TextPosition {
  std::size_t line = 1;    // from 1
  std::size_t column = 1;  // from 1, in bytes
};

// `byte` is the parser's 1-based index of the last character it read (size + 1 at the end).
TextPosition PositionOf(std::string_view text, std::size_t byte) {
  const std::size_t offset = std::min(byte == 0 ? 0 : byte - 1, text.size());
  TextPosition position;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      position.column = 1;
    } else {
      ++position.column;
    }
  }
  return position;
}

// The parser's own words without its "[json.exception...] parse error at ...: " prefix, since
// the log line gives the position as file:line:column.
std::string ParserMessage(const Json::parse_error& error) {
  const std::string_view what = error.what();
  const std::size_t start = what.find("parse error");
  const std::size_t colon = start == std::string_view::npos ? start : what.find(": ", start);
  return std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
}

// ---- The ranges of the keys the game reads ----

enum class Kind { Number, WholeNumber, Flag };

struct Range {
  Kind kind;
  double min = 0.0;  // both included; unused for a flag
  double max = 0.0;
};

// The room speeds are degrees per second before the bosses' bonus; the door's target is in
// hits of 0.5 to 2 points each. The character tables' series run up to 19 steps, so a base and
// a step within these stay far inside an int (the catalogue shows them).
constexpr Range kDoorTarget{Kind::Number, 0.5, 1000.0};
constexpr Range kTargetIncrement{Kind::Number, 0.0, 50.0};
constexpr Range kTurnSpeed{Kind::WholeNumber, 0.0, 1000.0};
constexpr Range kTurnSpeedStep{Kind::WholeNumber, 0.0, 100.0};
constexpr Range kShotForce{Kind::WholeNumber, 50.0, 5000.0};
constexpr Range kShotForceStep{Kind::WholeNumber, 0.0, 200.0};
constexpr Range kRoomSpeed{Kind::WholeNumber, 0.0, 720.0};
constexpr Range kRoomDirection{Kind::WholeNumber, 0.0, 1.0};  // ClockWise, CounterClockWise
constexpr Range kRoomBoss{Kind::Flag};

struct Suffix {
  std::string_view text;
  Range range;
};

constexpr std::string_view kPlayerPools[] = {"legendary", "common", "rare", "epic", "secret"};
// Longest first: "_speed" ends "_speed_increment" too.
constexpr Suffix kPlayerSuffixes[] = {{"_shootingSpeed_increment", kShotForceStep},
                                      {"_speed_increment", kTurnSpeedStep},
                                      {"_shootingSpeed", kShotForce},
                                      {"_speed", kTurnSpeed}};
// The rooms' keys are named in the scene: "room_" + the room's name + one of these.
constexpr Suffix kRoomSuffixes[] = {
    {"_speed", kRoomSpeed}, {"_direction", kRoomDirection}, {"_hasBoss", kRoomBoss}};

// None for a key the game does not read: it is kept as it is and never used.
std::optional<Range> RangeOf(std::string_view key) {
  if (key == "max_hits_of_door") return kDoorTarget;
  if (key == "max_hits_increment_after_boss") return kTargetIncrement;
  constexpr std::string_view kPlayer = "player_";
  if (key.starts_with(kPlayer)) {
    const std::string_view rest = key.substr(kPlayer.size());
    for (const std::string_view pool : kPlayerPools) {
      if (!rest.starts_with(pool)) continue;
      for (const Suffix& suffix : kPlayerSuffixes)
        if (rest.substr(pool.size()) == suffix.text) return suffix.range;
    }
  }
  constexpr std::string_view kRoom = "room_";
  if (key.starts_with(kRoom)) {
    for (const Suffix& suffix : kRoomSuffixes)
      if (key.size() > kRoom.size() + suffix.text.size() && key.ends_with(suffix.text))
        return suffix.range;
  }
  return std::nullopt;
}

std::string Shortest(double number) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, number);
  return error == std::errc() ? std::string(text, end) : std::to_string(number);
}

// A number or a bool as written; "a string", "an array" for the rest.
std::string Described(const Json& value) {
  if (value.is_number() || value.is_boolean()) return value.dump();
  const std::string type = value.type_name();
  return (type[0] == 'a' || type[0] == 'o' ? "an " : "a ") + type;
}

std::optional<std::string> FindRangeProblem(const std::string& key, const Json& value) {
  const std::optional<Range> range = RangeOf(key);
  if (!range) return std::nullopt;
  std::string expected;
  bool fits = false;
  if (range->kind == Kind::Flag) {
    expected = "true or false";
    fits = value.is_boolean();
  } else {
    expected = std::string(range->kind == Kind::WholeNumber ? "a whole number" : "a number") +
               " from " + Shortest(range->min) + " to " + Shortest(range->max);
    if (value.is_number()) {
      const double number = value.get<double>();
      const bool whole = range->kind != Kind::WholeNumber || std::trunc(number) == number;
      fits = std::isfinite(number) && whole && number >= range->min && number <= range->max;
    }
  }
  if (fits) return std::nullopt;
  return "key \"" + key + "\" is " + Described(value) + "; expected " + expected;
}

// Written to a temporary file beside `file`, then renamed over it, so a crash mid-write leaves the
// previous copy rather than half of this one.
bool WriteWhole(const std::filesystem::path& file, std::string_view text, std::string* error) {
  std::filesystem::path temporary = file;
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      *error = "cannot write " + temporary.string();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    *error = "cannot rename " + temporary.string() + " to " + file.string() + ": " + ec.message();
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<JsonRemoteSettings> JsonRemoteSettings::Load(
    const std::vector<std::filesystem::path>& files, Log& log) {
  std::unique_ptr<JsonRemoteSettings> settings(new JsonRemoteSettings());
  for (const std::filesystem::path& file : files) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) continue;
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    if (!(stream && text << stream.rdbuf())) {
      log.Error("remote settings: cannot read " + file.string() + "; trying the next file");
      continue;
    }
    if (settings->Parse(text.str(), file.string(), log)) break;
  }
  return settings;
}

std::unique_ptr<JsonRemoteSettings> JsonRemoteSettings::FromText(std::string_view json,
                                                                 std::string_view sourceName,
                                                                 Log& log) {
  std::unique_ptr<JsonRemoteSettings> settings(new JsonRemoteSettings());
  settings->Parse(json, sourceName, log);
  return settings;
}

std::unique_ptr<JsonRemoteSettings> JsonRemoteSettings::FromFetched(
    std::string_view json, std::string_view sourceName, const std::filesystem::path& cacheFile,
    const std::vector<std::filesystem::path>& fallbacks, Log& log) {
  std::unique_ptr<JsonRemoteSettings> settings(new JsonRemoteSettings());
  if (!settings->Parse(json, sourceName, log)) return Load(fallbacks, log);
  std::string error;
  if (!WriteWhole(cacheFile, json, &error))
    log.Warning("remote settings: cannot cache the fetched copy: " + error +
                "; the next start without the network reads an older copy");
  return settings;
}

bool JsonRemoteSettings::Parse(std::string_view json, std::string_view sourceName, Log& log) {
  const std::string name(sourceName);
  Json document;
  try {
    document = Json::parse(json.begin(), json.end());
  } catch (const Json::parse_error& error) {
    const TextPosition at = PositionOf(json, error.byte);
    log.Error("remote settings: " + name + ":" + std::to_string(at.line) + ":" +
              std::to_string(at.column) + ": " + ParserMessage(error) +
              "; none of its values are used");
    return false;
  } catch (const Json::out_of_range& error) {
    // A number beyond a double ("1e400"): the library names it but gives no position.
    log.Error("remote settings: " + name + ": " + error.what() + "; none of its values are used");
    return false;
  }
  if (!document.is_object()) {
    log.Error("remote settings: " + name + " holds " + document.type_name() +
              " at the top level; expected an object of key -> number, bool or text; none of its "
              "values are used");
    return false;
  }
  // A value the game cannot play with (a door that needs -1e308 hits) refuses the whole file, so
  // the cache or the bundled copy is used instead and a bad fetch is never cached.
  bool inRange = true;
  for (const auto& [key, value] : document.items()) {
    if (const auto problem = FindRangeProblem(key, value)) {
      log.Error("remote settings: " + name + ": " + *problem + "; none of its values are used");
      inRange = false;
    }
  }
  if (!inRange) return false;
  for (const auto& [key, value] : document.items()) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
      values_.insert_or_assign(key, value.get<std::int64_t>());
    } else if (value.is_number_unsigned()) {
      const auto number = value.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        values_.insert_or_assign(key, static_cast<std::int64_t>(number));
      } else {
        values_.insert_or_assign(key, static_cast<double>(number));
      }
    } else if (value.is_number_float()) {
      values_.insert_or_assign(key, value.get<double>());
    } else if (value.is_boolean()) {
      values_.insert_or_assign(key, value.get<bool>());
    } else if (value.is_string()) {
      values_.insert_or_assign(key, value.get<std::string>());
    } else {
      log.Warning("remote settings: " + name + ": key \"" + key + "\" holds " + value.type_name() +
                  "; expected a number, bool or text; it reads as its default");
    }
  }
  source_ = name;
  return true;
}

int JsonRemoteSettings::GetInt(std::string_view key, int defaultValue) const {
  constexpr auto kMin = std::numeric_limits<int>::min();
  constexpr auto kMax = std::numeric_limits<int>::max();
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (const auto* integer = std::get_if<std::int64_t>(&it->second)) {
    return *integer >= kMin && *integer <= kMax ? static_cast<int>(*integer) : defaultValue;
  }
  const auto* real = std::get_if<double>(&it->second);
  if (real == nullptr || std::trunc(*real) != *real || *real < kMin || *real > kMax) {
    return defaultValue;  // NaN fails the first comparison, infinities the range
  }
  return static_cast<int>(*real);
}

float JsonRemoteSettings::GetFloat(std::string_view key, float defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (const auto* integer = std::get_if<std::int64_t>(&it->second)) {
    return static_cast<float>(*integer);
  }
  if (const auto* real = std::get_if<double>(&it->second)) return static_cast<float>(*real);
  return defaultValue;
}

bool JsonRemoteSettings::GetBool(std::string_view key, bool defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const auto* flag = std::get_if<bool>(&it->second);
  return flag ? *flag : defaultValue;
}

std::string JsonRemoteSettings::GetString(std::string_view key,
                                          std::string_view defaultValue) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::string(defaultValue);
  const auto* text = std::get_if<std::string>(&it->second);
  return text ? *text : std::string(defaultValue);
}

bool JsonRemoteSettings::HasKey(std::string_view key) const {
  return values_.find(key) != values_.end();
}

}  // namespace rotunda
