// No key or password is kept in the repository: no tracked file holds a PEM private key or a
// password given as a literal, and no data or settings file assigns a value to a secret setting
// (ads.appKey: 8 lower-case hexadecimal characters; attribution.developerKey: 22 letters and
// digits). The scan reads the files git tracks; the matcher is shown catching planted examples
// and passing the near-misses the tree holds (a key's name in a table, a key read from a variable).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace rotunda {
namespace {

namespace fs = std::filesystem;

struct Finding {
  int line = 0;      // 1-based
  std::string what;  // "private key", "ads.appKey value", "attribution.developerKey value",
                     // "password"
};

// Data files, settings-like files (JSON, .env, INI, TOML, YAML) and shell scripts are where a
// setting's value would be written down; source and tests name the secret settings and use
// made-up values on purpose.
bool MaySetSettings(const fs::path& file, std::string_view text) {
  const std::string path = file.generic_string();
  if (path.rfind("data/", 0) == 0) return true;
  const std::string extension = file.extension().string();
  for (const char* kind : {".json", ".env", ".ini", ".toml", ".yaml", ".yml", ".conf"})
    if (extension == kind || file.filename() == kind) return true;
  const std::string_view firstLine = text.substr(0, text.find('\n'));
  return firstLine.rfind("#!", 0) == 0 && firstLine.find("sh") != std::string_view::npos;
}

// The PEM armour is put together here, so this file does not hold the pattern it looks for.
const std::string kPemBegin = std::string("-----BEGIN ") + "[A-Z0-9 ]*PRIVATE KEY-----";

std::vector<Finding> FindSecrets(const fs::path& file, std::string_view text) {
  // A name, then an optional quote, then ":" or "=", then an optional quote, then the value
  // itself: a variable ($KEY, ${...}) or an empty value is no literal.
  static const std::regex pem(kPemBegin);
  static const std::string assigned = R"(["']?\s*[:=]\s*["']?)";
  static const std::string valueEnds = "([^0-9A-Za-z]|$)";
  static const std::regex appKey("(appKey|ROTUNDA_AD_APP_KEY)" + assigned + "[0-9a-f]{8}" +
                                 valueEnds);
  static const std::regex developerKey("(developerKey|ROTUNDA_ATTRIBUTION_KEY)" + assigned +
                                       "[0-9A-Za-z]{22}" + valueEnds);
  static const std::regex password(
      R"((password|passwd|passphrase|\bpwd\b)\w*["']?\s*[:=]\s*)"
      // A quoted literal, or a bare one that runs to the end of the line (a shell assignment).
      R"((["'][^"'\s$][^"'\s]*["']|[^\s"'$(){}\[\];,][^\s;,]*\s*$))",
      std::regex::icase);
  const bool settingsFile = MaySetSettings(file, text);
  std::vector<Finding> found;
  std::istringstream lines{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (std::regex_search(line, pem)) found.push_back({number, "private key"});
    if (std::regex_search(line, password)) found.push_back({number, "password"});
    if (!settingsFile) continue;
    if (std::regex_search(line, appKey)) found.push_back({number, "ads.appKey value"});
    if (std::regex_search(line, developerKey))
      found.push_back({number, "attribution.developerKey value"});
  }
  return found;
}

std::string Shown(const std::vector<Finding>& found) {
  std::string text;
  for (const Finding& f : found) text += " line " + std::to_string(f.line) + ": " + f.what + ";";
  return text.empty() ? "nothing" : text;
}

