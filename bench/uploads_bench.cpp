// A frame of play while analytics uploads hang on an endpoint that accepts connections and never
// answers, against the same frame with none in flight: the web requests never hold up a frame
// (goal: a median ratio under 1.05 for the frame as drawn; ./test bench computes it). The logic
// frame leaves the drawing out, to show the pump's own cost beside the logic alone.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "engine/offscreen.h"
#include "engine/renderer.h"
#include "game/analytics/quillon_analytics.h"
#include "play_session.h"

namespace rotunda {
namespace {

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

// The same stretch of play in every repetition: with the bot's seed fixed, a fixed number of
// frames makes both sides of the ratio draw the same screens.
constexpr int kDrawnFrames = 300;
constexpr int kLogicFrames = 3000;

void FrameWithUploadsHanging(benchmark::State& state, bool draw) {
  SilentEndpoint endpoint;
  {
    PlaySession session("rotunda-bench-uploads", [&](EngineOptions& options) {
      options.environment = [](const std::string&) { return std::optional<std::string>(); };
      options.settingOverrides = {{"analytics.url", endpoint.url()}, {"web.timeout", "3600"}};
    });
    session.Frames(PlaySession::kFramesIntoARun);
    for (int i = 0; i < state.range(0); ++i) {
      QuillonAnalytics::QuillonGenericEvent record;
      record.EventType = QuillonAnalytics::EventName::CustomEvent;
      QuillonAnalytics::TriggerEvent(record);
    }
    session.Frames(10);  // the connections are made
    std::string error;
    auto target = OffscreenTarget::Create(&error);
    if (!target) {
      state.SkipWithError(("cannot draw off-screen: " + error).c_str());
      return;
    }
    Renderer renderer(target->renderer(), session.engine->pictures(), session.engine->log());
    renderer.Draw(session.engine->scene());  // makes the pictures once
    for (auto _ : state) {
      session.Frame();
      if (draw) {
        renderer.Draw(session.engine->scene());
        benchmark::DoNotOptimize(target->PixelAt(360, 640));  // waits for the software renderer
      }
    }
    state.counters["inFlight"] = QuillonAnalytics::instance->eventsSent -
                                 QuillonAnalytics::instance->eventsAnswered -
                                 QuillonAnalytics::instance->eventsFailed;
  }
  state.SetLabel(draw ? "drawn frame; goal: 100 hanging / none < 1.05" : "logic only, no drawing");
}

void BM_DrawnFrameWithUploadsHanging(benchmark::State& state) {
  FrameWithUploadsHanging(state, true);
}
void BM_LogicFrameWithUploadsHanging(benchmark::State& state) {
  FrameWithUploadsHanging(state, false);
}
BENCHMARK(BM_DrawnFrameWithUploadsHanging)
    ->ArgName("uploads")
    ->Arg(0)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kDrawnFrames);
BENCHMARK(BM_LogicFrameWithUploadsHanging)
    ->ArgName("uploads")
    ->Arg(0)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kLogicFrames);

}  // namespace
}  // namespace rotunda
