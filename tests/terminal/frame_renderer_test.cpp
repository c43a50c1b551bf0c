// The frame renderer against an xterm-like description. What the bytes draw is read back from
// libvterm, so the tests check cells, colours and the cursor, and count bytes, rather than
// compare byte strings; what libvterm cannot tell (the sequences used, the pen an erase finds)
// is checked on the bytes.
#include "console/terminal/frame_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <string_view>
#include <utility>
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

// What xterm's line-drawing set shows for the letters of Xterm()'s map.
std::string LineDrawn(char letter) {
  constexpr std::pair<char, std::string_view> kShown[] = {
      {'`', "◆"}, {'a', "▒"}, {'f', "°"}, {'g', "±"}, {'j', "┘"},
      {'k', "┐"}, {'l', "┌"}, {'m', "└"}, {'n', "┼"}, {'q', "─"},
      {'t', "├"}, {'u', "┤"}, {'v', "┴"}, {'w', "┬"}, {'x', "│"},
  };
  for (const auto& [drawn, shown] : kShown)
    if (drawn == letter) return std::string(shown);
  return "";
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) AppendUtf8(static_cast<unsigned char>(c), out);
  return out;
}

// What a cell of the terminal shows: its text (UTF-8), colours (the terminal's colour numbers,
// -1 its own, -2 one given as RGB) and attributes.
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

// The parameters of a CSI sequence, an empty one 0.
std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (const char c : parameters) {
    if (c == ';')
      numbers.push_back(0);
    else if (c >= '0' && c <= '9')
      numbers.back() = numbers.back() * 10 + (c - '0');
  }
  return numbers;
}

// The attributes and colours Xterm() sets: sgr0, bold, blink, reverse and the 16 colours.
bool IsXtermSgr(int code) {
  return code == 0 || code == 1 || code == 5 || code == 7 || (code >= 30 && code <= 37) ||
         (code >= 40 && code <= 47) || (code >= 90 && code <= 97) || (code >= 100 && code <= 107);
}

// The terminal the bytes go to: libvterm, the size of the terminal the renderer was told of.
// `utf8`: it reads UTF-8; otherwise each byte is the Latin-1 character of its value (libvterm
// takes those as their UTF-8).
class Terminal {
 public:
  Terminal(int rows, int columns, bool utf8 = true)
      : vterm_(vterm_new(rows, columns)),
        screen_(vterm_obtain_screen(vterm_)),
        state_(vterm_obtain_state(vterm_)),
        utf8_(utf8) {
    vterm_set_utf8(vterm_, 1);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<Terminal*>(user)->cursor_visible_ = value->boolean != 0;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vterm_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Writes `bytes` to the terminal, checking that they hold only what Xterm() sends: characters,
  // CR, BS, the switches of character set and the CSI sequences of its capabilities, none cut
  // off at the end. An erase must find the pen without bold, blink and reverse: xterm erases in
  // the pen's colours alone, where libvterm would keep those attributes in the erased cells.
  void Feed(std::string_view bytes) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\x1b') {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        EXPECT_TRUE(byte >= 0x20 || byte == '\r' || byte == '\b') << "a control byte " << int(byte);
        continue;
      }
      ASSERT_LT(i + 2, bytes.size()) << "an unfinished sequence";
      if (bytes[i + 1] == '(') {
        EXPECT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B') << "character set " << bytes[i + 2];
        i += 2;
        continue;
      }
      ASSERT_EQ(bytes[i + 1], '[') << "an escape sequence other than CSI";
      const std::size_t end = bytes.find_first_not_of("0123456789;?", i + 2);
      ASSERT_NE(end, std::string_view::npos) << "an unfinished sequence";
      const std::string_view parameters = bytes.substr(i + 2, end - i - 2);
      const char final = bytes[end];
      if (parameters.starts_with('?')) {
        EXPECT_TRUE(final == 'h' || final == 'l') << "a mode sequence ending in " << final;
        // libvterm sets only the first of several modes (xterm all): one sequence each.
        Write(bytes.substr(written, i - written));
        for (const int mode : Numbers(parameters.substr(1)))
          Write("\x1b[?" + std::to_string(mode) + final);
        written = end + 1;
      } else if (final == 'm') {
        for (const int code : Numbers(parameters)) EXPECT_TRUE(IsXtermSgr(code)) << "SGR " << code;
      } else {
        EXPECT_NE(std::string_view("HGdCDABXJ").find(final), std::string_view::npos)
            << "an unexpected sequence ending in " << final;
        if (final == 'X' || final == 'J') {
          Write(bytes.substr(written, i - written));
          written = i;
          EXPECT_FALSE(PenAttribute(VTERM_ATTR_BOLD) || PenAttribute(VTERM_ATTR_BLINK) ||
                       PenAttribute(VTERM_ATTR_REVERSE))
              << "an erase with bold, blink or reverse on";
        }
      }
      i = end;
    }
    Write(bytes.substr(written));
  }

  // Row and column from 0.
  Shown at(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    Shown shown;
    if (cell.chars[0] != 0) {
      shown.text.clear();
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        AppendUtf8(cell.chars[i], shown.text);
    }
    shown.foreground = Colour(cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    shown.background = Colour(cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    shown.bold = cell.attrs.bold != 0;
    shown.blink = cell.attrs.blink != 0;
    shown.reverse = cell.attrs.reverse != 0;
    return shown;
  }
  int row() const { return Cursor().row; }
  int column() const { return Cursor().col; }
  bool cursor_visible() const { return cursor_visible_; }
  bool utf8() const { return utf8_; }

 private:
  static int Colour(const VTermColor& colour, bool terminals_own) {
    if (terminals_own) return -1;
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
  }
  VTermPos Cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(state_, &position);
    return position;
  }
  bool PenAttribute(VTermAttr attribute) const {
    VTermValue value{};
    vterm_state_get_penattr(state_, attribute, &value);
    return value.boolean != 0;
  }
  void Write(std::string_view bytes) {
    const std::string utf8 = utf8_ ? std::string(bytes) : Latin1ToUtf8(bytes);
    vterm_input_write(vterm_, utf8.data(), utf8.size());
  }

  VTerm* vterm_;
  VTermScreen* screen_;
  VTermState* state_;
  VTermScreenCallbacks callbacks_{};
  bool utf8_;
  bool cursor_visible_ = true;
};

