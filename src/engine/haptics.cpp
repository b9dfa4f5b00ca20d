/*
 * Counts each vibration and plays it on the first device that accepts rumble, which the first call
 * looks for; without one, device_ stays null and later calls only count.
 */
#include "engine/haptics.h"

#include <SDL2/SDL.h>

#include <string>

namespace rotunda {

SdlHaptics::SdlHaptics(Log& log) : log_(log) {}

// With looked_ already true, Vibrate never reaches OpenDevice, so SDL is not touched.
SdlHaptics::SdlHaptics(Log& log, CountOnly) : log_(log), looked_(true) {}

SdlHaptics::~SdlHaptics() {
  // The device has to be closed before its subsystem quits.
  if (device_) SDL_HapticClose(device_);
  if (subsystemStarted_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

void SdlHaptics::Vibrate() {
  ++vibrations_;
  if (!looked_) OpenDevice();
  if (device_) SDL_HapticRumblePlay(device_, kRumbleStrength, kRumbleMilliseconds);
}

void SdlHaptics::OpenDevice() {
  // Set before the attempt, so a failed search is not repeated at each vibration.
  looked_ = true;
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
    log_.Info(std::string("haptics: SDL haptics unavailable (") + SDL_GetError() +
              "); vibrations are counted only");
    return;
  }
  subsystemStarted_ = true;
  for (int i = 0; i < SDL_NumHaptics() && !device_; ++i) {
    SDL_Haptic* haptic = SDL_HapticOpen(i);
    if (!haptic) continue;
    if (SDL_HapticRumbleSupported(haptic) == SDL_TRUE && SDL_HapticRumbleInit(haptic) == 0) {
      device_ = haptic;
      log_.Info(std::string("haptics: rumbling on '") +
                (SDL_HapticName(i) ? SDL_HapticName(i) : "?") + "'");
    } else {
      SDL_HapticClose(haptic);
    }
  }
  if (!device_) log_.Info("haptics: no rumble device; vibrations are counted only");
}

}  // namespace rotunda
