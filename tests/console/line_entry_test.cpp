/*
 * Checks line editing and prompted input by queuing scripted keys on a headless console and then
 * comparing the returned value, the screen cells, the cursor and the bells. Keys must be pushed
 * before the call that reads them, and entry begins wherever the cursor stands at that moment. A
 * script that ends in Enter lets the call return; one without it ends in ScriptExhausted, and the
 * screen then shows the state in mid-edit. The functions that turn a finished line into a text or
 * number item are tested directly on strings, without a console.
 */
#include "console/line_entry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/headless.h"
#include "support/screen_test_support.h"

namespace partshare {
namespace {

using testing::RowsMatch;
using testing::TestConsole;
using testing::TextAt;

// Pushes a key script, one key every 10 ms of virtual time so that each key is read after a
// screen update of its own. Plain characters stand for themselves; keys without one are
// written in angle brackets: <L> <R> <H> <E> (Left, Right, Home, End), <CL> <CR> <CE>
// (Ctrl+Left, Ctrl+Right, Ctrl+End), <I> Ins, <D> Del, <B> Backspace, <Esc>, <T> Tab,
// <Enter>, <Up>, <F1>, <U> a typed character that code page 437 has no code for. Text in
// braces is one paste: {one\ntwo}.
void PushScript(HeadlessBackend& backend, std::string_view script) {
  // A KeyPress holds a character and a scan code. Each entry fills one and leaves the other 0, so
  // Backspace, Esc, Tab and Enter go by character and the rest by scan code.
  static const struct {
    std::string_view name;
    KeyPress key;
  } kNames[] = {
      {"L", {0, scan::kLeft}},       {"R", {0, scan::kRight}},
      {"H", {0, scan::kHome}},       {"E", {0, scan::kEnd}},
      {"CL", {0, scan::kCtrlLeft}},  {"CR", {0, scan::kCtrlRight}},
      {"CE", {0, scan::kCtrlEnd}},   {"I", {0, scan::kInsert}},
      {"D", {0, scan::kDelete}},     {"B", {keych::kBackspace, 0}},
      {"Esc", {keych::kEscape, 0}},  {"T", {keych::kTab, 0}},
      {"Enter", {keych::kEnter, 0}}, {"Up", {0, scan::kUp}},
      {"F1", {0, scan::kF1}},        {"U", {0, scan::kUnheldCharacter}},
  };
  // Counting from the backend's present time lets a test push a second script after an earlier one
  // has been read: its keys still lie ahead of the clock.
  double at = backend.Now();
  for (std::size_t i = 0; i < script.size(); ++i) {
    at += 0.01;
    // A whole paste takes a single 10 ms step, however long it is. Setting i to the closing brace
    // makes the loop's own increment step past it, so every opening brace needs its partner in the
    // same script.
    if (script[i] == '{') {
      const std::size_t close = script.find('}', i);
      backend.PushPaste(script.substr(i + 1, close - i - 1), at);
      i = close;
      continue;
    }
    if (script[i] != '<') {
      backend.PushChar(script[i], at);
      continue;
    }
    // An opening angle bracket or brace is always read as the start of a name or a paste, so a
    // script has no way to type either character by itself.
    const std::size_t close = script.find('>', i);
    const std::string_view name = script.substr(i + 1, close - i - 1);
    bool found = false;
    for (const auto& entry : kNames) {
      if (entry.name == name) {
        backend.PushKey(entry.key, at);
        found = true;
      }
    }
    // A fatal assertion returns from this function alone: the test case goes on with the keys
    // queued up to the misspelled name.
    ASSERT_TRUE(found) << "unknown key <" << name << ">";
    i = close;
  }
}

using testing::Trimmed;

// Runs the editor from row 5, column 10 until the script runs out, while it still edits.
void EditUntilScriptEnds(TestConsole& t, std::string_view script) {
  t.console.PlaceCursor(5, 10);
  PushScript(t.backend, script);
  // EditLine never returns here, so there is no text to compare; callers read the unfinished line
  // off row 5 from column 10 on.
  EXPECT_THROW(EditLine(t.console), ScriptExhausted) << script;
}

// The expected column is 10 plus the cursor's offset in the line. In the second case the cursor
// goes from 13 back to 11, X replaces b there, and the cursor ends at 12. Tab stops lie every 8
// characters from the start of the line, not of the screen: after "ab" Tab fills offsets 2 to 7, c
// lands at offset 8, and the cursor is at 10 + 9 = 19.
TEST(LineEditor, KeysGiveTextAndCursorColumn) {
  struct Case {
    const char* script;
    const char* text;
    int column;
  } cases[] = {
      {"abc", "abc", 13},
      {"abc<L><L>X", "aXc", 12},  // overwrite mode at the start
      {"abc<L><L><I>X", "aXbc", 12},
      {"abc<I><I><L>X", "abX", 13},  // Ins twice is overwrite again
      {"abc<I><H>XY", "XYabc", 12},
      {"abc<B>", "ab", 12},
      {"abc<L><B>", "ac", 11},
      {"abc<H><B>", "bc", 10},  // at the start Backspace takes the character under the cursor
      {"<B><D>", "", 10},
      {"abc<H><D>", "bc", 10},
      {"abc<L><D>", "ab", 12},
      {"abc<D>", "abc", 13},
      {"ab<R>c", "ab c", 14},  // Right at the end adds a blank
      {"ab<R><R><R>", "ab", 15},
      {"ab<H><R>", "ab", 11},
      {"<L>x", "x", 11},
      {"hello world<H>", "hello world", 10},
      {"hello world<H><E>", "hello world", 21},
      {"one two three<CL>", "one two three", 18},
      {"one two three<CL><CL>", "one two three", 14},
      {"one two three<CL><CL><CL><CL>", "one two three", 10},
      {"one, two3 x<H><CR>", "one, two3 x", 15},
      {"one, two3 x<H><CR><CR>", "one, two3 x", 20},
      {"one, two3 x<H><CR><CR><CR>", "one, two3 x", 21},  // no word left: the end
      {"abcdef<L><L><L><CE>", "abc", 13},
      {"abcdef<Esc>", "", 10},
      {"abcdef<Esc>x", "x", 11},
      {"ab<T>c", "ab      c", 19},
      {"abcdefgh<T>x", "abcdefgh        x", 27},
      {"<T>", "", 18},
      {"abcd<H><T>", "        abcd", 18},  // Tab inserts even in overwrite mode
      {"ab<Up><F1>\x01"
       "c",
       "abc", 13},  // keys without a use here do nothing
  };
  for (const Case& c : cases) {
    TestConsole t;
    EditUntilScriptEnds(t, c.script);
    // Trimming hides blanks at the end of the line, such as those Right adds. The column check
    // below catches them: "ab" and three Rights still reads "ab", but the cursor stands at 15.
    EXPECT_EQ(Trimmed(TextAt(t.console, 5, 10, 40)), c.text) << c.script;
    EXPECT_EQ(t.console.screen().cursor().row, 5) << c.script;
    EXPECT_EQ(t.console.screen().cursor().column, c.column) << c.script;
  }
}

// A line break inside a paste becomes one blank, while breaks at its end add nothing. "one", a
// break and "two" with two more breaks make 7 characters, so the cursor is at 17; a blank for a
// closing break would have moved it to 18.
TEST(LineEditor, APasteTypesItsTextButNeverPressesEnter) {
  struct Case {
    std::string script;
    std::string text;
    int column;
  } cases[] = {
      {"abc<H>{XY}", "XYc", 12},  // in overwrite mode
      {"abc<I><H>{XY}", "XYabc", 12},
      {"{one\ntwo\n\n}", "one two", 17},  // still editing: the script runs out
      {"{a\tb}", "a       b", 19},
      {"ab<H>{\n}", "ab", 10},
  };
  for (const Case& c : cases) {
    TestConsole t;
    EditUntilScriptEnds(t, c.script);
    EXPECT_EQ(Trimmed(TextAt(t.console, 5, 10, 40)), c.text) << c.script;
    EXPECT_EQ(t.console.screen().cursor().column, c.column) << c.script;
  }

  // A paste longer than a line: the line fills, one beep, the rest is dropped.
  TestConsole t;
  t.console.PlaceCursor(3, 1);
  PushScript(t.backend, "{" + std::string(300, 'x') + "}<Enter>");
  // Of the 300 characters 255 are kept and 45 dropped. The bell sounds once for the whole paste,
  // not once for each lost character, and the Enter after it still ends the line.
  EXPECT_EQ(EditLine(t.console), std::string(255, 'x'));
  EXPECT_EQ(t.backend.bells().size(), 1u);
}

TEST(LineEditor, APasteOutsideTheEditorIsIgnored) {
  TestConsole t;
  PushScript(t.backend, "{before}k");
  EXPECT_EQ(t.console.ReadKey(), 'k');
  t.console.PlaceCursor(5, 10);
  // ReadKey has already passed over the first paste to reach k. If that text were kept for later,
  // it would show up in front of "in" here.
  PushScript(t.backend, "{in}<Enter>{after}m");
  EXPECT_EQ(EditLine(t.console), "in");
  EXPECT_EQ(t.console.ReadKey(), 'm');
}

// Enter takes the line as a whole, wherever the cursor is, and keeps its blanks and quotes.
// Characters cut off by Ctrl+End are gone, so the last case returns "abc".
TEST(LineEditor, EnterReturnsTheWholeLineWithTheCursorAfterIt) {
  struct Case {
    const char* script;
    const char* text;
  } cases[] = {
      {"<Enter>", ""},
      {"  a, \"b\" <Enter>", "  a, \"b\" "},
      {"abc<H><Enter>", "abc"},
      {"ab<R><R><Enter>", "ab  "},
      {"abcdef<L><L><L><CE><Enter>", "abc"},
  };
  for (const Case& c : cases) {
    TestConsole t;
    t.console.PlaceCursor(5, 10);
    PushScript(t.backend, c.script);
    EXPECT_EQ(EditLine(t.console), c.text) << c.script;
    EXPECT_EQ(t.console.screen().cursor().row, 5) << c.script;
    // The cursor moves to the end of the text before the return: after Home and Enter on "abc" it
    // is at 13, not 10. Output that follows therefore can't overwrite the entry.
    EXPECT_EQ(t.console.screen().cursor().column, 10 + int(std::string(c.text).size())) << c.script;
  }
}

TEST(LineEditor, KeepsTo255CharactersWithABeep) {
  TestConsole t;
  t.console.PlaceCursor(3, 1);
  // At the limit Right is refused too, because at the end of the line it would add a blank. The
  // refused y leaves the cursor on the first character, and once Ins has switched back to
  // overwriting, z replaces that character without a beep.
  PushScript(t.backend, std::string(256, 'x') + "<R><I><H>y<I>z<Enter>");
  const std::string text = EditLine(t.console);
  EXPECT_EQ(text, "z" + std::string(254, 'x')) << "overwriting at the limit is allowed";
  EXPECT_EQ(t.backend.bells().size(), 3u) << "the 256th character, Right and the insert";
}

TEST(LineEditor, ACharacterWithNoCodeBeepsAndTypesNothing) {
  using namespace std::string_view_literals;
  // The script is a string_view because the last case holds null characters. Without its sv suffix
  // the literal would be measured as a C string and end at the first null.
  struct Case {
    std::string_view script;
    const char* text;
    std::size_t bells;
  } cases[] = {
      {"ab<U>c<Enter>", "abc", 1},
      {"abc<L><U><I><U><Enter>", "abc", 2},  // overwrite and insert mode alike
      {"{a\0b\0}<Enter>"sv, "ab", 2},        // pasted: each one refused
  };
  for (const Case& c : cases) {
    TestConsole t;
    t.console.PlaceCursor(5, 10);
    PushScript(t.backend, c.script);
    EXPECT_EQ(EditLine(t.console), c.text) << c.script;
    // Each refused character has its own bell, even within one paste, unlike a paste that overruns
    // the line, which beeps once.
    EXPECT_EQ(t.backend.bells().size(), c.bells) << c.script;
  }
}

TEST(LineEditor, EchoesInTheCurrentColoursAndRedrawsOnlyWhatChanges) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(5, 10);
  c.SetColour(11, 1);
  c.PrintText(Console::Blanks(10));  // a painted field
  c.PlaceCursor(5, 10);
  c.SetColour(14, 11);
  t.backend.set_record_frames(true);
  PushScript(t.backend, "abcdef<L><L><L>X<L><B><Enter>");
  EXPECT_EQ(EditLine(c), "abXef");
  // Six cells carry the typing colours although the final text has five characters: the cell
  // Backspace emptied at the end keeps them. The painted field begins again at column 16.
  EXPECT_TRUE(testing::AttrsAre(c, 5, 10, 6, MakeAttribute(14, 11)));
  EXPECT_TRUE(testing::AttrsAre(c, 5, 16, 4, MakeAttribute(11, 1))) << "the field beyond";

