// The screens that later parts of the game fill (the winning screen, the secret-character screen)
// stand as plain screens for now: shown, they hold the run; their control closes them and lets
// the run go on.
#pragma once

#include "platform/scene.h"

namespace rotunda {

class ClosableScreen : public Component {
 public:
  // The winning screen is switched on once at start-up so that it is created, and hides itself.
  bool hideOnCreation = false;

  void Awake() override;
  void OnEnable() override;  // holds the run behind it
  void Close();              // bound to its control
};

}  // namespace rotunda
