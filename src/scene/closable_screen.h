// The secret-character screen stands as a plain screen for now: shown, it holds the run; its
// control closes it and lets the run go on.
#pragma once

#include "platform/scene.h"

namespace rotunda {

class ClosableScreen : public Component {
 public:
  void OnEnable() override;  // holds the run behind it
  void Close();              // bound to its control
};

}  // namespace rotunda
