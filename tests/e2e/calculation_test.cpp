// A whole monthly calculation typed into the real program: the figures, the payments, the
// results on the screen and in partend.dat, the print question, and back to the menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program_screens.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReEnter = "Do you wish to re-enter figures?   Type (Y)es or (N)o";

TEST(MonthlyCalculation, FromTheMenuToTheResultsAndBack) {
  PtyTerminal t;
  // Two doctors, half of the shared expenses divided equally.
  WriteFile(fs::path(t.Directory()) / "partdat.dat", "2,50\r\n\"ONE\"\r\n\"TWO\"\r\n");
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ReachMonthPrompt(t)) << t.Dump();

  t.SendText("january");
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitForText(5, 33, "REPORT FOR JANUARY") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(12, 12, 16), "Dr. ONE's Salary");
  EXPECT_EQ(t.Text(13, 12, 16), "Dr. TWO's Salary");
  for (const char* amount : {"10,000", "2,000", "3,000"}) {
    t.SendText(amount);
    t.SendKey(VTERM_KEY_ENTER);
  }
  ASSERT_TRUE(t.WaitForText(23, 13, kReEnter) && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(8, 51, 6), "10,000");
  EXPECT_EQ(t.Text(13, 51, 5), "3,000");
  t.SendText("n");
  ASSERT_TRUE(t.WaitForText(23, 13, "Are there any Deductible Expenses? Type (Y)es or (N)o") &&
              t.Settle())
      << t.Dump();
  t.SendText("n");

  ASSERT_TRUE(t.WaitForText(8, 1, "PAYMENTS TO Dr. ONE  ") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(3, 30, 20), " PAYMENTS TO DOCTORS");
  for (const char* amount : {"6000", "14000"}) {
    t.SendText(amount);
    t.SendKey(VTERM_KEY_ENTER);
  }
  ASSERT_TRUE(t.WaitForText(23, 13, kReEnter) && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Text(12, 1, 21), "PAYMENTS TO Dr. TWO  ");
  t.SendText("n");

  // Expenses 10,000 less salaries 5,000 leave 5,000 shared: 1,250 each equally, 2,500 by
  // payments (0.3 and 0.7).
  ASSERT_TRUE(t.WaitForText(23, 60, "PRESS ANY KEY ...", 10) && t.Settle()) << t.Dump();
  struct Line {
    int row;
    int column;
    std::string text;
  };
  const std::vector<Line> lines = {
      {6, 1, "RESULTS FOR JANUARY"},
      {7, 10, "TOTAL PAYMENTS "},
      {7, 40, "      $20,000.00"},
      {8, 40, "      $10,000.00"},
      {9, 10, "TOTAL PROFIT(LOSS) "},
      {9, 40, "      $10,000.00"},
      {11, 1, "Dr. ONE"},
      {12, 5, "SHARE OF EXPENSES"},
      {12, 40, "       $4,000.00"},
      {13, 7, "PERCENT OF EXPENSES"},
      {13, 40, "           40.0%"},
      {14, 40, "       $2,000.00"},
      {15, 5, "SHARE OF PROFIT"},
      {15, 40, "       $2,000.00"},
      {16, 1, "Dr. TWO"},
      {17, 40, "       $6,000.00"},
      {18, 40, "           60.0%"},
      {19, 40, "       $8,000.00"},
      {20, 40, "       $8,000.00"},
  };
  for (const Line& line : lines)
    EXPECT_EQ(t.Text(line.row, line.column, static_cast<int>(line.text.size())), line.text)
        << "row " << line.row << ", column " << line.column;
  EXPECT_EQ(t.Colours(6, 1, 80), "15/1");
  EXPECT_EQ(ReadFile(fs::path(t.Directory()) / "partend.dat"),
            "20000,10000,10000,\"JANUARY\"\r\n4000,2000,2000\r\n6000,8000,8000\r\n");

  // A key, then the print question.
  t.SendText(" ");
  // The question in a window over rows 8 to 14, columns 25 to 59, with " No " and " Yes "
  // buttons side by side.
  ASSERT_TRUE(t.WaitForText(9, 28, " PRINT RESULTS?    YES OR NO ") && t.Settle()) << t.Dump();
  EXPECT_EQ(t.Colours(9, 25, 59), "4/7");
  EXPECT_EQ(t.Text(12, 33, 4), " No ");
  EXPECT_EQ(t.Text(12, 47, 5), " Yes ");
  // The current button in its current colour (blinking blue on light grey), the other in its
  // normal colour; Right and Left move between them, and Enter takes " No ".
  auto current_is = [&](int button) {
    return t.Colours(12, 31, 38) == (button == 1 ? "1/7*" : "9/7") &&
           t.Colours(12, 45, 53) == (button == 2 ? "1/7*" : "9/7");
  };
  EXPECT_TRUE(current_is(1)) << t.Dump();
  t.SendKey(VTERM_KEY_RIGHT);
  EXPECT_TRUE(t.WaitFor([&] { return current_is(2); })) << t.Dump();
  t.SendKey(VTERM_KEY_LEFT);
  EXPECT_TRUE(t.WaitFor([&] { return current_is(1); })) << t.Dump();
  t.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(t.WaitFor([&] { return MenuShown(t); })) << t.Dump();
  EXPECT_EQ(HighlightedItem(t), 1);

  // Leave, start the program again on the same two files, and redisplay the results.
  const std::string settings = ReadFile(fs::path(t.Directory()) / "partdat.dat");
  const std::string results = ReadFile(fs::path(t.Directory()) / "partend.dat");
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_EQ(t.WaitExit(), ExitedWith(0));

  // The calculation is in the history beside the two files.
  const PlainRun history = RunWithoutTerminal(
      {"/bin/sh", "-c", "cd '" + t.Directory() + "' && exec '" + ProgramPath() + "' history"});
  EXPECT_EQ(history.exit, ExitedWith(0)) << history.err;
  EXPECT_TRUE(history.out.starts_with("1\t") &&
              history.out.find("\tmonthly\tJANUARY\t2\t20000\t10000\t20") != std::string::npos &&
              history.out.ends_with("-01\t\n"))
      << history.out;

  // On the terminal the program requires, each calculation is one line, a void one with its
  // mark at the end.
  {
    const std::string in_folder = "cd '" + t.Directory() + "' && '" + ProgramPath() + "' ";
    const PlainRun marked =
        RunWithoutTerminal({"/bin/sh", "-c", in_folder + "void 1 'typed twice'"});
    ASSERT_EQ(marked.exit, ExitedWith(0)) << marked.err;
    PtyOptions listing;
    listing.directory = t.Directory();
    listing.argv = {ProgramPath(), "history"};
    PtyTerminal list(listing);
    ASSERT_EQ(list.WaitExit(), ExitedWith(0)) << list.Dump();
    EXPECT_TRUE(list.RowText(1).starts_with("No.  Period")) << list.Dump();
    EXPECT_TRUE(list.RowText(2).starts_with("  1  20")) << list.Dump();
    EXPECT_NE(list.RowText(2).find("JANUARY"), std::string::npos) << list.Dump();
    EXPECT_NE(list.RowText(2).find("20,000.00  10,000.00  VOID"), std::string::npos) << list.Dump();
    EXPECT_EQ(list.RowText(3).find_first_not_of(' '), std::string::npos) << list.Dump();
  }

  PtyTerminal again;
  WriteFile(fs::path(again.Directory()) / "partdat.dat", settings);
  WriteFile(fs::path(again.Directory()) / "partend.dat", results);
  ASSERT_TRUE(ReachMenu(again)) << again.Dump();
  for (int k = 0; k < 4; ++k) again.SendKey(VTERM_KEY_DOWN);
  again.SendKey(VTERM_KEY_ENTER);
  ASSERT_TRUE(again.WaitForText(23, 60, "PRESS ANY KEY ...") && again.Settle()) << again.Dump();
  EXPECT_EQ(again.Text(6, 1, 19), "RESULTS FOR JANUARY");
  for (const Line& line : lines)
    EXPECT_EQ(again.Text(line.row, line.column, static_cast<int>(line.text.size())), line.text)
        << "redisplayed row " << line.row << ", column " << line.column;
  EXPECT_EQ(ReadFile(fs::path(again.Directory()) / "partend.dat"), results)
      << "a redisplay writes nothing";
}

}  // namespace
}  // namespace partshare::e2e
