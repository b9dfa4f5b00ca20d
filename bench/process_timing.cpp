/*
 * Runs a program as a child process and turns its timestamps, exit status and memory use into a
 * result. RunTimedProcess and TraceResidentMemory both begin with Start, which forks and hands the
 * child the write end of a pipe and an output file. The first waits in Reap and then reads the
 * stamps; the second samples /proc while the child lives and closes the pipe unread. Either one
 * kills the child at the deadline and reaps it before returning, and both quote the output file's
 * last lines in the error.
 */
#include "process_timing.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace rotunda {
namespace {

namespace fs = std::filesystem;

long long MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The seconds are widened before the multiplication, so the product is computed in 64 bits even
  // where time_t is narrower.
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A started child: its pid and the read end of its timestamp pipe.
struct Child {
  // Stays -1 when the pipe could not be made and is -1 after a failed fork, so callers test pid <
  // 0 for both.
  pid_t pid = -1;
  // Belongs to the caller once pid is valid, and the caller must close it; after a failed fork
  // Start has already closed it.
  int stamps = -1;
  std::string error;
};

// The child writes its own "exec" stamp just before execve, so the fork's cost is not counted.
Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const fs::path& outputFile) {
  Child child;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    child.error = "cannot make a pipe";
    return child;
  }
  // The write end keeps its number in the child, where it loses O_CLOEXEC.
  std::vector<std::string> env = environment;
  env.push_back("ROTUNDA_TIMESTAMP_FD=" + std::to_string(pipeFds[1]));
  std::vector<char*> envp, args;
  // These pointers lead into the strings of env, so env must be complete by now: a later push_back
  // could move them.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (std::string& a : argvCopy) args.push_back(a.data());
  args.push_back(nullptr);
  // A failed open does not stop the run: the child then keeps the output streams it inherited.
  // O_TRUNC drops an earlier run's output, so LastLines cannot quote it.
  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  child.pid = fork();
  if (child.pid == 0) {
    if (out >= 0) {
      // The copies made by dup2 do not carry O_CLOEXEC and so survive execve, while `out` itself
      // is closed by it.
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
    }
    fcntl(pipeFds[1], F_SETFD, 0);
    char line[48];
    const int length = std::snprintf(line, sizeof line, "exec %lld\n", MonotonicNanoseconds());
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 126 means
    // that the stamp could not be written, 127 below that execve failed.
    if (write(pipeFds[1], line, static_cast<std::size_t>(length)) < 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (out >= 0) close(out);
  // The parent must give up its write end, or ReadAll would wait for an end of file that never
  // comes.
  close(pipeFds[1]);
  child.stamps = pipeFds[0];
  if (child.pid < 0) {
    close(child.stamps);
    child.error = "cannot start " + argv.front() + " (fork failed)";
  }
  return child;
}

// Waits for the child until `deadline`, then kills it; true when it ended by itself.
bool Reap(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status, rusage& usage) {
  // The child is checked before the clock, so one that has ended by the time of the check counts
  // as ended even past the deadline. After SIGKILL the blocking wait4 collects the child, leaving
  // no zombie.
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) return true;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Reads until end of file, which comes only when no process holds the write end; RunTimedProcess
// therefore calls it after the reap. The pipe keeps what the child wrote even after its exit.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

std::chrono::steady_clock::time_point After(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
}

}  // namespace

std::string LastLines(const std::filesystem::path& file, std::size_t count) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string out;
  // With 10 lines and a count of 6 this starts at index 4; the test keeps the unsigned subtraction
  // from wrapping when the file is shorter.
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    out += "\n    " + lines[i];
  return out;
}

std::string StatusText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

TimedProcess RunTimedProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment,
                             const fs::path& outputFile, double timeoutSeconds) {
  TimedProcess result;
  const Child child = Start(argv, environment, outputFile);
  if (child.pid < 0) {
    result.error = child.error;
    return result;
  }
  // Polling wait4 rather than blocking in it costs at most the poll's 0.2 ms at the exit; a
  // blocking wait could not time out a program that hangs.
  int status = 0;
  rusage usage{};
  const bool ended = Reap(child.pid, After(timeoutSeconds), status, usage);
  // Read before the pipe is drained and parsed, so that work does not count towards the exit time.
  const long long exited = MonotonicNanoseconds();
  std::istringstream stamps(ReadAll(child.stamps));
  close(child.stamps);
  long long exec = -1, firstPresent = -1, lastFrame = -1;
  // Stamps come as pairs of name and time. The first "first-present" is kept, whereas a later
  // "last-frame" replaces an earlier one; other names are skipped with their times.
  for (std::string moment; stamps >> moment;) {
    long long at = 0;
    stamps >> at;
    if (moment == "exec") exec = at;
    if (moment == "first-present" && firstPresent < 0) firstPresent = at;
    if (moment == "last-frame") lastFrame = at;
  }
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.error = argv.front() +
                   (ended ? " ended with " + StatusText(status)
                          : " did not end within " + std::to_string(timeoutSeconds) + " s") +
                   "; its last lines:" + LastLines(outputFile, 6);
    return result;
  }
  // Subtracting whole nanoseconds first keeps the precision: 5200000000 - 5000000000 gives 0.2 s.
  // A missing stamp leaves its field empty, yet the run still counts as ok.
  if (exec >= 0 && firstPresent >= 0) result.toFirstPresent = (firstPresent - exec) * 1e-9;
  if (lastFrame >= 0) result.lastFrameToExit = (exited - lastFrame) * 1e-9;
  result.ok = true;
  return result;
}

ResidentMemoryTrace TraceResidentMemory(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        const fs::path& outputFile, double periodSeconds,
                                        double timeoutSeconds) {
  ResidentMemoryTrace trace;
  const Child child = Start(argv, environment, outputFile);
  if (child.pid < 0) {
    trace.error = child.error;
    return trace;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = After(timeoutSeconds);
  const std::string statusFile = "/proc/" + std::to_string(child.pid) + "/status";
  int status = 0;
  rusage usage{};
  bool ended = false;
  for (;;) {
    // Until this call collects the child its pid stays reserved, so the status file cannot belong
    // to another process.
    if (wait4(child.pid, &status, WNOHANG, &usage) == child.pid) {
      ended = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child.pid, SIGKILL);
      wait4(child.pid, &status, 0, &usage);
      break;
    }
    std::ifstream in(statusFile);
    for (std::string line; std::getline(in, line);) {
      // A child that has exited but is not yet reaped has no VmRSS line, so that pass adds no
      // sample.
      if (line.rfind("VmRSS:", 0) != 0) continue;
      const double kilobytes = std::strtod(line.c_str() + 6, nullptr);
      const double at =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The kernel's kB are 1024 bytes and the MB here a million: 50000 kB become 51.2 MB.
      trace.samples.emplace_back(at, kilobytes * 1024.0 / 1e6);
    }
    // The child's end and the deadline are noticed only between sleeps, so up to about one period
    // late.
    std::this_thread::sleep_for(std::chrono::duration<double>(periodSeconds));
  }
  close(child.stamps);
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // Samples taken before the failure stay in the trace; only ok and error tell that it is
    // incomplete.
    trace.error = argv.front() +
                  (ended ? " ended with " + StatusText(status)
                         : " did not end within " + std::to_string(timeoutSeconds) + " s") +
                  "; its last lines:" + LastLines(outputFile, 6);
    return trace;
  }
  trace.ok = true;
  return trace;
}

}  // namespace rotunda
