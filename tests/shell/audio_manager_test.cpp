// AudioManager: which source each game event uses, how it plays there, and which buttons click.
#include "game/shell/audio_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/ui.h"
#include "support/audio_rig.h"
#include "support/recorder.h"
#include "support/recording_audio_source.h"

namespace rotunda {
namespace {

using Calls = std::vector<std::string>;

// Members are built in the order they are declared: the scene, then the rig that works on it, then
// the shorthand pointers read from the rig. Moving a pointer above the rig would read it before it
// is built.
struct AudioFixture {
  Scene scene{Services{}};
  test::AudioRig rig{scene};
  SceneObject* audioObject = rig.object;
  AudioManager* audio = rig.audio;
  RecordingAudioSource* tutorials = rig.tutorials;
  RecordingAudioSource* music = rig.music;
  RecordingAudioSource* sfx = rig.sfx;

  Button* AddButton(const std::string& name) {
    return scene.CreateObject(name)->AddComponent<Button>();
  }
};

TEST(AudioManagerTest, RegistersItselfWhenCreated) {
  AudioFixture f;
  // The pointer is static and may still hold a value from an earlier test, so it is cleared to
  // prove that this Load sets it.
  AudioManager::audioManager = nullptr;
  f.scene.Load();
  EXPECT_EQ(AudioManager::audioManager, f.audio);
}

// Buttons loaded before the first frame click, switched off or not; a later one stays silent.
TEST(AudioManagerTest, OnlyButtonsLoadedBeforeTheFirstFrameGetTheClickSound) {
  AudioFixture f;
  Button* active = f.AddButton("Play");
  Button* inactive = f.AddButton("Resume");
  // Switched off before loading, so the search for buttons has to reach inactive objects too.
  inactive->gameObject()->SetActive(false);
  f.scene.Load();
  test::RunFrame(f.scene);
  Button* late = f.AddButton("Made Later");

  EXPECT_EQ(f.audio->Objs, (std::vector<Button*>{active, inactive}));
  active->onClick.Invoke();
  inactive->onClick.Invoke();
  late->onClick.Invoke();
  EXPECT_EQ(f.sfx->calls, (Calls{"Play:icon", "Play:icon"}));
  // An empty listener list shows that the late button was never wired, not just that its click
  // made no sound.
  EXPECT_EQ(late->onClick.size(), 0u);
}

// Each event, acted on a fresh fixture, and the requests every source received.
struct EventCase {
  const char* name;
  // Receives the manager as an argument, since the table exists before any fixture does. The clips
  // are therefore looked up when the case runs.
  std::function<void(AudioManager&)> act;
  // Each list is compared whole and in order, so an empty one means that the source must receive
  // no request at all.
  Calls tutorials, music, sfx;
};

const EventCase kEventCases[] = {
    {"ShootReplacesTheEffectClipAndPlaysIt",
     [](AudioManager& a) { a.OnPlayerShoot(a.soundEffects.shooting); },
     {},
     {},
     {"Play:shooting"}},
    {"FireDoorStopsTheEffectsThenPlaysFireOnce",
     [](AudioManager& a) { a.OnDoorHit(DoorStrength::Fire); },
     {},
     {},
     {"Stop", "OneShot:fire@1"}},
    {"IceDoor",
     [](AudioManager& a) { a.OnDoorHit(DoorStrength::Ice); },
     {},
     {},
     {"Stop", "OneShot:ice@1"}},
    {"GrassDoor",
     [](AudioManager& a) { a.OnDoorHit(DoorStrength::Grass); },
     {},
     {},
     {"Stop", "OneShot:grass@1"}},
    {"ElectricalDoor",
     [](AudioManager& a) { a.OnDoorHit(DoorStrength::Electrical); },
     {},
     {},
     {"Stop", "OneShot:electric@1"}},
    {"BrickDoor",
     [](AudioManager& a) { a.OnDoorHit(DoorStrength::Brick); },
     {},
     {},
     {"Stop", "OneShot:rock@1"}},
    {"DoorKindOutsideTheTableOnlyStops",
     [](AudioManager& a) { a.OnDoorHit(static_cast<DoorStrength>(5)); },
     {},
     {},
     {"Stop"}},
    // Boss values are one lower than the door values of the same kind.
    {"IceBoss",
     [](AudioManager& a) { a.OnBossFight(BossStrength::Ice); },
     {},
     {},
     {"Stop", "OneShot:ice@1"}},
    {"GrassBoss",
     [](AudioManager& a) { a.OnBossFight(BossStrength::Grass); },
     {},
     {},
     {"Stop", "OneShot:grass@1"}},
    {"ElectricalBoss",
     [](AudioManager& a) { a.OnBossFight(BossStrength::Electrical); },
     {},
     {},
     {"Stop", "OneShot:electric@1"}},
    {"BrickBoss",
     [](AudioManager& a) { a.OnBossFight(BossStrength::Brick); },
     {},
     {},
     {"Stop", "OneShot:rock@1"}},
    {"BossKindOutsideTheTableOnlyStops",
     [](AudioManager& a) { a.OnBossFight(static_cast<BossStrength>(-1)); },
     {},
     {},
     {"Stop"}},
    {"SecondStartGameplayMusicDoesNotRestartIt",
     [](AudioManager& a) {
       // Two calls must give a single Play, because another one would start the tune again from
       // its beginning.
       a.StartGameplayMusic();
       a.StartGameplayMusic();
     },
     {},
     {"Play:gamePlay"},
     {}},
    {"TutorialLoopsItsTuneAndPausesTheGameplayMusic",
     [](AudioManager& a) {
       // The end of the tutorial sends the music source nothing, so the Pause from the start
       // remains its only request over both calls.
       a.OnTutorialsStart(a.music.tutorials, a.music.gamePlay);
       a.OnTutorialsEnd();
     },
     {"Play:tutorials", "Stop"},
     {"Pause"},
     {}},
    {"PauseAndResumeActOnTheMusicSource",
     [](AudioManager& a) {
       a.OnGamePause();
       a.OnGameResume();
     },
     {},
     {"Pause", "Resume"},
     {}},
    {"JinglesPlayOverTheMusicAtHalfVolume",
     [](AudioManager& a) {
       // No Pause or Stop is expected around the jingles, which is what lets the gameplay music
       // run on beneath them.
       a.OnPlayerLose(a.music.lost);
       a.OnPlayerWin(a.music.winning);
     },
     {},
     {"OneShot:lost@0.5", "OneShot:winning@0.5"},
     {}},
};

TEST(AudioManagerTest, EachEventReachesItsSourceOnly) {
  for (const EventCase& c : kEventCases) {
    SCOPED_TRACE(c.name);
    // Recorded calls pile up and StartGameplayMusic changes the manager's state, so a shared
    // fixture would let one case affect the next. As nothing is cleared after Load, loading must
    // send no requests either.
    AudioFixture f;
    f.scene.Load();
    c.act(*f.audio);
    EXPECT_EQ(f.tutorials->calls, c.tutorials);
    EXPECT_EQ(f.music->calls, c.music);
    EXPECT_EQ(f.sfx->calls, c.sfx);
  }
}

TEST(AudioManagerTest, AHitLeavesTheEffectSourcesClipAsItWas) {
  AudioFixture f;
  f.scene.Load();
  f.audio->OnPlayerShoot(f.audio->soundEffects.shooting);
  f.audio->OnDoorHit(DoorStrength::Ice);
  // The shot sets the source's own clip and the hit goes out as a one-shot, so the name is still
  // the shot's even after the Stop that comes with the hit.
  EXPECT_EQ(f.sfx->clip.name, "shooting");
}

TEST(AudioManagerTest, GameplayMusicLoopsAndAJingleLeavesItPlaying) {
  AudioFixture f;
  f.scene.Load();
  f.audio->StartGameplayMusic();
  f.audio->OnPlayerLose(f.audio->music.lost);
  EXPECT_FALSE(f.audio->firstTime);
  EXPECT_TRUE(f.music->loop);
  EXPECT_TRUE(f.music->playing);
  EXPECT_EQ(f.music->playingClip.name, "gamePlay");
  // This list holds what was heard, without the "Play:" prefix. The jingle is added after the
  // tune, while playingClip still names the tune.
  EXPECT_EQ(f.music->sounded, (Calls{"gamePlay", "lost@0.5"}));
}

TEST(AudioManagerTest, TutorialTuneLoops) {
  AudioFixture f;
  f.scene.Load();
  f.audio->OnTutorialsStart(f.audio->music.tutorials, f.audio->music.gamePlay);
  // The table of events cannot show looping, since a recorded Play does not mention it; the flag
  // is checked on the source here.
  EXPECT_TRUE(f.tutorials->loop);
  EXPECT_EQ(f.tutorials->playingClip.name, "tutorials");
}

}  // namespace
}  // namespace rotunda
