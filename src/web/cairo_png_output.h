// The browser build's Cairo has no PNG output: the page never writes a screenshot of its own (the
// browser takes those). The renderer's screenshot call still compiles, and fails with a write
// error, through this declaration (forced into the engine's sources by the web build).
#pragma once

#include <cairo.h>

#if !CAIRO_HAS_PNG_FUNCTIONS
extern "C" cairo_status_t cairo_surface_write_to_png(cairo_surface_t* surface,
                                                     const char* filename);
#endif
