# Runs the layer check on two small trees: it must refuse the one whose files reach past their
# layers, naming each file, line and rule, and pass the one that keeps to them.
#   cmake -DCHECK=<layer_check.cmake> -DFIXTURES=<this folder> -P layer_check_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures "")

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURES}/wrong -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
set(refused "${out}")
if(result EQUAL 0)
  string(APPEND failures "the check passed a tree that breaks the layers\n")
endif()
set(expected
  "src/game/run/shortcut.cpp:4: error: \"SDL2/SDL.h\": game may not include SDL2 headers; only src/engine/ uses SDL2"
  "src/game/run/shortcut.cpp:5: error: \"engine/renderer.h\": game may not include headers of engine; game may use runtime, platform"
  "src/platform/clock.h:5: error: \"runtime/scene.h\": platform may not include headers of runtime; platform may use the standard library only"
  "src/runtime/store.cpp:1: error: \"sqlite3.h\": runtime may not include SQLite headers"
  "src/sdk/shaker.cpp:1: error: \"game/run/room.h\": sdk may not include headers of game; sdk may use runtime, platform"
  "src/sdk/shaker.cpp:2: error: \"spdlog/spdlog.h\": sdk may not include spdlog headers"
  "layer check: 6 include(s) break the layers")
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND failures "missing from the check's output: ${line}\n")
  endif()
endforeach()
string(REGEX MATCHALL ": error: " reported "${out}")
list(LENGTH reported count)
if(NOT count EQUAL 6)
  string(APPEND failures "the check reported ${count} errors, not 6 (a commented include counts?)\n")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURES}/clean -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  string(APPEND failures "the check refused a tree that keeps to the layers:\n${out}${err}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}check's output on the wrong tree:\n${refused}")
endif()
message(STATUS "the layer check refuses the wrong tree and passes the clean one")
