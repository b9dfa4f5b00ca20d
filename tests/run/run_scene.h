// A small playable scene for the run and combat tests: the roster (two characters per pool), the
// menu with its arrays and head-up display, the rooms A, B, C (or fewer) with their doors, the hit
// text, the main camera's shaker and recording audio sources, over service doubles; on request a
// boss pool (built last, so its bosses are made after the rooms' first draws).
//
// Build it, adjust what the test needs, then Load(). Static instances and Player's flags are
// reset on construction and destruction, so tests never see each other's.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "game/ads/ads_initialization.h"
#include "game/ads/interstatial_ads.h"
#include "game/ads/rewarded_ad.h"
#include "game/collection/boss_icon_pool.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/boss.h"
#include "game/combat/boss_pool.h"
#include "game/combat/door.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/rewards/time_manager.h"
#include "game/run/main_menu.h"
#include "game/run/room.h"
#include "game/run/room_man.h"
#include "game/shell/audio_manager.h"
#include "game/shell/iap_manager.h"
#include "game/shell/settings.h"
#include "game/shell/shake_test.h"
#include "platform/camera_shake.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/rate_us.h"
#include "runtime/animation.h"
#include "runtime/drawing.h"
#include "runtime/physics.h"
#include "runtime/scene.h"
#include "runtime/ui.h"
#include "scene/game.h"
#include "support/fake_device.h"
#include "support/fake_feedback.h"
#include "support/memory_preferences.h"
#include "support/memory_remote_settings.h"
#include "support/recorder.h"
#include "support/recording_audio_source.h"
#include "support/recording_log.h"
#include "support/scripted_random.h"

namespace rotunda::runtest {

// ---- Service doubles ---------------------------------------------------------------------------

using FakeDevice = rotunda::FakeDevice;

// Test doubles for the engine's services come first, then RunScene, which owns them and a Scene
// that points to them. Its constructor resets static state and builds audio and camera, roster,
// rooms, menu and bosses, where later steps wire in objects that earlier ones made. The scene is
// left unloaded, so a test can still change fields before Load. After that, tests advance it with
// Frame, or call contact handlers and RoomMan directly, and steer it through the doubles, such as
// the scripted random draws.
class FakeInput : public Input {
 public:
  // Nothing here clears the flag, so a test that wants a single press must set it back to false
  // before the next frame.
  bool down = false;  // the primary pointer went down in this frame

  bool PointerWentDown() const override { return down; }
  Vec2 PointerPosition() const override { return {360.0f, 640.0f}; }
};

class CountingRateUs : public RateUsDialog {
 public:
  int shown = 0;
  void ShowWindow() override { ++shown; }
};

// The memory store, also listing every int key written (a write of an unchanged value shows).
class WriteListingPreferences : public MemoryPreferences {
 public:
  std::vector<std::string> intWrites;
  void SetInt(std::string_view key, std::int32_t value) override {
    // Listed in order of writing and with repeats, so two writes of one key give two entries.
    intWrites.emplace_back(key);
    MemoryPreferences::SetInt(key, value);
  }
};

// ---- The scene ---------------------------------------------------------------------------------

inline constexpr std::array<const char*, 5> kPoolNames{"Legendary", "Common", "Rare", "Epic",
                                                       "Secret"};
// The soft and hard shakes share only their third value, so a recorded shake shows which of the
// two was played.
inline constexpr ShakeDef kSoftShake{1.0f, 4.0f, 0.05f, 0.3f};
inline constexpr ShakeDef kHardShake{3.0f, 8.0f, 0.05f, 0.6f};

inline void ResetStatics() { ResetGameStatics(); }

// A plain aggregate, so a test names only the fields it changes, as in {.rooms = 2}, and the rest
// keep these defaults.
struct RunSceneOptions {
  int rooms = 3;                                 // named "A", "B", "C", ... in levels order
  std::array<int, 3> roomSpeeds{100, 200, 300};  // degrees per second, of the first three
  // Bosses per pool (common, rare, epic, secret); all 0 builds no boss pool.
  std::array<int, 4> bossPoolSizes{0, 0, 0, 0};
};

// This array, kBossRewards and bossPoolSizes share one index: entry 1 is the Rare pool, its reward
// of 80 and its size. Reordering one means reordering all three.
inline constexpr std::array<const char*, 4> kBossPoolNames{"Common", "Rare", "Epic", "Secret"};
inline constexpr std::array<int, 4> kBossRewards{50, 80, 120, 200};  // tokens, by pool

struct RunScene {
  // The doubles are declared before the scene because members are constructed in order and
  // destroyed in reverse. That way they exist before the scene takes their addresses and are still
  // there while it is destroyed.
  RecordingLog log;
  test::ScriptedRandom random;
  WriteListingPreferences preferences;
  MemoryRemoteSettings remote;
  FakeDevice device;
  FakeInput input;
  CountingHaptics haptics;
  RecordingCameraShake shakes;
  CountingRateUs rateUs;
  Scene scene{Services{.log = &log,
                       .random = &random,
                       .input = &input,
                       .preferences = &preferences,
                       .remoteSettings = &remote,
                       .device = &device,
                       .cameraShake = &shakes,
                       .haptics = &haptics,
                       .rateUs = &rateUs}};

