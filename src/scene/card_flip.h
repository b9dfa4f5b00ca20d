// Turns a card over when its picture changes (the winning screen's reveal sets the character at
// once): the card narrows to an edge showing its old face, then widens showing the new one.
#pragma once

#include <string>

#include "runtime/scene.h"

namespace rotunda {

class Image;

class CardFlip : public Component {
 public:
  static constexpr float kSeconds = 0.4f;  // the whole turn

  Image* image = nullptr;  // not owned; the card's face

  void OnEnable() override;
  void Update() override;
  bool turning() const { return turning_; }

 private:
  std::string shown_;   // the face on show
  std::string target_;  // the face being turned to
  float elapsed_ = 0.0f;
  bool turning_ = false;
};

}  // namespace rotunda
