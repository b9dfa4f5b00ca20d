#include "sim/survival_plot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace rotunda::sim {
namespace {

constexpr const char* kFont = "DejaVu Sans";
constexpr double kTitleSize = 18.0;  // points = pixels at this size
constexpr double kLabelSize = 14.0;
constexpr double kTickSize = 12.0;
constexpr double kTickLength = 5.0;

struct Color {
  double r, g, b, a = 1.0;
};
constexpr Color kInk{0.15, 0.15, 0.15};
constexpr Color kGrid{0.88, 0.88, 0.88};
constexpr Color kCurve{0.12, 0.40, 0.71};
constexpr Color kCurveFill{0.12, 0.40, 0.71, 0.14};
constexpr Color kBoss{0.85, 0.40, 0.05};
constexpr Color kBar{0.30, 0.45, 0.69};
constexpr Color kOpenBar{0.62, 0.70, 0.84};
constexpr Color kOverall{0.80, 0.15, 0.15};
// A comparison's second side.
constexpr Color kCurveB{0.80, 0.33, 0.05};
constexpr Color kBarA{0.12, 0.40, 0.71, 0.45};
constexpr Color kBarB{0.85, 0.40, 0.05, 0.45};
constexpr Color kBossB{0.45, 0.45, 0.45};

struct Rect {
  double x, y, w, h;
};

// A data range and where its ticks go.
struct Axis {
  double lo, hi;
  double step;         // between ticks
  double firstTick;    // at or above lo
  const char* format;  // printf format of one tick value
};

using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

double NiceStep(double rough) {
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (rough <= factor * power * (1.0 + 1e-9)) return factor * power;
  }
  return 10.0 * power;
}

