// The rotunda-services program: its ready file, a clean stop on SIGTERM, and start-up faults
// that say what to mend.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.h"
#include "support/temp_folder.h"

// Runs the rotunda-services binary as a separate process and judges it from outside, by its exit
// status, its output and the files it leaves. One test spawns it directly, so that it holds the
// pid to signal and reap, and takes the address from the ready file before it asks for the time.
// The other runs a table of bad command lines to their end.
extern char** environ;

namespace rotunda {
namespace {

const std::string kProgram = std::string(ROTUNDA_BIN_DIR) + "/rotunda-services";

TEST(ServicesProgram, WritesItsReadyFileServesAndStopsCleanlyOnSigterm) {
  TempFolder folder;
  const std::string ready = (folder / "ready.json").string();
  const std::string db = (folder / "services.sqlite").string();
  std::vector<std::string> args = {kProgram, "--port", "0", "--db", db, "--ready-file", ready};
  // posix_spawn wants a null-terminated array of mutable char pointers. These point into the
  // strings of args, so args must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, kProgram.c_str(), nullptr, nullptr, argv.data(), environ), 0);

  for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(ready)) << "no ready file within 10 s";
  std::ifstream in(ready);
  const nlohmann::json urls = nlohmann::json::parse(in);
  ASSERT_TRUE(urls.contains("http")) << urls.dump();
  EXPECT_FALSE(urls.contains("https")) << "no HTTPS was asked for";
  const std::string http = urls["http"];
  EXPECT_EQ(http.rfind("http://127.0.0.1:", 0), 0u) << http;
  const auto res = httplib::Client(http).Get("/time.php");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  // Blocks until the program has ended and reaps it. The ready file is checked after this, since
  // the program may still be removing it before.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(ready)) << "a stale ready file points at a closed port";
}

using Outcome = rotunda::test::CommandResult;

Outcome RunServices(const std::string& args) {
  // Standard error joins the output, so a case can match a message from either. args is split at
  // spaces, so paths in it must have none.
  return rotunda::test::RunCommand(kProgram + " " + args + " 2>&1");
}

TEST(ServicesProgram, FailsAtStartSayingWhatToMend) {
  TempFolder folder;
  const std::string db = (folder / "s.sqlite").string();
  std::ofstream(folder / "junk.pem") << "not a certificate\n";
  // Not empty on purpose: SQLite takes an empty file for a new database.
  std::ofstream(folder / "junk.sqlite") << std::string(4096, 'x');
  const std::string junk = (folder / "junk.pem").string();
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string says;
  };
  // Status 2 goes with missing options and an unreadable settings file, 1 with a store or
  // certificate that fails to load.
  const Case cases[] = {
      {"no --db", "--port 0", 2, "--db"},
      {"HTTPS without a certificate", "--port 0 --db " + db + " --tls-port 0", 2, "--cert"},
      {"a missing settings file", "--port 0 --db " + db + " --remote-settings /no/such.json", 2,
       "/no/such.json"},
      {"a store in a missing folder", "--port 0 --db /no/such/folder/s.sqlite", 1,
       "/no/such/folder/s.sqlite"},
      {"a store that is not a database", "--port 0 --db " + (folder / "junk.sqlite").string(), 1,
       "--db"},
      {"a certificate that is not one",
       "--port 0 --db " + db + " --tls-port 0 --cert " + junk + " --key " + junk, 1,
       "make-local-ca.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = RunServices(c.args);
    EXPECT_EQ(o.status, c.status) << o.output;
    EXPECT_NE(o.output.find(c.says), std::string::npos) << o.output;
  }
}

}  // namespace
}  // namespace rotunda
