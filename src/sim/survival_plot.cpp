/*
 * Draws survival and token-rate charts next to each other into one PNG, for a single summary or
 * for several sides laid over each other. WritePlot checks the input, then hands a paint callback
 * to CairoPainter, which calls the two panel functions. Each panel first derives its axes from all
 * sides, lets Frame draw the grid and labels, and then adds the data on top, so drawing order
 * decides what covers what. ToX and ToY turn data values into pixels for everything inside a
 * panel. Code that sets a dash pattern clears it again before the next solid line.
 */
#include "sim/survival_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "engine/cairo_painter.h"
#include "platform/color.h"
#include "platform/painter.h"

namespace rotunda::sim {
namespace {

constexpr double kTitleSize = 18.0;  // points = pixels at this size
constexpr double kLabelSize = 14.0;
constexpr double kTickSize = 12.0;
constexpr double kTickLength = 5.0;

constexpr Color kInk{0.15f, 0.15f, 0.15f};
constexpr Color kGrid{0.88f, 0.88f, 0.88f};
constexpr Color kCurve{0.12f, 0.40f, 0.71f};
constexpr Color kCurveFill{0.12f, 0.40f, 0.71f, 0.14f};
constexpr Color kBoss{0.85f, 0.40f, 0.05f};
constexpr Color kBar{0.30f, 0.45f, 0.69f};
constexpr Color kOpenBar{0.62f, 0.70f, 0.84f};
constexpr Color kOverall{0.80f, 0.15f, 0.15f};
constexpr Color kPaper{1.0f, 1.0f, 1.0f};
// A comparison's second side.
constexpr Color kCurveB{0.80f, 0.33f, 0.05f};
// Shares its first three values with kCurve, so the bars of side A match its survival curve and
// its overall line.
constexpr Color kBarA{0.12f, 0.40f, 0.71f, 0.45f};
constexpr Color kBarB{0.85f, 0.40f, 0.05f, 0.45f};
constexpr Color kBossB{0.45f, 0.45f, 0.45f};
constexpr float kBossDashes[] = {5.0f, 4.0f};
constexpr float kOverallDashes[] = {6.0f, 4.0f};

// A plot area in pixels with x and y at its top left corner; y grows downwards.
struct Rect {
  double x, y, w, h;
};

// A data range and where its ticks go.
struct Axis {
  // The two must differ, because ToX and ToY divide by their distance.
  double lo, hi;
  double step;         // between ticks
  double firstTick;    // at or above lo
  const char* format;  // printf format of one tick value
};

double NiceStep(double rough) {
  // Works for fractions too: 0.3 gives a power of 0.1 and a step of 0.5.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (rough <= factor * power * (1.0 + 1e-9)) return factor * power;
  }
  return 10.0 * power;
}

std::string Printf(const char* format, double value) {
  if (std::abs(value) < 1e-9) value = 0.0;  // no "-0" from a tick summed up from below zero
  char buffer[64];
  // `format` must take exactly one double; text longer than the buffer is cut off, not written
  // past its end.
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

double ToX(const Rect& r, const Axis& a, double v) {
  return r.x + (v - a.lo) / (a.hi - a.lo) * r.w;
}
double ToY(const Rect& r, const Axis& a, double v) {
  // Measured up from the bottom edge, so a.lo lands on the x axis and a.hi on the top edge.
  return r.y + r.h - (v - a.lo) / (a.hi - a.lo) * r.h;
}

std::vector<double> Ticks(const Axis& a, double upTo) {
  std::vector<double> ticks;
  // Repeated adding lets v drift slightly, and the margin of a millionth of a step keeps the last
  // tick from being lost. The step must be above zero or the loop would not end.
  for (double v = a.firstTick; v <= upTo + a.step * 1e-6; v += a.step) ticks.push_back(v);
  return ticks;
}

void Line(Painter& p, double x0, double y0, double x1, double y1, Color color, double width) {
  p.MoveTo(x0, y0);
  p.LineTo(x1, y1);
  p.Stroke(color, width);
}

// Grid, axes, ticks and their labels, the axis names and the title. X ticks stop at `xTicksUpTo`
// so an open histogram bar past it gets no edge label of its own.
void Frame(Painter& p, const Rect& r, const Axis& x, const Axis& y, double xTicksUpTo,
           const std::string& xName, const std::string& yName, const std::string& title) {
  // The grid goes first so that axes, ticks and data lie over it.
  for (const double v : Ticks(y, y.hi))
    Line(p, r.x, ToY(r, y, v), r.x + r.w, ToY(r, y, v), kGrid, 1.0);
  for (const double v : Ticks(x, xTicksUpTo))
    Line(p, ToX(r, x, v), r.y, ToX(r, x, v), r.y + r.h, kGrid, 1.0);

  Line(p, r.x, r.y + r.h, r.x + r.w, r.y + r.h, kInk, 1.5);
  Line(p, r.x, r.y, r.x, r.y + r.h, kInk, 1.5);
  double widest = 0.0;
  for (const double v : Ticks(y, y.hi)) {
    const double py = ToY(r, y, v);
    Line(p, r.x - kTickLength, py, r.x, py, kInk, 1.0);
    const std::string text = Printf(y.format, v);
    // The widest y label is needed further down to set the axis name clear of it, so this loop has
    // to run before the name is placed.
    widest = std::max<double>(widest, p.TextWidth(text, kTickSize));
    p.PlacedText(text, r.x - kTickLength - 4, py, 1.0, 0.5, kTickSize, kInk);
  }
  for (const double v : Ticks(x, xTicksUpTo)) {
    const double px = ToX(r, x, v);
    Line(p, px, r.y + r.h, px, r.y + r.h + kTickLength, kInk, 1.0);
    p.PlacedText(Printf(x.format, v), px, r.y + r.h + kTickLength + 3, 0.5, 0.0, kTickSize, kInk);
  }

  p.PlacedText(xName, r.x + r.w / 2, r.y + r.h + 30, 0.5, 0.0, kLabelSize, kInk);
  // The rotation turns around the current origin, so the origin is moved to the label's place
  // first. Restore undoes both; without it the title would be turned as well.
  p.Save();
  p.Translate(r.x - kTickLength - widest - 14, r.y + r.h / 2);
  p.Rotate(-90.0f);  // reads upwards
  p.PlacedText(yName, 0, 0, 0.5, 1.0, kLabelSize, kInk);
  p.Restore();

  p.PlacedText(title, r.x + r.w / 2, r.y - 34, 0.5, 1.0, kTitleSize, kInk, true);
}

struct Entry {
  std::string name;
  Color color;
  bool dashed = false;
};

// Top right, on white so the dashed boss lines do not run through the words.
void Legend(Painter& p, const Rect& r, const std::vector<Entry>& entries) {
  const double row = 20.0, sample = 26.0, pad = 8.0;
  double widest = 0.0;
  for (const Entry& entry : entries)
    widest = std::max<double>(widest, p.TextWidth(entry.name, kTickSize));
  // The 4 taken off is the gap after the last row: one entry gives a height of 32 and puts its
  // sample line at 16, the middle.
  const double w = pad + sample + 6 + widest + pad, h = pad + row * entries.size() + pad - 4;
  const double x = r.x + r.w - w - 8, y = r.y + 8;
  p.NewPath();
  p.Rectangle(x, y, w, h);
  // The box is filled first and the same rectangle then outlined, so the border is not covered by
  // the white.
  p.Fill(kPaper, true);
  p.Stroke(kGrid, 1.0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double mid = y + pad + row * i + (row - 4) / 2;
    if (entries[i].dashed) p.SetDash(kBossDashes);
    Line(p, x + pad, mid, x + pad + sample, mid, entries[i].color, entries[i].dashed ? 1.5 : 2.5);
    p.SetDash({});
    p.PlacedText(entries[i].name, x + pad + sample + 6, mid, 0.0, 0.5, kTickSize, kInk);
  }
}

// Boss rooms as dashed lines, labelled along the top where there is room for the label.
void BossRooms(Painter& p, const Rect& r, const Axis& x, const Summary& summary, Color color,
               const std::string& prefix, double* lastLabelRight) {
  // A boss room is the lowest room among the runs that reached it, so it cannot drop from one boss
  // to the next and the labels come from left to right.
  for (std::size_t k = 0; k < summary.bosses.size(); ++k) {
    const double px = ToX(r, x, summary.bosses[k].room);
    p.SetDash(kBossDashes);
    Line(p, px, r.y, px, r.y + r.h, color, 1.5);
    p.SetDash({});
    const std::string name = prefix + "B" + std::to_string(k + 1);
    const double width = p.TextWidth(name, kTickSize, true);
    // Every boss gets its line, but a name is drawn only 4 pixels or more clear of the last one
    // and at most 30 pixels past the right edge. The mark is shared between sides, so a second
    // side's names appear only to the right of the first side's.
    if (px - width / 2 > *lastLabelRight + 4 && px + width / 2 <= r.x + r.w + 30) {
      p.PlacedText(name, px, r.y - 3, 0.5, 1.0, kTickSize, color, true);
      *lastLabelRight = px + width / 2;
    }
  }
}

// The curve of one side; filled underneath when it is the only one.
void SurvivalCurve(Painter& p, const Rect& r, const Axis& x, const Axis& y, const Summary& summary,
                   Color color, bool fill) {
  const int last = static_cast<int>(summary.survival.size());
  if (fill) {
    p.NewPath();
    // The outline drops to zero at both ends, which closes the area against the x axis.
    p.MoveTo(ToX(r, x, 1), ToY(r, y, 0));
    for (int room = 1; room <= last; ++room) {
      p.LineTo(ToX(r, x, room), ToY(r, y, 100.0 * summary.survival[room - 1]));
    }
    p.LineTo(ToX(r, x, last), ToY(r, y, 0));
    p.ClosePath();
    p.Fill(kCurveFill);
  }
  // Starts a new path so that only the curve is stroked, not the sides and base of the filled
  // area. Reading entry 0 relies on WritePlot having refused an empty survival list.
  p.NewPath();
  p.MoveTo(ToX(r, x, 1), ToY(r, y, 100.0 * summary.survival[0]));
  for (int room = 2; room <= last; ++room) {
    p.LineTo(ToX(r, x, room), ToY(r, y, 100.0 * summary.survival[room - 1]));
  }
  p.SetRoundJoins(true);
  p.Stroke(color, 2.5);
}

// Index 0 gives A, 1 gives B.
std::string SideName(std::size_t i) { return std::string(1, static_cast<char>('A' + i)); }

void SurvivalPanel(Painter& p, const Rect& r, const std::vector<PlotSide>& sides) {
  const bool compared = sides.size() > 1;
  int last = 1, runs = 0;
  for (const PlotSide& side : sides) {
    // The axis covers the side that got furthest; a side with fewer rooms simply has a shorter
    // curve.
    last = std::max(last, static_cast<int>(side.summary->survival.size()));
    runs = std::max(runs, side.summary->runs);
  }
  // Aims at about eight intervals in whole rooms: 41 rooms give 40 / 8 = 5, so the ticks stand at
  // 5, 10 and on to 40.
  const double step = NiceStep(std::max(1.0, (last - 1) / 8.0));
  // The upper end is at least 2 because an axis from room 1 to room 1 would have no width to
  // divide by.
  const Axis x{1.0, std::max(2.0, static_cast<double>(last)), step, step > 1.0 ? step : 1.0,
               "%.0f"};
  const Axis y{0.0, 100.0, 20.0, 0.0, "%.0f %%"};
  Frame(p, r, x, y, x.hi, "room", "runs alive on entering the room",
        "Runs alive by room (" + std::to_string(runs) + " runs" + (compared ? " a side)" : ")"));

  // Far left of the panel, so the first boss label is not held back by a neighbour.
  double lastLabelRight = -1e9;
  std::vector<Entry> legend;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const Summary& summary = *sides[i].summary;
    const Color curve = i == 0 ? kCurve : kCurveB;
    const std::string prefix = compared ? SideName(i) + ":" : "";
    // Drawn before the curve so that the curve stays on top of the dashed lines.
    BossRooms(p, r, x, summary, i == 0 ? kBoss : kBossB, prefix, &lastLabelRight);
    SurvivalCurve(p, r, x, y, summary, curve, !compared);
    legend.push_back({compared ? prefix + " " + sides[i].name : "runs alive", curve});
  }
  if (!sides.front().summary->bosses.empty())
    legend.push_back({compared ? "boss rooms" : "boss room", kBoss, true});
  Legend(p, r, legend);
}

// At least one side must have bars, or the range would stay infinite and the width zero; WritePlot
// calls this only in that case.
void HistogramPanel(Painter& p, const Rect& r, const std::vector<PlotSide>& sides) {
  // One axis for every side: from the lowest bar to past the highest.
  double from = std::numeric_limits<double>::infinity(), lastEdge = -from, width = 0.0;
  bool open = false;
  int most = 1;
  for (const PlotSide& side : sides) {
    const std::vector<HistogramBin>& bins = side.summary->tokensPerMinuteByRun;
    if (bins.empty()) continue;
    const bool sideOpen = std::isinf(bins.back().to);
    open = open || sideOpen;
    // Taken from the first bar, since the last may have no upper edge. Sides can have different
    // bar widths, and the widest sets the tick spacing and the space for an open bar.
    width = std::max(width, bins.front().to - bins.front().from);
    from = std::min(from, bins.front().from);
    lastEdge = std::max(lastEdge, sideOpen ? bins.back().from : bins.back().to);
    for (const HistogramBin& bin : bins) most = std::max(most, bin.runs);
  }
  // An open bar has no end of its own and is drawn one bar width past the last edge: with bars of
  // 5 and an open one from 50, the axis ends at 55.
  const double hi = lastEdge + (open ? width : 0.0);

  // A whole number of bar widths, and at least one. Bars of 5 from 0 to 50 give 10 / 8 = 1.25,
  // rounded to 2, so there is a tick every 10.
  const double xStep = width * std::max(1.0, NiceStep((lastEdge - from) / width / 8));
  // The first multiple of the step at or above `from`: 5 with a step of 10 gives 10. The small
  // subtraction stops rounding from skipping a start that is already a multiple.
  const double firstTick = std::ceil(from / xStep - 1e-9) * xStep;
  const Axis x{from, hi, xStep, firstTick, width < 1.0 ? "%.1f" : "%.0f"};
  // Headroom above the tallest bar keeps the labels along the top clear of it.
  const double yStep = NiceStep(most / 5.0);
  // Rounded up to a whole step so that the top edge is a grid line: 40 runs need 46, and a step of
  // 10 makes that 50.
  const Axis y{0.0, std::ceil(most * 1.15 / yStep) * yStep, yStep, 0.0, "%.0f"};
  Frame(p, r, x, y, lastEdge, "tokens per minute", "runs", "Tokens per minute, per run");

  const bool compared = sides.size() > 1;
  std::vector<Entry> legend;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    const Summary& summary = *sides[i].summary;
    for (const HistogramBin& bin : summary.tokensPerMinuteByRun) {
      const bool isOpen = std::isinf(bin.to);
      const double x0 = ToX(r, x, bin.from), x1 = ToX(r, x, isOpen ? hi : bin.to);
      const double top = ToY(r, y, bin.runs);
      p.NewPath();
      // Half a pixel is left free on each side to separate neighbours, and a very narrow bar still
      // gets one pixel.
      p.Rectangle(x0 + 0.5, top, std::max(1.0, x1 - x0 - 1.0), r.y + r.h - top);
      p.Fill(compared ? (i == 0 ? kBarA : kBarB) : isOpen ? kOpenBar : kBar);
      if (isOpen && !compared) {
        p.PlacedText("\u2265 " + Printf(x.format, bin.from), (x0 + x1) / 2, top - 3, 0.5, 1.0,
                     kTickSize, kInk);
      }
    }

    // The overall rate: all tokens over all minutes, so long runs weigh more than in the bars.
    const Color overall = compared ? (i == 0 ? kCurve : kCurveB) : kOverall;
    // Held inside the panel because the rate can fall outside the bars, for instance 0 for a side
    // without rated runs. The text beside the line still shows the true number.
    const double px = ToX(r, x, std::clamp(summary.tokensPerMinute, x.lo, x.hi));
    p.SetDash(kOverallDashes);
    Line(p, px, r.y, px, r.y + r.h, overall, 2.0);
    p.SetDash({});
    const std::string side = compared ? SideName(i) + " " : "";
    const std::string text =
        side + "overall " + Printf("%.1f", summary.tokensPerMinute) + " tokens/min";
    // Near the right edge the text moves to the left of its line and is aligned by its right end,
    // so it does not leave the panel.
    const bool fitsRight = px + 6 + p.TextWidth(text, kTickSize, true) <= r.x + r.w;
    // Each side's text sits 18 pixels lower than the one before, so lines close together do not
    // make the texts overlap.
    p.PlacedText(text, fitsRight ? px + 6 : px - 6, r.y + 6 + 18.0 * i, fitsRight ? 0.0 : 1.0, 0.0,
                 kTickSize, overall, true);
    if (compared) legend.push_back({side + sides[i].name, overall});
  }
  // Moved down by 40 to clear the overall texts of two sides at the top; Legend does not use the
  // height.
  if (compared) Legend(p, {r.x, r.y + 40, r.w, r.h}, legend);
}

}  // namespace