  const auto& frames = t.backend.frames();
  // Frame n shows the screen before key n, counted from 0, so the effect of key n is the
  // difference between frames n and n + 1. Keys 0 to 5 type the letters, 6 to 8 are Left, 9 is X,
  // 10 is Left, 11 is Backspace and 12 is Enter.
  ASSERT_EQ(frames.size(), 13u);  // one before each key
  auto changed_cells = [&](std::size_t from, std::size_t to) {
    int count = 0;
    for (int row = 1; row <= kRows; ++row)
      for (int column = 1; column <= kColumns; ++column)
        count += !(frames[from].screen.at(row, column) == frames[to].screen.at(row, column));
    return count;
  };
  EXPECT_EQ(changed_cells(0, 1), 1) << "typing a character";
  EXPECT_EQ(changed_cells(9, 10), 1) << "overwriting one";
  EXPECT_EQ(changed_cells(10, 11), 0) << "moving the cursor";
  // Backspace removes the c from "abcXef". The cells from column 12 change from "cXef" to "Xef"
  // and a blank, which makes four.
  EXPECT_EQ(changed_cells(11, 12), 4) << "Backspace moves the rest of the line left";
  EXPECT_EQ(frames[10].screen.cursor().column, 14);
  EXPECT_EQ(frames[11].screen.cursor().column, 13);
}

TEST(LineEditor, ShowsTheCursorWhileTypingAndRestoresIt) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(5, 10, 0, 6, 7);
  t.backend.set_record_frames(true);
  PushScript(t.backend, "a<I>b<Enter>");
  EditLine(c);
  const auto& frames = t.backend.frames();
  ASSERT_EQ(frames.size(), 4u);
  const CursorState& typing = frames[1].screen.cursor();
  EXPECT_TRUE(typing.visible);
  EXPECT_EQ(typing.start_line, 6);
  EXPECT_EQ(typing.stop_line, 7);
  const CursorState& inserting = frames[2].screen.cursor();
  EXPECT_TRUE(inserting.visible);
  EXPECT_EQ(inserting.start_line, 0) << "insert mode shows a full block";
  EXPECT_EQ(inserting.stop_line, 7);
  // Enter arrives while insert mode is still on, so both the hidden state and the old shape have
  // to be restored from what was there before the edit.
  const CursorState& after = c.screen().cursor();
  EXPECT_FALSE(after.visible);
  EXPECT_EQ(after.start_line, 6);
  EXPECT_EQ(after.stop_line, 7);

