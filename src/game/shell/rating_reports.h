// RatingReports: the game's handler of the rate-us dialog's ratings. Each rating the player picks
// goes to the own record, the attribution SDK and the event analytics, in that order.
#pragma once

#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization;

class RatingReports : public Component {
 public:
  AttributionInitialization* attributionInitialization = nullptr;  // not owned
  int ratingsSent = 0;                                             // for the run report

  void Awake() override;  // listens to the dialog

  void OnRated(float rating);
};

}  // namespace rotunda
