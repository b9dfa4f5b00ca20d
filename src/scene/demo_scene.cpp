/*
 * Builds a small playable scene: a ring-shaped room with a door spins around a player who is
 * launched by a tap. DemoPlayer notes the tap in a frame, a fixed step turns it into a push, a
 * collision with door or wall asks for the return, and a later fixed step puts the player back in
 * the middle. Spinner turns the room, WallTexture picks its look, and BuildDemoScene creates
 * everything and connects the hit counter to its text.
 */
#include "scene/demo_scene.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/drawing.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/ui.h"
#include "scene/art.h"

namespace rotunda {
namespace {

constexpr float kRoomRadius = 4.0f;  // world units
constexpr int kWallPoints = 64;

// Turns its object at a steady rate.
class Spinner : public Component {
 public:
  float degreesPerSecond = 60.0f;  // positive: counterclockwise
  void Update() override { gameObject()->Rotate(degreesPerSecond * scene().deltaTime()); }
};

// Gives every point of the wall one of the four textures, drawn before the first frame.
class WallTexture : public Component {
 public:
  void Start() override {
    auto* wall = GetComponent<SplineSprite>();
    // One index is drawn for the whole wall, not one per point; without a random service it is 0.
    const int index = services().random ? services().random->Range(0, 4) : 0;
    for (auto& point : wall->points) point.spriteIndex = index;
  }
};

// Turns in place while at rest; a tap launches it; touching the door or the wall brings it back.
class DemoPlayer : public Component {
 public:
  float turnSpeed = 120.0f;   // degrees per second, clockwise
  float shotForce = 450.0f;   // newtons for one step
  Text* counter = nullptr;    // not owned

  void Awake() override { body_ = GetComponent<Rigidbody2D>(); }
  void Update() override {
    // A press is seen in a frame but used in a fixed step, and a frame may have none, so it is
    // kept in tapped_. Presses during a flight are dropped.
    if (services().input && services().input->PointerWentDown() && !flying_) tapped_ = true;
  }
  void FixedUpdate() override {
    if (tapped_) {
      body_->AddForce(gameObject()->right() * shotForce);
      tapped_ = false;
      flying_ = true;
      return;
    }
    // The return waits from the collision callback to a fixed step, so the body is not moved while
    // contacts are still being reported. Clearing flying_ starts the turning again and lets the
    // next tap count.
    if (returning_) {
      gameObject()->SetPosition({0, 0, 0});
      body_->SetVelocity({0, 0});
      returning_ = flying_ = false;
    }
    if (!flying_) gameObject()->Rotate(-turnSpeed * scene().deltaTime());
  }
  void OnCollisionEnter2D(const Collision2D& c) override {
    const std::string& tag = c.gameObject->tag();
    if (tag != "Door" && tag != "Wall") return;
    returning_ = true;
    if (tag == "Door" && counter) counter->text = "Door hits: " + std::to_string(++hits_);
  }