  // A shape that already starts at line 0 gets a half block in insert mode.
  TestConsole u;
  u.console.PlaceCursor(5, 10, 1, 0, 7);
  u.backend.set_record_frames(true);
  PushScript(u.backend, "<I>b<Enter>");
  EditLine(u.console);
  EXPECT_EQ(u.backend.frames()[1].screen.cursor().start_line, 3);
  EXPECT_TRUE(u.console.screen().cursor().visible);
  EXPECT_EQ(u.console.screen().cursor().start_line, 0);
}

TEST(LineEditor, WrapsByTheLineEndRuleAndScrollsAtTheBottom) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(1, 1);
  c.PrintText("top row");
  c.PlaceCursor(2, 1);
  c.PrintText("second row");
  c.PlaceCursor(25, 1);
  c.PrintText("bottom row");
  c.PlaceCursor(24, 70);
  // 20 characters from column 70: 11 fit on the row, the rest scrolls the screen up.
  PushScript(t.backend, "abcdefghijklmnopqrst<H>X<E><B><B><Enter>");
  // Home has to find the start of the line on row 23, where the scroll took it, for X to replace
  // the a. The two Backspaces remove t and s, leaving 18 characters: 11 on row 23 and 7 on row 24,
  // with the cursor in column 8. Row 25 takes no part in the scrolling.
  EXPECT_EQ(EditLine(c), "Xbcdefghijklmnopqr");
  EXPECT_EQ(TextAt(c, 1, 1, 10), "second row");
  EXPECT_EQ(TextAt(c, 23, 70, 11), "Xbcdefghijk") << "the start of the line moved up with it";
  EXPECT_EQ(Trimmed(TextAt(c, 24, 1, 80)), "lmnopqr");
  EXPECT_EQ(TextAt(c, 25, 1, 10), "bottom row");
  EXPECT_EQ(c.screen().cursor().row, 24);
  EXPECT_EQ(c.screen().cursor().column, 8);

  // A line that ends in column 80 leaves the cursor waiting to wrap, so a line end after it
  // goes to the row below without an empty row between.
  TestConsole u;
  u.console.PlaceCursor(10, 78);
  PushScript(u.backend, "abc<Enter>");
  EXPECT_EQ(LineEntry(u.console, "", false), "abc");
  EXPECT_EQ(TextAt(u.console, 10, 78, 3), "abc");
  EXPECT_EQ(u.console.screen().cursor().row, 11);
  EXPECT_EQ(u.console.screen().cursor().column, 1);
}

