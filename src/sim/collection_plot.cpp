/*
 * Turns per-day unlock counts into running totals, picks round axis steps that cover them, and
 * draws the grid, axes, curves and legend into one PNG. WriteCollectionPlot does this arithmetic
 * first; its paint callback captures the results by reference and is handed to
 * CairoPainter::WritePng while they are still alive. A row of kSeries and the entry of the same
 * index in values belong together.
 */
#include "sim/collection_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/cairo_painter.h"
#include "platform/color.h"
#include "platform/painter.h"

namespace rotunda::sim {
namespace {

constexpr int kWidth = 1200;  // pixels
constexpr int kHeight = 600;
constexpr Color kPaper{1.0f, 1.0f, 1.0f};
constexpr Color kInk{0.15f, 0.15f, 0.15f};
constexpr Color kGrid{0.88f, 0.88f, 0.88f};

struct Series {
  const char* way;  // the DayLine::unlocked key; "" for the whole collection
  const char* name;
  Color color;
  float width;
};

// The order here is both the drawing order and the legend's: later curves lie over earlier ones,
// so the wider line of the whole collection is at the bottom.
constexpr Series kSeries[] = {
    {"", "owned in all", {0.15f, 0.15f, 0.15f}, 3.0f},
    {"cards", "cards", {0.12f, 0.40f, 0.71f}, 2.0f},
    {"purchase", "500 tokens", {0.80f, 0.33f, 0.05f}, 2.0f},
    {"daily", "daily reward", {0.20f, 0.60f, 0.25f}, 2.0f},
    {"gift", "gift", {0.75f, 0.20f, 0.55f}, 2.0f},
    {"secret", "secret missions", {0.50f, 0.40f, 0.80f}, 2.0f},
    {"legendary", "legendary videos", {0.85f, 0.65f, 0.05f}, 2.0f},
};

// Rounds a step up to 1, 2, 5 or 10 times a power of ten. For 37 the power is 10 and 50 is the
// first candidate large enough; for 70 none of the three is, so 100 is returned.
double NiceStep(double rough) {
  // The lower bound of 1e-9 keeps log10 from being taken of zero.
  const double power = std::pow(10.0, std::floor(std::log10(std::max(rough, 1e-9))));
  for (const double factor : {1.0, 2.0, 5.0})
    if (rough <= factor * power * (1.0 + 1e-9)) return factor * power;
  return 10.0 * power;
}

// A key that is absent counts as 0, so a day need not list ways that unlocked nothing.
int At(const std::map<std::string, int>& m, const std::string& key) {
  const auto it = m.find(key);
  return it == m.end() ? 0 : it->second;
}

}  // namespace

bool WriteCollectionPlot(const std::vector<DayLine>& byDay, int players,
                         const std::filesystem::path& png, std::string* error) {
  if (byDay.empty()) {
    if (error) *error = "no days to plot; play at least one day";
    return false;
  }
  // Each series from day 0 (before the first launch) to the last day's end.
  std::vector<std::vector<double>> values(std::size(kSeries));
  for (std::size_t s = 0; s < std::size(kSeries); ++s) {
    double sum = kSeries[s].way[0] == '\0' ? players : 0.0;
    values[s].push_back(sum);
    for (const DayLine& day : byDay) {
      // The collection figure is already a total and replaces the sum, while a way's figure is
      // that day's own count and is added: unlocks of 3, 0 and 2 plot as 0, 3, 3, 5.
      if (kSeries[s].way[0] == '\0')
        sum = day.collection;
      else
        sum += At(day.unlocked, kSeries[s].way);
      values[s].push_back(sum);
    }
  }
  // Starting from 1 keeps yHi above zero when nothing was unlocked; Y divides by it.
  double top = 1.0;
  for (const auto& series : values)
    top = std::max(top, *std::max_element(series.begin(), series.end()));
  const double yStep = NiceStep(top / 6.0);
  // Rounding up to a whole step puts the last grid line on the panel's top edge: a top of 130
  // gives a step of 50 and a yHi of 150.
  const double yHi = std::ceil(top / yStep) * yStep;
  const int days = static_cast<int>(byDay.size());
  // Never less than one day per step: 7 days are marked singly, 30 days in fives.
  const double xStep = NiceStep(days / 10.0 < 1.0 ? 1.0 : days / 10.0);

  const auto paint = [&](Painter& p) {
    p.NewPath();
    p.Rectangle(0, 0, kWidth, kHeight);
    p.Fill(kPaper);
    const double x0 = 90, y0 = 70, w = kWidth - 90 - 260, h = kHeight - 70 - 80;
    const auto X = [&](double d) { return static_cast<float>(x0 + d / days * w); };
    // Pixels count downwards, so 0 lands on the panel's bottom edge and yHi on its top.
    const auto Y = [&](double v) { return static_cast<float>(y0 + h - v / yHi * h); };
    char text[32];
    for (double v = 0; v <= yHi + 1e-9; v += yStep) {
      p.MoveTo(X(0), Y(v));
      p.LineTo(X(days), Y(v));
      p.Stroke(kGrid, 1.0f);
      std::snprintf(text, sizeof text, "%.0f", v);
      p.PlacedText(text, X(0) - 8, Y(v), 1.0f, 0.5f, 12.0f, kInk);
    }
    for (double d = 0; d <= days + 1e-9; d += xStep) {
      p.MoveTo(X(d), Y(0));
      p.LineTo(X(d), Y(yHi));
      p.Stroke(kGrid, 1.0f);
      std::snprintf(text, sizeof text, "%.0f", d);
      p.PlacedText(text, X(d), Y(0) + 8, 0.5f, 0.0f, 12.0f, kInk);
    }
    p.MoveTo(X(0), Y(yHi));
    p.LineTo(X(0), Y(0));
    p.LineTo(X(days), Y(0));
    p.Stroke(kInk, 1.5f);
    p.PlacedText("day's end", static_cast<float>(x0 + w / 2), Y(0) + 34, 0.5f, 0.0f, 14.0f, kInk);
    // The move and rotation apply to everything drawn after them; Save and Restore confine them to
    // this label.
    p.Save();
    p.Translate(static_cast<float>(x0 - 50), static_cast<float>(y0 + h / 2));
    p.Rotate(-90.0f);
    p.PlacedText("characters unlocked", 0, 0, 0.5f, 1.0f, 14.0f, kInk);
    p.Restore();
    std::snprintf(text, sizeof text, "%d", players);
    p.PlacedText(std::string("The collection over the first days (") + text +
                     (players == 1 ? " player)" : " players)"),
                 static_cast<float>(x0 + w / 2), 36, 0.5f, 1.0f, 18.0f, kInk, true);
    for (std::size_t s = 0; s < std::size(kSeries); ++s) {
      p.NewPath();
      for (std::size_t d = 0; d < values[s].size(); ++d) {
        if (d == 0)
          p.MoveTo(X(0), Y(values[s][0]));
        else
          p.LineTo(X(static_cast<double>(d)), Y(values[s][d]));
      }
      p.Stroke(kSeries[s].color, kSeries[s].width);
      // The legend, right of the panel.
      const float ly = static_cast<float>(y0 + 10 + 26 * s);
      const float lx = static_cast<float>(x0 + w + 30);
      p.MoveTo(lx, ly);
      p.LineTo(lx + 30, ly);
      p.Stroke(kSeries[s].color, kSeries[s].width);
      p.PlacedText(kSeries[s].name, lx + 40, ly, 0.0f, 0.5f, 13.0f, kInk);
    }
  };
  return CairoPainter::WritePng({kWidth, kHeight, paint}, png, error);
}

}  // namespace rotunda::sim