std::string Printf(const char* format, double value) {
  if (std::abs(value) < 1e-9) value = 0.0;  // no "-0" from a tick summed up from below zero
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

void Use(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void Font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Text placed by a fraction of its box: across 0 = left edge at x, 0.5 = centred, 1 = right
// edge; down 0 = top at y, 0.5 = middle, 1 = bottom. Heights come from the font, not the glyphs,
// so a row of labels shares one baseline.
void Label(cairo_t* cr, const std::string& text, double x, double y, double across, double down) {
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cr, text.c_str(), &te);
  cairo_font_extents(cr, &fe);
  const double height = fe.ascent + fe.descent;
  cairo_move_to(cr, x - te.x_advance * across, y + fe.ascent - height * down);
  cairo_show_text(cr, text.c_str());
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t te;
  cairo_text_extents(cr, text.c_str(), &te);
  return te.x_advance;
}

double ToX(const Rect& r, const Axis& a, double v) {
  return r.x + (v - a.lo) / (a.hi - a.lo) * r.w;
}
double ToY(const Rect& r, const Axis& a, double v) {
  return r.y + r.h - (v - a.lo) / (a.hi - a.lo) * r.h;
}

std::vector<double> Ticks(const Axis& a, double upTo) {
  std::vector<double> ticks;
  for (double v = a.firstTick; v <= upTo + a.step * 1e-6; v += a.step) ticks.push_back(v);
  return ticks;
}

void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

// Grid, axes, ticks and their labels, the axis names and the title. X ticks stop at `xTicksUpTo`
// so an open histogram bar past it gets no edge label of its own.
void Frame(cairo_t* cr, const Rect& r, const Axis& x, const Axis& y, double xTicksUpTo,
           const std::string& xName, const std::string& yName, const std::string& title) {
  cairo_set_line_width(cr, 1.0);
  Use(cr, kGrid);
  for (const double v : Ticks(y, y.hi)) Line(cr, r.x, ToY(r, y, v), r.x + r.w, ToY(r, y, v));
  for (const double v : Ticks(x, xTicksUpTo)) Line(cr, ToX(r, x, v), r.y, ToX(r, x, v), r.y + r.h);

  Use(cr, kInk);
  cairo_set_line_width(cr, 1.5);
  Line(cr, r.x, r.y + r.h, r.x + r.w, r.y + r.h);
  Line(cr, r.x, r.y, r.x, r.y + r.h);
  cairo_set_line_width(cr, 1.0);
  Font(cr, kTickSize);
  double widest = 0.0;
  for (const double v : Ticks(y, y.hi)) {
    const double py = ToY(r, y, v);
    Line(cr, r.x - kTickLength, py, r.x, py);
    const std::string text = Printf(y.format, v);
    widest = std::max(widest, TextWidth(cr, text));
    Label(cr, text, r.x - kTickLength - 4, py, 1.0, 0.5);
  }
  for (const double v : Ticks(x, xTicksUpTo)) {
    const double px = ToX(r, x, v);
    Line(cr, px, r.y + r.h, px, r.y + r.h + kTickLength);
    Label(cr, Printf(x.format, v), px, r.y + r.h + kTickLength + 3, 0.5, 0.0);
  }

  Font(cr, kLabelSize);
  Label(cr, xName, r.x + r.w / 2, r.y + r.h + 30, 0.5, 0.0);
  cairo_save(cr);
  cairo_translate(cr, r.x - kTickLength - widest - 14, r.y + r.h / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  Label(cr, yName, 0, 0, 0.5, 1.0);
  cairo_restore(cr);

  Font(cr, kTitleSize, true);
  Label(cr, title, r.x + r.w / 2, r.y - 34, 0.5, 1.0);
}

struct Entry {
  std::string name;
  Color color;
  bool dashed = false;
};

// Top right, on white so the dashed boss lines do not run through the words.
void Legend(cairo_t* cr, const Rect& r, const std::vector<Entry>& entries) {
  Font(cr, kTickSize);
  const double row = 20.0, sample = 26.0, pad = 8.0;
  double widest = 0.0;
  for (const Entry& entry : entries) widest = std::max(widest, TextWidth(cr, entry.name));
  const double w = pad + sample + 6 + widest + pad, h = pad + row * entries.size() + pad - 4;
  const double x = r.x + r.w - w - 8, y = r.y + 8;
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_fill_preserve(cr);
  Use(cr, kGrid);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  const double dashes[] = {5.0, 4.0};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double mid = y + pad + row * i + (row - 4) / 2;
    Use(cr, entries[i].color);
    cairo_set_line_width(cr, entries[i].dashed ? 1.5 : 2.5);
    if (entries[i].dashed) cairo_set_dash(cr, dashes, 2, 0.0);
    Line(cr, x + pad, mid, x + pad + sample, mid);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    Use(cr, kInk);
    Label(cr, entries[i].name, x + pad + sample + 6, mid, 0.0, 0.5);
  }
}

// The curve of one side; filled underneath when it is the only one.
void SurvivalCurve(cairo_t* cr, const Rect& r, const Axis& x, const Axis& y, const Summary& summary,
                   const Color& color, bool fill) {
  const int last = static_cast<int>(summary.survival.size());
  if (fill) {
    cairo_new_path(cr);
    cairo_move_to(cr, ToX(r, x, 1), ToY(r, y, 0));
    for (int room = 1; room <= last; ++room) {
      cairo_line_to(cr, ToX(r, x, room), ToY(r, y, 100.0 * summary.survival[room - 1]));
    }
    cairo_line_to(cr, ToX(r, x, last), ToY(r, y, 0));
    cairo_close_path(cr);
    Use(cr, kCurveFill);
    cairo_fill(cr);
  }
  cairo_new_path(cr);
  for (int room = 1; room <= last; ++room) {
    cairo_line_to(cr, ToX(r, x, room), ToY(r, y, 100.0 * summary.survival[room - 1]));
  }
  Use(cr, color);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Boss rooms as dashed lines, labelled along the top where there is room for the label.
void BossRooms(cairo_t* cr, const Rect& r, const Axis& x, const Summary& summary,
               const Color& color, const std::string& prefix, double* lastLabelRight) {
  Font(cr, kTickSize, true);
  const double dashes[] = {5.0, 4.0};
  for (std::size_t k = 0; k < summary.bosses.size(); ++k) {
    const double px = ToX(r, x, summary.bosses[k].room);
    Use(cr, color);
    cairo_set_dash(cr, dashes, 2, 0.0);
    cairo_set_line_width(cr, 1.5);
    Line(cr, px, r.y, px, r.y + r.h);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    const std::string name = prefix + "B" + std::to_string(k + 1);
    const double width = TextWidth(cr, name);
    if (px - width / 2 > *lastLabelRight + 4 && px + width / 2 <= r.x + r.w + 30) {
      Label(cr, name, px, r.y - 3, 0.5, 1.0);
      *lastLabelRight = px + width / 2;
    }
  }
}

void SurvivalPanel(cairo_t* cr, const Rect& r, const std::vector<PlotSide>& sides) {
  const bool compared = sides.size() > 1;
  int last = 1, runs = 0;
  for (const PlotSide& side : sides) {
    last = std::max(last, static_cast<int>(side.summary->survival.size()));
    runs = std::max(runs, side.summary->runs);
  }
  const double step = NiceStep(std::max(1.0, (last - 1) / 8.0));
  const Axis x{1.0, std::max(2.0, static_cast<double>(last)), step, step > 1.0 ? step : 1.0,
               "%.0f"};
  const Axis y{0.0, 100.0, 20.0, 0.0, "%.0f %%"};
  Frame(cr, r, x, y, x.hi, "room", "runs alive on entering the room",
        "Runs alive by room (" + std::to_string(runs) + " runs" + (compared ? " a side)" : ")"));

  double lastLabelRight = -1e9;
  std::vector<Entry> legend;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const Summary& summary = *sides[i].summary;
    const Color& curve = i == 0 ? kCurve : kCurveB;
    const std::string prefix = compared ? std::string(1, static_cast<char>('A' + i)) + ":" : "";
    BossRooms(cr, r, x, summary, i == 0 ? kBoss : kBossB, prefix, &lastLabelRight);
    SurvivalCurve(cr, r, x, y, summary, curve, !compared);
    legend.push_back({compared ? prefix + " " + sides[i].name : "runs alive", curve});
  }
  if (!sides.front().summary->bosses.empty())
    legend.push_back({compared ? "boss rooms" : "boss room", kBoss, true});
  Legend(cr, r, legend);
}

void HistogramPanel(cairo_t* cr, const Rect& r, const std::vector<PlotSide>& sides) {
  // One axis for every side: from the lowest bar to past the highest.
  double from = std::numeric_limits<double>::infinity(), lastEdge = -from, width = 0.0;
  int most = 1;
  for (const PlotSide& side : sides) {
    const std::vector<HistogramBin>& bins = side.summary->tokensPerMinuteByRun;
    if (bins.empty()) continue;
    const bool open = std::isinf(bins.back().to);
    width = std::max(width, bins.front().to - bins.front().from);
    from = std::min(from, bins.front().from);
    lastEdge = std::max(lastEdge, open ? bins.back().from : bins.back().to);
    for (const HistogramBin& bin : bins) most = std::max(most, bin.runs);
  }
  bool anyOpen = false;
  for (const PlotSide& side : sides) {
    const auto& bins = side.summary->tokensPerMinuteByRun;
    anyOpen = anyOpen || (!bins.empty() && std::isinf(bins.back().to));
  }
  const double hi = lastEdge + (anyOpen ? width : 0.0);

  const double xStep = width * std::max(1.0, NiceStep((lastEdge - from) / width / 8));
  const double firstTick = std::ceil(from / xStep - 1e-9) * xStep;
  const Axis x{from, hi, xStep, firstTick, width < 1.0 ? "%.1f" : "%.0f"};
  // Headroom above the tallest bar keeps the labels along the top clear of it.
  const double yStep = NiceStep(most / 5.0);
  const Axis y{0.0, std::ceil(most * 1.15 / yStep) * yStep, yStep, 0.0, "%.0f"};
  Frame(cr, r, x, y, lastEdge, "tokens per minute", "runs", "Tokens per minute, per run");

  const bool compared = sides.size() > 1;
  std::vector<Entry> legend;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const Summary& summary = *sides[i].summary;
    for (const HistogramBin& bin : summary.tokensPerMinuteByRun) {
      const bool isOpen = std::isinf(bin.to);
      const double x0 = ToX(r, x, bin.from), x1 = ToX(r, x, isOpen ? hi : bin.to);
      const double top = ToY(r, y, bin.runs);
      Use(cr, compared ? (i == 0 ? kBarA : kBarB) : isOpen ? kOpenBar : kBar);
      cairo_rectangle(cr, x0 + 0.5, top, std::max(1.0, x1 - x0 - 1.0), r.y + r.h - top);
      cairo_fill(cr);
      if (isOpen && !compared) {
        Font(cr, kTickSize);
        Use(cr, kInk);
        Label(cr, "\u2265 " + Printf(x.format, bin.from), (x0 + x1) / 2, top - 3, 0.5, 1.0);
      }
    }

    // The overall rate: all tokens over all minutes, so long runs weigh more than in the bars.
    const Color& overall = compared ? (i == 0 ? kCurve : kCurveB) : kOverall;
    const double px = ToX(r, x, std::clamp(summary.tokensPerMinute, x.lo, x.hi));
    const double dashes[] = {6.0, 4.0};
    Use(cr, overall);
    cairo_set_line_width(cr, 2.0);
    cairo_set_dash(cr, dashes, 2, 0.0);
    Line(cr, px, r.y, px, r.y + r.h);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    Font(cr, kTickSize, true);
    const std::string side = compared ? std::string(1, static_cast<char>('A' + i)) + " " : "";
    const std::string text =
        side + "overall " + Printf("%.1f", summary.tokensPerMinute) + " tokens/min";
    const bool fitsRight = px + 6 + TextWidth(cr, text) <= r.x + r.w;
    Label(cr, text, fitsRight ? px + 6 : px - 6, r.y + 6 + 18.0 * i, fitsRight ? 0.0 : 1.0, 0.0);
    if (compared) legend.push_back({side + sides[i].name, i == 0 ? kCurve : kCurveB});
  }
  if (compared) Legend(cr, {r.x, r.y + 40, r.w, r.h}, legend);
}

}  // namespace

