// Sections: connection threads · waiting with a deadline · the stream · one connection · servers
#include "deadline_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rotunda::services {

namespace {

using Clock = std::chrono::steady_clock;

// ---- connection threads ----

// Runs each connection at once on an idle thread, or on a new one while there are fewer than
// `most`; only past that does a connection wait. Threads stay for the next connections.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (idle_ < jobs_.size() && threads_.size() < most_) threads_.emplace_back([this] { Work(); });
    wake_.notify_one();
  }

  // Runs what is queued, then joins every thread.
  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;  // stopping, nothing left
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

thread_local bool closeAfterAnswer = false;

// ---- waiting with a deadline ----

// Polls in short slices so that a stopped server lets go of its connections at once.
constexpr std::chrono::milliseconds kSlice{100};

// Whether `sock` became ready for `events` before `deadline`; false when the server stopped.
bool WaitFor(int sock, short events, Clock::time_point deadline,
             const std::atomic<socket_t>& listening) {
  for (;;) {
    if (listening == INVALID_SOCKET) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{sock, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kSlice).count()));
    if (ready > 0) return true;  // readable, writable, or hung up: the next call says which
    if (ready < 0 && errno != EINTR) return false;
  }
}

void PeerOrLocal(int sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? getpeername(sock, raw, &size) : getsockname(sock, raw, &size)) != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (getnameinfo(raw, size, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(service);
}

// ---- the stream ----

// One connection's bytes, plain or TLS, read through a buffer (the library reads a head one byte
// at a time) and never waiting past the deadline of the request being read.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, SSL* ssl, const ConnectionLimits& limits,
                 const std::atomic<socket_t>& listening)
      : sock_(sock), ssl_(ssl), limits_(limits), listening_(listening) {}

  // Waits for the first byte of the next request, then gives the request its deadline.
  bool AwaitRequest() {
    const Clock::time_point idleEnd = Clock::now() + limits_.idleTime;
    if (!Buffered() && !WaitFor(sock_, POLLIN, idleEnd, listening_)) return false;
    readDeadline_ = Clock::now() + limits_.requestTime;
    return true;
  }
  void SetReadDeadline(Clock::time_point deadline) { readDeadline_ = deadline; }

  // The TLS handshake, under the read deadline.
  bool Handshake() {
    for (;;) {
      const int result = SSL_accept(ssl_);
      if (result == 1) return true;
      if (!WaitForTls(result, readDeadline_)) return false;
    }
  }

  bool is_readable() const override {
    return Buffered() || WaitFor(sock_, POLLIN, readDeadline_, listening_);
  }
  bool is_writable() const override {
    return WaitFor(sock_, POLLOUT, Clock::now() + limits_.writeTime, listening_);
  }

  ssize_t read(char* ptr, std::size_t size) override {
    if (offset_ == filled_) {
      offset_ = filled_ = 0;
      const ssize_t got = Receive(buffer_, sizeof buffer_);
      if (got <= 0) return got;
      filled_ = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, filled_ - offset_);
    std::copy_n(buffer_ + offset_, n, ptr);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, std::size_t size) override {
    // The library answers a head it could not read with a 400; a client that ran out of time is
    // only closed on.
    if (expired_) return -1;
    const Clock::time_point deadline = Clock::now() + limits_.writeTime;
    for (;;) {
      if (ssl_) {
        const int sent =
            SSL_write(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        if (sent > 0) return sent;
        if (!WaitForTls(sent, deadline)) return -1;
      } else {
        const ssize_t sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        if (sent >= 0) return sent;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        if (!WaitFor(sock_, POLLOUT, deadline, listening_)) return -1;
      }
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    PeerOrLocal(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    PeerOrLocal(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }
  // A read ran past the request's deadline (or the server stopped): the connection is done.
  bool expired() const { return expired_; }

 private:
  bool Buffered() const { return offset_ < filled_ || (ssl_ && SSL_has_pending(ssl_) == 1); }

  // 0 when the peer closed, -1 on an error or past the deadline.
  ssize_t Receive(char* into, std::size_t size) {
    for (;;) {
      if (ssl_) {
        const int got = SSL_read(ssl_, into, static_cast<int>(size));
        if (got > 0) return got;
        if (SSL_get_error(ssl_, got) == SSL_ERROR_ZERO_RETURN) return 0;
        if (!WaitForTls(got, readDeadline_)) return Expire();
      } else {
        const ssize_t got = ::recv(sock_, into, size, 0);
        if (got >= 0) return got;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        if (!WaitFor(sock_, POLLIN, readDeadline_, listening_)) return Expire();
      }
    }
  }

  ssize_t Expire() {
    expired_ = true;
    return -1;
  }

  // After an SSL call that returned `result`: waits for what it needs; false on a real error.
  bool WaitForTls(int result, Clock::time_point deadline) {
    switch (SSL_get_error(ssl_, result)) {
      case SSL_ERROR_WANT_READ:
        return WaitFor(sock_, POLLIN, deadline, listening_);
      case SSL_ERROR_WANT_WRITE:
        return WaitFor(sock_, POLLOUT, deadline, listening_);
      default:
        ERR_clear_error();  // the thread's error queue is reused by its next connection
        return false;
    }
  }

  const int sock_;
  SSL* const ssl_;  // not owned; null for plain HTTP
  const ConnectionLimits& limits_;
  const std::atomic<socket_t>& listening_;  // the server's socket; INVALID_SOCKET once stopped
  Clock::time_point readDeadline_ = Clock::now();
  char buffer_[4096];
  std::size_t offset_ = 0;
  std::size_t filled_ = 0;
  bool expired_ = false;
};

// ---- one connection ----

using AnswerOne = std::function<bool(httplib::Stream&, bool closeConnection, bool& closed)>;

void SetNonBlocking(int sock) {
  const int flags = fcntl(sock, F_GETFL, 0);
  if (flags >= 0) fcntl(sock, F_SETFL, flags | O_NONBLOCK);
}

// After an answer given before its request's body was read: the answer is sent on, then what the
// client still sends is read and dropped for a moment, since closing on unread bytes resets the
// connection and can destroy the answer before the client has read it.
void LingerAndClose(int sock) {
  ::shutdown(sock, SHUT_WR);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(500);
  char sink[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    pollfd entry{sock, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
    if (::recv(sock, sink, sizeof sink, 0) <= 0) break;
  }
}

// Answers the connection's requests, kept alive up to `keepAliveMax` of them.
void Serve(DeadlineStream& stream, std::size_t keepAliveMax, bool& lingering,
           const AnswerOne& answer) {
  for (std::size_t left = std::max<std::size_t>(keepAliveMax, 1); left > 0; --left) {
    if (!stream.AwaitRequest()) return;
    closeAfterAnswer = false;
    bool closed = false;
    const bool answered = answer(stream, left == 1, closed);
    if (stream.expired()) return;
    if (closeAfterAnswer) {
      lingering = true;
      return;
    }
    if (!answered || closed) return;
  }
}

void CloseSocket(int sock, bool lingering) {
  if (lingering) LingerAndClose(sock);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

}  // namespace

void CloseAfterThisAnswer() { closeAfterAnswer = true; }

// ---- servers ----

namespace {

bool Relisten(const std::atomic<socket_t>& sock, int backlog) {
  const socket_t listening = sock;
  return listening != INVALID_SOCKET && ::listen(listening, backlog) == 0;
}

}  // namespace

DeadlineServer::DeadlineServer(ConnectionLimits limits) : limits_(limits) {
  new_task_queue = [this] { return new ConnectionThreads(limits_.maxConnections); };
}

bool DeadlineServer::RaiseListenBacklog() { return Relisten(svr_sock_, limits_.listenBacklog); }

bool DeadlineServer::process_and_close_socket(socket_t sock) {
  SetNonBlocking(sock);
  DeadlineStream stream(sock, nullptr, limits_, svr_sock_);
  bool lingering = false;
  Serve(stream, keep_alive_max_count_, lingering,
        [this](httplib::Stream& s, bool closeConnection, bool& closed) {
          return process_request(s, closeConnection, closed, nullptr);
        });
  CloseSocket(sock, lingering);
  return true;
}

DeadlineSslServer::DeadlineSslServer(const char* certFile, const char* keyFile,
                                     ConnectionLimits limits)
    : httplib::SSLServer(certFile, keyFile), limits_(limits) {
  new_task_queue = [this] { return new ConnectionThreads(limits_.maxConnections); };
}

bool DeadlineSslServer::RaiseListenBacklog() { return Relisten(svr_sock_, limits_.listenBacklog); }

bool DeadlineSslServer::process_and_close_socket(socket_t sock) {
  SetNonBlocking(sock);
  SSL* ssl = SSL_new(ssl_context());
  bool lingering = false;
  if (ssl && SSL_set_fd(ssl, sock) == 1) {
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    DeadlineStream stream(sock, ssl, limits_, svr_sock_);
    stream.SetReadDeadline(Clock::now() + limits_.requestTime);
    if (stream.Handshake()) {
      Serve(stream, keep_alive_max_count_, lingering,
            [this, ssl](httplib::Stream& s, bool closeConnection, bool& closed) {
              return process_request(s, closeConnection, closed,
                                     [ssl](httplib::Request& req) { req.ssl = ssl; });
            });
      SSL_shutdown(ssl);  // one close notify, not waited for
    }
    ERR_clear_error();
  }
  if (ssl) SSL_free(ssl);
  CloseSocket(sock, lingering);
  return true;
}

}  // namespace rotunda::services