TEST(RepositorySecrets, TheMatcherCatchesPlantedSecretsAndPassesTheTreesNearMisses) {
  const std::string pemKey = std::string("-----BEGIN ") + "EC PRIVATE KEY-----\nMHcCAQEEI...\n";
  const std::string pemKeyPlain = std::string("-----BEGIN ") + "PRIVATE KEY-----\nMIGHAgEA...\n";
  // Put together too, for the same reason.
  const std::string pw = std::string("pass") + "word";
  const std::string upperPw = std::string("PASS") + "WORD";
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    std::vector<std::string> found;  // what each finding is, in line order
  };
  const Case cases[] = {
      // Planted secrets.
      {"an EC private key", "scripts/server.key", pemKey, {"private key"}},
      {"a PKCS#8 private key in a header",
       "src/engine/cert.h",
       "// x\n" + pemKeyPlain,
       {"private key"}},
      {"the ad key in the nested settings form",
       "data/settings.json",
       R"({"ads": {"appKey": "0a1b2c3d"}})",
       {"ads.appKey value"}},
      {"the ad key in the flat form",
       "fuzz/corpus/layered_settings/local-settings.json",
       R"({"ads.appKey" : "deadbeef"})",
       {"ads.appKey value"}},
      {"the ad key exported by a script",
       "run",
       "#!/usr/bin/env bash\nROTUNDA_AD_APP_KEY=c0ffee42\n",
       {"ads.appKey value"}},
      {"the developer key in data",
       "data/remote-settings.json",
       R"({"attribution.developerKey": "AbCdEfGhIjKlMnOpQrStUv"})",
       {"attribution.developerKey value"}},
      {"the developer key exported quoted",
       "scripts/setup.sh",
       "#!/bin/sh\nexport ROTUNDA_ATTRIBUTION_KEY='0123456789abcdefABCDEF'\n",
       {"attribution.developerKey value"}},
      {"a password in a settings file",
       "data/settings.json",
       "{\"" + pw + "\": \"hunter2\"}",
       {"password"}},
      {"a password in code",
       "src/engine/x.cpp",
       "const char* db" + pw + " = \"hunter2\";",
       {"password"}},
      {"a password in a script", "soak", "#!/bin/bash\nPG" + upperPw + "=hunter2\n", {"password"}},
      // Near-misses the tree holds or could well hold.
      {"the README's table of settings",
       "README.md",
       "| `ads.appKey` | `ROTUNDA_AD_APP_KEY` | 8 lower-case hexadecimal characters |",
       {}},
      {"a key made when the script runs",
       "run",
       "#!/usr/bin/env bash\n  ROTUNDA_AD_APP_KEY=$(openssl rand -hex 4)\n",
       {}},
      {"a developer key too short to be one",
       "fuzz/corpus/layered_settings/settings.json",
       R"({"attribution": {"developerKey": "k"}})",
       {}},
      {"an ad key of upper-case hex",
       "data/settings.json",
       R"({"ads": {"appKey": "0A1B2C3D"}})",
       {}},
      {"an ad key one character too long", "data/settings.json", R"({"appKey": "0a1b2c3d4"})", {}},
      {"a test's made-up key outside the settings files",
       "tests/apps/cli_test.cpp",
       R"x(std::ofstream(dir / "settings.json") << R"({"ads": {"appKey": "c0ffee42"}})";)x",
       {}},
      {"the words private key in prose",
       "apps/rotunda-services/services_server.h",
       "// PEM private key of certFile; -----BEGIN is where it starts",
       {}},
      {"a password read from a variable",
       "run",
       "#!/bin/sh\nPASSWORD=\"$1\"\npassword=${PW}\n",
       {}},
      {"a password handed on in code", "src/x.cpp", "password = Ask(\"password\");", {}},
      {"words that start like it",
       "tests/x_test.cpp",
       R"({"passed_bosses":"1"} int roomsPassed = 0; ROOT=$(cd .. && pwd))",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> found;
    for (const Finding& f : FindSecrets(c.file, c.text)) found.push_back(f.what);
    EXPECT_EQ(found, c.found);
  }
}

// The tracked files' paths; none when git cannot list them (then `why` says so).
std::vector<fs::path> TrackedFiles(const fs::path& tree, std::string& why) {
  std::vector<fs::path> files;
  FILE* pipe = popen(("git -C '" + tree.string() + "' ls-files -z 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    why = "cannot start git";
    return files;
  }
  std::string name;
  for (int c; (c = fgetc(pipe)) != EOF;) {
    if (c != '\0') {
      name += static_cast<char>(c);
    } else if (!name.empty()) {
      files.emplace_back(name);
      name.clear();
    }
  }
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = "git ls-files failed in " + tree.string();
    files.clear();
  }
  return files;
}

TEST(RepositorySecrets, NoTrackedFileHoldsAPrivateKeyAPasswordOrASecretSettingsValue) {
  const fs::path tree = fs::weakly_canonical(fs::path(ROTUNDA_SOURCE_DATA_DIR) / "..");
  if (!fs::exists(tree / ".git")) GTEST_SKIP() << "no .git in " << tree << ": not a git work tree";
  if (std::system("command -v git >/dev/null 2>&1") != 0) GTEST_SKIP() << "no git command";
  std::string why;
  const std::vector<fs::path> files = TrackedFiles(tree, why);
  ASSERT_FALSE(files.empty()) << why;
  for (const fs::path& file : files) {
    std::ifstream in(tree / file, std::ios::binary);
    if (!in) continue;  // listed but removed from the work tree
    std::ostringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    if (text.find('\0') != std::string::npos) continue;  // a picture or another binary
    const std::vector<Finding> found = FindSecrets(file, text);
    EXPECT_TRUE(found.empty()) << file.generic_string() << ":" << Shown(found)
                               << "; move the value to an untracked settings file or the "
                                  "environment (see README's settings table) and change it";
  }
}

}  // namespace
}  // namespace rotunda
