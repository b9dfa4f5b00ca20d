# The layer check: fails when a file of a lower layer includes a backend library's header or a
# header of a layer it may not use. The compiler cannot do this on its own: the libraries' headers
# sit in /usr/include, which every target sees. The build runs it before compiling anything:
#
#   cmake -DSOURCE_DIR=<tree holding src/> -P cmake/layer_check.cmake
#
# Each error reads "<file>:<line>: error: <rule>". Only #include lines count; a name in a
# comment or a string does not.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layer check: give the tree to check with -DSOURCE_DIR=<dir holding src/>")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The layers of src/ and the layers each may include besides itself. The scene assembly and the
# simulator sit above the engine: they build an Engine and hand its backends to the game.
set(LAYERS platform runtime game sdk scene sim engine web)
set(MAY_USE_platform "")
set(MAY_USE_runtime platform)
set(MAY_USE_game runtime platform)
set(MAY_USE_sdk runtime platform)
set(MAY_USE_scene game sdk engine runtime platform)
set(MAY_USE_sim scene game sdk engine runtime platform)
# The engine is the one layer that names backend libraries; it is not checked. A backend folder
# beside it (the browser's) goes into LAYERS too, so that the layers below may not include it.
set(CHECKED platform runtime game sdk scene sim)

# Backend libraries: a header path prefix and the library's name, as pairs.
set(BACKENDS
  "SDL2/" "SDL2" "SDL.h" "SDL2" "SDL_" "SDL2" "box2d/" "Box2D" "sqlite3" "SQLite" "curl/" "libcurl"
  "cairo" "Cairo" "fontconfig/" "fontconfig" "spdlog/" "spdlog" "httplib" "cpp-httplib")

function(layer_list_text out layers)
  if(NOT layers)
    set(text "the standard library only")
  else()
    list(JOIN layers ", " text)
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The rule `included` (the text between the quotes or angle brackets) breaks in `layer`; empty
# when it breaks none.
function(broken_rule out layer included)
  set(rule "")
  list(LENGTH BACKENDS count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET BACKENDS ${i} prefix)
    list(GET BACKENDS ${j} library)
    string(FIND "${included}" "${prefix}" at)
    if(at EQUAL 0)
      set(rule "${layer} may not include ${library} headers; only src/engine/ uses ${library}")
      break()
    endif()
  endforeach()
  if(NOT rule AND included MATCHES "^([a-z_]+)/")
    set(other ${CMAKE_MATCH_1})
    if(other IN_LIST LAYERS AND NOT other STREQUAL layer AND NOT other IN_LIST MAY_USE_${layer})
      layer_list_text(allowed "${MAY_USE_${layer}}")
      set(rule "${layer} may not include headers of ${other}; ${layer} may use ${allowed}")
    endif()
  endif()
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

# Every line of `file`, as a list that keeps empty lines and any ; [ ] or \ in them.
function(read_lines out file)
  file(READ "${file}" text)
  string(REPLACE "\\" "/" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(INCLUDE_LINE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
set(errors 0)
foreach(layer ${CHECKED})
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${layer}/*.h" "${SOURCE_DIR}/src/${layer}/*.hpp"
       "${SOURCE_DIR}/src/${layer}/*.cpp" "${SOURCE_DIR}/src/${layer}/*.cc")
  list(SORT files)
  foreach(file ${files})
    # Most files break nothing; only those that do are read line by line for the line numbers.
    file(STRINGS "${file}" includes REGEX "${INCLUDE_LINE}")
    set(suspect FALSE)
    foreach(line IN LISTS includes)
      if(line MATCHES "${INCLUDE_LINE}")
        broken_rule(rule ${layer} "${CMAKE_MATCH_1}")
        if(rule)
          set(suspect TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(NOT suspect)
      continue()
    endif()
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    read_lines(lines "${file}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "${INCLUDE_LINE}")
        set(included "${CMAKE_MATCH_1}")
        broken_rule(rule ${layer} "${included}")
        if(rule)
          message("${shown}:${number}: error: \"${included}\": ${rule} (see README, Layout)")
          math(EXPR errors "${errors} + 1")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(errors GREATER 0)
  message(FATAL_ERROR "layer check: ${errors} include(s) break the layers")
endif()