bool WritePlot(const std::vector<PlotSide>& sides, const std::filesystem::path& png,
               std::string* error) {
  const auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  bool anyRated = false;
  for (const PlotSide& side : sides) {
    if (side.summary->runs == 0 || side.summary->survival.empty())
      return fail("no runs to plot; simulate at least one run");
    anyRated = anyRated || !side.summary->tokensPerMinuteByRun.empty();
  }
  if (sides.empty()) return fail("no runs to plot; simulate at least one run");

  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPlotWidth, kPlotHeight),
                  cairo_surface_destroy);
  Context cr(cairo_create(surface.get()), cairo_destroy);
  cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
  cairo_paint(cr.get());

  // Two panels side by side; the margins leave room for the tick labels and the axis names.
  const double half = kPlotWidth / 2.0;
  const Rect left{90.0, 70.0, half - 90.0 - 40.0, kPlotHeight - 70.0 - 70.0};
  const Rect right{half + 90.0, left.y, left.w, left.h};
  SurvivalPanel(cr.get(), left, sides);
  if (anyRated) {
    HistogramPanel(cr.get(), right, sides);
  } else {
    Font(cr.get(), kLabelSize);
    Use(cr.get(), kInk);
    Label(cr.get(), "no run lasted long enough to rate", right.x + right.w / 2,
          right.y + right.h / 2, 0.5, 0.5);
  }

  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    return fail(std::string("cannot draw the plot: ") +
                cairo_status_to_string(cairo_status(cr.get())));
  const cairo_status_t written = cairo_surface_write_to_png(surface.get(), png.string().c_str());
  if (written != CAIRO_STATUS_SUCCESS)
    return fail(png.string() + ": cannot write the plot (" + cairo_status_to_string(written) +
                "); check that the folder exists and is writable");
  return true;
}

bool WritePlot(const Summary& summary, const std::filesystem::path& png, std::string* error) {
  return WritePlot({{"", &summary}}, png, error);
}

}  // namespace rotunda::sim
