// The service settings: which layer wins, dotted keys, typed reads whose errors say where the value
// came from, bad settings files, and secrets kept out of messages.
#include "engine/layered_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// The lookup keeps its own copy of the map, so it works after the argument is gone. A name missing
// from the map gives no value, while a name mapped to "" gives an empty text; the cases need both.
EnvironmentLookup FakeEnvironment(std::map<std::string, std::string> variables) {
  return [variables](const std::string& name) -> std::optional<std::string> {
    const auto it = variables.find(name);
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
}

// Binary mode keeps line ends as written, which the line and column checks depend on. The unnamed
// stream closes at the end of its statement, so the text is on disk before Load reads it. A second
// call with the same folder overwrites the first file.
fs::path WriteFile(const TempFolder& folder, std::string_view text) {
  const fs::path file = folder / "settings.json";
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

// Only a SettingsError becomes text; another exception type escapes and fails the test. The "(no
// error)" result holds none of the fragments the tests look for, so a read that wrongly succeeds
// fails their searches instead of passing unnoticed.
std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const SettingsError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(LayeredSettingsTest, TheCommandLineWinsOverTheEnvironmentWhichWinsOverTheFile) {
  TempFolder folder;
  SettingsSources sources;
  // The keys sit in fewer and fewer layers: analytics.url in all three, time.url in the file and
  // the environment, privacy.url in the file alone. Each result therefore shows which layer was
  // reached.
  sources.file = WriteFile(folder, R"({
    "analytics": {"url": "from the file"}, "time": {"url": "from the file"},
    "privacy": {"url": "from the file"}, "web": {"caFile": "from the file"},
    "ads": {"fillRate": 0.5}
  })");
  sources.environment = FakeEnvironment({{"ROTUNDA_ANALYTICS_URL", "from the environment"},
                                         {"ROTUNDA_TIME_URL", "from the environment"},
                                         {"ROTUNDA_CA_FILE", ""}});
  // The order of this list matters: analytics.url is given twice and the later entry must win.
  sources.overrides = {
      {"analytics.url", "first option"}, {"analytics.url", "last option"}, {"ads.fillRate", ""}};
  RecordingLog log;
  const auto settings = LayeredSettings::Load(sources, log);

  struct Case {
    const char* key;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"analytics.url", "last option"},
      {"time.url", "from the environment"},
      {"privacy.url", "from the file"},
      {"web.caFile", "from the file"},  // an empty variable counts as unset
      {"ads.fillRate", ""},             // an empty option still hides the file
      {"remoteSettings.url", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Both sides are optionals, so an empty text and an unset key count as different results.
    EXPECT_EQ(settings->Text(c.key), c.text);
  }
}

TEST(LayeredSettingsTest, DottedKeysReachNestedMembersAndDottedMemberNames) {
  TempFolder folder;
  SettingsSources sources;
  sources.file = WriteFile(folder, R"({
    "ads": {"fillRate": 0.25, "autoClose": true, "stand-in": {"loadDelay": 2}},
    "attribution.appId": "org.example.game", "web": {"timeout": null}
  })");
  RecordingLog log;
  const auto settings = LayeredSettings::Load(sources, log);

  struct Case {
    const char* key;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"ads.fillRate", "0.25"},  // a number reads as its JSON text
      {"ads.autoClose", "true"},
      {"ads.stand-in.loadDelay", "2"},
      {"attribution.appId", "org.example.game"},
      {"web.timeout", std::nullopt},  // null counts as unset
      {"ads.videoLength", std::nullopt},
      {"ADS.fillRate", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(settings->Text(c.key), c.text);
  }
  // The fallback of -1 differs from the stored 0.25, so returning it by mistake would show. On the
  // next line the null timeout must give the fallback of 10 rather than an error.
  EXPECT_DOUBLE_EQ(settings->Number("ads.fillRate", -1.0), 0.25);
  EXPECT_DOUBLE_EQ(settings->Number("web.timeout", 10.0), 10.0);
  EXPECT_TRUE(settings->Flag("ads.autoClose", false));
  // Asking for a member below a number is an error, unlike asking for an absent member such as
  // ads.videoLength, which is simply unset. The message names the parent key, the one that has to
  // change.
  EXPECT_NE(ErrorOf([&] { settings->Text("ads.fillRate.low"); }).find("make \"ads.fillRate\" an"),
            std::string::npos)
      << "a value cannot hold members";
}

