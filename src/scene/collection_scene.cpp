#include "scene/collection_scene.h"

#include <cmath>
#include <string>

#include "game/ads/rewarded_ad.h"
#include "game/collection/character_icon.h"
#include "game/collection/character_icon_pool.h"
#include "game/combat/boss.h"
#include "game/combat/boss_pool.h"
#include "game/screens/winning_screen.h"
#include "platform/drawing.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "scene/game_art.h"
#include "scene/grid_scroll.h"
#include "scene/ui_builders.h"

namespace rotunda {
namespace {

// --- Bosses ------------------------------------------------------------------------------------

void AddBossTemplate(Scene& scene, const std::string& name, Boss::BossType type,
                     BossStrength strength, int reward, float size) {
  scene.AddTemplate(name, [=](Scene&, SceneObject& root) {
    root.SetTag("Boss");
    auto* sprite = root.AddComponent<SpriteRenderer>();
    sprite->size = {size, size};
    sprite->sortingOrder = 9;  // behind the door until the door breaks
    root.AddComponent<BoxCollider2D>()->size = {size * 0.7f, size * 0.7f};
    auto* boss = root.AddComponent<Boss>();
    boss->type = type;
    boss->strength = strength;
    boss->bossReward = reward;
  });
}

// --- Interface ---------------------------------------------------------------------------------

SceneObject* AddScreen(Scene& scene, SceneObject* parent, const char* name) {
  SceneObject* o = scene.CreateObject(name, parent);
  Stretch(o);
  o->SetActive(false);
  return o;
}

void Close(Button* button, SceneObject* target) {
  button->onClick.AddListener([target] { target->SetActive(false); });
}

}  // namespace

BossPool* BuildBossPool(Scene& scene, PictureLibrary& pictures, const SceneValue& data) {
  SceneObject* o = scene.CreateObject("Boss Pool");
  auto* pool = o->AddComponent<BossPool>();
  pool->bossTransform = o;
  const SceneValue pools = data.At("bossPools");
  if (pools.Size() != 4)
    throw SceneDataError(pools.path() + ": expected four boss pools (common, rare, epic, secret)");
  const float size = data.At("boss").Float("size");
  for (std::size_t p = 0; p < pools.Size(); ++p) {
    const SceneValue entry = pools.At(p);
    BossPool::Pool record;
    record.size = entry.Int("size");
    if (record.size < 1 || record.size > 12)
      throw SceneDataError(entry.path() + ".size: a pool holds 1 to 12 bosses, found " +
                           std::to_string(record.size));
    const int strength = entry.Int("strength");
    if (strength < 0 || strength > 3)
      throw SceneDataError(entry.path() + ".strength: expected 0 ice, 1 grass, 2 electrical or " +
                           "3 brick, found " + std::to_string(strength));
    record.template_ = std::string(kBossPoolNames[p]) + "Boss";
    for (int i = 0; i < record.size; ++i) {
      AddBossPictures(pictures, static_cast<int>(p), i, strength);
      record.sprites.push_back(BossPictureName(static_cast<int>(p), i));
    }
    AddBossTemplate(scene, record.template_, static_cast<Boss::BossType>(p),
                    static_cast<BossStrength>(strength), entry.Int("reward"), size);
    pool->pools.push_back(std::move(record));
  }
  return pool;
}

WinningScreen* BuildWinningScreen(Scene& scene, SceneObject* canvas, const SceneValue& data,
                                  std::vector<Button*>* cards) {
  SceneObject* o = scene.CreateObject("Winning Screen", canvas);
  Stretch(o);
  o->SetActive(false);
  AddBackdrop(scene, o, "Backdrop", 0.6f);
  auto* screen = o->AddComponent<WinningScreen>();
  AddText(scene, o, "Heading", "BOSS BEATEN!", {0.5f, 1}, {0, -250}, 72);
  AddText(scene, o, "Hint", "Turn a card to meet a new character", {0.5f, 1}, {0, -340}, 32,
          kSoftInk);
  screen->cardCoverPhoto = "card_back";
  screen->rateGameAfter = data.At("winningScreen").Int("rateGameAfter");
  for (int i = 0; i < 3; ++i) {
    SceneObject* card = scene.CreateObject("Card " + std::to_string(i), o);
    Place(card, {0.5f, 0.5f}, {(i - 1) * 224.0f, 40}, {200, 280});
    AddImage(card, "card_back")->preserveAspect = true;  // a revealed character stays round
    auto* button = card->AddComponent<Button>();
    button->onClick.AddListener([screen, i] { screen->PickupOneCard(i); });
    screen->cards.push_back(card);
    cards->push_back(button);
  }
  screen->resultText = AddText(scene, o, "Result Text", "", {0.5f, 0.5f}, {0, -200}, 40, kInk, 680);
  Button* another = AddButton(scene, o, "Pick Another Card Button", "ANOTHER CARD", "button_blue",
                              {0.5f, 0}, {0, 240});
  // A fresh deal for a rewarded video: the reward re-deals, the flag keeps the screen up.
  auto* place = another->gameObject()->AddComponent<RewardedAdPlace>();
  place->adPlace = RewardedAd::AdPlace::PickupCard;
  another->onClick.AddListener([screen, place] {
    screen->SetPickedAnotherCard(true);
    RewardedAd::rewardedAd->ShowRewardedAd();
    place->SetAdPlace();
  });
  another->gameObject()->SetActive(false);
  screen->pickAnotherCardBtn = another->gameObject();
  return screen;
}

CharacterIconPool* CreateCataloguePool(Scene& scene) {
  return scene.CreateObject("Character Icon Pool")->AddComponent<CharacterIconPool>();
}

void BuildCatalogueScreen(Scene& scene, SceneObject* menu, Button* openButton,
                          CharacterIconPool* catalogue, WinningScreen* winning,
                          const SceneValue& data) {
  SceneObject* o = AddScreen(scene, menu, "Catalogue Screen");
  AddBackdrop(scene, o, "Backdrop", 1.0f)->GetComponent<Image>()->color = Color::Hex(0x161b2e);
  AddText(scene, o, "Heading", "CHARACTERS", {0.5f, 1}, {-50, -90}, 56);
  Button* close = AddIcon(scene, o, "Close Button", "icon_close", {1, 1}, {-80, -90});
  Close(close, o);
  openButton->interactable = true;
  openButton->onClick.AddListener([o] { o->SetActive(true); });

  // The grid of every Common, Rare, Epic and Secret entry, in pool order.
  SceneObject* viewport = scene.CreateObject("Viewport", o);
  Place(viewport, {0.5f, 1}, {-40, -180}, {640, 780})->pivot = {0.5f, 1};
  SceneObject* grid = scene.CreateObject("Grid", viewport);
  Stretch(grid);
  auto* scroll = grid->AddComponent<GridScroll>();
  Button* up = AddIcon(scene, o, "Scroll Up", "arrow_up", {1, 1}, {-60, -330});
  Button* down = AddIcon(scene, o, "Scroll Down", "arrow_down", {1, 1}, {-60, -820});
  up->onClick.AddListener([scroll] { scroll->ScrollBy(-1); });
  down->onClick.AddListener([scroll] { scroll->ScrollBy(1); });

  // Entry templates: a cell with the character's picture, and the "new" badge as first child.
  for (int rarity = 1; rarity < 5; ++rarity) {
    const std::string name = std::string(kPoolNames[rarity]) + "Icon";
    scene.AddTemplate(name, [rarity](Scene& s, SceneObject& root) {
      root.AddComponent<RectTransform>();
      AddImage(&root, LockedPictureName(rarity));
      root.AddComponent<Button>();
      root.AddComponent<CharacterIcon>();
      if (rarity == 4) root.AddComponent<SecretCharacterMissions>();
      SceneObject* badge = s.CreateObject("New", &root);
      Place(badge, {1, 1}, {-18, -18}, {40, 40});
      AddImage(badge, "new_mark");
    });
  }
  const SceneValue pools = data.At("pools");
  for (std::size_t k = 0; k < pools.Size(); ++k) {
    CharacterIconPool::Pool record;
    record.name = pools.At(k).String("name");
    record.size = record.name == "Legendary" ? 0 : pools.At(k).Int("size");
    record.template_ = record.name + "Icon";
    record.parent = grid;
    for (int i = 0; i < record.size; ++i) {
      record.lockedSprites.push_back(LockedPictureName(static_cast<int>(k)));
      record.unlockedSprites.push_back(CharacterPictureName(static_cast<int>(k), i));
    }
    catalogue->pools.push_back(std::move(record));
  }
  catalogue->missionNames = data.At("secretMissions").Strings();
  catalogue->characterAndBossIcon = openButton->gameObject();

  // The details panel: the picture, then the stat lines or, for a locked Secret entry, the
  // mission line.
  SceneObject* details = AddPanel(scene, o, "Character States Panel", {540, 470});
  details->AddComponent<ChacaterStatesPanel>();
  details->GetComponent<RectTransform>()->anchoredPosition = {-40, 120};
  details->SetActive(false);
  SceneObject* picture = scene.CreateObject("Picture", details);
  Place(picture, {0.5f, 1}, {0, -120}, {170, 170});
  catalogue->charSprite = AddImage(picture, "");
  SceneObject* states = scene.CreateObject("States", details);
  Stretch(states);
  catalogue->charName = AddText(scene, states, "Name", "", {0.5f, 0.5f}, {0, -40}, 36);
  catalogue->charSpeed = AddText(scene, states, "Speed", "", {0.5f, 0.5f}, {0, -90}, 30, kSoftInk);
  catalogue->charShootingSpeed =
      AddText(scene, states, "Shooting Speed", "", {0.5f, 0.5f}, {0, -135}, 30, kSoftInk);
  catalogue->states = states;
  SceneObject* mission = scene.CreateObject("Mission", details);
  Place(mission, {0.5f, 0.5f}, {0, -80}, {560, 120});
  auto* missionText = mission->AddComponent<Text>();
  missionText->fontSize = 30;
  missionText->color = Color::Hex(0x7dffb0);
  catalogue->mission = mission;
  catalogue->CharacterStatesPanel = details;
  Button* closeDetails = AddIcon(scene, details, "Close", "icon_close", {1, 1}, {-50, -50});

  SceneObject* legendary = scene.CreateObject("Legendary Character States Panel", o);
  Stretch(legendary);
  legendary->SetActive(false);
  catalogue->LegendaryCharacterStatesPanel = legendary;

  // The use panel: child 0 the picture, child 1 the button that plays the character.
  SceneObject* use = AddPanel(scene, o, "Unlock Character Panel", {540, 200});
  use->GetComponent<RectTransform>()->anchoredPosition = {-40, -250};
  use->SetActive(false);
  Image* useImage = AddImage(scene.CreateObject("Picture", use), "");
  Place(useImage->gameObject(), {0, 0.5f}, {110, 0}, {150, 150});
  Button* useButton = AddButton(scene, use, "Use Button", "PLAY AS", "button_green", {0.5f, 0.5f},
                                {80, 0}, {320, 110});
  useButton->onClick.AddListener([use, details] {
    use->SetActive(false);
    details->SetActive(false);
  });
  catalogue->UnlockCharcterPanel = use;
  closeDetails->onClick.AddListener([use, details] {
    use->SetActive(false);
    details->SetActive(false);
  });

  // Buying a random character for 500 tokens; the result shows on the purchase panel.
  SceneObject* buy = scene.CreateObject("Character Boss Panel", o);
  Place(buy, {0.5f, 0}, {0, 100}, {500, 120});
  auto* buyPanel = buy->AddComponent<CharacterBossPanel>();
  Button* buyButton = AddButton(scene, buy, "Unlock Character Button", "RANDOM  \xC2\xB7  500",
                                "button_green", {0.5f, 0.5f}, {0, 0}, {500, 120});
  buyPanel->unlockCharBtn = buyButton;
  winning->unlockCharBtn = buyButton;

  SceneObject* shade = AddBackdrop(scene, o, "Shaded Panel", 0.6f);
  shade->SetActive(false);
  winning->shadedPanel = shade;
  SceneObject* purchase = AddPanel(scene, o, "Purchase Panel", {560, 520});
  purchase->SetActive(false);
  AddText(scene, purchase, "Heading", "NEW CHARACTER!", {0.5f, 1}, {0, -70}, 48);
  SceneObject* bought = scene.CreateObject("Picture", purchase);
  Place(bought, {0.5f, 0.5f}, {0, 20}, {200, 200});
  winning->charImage = AddImage(bought, "");
  Button* usePurchased = AddButton(scene, purchase, "Use Button", "PLAY AS", "button_green",
                                   {0.5f, 0}, {-130, 90}, {240, 100});
  Button* keep = AddButton(scene, purchase, "Close Button", "OK", "button_blue", {0.5f, 0},
                           {130, 90}, {240, 100});
  winning->useButton = usePurchased;
  auto closePurchase = [purchase, shade] {
    purchase->SetActive(false);
    shade->SetActive(false);
  };
  usePurchased->onClick.AddListener(closePurchase);
  keep->onClick.AddListener(closePurchase);
  buyButton->onClick.AddListener([winning, purchase] { winning->PurchaseCharacter(purchase); });
}

}  // namespace rotunda
