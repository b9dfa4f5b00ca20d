// Dims a control that offers a rewarded video while the ad network has none to play, so that a
// press never looks lost: the control is pressable exactly when a video is available.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class Button;
class Image;

class VideoOffer : public Component {
 public:
  Button* button = nullptr;  // not owned
  Image* image = nullptr;    // not owned; faded while no video is available

  void Update() override;
};

}  // namespace rotunda
