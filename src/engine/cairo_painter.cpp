#include "engine/cairo_painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/vector.h"

namespace rotunda {
namespace {

double Radians(float degrees) { return degrees * static_cast<double>(kDegreesToRadians); }

void SetColor(cairo_t* cr, Color c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void SelectFace(cairo_t* cr, float size, bool bold) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

void AddStops(cairo_pattern_t* pattern, std::span<const GradientStop> stops) {
  for (const GradientStop& s : stops)
    cairo_pattern_add_color_stop_rgba(pattern, s.offset, s.color.r, s.color.g, s.color.b,
                                      s.color.a);
}

}  // namespace

CairoPainter::CairoPainter(cairo_t* cairo, int width, int height)
    : cairo_(cairo), width_(width), height_(height) {}

std::vector<std::uint32_t> CairoPainter::PaintPicture(const PictureDef& def) {
  if (def.width <= 0 || def.height <= 0) return {};
  // Painted straight into the result: a full-screen picture is 3.7 MB, and a surface beside it
  // would double that at every paint. ARGB32 rows are whole pixels, so they come packed.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, def.width);
  if (stride != def.width * static_cast<int>(sizeof(std::uint32_t))) return {};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(def.width) * def.height);
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                          CAIRO_FORMAT_ARGB32, def.width, def.height, stride),
      cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
  if (def.paint) {
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          cairo_destroy);
    CairoPainter painter(cr.get(), def.width, def.height);
    def.paint(painter);
  }
  cairo_surface_flush(surface.get());
  surface.reset();  // the pixels stay ours
  return pixels;
}

bool CairoPainter::WritePng(const PictureDef& def, const std::filesystem::path& png,
                            std::string* error) {
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (def.width <= 0 || def.height <= 0)
    return fail(png.string() + ": a picture of " + std::to_string(def.width) + " x " +
                std::to_string(def.height) + " pixels has nothing to write");
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, def.width, def.height),
      cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  if (def.paint) {
    CairoPainter painter(cr.get(), def.width, def.height);
    def.paint(painter);
  }
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    return fail(png.string() + ": cannot draw the picture (" +
                cairo_status_to_string(cairo_status(cr.get())) + ")");
  const cairo_status_t written = cairo_surface_write_to_png(surface.get(), png.string().c_str());
  if (written != CAIRO_STATUS_SUCCESS)
    return fail(png.string() + ": cannot write the picture (" + cairo_status_to_string(written) +
                "); check that the folder exists and is writable");
  return true;
}

void CairoPainter::Save() { cairo_save(cairo_); }
void CairoPainter::Restore() { cairo_restore(cairo_); }
void CairoPainter::Translate(float x, float y) { cairo_translate(cairo_, x, y); }
// With y down, Cairo's positive angle already turns clockwise on the picture.
void CairoPainter::Rotate(float degrees) { cairo_rotate(cairo_, Radians(degrees)); }
void CairoPainter::Scale(float sx, float sy) { cairo_scale(cairo_, sx, sy); }

void CairoPainter::NewPath() { cairo_new_path(cairo_); }
void CairoPainter::MoveTo(float x, float y) { cairo_move_to(cairo_, x, y); }
void CairoPainter::LineTo(float x, float y) { cairo_line_to(cairo_, x, y); }
void CairoPainter::CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  cairo_curve_to(cairo_, x1, y1, x2, y2, x3, y3);
}
void CairoPainter::Arc(float cx, float cy, float radius, float fromDegrees, float toDegrees) {
  cairo_arc(cairo_, cx, cy, radius, Radians(fromDegrees), Radians(toDegrees));
}
void CairoPainter::ClosePath() { cairo_close_path(cairo_); }
void CairoPainter::Rectangle(float x, float y, float w, float h) {
  cairo_rectangle(cairo_, x, y, w, h);
}

void CairoPainter::RoundedRectangle(float x, float y, float w, float h, float radius) {
  const float r = std::clamp(radius, 0.0f, std::min(w, h) / 2.0f);
  cairo_new_sub_path(cairo_);
  cairo_arc(cairo_, x + w - r, y + r, r, Radians(-90), 0);
  cairo_arc(cairo_, x + w - r, y + h - r, r, 0, Radians(90));
  cairo_arc(cairo_, x + r, y + h - r, r, Radians(90), Radians(180));
  cairo_arc(cairo_, x + r, y + r, r, Radians(180), Radians(270));
  cairo_close_path(cairo_);
}

void CairoPainter::Circle(float cx, float cy, float radius) {
  cairo_new_sub_path(cairo_);  // no line from the current point to the circle
  cairo_arc(cairo_, cx, cy, radius, 0, 2 * 3.14159265358979323846);
  cairo_close_path(cairo_);
}

void CairoPainter::Paint(bool preserve) {
  if (preserve) {
    cairo_fill_preserve(cairo_);
  } else {
    cairo_fill(cairo_);
  }
}

void CairoPainter::Fill(Color color, bool preserve) {
  SetColor(cairo_, color);
  Paint(preserve);
}

void CairoPainter::FillLinear(float x0, float y0, float x1, float y1,
                              std::span<const GradientStop> stops, bool preserve) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
  AddStops(pattern, stops);
  cairo_set_source(cairo_, pattern);
  Paint(preserve);
  cairo_pattern_destroy(pattern);  // the context keeps its own reference until the next source
}