TEST(LayeredSettingsTest, TextsFromTheCommandLineAndTheEnvironmentReadAsNumbersAndFlags) {
  struct Case {
    std::string text;
    std::optional<double> number;  // none: refused
    std::optional<bool> flag;      // none: refused
  };
  // Just "1" and "0" read as both a number and a flag. The whole text has to match: a leading
  // space, a trailing unit or a capital letter is refused, and so are "inf" and "nan", which the C
  // library's own number parsing would take.
  const Case cases[] = {
      {"2.5", 2.5, {}},  {"-1", -1.0, {}},   {"1e3", 1000.0, {}},  {"1", 1.0, true},
      {"0", 0.0, false}, {"true", {}, true}, {"false", {}, false}, {"True", {}, {}},
      {"yes", {}, {}},   {" 2", {}, {}},     {"2s", {}, {}},       {"inf", {}, {}},
      {"nan", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    RecordingLog log;
    SettingsSources sources;
    // The same text goes in through both layers under different keys, so one row checks that they
    // parse alike. No file is set, so neither value can come from one.
    sources.overrides = {{"ads.fillRate", c.text}};
    sources.environment = FakeEnvironment({{"ROTUNDA_WEB_TIMEOUT", c.text}});
    const auto settings = LayeredSettings::Load(sources, log);
    for (const char* key : {"ads.fillRate", "web.timeout"}) {
      SCOPED_TRACE(key);
      if (c.number) {
        // No row holds -7, so a fallback returned in place of the parsed number cannot pass.
        EXPECT_DOUBLE_EQ(settings->Number(key, -7.0), *c.number);
      } else {
        EXPECT_THROW(settings->Number(key, -7.0), SettingsError);
      }
      if (c.flag) {
        // The fallback is the opposite of the expected flag, for the same reason: for "true" it is
        // false.
        EXPECT_EQ(settings->Flag(key, !*c.flag), *c.flag);
      } else {
        EXPECT_THROW(settings->Flag(key, false), SettingsError);
      }
    }
  }
}

TEST(LayeredSettingsTest, TypeErrorsNameTheKeyAndWhereTheValueCameFrom) {
  TempFolder folder;
  SettingsSources sources;
  // The file's values are typed, so "0.5" in quotes is refused as a number and 1 is refused as a
  // flag, although an option with the text 1 reads as either.
  sources.file = WriteFile(folder, R"({
    "ads": {"fillRate": "0.5", "autoClose": 1, "failure": ["load"]},
    "attribution": {"developerKey": "file-secret-42"}
  })");
  const std::string file = sources.file.string();
  sources.environment =
      FakeEnvironment({{"ROTUNDA_WEB_TIMEOUT", "10s"}, {"ROTUNDA_AD_APP_KEY", "env-secret-17"}});
  sources.overrides = {{"ads.loadDelay", "soon"}, {"ads.interstitialLength", "yes"}};
  RecordingLog log;
  const auto settings = LayeredSettings::Load(sources, log);

  struct Case {
    const char* name;
    // These reads run later, in the loop below, and reach the settings by reference, so the table
    // must not outlive them.
    std::function<void()> read;
    std::vector<std::string> mentions;
  };
  const Case cases[] = {
      {"an option",
       [&] { settings->Number("ads.loadDelay", 0); },
       {"\"ads.loadDelay\"", "from --set", "\"soon\"", "a number"}},
      {"a flag from an option",
       [&] { settings->Flag("ads.interstitialLength", false); },
       {"\"ads.interstitialLength\"", "from --set", "true or false (or 1 or 0)"}},
      {"a variable",
       [&] { settings->Number("web.timeout", 10); },
       {"\"web.timeout\"", "ROTUNDA_WEB_TIMEOUT", "\"10s\""}},
      {"a quoted number in the file",
       [&] { settings->Number("ads.fillRate", 0); },
       {"\"ads.fillRate\"", file, "the text \"0.5\"", "without quotes"}},
      {"a number for a flag in the file",
       [&] { settings->Flag("ads.autoClose", false); },
       {"\"ads.autoClose\"", file, "is 1", "true or false"}},
      {"an array in the file",
       [&] { settings->Text("ads.failure"); },
       {"\"ads.failure\"", "an array", "a text, number or flag"}},
      {"an object in the file",
       [&] { settings->Text("ads"); },
       {"\"ads\"", "an object", "like \"ads.autoClose\""}},
      {"a secret variable",
       [&] { settings->Number("ads.appKey", 0); },
       {"\"ads.appKey\"", "ROTUNDA_AD_APP_KEY", "secret"}},
      {"a secret in the file",
       [&] { settings->Flag("attribution.developerKey", false); },
       {"\"attribution.developerKey\"", file, "secret"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ErrorOf(c.read);
    for (const std::string& mention : c.mentions)
      EXPECT_NE(error.find(mention), std::string::npos) << mention << " in: " << error;
    // Both secret values contain "secret-" with the hyphen, while the messages are expected to say
    // just "secret". One search thus catches either value leaking without tripping over the word
    // itself.
    EXPECT_EQ(error.find("secret-"), std::string::npos) << error;
  }
}

TEST(LayeredSettingsTest, ABadSettingsFileIsAnErrorThatNamesItAndWhatIsWrong) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file at all
    bool required;
    std::vector<std::string> mentions;  // empty: no error and no file values
  };
  // The expected place ":2:14:" counts from 1: on the second line two spaces, nine characters of
  // "timeout" with its quotes, a colon and a space fill columns 1 to 13, so the stray brace is at
  // 14.
  const Case cases[] = {
      {"a default file that is not there", std::nullopt, false, {}},
      {"a given file that is not there", std::nullopt, true, {"does not exist"}},
      {"a syntax error on line 2",
       "{\"web\": {\n  \"timeout\": }}",
       false,
       {":2:14:", "JSON object"}},
      {"an empty file", "", false, {":1:1:"}},
      {"an array", "[1, 2]", true, {"holds array", "expected a JSON object"}},
      {"a key set twice",
       R"({"ads": {"fillRate": 1}, "ads.fillRate": 2})",
       false,
       {"\"ads.fillRate\" twice"}},
      // Once a stack overflow in the flattening.
      {"objects nested 20,000 deep",
       [] {
         // The braces balance, so depth is the only thing wrong with this text. The array row
         // closes just one of its brackets, yet must also be refused for its depth, so the limit
         // has to act before the parser reaches the end.
         std::string deep;
         for (int i = 0; i < 20000; ++i) deep += "{\"a\": ";
         deep += "1";
         return deep + std::string(20000, '}');
       }(),
       false,
       {"32 deep"}},
      {"arrays nested 20,000 deep", "{\"a\": " + std::string(20000, '[') + "]", false, {"deep"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    SettingsSources sources;
    // Without content the path points into a fresh folder where nothing was written, so the file
    // is truly absent.
    sources.file = c.content ? WriteFile(folder, *c.content) : folder / "settings.json";
    sources.fileRequired = c.required;
    RecordingLog log;
    if (c.mentions.empty()) {
      // A missing file that is not required loads as if it held no keys.
      EXPECT_EQ(LayeredSettings::Load(sources, log)->Text("web.timeout"), std::nullopt);
      continue;
    }
    const std::string error = ErrorOf([&] { LayeredSettings::Load(sources, log); });
    EXPECT_NE(error.find(sources.file.string()), std::string::npos) << error;
    for (const std::string& mention : c.mentions)
      EXPECT_NE(error.find(mention), std::string::npos) << mention << " in: " << error;
  }
}

TEST(LayeredSettingsTest, ASyntaxErrorSaysWhereButNeverQuotesTheFile) {
  struct Case {
    const char* content;
    const char* mentions;  // the parser's words that stay
  };
  // The secret stands in a different place in each row: before the error, as the faulty token
  // itself, in a string broken by a raw line end, in an unclosed string, and as a member name.
  const Case cases[] = {
      {R"({"attribution": {"developerKey": "k3y-s3cr3t" x}})", "1:47:"},
      {R"({"attribution": {"developerKey": k3y-s3cr3t}})", "invalid literal"},
      {"{\"ads\": {\"appKey\": \"k3y-s3cr3t\n\"}}", "control character"},
      {R"({"ads": {"appKey": "k3y-s3cr3t)", "missing closing quote"},
      {R"({"k3y-s3cr3t" x})", "expected ':'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TempFolder folder;
    SettingsSources sources;
    sources.file = WriteFile(folder, c.content);
    RecordingLog log;
    const std::string error = ErrorOf([&] { LayeredSettings::Load(sources, log); });
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
  }
}

TEST(LayeredSettingsTest, TheLoadLineNamesTheFileAndCountsKeysButShowsNoValue) {
  TempFolder folder;
  SettingsSources sources;
  // The file counts as 3 keys even though two of them, ads.appKey and attribution.developerKey,
  // are hidden by higher layers. The other layers count what they supply: two options, one of them
  // for a key the file lacks, and one variable.
  sources.file = WriteFile(folder, R"({"ads": {"appKey": "abcd1234", "fillRate": 0.75},
                                      "attribution": {"developerKey": "devkey-in-file"}})");
  sources.environment = FakeEnvironment({{"ROTUNDA_ATTRIBUTION_KEY", "devkey-in-env"}});
  sources.overrides = {{"ads.appKey", "feedbeef"}, {"time.url", "http://127.0.0.1:1/time.php"}};
  RecordingLog log;
  const auto settings = LayeredSettings::Load(sources, log);

  // This stops the test on a wrong count, since the checks below index the first line.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.levels[0], LogLevel::Info);
  EXPECT_NE(log.lines[0].find(sources.file.string()), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("3 keys"), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("2 keys from the command line, 1 from the environment"),
            std::string::npos)
      << log.lines[0];
  // The shared start "devkey" covers both the file's and the environment's developer key.
  for (const char* value : {"abcd1234", "0.75", "devkey", "feedbeef", "127.0.0.1"})
    EXPECT_EQ(log.lines[0].find(value), std::string::npos) << value;
  EXPECT_EQ(settings->Text("attribution.developerKey"), "devkey-in-env");
}

}  // namespace
}  // namespace rotunda
