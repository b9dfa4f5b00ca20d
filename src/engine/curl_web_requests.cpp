// Web requests over libcurl's multi interface.
#include "engine/curl_web_requests.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

#include "engine/curl_library.h"

namespace rotunda {
namespace {

namespace fs = std::filesystem;

constexpr double kLongestSeconds = 24 * 60 * 60;  // keeps the milliseconds within a long
constexpr int kWaitSliceMs = 20;                  // GetAndWait's longest sleep between two looks
constexpr int kEventsPerPump = 128;               // ready sockets handled a Pump; others wait
constexpr std::chrono::microseconds kLookEvery{1000};  // the shortest time between two looks
// The work a look hands libcurl before the replies still pouring in wait: on loopback a reply
// arrives far faster than it is taken in, and a 50 MB one held a Pump for over 20 ms.
constexpr std::chrono::microseconds kWorkPerLook{4000};
constexpr std::size_t kPieceBytes = 1u << 20;  // a reply is kept in pieces of at most this size

// The pieces of a reply as one text.
std::string Joined(std::vector<std::string>& pieces) {
  if (pieces.size() == 1) return std::move(pieces.front());
  std::size_t size = 0;
  for (const std::string& piece : pieces) size += piece.size();
  std::string whole;
  whole.reserve(size);
  for (const std::string& piece : pieces) whole += piece;
  return whole;
}

long Milliseconds(double seconds) {
  return static_cast<long>(std::clamp(seconds, 0.001, kLongestSeconds) * 1000.0);
}

std::string NumberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

bool IsHttps(std::string_view url) {
  constexpr std::string_view kScheme = "https:";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  return true;
}

// "" when `url` may be fetched: https:// to any host, plain http:// only to this machine, which
// no one on the way can listen to or answer for. Else why not. A text libcurl cannot parse is
// left for libcurl to refuse in its own words.
std::string RefusedPlainHttp(const CurlLibrary& curl, const std::string& url) {
  CURLU* parsed = curl.url();
  if (parsed == nullptr) return "";
  std::string refusal;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl.urlSet(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl.urlGet(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl.urlGet(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    std::string name = host;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool loopback = name == "127.0.0.1" || name == "localhost" || name == "[::1]";
    if (std::string_view(scheme) == "http" && !loopback)
      refusal = "refused plain http:// to " + std::string(host) +
                ": use an https:// URL (plain http:// goes only to 127.0.0.1, localhost or [::1])";
  }
  curl.free(scheme);
  curl.free(host);
  curl.urlCleanup(parsed);
  return refusal;
}

}  // namespace

// The system's certificate bundle (hundreds of certificates) took libcurl tens of milliseconds
// to parse for each new TLS connection, inside the frame that moved the transfer on. Read here
// once, on a thread of its own, into one store that every connection then shares.
class CurlWebRequests::Authorities {
 public:
  Authorities(const CurlLibrary& curl, fs::path extra) : curl_(curl), extra_(std::move(extra)) {
    reader_ = std::thread([this] { Read(); });
  }
  ~Authorities() {
    reader_.join();
    if (store_ != nullptr) curl_.x509StoreFree(store_);
  }

  bool ready() const { return ready_.load(std::memory_order_acquire); }
  void Wait() {
    std::unique_lock lock(mutex_);
    read_.wait(lock, [&] { return ready(); });
  }
  // Once ready: the store, and why the extra file could not be read ("" when it could).
  X509_STORE* store() const { return store_; }
  const std::string& problem() const { return problem_; }
  // Gives a TLS connection (its SSL_CTX) the store; libcurl's CURLOPT_SSL_CTX_FUNCTION.
  static CURLcode Share(CURL*, void* context, void* self) {
    const auto& authorities = *static_cast<const Authorities*>(self);
    authorities.curl_.sslCtxSet1CertStore(static_cast<SSL_CTX*>(context), authorities.store_);
    return CURLE_OK;
  }

 private:
  void Read() {
    store_ = curl_.x509StoreNew();
    const curl_version_info_data* info = curl_.versionInfo(CURLVERSION_NOW);
    // libcurl's own choice: its bundle, else its folder, else OpenSSL's default places.
    bool system = info->cainfo != nullptr && curl_.x509StoreLoadFile(store_, info->cainfo) == 1;
    if (!system && info->capath != nullptr)
      system = curl_.x509StoreLoadPath(store_, info->capath) == 1;
    if (!system) curl_.x509StoreSetDefaultPaths(store_);
    if (!extra_.empty() && curl_.x509StoreLoadFile(store_, extra_.c_str()) != 1)
      problem_ = "cannot read the CA file " + extra_.string() +
                 " (web.caFile): it holds no PEM certificate OpenSSL can read";
    curl_.errClearError();
    {
      std::lock_guard lock(mutex_);
      ready_.store(true, std::memory_order_release);
    }
    read_.notify_all();
  }

  const CurlLibrary& curl_;
  fs::path extra_;
  X509_STORE* store_ = nullptr;  // written by the reader only until ready
  std::string problem_;
  std::atomic<bool> ready_{false};
  std::mutex mutex_;
  std::condition_variable read_;
  std::thread reader_;  // last, so it starts after everything it uses
};

struct CurlWebRequests::Transfer {
  ~Transfer() {
    if (headers != nullptr) owner->curl_->slistFreeAll(headers);
    if (easy != nullptr) owner->curl_->easyCleanup(easy);
  }

  CURL* easy = nullptr;              // owned; out of the multi handle before it is freed
  CurlWebRequests* owner = nullptr;  // not owned; it owns this transfer
  curl_slist* headers = nullptr;     // owned; libcurl reads it until the transfer ends
  std::shared_ptr<WebReply> reply;
  // Received so far, in pieces of at most kPieceBytes: one string grown to megabytes would copy
  // itself whole, inside one Pump, each time it doubles.
  std::vector<std::string> pieces;
  std::size_t received = 0;  // bytes, all pieces together
  std::size_t maxBody = 0;   // bytes
  bool tooLarge = false;
  bool https = false;                // needs the shared certificates before it starts
  char error[CURL_ERROR_SIZE] = {};  // libcurl's detailed text of a failure
};

WebRequestOptions WebRequestOptionsFrom(const ServiceSettings& settings) {
  WebRequestOptions options;
  const double timeout = settings.Number("web.timeout", options.timeoutSeconds);
  if (!(timeout > 0.0))
    throw SettingsError("setting \"web.timeout\" is " + NumberText(timeout) +
                        "; expected a positive number of seconds, such as 10 (set in the "
                        "settings file, ROTUNDA_WEB_TIMEOUT or --set web.timeout=10)");
  options.timeoutSeconds = timeout;
  options.connectTimeoutSeconds = std::min(options.connectTimeoutSeconds, timeout);
  if (const auto caFile = settings.Text("web.caFile"); caFile && !caFile->empty()) {
    std::error_code ec;
    if (!fs::is_regular_file(*caFile, ec))
      throw SettingsError("setting \"web.caFile\" names " + *caFile +
                          ", which is not a file; expected a PEM file of CA certificates (set "
                          "with --ca-file, ROTUNDA_CA_FILE or the settings file)");
    options.caFile = *caFile;
  }
  return options;
}

void CurlWebRequests::StartLibrary() { CurlLibrary::Load(CurlLibrary::kSoname, nullptr); }

CurlWebRequests::CurlWebRequests(WebRequestOptions options, Log& log)
    : options_(std::move(options)), log_(&log) {}

bool CurlWebRequests::Begin() {
  if (begun_) return curl_ != nullptr;
  begun_ = true;
  std::string error;
  const CurlLibrary* curl = CurlLibrary::Load(options_.library, &error);
  if (curl != nullptr) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) error = std::string("cannot wait on sockets: epoll: ") + std::strerror(errno);
  }
  if (epoll_ >= 0) {
    multi_ = curl->multiInit();
    if (multi_ == nullptr) error = "cannot start " + options_.library + ": curl_multi_init failed";
  }
  if (multi_ == nullptr) {
    if (epoll_ >= 0) close(epoll_);
    epoll_ = -1;
    problem_ = error;
    log_->Warning("web requests: " + problem_ + "; every web request fails as a network error" +
                  (curl == nullptr ? " (install libcurl4, which is built with OpenSSL)" : ""));
    return false;
  }
  curl_ = curl;
  // libcurl says which sockets it waits on and when its next timer is due; a Pump then asks the
  // kernel for the ready ones only, so its cost follows the sockets with news, not the transfers.
  curl_->multiSetopt(
      multi_, CURLMOPT_SOCKETFUNCTION,
      +[](CURL*, curl_socket_t socket, int what, void* self, void*) {
        static_cast<CurlWebRequests*>(self)->WatchSocket(socket, what);
        return 0;
      });
  curl_->multiSetopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_->multiSetopt(
      multi_, CURLMOPT_TIMERFUNCTION, +[](CURLM*, long timeoutMs, void* self) {
        auto& web = *static_cast<CurlWebRequests*>(self);
        web.timerDue_.reset();
        if (timeoutMs >= 0)
          web.timerDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        return 0;
      });
  curl_->multiSetopt(multi_, CURLMOPT_TIMERDATA, this);
  const curl_version_info_data* info = curl_->versionInfo(CURLVERSION_NOW);
  if ((info->features & CURL_VERSION_ASYNCHDNS) == 0)
    log_->Warning(std::string("web requests: libcurl ") + info->version +
                  " looks host names up synchronously, so a slow name look-up holds up a frame; "
                  "install a libcurl built with the threaded resolver or c-ares");
  log_->Info(std::string("web requests: libcurl ") + info->version + " with " +
             (info->ssl_version ? info->ssl_version : "no TLS") + ", time-out " +
             NumberText(options_.timeoutSeconds) + " s" +
             (options_.caFile.empty() ? "" : ", an extra CA file from web.caFile"));
  return true;
}

CurlWebRequests::~CurlWebRequests() {
  if (curl_ == nullptr) return;  // no request loaded libcurl, so nothing was set up
  for (auto& [easy, transfer] : transfers_) curl_->multiRemoveHandle(multi_, easy);
  transfers_.clear();
  waitingForAuthorities_.clear();
  curl_->multiCleanup(multi_);
  close(epoll_);
}

void CurlWebRequests::WatchSocket(int socket, int what) {
  if (what == CURL_POLL_REMOVE) {
    epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);  // already gone if libcurl closed it
    return;
  }
  epoll_event event{};
  event.data.fd = socket;
  if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) event.events |= EPOLLIN;
  if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) event.events |= EPOLLOUT;
  if (epoll_ctl(epoll_, EPOLL_CTL_MOD, socket, &event) != 0 && errno == ENOENT)
    epoll_ctl(epoll_, EPOLL_CTL_ADD, socket, &event);
}

