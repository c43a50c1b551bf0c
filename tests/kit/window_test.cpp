/*
 * Opens windows and buttons on a test console and compares the characters, colours and answers
 * that result. Input is scripted: keys and mouse events are pushed into the console's backend,
 * some with a time, before the call that reads them. A WindowKit then draws on the console's
 * screen, and RunButtons takes the input, passing the current button and the chosen one back
 * through its arguments. The window tests call the kit directly, while the print question goes
 * through the Yes/No dialog, which has closed its window by the time it answers, so its looks are
 * checked in recorded frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/kit/window_kit.h"
#include "console/kit/yes_no_dialog.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::Cp437;
using testing::FillPattern;
using testing::SameCells;
using testing::TestConsole;
using testing::TextAt;

// The print question of the results display: 29 characters.
const std::string kQuestion = " PRINT RESULTS?    YES OR NO ";

// A window with a line of text and two buttons for the kit's own tests: window 1 over columns 25
// to 59 and rows 8 to 14, `kQuestion` on inside row 0, " No " (button 1, columns 31 to 38) and
// " Yes " (button 2, columns 45 to 53) on inside row 2.
void OpenTwoButtonWindow(WindowKit& kit, int yes_hot_key = 0) {
  // The handle goes in as the number wanted and comes back unchanged, or as -1 when the window is
  // refused.
  int handle = 1;
  kit.OpenWindow(25, 8, 59, 14, 1, 116, "", WindowSaveArea{}, handle);
  // A failed ASSERT here leaves only this helper; the test that called it goes on.
  ASSERT_EQ(handle, 1);
  kit.ClearWindow(1);
  // Column 2, row 0, both counted from 0: the frame leaves 33 of the 35 columns inside, so 29
  // characters have two blanks on either side.
  kit.SetWindowCursor(1, 2, 0);
  kit.PrintInWindow(1, kQuestion);
  // Positions count from the inside's corner at column 26, row 9, so column 5, row 2 is screen
  // column 31, row 11. A button is four cells wider than its label and three rows high: " No "
  // takes 8 columns. 241 is the colour of the current button, 121 the normal one.
  kit.AddButton(1, 1, 0, 0, 241, 2, 121, 5, 2, " No ");
  kit.AddButton(1, 2, yes_hot_key, 2, 241, 2, 121, 19, 2, " Yes ");
}

TEST(Windows, TitlesAreCentredBetweenTheFramesMarkers) {
  TestConsole t;
  WindowKit kit(t.console);
  int handle = 8;
  kit.OpenWindow(12, 4, 70, 21, 2, 18, "VORANTIQUELLASTRIDE 1.0", WindowSaveArea{}, handle);
  ASSERT_EQ(handle, 8);
  // The title and its markers take 23 + 4 = 27 of the 57 cells between the corners, leaving 15 for
  // each side.
  EXPECT_EQ(TextAt(t.console, 4, 12, 59), "\xC9" + std::string(15, '\xCD') +
                                              Cp437("╡ VORANTIQUELLASTRIDE 1.0 ╞") +
                                              std::string(15, '\xCD') + "\xBB");
  EXPECT_TRUE(AttrsAre(t.console, 4, 12, 59, 18));
  EXPECT_TRUE(AttrsAre(t.console, 12, 13, 57, 18)) << "the inside is cleared to the colour";
  EXPECT_EQ(TextAt(t.console, 12, 13, 57), std::string(57, ' '));

  // Shown only when shorter than the width minus 5 (the print question's window is 35 wide).
  struct Case {
    int style;
    std::string title;
    std::string top;  // columns 25 to 59
  } cases[] = {
      {1, std::string(29, 'T'), "\xDA" + Cp437("┤ ") + std::string(29, 'T') + Cp437(" ├") + "\xBF"},
      {1, std::string(28, 'T'),
       "\xDA" + Cp437("┤ ") + std::string(28, 'T') + Cp437(" ├") + "\xC4\xBF"},  // spare: right
      {1, std::string(30, 'T'), "\xDA" + std::string(33, '\xC4') + "\xBF"},
      {2, "Ab",
       "\xC9" + std::string(13, '\xCD') + Cp437("╡ Ab ╞") + std::string(14, '\xCD') + "\xBB"},
  };
  // A fresh console for each title, so nothing of an earlier frame can pass for this one. Where
  // the spare cells are odd in number, the extra one goes to the right: "Ab" with its markers
  // takes 6 of 33 cells, leaving 13 and 14.
  for (const Case& c : cases) {
    TestConsole u;
    WindowKit k(u.console);
    int h = 1;
    k.OpenWindow(25, 8, 59, 14, c.style, 116, c.title, WindowSaveArea{}, h);
    EXPECT_EQ(TextAt(u.console, 8, 25, 35), c.top) << c.title.size() << " characters";
  }
}

TEST(Windows, FrameStyleNoneMakesTheWholeRectangleTheInside) {
  TestConsole t;
  // A pattern lies beneath first, so that blanks afterwards show that the window cleared the cells
  // and row 25 shows that it went no further.
  FillPattern(t.console);
  WindowKit kit(t.console);
  int handle = 7;
  kit.OpenWindow(1, 1, 80, 24, 0, 71, "", WindowSaveArea{}, handle);
  ASSERT_EQ(handle, 7);
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(TextAt(t.console, row, 1, 80), std::string(80, ' ')) << row;
    EXPECT_TRUE(AttrsAre(t.console, row, 1, 80, 71)) << row;
  }
  EXPECT_NE(TextAt(t.console, 25, 1, 80), std::string(80, ' ')) << "row 25 is not covered";
  // A window just opened has its cursor at the inside's first cell, which without a frame is the
  // corner of the screen.
  kit.PrintInWindow(7, "corner");
  EXPECT_EQ(TextAt(t.console, 1, 1, 6), "corner");
}

TEST(Windows, BadArgumentsGiveHandleMinusOneAndDrawNothing) {
  struct Case {
    std::string name;
    int left, top, right, bottom, style, colour, handle;
  } cases[] = {
      {"handle 0", 25, 8, 59, 14, 1, 116, 0},
      {"handle 33", 25, 8, 59, 14, 1, 116, 33},
      {"handle already open", 25, 8, 59, 14, 1, 116, 5},
      {"left 0", 0, 8, 59, 14, 1, 116, 1},
      {"right 81", 25, 8, 81, 14, 1, 116, 1},
      {"bottom 26", 25, 8, 59, 26, 1, 116, 1},
      {"right before left", 59, 8, 25, 14, 1, 116, 1},
      {"a framed window one column wide", 25, 8, 25, 14, 1, 116, 1},
      {"frame style 3", 25, 8, 59, 14, 3, 116, 1},
      {"colour 256", 25, 8, 59, 14, 1, 256, 1},
  };
  for (const Case& c : cases) {
    TestConsole t;
    WindowKit kit(t.console);
    // Window 5 is open in every case, because the case of a handle already open needs it; the
    // other cases ask for other handles.
    int other = 5;
    kit.OpenWindow(1, 1, 3, 3, 0, 7, "", WindowSaveArea{}, other);
    ASSERT_EQ(other, 5);
    // Filled after window 5 is drawn and before the snapshot, so that even a blank drawn by a
    // refused window would show as a change.
    FillPattern(t.console);
    const Screen before = t.console.screen();
    // A copy, since OpenWindow writes its outcome into the variable it is given.
    int handle = c.handle;
    kit.OpenWindow(c.left, c.top, c.right, c.bottom, c.style, c.colour, "T", WindowSaveArea{},
                   handle);
    EXPECT_EQ(handle, -1) << c.name;
    EXPECT_TRUE(SameCells(t.console.screen(), before)) << c.name;
  }
}

TEST(Windows, PrintingStaysOnOneRowAndStopsAtTheInsideEdge) {
  TestConsole t;
  WindowKit kit(t.console);
  OpenTwoButtonWindow(kit);
  // The inside is columns 26 to 58 and rows 9 to 13.
  kit.SetWindowCursor(1, 0, 1);
  kit.PrintInWindow(1, "abc");
  kit.PrintInWindow(1, "def");
  EXPECT_EQ(TextAt(t.console, 10, 26, 6), "abcdef") << "the cursor moves on";
  // Inside columns run from 0 to 32, so column 30 leaves room for three characters, on screen
  // columns 56 to 58; the fourth cell read below is the frame itself.
  kit.SetWindowCursor(1, 30, 1);
  kit.PrintInWindow(1, "0123456789");
  EXPECT_EQ(TextAt(t.console, 10, 56, 4), "012\xB3") << "cut off before the frame";
  EXPECT_EQ(TextAt(t.console, 11, 26, 1), " ") << "nothing wraps";
  // The cursor now stands at the edge, where further text is dropped and neither touches the frame
  // nor goes on to the next row.
  kit.PrintInWindow(1, "more");
  EXPECT_EQ(TextAt(t.console, 10, 56, 4), "012\xB3");

  kit.SetWindowCursor(1, 33, 0);  // outside: ignored, the cursor stays at the edge of row 1
  kit.SetWindowCursor(1, 0, 5);
  kit.SetWindowCursor(1, -1, 0);
  // Had one of the refused moves set the cursor to the top left corner, the x would appear at row
  // 9, column 26, which the question left blank.
  kit.PrintInWindow(1, "x");
  EXPECT_EQ(TextAt(t.console, 9, 26, 1), " ");
  EXPECT_TRUE(AttrsAre(t.console, 10, 26, 33, 116));

  kit.ClearWindow(1);
  EXPECT_EQ(TextAt(t.console, 10, 26, 33), std::string(33, ' '));
  EXPECT_EQ(TextAt(t.console, 11, 31, 1), " ") << "the buttons are cleared with the inside";
  // Clearing also takes the cursor back to the inside's first cell, so no SetWindowCursor is
  // needed before printing.
  kit.PrintInWindow(1, "top");
  EXPECT_EQ(TextAt(t.console, 9, 26, 3), "top");
}

TEST(Windows, ClosingRestoresTheCellsBeneath) {
  TestConsole t;
  FillPattern(t.console);
  const Screen before = t.console.screen();
  WindowKit kit(t.console);
  int background = 7, help = 8;
  kit.OpenWindow(1, 1, 80, 24, 0, 71, "", WindowSaveArea{}, background);
  // The state between the two openings: closing the upper window must bring back the lower one,
  // not the pattern beneath both.
  const Screen with_background = t.console.screen();
  kit.OpenWindow(12, 4, 70, 21, 2, 18, "HELP", WindowSaveArea{}, help);
  ASSERT_EQ(help, 8);
  kit.CloseWindow(8);
  EXPECT_TRUE(SameCells(t.console.screen(), with_background));
  EXPECT_EQ(kit.FindWindow(8), nullptr);
  kit.CloseWindow(7);
  EXPECT_TRUE(SameCells(t.console.screen(), before));
  kit.CloseWindow(7);  // no longer open: nothing happens
  EXPECT_TRUE(SameCells(t.console.screen(), before));

  // The same handle and the same save area serve again once the window is closed.
  WindowKit again(t.console);
  // Opened twice under handle 1, which succeeds only because the close in between frees it; a
  // handle still open would come back as -1.
  OpenTwoButtonWindow(again);
  again.CloseWindow(1);
  OpenTwoButtonWindow(again);
  again.CloseWindow(1);
  EXPECT_TRUE(SameCells(t.console.screen(), before));
}

TEST(Windows, InitWindowsClosesEveryWindowAndForgetsTheButtons) {
  TestConsole t;
  FillPattern(t.console);
  const Screen before = t.console.screen();
  WindowKit kit(t.console);
  // The two windows overlap in columns 20 to 40 and rows 10 to 15. Put back in the wrong order,
  // the cells saved under window 4 would bring part of window 3 back to the screen.
  int first = 3, second = 4;
  kit.OpenWindow(10, 5, 40, 15, 1, 0x17, "", WindowSaveArea{}, first);
  kit.OpenWindow(20, 10, 60, 20, 2, 0x2F, "", WindowSaveArea{}, second);
  kit.AddButton(4, 1, 0, 0, 241, 2, 121, 1, 1, " Ok ");
  kit.InitWindows(4);
  EXPECT_TRUE(SameCells(t.console.screen(), before));
  EXPECT_EQ(kit.FindWindow(3), nullptr);
  EXPECT_EQ(kit.FindWindow(4), nullptr);
  EXPECT_FALSE(t.backend.mouse_reporting());

  // Both start away from 0, so the zeros below show that RunButtons wrote them even with no button
  // to run.
  int current = 1, chosen = 5;  // nothing to run: returns at once, no wait
  kit.RunButtons(current, 1, 1, chosen);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(chosen, 0);
}

TEST(Buttons, ButtonsThatDoNotFitInsideAreNotDefined) {
  TestConsole t;
  WindowKit kit(t.console);
  OpenTwoButtonWindow(kit);
  // One snapshot serves all the cases, since a refused button draws nothing and so leaves the
  // screen as it was for the next.
  const Screen before = t.console.screen();
  struct Case {
    std::string name;
    int handle, number, style, column, row;
  } cases[] = {
      {"past the right edge", 1, 3, 2, 26, 0},  // 26 + 8 > 33 columns
      {"past the bottom", 1, 3, 2, 0, 3},       // rows 3 to 5 of 5
      {"negative column", 1, 3, 2, -1, 0},     {"button 0", 1, 0, 2, 0, 0},
      {"button 33", 1, 33, 2, 0, 0},           {"frame style 3", 1, 3, 3, 0, 0},
      {"a window not open", 2, 3, 2, 0, 0},
  };
  for (const Case& c : cases) {
    kit.AddButton(c.handle, c.number, 0, 0, 241, c.style, 121, c.column, c.row, " Go ");
    EXPECT_TRUE(SameCells(t.console.screen(), before)) << c.name;
  }
  // Refused definitions must not leave a button behind either: asked to run number 3 alone, the
  // kit finds none and sets the current button to 0.
  int current = 3, chosen = 0;
  kit.RunButtons(current, 3, 1, chosen);
  EXPECT_EQ(current, 0) << "button 3 was never defined";

  // Column 25 and a width of 8 fill the 33 inside columns exactly. The number 3 is still free
  // after the refusals above.
  kit.AddButton(1, 3, 0, 0, 241, 1, 121, 25, 0, " Go ");  // the last place that fits
  EXPECT_EQ(TextAt(t.console, 9, 51, 8), Cp437("┌──────┐"));
  EXPECT_EQ(TextAt(t.console, 10, 51, 8), Cp437("│  Go  │"));
}

// A hot key chooses its button whatever is current; letters in either case.
TEST(Buttons, AHotKeyChoosesItsButton) {
  for (char key : {'y', 'Y'}) {
    TestConsole t;
    t.backend.PushChar(key);
    WindowKit kit(t.console);
    OpenTwoButtonWindow(kit, 'Y');
    // Button 1 is current, so the key must both choose button 2 and make it current, without
    // Enter.
    int current = 1, chosen = 0;
    kit.RunButtons(current, 1, 2, chosen);
    EXPECT_EQ(chosen, 2) << key;
    EXPECT_EQ(current, 2) << key;
  }
}

TEST(Buttons, OnePollDrawsTheCurrentButtonAndReportsTheMove) {
  TestConsole t;
  // Set before anything is drawn, as FrameAt below looks back at what the screen showed at a given
  // time of the script.
  t.backend.set_record_frames(true);
  // The key comes at 1.0, which leaves a wait before it; the frame at 0.5 is taken from that wait.
  t.backend.PushScan(scan::kRight, 1.0);
  WindowKit kit(t.console);
  OpenTwoButtonWindow(kit);
  // The 7 must be overwritten: a move alone reports 0, no button chosen.
  int current = 1, chosen = 7;
  kit.RunButtons(current, 1, 2, chosen);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(chosen, 0);
  EXPECT_TRUE(t.backend.mouse_reporting()) << "on while the buttons wait";

  const Screen* waiting = t.backend.FrameAt(0.5);
  ASSERT_NE(waiting, nullptr);
  EXPECT_TRUE(AttrsAre(*waiting, 12, 31, 8, 241)) << "No is current while it waits";
  EXPECT_TRUE(AttrsAre(*waiting, 12, 45, 9, 121));
  EXPECT_TRUE(AttrsAre(t.console, 12, 31, 8, 121));
  EXPECT_TRUE(AttrsAre(t.console, 11, 45, 9, 241)) << "Yes drawn current after the move";
  // The terminal's hidden cursor on the current button's label.
  EXPECT_EQ(std::pair(waiting->parked_row(), waiting->parked_column()), std::pair(12, 33));
  // The label starts two cells into the button, after the frame and a blank: column 33 for No at
  // 31, column 47 for Yes at 45.
  EXPECT_EQ(std::pair(t.console.screen().parked_row(), t.console.screen().parked_column()),
            std::pair(12, 47));

  // Past the right end nothing is current; the caller wraps.
  t.backend.PushScan(scan::kRight);
  // Right from button 2, the last of the range 1 to 2, gives 3, one past it, and both buttons are
  // then drawn in their normal colour.
  kit.RunButtons(current, 1, 2, chosen);
  EXPECT_EQ(current, 3);
  EXPECT_TRUE(AttrsAre(t.console, 12, 31, 8, 121));
  EXPECT_TRUE(AttrsAre(t.console, 12, 45, 9, 121));

  // With nothing waiting the poll blocks for input rather than returning.
  EXPECT_THROW(kit.RunButtons(current, 1, 2, chosen), ScriptExhausted);

  // Closing the window that holds the buttons also switches mouse reports off and takes the parked
  // cursor off the label.
  kit.CloseWindow(1);
  EXPECT_FALSE(t.backend.mouse_reporting());
  EXPECT_EQ(t.console.screen().parked_row(), 0);
}

TEST(Buttons, APressedButtonShowsItsNormalColourSwapped) {
  TestConsole t;
  t.backend.PushMouse({12, 48, MouseEvent::Action::kPress, 1}, 1.0);
  t.backend.PushMouse({12, 48, MouseEvent::Action::kRelease, 1}, 2.0);
  WindowKit kit(t.console);
  OpenTwoButtonWindow(kit);
  int current = 1, chosen = 0;
  // This call returns on the press alone. Nothing is chosen and No stays current, though Yes is
  // drawn as held down.
  kit.RunButtons(current, 1, 2, chosen);
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(current, 1);
  // The two hexadecimal digits change places, which exchanges foreground and background.
  constexpr std::uint8_t kSwapped = 0x97;  // 121 is 0x79
  for (int row = 11; row <= 13; ++row) {
    EXPECT_TRUE(AttrsAre(t.console, row, 45, 9, kSwapped)) << row;
    EXPECT_TRUE(AttrsAre(t.console, row, 31, 8, 241)) << row;
  }
  // The second call gets only the release, so the kit has to remember between calls which button
  // was pressed.
  kit.RunButtons(current, 1, 2, chosen);
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(current, 2);
  EXPECT_TRUE(AttrsAre(t.console, 12, 45, 9, 241)) << "released: drawn current";
  EXPECT_TRUE(AttrsAre(t.console, 12, 31, 8, 121));
}

// The print question of the results display, through the Yes/No dialog as the display asks it:
// " No " is button 1 (columns 31 to 38), " Yes " button 2 (columns 45 to 53).
YesNoAnswer AskPrintQuestion(WindowKit& kit) {
  // With Yes on the right, No comes first from the left and is current when the question opens.
  return AskYesNoInWindow(kit, kQuestion, 1, YesButton::kRight);
}

TEST(PrintQuestion, IsDrawnExactly) {
  TestConsole t;
  FillPattern(t.console);
  t.backend.set_record_frames(true);
  // Right at 1.0 and Esc at 2.0 part the script into two waits, and the frames at 0.5 and 1.5 fall
  // in the middle of each.
  t.backend.PushScan(scan::kRight, 1.0);
  t.backend.PushChar(keych::kEscape, 2.0);
  WindowKit kit(t.console);
  EXPECT_EQ(AskPrintQuestion(kit), YesNoAnswer::kNoChoice);
  // While it waits: No current at first, Yes after Right.
  const Screen* no_current = t.backend.FrameAt(0.5);
  const Screen* yes_current = t.backend.FrameAt(1.5);
  ASSERT_NE(no_current, nullptr);
  ASSERT_NE(yes_current, nullptr);

  const std::string rule(33, '\xC4');
  const std::string blank(33, ' ');
  // The rule is the label and a blank on either side: 4 + 2 cells for " No ", 5 + 2 for " Yes ".
  const std::string no_top = "\xC9" + std::string(6, '\xCD') + "\xBB";
  const std::string yes_top = "\xC9" + std::string(7, '\xCD') + "\xBB";
  const std::string no_bottom = "\xC8" + std::string(6, '\xCD') + "\xBC";
  const std::string yes_bottom = "\xC8" + std::string(7, '\xCD') + "\xBC";
  // From row 8 down, hence the index row - 8 below. Each line is 35 cells; the button rows add up
  // as 1 + 5 + 8 + 6 + 9 + 5 + 1.
  const std::string expected[] = {
      "\xDA" + rule + "\xBF",
      "\xB3  " + kQuestion + "  \xB3",
      "\xB3" + blank + "\xB3",
      "\xB3     " + no_top + "      " + yes_top + "     \xB3",
      "\xB3     \xBA  No  \xBA      \xBA  Yes  \xBA     \xB3",
      "\xB3     " + no_bottom + "      " + yes_bottom + "     \xB3",
      "\xC0" + rule + "\xD9",
  };
  // Moving to Yes may change colours only, so both frames are held to the same text.
  for (const Screen* shown : {no_current, yes_current}) {
    const char* when = shown == no_current ? "No current" : "Yes current";
    for (int row = 8; row <= 14; ++row)
      EXPECT_EQ(TextAt(*shown, row, 25, 35), expected[row - 8]) << when << ", row " << row;
    for (int row : {8, 9, 10, 14}) EXPECT_TRUE(AttrsAre(*shown, row, 25, 35, 116)) << when << row;
    for (int row = 11; row <= 13; ++row) {
      // The window's colour must reach right up to the buttons: six cells before No, six between
      // the two and six after Yes.
      EXPECT_TRUE(AttrsAre(*shown, row, 25, 6, 116)) << when << ", row " << row;
      EXPECT_TRUE(AttrsAre(*shown, row, 39, 6, 116)) << when << ", row " << row;
      EXPECT_TRUE(AttrsAre(*shown, row, 54, 6, 116)) << when << ", row " << row;
    }
  }
  for (int row = 11; row <= 13; ++row) {
    EXPECT_TRUE(AttrsAre(*no_current, row, 31, 8, 241)) << "No, row " << row;
    EXPECT_TRUE(AttrsAre(*no_current, row, 45, 9, 121)) << "Yes, row " << row;
    EXPECT_TRUE(AttrsAre(*yes_current, row, 31, 8, 121)) << "No, row " << row;
    EXPECT_TRUE(AttrsAre(*yes_current, row, 45, 9, 241)) << "Yes, row " << row;
  }
}

// The keys the dialog's own tests leave out (yes_no_dialog_test.cpp has Enter, Right Enter,
// Right past the right button, Esc and Left on the left button).
TEST(PrintQuestion, KeysMoveAndChoose) {
  // A key is either a character with scan code 0 or, like the arrows, a scan code with character
  // 0.
  const KeyPress left{0, scan::kLeft}, right{0, scan::kRight};
  const KeyPress enter{keych::kEnter, 0}, esc{keych::kEscape, 0};
  struct Case {
    std::string name;
    std::vector<KeyPress> keys;
    YesNoAnswer answer;
  } cases[] = {
      {"Right Left Enter", {right, left, enter}, YesNoAnswer::kNo},
      {"Right Esc", {right, esc}, YesNoAnswer::kNoChoice},
      {"other keys do nothing", {{'y', 0}, {0, scan::kUp}, {' ', 0}, enter}, YesNoAnswer::kNo},
  };
  for (const Case& c : cases) {
    TestConsole t;
    for (KeyPress key : c.keys) t.backend.PushKey(key);
    WindowKit kit(t.console);
    EXPECT_EQ(AskPrintQuestion(kit), c.answer) << c.name;
    // An empty script shows that the dialog read each key, the ignored ones too, and did not
    // answer before the last. This dialog gives Yes no hot key: the y is passed over and Enter
    // then takes No.
    EXPECT_TRUE(t.backend.script_empty()) << c.name;
  }
}

TEST(PrintQuestion, TheMouseChoosesWithAPressAndReleaseOnTheSameButton) {
  using Action = MouseEvent::Action;
  // The buttons' frames count as part of them: row 11, column 31 is the top left corner of No, and
  // row 13, column 53 the bottom right corner of Yes. Column 40 lies in the gap between columns 38
  // and 45.
  struct Case {
    std::string name;
    std::vector<MouseEvent> events;  // Esc follows
    YesNoAnswer answer;
  } cases[] = {
      {"a click on Yes",
       {{12, 48, Action::kPress, 1}, {12, 48, Action::kRelease, 1}},
       YesNoAnswer::kYes},
      {"a click on the frame of No",
       {{11, 31, Action::kPress, 1}, {11, 31, Action::kRelease, 1}},
       YesNoAnswer::kNo},
      {"a single click event on Yes", {{13, 53, Action::kClick, 1}}, YesNoAnswer::kYes},
      {"a click beside the buttons",
       {{12, 40, Action::kPress, 1}, {12, 40, Action::kRelease, 1}},
       YesNoAnswer::kNoChoice},
      {"the right button",
       {{12, 48, Action::kPress, 3}, {12, 48, Action::kRelease, 3}},
       YesNoAnswer::kNoChoice},
      {"pressed on Yes, released on No",
       {{12, 48, Action::kPress, 1}, {12, 34, Action::kRelease, 1}},
       YesNoAnswer::kNoChoice},
      {"a release without a press", {{12, 48, Action::kRelease, 1}}, YesNoAnswer::kNoChoice},
  };
  for (const Case& c : cases) {
    TestConsole t;
    for (const MouseEvent& event : c.events) t.backend.PushMouse(event);
    // Esc ends the dialog when the mouse chose nothing, giving kNoChoice. After a click that
    // counts it stays unread, so this test does not ask for an empty script.
    t.backend.PushChar(keych::kEscape, 1.0);
    WindowKit kit(t.console);
    EXPECT_EQ(AskPrintQuestion(kit), c.answer) << c.name;
  }
}

TEST(PrintQuestion, ClosesOverTheScreenItCovered) {
  TestConsole t;
  FillPattern(t.console);
  const Screen before = t.console.screen();
  // Yes is made current before the click on No, so the answer must come from where the mouse
  // points and not from the current button.
  t.backend.PushScan(scan::kRight);
  t.backend.PushClick(12, 33);
  WindowKit kit(t.console);
  EXPECT_EQ(AskPrintQuestion(kit), YesNoAnswer::kNo);
  EXPECT_TRUE(SameCells(t.console.screen(), before));
  EXPECT_FALSE(t.backend.mouse_reporting());
}

}  // namespace
}  // namespace partshare
