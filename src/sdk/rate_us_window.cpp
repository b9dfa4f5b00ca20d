// Sections: settings · the mailto link · widgets · state (picks, links, widget sync) · building ·
// the dialog's operations
#include "sdk/rate_us_window.h"

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "platform/device.h"
#include "platform/log.h"
#include "platform/service_settings.h"
#include "runtime/scene.h"
#include "runtime/ui.h"
#include "sdk/overlay_widgets.h"

namespace rotunda {
namespace {

using overlay::AddLabel;
using overlay::AddRect;
using overlay::MakeWidget;

// --- Settings ---------------------------------------------------------------------------------

constexpr const char* kMinimumKey = "rateUs.minimumForReview";
constexpr const char* kStoreUrlKey = "rateUs.storeUrl";
constexpr const char* kEmailKey = "rateUs.email";
constexpr const char* kSubjectKey = "rateUs.subject";
constexpr const char* kBodyKey = "rateUs.body";

constexpr float kLowestRating = 0.5f;   // one star
constexpr float kHighestRating = 2.5f;  // five stars

std::string Format(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "scheme:rest" with a scheme of a letter and then letters, digits, "+", "-" or ".".
bool HasScheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == url.size()) return false;
  if (!IsAsciiLetter(url[0])) return false;
  for (char c : url.substr(1, colon - 1))
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return false;
  return url.find_first_of(" \t\r\n") == std::string_view::npos;
}

// One "@" with text on both sides and no white space: enough to catch a value put in the wrong
// key, without pretending to validate mail addresses.
bool LooksLikeAddress(std::string_view address) {
  const std::size_t at = address.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < address.size() &&
         address.find('@', at + 1) == std::string_view::npos &&
         address.find_first_of(" \t\r\n") == std::string_view::npos;
}

std::string ReadText(const ServiceSettings& settings, const char* key, std::string fallback) {
  std::optional<std::string> text = settings.Text(key);
  return text ? std::move(*text) : std::move(fallback);
}

// --- Widgets ----------------------------------------------------------------------------------

const Color kWhite = Color::Hex(0xf4f1e8);
const Color kDim = Color::Hex(0x9aa3c0);
const Color kInkDark = Color::Hex(0x141824);
const Color kGold = Color::Hex(0xf5c542);
const Color kPanel = Color::Hex(0x1d2233);
const Color kLitSlot = Color::Hex(0x4a3d14);    // warm behind a lit star
const Color kUnlitSlot = Color::Hex(0x262b3a);  // cool behind an unlit one
const Color kMail = Color::Hex(0x7bb4ff);
const Color kQuiet = Color::Hex(0x4a5270);

// U+2605 and U+2606, a filled and an outlined star; DejaVu Sans, the engine's face, has both.
constexpr const char* kLitGlyph = "\xE2\x98\x85";
constexpr const char* kUnlitGlyph = "\xE2\x98\x86";

// Stars 100 pixels square (a thumb needs 90), 16 apart, centred in the panel.
constexpr float kStarSize = 100.0f;
constexpr float kStarPitch = 116.0f;  // pixels from one star's centre to the next
constexpr float kStarsY = 70.0f;      // pixels above the panel's centre

Text* AddTextLine(Scene& scene, SceneObject* parent, const char* name, std::string text,
                  Vec2 position, float size, Color color, float width = 600) {
  SceneObject* o = MakeWidget(scene, parent, name, {0.5f, 0.5f}, position, {width, size * 1.5f});
  return AddLabel(o, std::move(text), size, color);
}

// Tells the dialog when the scene takes its widgets down with it, so nothing dangles.
class RateUsSceneLink : public Component {
 public:
  std::function<void()> sceneGone;  // empty once the dialog is gone

  ~RateUsSceneLink() override {
    if (sceneGone) sceneGone();
  }
};

}  // namespace

RateUsSettings RateUsSettings::From(const ServiceSettings& settings) {
  RateUsSettings s;
  const double minimum = settings.Number(kMinimumKey, s.minimumForReview);
  if (!(std::isfinite(minimum) && minimum >= kLowestRating && minimum <= kHighestRating))
    throw SettingsError(std::string(kMinimumKey) + " is " + Format(minimum) +
                        "; expected a rating from 0.5 (one star) to 2.5 (five stars)");
  s.minimumForReview = static_cast<float>(minimum);
  s.storeUrl = ReadText(settings, kStoreUrlKey, s.storeUrl);
  if (!HasScheme(s.storeUrl))
    throw SettingsError(std::string(kStoreUrlKey) + " is \"" + s.storeUrl +
                        "\"; expected the store page's full URL, as https://...");
  s.email = ReadText(settings, kEmailKey, s.email);
  if (!LooksLikeAddress(s.email))
    throw SettingsError(std::string(kEmailKey) + " is \"" + s.email +
                        "\"; expected one mail address, as name@example.org");
  s.subject = ReadText(settings, kSubjectKey, s.subject);
  s.body = ReadText(settings, kBodyKey, s.body);
  return s;
}

// --- The mailto link --------------------------------------------------------------------------