  // The pointers from here on are borrowed: the objects belong to the scene and must not be
  // deleted by a test. The Build steps fill them in.
  AudioManager* audio = nullptr;
  RecordingAudioSource* sfx = nullptr;
  ShakeTest* shaker = nullptr;
  PlayerPool* pool = nullptr;
  SceneObject* players = nullptr;  // the pool's playerTransform
  RoomMan* roomMan = nullptr;
  std::vector<SceneObject*> rooms;
  std::vector<Door*> doors;  // one per room, same order
  WorldText* hitText = nullptr;
  Animator* hitAnimator = nullptr;
  std::vector<SceneObject*> screens;
  Canvas* canvas = nullptr;
  MainMenu* menu = nullptr;
  Settings* settings = nullptr;
  Text* bestText = nullptr;
  Image* background = nullptr;
  Text* reward = nullptr;
  SceneObject* stageGroup = nullptr;
  Image* stage = nullptr;
  Text* stageText = nullptr;
  Image* hudIcons = nullptr;
  SceneObject* pauseButton = nullptr;
  BossPool* bossPool = nullptr;       // with bossPoolSizes only; its bosses are made at frame 1
  SceneObject* bossHolder = nullptr;  // the pool's bossTransform

  explicit RunScene(RunSceneOptions options = {}) {
    // Reset on entry too, in case something changed the statics while no scene existed.
    ResetStatics();
    BuildAudioAndCamera();
    BuildRoster();
    // Has to run before BuildMenu, which copies roomMan and hitText into the menu; the other way
    // round the menu would keep null pointers.
    BuildRooms(options);
    BuildMenu();
    BuildBosses(options);
  }
  ~RunScene() { ResetStatics(); }
  // Not copyable: the scene holds the addresses of this object's doubles, and a copy's scene would
  // still point at the original's.
  RunScene(const RunScene&) = delete;
  RunScene& operator=(const RunScene&) = delete;

