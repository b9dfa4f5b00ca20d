// The decorators over the outside: a playback gives the game the recorded replies, clocks and ad
// events in the frames the recorded session met them, whatever the services do this time, and
// says once that it has left the recorded session.
#include "engine/replay_session.h"

#include <gtest/gtest.h>

#include "engine/replay_ad_mediation.h"
#include "engine/replay_device.h"
#include "engine/replay_web_requests.h"
#include "runtime/frame_input.h"
#include "support/fake_ad_mediation.h"
#include "support/fake_device.h"
#include "support/fake_web_requests.h"
#include "support/recording_log.h"
#include "support/temp_folder.h"

namespace rotunda {
namespace {

// What the game saw, frame by frame.
struct Seen {
  std::vector<std::string> lines;
  bool operator==(const Seen&) const = default;
};

// Four frames of a game over `web`, `device` and `ads`: frame 1 asks the time service and reads
// the clock; frame 2 reads what came back and asks whether a video is there; frame 3 hears the
// ads' events. `outside` plays the services' part at the start of each frame, where the engine
// pumps the replies and the ads' component raises its events.
Seen PlayFrames(ReplaySession& session, WebRequests& web, Device& device, AdMediation& ads,
                const std::function<void(int frame)>& outside) {
  Seen seen;
  ads.onRewardedVideoAvailabilityChangedEvent.AddListener([&](bool available) {
    seen.lines.push_back("frame " + std::to_string(session.frame()) + " availability " +
                         (available ? "yes" : "no"));
  });
  ads.onRewardedVideoAdRewardedEvent.AddListener([&](const AdPlacement& p) {
    seen.lines.push_back("frame " + std::to_string(session.frame()) + " rewarded " + p.rewardName +
                         " " + std::to_string(p.rewardAmount));
  });
  FrameInput input;
  std::shared_ptr<const WebReply> reply;
  for (int f = 1; f <= 4; ++f) {
    float seconds = 0.016f;
    std::optional<bool> pause;
    input.BeginFrame();
    if (!session.Frame(f, seconds, input, pause)) break;
    outside(f);
    if (f == 1) {
      reply = web.Get("https://time.example/time.php");
      seen.lines.push_back("day " + std::to_string(device.LocalNow().dayOfYear));
    }
    if (f == 2) {
      seen.lines.push_back("reply " + std::to_string(reply->done) + " " + reply->body);
      seen.lines.push_back("video " + std::to_string(ads.IsRewardedVideoAvailable()));
    }
  }
  session.Finish();
  return seen;
}

TEST(ReplaySession, PlaybackMeetsTheRecordedAnswersWhateverTheServicesDo) {
  TempFolder folder;
  RecordingLog log;
  Seen recorded;
  {
    auto session = ReplaySession::Record({folder / "a.replay"}, ReplayHeader{}, log);
    FakeWebRequests fakeWeb;
    FakeDevice fakeDevice;
    fakeDevice.now.dayOfYear = 100;
    fakeDevice.now.year = 2026;
    fakeDevice.now.month = 4;
    fakeDevice.now.day = 10;
    FakeAdMediation fakeAds;
    fakeAds.rewardedVideoAvailable = true;
    ReplayWebRequests web(fakeWeb, *session);
    ReplayDevice device(fakeDevice, *session);
    ReplayAdMediation ads(fakeAds, *session);
    recorded = PlayFrames(*session, web, device, ads, [&](int f) {
      if (f == 2) fakeWeb.Answer(0, "2026-04-10/12:00:00");
      if (f == 3) {
        fakeAds.onRewardedVideoAvailabilityChangedEvent.Invoke(true);
        fakeAds.onRewardedVideoAdRewardedEvent.Invoke({"EarnCoins", "Tokens", 50});
      }
    });
  }
  ASSERT_EQ(recorded.lines,
            (std::vector<std::string>{"day 100", "reply 1 2026-04-10/12:00:00", "video 1",
                                      "frame 3 availability yes", "frame 3 rewarded Tokens 50"}));

  // This time the network never answers, the clock has moved on, no video is there and the ads
  // raise one other event, a frame late.
  auto replay = std::make_shared<Replay>(ReadReplay(folder / "a.replay"));
  auto session = ReplaySession::Play(replay, log);
  FakeWebRequests fakeWeb;
  FakeDevice fakeDevice;
  fakeDevice.now.dayOfYear = 300;
  FakeAdMediation fakeAds;
  ReplayWebRequests web(fakeWeb, *session);
  ReplayDevice device(fakeDevice, *session);
  ReplayAdMediation ads(fakeAds, *session);
  const Seen played = PlayFrames(*session, web, device, ads, [&](int f) {
    if (f == 3) fakeAds.onRewardedVideoAvailabilityChangedEvent.Invoke(false);
  });
  EXPECT_TRUE(fakeWeb.requests.empty()) << "a playback went to the network";
  // The recorded availability stands in for the SDK's other one, and the reward it did not
  // raise still reaches the game, at the end of its frame.
  EXPECT_EQ(played.lines, recorded.lines);
  int warnings = 0;
  for (const std::string& line : log.lines)
    warnings += line.find("has left the recorded session") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace rotunda
