/*
 * Builds a small folder tree on disk and checks which request paths WebFileFor turns into a file
 * under the root, then which content type WebContentType gives for four file names. The tree holds
 * a file and two symbolic links that lead out of the root, so a refusal can be told apart from a
 * file that is merely absent. Expected files are written relative to the root, and an empty
 * optional stands for a refusal.
 */
#include "web_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_folder.h"

namespace rotunda::services {
namespace {

namespace fs = std::filesystem;

// An ofstream does not create folders, so the parents are made first. The temporary stream closes
// at the end of its statement, which leaves the file complete on disk.
void Write(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

TEST(WebFilesTest, OnlyRegularFilesInsideTheFolderAreServed) {
  TempFolder folder;
  const fs::path root = folder.path() / "dist";
  Write(root / "index.html");
  Write(root / "rotunda.wasm");
  Write(root / "icons" / "icon-192.png");
  Write(folder.path() / "secret.txt");
  fs::create_directories(root / "empty");
  fs::create_symlink(folder.path() / "secret.txt", root / "link-out.txt");
  // Leads back to the parent, so "/up/secret.txt" reaches the outside file without any ".." in the
  // request.
  fs::create_directory_symlink(folder.path(), root / "up");

  struct Case {
    const char* path;
    std::optional<fs::path> file;  // relative to root
  };
  const Case cases[] = {
      {"/", fs::path("index.html")},
      {"/index.html", fs::path("index.html")},
      {"/rotunda.wasm", fs::path("rotunda.wasm")},
      {"/icons/icon-192.png", fs::path("icons/icon-192.png")},
      {"/icons/", std::nullopt},  // no index.html there
      {"/missing.js", std::nullopt},
      {"/empty", std::nullopt},  // a folder is not a file
      {"/../secret.txt", std::nullopt},
      {"/icons/../../secret.txt", std::nullopt},
      {"/./index.html", std::nullopt},
      {"//etc/passwd", std::nullopt},
      {"/..\\secret.txt", std::nullopt},
      {"/link-out.txt", std::nullopt},  // a link that leaves the folder
      {"/up/secret.txt", std::nullopt},
      {"index.html", std::nullopt},  // not a request path
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<fs::path> found = WebFileFor(root, c.path);
    if (c.file) {
      ASSERT_TRUE(found) << c.path;
      // The expected path is made canonical too, because the temporary folder may itself lie
      // behind a link.
      EXPECT_EQ(*found, fs::canonical(root / *c.file)) << c.path;
    } else {
      EXPECT_FALSE(found) << c.path << " gave " << found.value_or("");
    }
  }
}

TEST(WebFilesTest, TheWasmAndTheManifestHaveTheTypesBrowsersRequire) {
  EXPECT_EQ(WebContentType("rotunda.wasm"), "application/wasm");  // for streaming compilation
  EXPECT_EQ(WebContentType("manifest.webmanifest"), "application/manifest+json");
  EXPECT_EQ(WebContentType("rotunda.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(WebContentType("rotunda.data"), "application/octet-stream");
}

}  // namespace
}  // namespace rotunda::services