  void Load() { scene.Load(); }
  // One frame at 60 per second by default. Tests that check amounts pass a rounder time: 0.5 s at
  // 100 degrees per second turns 50.
  void Frame(float seconds = 1.0f / 60.0f) { test::RunFrame(scene, seconds); }
  // The builder does not set the menu's player, so this may be called only once the menu has one;
  // the tests call it after Load.
  Player& player() const { return *menu->player; }
  // The character touches an object with this tag, or the object touches the character.
  void PlayerTouches(std::string_view tag) {
    // A new object for each contact, with a tag but no collider, door or boss component, so only
    // the tag can decide how the player takes it.
    SceneObject* other = scene.CreateObject("Contact");
    other->SetTag(std::string(tag));
    player().OnCollisionEnter2D({other, nullptr});
  }
  // Runs the door's handler alone. The player's own handler is not called, so anything counted
  // there needs a contact of its own.
  void HitDoor(Door& door) { door.OnCollisionEnter2D({player().gameObject(), nullptr}); }
  void HitBoss(Boss& boss) { boss.OnCollisionEnter2D({player().gameObject(), nullptr}); }
  // Makes room B a boss room and moves on to it (the pool's bosses must be made: run a frame
  // first). B's door draws kind and background 0; then come `bossDraws`: the pool (0..100, see
  // BossPool::GetRandomNumber; none while the secret flag is set), the index, the behaviour.
  Boss* EnterBossRoom(std::initializer_list<int> bossDraws = {0, 0, 2}) {
    // Needs a scene with at least two rooms, as the index is not checked.
    rooms[1]->GetComponent<Room>()->hasBoss = true;
    // Assigning drops draws left over from before, which would otherwise shift these. By default
    // the whole script is 0, 0, 0, 0, 2: door kind, door background, pool, index, behaviour.
    random.ints = {0, 0};
    random.ints.insert(random.ints.end(), bossDraws.begin(), bossDraws.end());
    // Moves on by one room from wherever the run stands, so B is the room entered only from A or
    // from the last room.
    roomMan->TransitionRoom();
    // RoomMan keeps naming its last boss, so if this transition placed none, an earlier boss comes
    // back.
    return roomMan->boss;
  }
  Door& CurrentDoor() const { return *roomMan->currentRoom->GetComponentInChildren<Door>(); }
  // Switched-on rooms, by name, in levels order.
  std::string ActiveRooms() const {
    std::string names;
    // Asks for each room's own switch, so the answer does not depend on whether the parent
    // assembly is on.
    for (SceneObject* room : rooms)
      if (room->activeSelf()) names += room->name();
    return names;
  }

 private:
  void BuildAudioAndCamera() {
    SceneObject* object = scene.CreateObject("Audio");
    audio = object->AddComponent<AudioManager>();
    audio->soundEffects = {{"shot"},  {"click"},    {"fire"}, {"ice"},
                           {"grass"}, {"electric"}, {"rock"}};
    // The same component is kept twice: the manager plays through it, and tests read the recording
    // through sfx.
    audio->SFXPlayer = sfx =
        scene.CreateObject("SFX", object)->AddComponent<RecordingAudioSource>();
    audio->musicPlayer = scene.CreateObject("Music", object)->AddComponent<RecordingAudioSource>();
    audio->tutorialsPlayer =
        scene.CreateObject("Tutorial", object)->AddComponent<RecordingAudioSource>();

    SceneObject* camera = scene.CreateObject("Main Camera");
    camera->SetTag("MainCamera");
    shaker = camera->AddComponent<ShakeTest>();
    // The fields are filled from the constants, so tests can compare a recorded shake with those.
    // Note the pairing: the "Inten" fields take the roughness, not the magnitude.
    shaker->softMag = kSoftShake.magnitude;
    shaker->softInten = kSoftShake.roughness;
    shaker->softFadein = kSoftShake.fadeInTime;
    shaker->softFadeout = kSoftShake.fadeOutTime;
    shaker->hardMag = kHardShake.magnitude;
    shaker->hardInten = kHardShake.roughness;
    shaker->hardFadein = kHardShake.fadeInTime;
    shaker->hardFadeout = kHardShake.fadeOutTime;
  }

