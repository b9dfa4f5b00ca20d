/*
 * Turns a request path into a regular file under a root folder and picks a content type from a
 * file's extension; neither function keeps state, and every refusal comes back as an empty
 * optional.
 */
#include "web_files.h"

#include <algorithm>
#include <array>
#include <utility>

namespace rotunda::services {

namespace fs = std::filesystem;

std::optional<fs::path> WebFileFor(const fs::path& root, std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  std::string relative(requestPath.substr(1));
  // "/docs/" becomes "docs/index.html", while "/docs" stays a directory name and fails the
  // regular-file test below.
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  // "//etc/x" leaves "/etc/x" here, and joining an absolute path to base would discard base.
  if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos ||
      relative.front() == '/')
    return std::nullopt;
  for (const fs::path& part : fs::path(relative))
    if (part == ".." || part == ".") return std::nullopt;

  std::error_code error;
  const fs::path base = fs::canonical(root, error);
  if (error) return std::nullopt;
  // Resolves symbolic links and fails when nothing exists at the path, so a missing file also ends
  // as none.
  const fs::path file = fs::canonical(base / relative, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  // Whatever links lie on the way, the file itself must be inside the folder.
  const auto [end, at] = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
  // The comparison goes by whole path components, so /srv/web2/a does not count as inside
  // /srv/web.
  if (end != base.end() || at == file.end()) return std::nullopt;
  return file;
}

std::string WebContentType(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Only the last extension counts, case included: "a.js.gz" and "a.JS" both get the fallback
  // type.
  const std::string extension = file.extension().string();
  for (const auto& [known, type] : kTypes)
    if (extension == known) return std::string(type);
  return "application/octet-stream";
}

}  // namespace rotunda::services
