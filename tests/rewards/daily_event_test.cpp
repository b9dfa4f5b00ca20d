// The daily event over a time service the test answers: the window's edges, the phases with the
// check between them, failed and malformed fetches with their growing waits, and a window the
// scene got wrong.
#include "game/rewards/daily_event.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "game/rewards/time_manager.h"
#include "runtime/scene.h"
#include "runtime/ui.h"
#include "support/fake_web_requests.h"
#include "support/recorder.h"
#include "support/recording_log.h"

namespace rotunda {
namespace {

const std::string kSoon = DailyEvent::kSoonLabel;
const std::string kStarted = DailyEvent::kStartedLabel;

// A time manager and the event's button with its label. Set the window, then Load().
struct EventScene {
  RecordingLog log;
  FakeWebRequests web;
  Scene scene{Services{.log = &log, .webRequests = &web}};
  TimeManager* time = nullptr;
  DailyEvent* event = nullptr;
  Button* button = nullptr;
  Text* label = nullptr;

  EventScene(const char* start, const char* end) {
    time = scene.CreateObject("TimeManager")->AddComponent<TimeManager>();
    time->_url = "http://time.test/time.php";
    SceneObject* object = scene.CreateObject("Event");
    button = object->AddComponent<Button>();
    label = scene.CreateObject("Label", object)->AddComponent<Text>();
    event = object->AddComponent<DailyEvent>();
    event->timerButton = button;
    event->timeLabel = label;
    event->StartTime = start;
    event->EndTime = end;
  }

