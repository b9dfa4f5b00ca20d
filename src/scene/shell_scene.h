// Assembly of the shell's screens: the privacy-policy gate over the game at launch, the tutorial
// views with their help and close controls, the shop with the test store's purchase buttons, and
// the menu's rate-us control.
#pragma once

#include <vector>

#include "runtime/scene.h"
#include "scene/scene_data.h"
#include "sdk/test_store.h"

namespace rotunda {

class AttributionInitialization;
class Button;
class PurchaseButton;
class RatingReports;

struct ShellObjects {
  SceneObject* policyScreen = nullptr;
  Button* acceptPolicy = nullptr;
  SceneObject* tutorial = nullptr;  // the tutorial view
  Button* closeTutorial = nullptr;
  Button* openShop = nullptr;
  Button* closeShop = nullptr;
  SceneObject* shop = nullptr;
  std::vector<PurchaseButton*> purchases;  // in the order of the catalogue
  Button* rateUs = nullptr;
  RatingReports* ratings = nullptr;
};

// The store's catalogue from the "store" entry of the scene data: ids, titles and price texts.
std::vector<StoreProduct> StoreCatalogue(const SceneValue& data);

// `menu` is the main menu's object (the shell's menu controls live on it and hide with it),
// `pausePanel` gets the second help control. Made after the menu, so the tutorial and the policy
// screen draw over it. Throws SceneDataError for a bad "store" entry of `data`.
ShellObjects BuildShell(Scene& scene, SceneObject* canvas, SceneObject* menu,
                        SceneObject* pausePanel, const SceneValue& data,
                        AttributionInitialization* attribution);

}  // namespace rotunda
