// PurchaseTracking: reports each completed purchase of one store button, with the price as the
// shop shows it and the product id. Tokens keeps a token counter on the balance, every frame.
// ShopPanel, GameRateManager and Scrolling carry no behaviour: the store's buttons do the buying.
#pragma once

#include "platform/vector.h"
#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization;
class PurchaseButton;
class Text;

class PurchaseTracking : public Component {
 public:
  AttributionInitialization* attributionInitialization = nullptr;  // not owned
  PurchaseButton* iAPButton = nullptr;                             // not owned
  Text* itemValue = nullptr;                                       // not owned; the price as shown

  void Start() override;  // listens to the button's completed purchases
};

class Tokens : public Component {
 public:
  Text* Reward = nullptr;  // not owned

  void Update() override;
};

// Its controls buy nothing: purchases run through the store's buttons.
class ShopPanel : public Component {
 public:
  void Get3000Coins() {}
  void Get12000Coins() {}
  void RemoveAds() {}
};

class GameRateManager : public Component {};

class Scrolling : public Component {
 public:
  SceneObject* viewPort = nullptr;  // not owned; nothing reads it
  Vec2 maxVlaue;                    // nothing reads it
};

}  // namespace rotunda
