// An interface that leans on the layer above it.
#pragma once

#include <string>
#  include "runtime/scene.h"
