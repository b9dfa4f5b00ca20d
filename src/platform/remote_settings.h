// Remote settings: typed reads by key with a default (0, 0.0, false or "" when none is given).
#pragma once

#include <string>
#include <string_view>

namespace rotunda {

class RemoteSettings {
 public:
  virtual ~RemoteSettings() = default;

  virtual int GetInt(std::string_view key, int defaultValue = 0) const = 0;
  virtual float GetFloat(std::string_view key, float defaultValue = 0.0f) const = 0;
  virtual bool GetBool(std::string_view key, bool defaultValue = false) const = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue = "") const = 0;
  virtual bool HasKey(std::string_view key) const = 0;
};

}  // namespace rotunda
