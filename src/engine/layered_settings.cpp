// The service settings in three layers.
#include "engine/layered_settings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

namespace rotunda {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct KnownKey {
  std::string_view key;
  std::string_view variable;  // "" when no environment variable sets it
  bool secret = false;
};

// The one table behind VariableOf, IsSecret and the environment count in Load. A key without a row
// can still come from the command line or the file, but no variable sets it and its value is shown
// in error messages, so a new secret needs its row here.
constexpr std::array kKnownKeys = {
    KnownKey{"ads.appKey", "ROTUNDA_AD_APP_KEY", true},
    KnownKey{"attribution.developerKey", "ROTUNDA_ATTRIBUTION_KEY", true},
    KnownKey{"attribution.appId", "ROTUNDA_PACKAGE_ID", false},
    KnownKey{"analytics.url", "ROTUNDA_ANALYTICS_URL", false},
    KnownKey{"time.url", "ROTUNDA_TIME_URL", false},
    KnownKey{"remoteSettings.url", "ROTUNDA_REMOTE_SETTINGS_URL", false},
    KnownKey{"privacy.url", "ROTUNDA_PRIVACY_URL", false},
    KnownKey{"web.caFile", "ROTUNDA_CA_FILE", false},
    KnownKey{"web.timeout", "ROTUNDA_WEB_TIMEOUT", false},
};

constexpr std::string_view kExample = R"({"web": {"timeout": 10}})";

// "line:column" of the parser's 1-based index of the last character it read.
std::string PositionOf(std::string_view text, std::size_t byte) {
  const std::size_t offset = std::min(byte == 0 ? 0 : byte - 1, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

// Deeper than any settings file needs, and shallow enough that the flattening below never runs
// out of stack.
constexpr int kMaxDepth = 32;

// The parser's words without its "[json.exception...] parse error at ...: " prefix, and without
// the "last read: '...'" text it quotes from the file, which may be a secret.
std::string ParserMessage(const Json::parse_error& error) {
  // The search for ": " starts at "parse error", so it finds the colon that ends the position, not
  // an earlier one. If either is missing the words stay whole.
  std::string_view what = error.what();
  const std::size_t start = what.find("parse error");
  const std::size_t colon = start == std::string_view::npos ? start : what.find(": ", start);
  if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
  constexpr std::string_view kQuote = "; last read: '";
  const std::size_t quote = what.find(kQuote);
  if (quote == std::string_view::npos) return std::string(what);
  // Cut before the quoted text, then the tail is put back from the ';' on: "invalid literal; last
  // read: 'abc'; expected ']'" becomes "invalid literal; expected ']'".
  std::string message(what.substr(0, quote));
  // The parser's own "; expected ..." comes last, after the quoted text.
  if (const std::size_t expected = what.rfind("'; expected ");
      expected != std::string_view::npos && expected >= quote + kQuote.size() - 1)
    message += what.substr(expected + 1);
  return message;
}

std::string Keys(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " key" : " keys");
}

// The whole text must be one finite number: "2.5" passes, while "", " 2.5", "+2.5" and "2.5s" give
// nothing. from_chars ignores the locale, so the decimal sign is a point everywhere; it also reads
// "inf" and "nan", which the isfinite test turns away.
std::optional<double> ParseNumber(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Exact and case-sensitive: "True" or "yes" is no flag, and the caller refuses it instead of
// taking it for false.
std::optional<bool> ParseFlag(std::string_view text) {
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

std::string ReadWholeFile(const fs::path& file) {
  std::error_code ec;
  // Tested first because some platforms open a folder as a stream without complaint, and the
  // message would then be about bad JSON.
  if (fs::is_directory(file, ec))
    throw SettingsError("the settings file " + file.string() +
                        " is a folder; expected a JSON file like " + std::string(kExample));
  std::ifstream stream(file, std::ios::binary);
  std::string text;
  if (stream) text.assign(std::istreambuf_iterator<char>(stream), {});
  // An empty file is no read error: it comes back as "" and is refused by the JSON parser in
  // ReadFile.
  if (!stream.is_open() || stream.bad())
    throw SettingsError("cannot read the settings file " + file.string() +
                        "; check that it is readable");
  return text;
}

}  // namespace

// The view points at a literal in kKnownKeys, so it stays valid for the whole run. Empty means no
// variable, which Find tests before it looks one up.
std::string_view LayeredSettings::VariableOf(std::string_view key) {
  for (const KnownKey& known : kKnownKeys)
    if (known.key == key) return known.variable;
  return {};
}

bool LayeredSettings::IsSecret(std::string_view key) {
  for (const KnownKey& known : kKnownKeys)
    if (known.key == key) return known.secret;
  return false;
}

// Asks the process at each call and copies the value, since getenv's pointer may not survive a
// later change to the environment. A variable set to nothing comes back as "", not as absent; Find
// and Load both treat that as unset.
EnvironmentLookup LayeredSettings::ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

// A file problem throws out of ReadFile, so the caller then gets no settings and the summary line
// is not logged.
std::unique_ptr<LayeredSettings> LayeredSettings::Load(SettingsSources sources, Log& log) {
  std::unique_ptr<LayeredSettings> settings(new LayeredSettings(std::move(sources)));
  settings->ReadFile();
  // The parameter was moved from above, so the sources are read from the object from here on.
  const SettingsSources& s = settings->sources_;

  // A set, because one key may be given several times: two values for web.timeout count as one
  // key. Its views point into the overrides, which stay put while it lives.
  std::set<std::string_view> optionKeys;
  for (const auto& [key, value] : s.overrides) optionKeys.insert(key);
  std::size_t environmentKeys = 0;
  if (s.environment) {
    // Counts the variables that are set, even where a command line value hides them.
    for (const KnownKey& known : kKnownKeys) {
      const auto value = s.environment(std::string(known.variable));
      if (value && !value->empty()) ++environmentKeys;
    }
  }
  std::string line = "settings: ";
  if (settings->fileRead_) {
    line += Keys(settings->fileKeys_) + " from " + s.file.string();
  } else if (s.file.empty()) {
    line += "no settings file";
  } else {
    line += "no settings file (" + s.file.string() + " does not exist)";
  }
  line += "; " + Keys(optionKeys.size()) + " from the command line, " +
          std::to_string(environmentKeys) + " from the environment";
  log.Info(line);
  return settings;
}

// Fills fileValues_ with one entry per dotted key and runs once, from Load. No path, or a missing
// file that is not required, leaves the map empty and fileRead_ false; other trouble throws
// SettingsError.
void LayeredSettings::ReadFile() {
  const fs::path& file = sources_.file;
  if (file.empty()) return;
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    if (!sources_.fileRequired) return;
    throw SettingsError("the settings file " + file.string() +
                        " does not exist; check the path, or leave the file out");
  }
  const std::string text = ReadWholeFile(file);
  Json document;
  try {
    // Refused while parsing, so a deeply nested file is never built whole.
    document = Json::parse(text, [&](int depth, Json::parse_event_t, Json&) {
      if (depth > kMaxDepth)
        throw SettingsError("the settings file " + file.string() + " nests objects or arrays " +
                            "more than " + std::to_string(kMaxDepth) +
                            " deep; expected a JSON object like " + std::string(kExample));
      // True keeps the parsed value; false would make the parser drop it silently.
      return true;
    });
  } catch (const Json::parse_error& error) {
    throw SettingsError("the settings file " + file.string() + ":" + PositionOf(text, error.byte) +
                        ": " + ParserMessage(error) + "; expected a JSON object like " +
                        std::string(kExample));
  } catch (const Json::out_of_range& error) {
    // A number beyond a double ("1e400"): the library names it but gives no position.
    throw SettingsError("the settings file " + file.string() + ": " + error.what() +
                        "; expected a JSON object like " + std::string(kExample));
  }
  // A lone 5 or [1] is valid JSON but has no member names to build keys from.
  if (!document.is_object())
    throw SettingsError("the settings file " + file.string() + " holds " + document.type_name() +
                        " at the top level; expected a JSON object like " + std::string(kExample));

  // Flattened to dotted keys, so nested members and dotted member names read alike.
  const std::function<void(const Json&, const std::string&)> flatten =
      [&](const Json& object, const std::string& prefix) {
        // For {"web": {"timeout": 10}} this stores "web" as an Object entry, then calls itself
        // with the prefix "web" and stores "web.timeout" as the number 10.
        for (const auto& [name, value] : object.items()) {
          const std::string key = prefix.empty() ? name : prefix + "." + name;
          // A null member leaves no entry, so it reads as not set and the caller's fallback
          // applies.
          if (value.is_null()) continue;
          FileValue entry;
          if (value.is_object()) {
            // Objects get an entry too, so that a clash with a plain value is noticed and Refuse
            // can say what the key holds.
            entry.kind = FileValue::Kind::Object;
          } else if (value.is_array()) {
            // The elements are not kept; the entry is there so that a read is refused instead of
            // falling back.
            entry.kind = FileValue::Kind::Array;
          } else if (value.is_string()) {
            entry.text = value.get<std::string>();
          } else if (value.is_boolean()) {
            entry.kind = FileValue::Kind::Flag;
            entry.flag = value.get<bool>();
            entry.text = value.dump();
          } else {
            entry.kind = FileValue::Kind::Number;
            entry.number = value.get<double>();
            // The JSON spelling is kept beside the number so that Text can return it: 10 reads as
            // "10".
            entry.text = value.dump();
          }
          // try_emplace leaves an earlier entry in place. Two objects under one key merge: {"a":
          // {"b": {"c": 1}}, "a.b": {"d": 2}} gives both a.b.c and a.b.d. Any other pair is
          // refused, such as a nested web.timeout beside a dotted one.
          const auto [it, added] = fileValues_.try_emplace(key, entry);
          const bool bothObjects =
              it->second.kind == FileValue::Kind::Object && entry.kind == FileValue::Kind::Object;
          if (!added && !bothObjects)
            throw SettingsError("the settings file " + file.string() + " sets \"" + key +
                                "\" twice (nested and as a dotted name); keep one");
          // Only values count, not the objects around them, so {"web": {"timeout": 10}} is one
          // key.
          if (added && entry.kind != FileValue::Kind::Object) ++fileKeys_;
          if (entry.kind == FileValue::Kind::Object) flatten(value, key);
        }
      };
  flatten(document, "");
  // Set even for an empty object, which Load then reports as 0 keys from the file.
  fileRead_ = true;
}

// The first layer that has the key decides: command line, environment, file. A value of the wrong
// type there is refused by the reader, not skipped for a lower layer.
std::optional<LayeredSettings::Found> LayeredSettings::Find(std::string_view key) const {
  // Backwards, so the last of several values for a key wins: 5 then 10 gives 10. An empty text
  // counts as a value here, unlike in the environment. The null file pointer tells the readers
  // that the value is plain text to be parsed.
  for (auto it = sources_.overrides.rbegin(); it != sources_.overrides.rend(); ++it) {
    if (it->first == key) return Found{Found::Layer::Override, "--set", it->second, nullptr};
  }
  const std::string_view variable = VariableOf(key);
  if (!variable.empty() && sources_.environment) {
    const std::string name(variable);
    if (auto value = sources_.environment(name); value && !value->empty())
      return Found{Found::Layer::Environment, name, std::move(*value), nullptr};
  }
  // The pointer goes into fileValues_, so the map must not change while a Found is in use.
  if (const auto it = fileValues_.find(key); it != fileValues_.end())
    return Found{Found::Layer::File, sources_.file.string(), {}, &it->second};
  CheckParents(key);
  return std::nullopt;
}

// Walks the parents from the outside in: "a.b.c" looks at "a", then "a.b". With {"web": 5} in the
// file, asking for web.timeout throws instead of quietly giving the fallback. A parent with no
// entry is fine, since a dotted name needs none.
void LayeredSettings::CheckParents(std::string_view key) const {
  for (std::size_t dot = key.find('.'); dot != std::string_view::npos;
       dot = key.find('.', dot + 1)) {
    const std::string_view parent = key.substr(0, dot);
    const auto it = fileValues_.find(parent);
    if (it == fileValues_.end() || it->second.kind == FileValue::Kind::Object) continue;
    throw SettingsError("the settings file " + sources_.file.string() + " sets \"" +
                        std::string(parent) + "\" to a value, so it cannot hold \"" +
                        std::string(key) + "\"; make \"" + std::string(parent) +
                        "\" an object of its members");
  }
}

// Always throws, which is why Number and Flag can end on it without returning a value.
void LayeredSettings::Refuse(std::string_view key, const Found& found,
                             std::string_view expected) const {
  std::string where;
  switch (found.layer) {
    case Found::Layer::Override:
      where = "from --set";
      break;
    case Found::Layer::Environment:
      where = "from the environment variable " + found.origin;
      break;
    case Found::Layer::File:
      where = "in the settings file " + found.origin;
      break;
  }
  std::string shown;
  std::string hint;
  // Comes before the branches that copy the value into the message, so a secret is named by key
  // and source only.
  if (IsSecret(key)) {
    shown = "a value not shown here (it is a secret)";
  } else if (found.file == nullptr) {
    shown = "\"" + found.text + "\"";
  } else {
    switch (found.file->kind) {
      case FileValue::Kind::Text:
        shown = "the text \"" + found.file->text + "\"";
        // With "timeout": "10" in the file, Number gets a text and the message adds this hint.
        if (ParseNumber(found.file->text) || ParseFlag(found.file->text))
          hint = "; write it without quotes";
        break;
      case FileValue::Kind::Number:
      case FileValue::Kind::Flag:
        shown = found.file->text;
        break;
      case FileValue::Kind::Object: {
        shown = "an object";
        // The dot keeps a key like "website" from passing as a member of "web". The map is sorted,
        // so lower_bound lands on the first member if there is one; an empty object gives no hint.
        const std::string prefix = std::string(key) + ".";
        const auto member = fileValues_.lower_bound(prefix);
        if (member != fileValues_.end() && member->first.starts_with(prefix))
          hint = "; read one of its members, like \"" + member->first + "\"";
        break;
      }
      case FileValue::Kind::Array:
        shown = "an array";
        break;
    }
  }
  throw SettingsError("setting \"" + std::string(key) + "\" " + where + " is " + shown +
                      "; expected " + std::string(expected) + hint);
}

// Numbers and flags come back in their JSON spelling; command line and environment values come
// back as given.
std::optional<std::string> LayeredSettings::Text(std::string_view key) const {
  const std::optional<Found> found = Find(key);
  if (!found) return std::nullopt;
  if (found->file == nullptr) return found->text;
  const FileValue::Kind kind = found->file->kind;
  if (kind == FileValue::Kind::Object || kind == FileValue::Kind::Array)
    Refuse(key, *found, "a text, number or flag");
  return found->file->text;
}

// The fallback stands for a missing key only; a value that is no number throws. The file must hold
// a real JSON number, while the other two layers have nothing but text and go through ParseNumber.
double LayeredSettings::Number(std::string_view key, double fallback) const {
  const std::optional<Found> found = Find(key);
  if (!found) return fallback;
  if (found->file == nullptr) {
    if (const auto number = ParseNumber(found->text)) return *number;
  } else if (found->file->kind == FileValue::Kind::Number) {
    return found->file->number;
  }
  Refuse(key, *found, "a number such as 2.5");
}

// 1 and 0 stand for a flag only on the command line and in the environment. In the file the number
// 1 is refused, hence the two different messages.
bool LayeredSettings::Flag(std::string_view key, bool fallback) const {
  const std::optional<Found> found = Find(key);
  if (!found) return fallback;
  if (found->file == nullptr) {
    if (const auto flag = ParseFlag(found->text)) return *flag;
    Refuse(key, *found, "true or false (or 1 or 0)");
  }
  if (found->file->kind == FileValue::Kind::Flag) return found->file->flag;
  Refuse(key, *found, "true or false");
}

}  // namespace rotunda