TEST(LineEntry, PromptStaysAndTheLineEndIsOptional) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(8, 50);
  PushScript(t.backend, "12,345<Enter>");
  EXPECT_EQ(LineEntry(c, " ", true), "12,345");
  // With true as the last argument the cursor stays behind the entry: 50 plus one blank of prompt
  // plus six characters is 57. With false, as below, a line end follows.
  EXPECT_EQ(TextAt(c, 8, 50, 7), " 12,345");
  EXPECT_EQ(c.screen().cursor().row, 8);
  EXPECT_EQ(c.screen().cursor().column, 57);

  PushScript(t.backend, "x<Enter>");
  c.PlaceCursor(24, 40);
  c.PrintText("on 24");
  c.PlaceCursor(23, 1);
  EXPECT_EQ(LineEntry(c, "", false), "x");
  EXPECT_EQ(c.screen().cursor().row, 24);
  // This entry begins on row 24, where the first one's line end left the cursor, and types over
  // column 1 of the row that holds "on 24". Its own line end scrolls the screen, so x moves to row
  // 22, y to row 23, and row 24 is blank.
  PushScript(t.backend, "y<Enter>");
  EXPECT_EQ(LineEntry(c, "", false), "y");
  EXPECT_TRUE(RowsMatch(c, 22, "x\ny" + std::string(38, ' ') + "on 24\n\n"));
  EXPECT_EQ(c.screen().cursor().row, 24);
  EXPECT_EQ(c.screen().cursor().column, 1);
}

