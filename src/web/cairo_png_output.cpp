/*
 * Supplies Cairo's PNG call, always failing, where Cairo lacks it.
 */
#include "web/cairo_png_output.h"

#if !CAIRO_HAS_PNG_FUNCTIONS
extern "C" cairo_status_t cairo_surface_write_to_png(cairo_surface_t*, const char*) {
  return CAIRO_STATUS_WRITE_ERROR;
}
#endif
