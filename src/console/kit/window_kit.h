#pragma once
// The window kit: a pop-up menu, windows with frames and titles, push buttons and a scrolling
// list view, drawn on the console's cells. The kit keeps the cells beneath every window it draws
// and puts them back when the window goes, so a screen can lay a question over whatever it shows.
//
// Colours are attribute bytes (background x 16 + foreground). Frame styles: 0 none, 1 single
// line, 2 double line. Handles and button numbers run from 1 to 32.
//
// The mouse: reporting is switched on while a widget waits for input (PopupMenu, RunButtons,
// ScrollView) and off again by HideMouse, CloseWindow, InitWindows and ScrollView's return, so
// outside the kit the terminal's own text selection works.
//
// The console must outlive the kit.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/console.h"

namespace partshare {

inline constexpr int kMaxWindows = 32;
inline constexpr int kMaxButtons = 32;
inline constexpr int kMaxMenuItems = 16;
inline constexpr std::uint8_t kMenuHighlight = 112;  // black on light grey

// The caller's name for the place a window's hidden cells are kept. Each open window keeps
// its own copy of the cells beneath it, so windows given the same area (the Yes/No dialogs
// share one) can never overwrite each other's saved cells; the argument has no effect.
struct WindowSaveArea {};

// An open window. Corners are screen cells counted from 1, frame included; the inside is the
// part within the frame (the whole rectangle for frame style 0).
struct KitWindow {
  int left = 0, top = 0, right = 0, bottom = 0;
  int frame_style = 0;
  std::uint8_t colour = 0;
  int inside_left = 0, inside_top = 0, inside_right = 0, inside_bottom = 0;
  int cursor_column = 0, cursor_row = 0;  // the window's text cursor, inside, from 0
  std::vector<Cell> saved;                // the cells beneath, row by row
  int opened = 0;                         // order of opening, for closing all at once

  int inside_width() const { return inside_right - inside_left + 1; }
  int inside_height() const { return inside_bottom - inside_top + 1; }
};

class WindowKit {
 public:
  explicit WindowKit(Console& console) : console_(console) {}
  WindowKit(const WindowKit&) = delete;
  WindowKit& operator=(const WindowKit&) = delete;

  // Makes the kit ready: every open window is closed (newest first, restoring the cells
  // beneath), every button forgotten, and mouse reporting switched off. `mode` is kept for
  // the caller's sake; the kit draws the same way in every mode.
  void InitWindows(int mode);

  // Shows a framed menu and waits until an item is chosen or the menu is left. `list` is the
  // title followed by `count` item lines (1 to 16 items). The window spans from (top, left)
  // to (top + count + 1, left + longest item + 3), counted from 0. Returns the item number,
  // 0 for Esc, or -1 when the menu cannot be shown (a count outside 1..16, a list that is not
  // title + count items, a window that would not fit on the screen, a frame style or colour
  // out of range, or exit keys other than 0: no extra exit keys are offered). The window is
  // gone when it returns; mouse reporting is left on for the caller's HideMouse.
  int PopupMenu(int exit_keys, int frame_style, int window_colour, int item_colour, int left,
                int top, int count, std::span<const std::string> list);

  // Mouse reporting off.
  void HideMouse();

