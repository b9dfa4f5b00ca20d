// The browser build's files, served by rotunda-services at "/" from one folder (build-web/dist).
// A request reaches only regular files inside that folder: no "..", no absolute or backslash
// paths, no symbolic link out of it. A file with a ".gz" copy beside it is sent compressed to a
// client that accepts gzip, so a visit downloads what the page's budget counts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace rotunda::services {

// The file under `root` that the request path ("/", "/rotunda.wasm") names, or none when the path
// is not one of the folder's regular files. "/" and paths ending in "/" name their index.html.
std::optional<std::filesystem::path> WebFileFor(const std::filesystem::path& root,
                                                std::string_view requestPath);

// The Content-Type of a file of the page, by its extension.
std::string WebContentType(const std::filesystem::path& file);

}  // namespace rotunda::services
