/*
 * Builds the boss pool, the winning screen, the secret-character screen and the character
 * catalogue, taking counts, names and strengths from the scene data and throwing SceneDataError
 * where a checked count or range does not fit. The builders lay out objects, store pointers to
 * them in the game's components and bind listeners that run later, at a press. The catalogue
 * builder needs the component from CreateCataloguePool, the winning screen and a menu button
 * first, and builds the legends and trophies screens as its own children. Order matters: a pool's
 * position in the data selects its pictures, and some children are found by index.
 */
#include "scene/collection_scene.h"

#include <cmath>
#include <string>

#include "game/ads/rewarded_ad.h"
#include "game/collection/boss_icon_pool.h"
#include "game/collection/character_icon.h"
#include "game/collection/character_icon_pool.h"
#include "game/collection/legendary_character.h"
#include "game/collection/secret_character_mission.h"
#include "game/combat/boss.h"
#include "game/combat/boss_pool.h"
#include "game/screens/winning_screen.h"
#include "runtime/drawing.h"
#include "runtime/physics.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"
#include "scene/card_flip.h"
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
    // The collider is smaller than the picture: a size of 2 gives a box of 1.4 by 1.4, so the
    // outer 15 percent on each side does not collide.
    root.AddComponent<BoxCollider2D>()->size = {size * 0.7f, size * 0.7f};
    auto* boss = root.AddComponent<Boss>();
    boss->type = type;
    boss->strength = strength;
    boss->bossReward = reward;
  });
}

// --- Interface ---------------------------------------------------------------------------------

// A screen that covers everything when it opens; its own backdrop hides what lies beneath.
SceneObject* AddScreen(Scene& scene, SceneObject* parent, const char* name) {
  SceneObject* o = scene.CreateObject(name, parent);
  Stretch(o);
  o->SetActive(false);
  MakeOverlay(o, 0.0f);
  return o;
}

void Close(Button* button, SceneObject* target) {
  button->onClick.AddListener([target] { target->SetActive(false); });
}

}  // namespace

// Turns each entry of the data into a pool record, its registered pictures and its template. The
// entry's position p links them: it picks the name, the BossType and the pictures, so the entries
// must come in the order common, rare, epic, secret. A wrong size or strength throws before that
// entry gets pictures or a template.
BossPool* BuildBossPool(Scene& scene, PictureLibrary& pictures, const SceneValue& data) {
  SceneObject* o = scene.CreateObject("Boss Pool");
  auto* pool = o->AddComponent<BossPool>();
  pool->bossTransform = o;
  const SceneValue pools = data.At("bossPools");
  // p is used below as an index into kBossPoolNames and is cast to BossType without another check,
  // so the count is settled here.
  if (pools.Size() != 4)
    throw SceneDataError(pools.path() + ": expected four boss pools (common, rare, epic, secret)");
  const float size = data.At("boss").Float("size");
  for (std::size_t p = 0; p < pools.Size(); ++p) {
    const SceneValue entry = pools.At(p);
    BossPool::Pool record;
    record.size = entry.Int("size");
    // Twelve is also the number of pictures BuildTrophiesScreen prepares for each pool; a
    // thirteenth boss would have no entry in those lists.
    if (record.size < 1 || record.size > 12)
      throw SceneDataError(entry.path() + ".size: a pool holds 1 to 12 bosses, found " +
                           std::to_string(record.size));
    const int strength = entry.Int("strength");
    // The number is cast to BossStrength below, and a cast accepts values the enum does not name,
    // so the range has to be checked first.
    if (strength < 0 || strength > 3)
      throw SceneDataError(entry.path() + ".strength: expected 0 ice, 1 grass, 2 electrical or " +
                           "3 brick, found " + std::to_string(strength));
    record.template_ = std::string(kBossPoolNames[p]) + "Boss";
    for (int i = 0; i < record.size; ++i) {
      // The picture is registered and its name stored under the same p and i, so that sprites[i]
      // names the picture made for boss i.
      AddBossPictures(pictures, static_cast<int>(p), i, strength);
      record.sprites.push_back(BossPictureName(static_cast<int>(p), i));
    }
    AddBossTemplate(scene, record.template_, static_cast<Boss::BossType>(p),
                    static_cast<BossStrength>(strength), entry.Int("reward"), size);
    // The move comes last because AddBossTemplate above still reads record.template_; after it the
    // record must not be read.
    pool->pools.push_back(std::move(record));
  }
  return pool;
}

