// Sections: widgets · settings · the dialog's driver · state (dialog, completions) · building ·
// the store's operations
#include "sdk/test_store.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <set>

#include "platform/log.h"
#include "platform/service_settings.h"
#include "runtime/scene.h"
#include "runtime/store_purchasing.h"
#include "runtime/ui.h"
#include "sdk/overlay_widgets.h"

namespace rotunda {
namespace {

using overlay::AddLabel;
using overlay::AddRect;
using overlay::MakeWidget;

constexpr const char* kFailSetting = "store.failPurchases";

// --- Widgets ----------------------------------------------------------------------------------

const Color kWhite = Color::Hex(0xf4f1e8);
const Color kDim = Color::Hex(0x9aa3c0);
const Color kInkDark = Color::Hex(0x141824);
const Color kGold = Color::Hex(0xf5c542);
const Color kFailure = Color::Hex(0xff8a80);

// The dialog's controls: 240 x 120 pixels, side by side; a lone close control sits centred.
constexpr float kControlWidth = 240.0f;
constexpr float kControlHeight = 120.0f;
constexpr float kControlOffset = 140.0f;  // pixels from the panel's centre line, each side
constexpr float kControlsY = -220.0f;     // pixels from the panel's centre
constexpr float kLineWidth = 560.0f;      // pixels, each text line of the panel
constexpr float kProductSize = 44.0f;     // pixels; the largest, for a short title
constexpr float kStatusSize = 32.0f;      // pixels

Text* AddTextLine(Scene& scene, SceneObject* parent, const char* name, std::string text, float y,
                  float size, Color color) {
  SceneObject* o = MakeWidget(scene, parent, name, {0.5f, 0.5f}, {0, y}, {kLineWidth, size * 1.5f});
  return AddLabel(o, std::move(text), size, color);
}

// Texts do not wrap: a long product id or title gets a smaller font rather than running off the
// panel. A bold glyph is about 0.63 of the font size wide.
void SetFitted(Text& line, std::string text, float preferredSize) {
  const float fitting =
      kLineWidth / (0.63f * static_cast<float>(std::max<std::size_t>(text.size(), 1)));
  line.fontSize = std::min(preferredSize, fitting);
  line.text = std::move(text);
}

// "Canvas/Shop/Small Pack": where a scene author finds the object a log line names.
std::string PathOf(const SceneObject& object) {
  std::string path = object.name();
  for (const SceneObject* o = object.parent(); o; o = o->parent()) path = o->name() + "/" + path;
  return path;
}

// --- The dialog's driver ----------------------------------------------------------------------

// Advances the store once per frame; it lives on the store's canvas. Either side may go first:
// the store forgets the driver, or the driver tells the store the scene is gone.
class TestStoreDriver : public Component {
 public:
  std::function<void()> advance;    // empty once the store is gone
  std::function<void()> sceneGone;  // empty once the store is gone

  ~TestStoreDriver() override {
    if (sceneGone) sceneGone();
  }
  void Update() override {
    if (advance) advance();
  }
  void Forget() {
    advance = nullptr;
    sceneGone = nullptr;
  }
};

}  // namespace

// --- Settings ---------------------------------------------------------------------------------

TestStoreSettings TestStoreSettings::From(const ServiceSettings& settings) {
  TestStoreSettings s;
  // The settings' own error names the key, where it came from and the accepted values.
  s.failPurchases = settings.Flag(kFailSetting, s.failPurchases);
  return s;
}

// --- State ------------------------------------------------------------------------------------

struct TestStore::State {
  // What the open dialog asks: confirm a known product, or only close (unknown, failed).
  enum class Phase { Confirm, UnknownProduct, Failed };

  DialogLook look;

  struct Dialog {
    PurchaseButton* button = nullptr;  // not owned; the scene owns it
    std::string productId;             // as it was at the press
    Phase phase = Phase::Confirm;
  };
  struct Completion {
    std::int64_t frame = 0;            // the frame of the confirm; raised in a later one
    PurchaseButton* button = nullptr;  // not owned
    std::string productId;
  };
  struct Hook {
    Button* button = nullptr;  // not owned; a purchase button's Button
    Action::Id listener = 0;
  };
  // The store's objects in the scene; all null before Attach and after the scene is gone.
  struct Widgets {
    Scene* scene = nullptr;             // not owned
    TestStoreDriver* driver = nullptr;  // not owned; the scene owns it
    SceneObject* dialog = nullptr;
    Text* product = nullptr;
    Text* price = nullptr;
    Text* status = nullptr;
    Button* confirm = nullptr;
    Button* cancel = nullptr;
    Text* cancelLabel = nullptr;
    RectTransform* cancelRect = nullptr;
  };

  State(Log& log, std::vector<StoreProduct> catalogue, TestStoreSettings settings)
      : log(log), catalogue(std::move(catalogue)), settings(settings) {}

