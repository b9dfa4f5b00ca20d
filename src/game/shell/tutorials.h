// Tutorials: the how-to-play views with their own looping music, opened from the help controls of
// the menu and the pause panel, and once by itself after the policy is first accepted while the
// component's object is still off.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class Tutorials : public Component {
 public:
  SceneObject* tutorialsBG = nullptr;  // not owned; the background view
  SceneObject* tutorials = nullptr;    // not owned; the tutorial view

  void Start() override;  // "FIRST_INSTALL" := 1

  // Opens the tutorial only on the first launch with the policy accepted; closes it otherwise.
  void ShowTutorial();
  void OpenTurorials();
  void CloseTutorials();
  bool OpenPrivacyPolicyLink();  // false when no browser could be opened
};

}  // namespace rotunda
