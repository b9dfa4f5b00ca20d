#include "game/run/room.h"
#include <spdlog/spdlog.h>
