#include "scene/grid_scroll.h"

#include <algorithm>

#include "runtime/ui.h"

namespace rotunda {
namespace {

// Switches the widgets of an entry on or off, leaving the objects' own flags to the game (the
// "new" badges are switched by the catalogue).
void ShowWidgets(SceneObject& entry, bool shown) {
  for (auto* image : entry.GetComponentsInChildren<Image>(true)) image->SetEnabled(shown);
  for (auto* text : entry.GetComponentsInChildren<Text>(true)) text->SetEnabled(shown);
  for (auto* button : entry.GetComponentsInChildren<Button>(true)) button->SetEnabled(shown);
}

}  // namespace

int GridScroll::RowCount() const {
  const int count = static_cast<int>(gameObject()->children().size());
  return (count + columns - 1) / columns;
}

void GridScroll::ScrollBy(int rows) {
  firstRow = std::clamp(firstRow + rows, 0, std::max(0, RowCount() - visibleRows));
}

void GridScroll::DragBy(float pixels) {
  const float pitch = cell.y + spacing.y;
  dragged_ += pixels;
  // Content dragged up brings the rows below into view.
  while (dragged_ >= pitch / 2) {
    ScrollBy(1);
    dragged_ -= pitch;
  }
  while (dragged_ <= -pitch / 2) {
    ScrollBy(-1);
    dragged_ += pitch;
  }
}

void GridScroll::Update() {
  const auto& children = gameObject()->children();
  const float pitchX = cell.x + spacing.x, pitchY = cell.y + spacing.y;
  for (std::size_t k = 0; k < children.size(); ++k) {
    SceneObject* entry = children[k];
    auto* rect = entry->GetComponent<RectTransform>();
    if (!rect) continue;
    const int row = static_cast<int>(k) / columns - firstRow;
    const int column = static_cast<int>(k) % columns;
    rect->anchorMin = rect->anchorMax = {0.5f, 1.0f};
    rect->sizeDelta = cell;
    rect->anchoredPosition = {(column - (columns - 1) / 2.0f) * pitchX,
                              -row * pitchY - cell.y / 2.0f};
    ShowWidgets(*entry, row >= 0 && row < visibleRows);
  }
}

}  // namespace rotunda
