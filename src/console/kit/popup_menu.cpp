#include <algorithm>

#include "console/kit/cells.h"
#include "console/kit/window_kit.h"

namespace partshare {

namespace {

std::uint8_t Upper(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - 'a' + 'A') : ch;
}

bool IsLetter(std::uint8_t ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// The first non-blank character of an item, 0 for an item of blanks.
std::uint8_t Initial(std::string_view item) {
  const std::size_t at = item.find_first_not_of(' ');
  return at == std::string_view::npos ? 0 : static_cast<std::uint8_t>(item[at]);
}

// The menu's geometry on the screen, counted from 1.
struct MenuBox {
  int left, top, right, bottom;
  int item_width;  // the longest item; every item row is that wide in its own colour
};

}  // namespace

int WindowKit::PopupMenu(int exit_keys, int frame_style, int window_colour, int item_colour,
                         int left, int top, int count, std::span<const std::string> list) {
  if (exit_keys != 0 || count < 1 || count > kMaxMenuItems ||
      list.size() != static_cast<std::size_t>(count) + 1 || frame_style < 0 || frame_style > 2 ||
      window_colour < 0 || window_colour > 255 || item_colour < 0 || item_colour > 255 ||
      left < 0 || top < 0)
    return -1;
  const std::span<const std::string> items = list.subspan(1);
  int longest = 0;
  for (const std::string& item : items) longest = std::max(longest, static_cast<int>(item.size()));
  // From (top, left) to (top + count + 1, left + longest + 3) counted from 0.
  const MenuBox box{left + 1, top + 1, left + longest + 4, top + count + 2, longest};
  if (box.right > kColumns || box.bottom > kRows) return -1;

  Screen& screen = console_.screen();
  const auto window_attr = static_cast<std::uint8_t>(window_colour);
  const auto item_attr = static_cast<std::uint8_t>(item_colour);
  const std::vector<Cell> beneath =
      kit::SaveCells(screen, box.left, box.top, box.right, box.bottom);

  // Item rows: the text padded with blanks to the longest item in the item's colour, then
  // the window colour up to the right frame.
  const auto draw_item = [&](int item, bool current) {
    const int row = box.top + item;
    const std::uint8_t attr = current ? kMenuHighlight : item_attr;
    const std::string& text = items[item - 1];
    kit::PutText(screen, row, box.left + 1, box.right - 1, text, attr);
    for (int column = box.left + 1 + static_cast<int>(text.size()); column < box.right; ++column)
      screen.Put(row, column, {' ', column <= box.left + box.item_width ? attr : window_attr});
    if (current) screen.ParkCursor(row, box.left + 1);
  };

  kit::DrawBorder(screen, box.left, box.top, box.right, box.bottom, frame_style, window_attr);
  kit::DrawBorderTitle(screen, box.left, box.top, box.right, frame_style, window_attr, list[0]);
  int current = 1;
  for (int item = 1; item <= count; ++item) draw_item(item, item == current);

  // Repaints only the two rows whose highlight changed.
  const auto move_to = [&](int item) {
    if (item == current) return;
    draw_item(current, false);
    current = item;
    draw_item(current, true);
  };
  const auto item_under = [&](const MouseEvent& mouse) {
    if (mouse.column <= box.left || mouse.column >= box.right) return 0;
    const int item = mouse.row - box.top;
    return item >= 1 && item <= count ? item : 0;
  };

  int choice = -1;
  int pressed = 0;  // the item a left press went down on, until its release
  console_.SetMouseReporting(true);
  while (choice < 0) {
    AwaitInput();
    if (console_.HasKey()) {
      const KeyPress key = console_.ReadKeyPress();
      if (key.ch == 0) {
        switch (key.scan) {
          case scan::kUp:
            move_to(current == 1 ? count : current - 1);
            break;
          case scan::kDown:
            move_to(current == count ? 1 : current + 1);
            break;
          case scan::kHome:
            move_to(1);
            break;
          case scan::kEnd:
            move_to(count);
            break;
          default:
            break;
        }
      } else if (key.ch == keych::kEnter) {
        choice = current;
      } else if (key.ch == keych::kEscape) {
        choice = 0;
      } else if (IsLetter(key.ch)) {
        // The next item after the current one, wrapping, that begins with the letter.
        for (int step = 1; step <= count; ++step) {
          const int item = (current - 1 + step) % count + 1;
          if (Upper(Initial(items[item - 1])) == Upper(key.ch)) {
            move_to(item);
            break;
          }
        }
      }
      continue;
    }
    const std::optional<MouseEvent> mouse = console_.TakeMouse();
    if (!mouse || mouse->button != 1) continue;
    const int item = item_under(*mouse);
    switch (mouse->action) {
      case MouseEvent::Action::kPress:
        pressed = item;
        if (item != 0) move_to(item);
        break;
      case MouseEvent::Action::kRelease:
        if (item != 0 && item == pressed) choice = item;
        pressed = 0;
        break;
      case MouseEvent::Action::kClick:
        if (item != 0) choice = item;
        break;
      default:
        break;
    }
  }

  kit::RestoreCells(screen, box.left, box.top, box.right, box.bottom, beneath);
  screen.ParkCursor(0, 0);
  return choice;
}

}  // namespace partshare
