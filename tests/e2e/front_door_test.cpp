// What surrounds the program's screens: its options, the terminals it refuses, colours turned
// off, the cursor style of insert mode, pastes, and the size it asks a small terminal for.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "program_screens.h"
#include "program_version.h"
#include "pty_terminal.h"

namespace partshare::e2e {
namespace {

// Text without a newline comes back whole, because find then gives npos and substr takes
// everything; empty output gives "". A '\r' before the newline is kept, which is why the expected
// CSV header ends in "\r".
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Runs the program once for each row of the table, without a terminal, and checks four things: the
// exit status, the first line on the expected stream, silence on the other stream, and that no
// file was left behind.
TEST(Options, ExitStatusStreamAndFirstLine) {
  const std::string usage = "usage: partshare [--help | --version]";
  // Ends the errors about an unknown command or an unexpected argument; `commands` below ends
  // those about a wrong argument to a history command.
  const std::string all =
      "usage: partshare [--help | --version | history | show N | print N | export | totals | "
      "period N PERIOD | void [--undo] N [REASON] | chart]";
  const std::string commands =
      "usage: partshare history | show N | print N | export | totals | period N PERIOD | void "
      "[--undo] N [REASON] | chart (partshare --help gives their options)";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    bool on_stdout;  // else on standard error
    // Without its newline. Empty means that the stream must stay empty, as for "history" in a
    // folder that has none.
    std::string first_line;
  } cases[] = {
      {{"--help"}, 0, true, usage},
      {{"-h"}, 0, true, usage},
      {{"--version"}, 0, true, "partshare " PARTSHARE_VERSION},
      {{"-V"}, 0, true, "partshare " PARTSHARE_VERSION},
      {{"--colour"}, 2, false, "partshare: unexpected argument \"--colour\"; " + all},
      {{"june"}, 2, false, "partshare: unknown command \"june\"; " + all},
      {{"--help", "-V"}, 2, false, "partshare: unexpected argument \"-V\"; " + all},
      {{""}, 2, false, "partshare: unknown command \"\"; " + all},
      // The history's commands, in a folder without one: nothing is made.
      {{"history"}, 0, true, ""},
      {{"export"},
       0,
       true,
       "number,date,kind,label,doctor,name,payments,salary,expense_share,"
       "percent_of_expenses,profit,profit_share,total_payments,"
       "adjusted_expenses,total_profit,total_expenses,salary_total,"
       "bonus_payments,patient_refunds,other_deductible_expenses,"
       "doctor_count,equal_share_percent,period\r"},
      {{"export", "--format=json"}, 0, true, "{\"format\":1,\"calculations\":["},
      {{"totals"},
       0,
       true,
       "kind\tdoctor\tnames\tcalculations\tperiods\tpayments\texpense_share\t"
       "profit\tprofit_share\treaching_past"},
      {{"history", "1"}, 2, false, "partshare: there is no calculation 1 in parthist.db"},
      {{"history", "--kind", "daily"},
       2,
       false,
       "partshare: unknown kind \"daily\" (monthly, quarterly or yearly); " + commands},
      {{"period", "1", "2026-13"},
       2,
       false,
       "partshare: \"2026-13\" is not a period (a year 2026, a quarter 2026-Q4, a month 2026-12 "
       "or months 2026-11..2027-01); " +
           commands},
      {{"void", "1", "typo"},
       2,
       false,
       "partshare: there is no calculation 1 in parthist.db (partshare history lists them)"},
      {{"show"}, 2, false, "partshare: show takes the number of one calculation; " + commands},
      {{"print", "1", "2"},
       2,
       false,
       "partshare: print takes the number of one calculation; " + commands},
      {{"show", "0"}, 2, false, "partshare: \"0\" is not the number of a calculation; " + commands},
      {{"show", "7"},
       2,
       false,
       "partshare: there is no calculation 7 in parthist.db (partshare history lists them)"},
      {{"export", "--format", "xml"},
       2,
       false,
       "partshare: unknown format \"xml\" (csv or json); " + commands},
      {{"export", "3"}, 2, false, "partshare: there is no calculation 3 in parthist.db"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {ProgramPath()};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const PlainRun run = RunWithoutTerminal(argv);
    // Both are references into `run`, so they are good only within this pass of the loop.
    const std::string& shown = c.on_stdout ? run.out : run.err;
    const std::string& silent = c.on_stdout ? run.err : run.out;
    // front() needs at least one argument, so a row with an empty list must not be added; the
    // program without arguments does not belong in this table.
    const std::string name = c.arguments.front() + (c.arguments.size() > 1 ? " ..." : "");
    EXPECT_EQ(run.exit, ExitedWith(c.status)) << name;
    EXPECT_EQ(FirstLine(shown), c.first_line) << name;
    EXPECT_EQ(silent, "") << name;
    EXPECT_TRUE(run.files_left.empty()) << name;
    // Help, CSV and JSON go on after their first line, so a successful run is compared by that
    // line alone. A failure must be exactly its message and one newline, and a row with an empty
    // first_line must print nothing at all.
    if (c.status != 0 || c.first_line.empty()) {
      EXPECT_EQ(shown, c.first_line.empty() ? "" : c.first_line + "\n") << name << ": one line";
    }
  }
  // The help names the data files and the environment.
  const PlainRun help = RunWithoutTerminal({ProgramPath(), "--help"});
  // These are searched in the help as printed, so an entry with spaces in it, such as "show N",
  // must not be broken across two lines there.
  for (const char* word :
       {"partdat.dat", "partend.dat", "parthist.db", "PARTSHARE_PRINTER", "NO_COLOR", "history",
        "show N", "print N", "export [--format csv|json] [--all] [--exact]",
        "totals [--format csv|json]", "period N PERIOD", "void N [REASON]", "void --undo N",
        "--kind monthly|quarterly|yearly", "chart [CHOICE] [--output FILE.svg|.png|.pdf|.txt|-]",
        "--period P", "--from P --to P", "2026-11..2027-01"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // The sentence may wrap anywhere in the help. Each newline becomes one space, so it is found as
  // long as its continuation lines are not indented.
  std::string flowing = help.out;
  std::replace(flowing.begin(), flowing.end(), '\n', ' ');
  EXPECT_NE(flowing.find("2 for a wrong argument, no usable terminal or a PARTSHARE_PRINTER or "
                         "PARTSHARE_SOUND of no known form"),
            std::string::npos)
      << help.out;
  // Every line fits a terminal of 80 columns.
  std::istringstream lines(help.out);
  // size() counts bytes, which equals columns only while the help is plain ASCII.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// Every write to /dev/full fails with ENOSPC, so the program has to notice the failure of its own
// output. The shell is there for the redirection only; exec puts the program in its place, and the
// status is the program's own.
TEST(Options, OutputThatCannotBeWrittenIsAnErrorThatSaysWhy) {
  for (const char* option : {"--help", "--version"}) {
    const PlainRun run = RunWithoutTerminal(
        {"/bin/sh", "-c", "exec '" + ProgramPath() + "' " + option + " >/dev/full"});
    // Status 1 keeps a failed write apart from a wrong argument, which is 2.
    EXPECT_EQ(run.exit, ExitedWith(1)) << option;
    EXPECT_EQ(run.err, "partshare: write error: No space left on device\n") << option;
  }
}

TEST(Terminal, OneThatCannotPlaceTheCursorIsRefusedWithAHint) {
  for (const char* term : {"dumb", "no-such-terminal"}) {
    PtyOptions options;
    options.environment = {{"TERM", term}};
    PtyTerminal t(options);
    EXPECT_EQ(t.WaitExit(), ExitedWith(2)) << term;
    // Waits for the message instead of looking once, so the check does not depend on all output
    // having been read by the time the exit is seen.
    EXPECT_TRUE(t.WaitFor([&] { return t.ScreenContains("partshare: "); })) << t.Dump();
    // The quotes are part of the search: the message must name the refused type as it was set.
    EXPECT_TRUE(t.ScreenContains(std::string("\"") + term + "\"")) << t.Dump();
    EXPECT_TRUE(t.ScreenContains("or set TERM to the terminal's type")) << t.Dump();
    EXPECT_FALSE(t.AltScreen()) << term;
  }
}

// With no file left to open, the terminal type's description cannot be read either: the
// cause said is the limit of open files, with the way to raise it, not the terminal type.
TEST(Terminal, ALimitOfOpenFilesTooLowIsToldAsSuch) {
  PtyOptions options;
  // Without the descriptors the test runner may have passed on: the program's own are then
  // 0 to 6, and the description is the first file it cannot open.
  options.argv = {
      "/bin/sh", "-c",
      "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 7 && exec '" + ProgramPath() + "'"};
  options.columns = 200;  // the message on one row
  PtyTerminal t(options);
  EXPECT_EQ(t.WaitExit(), ExitedWith(2));
  EXPECT_TRUE(t.WaitFor([&] { return t.ScreenContains("partshare: "); })) << t.Dump();
  EXPECT_TRUE(t.ScreenContains("Too many open files")) << t.Dump();
  // The shell does not echo its -c command, so this text can only come from the program's message,
  // not from the ulimit call above.
  EXPECT_TRUE(t.ScreenContains("ulimit -n")) << t.Dump();
  EXPECT_FALSE(t.ScreenContains("cannot use the terminal type")) << t.Dump();
  EXPECT_FALSE(t.AltScreen());
}

// A NO_COLOR that is set but empty counts as not set: the second case expects the usual colours.
TEST(Terminal, NoColorDrawsWithoutColours) {
  struct Case {
    const char* value;
    bool coloured;
  } cases[] = {{"1", false}, {"", true}};
  for (const Case& c : cases) {
    PtyOptions options;
    options.environment = {{"NO_COLOR", c.value}};
    PtyTerminal t(options);
    ASSERT_TRUE(t.WaitForText(8, 30, kTitleName) && t.Settle()) << t.Dump();
    // The checks after this block hold only for a screen without colours, so the coloured case
    // ends here.
    if (c.coloured) {
      EXPECT_EQ(t.Colours(1, 1, 80), "1/3") << "NO_COLOR empty";
      continue;
    }
    // Each row is compared with the one cell at row 1, column 1, and the next two checks pin that
    // cell to the default colours. Only together do they show that the whole screen has none.
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(t.Colours(row, 1, 80), t.Colours(1, 1, 1)) << "row " << row;
    EXPECT_EQ(t.CellAt(1, 1).foreground, pc::kDefault);
    EXPECT_EQ(t.CellAt(1, 1).background, pc::kDefault);
    // The title box's black shadow (one row lower, two columns further right) shows as
    // blanks, not as a second frame.
    EXPECT_EQ(t.Text(16, 25, 30), "╚════════════════════════════╝");
    // The box covers columns 25 to 54, so its shadow would lie in row 17 from column 25 + 2 = 27
    // to column 56.
    EXPECT_EQ(t.Text(17, 27, 30), std::string(30, ' '));
    // Columns 55 and 56 are the shadow's part to the right of the box.
    EXPECT_EQ(t.Text(12, 55, 2), "  ");
    // The menu's highlight (black on light grey) in reverse video.
    t.SendKey(VTERM_KEY_ENTER);
    // ItemRow counts the items from 1 and kMenuItems from 0, so both name the second item here.
    ASSERT_TRUE(t.WaitForText(ItemRow(2), kItemColumn, kMenuItems[1], 8) && t.Settle()) << t.Dump();
    EXPECT_TRUE(t.CellAt(ItemRow(1), kItemColumn).reverse);
    // An item without the highlight must stay normal, or reverse video over the whole menu would
    // pass too.
    EXPECT_FALSE(t.CellAt(ItemRow(2), kItemColumn).reverse);
  }
}

TEST(LineEntry, InsertModeShowsABlockCursor) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ReachMonthPrompt(t)) << t.Dump();
  EXPECT_TRUE(t.WaitFor([&] { return t.CursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }));
  // Marks where the output stands before the key, so that the search below cannot be satisfied by
  // a style request sent earlier.
  const std::size_t before_insert = t.Output().size();
  t.SendKey(VTERM_KEY_INS);
  ASSERT_TRUE(t.WaitFor([&] { return t.CursorShape() == VTERM_PROP_CURSORSHAPE_BLOCK; }));
  EXPECT_NE(t.Output().find("\x1b[2 q", before_insert), std::string::npos)
      << "the steady block of the cursor-style request";
  // A second Insert goes back to overwrite mode and its underline.
  t.SendKey(VTERM_KEY_INS);
  EXPECT_TRUE(t.WaitFor([&] { return t.CursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }));

  // The terminal's own style (a blinking block here, as it reported) comes back at the end.
  t.SendText("\x03");
  // Ctrl+C at the prompt ends the program with 130, that is 128 + 2 for SIGINT. The style is
  // looked at only after the exit, since it is given back at the end.
  ASSERT_EQ(t.WaitExit(), ExitedWith(130));
  EXPECT_EQ(t.CursorShape(), VTERM_PROP_CURSORSHAPE_BLOCK);
  // Insert mode shows a block as well, but a steady one; the blinking is what tells the terminal's
  // own style from it.
  EXPECT_TRUE(t.CursorBlink());
}

TEST(Paste, IntoTheMonthPromptTypesTheTextAndNeverPressesEnter) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  ASSERT_TRUE(ReachMonthPrompt(t)) << t.Dump();
  t.SendPaste("mar\rch\r");
  // The entry starts in the column after the prompt. Each '\r' of the paste arrives as a space, so
  // "mar\rch\r" reads "mar ch ".
  ASSERT_TRUE(t.WaitForText(7, kMonthPrompt.size() + 1, "mar ch ") && t.Settle()) << t.Dump();
  // The prompt still in place and no report on the screen show that neither '\r' acted as Enter.
  EXPECT_EQ(t.Text(7, 1, kMonthPrompt.size()), kMonthPrompt);
  EXPECT_FALSE(t.ScreenContains("REPORT FOR")) << t.Dump();
  // Pasted in overwrite mode, as typed: the paste writes over what stands at the cursor.
  t.SendKey(VTERM_KEY_HOME);
  // Home puts the cursor on the "m", which "M" replaces. Had the paste inserted it, the report
  // would be headed "MMAR CH" instead of "MAR CH".
  t.SendPaste("M");
  // A real key press, outside the paste, does submit the line.
  t.SendKey(VTERM_KEY_ENTER);
  EXPECT_TRUE(t.WaitForText(5, 33, "REPORT FOR MAR CH")) << t.Dump();
}

TEST(Paste, IntoTheMenuIsIgnored) {
  PtyTerminal t;
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  t.SendPaste("E\r");  // typed, Exit would be chosen
  ASSERT_TRUE(t.Settle());
  t.SendKey(VTERM_KEY_DOWN);
  // Item 2 proves two things: the menu still answers keys, and the paste did not move the
  // highlight from item 1, where it starts.
  EXPECT_TRUE(t.WaitFor([&] { return MenuShown(t) && HighlightedItem(t) == 2; })) << t.Dump();
  EXPECT_TRUE(t.Running());
}

TEST(SmallTerminal, AskedForTwentyFiveRowsAndGivenItsSizeBack) {
  PtyOptions options;
  options.rows = 24;
  // Makes the test terminal carry out requests to change its size; the next test leaves this at
  // its default to get the opposite case.
  options.takes_size_requests = true;
  PtyTerminal t(options);
  ASSERT_TRUE(ReachMenu(t)) << t.Dump();
  EXPECT_EQ(t.Rows(), 25);
  EXPECT_EQ(t.Columns(), 80);
  t.SendKey(VTERM_KEY_ESCAPE);
  ASSERT_EQ(t.WaitExit(), ExitedWith(0));
  // Checked after the exit, because the 25 rows are needed for as long as the program draws.
  EXPECT_EQ(t.Rows(), 24);
}

TEST(SmallTerminal, WhereTheRequestDoesNotWorkTheNoticeSaysHow) {
  PtyOptions options;
  options.rows = 24;
  PtyTerminal t(options);
  ASSERT_TRUE(t.WaitFor([&] { return t.ScreenContains("25 rows"); }) && t.Settle()) << t.Dump();
  // The notice gives both sizes, the one needed (80x25) and the one found (80x24).
  EXPECT_TRUE(t.ScreenContains("80x25")) << t.Dump();
  EXPECT_TRUE(t.ScreenContains("80x24")) << t.Dump();
  // CSI 18 t asks an xterm-like terminal for its size in characters, and CSI 8 ; rows ; columns t
  // sets it. The question must have gone out and, as no answer came, the request must not have.
  EXPECT_NE(t.Output().find("\x1b[18t"), std::string::npos) << "the size question";
  EXPECT_EQ(t.Output().find("\x1b[8;"), std::string::npos) << "a request without an answer";
}

}  // namespace
}  // namespace partshare::e2e