// Pixman works a radial gradient out per pixel in doubles, some 200 instructions a pixel: the
// menu background's full-screen one was a third of the first frame's work. A large gradient is
// smooth, so where nothing turns or scales the drawing it is worked out at a quarter of the size
// and scaled up (bilinear) over the filled area: a sixteenth of the work. The error is largest at
// the centre, about 1 % of the first two stops' difference at the smallest radius taken.
void CairoPainter::FillRadial(float cx, float cy, float radius, std::span<const GradientStop> stops,
                              bool preserve) {
  constexpr int kStep = 4;  // pixels of the picture per pixel of the gradient worked out
  cairo_pattern_t* radial = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
  AddStops(radial, stops);
  cairo_matrix_t m;
  cairo_get_matrix(cairo_, &m);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_fill_extents(cairo_, &x1, &y1, &x2, &y2);  // the path's, in user space
  const bool plain = m.xx == 1.0 && m.yy == 1.0 && m.xy == 0.0 && m.yx == 0.0;
  cairo_surface_t* small = nullptr;
  if (plain && radius >= 64.0f * kStep && x2 > x1 && y2 > y1) {
    // One gradient pixel of margin on every side, so the filter never reads past the area.
    const double left = std::floor(x1) - kStep, top = std::floor(y1) - kStep;
    const int w = static_cast<int>(std::ceil((x2 - left) / kStep)) + 2;
    const int h = static_cast<int>(std::ceil((y2 - top) / kStep)) + 2;
    small = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(small);
    cairo_scale(c, 1.0 / kStep, 1.0 / kStep);
    cairo_translate(c, -left, -top);
    cairo_set_source(c, radial);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_pattern_destroy(radial);
    radial = cairo_pattern_create_for_surface(small);
    cairo_matrix_t toSmall;
    cairo_matrix_init_scale(&toSmall, 1.0 / kStep, 1.0 / kStep);
    cairo_matrix_translate(&toSmall, -left, -top);
    cairo_pattern_set_matrix(radial, &toSmall);
    cairo_pattern_set_filter(radial, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(radial, CAIRO_EXTEND_PAD);
  }
  cairo_set_source(cairo_, radial);
  Paint(preserve);
  cairo_set_source_rgb(cairo_, 0, 0, 0);  // lets the pattern and its surface go now
  cairo_pattern_destroy(radial);
  if (small) cairo_surface_destroy(small);
}

void CairoPainter::Stroke(Color color, float lineWidth, bool preserve) {
  SetColor(cairo_, color);
  cairo_set_line_width(cairo_, lineWidth);
  if (preserve) {
    cairo_stroke_preserve(cairo_);
  } else {
    cairo_stroke(cairo_);
  }
}

void CairoPainter::SetDash(std::span<const float> lengths) {
  const std::vector<double> dashes(lengths.begin(), lengths.end());
  cairo_set_dash(cairo_, dashes.data(), static_cast<int>(dashes.size()), 0.0);
}

void CairoPainter::SetRoundJoins(bool round) {
  cairo_set_line_join(cairo_, round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
}

void CairoPainter::Clip() { cairo_clip(cairo_); }

void CairoPainter::CenteredText(std::string_view text, float x, float y, float size, Color color,
                                bool bold) {
  const std::string utf8(text);  // Cairo wants a terminated string
  cairo_save(cairo_);
  cairo_new_path(cairo_);
  cairo_select_font_face(cairo_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cairo_, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cairo_, utf8.c_str(), &extents);
  // Centre the ink box, not the advance, so digits and capitals sit in the middle.
  cairo_move_to(cairo_, x - (extents.x_bearing + extents.width / 2),
                y - (extents.y_bearing + extents.height / 2));
  SetColor(cairo_, color);
  cairo_show_text(cairo_, utf8.c_str());
  cairo_new_path(cairo_);
  cairo_restore(cairo_);
}

void CairoPainter::PlacedText(std::string_view text, float x, float y, float across, float down,
                              float size, Color color, bool bold) {
  const std::string utf8(text);
  SelectFace(cairo_, size, bold);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cairo_, utf8.c_str(), &te);
  cairo_font_extents(cairo_, &fe);
  const double height = fe.ascent + fe.descent;
  cairo_move_to(cairo_, x - te.x_advance * across, y + fe.ascent - height * down);
  SetColor(cairo_, color);
  cairo_show_text(cairo_, utf8.c_str());
  cairo_new_path(cairo_);
}

float CairoPainter::TextWidth(std::string_view text, float size, bool bold) {
  const std::string utf8(text);
  SelectFace(cairo_, size, bold);
  cairo_text_extents_t te;
  cairo_text_extents(cairo_, utf8.c_str(), &te);
  return static_cast<float>(te.x_advance);
}

void UnpremultiplyPixels(std::span<std::uint32_t> pixels) {
  for (std::uint32_t& p : pixels) {
    const std::uint32_t a = p >> 24;
    if (a == 0xff) continue;
    if (a == 0) {
      p = 0;
      continue;
    }
    const auto channel = [&](int shift) {
      const std::uint32_t c = (p >> shift) & 0xff;
      return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) << shift;
    };
    p = (a << 24) | channel(16) | channel(8) | channel(0);
  }
}

}  // namespace rotunda
