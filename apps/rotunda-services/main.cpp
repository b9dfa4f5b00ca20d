// rotunda-services: the game's analytics endpoint, time service, remote settings and privacy
// page on this machine. Runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "services_server.h"

namespace {

// Turns the command line into one set of options, starts the server with them, then sleeps until a
// stop signal arrives and shuts the server down. The stop signals are blocked before the server
// makes its threads, and the ready file is written after the ports are bound and removed after
// they are closed. A bad command line ends with status 2, a failed start or ready file with 1, and
// a normal stop with 0.
constexpr const char* kUsage =
    "usage: rotunda-services --port P --db FILE [--tls-port P2 --cert F --key F] "
    "[--remote-settings F] [--host H] [--ready-file F] [--clock \"yyyy-MM-dd HH:mm:ss\"] "
    "[--clock-offset SECONDS] [--web-root DIR]";

// Compares the text without resolving it; "127." covers the whole loopback block, such as
// 127.0.0.5. The result only decides whether the warning below is printed.
bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked here, before any thread starts, so that every thread inherits the mask and only the
  // wait below takes the stop signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  rotunda::services::ServicesOptions o;
  int tlsPort = 0;
  std::string readyFile;
  std::string db, cert, key, remoteSettings, clock;
  CLI::App app{
      "rotunda-services: the game's analytics endpoint, time service, remote settings and "
      "privacy page, on loopback unless --host says otherwise."};
  app.add_option("--port", o.port, "HTTP port (0 picks a free one)")
      ->required()
      ->check(CLI::Range(0, 65535));
  app.add_option("--db", db, "SQLite file of the received records (made when missing)")->required();
  // The option object is kept because 0 is a meaningful port here: the number alone cannot tell
  // "not given" from "pick a free one".
  auto* tls = app.add_option("--tls-port", tlsPort, "HTTPS port (0 picks a free one)")
                  ->check(CLI::Range(0, 65535));
  auto* certOption =
      app.add_option("--cert", cert, "PEM server certificate for HTTPS")->check(CLI::ExistingFile);
  auto* keyOption =
      app.add_option("--key", key, "PEM private key of --cert")->check(CLI::ExistingFile);
  // The three options need one another, so giving one or two of them is a parse error, found
  // before a database or socket is opened.
  tls->needs(certOption)->needs(keyOption);
  certOption->needs(tls);
  keyOption->needs(tls);
  app.add_option("--remote-settings", remoteSettings, "JSON file served at /remote-settings.json")
      ->check(CLI::ExistingFile);
  app.add_option("--host", o.host, "Address to listen on (default 127.0.0.1, loopback)");
  std::string webRoot;
  app.add_option("--web-root", webRoot, "Folder served at / (the browser build's build-web/dist)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--ready-file", readyFile,
                 "Once listening, write the URLs here as JSON {\"http\": ..., \"https\": ...}");
  auto* clockOption = app.add_option(
      "--clock", clock,
      "The time service answers this local date and time, \"yyyy-MM-dd HH:mm:ss\", standing still "
      "(POST /clock moves it)");
  app.add_option("--clock-offset", o.clockOffsetSeconds,
                 "Seconds added to the time service's answer (negative: back)");
  try {
    // The help request is itself a kind of ParseError, so it is caught first; in the other order
    // --help would print as an error and return 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "rotunda-services: " << e.what() << "\n"
              << kUsage << "\nRun with --help for more information.\n";
    return 2;
  }
  // Asks whether the option was given, not whether its text is empty, so an empty --clock is
  // refused instead of being ignored.
  if (*clockOption) {
    o.clockAt = rotunda::services::ParseClockText(clock);
    if (!o.clockAt) {
      std::cerr << "rotunda-services: --clock: \"" << clock
                << "\" is not a date and time; expected \"yyyy-MM-dd HH:mm:ss\", a day the "
                   "month has\n"
                << kUsage << "\n";
      return 2;
    }
  }
  o.dbFile = db;
  o.remoteSettingsFile = remoteSettings;
  o.webRoot = webRoot;
  // The port is copied only when given: ServicesServer takes an empty tlsPort to mean plain HTTP
  // alone.
  if (*tls) {
    o.tlsPort = tlsPort;
    o.certFile = cert;
    o.keyFile = key;
  }

  // An optional lets the server be built inside the try block and still live until the end of
  // main. Both the constructor (database, certificate) and Start (ports) report failures as
  // ServicesError.
  std::optional<rotunda::services::ServicesServer> server;
  try {
    server.emplace(o);
    server->Start();
  } catch (const rotunda::services::ServicesError& e) {
    std::cerr << "rotunda-services: " << e.what() << "\n";
    return 1;
  }
  if (!IsLoopback(o.host)) {
    std::cerr << "rotunda-services: warning: listening on " << o.host
              << ", not loopback only: other machines can reach these services\n";
  }
  // The URLs are read after Start, so a port given as 0 shows here as the number really bound.
  std::cout << "rotunda-services: listening on " << server->httpUrl();
  if (!server->httpsUrl().empty()) std::cout << " and " << server->httpsUrl();
  std::cout << " (records in " << o.dbFile.string() << ")" << std::endl;
  if (o.clockAt || o.clockOffsetSeconds != 0) {
    std::cout << "rotunda-services: the time service's clock is "
              << (o.clockAt ? "held at " + clock : std::string("the local clock"));
    if (o.clockOffsetSeconds != 0) std::cout << " moved by " << o.clockOffsetSeconds << " s";
    std::cout << std::endl;
  }
  if (!readyFile.empty()) {
    try {
      rotunda::services::WriteReadyFile(readyFile, server->httpUrl(), server->httpsUrl());
    } catch (const rotunda::services::ServicesError& e) {
      std::cerr << "rotunda-services: " << e.what() << "\n";
      return 1;
    }
  }

  int signal = 0;
  // Takes the blocked signal as an ordinary return value; no signal handler runs, so the shutdown
  // below may lock, join threads and write output.
  sigwait(&stopSignals, &signal);
  std::cout << "rotunda-services: stopping on " << (signal == SIGINT ? "SIGINT" : "SIGTERM")
            << std::endl;
  server->Stop();
  // A ready file left behind would point the next reader at a closed port.
  if (!readyFile.empty()) {
    std::error_code ignored;
    std::filesystem::remove(readyFile, ignored);
  }
  return 0;
}