  Log& log;  // not owned
  std::vector<StoreProduct> catalogue;
  TestStoreSettings settings;

  std::optional<Dialog> dialog;
  std::deque<Completion> completions;  // in the order confirmed
  std::vector<Hook> hooks;             // to unhook when the store goes first
  int completed = 0;                   // completed events raised
  Widgets widgets;

  const StoreProduct* Find(const std::string& productId) const {
    for (const StoreProduct& p : catalogue)
      if (p.id == productId) return &p;
    return nullptr;
  }

  void WarnOfDuplicates() const {
    std::set<std::string> seen;
    for (const StoreProduct& p : catalogue)
      if (!seen.insert(p.id).second)
        log.Warning("test store: product \"" + p.id +
                    "\" is twice in the catalogue; the first entry is used, remove the other");
  }

  // A press of a purchase button's Button.
  void Press(PurchaseButton& button) {
    // The backdrop keeps real presses from other buttons; this catches calls from code.
    if (dialog) return;
    const std::string id = button.productId;
    const StoreProduct* product = Find(id);
    if (product) {
      log.Info("test store: purchase of " + id + " started (" + product->title + ", " +
               product->price + ")");
      dialog = Dialog{&button, id, Phase::Confirm};
    } else {
      log.Warning("test store: no product \"" + id + "\" in the catalogue, pressed on " +
                  PathOf(*button.gameObject()) +
                  "; add it to the store's products in the scene data or fix the button's "
                  "productId");
      dialog = Dialog{&button, id, Phase::UnknownProduct};
    }
    ShowWidgets();
  }

  void Confirm() {
    if (!dialog || dialog->phase != Phase::Confirm) return;
    if (settings.failPurchases) {
      log.Warning("test store: purchase of " + dialog->productId + " failed (injected by " +
                  kFailSetting + "); nothing is raised");
      dialog->phase = Phase::Failed;
      ShowWidgets();
      return;
    }
    // Raised from the driver in a later frame, as a store answers after its own round trip.
    completions.push_back({widgets.scene->frameCount(), dialog->button, dialog->productId});
    dialog.reset();
    ShowWidgets();
  }

  void CancelOrClose() {
    if (!dialog) return;
    if (dialog->phase == Phase::Confirm)
      log.Info("test store: purchase of " + dialog->productId + " cancelled");
    dialog.reset();
    ShowWidgets();
  }

  // Only what older frames confirmed: a handler's own purchases wait for the next frame.
  void Deliver() {
    if (!widgets.scene) return;
    const std::int64_t now = widgets.scene->frameCount();
    while (!completions.empty() && completions.front().frame < now) {
      const Completion c = std::move(completions.front());
      completions.pop_front();
      ++completed;
      log.Info("test store: purchase of " + c.productId + " completed");
      c.button->onPurchaseComplete.Invoke(c.productId);
    }
  }

  void SceneGone() {
    widgets = {};
    hooks.clear();
    dialog.reset();
    completions.clear();  // their buttons went with the scene
  }

  void Build(Scene& scene);
  SceneObject* BuildDialog(Scene& scene, SceneObject* canvas);
  void HookPurchaseButtons(Scene& scene);

