/*
 * Listens to each purchase button of the scene and, when a purchase completes, either notes the
 * product in the recording or compares it with the next recorded one. The listeners hold the
 * session by reference, so it must outlive them.
 */
#include "engine/replay_purchases.h"

#include "engine/replay_session.h"
#include "runtime/store_purchasing.h"

namespace rotunda {

void WatchPurchases(Scene& scene, ReplaySession& session) {
  for (PurchaseButton* button : scene.FindObjectsOfType<PurchaseButton>(true)) {
    button->onPurchaseComplete.AddListener([&session](const std::string& product) {
      if (!session.playing()) {
        ReplayAnswer a;
        a.kind = ReplayAnswer::Kind::Purchase;
        a.text = product;
        session.Note(std::move(a));
        return;
      }
      // An empty result has already been reported by Take, so only a differing product is reported
      // here.
      const auto recorded = session.Take(ReplayAnswer::Kind::Purchase);
      if (recorded && recorded->text != product)
        session.Diverged("the store completed a purchase of " + product +
                         " where the recorded session bought " + recorded->text);
    });
  }
}

}  // namespace rotunda