  void BuildRoster() {
    players = scene.CreateObject("Players");
    pool = scene.CreateObject("PlayerPool")->AddComponent<PlayerPool>();
    pool->playerTransform = players;
    // k is both the index into kPoolNames and the PlayerType value, so the names have to stay in
    // the order of that enum.
    for (int k = 0; k < 5; ++k) {
      const std::string name = kPoolNames[k];
      const auto type = static_cast<Player::PlayerType>(k);
      // The type is captured by value because the template may run long after this loop's
      // variables are gone.
      scene.AddTemplate(name + "Template", [type](Scene&, SceneObject& root) {
        root.SetTag("Player");
        root.AddComponent<Rigidbody2D>();
        root.AddComponent<SpriteRenderer>();
        root.AddComponent<Player>()->type = type;
      });
      PlayerPool::Pool record;
      record.name = name;
      // The size matches the two entries in each list below, and one index describes one character
      // across all of them: character 1 turns counterclockwise at speed 110 with shooting speed
      // 12.
      record.size = 2;
      record.template_ = name + "Template";
      record.playerDirections = {Direction::ClockWise, Direction::CounterClockWise};
      record.playersSpeeds = {100, 110};
      record.shootingsSpeeds = {10, 12};
      record.backgrounds = {name + "-bg0", name + "-bg1"};
      record.sprites = {name + "-0", name + "-1"};
      pool->pools.push_back(record);
    }
  }

  void BuildRooms(const RunSceneOptions& options) {
    SceneObject* assembly = scene.CreateObject("Rooms");
    roomMan = assembly->AddComponent<RoomMan>();
    roomMan->SetEnabled(false);  // the menu holds the rooms still
    for (int i = 0; i < options.rooms; ++i) {
      SceneObject* room = scene.CreateObject(std::string(1, static_cast<char>('A' + i)), assembly);
      // Switched off before it gets its components, so a room's first switch-on comes when it is
      // brought into the run. Remote settings are applied at that moment.
      room->SetActive(false);
      auto* settingsOfRoom = room->AddComponent<Room>();
      // roomSpeeds holds three values; a fourth room and later ones get 100 instead of reading
      // past its end.
      settingsOfRoom->speed = i < 3 ? options.roomSpeeds[i] : 100;
      // Neighbouring rooms turn in opposite directions, so a transition that failed to copy the
      // direction is visible.
      settingsOfRoom->direction = i % 2 ? Direction::CounterClockWise : Direction::ClockWise;
      room->AddComponent<Animator>();
      auto* wall = scene.CreateObject("Wall", room)->AddComponent<SplineSprite>();
      wall->points.resize(6);
      // These names form the path "Room/Door/BossPlace" by which tests find the boss anchor;
      // renaming one of them breaks that lookup.
      SceneObject* inner = scene.CreateObject("Room", room);
      SceneObject* doorObject = scene.CreateObject("Door", inner);
      doorObject->SetTag("Door");
      doorObject->AddComponent<SpriteRenderer>();
      doorObject->AddComponent<BoxCollider2D>();
      Door* door = doorObject->AddComponent<Door>();
      door->sprites = {"door-fire", "door-ice", "door-grass", "door-electric", "door-brick"};
      scene.CreateObject("BossPlace", doorObject)->AddComponent<Animator>();
      // Filled in the same pass, so index i means the same room in rooms, doors and the manager's
      // levels.
      rooms.push_back(room);
      doors.push_back(door);
      roomMan->levels.push_back(room);
    }

    SceneObject* hit = scene.CreateObject("HitText");
    hitText = hit->AddComponent<WorldText>();
    hitAnimator = hit->AddComponent<Animator>();
    // A single state and no transitions: a trigger set on the hit text is never consumed and can
    // still be read after a frame.
    AnimatorState idle;
    idle.name = "Idle";
    idle.clip.length = 1.0f;
    hitAnimator->states.push_back(idle);
  }

