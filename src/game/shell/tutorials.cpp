/*
 * Opens and closes the two tutorial views together with their music. ShowTutorial picks one or the
 * other from two stored keys, and PrivacyPolicy calls it while closing its own screen.
 */
#include "game/shell/tutorials.h"

#include "game/run/main_menu.h"
#include "game/shell/audio_manager.h"
#include "game/shell/privacy_policy.h"
#include "game/state/saved_state.h"
#include "platform/preferences.h"

namespace rotunda {

// Once this has run, ShowTutorial no longer opens the views, since it needs this key at 0.
void Tutorials::Start() { services().preferences->SetInt(saved::kFirstInstall.name, 1); }

void Tutorials::ShowTutorial() {
  Preferences& preferences = *services().preferences;
  // Install key 0 with policy key 1 opens the tutorial; 1 with 1, or 0 with 0, closes it.
  if (saved::Read(preferences, saved::kFirstInstall) != 0 ||
      saved::Read(preferences, saved::kAcceptedPolicy) != 1) {
    CloseTutorials();
    return;
  }
  OpenTurorials();
  preferences.SetInt(saved::kFirstInstall.name, 1);
}

void Tutorials::OpenTurorials() {
  AudioManager& audio = *AudioManager::audioManager;
  audio.OnTutorialsStart(audio.music.tutorials, audio.music.gamePlay);
  tutorialsBG->SetActive(true);
  tutorials->SetActive(true);
  if (MainMenu::mainMenu->isPaused) audio.OnGamePause();
}

// From the pause panel the gameplay music comes back; from the menu it stays paused.
void Tutorials::CloseTutorials() {
  AudioManager& audio = *AudioManager::audioManager;
  audio.OnTutorialsEnd();
  tutorialsBG->SetActive(false);
  tutorials->SetActive(false);
  if (MainMenu::mainMenu->isPaused) audio.OnGameResume();
}

bool Tutorials::OpenPrivacyPolicyLink() { return OpenPrivacyPolicyPage(services()); }

}  // namespace rotunda
