/*
 * Asks yes-or-no questions through AskYesNoInWindow on a scripted console and checks where the
 * window and its buttons land, which answer a key or click gives, and what is left on the screen.
 * The input is queued before each call, because the dialog does not return until some of it ends
 * the question.
 */
#include "console/kit/yes_no_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/kit/window_kit.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::FillPattern;
using testing::SameCells;
using testing::TestConsole;
using testing::TextAt;

const std::string kModeQuestion = "Calculate by individual months? YES OR NO ";  // 42 characters

// The window is six columns wider than the question, which starts three columns in: 29 characters
// give columns 25 to 59, and 42 give columns 19 to 66.
TEST(YesNoDialog, TheWindowAndButtonsFollowTheQuestionsLength) {
  struct Case {
    std::string question;
    YesButton yes;
    int left, right;                // the window's columns, rows 8 to 14
    int left_button, right_button;  // screen columns of the two buttons
    std::string left_label, right_label;
  } cases[] = {
      {" PRINT RESULTS?    YES OR NO ", YesButton::kRight, 25, 59, 31, 45, " No ", " Yes "},
      {" SAVE NEW SETTINGS?    YES OR NO ", YesButton::kRight, 23, 61, 31, 45, " No ", " Yes "},
      {kModeQuestion, YesButton::kLeft, 19, 66, 32, 46, " Yes ", " No "},
  };
  for (const Case& c : cases) {
    TestConsole t;
    // Esc comes only at time 1.0, so the frame at 0.5 shows the dialog still open; after the call
    // the window is gone.
    t.backend.PushChar(27, 1.0);
    t.backend.set_record_frames(true);
    WindowKit kit(t.console);
    EXPECT_EQ(AskYesNoInWindow(kit, c.question, 9, c.yes), YesNoAnswer::kNoChoice);
    const Screen* shown = t.backend.FrameAt(0.5);
    ASSERT_NE(shown, nullptr) << c.question;
    const int width = c.right - c.left + 1;
    EXPECT_EQ(TextAt(*shown, 9, c.left + 3, int(c.question.size())), c.question);
    for (int row : {8, 9, 10, 14}) EXPECT_TRUE(AttrsAre(*shown, row, c.left, width, 116)) << row;
    EXPECT_EQ(TextAt(*shown, 12, c.left_button + 2, int(c.left_label.size())), c.left_label)
        << c.question;
    EXPECT_EQ(TextAt(*shown, 12, c.right_button + 2, int(c.right_label.size())), c.right_label)
        << c.question;
    // A button is its label plus four columns, a frame and a blank on either side, so " No " takes
    // 8 and " Yes " takes 9. Attribute 241 marks the current button and 121 the other one.
    EXPECT_TRUE(AttrsAre(*shown, 12, c.left_button, int(c.left_label.size()) + 4, 241))
        << "the left button is current first: " << c.question;
    EXPECT_TRUE(AttrsAre(*shown, 12, c.right_button, int(c.right_label.size()) + 4, 121))
        << c.question;
  }
}

TEST(YesNoDialog, AnswersByKeysAndMouse) {
  const KeyPress enter{keych::kEnter, 0}, esc{keych::kEscape, 0};
  const KeyPress right{0, scan::kRight}, left{0, scan::kLeft};
  struct Case {
    std::string name;
    std::vector<KeyPress> keys;
    YesNoAnswer when_yes_left, when_yes_right;
  } cases[] = {
      {"Enter takes the left button", {enter}, YesNoAnswer::kYes, YesNoAnswer::kNo},
      {"Right Enter", {right, enter}, YesNoAnswer::kNo, YesNoAnswer::kYes},
      {"Right on the right button comes back",
       {right, right, enter},
       YesNoAnswer::kYes,
       YesNoAnswer::kNo},
      {"Esc", {esc}, YesNoAnswer::kNoChoice, YesNoAnswer::kNoChoice},
      {"Left on the left button", {left}, YesNoAnswer::kNoChoice, YesNoAnswer::kNoChoice},
      {"a letter does nothing", {{'y', 0}, enter}, YesNoAnswer::kYes, YesNoAnswer::kNo},
  };
  for (const Case& c : cases) {
    // Each key list runs with both button orders, since the keys move between positions and not
    // answers: Enter alone gives Yes with Yes on the left, and No with it on the right.
    for (YesButton yes : {YesButton::kLeft, YesButton::kRight}) {
      TestConsole t;
      for (KeyPress key : c.keys) t.backend.PushKey(key);
      WindowKit kit(t.console);
      EXPECT_EQ(AskYesNoInWindow(kit, kModeQuestion, 9, yes),
                yes == YesButton::kLeft ? c.when_yes_left : c.when_yes_right)
          << c.name;
      // Fails if the dialog returned with keys still unread, as it would if the letter y ended it
      // before Enter.
      EXPECT_TRUE(t.backend.script_empty()) << c.name;
    }
  }

  // A click on the right button of the mode question (" No ", columns 46 to 53).
  TestConsole t;
  t.backend.PushClick(12, 49);
  WindowKit kit(t.console);
  EXPECT_EQ(AskYesNoInWindow(kit, kModeQuestion, 9, YesButton::kLeft), YesNoAnswer::kNo);
}

TEST(YesNoDialog, LeavesTheScreenAsItWas) {
  TestConsole t;
  FillPattern(t.console);
  // A copy, not a reference, so that the dialog's drawing cannot change what the final screen is
  // compared with.
  const Screen before = t.console.screen();
  t.backend.PushScan(scan::kRight);
  t.backend.PushChar(keych::kEnter);
  WindowKit kit(t.console);
  EXPECT_EQ(AskYesNoInWindow(kit, kModeQuestion, 9, YesButton::kLeft), YesNoAnswer::kNo);
  EXPECT_TRUE(SameCells(t.console.screen(), before));
  EXPECT_FALSE(t.backend.mouse_reporting());
  EXPECT_EQ(kit.FindWindow(9), nullptr);
}

}  // namespace
}  // namespace partshare
