// Settings: the three toggles restored from the store at launch, each change stored, and the
// sound and music switches silencing the audio sources end to end through AudioManager.
#include "game/shell/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/shell/audio_manager.h"
#include "runtime/ui.h"
#include "support/audio_rig.h"
#include "support/memory_preferences.h"
#include "support/recording_audio_source.h"

namespace rotunda {
namespace {

using Calls = std::vector<std::string>;

// The scene's wiring: the audio manager first (Settings reaches its sources while it is created),
// then the menu's Settings with its toggles on, each bound to its switch operation.
struct SettingsFixture {
  MemoryPreferences preferences;
  Scene scene{Services{.preferences = &preferences}};
  test::AudioRig rig{scene};
  SceneObject* audioObject = rig.object;
  AudioManager* audio = rig.audio;
  RecordingAudioSource* tutorials = rig.tutorials;
  RecordingAudioSource* music = rig.music;
  RecordingAudioSource* sfx = rig.sfx;
  SceneObject* menu = scene.CreateObject("Main Menu");
  Settings* settings = menu->AddComponent<Settings>();
  Calls switches;  // the switch operations the toggles raised, in order

  SettingsFixture() {
    settings->vibrations = AddToggle("Vibrations", [this] { settings->SwitchVibration(); });
    settings->sounds = AddToggle("Sounds", [this] { settings->SwitchSounds(); });
    settings->music = AddToggle("Music", [this] { settings->SwitchMusic(); });
  }

  Toggle* AddToggle(const std::string& name, std::function<void()> switchOperation) {
    auto* toggle = scene.CreateObject(name, menu)->AddComponent<Toggle>();
    toggle->onValueChanged.AddListener([this, name, switchOperation](bool) {
      switches.push_back(name);
      switchOperation();
    });
    return toggle;
  }

