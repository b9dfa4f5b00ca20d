#include <SDL2/SDL.h>
#include <box2d/box2d.h>
