// The rate-us dialog: the stars and the rating of each pick, the offer by the minimum, onRated,
// the links it opens, closing, presses through the real UI system, its settings and the mailto
// link.
#include "sdk/rate_us_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/service_settings.h"
#include "runtime/frame_input.h"
#include "runtime/frame_loop.h"
#include "runtime/ui.h"
#include "runtime/ui_layout.h"
#include "runtime/ui_system.h"
#include "support/fake_device.h"
#include "support/memory_settings.h"
#include "support/recording_log.h"
#include "support/ui_stage.h"

namespace rotunda {
namespace {

// Puts the rating dialog in a real scene and checks it from both sides: by calling its methods,
// and by presses that travel through the UI system to its buttons. A pick lights stars, sets the
// rating, chooses between the store and the mail offer, and then raises onRated; the offers end in
// a URL recorded by a fake device. Stage joins these parts and turns the stars into a short string
// for comparison. The last tests check the mail link's encoding and the reading of settings
// without a scene.
constexpr const char* kLit = "\xE2\x98\x85";    // U+2605
constexpr const char* kUnlit = "\xE2\x98\x86";  // U+2606

// Gives both offers a link and leaves the minimum for a review at its default, which tests of that
// limit replace.
RateUsSettings Configured() {
  RateUsSettings s;
  s.storeUrl = "https://store.example/rotunda";
  s.email = "team@rotunda.example";
  s.subject = "Hello";
  s.body = "Hi";
  return s;
}

// The dialog attached to a real scene, driven by the engine's frame loop with the UI system.
class Stage : public test::UiStage {
 public:
  // The listener is added here, ahead of those a test adds, and captures `this`, so a Stage has to
  // stay where it was built.
  explicit Stage(RateUsSettings settings = Configured()) : dialog(log, device, settings) {
    dialog.Attach(scene);
    dialog.onRated.AddListener([this](float rating) { rated.push_back(rating); });
  }
  // Accepts null, which the dialog returns for its buttons once its scene is gone. A button also
  // counts as hidden when only a parent of it is inactive.
  static bool Visible(const Button* button) {
    return button && button->gameObject()->activeInHierarchy();
  }
  std::string Glyphs() const {
    std::string glyphs;
    for (int i = 0; i < RateUsWindow::kStarCount; ++i) {
      const std::string& glyph = dialog.starButton(i)->GetComponent<Text>()->text;
      // A text that is neither star becomes '?', so a wrong glyph fails the comparison instead of
      // passing as unlit.
      glyphs += glyph == kLit ? '*' : glyph == kUnlit ? '.' : '?';
    }
    return glyphs;
  }
  int Warnings() const {
    int count = 0;
    for (LogLevel level : log.levels) count += level == LogLevel::Warning;
    return count;
  }

