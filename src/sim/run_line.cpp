/*
 * Converts one simulated run between a RunLine and its JSON form. Writing builds an ordered object
 * field by field and dumps it. Reading hands the parsed object to a Reader, which checks that a
 * key is present and of the right type before its value is taken, and throws RunLineError at the
 * first problem. The seed has to be read first, because the Reader keeps it for the messages of
 * the keys that follow. Both directions spell the key names out on their own, so a key added or
 * renamed in one must change in the other too.
 */
#include "sim/run_line.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

namespace rotunda::sim {
namespace {

std::string Describe(const nlohmann::json& json) {
  std::string text = json.dump();
  // Keeps error messages short: a dump of 41 bytes or more becomes its first 37 plus three dots,
  // so 40 in all.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return std::string(json.type_name()) + " " + text;
}

// Reads the keys of one line in turn; every error names the seed once it is known.
class Reader {
 public:
  explicit Reader(const nlohmann::json& json) : json_(json) {}

  [[noreturn]] void Fail(std::string_view key, std::string_view problem) const {
    const std::string where = seed_ ? "run line (seed " + std::to_string(*seed_) + ")" : "run line";
    throw RunLineError(where + ": key \"" + std::string(key) + "\" " + std::string(problem));
  }

  const nlohmann::json& At(std::string_view key) const {
    const auto it = json_.find(key);
    if (it == json_.end()) Fail(key, "is missing; every line has all the keys of a run");
    return *it;
  }

  // Never returns, because Fail throws. The getters rely on this: they convert the value right
  // after the check, with no return in between.
  void Expected(std::string_view key, const nlohmann::json& value,
                std::string_view expected) const {
    Fail(key, "expected " + std::string(expected) + ", found " + Describe(value));
  }

  std::uint64_t Seed() {
    const nlohmann::json& value = At("seed");
    // The parser stores -1 as signed and 1.0 as a float, so both are refused here.
    if (!value.is_number_unsigned()) Expected("seed", value, "a whole number 0 or more");
    seed_ = value.get<std::uint64_t>();
    return *seed_;
  }

  int Int(std::string_view key, const nlohmann::json& value) const {
    if (!value.is_number_integer()) Expected(key, value, "a whole number");
    constexpr std::int64_t kLowest = std::numeric_limits<int>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<int>::max();
    // The parser stores numbers of 0 or more as unsigned and negative ones as signed, and each is
    // compared in its own type. Read as signed, 18446744073709551615 would wrap to -1 and pass;
    // compared as unsigned it exceeds 2147483647 and is refused.
    const bool fits =
        value.is_number_unsigned()
            ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kHighest)
            : value.get<std::int64_t>() >= kLowest && value.get<std::int64_t>() <= kHighest;
    if (!fits) Expected(key, value, "a whole number that fits in 32 bits");
    return static_cast<int>(value.get<std::int64_t>());
  }
  int Int(std::string_view key) const { return Int(key, At(key)); }

  double Number(std::string_view key) const {
    const nlohmann::json& value = At(key);
    // Whole numbers pass too, so a skill written as 1 reads as 1.0.
    if (!value.is_number()) Expected(key, value, "a number");
    return value.get<double>();
  }

  std::string String(std::string_view key) const {
    const nlohmann::json& value = At(key);
    if (!value.is_string()) Expected(key, value, "a string");
    return value.get<std::string>();
  }

  bool Bool(std::string_view key) const {
    const nlohmann::json& value = At(key);
    if (!value.is_boolean()) Expected(key, value, "true or false");
    return value.get<bool>();
  }

  const nlohmann::json& Object(std::string_view key) const {
    const nlohmann::json& value = At(key);
    if (!value.is_object()) Expected(key, value, "an object of counts");
    return value;
  }

 private:
  const nlohmann::json& json_;
  std::optional<std::uint64_t> seed_;
};

int RoomNumber(const Reader& reader, const std::string& name) {
  int room = 0;
  const char* end = name.data() + name.size();
  const auto [next, error] = std::from_chars(name.data(), end, room);
  // The whole name must be the number: "12a" stops before the end, "" and "x" give an error, "0"
  // is below 1, and a number too large for an int is reported as out of range.
  if (error != std::errc() || next != end || name.empty() || room < 1)
    reader.Fail("wallLosses", "has the key \"" + name + "\"; expected a room number 1 or more");
  return room;
}

}  // namespace

nlohmann::ordered_json ToJson(const RunLine& line) {
  nlohmann::ordered_json wallLosses = nlohmann::ordered_json::object();
  // The map runs in numeric order and ordered_json keeps the order of insertion, so room 2 comes
  // before room 10; sorted as text, "10" would come first.
  for (const auto& [room, losses] : line.wallLosses) wallLosses[std::to_string(room)] = losses;
  nlohmann::ordered_json doorHits = nlohmann::ordered_json::object();
  for (const auto& [kind, hits] : line.doorHits) doorHits[kind] = hits;
  nlohmann::ordered_json json;
  json["seed"] = line.seed;
  json["character"] = line.character;
  json["skill"] = line.skill;
  json["roomsReached"] = line.roomsReached;
  json["bossesReached"] = line.bossesReached;
  json["bossesBeaten"] = line.bossesBeaten;
  json["cardsTurned"] = line.cardsTurned;
  json["continues"] = line.continues;
  json["tokensEarned"] = line.tokensEarned;
  json["secondsPlayed"] = line.secondsPlayed;
  json["doorHits"] = std::move(doorHits);
  json["wallLosses"] = std::move(wallLosses);
  json["capped"] = line.capped;
  if (!line.side.empty()) {
    json["side"] = line.side;
    json["settings"] = line.settings;
  }
  return json;
}

RunLine FromJson(const nlohmann::json& json) {
  if (!json.is_object())
    throw RunLineError("run line: expected an object with the keys of a run, found " +
                       Describe(json));
  Reader reader(json);
  RunLine line;
  line.seed = reader.Seed();
  line.character = reader.String("character");
  line.skill = reader.Number("skill");
  line.roomsReached = reader.Int("roomsReached");
  line.bossesReached = reader.Int("bossesReached");
  line.bossesBeaten = reader.Int("bossesBeaten");
  line.cardsTurned = reader.Int("cardsTurned");
  line.continues = reader.Int("continues");
  line.tokensEarned = reader.Int("tokensEarned");
  line.secondsPlayed = reader.Number("secondsPlayed");
  // The joined name is only for the message: a bad count under "Fire" is reported as key
  // "doorHits.Fire".
  for (const auto& [kind, hits] : reader.Object("doorHits").items())
    line.doorHits[kind] = reader.Int("doorHits." + kind, hits);
  for (const auto& [room, losses] : reader.Object("wallLosses").items())
    line.wallLosses[RoomNumber(reader, room)] = reader.Int("wallLosses." + room, losses);
  line.capped = reader.Bool("capped");
  // A line with a side must also have settings, since ToJson writes the two together. Keys not
  // asked for here are ignored.
  if (json.contains("side")) {
    line.side = reader.String("side");
    if (line.side != "A" && line.side != "B")
      reader.Fail("side", "is \"" + line.side + "\"; expected \"A\" or \"B\"");
    line.settings = reader.String("settings");
  }
  return line;
}

std::string ToLine(const RunLine& line) { return ToJson(line).dump(); }

}  // namespace rotunda::sim