// Returns false with a message in `error`, which may be null. Each side's summary pointer must be
// valid, and one side without runs is enough to refuse the whole plot.
bool WritePlot(const std::vector<PlotSide>& sides, const std::filesystem::path& png,
               std::string* error) {
  bool anyRated = false;
  for (const PlotSide& side : sides) {
    if (side.summary->runs == 0 || side.summary->survival.empty()) {
      if (error) *error = "no runs to plot; simulate at least one run";
      return false;
    }
    anyRated = anyRated || !side.summary->tokensPerMinuteByRun.empty();
  }
  // An empty list passes the loop above without a failure, so it needs its own check; the panels
  // read the first side.
  if (sides.empty()) {
    if (error) *error = "no runs to plot; simulate at least one run";
    return false;
  }
  // Holds `sides` by reference, so it may only run while this call is active.
  const auto paint = [&sides, anyRated](Painter& p) {
    p.NewPath();
    p.Rectangle(0, 0, kPlotWidth, kPlotHeight);
    p.Fill(kPaper);

    // Two panels side by side; the margins leave room for the tick labels and the axis names.
    const double half = kPlotWidth / 2.0;
    const Rect left{90.0, 70.0, half - 90.0 - 40.0, kPlotHeight - 70.0 - 70.0};
    // Same top and size as the left area, shifted by half the image, so the two x axes line up.
    const Rect right{half + 90.0, left.y, left.w, left.h};
    SurvivalPanel(p, left, sides);
    if (anyRated) {
      HistogramPanel(p, right, sides);
    } else {
      p.PlacedText("no run lasted long enough to rate", right.x + right.w / 2,
                   right.y + right.h / 2, 0.5, 0.5, kLabelSize, kInk);
    }
  };
  return CairoPainter::WritePng({kPlotWidth, kPlotHeight, paint}, png, error);
}

bool WritePlot(const Summary& summary, const std::filesystem::path& png, std::string* error) {
  // The name can stay empty because the panels show names only when there is more than one side.
  return WritePlot({{"", &summary}}, png, error);
}

}  // namespace rotunda::sim
