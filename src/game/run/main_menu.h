// MainMenu: the run controller and the main-menu screen in one component. While its object is on,
// the menu shows and a fresh run stands prepared behind it; switching it off starts play. Every
// other part reaches it through MainMenu::mainMenu.
//
// [x] the saved character restored at start-up; the menu, the prepared run and starting play
// [x] 40 tokens per passed room, stored at once; the best balance; the stage bar; the day count
// [x] the mission screen at rooms 10 to 50, and when the next-day run count stands at 6 or 29
// [x] pause and resume that keep the run; the way back to the menu that resets it
// [x] boss rooms: the list of distinct bosses beaten, the boss's reward, the raised target
// [x] the secret-boss flag at the 20th and 40th run, at rooms 20 and 40, at the 99th boss
// [x] the first common character unlocked at the first start
// [x] a stored character that is not in the roster: the first common one, with a log line
// [x] a balance held within the int range, and a stored one that is a text or negative logged
// [ ] boss trophies
#pragma once

#include <string>
#include <vector>

#include "runtime/scene.h"

namespace rotunda {

class Boss;
class Canvas;
class Image;
class Player;
class RoomMan;
class Text;
class WorldText;

class MainMenu : public Component {
 public:
  // Scene arrays switched by index: icons[1] opens the catalogue (its first child is the "new"
  // mark); panels[0] modal backdrop, [2] pause panel, [4] best-score panel (first child holds the
  // text), [5] gift panel; screens[0] lose screen, [1] winning screen, [2] secret-character screen.
  std::vector<SceneObject*> icons;      // not owned
  std::vector<SceneObject*> panels;     // not owned
  std::vector<SceneObject*> screens;    // not owned
  Canvas* canvas = nullptr;             // not owned; plane distance 5 covers the room, 100 in play
  Image* background = nullptr;          // not owned; the picture behind the rooms
  std::string backgroundSprite;         // the menu's background picture
  RoomMan* roomMan = nullptr;           // not owned
  WorldText* hitsPercentage = nullptr;  // not owned; the floating hit text, with an Animator
  Text* reward = nullptr;               // not owned; shows tokens
  Image* stage = nullptr;               // not owned; stage bar (fill); first child's Text: roomNum
  Image* hudScreenIcons = nullptr;      // not owned; clear in the menu, black at 0.25 in a run
  SceneObject* pauseButton = nullptr;   // not owned

  bool isGameInBackground = false;  // the menu or lose screen covers the game; taps ignored
  bool isPaused = false;
  bool isPlayerWon = false;       // the door or boss is broken and the room is being left
  bool isBossLevel = false;       // only ever cleared
  bool fightBoss = false;         // a boss fight is under way; nothing reads it
  float hits = 0.0f;              // hit points dealt to the current door or boss
  float maxHits = 0.0f;           // hit points that break a door or beat a boss
  float maxHitsIncrement = 0.0f;  // added to maxHits after each beaten boss
  int roomNum = 1;                // room number on the stage bar, 1 at the start of a run
  int NumofLevelLoss = 0;         // losses in the current room
  int tokens = 0;                 // the balance; mirrored in "CurrentTokens"
  int bestLevelReward = 0;        // mirrored in "BestScore"
  Player* player = nullptr;       // not owned; the character in play
  Boss* boss = nullptr;           // nothing uses it; the current boss is RoomMan::boss
  int numOfGames = 0;             // runs started, mirror of "NUM-OF-GAMES"
  int numOfDefeatedBosses = 0;    // since the application started; never saved or reset
  int counter = 0;                // nothing reads or writes it

  static MainMenu* mainMenu;  // the one instance, set at creation

  // Clears mainMenu when it is this one, and Player's flags: they are the state of the runs this
  // menu starts, and a later game begins with none.
  ~MainMenu() override;
  void Awake() override;      // registers, restores the chosen character, creates screens[1]
  void OnEnable() override;   // shows the menu and prepares a fresh run
  void OnDisable() override;  // isGameInBackground := false

  void StartGamePlay();
  void PassLevel();
  void Pause();
  void Resume();
  void BackToMainMenu();
  void RateUsNow();
  void InitializeGamePlay();
  void CheckGamePlayDaysNumber();
  void CalculateBestReward();
  void DisplayBestReward();
  void ActivateScreens(bool value);
  void ActivateIcons(bool value);
  void ActivatePanels(bool value);
  // tokens += amount, held within the int range: a balance at the top stays there rather than
  // wrapping round to a large debt. Every part that pays or charges tokens goes through it.
  // Returns what the balance moved by: `amount`, or less at the edge of the range.
  int AddTokens(int amount);

 private:
  // "CurrentTokens" as the store reads it, saying so when the stored balance is not a balance.
  int ReadStoredBalance();
  // PassLevel's steps for a room that held a boss: its id, its reward, the flag, the target.
  void PassBossRoom();
};

// The room number of the run in play (MainMenu::mainMenu's); 0 without a menu.
int RoomInPlay();

}  // namespace rotunda