  std::optional<int> Stored(std::string_view key) const {
    if (!preferences.HasKey(key)) return std::nullopt;
    return preferences.GetInt(key);
  }
};

TEST(SettingsTest, AFreshInstallStartsWithEverythingOnAndNothingSwitched) {
  SettingsFixture f;
  f.scene.Load();
  EXPECT_TRUE(f.settings->vibrations->isOn());
  EXPECT_TRUE(f.settings->sounds->isOn());
  EXPECT_TRUE(f.settings->music->isOn());
  EXPECT_TRUE(f.switches.empty());
  EXPECT_TRUE(f.preferences.values.empty());
  EXPECT_TRUE(f.sfx->enabled() && f.music->enabled() && f.tutorials->enabled());
}

// Only a stored 1 means on; any other stored value switches the toggle off at launch, and the
// change event that raises stores 0 and silences the source through the same operation.
TEST(SettingsTest, OnlyAStoredOneRestoresAToggleOn) {
  struct Case {
    const char* name;
    int stored;
    bool on;
  };
  const Case cases[] = {
      {"one", 1, true}, {"zero", 0, false}, {"two", 2, false}, {"minus one", -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsFixture f;
    f.preferences.SetInt("useVibrations", c.stored);
    f.preferences.SetInt("useSounds", c.stored);
    f.preferences.SetInt("useMusic", c.stored);
    f.scene.Load();

    EXPECT_EQ(f.settings->vibrations->isOn(), c.on);
    EXPECT_EQ(f.settings->sounds->isOn(), c.on);
    EXPECT_EQ(f.settings->music->isOn(), c.on);
    EXPECT_EQ(f.sfx->enabled(), c.on);
    EXPECT_EQ(f.music->enabled(), c.on);
    EXPECT_EQ(f.tutorials->enabled(), c.on);
    const int expectedStored = c.on ? 1 : 0;
    EXPECT_EQ(f.Stored("useVibrations"), expectedStored);
    EXPECT_EQ(f.Stored("useSounds"), expectedStored);
    EXPECT_EQ(f.Stored("useMusic"), expectedStored);
  }
}

TEST(SettingsTest, TogglesAreRestoredVibrationsThenSoundsThenMusic) {
  SettingsFixture f;
  f.preferences.SetInt("useVibrations", 0);
  f.preferences.SetInt("useSounds", 0);
  f.preferences.SetInt("useMusic", 0);
  f.scene.Load();
  EXPECT_EQ(f.switches, (Calls{"Vibrations", "Sounds", "Music"}));
}

TEST(SettingsTest, EachChangeIsStoredAsZeroOrOne) {
  SettingsFixture f;
  f.preferences.SetInt("useSounds", 7);
  f.scene.Load();
  f.settings->sounds->SetIsOn(true);
  f.settings->vibrations->SetIsOn(false);
  EXPECT_EQ(f.Stored("useSounds"), 1);
  EXPECT_EQ(f.Stored("useVibrations"), 0);
  f.settings->vibrations->SetIsOn(true);
  EXPECT_EQ(f.Stored("useVibrations"), 1);
}

// The vibration switch is applied by the player's character; here it touches no source.
TEST(SettingsTest, VibrationSwitchTouchesNoAudioSource) {
  SettingsFixture f;
  f.scene.Load();
  f.settings->vibrations->SetIsOn(false);
  EXPECT_TRUE(f.sfx->calls.empty() && f.music->calls.empty() && f.tutorials->calls.empty());
  EXPECT_TRUE(f.sfx->enabled() && f.music->enabled() && f.tutorials->enabled());
}

TEST(SettingsTest, SoundsOffSilencesHitsAndSoundsOnReplaysNothing) {
  SettingsFixture f;
  f.scene.Load();
  f.settings->sounds->SetIsOn(false);
  f.audio->OnDoorHit(DoorStrength::Fire);
  f.audio->OnPlayerShoot(f.audio->soundEffects.shooting);
  f.settings->sounds->SetIsOn(true);

  EXPECT_TRUE(f.sfx->sounded.empty());
  EXPECT_FALSE(f.sfx->playing);
  EXPECT_EQ(f.sfx->calls, (Calls{"Stop", "ignored OneShot:fire@1", "ignored Play:shooting"}));
  EXPECT_EQ(f.music->calls, Calls{});  // the music stays out of it
}

TEST(SettingsTest, MusicOffSilencesTheGameplayMusicTheTutorialAndBothJingles) {
  SettingsFixture f;
  f.scene.Load();
  f.audio->StartGameplayMusic();
  f.settings->music->SetIsOn(false);
  f.audio->OnPlayerLose(f.audio->music.lost);
  f.audio->OnPlayerWin(f.audio->music.winning);
  f.audio->OnTutorialsStart(f.audio->music.tutorials, f.audio->music.gamePlay);
  f.audio->OnGameResume();

  EXPECT_FALSE(f.music->playing);
  EXPECT_FALSE(f.tutorials->playing);
  EXPECT_EQ(f.music->sounded, Calls{"gamePlay"});  // from before the switch only
  EXPECT_TRUE(f.tutorials->sounded.empty());
  EXPECT_TRUE(f.sfx->enabled());  // sounds stay on
}

TEST(SettingsTest, MusicBackOnResumesTheGameplayMusicWhereItWasHeld) {
  SettingsFixture f;
  f.scene.Load();
  f.audio->StartGameplayMusic();
  f.settings->music->SetIsOn(false);
  f.audio->OnGameResume();  // stays silent while switched off
  EXPECT_FALSE(f.music->playing);

  f.settings->music->SetIsOn(true);
  EXPECT_TRUE(f.music->playing);
  EXPECT_EQ(f.music->sounded, (Calls{"gamePlay", "Resume:gamePlay"}));
  EXPECT_EQ(f.music->calls, (Calls{"Play:gamePlay", "Pause", "ignored Resume", "Resume"}));
  EXPECT_EQ(f.tutorials->calls, (Calls{"Pause", "Resume"}));
}

}  // namespace
}  // namespace rotunda