  void BuildMenu() {
    for (const char* name : {"Lose Screen", "Winning Screen", "Secret Screen"}) {
      SceneObject* screen = scene.CreateObject(name);
      // All screens start switched off, so one that is on was shown by the code under test.
      screen->SetActive(false);
      screens.push_back(screen);
    }
    SceneObject* canvasObject = scene.CreateObject("Canvas");
    canvas = canvasObject->AddComponent<Canvas>();
    background = scene.CreateObject("Background", canvasObject)->AddComponent<Image>();

    SceneObject* menuObject = scene.CreateObject("Main Menu", canvasObject);
    menu = menuObject->AddComponent<MainMenu>();
    settings = menuObject->AddComponent<Settings>();
    settings->vibrations = scene.CreateObject("Vibrations", menuObject)->AddComponent<Toggle>();
    settings->sounds = scene.CreateObject("Sounds", menuObject)->AddComponent<Toggle>();
    settings->music = scene.CreateObject("Music", menuObject)->AddComponent<Toggle>();
    for (int i = 0; i < 2; ++i)
      menu->icons.push_back(scene.CreateObject("Icon" + std::to_string(i), menuObject));
    scene.CreateObject("New", menu->icons[1]);
    for (int i = 0; i < 6; ++i)
      menu->panels.push_back(scene.CreateObject("Panel" + std::to_string(i), menuObject));
    // Hangs under the fifth of the six panels made above, so the loop must keep making at least
    // five.
    bestText = scene.CreateObject("Best", menu->panels[4])->AddComponent<Text>();
    reward = scene.CreateObject("Tokens", menuObject)->AddComponent<Text>();

    SceneObject* hud = scene.CreateObject("HUD", canvasObject);
    // The frame, the stage image and the room text are nested below this group, so switching it
    // off hides all of them together.
    stageGroup = scene.CreateObject("StageGroup", hud);
    SceneObject* stageFrame = scene.CreateObject("StageFrame", stageGroup);
    SceneObject* stageObject = scene.CreateObject("Stage", stageFrame);
    stage = stageObject->AddComponent<Image>();
    stageText = scene.CreateObject("Room", stageObject)->AddComponent<Text>();
    hudIcons = scene.CreateObject("HudIcons", hud)->AddComponent<Image>();
    pauseButton = scene.CreateObject("Pause", hud);

    // Wired last, when each object the menu points to exists.
    menu->screens = screens;
    menu->canvas = canvas;
    menu->background = background;
    menu->backgroundSprite = "menu-bg";
    menu->roomMan = roomMan;
    menu->hitsPercentage = hitText;
    menu->reward = reward;
    menu->stage = stage;
    menu->hudScreenIcons = hudIcons;
    menu->pauseButton = pauseButton;
  }

  void BuildBosses(const RunSceneOptions& options) {
    // Returning here leaves bossPool and bossHolder null. One size above zero is enough to build
    // all four pools, those of size 0 without bosses.
    if (options.bossPoolSizes == std::array<int, 4>{0, 0, 0, 0}) return;
    SceneObject* object = scene.CreateObject("BossPool");
    bossPool = object->AddComponent<BossPool>();
    bossHolder = scene.CreateObject("BossHolder");
    bossPool->bossTransform = bossHolder;
    for (int p = 0; p < 4; ++p) {
      const std::string name = kBossPoolNames[p];
      const int reward = kBossRewards[p];
      // The ending "Boss" keeps these templates apart from the roster's: both have a Common pool,
      // but the names are "CommonBoss" and "CommonTemplate".
      scene.AddTemplate(name + "Boss", [reward](Scene&, SceneObject& root) {
        root.SetTag("Boss");
        root.AddComponent<SpriteRenderer>();
        root.AddComponent<BoxCollider2D>();
        auto* boss = root.AddComponent<Boss>();
        // The same strength in every pool; only the reward and the sprites differ, so the amount
        // paid shows which pool a boss came from.
        boss->strength = BossStrength::Ice;
        boss->bossReward = reward;
      });
      BossPool::Pool record;
      record.size = options.bossPoolSizes[p];
      record.template_ = name + "Boss";
      // One sprite per boss, so the list is as long as the pool: size 3 gives "boss-Common-0" to
      // "boss-Common-2".
      for (int i = 0; i < record.size; ++i)
        record.sprites.push_back("boss-" + name + "-" + std::to_string(i));
      bossPool->pools.push_back(record);
    }
  }
};

}  // namespace rotunda::runtest