 private:
  Rigidbody2D* body_ = nullptr;  // not owned
  bool tapped_ = false;
  bool flying_ = false;
  bool returning_ = false;
  int hits_ = 0;
};

RectTransform* Place(SceneObject* o, Vec2 anchor, Vec2 position, Vec2 size) {
  auto* rect = o->AddComponent<RectTransform>();
  // Equal anchors pin the object to a single point of its parent, which makes sizeDelta its actual
  // size.
  rect->anchorMin = rect->anchorMax = anchor;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return rect;
}

Text* AddText(Scene& scene, SceneObject* parent, const char* name, std::string text, Vec2 anchor,
              Vec2 position, float size, Color color) {
  SceneObject* o = scene.CreateObject(name, parent);
  Place(o, anchor, position, {680, size * 1.4f});
  auto* t = o->AddComponent<Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->color = color;
  t->bold = true;
  return t;
}

void BuildRoom(Scene& scene) {
  SceneObject* room = scene.CreateObject("Room");
  room->AddComponent<Spinner>();

  SceneObject* floor = scene.CreateObject("Floor", room);
  auto* floorSprite = floor->AddComponent<SpriteRenderer>();
  floorSprite->sprite = "floor";
  floorSprite->size = {2 * kRoomRadius, 2 * kRoomRadius};
  floorSprite->sortingOrder = -10;

  SceneObject* wall = scene.CreateObject("Wall", room);
  wall->SetTag("Wall");
  auto* band = wall->AddComponent<SplineSprite>();
  auto* collider = wall->AddComponent<WallCollider2D>();
  for (int i = 0; i < kWallPoints; ++i) {
    // Wound clockwise so that the inside of the ring collides.
    const float a = -2.0f * 3.14159265f * i / kWallPoints;
    // i = 0 gives (4, 0) and i = 16 gives (0, -4), so the ring runs clockwise; the band and the
    // collider get the same points and stay aligned.
    const Vec2 p{kRoomRadius * std::cos(a), kRoomRadius * std::sin(a)};
    band->points.push_back({p, 0});
    collider->points.push_back(p);
  }
  band->sprites = {"wall0", "wall1", "wall2", "wall3"};
  band->thickness = 0.55f;
  wall->AddComponent<WallTexture>();

  SceneObject* door = scene.CreateObject("Door", room);
  door->SetTag("Door");
  // The door's centre lies at 3.55 and its box reaches in to 3.25, inside the wall's radius of 4,
  // so a player flying straight at it meets the door before the wall.
  door->SetLocalPosition({0, kRoomRadius - 0.45f, 0});
  auto* doorSprite = door->AddComponent<SpriteRenderer>();
  doorSprite->sprite = "door";
  doorSprite->size = {1.3f, 1.3f};
  doorSprite->sortingOrder = 5;
  door->AddComponent<BoxCollider2D>()->size = {1.2f, 0.6f};
}

DemoPlayer* BuildPlayer(Scene& scene) {
  SceneObject* player = scene.CreateObject("Player");
  player->SetTag("Player");
  auto* sprite = player->AddComponent<SpriteRenderer>();
  sprite->sprite = "character";
  sprite->size = {0.9f, 0.9f};
  sprite->sortingOrder = 10;
  auto* body = player->AddComponent<Rigidbody2D>();
  // Asks for continuous collision checks, so that a fast launch does not skip past the thin wall
  // between two steps.
  body->bullet = true;
  player->AddComponent<BoxCollider2D>()->size = {0.7f, 0.7f};
  // Added after the body because DemoPlayer::Awake looks the Rigidbody2D up.
  return player->AddComponent<DemoPlayer>();
}

}  // namespace

void BuildDemoScene(Scene& scene, PictureLibrary& pictures) {
  AddDemoPictures(pictures);

  scene.CreateObject("Main Camera")->AddComponent<Camera>();

  SceneObject* back = scene.CreateObject("Background Canvas");
  back->AddComponent<Canvas>()->planeDistance = 100.0f;
  SceneObject* backImage = scene.CreateObject("Background", back);
  auto* stretch = backImage->AddComponent<RectTransform>();
  // Anchors in opposite corners with a zero sizeDelta make the picture fill its canvas.
  stretch->anchorMin = {0, 0};
  stretch->anchorMax = {1, 1};
  stretch->sizeDelta = {0, 0};
  backImage->AddComponent<Image>()->sprite = "background";

  BuildRoom(scene);
  DemoPlayer* player = BuildPlayer(scene);

  SceneObject* hud = scene.CreateObject("Canvas");
  hud->AddComponent<Canvas>()->planeDistance = 5.0f;
  AddText(scene, hud, "Title", "ROTUNDA", {0.5f, 1.0f}, {0, -120}, 96, Color::Hex(0xf4f1e8));
  AddText(scene, hud, "Subtitle", "Break the door. Miss the wall.", {0.5f, 1.0f}, {0, -210}, 36,
          Color::Hex(0xb9c3e0));
  player->counter = AddText(scene, hud, "Hits", "Door hits: 0", {0.5f, 0.0f}, {0, 260}, 44,
                            Color::Hex(0xf4f1e8));
  SceneObject* hint = scene.CreateObject("Hint", hud);
  Place(hint, {0.5f, 0.0f}, {0, 140}, {420, 120});
  hint->AddComponent<Image>()->sprite = "button";
  AddText(scene, hint, "Hint Text", "TAP TO LAUNCH", {0.5f, 0.5f}, {0, 0}, 40,
          Color::Hex(0x0f2a18));
}

}  // namespace rotunda
