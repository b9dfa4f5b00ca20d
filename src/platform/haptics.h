// The haptics facility: one short default vibration of the device.
#pragma once

namespace rotunda {

class Haptics {
 public:
  virtual ~Haptics() = default;
  // Returns at once; a device without a vibrator does nothing. The vibration setting is the
  // caller's to check.
  virtual void Vibrate() = 0;
};

}  // namespace rotunda