  // Brings the widgets in line with the dialog: shown or not, its texts and its controls.
  void ShowWidgets() {
    Widgets& w = widgets;
    if (!w.scene) return;
    if (w.dialog->activeSelf() != dialog.has_value()) w.dialog->SetActive(dialog.has_value());
    if (!dialog) return;
    const StoreProduct* product = Find(dialog->productId);
    SetFitted(*w.product, product ? product->title : "", kProductSize);
    w.price->text = product ? product->price : "";
    switch (dialog->phase) {
      case Phase::Confirm:
        w.status->text = "";
        break;
      case Phase::UnknownProduct:
        SetFitted(*w.status, "Unknown product " + dialog->productId, kStatusSize);
        break;
      case Phase::Failed:
        SetFitted(*w.status, "Purchase failed (test)", kStatusSize);
        break;
    }
    const bool confirming = dialog->phase == Phase::Confirm;
    SceneObject* buy = w.confirm->gameObject();
    if (buy->activeSelf() != confirming) buy->SetActive(confirming);
    w.cancelLabel->text = confirming ? "Cancel" : "Close";
    w.cancelRect->anchoredPosition.x = confirming ? kControlOffset : 0.0f;
  }
};

// --- Building ---------------------------------------------------------------------------------

void TestStore::State::Build(Scene& scene) {
  SceneObject* root = scene.CreateObject("Test Store");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->planeDistance = kCanvasPlaneDistance;
  canvas->sortingOrder = kCanvasSortingOrder;
  widgets.scene = &scene;
  widgets.dialog = BuildDialog(scene, root);
  widgets.dialog->SetActive(false);
  widgets.driver = root->AddComponent<TestStoreDriver>();
  widgets.driver->advance = [this] { Deliver(); };
  widgets.driver->sceneGone = [this] { SceneGone(); };
}

SceneObject* TestStore::State::BuildDialog(Scene& scene, SceneObject* canvas) {
  SceneObject* dialogObject = scene.CreateObject("Test Store Dialog", canvas);
  auto* rect = dialogObject->AddComponent<RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  // The game shows through, dimmed, and takes no presses while the dialog is up.
  AddRect(dialogObject, Color::Hex(0x000000, 0.6f))->raycastTarget = true;

  SceneObject* panel = MakeWidget(scene, dialogObject, "Panel", {0.5f, 0.5f}, {0, 0}, {600, 640});
  DialogLook::Dress(AddRect(panel, Color::Hex(0x1d2233)), look.panel);
  if (look.panel.empty())
    AddRect(MakeWidget(scene, panel, "Edge", {0.5f, 1.0f}, {0, -4}, {600, 8}), kGold);
  AddTextLine(scene, panel, "Heading", "Test store", 250, 48, kWhite);
  AddTextLine(scene, panel, "Note", "No money is charged", 190, 28, kDim);
  widgets.product = AddTextLine(scene, panel, "Product", "", 80, kProductSize, kWhite);
  widgets.price = AddTextLine(scene, panel, "Price", "", 10, 40, kGold);
  widgets.status = AddTextLine(scene, panel, "Status", "", -80, kStatusSize, kFailure);

  SceneObject* buy = MakeWidget(scene, panel, "Buy Button", {0.5f, 0.5f},
                                {-kControlOffset, kControlsY}, {kControlWidth, kControlHeight});
  DialogLook::Dress(AddRect(buy, Color::Hex(0x5cb85c)), look.primary);
  AddLabel(buy, "Buy", 44, kInkDark);
  widgets.confirm = buy->AddComponent<Button>();
  widgets.confirm->onClick.AddListener([this] { Confirm(); });

  SceneObject* cancel = MakeWidget(scene, panel, "Cancel Button", {0.5f, 0.5f},
                                   {kControlOffset, kControlsY}, {kControlWidth, kControlHeight});
  DialogLook::Dress(AddRect(cancel, Color::Hex(0x4a5270)), look.secondary);
  widgets.cancelLabel = AddLabel(cancel, "Cancel", 44, look.secondary.empty() ? kWhite : kInkDark);
  widgets.cancelRect = cancel->GetComponent<RectTransform>();
  widgets.cancel = cancel->AddComponent<Button>();
  widgets.cancel->onClick.AddListener([this] { CancelOrClose(); });
  return dialogObject;
}

void TestStore::State::HookPurchaseButtons(Scene& scene) {
  // Inactive ones too: shop panels and offers are switched on long after start-up.
  for (PurchaseButton* purchase : scene.FindObjectsOfType<PurchaseButton>(true)) {
    Button* button = purchase->GetComponent<Button>();
    if (!button) {
      log.Warning("test store: the purchase button on " + PathOf(*purchase->gameObject()) +
                  " has no Button on its object, so nothing can start its purchase; add one");
      continue;
    }
    hooks.push_back({button, button->onClick.AddListener([this, purchase] { Press(*purchase); })});
  }
  log.Info("test store: purchase buttons hooked: " + std::to_string(hooks.size()) +
           "; products in the catalogue: " + std::to_string(catalogue.size()) +
           "; no money is charged");
}

// --- The store's operations -------------------------------------------------------------------

TestStore::TestStore(Log& log, std::vector<StoreProduct> catalogue, TestStoreSettings settings,
                     DialogLook look)
    : state_(std::make_unique<State>(log, std::move(catalogue), settings)) {
  state_->look = std::move(look);
  state_->WarnOfDuplicates();
}

TestStore::~TestStore() {
  // The scene may run on without the store: nothing of it may call back in.
  State::Widgets& w = state_->widgets;
  if (!w.driver) return;
  w.driver->Forget();
  for (const State::Hook& hook : state_->hooks) hook.button->onClick.RemoveListener(hook.listener);
  w.confirm->onClick.RemoveAllListeners();
  w.cancel->onClick.RemoveAllListeners();
}

void TestStore::Attach(Scene& scene) {
  if (state_->widgets.scene) {
    state_->log.Error("test store: Attach called twice; its dialog is already in a scene");
    return;
  }
  state_->Build(scene);
  state_->HookPurchaseButtons(scene);
}

const std::vector<StoreProduct>& TestStore::catalogue() const { return state_->catalogue; }

const StoreProduct* TestStore::Find(const std::string& productId) const {
  return state_->Find(productId);
}

void TestStore::Advance() { state_->Deliver(); }

bool TestStore::dialogShown() const { return state_->dialog.has_value(); }
Button* TestStore::confirmButton() const { return state_->widgets.confirm; }
Button* TestStore::cancelButton() const { return state_->widgets.cancel; }
int TestStore::purchasesCompleted() const { return state_->completed; }

}  // namespace rotunda
