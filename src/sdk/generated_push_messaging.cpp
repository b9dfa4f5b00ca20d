/*
 * Derives a token from the seed at construction and holds it back until Advance has been called
 * kFramesBeforeToken times. Attach adds a driver component whose Update makes those calls;
 * otherwise the owner calls Advance itself. Listeners must subscribe before the delivering call,
 * since the token is raised only once.
 */
#include "sdk/generated_push_messaging.h"

#include <array>

#include "platform/log.h"
#include "runtime/scene.h"

namespace rotunda {

namespace {

constexpr int kTokenDigits = 64;
// Keeps the token's draws apart from the game's, which start from the same seed.
constexpr std::uint64_t kStreamSalt = 0x70757368746F6B6EULL;  // "pushtokn"

// SplitMix64: a small, well-mixed sequence from one 64-bit state.
std::uint64_t NextDraw(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string MakeToken(std::uint64_t seed) {
  constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                      '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::uint64_t state = seed ^ kStreamSalt;
  std::string token;
  while (static_cast<int>(token.size()) < kTokenDigits) {
    std::uint64_t bits = NextDraw(state);
    // Digits come from the low end first: a draw ending in 0x3A adds 'a', then '3'. Four draws of
    // 16 digits fill the 64 exactly.
    for (int i = 0; i < 16; ++i, bits >>= 4) token += kHex[bits & 0xF];
  }
  return token;
}

class PushMessagingDriver : public Component {
 public:
  explicit PushMessagingDriver(GeneratedPushMessaging* sdk) : sdk_(sdk) {}
  void Update() override { sdk_->Advance(); }

 private:
  GeneratedPushMessaging* sdk_;  // not owned; outlives the scene's frames
};

}  // namespace

GeneratedPushMessaging::GeneratedPushMessaging(std::uint64_t seed, Log& log)
    : log_(log), token_(MakeToken(seed)) {}

void GeneratedPushMessaging::Attach(Scene& scene) {
  scene.CreateObject("Push Messaging")->AddComponent<PushMessagingDriver>(this);
}

void GeneratedPushMessaging::Advance() {
  // Once delivered, the short circuit also stops the counter, so it cannot overflow.
  if (delivered_ || ++frames_ < kFramesBeforeToken) return;
  // Set before the event is raised, so a listener that calls Advance cannot raise it again.
  delivered_ = true;
  log_.Info("push-messaging stand-in: registration token received");
  onTokenReceived.Invoke(token_);
}

}  // namespace rotunda