// Blanks and tabs around an item are dropped, but those within quotes are kept. A quote counts as
// an opening one just when it is the first character after the leading blanks, so a"b is plain
// text. A comma outside quotes, or anything but blanks after a closing quote, makes the line bad.
TEST(PromptedEntry, ReadsTextItems) {
  struct Case {
    std::string_view line;
    ItemStatus status;
    const char* item;
  } cases[] = {
      {"JANUARY", ItemStatus::kGood, "JANUARY"},
      {"", ItemStatus::kGood, ""},
      {"   \t  March 2024   ", ItemStatus::kGood, "March 2024"},
      {"ONE, TWO", ItemStatus::kBad, ""},
      {"ONE,", ItemStatus::kBad, ""},
      {"\"ONE, TWO\"", ItemStatus::kGood, "ONE, TWO"},
      {"  \"ONE, TWO\"   ", ItemStatus::kGood, "ONE, TWO"},
      {"\" padded \"", ItemStatus::kGood, " padded "},
      {"\"unclosed, to the end", ItemStatus::kGood, "unclosed, to the end"},
      {"\"ab\"c", ItemStatus::kBad, ""},
      {"\"ab\",c", ItemStatus::kBad, ""},
      {"a\"b", ItemStatus::kGood, "a\"b"},
      {"tab\tinside", ItemStatus::kGood, "tab\tinside"},
  };
  for (const Case& c : cases) {
    // The starting text shows that an empty line really stores an empty item. For a bad line the
    // test leaves open what the item holds.
    std::string item = "unset";
    EXPECT_EQ(ReadTextItem(c.line, item), c.status) << '[' << c.line << ']';
    if (c.status == ItemStatus::kGood) {
      EXPECT_EQ(item, c.item) << '[' << c.line << ']';
    }
  }
}

