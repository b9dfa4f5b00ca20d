#include "engine/loaded_library.h"

#include <dlfcn.h>

#include <utility>

namespace rotunda {

std::unique_ptr<LoadedLibrary> LoadedLibrary::Open(const char* soname, std::string* error) {
  // RTLD_LOCAL: what the library brings stays out of the game's own symbol look-ups. RTLD_LAZY:
  // binding all of a library chain's calls at once costs a few milliseconds more than loading it,
  // for functions the game mostly never calls.
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    if (error) *error = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  return std::unique_ptr<LoadedLibrary>(new LoadedLibrary(handle, soname));
}

LoadedLibrary::~LoadedLibrary() { dlclose(handle_); }

void* LoadedLibrary::Symbol(const char* name, std::string* error) const {
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol && error) *error = soname_ + " has no " + name;
  return symbol;
}

}  // namespace rotunda
