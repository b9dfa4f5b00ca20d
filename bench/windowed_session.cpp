#include "windowed_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "process_timing.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPoll = std::chrono::milliseconds(20);
constexpr auto kQuitGrace = std::chrono::seconds(10);  // from SIGTERM to SIGKILL

// The game's peak resident memory so far, in KiB: VmHWM of the memory it has had since its exec.
// Not ru_maxrss: the forked child holds this process's pages until its exec, and the kernel keeps
// that in the child's maximum, so after the in-process benchmarks the figure would be this
// suite's size rather than the game's. For the same reason a reading before the exec (the child
// still has this program's name) counts nothing.
long PeakKibSinceExec(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool exec = false;
  while (std::getline(status, line)) {
    if (line.rfind("Name:", 0) == 0) {
      const std::size_t at = line.find_first_not_of(" \t", 5);
      exec = at != std::string::npos && line.compare(at, std::string::npos, name) == 0;
    }
    if (exec && line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Waits for `pid` until `deadline`, reading its peak memory meanwhile; true when it ended (status
// and usage filled).
bool WaitUntil(pid_t pid, const std::string& name, Clock::time_point deadline, int& status,
               rusage& usage, long& peakKib) {
  for (;;) {
    peakKib = std::max(peakKib, PeakKibSinceExec(pid, name));
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

// This process's environment with `changes` applied, made before fork(): the child then only
// calls execve.
std::vector<std::string> ChildEnvironment(const EnvironmentChanges& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& [key, value] : changes) changed = changed || key == name;
    if (!changed) out.push_back(entry);
  }
  for (const auto& [key, value] : changes) out.push_back(key + "=" + value);
  return out;
}

}  // namespace

WindowedSessionResult RunWindowedSession(const fs::path& program, double seconds,
                                         const EnvironmentChanges& changes) {
  WindowedSessionResult result;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    result.error = "no display (DISPLAY is unset); ./test bench runs the suite under xvfb-run -a";
    return result;
  }
  if (access(program.c_str(), X_OK) != 0) {
    result.error = "the game is not at " + program.string() + "; build the target rotunda";
    return result;
  }
  std::string dirPattern = (fs::temp_directory_path() / "rotunda-bench-session-XXXXXX").string();
  if (!mkdtemp(dirPattern.data())) {
    result.error = "cannot make a data directory like " + dirPattern + " (TMPDIR)";
    return result;
  }
  const fs::path dataDir = dirPattern;
  const fs::path output = dataDir / "session-output.txt";

  const std::vector<std::string> environment = ChildEnvironment(changes);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string dir = dataDir.string();
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--bot"),
                        const_cast<char*>("--data-dir"), const_cast<char*>(dir.c_str()), nullptr};

  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  if (pid < 0) {
    result.error = "cannot start the game (fork failed)";
    fs::remove_all(dataDir);
    return result;
  }

  int status = 0;
  rusage usage{};
  long peakKib = 0;
  const auto planned =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The kernel's name for the process: its file name, cut to 15 characters.
  const std::string name = program.filename().string().substr(0, 15);
  if (WaitUntil(pid, name, start + planned, status, usage, peakKib)) {
    result.error = "the game ended after " +
                   std::to_string(std::chrono::duration<double>(Clock::now() - start).count()) +
                   " s with " + StatusText(status) + "; its last lines:" + LastLines(output, 8);
  } else {
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    kill(pid, SIGTERM);
    if (!WaitUntil(pid, name, Clock::now() + kQuitGrace, status, usage, peakKib)) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      result.error = "the game did not quit within 10 s of SIGTERM and was killed";
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      result.error = "the game quit on SIGTERM with " + StatusText(status) +
                     "; its last lines:" + LastLines(output, 8);
    } else {
      result.ok = true;
    }
  }
  result.peakMegabytes = static_cast<double>(peakKib) * 1024.0 / 1e6;
  std::error_code ignored;
  fs::remove_all(dataDir, ignored);
  return result;
}

}  // namespace rotunda
