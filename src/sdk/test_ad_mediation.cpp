// Sections: settings · state (loads, overlay, event queue) · widgets · the SDK's operations
#include "sdk/test_ad_mediation.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/log.h"
#include "platform/service_settings.h"
#include "runtime/scene.h"
#include "runtime/seeded_random.h"
#include "runtime/ui.h"
#include "sdk/overlay_widgets.h"

namespace rotunda {
namespace {

using overlay::AddLabel;
using overlay::AddRect;
using overlay::MakeWidget;

// Both names serve the log line that Start writes for a bad key; the key itself reaches Start as
// an argument.
constexpr const char* kAppKeySetting = "ads.appKey";
constexpr const char* kAppKeyVariable = "ROTUNDA_AD_APP_KEY";

// What a rewarded event and a rewarded click carry; the game pays by its own placement.
const AdPlacement kPlacement{"DefaultRewardedVideo", "Tokens", 50};

// Default stream formatting keeps six significant digits and drops trailing zeros: 0.3 gives "0.3"
// and 15.0 gives "15".
std::string Format(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string Describe(const AdError& error) {
  return "code " + std::to_string(error.code) + ": " + error.description;
}

// The length must be exactly 8 and upper-case letters fail. The character ranges are compared
// directly, so the locale plays no part.
bool IsAppKey(std::string_view key) {
  return key.size() == 8 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// --- Settings ---------------------------------------------------------------------------------

double ReadNumber(const ServiceSettings& settings, const char* key, double fallback, double min,
                  double max, const char* expected) {
  // An absent key yields the fallback, which goes through the same range check as a configured
  // value.
  const double value = settings.Number(key, fallback);
  // The condition is written as "not inside the range" so that NaN, for which every comparison is
  // false, is refused too.
  if (!(std::isfinite(value) && value >= min && value <= max))
    throw SettingsError(std::string(key) + " is " + Format(value) + "; expected " + expected);
  return value;
}

// Maps a setting's text to its enum value by exact, case-sensitive comparison with the table's
// names. Only an absent key gives the fallback; a misspelled one throws.
template <class Enum, std::size_t N>
Enum ReadChoice(const ServiceSettings& settings, const char* key, Enum fallback,
                const std::pair<const char*, Enum> (&choices)[N]) {
  const std::optional<std::string> text = settings.Text(key);
  if (!text) return fallback;
  std::string accepted;
  for (const auto& [name, value] : choices) {
    if (*text == name) return value;
    // The list grows as names fail to match, so by the time the loop runs out it holds every
    // accepted name for the error text.
    accepted += accepted.empty() ? name : std::string(", ") + name;
  }
  throw SettingsError(std::string(key) + " is \"" + *text + "\"; expected one of " + accepted);
}

// Read in both directions: ReadChoice turns a name into its value and NameOf turns a value back
// into its name for the integration check. A new enum value needs a row here to be selectable.
const std::pair<const char*, TestAdSettings::Failure> kFailures[] = {
    {"none", TestAdSettings::Failure::None},
    {"noFill", TestAdSettings::Failure::NoFill},
    {"loadFailure", TestAdSettings::Failure::LoadFailure},
    {"showFailure", TestAdSettings::Failure::ShowFailure},
};
const std::pair<const char*, TestAdSettings::AutoClose> kAutoCloses[] = {
    {"never", TestAdSettings::AutoClose::Never},
    {"end", TestAdSettings::AutoClose::AtEnd},
    {"early", TestAdSettings::AutoClose::Early},
};

template <class Enum, std::size_t N>
const char* NameOf(Enum value, const std::pair<const char*, Enum> (&choices)[N]) {
  for (const auto& [name, v] : choices)
    if (v == value) return name;
  // Reached only for a value that has no row in the table.
  return "?";
}

// --- Widgets ----------------------------------------------------------------------------------

const Color kWhite = Color::Hex(0xf4f1e8);
const Color kDim = Color::Hex(0x9aa3c0);
const Color kInkDark = Color::Hex(0x141824);
const Color kGold = Color::Hex(0xf5c542);
const Color kCloseOn = Color::Hex(0x4a5270);
const Color kCloseOff = Color::Hex(0x262b3a);

// Places a line of text around the middle of its parent. The box is one and a half times the text
// size high, so size 40 gets a box of 60. The Text is returned for callers that rewrite it later.
Text* AddTextLine(Scene& scene, SceneObject* parent, const char* name, std::string text,
                  Vec2 position, float size, Color color, float width = 640) {
  SceneObject* o = MakeWidget(scene, parent, name, {0.5f, 0.5f}, position, {width, size * 1.5f});
  return AddLabel(o, std::move(text), size, color);
}

}  // namespace

TestAdSettings TestAdSettings::From(const ServiceSettings& settings) {
  // A default-constructed object supplies the fallbacks, so the defaults are stated in one place,
  // the struct itself.
  TestAdSettings s;
  // Besides refusing infinity, this limit keeps the whole seconds that ShowWidgets casts to int
  // within a 32-bit range.
  constexpr double kForever = 1e9;
  s.fillRate = ReadNumber(settings, "ads.fillRate", s.fillRate, 0.0, 1.0,
                          "a chance from 0 (never fills) to 1 (always fills)");
  s.loadDelay =
      ReadNumber(settings, "ads.loadDelay", s.loadDelay, 0.0, kForever, "seconds, 0 or more");
  s.videoLength =
      ReadNumber(settings, "ads.videoLength", s.videoLength, 0.0, kForever, "seconds, 0 or more");
  s.interstitialLength = ReadNumber(settings, "ads.interstitialLength", s.interstitialLength, 0.0,
                                    kForever, "seconds, 0 or more");
  s.failure = ReadChoice(settings, "ads.failure", s.failure, kFailures);
  s.autoClose = ReadChoice(settings, "ads.autoClose", s.autoClose, kAutoCloses);
  return s;
}

// --- State ------------------------------------------------------------------------------------

namespace {

// Advances the SDK once per frame by the frame time; it lives on the stand-in's canvas. Either
// side may go first: the SDK forgets the driver, or the driver tells the SDK the scene is gone.
class TestAdDriver : public Component {
 public:
  std::function<void(float)> advance;  // empty once the SDK is gone
  std::function<void()> sceneGone;     // empty once the SDK is gone

  ~TestAdDriver() override {
    // The SDK clears its widget pointers in this call; without it they would still point at
    // objects of a scene that is gone.
    if (sceneGone) sceneGone();
  }
  void Update() override {
    if (advance) advance(scene().deltaTime());
  }
  // Called from the SDK's destructor. Both functions capture the SDK's state, so neither may run
  // once that state is destroyed.
  void Forget() {
    advance = nullptr;
    sceneGone = nullptr;
  }
};

}  // namespace

// All that the SDK knows, apart from its widgets' looks. A slot goes from Empty to Loading to
// Ready; a show empties it again and fills `overlay`. Time moves it only through Advance, and the
// game hears of changes only through `queue`.
struct TestAdMediation::State {
  enum class Kind { Interstitial, Rewarded };
  // A slot that holds one advertisement: loading it, or holding it ready.
  enum class Slot { Empty, Loading, Ready };

  // Exists exactly as long as an advertisement is on the screen; the optional that holds it is the
  // test for "busy".
  struct Overlay {
    Kind kind = Kind::Rewarded;
    double length = 0.0;   // seconds
    double elapsed = 0.0;  // seconds shown, paused time left out
    bool ended = false;    // the countdown reached its end
  };
  // A postponed event call, stamped with the frame that Frame gave when it was queued.
  struct Queued {
    std::int64_t frame = 0;  // the frame it was queued in; raised in a later one
    std::function<void()> raise;
  };
  // The stand-in's objects in the scene; all null before Attach and after the scene is gone.
  struct Widgets {
    // Doubles as the mark of being attached: Frame, ShowWidgets and Attach all test this pointer.
    Scene* scene = nullptr;          // not owned
    TestAdDriver* driver = nullptr;  // not owned; the scene owns it
    SceneObject* banner = nullptr;
    SceneObject* overlay = nullptr;
    Text* kind = nullptr;
    Text* countdown = nullptr;
    Image* progress = nullptr;
    Button* close = nullptr;
    Image* closeImage = nullptr;
    Text* closeLabel = nullptr;
    Button* learnMore = nullptr;
  };

  State(TestAdMediation& ads, Log& log, TestAdSettings settings, std::uint64_t seed)
      : ads(ads), log(log), settings(settings), random(seed) {}

  TestAdMediation& ads;  // the owner, whose events are raised
  Log& log;              // not owned
  TestAdSettings settings;
  SeededRandom random;  // the fill draws only

  // Set by the first Start even when its key is refused, so a second Start with a valid key is
  // ignored as well.
  bool startCalled = false;
  bool started = false;  // with a valid key
  bool paused = false;
  // Read when a rewarded video closes, not when it opens, so a change during the video still
  // counts.
  bool clientSideCallbacks = false;
  std::string userId;

  Slot banner = Slot::Empty;
  double bannerWait = 0.0;  // seconds left of its load
  Slot interstitial = Slot::Empty;
  double interstitialWait = 0.0;
  Slot rewarded = Slot::Empty;
  double rewardedWait = 0.0;
  // Limits the log to one warning per run of failures; a fill sets it back to 0.
  int rewardedFailuresInARow = 0;  // loads that found nothing since the last fill
  std::optional<Overlay> overlay;

  std::deque<Queued> queue;
  std::int64_t advances = 0;  // Advance calls: the frame count before Attach
  TestAdCounts counts;
  Widgets widgets;

  // The clock that queued events are stamped with and compared to. It changes over from counted
  // Advance calls to the scene's frames on attaching, which is why Build restamps what is waiting.
  std::int64_t Frame() const { return widgets.scene ? widgets.scene->frameCount() : advances; }
  void Queue(std::function<void()> raise) { queue.push_back({Frame(), std::move(raise)}); }
  void QueueError(Event<const AdError&>& event, AdError error) {
    // The error is copied into the closure because the caller's object is gone by the time it
    // runs. The event is held by reference and must therefore be one that outlives the queue, as
    // the owner's events do.
    Queue([&event, error] { event.Invoke(error); });
  }
  void QueueEvent(Event<>& event) {
    Queue([&event] { event.Invoke(); });
  }
  // Only what older frames queued: a handler's own calls queue into this frame and wait.
  void Deliver() {
    // Entries are in the order they were queued, so the loop may stop at the first one from the
    // current frame. Something queued in frame 7 goes out when the clock shows 8. The frame is
    // read once, so all calls in this pass use the same limit.
    const std::int64_t now = Frame();
    while (!queue.empty() && queue.front().frame < now) {
      // The entry leaves the queue before its call, so a handler that calls Advance itself does
      // not meet the same entry again.
      auto raise = std::move(queue.front().raise);
      queue.pop_front();
      raise();
    }
  }

  // --- Loads ----------------------------------------------------------------------------------
  std::optional<AdError> DrawLoad() {
    using Failure = TestAdSettings::Failure;
    // Injected outcomes come before the draw and use no random number, so they leave the seeded
    // sequence where it was.
    if (settings.failure == Failure::LoadFailure)
      return AdError{kLoadFailureCode, "load failed (injected by ads.failure=loadFailure)"};
    if (settings.failure == Failure::NoFill) return AdError{kNoFillCode, "no fill (ads.failure)"};
    // A draw happens only for rates strictly between 0 and 1. With a rate of 0.25, a value of 0.2
    // fills and 0.25 does not. At 1 or 0 the outcome is fixed and the generator stays untouched.
    const bool fills =
        settings.fillRate >= 1.0 || (settings.fillRate > 0.0 && random.Value() < settings.fillRate);
    if (!fills)
      return AdError{kNoFillCode, "no fill (fill rate " + Format(settings.fillRate) + ")"};
    // No error means that the load filled.
    return std::nullopt;
  }
  // True when the load ends in this step.
  static bool Due(Slot slot, double& wait, double dt) {
    if (slot != Slot::Loading) return false;
    // Counts down the caller's own variable. A wait of 0.3 with steps of 0.25 goes to 0.05 and
    // then to -0.2, so the load ends in the second step. A delay of 0 ends in the first step, even
    // one of length 0.
    wait -= dt;
    return wait <= 0.0;
  }
  // The fixed order matters when several loads end in one step: it decides which one takes the
  // next random draw and whose event is queued first.
  void StepLoads(double dt) {
    if (Due(banner, bannerWait, dt)) EndBannerLoad();
    if (Due(interstitial, interstitialWait, dt)) EndInterstitialLoad();
    if (Due(rewarded, rewardedWait, dt)) EndRewardedLoad();
  }
  void EndBannerLoad() {
    if (const auto error = DrawLoad()) {
      // Back to Empty, so that LoadBanner accepts another request; while the slot is Loading or
      // Ready it ignores them.
      banner = Slot::Empty;
      log.Warning("test ads: banner load failed (" + Describe(*error) + "); no new load follows");
      QueueError(ads.onBannerAdLoadFailedEvent, *error);
      return;
    }
    banner = Slot::Ready;
    // Counted at the load because a banner needs no separate show call: Ready is what makes
    // ShowWidgets display it.
    ++counts.bannersShown;
    log.Info("test ads: banner loaded; shown along the bottom of the screen");
    QueueEvent(ads.onBannerAdLoadedEvent);
    ShowWidgets();
  }
  void EndInterstitialLoad() {
    if (const auto error = DrawLoad()) {
      interstitial = Slot::Empty;
      log.Warning("test ads: interstitial load failed (" + Describe(*error) + ")");
      QueueError(ads.onInterstitialAdLoadFailedEvent, *error);
      return;
    }
    // The slot stays Ready until a show uses it up; meanwhile further LoadInterstitial calls are
    // ignored.
    interstitial = Slot::Ready;
    log.Info("test ads: interstitial ready");
    QueueEvent(ads.onInterstitialAdReadyEvent);
  }
  // Unlike the other two loads, a failure here raises no event; the slot simply starts loading
  // again. The game hears only of a fill, through the availability event.
  void EndRewardedLoad() {
    if (const auto error = DrawLoad()) {
      // Said once per run of failures: with no fill at all it would repeat every load delay.
      if (++rewardedFailuresInARow == 1)
        log.Warning("test ads: rewarded video load failed (" + Describe(*error) +
                    "); trying again every " + Format(settings.loadDelay) +
                    " s, said again only after the next fill");
      // The new wait is first counted down in the next Advance, so even a load delay of 0 makes
      // one attempt per step and not an endless loop.
      LoadRewarded();
      return;
    }
    rewardedFailuresInARow = 0;
    rewarded = Slot::Ready;
    log.Info("test ads: rewarded video loaded");
    Queue([this] { ads.onRewardedVideoAvailabilityChangedEvent.Invoke(true); });
  }
  void LoadRewarded() {
    // Used for the first load in Start, for the retry after a failed load and for the next video
    // after a close.
    rewarded = Slot::Loading;
    rewardedWait = settings.loadDelay;
  }

  // --- The overlay ----------------------------------------------------------------------------
  void Open(Kind kind) {
    const bool isRewarded = kind == Kind::Rewarded;
    // Elapsed time and the ended mark take their defaults, so each show begins at 0. Callers must
    // have passed ShowRefused first; nothing is checked again here.
    overlay = Overlay{kind, isRewarded ? settings.videoLength : settings.interstitialLength};
    log.Info(std::string("test ads: showing ") +
             (isRewarded ? "a rewarded video" : "an interstitial") + " of " +
             Format(overlay->length) + " s");
    if (isRewarded) {
      ++counts.rewardedShown;
      // Emptied at once, so IsRewardedVideoAvailable answers false before the queued availability
      // event goes out.
      rewarded = Slot::Empty;  // used up; the next one loads after the close
      QueueEvent(ads.onRewardedVideoAdOpenedEvent);
      Queue([this] { ads.onRewardedVideoAvailabilityChangedEvent.Invoke(false); });
      QueueEvent(ads.onRewardedVideoAdStartedEvent);
    } else {
      ++counts.interstitialsShown;
      interstitial = Slot::Empty;  // used up until the next LoadInterstitial
      QueueEvent(ads.onInterstitialAdOpenedEvent);
      QueueEvent(ads.onInterstitialAdShowSucceededEvent);
    }
    ShowWidgets();
  }
  void StepOverlay(double dt) {
    if (!overlay) return;
    using AutoClose = TestAdSettings::AutoClose;
    // Time past the length is kept, not clamped; ShowWidgets limits it for display.
    overlay->elapsed += dt;
    // Closes while `ended` is still false, which makes it an early close: a 15 second video closes
    // once 7.5 seconds have been shown and pays nothing. This path goes straight to Close, so it
    // also closes an interstitial that a press could not yet close.
    if (settings.autoClose == AutoClose::Early && overlay->length > 0.0 &&
        overlay->elapsed >= overlay->length / 2) {
      Close();
      return;
    }
    // The mark makes the steps below run once per advertisement; without it the ended event would
    // be queued again in every later frame until the close.
    if (overlay->ended || overlay->elapsed < overlay->length) return;
    overlay->ended = true;
    if (overlay->kind == Kind::Rewarded) {
      log.Info("test ads: rewarded video ended");
      QueueEvent(ads.onRewardedVideoAdEndedEvent);
    }
    // Must follow the setting of `ended`, because Close reads that mark to tell a full view from
    // an early close.
    if (settings.autoClose == AutoClose::AtEnd) Close();
  }
  bool ClosePermitted() const {
    return overlay && (overlay->kind == Kind::Rewarded || overlay->ended);
  }
  // Ends the overlay without asking ClosePermitted; the button's listener asks before it calls. A
  // call with nothing on the screen does nothing.
  void Close() {
    if (!overlay) return;
    // The copy keeps the kind and the ended mark for the steps below, since the reset destroys the
    // original.
    const Overlay shown = *overlay;
    overlay.reset();
    if (!shown.ended) ++counts.closedEarly;
    if (shown.kind == Kind::Interstitial) {
      log.Info(std::string("test ads: interstitial closed") +
               (shown.ended ? "" : " before its end"));
      QueueEvent(ads.onInterstitialAdClosedEvent);
    } else {
      CloseRewarded(shown.ended);
    }
    ShowWidgets();
  }
  // Only an ended video with client-side callbacks on queues the rewarded event. The closed event
  // and the next load follow in all three cases.
  void CloseRewarded(bool ended) {
    if (!ended) {
      log.Info("test ads: rewarded video closed before its end; no reward");
    } else if (!clientSideCallbacks) {
      log.Info(
          "test ads: rewarded video closed after its end; client-side callbacks are off, so "
          "the reward goes to the server side and no rewarded event is raised");
    } else {
      ++counts.rewardedCompleted;
      log.Info("test ads: rewarded video closed after its end; reward " + kPlacement.rewardName +
               " " + std::to_string(kPlacement.rewardAmount));
      // Queued ahead of the closed event, so the game learns of the reward before it learns of the
      // close.
      Queue([this] { ads.onRewardedVideoAdRewardedEvent.Invoke(kPlacement); });
    }
    QueueEvent(ads.onRewardedVideoAdClosedEvent);
    if (started) LoadRewarded();
  }
  // Reports a click and leaves the overlay open with its countdown running.
  void LearnMore() {
    if (!overlay) return;
    log.Info("test ads: \"learn more\" pressed; a test advertisement opens nothing");
    if (overlay->kind == Kind::Rewarded)
      Queue([this] { ads.onRewardedVideoAdClickedEvent.Invoke(kPlacement); });
    else
      QueueEvent(ads.onInterstitialAdClickedEvent);
  }
  // Returns true when the show must not go on, having logged the reason and queued the failure
  // event. The slot is not touched, so an advertisement refused by the injected failure remains
  // ready.
  bool ShowRefused(Event<const AdError&>& failed, const char* what, bool ready) {
    std::optional<AdError> error;
    // The first matching reason wins. A playing video has already emptied its slot, so a second
    // show would also count as not ready; testing the overlay first reports code 522 instead of
    // 520.
    if (overlay)
      error = AdError{kBusyCode, "another advertisement is on the screen"};
    else if (!ready)
      error = AdError{kNotReadyCode, std::string("no ") + what + " is loaded to show"};
    else if (settings.failure == TestAdSettings::Failure::ShowFailure)
      error = AdError{kShowFailureCode, "show failed (injected by ads.failure=showFailure)"};
    if (!error) return false;
    log.Warning(std::string("test ads: ") + what + " show failed (" + Describe(*error) + ")");
    QueueError(failed, *error);
    return true;
  }

  // --- Widgets --------------------------------------------------------------------------------
  void Build(Scene& scene);
  SceneObject* BuildBanner(Scene& scene, SceneObject* canvas);
  SceneObject* BuildOverlay(Scene& scene, SceneObject* canvas);
  // Brings the widgets in line with the state: what is shown, the countdown, the close control.
  void ShowWidgets() {
    Widgets& w = widgets;
    // Before Attach and after the scene is gone there is nothing to draw; loads, countdowns and
    // events work without it.
    if (!w.scene) return;
    const bool bannerShown = banner == Slot::Ready;
    // Activation is called only on a change, as this runs every frame.
    if (w.banner->activeSelf() != bannerShown) w.banner->SetActive(bannerShown);
    if (w.overlay->activeSelf() != overlay.has_value()) w.overlay->SetActive(overlay.has_value());
    if (!overlay) return;
    const bool isRewarded = overlay->kind == Kind::Rewarded;
    // Clamped because the last step usually overshoots the length. Rounding up keeps the display
    // from reaching 0 early: 4.2 of 15 seconds shown leaves 10.8, displayed as "11 s".
    const double left = std::max(0.0, overlay->length - overlay->elapsed);
    const std::string seconds = std::to_string(static_cast<int>(std::ceil(left))) + " s";
    w.kind->text = isRewarded ? "Rewarded video" : "Interstitial";
    if (isRewarded)
      w.countdown->text =
          overlay->ended ? "Reward earned: close to collect" : "Reward in " + seconds;
    else
      w.countdown->text = overlay->ended ? "You may close" : "You may close in " + seconds;
    // The bar's share of the length, limited to 1: 6 of 15 seconds give 0.4. A length of 0 shows a
    // full bar and avoids a division by zero.
    w.progress->fillAmount =
        overlay->length > 0.0
            ? static_cast<float>(std::min(1.0, overlay->elapsed / overlay->length))
            : 1.0f;
    // A rewarded video may be left at any time (for nothing); an interstitial only at its end.
    // The close listener checks the same, for a caller that invokes it directly.
    const bool closable = ClosePermitted();
    w.close->interactable = closable;
    // Gold once over: the way out (and to the reward) should catch the eye.
    w.closeImage->color = overlay->ended ? kGold : closable ? kCloseOn : kCloseOff;
    w.closeLabel->color = overlay->ended ? kInkDark : closable ? kWhite : kDim;
  }
};

// --- Widgets ----------------------------------------------------------------------------------

void TestAdMediation::State::Build(Scene& scene) {
  SceneObject* root = scene.CreateObject("Test Ads");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->planeDistance = kCanvasPlaneDistance;
  canvas->sortingOrder = kCanvasSortingOrder;
  // Set before the restamping below, from where Frame answers with the scene's count. After 5
  // Advance calls and with the scene at frame 0, a waiting entry stamped 5 would be held until
  // frame 6; lowered to 0, it goes out in frame 1.
  widgets.scene = &scene;
  // From now on frames are the scene's: what waits goes out in its next one.
  for (Queued& q : queue) q.frame = std::min(q.frame, scene.frameCount());
  widgets.banner = BuildBanner(scene, root);
  widgets.overlay = BuildOverlay(scene, root);
  // Both start hidden; the ShowWidgets call at the end turns on whatever was already loaded or
  // showing before the attach.
  widgets.banner->SetActive(false);
  widgets.overlay->SetActive(false);
  widgets.driver = root->AddComponent<TestAdDriver>();
  // From here the scene drives the SDK: each Update of the driver becomes one Advance.
  widgets.driver->advance = [this](float seconds) { ads.Advance(seconds); };
  // Clears every pointer at once. The SDK then behaves as it did before Attach, and its destructor
  // finds no driver to detach.
  widgets.driver->sceneGone = [this] { widgets = {}; };
  ShowWidgets();
}

// Draws the banner from plain rectangles and labels. The state keeps only the returned object,
// since showing and hiding it is all that changes later.
SceneObject* TestAdMediation::State::BuildBanner(Scene& scene, SceneObject* canvas) {
  // The smart size on a portrait phone: the full width, 100 pixels high.
  SceneObject* banner = MakeWidget(scene, canvas, "Test Banner", {0.5f, 0.0f}, {0, 50}, {720, 100});
  AddRect(banner, kWhite);
  AddRect(MakeWidget(scene, banner, "Edge", {0.5f, 1.0f}, {0, -2}, {720, 4}), kDim);
  SceneObject* badge = MakeWidget(scene, banner, "Ad Badge", {0.0f, 0.5f}, {56, 0}, {72, 44});
  AddRect(badge, kGold);
  AddLabel(badge, "Ad", 28, kInkDark);
  AddTextLine(scene, banner, "Title", "TEST BANNER", {20, 14}, 40, kInkDark, 520);
  AddTextLine(scene, banner, "Subtitle", "Rotunda test advertisement", {20, -24}, 22,
              Color::Hex(0x59607a), 520);
  return banner;
}

SceneObject* TestAdMediation::State::BuildOverlay(Scene& scene, SceneObject* canvas) {
  SceneObject* overlay = scene.CreateObject("Test Ad Overlay", canvas);
  auto* rect = overlay->AddComponent<RectTransform>();
  // Anchors in opposite corners with no extra size stretch the overlay over the whole canvas,
  // whatever the window's size.
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  AddRect(overlay, Color::Hex(0x10131c))->raycastTarget = true;  // nothing under it is hit

  SceneObject* header = MakeWidget(scene, overlay, "Header", {0.5f, 1.0f}, {0, -80}, {720, 160});
  AddRect(header, Color::Hex(0x1d2233));
  SceneObject* title = MakeWidget(scene, header, "Title", {0.5f, 0.5f}, {-60, 0}, {520, 66});
  AddLabel(title, "Test advertisement", 44, kWhite, TextAlignment::Left);
  // Top right, 120 pixels square: easy to hit with a thumb.
  SceneObject* close =
      MakeWidget(scene, header, "Close Button", {1.0f, 0.5f}, {-80, 0}, {120, 120});
  widgets.closeImage = AddRect(close, kCloseOn);
  widgets.closeLabel = AddLabel(close, "\xC3\x97", 80, kWhite);  // U+00D7, the multiplication sign
  widgets.close = close->AddComponent<Button>();
  // Asks again at the press, because `interactable` stops presses but not code that invokes the
  // listener itself.
  widgets.close->onClick.AddListener([this] {
    if (ClosePermitted()) Close();
  });

  // Left empty here, like the countdown below; ShowWidgets writes both texts while an overlay is
  // open.
  widgets.kind = AddTextLine(scene, overlay, "Kind", "", {0, 380}, 40, kDim);
  SceneObject* screen = MakeWidget(scene, overlay, "Screen", {0.5f, 0.5f}, {0, 120}, {600, 400});
  AddRect(screen, Color::Hex(0x2a6f97));
  AddTextLine(scene, screen, "Headline", "TEST AD", {0, 30}, 96, kWhite, 560);
  AddTextLine(scene, screen, "Note", "No real advertisement is shown", {0, -110}, 28, kWhite, 560);

  SceneObject* bar =
      MakeWidget(scene, overlay, "Progress Frame", {0.5f, 0.5f}, {0, -110}, {600, 24});
  AddRect(bar, Color::Hex(0x2b3142));
  widgets.progress =
      AddRect(MakeWidget(scene, bar, "Progress", {0.5f, 0.5f}, {0, 0}, {600, 24}), kGold);
  // A filled image is cut to its `fillAmount`, so the bar grows without its rectangle being
  // resized.
  widgets.progress->filled = true;
  widgets.progress->fillMethod = FillMethod::Horizontal;
  widgets.countdown = AddTextLine(scene, overlay, "Countdown", "", {0, -200}, 36, kWhite, 680);

  SceneObject* more =
      MakeWidget(scene, overlay, "Learn More Button", {0.5f, 0.5f}, {0, -400}, {400, 120});
  AddRect(more, Color::Hex(0x7bb4ff));
  AddLabel(more, "Learn more", 40, kInkDark);
  widgets.learnMore = more->AddComponent<Button>();
  widgets.learnMore->onClick.AddListener([this] { LearnMore(); });
  return overlay;
}

// --- The SDK's operations ---------------------------------------------------------------------

TestAdMediation::TestAdMediation(Log& log, TestAdSettings settings, std::uint64_t seed)
    : state_(std::make_unique<State>(*this, log, settings, seed)) {}

TestAdMediation::~TestAdMediation() {
  // The scene may run on without the SDK: nothing of it may call back in.
  State::Widgets& w = state_->widgets;
  // No driver means that the SDK was not attached or that the scene went first; the buttons are
  // then gone as well and must not be touched.
  if (!w.driver) return;
  w.driver->Forget();
  // The listeners capture the state as the driver's functions do, and the buttons may outlive it.
  w.close->onClick.RemoveAllListeners();
  w.learnMore->onClick.RemoveAllListeners();
}

void TestAdMediation::Attach(Scene& scene) {
  // A second canvas would replace the stored pointers and leave the first driver advancing the SDK
  // too, so time would run twice as fast.
  if (state_->widgets.scene) {
    state_->log.Error("test ads: Attach called twice; the stand-in's canvas is already in a scene");
    return;
  }
  state_->Build(scene);
}

void TestAdMediation::SetClientSideCallbacks(bool on) { state_->clientSideCallbacks = on; }

std::string TestAdMediation::AdvertiserId() const { return {}; }  // a desktop has none

void TestAdMediation::ValidateIntegration() {
  const TestAdSettings& s = state_->settings;
  state_->log.Info(
      "test ads: integration check: the test stand-in, no ad networks to check; fill rate " +
      Format(s.fillRate) + ", load delay " + Format(s.loadDelay) + " s, video " +
      Format(s.videoLength) + " s, interstitial " + Format(s.interstitialLength) + " s, failure " +
      NameOf(s.failure, kFailures) + ", auto close " + NameOf(s.autoClose, kAutoCloses) +
      ", client-side callbacks " + (state_->clientSideCallbacks ? "on" : "off"));
}

std::string TestAdMediation::EngineVersion() const { return "rotunda-test-ads 1"; }

// Shows up only in the log line of Start, so it has to be set before that call to appear there.
void TestAdMediation::SetUserId(std::string_view userId) { state_->userId = userId; }

void TestAdMediation::Start(std::string_view appKey) {
  State& s = *state_;
  if (s.startCalled) {
    s.log.Warning("test ads: Start called again; ignored, the SDK starts once per launch");
    return;
  }
  // Marked before the key is checked, which makes a refused key final for this object.
  s.startCalled = true;
  if (!IsAppKey(appKey)) {
    s.log.Error(std::string("test ads: no valid application key is set (8 lower-case hexadecimal "
                            "characters); set ") +
                kAppKeySetting + " in the settings or " + kAppKeyVariable +
                " in the environment. No advertisement loads this launch");
    return;
  }
  s.started = true;
  s.log.Info("test ads: started for user '" + s.userId + "'; serving test advertisements");
  // Rewarded videos have no load call of their own for the game; this begins the cycle that
  // failures and closes keep going.
  s.LoadRewarded();
}

void TestAdMediation::OnApplicationPause(bool paused) {
  // Holds only the passing of time in Advance. Events already queued are still delivered, and load
  // and show calls are still accepted.
  state_->paused = paused;
  state_->log.Info(paused ? "test ads: paused; loads and countdowns hold" : "test ads: resumed");
}

// The size and position are ignored: the banner has one fixed form at the bottom of the screen.
void TestAdMediation::LoadBanner(BannerSize, BannerPosition) {
  State& s = *state_;
  if (!s.started) {
    s.log.Warning("test ads: banner load failed: not started");
    // Even this immediate refusal goes through the queue, so the caller's handler does not run
    // inside its own LoadBanner call.
    s.QueueError(onBannerAdLoadFailedEvent,
                 {kNotStartedCode, "not started: no valid application key"});
    return;
  }
  if (s.banner != State::Slot::Empty) {
    s.log.Info("test ads: LoadBanner ignored; the banner is already loading or shown");
    return;
  }
  s.banner = State::Slot::Loading;
  s.bannerWait = s.settings.loadDelay;
}

void TestAdMediation::LoadInterstitial() {
  State& s = *state_;
  if (!s.started) {
    s.log.Warning("test ads: interstitial load failed: not started");
    s.QueueError(onInterstitialAdLoadFailedEvent,
                 {kNotStartedCode, "not started: no valid application key"});
    return;
  }
  // One interstitial is held at a time. Open empties the slot, so the next one can be loaded while
  // the current one is still on the screen.
  if (s.interstitial != State::Slot::Empty) {
    s.log.Info("test ads: LoadInterstitial ignored; one is already loading or ready");
    return;
  }
  s.interstitial = State::Slot::Loading;
  s.interstitialWait = s.settings.loadDelay;
}

bool TestAdMediation::IsInterstitialReady() const {
  return state_->interstitial == State::Slot::Ready;
}

void TestAdMediation::ShowInterstitial() {
  State& s = *state_;
  // All checks and the failure event are in ShowRefused; Open runs only when it found no reason to
  // refuse.
  if (s.ShowRefused(onInterstitialAdShowFailedEvent, "interstitial",
                    s.interstitial == State::Slot::Ready))
    return;
  s.Open(State::Kind::Interstitial);
}

bool TestAdMediation::IsRewardedVideoAvailable() const {
  return state_->rewarded == State::Slot::Ready;
}

void TestAdMediation::ShowRewardedVideo() {
  State& s = *state_;
  if (s.ShowRefused(onRewardedVideoAdShowFailedEvent, "rewarded video",
                    s.rewarded == State::Slot::Ready))
    return;
  s.Open(State::Kind::Rewarded);
}

void TestAdMediation::Advance(float seconds) {
  State& s = *state_;
  // Raised before anything else, so that without a scene an event queued between two calls is
  // older than this one and goes out in it.
  ++s.advances;
  if (!s.paused) {
    // Negative and NaN times become 0: clocks stand still, but a load with no wait left can still
    // end.
    const double dt = seconds > 0.0f ? seconds : 0.0;  // NaN too
    s.StepLoads(dt);
    s.StepOverlay(dt);
  }
  // Delivery comes after the steps. What they have just queued carries the current frame and waits
  // for the next one, while events from before go out now, even when paused.
  s.Deliver();
  // Last, because a handler may have shown an advertisement during the delivery.
  s.ShowWidgets();
}

bool TestAdMediation::started() const { return state_->started; }
bool TestAdMediation::overlayShown() const { return state_->overlay.has_value(); }
// False again as soon as the overlay closes, since the mark goes away with it.
bool TestAdMediation::overlayFinished() const {
  return state_->overlay.has_value() && state_->overlay->ended;
}
// Null again once the scene is gone, so callers should fetch the button anew instead of keeping
// it.
Button* TestAdMediation::closeButton() const { return state_->widgets.close; }
Button* TestAdMediation::learnMoreButton() const { return state_->widgets.learnMore; }
const TestAdCounts& TestAdMediation::counts() const { return state_->counts; }

}  // namespace rotunda
