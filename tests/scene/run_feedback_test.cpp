// What the player sees at a run's turns: the loss at the wall before the lose screen, what the
// run reached on it, and a card of the winning screen turning over.
#include <gtest/gtest.h>

#include "game/combat/player.h"
#include "game/run/main_menu.h"
#include "game/run/room_man.h"
#include "game/screens/winning_screen.h"
#include "runtime/drawing.h"
#include "runtime/ui.h"
#include "scene/card_flip.h"
#include "support/game_stage.h"

namespace rotunda {
namespace {

TEST(RunFeedback, AWallHitFlashesTheCharacterThenTheLoseScreenSaysWhatTheRunReached) {
  GameStage stage;
  const GameObjects& g = stage.objects();
  MainMenu& menu = *g.mainMenu;
  stage.Press(*g.playButton->gameObject());
  stage.Frames(5);
  menu.PassLevel();  // room 2, 40 tokens this run
  stage.Frames(5);
  SceneObject* wall = stage.scene().FindWithTag("Wall");
  ASSERT_NE(wall, nullptr);
  menu.player->OnCollisionEnter2D(Collision2D{wall, nullptr});
  stage.Frames(3);
  const auto* sprite = menu.player->GetComponent<SpriteRenderer>();
  EXPECT_NE(sprite->color, Color{}) << "the character flashes";
  EXPECT_FALSE(menu.screens[0]->activeSelf()) << "the lose screen waits half a second";

  stage.Frames(40);
  ASSERT_TRUE(menu.screens[0]->activeSelf());
  EXPECT_EQ(sprite->color, Color{}) << "the flash is over";
  const auto* summary = menu.screens[0]->FindChild("Panel/Summary")->GetComponent<Text>();
  EXPECT_EQ(summary->text, "Room 2  \u00B7  +40 tokens");
}

TEST(RunFeedback, ATurnedCardFlipsOverInsteadOfChangingInOneFrame) {
  GameStage stage;
  const GameObjects& g = stage.objects();
  g.mainMenu->screens[1]->SetActive(true);
  stage.Frames(2);
  SceneObject* card = g.winningScreen->cards[0];
  ASSERT_TRUE(stage.Press(*card));
  stage.Frames(4);
  EXPECT_TRUE(card->GetComponent<CardFlip>()->turning());
  EXPECT_LT(card->localScale().x, 1.0f);
  EXPECT_EQ(card->GetComponent<Image>()->sprite, "card_back") << "the old face until mid-turn";
  stage.Frames(30);
  EXPECT_FALSE(card->GetComponent<CardFlip>()->turning());
  EXPECT_EQ(card->localScale().x, 1.0f);
  EXPECT_NE(card->GetComponent<Image>()->sprite, "card_back");
}

}  // namespace
}  // namespace rotunda
