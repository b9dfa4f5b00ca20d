// A shell command run to its end, for the tests that run our programs as a user would.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace rotunda::test {

struct CommandResult {
  int status = -1;     // the exit status; -1 when it could not start or was killed by a signal
  std::string output;  // what it wrote on the streams the command line sends to the pipe
};

// Runs `line` with sh and reads its standard output; add " 2>&1" to the line for the errors too.
inline CommandResult RunCommand(const std::string& line) {
  CommandResult r;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) r.output += buffer.data();
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace rotunda::test
