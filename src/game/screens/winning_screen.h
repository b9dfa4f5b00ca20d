// WinningScreen: the screen after a beaten boss (MainMenu::screens[1]). It deals three face-down
// cards; turning one unlocks a random still-locked character of the card's rarity. It also keeps
// the four lists of still-locked Common, Rare, Epic and Secret numbers in the store, from which
// every random unlock is drawn, and sells a random character for 500 tokens.
//
// [x] the deal of three cards (76 : 20 : 5 Common, Rare, Epic), one turn per deal, the 3 s close
// [x] the four locked lists in the store, their written form and reading rule, drawing from them
// [x] the unlocks with their badges and the catalogue's event tracker; the 500-token purchase
//     with its fall-backs to rarer lists and the use button
// [x] a rarity with nothing left: the card keeps its cover and the text says so; nothing is paid
// [x] the rate-us offer by the launch number; the win and unlock reports
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/scene.h"

namespace rotunda {

class AttributionInitialization;
class Button;
class CharacterIcon;
class Image;
class Text;

class WinningScreen : public Component {
 public:
  std::string cardName;                       // charName of the character unlocked last here
  Button* useButton = nullptr;                // not owned; the purchase panel's "Use" button
  Image* charImage = nullptr;                 // not owned; the bought character's picture
  std::string cardCoverPhoto;                 // the back of a card
  Text* resultText = nullptr;                 // not owned
  SceneObject* shadedPanel = nullptr;         // not owned; shading behind the purchase panel
  SceneObject* pickAnotherCardBtn = nullptr;  // not owned
  std::vector<SceneObject*> cards;            // not owned; three, each with an Image and a Button
  bool pickedAnotherCard = false;             // stops the automatic close after a reveal
  AttributionInitialization* attributionInitialization = nullptr;  // not owned
  Button* unlockCharBtn = nullptr;  // not owned; buys a random character for 500 tokens
  bool isCommonEmpty = false, isRareEmpty = false, isEpicEmpty = false;
  std::map<SceneObject*, int> cardsDictionary;  // the value dealt to each card
  std::vector<int> common, rare, epic, secret;  // still-locked numbers, ascending
  int rateGameAfter = 1;  // the rate-us dialog is offered when the launch number is a multiple

  void Awake() override;     // loads the lists, hides the screen
  void OnEnable() override;  // deals and reports the win

  void InitializeWinningScreen();
  void PickAnotherCard();
  void ActivateCards();
  void SetCardType();
  void PickupOneCard(int cardIndex);
  void SetPickedAnotherCard(bool value);
  Routine UnlockCharacter(SceneObject* card);
  int GetRandomCardNumber(int x, int y, int z);
  int GetRandomIndex(int poolIndex);  // 9999 when the list is empty, 0 for another index
  CharacterIcon* UnlockCommonCharacter(bool isGiftedChar);
  CharacterIcon* UnlockRareCharacter(bool isGiftedChar);
  CharacterIcon* UnlockEpicCharacter(bool isGiftedChar);
  CharacterIcon* UnlockSecretCharacter(bool isGiftedChar);
  void UnlockCharacterRandomly(int x, int y, int z);
  void PurchaseCharacter(SceneObject* panel);
  void UsePurchasedCharacter(std::string_view poolName, std::string_view iconName);
  void ContinuePlaying();
  void TriggerCustomEvent(CharacterIcon* icon);

  // The list strings: the written form of a list, and the reading rule.
  static std::string WriteList(const std::vector<int>& list);
  static std::vector<int> ReadList(std::string_view text);

 private:
  void ReportWin();
  void ReportUnlock(const char* nameParameter);
  // The unlock of one rarity (poolIndex as GetRandomIndex); null when nothing was unlocked.
  CharacterIcon* UnlockFromList(int poolIndex, bool isGiftedChar);
};

}  // namespace rotunda
