// The time service's reply: any body the network hands over is judged without fault, and one that
// is judged good has the date and time-of-day parts the fetch then splits off.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "game/rewards/time_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = rotunda::fuzz::AsText(data, size);
  const auto problem = rotunda::TimeManager::FindReplyProblem(text);
  if (problem && problem->empty()) std::abort();  // a refusal must say why
  if (!problem && text.find('/') == text.npos) std::abort();
  return 0;
}