  // Start-up: the first frame asks the service.
  void Load() {
    scene.Load();
    Frame(0.0f);
  }
  void Frame(float seconds) { test::RunFrame(scene, seconds); }
  // The service answers every open request with this time of day; then frames without time pass
  // until the event has taken the answer in and shown it.
  void Answer(const std::string& timeOfDay) {
    for (std::size_t i = 0; i < web.requests.size(); ++i)
      if (!web.requests[i].reply->done) web.Answer(i, "2024-05-01/" + timeOfDay);
    Settle();
  }
  void Settle() {
    for (int i = 0; i < 10 && !event->timerSet; ++i) Frame(0.0f);
    Frame(0.0f);
  }
  std::size_t OpenRequests() const {
    std::size_t open = 0;
    for (const auto& r : web.requests) open += r.reply->done ? 0 : 1;
    return open;
  }
};

TEST(DailyEvent, BothEndsOfTheWindowCountAsInsideIt) {
  struct Case {
    const char* name;
    const char* start;
    const char* end;
    const char* now;  // the service's time of day
    std::string label;
    bool pressable;
  };
  const Case cases[] = {
      {"a second before the start", "18:00:00", "20:00:00", "17:59:59", kSoon + "00:00:01", false},
      {"long before the start", "18:00:00", "20:00:00", "06:30:15", kSoon + "11:29:45", false},
      {"at the start", "18:00:00", "20:00:00", "18:00:00", kStarted + "02:00:00", true},
      {"inside", "18:00:00", "20:00:00", "19:15:30", kStarted + "00:44:30", true},
      {"at the end", "18:00:00", "20:00:00", "20:00:00", kStarted + "00:00:00", true},
      {"a second after the end", "18:00:00", "20:00:00", "20:00:01", DailyEvent::kOverLabel, false},
      // A window across midnight is never entered.
      {"across midnight, before its start", "22:00:00", "02:00:00", "01:00:00", kSoon + "21:00:00",
       false},
      {"across midnight, after its start", "22:00:00", "02:00:00", "23:00:00",
       DailyEvent::kOverLabel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventScene e(c.start, c.end);
    e.Load();
    EXPECT_EQ(e.label->text, DailyEvent::kCheckingLabel);
    EXPECT_FALSE(e.button->interactable);
    e.Answer(c.now);
    EXPECT_EQ(e.label->text, c.label);
    EXPECT_EQ(e.button->interactable, c.pressable);
  }
}

TEST(DailyEvent, EachCountdownThatRunsOutIsConfirmedByTheServiceBeforeTheNextPhase) {
  EventScene e("18:00:00", "18:00:05");
  e.Load();
  e.Answer("17:59:58");
  EXPECT_EQ(e.label->text, kSoon + "00:00:02");
  e.Frame(1.0f);
  EXPECT_EQ(e.label->text, kSoon + "00:00:01");
  EXPECT_EQ(e.OpenRequests(), 0u);

  e.Frame(1.0f);
  EXPECT_EQ(e.label->text, kSoon + "00:00:00");
  EXPECT_EQ(e.OpenRequests(), 1u);
  // The frames ran ahead of the service: the countdown is set up again with the time left.
  e.Answer("17:59:59");
  EXPECT_EQ(e.label->text, kSoon + "00:00:01");
  EXPECT_FALSE(e.button->interactable);
  e.Frame(1.0f);
  e.Answer("18:00:00");
  EXPECT_EQ(e.label->text, kStarted + "00:00:05");
  EXPECT_TRUE(e.button->interactable);

  e.Frame(2.5f);
  EXPECT_EQ(e.label->text, kStarted + "00:00:02");
  e.Frame(2.5f);
  EXPECT_EQ(e.OpenRequests(), 1u);
  e.Answer("18:00:06");
  EXPECT_EQ(e.label->text, DailyEvent::kOverLabel);
  EXPECT_FALSE(e.button->interactable);
  // The end holds: nothing more is asked.
  e.Frame(60.0f);
  EXPECT_EQ(e.label->text, DailyEvent::kOverLabel);
  EXPECT_EQ(e.OpenRequests(), 0u);
}

TEST(DailyEvent, AFailedOrMalformedFetchKeepsCheckingAfterGrowingWaits) {
  EventScene e("18:00:00", "20:00:00");
  e.Load();
  // The time manager's own start-up fetch is answered well; the event's fails.
  ASSERT_EQ(e.web.requests.size(), 2u);
  e.web.Answer(0, "2024-05-01/12:00:00");

  struct Failure {
    const char* name;
    int status;  // 0: no answer at all
    const char* body;
    float wait;  // seconds before the next request
  };
  const Failure failures[] = {
      {"no network", 0, "", 10.0f},
      {"an error page", 500, "<html>busy</html>", 20.0f},
      {"no \"/\"", 200, "12:00:00", 40.0f},
      {"a time that does not parse", 200, "2024-05-01/noon", 60.0f},
      {"the wait stays at a minute", 200, "", 60.0f},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    const std::size_t last = e.web.requests.size() - 1;
    if (f.status == 0)
      e.web.Fail(last, "Could not resolve host");
    else
      e.web.Answer(last, f.body, f.status);
    e.Frame(0.0f);
    e.Frame(0.0f);
    EXPECT_EQ(e.label->text, DailyEvent::kCheckingLabel);
    EXPECT_FALSE(e.button->interactable);
    e.Frame(f.wait - 0.5f);
    EXPECT_EQ(e.web.requests.size(), last + 1) << "asked again too early";
    e.Frame(0.5f);
    EXPECT_EQ(e.web.requests.size(), last + 2);
  }
  EXPECT_FALSE(e.event->timerSet);
  e.Answer("19:00:00");
  EXPECT_EQ(e.label->text, kStarted + "01:00:00");
}

TEST(DailyEvent, AWindowThatDoesNotParseSwitchesTheEventOffAndSaysWhichField) {
  struct Case {
    const char* start;
    const char* end;
    const char* named;  // in the error line
  };
  const Case cases[] = {
      {"25:00:00", "20:00:00", "StartTime '25:00:00' is not a time span"},
      {"18:00:00", "", "EndTime '' is not a time span"},
      {"6 pm", "8 pm", "StartTime '6 pm'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    EventScene e(c.start, c.end);
    e.Load();
    EXPECT_TRUE(e.log.Contains(c.named));
    EXPECT_TRUE(e.log.Contains("data/scene.json"));
    EXPECT_FALSE(e.event->enabled());
    EXPECT_FALSE(e.button->interactable);
    EXPECT_EQ(e.web.requests.size(), 1u) << "only the time manager's own fetch";
  }
}

TEST(DailyEvent, SwitchedOffDuringACountdownItCountsTheTimeThatPassedMeanwhile) {
  EventScene e("18:00:00", "20:00:00");
  e.Load();
  e.Answer("17:00:00");
  EXPECT_EQ(e.label->text, kSoon + "01:00:00");

  e.event->gameObject()->SetActive(false);      // the menu is off during a run
  for (int i = 0; i < 600; ++i) e.Frame(1.0f);  // ten minutes pass while no frame reaches it
  e.event->gameObject()->SetActive(true);
  e.Frame(1.0f / 60.0f);
  EXPECT_EQ(e.label->text, kSoon + "00:49:59");
  EXPECT_EQ(e.OpenRequests(), 0u) << "the service is asked only when a countdown runs out";
}

}  // namespace
}  // namespace rotunda