namespace {

// RFC 3986: letters, digits and "-._~" stay; every other byte, UTF-8 ones included, is %XX.
void AppendEncoded(std::string& out, std::string_view part) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : part) {
    if (IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    }
  }
}

}  // namespace

std::string MailtoLink(std::string_view address, std::string_view subject, std::string_view body) {
  std::string link = "mailto:";
  AppendEncoded(link, address);
  link += "?subject=";
  AppendEncoded(link, subject);
  link += "&body=";
  AppendEncoded(link, body);
  return link;
}

// --- State ------------------------------------------------------------------------------------

struct RateUsWindow::State {
  // The dialog's objects in the scene; all null before Attach and after the scene is gone.
  struct Widgets {
    Scene* scene = nullptr;           // not owned
    RateUsSceneLink* link = nullptr;  // not owned; the scene owns it
    SceneObject* window = nullptr;    // the backdrop and the panel
    std::array<Button*, kStarCount> stars{};
    std::array<Image*, kStarCount> slots{};
    std::array<Text*, kStarCount> glyphs{};
    Text* verdict = nullptr;
    Button* review = nullptr;
    Button* writeToUs = nullptr;
    Button* close = nullptr;
  };
  enum class Offer { None, Review, WriteToUs };

  State(RateUsWindow& dialog, Log& log, Device& device, RateUsSettings settings)
      : dialog(dialog), log(log), device(device), settings(std::move(settings)) {}

  RateUsWindow& dialog;  // the owner, whose onRated is raised
  Log& log;              // not owned
  Device& device;        // not owned
  RateUsSettings settings;

  bool shown = false;
  int lit = 0;          // stars lit, 0..5
  float rating = 0.0f;  // the last rating, 0 before a pick
  Offer offer = Offer::None;
  bool linkFailed = false;  // the last link chosen opened nothing
  DialogLook look;
  Widgets widgets;

  void Show() {
    if (shown) return;
    shown = true;
    linkFailed = false;
    Sync();
  }
  void Hide() {
    if (!shown) return;
    shown = false;
    Sync();
  }

  void Pick(int n) {
    if (n < 0 || n >= kStarCount) {
      log.Warning("rate us: star " + std::to_string(n) + " picked; ignored, the stars are 0 to " +
                  std::to_string(kStarCount - 1));
      return;
    }
    shown = true;
    linkFailed = false;
    lit = n + 1;
    rating = static_cast<float>(n + 1) * 0.5f;
    offer = rating >= settings.minimumForReview ? Offer::Review : Offer::WriteToUs;
    Sync();
    // Last, so a handler sees the dialog as the player does.
    dialog.onRated.Invoke(rating);
  }

  // A link that opened leaves the window with nothing more to ask; one that did not keeps it
  // up, so the player can still choose the other way or close it.
  void OpenLink(const std::string& url, const char* what, const char* setting) {
    if (device.OpenUrl(url)) {
      log.Info(std::string("rate us: opened ") + what);
      Hide();
      return;
    }
    linkFailed = true;  // said on screen until the next choice
    Sync();
    log.Warning(std::string("rate us: could not open ") + what + " \"" + url +
                "\": no browser or mail program started; check " + setting +
                " and the desktop's default applications");
  }
  void Review() { OpenLink(settings.storeUrl, "the store page", kStoreUrlKey); }
  void WriteToUs() {
    OpenLink(MailtoLink(settings.email, settings.subject, settings.body), "the feedback e-mail",
             kEmailKey);
  }

  // --- Widgets --------------------------------------------------------------------------------
  void Build(Scene& scene);
  SceneObject* BuildPanel(Scene& scene, SceneObject* window);
  Button* BuildAction(Scene& scene, SceneObject* panel, const char* name, const char* label,
                      Vec2 position, Vec2 size, Color fill, Color ink, const std::string& picture);
  // Brings the widgets in line with the state.
  void Sync() {
    Widgets& w = widgets;
    if (!w.scene) return;
    if (w.window->activeSelf() != shown) w.window->SetActive(shown);
    for (int i = 0; i < kStarCount; ++i) {
      const bool on = i < lit;
      w.slots[i]->color = on ? kLitSlot : kUnlitSlot;
      w.glyphs[i]->text = on ? kLitGlyph : kUnlitGlyph;
      w.glyphs[i]->color = on ? kGold : kDim;
    }
    SetShown(*w.review, offer == Offer::Review);
    SetShown(*w.writeToUs, offer == Offer::WriteToUs);
    w.verdict->text = linkFailed                  ? "No browser could be opened on this device"
                      : offer == Offer::Review    ? "Thank you! Rate us in the store?"
                      : offer == Offer::WriteToUs ? "Tell us how to make it better"
                                                  : "Tap a star to rate the game";
  }
  static void SetShown(Button& button, bool on) {
    SceneObject* o = button.gameObject();
    if (o->activeSelf() != on) o->SetActive(on);
  }
};

// --- Building ---------------------------------------------------------------------------------

