/*
 * Passes the wrapped ad object's events on to this object's own listeners, by way of a numbered
 * ReplayAnswer that serves live and recorded events alike. While recording, Heard notes the answer
 * in the session and raises it as it came. While playing, BetweenFrames loads the coming frame's
 * recorded ad events into frameEvents_, and an SDK event then merely triggers the next of them, by
 * position. The two readiness questions go through Ask, which takes its answers from the session
 * directly. A mismatch is reported through Diverged and the playback goes on.
 */
#include "engine/replay_ad_mediation.h"

#include "engine/replay_session.h"

namespace rotunda {
namespace {

// The events by number, as the replay names them.
enum : std::uint8_t {
  // These numbers are stored in the replay as the answer's sub byte, running from 1 to 22.
  // Inserting or reordering a name would change the meaning of replays already recorded.
  kBannerLoaded = 1,
  kBannerLoadFailed,
  kBannerClicked,
  kBannerPresented,
  kBannerDismissed,
  kBannerLeftApplication,
  kInterstitialReady,
  kInterstitialLoadFailed,
  kInterstitialShowSucceeded,
  kInterstitialShowFailed,
  kInterstitialClicked,
  kInterstitialOpened,
  kInterstitialClosed,
  kInterstitialRewarded,
  kRewardedOpened,
  kRewardedClosed,
  kRewardedAvailability,
  kRewardedStarted,
  kRewardedEnded,
  kRewardedRewarded,
  kRewardedShowFailed,
  kRewardedClicked,
};
// Counted apart from the events: the answer's kind, AdQuery or AdEvent, tells a question 1 from an
// event 1.
enum : std::uint8_t { kInterstitialReadyQuestion = 1, kRewardedAvailableQuestion = 2 };

ReplayAnswer Plain(std::uint8_t event) {
  ReplayAnswer a;
  a.kind = ReplayAnswer::Kind::AdEvent;
  a.sub = event;
  return a;
}
ReplayAnswer WithError(std::uint8_t event, const AdError& error) {
  ReplayAnswer a = Plain(event);
  a.code = error.code;
  a.text = error.description;
  return a;
}
// The reward amount travels in code, where an error keeps its error code; Raise unpacks the fields
// by the same layout.
ReplayAnswer WithPlacement(std::uint8_t event, const AdPlacement& placement) {
  ReplayAnswer a = Plain(event);
  a.code = placement.rewardAmount;
  a.text = placement.placementName;
  a.text2 = placement.rewardName;
  return a;
}

}  // namespace

// The listeners and the between-frames callback hold this, so the object must stay where it is for
// as long as the SDK or the session can call them.
ReplayAdMediation::ReplayAdMediation(AdMediation& inner, ReplaySession& session)
    : inner_(inner), session_(session) {
  AdMediation& in = inner_;
  // Each of these three makes a listener that keeps its own copy of the event number, so one body
  // serves all events of the same signature.
  auto plain = [this](std::uint8_t e) { return [this, e] { Heard(Plain(e)); }; };
  auto error = [this](std::uint8_t e) {
    return [this, e](const AdError& error) { Heard(WithError(e, error)); };
  };
  auto placement = [this](std::uint8_t e) {
    return [this, e](const AdPlacement& p) { Heard(WithPlacement(e, p)); };
  };
  in.onBannerAdLoadedEvent.AddListener(plain(kBannerLoaded));
  in.onBannerAdLoadFailedEvent.AddListener(error(kBannerLoadFailed));
  in.onBannerAdClickedEvent.AddListener(plain(kBannerClicked));
  in.onBannerAdScreenPresentedEvent.AddListener(plain(kBannerPresented));
  in.onBannerAdScreenDismissedEvent.AddListener(plain(kBannerDismissed));
  in.onBannerAdLeftApplicationEvent.AddListener(plain(kBannerLeftApplication));
  in.onInterstitialAdReadyEvent.AddListener(plain(kInterstitialReady));
  in.onInterstitialAdLoadFailedEvent.AddListener(error(kInterstitialLoadFailed));
  in.onInterstitialAdShowSucceededEvent.AddListener(plain(kInterstitialShowSucceeded));
  in.onInterstitialAdShowFailedEvent.AddListener(error(kInterstitialShowFailed));
  in.onInterstitialAdClickedEvent.AddListener(plain(kInterstitialClicked));
  in.onInterstitialAdOpenedEvent.AddListener(plain(kInterstitialOpened));
  in.onInterstitialAdClosedEvent.AddListener(plain(kInterstitialClosed));
  in.onInterstitialAdRewardedEvent.AddListener(plain(kInterstitialRewarded));
  in.onRewardedVideoAdOpenedEvent.AddListener(plain(kRewardedOpened));
  in.onRewardedVideoAdClosedEvent.AddListener(plain(kRewardedClosed));
  in.onRewardedVideoAvailabilityChangedEvent.AddListener([this](bool available) {
    ReplayAnswer a = Plain(kRewardedAvailability);
    a.flag = available;
    Heard(std::move(a));
  });
  in.onRewardedVideoAdStartedEvent.AddListener(plain(kRewardedStarted));
  in.onRewardedVideoAdEndedEvent.AddListener(plain(kRewardedEnded));
  in.onRewardedVideoAdRewardedEvent.AddListener(placement(kRewardedRewarded));
  in.onRewardedVideoAdShowFailedEvent.AddListener(error(kRewardedShowFailed));
  in.onRewardedVideoAdClickedEvent.AddListener(placement(kRewardedClicked));
  session_.BetweenFrames([this](std::int64_t next) { BetweenFrames(next); });
  // Loads frame 0 by hand, so that events raised before the session's first callback find their
  // recorded partners. While recording it does nothing.
  BetweenFrames(0);
}

bool ReplayAdMediation::IsInterstitialReady() const {
  return Ask(kInterstitialReadyQuestion, inner_.IsInterstitialReady());
}

bool ReplayAdMediation::IsRewardedVideoAvailable() const {
  return Ask(kRewardedAvailableQuestion, inner_.IsRewardedVideoAvailable());
}

// The caller has already asked the SDK, and its answer is the fallback when the session has none
// left. A recorded answer to the other question is reported but still returned, so the game keeps
// following the recording.
bool ReplayAdMediation::Ask(std::uint8_t question, bool answer) const {
  if (session_.playing()) {
    const auto recorded = session_.Take(ReplayAnswer::Kind::AdQuery);
    if (!recorded) return answer;
    if (recorded->sub != question) session_.Diverged("the ads were asked another question");
    return recorded->flag;
  }
  ReplayAnswer a;
  a.kind = ReplayAnswer::Kind::AdQuery;
  a.sub = question;
  a.flag = answer;
  session_.Note(a);
  return answer;
}

void ReplayAdMediation::Heard(ReplayAnswer event) {
  if (!session_.playing()) {
    // Noted before it is raised, so that whatever a listener asks for in response is recorded
    // after the event that caused it.
    session_.Note(event);
    Raise(event);
    return;
  }
  // In the recorded session's place: the SDK's event stands for the next recorded one, so it
  // reaches the game at the same point of the frame.
  if (raised_ >= frameEvents_.size()) {
    // With two events recorded for the frame, a third from the SDK ends here and does not reach
    // the game.
    session_.Diverged("the ads raised event " + std::to_string(event.sub) +
                      ", which the recorded session did not");
    return;
  }
  // The index moves on before Raise, so an event set off from inside a listener takes the next
  // recorded one. The reference points into frameEvents_, so BetweenFrames must not run until
  // Raise returns.
  const ReplayAnswer& recorded = frameEvents_[raised_++];
  if (recorded.sub != event.sub)
    session_.Diverged("the ads raised event " + std::to_string(event.sub) +
                      " where the recorded session had " + std::to_string(recorded.sub));
  Raise(recorded);
}

void ReplayAdMediation::BetweenFrames(std::int64_t next) {
  if (!session_.playing()) return;
  // Recorded events the SDK did not raise this time still reach the game, late.
  if (raised_ < frameEvents_.size()) {
    session_.Diverged("the ads did not raise every event the recorded session had");
    // With five recorded and three raised, this copies the last two. The list is emptied before
    // they are raised, so an SDK event set off by a listener is reported as extra and cannot raise
    // one of them twice.
    const std::vector<ReplayAnswer> late(frameEvents_.begin() + raised_, frameEvents_.end());
    frameEvents_.clear();
    for (const ReplayAnswer& a : late) Raise(a);
  }
  frameEvents_.clear();
  raised_ = 0;
  // Without a recorded frame the list stays empty, and Heard reports any SDK event that comes.
  if (const ReplayFrame* frame = session_.played(next))
    for (const ReplayAnswer& a : frame->answers)
      if (a.kind == ReplayAnswer::Kind::AdEvent) frameEvents_.push_back(a);
}

// Both argument forms are built from the same fields, and the event number decides which one is
// meant.
void ReplayAdMediation::Raise(const ReplayAnswer& a) {
  const AdError error{a.code, a.text};
  const AdPlacement placement{a.text, a.text2, a.code};
  switch (a.sub) {
    case kBannerLoaded:
      return onBannerAdLoadedEvent.Invoke();
    case kBannerLoadFailed:
      return onBannerAdLoadFailedEvent.Invoke(error);
    case kBannerClicked:
      return onBannerAdClickedEvent.Invoke();
    case kBannerPresented:
      return onBannerAdScreenPresentedEvent.Invoke();
    case kBannerDismissed:
      return onBannerAdScreenDismissedEvent.Invoke();
    case kBannerLeftApplication:
      return onBannerAdLeftApplicationEvent.Invoke();
    case kInterstitialReady:
      return onInterstitialAdReadyEvent.Invoke();
    case kInterstitialLoadFailed:
      return onInterstitialAdLoadFailedEvent.Invoke(error);
    case kInterstitialShowSucceeded:
      return onInterstitialAdShowSucceededEvent.Invoke();
    case kInterstitialShowFailed:
      return onInterstitialAdShowFailedEvent.Invoke(error);
    case kInterstitialClicked:
      return onInterstitialAdClickedEvent.Invoke();
    case kInterstitialOpened:
      return onInterstitialAdOpenedEvent.Invoke();
    case kInterstitialClosed:
      return onInterstitialAdClosedEvent.Invoke();
    case kInterstitialRewarded:
      return onInterstitialAdRewardedEvent.Invoke();
    case kRewardedOpened:
      return onRewardedVideoAdOpenedEvent.Invoke();
    case kRewardedClosed:
      return onRewardedVideoAdClosedEvent.Invoke();
    case kRewardedAvailability:
      return onRewardedVideoAvailabilityChangedEvent.Invoke(a.flag);
    case kRewardedStarted:
      return onRewardedVideoAdStartedEvent.Invoke();
    case kRewardedEnded:
      return onRewardedVideoAdEndedEvent.Invoke();
    case kRewardedRewarded:
      return onRewardedVideoAdRewardedEvent.Invoke(placement);
    case kRewardedShowFailed:
      return onRewardedVideoAdShowFailedEvent.Invoke(error);
    case kRewardedClicked:
      return onRewardedVideoAdClickedEvent.Invoke(placement);
    default:
      // Reached by a sub such as 0 or 23, since the file reader accepts any byte there.
      session_.Diverged("the replay holds an unknown ad event " + std::to_string(a.sub));
  }
}

}  // namespace rotunda
