/*
 * Builds the whole game scene in code: the world, the reporting and advertising components, the
 * interface and the menu. BuildGameScene runs the builders in an order that matters, because later
 * ones take pointers made by earlier ones, and it returns the pieces its caller needs in a
 * GameObjects record. Tuning values such as sizes, speeds and times come from the scene data,
 * while most of the interface layout is written here; malformed pool, room or door data ends the
 * build with a SceneDataError. After building, control passes through button listeners, animator
 * triggers and clip end callbacks. These hold plain pointers to scene components, so they may run
 * only while those components exist.
 */
#include "scene/game_scene.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/mixer_audio.h"
#include "game/ads/ads_initialization.h"
#include "game/ads/interstatial_ads.h"
#include "game/ads/rewarded_ad.h"
#include "game/analytics/analytics_events.h"
#include "game/analytics/attribution_initialization.h"
#include "game/analytics/quillon_analytics.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/door.h"
#include "game/combat/player.h"
#include "game/combat/player_pool.h"
#include "game/run/main_menu.h"
#include "game/run/room.h"
#include "game/run/room_man.h"
#include "game/screens/lose_screen.h"
#include "game/screens/winning_screen.h"
#include "game/shell/audio_manager.h"
#include "game/shell/iap_manager.h"
#include "game/shell/purchase_tracking.h"
#include "game/shell/settings.h"
#include "game/shell/shake_test.h"
#include "runtime/animation.h"
#include "runtime/drawing.h"
#include "runtime/physics.h"
#include "runtime/ui.h"
#include "scene/collection_scene.h"
#include "scene/double_hits.h"
#include "scene/game_art.h"
#include "scene/rewards_scene.h"
#include "scene/run_feedback.h"
#include "scene/shell_scene.h"
#include "scene/ui_builders.h"
#include "scene/video_offer.h"
#include "sdk/camera_shaker.h"
#include "sdk/sdk_event_tracker.h"

