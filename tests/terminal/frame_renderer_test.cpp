// The frame renderer against an xterm-like description. What the bytes draw is read back by a
// small emulator of the sequences that description holds, so the tests check cells, colours and
// the cursor, and count bytes, rather than compare byte strings.
#include "console/terminal/frame_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/terminal/charset.h"
#include "console/terminal/terminfo.h"

namespace partshare {
namespace {

TerminalDescription Xterm(int colours, bool utf8) {
  TerminalDescription t;
  t.cursor_address = "\x1b[%i%p1%d;%p2%dH";
  t.column_address = "\x1b[%i%p1%dG";
  t.row_address = "\x1b[%i%p1%dd";
  t.cursor_right = "\x1b[%p1%dC";
  t.cursor_left = "\x1b[%p1%dD";
  t.cursor_left_one = "\b";
  t.cursor_up = "\x1b[%p1%dA";
  t.cursor_down = "\x1b[%p1%dB";
  t.carriage_return = "\r";
  t.clear_screen = "\x1b[H\x1b[2J";
  t.erase_characters = "\x1b[%p1%dX";
  t.background_erase = true;
  t.exit_attributes = "\x1b(B\x1b[m";
  t.bold = "\x1b[1m";
  t.blink = "\x1b[5m";
  t.reverse = "\x1b[7m";
  t.foreground = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  t.background = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  t.enter_line_drawing = "\x1b(0";
  t.exit_line_drawing = "\x1b(B";
  t.line_drawing_map = "``aaffggjjkkllmmnnqqttuuvvwwxx";  // no arrows: ASCII stand-ins
  t.cursor_hidden = "\x1b[?25l";
  t.cursor_normal = "\x1b[?12l\x1b[?25h";
  t.cursor_tall = "\x1b[?12;25h";
  t.colours = colours;
  t.utf8 = utf8;
  return t;
}

// What a cell of the emulated terminal shows: its text ("acs:q" in the line-drawing set),
// colours (-1 the terminal's own) and attributes.
struct Shown {
  std::string text = " ";
  int foreground = -1, background = -1;
  bool bold = false, blink = false, reverse = false;
  bool operator==(const Shown&) const = default;
};

std::string Describe(const Shown& s) {
  return "'" + s.text + "' " + std::to_string(s.foreground) + "/" + std::to_string(s.background) +
         (s.bold ? " bold" : "") + (s.blink ? " blink" : "") + (s.reverse ? " reverse" : "");
}

// The sequences of Xterm() as xterm takes them: a pending wrap after the last column,
// erasing in the pen's colours.
class Emulator {
 public:
  // `utf8`: bytes of 128 and above are read as UTF-8; otherwise each is a character.
  Emulator(int rows, int columns, bool utf8 = true)
      : rows_(rows),
        columns_(columns),
        cells_(static_cast<std::size_t>(rows * columns)),
        utf8_(utf8) {}

  void Feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const char c = bytes[i];
      if (c == '\x1b' && i + 2 < bytes.size() && bytes[i + 1] == '(') {
        line_drawing_ = bytes[i + 2] == '0';
        i += 3;
      } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        ASSERT_LT(end, bytes.size()) << "an unfinished sequence";
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (c == '\r') {
        column_ = 0;
        ++i;
      } else if (c == '\b') {
        column_ = std::max(std::min(column_, columns_ - 1) - 1, 0);
        ++i;
      } else {
        ASSERT_GE(static_cast<unsigned char>(c), 0x20) << "a control byte " << int(c);
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(c);
        if (!utf8_)
          length = 1;
        else if (lead >= 0xf0)
          length = 4;
        else if (lead >= 0xe0)
          length = 3;
        else if (lead >= 0xc0)
          length = 2;
        Print(line_drawing_ ? "acs:" + bytes.substr(i, length) : bytes.substr(i, length));
        i += length;
      }
    }
  }