// Builds the screen hidden, with three cards, a result line and the button for another deal. Each
// card gets its picture, its turning and its press here; the press itself is handled by
// PickupOneCard, which receives the card's index. `cards` must not be null, and the buttons are
// appended to whatever it already holds.
WinningScreen* BuildWinningScreen(Scene& scene, SceneObject* canvas, const SceneValue& data,
                                  std::vector<Button*>* cards) {
  SceneObject* o = scene.CreateObject("Winning Screen", canvas);
  Stretch(o);
  o->SetActive(false);
  MakeOverlay(o, 0.0f);
  AddBackdrop(scene, o, "Backdrop", 0.6f);
  auto* screen = o->AddComponent<WinningScreen>();
  AddText(scene, o, "Heading", "BOSS BEATEN!", {0.5f, 1}, {0, -250}, 72);
  AddText(scene, o, "Hint", "Turn a card to meet a new character", {0.5f, 1}, {0, -340}, 32,
          kSoftInk);
  screen->cardCoverPhoto = "card_back";
  screen->rateGameAfter = data.At("winningScreen").Int("rateGameAfter");
  for (int i = 0; i < 3; ++i) {
    SceneObject* card = scene.CreateObject("Card " + std::to_string(i), o);
    // The step of 224 is the card width of 200 plus a gap of 24, and i - 1 centres the row: the
    // cards stand at -224, 0 and 224.
    Place(card, {0.5f, 0.5f}, {(i - 1) * 224.0f, 40}, {200, 280});
    Image* face = AddImage(card, "card_back");
    face->preserveAspect = true;  // a revealed character stays round
    card->AddComponent<CardFlip>()->image = face;
    auto* button = card->AddComponent<Button>();
    // i is captured by value, so each card keeps its own index; it matches the card's place in
    // screen->cards because the cards are added in the same loop.
    button->onClick.AddListener([screen, i] { screen->PickupOneCard(i); });
    screen->cards.push_back(card);
    cards->push_back(button);
  }
  screen->resultText =
      AllowLines(AddText(scene, o, "Result Text", "", {0.5f, 0.5f}, {0, -210}, 40, kInk, 660), 2);
  Button* another = AddButton(scene, o, "Pick Another Card Button", "ANOTHER CARD", "button_blue",
                              {0.5f, 0}, {0, 240});
  // A fresh deal for a rewarded video: the reward re-deals, the flag keeps the screen up.
  auto* place = another->gameObject()->AddComponent<RewardedAdPlace>();
  place->adPlace = RewardedAd::AdPlace::PickupCard;
  another->onClick.AddListener([screen, place] {
    screen->SetPickedAnotherCard(true);
    // The ad object is looked up at the press rather than captured, so it need not exist yet while
    // the screen is being built.
    RewardedAd::rewardedAd->ShowRewardedAd();
    place->SetAdPlace();
  });
  another->gameObject()->SetActive(false);
  screen->pickAnotherCardBtn = another->gameObject();
  return screen;
}

// Puts the mission component on the screen object itself and hands it the picture and the text
// inside the panel. The objects are created in the scene; the returned struct only points at them.
SecretScreen BuildSecretScreen(Scene& scene, SceneObject* canvas) {
  SecretScreen secret;
  SceneObject* o = scene.CreateObject("Secret Character Screen", canvas);
  Stretch(o);
  o->SetActive(false);
  MakeOverlay(o, 0.0f);
  AddBackdrop(scene, o, "Backdrop", 0.6f);
  SceneObject* panel = AddPanel(scene, o, "Panel", {600, 700});
  AddText(scene, panel, "Heading", "MILESTONE!", {0.5f, 1}, {0, -80}, 56);
  auto* mission = o->AddComponent<SecretCharacterMission>();
  SceneObject* picture = scene.CreateObject("Picture", panel);
  Place(picture, {0.5f, 1}, {0, -260}, {220, 220});
  mission->secretChacaterImage = AddImage(picture, "");
  mission->secretChacaterImage->preserveAspect = true;
  mission->messageText = AddText(scene, panel, "Line", "", {0.5f, 0.5f}, {0, -70}, 30, kInk, 560);
  secret.use = AddButton(scene, panel, "Use Button", "PLAY AS", "button_blue", {0.5f, 0},
                         {-130, 90}, {240, 100});
  secret.proceed = AddButton(scene, panel, "Continue Button", "CONTINUE", "button_green", {0.5f, 0},
                             {130, 90}, {240, 100});
  // This press only hands over to the mission component; unlike Continue, no listener added here
  // hides the screen.
  secret.use->onClick.AddListener([mission] { mission->UseSecretCharacter(); });
  secret.proceed->onClick.AddListener([mission, o] {
    mission->ActivatePlayer();
    o->SetActive(false);
  });
  secret.screen = o;
  return secret;
}

