// Legendary characters: their catalogue entries (LegendaryCharacterIcon, scene objects of their
// own), the offer panel of a locked one (LegendaryCharacterPanel: video progress, purchase
// button) and the details panel of one (LegendaryCharacterStatesPanel). A legendary character
// unlocks after its number of rewarded videos or by a store purchase, and can then be played.
//
// [x] the saved unlocked value and video count per character, the entry's picture and press action
// [x] the video count towards the target (counts above it unlock nothing), the purchase unlock
// [x] the use panel and playing the character; the secret boss at the 42nd unlock since start-up
// [x] the unlock's reports: tracker, own record, attribution, event analytics
// [x] a SetID outside the icons, or a character the roster lacks: an error line, nothing changed
// [ ] locking a character again; checking which product the store actually sold
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/events.h"
#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization;
class Button;
class Image;
class PurchaseButton;
class Text;

// One legendary entry; its object also carries the Image and the Button it presses with. The
// scene binds the entry's Button to the panels' SetID with this entry's index.
class LegendaryCharacterIcon : public Component {
 public:
  std::string charName;        // number in the Legendary pool, "3"; the roster name is "3Legendary"
  std::string lockedSprite;    // picture while locked
  std::string unlockedSprite;  // picture once unlocked
  int flag = 0;                // the saved unlocked value, read at each switch-on
  int maxVideosNum = 0;        // rewarded videos that unlock the character
  int currentVideosNum = 0;    // videos watched so far; saved at every video
  int price = 0;               // scene value; nothing reads it
  Text* displayText = nullptr;  // not owned; "<videos still needed> Videos"
  bool isPurchased = false;     // owned (read as unlocked, or bought): the video text stops
  SceneObject* LegendaryCharacterPanel = nullptr;        // not owned; the offer panel's object
  SceneObject* UnlockLegendaryCharacterPanel = nullptr;  // not owned; child 0 image, 1 button
  std::string productId;                                 // the store's product id of this character
  Button* button = nullptr;                              // the entry's own; fetched at creation
  Image* image = nullptr;                                // the entry's own; fetched at creation

  void Awake() override;      // fetches button and image
  void OnEnable() override;   // reads flag: picture and press action
  void OnDisable() override;  // takes that press action away
  void Start() override;      // reads the saved video count
  void Update() override;     // the videos still needed, unless owned

  void ActivateLegendaryCharacterPanel();
  void ActivateUnlockLegendaryCharacterPanel();
  // The roster's charName + "Legendary" becomes the playing character. A name the roster lacks
  // keeps the one in play and says so in the log.
  void UseLegendaryCharacter();

  // Called by the offer panel's unlock while the entry shows: the picture and the press action
  // that opens the use panel, at once.
  void ShowUnlocked();

 private:
  void RemoveActions(std::vector<Action::Id>& actions);

  std::vector<Action::Id> offerActions_;  // press actions opening the offer panel
  std::vector<Action::Id> useActions_;    // press actions opening the use panel
};

// The offer panel of a locked legendary character. The rewarded video of the placement
// UnlockLegendaryCharacter finds it by its object's name, kObjectName, and only while it shows.
class LegendaryCharacterPanel : public Component {
 public:
  static constexpr std::string_view kObjectName = "LegendaryCharacter Panel";

  Image* legendaryCharacterImage = nullptr;  // not owned; the offered character's picture
  Text* watchVideosTxt = nullptr;            // not owned; "watched/needed"
  Text* purchaseTxt = nullptr;               // not owned; nothing writes it
  PurchaseButton* iapButton = nullptr;       // not owned; pointed at the offered product
  SceneObject* UnlockLegendaryCharacterPanel = nullptr;  // not owned; child 0 image, 1 button
  std::vector<LegendaryCharacterIcon*> icons;  // not owned; element i is legendary character i
  std::string legendaryChacaterName;  // charName of the latest unlock here; the tracker reads it
  AttributionInitialization* attributionInitialization = nullptr;  // not owned; may be null
  int id = 0;  // index into icons of the offered character

  int unlocksMade = 0;  // unlocks since start-up, for the run report

  void OnEnable() override;  // SetProperties

  void SetProperties();
  // Selects the offered character; while the panel shows it is refreshed at once, so the
  // purchase button never sells another character than the one unlocked.
  void SetID(int id);
  void CheckWatchedVideos();          // one rewarded video for icons[id]
  void PurchaseLegendaryCharacter();  // bound to iapButton's completed purchase
  void UnlockLegendaryCharacter();
  void UseLegendaryCharacter();
  void TriggerCustomEvent();

 private:
  LegendaryCharacterIcon* Offered();  // icons[id], or null with an error line
  void ShowVideoProgress(const LegendaryCharacterIcon& icon);
};

// The details panel of a legendary character: picture, name and the two speeds.
class LegendaryCharacterStatesPanel : public Component {
 public:
  Image* CharacterImage = nullptr;             // not owned
  Text* CharacterNameText = nullptr;           // not owned; "Name: 3"
  Text* CharacterSpeedText = nullptr;          // not owned; "Rotation Speed: 200"
  Text* CharacterShootingText = nullptr;       // not owned; "Shooting Speed: 700"
  std::vector<LegendaryCharacterIcon*> icons;  // not owned; element i is legendary character i
  int id = 0;                                  // index into icons of the character shown

  void OnEnable() override;
  // Selects the character shown; while the panel shows it is refreshed at once.
  void SetID(int id);

 private:
  void Show();
};

}  // namespace rotunda
