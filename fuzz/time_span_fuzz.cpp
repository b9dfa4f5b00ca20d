// The time-span texts of settings and saved timers: any text parses to a span or to an error that
// says why, and a span that parses prints a text that parses back to the same span.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/time_span.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using rotunda::TimeSpan;
  const auto parsed = TimeSpan::Parse(rotunda::fuzz::AsText(data, size));
  if (!parsed) {
    if (parsed.error.empty()) std::abort();  // a refusal must say why
    return 0;
  }
  const auto again = TimeSpan::Parse(parsed->ToString());
  if (!again || *again != *parsed) std::abort();
  // The displays take any span, the extremes included.
  (void)parsed->ToClockString();
  (void)parsed->ToComponentsString();
  return 0;
}
