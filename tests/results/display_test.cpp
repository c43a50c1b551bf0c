/*
 * Runs the results screen on a headless console with scripted keys and clicks, then compares the
 * characters, colours and timing of what was shown. A test writes the two data files, queues its
 * input, calls ShowResults and examines the final screen or the recorded frames. When the script
 * runs dry at a wait for input, ScriptExhausted is thrown and the screen stays as it stood, which
 * is how many tests stop at a chosen prompt. Frames must be switched on before the call for the
 * tests that look back at earlier pages or moments.
 */
#include "results/display.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "console/kit/window_kit.h"
#include "console/print_channel.h"
#include "console/recovery.h"
#include "settings/settings.h"
#include "support/screen_test_support.h"
#include "support/test_support.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;
using testing::AttrsAre;
using testing::TestConsole;
using testing::TextAt;

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kEnter = 13;

// Each test runs in a fresh directory of its own, where the data files live.
class ResultsDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing data file leads to the default settings being written; the test without any files
    // depends on this.
    t_.console.recovery().set_missing_file([this] { CreateDefaultSettings(t_.console); });
    t_.backend.set_record_frames(true);
  }
  void WriteFile(const char* name, const std::string& bytes) { scratch_.Write(name, bytes); }
  // Doctors DOC1..DOCn; for doctor i the results i x 1000, i x 100 and i x 10.
  void WriteDoctors(int n) {
    // For n = 2 the settings are "2,50" followed by "DOC1" and "DOC2", and the second doctor's
    // results line is "2000,200,20". The different sizes show which doctor and which column a
    // figure came from.
    std::string settings = std::to_string(n) + ",50\r\n";
    std::string results = "20000,10000,10000,\"JUNE\"\r\n";
    for (int i = 1; i <= n; ++i) {
      settings += "\"DOC" + std::to_string(i) + "\"\r\n";
      results += std::to_string(i * 1000) + "," + std::to_string(i * 100) + "," +
                 std::to_string(i * 10) + "\r\n";
    }
    WriteFile("partdat.dat", settings);
    WriteFile("partend.dat", results);
  }

  // Declared first so that the directory exists before the console and is removed after it. The
  // kit is built on the console, so it comes last.
  testing::ScratchDirectory scratch_{"partshare-display"};
  TestConsole t_;
  WindowKit kit_{t_.console};
};

using testing::Trimmed;

using testing::SameCells;

// The pages shown: the last frame of each pause, then the screen as it stands now.
std::vector<Screen> PagesShown(const TestConsole& t) {
  std::vector<Screen> pages;
  for (const HeadlessBackend::Frame& frame : t.backend.frames()) {
    // The text at the lower right marks a pause; frames without it are passed over.
    if (TextAt(frame.screen, 23, 69, 10) != "PAUSING...") continue;
    // One pause can be recorded as several frames with equal cells, and comparing each with the
    // page kept last counts it once.
    if (pages.empty() || !SameCells(pages.back(), frame.screen)) pages.push_back(frame.screen);
  }
  // The last page waits for a key instead of pausing, so it is taken from the live screen.
  pages.push_back(t.console.screen());
  return pages;
}

// A row laid out as texts at columns, for comparing against a shown row.
std::string Laid(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row;
  for (const auto& [column, text] : parts) {
    // Columns count from 1, so a text at column 5 follows four blanks. "SHARE OF EXPENSES" then
    // ends at length 21, and the row is padded to 39 before the amount at column 40. Parts must
    // run from left to right without overlapping, because resize would cut a row that is already
    // longer.
    row.resize(std::size_t(column - 1), ' ');
    row += text;
  }
  return row;
}

// `row` is the middle line of the banner: the left side of its double frame at column 24, in code
// page 437, and the 19 letters from column 30.
bool BannerAt(const Screen& screen, int row) {
  return TextAt(screen, row, 24, 1) == "\xBA" &&
         TextAt(screen, row, 30, 19) == "VORANTIQUELLASTRIDE";
}

