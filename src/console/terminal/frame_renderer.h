#pragma once
// The bytes that bring a terminal from what it was last sent to a new frame of the 80x25 cell
// model: pure, with no I/O, so that what a frame costs is a unit test.
//
// The renderer remembers the cells the terminal shows, its pen (colours, bold, blink, reverse
// video, line-drawing set), its cursor position and the cursor's visibility. A frame sends only
// the cells that differ, keeps the pen across frames (a typed character in the colours of the
// one before it costs its own byte), and moves the cursor by the shortest form the terminal
// offers, or not at all where it already is.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/terminal/cell_style.h"

namespace partshare {

// What the renderer uses of the terminal's description. Strings are the terminal's own
// capability strings, empty where it has none; the parametrised ones (moves, colours) are in
// terminfo's notation and expanded with the terminal library.
struct TerminalDescription {
  std::string cursor_address;   // cup: row, column from 0; required
  std::string column_address;   // hpa
  std::string row_address;      // vpa
  std::string cursor_right;     // cuf: by n columns
  std::string cursor_left;      // cub
  std::string cursor_left_one;  // cub1
  std::string cursor_up;        // cuu
  std::string cursor_down;      // cud
  std::string carriage_return;  // cr
  std::string clear_screen;     // clear: clears and homes the cursor
  // ech: erases n cells in the pen's colours, the cursor staying; empty where erased cells
  // would not take the pen's background (no bce).
  std::string erase_characters;
  // bce: the terminal erases (clear, ech) in the pen's background colour.
  bool background_erase = false;
  std::string exit_attributes;  // sgr0
  std::string bold, blink, reverse;
  std::string foreground, background;                     // setaf, setab
  std::string enter_line_drawing, exit_line_drawing;      // smacs, rmacs
  std::string line_drawing_map;                           // acsc: pairs of letter and character
  std::string cursor_hidden, cursor_normal, cursor_tall;  // civis, cnorm, cvvis
  int colours = 0;  // 0: the monochrome rendering (no colours, or NO_COLOR)
  // A UTF-8 terminal shows every code as its Unicode character, except the codes whose
  // character the locale cannot show in one column, drawn as "?".
  bool utf8 = true;
  std::bitset<256> unshowable;
  // Any other: ASCII as it is; a code with its bytes here as those bytes (the character in the
  // terminal's set); the rest of the frame pieces, blocks and arrows through the line-drawing
  // set, or as ASCII stand-ins where it has none of them; anything else as "?".
  std::array<std::string, 256> encoded;
  // Writing the bottom-right cell scrolls the terminal (automatic margins without the wrap
  // that waits for the next character): that cell is never written.
  bool last_cell_scrolls = false;
};

// Cursor visibility as the terminal sets it.
enum class CursorVisibility { kHidden, kNormal, kTall };

// The expansions of one parametrised capability for the arguments a frame uses (a row, a
// column, a count, a colour; or a row and a column), each made the first time it is needed
// and kept: the terminal library's expansion is the dearest step of a cursor move.
class CapabilityExpansions {
 public:
  CapabilityExpansions() = default;
  // Arguments 0 to `firsts` - 1 (and 0 to `seconds` - 1 for the second).
  CapabilityExpansions(std::string capability, int firsts, int seconds = 1);
  // Empty where the capability is; arguments outside the range are expanded each time.
  std::string_view Get(int first, int second = 0);
  bool empty() const { return capability_.empty(); }

 private:
  std::string capability_;
  int firsts_ = 0, seconds_ = 1;
  std::vector<std::uint32_t> kept_;  // offset in arena_ x 256 + length + 1; 0 not yet made
  std::string arena_;
  std::string scratch_;
};

class FrameRenderer {
 public:
  explicit FrameRenderer(TerminalDescription terminal);

  // Forgets what the terminal shows, for a terminal of `rows` x `columns`: the next frame or
  // notice clears it and draws everything.
  void Invalidate(int rows, int columns);

  // Appends the bytes that make the terminal show `cells` (row after row) with the cursor at
  // `row`, `column` (from 1; column 81 shows on column 80). A hidden cursor is moved there
  // too, so that screen readers and magnifiers that follow it read that place; with row 0 it
  // stays where the drawing left it, which costs nothing. The 80x25 screen sits at the
  // terminal's top-left corner; the rest of a larger terminal is cleared in its own colours.
  //
  // Without colours a cell whose foreground is its background (a box's black shadow) shows
  // as a blank, as it looks in colour.
  void Frame(const std::array<Cell, kRows * kColumns>& cells, int row, int column,
             CursorVisibility visibility, std::string& out);

  // The terminal cleared in its own colours, `lines` from its top row, the cursor hidden.
  void Notice(const std::vector<std::string>& lines, std::string& out);

  // The terminal's own colours and character set and a normal cursor, before the terminal is
  // given back; cleared when `clear`, else with the cursor on its bottom row. Afterwards the
  // renderer knows nothing of the terminal until Invalidate.
  void Leave(bool clear, std::string& out);

  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  struct Pen {
    TerminalStyle style;
    bool line_drawing = false;
    bool operator==(const Pen&) const = default;
  };
  struct Glyph {
    std::string bytes;
    bool line_drawing = false;
  };

  void Start(std::string& out);
  bool ClearInOnePen(const std::array<Cell, kRows * kColumns>& cells, std::string& out);
  void ResetPen(std::string& out);
  void SetPen(const Pen& pen, std::string& out);
  static void AppendSgr(std::string_view sequence, std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetVisibility(CursorVisibility visibility, std::string& out);
  Pen PenOf(const Cell& cell) const;
  const Glyph& GlyphOf(const Cell& cell) const {
    return terminal_.colours == 0 && (cell.attr & 0x0f) == ((cell.attr >> 4) & 0x07)
               ? glyphs_[' ']
               : glyphs_[cell.ch];
  }
  int EraseRun(const std::array<Cell, kRows * kColumns>& cells, int row, int column,
               std::string& out);
  int ReprintCost(const std::array<Cell, kRows * kColumns>& cells, int row, int column) const;

  TerminalDescription terminal_;
  std::array<Glyph, 256> glyphs_;
  std::array<TerminalStyle, 256> styles_;          // of each attribute byte
  CapabilityExpansions move_to_;                   // cup, by row and column
  CapabilityExpansions column_, row_;              // hpa, vpa
  CapabilityExpansions right_, left_, up_, down_;  // cuf, cub, cuu, cud, by the count
  CapabilityExpansions erase_;                     // ech, by the count
  CapabilityExpansions foreground_, background_;   // setaf, setab, by the colour
  int rows_ = 0, columns_ = 0;
  bool started_ = false;  // the terminal cleared since Invalidate
  std::array<Cell, kRows * kColumns> shown_{};
  std::bitset<kRows * kColumns> shown_known_;
  Pen pen_;
  // The terminal's pen after its attributes were reset: colours of its own, not numbers.
  bool default_colours_ = true;
  int cursor_row_ = -1, cursor_column_ = -1;  // from 0; -1 unknown
  int visibility_ = -1;                       // a CursorVisibility; -1 unknown
};

}  // namespace partshare
