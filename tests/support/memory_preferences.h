// A preference store in memory for game tests: the same read rules as the real one, and a count
// of Save() calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/preferences.h"

namespace rotunda {

// Setters write straight into one map that the getters search, so a new value can be read at once,
// with or without Save().
class MemoryPreferences : public Preferences {
 public:
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const override {
    const auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    // Null when the key holds text, which is not parsed: after SetString("a", "5"), GetInt("a", 7)
    // returns 7.
    const auto* number = std::get_if<std::int32_t>(&it->second);
    return number ? *number : defaultValue;
  }
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const override {
    const auto it = values.find(key);
    if (it == values.end()) return std::string(defaultValue);
    const auto* text = std::get_if<std::string>(&it->second);
    return text ? *text : std::string(defaultValue);
  }
  void SetInt(std::string_view key, std::int32_t value) override {
    // Replaces an earlier text value too, so GetString on this key then gives its default.
    values.insert_or_assign(std::string(key), value);
  }
  void SetString(std::string_view key, std::string_view value) override {
    values.insert_or_assign(std::string(key), std::string(value));
  }
  // True for either type, even where a getter of the other type falls back to its default.
  bool HasKey(std::string_view key) const override { return values.find(key) != values.end(); }
  void DeleteKey(std::string_view key) override {
    if (const auto it = values.find(key); it != values.end()) values.erase(it);
  }
  void Save() override { ++saves; }

  // The transparent std::less<> lets find() take a string_view without building a std::string.
  std::map<std::string, std::variant<std::int32_t, std::string>, std::less<>> values;
  int saves = 0;  // Save() calls
};

}  // namespace rotunda