std::shared_ptr<const WebReply> CurlWebRequests::Get(const std::string& url) {
  return Start(url, nullptr, {}, options_.timeoutSeconds);
}

std::shared_ptr<const WebReply> CurlWebRequests::Post(const std::string& url,
                                                      const std::string& body,
                                                      const std::vector<WebHeader>& headers) {
  return Start(url, &body, headers, options_.timeoutSeconds);
}

std::shared_ptr<const WebReply> CurlWebRequests::Start(const std::string& url,
                                                       const std::string* body,
                                                       const std::vector<WebHeader>& headers,
                                                       double timeoutSeconds) {
  auto reply = std::make_shared<WebReply>();
  if (!Begin()) {
    failedAtStart_.push_back({reply, problem_});
    return reply;
  }
  if (std::string refusal = RefusedPlainHttp(*curl_, url); !refusal.empty()) {
    failedAtStart_.push_back({reply, std::move(refusal)});
    return reply;
  }
  auto transfer = std::make_unique<Transfer>();
  transfer->reply = reply;
  transfer->maxBody = options_.maxBodyBytes;
  transfer->owner = this;
  transfer->easy = curl_->easyInit();
  CURL* easy = transfer->easy;
  if (easy == nullptr) {
    failedAtStart_.push_back({reply, "cannot start a transfer: curl_easy_init failed"});
    return reply;
  }

  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_->easySetopt(easy, option, value);
  };
  set(CURLOPT_ERRORBUFFER, transfer->error);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_USERAGENT, "Rotunda/" ROTUNDA_VERSION);
  // Peer and host name verified on every request, and never switched off: a local service gets
  // its own CA through web.caFile instead.
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl reads no certificates of its own: each connection gets the shared store (the
  // system's and web.caFile's) from the callback, as it is set up.
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(CURLOPT_SSL_CTX_FUNCTION, &Authorities::Share);
  set(CURLOPT_TIMEOUT_MS, Milliseconds(timeoutSeconds));
  set(CURLOPT_CONNECTTIMEOUT_MS,
      Milliseconds(std::min(options_.connectTimeoutSeconds, timeoutSeconds)));
  // A declared length over the cap ends the transfer at once; an undeclared one, as it grows.
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxBodyBytes));
  set(
      CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t bytes = size * count;
        if (t->received + bytes > t->maxBody) {
          t->tooLarge = true;
          return std::size_t{0};  // ends the transfer with a write error
        }
        // libcurl keeps these bytes and hands them over again once the next look resumes it.
        if (std::chrono::steady_clock::now() >= t->owner->workDue_) {
          t->owner->paused_.push_back(t->easy);
          return std::size_t{CURL_WRITEFUNC_PAUSE};
        }
        if (t->pieces.empty() || t->pieces.back().size() + bytes > kPieceBytes)
          t->pieces.emplace_back();
        t->pieces.back().append(data, bytes);
        t->received += bytes;
        return bytes;
      });
  set(CURLOPT_WRITEDATA, transfer.get());
  if (body != nullptr) {
    // The length first, so a body with NUL bytes goes whole.
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    set(CURLOPT_COPYPOSTFIELDS, body->data());
    for (const WebHeader& header : headers) {
      // "Name;" is libcurl's way to send a header with an empty value.
      const std::string line = header.name + (header.value.empty() ? ";" : ": " + header.value);
      transfer->headers = curl_->slistAppend(transfer->headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip for a larger body.
    transfer->headers = curl_->slistAppend(transfer->headers, "Expect:");
    set(CURLOPT_HTTPHEADER, transfer->headers);
  }
  if (code != CURLE_OK) {
    failedAtStart_.push_back(
        {reply, std::string("cannot start a transfer: ") + curl_->easyStrerror(code)});
    return reply;
  }
  transfer->https = IsHttps(url);
  // Read at the first https request, so a program that makes none never pays for it.
  if (transfer->https && !authorities_)
    authorities_ = std::make_unique<Authorities>(*curl_, options_.caFile);
  if (transfer->https && !authorities_->ready()) {
    waitingForAuthorities_.push_back(std::move(transfer));
  } else {
    Add(std::move(transfer));
  }
  return reply;
}

void CurlWebRequests::Add(std::unique_ptr<Transfer> transfer) {
  CURL* easy = transfer->easy;
  if (transfer->https && !authorities_->problem().empty()) {
    failedAtStart_.push_back({transfer->reply, authorities_->problem()});
    return;
  }
  if (transfer->https) curl_->easySetopt(easy, CURLOPT_SSL_CTX_DATA, authorities_.get());
  if (const CURLMcode added = curl_->multiAddHandle(multi_, easy); added != CURLM_OK) {
    failedAtStart_.push_back(
        {transfer->reply, std::string("cannot start a transfer: ") + curl_->multiStrerror(added)});
    return;
  }
  transfers_.emplace(easy, std::move(transfer));
}

void CurlWebRequests::StartWaiting(bool wait) {
  if (waitingForAuthorities_.empty()) return;
  if (wait) authorities_->Wait();
  if (!authorities_->ready()) return;
  std::vector<std::unique_ptr<Transfer>> waiting;
  waiting.swap(waitingForAuthorities_);
  for (auto& transfer : waiting) Add(std::move(transfer));
}

void CurlWebRequests::Pump() {
  StartWaiting(false);
  EndFailedStarts();
  if (transfers_.empty()) return;
  // At most one look at the sockets a millisecond: a real frame is far longer, and a headless run
  // at thousands of frames a second pays for a clock read instead of a system call.
  const auto now = std::chrono::steady_clock::now();
  if (now < nextLook_) return;
  nextLook_ = now + kLookEvery;
  MoveTransfers();
}

void CurlWebRequests::EndFailedStarts() {
  for (Failed& failed : failedAtStart_) {
    failed.reply->networkError = true;
    failed.reply->error = std::move(failed.error);
    failed.reply->done = true;
  }
  failedAtStart_.clear();
}

void CurlWebRequests::MoveTransfers() {
  if (curl_ == nullptr) return;  // nothing started without libcurl
  workDue_ = std::chrono::steady_clock::now() + kWorkPerLook;
  // A resumed transfer takes its kept bytes at once and may pause again, so on a fresh list.
  std::vector<void*> resumed;
  resumed.swap(paused_);
  for (void* easy : resumed) {
    // Kept bytes over the cap fail inside the call, and libcurl would end that transfer only at
    // its time-out, so it ends here.
    if (const CURLcode code = curl_->easyPause(easy, CURLPAUSE_CONT); code != CURLE_OK)
      Finish(easy, code);
  }
  // A zero time-out only asks which sockets are ready; it never sleeps. libcurl then does the work
  // that is ready: its sockets are non-blocking and names are looked up on the resolver's threads.
  epoll_event events[kEventsPerPump];
  const int ready = epoll_wait(epoll_, events, kEventsPerPump, 0);
  int running = 0;
  for (int i = 0; i < ready; ++i) {
    int mask = 0;
    if (events[i].events & EPOLLIN) mask |= CURL_CSELECT_IN;
    if (events[i].events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
    if (events[i].events & (EPOLLERR | EPOLLHUP)) mask |= CURL_CSELECT_ERR;
    curl_->multiSocketAction(multi_, events[i].data.fd, mask, &running);
  }
  if (timerDue_ && std::chrono::steady_clock::now() >= *timerDue_) {
    timerDue_.reset();
    curl_->multiSocketAction(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  }
  int left = 0;
  while (CURLMsg* message = curl_->multiInfoRead(multi_, &left)) {
    if (message->msg == CURLMSG_DONE) Finish(message->easy_handle, message->data.result);
  }
}

void CurlWebRequests::Finish(void* easy, int result) {
  const auto it = transfers_.find(easy);
  if (it == transfers_.end()) return;
  const std::unique_ptr<Transfer> transfer = std::move(it->second);
  transfers_.erase(it);
  std::erase(paused_, easy);  // a paused transfer can still time out
  curl_->multiRemoveHandle(multi_, easy);

  WebReply& reply = *transfer->reply;
  const auto code = static_cast<CURLcode>(result);
  if (code == CURLE_OK) {
    long status = 0;
    curl_->easyGetinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
    reply.body = Joined(transfer->pieces);
  } else {
    reply.networkError = true;
    if (transfer->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      reply.error = "the reply is larger than " + std::to_string(transfer->maxBody) +
                    " bytes; the transfer was ended";
    } else {
      reply.error = transfer->error[0] != '\0' ? transfer->error : curl_->easyStrerror(code);
    }
  }
  reply.done = true;
}

std::shared_ptr<const WebReply> CurlWebRequests::GetAndWait(const std::string& url,
                                                            double timeoutSeconds) {
  const auto reply = Start(url, nullptr, {}, timeoutSeconds);
  StartWaiting(true);  // before the first frame, so waiting on the certificates is fine here
  // libcurl's own time-out ends the transfer, so the loop ends with it.
  for (EndFailedStarts(), MoveTransfers(); !reply->done; MoveTransfers()) {
    int sleepMs = kWaitSliceMs;
    if (timerDue_) {
      const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(
          *timerDue_ - std::chrono::steady_clock::now());
      sleepMs = static_cast<int>(std::clamp<long>(untilDue.count(), 0, kWaitSliceMs));
    }
    if (!paused_.empty()) sleepMs = 0;  // a paused reply goes on at the next look, not later
    epoll_event event;
    epoll_wait(epoll_, &event, 1, sleepMs);  // wakes early for a ready socket
  }
  return reply;
}

}  // namespace rotunda
