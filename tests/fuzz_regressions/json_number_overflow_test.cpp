// Inputs the fuzzers found. A JSON number beyond a double ("1e400") is not a syntax error to the
// JSON library but a range error of its own kind; every reader of outside JSON must refuse it the
// way it refuses any other bad text, never let it escape.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/json_remote_settings.h"
#include "engine/layered_settings.h"
#include "scene/scene_data.h"
#include "services_server.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

// The text each reader gives when it refuses `json`: a problem, an error's message or a log line.
using Refusal = std::function<std::string(const std::string& json)>;

std::string RecordBodyRefusal(const std::string& json) {
  return services::FindRecordProblem(json).value_or("accepted");
}

std::string RemoteSettingsRefusal(const std::string& json) {
  RecordingLog log;
  const auto settings = JsonRemoteSettings::FromText(json, "fetched", log);
  if (!settings->source().empty() || log.lines.empty()) return "accepted";
  return log.lines.back();
}

std::string SceneDataRefusal(const std::string& json) {
  try {
    SceneData::Parse(json, "scene.json");
  } catch (const SceneDataError& error) {
    return error.what();
  }
  return "accepted";
}

std::string SettingsFileRefusal(const std::string& json) {
  const TempFolder folder;
  SettingsSources sources;
  sources.file = folder / "settings.json";
  std::ofstream(sources.file, std::ios::binary) << json;
  RecordingLog log;
  try {
    LayeredSettings::Load(sources, log);
  } catch (const SettingsError& error) {
    return error.what();
  }
  return "accepted";
}

TEST(JsonNumberOverflow, EveryReaderOfOutsideJsonRefusesANumberBeyondADouble) {
  struct Reader {
    const char* name;
    Refusal refusal;
    const char* namedSource;  // what the refusal names besides the number; "" for nothing
  };
  const Reader readers[] = {
      {"the services' record body", RecordBodyRefusal, ""},
      {"remote settings", RemoteSettingsRefusal, "fetched"},
      {"scene data", SceneDataRefusal, "scene.json"},
      {"the settings file", SettingsFileRefusal, "settings.json"},
  };
  struct Case {
    const char* name;
    std::string json;
    const char* number;
  };
  const Case cases[] = {
      {"a large member", R"({"GameName": 1e400})", "1e400"},
      {"a large negative element", R"({"eventParams": [-2e7607762]})", "-2e7607762"},
  };
  for (const Reader& reader : readers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
      const std::string refusal = reader.refusal(c.json);
      EXPECT_NE(refusal, "accepted");
      EXPECT_NE(refusal.find(c.number), std::string::npos) << refusal;
      EXPECT_NE(refusal.find(reader.namedSource), std::string::npos) << refusal;
    }
  }
}

}  // namespace
}  // namespace rotunda
