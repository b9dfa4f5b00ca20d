// A game file that keeps to its layers.
#include "game/run/room.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "platform/log.h"
#include "runtime/scene.h"
// Drawing goes through the runtime, never <SDL2/SDL.h>.
