// A shared library opened when it is first needed rather than at the program's start. The
// libraries behind sound and web requests pull in about sixty more between them; linking them
// would make every start, and the first frame, wait for all of that to be mapped and bound.
#pragma once

#include <memory>
#include <string>

namespace rotunda {

class LoadedLibrary {
 public:
  // Opens `soname` (e.g. "libcurl.so.4"); nullptr with `error` set when it cannot be loaded.
  static std::unique_ptr<LoadedLibrary> Open(const char* soname, std::string* error);
  ~LoadedLibrary();
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Sets `function` to the library's `name`; false with `error` naming the symbol and the library
  // when it has none.
  template <typename Function>
  bool Bind(Function*& function, const char* name, std::string* error) const {
    function = reinterpret_cast<Function*>(Symbol(name, error));
    return function != nullptr;
  }

  const std::string& soname() const { return soname_; }

 private:
  LoadedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
  void* Symbol(const char* name, std::string* error) const;

  void* handle_;
  std::string soname_;
};

}  // namespace rotunda