// Blanks inside a number are skipped, so "1 2" reads as 12, and an empty line counts as 0. Form is
// judged before size: "1e400" overflows, but "1e400x" is bad.
TEST(PromptedEntry, ReadsNumberItems) {
  struct Case {
    std::string_view line;
    ItemStatus status;
    double value;
  } cases[] = {
      {"12.5", ItemStatus::kGood, 12.5},   {"", ItemStatus::kGood, 0},
      {"   ", ItemStatus::kGood, 0},       {" 1 2\t", ItemStatus::kGood, 12},
      {"-3e2  ", ItemStatus::kGood, -300}, {"abc", ItemStatus::kBad, 0},
      {"12abc", ItemStatus::kBad, 0},      {"1,2", ItemStatus::kBad, 0},
      {"1.2.3", ItemStatus::kBad, 0},      {"12-3", ItemStatus::kBad, 0},
      {"1e400", ItemStatus::kOverflow, 0}, {"1e400x", ItemStatus::kBad, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 makes sure that an expected 0 was written by the call.
    double value = -1;
    EXPECT_EQ(ReadDoubleItem(c.line, value), c.status) << '[' << c.line << ']';
    if (c.status == ItemStatus::kGood) {
      EXPECT_EQ(value, c.value) << '[' << c.line << ']';
    }
  }

  // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. The range check applies to
  // the rounded value: 32767.5 becomes 32768, one more than 16 bits hold, and overflows.
  struct IntegerCase {
    std::string_view line;
    ItemStatus status;
    int value;
  } integers[] = {
      {"2", ItemStatus::kGood, 2},           {"", ItemStatus::kGood, 0},
      {"2.5", ItemStatus::kGood, 2},         {"3.5", ItemStatus::kGood, 4},
      {"-2.6", ItemStatus::kGood, -3},       {"32767", ItemStatus::kGood, 32767},
      {"-32768", ItemStatus::kGood, -32768}, {"32767.5", ItemStatus::kOverflow, 0},
      {"40000", ItemStatus::kOverflow, 0},   {"-32769", ItemStatus::kOverflow, 0},
      {"1e400", ItemStatus::kOverflow, 0},   {"abc", ItemStatus::kBad, 0},
      {"4 0", ItemStatus::kGood, 40},
  };
  for (const IntegerCase& c : integers) {
    std::int16_t value = -1;
    EXPECT_EQ(ReadIntegerItem(c.line, value), c.status) << '[' << c.line << ']';
    if (c.status == ItemStatus::kGood) {
      EXPECT_EQ(value, c.value) << '[' << c.line << ']';
    }
  }
}

TEST(PromptedEntry, BadTypingIsAskedAgainBelow) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(7, 55);
  PushScript(t.backend, "abc<Enter>40000<Enter>3<Enter>");
  // The first prompt appears at column 55, but each new one starts at column 1. Every refusal
  // leaves an empty row before its message, and an overflow adds a row of its own above "Redo from
  // start".
  EXPECT_EQ(PromptedInteger(c, ""), 3);
  EXPECT_EQ(TextAt(c, 7, 55, 5), "? abc");
  EXPECT_TRUE(RowsMatch(c, 8,
                        "\n"
                        "Redo from start\n"
                        "? 40000\n"
                        "\n"
                        "Overflow\n"
                        "Redo from start\n"
                        "? 3\n"
                        "\n"));
  EXPECT_EQ(c.screen().cursor().row, 15);
  EXPECT_EQ(c.screen().cursor().column, 1);
}

