// The rate-us dialog: our own window in the scene. A row of five stars; picking star n (from 0)
// lights the stars up to n and rates (n + 1) x 0.5; a rating at or above the configured minimum
// offers the store-review button (the store page), one below it the write-to-us button (an
// e-mail composed from the configured address, subject and body). Links open with the device.
//
// [x] the window, the stars, the two buttons by the minimum, a close control
// [x] the store page URL and the mailto link, each part percent-encoded
// [x] onRated raised with the rating at each pick, for the game's reports
// [x] a modal window: presses beside it reach nothing of the game beneath
// [x] a link that opened hides the window (the player is done); one that failed keeps it up and
//     logs a warning
// [ ] a real store review flow, a star picture (the stars are glyphs on squares: the engine
//     gives Attach no picture library)
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/rate_us.h"
#include "sdk/dialog_look.h"

namespace rotunda {

class Button;
class Device;
class Log;
class Scene;
class ServiceSettings;

struct RateUsSettings {
  float minimumForReview = 2.0f;  // rateUs.minimumForReview: in the dialog's units (0.5 to 2.5)
  std::string storeUrl = "https://rotunda.example/store";  // rateUs.storeUrl
  std::string email = "feedback@rotunda.example";          // rateUs.email
  std::string subject = "Rotunda feedback";                // rateUs.subject
  std::string body = "";                                   // rateUs.body

  // Throws SettingsError naming the key for a bad value.
  static RateUsSettings From(const ServiceSettings& settings);
};

// "mailto:" + address + "?subject=" + subject + "&body=" + body, each percent-encoded (RFC 3986
// unreserved characters stay; a space is %20).
std::string MailtoLink(std::string_view address, std::string_view subject, std::string_view body);

class RateUsWindow : public RateUsDialog {
 public:
  // Over the game's canvases (sorting order 0), under the test store's (900) and the test
  // advertisements' (1000).
  static constexpr int kCanvasSortingOrder = 800;
  static constexpr float kCanvasPlaneDistance = 1.0f;
  static constexpr int kStarCount = 5;

  // `log` and `device` must outlive the dialog.
  RateUsWindow(Log& log, Device& device, RateUsSettings settings, DialogLook look = {});
  ~RateUsWindow() override;

  // Makes the window in `scene`, hidden, on a canvas over the game's. Called once by the
  // program's assembly.
  void Attach(Scene& scene);

  void ShowWindow() override;

  // Star element n (0..4) picked, as a press on it does: the window on, the stars up to n lit,
  // the button by the minimum shown, then onRated. Another n is ignored with a warning.
  void PickStar(int n);

  // --- For the bot and tests ------------------------------------------------------------------
  bool shown() const;
  Button* starButton(int n) const;  // null before Attach
  Button* reviewButton() const;     // shown when the rating reaches the minimum
  Button* writeToUsButton() const;  // shown when it does not
  Button* closeButton() const;
  int litStars() const;  // stars lit, 0 before a pick
  float rating() const;  // the last rating, 0 before a pick

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rotunda
