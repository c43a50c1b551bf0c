#include "console/console.h"

#include <algorithm>

#include "console/condition.h"
#include "console/print_channel.h"
#include "console/recovery.h"

namespace partshare {

namespace {

// More than a line holds: the rest of a longer paste would only sound the beep.
constexpr std::size_t kLongestTypedPaste = 256;

void Check(bool ok, const char* place) {
  if (!ok) throw ErrorCondition(condition::kIllegalFunctionCall, place);
}

}  // namespace

Console::Console(Backend& backend, AudioSink& audio)
    : backend_(backend),
      audio_(audio),
      recovery_(std::make_unique<Recovery>(*this)),
      printer_(std::make_unique<Printer>()) {
  last_start_ = queue_end_ = backend_.Now();
  printer_->set_waiter([this](double seconds) { return WaitForEscape(seconds); });
}

Console::~Console() = default;

void Console::ClearScreen() { screen_.Clear(); }

void Console::SetColour(std::optional<int> foreground, std::optional<int> background) {
  const int fg = foreground.value_or(screen_.foreground());
  const int bg = background.value_or(screen_.background());
  Check(fg >= 0 && fg <= 31 && bg >= 0 && bg <= 15, "SetColour");
  screen_.set_colours(fg, bg);
}

void Console::PlaceCursor(std::optional<int> row, std::optional<int> column,
                          std::optional<int> visible, std::optional<int> start_line,
                          std::optional<int> stop_line) {
  auto in = [](std::optional<int> v, int low, int high) { return !v || (*v >= low && *v <= high); };
  Check(in(row, 1, kRows) && in(column, 1, kColumns) && in(visible, 0, 1) &&
            in(start_line, 0, 31) && in(stop_line, 0, 31),
        "PlaceCursor");
  CursorState& cursor = screen_.cursor();
  if (row) cursor.row = *row;
  if (column) cursor.column = *column;
  if (visible) cursor.visible = *visible == 1;
  if (start_line) cursor.start_line = *start_line;
  if (stop_line) cursor.stop_line = *stop_line;
}

void Console::PrintText(std::string_view text, bool line_end) {
  screen_.Write(text);
  if (line_end) screen_.LineEnd();
}

void Console::PrintLines(std::string_view text) {
  constexpr std::size_t kWidest = 79;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A line too wide goes on on the next, broken after its last blank that fits (a word
    // wider than the screen is broken where it must be).
    while (line.size() > kWidest) {
      std::size_t cut = line.rfind(' ', kWidest);
      const std::size_t next = cut == std::string_view::npos || cut == 0 ? kWidest : cut + 1;
      if (cut == std::string_view::npos || cut == 0) cut = kWidest;
      PrintText(line.substr(0, cut), true);
      line.remove_prefix(next);
    }
    PrintText(line, true);
  }
}

void Console::LineEnd() { screen_.LineEnd(); }

void Console::TabTo(int column) {
  column = std::clamp(column, 1, kColumns);
  CursorState& cursor = screen_.cursor();
  if (cursor.column > column) screen_.LineEnd();
  if (cursor.column < column) screen_.Write(Blanks(column - cursor.column));
}

std::string Console::Blanks(int count) { return std::string(std::max(count, 0), ' '); }

void Console::SelectTextMode() {
  // The display is always the 80x25 colour text screen; nothing visible happens.
}

// --- Input ---------------------------------------------------------------------------------

void Console::Accept(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kKey:
      if (event.key.ch == keych::kCtrlC) {
        // Ctrl+C ends the program wherever it is pressed.
        screen_.Write("*Break*");
        screen_.LineEnd();
        throw ProgramEnd(kExitBreak, "*Break*");
      }
      // The keys of every full-screen program, taken before any screen sees them: they end
      // no pause or wait.
      if (event.key.ch == keych::kCtrlL) {
        Present();
        backend_.RedrawScreen();
        break;
      }
      if (event.key.ch == keych::kCtrlZ) {
        Present();
        backend_.SuspendProgram();
        break;
      }
      keys_.push_back(event.key.ch);
      if (event.key.ch == 0) keys_.push_back(event.key.scan);
      ++key_arrivals_;
      break;
    case InputEvent::Kind::kMouse:
      if (mouse_reporting_) mouse_.push_back(event.mouse);
      break;
    case InputEvent::Kind::kSignal:
      throw ProgramEnd(kExitSignalBase + event.signal, "");
    case InputEvent::Kind::kPaste: {
      if (!paste_typing_) break;
      std::string_view text = event.text;
      while (text.ends_with('\n')) text.remove_suffix(1);
      text = text.substr(0, kLongestTypedPaste);
      if (text.empty()) break;
      for (const char ch : text) {
        keys_.push_back(ch == '\n' ? ' ' : static_cast<std::uint8_t>(ch));
        if (ch == '\0') keys_.push_back(scan::kUnheldCharacter);
      }
      ++key_arrivals_;
      break;
    }
    case InputEvent::Kind::kReport:
      break;  // the terminal back end's own business
  }
}

