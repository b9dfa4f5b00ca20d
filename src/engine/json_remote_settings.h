// Remote settings read from a JSON object of key -> number, bool or text: a freshly fetched copy,
// else the data directory's cached copy of the last one, else the copy shipped in data/.
//
// [x] typed reads with a default, [x] first readable file wins, [x] a malformed file is logged with
//     its line and column and the next file is tried
// [x] a fetched copy that holds an object is used and cached (temp file, then rename)
// [x] each key the game reads has its range (the door's target, the character tables, the rooms'
//     speed, direction and boss): a file with a value outside one is refused whole, naming the key
//     and the value, and the next file is tried; keys the game does not read are kept unchecked
// [ ] fetching from the network (the engine fetches and hands the text over), [ ] nesting
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/log.h"
#include "platform/remote_settings.h"

namespace rotunda {

class JsonRemoteSettings : public RemoteSettings {
 public:
  // Tries each file in order; the first that exists and holds a JSON object with every value in
  // its range wins. A missing file is skipped quietly; a malformed one, one whose top level is
  // not an object, or one with a value out of range logs why (naming it) and the next file is
  // tried. None left: empty settings. Never null, never throws.
  static std::unique_ptr<JsonRemoteSettings> Load(const std::vector<std::filesystem::path>& files,
                                                  Log& log);
  // Reads `json`; `sourceName` names it in log lines and in source(). On any error the settings
  // are empty and source() is "".
  static std::unique_ptr<JsonRemoteSettings> FromText(std::string_view json,
                                                      std::string_view sourceName, Log& log);
  // A fetched copy: when `json` holds a usable object it is used and written to `cacheFile` whole,
  // as received (a failed write is logged; the copy is still used). Otherwise, logged as FromText
  // does, the `fallbacks` are loaded as Load does. Never null, never throws.
  static std::unique_ptr<JsonRemoteSettings> FromFetched(
      std::string_view json, std::string_view sourceName, const std::filesystem::path& cacheFile,
      const std::vector<std::filesystem::path>& fallbacks, Log& log);

  // An integral number that fits an int; 3.0 counts as 3, while 2.5, a number out of the int range
  // and every other type give the default.
  int GetInt(std::string_view key, int defaultValue = 0) const override;
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const override;  // any number
  bool GetBool(std::string_view key, bool defaultValue = false) const override;    // a bool only
  std::string GetString(std::string_view key,
                        std::string_view defaultValue = "") const override;  // a text only
  // True for a key that holds a number, bool or text; values of other types were dropped with a
  // log line when loading.
  bool HasKey(std::string_view key) const override;

  const std::string& source() const { return source_; }  // the file read; "" when none

 private:
  // Integral numbers stay exact; other numbers, and integers beyond int64, are doubles.
  using Value = std::variant<std::int64_t, double, bool, std::string>;

  JsonRemoteSettings() = default;
  // False, after logging why, when `json` is not a JSON object.
  bool Parse(std::string_view json, std::string_view sourceName, Log& log);

  std::map<std::string, Value, std::less<>> values_;
  std::string source_;
};

}  // namespace rotunda
