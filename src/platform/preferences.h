// The preference store: a persistent map from case-sensitive text keys to 32-bit ints or texts.
// Reads never fail: an absent key, or a key that holds the other kind, gives the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rotunda {

class Preferences {
 public:
  virtual ~Preferences() = default;

  virtual std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue = "") const = 0;
  // A write is visible to every later read at once.
  virtual void SetInt(std::string_view key, std::int32_t value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  // Writes the whole store to persistent storage at once.
  virtual void Save() = 0;
};

}  // namespace rotunda
