// The card draw's saved list strings: any text a store may hold reads without fault. The reading
// rule does not repair lists (see WinningScreen::ReadList), so no round trip is asked for; only
// that a text of digits gives card numbers 0..99, never more of them than it has characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "game/screens/winning_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using rotunda::WinningScreen;
  const std::string_view text = rotunda::fuzz::AsText(data, size);
  const std::vector<int> list = WinningScreen::ReadList(text);
  if (list.size() > text.size()) std::abort();
  const bool digitsOnly =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digitsOnly) return 0;
  for (int number : list)
    if (number < 0 || number > 99) std::abort();
  // The written form of what was read is a list string too.
  (void)WinningScreen::ReadList(WinningScreen::WriteList(list));
  return 0;
}
