// A scrollable grid for the catalogue: lays its object's children out in rows of `columns` cells,
// and shows only the rows inside its viewport (the widgets of the others are switched off, so they
// are neither drawn nor pressed).
#pragma once

#include "platform/vector.h"
#include "runtime/scene.h"

namespace rotunda {

class GridScroll : public Component {
 public:
  int columns = 4;
  Vec2 cell{140.0f, 140.0f};   // pixels
  Vec2 spacing{18.0f, 18.0f};  // pixels between cells
  int visibleRows = 5;
  int firstRow = 0;  // the top row in view

  void ScrollBy(int rows);  // clamped to the rows there are
  // A drag or wheel of `pixels` (up positive): a row for each row pitch gathered.
  void DragBy(float pixels);
  void Update() override;

 private:
  int RowCount() const;
  float dragged_ = 0.0f;  // pixels gathered towards the next row
};

}  // namespace rotunda