void RateUsWindow::State::Build(Scene& scene) {
  SceneObject* root = scene.CreateObject("Rate Us");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->planeDistance = kCanvasPlaneDistance;
  canvas->sortingOrder = kCanvasSortingOrder;
  widgets.scene = &scene;

  SceneObject* window = scene.CreateObject("Rate Us Window", root);
  auto* rect = window->AddComponent<RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  AddRect(window, Color::Hex(0x000000, 0.6f))->raycastTarget = true;  // a modal window
  widgets.window = window;
  BuildPanel(scene, window);

  widgets.link = root->AddComponent<RateUsSceneLink>();
  widgets.link->sceneGone = [this] { widgets = {}; };
  // Before the first Sync: the window is built switched on, and shown only when asked.
  window->SetActive(false);
  Sync();
}

SceneObject* RateUsWindow::State::BuildPanel(Scene& scene, SceneObject* window) {
  SceneObject* panel = MakeWidget(scene, window, "Panel", {0.5f, 0.5f}, {0, 0}, {640, 720});
  DialogLook::Dress(AddRect(panel, kPanel), look.panel);
  AddTextLine(scene, panel, "Title", "Enjoying Rotunda?", {0, 270}, 52, kWhite);
  widgets.verdict = AddTextLine(scene, panel, "Verdict", "", {0, 180}, 28, kDim);

  for (int i = 0; i < kStarCount; ++i) {
    const float x = (static_cast<float>(i) - (kStarCount - 1) / 2.0f) * kStarPitch;
    SceneObject* star = MakeWidget(scene, panel, "Star " + std::to_string(i + 1), {0.5f, 0.5f},
                                   {x, kStarsY}, {kStarSize, kStarSize});
    widgets.slots[i] = AddRect(star, kUnlitSlot);
    DialogLook::Dress(widgets.slots[i], look.slot);  // Sync still tints it lit or unlit
    widgets.glyphs[i] = AddLabel(star, kUnlitGlyph, 80, kDim);
    widgets.stars[i] = star->AddComponent<Button>();
    widgets.stars[i]->onClick.AddListener([this, i] { Pick(i); });
  }

  // The two offers share a place: only one is ever shown.
  widgets.review = BuildAction(scene, panel, "Review Button", "Rate us in the store", {0, -90},
                               {480, 110}, kGold, kInkDark, look.primary);
  widgets.review->onClick.AddListener([this] { Review(); });
  widgets.writeToUs = BuildAction(scene, panel, "Write To Us Button", "Write to us", {0, -90},
                                  {480, 110}, kMail, kInkDark, look.primary);
  widgets.writeToUs->onClick.AddListener([this] { WriteToUs(); });
  widgets.close = BuildAction(scene, panel, "Close Button", "Not now", {0, -260}, {300, 96}, kQuiet,
                              look.secondary.empty() ? kWhite : kInkDark, look.secondary);
  widgets.close->onClick.AddListener([this] { Hide(); });
  return panel;
}

Button* RateUsWindow::State::BuildAction(Scene& scene, SceneObject* panel, const char* name,
                                         const char* label, Vec2 position, Vec2 size, Color fill,
                                         Color ink, const std::string& picture) {
  SceneObject* o = MakeWidget(scene, panel, name, {0.5f, 0.5f}, position, size);
  DialogLook::Dress(AddRect(o, fill), picture);
  AddLabel(o, label, 38, ink);
  return o->AddComponent<Button>();
}

// --- The dialog's operations ------------------------------------------------------------------

RateUsWindow::RateUsWindow(Log& log, Device& device, RateUsSettings settings, DialogLook look)
    : state_(std::make_unique<State>(*this, log, device, std::move(settings))) {
  state_->look = std::move(look);
}

RateUsWindow::~RateUsWindow() {
  // The scene may run on without the dialog: nothing of it may call back in.
  State::Widgets& w = state_->widgets;
  if (!w.link) return;
  w.link->sceneGone = nullptr;
  for (Button* star : w.stars) star->onClick.RemoveAllListeners();
  w.review->onClick.RemoveAllListeners();
  w.writeToUs->onClick.RemoveAllListeners();
  w.close->onClick.RemoveAllListeners();
}

void RateUsWindow::Attach(Scene& scene) {
  if (state_->widgets.scene) {
    state_->log.Error("rate us: Attach called twice; the dialog's canvas is already in a scene");
    return;
  }
  state_->Build(scene);
}

void RateUsWindow::ShowWindow() { state_->Show(); }

void RateUsWindow::PickStar(int n) { state_->Pick(n); }

bool RateUsWindow::shown() const { return state_->shown; }
Button* RateUsWindow::starButton(int n) const {
  return n >= 0 && n < kStarCount ? state_->widgets.stars[n] : nullptr;
}
Button* RateUsWindow::reviewButton() const { return state_->widgets.review; }
Button* RateUsWindow::writeToUsButton() const { return state_->widgets.writeToUs; }
Button* RateUsWindow::closeButton() const { return state_->widgets.close; }
int RateUsWindow::litStars() const { return state_->lit; }
float RateUsWindow::rating() const { return state_->rating; }

}  // namespace rotunda
