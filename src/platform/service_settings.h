// Settings for the services: the URLs of the game's servers, the keys that identify it to the
// SDKs, and how the SDK stand-ins behave. Each comes from an option of the command line, an
// environment variable or the settings file, the first that has it winning. Keys are dotted
// paths into the settings file's JSON object ("ads.fillRate" is {"ads": {"fillRate": ...}}).
//
// Some settings are secrets (the ad application key, the attribution developer key): callers
// must never log, show or store what they read.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rotunda {

// A setting that holds the wrong kind of value; the text names where it came from, the key and
// what was expected.
class SettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ServiceSettings {
 public:
  virtual ~ServiceSettings() = default;

  // The text of a setting; none when no source sets it. A number or a flag in the file reads as
  // its JSON text; an object or an array throws SettingsError.
  virtual std::optional<std::string> Text(std::string_view key) const = 0;
  // `fallback` when no source sets it; a value that is not a number throws SettingsError.
  virtual double Number(std::string_view key, double fallback) const = 0;
  // `fallback` when no source sets it; true/false (also "1"/"0" from the environment or an
  // option); anything else throws SettingsError.
  virtual bool Flag(std::string_view key, bool fallback) const = 0;
};

}  // namespace rotunda
