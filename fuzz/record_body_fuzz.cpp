// rotunda-services' POST body check: any body a client sends is judged without fault, and a
// refusal says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "services_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto problem = rotunda::services::FindRecordProblem(rotunda::fuzz::AsText(data, size));
  if (problem && problem->empty()) std::abort();
  return 0;
}
