// A frame of play while analytics uploads hang on an endpoint that accepts connections and never
// answers, against the same frame with none in flight: the web requests never hold up a frame
// (goal: a median ratio under 1.05 for the frame as drawn). Run both and compare their medians:
//   ./benchmarks --benchmark_filter=Uploads --benchmark_repetitions=5
// The second argument 0 leaves the drawing out, to show the pump's own cost beside the logic.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/offscreen.h"
#include "engine/renderer.h"
#include "game/analytics/quillon_analytics.h"
#include "scene/bot.h"
#include "scene/game.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

// A loopback socket that listens and never reads or answers: connections complete in the
// kernel's backlog and stay open.
class SilentEndpoint {
 public:
  SilentEndpoint() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 512);
    socklen_t size = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~SilentEndpoint() { ::close(socket_); }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/default/QuillonAnalytics";
  }

 private:
  int socket_ = -1;
  int port_ = 0;
};

void BM_FrameWithUploadsHanging(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SilentEndpoint endpoint;
  const fs::path dir = fs::temp_directory_path() / "rotunda-bench-uploads";
  fs::remove_all(dir);
  {
    EngineOptions options;
    options.dataDir = dir;
    options.dataFiles = ROTUNDA_SOURCE_DATA_DIR;
    options.builtFiles = ROTUNDA_BUILT_FILES_DIR;
    options.quiet = true;
    options.environment = [](const std::string&) { return std::optional<std::string>(); };
    options.settingOverrides = {{"analytics.url", endpoint.url()}, {"web.timeout", "3600"}};
    Engine engine(options);
    Game game(engine);
    Bot bot(game.objects(), 7);
    engine.scene().Load();
    std::int64_t frame = 0;
    const auto play = [&] {
      FrameInput& input = engine.input();
      input.BeginFrame();
      bot.BeforeFrame(++frame, input);
      engine.RunFrame(1.0f / 60.0f);
    };
    for (int i = 0; i < 600; ++i) play();  // into a run
    for (int i = 0; i < state.range(0); ++i) {
      QuillonAnalytics::QuillonGenericEvent record;
      record.EventType = QuillonAnalytics::EventName::CustomEvent;
      QuillonAnalytics::TriggerEvent(record);
    }
    for (int i = 0; i < 10; ++i) play();  // the connections are made
    std::string error;
    auto target = OffscreenTarget::Create(&error);
    Renderer renderer(target->renderer(), engine.pictures(), engine.log());
    renderer.Draw(engine.scene());  // makes the pictures once
    const bool draw = state.range(1) != 0;
    for (auto _ : state) {
      play();
      if (draw) renderer.Draw(engine.scene());
    }
    state.counters["inFlight"] =
        QuillonAnalytics::instance->eventsSent - QuillonAnalytics::instance->eventsAnswered -
        QuillonAnalytics::instance->eventsFailed;
  }
  fs::remove_all(dir);
  state.SetLabel(state.range(1) ? "drawn frame; goal: 100 hanging / none < 1.05"
                                 : "logic only, no drawing");
}
BENCHMARK(BM_FrameWithUploadsHanging)
    ->ArgNames({"uploads", "draw"})
    ->Args({0, 1})
    ->Args({100, 1})
    ->Args({0, 0})
    ->Args({100, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace rotunda
