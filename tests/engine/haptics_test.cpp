// The haptics facility over SDL: every vibration counts, with or without a rumble device, and SDL
// is asked for one only when the first vibration comes.
#include "engine/haptics.h"

#include <gtest/gtest.h>

#include "support/recording_log.h"

namespace rotunda {
namespace {

TEST(SdlHaptics, CountsEveryVibrationAndLooksForADeviceOnceAtTheFirst) {
  RecordingLog log;
  SdlHaptics haptics(log);
  EXPECT_TRUE(log.lines.empty()) << "nothing is started before the first vibration";
  for (int i = 0; i < 3; ++i) haptics.Vibrate();
  EXPECT_EQ(haptics.vibrations(), 3);
  ASSERT_EQ(log.lines.size(), 1u) << "what was found is said once";
  if (!haptics.hasRumble()) {
    EXPECT_NE(log.lines[0].find("counted only"), std::string::npos);
  }
}

TEST(SdlHaptics, FacilitiesComeAndGoWithoutLeavingSdlStarted) {
  RecordingLog log;
  for (int round = 0; round < 2; ++round) {
    SdlHaptics haptics(log);
    haptics.Vibrate();
    EXPECT_EQ(haptics.vibrations(), 1);
  }
  EXPECT_EQ(log.lines.size(), 2u);
}

}  // namespace
}  // namespace rotunda
