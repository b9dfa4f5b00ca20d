// The libcurl functions the web requests call, and the few of its OpenSSL they call, bound from
// the library when the first request needs them. Linked, libcurl brought about 25 more libraries
// to every start and OpenSSL's start-up to every process, though a session with no service URLs
// never makes a request.
//
// The variadic ones (easySetopt, multiSetopt, easyGetinfo) are called through plain pointers, so
// curl's compile-time type checks of their arguments do not apply: pass what curl's manual says.
#pragma once

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "engine/loaded_library.h"

namespace rotunda {

class CurlLibrary {
 public:
  static constexpr const char* kSoname = "libcurl.so.4";

  // The library `soname`, opened and started (curl_global_init) by the first call for that name,
  // on the calling thread, and kept for the rest of the process: neither is ever undone, since a
  // resolver thread of an abandoned transfer may still run inside it. nullptr with `error`
  // naming the library and why when it cannot be opened, lacks a function or does not start;
  // later calls give the same answer without trying again. Safe from any thread.
  static const CurlLibrary* Load(const std::string& soname, std::string* error);

  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_version_info) versionInfo = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_pause) easyPause = nullptr;
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_multi_init) multiInit = nullptr;
  decltype(&curl_multi_setopt) multiSetopt = nullptr;
  decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&curl_multi_socket_action) multiSocketAction = nullptr;
  decltype(&curl_multi_info_read) multiInfoRead = nullptr;
  decltype(&curl_multi_strerror) multiStrerror = nullptr;
  decltype(&curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) urlSet = nullptr;
  decltype(&curl_url_get) urlGet = nullptr;
  decltype(&curl_url_cleanup) urlCleanup = nullptr;
  decltype(&curl_free) free = nullptr;
  // From the OpenSSL libcurl itself brings (the game links neither libssl nor libcrypto): the
  // shared certificate store, read once, that every TLS connection is handed.
  decltype(&SSL_CTX_set1_cert_store) sslCtxSet1CertStore = nullptr;
  decltype(&X509_STORE_new) x509StoreNew = nullptr;
  decltype(&X509_STORE_free) x509StoreFree = nullptr;
  decltype(&X509_STORE_load_file) x509StoreLoadFile = nullptr;
  decltype(&X509_STORE_load_path) x509StoreLoadPath = nullptr;
  decltype(&X509_STORE_set_default_paths) x509StoreSetDefaultPaths = nullptr;
  decltype(&ERR_clear_error) errClearError = nullptr;

 private:
  CurlLibrary() = default;
  // The functions bound and libcurl started; "" when it went well, else why not.
  std::string Start(const std::string& soname);

  std::unique_ptr<LoadedLibrary> library_;
};

}  // namespace rotunda
