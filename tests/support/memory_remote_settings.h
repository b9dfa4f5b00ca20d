// Remote settings in memory for tests: Set a key, then read it with the real reader's rules
// (an int reads as a float, a float with no fraction reads as an int).
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/remote_settings.h"

namespace rotunda {

class MemoryRemoteSettings : public RemoteSettings {
 public:
  void Set(std::string_view key, int value) { values_.insert_or_assign(std::string(key), value); }
  void Set(std::string_view key, float value) { values_.insert_or_assign(std::string(key), value); }
  void Set(std::string_view key, bool value) { values_.insert_or_assign(std::string(key), value); }
  void Set(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
  }
  void Set(std::string_view key, double value) { Set(key, static_cast<float>(value)); }
  // Without this, a string literal would pick the bool overload.
  void Set(std::string_view key, const char* value) { Set(key, std::string_view(value)); }
  void Remove(std::string_view key) {
    if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
  }

  int GetInt(std::string_view key, int defaultValue = 0) const override {
    if (const auto* number = Find<int>(key)) return *number;
    const auto* real = Find<float>(key);
    return real && std::trunc(*real) == *real ? static_cast<int>(*real) : defaultValue;
  }
  float GetFloat(std::string_view key, float defaultValue = 0.0f) const override {
    if (const auto* real = Find<float>(key)) return *real;
    const auto* number = Find<int>(key);
    return number ? static_cast<float>(*number) : defaultValue;
  }
  bool GetBool(std::string_view key, bool defaultValue = false) const override {
    const auto* flag = Find<bool>(key);
    return flag ? *flag : defaultValue;
  }
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const override {
    const auto* text = Find<std::string>(key);
    return text ? *text : std::string(defaultValue);
  }
  bool HasKey(std::string_view key) const override { return values_.find(key) != values_.end(); }

 private:
  template <typename T>
  const T* Find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : std::get_if<T>(&it->second);
  }

  std::map<std::string, std::variant<int, float, bool, std::string>, std::less<>> values_;
};

}  // namespace rotunda
