// PrivacyPolicy: the gate of the first launch. The policy screen covers the game until the player
// accepts the policy once; every later launch closes it before the first frame. Closing asks the
// tutorial whether to open.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class PrivacyPolicy : public Component {
 public:
  SceneObject* mainMenu = nullptr;  // not owned; the object carrying the Tutorials component

  void Start() override;  // closes at once when the policy was accepted before

  bool OpenLink();  // false when no browser could be opened (the scene says so on screen)
  void AcceptPolicy();
  void ClosePrivacyPolicy();
};

// The privacy page opened by the policy screen and the tutorial: the "privacy.url" setting, else
// the maker's page.
bool OpenPrivacyPolicyPage(const Services& services);

}  // namespace rotunda
