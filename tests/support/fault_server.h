// A loopback HTTP server that fails in one chosen way, for tests of how the game's network
// channels take a bad network. Plain POSIX sockets on their own threads: an ordinary HTTP library
// cannot reset a connection mid-reply, dribble bytes or stream a reply it never holds.
//
// [x] one fault a server: refused, reset mid-reply, never answers, dribbles, HTTP 500, 50 MB,
//     invalid UTF-8 (which is invalid JSON too)
// [x] any number of connections at once, each on its own thread; every request is read whole
//     (headers and a Content-Length body) before the fault plays out
// [x] counts of the requests read and of the body bytes sent
// [x] stops by itself when destroyed: no wait longer than a tenth of a second, no stray thread
// [ ] keep-alive, TLS, IPv6, chunked request bodies
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace rotunda::test {

enum class Fault {
  Refused,        // a port that was bound, then closed: nothing listens there
  ResetMidReply,  // headers and part of the body, then a reset (SO_LINGER 0 and close)
  NeverAnswers,   // accepts and reads the request, then says nothing until the server stops
  Dribbles,       // a good reply, one byte a second: it would outlast any sane time-out
  ServerError,    // HTTP 500 with a short body
  Huge,           // a 200 reply of 50 MB without a declared length, streamed in slices
  InvalidUtf8,    // a 200 reply whose body is not UTF-8, and so not JSON either
};

inline constexpr std::array<Fault, 7> kAllFaults{
    Fault::Refused,     Fault::ResetMidReply, Fault::NeverAnswers, Fault::Dribbles,
    Fault::ServerError, Fault::Huge,          Fault::InvalidUtf8};

inline const char* NameOf(Fault fault) {
  switch (fault) {
    case Fault::Refused:
      return "a refused connection";
    case Fault::ResetMidReply:
      return "a reset mid-reply";
    case Fault::NeverAnswers:
      return "a server that never answers";
    case Fault::Dribbles:
      return "a reply dribbled a byte a second";
    case Fault::ServerError:
      return "HTTP 500 with a body";
    case Fault::Huge:
      return "a 50 MB reply";
    case Fault::InvalidUtf8:
      return "a 200 reply of invalid UTF-8";
  }
  return "?";
}

class FaultServer {
 public:
  static constexpr std::int64_t kHugeBytes = std::int64_t{50} << 20;
  static constexpr std::string_view kErrorBody = "the server fell over";  // the 500's body
  // Well-formed JSON but for the bytes: a lax parser would take it and cache the bad text.
  static constexpr std::string_view kInvalidBody = "{\"source\": \"caf\xe9 \xc3\x28\"}";
  static constexpr std::size_t kResetAfterBodyBytes = 100;  // of the 1000 declared

  // Throws std::runtime_error when the loopback port cannot be had.
  explicit FaultServer(Fault fault) : fault_(fault) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("fault server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      close(listener_);
      throw std::runtime_error("fault server: cannot bind a loopback port");
    }
    port_ = ntohs(address.sin_port);
    if (fault_ == Fault::Refused) {
      // Bound, never listened on, closed: a connection there is refused at once.
      close(listener_);
      listener_ = -1;
      return;
    }
    if (listen(listener_, 64) != 0) {
      close(listener_);
      throw std::runtime_error("fault server: cannot listen");
    }
    acceptor_ = std::thread([this] { Accept(); });
  }

  ~FaultServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stopped_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    // The acceptor has ended, so no handler is added any more.
    for (std::thread& handler : handlers_) handler.join();
    if (listener_ >= 0) close(listener_);
  }

  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  std::string Url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  Fault fault() const { return fault_; }
  int requests() const { return requests_; }                     // read whole, of any method
  std::int64_t bodyBytesSent() const { return bodyBytesSent_; }  // reply body bytes, all told

 private:
  static constexpr int kPollMs = 50;  // how often a waiting thread looks whether to stop

  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  // Sleeps `time`, or less when the server stops; true when it stops.
  bool WaitOrStop(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return stopped_.wait_for(lock, time, [this] { return stopping_; });
  }

  void Accept() {
    while (!Stopping()) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, kPollMs) <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::lock_guard lock(mutex_);
      handlers_.emplace_back([this, connection] { Handle(connection); });
    }
  }

  void Handle(int connection) {
    if (ReadRequest(connection)) {
      ++requests_;
      PlayFault(connection);
    }
    close(connection);
  }

  // Reads the headers and a declared body; false when the peer went or the server stops first.
  bool ReadRequest(int connection) {
    std::string request;
    std::size_t wanted = std::string::npos;  // header and body bytes, once the headers are in
    std::array<char, 4096> buffer;
    while (request.size() < wanted) {
      if (Stopping()) return false;
      pollfd ready{connection, POLLIN, 0};
      if (poll(&ready, 1, kPollMs) <= 0) continue;
      const ssize_t got = recv(connection, buffer.data(), buffer.size(), 0);
      if (got <= 0) return false;
      request.append(buffer.data(), static_cast<std::size_t>(got));
      if (wanted == std::string::npos) {
        const std::size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos) wanted = end + 4 + DeclaredLength(request.substr(0, end));
      }
    }
    return true;
  }

  static std::size_t DeclaredLength(std::string headers) {
    for (char& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = headers.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return std::stoul(headers.substr(at + 17));
  }

  // Sends all of `bytes`, waiting for room a slice at a time; false when the peer went or the
  // server stops.
  bool SendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      if (Stopping()) return false;
      pollfd ready{connection, POLLOUT, 0};
      if (poll(&ready, 1, kPollMs) <= 0) continue;
      const ssize_t sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  bool SendBody(int connection, std::string_view bytes) {
    if (!SendAll(connection, bytes)) return false;
    bodyBytesSent_ += static_cast<std::int64_t>(bytes.size());
    return true;
  }

  // A whole reply, then an orderly close.
  void Answer(int connection, std::string_view statusLine, std::string_view type,
              std::string_view body) {
    const std::string head = std::string(statusLine) + "\r\nContent-Type: " + std::string(type) +
                             "\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    if (SendAll(connection, head)) SendBody(connection, body);
    shutdown(connection, SHUT_WR);
  }

  void PlayFault(int connection) {
    switch (fault_) {
      case Fault::Refused:
        return;
      case Fault::ResetMidReply: {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\n";
        if (SendAll(connection, head)) SendBody(connection, std::string(kResetAfterBodyBytes, 'r'));
        // A moment for the part to arrive, so the reset comes mid-reply rather than before it.
        WaitOrStop(std::chrono::milliseconds(50));
        const linger reset{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        return;  // the close sends the reset
      }
      case Fault::NeverAnswers:
        WaitOrStop(std::chrono::hours(1));
        return;
      case Fault::Dribbles: {
        const std::string_view reply =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
        for (char byte : reply) {
          if (!SendAll(connection, std::string_view(&byte, 1))) return;
          if (WaitOrStop(std::chrono::seconds(1))) return;
        }
        return;
      }
      case Fault::ServerError:
        Answer(connection, "HTTP/1.1 500 Internal Server Error", "text/plain", kErrorBody);
        return;
      case Fault::Huge:
        StreamHuge(connection);
        return;
      case Fault::InvalidUtf8:
        Answer(connection, "HTTP/1.1 200 OK", "application/json", kInvalidBody);
        return;
    }
  }

  // Chunked, so the client learns the size only as it grows; one 64 KiB slice is reused, so the
  // server never holds the reply. Ends early when the client hangs up.
  void StreamHuge(int connection) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
        "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    if (!SendAll(connection, head)) return;
    constexpr std::size_t kSlice = 64 << 10;
    char size[16];
    std::snprintf(size, sizeof(size), "%zx\r\n", kSlice);
    const std::string chunk = size + std::string(kSlice, 'h') + "\r\n";
    for (std::int64_t sent = 0; sent < kHugeBytes; sent += kSlice) {
      if (!SendAll(connection, chunk)) return;
      bodyBytesSent_ += static_cast<std::int64_t>(kSlice);
    }
    SendAll(connection, "0\r\n\r\n");
    shutdown(connection, SHUT_WR);
  }

  const Fault fault_;
  int listener_ = -1;  // owned
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<std::int64_t> bodyBytesSent_{0};
  std::mutex mutex_;  // guards stopping_ and handlers_
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::thread acceptor_;
  std::vector<std::thread> handlers_;
};

}  // namespace rotunda::test