  const Shown& at(int row, int column) const { return cells_[row * columns_ + column]; }
  int row() const { return row_; }
  int column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }

 private:
  static std::vector<int> Numbers(const std::string& parameters) {
    std::vector<int> numbers{0};
    for (const char c : parameters) {
      if (c == ';')
        numbers.push_back(0);
      else if (c >= '0' && c <= '9')
        numbers.back() = numbers.back() * 10 + (c - '0');
    }
    return numbers;
  }

  void Print(const std::string& text) {
    if (column_ >= columns_) {  // the wrap waiting since the last column
      column_ = 0;
      row_ = std::min(row_ + 1, rows_ - 1);
    }
    Shown& cell = cells_[row_ * columns_ + column_];
    cell = pen_;
    cell.text = text;
    ++column_;
  }

  void Control(const std::string& parameters, char final) {
    if (!parameters.empty() && parameters[0] == '?') {
      if (parameters.find("25") != std::string::npos) cursor_visible_ = final == 'h';
      return;
    }
    const std::vector<int> n = Numbers(parameters);
    const int count = std::max(n[0], 1);
    switch (final) {
      case 'H':
        row_ = std::max(n[0], 1) - 1;
        column_ = n.size() > 1 ? std::max(n[1], 1) - 1 : 0;
        break;
      case 'G':
        column_ = count - 1;
        break;
      case 'd':
        row_ = count - 1;
        break;
      case 'C':
        column_ = std::min(column_ + count, columns_ - 1);
        break;
      case 'D':
        column_ = std::max(std::min(column_, columns_ - 1) - count, 0);
        break;
      case 'A':
        row_ = std::max(row_ - count, 0);
        break;
      case 'B':
        row_ = std::min(row_ + count, rows_ - 1);
        break;
      case 'X':
        for (int c = column_; c < std::min(column_ + count, columns_); ++c) Erase(row_, c);
        break;
      case 'J':
        for (int r = 0; r < rows_; ++r)
          for (int c = 0; c < columns_; ++c) Erase(r, c);
        break;
      case 'm':
        for (const int code : n) Sgr(code);
        break;
      default:
        ADD_FAILURE() << "an unexpected sequence ending in " << final;
    }
  }

  void Erase(int row, int column) {
    Shown& cell = cells_[row * columns_ + column];
    cell = Shown{};
    cell.foreground = pen_.foreground;
    cell.background = pen_.background;
  }

  void Sgr(int code) {
    if (code == 0)
      pen_ = Shown{};
    else if (code == 1)
      pen_.bold = true;
    else if (code == 5)
      pen_.blink = true;
    else if (code == 7)
      pen_.reverse = true;
    else if (code >= 30 && code <= 37)
      pen_.foreground = code - 30;
    else if (code >= 40 && code <= 47)
      pen_.background = code - 40;
    else if (code >= 90 && code <= 97)
      pen_.foreground = code - 90 + 8;
    else if (code >= 100 && code <= 107)
      pen_.background = code - 100 + 8;
    else
      ADD_FAILURE() << "SGR " << code;
  }

  int rows_, columns_;
  std::vector<Shown> cells_;
  Shown pen_;
  bool utf8_;
  bool line_drawing_ = false;
  int row_ = 0, column_ = 0;
  bool cursor_visible_ = true;
};

using Cells = std::array<Cell, kRows * kColumns>;

void Put(Cells& cells, int row, int column, const std::string& text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i)
    cells[(row - 1) * kColumns + column - 1 + static_cast<int>(i)] = {
        static_cast<std::uint8_t>(text[i]), attribute};
}

// What the renderer should make the terminal show for `cell`.
Shown Expected(const Cell& cell, const TerminalDescription& terminal) {
  Shown shown;
  const TerminalStyle style =
      StyleOfAttribute(cell.attr, terminal.colours, !terminal.blink.empty());
  if (terminal.colours > 0) {
    shown.foreground = style.foreground;
    shown.background = style.background;
  }
  shown.bold = style.bold;
  shown.blink = style.blink;
  shown.reverse = style.reverse;
  const char ch = static_cast<char>(cell.ch);
  if (terminal.colours == 0 && (cell.attr & 0x0f) == (cell.attr >> 4 & 0x07)) {
    shown.text = " ";  // the foreground is the background: nothing shows
  } else if (terminal.utf8) {
    shown.text = Cp437ToUtf8(std::string_view(&ch, 1));
  } else if (cell.ch >= 0x20 && cell.ch < 0x7f) {
    shown.text = std::string(1, ch);
  } else if (!terminal.encoded[cell.ch].empty()) {
    shown.text = terminal.encoded[cell.ch];
  } else if (const char letter = LineDrawingLetterOf(cell.ch)) {
    const bool in_map = terminal.line_drawing_map.find(letter) != std::string::npos;
    shown.text = in_map ? "acs:" + std::string(1, letter) : std::string(1, AsciiStandInOf(letter));
  } else {
    shown.text = "?";
  }
  return shown;
}