  // Opens window `handle` (1 to 32, not already open) over the cells from (left, top) to
  // (right, bottom), counted from 1, and clears its inside to `colour`. A title shorter than
  // the width minus 5 is centred in the top border between markers (none for frame style 0).
  // On bad arguments `handle` becomes -1 and nothing is drawn.
  void OpenWindow(int left, int top, int right, int bottom, int frame_style, int colour,
                  std::string_view title, WindowSaveArea save_area, int& handle);
  // Clears the inside and puts the window's text cursor at its top-left.
  void ClearWindow(int handle);
  // Puts the window's text cursor at an inside position counted from 0; a position outside
  // the inside is ignored.
  void SetWindowCursor(int handle, int column, int row);
  // Writes `text` (code page 437) at the window's text cursor in the window's colour, on one
  // row, cut off at the inside's right edge; the cursor moves on by the text's length (to the
  // edge at most). Nothing wraps.
  void PrintInWindow(int handle, std::string_view text);
  // Defines button `number` (1 to 32) of window `handle` and draws it: a box 3 rows high and
  // the label's length + 4 wide at the inside position (column, row), frame style 0 to 2, in
  // `normal_colour`, the label on the middle row from the box's third column. `hot_key` is a
  // character (letters in either case), 0 for none; `spare` has no effect. A button that
  // would not lie wholly inside the window is not defined and not drawn.
  void AddButton(int handle, int number, int hot_key, int spare, int current_colour,
                 int frame_style, int normal_colour, int column, int row, std::string_view label);
  // One poll of the keyboard and mouse for buttons first to first + count - 1: draws the
  // buttons (the current one in its current colour, one the mouse presses in its normal
  // colour with the halves swapped), waits for one key or mouse event, handles it and
  // returns. Right and Left move `current` on or back, giving first + count past the right
  // end and 0 past the left end; Esc gives current 0 and chosen 0; Enter, a hot key, or a left
  // click (press and release on the same button) sets `chosen` (and `current`) to the button;
  // otherwise chosen is 0. When the range holds no defined button it returns at once with
  // current 0 and chosen 0, so the caller's loop ends.
  void RunButtons(int& current, int first, int count, int& chosen);
  // Removes the window and its buttons and restores the saved cells beneath it.
  void CloseWindow(int handle);

  // Shows entries 0 to count - 1 of `list` in the inside of window `handle`, one page (the
  // inside height) at a time from entry `position`, and waits until Esc, with `result` 0.
  // The scroll bar, in `bar_colour`, takes the window's right frame beside the inside rows
  // (the right column of a window without a frame, whose text then stops one column short):
  // an up arrow on its first row, a down arrow on its last, and between them a track with a
  // thumb whose place matches the position, the first page at the top and the last at the
  // bottom. PgDn and PgUp move one page, Home and End go to the first and the last page (the
  // last page ends with entry count - 1). A left press on the track above or below the
  // thumb moves one page up or down, on an arrow to the first or the last page; a press on
  // the thumb and its release on another row jump to the place matching that row. Each
  // entry is written on one row, cut off at the text's right edge. The window stays open.
  // A window that is not open, or a count below 0 or beyond the list, gives `result` -1 at
  // once, drawing nothing.
  void ScrollView(int handle, int position, int bar_colour, int count,
                  std::span<const std::string> list, int& result);

  // The open window `handle`, or nullptr.
  const KitWindow* FindWindow(int handle) const;

 private:
  struct Button {
    bool defined = false;
    int handle = 0;
    int hot_key = 0;
    std::uint8_t current_colour = 0;
    std::uint8_t normal_colour = 0;
    int frame_style = 0;
    int left = 0, top = 0;  // screen cells of the box's top-left corner
    std::string label;
    int width() const { return static_cast<int>(label.size()) + 4; }
    bool Covers(int row, int column) const {
      return row >= top && row < top + 3 && column >= left && column < left + width();
    }
  };

  KitWindow* Window(int handle);
  // Blocks until a key or a mouse event is waiting.
  void AwaitInput();
  void DrawButton(const Button& button, std::uint8_t attr);
  void DrawButtons(int current, int first, int last);
  // The defined button in first..last under the screen cell, or 0.
  int ButtonAt(int row, int column, int first, int last) const;
  void Remove(KitWindow& window);

  Console& console_;
  int mode_ = 0;
  int openings_ = 0;
  std::array<std::optional<KitWindow>, kMaxWindows + 1> windows_;  // index = handle
  std::array<Button, kMaxButtons + 1> buttons_;                    // index = number
  int pressed_button_ = 0;  // the button a left press is holding down, until its release
};

}  // namespace partshare