using Cells = std::array<Cell, kRows * kColumns>;

void Put(Cells& cells, int row, int column, const std::string& text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i)
    cells[(row - 1) * kColumns + column - 1 + static_cast<int>(i)] = {
        static_cast<std::uint8_t>(text[i]), attribute};
}

// What the renderer should make the terminal show for `cell`; `latin1`: the terminal reads
// each byte as its Latin-1 character.
Shown Expected(const Cell& cell, const TerminalDescription& terminal, bool latin1) {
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
    shown.text = latin1 ? Latin1ToUtf8(terminal.encoded[cell.ch]) : terminal.encoded[cell.ch];
  } else if (const char letter = LineDrawingLetterOf(cell.ch)) {
    const bool in_map = terminal.line_drawing_map.find(letter) != std::string::npos;
    shown.text = in_map ? LineDrawn(letter) : std::string(1, AsciiStandInOf(letter));
  } else {
    shown.text = "?";
  }
  return shown;
}

// Every cell of the 80x25 screen as expected, and the space beside the screen in the
// terminal's own colours. The cursor is checked apart, by the tests that place it.
void ExpectShows(const Terminal& terminal, const Cells& cells, const TerminalDescription& d,
                 int terminal_rows, int terminal_columns, const std::string& context) {
  for (int r = 0; r < terminal_rows; ++r) {
    for (int c = 0; c < terminal_columns; ++c) {
      const Shown expected = r < kRows && c < kColumns
                                 ? Expected(cells[r * kColumns + c], d, !terminal.utf8())
                                 : Shown{};
      const Shown shown = terminal.at(r, c);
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
    Terminal terminal(kRows, kColumns, !latin1);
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
      // Where the locale's set lacks a character it goes out in the line-drawing set or as a
      // stand-in, never in UTF-8 (which libvterm would show as well as the line-drawing one).
      for (int code = 1; code < 256 && !d.utf8; ++code) {
        const char byte = static_cast<char>(code);
        const std::string utf8 = Cp437ToUtf8(std::string_view(&byte, 1));
        if (d.encoded[code].empty() && utf8.size() > 1) {
          EXPECT_EQ(out.find(utf8), std::string::npos) << context << ": code " << code;
        }
      }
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
  Terminal terminal(kRows, kColumns);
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
  Terminal terminal(kRows, kColumns);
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
  Terminal larger(30, 100);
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
    Terminal terminal(kRows, kColumns);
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
    Terminal terminal(kRows, columns);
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
    Terminal terminal(c.rows, c.columns);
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
