// Service settings in memory for tests: every value is held as text, the way an option or an
// environment variable gives it, and read with the same rules as the real settings.
#pragma once

#include <charconv>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/service_settings.h"

namespace rotunda {

class MemorySettings : public ServiceSettings {
 public:
  MemorySettings() = default;
  MemorySettings(std::initializer_list<std::pair<const std::string, std::string>> initial)
      : values(initial) {}

  std::optional<std::string> Text(std::string_view key) const override {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  // The whole text must be a number; a leading "+" or spaces are not.
  double Number(std::string_view key, double fallback) const override {
    const auto text = Text(key);
    if (!text) return fallback;
    double value = 0.0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (text->empty() || error != std::errc() || stop != end)
      throw SettingsError(Describe(key, *text, "a number"));
    return value;
  }
  bool Flag(std::string_view key, bool fallback) const override {
    const auto text = Text(key);
    if (!text) return fallback;
    if (*text == "true" || *text == "1") return true;
    if (*text == "false" || *text == "0") return false;
    throw SettingsError(Describe(key, *text, "true or false (or 1 or 0)"));
  }

  std::map<std::string, std::string, std::less<>> values;  // key -> its text

 private:
  static std::string Describe(std::string_view key, const std::string& text, const char* expected) {
    return "settings (memory): " + std::string(key) + " is \"" + text + "\"; expected " + expected;
  }
};

}  // namespace rotunda
