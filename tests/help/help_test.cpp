/*
 * Runs the help viewer on a scripted console. The keys are queued, each with the moment it
 * arrives, before ShowHelp is called, because the call lasts until Esc is read. The tests then
 * look back at frames recorded between two keys, or at the screen left behind, and compare them
 * with the text from HelpLines. A page shows sixteen entries, in rows 5 to 20 and columns 13 to
 * 69.
 */
#include "help/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/kit/window_kit.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::AttrsAre;
using testing::Cp437;
using testing::RowsMatch;
using testing::TestConsole;

constexpr std::uint8_t kBlueOnCyan = MakeAttribute(1, 11);

TEST(HelpLines, EightyOneEntriesThatFitTheWindow) {
  const std::vector<std::string> lines = HelpLines();
  // A fatal check, since the fixed indexes below reach entry 80 and would run past a shorter list.
  ASSERT_EQ(lines.size(), 81u);
  // 57 is the room between the border in column 12 and the bar in column 70.
  for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_LE(lines[k].size(), 57u) << "entry " << k;
  for (int credit : {70, 73, 74, 75, 76})
    EXPECT_FALSE(lines[static_cast<std::size_t>(credit)].empty()) << "credit line " << credit;
  // Together with the credit lines above, this settles each entry from 68 to 80, so text slipped
  // by one place shows up.
  for (int empty : {2, 6, 11, 16, 21, 68, 69, 71, 72, 77, 78, 79, 80})
    EXPECT_EQ(lines[static_cast<std::size_t>(empty)], "") << "entry " << empty;
}

class HelpViewer : public ::testing::Test {
 protected:
  void SetUp() override { t_.backend.set_record_frames(true); }
  TestConsole t_;
  // Built on the console inside t_, so t_ has to be declared first: members are constructed in the
  // order of their declaration.
  WindowKit kit_{t_.console};
};

TEST_F(HelpViewer, TheFirstPageOverTheRedBackground) {
  t_.backend.PushChar('\x1b', 1);
  ShowHelp(t_.console, kit_);
  // Half way to the Esc at 1, so the page is still up.
  const Screen* page = t_.backend.FrameAt(0.5);
  ASSERT_NE(page, nullptr);
  const std::string rows = Cp437(
      "\n"
      "\n"
      "\n"
      "           ╔═══════════════╡ VORANTIQUELLASTRIDE 1.0 ╞═══════════════╗\n"
      "           ║                                                         ↑\n"
      "           ║                          HELP                           █\n"
      "           ║                                                         ▒\n"
      "           ║                                                         ▒\n"
      "           ║                                                         ▒\n"
      "           ║                                                         ▒\n"
      "           ║                                                         ▒\n"
      "           ║ Scroll through HELP by...                               ▒\n"
      "           ║    1. Pressing PgUp, PgDn, HOME, or END.                ▒\n"
      "           ║    2. Placing mouse cursor before or after              ▒\n"
      "           ║    scroll pointer AND clicking left mouse button.       ▒\n"
      "           ║                                                         ▒\n"
      "           ║                                                         ▒\n"
      "           ║                                                         ▒\n"
      "           ║                                                         ▒\n"
      "           ║                                                         ↓\n"
      "           ╚═════════════════════════════════════════════════════════╝\n"
      "\n"
      "\n"
      "\n"
      "                              Press ESC to exit.\n");
  EXPECT_TRUE(RowsMatch(*page, 1, rows));
  for (int row : {1, 3, 22, 24}) EXPECT_TRUE(AttrsAre(*page, row, 1, 80, 71)) << row;
  // The window takes columns 12 to 70, which leaves 11 columns of background on its left and 10 on
  // its right.
  for (int row = 4; row <= 21; ++row) {
    EXPECT_TRUE(AttrsAre(*page, row, 1, 11, 71)) << row;
    EXPECT_TRUE(AttrsAre(*page, row, 71, 10, 71)) << row;
  }
  for (int row = 5; row <= 20; ++row) {
    EXPECT_TRUE(AttrsAre(*page, row, 12, 58, 18)) << row;
    EXPECT_TRUE(AttrsAre(*page, row, 70, 1, 3)) << "the bar, row " << row;
  }
  EXPECT_TRUE(AttrsAre(*page, 25, 1, 80, kBlueOnCyan));
}

TEST_F(HelpViewer, EndShowsTheLastPageAndHomeTheFirst) {
  t_.backend.PushScan(scan::kEnd, 1);
  t_.backend.PushScan(scan::kHome, 2);
  t_.backend.PushChar('\x1b', 3);
  ShowHelp(t_.console, kit_);
  const std::vector<std::string> lines = HelpLines();
  const Screen* last = t_.backend.FrameAt(1.5);
  ASSERT_NE(last, nullptr);
  // Entries 64 to 79.
  const std::string rows =
      "           \xBA                                                         \x18\n"
      "           \xBA Two files are created by this program :                 \xB1\n"
      "           \xBA               1. PARTDAT.DAT : Set-up Data              \xB1\n"
      "           \xBA               2. PARTEND.DAT : Results data             \xB1\n";
  EXPECT_TRUE(RowsMatch(*last, 5, rows));
  // An entry stands in row entry - 59: 68 in row 9, 79 in row 20. The blanks fill it up to 57
  // characters, so remains of the first page behind a shorter line would be caught.
  for (int entry = 68; entry <= 79; ++entry)
    EXPECT_EQ(testing::TextAt(*last, entry - 59, 13, 57),
              lines[static_cast<std::size_t>(entry)] +
                  std::string(57 - lines[static_cast<std::size_t>(entry)].size(), ' '))
        << "entry " << entry;
  // The arrows hold rows 5 and 20 of this column, so row 19 is the lowest place the thumb can
  // take.
  EXPECT_EQ(last->at(19, 70).ch, 219) << "the thumb at the bottom of the track";
  EXPECT_EQ(last->at(20, 70).ch, 25);

  const Screen* first = t_.backend.FrameAt(2.5);
  ASSERT_NE(first, nullptr);
  // Of these 58 characters the last is the thumb in column 70; the 57 before it are the 31 of
  // entry 1 and 26 blanks.
  EXPECT_EQ(testing::TextAt(*first, 6, 13, 58), lines[1] + std::string(26, ' ') + "\xDB");
}

TEST_F(HelpViewer, EscOnTheFirstPageLeavesAClearedScreen) {
  t_.backend.PushChar('\x1b');
  ShowHelp(t_.console, kit_);
  // The Esc was taken from the script, not left for the next reader of the keyboard.
  EXPECT_TRUE(t_.backend.script_empty());
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(testing::Trimmed(testing::Row(t_.console, row)), "") << row;
    EXPECT_TRUE(AttrsAre(t_.console, row, 1, 80, kBlueOnCyan)) << row;
  }
  EXPECT_EQ(kit_.FindWindow(7), nullptr);
  EXPECT_EQ(kit_.FindWindow(8), nullptr);
  EXPECT_FALSE(t_.backend.mouse_reporting());
}

}  // namespace
}  // namespace partshare
