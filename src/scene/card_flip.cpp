#include "scene/card_flip.h"

#include <algorithm>
#include <cmath>

#include "runtime/ui.h"

namespace rotunda {

void CardFlip::OnEnable() {
  // A fresh deal shows its faces at once.
  shown_ = image->sprite;
  turning_ = false;
  gameObject()->SetLocalScale({1, 1, 1});
}

void CardFlip::Update() {
  if (!turning_ && image->sprite != shown_) {
    target_ = image->sprite;
    turning_ = true;
    elapsed_ = 0.0f;
  } else if (turning_ && image->sprite != shown_ && image->sprite != target_) {
    target_ = image->sprite;  // changed again mid-turn: turn to the latest
  }
  if (!turning_) return;
  elapsed_ += scene().deltaTime();
  const float half = kSeconds / 2;
  const bool firstHalf = elapsed_ < half;
  // The old face until the card stands on its edge, the new one after.
  image->sprite = firstHalf ? shown_ : target_;
  const float width = firstHalf ? 1.0f - elapsed_ / half : std::min(1.0f, elapsed_ / half - 1.0f);
  gameObject()->SetLocalScale({std::max(width, 0.02f), 1, 1});
  if (elapsed_ >= kSeconds) {
    shown_ = target_;
    turning_ = false;
    gameObject()->SetLocalScale({1, 1, 1});
  }
}

}  // namespace rotunda