namespace rotunda {
namespace {

// What later builders need from the reporting channels. Only the attribution component is kept,
// because the ads, the result screens, the shell, the rewards and the catalogue are all handed the
// same one.
struct Analytics {
  AttributionInitialization* attribution = nullptr;
};

constexpr float kPi = 3.14159265f;

// --- The world ---------------------------------------------------------------------------------

void BuildCamera(Scene& scene, const SceneValue& data) {
  SceneObject* o = scene.CreateObject("Main Camera");
  o->SetTag("MainCamera");
  o->AddComponent<Camera>()->orthographicSize = data.At("camera").Float("orthographicSize");
  auto* shaker = o->AddComponent<CameraShaker>();
  // The services are copied, changed in one field and put back, so whatever else was registered
  // keeps its value. This happens before the other world and interface builders run, so they find
  // the shaker in place.
  Services services = scene.services();
  services.cameraShake = shaker;
  scene.SetServices(services);
  // Two shake profiles, soft and hard, each with its own magnitude, intensity, fade-in and
  // fade-out, all read from the scene data.
  const SceneValue shakes = data.At("shakes");
  auto* shake = o->AddComponent<ShakeTest>();
  shake->softMag = shakes.Float("softMag");
  shake->softInten = shakes.Float("softInten");
  shake->softFadein = shakes.Float("softFadein");
  shake->softFadeout = shakes.Float("softFadeout");
  shake->hardMag = shakes.Float("hardMag");
  shake->hardInten = shakes.Float("hardInten");
  shake->hardFadein = shakes.Float("hardFadein");
  shake->hardFadeout = shakes.Float("hardFadeout");
}

AudioManager* BuildAudio(Scene& scene, AudioMixer& mixer, const SceneValue& data) {
  SceneObject* o = scene.CreateObject("Audio Manager");
  auto* audio = o->AddComponent<AudioManager>();
  const SceneValue volumes = data.At("audio");
  // Makes one named player as a child of the audio manager. Each gets its own source, so the three
  // volumes are independent, but all three feed the same mixer.
  auto source = [&](const char* name, float volume) {
    auto* s = scene.CreateObject(name, o)->AddComponent<MixerAudioSource>(&mixer);
    s->volume = volume;
    return s;
  };
  audio->tutorialsPlayer = source("Tutorials Player", volumes.Float("tutorialVolume"));
  audio->musicPlayer = source("Music Player", volumes.Float("musicVolume"));
  audio->SFXPlayer = source("SFX Player", volumes.Float("effectsVolume"));
  audio->soundEffects = {{"shoot"},     {"click"},        {"hit_fire"}, {"hit_ice"},
                         {"hit_grass"}, {"hit_electric"}, {"hit_rock"}};
  audio->music = {{"music_tutorial"}, {"music_gameplay"}, {"jingle_win"}, {"jingle_lose"}};
  return audio;
}

// The background has a canvas of its own, set far behind the interface canvas (plane distance 100
// against 5) and with sorting order -1, below the door's 10 and the player's 20. The image is
// returned because the main menu is given it in BuildGameScene.
Image* BuildBackground(Scene& scene) {
  SceneObject* canvas = scene.CreateObject("Background Canvas");
  auto* c = canvas->AddComponent<Canvas>();
  c->planeDistance = 100.0f;
  c->sortingOrder = -1;
  SceneObject* o = scene.CreateObject("Background", canvas);
  Stretch(o);
  return AddImage(o, "background_menu");
}

// Registers a recipe for one pool's player instead of building a player at once. Size, mass and
// lives are the same for every pool, since they come from the single "player" entry; only the
// type, and the strength derived from it, differ.
void AddPlayerTemplate(Scene& scene, const std::string& name, Player::PlayerType type,
                       const SceneValue& player) {
  const float size = player.Float("size");
  const float collider = player.Float("collider");
  const float mass = player.Float("mass");
  const int lives = player.Int("lives");
  // The numbers are read out beforehand and captured by value, so the recipe does not refer to the
  // scene data or to this function's arguments when it runs later.
  scene.AddTemplate(name, [=](Scene&, SceneObject& root) {
    root.SetTag("Player");
    auto* sprite = root.AddComponent<SpriteRenderer>();
    sprite->size = {size, size};
    // Above the door's 10, so the player is drawn in front of the door it hits.
    sprite->sortingOrder = 20;
    auto* body = root.AddComponent<Rigidbody2D>();
    body->mass = mass;
    body->bullet = true;
    root.AddComponent<BoxCollider2D>()->size = {collider, collider};
    auto* p = root.AddComponent<Player>();
    p->type = type;
    // The strength follows the type by number: type 0 gets strength 0, type 4 gets strength 4. The
    // remainder keeps the result within 0 to 4 should a type beyond the fifth be passed, so
    // changing the order of either enum changes which strength a player has.
    p->strength = static_cast<Player::PlayerStrength>(static_cast<int>(type) % 5);
    p->lives = lives;
  });
}

// Turns each entry of "pools" into a pool record together with the template its players are made
// from. An entry's position, not its name, decides its player type, its character pictures and its
// backgrounds, so moving entries in the data changes all three.
PlayerPool* BuildPlayerPool(Scene& scene, const SceneValue& data) {
  // Pool order: Legendary, Common, Rare, Epic, Secret (PlayerType values 0, 1, 2, 3, 4).
  SceneObject* players = scene.CreateObject("Players");
  SceneObject* o = scene.CreateObject("Player Pool");
  auto* pool = o->AddComponent<PlayerPool>();
  pool->playerTransform = players;
  const SceneValue pools = data.At("pools");
  for (std::size_t k = 0; k < pools.Size(); ++k) {
    const SceneValue entry = pools.At(k);
    PlayerPool::Pool record;
    record.name = entry.String("name");
    record.size = entry.Int("size");
    // The same string is used to register the template below, which ties the record to its recipe.
    // Two pools with one name would therefore ask for the same template name.
    record.template_ = record.name + "Player";
    for (int d : entry.At("directions").Ints()) record.playerDirections.push_back(Direction{d});
    record.playersSpeeds = entry.At("speeds").Ints();
    record.shootingsSpeeds = entry.At("shootingSpeeds").Ints();
    // The three lists run in parallel, one value for each player, so a short list must stop the
    // build here. A size of 3 with only two speeds throws and names the entry's path. Longer lists
    // pass, and a negative size also throws, because it becomes a huge number when cast to an
    // unsigned type.
    if (record.playerDirections.size() < static_cast<std::size_t>(record.size) ||
        record.playersSpeeds.size() < static_cast<std::size_t>(record.size) ||
        record.shootingsSpeeds.size() < static_cast<std::size_t>(record.size))
      throw SceneDataError(entry.path() + ": directions, speeds and shootingSpeeds need " +
                           std::to_string(record.size) + " entries each (the pool's size)");
    // The position wraps at five: pool 4 uses kind 4, and a sixth pool at position 5 would reuse
    // the pictures and player type of position 0. Both background variants of that kind are
    // offered.
    const int kind = static_cast<int>(k) % 5;
    record.backgrounds = {BackgroundPictureName(kind, 0), BackgroundPictureName(kind, 1)};
    // One picture for each place in the pool, so sprites has exactly size entries; a size of 0
    // leaves it empty.
    for (int i = 0; i < record.size; ++i)
      record.sprites.push_back(CharacterPictureName(static_cast<int>(k) % 5, i));
    AddPlayerTemplate(scene, record.template_, static_cast<Player::PlayerType>(k % 5),
                      data.At("player"));
    pool->pools.push_back(std::move(record));
  }
  return pool;
}

// A closed outline of `count` points at `radius`, wound clockwise so its inside collides.
std::vector<Vec2> RingPoints(float radius, int count) {
  std::vector<Vec2> points;
  for (int i = 0; i < count; ++i) {
    const float a = -2.0f * kPi * i / count;
    points.push_back({radius * std::cos(a), radius * std::sin(a)});
  }
  return points;
}

// A looping swing of +-degrees along a circle of `radius` about the room's centre, for an object
// that rests at (0, rest) in its parent's frame, radius - rest above the centre.
AnimationClip ArcClip(float radius, float rest, float degrees, float seconds) {
  AnimationTrack x{AnimatedProperty::PositionX, {}}, y{AnimatedProperty::PositionY, {}},
      turn{AnimatedProperty::Rotation, {}};
  constexpr int kSteps = 16;
  for (int i = 0; i <= kSteps; ++i) {
    const float t = seconds * i / kSteps;
    // The swing is in radians from here on. It is turned back to degrees for the rotation track,
    // with the sign reversed so that the object leans along with the circle and keeps facing the
    // centre.
    const float a = degrees * std::sin(2.0f * kPi * i / kSteps) * kPi / 180.0f;
    x.keys.push_back({t, radius * std::sin(a)});
    y.keys.push_back({t, radius * std::cos(a) - radius + rest});
    turn.keys.push_back({t, -a * 180.0f / kPi});
  }
  return Clip(seconds, true, {x, y, turn});
}

// Builds the door at doorDistance above the centre of the room part, with the boss anchor as its
// child. The door inherits the part's rotation, so everything here is laid out as if it stood at
// the top.
void BuildDoor(Scene& scene, SceneObject* roomPart, const SceneValue& room,
               const SceneValue& boss) {
  SceneObject* door = scene.CreateObject("Door", roomPart);
  door->SetTag("Door");
  door->SetLocalPosition({0, room.Float("doorDistance"), 0});
  const std::vector<float> size = room.At("doorSize").Floats();
  // Both numbers are used below, so a list of any other length is refused before it is indexed.
  if (size.size() != 2) throw SceneDataError(room.path() + ".doorSize: expected [width, height]");
  auto* sprite = door->AddComponent<SpriteRenderer>();
  // The picture and the collider are sized separately: the picture is always half as high as it is
  // wide, and the second data value is the collider's height. With [2, 0.4] the picture is 2 by 1
  // and the collider 1.8 by 0.4, a little narrower than what is seen.
  sprite->size = {size[0], size[0] / 2};
  sprite->sortingOrder = 10;
  door->AddComponent<BoxCollider2D>()->size = {size[0] * 0.9f, size[1]};
  auto* d = door->AddComponent<Door>();
  // The position in this list is the door kind, in DoorStrength order, so sprites[kind] is the
  // matching picture.
  for (int kind = 0; kind < 5; ++kind) d->sprites.push_back(DoorPictureName(kind));

  // The boss anchor, just behind the door (the door takes every hit while it stands). Once the
  // fight starts it travels to and fro along the wall, facing the centre: a moving target.
  SceneObject* anchor = scene.CreateObject("BossPlace", door);
  const float behind = 0.3f;
  anchor->SetLocalPosition({0, behind, 0});
  auto* animator = anchor->AddComponent<Animator>();
  // Waiting has no tracks, so the anchor stays where it was placed until the MoveBoss trigger.
  animator->states.push_back(State("Waiting", Clip(0.0f, false, {})));
  // The anchor moves in the door's frame, while its circle is centred on the room. The circle's
  // radius is therefore the door's distance plus the gap behind it, and the resting height is the
  // gap alone; changing one without the other would shift the boss when Moving begins.
  animator->states.push_back(
      State("Moving", ArcClip(room.Float("doorDistance") + behind, behind,
                              boss.Float("moveDegrees"), boss.Float("moveSeconds"))));
  animator->transitions.push_back({"", "MoveBoss", "Moving"});
}

// Builds one room, switched off. The entry gives what is particular to this room, while shape and
// boss hold values common to all rooms. The outer object carries the behaviour and the scale
// animation; the inner "Room" part carries the wall, the door and the starting angle, so neither
// disturbs the other.
SceneObject* BuildRoom(Scene& scene, SceneObject* rooms, const SceneValue& entry, int number,
                       const SceneValue& shape, const SceneValue& boss) {
  SceneObject* o =
      scene.CreateObject("Room " + std::to_string(number) + " " + entry.String("name"), rooms);
  o->SetActive(false);
  auto* room = o->AddComponent<Room>();
  room->speed = entry.Int("speed");
  room->direction = Direction{entry.Int("direction")};
  room->hasBoss = entry.Bool("hasBoss");
  // Remote settings are optional. A room without this block gets no such component and has only
  // the values read above; a room with it names three keys, for speed, direction and boss.
  if (entry.Has("remote")) {
    const SceneValue remote = entry.At("remote");
    auto* settings = o->AddComponent<RoomRemoteSettings>();
    settings->speedKey = remote.String("speedKey");
    settings->directionKey = remote.String("directionKey");
    settings->hasBossKey = remote.String("hasBossKey");
  }

  // "GoIn" grows the room into place; "GoOut" grows it past the screen and switches it off.
  auto* animator = o->AddComponent<Animator>();
  const float in = shape.Float("goInSeconds"), out = shape.Float("goOutSeconds");
  animator->states.push_back(State("Idle", Clip(0.0f, false, {})));
  // In ends at scale 1, exactly where Out begins, so the room does not jump when it leaves. The
  // scale is applied to the outer object, so wall, door and boss anchor grow together.
  animator->states.push_back(
      State("In", Clip(in, false, {{AnimatedProperty::Scale, {{0.0f, 0.55f}, {in, 1.0f}}}})));
  AnimatorState leave =
      State("Out", Clip(out, false, {{AnimatedProperty::Scale, {{0.0f, 1.0f}, {out, 2.2f}}}}));
  // Switching off waits for the end of the clip, so the whole exit is seen. The callback must be
  // attached before the state is moved into the animator on the next line.
  leave.clip.onEnd = [room] { room->DisableMe(); };
  animator->states.push_back(std::move(leave));
  animator->transitions.push_back({"", "GoIn", "In"});
  animator->transitions.push_back({"", "GoOut", "Out"});

  SceneObject* part = scene.CreateObject("Room", o);
  const float radius = shape.Float("radius");

  SceneObject* wall = scene.CreateObject("Wall", part);
  wall->SetTag("Wall");
  auto* band = wall->AddComponent<SplineSprite>();
  auto* collider = wall->AddComponent<WallCollider2D>();
  // The drawn band and the collider take the same points, so the wall that is seen and the wall
  // that is hit have the same outline. More wallPoints bring both closer to a true circle.
  for (Vec2 p : RingPoints(radius, shape.Int("wallPoints"))) {
    band->points.push_back({p, 0});
    collider->points.push_back(p);
  }
  band->sprites = {"wall0", "wall1", "wall2", "wall3"};
  band->thickness = shape.Float("wallThickness");
  collider->round = true;  // a ring need not turn with the room for the physics
  // Rooms come in at different angles, so the door is not always at the top.
  part->SetLocalRotation(static_cast<float>((number * 137) % 360));
  BuildDoor(scene, part, shape, boss);
  return o;
}

RoomMan* BuildRooms(Scene& scene, const SceneValue& data) {
  SceneObject* o = scene.CreateObject("Rooms");
  auto* man = o->AddComponent<RoomMan>();
  man->SetEnabled(false);  // turns only during play
  const SceneValue rooms = data.At("rooms");
  if (rooms.Size() < 2) throw SceneDataError(rooms.path() + ": at least two rooms are needed");
  // Levels keep the order of the data, and the number passed on is the position, starting at 0.
  // Note the two similar keys: "rooms" is the list, "room" the shape common to every entry.
  for (std::size_t i = 0; i < rooms.Size(); ++i)
    man->levels.push_back(
        BuildRoom(scene, o, rooms.At(i), static_cast<int>(i), data.At("room"), data.At("boss")));
  return man;
}

WorldText* BuildHitText(Scene& scene, const SceneValue& data) {
  SceneObject* o = scene.CreateObject("Hit Text");
  auto* text = o->AddComponent<WorldText>();
  const SceneValue hit = data.At("hitText");
  text->fontSize = hit.Float("size");
  // Fully transparent at first, so nothing shows before the first hit; the animator's alpha track
  // then takes over.
  text->color = Color::Hex(0xfff1b8, 0.0f);
  // Both states last hitSeconds and hold their last pose, so the normalized time read when a
  // door breaks is the time since the previous hit in seconds: the wait before the room is
  // passed (a fifth of it) stays between 0.1 and 1 s for hits 0.5 to 5 s apart.
  const float t = hit.Float("hitSeconds");
  auto* animator = o->AddComponent<Animator>();
  animator->states.push_back(
      State("Idle", Clip(t, false, {{AnimatedProperty::Alpha, {{0.0f, 0.0f}}}})));
  // The times are fractions of hitSeconds. At 1 second, the text swells from 0.6 to 1.2 by 0.12 s
  // and settles at normal size by 0.3 s; it stays opaque until 0.55 s and has faded out by 0.9 s,
  // having risen 0.8 units. Changing hitSeconds stretches all of this evenly.
  animator->states.push_back(State(
      "Hit", Clip(t, false,
                  {{AnimatedProperty::Scale, {{0.0f, 0.6f}, {0.12f * t, 1.2f}, {0.3f * t, 1.0f}}},
                   {AnimatedProperty::Alpha, {{0.0f, 1.0f}, {0.55f * t, 1.0f}, {0.9f * t, 0.0f}}},
                   {AnimatedProperty::PositionY, {{0.0f, 0.0f}, {0.9f * t, 0.8f}}}})));
  animator->transitions.push_back({"", "startHitting", "Hit"});
  return text;
}

// Describes a reported figure by a pointer, not by its present value: the number is read each time
// the function is called, so a report carries the latest one. The int must outlive the tracker,
// which is why callers pass fields of components in the scene.
TrackedParameter Figure(std::string name, const int* value) {
  return {std::move(name), [value] { return std::to_string(*value); }};
}

// The reporting channels, first of all: the identity and the launch record are made at creation,
// before anything else reports.
Analytics BuildAnalytics(Scene& scene) {
  scene.CreateObject("Quillon Analytics")->AddComponent<QuillonAnalytics>();
  Analytics analytics;
  analytics.attribution = scene.CreateObject(std::string(AttributionInitialization::kObjectName))
                              ->AddComponent<AttributionInitialization>();
  scene.CreateObject("Analytics Events")->AddComponent<AnalyticsEvents>();
  return analytics;
}

// The ad components and the purchases' credit. Made before the menu: the SDK is started and the
// launch counted at creation, before any component reaches its first frame.
void BuildAds(Scene& scene, const SceneValue& data, const Analytics& analytics) {
  scene.CreateObject("Ads")->AddComponent<AdsInitialization>();
  SceneObject* videos = scene.CreateObject("Rewarded Ads");
  auto* rewarded = videos->AddComponent<RewardedAd>();
  rewarded->attributionInitialization = analytics.attribution;
  AddTracker(videos, "rewarded_ad_watched", {Figure("seconds", &rewarded->watchedDuration)});
  SceneObject* interstitials = scene.CreateObject("Interstitial Ads");
  auto* interstitial = interstitials->AddComponent<InterstatialAds>();
  interstitial->adDisplayAfter = data.At("ads").Int("adDisplayAfter");
  interstitial->attributionInitialization = analytics.attribution;
  AddTracker(interstitials, "interstitial_ad_watched",
             {Figure("seconds", &interstitial->watchedDuration)});
  scene.CreateObject("IAP Manager")->AddComponent<IAPManager>();
}

// --- The interface -----------------------------------------------------------------------------

struct Hud {
  SceneObject* pauseButton = nullptr;
  SceneObject* stageGroup = nullptr;
  Image* stage = nullptr;
  // An invisible strip across the top of the screen, handed to the main menu as hudScreenIcons.
  Image* topBar = nullptr;
  Text* tokens = nullptr;
  SceneObject* doubleHitsBadge = nullptr;
};

Hud BuildHud(Scene& scene, SceneObject* canvas) {
  Hud hud;
  SceneObject* top = scene.CreateObject("Top Bar", canvas);
  auto* rect = top->AddComponent<RectTransform>();
  // Anchored to both top corners with the pivot on the upper edge, so the strip spans the full
  // width of the screen and hangs 170 pixels down from the top.
  rect->anchorMin = {0, 1};
  rect->anchorMax = {1, 1};
  rect->pivot = {0.5f, 1};
  rect->sizeDelta = {0, 170};
  hud.topBar = AddImage(top, "", Color{0, 0, 0, 0});

  SceneObject* tokens = scene.CreateObject("Tokens", canvas);
  // Beside the stage bar, clear of it.
  Place(tokens, {1, 1}, {-118, -60}, {230, 64});
  SceneObject* coin = scene.CreateObject("Token Icon", tokens);
  Place(coin, {0, 0.5f}, {24, 0}, {44, 44});
  AddImage(coin, "token");
  hud.tokens = AddText(scene, tokens, "Token Text", "0", {0.5f, 0.5f}, {24, 0}, 40, kInk, 176);
  hud.tokens->alignment = TextAlignment::Right;
  tokens->AddComponent<Tokens>()->Reward = hud.tokens;  // follows every credit, wherever made

  hud.pauseButton = scene.CreateObject("Pause Button", canvas);
  Place(hud.pauseButton, {0, 1}, {80, -85}, {112, 112});
  AddImage(hud.pauseButton, "icon_pause");
  // BuildMenu later fetches this component to attach the pause action, so it has to be added here.
  hud.pauseButton->AddComponent<Button>();

  // Stage group > frame > bar (filled) > room number: the bar's first child is the number.
  hud.stageGroup = scene.CreateObject("Stage Group", canvas);
  Place(hud.stageGroup, {0.5f, 1}, {0, -85}, {260, 60});
  SceneObject* frame = scene.CreateObject("Stage Frame", hud.stageGroup);
  Stretch(frame);
  AddImage(frame, "bar_frame");
  SceneObject* bar = scene.CreateObject("Stage Bar", frame);
  Stretch(bar);
  hud.stage = AddImage(bar, "bar_fill");
  hud.stage->filled = true;
  hud.stage->fillAmount = 0.0f;
  AddText(scene, bar, "Stage Text", "1", {0.5f, 0.5f}, {0, 0}, 36, kInk, 300);

  // Under the stage bar while the daily event's double hits hold.
  hud.doubleHitsBadge = scene.CreateObject("Double Hits Badge", canvas);
  Place(hud.doubleHitsBadge, {0.5f, 1}, {0, -150}, {200, 48});
  AddImage(hud.doubleHitsBadge, "button_blue");
  AddText(scene, hud.doubleHitsBadge, "Label", "2\u00D7 HITS", {0.5f, 0.5f}, {0, 0}, 26, kDarkInk,
          170);
  hud.doubleHitsBadge->SetActive(false);
  return hud;
}

// The switch is drawn in two layers: the "off" picture is the base, and the "on" picture is
// stretched over it and given to the toggle as its graphic. The caller attaches what a change
// should do.
Toggle* AddToggle(Scene& scene, SceneObject* panel, const char* name, const char* label, float y) {
  SceneObject* row = scene.CreateObject(name, panel);
  Place(row, {0.5f, 0.5f}, {0, y}, {440, 100});
  AddText(scene, row, "Label", label, {0, 0.5f}, {120, 0}, 40, kInk, 240)->alignment =
      TextAlignment::Left;
  SceneObject* knob = scene.CreateObject("Switch", row);
  Place(knob, {1, 0.5f}, {-80, 0}, {150, 76});
  AddImage(knob, "toggle_off");
  SceneObject* on = scene.CreateObject("On", knob);
  Stretch(on);
  AddImage(on, "toggle_on");
  // The whole row takes the press: a target of 440 x 100 pixels.
  auto* toggle = row->AddComponent<Toggle>();
  toggle->graphic = on;  // on in the scene, like the audio sources
  return toggle;
}

struct Menu {
  MainMenu* mainMenu = nullptr;
  Button* play = nullptr;
  Button* catalogue = nullptr;
  Button* freeTokens = nullptr;
  SceneObject* pausePanel = nullptr;
};

// Builds the menu screen with its buttons and panels, then binds the controls at the end, when
// everything they refer to exists. It also binds the pause button made by BuildHud, so the HUD
// must be built first.
Menu BuildMenu(Scene& scene, SceneObject* canvas, const Hud& hud, AudioManager* audio) {
  Menu menu;
  SceneObject* o = scene.CreateObject("Main Menu", canvas);
  Stretch(o);
  menu.mainMenu = o->AddComponent<MainMenu>();
  auto* settings = o->AddComponent<Settings>();
  MainMenu* mm = menu.mainMenu;

  AddText(scene, o, "Title", "ROTUNDA", {0.5f, 1}, {0, -160}, 80);
  AddText(scene, o, "Subtitle", "Break the door. Miss the wall.", {0.5f, 1}, {0, -228}, 32,
          kSoftInk);

  // Icons: [0] play, [1] the catalogue (its first child is the "new" mark), [2] settings,
  // [3] best score.
  // The bottom 100 pixels belong to the ad banner.
  menu.play =
      AddButton(scene, o, "Play Button", "PLAY", "button_green", {0.5f, 0}, {0, 330}, {400, 136});
  Button* catalogue = AddIcon(scene, o, "Catalogue Button", "icon_catalogue", {0, 0}, {90, 190});
  SceneObject* mark = scene.CreateObject("New Mark", catalogue->gameObject());
  Place(mark, {1, 1}, {-12, -12}, {44, 44});
  AddImage(mark, "new_mark");
  mark->SetActive(false);
  menu.catalogue = catalogue;
  Button* settingsIcon = AddIcon(scene, o, "Settings Button", "icon_settings", {1, 0}, {-90, 190});
  SceneObject* best = scene.CreateObject("Best Score Button", o);
  Place(best, {0.5f, 0}, {0, 190}, {300, 96});
  AddText(scene, best, "Label", "BEST SCORE", {0.5f, 0.5f}, {0, 0}, 34, kSoftInk, 300);
  Button* bestButton = best->AddComponent<Button>();
  mm->icons = {menu.play->gameObject(), catalogue->gameObject(), settingsIcon->gameObject(), best};

  // Free tokens for a rewarded video, across the top bar from the token counter.
  menu.freeTokens = AddButton(scene, o, "Free Tokens Button", "\u25B6 +50", "button_blue", {0, 1},
                              {130, -62}, {220, 84});
  auto* place = menu.freeTokens->gameObject()->AddComponent<RewardedAdPlace>();
  place->adPlace = RewardedAd::AdPlace::EarnCoins;
  // The shared ad component is looked up at each press instead of being captured, so it needs to
  // exist only by the time the button is used. BuildAds creates it before the menu.
  menu.freeTokens->onClick.AddListener([place] {
    RewardedAd::rewardedAd->ShowRewardedAd();
    place->SetAdPlace();
  });
  auto* offer = menu.freeTokens->gameObject()->AddComponent<VideoOffer>();
  offer->button = menu.freeTokens;
  offer->image = menu.freeTokens->GetComponent<Image>();

  // Panels: [0] backdrop, [1] settings, [2] pause, [3] credits line, [4] best score, [5] gift.
  // The backdrop is a switch for the group: each panel dims what lies beneath it when it opens.
  SceneObject* backdrop = scene.CreateObject("Backdrop", o);
  Stretch(backdrop);
  SceneObject* settingsPanel = AddPanel(scene, o, "Settings Panel", {560, 640});
  MakeOverlay(settingsPanel);
  AddText(scene, settingsPanel, "Heading", "SETTINGS", {0.5f, 1}, {0, -70}, 52);
  settings->vibrations = AddToggle(scene, settingsPanel, "Vibrations", "Vibration", 110);
  settings->sounds = AddToggle(scene, settingsPanel, "Sounds", "Sounds", -10);
  settings->music = AddToggle(scene, settingsPanel, "Music", "Music", -130);
  Button* closeSettings = AddButton(scene, settingsPanel, "Close", "DONE", "button_blue", {0.5f, 0},
                                    {0, 70}, {300, 96});
  // The pause panel's help control (how to play) is added with the tutorial.
  SceneObject* pausePanel = AddPanel(scene, o, "Pause Panel", {560, 660});
  MakeOverlay(pausePanel);
  AddText(scene, pausePanel, "Heading", "PAUSED", {0.5f, 1}, {0, -80}, 56);
  Button* resume = AddButton(scene, pausePanel, "Resume Button", "RESUME", "button_green",
                             {0.5f, 0.5f}, {0, -20});
  Button* toMenu = AddButton(scene, pausePanel, "Main Menu Button", "MAIN MENU", "button_grey",
                             {0.5f, 0.5f}, {0, -165});
  menu.pausePanel = pausePanel;
  SceneObject* credits = scene.CreateObject("Credits", o);
  Stretch(credits);
  AddText(scene, credits, "Line", "Tap to launch. Every door pays 40.", {0.5f, 0}, {0, 440}, 30,
          kSoftInk);
  SceneObject* bestPanel = AddPanel(scene, o, "Best Score Panel", {480, 420});
  MakeOverlay(bestPanel);
  AddText(scene, bestPanel, "Best Score Text", "0", {0.5f, 0.5f}, {0, 30}, 96);  // first child
  AddText(scene, bestPanel, "Heading", "BEST SCORE", {0.5f, 1}, {0, -70}, 44, kSoftInk);
  Button* closeBest =
      AddButton(scene, bestPanel, "Close", "OK", "button_blue", {0.5f, 0}, {0, 80}, {240, 100});
  SceneObject* gift = scene.CreateObject("Gift Panel", o);
  Stretch(gift);
  MakeOverlay(gift);
  // The order is part of the contract: BuildGameScene passes positions 0 and 5 to the rewards as
  // backdrop and gift panel, so a new panel put in between would hand them the wrong objects.
  mm->panels = {backdrop, settingsPanel, pausePanel, credits, bestPanel, gift};

  // Bindings. The play control also brings up the pause control and the stage bar, which the
  // run controller leaves to the scene, and starts the music the first time.
  SceneObject* pauseButton = hud.pauseButton;
  SceneObject* stageGroup = hud.stageGroup;
  menu.play->onClick.AddListener([mm, pauseButton, stageGroup, audio] {
    mm->StartGamePlay();
    pauseButton->SetActive(true);
    stageGroup->SetActive(true);
    audio->StartGameplayMusic();
  });
  // open and close each take a panel and return a listener for it, showing or hiding the backdrop
  // and the panel as a pair. The settings and best score panels use them; pausing goes through the
  // main menu instead, because it affects the run as well.
  auto open = [backdrop](SceneObject* panel) {
    return [backdrop, panel] {
      backdrop->SetActive(true);
      panel->SetActive(true);
    };
  };
  auto close = [backdrop](SceneObject* panel) {
    return [backdrop, panel] {
      backdrop->SetActive(false);
      panel->SetActive(false);
    };
  };
  settingsIcon->onClick.AddListener(open(settingsPanel));
  closeSettings->onClick.AddListener(close(settingsPanel));
  bestButton->onClick.AddListener(open(bestPanel));
  closeBest->onClick.AddListener(close(bestPanel));
  // The toggle's new value is dropped: the three Switch methods take no argument and must work out
  // the new state themselves.
  settings->vibrations->onValueChanged.AddListener(
      [settings](bool) { settings->SwitchVibration(); });
  settings->sounds->onValueChanged.AddListener([settings](bool) { settings->SwitchSounds(); });
  settings->music->onValueChanged.AddListener([settings](bool) { settings->SwitchMusic(); });
  hud.pauseButton->GetComponent<Button>()->onClick.AddListener([mm] { mm->Pause(); });
  resume->onClick.AddListener([mm] { mm->Resume(); });
  toMenu->onClick.AddListener([mm] { mm->BackToMainMenu(); });
  return menu;
}

// Builds the hidden screen shown after a lost run, with its continue offer and the timer that
// limits it. The two buttons are handed back through decline and watchVideo, which are written
// without a check and so must not be null.
LoseScreen* BuildLoseScreen(Scene& scene, SceneObject* canvas, const Hud& hud,
                            const SceneValue& data, Button** decline, Button** watchVideo) {
  SceneObject* o = scene.CreateObject("Lose Screen", canvas);
  Stretch(o);
  o->SetActive(false);
  MakeOverlay(o, 0.0f);
  AddBackdrop(scene, o, "Backdrop", 0.55f);
  auto* lose = o->AddComponent<LoseScreen>();
  SceneObject* panel = AddPanel(scene, o, "Panel", {600, 560});
  lose->loseText = AddText(scene, panel, "Lose Text", "You Lose! :(", {0.5f, 1}, {0, -105}, 64);
  // What the run reached, written by the scene's RunFeedback.
  AddText(scene, panel, "Summary", "", {0.5f, 1}, {0, -180}, 32, kSoftInk, 540);
  Button* watch = AddButton(scene, panel, "Watch Video Button", "\u25B6 CONTINUE", "button_blue",
                            {0.5f, 0.5f}, {0, 0});
  AddText(scene, watch->gameObject(), "Hint", "Watch a short video to play on", {0.5f, 0}, {0, -40},
          30, kSoftInk, 560);
  watch->gameObject()->SetActive(false);
  lose->watchVideoButton = watch;
  o->AddComponent<RewardedAdPlace>()->adPlace = RewardedAd::AdPlace::GameLost;
  // The three figures point at the screen's own fields, so the report carries what they hold when
  // it is made, not the values at build time.
  AddTracker(
      o, "run_lost",
      {Figure("room", &lose->CurrentRoomNumber), Figure("bosses", &lose->NumberOfPassedBosses),
       Figure("tokens", &lose->NumberOfRecievedRewards)});
  watch->onClick.AddListener([lose] { lose->WatchVideo(); });
  Button* no =
      AddButton(scene, panel, "No Thanks Button", "Main Menu", "button_grey", {0.5f, 0}, {0, 110});
  lose->noThanksButton = no;
  lose->MainMenuButtonSprite = "button_grey";
  lose->pauseBtn = hud.pauseButton;
  lose->stage = hud.stageGroup;
  // The key is spelt exactly like the field, and the scene data has to use the same spelling for
  // the value to be found.
  lose->adDiplayAfter = data.At("loseScreen").Int("adDiplayAfter");
  no->onClick.AddListener([lose] { lose->BackToMainMenu(); });

  // The continue offer's timing: the decline control shows after offerSeconds, and the offer is
  // withdrawn withdrawSeconds later.
  SceneObject* timer = scene.CreateObject("No Thanks Activation", panel);  // two levels below
  auto* activation = timer->AddComponent<NoThanksActivation>();
  activation->noThanksButton = no->gameObject();
  auto* animator = timer->AddComponent<Animator>();
  const float reveal = data.At("loseScreen").Float("offerSeconds");
  const float withdraw = data.At("loseScreen").Float("withdrawSeconds");
  // The animator serves as a clock: both clips are empty and only their lengths and end callbacks
  // matter. With offerSeconds 3 and withdrawSeconds 5, the decline button appears after 3 s;
  // Reveal then leads to Withdraw by name, and the continue button goes at 8 s.
  AnimatorState first = State("Reveal", Clip(reveal, false, {}), "Withdraw");
  first.clip.onEnd = [activation] { activation->ActivateNoThanksButton(); };
  AnimatorState second = State("Withdraw", Clip(withdraw, false, {}));
  second.clip.onEnd = [activation] { activation->HideContinueButton(); };
  animator->states = {std::move(first), std::move(second)};
  *decline = no;
  *watchVideo = watch;
  return lose;
}

}  // namespace

// Assembles the scene and fills the record of pieces the caller works with. Components are created
// first and given most of their references afterwards, so code that runs when a component is
// created cannot count on the fields set here.
GameObjects BuildGameScene(Scene& scene, PictureLibrary& pictures, AudioMixer& mixer,
                           const SceneValue& data) {
  AddGamePictures(pictures);
  GameObjects game;
  const Analytics analytics = BuildAnalytics(scene);

  BuildCamera(scene, data);
  AudioManager* audio = BuildAudio(scene, mixer, data);
  Image* background = BuildBackground(scene);
  game.playerPool = BuildPlayerPool(scene, data);
  // The catalogue is created before the menu, which unlocks the first character through it.
  game.catalogue = CreateCataloguePool(scene);
  game.bossPool = BuildBossPool(scene, pictures, data);
  game.roomMan = BuildRooms(scene, data);
  WorldText* hitText = BuildHitText(scene, data);
  BuildAds(scene, data, analytics);

  SceneObject* canvasObject = scene.CreateObject("Canvas");
  auto* canvas = canvasObject->AddComponent<Canvas>();
  canvas->planeDistance = 5.0f;
  const Hud hud = BuildHud(scene, canvasObject);
  // Filled in by BuildLoseScreen through its address, then stored in the record; it is null only
  // until that call returns.
  Button* decline = nullptr;
  game.loseScreen =
      BuildLoseScreen(scene, canvasObject, hud, data, &decline, &game.watchVideoButton);
  game.loseScreen->attributionInitialization = analytics.attribution;
  game.loseScreenButton = decline;
  game.winningScreen = BuildWinningScreen(scene, canvasObject, data, &game.cardButtons);
  game.winningScreen->attributionInitialization = analytics.attribution;
  // The catalogue's tracker reports each character won on the winning screen.
  WinningScreen* winning = game.winningScreen;
  // The card's name is read from the winning screen when the event is reported, so it names the
  // character just won, not the one known at build time.
  AddTracker(game.catalogue->gameObject(), "character_won",
             {{"character", [winning] { return winning->cardName; }}});
  const SecretScreen secretScreen = BuildSecretScreen(scene, canvasObject);
  SceneObject* secret = secretScreen.screen;
  game.secretContinueButton = secretScreen.proceed;

  const Menu menu = BuildMenu(scene, canvasObject, hud, audio);
  MainMenu* mm = menu.mainMenu;
  game.mainMenu = mm;
  game.playButton = menu.play;
  game.freeTokensButton = menu.freeTokens;
  // The winning screen holds this control as a plain object, so its Button is fetched here.
  // BuildWinningScreen must already have set it.
  game.pickAnotherCardButton = game.winningScreen->pickAnotherCardBtn->GetComponent<Button>();
  mm->screens = {game.loseScreen->gameObject(), game.winningScreen->gameObject(), secret};
  // The shell's menu controls and the timed rewards come first: the catalogue's screens cover
  // them when open.
  game.shell = BuildShell(scene, canvasObject, mm->gameObject(), menu.pausePanel, data,
                          analytics.attribution);
  game.rewards = BuildRewards(scene, mm->gameObject(), mm->panels[0], mm->panels[5], data,
                              analytics.attribution);
  // The daily event's bonus: a run with double hits, started from the event's panel.
  auto* doubleHits = scene.CreateObject("Double Hits", canvasObject)->AddComponent<DoubleHits>();
  doubleHits->menu = mm;
  doubleHits->rooms = game.roomMan;
  doubleHits->badge = hud.doubleHitsBadge;
  Button* play = menu.play;
  // The bonus is armed before the run starts, so the run begins with it in force. Invoking the
  // play button's own event, instead of starting the run directly, also brings up the pause
  // control and stage bar and starts the music, just as a normal press does.
  game.rewards.eventPlay->onClick.AddListener([doubleHits, play] {
    doubleHits->Arm();
    play->onClick.Invoke();
  });
  game.doubleHits = doubleHits;
  auto* feedback = scene.CreateObject("Run Feedback", canvasObject)->AddComponent<RunFeedback>();
  feedback->menu = mm;
  feedback->audio = audio;
  // The path follows the object names given in BuildLoseScreen, and the result is used at once, so
  // renaming "Panel" or "Summary" there requires the same change here.
  feedback->summary =
      game.loseScreen->gameObject()->FindChild("Panel/Summary")->GetComponent<Text>();
  feedback->hitText = hitText;
  feedback->winningScreen = game.winningScreen->gameObject();
  game.catalogueScreen =
      BuildCatalogueScreen(scene, mm->gameObject(), menu.catalogue, game.catalogue,
                           game.winningScreen, data, analytics.attribution);
  game.catalogueButton = menu.catalogue;

  // The main menu gets its remaining references last, because they come from several builders. The
  // token text is the same one the Tokens component in the HUD writes to, so both act on a single
  // counter.
  mm->canvas = canvas;
  mm->background = background;
  mm->backgroundSprite = "background_menu";
  mm->roomMan = game.roomMan;
  mm->hitsPercentage = hitText;
  mm->reward = hud.tokens;
  mm->stage = hud.stage;
  mm->hudScreenIcons = hud.topBar;
  mm->pauseButton = hud.pauseButton;
  return game;
}

}  // namespace rotunda
