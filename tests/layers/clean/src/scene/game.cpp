#include "engine/engine.h"
#include "sdk/test_store.h"
