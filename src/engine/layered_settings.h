// The service settings in three layers: the command line's overrides, the environment and the
// settings file, the first that sets a key winning.
//
// [x] dotted keys into the file's nested objects (a member named "ads.fillRate" works too)
// [x] typed reads whose errors name the key and where its value came from
// [x] secrets kept out of every message and log line
// [x] an environment read through an injectable lookup
// [ ] defaults (each reader passes its own), [ ] reloading while running, [ ] writing back
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/service_settings.h"

namespace rotunda {

// The value of an environment variable; none when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

struct SettingsSources {
  // Key -> text from the command line (--set and the URL options); for a key given twice the
  // later pair wins. An empty text is a value: it hides the lower layers.
  std::vector<std::pair<std::string, std::string>> overrides;
  // Reads the variables of the table below; an empty variable counts as unset. Empty: none read.
  EnvironmentLookup environment;
  std::filesystem::path file;  // the settings file (a JSON object); empty: none
  bool fileRequired = false;   // a missing `file` is an error (given explicitly), not "no file"
};

class LayeredSettings : public ServiceSettings {
 public:
  // Reads the settings file and logs one info line naming it and how many keys each layer sets
  // (never a value). Throws SettingsError, naming the file and what is wrong, when a required file
  // is missing, or the file cannot be read, is not valid JSON, is not an object or sets a key
  // twice.
  static std::unique_ptr<LayeredSettings> Load(SettingsSources sources, Log& log);

  // JSON null in the file counts as unset.
  std::optional<std::string> Text(std::string_view key) const override;
  // From the command line or the environment: a decimal number ("2.5", "-1", "1e3"); from the
  // file: a JSON number. Infinities and NaN are refused.
  double Number(std::string_view key, double fallback) const override;
  bool Flag(std::string_view key, bool fallback) const override;

  // The environment variable that can set `key`; "" for keys no variable sets.
  static std::string_view VariableOf(std::string_view key);
  // Keys whose values are never put into a message.
  static bool IsSecret(std::string_view key);
  // The process's environment through getenv.
  static EnvironmentLookup ProcessEnvironment();

 private:
  // A value of the settings file, flattened to its dotted key.
  struct FileValue {
    enum class Kind { Text, Number, Flag, Object, Array };
    Kind kind = Kind::Text;
    std::string text;     // Text: the text; Number and Flag: the JSON text
    double number = 0.0;  // Number
    bool flag = false;    // Flag
  };
  // Where a key's value was found.
  struct Found {
    enum class Layer { Override, Environment, File };
    Layer layer = Layer::Override;
    std::string origin;               // "--set", the variable's name or the file's path
    std::string text;                 // Override and Environment
    const FileValue* file = nullptr;  // File
  };

  explicit LayeredSettings(SettingsSources sources) : sources_(std::move(sources)) {}
  void ReadFile();
  std::optional<Found> Find(std::string_view key) const;
  // A file value of `key` under a member that is not an object ("ads": 5 for "ads.fillRate").
  void CheckParents(std::string_view key) const;
  [[noreturn]] void Refuse(std::string_view key, const Found& found,
                           std::string_view expected) const;

  SettingsSources sources_;
  std::map<std::string, FileValue, std::less<>> fileValues_;  // objects too, for their errors
  std::size_t fileKeys_ = 0;  // values that are neither objects nor null
  bool fileRead_ = false;
};

}  // namespace rotunda