// The trophies: one entry per boss, from the bosses' names in the scene data. The details area
// at the top stays on while the screen shows (the entries find it by its tag at their first
// frame) and shows the last trophy pressed.
void BuildTrophiesScreen(Scene& scene, SceneObject* catalogueScreen, const SceneValue& data) {
  // This has to be the last child added to the catalogue screen when the function returns, because
  // BuildCatalogueScreen picks the trophies screen up by that position. Everything else here hangs
  // below this screen or, like the icon pool, outside the catalogue.
  SceneObject* o = AddScreen(scene, catalogueScreen, "Trophies Screen");
  AddBackdrop(scene, o, "Backdrop", 1.0f)->GetComponent<Image>()->color = Color::Hex(0x161b2e);
  AddText(scene, o, "Heading", "TROPHIES", {0.5f, 1}, {-50, -90}, 56);
  Close(AddIcon(scene, o, "Close Button", "icon_close", {1, 1}, {-80, -90}), o);

  SceneObject* details = scene.CreateObject("Boss States Panel", o);
  details->SetTag("BossStatesPanel");
  Place(details, {0.5f, 1}, {0, -260}, {600, 200});
  SceneObject* picture = scene.CreateObject("Picture", details);  // first child
  Place(picture, {0, 0.5f}, {100, 0}, {170, 170});
  AddImage(picture, "trophy_locked")->preserveAspect = true;
  AddText(scene, details, "Name", "Tap a trophy", {0, 0.5f}, {390, 0}, 38, kInk, 400);  // second

  SceneObject* grid = scene.CreateObject("Grid", o);
  Place(grid, {0.5f, 1}, {0, -400}, {660, 700})->pivot = {0.5f, 1};
  auto* layout = grid->AddComponent<GridScroll>();
  layout->columns = 5;
  // Five cells of 112 and four gaps of 16 take 624 of the grid's 660 width, so a sixth column
  // would not fit.
  layout->cell = {112, 112};
  layout->spacing = {16, 16};
  layout->visibleRows = 6;

  // Awake on a hidden screen would wait for its first opening; the pool must be there at once.
  SceneObject* holder = scene.CreateObject("Boss Icon Pool");
  auto* pool = holder->AddComponent<BossIconPool>();
  const char* templates[] = {"CommonBossIcon", "RareBossIcon", "EpicBossIcon", "SecretBossIcon"};
  const SceneValue pools = data.At("bossPools");
  if (pools.Size() != 4)
    throw SceneDataError(pools.path() +
                         ": four boss pools are needed (common, rare, epic, secret)");
  for (int p = 0; p < 4; ++p) {
    const SceneValue entry = pools.At(p);
    std::vector<std::string> unlocked, locked;
    for (int i = 0; i < 12; ++i) {
      // The lists hold twelve names whatever the pool's size: with a size of 9, indexes 0 to 8 get
      // the bosses' pictures and 9 to 11 fall back to the locked trophy.
      unlocked.push_back(i < entry.Int("size") ? BossPictureName(p, i) : "trophy_locked");
      locked.push_back("trophy_locked");
    }
    scene.AddTemplate(templates[p], [unlocked, locked](Scene&, SceneObject& root) {
      root.AddComponent<RectTransform>();
      AddImage(&root, "trophy_locked")->preserveAspect = true;
      root.AddComponent<Button>();
      auto* icon = root.AddComponent<BossIcon>();
      icon->unlockedSprites = unlocked;
      icon->lockedSprites = locked;
    });
    BossIconPool::Pool record;
    record.size = entry.Int("size");
    record.template_ = templates[p];
    record.parent = grid;
    record.bossesNames = entry.At("bosses").Strings();
    // Names go with bosses by position; a missing or extra name stops the build here instead of
    // leaving a trophy without its name.
    if (static_cast<int>(record.bossesNames.size()) != record.size)
      throw SceneDataError(entry.path() + ".bosses: " + std::to_string(record.size) +
                           " names are needed (the pool's size)");
    pool->pools.push_back(std::move(record));
  }
}

