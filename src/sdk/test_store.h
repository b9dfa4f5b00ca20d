// The store-purchasing SDK as our stand-in: a test store. A press on any purchase button of the
// scene opens a confirm / cancel dialog drawn in the window with the product's title and price;
// confirming raises the button's purchase-completed event on a later frame, cancelling raises
// nothing. A purchase failure can be injected from the settings.
//
// [x] the product catalogue (ids, titles, price texts) from the scene data
// [x] the dialog, the completed event on confirm, nothing on cancel or failure
// [x] the product id read at the tap, so code may point a button at another product first
// [x] an unknown product id shown as such in the dialog (and one warning line), never raised
// [x] one dialog at a time: presses while it is up reach nothing else, and purchase buttons
//     invoked by code meanwhile are ignored
// [ ] purchase buttons made after Attach (templates copied later) are not hooked
// [ ] receipts, restoring purchases, real money
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/dialog_look.h"

namespace rotunda {

class Button;
class Log;
class PurchaseButton;
class Scene;
class ServiceSettings;

struct StoreProduct {
  std::string id;     // "org.rotunda.tokens3000"
  std::string title;  // "3000 Tokens"
  std::string price;  // the price text as the store shows it, "0,99 €"
};

struct TestStoreSettings {
  bool failPurchases = false;  // store.failPurchases: every confirmed purchase fails

  // Throws SettingsError naming the key for a bad value.
  static TestStoreSettings From(const ServiceSettings& settings);
};

class TestStore {
 public:
  // Over the game's canvases (sorting order 0), under the test advertisements' (1000): an
  // advertisement shown during a purchase covers the dialog.
  static constexpr int kCanvasSortingOrder = 900;
  static constexpr float kCanvasPlaneDistance = 1.0f;

  // `log` must outlive the store.
  TestStore(Log& log, std::vector<StoreProduct> catalogue, TestStoreSettings settings,
            DialogLook look = {});
  ~TestStore();

  // Makes the dialog in `scene` (on a canvas over the game's, under the test advertisements) and
  // hooks every purchase button the scene holds, active or not: a press of the Button on the
  // same object opens the dialog for that button's productId. Called once, after the scene is
  // built.
  void Attach(Scene& scene);

  const std::vector<StoreProduct>& catalogue() const;
  const StoreProduct* Find(const std::string& productId) const;  // null when unknown

  // Advances the store by one frame: raises the completed events of purchases confirmed in an
  // earlier frame. The dialog's component calls it every frame.
  void Advance();

  // --- For the bot, the report and tests ------------------------------------------------------
  bool dialogShown() const;
  Button* confirmButton() const;  // null before Attach
  Button* cancelButton() const;
  int purchasesCompleted() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rotunda
