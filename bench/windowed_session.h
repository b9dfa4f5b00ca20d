// The game as a person starts it: build/bin/rotunda in a window with the bot playing, its own
// temporary data directory, ended after a wall-clock time by SIGTERM (which the window loop turns
// into a quit). The figure is the child's peak resident memory, its VmHWM read while it runs.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace rotunda {

struct WindowedSessionResult {
  bool ok = false;
  double peakMegabytes = 0.0;  // VmHWM, in MB of 10^6 bytes
  double seconds = 0.0;        // wall time the game ran
  std::string error;           // why there is no figure: no display, the game ended early, ...
};

// Variables set for the game on top of this process's environment, e.g. {"SDL_RENDER_DRIVER",
// "software"}.
using EnvironmentChanges = std::vector<std::pair<std::string, std::string>>;

// Runs `program` (the game) for `seconds` of wall time and returns its peak resident memory.
// Needs DISPLAY (or WAYLAND_DISPLAY); the game's output goes to a log in its data directory, whose
// last lines come back in `error` when the game ends by itself or cannot start.
WindowedSessionResult RunWindowedSession(const std::filesystem::path& program, double seconds,
                                         const EnvironmentChanges& changes = {});

}  // namespace rotunda
