#pragma once
// The 80x25 text screen: cells of a code page 437 character and an attribute byte, the
// cursor, the current colours, and the line-end and scroll rule.
#include <array>
#include <cstdint>
#include <string_view>

namespace partshare {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kScrollBottom = 24;  // rows 1..24 scroll; row 25 never does

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// Blink for foregrounds 16-31; backgrounds 8-15 show as 0-7.
constexpr std::uint8_t MakeAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground >= 16 ? 128 : 0) + (background % 8) * 16 +
                                   foreground % 16);
}

struct CursorState {
  int row = 1;
  int column = 1;  // 81 after a character in column 80: the wrap waits for the next character
  bool visible = false;
  int start_line = 6;
  int stop_line = 7;

  bool operator==(const CursorState&) const = default;
};

// The cell model. It enforces no ranges: the Console checks arguments and raises conditions.
class Screen {
 public:
  Screen();

  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
  void Put(int row, int column, Cell cell);

  // Writes at the cursor, wrapping after column 80 by the line-end rule.
  void Write(std::string_view text);
  void LineEnd();
  void Clear();
  void ScrollUp();  // rows 1..24 up by one; row 24 becomes blanks in the current colours

  int foreground() const { return foreground_; }
  int background() const { return background_; }
  void set_colours(int foreground, int background);
  std::uint8_t attribute() const { return MakeAttribute(foreground_, background_); }

  CursorState& cursor() { return cursor_; }
  const CursorState& cursor() const { return cursor_; }

  // Where the terminal's cursor rests while the cursor is hidden: the highlighted item of a
  // menu, the current button, so that screen readers and magnifiers that follow the
  // terminal's cursor read that line. The cursor itself does not move. Row 0: nowhere.
  void ParkCursor(int row, int column) {
    parked_row_ = row;
    parked_column_ = column;
  }
  int parked_row() const { return parked_row_; }
  int parked_column() const { return parked_column_; }

  // Rows changed since the last call of TakeDamage; bit r-1 for row r.
  std::uint32_t TakeDamage();
  std::uint32_t damage() const { return damage_; }

  // The characters of row `row`, columns 1..80, as bytes (for tests and diagnostics).
  std::string_view RowText(int row) const;

 private:
  static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  void Touch(int row) { damage_ |= 1u << (row - 1); }

  std::array<Cell, kRows * kColumns> cells_;
  mutable std::array<char, kColumns> row_text_{};
  int foreground_ = 7;
  int background_ = 0;
  CursorState cursor_;
  int parked_row_ = 0, parked_column_ = 0;
  std::uint32_t damage_ = (1u << kRows) - 1;
};

}  // namespace partshare