// Every cell of the 80x25 screen as expected, the cursor where asked when it shows, and the
// space beside the screen in the terminal's own colours.
void ExpectShows(const Emulator& terminal, const Cells& cells, const TerminalDescription& d,
                 int terminal_rows, int terminal_columns, const std::string& context) {
  for (int r = 0; r < terminal_rows; ++r) {
    for (int c = 0; c < terminal_columns; ++c) {
      const Shown expected =
          r < kRows && c < kColumns ? Expected(cells[r * kColumns + c], d) : Shown{};
      const Shown& shown = terminal.at(r, c);
      ASSERT_EQ(shown, expected) << context << ": row " << r + 1 << " column " << c + 1 << " shows "
                                 << Describe(shown) << ", not " << Describe(expected);
    }
  }
}

// A screen with something of every kind: colours bright and dark, blink, a light grey
// background, a double box with a single line, code page 437 letters and arrows.
Cells BusyScreen() {
  Cells cells;
  cells.fill({' ', MakeAttribute(15, 1)});
  Put(cells, 1, 1, "\xc9\xcd\xcd\xcd\xcd\xbb", MakeAttribute(14, 1));
  Put(cells, 2, 1, "\xba", MakeAttribute(14, 1));
  Put(cells, 2, 2,
      "Gr\x81\xe1"
      "e",
      MakeAttribute(15, 4));
  Put(cells, 2, 6, "\xba", MakeAttribute(14, 1));
  Put(cells, 3, 1, "\xc8\xcd\xcd\xcd\xcd\xbc", MakeAttribute(14, 1));
  Put(cells, 4, 3, "\xc8\xcd\xcd\xcd\xcd\xbc", MakeAttribute(0, 0));  // a box's shadow
  Put(cells, 5, 10, " Monthly Calculation          ", MakeAttribute(0, 7));
  Put(cells, 6, 10, "\xc4\xc4\xc4 \x18\x19 \xb3", MakeAttribute(7, 0));
  Put(cells, 7, 10, "Wait", MakeAttribute(30, 4));  // blinking yellow on red
  Put(cells, 8, 70, "dark grey", MakeAttribute(8, 0));
  Put(cells, 25, 1, " F1 Help  Esc Exit", MakeAttribute(0, 3));
  Put(cells, 25, 80, "X", MakeAttribute(12, 2));
  return cells;
}

struct Rendering {
  const char* name;
  int colours;
  bool utf8;
  bool blinks = true;
  const char* codeset = nullptr;  // the locale's character set where not UTF-8
};
constexpr Rendering kRenderings[] = {
    {"16 colours, UTF-8", 16, true},
    {"8 colours (bold for bright)", 8, true},
    {"monochrome", 0, true},
    {"16 colours, line-drawing set", 256, false},
    {"16 colours, no blink", 16, true, false},
    {"monochrome, no blink", 0, false, false},
    {"16 colours, the C locale", 16, false, true, "C"},
    {"16 colours, ISO-8859-1", 16, false, true, "ISO-8859-1"},
};

TEST(FrameRenderer, FramesShowTheCellsInEveryRendering) {
  for (const Rendering& rendering : kRenderings) {
    TerminalDescription d = Xterm(rendering.colours, rendering.utf8);
    if (!rendering.blinks) d.blink.clear();
    const bool latin1 = rendering.codeset && std::string(rendering.codeset) == "ISO-8859-1";
    if (rendering.codeset) {
      const TerminalCharset charset =
          TerminalCharset::ForLocale(latin1 ? "ISO-8859-1" : "ANSI_X3.4-1968", !latin1);
      // What ISO-8859-1 holds shows in one column; wcwidth is the locale's, not this one's.
      DescribeCharacters(
          charset, [&](char32_t ch) { return charset.Encode(ch).empty() ? -1 : 1; }, d);
    }
    FrameRenderer renderer(d);
    Emulator terminal(kRows, kColumns, !latin1);
    renderer.Invalidate(kRows, kColumns);
    Cells cells = BusyScreen();
    // The frames of a session: the first, a menu bar moved down, a box drawn over it, a
    // field typed into, and back to a frame of the first kind.
    std::vector<Cells> frames{cells};
    Put(cells, 5, 10, " Monthly Calculation          ", MakeAttribute(15, 1));
    Put(cells, 6, 10, " Quarterly Calculation        ", MakeAttribute(0, 7));
    frames.push_back(cells);
    Put(cells, 10, 20, "\xda\xc4\xc4\xc4\xc4\xbf", MakeAttribute(0, 7));
    Put(cells, 11, 20, "\xb3 Ja \xb3", MakeAttribute(0, 7));
    Put(cells, 12, 20, "\xc0\xc4\xc4\xc4\xc4\xd9", MakeAttribute(0, 7));
    frames.push_back(cells);
    Put(cells, 15, 30, "12.2026", MakeAttribute(14, 0));
    frames.push_back(cells);
    Put(cells, 7, 9, "<", MakeAttribute(15, 1));  // around the blinking word
    Put(cells, 7, 13, ">", MakeAttribute(15, 1));
    frames.push_back(cells);
    frames.push_back(BusyScreen());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      std::string out;
      renderer.Frame(frames[i], 15, 37, CursorVisibility::kNormal, out);
      terminal.Feed(out);
      const std::string context = std::string(rendering.name) + ", frame " + std::to_string(i);
      ExpectShows(terminal, frames[i], d, kRows, kColumns, context);
      EXPECT_EQ(terminal.row(), 14) << context;
      EXPECT_EQ(terminal.column(), 36) << context;
    }
  }
}

