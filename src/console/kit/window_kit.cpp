/*
 * Keeps numbered windows and buttons drawn straight into the console's screen cells, and turns
 * keys and mouse events into button choices. Opening a window saves the cells beneath it and
 * closing puts them back, so the order of closing matters where windows overlap. Clearing,
 * printing and adding buttons look the window up by handle and do nothing when it is not open.
 * Buttons keep screen positions worked out from their window when they are added. RunButtons
 * handles one input event a call, and a press is remembered between calls until its release.
 */
#include "console/kit/window_kit.h"

#include <algorithm>
#include <cctype>

#include "console/kit/cells.h"

namespace partshare {

namespace {

bool IsAttribute(int colour) { return colour >= 0 && colour <= 255; }

// Exchanges the two colour halves to show a button as pressed: 0x1F becomes 0xF1.
std::uint8_t SwapHalves(std::uint8_t attr) {
  return static_cast<std::uint8_t>(((attr & 0x0F) << 4) | (attr >> 4));
}

// Letters match in either case. Codes from 128 up are compared as they stand, and a key without a
// character (ch 0) matches nothing.
bool MatchesHotKey(int hot_key, std::uint8_t ch) {
  if (hot_key <= 0 || hot_key > 255 || ch == 0) return false;
  const auto upper = [](int c) { return c < 128 ? std::toupper(c) : c; };
  return upper(hot_key) == upper(ch);
}

}  // namespace

void WindowKit::InitWindows(int mode) {
  mode_ = mode;
  std::vector<KitWindow*> open;
  for (auto& window : windows_)
    if (window) open.push_back(&*window);
  // Newest first: a window's saved cells may show parts of windows opened before it, so those must
  // still be in place when its cells go back.
  std::sort(open.begin(), open.end(),
            [](const KitWindow* a, const KitWindow* b) { return a->opened > b->opened; });
  for (KitWindow* window : open) Remove(*window);
  for (auto& window : windows_) window.reset();
  buttons_.fill(Button{});
  pressed_button_ = 0;
  console_.SetMouseReporting(false);
}

void WindowKit::HideMouse() { console_.SetMouseReporting(false); }

// Handles count from 1 and index the array directly. The range test comes first so that a wrong
// handle is not used as an index.
KitWindow* WindowKit::Window(int handle) {
  if (handle < 1 || handle > kMaxWindows || !windows_[handle]) return nullptr;
  return &*windows_[handle];
}

const KitWindow* WindowKit::FindWindow(int handle) const {
  if (handle < 1 || handle > kMaxWindows || !windows_[handle]) return nullptr;
  return &*windows_[handle];
}

// Returns once a key or a mouse event is waiting and leaves it for the caller to take. Waking for
// anything else leads to another wait.
void WindowKit::AwaitInput() {
  console_.DrainInput();
  while (!console_.HasKey() && !console_.HasMouse()) console_.WaitForInput(std::nullopt);
}

// --- Windows -------------------------------------------------------------------------------

void WindowKit::OpenWindow(int left, int top, int right, int bottom, int frame_style, int colour,
                           std::string_view title, WindowSaveArea, int& handle) {
  // A frame takes a cell on both sides, so a framed window needs at least two columns and two
  // rows.
  const int min_size = frame_style == 0 ? 1 : 2;
  const bool ok = handle >= 1 && handle <= kMaxWindows && !windows_[handle] && left >= 1 &&
                  top >= 1 && right <= kColumns && bottom <= kRows &&
                  right - left + 1 >= min_size && bottom - top + 1 >= min_size &&
                  frame_style >= 0 && frame_style <= 2 && IsAttribute(colour);
  // The handle goes in as the wanted number and comes back as -1 when the number is taken or an
  // argument is refused; the screen is then untouched.
  if (!ok) {
    handle = -1;
    return;
  }
  Screen& screen = console_.screen();
  KitWindow window;
  window.left = left;
  window.top = top;
  window.right = right;
  window.bottom = bottom;
  window.frame_style = frame_style;
  window.colour = static_cast<std::uint8_t>(colour);
  const int frame = frame_style == 0 ? 0 : 1;
  window.inside_left = left + frame;
  window.inside_top = top + frame;
  window.inside_right = right - frame;
  window.inside_bottom = bottom - frame;
  // This must come before any drawing, or the frame itself would be saved as the background.
  window.saved = kit::SaveCells(screen, left, top, right, bottom);
  window.opened = ++openings_;

  if (frame_style != 0) {
    kit::DrawBorder(screen, left, top, right, bottom, frame_style, window.colour);
    kit::DrawBorderTitle(screen, left, top, right, frame_style, window.colour, title);
  }
  windows_[handle] = std::move(window);
  // ClearWindow finds the window through its handle, so the window has to be stored first. It
  // fills the inside and puts the cursor at its top left.
  ClearWindow(handle);
}

void WindowKit::ClearWindow(int handle) {
  KitWindow* window = Window(handle);
  if (!window) return;
  // A framed window two cells wide or high has no inside to clear.
  if (window->inside_width() > 0 && window->inside_height() > 0)
    kit::FillRect(console_.screen(), window->inside_left, window->inside_top, window->inside_right,
                  window->inside_bottom, window->colour);
  window->cursor_column = 0;
  window->cursor_row = 0;
}

// Column and row count from 0 inside the frame. A place outside leaves the cursor where it was.
void WindowKit::SetWindowCursor(int handle, int column, int row) {
  KitWindow* window = Window(handle);
  if (!window || column < 0 || row < 0 || column >= window->inside_width() ||
      row >= window->inside_height())
    return;
  window->cursor_column = column;
  window->cursor_row = row;
}

void WindowKit::PrintInWindow(int handle, std::string_view text) {
  KitWindow* window = Window(handle);
  if (!window || window->cursor_row >= window->inside_height()) return;
  kit::PutText(console_.screen(), window->inside_top + window->cursor_row,
               window->inside_left + window->cursor_column, window->inside_right, text,
               window->colour);
  // Text does not wrap. In an inside 10 wide with the cursor at column 7, five characters show
  // three and leave the cursor at 10, just past the edge, where further printing writes nothing
  // until the cursor is set again.
  window->cursor_column =
      std::min(window->cursor_column + static_cast<int>(text.size()), window->inside_width());
}

// Puts back the cells as they were when the window opened, whatever has been drawn there since.
// Overlapping windows therefore have to be closed newest first.
void WindowKit::Remove(KitWindow& window) {
  kit::RestoreCells(console_.screen(), window.left, window.top, window.right, window.bottom,
                    window.saved);
}

void WindowKit::CloseWindow(int handle) {
  KitWindow* window = Window(handle);
  if (window) {
    Remove(*window);
    windows_[handle].reset();
    // The window's buttons go with it, so a window opened later under the same handle does not
    // inherit them.
    for (Button& button : buttons_)
      if (button.defined && button.handle == handle) button = Button{};
    pressed_button_ = 0;
    console_.screen().ParkCursor(0, 0);
  }
  // Reporting goes off even when the handle names no open window; RunButtons turns it on again.
  console_.SetMouseReporting(false);
}

// --- Buttons -------------------------------------------------------------------------------

void WindowKit::AddButton(int handle, int number, int hot_key, int /*spare*/, int current_colour,
                          int frame_style, int normal_colour, int column, int row,
                          std::string_view label) {
  const KitWindow* window = Window(handle);
  if (!window || number < 1 || number > kMaxButtons || frame_style < 0 || frame_style > 2 ||
      !IsAttribute(current_colour) || !IsAttribute(normal_colour) || column < 0 || row < 0)
    return;
  Button button;
  button.defined = true;
  button.handle = handle;
  button.hot_key = hot_key;
  button.current_colour = static_cast<std::uint8_t>(current_colour);
  button.normal_colour = static_cast<std::uint8_t>(normal_colour);
  button.frame_style = frame_style;
  button.left = window->inside_left + column;
  button.top = window->inside_top + row;
  button.label = std::string(label);
  // A button is three rows high and must fit inside the window: with an inside of 5 rows, row 2 is
  // the lowest it can start on. One that does not fit leaves any earlier button of that number in
  // place.
  if (button.left + button.width() - 1 > window->inside_right ||
      button.top + 2 > window->inside_bottom)
    return;
  // Forgetting the press keeps its release from choosing the button that has just replaced the old
  // one.
  if (pressed_button_ == number) pressed_button_ = 0;
  buttons_[number] = std::move(button);
  DrawButton(buttons_[number], buttons_[number].normal_colour);
}

void WindowKit::DrawButton(const Button& button, std::uint8_t attr) {
  Screen& screen = console_.screen();
  const int right = button.left + button.width() - 1;
  kit::DrawBorder(screen, button.left, button.top, right, button.top + 2, button.frame_style, attr);
  screen.Put(button.top + 1, button.left + 1, {' ', attr});
  kit::PutText(screen, button.top + 1, button.left + 2, right - 2, button.label, attr);
  screen.Put(button.top + 1, right - 1, {' ', attr});
}

void WindowKit::DrawButtons(int current, int first, int last) {
  for (int number = first; number <= last; ++number) {
    const Button& button = buttons_[number];
    if (!button.defined) continue;
    // The pressed look wins over the colour of the current button, but the cursor still goes to
    // the current one.
    if (number == pressed_button_)
      DrawButton(button, SwapHalves(button.normal_colour));
    else
      DrawButton(button, number == current ? button.current_colour : button.normal_colour);
    // On the label's first character.
    if (number == current) console_.screen().ParkCursor(button.top + 1, button.left + 2);
  }
}

// Where buttons overlap, the lowest number wins; 0 means none.
int WindowKit::ButtonAt(int row, int column, int first, int last) const {
  for (int number = first; number <= last; ++number)
    if (buttons_[number].defined && buttons_[number].Covers(row, column)) return number;
  return 0;
}

// Waits for one event, so the caller loops until chosen is not 0 or current has left the range.
// Both are updated in place.
void WindowKit::RunButtons(int& current, int first, int count, int& chosen) {
  chosen = 0;
  const int last = first + count - 1;
  // The range is checked before the loop so that it cannot index outside the buttons. With none
  // defined in it, the call returns at once without waiting for input.
  bool any = first >= 1 && count >= 1 && last <= kMaxButtons;
  if (any) {
    any = false;
    for (int number = first; number <= last; ++number) any = any || buttons_[number].defined;
  }
  if (!any) {
    current = 0;
    return;
  }

  console_.SetMouseReporting(true);
  DrawButtons(current, first, last);
  AwaitInput();

  if (console_.HasKey()) {
    const KeyPress key = console_.ReadKeyPress();
    if (key.ch == 0 && key.scan == scan::kRight) {
      // Current can step off either end. With buttons 3 and 4, Right from 4 gives 5 and Left from
      // 3 gives 0; from there Left returns to 4 and Right to 3.
      current = current < first ? first : std::min(current + 1, last + 1);
    } else if (key.ch == 0 && key.scan == scan::kLeft) {
      current = current > last ? last : (current - 1 < first ? 0 : current - 1);
    } else if (key.ch == keych::kEscape) {
      current = 0;
    } else if (key.ch == keych::kEnter) {
      // Enter does nothing while current is off either end or on a number without a button.
      if (current >= first && current <= last && buttons_[current].defined) chosen = current;
    } else {
      for (int number = first; number <= last && chosen == 0; ++number)
        if (buttons_[number].defined && MatchesHotKey(buttons_[number].hot_key, key.ch))
          chosen = number;
      if (chosen != 0) current = chosen;
    }
  } else if (const std::optional<MouseEvent> mouse = console_.TakeMouse();
             mouse && mouse->button == 1) {
    const int under = ButtonAt(mouse->row, mouse->column, first, last);
    switch (mouse->action) {
      case MouseEvent::Action::kPress:
        // A press changes the look but not current; the choice waits for the release.
        pressed_button_ = under;
        break;
      case MouseEvent::Action::kRelease:
        // The release must fall on the button that was pressed, so sliding off before letting go
        // cancels the choice.
        if (under != 0 && under == pressed_button_) chosen = under;
        pressed_button_ = 0;
        break;
      case MouseEvent::Action::kClick:
        chosen = under;
        pressed_button_ = 0;
        break;
      default:
        break;
    }
    if (chosen != 0) current = chosen;
  }
  // Shows the new current button, and the pressed look or its removal, before the caller acts on
  // the result.
  DrawButtons(current, first, last);
}

}  // namespace partshare
