// A game file that reaches past the runtime: the window library and a backend's header.
#include "runtime/scene.h"

#include <SDL2/SDL.h>
#include "engine/renderer.h"
// #include <box2d/box2d.h> in a comment is no include