void Console::DrainInput() {
  PayOwedWait();
  incoming_.clear();
  backend_.WaitInput(0.0, incoming_);
  for (const InputEvent& event : incoming_) Accept(event);
}

void Console::Present() {
  PayOwedWait();
  shown_cursor_ = screen_.cursor();
  shown_parked_row_ = screen_.parked_row();
  shown_parked_column_ = screen_.parked_column();
  backend_.Present(screen_, screen_.TakeDamage());
}

bool Console::ScreenUnshown() const {
  const CursorState& cursor = screen_.cursor();
  return screen_.damage() != 0 || cursor != shown_cursor_ ||
         screen_.parked_row() != shown_parked_row_ ||
         screen_.parked_column() != shown_parked_column_;
}

// The keys that arrive meanwhile go into the buffer; the screen is not shown first, since
// what it holds now was drawn after the wait, as the program sees it.
void Console::PayOwedWait() {
  const double until = owed_until_;
  owed_until_ = 0;
  for (double now = backend_.Now(); now < until; now = backend_.Now()) {
    incoming_.clear();
    backend_.WaitInput(until - now, incoming_);
    for (const InputEvent& event : incoming_) Accept(event);
  }
}

void Console::WaitForInput(std::optional<double> timeout) {
  Present();
  incoming_.clear();
  backend_.WaitInput(timeout, incoming_);
  for (const InputEvent& event : incoming_) Accept(event);
}

bool Console::WaitForEscape(double seconds) {
  Present();
  const double deadline = Now() + seconds;
  std::size_t next = keys_.size();
  for (;;) {
    DrainInput();
    // Keys without a character are two codes, 0 and the scan code: an Esc is a 27 that starts
    // a key.
    while (next < keys_.size()) {
      if (keys_[next] == keych::kEscape) {
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(next));
        return true;
      }
      next += keys_[next] == 0 ? 2 : 1;
    }
    const double now = Now();
    if (now >= deadline) return false;
    WaitForInput(deadline - now);
  }
}

void Console::WaitUntil(double time) {
  // A wait owed for silent tones and this one are one wait, where the screen shows what it
  // would have shown at the start of either.
  if (!ScreenUnshown()) {
    time = std::max(time, owed_until_);
    owed_until_ = 0;
  }
  DrainInput();
  for (double now = Now(); now < time; now = Now()) WaitForInput(time - now);
}

std::uint8_t Console::ReadKey() {
  DrainInput();
  while (keys_.empty()) WaitForInput(std::nullopt);
  const std::uint8_t ch = keys_.front();
  keys_.pop_front();
  return ch;
}

KeyPress Console::ReadKeyPress() {
  KeyPress key;
  key.ch = ReadKey();
  if (key.ch == 0) key.scan = ReadKey();
  return key;
}

std::string Console::PollKey() {
  DrainInput();
  std::string result;
  if (keys_.empty()) return result;
  result.push_back(static_cast<char>(keys_.front()));
  keys_.pop_front();
  if (result[0] == 0 && !keys_.empty()) {
    result.push_back(static_cast<char>(keys_.front()));
    keys_.pop_front();
  }
  return result;
}

void Console::Pause(int seconds) {
  DrainInput();
  const std::uint64_t arrivals = key_arrivals_;
  const double until = Now() + std::max(seconds, 0);
  for (double now = Now(); now < until && key_arrivals_ == arrivals; now = Now())
    WaitForInput(until - now);
}

void Console::SetMouseReporting(bool on) {
  if (on == mouse_reporting_) return;
  mouse_reporting_ = on;
  if (!on) mouse_.clear();
  backend_.SetMouseReporting(on);
}

std::optional<MouseEvent> Console::TakeMouse() {
  if (mouse_.empty()) return std::nullopt;
  MouseEvent event = mouse_.front();
  mouse_.pop_front();
  return event;
}

// --- Sound ---------------------------------------------------------------------------------

void Console::QueueTone(int frequency, double sound_seconds, double length_seconds) {
  // Only one tone may wait to start: wait until the last queued one has started. Where
  // nothing sounds and nothing new is to be shown, the wait is owed instead: a sweep of tones
  // is then one wait, not one a tone.
  if (audio_.silent() && !ScreenUnshown()) {
    owed_until_ = std::max(owed_until_, last_start_);
  } else {
    PayOwedWait();
    WaitUntil(last_start_);
  }
  const double start = std::max({Now(), owed_until_, queue_end_});
  last_start_ = start;
  queue_end_ = start + length_seconds;
  audio_.Play(ScheduledTone{frequency, start, sound_seconds, length_seconds});
}

void Console::Tone(int frequency, double ticks) {
  // A duration beyond 65535 ticks (an hour), or not a number, is illegal.
  Check(ticks >= 0 && ticks <= 65535 && frequency >= 0 && frequency <= 32767, "Tone");
  const double seconds = ticks / kTicksPerSecond;
  QueueTone(frequency, seconds, seconds);
}

void Console::Beep() {
  PayOwedWait();
  backend_.Bell();
}

}  // namespace partshare