// The twelve legendary characters: entries that show the videos still needed, the offer panel
// (watch a video or buy), the use panel and the details panel.
void BuildLegendaryScreen(Scene& scene, SceneObject* catalogueScreen, CharacterIconPool* catalogue,
                          const SceneValue& data, AttributionInitialization* attribution) {
  SceneObject* o = AddScreen(scene, catalogueScreen, "Legendary Screen");
  AddBackdrop(scene, o, "Backdrop", 1.0f)->GetComponent<Image>()->color = Color::Hex(0x1d1630);
  AddText(scene, o, "Heading", "LEGENDS", {0.5f, 1}, {-50, -90}, 56);
  Close(AddIcon(scene, o, "Close Button", "icon_close", {1, 1}, {-80, -90}), o);
  AddText(scene, o, "Hint", "Watch videos or buy one to unlock it", {0.5f, 1}, {0, -160}, 28,
          kSoftInk);

  // The grid first: the panels draw over it and take its presses.
  SceneObject* grid = scene.CreateObject("Grid", o);
  Place(grid, {0.5f, 1}, {0, -220}, {640, 640})->pivot = {0.5f, 1};
  auto* layout = grid->AddComponent<GridScroll>();
  layout->columns = 4;
  layout->cell = {140, 170};
  layout->visibleRows = 3;
  // The offer panel of a locked character, found by its name by the rewarded video's reward.
  SceneObject* offer = scene.CreateObject("LegendaryCharacter Panel", o);
  Stretch(offer);
  offer->SetActive(false);
  MakeOverlay(offer, 0.0f);
  AddBackdrop(scene, offer, "Backdrop", 0.6f);
  auto* panel = offer->AddComponent<LegendaryCharacterPanel>();
  SceneObject* card = AddPanel(scene, offer, "Offer", {560, 620});
  panel->attributionInitialization = attribution;
  SceneObject* offerPicture = scene.CreateObject("Picture", card);
  Place(offerPicture, {0.5f, 1}, {0, -150}, {180, 180});
  panel->legendaryCharacterImage = AddImage(offerPicture, "");
  panel->legendaryCharacterImage->preserveAspect = true;
  panel->watchVideosTxt = AddText(scene, card, "Videos", "", {0.5f, 1}, {0, -280}, 36);
  panel->purchaseTxt =
      AddText(scene, card, "Purchase Text", "", {0.5f, 1}, {0, -320}, 26, kSoftInk);
  Button* watch = AddButton(scene, card, "Watch Video Button", "\u25B6 WATCH A VIDEO",
                            "button_blue", {0.5f, 0}, {0, 230}, {420, 100});
  auto* place = watch->gameObject()->AddComponent<RewardedAdPlace>();
  place->adPlace = RewardedAd::AdPlace::UnlockLegendaryCharacter;
  watch->onClick.AddListener([place] {
    RewardedAd::rewardedAd->ShowRewardedAd();
    place->SetAdPlace();
  });
  Button* buy = AddButton(scene, card, "Buy Button", "BUY \u00B7 1,99 \u20AC", "button_green",
                          {0.5f, 0}, {0, 120}, {420, 100});
  panel->iapButton = buy->gameObject()->AddComponent<PurchaseButton>();
  Close(AddIcon(scene, card, "Close", "icon_close", {1, 1}, {-50, -50}), offer);
  // A lambda rather than a value: no character has been chosen yet while the screen is built, so
  // the name has to be read later.
  AddTracker(offer, "legendary_unlocked",
             {{"character", [panel] { return panel->legendaryChacaterName; }}});

  // The use panel of an owned character: child 0 the picture, child 1 the button that plays it,
  // and the character's details below them, so one panel shows it all.
  SceneObject* use = AddPanel(scene, o, "Unlock Legendary Character Panel", {560, 560});
  use->GetComponent<RectTransform>()->anchoredPosition = {0, -20};
  use->SetActive(false);
  MakeOverlay(use);
  Image* useImage = AddImage(scene.CreateObject("Picture", use), "");
  Place(useImage->gameObject(), {0.5f, 1}, {0, -120}, {170, 170});
  useImage->preserveAspect = true;
  Button* play = AddButton(scene, use, "Use Button", "PLAY AS", "button_green", {0.5f, 0}, {0, 85},
                           {320, 110});
  // Both ways out of the use panel share this. The offer is hidden too, so that it is not left
  // open once the use panel has gone.
  const auto closeUse = [use, offer] {
    use->SetActive(false);
    offer->SetActive(false);
  };
  play->onClick.AddListener(closeUse);
  AddIcon(scene, use, "Close", "icon_close", {1, 1}, {-50, -50})->onClick.AddListener(closeUse);
  panel->UnlockLegendaryCharacterPanel = use;

  // The details of the character (the catalogue hides them when one of its own entries is
  // pressed; pressing a legendary entry brings them back).
  SceneObject* details = scene.CreateObject("Legendary Character States Panel", use);
  // The details are a child of the use panel and fill its area, so they show only while that panel
  // is open, whatever their own switch says.
  Stretch(details);
  auto* states = details->AddComponent<LegendaryCharacterStatesPanel>();
  states->CharacterNameText =
      AddText(scene, details, "Name", "", {0.5f, 0.5f}, {0, 20}, 34, kInk, 500);
  states->CharacterSpeedText =
      AddText(scene, details, "Speed", "", {0.5f, 0.5f}, {0, -30}, 28, kSoftInk, 500);
  states->CharacterShootingText =
      AddText(scene, details, "Shooting Speed", "", {0.5f, 0.5f}, {0, -70}, 28, kSoftInk, 500);
  states->CharacterImage = useImage;  // the same picture: the unlocked one
  catalogue->LegendaryCharacterStatesPanel = details;
  // A purchase closes the offer: the use panel shows what was bought.
  panel->iapButton->onPurchaseComplete.AddListener([panel, details, offer](const std::string&) {
    panel->PurchaseLegendaryCharacter();
    offer->SetActive(false);
    details->SetActive(true);
    // panel->id serves as an index into panel->icons, so the icons have to be added in the order
    // of the numbers passed to SetID. The text under the entry is cleared because a bought
    // character needs no more videos.
    panel->icons[static_cast<std::size_t>(panel->id)]->displayText->text = "";
  });

  const SceneValue offers = data.At("legendary");
  // The loop below reads exactly twelve entries, and each one's position is also its character
  // number, so the list may not be shorter or longer.
  if (offers.Size() != 12)
    throw SceneDataError(offers.path() + ": twelve legendary characters are needed");
  for (int i = 0; i < 12; ++i) {
    const SceneValue entry = offers.At(i);
    SceneObject* cell = scene.CreateObject("Legendary " + std::to_string(i), grid);
    cell->AddComponent<RectTransform>();
    AddImage(cell, LockedPictureName(0))->preserveAspect = true;
    Button* press = cell->AddComponent<Button>();
    auto* icon = cell->AddComponent<LegendaryCharacterIcon>();
    icon->charName = std::to_string(i);
    // Picture group 0 holds the legendary characters; the catalogue's own entry templates start at
    // 1.
    icon->lockedSprite = LockedPictureName(0);
    icon->unlockedSprite = CharacterPictureName(0, i);
    icon->maxVideosNum = entry.Int("videos");
    icon->productId = entry.String("productId");
    icon->LegendaryCharacterPanel = offer;
    icon->UnlockLegendaryCharacterPanel = use;
    icon->displayText = AddText(scene, cell, "Videos", "", {0.5f, 0}, {0, -14}, 24, kSoftInk, 160);
    // Both panels are told the entry's number before the details are shown. The icon is captured
    // as a pointer, so its flag is read at each press and a change since the build is noticed;
    // with a flag other than 1 the details keep the state they had.
    press->onClick.AddListener([panel, states, details, icon, i] {
      panel->SetID(i);
      states->SetID(i);
      if (icon->flag == 1) details->SetActive(true);
    });
    panel->icons.push_back(icon);
    states->icons.push_back(icon);
  }
}

