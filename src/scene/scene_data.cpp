/*
 * Reads a JSON file into a tree and hands out typed views of it that fail loudly. SceneData::Load
 * reads the text and Parse builds the shared node; each SceneValue then carries that node, a
 * pointer to its spot in the tree and the path that led there. At steps deeper, and the typed
 * getters check the type before converting, so errors name the file, the key and what was found.
 */
#include "scene/scene_data.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace rotunda {

struct SceneValue::Node {
  std::string file;
  nlohmann::json json;
};

namespace {

// The pointer must come from a nlohmann::json, as Parse and At supply; the cast cannot check it.
const nlohmann::json& Json(const void* value) { return *static_cast<const nlohmann::json*>(value); }

std::string Describe(const nlohmann::json& j) {
  std::string text = j.dump();
  // Keeps the excerpt to 40 bytes: 37 of the value and three dots.
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return std::string(j.type_name()) + " " + text;
}

// Line and column of a byte offset, for syntax errors.
std::string Where(std::string_view text, std::size_t offset) {
  int line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

void SceneValue::Fail(std::string_view expected) const {
  throw SceneDataError(root_->file + ": key " + path_ + ": expected " + std::string(expected) +
                       ", found " + Describe(Json(value_)));
}

SceneValue SceneValue::At(std::string_view key) const {
  const auto& j = Json(value_);
  if (!j.is_object()) Fail("an object with the key \"" + std::string(key) + "\"");
  const auto it = j.find(key);
  // Builds paths such as dailyReward.coins[1]; the root's path is empty, so no dot is put before a
  // top-level key.
  const std::string child = path_.empty() ? std::string(key) : path_ + "." + std::string(key);
  if (it == j.end()) throw SceneDataError(root_->file + ": key " + child + " is missing; add it");
  return SceneValue(root_, &*it, child);
}

SceneValue SceneValue::At(std::size_t index) const {
  const auto& j = Json(value_);
  if (!j.is_array()) Fail("an array");
  const std::string child = path_ + "[" + std::to_string(index) + "]";
  if (index >= j.size())
    throw SceneDataError(root_->file + ": key " + child + " is missing: " + path_ + " has " +
                         std::to_string(j.size()) + " elements");
  return SceneValue(root_, &j[index], child);
}

std::size_t SceneValue::Size() const {
  const auto& j = Json(value_);
  if (!j.is_array()) Fail("an array");
  return j.size();
}

// Answers false instead of throwing when the value is no object. A key whose value is null still
// counts as present.
bool SceneValue::Has(std::string_view key) const {
  const auto& j = Json(value_);
  return j.is_object() && j.contains(key);
}

int SceneValue::Int() const {
  const auto& j = Json(value_);
  // 3.0 is refused here, since JSON parsing makes it a floating-point number; Float takes both 3
  // and 3.0.
  if (!j.is_number_integer()) Fail("a whole number");
  return j.get<int>();
}

float SceneValue::Float() const {
  const auto& j = Json(value_);
  if (!j.is_number()) Fail("a number");
  return j.get<float>();
}

bool SceneValue::Bool() const {
  const auto& j = Json(value_);
  if (!j.is_boolean()) Fail("true or false");
  return j.get<bool>();
}

std::string SceneValue::String() const {
  const auto& j = Json(value_);
  if (!j.is_string()) Fail("a text");
  return j.get<std::string>();
}

std::vector<int> SceneValue::Ints() const {
  std::vector<int> out;
  // Size rejects anything but an array, and going through At makes a bad element report its own
  // index. An empty array gives an empty vector.
  for (std::size_t i = 0; i < Size(); ++i) out.push_back(At(i).Int());
  return out;
}

std::vector<float> SceneValue::Floats() const {
  std::vector<float> out;
  for (std::size_t i = 0; i < Size(); ++i) out.push_back(At(i).Float());
  return out;
}

std::vector<std::string> SceneValue::Strings() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < Size(); ++i) out.push_back(At(i).String());
  return out;
}

SceneValue SceneData::Load(const std::filesystem::path& file) {
  // Binary mode keeps the bytes as they are on disk.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SceneDataError(file.string() + ": cannot be read; check the path (--data-files)");
  std::stringstream text;
  text << in.rdbuf();
  return Parse(text.str(), file.string());
}

SceneValue SceneData::Parse(std::string_view text, std::string fileName) {
  auto node = std::make_shared<SceneValue::Node>();
  node->file = std::move(fileName);
  try {
    node->json = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library counts bytes from 1 and Where from 0, hence the subtraction.
    throw SceneDataError(node->file + ": not valid JSON at " + Where(text, e.byte - 1) + ": " +
                         e.what());
  } catch (const nlohmann::json::out_of_range& e) {
    // A number beyond a double ("1e400"): the library names it but gives no position.
    throw SceneDataError(node->file + ": not valid JSON: " + e.what());
  }
  if (!node->json.is_object())
    throw SceneDataError(node->file + ": expected an object at the top, found " +
                         Describe(node->json));
  // The value points into the node's own json, so the shared node has to stay alive while it is
  // used.
  const void* value = &node->json;
  return SceneValue(node, value, "");
}

}  // namespace rotunda
