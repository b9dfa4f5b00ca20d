// DeadlineServer and DeadlineSslServer: cpp-httplib servers that keep answering while slow or
// silent clients hold connections. Each connection has a thread of its own (up to a limit), and
// a request must arrive whole within a deadline, so a client dripping one header line a second
// holds one thread for a few seconds rather than the whole pool for as long as it likes.
//
// [x] a thread per connection up to maxConnections; more wait for a free one
// [x] deadlines: the wait for a request, the request's head and body, each write of the answer
// [x] the TLS handshake under the request's deadline
// [x] a listen backlog larger than the library's 5
// [x] the connection closed after an answer that leaves a body unread (CloseAfterThisAnswer)
// [ ] HTTP/2, [ ] a limit per client address
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace rotunda::services {

struct ConnectionLimits {
  // A request's head and body must arrive within this from its first byte (the TLS handshake
  // too); a client still sending then is dropped.
  std::chrono::milliseconds requestTime{5000};
  // A connection waits this long for its first request, and a kept-alive one for its next.
  std::chrono::milliseconds idleTime{5000};
  std::chrono::milliseconds writeTime{5000};  // each write of an answer
  // Connections served at once, each on its own thread; more wait for a free thread. Kept below
  // the library's select() limit of 1024 descriptors.
  std::size_t maxConnections = 512;
  int listenBacklog = 1024;  // the kernel caps it at net.core.somaxconn
};

// Called from a handler (or a routing hook) on the connection's thread: the connection is closed
// once this answer is written, so request bytes left unread are never taken for the next request.
void CloseAfterThisAnswer();

class DeadlineServer : public httplib::Server {
 public:
  explicit DeadlineServer(ConnectionLimits limits = {});
  // After bind_to_port / bind_to_any_port: the listening socket's queue of connections not yet
  // accepted; false when the socket is not bound.
  bool RaiseListenBacklog();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

class DeadlineSslServer : public httplib::SSLServer {
 public:
  DeadlineSslServer(const char* certFile, const char* keyFile, ConnectionLimits limits = {});
  bool RaiseListenBacklog();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits limits_;
};

}  // namespace rotunda::services
