// Figures, not a check: how many frames of bot play take longer than a 60 Hz frame while every
// network channel meets one fault over https, with and without web.caFile, the store committing
// to the disk of the temporary folder. Skipped unless ROTUNDA_FRAME_FIGURES gives the frames per
// case, e.g. ROTUNDA_FRAME_FIGURES=200000 build/bin/rotunda_tests --gtest_filter='FrameFigures*'.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "scene/bot.h"
#include "scene/game.h"
#include "support/fault_server.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::Fault;
using test::FaultServer;

struct Figures {
  long over16 = 0;
  long over50 = 0;
  double longestMs = 0.0;
};

// `server` null: no channel is set, so only the store's commits remain.
Figures Play(long frames, const FaultServer* server, const fs::path& caFile) {
  TempFolder folder;
  EngineOptions options;
  options.dataDir = folder / "data";
  options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
  options.builtFiles = fs::path(ROTUNDA_BIN_DIR) / "../share/rotunda";
  options.quiet = true;
  options.environment = [](const std::string&) { return std::optional<std::string>(); };
  options.settingOverrides = {{"ads.appKey", "0f0f0f0f"},
                              {"attribution.developerKey", "MadeUpForTheFigures"}};
  if (server != nullptr) {
    std::string https = server->Url("/");
    https.replace(0, 4, "https");
    options.settingOverrides.push_back({"time.url", https + "time.php"});
    options.settingOverrides.push_back({"analytics.url", https + "default/QuillonAnalytics"});
    options.settingOverrides.push_back({"web.timeout", "2"});
  }
  if (!caFile.empty()) options.settingOverrides.push_back({"web.caFile", caFile.string()});
  Engine engine(options);
  Game game(engine);
  Bot bot(game.objects(), 7);
  RunOptions run;
  run.headless = true;
  run.frames = frames;
  run.beforeFrame = [&bot](std::int64_t f, FrameInput& input) { bot.BeforeFrame(f, input); };
  if (!engine.Start(run)) return {};
  Figures figures;
  for (long f = 1; f <= frames; ++f) {
    const Clock::time_point start = Clock::now();
    engine.Frame();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    figures.over16 += ms > 1000.0 / 60.0;
    figures.over50 += ms > 50.0;
    figures.longestMs = std::max(figures.longestMs, ms);
  }
  return figures;
}

TEST(FrameFigures, FramesOverSixteenMillisecondsForEachFault) {
  const char* text = std::getenv("ROTUNDA_FRAME_FIGURES");
  const long frames = text ? std::atol(text) : 0;
  if (frames <= 0) GTEST_SKIP() << "set ROTUNDA_FRAME_FIGURES to the frames per case";
  TempFolder folder;
  // One authority, as a local service's own CA file holds.
  std::ifstream bundle("/etc/ssl/certs/ca-certificates.crt");
  const std::string all{std::istreambuf_iterator<char>(bundle), {}};
  const std::size_t end = all.find("-----END CERTIFICATE-----");
  ASSERT_NE(end, std::string::npos);
  const fs::path caFile = folder / "one-authority.pem";
  std::ofstream(caFile) << all.substr(0, end) << "-----END CERTIFICATE-----\n";

  const auto print = [&](const std::string& what, const Figures& f) {
    std::printf(
        "frame figures: %-34s %ld frames, over 16.7 ms %ld, over 50 ms %ld, longest %.1f ms\n",
        what.c_str(), frames, f.over16, f.over50, f.longestMs);
  };
  print("no channel (the store's commits)", Play(frames, nullptr, {}));
  for (const Fault fault : test::kAllFaults) {
    FaultServer server(fault);
    print(std::string(test::NameOf(fault)) + ", system CAs", Play(frames, &server, {}));
    print(std::string(test::NameOf(fault)) + ", --ca-file", Play(frames, &server, caFile));
  }
}

}  // namespace
}  // namespace rotunda
