// The run events the game's components tell as things happen in a run, and the two readers that
// count them: the run report's figures and the simulator's run line.
#include "platform/run_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/screens/lose_screen.h"
#include "run/run_scene.h"
#include "scene/run_statistics.h"
#include "sim/run_probe.h"

namespace rotunda {
namespace {

using runtest::RunScene;
using runtest::RunSceneOptions;

// "<kind> <room>", then the tokens and their source, or the detail.
std::string Describe(const RunEvent& e) {
  std::string line = std::string(NameOf(e.kind)) + " " + std::to_string(e.room);
  // Only earned tokens have a source to show: 40 tokens for passing room 1 read "TokensEarned 1 40
  // Room". The event's time is left out of the line, so expectations do not depend on it.
  if (e.kind == RunEventKind::TokensEarned)
    line += " " + std::to_string(e.amount) + " " + NameOf(e.source);
  if (e.kind == RunEventKind::TokensSpent) line += " " + std::to_string(e.amount);
  if (!e.detail.empty()) line += " " + e.detail;
  return line;
}

// Turns each event into text as it is told, so a whole run compares as one list of strings.
struct EventLines final : RunEvents {
  std::vector<std::string> lines;
  void Tell(const RunEvent& e) override { lines.push_back(Describe(e)); }
};

TEST(RunEvents, EachIsToldWhereItHappensInOrder) {
  struct Case {
    const char* name;
    RunSceneOptions options;
    std::function<void(RunScene&)> act;  // after the play press
    std::vector<std::string> expected;
  };
  // The fourth pool stays empty; the pool draws used below, 0 and 80, do not pick it.
  const RunSceneOptions bosses{.bossPoolSizes = {2, 2, 2, 0}};
  const Case cases[] = {
      {"a door contact is a hit of the door's kind",
       {},
       [](RunScene& s) {
         s.player().OnCollisionEnter2D({s.CurrentDoor().gameObject(), nullptr});
       },
       {"DoorHit 1 Fire"}},
      {"a boss contact is a hit of the boss",
       {},
       [](RunScene& s) { s.PlayerTouches("Boss"); },
       {"DoorHit 1 Boss"}},
      {"a wall contact with a life left is a hit only",
       {},
       [](RunScene& s) {
         // The contact takes one of two lives, so no RunLost follows.
         s.player().lives = 2;
         s.PlayerTouches("Wall");
       },
       {"WallHit 1"}},
      {"a wall contact with the last life loses the run, once",
       {},
       [](RunScene& s) {
         // The second contact comes when the run is already lost: it is still told as a hit, but
         // must not lose the run again.
         s.PlayerTouches("Wall");
         s.PlayerTouches("Wall");
       },
       {"WallHit 1", "RunLost 1", "WallHit 1"}},
      {"a passed room pays forty and the next room comes up",
       {},
       [](RunScene& s) {
         // The event names the room just passed, not the one coming up, so the second call reports
         // room 2.
         s.menu->PassLevel();
         s.menu->PassLevel();
       },
       {"RoomPassed 1", "TokensEarned 1 40 Room", "RoomPassed 2", "TokensEarned 2 40 Room"}},
      {"a boss room coming up is a boss reached",
       bosses,
       [](RunScene& s) {
         s.Frame();
         s.EnterBossRoom();
       },
       {"BossReached 1"}},
      {"a beaten boss pays forty, then its reward and a hundred",
       bosses,
       [](RunScene& s) {
         s.Frame();
         // The draws are 80 for the pool, 1 for the index and 2 for the behaviour. A pool draw of
         // 80 lands in the Rare pool, whose reward also happens to be 80. The boss payment is
         // therefore 80 + 100 = 180, told apart from the room's 40.
         s.EnterBossRoom({80, 1, 2});  // reward 80
         s.menu->PassLevel();
       },
       {"BossReached 1", "RoomPassed 1", "TokensEarned 1 40 Room", "BossBeaten 1",
        "TokensEarned 1 180 Boss"}},
      {"a continue goes on in the same room",
       {},
       [](RunScene& s) {
         // The scene's own screens are bare objects without components, so a LoseScreen is made
         // and wired here.
         SceneObject* screen = s.scene.CreateObject("Lose");
         screen->SetActive(false);  // shown or not, its continue is the same
         auto* lose = screen->AddComponent<LoseScreen>();
         lose->pauseBtn = s.pauseButton;
         lose->stage = s.stageGroup;
         // The run has to be lost first, so that there is something to continue.
         s.PlayerTouches("Wall");
         lose->ContinueLevel();
       },
       {"WallHit 1", "RunLost 1", "Continued 1"}},
      {"the menu back after a run",
       {},
       [](RunScene& s) { s.menu->BackToMainMenu(); },
       {"MenuShown 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScene s(c.options);
    EventLines events;
    // The services are changed before Load, so that the event told during start-up already reaches
    // the listener.
    Services services = s.scene.services();
    services.runEvents = &events;
    s.scene.SetServices(services);
    s.Load();
    ASSERT_EQ(events.lines, std::vector<std::string>{"MenuShown 0"});
    s.menu->StartGamePlay();
    ASSERT_EQ(events.lines.back(), "RunStarted 1 0Common");
    // Drops the start-up and play press lines, so a case lists only what its own action caused.
    events.lines.clear();

    c.act(s);

    EXPECT_EQ(events.lines, c.expected);
  }
}

RunEvent Event(RunEventKind kind, int room, double time = 0.0, std::string detail = {}) {
  RunEvent e;
  e.kind = kind;
  e.room = room;
  e.time = time;
  e.detail = std::move(detail);
  return e;
}
// Room, time and source keep their defaults; the figures checked below do not need them.
RunEvent Tokens(RunEventKind kind, int amount) {
  RunEvent e;
  e.kind = kind;
  e.amount = amount;
  return e;
}

// One stream read by both: the report counts the session, the probe one run from its play press.
TEST(RunEvents, TheReportAndTheSimulatorCountTheSameStream) {
  using K = RunEventKind;
  // One run with a continue and a loss after it, then the start of a second run. The second run
  // makes the two readers disagree: the report counts it, the probe does not.
  const std::vector<RunEvent> stream = {
      Event(K::MenuShown, 0),  // start-up: no run yet
      Event(K::RunStarted, 1, 2.0, "1Rare"),
      Event(K::DoorHit, 1, 3.0, "Ice"),
      Event(K::DoorHit, 1, 3.5, "Ice"),
      Event(K::RoomPassed, 1),
      Tokens(K::TokensEarned, 40),
      Event(K::BossReached, 2),
      Event(K::DoorHit, 2, 5.0, "Boss"),
      Event(K::RoomPassed, 2),
      Event(K::BossBeaten, 2),
      Tokens(K::TokensEarned, 150),
      Event(K::CardTurned, 2),
      Tokens(K::TokensSpent, 500),
      Event(K::WallHit, 3),
      Event(K::RunLost, 3, 9.0),
      Event(K::Continued, 3),
      Event(K::WallHit, 3),
      Event(K::RunLost, 3, 12.5),
      Event(K::MenuShown, 0),
      // The next run is not this probe's.
      Event(K::RunStarted, 1, 20.0, "1Rare"),
      Event(K::RoomPassed, 1),
  };
  RunStatistics report;
  sim::RunProbe probe;
  RunEventStream events;
  events.Listen(&report);
  events.Listen(&probe);
  for (const RunEvent& e : stream) events.Tell(e);

  // The report spans both runs: rooms 1 and 2 of the first and room 1 of the second make three
  // passed. The boss contact is one of the three door hits, and a loss counts even when it was
  // continued.
  EXPECT_EQ(report.runsStarted, 2);
  EXPECT_EQ(report.roomsPassed, 3);
  EXPECT_EQ(report.runsLost, 2);
  EXPECT_EQ(report.continues, 1);
  EXPECT_EQ(report.doorHits, 3);
  EXPECT_EQ(report.wallHits, 2);

  // The first loss did not end the run for the probe, since the continue after it is counted
  // below.
  ASSERT_TRUE(probe.over());
  sim::RunLine expected;
  expected.character = "1Rare";
  expected.roomsReached = 3;
  expected.bossesReached = 1;
  expected.bossesBeaten = 1;
  expected.cardsTurned = 1;
  expected.continues = 1;
  // Spending is subtracted, so the figure can fall below zero: here it is -310.
  expected.tokensEarned = 40 + 150 - 500;
  // Runs from the play press to the last loss, 10.5 seconds, straight through the continue. The
  // MenuShown event after it carries time 0, so it cannot supply the end.
  expected.secondsPlayed = 12.5 - 2.0;
  expected.doorHits = {{"Ice", 2}, {"Boss", 1}};
  expected.wallLosses = {{3, 2}};
  // Comparing the JSON text checks every field that ToJson writes at once.
  EXPECT_EQ(sim::ToJson(probe.line()), sim::ToJson(expected));
  EXPECT_EQ(probe.startTime(), 2.0);
}

TEST(RunEvents, WithLossesEndingTheRunTheProbeStopsAtTheFirst) {
  sim::RunProbe probe;
  // Has to be set before the loss is told, as it decides whether that loss closes the run.
  probe.overAtLoss = true;
  for (const RunEvent& e :
       {Event(RunEventKind::RunStarted, 1, 1.0, "0Common"), Event(RunEventKind::RunLost, 1, 4.0),
        Event(RunEventKind::Continued, 1)})
    probe.Tell(e);
  EXPECT_TRUE(probe.over());
  // The Continued event arrives after the probe has finished and is ignored; the time is 4.0 -
  // 1.0.
  EXPECT_EQ(probe.line().continues, 0);
  EXPECT_EQ(probe.line().secondsPlayed, 3.0);
}

}  // namespace
}  // namespace rotunda
