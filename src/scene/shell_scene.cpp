/*
 * Builds the shell's part of the scene graph once at start-up: objects are created under the
 * canvas, menu or pause panel, components are attached, and buttons are wired with listeners that
 * run later. BuildShell drives the work and hands back a ShellObjects full of raw pointers to the
 * controls. The tutorial comes first because both help buttons and the policy gate need its
 * component or holder object; the shop and then the policy screen follow. Product rows come from
 * the "store" entry of the scene data, which StoreCatalogue reads through the same parser, so the
 * store and the shop agree on ids and prices.
 */
#include "scene/shell_scene.h"

#include <algorithm>
#include <string>

#include "game/run/main_menu.h"
#include "game/shell/iap_manager.h"
#include "game/shell/privacy_policy.h"
#include "game/shell/purchase_tracking.h"
#include "game/shell/rating_reports.h"
#include "game/shell/tutorials.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"
#include "scene/game_art.h"
#include "scene/ui_builders.h"

namespace rotunda {
namespace {

// --- The privacy-policy gate -------------------------------------------------------------------

// The screen covers everything until the policy is accepted; its child carries the gate.
void BuildPolicyScreen(Scene& scene, SceneObject* canvas, SceneObject* tutorialsObject,
                       ShellObjects& shell) {
  SceneObject* o = scene.CreateObject("Privacy Policy Screen", canvas);
  Stretch(o);
  MakeOverlay(o, 0.0f);
  AddBackdrop(scene, o, "Backdrop", 1.0f)->GetComponent<Image>()->color = Color::Hex(0x161b2e);
  SceneObject* panel = AddPanel(scene, o, "Policy", {620, 760});
  auto* policy = panel->AddComponent<PrivacyPolicy>();
  // Despite its name, the mainMenu field receives the Tutorials holder here, the object
  // BuildTutorial leaves switched off.
  policy->mainMenu = tutorialsObject;
  AddText(scene, panel, "Heading", "WELCOME", {0.5f, 1}, {0, -90}, 60);
  const char* lines[] = {"Rotunda records how you play:", "rooms, bosses, tokens and ads,",
                         "with an identity made here."};
  // The count must match the array above. The lines sit at -190, -234 and -278, which leaves room
  // for the privacy line at -340; a fourth would land at -322 and crowd it.
  for (int i = 0; i < 3; ++i)
    AddText(scene, panel, "Line", lines[i], {0.5f, 1}, {0, -190.0f - 44 * i}, 30, kInk, 560);
  AddText(scene, panel, "Privacy", "No name, no e-mail.", {0.5f, 1}, {0, -340}, 30, kSoftInk, 560);
  Button* link = AddButton(scene, panel, "Policy Link", "THE POLICY", "button_blue", {0.5f, 0},
                           {0, 250}, {420, 110});
  // Said on screen when no browser opens: the press is never lost.
  Text* linkNote =
      AddText(scene, panel, "Link Note", "", {0.5f, 0}, {0, 330}, 26, Color::Hex(0xffb4a8), 560);
  // The listener keeps copies of the two pointers, not references to locals, because it runs long
  // after this function has returned.
  link->onClick.AddListener([policy, linkNote] {
    linkNote->text = policy->OpenLink() ? "" : "No browser could be opened on this device";
  });
  shell.acceptPolicy = AddButton(scene, panel, "Accept Button", "ACCEPT", "button_green", {0.5f, 0},
                                 {0, 110}, {420, 120});
  shell.acceptPolicy->onClick.AddListener([policy] { policy->AcceptPolicy(); });
  shell.policyScreen = o;
}

// --- The tutorial ------------------------------------------------------------------------------

struct TutorialLine {
  // An owned string, since two of the pictures get their names from function calls at run time;
  // the text can stay a bare pointer because it refers to literals.
  std::string picture;
  const char* text;
};

// The Tutorials component's object stays off at launch: its first frame would mark the tutorial
// as seen before the player could accept the policy, and it is meant to open once by itself.
Tutorials* BuildTutorial(Scene& scene, SceneObject* canvas, ShellObjects& shell) {
  SceneObject* holder = scene.CreateObject("Tutorials", canvas);
  holder->SetActive(false);
  auto* tutorials = holder->AddComponent<Tutorials>();

  // The tutorial's panel dims what lies beneath it; the background is only its switch.
  tutorials->tutorialsBG = scene.CreateObject("Tutorial Background", canvas);
  Stretch(tutorials->tutorialsBG);
  tutorials->tutorialsBG->SetActive(false);
  // The view is a child of the canvas and not of the holder, so its visibility does not hang on
  // the holder, which starts switched off.
  SceneObject* view = AddPanel(scene, canvas, "Tutorial", {640, 900});
  view->SetActive(false);
  MakeOverlay(view, 0.75f);
  tutorials->tutorials = view;
  AddText(scene, view, "Heading", "HOW TO PLAY", {0.5f, 1}, {0, -80}, 56);
  // The 40 tokens are fixed text, not a value read from the scene data, so the wording has to be
  // kept in step by hand.
  const TutorialLine lines[] = {
      {CharacterPictureName(1, 0), "Tap to launch your character"},
      {DoorPictureName(0), "Break the door: 40 tokens"},
      {"wall0", "Miss the wall, or the run ends"},
      {"card_back", "Beat bosses, win characters"},
  };
  // Rows are 120 high at a pitch of 130, with centres 200, 330, 460 and 590 below the panel's top.
  // A fifth would reach from 660 to 780 and run into the close button, which is placed 190 above
  // the bottom of the 900-high panel.
  for (int i = 0; i < 4; ++i) {
    SceneObject* row = scene.CreateObject("Step " + std::to_string(i + 1), view);
    Place(row, {0.5f, 1}, {0, -200.0f - i * 130.0f}, {560, 120});
    SceneObject* picture = scene.CreateObject("Picture", row);
    Place(picture, {0, 0.5f}, {60, 0}, {100, 100});
    AddImage(picture, lines[i].picture)->preserveAspect = true;
    AddText(scene, row, "Text", lines[i].text, {0, 0.5f}, {345, 0}, 27, kInk, 410)->alignment =
        TextAlignment::Left;
  }
  shell.closeTutorial = AddButton(scene, view, "Close Button", "GOT IT", "button_green", {0.5f, 0},
                                  {0, 190}, {360, 110});
  shell.closeTutorial->onClick.AddListener([tutorials] { tutorials->CloseTutorials(); });
  Button* policy = AddButton(scene, view, "Privacy Link", "Privacy policy", "button_grey",
                             {0.5f, 0}, {0, 70}, {300, 80});
  Text* linkNote =
      AddText(scene, view, "Link Note", "", {0.5f, 0}, {0, 128}, 24, Color::Hex(0xffb4a8), 560);
  policy->onClick.AddListener([tutorials, linkNote] {
    linkNote->text =
        tutorials->OpenPrivacyPolicyLink() ? "" : "No browser could be opened on this device";
  });
  shell.tutorial = view;
  return tutorials;
}

// --- The shop ----------------------------------------------------------------------------------

struct Product {
  std::string id, title, price;
  int tokens = 0;  // tokens a pack pays; 0 for the ad removal
  bool removesAds = false;
  // Zero is a real character index, so "none" is -1 and tests must compare with 0 instead of
  // treating the number as true or false.
  int unlocksLegendary = -1;  // the legendary character a purchase unlocks, sold by its panel
};

// Optional keys that are absent keep the defaults, and the products keep the order of the file.
// Each call parses the entry afresh, so the catalogue and the shop do not share a list.
std::vector<Product> ReadProducts(const SceneValue& data) {
  std::vector<Product> products;
  const SceneValue list = data.At("store").At("products");
  for (std::size_t i = 0; i < list.Size(); ++i) {
    const SceneValue entry = list.At(i);
    Product p{entry.String("id"), entry.String("title"), entry.String("price"), 0, false, -1};
    if (entry.Has("tokens")) p.tokens = entry.Int("tokens");
    if (entry.Has("removesAds")) p.removesAds = entry.Bool("removesAds");
    if (entry.Has("unlocksLegendary")) p.unlocksLegendary = entry.Int("unlocksLegendary");
    // Adds up three yes/no answers and demands exactly one yes. Tokens of 500 alone give 1 and
    // pass; 500 with removesAds true gives 2 and throws; a lone removesAds of false, or tokens of
    // -5, gives 0 and throws as well.
    if ((p.tokens > 0) + p.removesAds + (p.unlocksLegendary >= 0) != 1)
      throw SceneDataError(entry.path() +
                           ": a product pays \"tokens\" (> 0), has \"removesAds\": true or names "
                           "the legendary character it \"unlocksLegendary\", one of the three");
    products.push_back(std::move(p));
  }
  return products;
}

// One row: the title, the price as the store shows it, and the store's purchase button, whose
// completed purchases are credited here and reported by PurchaseTracking.
PurchaseButton* AddProductRow(Scene& scene, SceneObject* list, const Product& product, int row,
                              AttributionInitialization* attribution) {
  SceneObject* o = scene.CreateObject("Product " + product.id, list);
  // Rows are 130 high every 150, so row 0 covers 5 to 135 below the list's top and row 1 covers
  // 155 to 285. BuildShop sizes the panel and the list with the same 150; change them together.
  Place(o, {0.5f, 1}, {0, -70.0f - row * 150.0f}, {520, 130});
  AddImage(o, "cell")->color = Color{1, 1, 1, 0.35f};
  AddText(scene, o, "Title", product.title, {0, 0.5f}, {150, 18}, 34, kInk, 280)->alignment =
      TextAlignment::Left;
  Text* price = AddText(scene, o, "Price", product.price, {0, 0.5f}, {150, -26}, 28, kSoftInk, 280);
  price->alignment = TextAlignment::Left;
  Button* buy =
      AddButton(scene, o, "Buy Button", "BUY", "button_green", {1, 0.5f}, {-95, 0}, {170, 96});
  auto* purchase = buy->gameObject()->AddComponent<PurchaseButton>();
  purchase->productId = product.id;
  // Copied out because the listener outlives the product, which belongs to a vector that is gone
  // once BuildShop returns.
  const int tokens = product.tokens;
  // The else branch relies on tokens being above 0. ReadProducts ensures that for anything that
  // neither removes ads nor unlocks a legendary, and BuildShop passes no legendary products; one
  // that got here would credit 0 tokens. Both listeners look up the manager when a purchase
  // completes, not while the row is built.
  if (product.removesAds) {
    purchase->onPurchaseComplete.AddListener(
        [](const std::string&) { IAPManager::iAPManager->RemoveADs(); });
  } else {
    purchase->onPurchaseComplete.AddListener(
        [tokens](const std::string&) { IAPManager::iAPManager->PurchaseCoins(tokens); });
  }
  auto* tracking = buy->gameObject()->AddComponent<PurchaseTracking>();
  tracking->attributionInitialization = attribution;
  tracking->iAPButton = purchase;
  tracking->itemValue = price;
  return purchase;
}

void BuildShop(Scene& scene, SceneObject* menu, const SceneValue& data,
               AttributionInitialization* attribution, ShellObjects& shell) {
  const std::vector<Product> products = ReadProducts(data);
  // Counts only the products that get a row here, as the panel and list heights follow from it.
  const auto rows = std::count_if(products.begin(), products.end(),
                                  [](const Product& p) { return p.unlocksLegendary < 0; });
  // Attached to the menu and not to the shop, so it can still be pressed while the shop is
  // switched off.
  shell.openShop = AddIcon(scene, menu, "Shop Button", "icon_shop", {1, 1}, {-70, -305});

  SceneObject* o = scene.CreateObject("Shop", menu);
  Stretch(o);
  o->SetActive(false);
  MakeOverlay(o, 0.0f);
  AddBackdrop(scene, o, "Backdrop", 0.6f);
  // The fixed 340 is 180 above the list for heading and balance plus 160 below it for the close
  // button. With three rows the panel is 790 high and the list fills 180 to 630.
  SceneObject* panel = AddPanel(scene, o, "Shop Panel", {600, 340.0f + 150.0f * rows});
  panel->AddComponent<ShopPanel>();
  AddText(scene, panel, "Heading", "SHOP", {0.5f, 1}, {0, -70}, 56);
  // The balance, kept current by Tokens whatever credits it.
  SceneObject* balance = scene.CreateObject("Balance", panel);
  Place(balance, {0.5f, 1}, {0, -140}, {300, 60});
  SceneObject* coin = scene.CreateObject("Token Icon", balance);
  Place(coin, {0, 0.5f}, {30, 0}, {48, 48});
  AddImage(coin, "token");
  auto* counter = balance->AddComponent<Tokens>();
  counter->Reward = AddText(scene, balance, "Amount", "0", {0.5f, 0.5f}, {30, 0}, 40, kInk, 220);

  SceneObject* list = scene.CreateObject("Products", panel);
  // Place puts a widget's centre at the anchor: the list's top edge sits 180 below the panel's.
  const float listHeight = 150.0f * rows;
  // With two rows the list is 300 high and its centre goes 330 below the panel's top, which puts
  // its top edge at 180 and its bottom at 480.
  Place(list, {0.5f, 1}, {0, -180 - listHeight / 2}, {540, listHeight});
  list->AddComponent<Scrolling>()->viewPort = list;
  // Advances only for products that are shown, so a skipped legendary leaves no gap. For a pack, a
  // legendary and a second pack, the packs take rows 0 and 1, and the second is purchases[1]
  // although it is entry 2 of the catalogue.
  int row = 0;
  for (const Product& product : products)
    if (product.unlocksLegendary < 0)  // the legendary panel sells those
      shell.purchases.push_back(AddProductRow(scene, list, product, row++, attribution));

  shell.closeShop =
      AddButton(scene, panel, "Close", "DONE", "button_blue", {0.5f, 0}, {0, 80}, {300, 100});
  shell.openShop->onClick.AddListener([o] { o->SetActive(true); });
  shell.closeShop->onClick.AddListener([o] { o->SetActive(false); });
  shell.shop = o;
}

}  // namespace

// Legendary products are included here, unlike in the shop's rows, because their own panel sells
// them through the same store.
std::vector<StoreProduct> StoreCatalogue(const SceneValue& data) {
  std::vector<StoreProduct> catalogue;
  for (const Product& p : ReadProducts(data)) catalogue.push_back({p.id, p.title, p.price});
  return catalogue;
}

ShellObjects BuildShell(Scene& scene, SceneObject* canvas, SceneObject* menu,
                        SceneObject* pausePanel, const SceneValue& data,
                        AttributionInitialization* attribution) {
  // A bad "store" entry throws from BuildShop, when the rate-us control and the tutorial are
  // already in the scene, so a caller that catches the error is left with a partly built one.
  ShellObjects shell;

  // Rate us, from the menu; the dialog's ratings are reported by RatingReports.
  // In the top bar, between the free tokens and the balance.
  shell.rateUs = AddIcon(scene, menu, "Rate Us Button", "icon_rate", {0.5f, 1}, {0, -62});
  shell.rateUs->GetComponent<RectTransform>()->sizeDelta = {88, 88};
  shell.rateUs->gameObject()->AddComponent<GameRateManager>();
  // The menu is looked up at the press, so it need not be set while the shell is being built.
  shell.rateUs->onClick.AddListener([] { MainMenu::mainMenu->RateUsNow(); });
  shell.ratings = shell.rateUs->gameObject()->AddComponent<RatingReports>();
  shell.ratings->attributionInitialization = attribution;

  Tutorials* tutorials = BuildTutorial(scene, canvas, shell);
  Button* help = AddIcon(scene, menu, "Help Button", "icon_help", {0, 1}, {70, -305});
  help->onClick.AddListener([tutorials] { tutorials->OpenTurorials(); });
  // A second way into the same tutorial, needed because the first help button hides with the menu.
  Button* pauseHelp = AddButton(scene, pausePanel, "How To Play Button", "HOW TO PLAY",
                                "button_blue", {0.5f, 0.5f}, {0, 120}, {400, 110});
  pauseHelp->onClick.AddListener([tutorials] { tutorials->OpenTurorials(); });

  BuildShop(scene, menu, data, attribution, shell);
  // Built last so that it draws over the tutorial view, which is also a child of the canvas.
  BuildPolicyScreen(scene, canvas, tutorials->gameObject(), shell);
  return shell;
}

}  // namespace rotunda
