/*
 * Opens libcurl at run time and keeps one outcome per library name for the rest of the process.
 * Load finds or makes the entry under a lock; for a new name, Start opens the library, binds
 * curl's functions, then OpenSSL's, and calls curl_global_init last. Start reports failure as
 * text, which Load stores in place of the object.
 */
#include "engine/curl_library.h"

#include <map>
#include <mutex>

namespace rotunda {

const CurlLibrary* CurlLibrary::Load(const std::string& soname, std::string* error) {
  struct Outcome {
    std::unique_ptr<CurlLibrary> library;  // null when it failed
    std::string error;
  };
  static std::mutex mutex;
  // Never freed: a library once started stays for the process (see above).
  static auto* const outcomes = new std::map<std::string, Outcome>;
  // Held through Start too, so a second thread asking for the same name waits for the finished
  // outcome instead of finding a half-filled entry.
  const std::lock_guard lock(mutex);
  // An existing entry is left as it is and `first` is false, so a second call for a name that
  // failed skips Start and gets the stored error.
  auto [it, first] = outcomes->try_emplace(soname);
  Outcome& outcome = it->second;
  if (first) {
    // make_unique cannot reach the private constructor.
    auto library = std::unique_ptr<CurlLibrary>(new CurlLibrary);
    outcome.error = library->Start(soname);
    // On failure the partly bound object dies with this block, so callers never get one with null
    // function pointers.
    if (outcome.error.empty()) outcome.library = std::move(library);
  }
  if (!outcome.library && error) *error = outcome.error;
  return outcome.library.get();
}

std::string CurlLibrary::Start(const std::string& soname) {
  std::string error;
  library_ = LoadedLibrary::Open(soname.c_str(), &error);
  if (!library_) return error;
  const LoadedLibrary& l = *library_;
  // The chain stops at the first failed look-up, so no later Bind can touch `error`.
  const bool bound =
      l.Bind(globalInit, "curl_global_init", &error) &&
      l.Bind(versionInfo, "curl_version_info", &error) &&
      l.Bind(easyInit, "curl_easy_init", &error) &&
      l.Bind(easySetopt, "curl_easy_setopt", &error) &&
      l.Bind(easyGetinfo, "curl_easy_getinfo", &error) &&
      l.Bind(easyPause, "curl_easy_pause", &error) &&
      l.Bind(easyStrerror, "curl_easy_strerror", &error) &&
      l.Bind(easyCleanup, "curl_easy_cleanup", &error) &&
      l.Bind(multiInit, "curl_multi_init", &error) &&
      l.Bind(multiSetopt, "curl_multi_setopt", &error) &&
      l.Bind(multiAddHandle, "curl_multi_add_handle", &error) &&
      l.Bind(multiRemoveHandle, "curl_multi_remove_handle", &error) &&
      l.Bind(multiSocketAction, "curl_multi_socket_action", &error) &&
      l.Bind(multiInfoRead, "curl_multi_info_read", &error) &&
      l.Bind(multiStrerror, "curl_multi_strerror", &error) &&
      l.Bind(multiCleanup, "curl_multi_cleanup", &error) &&
      l.Bind(slistAppend, "curl_slist_append", &error) &&
      l.Bind(slistFreeAll, "curl_slist_free_all", &error) && l.Bind(url, "curl_url", &error) &&
      l.Bind(urlSet, "curl_url_set", &error) && l.Bind(urlGet, "curl_url_get", &error) &&
      l.Bind(urlCleanup, "curl_url_cleanup", &error) && l.Bind(free, "curl_free", &error);
  // Returns before the OpenSSL look-ups, so a missing curl function is not reported with the
  // OpenSSL hint below.
  if (!bound) return error;
  // A look-up through libcurl's handle also searches the libraries it brought, so these are the
  // libssl and libcrypto that libcurl's own connections use.
  const bool openssl = l.Bind(sslCtxSet1CertStore, "SSL_CTX_set1_cert_store", &error) &&
                       l.Bind(x509StoreNew, "X509_STORE_new", &error) &&
                       l.Bind(x509StoreFree, "X509_STORE_free", &error) &&
                       l.Bind(x509StoreLoadFile, "X509_STORE_load_file", &error) &&
                       l.Bind(x509StoreLoadPath, "X509_STORE_load_path", &error) &&
                       l.Bind(x509StoreSetDefaultPaths, "X509_STORE_set_default_paths", &error) &&
                       l.Bind(errClearError, "ERR_clear_error", &error);
  if (!openssl) return error + ": the web requests need a libcurl built with OpenSSL 3";
  // Not safe to race; the lock in Load keeps it to one thread, once.
  if (const CURLcode started = globalInit(CURL_GLOBAL_DEFAULT); started != CURLE_OK)
    return "cannot start " + soname + ": " + easyStrerror(started);
  return "";
}

}  // namespace rotunda
