// The context's front-end wrappers: with a front end they pass each call on
// (questions answered by the front end), without one they do nothing and
// every question is answered No.
#include "session/app_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording.h"

namespace pallax {
namespace {

using Texts = std::vector<std::string>;

TEST(AppContextFrontEnd, PassesBoxesAndQuestionsToThePrompter) {
  AppContext ctx;
  test::RecordingPrompter prompter;
  ctx.prompter = &prompter;
  prompter.Answer({true, false});

  ctx.Inform("note");
  ctx.ShowError("broken");
  EXPECT_TRUE(ctx.Confirm("first?"));
  EXPECT_FALSE(ctx.Confirm("second?"));
  EXPECT_FALSE(ctx.Confirm("third?"));  // the answers ran out: No
  EXPECT_EQ(prompter.shown(),
            (Texts{"inform:note", "error:broken", "confirm:first?", "confirm:second?", "confirm:third?"}));
  EXPECT_EQ(prompter.confirms(), (Texts{"first?", "second?", "third?"}));
}

TEST(AppContextFrontEnd, WithoutAFrontEndNothingIsShownAndQuestionsAreNo) {
  AppContext ctx;
  ctx.Inform("note");
  ctx.ShowError("broken");
  EXPECT_FALSE(ctx.Confirm("sure?"));
  // The window effects go to a harmless stand-in.
  ctx.Ui().SetMainWindowEnabled(false);
  ctx.Ui().SetTransferPosition(5);

  test::RecordingUi ui;
  ctx.ui = &ui;
  ctx.Ui().SetMainWindowEnabled(false);
  EXPECT_EQ(ui.events(), Texts{"main:off"});
}

}  // namespace
}  // namespace pallax