  // Members are built in the order written and destroyed in reverse. The device and `rated`
  // therefore exist before the dialog that uses them and outlive it.
  FakeDevice device;
  std::vector<float> rated;
  RateUsWindow dialog;  // after the scene: it goes first, as in the program
};

TEST(RateUsWindow, APressOnEachStarLightsTheStarsUpToItAndRatesHalfAStarEach) {
  struct Case {
    int star;
    const char* glyphs;  // '*' lit, '.' unlit
    float rating;
  };
  // Stars count from 0, so star i lights i + 1 of them and rates (i + 1) / 2: star 3 lights four
  // and gives 2.0. Halves are exact in a float, which is why the test can compare with ==.
  const Case cases[] = {
      {0, "*....", 0.5f}, {1, "**...", 1.0f}, {2, "***..", 1.5f},
      {3, "****.", 2.0f}, {4, "*****", 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("star " + std::to_string(c.star));
    Stage stage;
    // The window must be up before the press, since a hidden one receives none.
    stage.dialog.ShowWindow();
    EXPECT_EQ(stage.Glyphs(), ".....");
    stage.Press(stage.dialog.starButton(c.star));
    EXPECT_EQ(stage.Glyphs(), c.glyphs);
    EXPECT_EQ(stage.dialog.litStars(), c.star + 1);
    EXPECT_EQ(stage.dialog.rating(), c.rating);
    EXPECT_EQ(stage.rated, std::vector<float>{c.rating});
    EXPECT_TRUE(stage.dialog.shown());
  }
}

TEST(RateUsWindow, EachStarIsAThumbWideAndTheyDoNotTouch) {
  Stage stage;
  stage.dialog.ShowWindow();
  // Starting below zero lets the first star sit at the very edge of the canvas. From then on the
  // strict comparison demands a gap between neighbours.
  float lastRight = -1.0f;
  for (int i = 0; i < RateUsWindow::kStarCount; ++i) {
    SCOPED_TRACE("star " + std::to_string(i));
    const Rect r = LayoutRect(*stage.dialog.starButton(i)->gameObject());
    EXPECT_GE(r.width, 90.0f);
    EXPECT_GE(r.height, 90.0f);
    EXPECT_GT(r.x, lastRight);
    EXPECT_GE(r.x, 0.0f);
    EXPECT_LE(r.x + r.width, kCanvasSize.x);
    lastRight = r.x + r.width;
  }
}

TEST(RateUsWindow, ARatingAtTheMinimumOffersTheStoreReviewAndOneBelowItTheMail) {
  struct Case {
    float minimum;
    int star;
    bool review;
  };
  // Each minimum is tried with the star that just reaches it and the one below. For 2.0 these are
  // star 3, which rates 2.0 and gets the review, and star 2, which rates 1.5 and gets the mail.
  const Case cases[] = {
      {2.0f, 3, true},  {2.0f, 2, false}, {1.0f, 1, true},
      {1.0f, 0, false}, {2.5f, 4, true},  {2.5f, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("minimum " + std::to_string(c.minimum) + ", star " + std::to_string(c.star));
    RateUsSettings settings = Configured();
    settings.minimumForReview = c.minimum;
    Stage stage(settings);
    // There is no ShowWindow call before this: a valid pick brings up the window by itself, or
    // neither button would be visible.
    stage.dialog.PickStar(c.star);
    EXPECT_EQ(Stage::Visible(stage.dialog.reviewButton()), c.review);
    EXPECT_EQ(Stage::Visible(stage.dialog.writeToUsButton()), !c.review);
  }
}

TEST(RateUsWindow, NeitherOfferShowsBeforeAPick) {
  Stage stage;
  stage.dialog.ShowWindow();
  EXPECT_FALSE(Stage::Visible(stage.dialog.reviewButton()));
  EXPECT_FALSE(Stage::Visible(stage.dialog.writeToUsButton()));
  EXPECT_TRUE(Stage::Visible(stage.dialog.closeButton()));
  EXPECT_EQ(stage.dialog.litStars(), 0);
  EXPECT_EQ(stage.dialog.rating(), 0.0f);
}

TEST(RateUsWindow, OnRatedCarriesEveryPickAfterTheOfferIsShown) {
  Stage stage;
  std::vector<bool> reviewShownWhenRated;
  // Looks at the offer from inside the event, so it proves that the buttons were switched before
  // the listeners ran.
  stage.dialog.onRated.AddListener(
      [&](float) { reviewShownWhenRated.push_back(Stage::Visible(stage.dialog.reviewButton())); });
  stage.dialog.ShowWindow();
  // The picks go down and up again, so that stars have to be put out as well as lit and the offer
  // has to change both ways.
  for (int star : {4, 0, 2, 3}) stage.dialog.PickStar(star);
  EXPECT_EQ(stage.rated, (std::vector<float>{2.5f, 0.5f, 1.5f, 2.0f}));
  // The ratings are 2.5, 0.5, 1.5 and 2.0; with the default minimum only the first and the last
  // earn the review.
  EXPECT_EQ(reviewShownWhenRated, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(stage.Glyphs(), "****.");  // the last pick, also after a lower one
}

TEST(RateUsWindow, AStarOutsideTheRowIsIgnoredWithAWarning) {
  // The values lie just below the row, just past its last index 4, and far outside it.
  for (int star : {-1, 5, 1000}) {
    SCOPED_TRACE("star " + std::to_string(star));
    Stage stage;
    // A valid pick first, so that there is a state which the bad one could disturb: two stars lit
    // and a rating of 1.0.
    stage.dialog.PickStar(1);
    stage.dialog.PickStar(star);
    EXPECT_EQ(stage.rated, std::vector<float>{1.0f});
    EXPECT_EQ(stage.dialog.litStars(), 2);
    EXPECT_EQ(stage.Warnings(), 1);
    EXPECT_TRUE(stage.log.Contains("star " + std::to_string(star)));
  }
  Stage hidden;
  // Unlike a valid pick, a bad one must not bring up a hidden window.
  hidden.dialog.PickStar(-1);
  EXPECT_FALSE(hidden.dialog.shown());
}

TEST(RateUsWindow, ShowingTheWindowWhileItIsUpChangesNothing) {
  Stage stage;
  EXPECT_FALSE(stage.dialog.shown());
  stage.dialog.ShowWindow();
  stage.dialog.PickStar(2);
  // A second show must not act as a fresh start: the three lit stars and the mail offer stay, and
  // onRated is not raised again.
  stage.dialog.ShowWindow();
  EXPECT_TRUE(stage.dialog.shown());
  EXPECT_EQ(stage.Glyphs(), "***..");
  EXPECT_TRUE(Stage::Visible(stage.dialog.writeToUsButton()));
  EXPECT_EQ(stage.rated.size(), 1u);
}

TEST(RateUsWindow, NotNowHidesTheWindowAndTheNextShowBringsItBack) {
  Stage stage;
  stage.dialog.ShowWindow();
  stage.dialog.PickStar(4);
  stage.Press(stage.dialog.closeButton());
  EXPECT_FALSE(stage.dialog.shown());
  EXPECT_FALSE(Stage::Visible(stage.dialog.starButton(0)));
  // Closing is no answer to the offer, so even after a top rating no link is opened.
  EXPECT_TRUE(stage.device.openedUrls.empty());
  stage.dialog.ShowWindow();
  EXPECT_TRUE(Stage::Visible(stage.dialog.starButton(0)));
}

TEST(RateUsWindow, TheOffersOpenTheStorePageOrTheMailAndThenTheWindowGoes) {
  struct Case {
    const char* name;
    int star;
    // The offer button is chosen by a pointer to its getter, because the button itself belongs to
    // a Stage that does not exist yet when the table is built.
    Button* (RateUsWindow::*button)() const;
    const char* url;
  };
  const Case cases[] = {
      {"review", 4, &RateUsWindow::reviewButton, "https://store.example/rotunda"},
      {"write to us", 0, &RateUsWindow::writeToUsButton,
       "mailto:team%40rotunda.example?subject=Hello&body=Hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    stage.dialog.ShowWindow();
    // The star has to be pressed first, since the offer buttons are hidden until there is a
    // rating.
    stage.Press(stage.dialog.starButton(c.star));
    stage.Press((stage.dialog.*c.button)());
    EXPECT_EQ(stage.device.openedUrls, std::vector<std::string>{c.url});
    EXPECT_FALSE(stage.dialog.shown());
    EXPECT_EQ(stage.Warnings(), 0);
  }
}

TEST(RateUsWindow, ALinkThatCannotOpenLogsOneWarningAndKeepsTheWindowUp) {
  Stage stage;
  // The device now refuses to open links but still records each attempt, so the one URL below
  // shows that the dialog tried.
  stage.device.openUrlWorks = false;
  stage.dialog.ShowWindow();
  stage.dialog.PickStar(4);
  stage.Press(stage.dialog.reviewButton());
  EXPECT_EQ(stage.device.openedUrls.size(), 1u);
  EXPECT_EQ(stage.Warnings(), 1);
  EXPECT_TRUE(stage.log.Contains("rateUs.storeUrl"));
  EXPECT_TRUE(stage.dialog.shown());
  // Finds the line by its object's name each time it is called, so it reads the text as it is at
  // that moment.
  const auto verdict = [&] {
    for (Text* text : stage.scene.FindObjectsOfType<Text>())
      if (text->gameObject()->name() == "Verdict") return text->text;
    return std::string("(no verdict line)");
  };
  EXPECT_EQ(verdict(), "No browser could be opened on this device") << "said on screen too";
  // Still up: the player may pick again and take the other way.
  stage.Press(stage.dialog.starButton(0));
  stage.Press(stage.dialog.writeToUsButton());
  // The second failure adds its own warning to the first, and it names the setting of the link
  // that failed this time.
  EXPECT_EQ(stage.Warnings(), 2);
  EXPECT_TRUE(stage.log.Contains("rateUs.email"));
  stage.Press(stage.dialog.starButton(1));
  EXPECT_NE(verdict(), "No browser could be opened on this device") << "a new pick clears it";
}

TEST(RateUsWindow, TheWindowCoversTheGameAndCatchesEveryPressWhileItIsUp) {
  Stage stage;
  // The game's own canvas and a button filling it, made after the dialog's: the order of
  // drawing (and so of presses) must come from the sorting order, not from the scene order.
  SceneObject* game = stage.scene.CreateObject("Game Canvas");
  auto* canvas = game->AddComponent<Canvas>();
  canvas->planeDistance = 5.0f;
  SceneObject* area = stage.scene.CreateObject("Game Button", game);
  // Anchors at opposite corners with no extra size stretch the button over the whole canvas, so it
  // would receive any press that the dialog lets through.
  auto* rect = area->AddComponent<RectTransform>();
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  area->AddComponent<Image>();
  int gamePresses = 0;
  area->AddComponent<Button>()->onClick.AddListener([&] { ++gamePresses; });

  stage.Press(Vec2{360, 640});
  EXPECT_EQ(gamePresses, 1);  // hidden, the window takes nothing
  stage.dialog.ShowWindow();
  stage.Press(stage.dialog.starButton(2));
  // These points miss the panel and its buttons. The count staying at 1 shows that the window
  // catches presses over the full screen and not just on its controls.
  stage.Press(Vec2{20, 20});  // beside the panel
  stage.Press(Vec2{360, 1260});
  EXPECT_EQ(gamePresses, 1);
  EXPECT_EQ(stage.rated, std::vector<float>{1.5f});
  // The press that closes the window must not reach the game as well; only the one after it raises
  // the count to 2.
  stage.Press(stage.dialog.closeButton());
  stage.Press(Vec2{360, 640});
  EXPECT_EQ(gamePresses, 2);
}

TEST(RateUsWindow, EitherTheSceneOrTheDialogMayGoFirst) {
  RecordingLog log;
  FakeDevice device;
  {
    auto scene = std::make_unique<Scene>(Services{&log});
    RateUsWindow dialog(log, device, Configured());
    dialog.Attach(*scene);
    // The scene owns the buttons, so after this the dialog must have let go of its pointers to
    // them.
    scene.reset();
    dialog.ShowWindow();
    dialog.PickStar(3);
    EXPECT_EQ(dialog.starButton(0), nullptr);
    // The rating is kept in the dialog and not in its buttons: star 3 still gives 4 × 0.5 = 2.0
    // with no scene left.
    EXPECT_EQ(dialog.rating(), 2.0f);
  }
  {
    Scene scene{Services{&log}};
    auto dialog = std::make_unique<RateUsWindow>(log, device, Configured());
    dialog->Attach(scene);
    // The pointer stays valid after the dialog is gone because the button belongs to the scene,
    // which lives to the end of the block.
    Button* star = dialog->starButton(0);
    dialog.reset();
    star->onClick.Invoke();  // a press that comes after the dialog went reaches nothing
  }
}

TEST(RateUsWindow, APickBeforeAttachShowsInTheWindowOnceBuilt) {
  RecordingLog log;
  FakeDevice device;
  Scene scene{Services{&log}};
  RateUsWindow dialog(log, device, Configured());
  // No window exists yet, so the dialog has to remember the pick and the wish to be shown, and
  // apply both when it is built.
  dialog.PickStar(1);
  dialog.Attach(scene);
  scene.Load();
  EXPECT_TRUE(dialog.starButton(0)->gameObject()->activeInHierarchy());
  EXPECT_EQ(dialog.starButton(1)->GetComponent<Text>()->text, kLit);
  EXPECT_EQ(dialog.starButton(2)->GetComponent<Text>()->text, kUnlit);
  // Star 1 rates 1.0, below the default minimum, so the remembered pick also settles which offer
  // is up.
  EXPECT_TRUE(dialog.writeToUsButton()->gameObject()->activeInHierarchy());
}

TEST(MailtoLink, EncodesEveryPartLeavingOnlyTheUnreservedCharacters) {
  struct Case {
    const char* name;
    const char* address;
    const char* subject;
    const char* body;
    const char* link;
  };
  // Each byte outside letters, digits, '-', '_', '.' and '~' becomes '%' and two upper-case hex
  // digits, so the two bytes C3 A8 give %C3%A8. The '@' of the address is encoded too, and empty
  // parts keep their names in the link. One literal is split before its final "e" because a hex
  // escape takes in as many hex digits as follow it.
  const Case cases[] = {
      {"spaces and an ampersand", "feedback@rotunda.example", "Bugs & ideas", "Hi there",
       "mailto:feedback%40rotunda.example?subject=Bugs%20%26%20ideas&body=Hi%20there"},
      {"a non-ASCII letter, as its UTF-8 bytes", "zoe@example.org",
       "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e",
       "", "mailto:zoe%40example.org?subject=Cr%C3%A8me%20br%C3%BBl%C3%A9e&body="},
      {"the unreserved stay", "a-b_c.d~e@x.y", "A-Z_0.9~", "~",
       "mailto:a-b_c.d~e%40x.y?subject=A-Z_0.9~&body=~"},
      {"URL delimiters and the percent sign", "x@y", "?=&#+/%:", "100%\r\n",
       "mailto:x%40y?subject=%3F%3D%26%23%2B%2F%25%3A&body=100%25%0D%0A"},
      {"all empty", "", "", "", "mailto:?subject=&body="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MailtoLink(c.address, c.subject, c.body), c.link);
  }
}

TEST(RateUsSettings, ReadsEveryKeyAndKeepsTheDefaultsOfTheUnsetOnes) {
  const MemorySettings set{{"rateUs.minimumForReview", "1.5"},
                           {"rateUs.storeUrl", "market://details?id=org.rotunda.game"},
                           {"rateUs.email", "help@rotunda.example"},
                           {"rateUs.subject", "Rotunda & me"},
                           {"rateUs.body", "Dear team,"}};
  const RateUsSettings s = RateUsSettings::From(set);
  EXPECT_EQ(s.minimumForReview, 1.5f);
  EXPECT_EQ(s.storeUrl, "market://details?id=org.rotunda.game");
  EXPECT_EQ(s.email, "help@rotunda.example");
  EXPECT_EQ(s.subject, "Rotunda & me");
  EXPECT_EQ(s.body, "Dear team,");

  // A default-built object supplies the expected values, so the test goes on holding when a
  // default changes.
  const RateUsSettings defaults;
  const RateUsSettings none = RateUsSettings::From(MemorySettings{});
  EXPECT_EQ(none.minimumForReview, defaults.minimumForReview);
  EXPECT_EQ(none.storeUrl, defaults.storeUrl);
  EXPECT_EQ(none.email, defaults.email);
  EXPECT_EQ(none.subject, defaults.subject);
  EXPECT_EQ(none.body, defaults.body);
}

TEST(RateUsSettings, ABadValueThrowsNamingItsKey) {
  struct Case {
    const char* key;
    const char* value;
  };
  // The minimum is tried as a word, below and above the accepted range, and as "nan", which
  // compares false with any limit. The links lack a scheme or hold a space. The addresses lack an
  // '@' or the part before it, have two of them, or hold a space.
  const Case cases[] = {
      {"rateUs.minimumForReview", "two"},
      {"rateUs.minimumForReview", "0.25"},
      {"rateUs.minimumForReview", "3"},
      {"rateUs.minimumForReview", "nan"},
      {"rateUs.storeUrl", ""},
      {"rateUs.storeUrl", "store.example/rotunda"},
      {"rateUs.storeUrl", "https://a b"},
      {"rateUs.email", ""},
      {"rateUs.email", "feedback"},
      {"rateUs.email", "@rotunda.example"},
      {"rateUs.email", "a@b@c"},
      {"rateUs.email", "a b@c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=\"" + c.value + "\"");
    // One key is set at a time, so the error can only come from the value under test.
    const MemorySettings settings{{c.key, c.value}};
    try {
      RateUsSettings::From(settings);
      // Reached only when nothing was thrown. An exception of another type is not caught here, and
      // the test framework reports it as a failure.
      ADD_FAILURE() << "no SettingsError";
    } catch (const SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace rotunda
