/*
 * Runs a scrolling list inside an open window until Escape is pressed. The layout is worked out
 * once from the window and the entry count. Keys, wheel turns and presses on the bar all lead to
 * one helper that clamps the new position and repaints the page with its bar. A drag of the thumb
 * takes effect on its release, not while the mouse moves.
 */
#include <algorithm>

#include "console/kit/cells.h"
#include "console/kit/window_kit.h"

namespace partshare {

namespace {

constexpr std::uint8_t kUpArrow = 24;    // ↑
constexpr std::uint8_t kDownArrow = 25;  // ↓
constexpr std::uint8_t kTrack = 177;     // ▒
constexpr std::uint8_t kThumb = 219;     // █
// Entries a turn of the mouse wheel moves the list by.
constexpr int kWheelStep = 3;

// Where the list and its bar stand on the screen, counted from 1.
struct ScrollLayout {
  int text_left, text_right;  // the columns the entries take
  int top, page;              // the first row and the number of rows
  int bar_column;
  bool has_bar;
  int track_top, track_length;  // rows between the arrows; length 0 leaves no thumb
  int last_position;            // the first entry of the last page

  // Worked example: the help's 80 entries, 16 a page, give last position 64 and a track of
  // 14 rows; position 32 puts the thumb 32 x 13 / 64 = 6.5, rounded up to 7 rows below the
  // track's top, and a release 7 rows below the top gives 7 x 64 / 13 = 34.46, position 34.
  int ThumbRow(int position) const {
    // Without a second page there is nothing to divide by, so the thumb rests at the top of the
    // track.
    if (last_position == 0 || track_length <= 1) return track_top;
    return track_top + (position * (track_length - 1) + last_position / 2) / last_position;
  }
  // The inverse of ThumbRow, rounded to the nearest entry. Rows beyond the track count as its
  // ends, so a drag released above or below the bar goes to the first or last position.
  int PositionAt(int row) const {
    if (track_length <= 1) return 0;
    const int step = std::clamp(row - track_top, 0, track_length - 1);
    return (step * last_position + (track_length - 1) / 2) / (track_length - 1);
  }
};

ScrollLayout LayoutOf(const KitWindow& window, int count) {
  ScrollLayout layout{};
  layout.top = window.inside_top;
  layout.page = window.inside_height();
  layout.text_left = window.inside_left;
  // The bar stands in the window's last column. In a framed window that is the right frame, but
  // without a frame it is an inside column, so the text gives up one column.
  layout.text_right = window.frame_style == 0 ? window.inside_right - 1 : window.inside_right;
  layout.bar_column = window.right;
  // The two arrows need a row each.
  layout.has_bar = layout.page >= 2;
  layout.track_top = layout.top + 1;
  layout.track_length = std::max(layout.page - 2, 0);
  // A list that fits on one page gets 0 here, which keeps it from scrolling.
  layout.last_position = std::max(count - layout.page, 0);
  return layout;
}

}  // namespace

// Position comes in by value, so the caller does not learn where the user stopped. Result is 0
// after Escape and -1 when an argument is refused, in which case nothing is drawn.
void WindowKit::ScrollView(int handle, int position, int bar_colour, int count,
                           std::span<const std::string> list, int& result) {
  const KitWindow* window = FindWindow(handle);
  if (!window || count < 0 || static_cast<std::size_t>(count) > list.size() || bar_colour < 0 ||
      bar_colour > 255) {
    result = -1;
    return;
  }
  const ScrollLayout layout = LayoutOf(*window, count);
  const std::uint8_t text_attr = window->colour;
  const auto bar_attr = static_cast<std::uint8_t>(bar_colour);
  Screen& screen = console_.screen();

  const auto draw = [&](int first) {
    for (int row = 0; row < layout.page; ++row) {
      const int screen_row = layout.top + row;
      // Blanking the row first removes the rest of a longer entry drawn there before, and clears
      // rows past the end of the list.
      kit::FillRect(screen, layout.text_left, screen_row, layout.text_right, screen_row, text_attr);
      if (first + row < count)
        kit::PutText(screen, screen_row, layout.text_left, layout.text_right,
                     list[static_cast<std::size_t>(first + row)], text_attr);
    }
    if (!layout.has_bar) return;
    screen.Put(layout.top, layout.bar_column, {kUpArrow, bar_attr});
    // The track is laid down whole and the thumb then put over one of its cells, so the old thumb
    // needs no erasing.
    for (int k = 0; k < layout.track_length; ++k)
      screen.Put(layout.track_top + k, layout.bar_column, {kTrack, bar_attr});
    if (layout.track_length > 0)
      screen.Put(layout.ThumbRow(first), layout.bar_column, {kThumb, bar_attr});
    screen.Put(layout.top + layout.page - 1, layout.bar_column, {kDownArrow, bar_attr});
  };

  position = std::clamp(position, 0, layout.last_position);
  // Callers may pass positions beyond either end. With 80 entries, 16 a page, Page Down from 60
  // asks for 76 and gets 64; a second one changes nothing and skips the repaint.
  const auto move_to = [&](int first) {
    first = std::clamp(first, 0, layout.last_position);
    if (first == position) return;
    position = first;
    draw(position);
  };
  draw(position);

  bool dragging = false;  // a left press went down on the thumb and has not been released
  console_.SetMouseReporting(true);
  for (;;) {
    AwaitInput();
    if (console_.HasKey()) {
      const KeyPress key = console_.ReadKeyPress();
      if (key.ch == keych::kEscape) break;
      if (key.ch != 0) continue;
      switch (key.scan) {
        case scan::kPageDown:
          move_to(position + layout.page);
          break;
        case scan::kPageUp:
          move_to(position - layout.page);
          break;
        case scan::kHome:
          move_to(0);
          break;
        case scan::kEnd:
          move_to(layout.last_position);
          break;
        default:
          break;
      }
      continue;
    }
    const std::optional<MouseEvent> mouse = console_.TakeMouse();
    if (!mouse) continue;
    if (mouse->action == MouseEvent::Action::kWheelUp ||
        mouse->action == MouseEvent::Action::kWheelDown) {
      // The wheel works over the whole window, frame included, not just over the bar.
      const bool over = mouse->row >= window->top && mouse->row <= window->bottom &&
                        mouse->column >= window->left && mouse->column <= window->right;
      if (over)
        move_to(position +
                (mouse->action == MouseEvent::Action::kWheelDown ? kWheelStep : -kWheelStep));
      continue;
    }
    if (mouse->button != 1 || !layout.has_bar) continue;
    if (mouse->action == MouseEvent::Action::kRelease) {
      // Several positions share a thumb row, so a release on the thumb's own row must not be
      // converted back. With 80 entries, 16 a page, position 33 puts the thumb 7 rows down, and
      // PositionAt would turn that into 34, moving the list though the thumb had not been dragged.
      if (dragging && mouse->row != layout.ThumbRow(position))
        move_to(layout.PositionAt(mouse->row));
      dragging = false;
      continue;
    }
    if (mouse->action != MouseEvent::Action::kPress && mouse->action != MouseEvent::Action::kClick)
      continue;
    // A new press drops any drag whose release did not arrive.
    dragging = false;
    const int bottom = layout.top + layout.page - 1;
    if (mouse->column != layout.bar_column || mouse->row < layout.top || mouse->row > bottom)
      continue;
    const int thumb = layout.ThumbRow(position);
    // The arrows jump to the ends of the list, while the track between an arrow and the thumb
    // moves by a page.
    if (mouse->row == layout.top) {
      move_to(0);
    } else if (mouse->row == bottom) {
      move_to(layout.last_position);
    } else if (mouse->row < thumb) {
      move_to(position - layout.page);
    } else if (mouse->row > thumb) {
      move_to(position + layout.page);
    } else {
      // A click on the thumb leaves the drag off; a press starts one and moves nothing yet.
      dragging = mouse->action == MouseEvent::Action::kPress;
    }
  }
  console_.SetMouseReporting(false);
  result = 0;
}

}  // namespace partshare