// "Grüß" in a frame: the letters in the locale's set, the frame in the line-drawing set.
TEST(FrameRenderer, LettersInTheLocalesSetFramesInTheLineDrawingSet) {
  struct Case {
    const char* codeset;
    bool c_locale;
    std::string letters;  // ü and ß as the terminal gets them
  } cases[] = {
      {"ANSI_X3.4-1968", true, "\xc3\xbc\xc3\x9f"},
      {"ISO-8859-1", false, "\xfc\xdf"},
      {"ISO-8859-15", false, "\xfc\xdf"},
  };
  for (const Case& c : cases) {
    TerminalDescription d = Xterm(16, false);
    const TerminalCharset charset = TerminalCharset::ForLocale(c.codeset, c.c_locale);
    DescribeCharacters(
        charset, [&](char32_t ch) { return charset.Encode(ch).empty() ? -1 : 1; }, d);
    FrameRenderer renderer(d);
    renderer.Invalidate(kRows, kColumns);
    Cells cells;
    cells.fill({' ', MakeAttribute(7, 0)});
    Put(cells, 1, 1,
        "\xba"
        "Gr\x81\xe1"
        "\xba",
        MakeAttribute(7, 0));
    std::string out;
    renderer.Frame(cells, 0, 0, CursorVisibility::kHidden, out);
    EXPECT_NE(out.find("\x1b(0x\x1b(BGr" + c.letters + "\x1b(0x"), std::string::npos)
        << c.codeset << ": " << out;
  }
}

TEST(FrameRenderer, TypedCharacterCostsItsByte) {
  const TerminalDescription d = Xterm(16, true);
  FrameRenderer renderer(d);
  Emulator terminal(kRows, kColumns);
  renderer.Invalidate(kRows, kColumns);
  Cells cells = BusyScreen();
  Put(cells, 20, 2, "Month (1-12): ", MakeAttribute(15, 1));
  std::string out;
  renderer.Frame(cells, 20, 16, CursorVisibility::kNormal, out);
  terminal.Feed(out);

  const std::uint8_t field = MakeAttribute(14, 1);
  out.clear();
  Put(cells, 20, 16, "1", field);
  renderer.Frame(cells, 20, 17, CursorVisibility::kNormal, out);
  terminal.Feed(out);
  EXPECT_LE(out.size(), 10u) << "the first character: its colours and itself";
  out.clear();
  Put(cells, 20, 17, "2", field);
  renderer.Frame(cells, 20, 18, CursorVisibility::kNormal, out);
  terminal.Feed(out);
  EXPECT_EQ(out, "2") << "the colours are kept across frames, the cursor is already there";
  out.clear();
  renderer.Frame(cells, 20, 18, CursorVisibility::kNormal, out);
  EXPECT_EQ(out, "") << "an unchanged frame";
  // Backspace: the cursor moves back and the character is rubbed out.
  out.clear();
  Put(cells, 20, 17, " ", field);
  renderer.Frame(cells, 20, 17, CursorVisibility::kNormal, out);
  terminal.Feed(out);
  EXPECT_LE(out.size(), 5u);
  ExpectShows(terminal, cells, d, kRows, kColumns, "after Backspace");
  EXPECT_EQ(terminal.column(), 16);
}

