// Whole programs timed from outside, as a player meets them: from the exec to the first presented
// frame, and from the last frame to the process's exit. The program marks its moments on the
// descriptor named by ROTUNDA_TIMESTAMP_FD ("first-present <ns>", "last-frame <ns>", on
// CLOCK_MONOTONIC); the exec and the exit are read here on the same clock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rotunda {

struct TimedProcess {
  bool ok = false;
  std::optional<double> toFirstPresent;   // seconds from the exec to the first present
  std::optional<double> lastFrameToExit;  // seconds from the last frame to the reaped exit
  std::string error;                      // a failed start or exit, with the output's last lines
};

// Runs `argv` (argv[0] the program) with `environment` (NAME=value entries) to its end, at most
// `timeoutSeconds`; its output goes to `outputFile`.
TimedProcess RunTimedProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment,
                             const std::filesystem::path& outputFile, double timeoutSeconds);

struct ResidentMemoryTrace {
  bool ok = false;
  std::vector<std::pair<double, double>> samples;  // (seconds since start, VmRSS in MB)
  std::string error;
};

// Runs `argv` to its end, reading its resident memory every `periodSeconds`.
ResidentMemoryTrace TraceResidentMemory(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        const std::filesystem::path& outputFile,
                                        double periodSeconds, double timeoutSeconds);

// The last `count` lines of `file`, each on a new indented line: a failed run's output for its
// message.
std::string LastLines(const std::filesystem::path& file, std::size_t count);
// How a reaped child ended: "exit status N" or "signal N".
std::string StatusText(int status);

}  // namespace rotunda
