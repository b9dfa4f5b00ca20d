// The haptics facility over SDL's haptic subsystem: every vibration is counted, and played as a
// short rumble where the machine has a rumble device (a gamepad, mostly). No device is normal.
//
// [x] one default vibration: rumble at half strength for 60 ms
// [x] SDL_INIT_HAPTIC started at the first vibration, not before; closed with the facility
// [x] the count of vibrations asked for, with or without a device
// [ ] patterns or strengths, [ ] a device plugged in after the first vibration
#pragma once

#include "platform/haptics.h"
#include "platform/log.h"

struct _SDL_Haptic;  // SDL's own name for its device handle

namespace rotunda {

class SdlHaptics : public Haptics {
 public:
  static constexpr float kRumbleStrength = 0.5f;  // 0..1
  static constexpr unsigned kRumbleMilliseconds = 60;

  explicit SdlHaptics(Log& log);  // `log` must outlive the facility
  // Counts vibrations and never looks for a device: for games played without a person.
  struct CountOnly {};
  SdlHaptics(Log& log, CountOnly);
  ~SdlHaptics() override;
  SdlHaptics(const SdlHaptics&) = delete;
  SdlHaptics& operator=(const SdlHaptics&) = delete;

  void Vibrate() override;

  int vibrations() const { return vibrations_; }
  bool hasRumble() const { return device_ != nullptr; }  // known after the first Vibrate

 private:
  void OpenDevice();  // once; logs what it found

  Log& log_;  // not owned
  int vibrations_ = 0;
  bool looked_ = false;            // OpenDevice has run
  bool subsystemStarted_ = false;  // ours to quit
  _SDL_Haptic* device_ = nullptr;  // owned; null without a rumble device
};

}  // namespace rotunda