TEST(PromptedEntry, BadTypingNearTheBottomScrolls) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(25, 1);
  c.PrintText("row 25");
  c.PlaceCursor(22, 1);
  c.PrintText("above");
  c.PlaceCursor(23, 1);
  PushScript(t.backend, "x<Enter>99999<Enter>-7<Enter>");
  EXPECT_EQ(PromptedInteger(c, "COUNT"), -7);
  // From row 23 the dialogue needs nine rows, counting the one the cursor ends on, which would
  // reach row 31. Staying within row 24 takes seven scrolls, so "above" moves from row 22 to row
  // 15, while row 25 stays put.
  EXPECT_TRUE(RowsMatch(c, 15,
                        "above\n"
                        "COUNT? x\n"
                        "\n"
                        "Redo from start\n"
                        "COUNT? 99999\n"
                        "\n"
                        "Overflow\n"
                        "Redo from start\n"
                        "COUNT? -7\n"
                        "\n"
                        "row 25\n"));
  EXPECT_EQ(c.screen().cursor().row, 24);
}

TEST(PromptedEntry, TextWithQuotesAndCommas) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(3, 1);
  PushScript(t.backend, "ONE, TWO<Enter>\"ONE, TWO\"<Enter>");
  // The comma splits the first answer into two items where one is wanted, so the prompt returns.
  // Quotes protect the comma in the second, and they are not part of the result.
  EXPECT_EQ(PromptedText(c, "              MONTH FOR REPORT "), "ONE, TWO");
  EXPECT_TRUE(RowsMatch(c, 3,
                        "              MONTH FOR REPORT ? ONE, TWO\n"
                        "\n"
                        "Redo from start\n"
                        "              MONTH FOR REPORT ? \"ONE, TWO\"\n"));

  // Enter alone is a valid answer and is not asked again: it gives an empty text or 0.
  PushScript(t.backend, "<Enter>");
  c.PlaceCursor(12, 1);
  EXPECT_EQ(PromptedText(c, ""), "");
  PushScript(t.backend, "<Enter>");
  EXPECT_EQ(PromptedDouble(c, ""), 0.0);
}

TEST(PromptedEntry, WithoutTheQuestionMark) {
  TestConsole t;
  Console& c = t.console;
  c.PlaceCursor(23, 29, 0);
  PushScript(t.backend, "m<Enter>");
  // With false the "? " after the prompt is left out. The prompt has 22 characters, so typing
  // starts at 29 + 22 = 51. The entry kind decides which type the returned variant holds, and
  // std::get throws if it is not the string.
  const EntryValue value = PromptedEntry(c, "Type your selection : ", false, EntryKind::kText);
  EXPECT_EQ(std::get<std::string>(value), "m");
  EXPECT_EQ(TextAt(c, 23, 29, 23), "Type your selection : m") << "typing starts at column 51";
  EXPECT_FALSE(c.screen().cursor().visible);
}

}  // namespace
}  // namespace partshare