TEST(FrameRenderer, MenuBarMovedCostsItsCellsAndAMoveAndColoursPerRow) {
  const TerminalDescription d = Xterm(16, true);
  FrameRenderer renderer(d);
  renderer.Invalidate(kRows, kColumns);
  const char* items[] = {"Monthly Calculation",
                         "Quarterly Calculation",
                         "Yearly Calculation",
                         "Set-up",
                         "Help",
                         "Exit"};
  const auto menu = [&](int current) {
    Cells cells;
    cells.fill({' ', MakeAttribute(7, 1)});
    for (int i = 0; i < 6; ++i) {
      std::string item = std::string("    ") + items[i];
      item.resize(35, ' ');
      Put(cells, 9 + i, 22, item, i == current ? MakeAttribute(0, 7) : MakeAttribute(7, 4));
    }
    return cells;
  };
  // The hidden cursor parked on the current item, as the menu asks.
  Emulator terminal(kRows, kColumns);
  std::string out;
  renderer.Frame(menu(0), 9, 22, CursorVisibility::kHidden, out);
  terminal.Feed(out);
  for (int current = 1; current < 6; ++current) {
    out.clear();
    renderer.Frame(menu(current), 9 + current, 22, CursorVisibility::kHidden, out);
    terminal.Feed(out);
    // 70 cells change; each row needs one move ("\x1b[10;22H") and one colour change
    // ("\x1b[30;47m") beyond its characters, fewer where blanks are erased; then the move
    // to the current item ("\x1b[12d").
    EXPECT_LE(out.size(), 70u + 2 * (8 + 8) + 5) << "Down to item " << current;
    EXPECT_EQ(terminal.row(), 8 + current) << "Down to item " << current;
    EXPECT_EQ(terminal.column(), 21) << "Down to item " << current;
    EXPECT_FALSE(terminal.cursor_visible());
  }
  out.clear();
  renderer.Frame(menu(5), 14, 22, CursorVisibility::kHidden, out);
  EXPECT_EQ(out, "") << "parked where it is already";
}

TEST(FrameRenderer, InvalidateRedrawsEverythingAndClearsTheSpaceBeside) {
  const TerminalDescription d = Xterm(16, true);
  FrameRenderer renderer(d);
  renderer.Invalidate(kRows, kColumns);
  const Cells cells = BusyScreen();
  std::string out;
  renderer.Frame(cells, 0, 0, CursorVisibility::kHidden, out);

  // The terminal grew, and its contents are the terminal's business meanwhile.
  Emulator larger(30, 100);
  larger.Feed("\x1b[44mrubbish\x1b[2;90Hmore");
  renderer.Invalidate(30, 100);
  out.clear();
  renderer.Frame(cells, 0, 0, CursorVisibility::kHidden, out);
  larger.Feed(out);
  ExpectShows(larger, cells, d, 30, 100, "after the resize");
  EXPECT_FALSE(larger.cursor_visible());

  // Too small for a moment: the notice, then the screen again in full.
  out.clear();
  renderer.Notice({"please enlarge", "the window"}, out);
  larger.Feed(out);
  EXPECT_EQ(larger.at(1, 0).text + larger.at(1, 1).text + larger.at(1, 2).text, "the");
  EXPECT_EQ(larger.at(1, 0).background, -1) << "the notice in the terminal's own colours";
  EXPECT_FALSE(larger.cursor_visible());
  out.clear();
  renderer.Frame(cells, 3, 4, CursorVisibility::kTall, out);
  larger.Feed(out);
  ExpectShows(larger, cells, d, 30, 100, "after the notice");
  EXPECT_TRUE(larger.cursor_visible());
  EXPECT_NE(out.find(d.cursor_tall), std::string::npos);
}

TEST(FrameRenderer, LeaveResetsTheTerminal) {
  const TerminalDescription d = Xterm(16, false);
  FrameRenderer renderer(d);
  renderer.Invalidate(kRows, kColumns);
  Cells cells;
  cells.fill({0xcd, MakeAttribute(30, 7)});  // ends in the line-drawing set, blinking
  std::string out;
  renderer.Frame(cells, 0, 0, CursorVisibility::kHidden, out);
  for (const bool clear : {true, false}) {
    Emulator terminal(kRows, kColumns);
    terminal.Feed(out);
    std::string leave;
    renderer.Leave(clear, leave);
    terminal.Feed(leave + "x");
    EXPECT_EQ(terminal.at(clear ? 0 : kRows - 1, 0), (Shown{"x", -1, -1}))
        << "written after leaving (clear " << clear << ")";
    EXPECT_TRUE(terminal.cursor_visible());
    renderer.Invalidate(kRows, kColumns);
  }
}