TEST_F(ResultsDisplay, OnePage) {
  WriteFile("partdat.dat", "2,50\r\n\"SMITH\"\r\n\"JONES\"\r\n");
  WriteFile("partend.dat", "20000,10000,10000,\"JANUARY\"\r\n4000,2000,2000\r\n6000,8000,8000\r\n");
  EXPECT_THROW(ShowResults(t_.console, kit_), ScriptExhausted);  // waiting for the key
  const Screen& s = t_.console.screen();
  EXPECT_TRUE(BannerAt(s, 4));
  // The first entry is screen row 6 and the last is row 23. The percentages are each share of the
  // 10,000 total: 4,000 gives 40.0% and 6,000 gives 60.0%.
  const std::vector<std::string> rows = {
      "RESULTS FOR JANUARY",
      Laid({{10, "TOTAL PAYMENTS "}, {40, "      $20,000.00"}}),
      Laid({{10, "TOTAL EXPENSES"}, {40, "      $10,000.00"}}),
      Laid({{10, "TOTAL PROFIT(LOSS) "}, {40, "      $10,000.00"}}),
      "",
      "Dr. SMITH",
      Laid({{5, "SHARE OF EXPENSES"}, {40, "       $4,000.00"}}),
      Laid({{7, "PERCENT OF EXPENSES"}, {40, "           40.0%"}}),
      Laid({{5, "ACTUAL PROFIT(LOSS)"}, {40, "       $2,000.00"}}),
      Laid({{5, "SHARE OF PROFIT"}, {40, "       $2,000.00"}}),
      "Dr. JONES",
      Laid({{5, "SHARE OF EXPENSES"}, {40, "       $6,000.00"}}),
      Laid({{7, "PERCENT OF EXPENSES"}, {40, "           60.0%"}}),
      Laid({{5, "ACTUAL PROFIT(LOSS)"}, {40, "       $8,000.00"}}),
      Laid({{5, "SHARE OF PROFIT"}, {40, "       $8,000.00"}}),
      "",
      "",
      Laid({{60, "PRESS ANY KEY ..."}}),
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Trailing blanks are removed but leading ones stay, so the indentation is compared too.
    EXPECT_EQ(Trimmed(s.RowText(int(k) + 6)), rows[k]) << "row " << k + 6;
  }
  for (int row : {1, 2, 24, 25}) EXPECT_EQ(Trimmed(s.RowText(row)), "") << row;
  EXPECT_TRUE(AttrsAre(s, 1, 1, 80, MakeAttribute(15, 9)));
  EXPECT_TRUE(AttrsAre(s, 20, 1, 80, MakeAttribute(15, 9)));
  EXPECT_TRUE(AttrsAre(s, 23, 60, 17, MakeAttribute(14, 9)));
  EXPECT_EQ(t_.backend.tones().size(), 86u) << "the rising tone";
}

