# The browser build (configure with emcmake; scripts/web/setup.sh does it): the game's own
# folders as on the desktop, the browser backends of src/web in the engine, and the page in
# apps/rotunda-web. The libraries come from the WebAssembly cache that
# scripts/web/build-libraries.sh makes (ROTUNDA_WASM_LIBS); the header-only ones from the host.
set(ROTUNDA_WASM_LIBS "" CACHE PATH "Prefix of the WebAssembly libraries")
set(ROTUNDA_ICONS_DIR "" CACHE PATH "The page icons the desktop build drew")
if(NOT ROTUNDA_WASM_LIBS OR NOT EXISTS ${ROTUNDA_WASM_LIBS}/lib/libSDL2.a)
  message(FATAL_ERROR "ROTUNDA_WASM_LIBS must name the prefix scripts/web/build-libraries.sh "
                      "printed (it has no lib/libSDL2.a: \"${ROTUNDA_WASM_LIBS}\")")
endif()
if(NOT ROTUNDA_ICONS_DIR OR NOT EXISTS ${ROTUNDA_ICONS_DIR}/icon-512.png)
  message(FATAL_ERROR "ROTUNDA_ICONS_DIR must name the desktop build's share/rotunda/icons "
                      "(no icon-512.png in \"${ROTUNDA_ICONS_DIR}\")")
endif()

list(PREPEND CMAKE_PREFIX_PATH ${ROTUNDA_WASM_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(ENV{PKG_CONFIG_PATH} ${ROTUNDA_WASM_LIBS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${ROTUNDA_WASM_LIBS}/lib/pkgconfig)

# C++ exceptions are caught in the game (bad data, bad settings): emscripten leaves them off by
# default.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/src/web/compat)
add_link_options(-fexceptions)

find_package(PkgConfig REQUIRED)
# From the cache only: emscripten's sysroot has an SDL2 of its own that downloads its port.
foreach(package SDL2 SDL2_ttf SDL2_mixer box2d)
  find_package(${package} REQUIRED CONFIG PATHS ${ROTUNDA_WASM_LIBS}/lib/cmake/${package}
    NO_DEFAULT_PATH)
endforeach()
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
# Static: cairo's own link line does not name pixman.
target_link_libraries(PkgConfig::CAIRO INTERFACE PkgConfig::PIXMAN)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)

# The desktop names of the libraries, for the folders' own CMakeLists.
function(rotunda_web_alias name)
  if(NOT TARGET ${name})
    add_library(${name} INTERFACE IMPORTED)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()
rotunda_web_alias(SDL2::SDL2 SDL2::SDL2-static)
rotunda_web_alias(SDL2_ttf::SDL2_ttf SDL2_ttf::SDL2_ttf-static)
rotunda_web_alias(SDL2_mixer::SDL2_mixer SDL2_mixer::SDL2_mixer-static)
rotunda_web_alias(PkgConfig::FONTCONFIG)  # the page bundles its fonts
rotunda_web_alias(CURL::libcurl)          # the browser's fetch instead
# Only the replay files use these, and the page keeps none (src/web/no_replay_files.cpp).
rotunda_web_alias(ZLIB::ZLIB)
rotunda_web_alias(OpenSSL::SSL)
rotunda_web_alias(OpenSSL::Crypto)

# Header-only libraries from the host, through a folder of their own: the host's /usr/include
# holds headers of the host's C library that must not reach WebAssembly code.
set(HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir nlohmann spdlog fmt CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing; scripts/setup.sh installs it")
  endif()
  file(MAKE_DIRECTORY ${HOST_HEADERS})
  file(CREATE_LINK /usr/include/${dir} ${HOST_HEADERS}/${dir} SYMBOLIC)
endforeach()
rotunda_web_alias(nlohmann_json::nlohmann_json)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${HOST_HEADERS})
rotunda_web_alias(spdlog::spdlog)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE ${HOST_HEADERS})
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL
  FMT_HEADER_ONLY)
rotunda_web_alias(CLI11::CLI11)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${HOST_HEADERS})

add_subdirectory(src/platform)
add_subdirectory(src/runtime)
add_subdirectory(src/engine)
add_subdirectory(src/sdk)
add_subdirectory(src/game)
add_subdirectory(src/scene)
add_subdirectory(apps/rotunda-web)