TEST(FrameRenderer, BottomRightCellNotWrittenWhereItScrolls) {
  TerminalDescription d = Xterm(16, true);
  d.last_cell_scrolls = true;
  for (const int columns : {80, 81}) {
    FrameRenderer renderer(d);
    renderer.Invalidate(kRows, columns);
    Cells cells;
    cells.fill({'#', MakeAttribute(7, 0)});
    std::string out;
    renderer.Frame(cells, 0, 0, CursorVisibility::kHidden, out);
    Emulator terminal(kRows, columns);
    terminal.Feed(out);
    EXPECT_EQ(terminal.at(kRows - 1, kColumns - 1).text, columns == 80 ? " " : "#") << columns;
    EXPECT_EQ(terminal.at(kRows - 1, kColumns - 2).text, "#") << columns;
  }
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A screen cleared in a colour, then a box drawn on it: where the terminal erases in the
// background colour and is the screen's size, the clearing is one sequence; elsewhere the
// blanks are erased row by row. Either way the terminal shows exactly the cells.
TEST(FrameRenderer, ClearedScreenIsOneSequenceWhereTheTerminalErasesInItsColour) {
  Cells cleared;
  cleared.fill({' ', MakeAttribute(0, 3)});
  Cells boxed = cleared;
  for (int row = 7; row <= 16; ++row)
    Put(boxed, row, 25,
        row == 7 || row == 16 ? std::string(30, '\xcd') : "\xba" + std::string(28, ' ') + "\xba",
        MakeAttribute(14, 4));
  const struct {
    const char* name;
    bool background_erase;
    int rows, columns;
    std::size_t clears;  // beyond the first frame's
  } cases[] = {
      {"80x25, erasing in the pen's colour", true, kRows, kColumns, 2},
      {"80x25, erasing in the terminal's own colour", false, kRows, kColumns, 0},
      {"larger", true, 30, 100, 0},
  };
  for (const auto& c : cases) {
    TerminalDescription d = Xterm(16, true);
    d.background_erase = c.background_erase;
    if (!c.background_erase) d.erase_characters.clear();
    FrameRenderer renderer(d);
    Emulator terminal(c.rows, c.columns);
    renderer.Invalidate(c.rows, c.columns);
    std::string out;
    renderer.Frame(BusyScreen(), 1, 1, CursorVisibility::kHidden, out);
    terminal.Feed(out);
    std::size_t clears = 0;
    for (const Cells* frame : {&cleared, &boxed}) {
      out.clear();
      renderer.Frame(*frame, 1, 1, CursorVisibility::kHidden, out);
      terminal.Feed(out);
      ExpectShows(terminal, *frame, d, c.rows, c.columns, c.name);
      clears += Occurrences(out, "\x1b[2J");
      if (frame == &cleared && c.clears > 0) {
        EXPECT_LE(out.size(), 20u) << c.name << ": the colour and the clearing";
      }
      // Back to a busy screen, so that the boxed screen is cleared afresh.
      out.clear();
      renderer.Frame(BusyScreen(), 1, 1, CursorVisibility::kHidden, out);
      terminal.Feed(out);
    }
    EXPECT_EQ(clears, c.clears) << c.name;
  }
}

// The expansions a frame keeps are the terminal library's, in range and out of it.
TEST(CapabilityExpansions, AreTheLibrarysExpansions) {
  const std::string cup = "\x1b[%i%p1%d;%p2%dH";
  CapabilityExpansions kept(cup, kRows, kColumns);
  for (const auto& [row, column] : {std::pair(0, 0), std::pair(24, 79), std::pair(3, 7),
                                    std::pair(0, 0), std::pair(29, 99), std::pair(-1, 5)})
    EXPECT_EQ(kept.Get(row, column), ExpandCapability(cup, row, column)) << row << "," << column;
  CapabilityExpansions none("", 10);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.Get(3), "");
}

TEST(Terminfo, ParametersExpandedAndPaddingDropped) {
  struct Case {
    const char* capability;
    int first, second;
    const char* expanded;
  } cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 12, 0, "\x1b[94m"},
      {"\x1b[m\x0f$<2>", 0, 0, "\x1b[m\x0f"},
      {"\x1b[%p1%dX$<5*/>", 3, 0, "\x1b[3X"},
      {"cost $<not padding", 0, 0, "cost $<not padding"},
      {"", 1, 2, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandCapability(c.capability, c.first, c.second), c.expanded) << c.capability;
}

}  // namespace
}  // namespace partshare