// Only creates the component, with no pools or widgets yet; BuildCatalogueScreen fills them in, so
// the two calls belong together and in this order.
CharacterIconPool* CreateCataloguePool(Scene& scene) {
  return scene.CreateObject("Character Icon Pool")->AddComponent<CharacterIconPool>();
}

// Builds the grid, the details with their use panel, the random purchase and the two screens on
// top, and wires them into objects made earlier: the catalogue component gets its pools and
// widgets, the winning screen its purchase button, picture and shade. Both must exist beforehand,
// as must the menu button. The order of creation also sets what draws over what, later siblings
// covering earlier ones.
CatalogueObjects BuildCatalogueScreen(Scene& scene, SceneObject* menu, Button* openButton,
                                      CharacterIconPool* catalogue, WinningScreen* winning,
                                      const SceneValue& data,
                                      AttributionInitialization* attribution) {
  SceneObject* o = AddScreen(scene, menu, "Catalogue Screen");
  AddBackdrop(scene, o, "Backdrop", 1.0f)->GetComponent<Image>()->color = Color::Hex(0x161b2e);
  AddText(scene, o, "Heading", "CHARACTERS", {0.5f, 1}, {-50, -90}, 56);
  Button* close = AddIcon(scene, o, "Close Button", "icon_close", {1, 1}, {-80, -90});
  Close(close, o);
  openButton->interactable = true;
  openButton->onClick.AddListener([o] { o->SetActive(true); });

  // The grid of every Common, Rare, Epic and Secret entry, in pool order.
  SceneObject* viewport = scene.CreateObject("Viewport", o);
  Place(viewport, {0.5f, 1}, {-40, -180}, {640, 620})->pivot = {0.5f, 1};
  SceneObject* grid = scene.CreateObject("Grid", viewport);
  Stretch(grid);
  auto* scroll = grid->AddComponent<GridScroll>();
  scroll->visibleRows = 4;
  // Dragged or wheeled; the arrows beside it stay clear of the cells and their badges.
  grid->AddComponent<ScrollArea>()->onScroll.AddListener(
      [scroll](float pixels) { scroll->DragBy(pixels); });
  Button* up = AddIcon(scene, o, "Scroll Up", "arrow_up", {1, 1}, {-44, -240});
  Button* down = AddIcon(scene, o, "Scroll Down", "arrow_down", {1, 1}, {-44, -740});
  for (Button* arrow : {up, down}) arrow->GetComponent<RectTransform>()->sizeDelta = {76, 76};
  up->onClick.AddListener([scroll] { scroll->ScrollBy(-1); });
  down->onClick.AddListener([scroll] { scroll->ScrollBy(1); });

  // Entry templates: a cell with the character's picture, and the "new" badge as first child.
  for (int rarity = 1; rarity < 5; ++rarity) {
    // Has to equal the record.template_ put together from the data's pool name below, since a pool
    // refers to its template by this string. Index 0, the legendary characters, gets no template
    // here: BuildLegendaryScreen builds those entries itself.
    const std::string name = std::string(kPoolNames[rarity]) + "Icon";
    // rarity is captured by value, so each template keeps its own number after the loop has moved
    // on.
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
    // A Legendary pool is kept but left empty: it adds no entries to this grid and needs no
    // template, while the pools after it keep their index k, which picks their pictures. If it
    // stands first, Common still has k = 1, the number its template is built with.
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
  details->GetComponent<RectTransform>()->anchoredPosition = {0, 120};
  details->SetActive(false);
  MakeOverlay(details);
  SceneObject* picture = scene.CreateObject("Picture", details);
  Place(picture, {0.5f, 1}, {0, -120}, {170, 170});
  catalogue->charSprite = AddImage(picture, "");
  // The three stat lines share one parent, so one switch can hide them together when the mission
  // line takes their place.
  SceneObject* states = scene.CreateObject("States", details);
  Stretch(states);
  catalogue->charName = AddText(scene, states, "Name", "", {0.5f, 0.5f}, {0, -40}, 36, kInk, 500);
  catalogue->charSpeed =
      AddText(scene, states, "Speed", "", {0.5f, 0.5f}, {0, -90}, 30, kSoftInk, 500);
  catalogue->charShootingSpeed =
      AddText(scene, states, "Shooting Speed", "", {0.5f, 0.5f}, {0, -135}, 30, kSoftInk, 500);
  catalogue->states = states;
  SceneObject* mission = scene.CreateObject("Mission", details);
  Place(mission, {0.5f, 0.5f}, {0, -80}, {500, 120});
  auto* missionText = mission->AddComponent<Text>();
  missionText->fontSize = 30;
  missionText->color = Color::Hex(0x7dffb0);
  catalogue->mission = mission;
  catalogue->CharacterStatesPanel = details;
  // Its listener is added further down, because it also hides the use panel, which does not exist
  // yet.
  Button* closeDetails = AddIcon(scene, details, "Close", "icon_close", {1, 1}, {-50, -50});

  // The use panel: child 0 the picture, child 1 the button that plays the character. It opens
  // with the details and belongs to their panel, below them.
  SceneObject* use = AddPanel(scene, details, "Unlock Character Panel", {540, 200});
  use->GetComponent<RectTransform>()->anchoredPosition = {0, -360};
  use->SetActive(false);
  Image* useImage = AddImage(scene.CreateObject("Picture", use), "");
  Place(useImage->gameObject(), {0, 0.5f}, {110, 0}, {150, 150});
  Button* useButton = AddButton(scene, use, "Use Button", "PLAY AS", "button_green", {0.5f, 0.5f},
                                {80, 0}, {320, 110});
  // The use panel is switched off itself, though hiding its parent would already take it off the
  // screen. Left on, it would come back with the next details opened, even for a character that is
  // still locked.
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
  // Clear of the banner's strip along the bottom.
  SceneObject* buy = scene.CreateObject("Character Boss Panel", o);
  Place(buy, {0.5f, 0}, {0, 175}, {500, 110});
  auto* buyPanel = buy->AddComponent<CharacterBossPanel>();
  Button* buyButton = AddButton(scene, buy, "Unlock Character Button", "RANDOM  \xC2\xB7  500",
                                "button_green", {0.5f, 0.5f}, {0, 0}, {500, 110});
  buyPanel->unlockCharBtn = buyButton;
  winning->unlockCharBtn = buyButton;

  // The purchase panel dims what lies beneath it; the shade is only the switch the code keeps.
  SceneObject* shade = scene.CreateObject("Shaded Panel", o);
  Stretch(shade);
  shade->SetActive(false);
  winning->shadedPanel = shade;
  SceneObject* purchase = AddPanel(scene, o, "Purchase Panel", {560, 520});
  purchase->SetActive(false);
  MakeOverlay(purchase);
  AddText(scene, purchase, "Heading", "NEW CHARACTER!", {0.5f, 1}, {0, -70}, 48);
  SceneObject* bought = scene.CreateObject("Picture", purchase);
  Place(bought, {0.5f, 0.5f}, {0, 20}, {200, 200});
  winning->charImage = AddImage(bought, "");
  Button* usePurchased = AddButton(scene, purchase, "Use Button", "PLAY AS", "button_green",
                                   {0.5f, 0}, {-130, 90}, {240, 100});
  Button* keep = AddButton(scene, purchase, "Close Button", "OK", "button_blue", {0.5f, 0},
                           {130, 90}, {240, 100});
  winning->useButton = usePurchased;
  // The purchase panel and the shade are siblings, so each has to be hidden by itself; both
  // buttons of the panel share this listener.
  auto closePurchase = [purchase, shade] {
    purchase->SetActive(false);
    shade->SetActive(false);
  };
  usePurchased->onClick.AddListener(closePurchase);
  keep->onClick.AddListener(closePurchase);
  buyButton->onClick.AddListener([winning, purchase] { winning->PurchaseCharacter(purchase); });

  // The legends and the trophies, each a screen of its own over the catalogue.
  Button* openLegends = AddButton(scene, o, "Legends Button", "LEGENDS", "button_blue", {0, 0},
                                  {170, 330}, {280, 100});
  Button* openTrophies = AddButton(scene, o, "Trophies Button", "TROPHIES", "button_blue", {1, 0},
                                   {-170, 330}, {280, 100});
  // Both screens are created after every other child of the catalogue screen, so they draw over
  // the grid, the panels and the buttons that open them.
  BuildLegendaryScreen(scene, o, catalogue, data, attribution);
  // The builder returns nothing, so its screen is taken as the newest child. Anything added to the
  // catalogue screen between these two lines would be picked up instead.
  SceneObject* legends = o->GetChild(o->children().size() - 1);
  BuildTrophiesScreen(scene, o, data);
  SceneObject* trophies = o->GetChild(o->children().size() - 1);
  openLegends->onClick.AddListener([legends] { legends->SetActive(true); });
  openTrophies->onClick.AddListener([trophies] { trophies->SetActive(true); });
  // The values follow the order of the fields in CatalogueObjects; three of them are Button
  // pointers, so a swap between those would still compile.
  return {o, close, buyButton, purchase, keep};
}

}  // namespace rotunda
