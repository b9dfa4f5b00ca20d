/*
 * Polls the mediation service on every Update, so button and image must be set before the first
 * one.
 */
#include "scene/video_offer.h"

#include "platform/ad_mediation.h"
#include "runtime/ui.h"

namespace rotunda {

namespace {
constexpr float kFadedAlpha = 0.4f;
}

void VideoOffer::Update() {
  const bool available = services().adMediation->IsRewardedVideoAvailable();
  button->interactable = available;
  image->color.a = available ? 1.0f : kFadedAlpha;
}

}  // namespace rotunda
