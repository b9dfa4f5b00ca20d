// Timed routines and delayed calls: when each step runs, and when a routine ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recorder.h"

namespace rotunda {
namespace {

using test::RunFrame;

class Host : public Component {};

struct RoutineFixture : testing::Test {
  Scene scene{Services{}};
  Host* host = scene.CreateObject("Host")->AddComponent<Host>();
  std::vector<std::string> log;

  void SetUp() override { scene.Load(); }
  // The frame's entry is pushed after the frame has run, so whatever a routine logs during frame 2
  // stands between "f1" and "f2".
  void Frames(int n, float seconds = 0.1f) {
    for (int i = 0; i < n; ++i) {
      RunFrame(scene, seconds);
      log.push_back("f" + std::to_string(scene.frameCount()));
    }
  }
};

// Keeps a reference to the log across its waits, so the log has to live as long as the routine may
// still be resumed.
Routine Steps(std::vector<std::string>& log) {
  log.push_back("step1");
  co_await NextFrame{};
  log.push_back("step2");
  co_await WaitForSeconds{0.25f};
  log.push_back("step3");
}

TEST_F(RoutineFixture, FirstStepRunsAtOnceThenWaitsFramesAndSeconds) {
  host->StartCoroutine(Steps(log));
  log.push_back("started");
  Frames(5);  // 0.1 s frames: the 0.25 s wait started in frame 1 ends in frame 4 (t = 0.4)
  const std::vector<std::string> expected = {"step1", "started", "step2", "f1", "f2",
                                             "f3",    "step3",   "f4",    "f5"};
  EXPECT_EQ(log, expected);
}

TEST_F(RoutineFixture, RoutineEndsWhenItsObjectGoesOffEvenIfSwitchedBackOn) {
  RoutineHandle h = host->StartCoroutine(Steps(log));
  // Off and on again before any frame runs: the routine ends at the switch-off itself, so step2
  // never appears.
  host->gameObject()->SetActive(false);
  host->gameObject()->SetActive(true);
  Frames(4);
  EXPECT_FALSE(scene.IsRoutineRunning(h));
  EXPECT_EQ(log, (std::vector<std::string>{"step1", "f1", "f2", "f3", "f4"}));
}

TEST_F(RoutineFixture, DisablingTheHostComponentDoesNotEndTheRoutine) {
  host->StartCoroutine(Steps(log));
  host->SetEnabled(false);
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"step1", "step2", "f1"}));
}

TEST_F(RoutineFixture, StartingOnAnInactiveObjectGivesNoHandle) {
  host->gameObject()->SetActive(false);
  // The empty log shows that calling Steps only creates the routine. Its first step runs when
  // StartCoroutine accepts it, and here that does not happen.
  EXPECT_FALSE(host->StartCoroutine(Steps(log)));
  EXPECT_TRUE(log.empty());
}

TEST_F(RoutineFixture, StoppedByHandleAndWaitUntilAndWaitForAnother) {
  bool open = false;
  // The lambdas are named locals because a coroutine reaches its captures through the closure
  // object; a temporary closure would be gone by the first resume.
  auto waiter = [&]() -> Routine {
    co_await WaitUntil{[&] { return open; }};
    log.push_back("opened");
  };
  RoutineHandle stopped = host->StartCoroutine(Steps(log));
  host->StopCoroutine(stopped);
  RoutineHandle inner = host->StartCoroutine(waiter());
  auto outer = [&]() -> Routine {
    co_await inner;
    log.push_back("after inner");
  };
  host->StartCoroutine(outer());
  Frames(2);
  // The condition turns true between frames 2 and 3, so the waiter notices it in frame 3.
  open = true;
  Frames(2);
  // The waiting routine resumes in the frame in which the awaited one ends.
  const std::vector<std::string> expected = {"step1",       "f1", "f2", "opened",
                                             "after inner", "f3", "f4"};
  EXPECT_EQ(log, expected);
}

// With 0.1 s frames, "a" is due at 0.15 and fires in frame 2 at 0.2, although it was queued
// second. "b" and "c" share a due time and keep the order in which they were queued.
TEST_F(RoutineFixture, DelayedCallsFireOnTheFirstFrameAtOrAfterTheirTimeInOrder) {
  host->Invoke([&] { log.push_back("b"); }, 0.3f);
  host->Invoke([&] { log.push_back("a"); }, 0.15f);
  host->Invoke([&] { log.push_back("c"); }, 0.3f);
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"f1", "a", "f2", "b", "c", "f3"}));
}

TEST_F(RoutineFixture, ARoutineMaySwitchItsOwnObjectOff) {
  auto selfStop = [&]() -> Routine {
    co_await NextFrame{};
    // Ends the routine from inside its own step: the code up to the next co_await still runs, and
    // the routine is not resumed after it.
    host->gameObject()->SetActive(false);
    log.push_back("after switch-off");  // the step still finishes
    co_await NextFrame{};
    log.push_back("never");
  };
  host->StartCoroutine(selfStop());
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"after switch-off", "f1", "f2", "f3"}));
}

}  // namespace
}  // namespace rotunda
