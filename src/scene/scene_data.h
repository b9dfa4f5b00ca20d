// The designer-tuned values of the scene, read from data/scene.json at start-up. Every read names
// its key; a missing or ill-typed value is an error that names the file, the key, what was found
// and what was expected, so a bad edit never starts a half-made scene.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rotunda {

// Thrown by the typed reads; caught once by the scene assembly.
class SceneDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A view of one JSON value inside the file, with its key path ("rooms[2].speed") for errors.
class SceneValue {
 public:
  SceneValue At(std::string_view key) const;  // a member of an object; missing is an error
  SceneValue At(std::size_t index) const;     // an element of an array
  std::size_t Size() const;                   // of an array; not an array is an error
  bool Has(std::string_view key) const;

  int Int() const;  // a whole number
  float Float() const;
  bool Bool() const;
  std::string String() const;
  std::vector<int> Ints() const;
  std::vector<float> Floats() const;
  std::vector<std::string> Strings() const;

  // Shorthands: At(key).Int() and so on.
  int Int(std::string_view key) const { return At(key).Int(); }
  float Float(std::string_view key) const { return At(key).Float(); }
  bool Bool(std::string_view key) const { return At(key).Bool(); }
  std::string String(std::string_view key) const { return At(key).String(); }

  const std::string& path() const { return path_; }

 private:
  friend class SceneData;
  struct Node;
  SceneValue(std::shared_ptr<const Node> root, const void* value, std::string path)
      : root_(std::move(root)), value_(value), path_(std::move(path)) {}
  [[noreturn]] void Fail(std::string_view expected) const;

  std::shared_ptr<const Node> root_;  // keeps the parsed file alive
  const void* value_;                 // the nlohmann::json value this view reads
  std::string path_;
};

class SceneData {
 public:
  // Reads and parses the file; a file that is missing or malformed is a SceneDataError naming
  // it, with the line and column of a syntax error.
  static SceneValue Load(const std::filesystem::path& file);
  static SceneValue Parse(std::string_view text, std::string fileName);
};

}  // namespace rotunda