TEST_F(ResultsDisplay, PagesForOneToNineDoctors) {
  struct Page {
    std::vector<int> doctor_rows;  // rows of "Dr. DOCk" for the doctors on the page, in order
    int first_doctor;
  };
  struct Case {
    int n;
    int banner_row;  // middle line of the banner on page 1
    // A doctor's block takes five rows, hence the steps of 5. Nine doctors are split 3, 4 and 2.
    // Seven fill pages of 3 and 4 and leave the third page to the prompt, so its list is empty and
    // its first_doctor is not used.
    std::vector<Page> pages;
  } cases[] = {
      {1, 4, {{{11}, 1}}},
      {3, 2, {{{9, 14, 19}, 1}}},
      {4, 2, {{{9, 14, 19}, 1}, {{4}, 4}}},
      {6, 2, {{{9, 14, 19}, 1}, {{4, 9, 14}, 4}}},
      {7, 2, {{{9, 14, 19}, 1}, {{3, 8, 13, 18}, 4}, {{}, 8}}},
      {9, 2, {{{9, 14, 19}, 1}, {{3, 8, 13, 18}, 4}, {{6, 11}, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " doctors");
    WriteDoctors(c.n);
    // A new console for each case keeps its frames apart from those of the case before, while the
    // data files in the shared directory are overwritten.
    TestConsole t;
    t.backend.set_record_frames(true);
    WindowKit kit(t.console);
    EXPECT_THROW(ShowResults(t.console, kit), ScriptExhausted);
    const std::vector<Screen> pages = PagesShown(t);
    // Stops the test on a mismatch, because the loop below indexes both lists with the same
    // number.
    ASSERT_EQ(pages.size(), c.pages.size());
    EXPECT_TRUE(BannerAt(pages[0], c.banner_row));

    for (std::size_t p = 0; p < pages.size(); ++p) {
      const Screen& s = pages[p];
      const Page& expected = c.pages[p];
      // Every row holding a doctor's name, in order from the top.
      std::vector<int> rows;
      for (int row = 1; row <= 24; ++row)
        if (TextAt(s, row, 1, 7) == "Dr. DOC") rows.push_back(row);
      EXPECT_EQ(rows, expected.doctor_rows) << "page " << p + 1;
      for (std::size_t k = 0; k < rows.size(); ++k) {
        const int doctor = expected.first_doctor + int(k);
        // One column is enough for the number, since no case goes beyond nine doctors.
        EXPECT_EQ(TextAt(s, rows[k], 8, 1), std::to_string(doctor)) << "page " << p + 1;
        // The share of profit is the last line of a block, four rows below the name, so finding it
        // shows that the block was not split between pages.
        EXPECT_EQ(TextAt(s, rows[k] + 4, 5, 15), "SHARE OF PROFIT") << "page " << p + 1;
      }
      const bool last = p + 1 == pages.size();
      if (last) {
        EXPECT_EQ(TextAt(s, 23, 60, 17), "PRESS ANY KEY ...") << "page " << p + 1;
      } else {
        EXPECT_EQ(TextAt(s, 23, 69, 10), "PAUSING...") << "page " << p + 1;
      }
    }
    if (c.n == 7) {  // the key prompt alone on the last page
      for (int row = 1; row <= 25; ++row) {
        if (row == 23) continue;
        EXPECT_EQ(Trimmed(pages[2].RowText(row)), "") << "row " << row;
      }
    }
  }
}

TEST_F(ResultsDisplay, PausesLastFiveSecondsAndAKeyEndsOneAndTheNextWait) {
  WriteDoctors(9);
  EXPECT_THROW(ShowResults(t_.console, kit_), ScriptExhausted);
  std::vector<double> pause_times;
  const Screen* paused = nullptr;
  for (const HeadlessBackend::Frame& frame : t_.backend.frames()) {
    if (TextAt(frame.screen, 23, 69, 10) != "PAUSING...") continue;
    // A time is noted when the paused picture changes, so it is the start of a pause and not one
    // of its later frames.
    if (!paused || !SameCells(*paused, frame.screen)) pause_times.push_back(frame.time);
    paused = &frame.screen;
  }
  // Nine doctors fill three pages, with a pause after each of the first two. No key is queued, so
  // the first pause runs its full length.
  ASSERT_EQ(pause_times.size(), 2u);
  EXPECT_NEAR(pause_times[1] - pause_times[0], 5.0, 1e-9);

  // Four doctors, a key during the only pause: the pause ends, and the key prompt after page
  // 2 takes that key at once, so the print question stands on the screen a second later.
  TestConsole t;
  t.backend.set_record_frames(true);
  WindowKit kit(t.console);
  WriteDoctors(4);
  // The time comes from the first run: four doctors also put three on page 1, so the pause is
  // expected at the same moment. This key arrives one second into it.
  t.backend.PushChar('x', pause_times[0] + 1);
  // Esc comes much later to close the print question, so that ShowResults returns instead of
  // running out of script.
  t.backend.PushChar(kEsc, pause_times[0] + 100);
  ShowResults(t.console, kit);
  // Two seconds after the pause began, an uninterrupted pause would still have three to run, so
  // seeing the question here proves that the key cut it short.
  const Screen* shown = t.backend.FrameAt(pause_times[0] + 2);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(TextAt(*shown, 9, 28, 29), " PRINT RESULTS?    YES OR NO ");
  EXPECT_EQ(TextAt(t.console, 21, 1, 41), "You've exited without making a selection.");
}

TEST_F(ResultsDisplay, ZerosWithoutAResultsFileAndTheDefaultsWithoutSettings) {
  EXPECT_THROW(ShowResults(t_.console, kit_), ScriptExhausted);
  const Console& c = t_.console;
  // Without a results file the period's label is empty, so nothing follows the heading.
  EXPECT_EQ(Trimmed(c.screen().RowText(6)), "RESULTS FOR");
  EXPECT_EQ(TextAt(c, 7, 40, 16), "           $0.00");
  EXPECT_EQ(TextAt(c, 11, 1, 11), "Dr. No Name");
  EXPECT_EQ(TextAt(c, 13, 40, 16), "            0.0%");
  EXPECT_EQ(TextAt(c, 16, 1, 11), "Dr. No Name");
  EXPECT_EQ(TextAt(c, 20, 40, 16), "           $0.00");
  // Opened in binary so that the carriage returns are compared as they are stored.
  std::ifstream settings("partdat.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_EQ(bytes, "2,100\r\n\"No Name\"\r\n\"No Name\"\r\n");
  // Showing zeros must not create a results file as a side effect.
  EXPECT_FALSE(fs::exists("partend.dat"));
}

TEST_F(ResultsDisplay, PercentagesOfZeroExpensesUseTheDivisor100) {
  WriteFile("partdat.dat", "2,100\r\n\"A\"\r\n\"B\"\r\n");
  WriteFile("partend.dat", "0,0,0,\"X\"\r\n250,0,0\r\n-250,0,0\r\n");
  EXPECT_THROW(ShowResults(t_.console, kit_), ScriptExhausted);
  EXPECT_EQ(TextAt(t_.console, 8, 40, 16), "           $0.00");
  EXPECT_EQ(TextAt(t_.console, 13, 40, 16), "          250.0%");
  // The number has five places before the percent sign: "250.0" fits, but "-250.0" needs six, so
  // it is printed whole with a % in front to mark the overflow and the text grows from 16 to 18
  // columns.
  EXPECT_EQ(TextAt(t_.console, 18, 40, 18), "          %-250.0%");
}

TEST_F(ResultsDisplay, PercentagesBeyondTheLargestDoubleStillShow) {
  // A hand-edited file: the product ExpenseShare x 100 would be infinite.
  WriteFile("partdat.dat", "1,100\r\n\"A\"\r\n");
  WriteFile("partend.dat", "0,0,0,\"X\"\r\n1D+308,0,0\r\n");
  EXPECT_THROW(ShowResults(t_.console, kit_), ScriptExhausted);  // at the key, not before
  // With total expenses of 0 the divisor is 100, so the percentage itself is 1E308, which a double
  // can hold although the product cannot be held. It is far too wide for its field, so the
  // overflow mark comes first.
  EXPECT_EQ(TextAt(t_.console, 13, 40, 11), "          %");
  EXPECT_EQ(TextAt(t_.console, 13, 7, 19), "PERCENT OF EXPENSES");
}

TEST_F(ResultsDisplay, PrintQuestion) {
  WriteDoctors(1);
  // This key answers the prompt under the results, and the empty script then stops the run with
  // the question still open.
  t_.backend.PushChar(kEnter);  // the key prompt
  EXPECT_THROW(ShowResults(t_.console, kit_), ScriptExhausted);
  const Screen& s = t_.console.screen();
  // The window covers rows 8 to 14 and columns 25 to 59: 33 columns inside a single-line frame of
  // code page 437 characters.
  EXPECT_EQ(TextAt(s, 8, 25, 35), "\xDA" + std::string(33, '\xC4') + "\xBF");
  EXPECT_EQ(TextAt(s, 14, 25, 35), "\xC0" + std::string(33, '\xC4') + "\xD9");
  EXPECT_EQ(TextAt(s, 9, 26, 33), "   PRINT RESULTS?    YES OR NO   ");
  EXPECT_TRUE(AttrsAre(s, 8, 25, 35, 116));
  EXPECT_TRUE(AttrsAre(s, 10, 26, 33, 116));
  // The buttons at inside columns 5 and 19 of row 2, double framed; " No " is current.
  EXPECT_EQ(TextAt(s, 11, 31, 8), "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(TextAt(s, 12, 31, 8), "\xBA  No  \xBA");
  EXPECT_EQ(TextAt(s, 12, 45, 9), "\xBA  Yes  \xBA");
  EXPECT_TRUE(AttrsAre(s, 12, 31, 8, 241));
  EXPECT_TRUE(AttrsAre(s, 12, 45, 9, 121));
  // Rows on both sides of the window are blank, so the results were cleared before the question
  // appeared.
  for (int row : {1, 7, 15, 21}) EXPECT_EQ(Trimmed(s.RowText(row)), "") << row;
}

TEST_F(ResultsDisplay, PrintQuestionAnswers) {
  struct Case {
    std::string name;
    std::vector<KeyPress> keys;
    // " No " covers columns 31 to 38 and " Yes " 45 to 53, so the clicks at 33 and 48 fall inside
    // them.
    int click_column;  // a click on the row of the buttons' labels; 0 for none
    bool left_without_choice;
    bool prints;
  } cases[] = {
      {"Enter on No", {{kEnter, 0}}, 0, false, false},
      {"Right, Enter on Yes", {{0, 77}, {kEnter, 0}}, 0, false, true},
      {"Right twice comes back to No", {{0, 77}, {0, 77}, {kEnter, 0}}, 0, false, false},
      {"Esc", {{kEsc, 0}}, 0, true, false},
      {"Left on No", {{0, 75}}, 0, true, false},
      {"a click on No", {}, 33, false, false},
      {"a click on Yes", {}, 48, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole t;
    t.backend.set_record_frames(true);
    WindowKit kit(t.console);
    FaultyPrinterDevice printer({});
    t.console.printer().set_device(printer);
    WriteDoctors(1);
    t.backend.PushChar('k');  // the key prompt
    double at = 10;
    // The time is raised before each push, so the keys arrive at 11, 12, 13 and so on, one second
    // apart.
    for (const KeyPress& key : c.keys) t.backend.PushKey(key, at += 1);
    if (c.click_column) t.backend.PushClick(12, c.click_column, at += 1);
    // A printout ends with a box that waits for one more key; without it the script would run out.
    if (c.prints) t.backend.PushChar('k', at += 1);  // the completion box
    ShowResults(t.console, kit);
    // An empty script shows that each queued input was consumed, so no expected prompt was
    // skipped.
    EXPECT_TRUE(t.backend.script_empty());
    // One doctor: 17 report lines and 49 empty ones.
    EXPECT_EQ(printer.lines().size(), c.prints ? 66u : 0u);
    EXPECT_EQ(printer.reports_ended(), c.prints ? 1 : 0);
    const std::string message = TextAt(t.console, 21, 1, 41);
    EXPECT_EQ(message, c.left_without_choice ? "You've exited without making a selection."
                                             : std::string(41, ' '));
    if (c.left_without_choice) {
      EXPECT_TRUE(AttrsAre(t.console, 21, 1, 41, MakeAttribute(14, 9)));
    }
    EXPECT_EQ(TextAt(t.console, 9, 26, 33), std::string(33, ' ')) << "the window is closed";
    // After a printout its standard recovery is left in force.
    EXPECT_EQ(t.console.recovery().mode(),
              c.prints ? RecoveryMode::kStandard : RecoveryMode::kSkip);
    if (c.name == "Right twice comes back to No") {
      // Right is pressed at 11 and again at 12, so these two moments show the state after each
      // press, before Enter at 13. Attribute 241 marks the current button and 121 shows Yes when
      // it is not current.
      const Screen* on_yes = t.backend.FrameAt(11.5);
      const Screen* back = t.backend.FrameAt(12.5);
      ASSERT_TRUE(on_yes && back);
      EXPECT_TRUE(AttrsAre(*on_yes, 12, 45, 9, 241));
      EXPECT_TRUE(AttrsAre(*back, 12, 31, 8, 241));
      EXPECT_TRUE(AttrsAre(*back, 12, 45, 9, 121));
    }
  }
}

}  // namespace
}  // namespace partshare
