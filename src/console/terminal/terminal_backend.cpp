#include "console/terminal/terminal_backend.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "console/cp437.h"
#include "console/terminal/cell_style.h"
#include "console/terminal/kept_stderr.h"

namespace partshare {

namespace {

// --- What the signal handlers reach ---------------------------------------------------------
// Handlers may only touch these, and only with async-signal-safe calls.

volatile std::sig_atomic_t g_pipe_write = -1;  // the self-pipe's writing end
volatile std::sig_atomic_t g_terminal_open = 0;
int g_tty_fd = -1;
termios g_saved_modes;
bool g_have_saved_modes = false;
char g_crash_reset[128];  // mouse off, attributes reset, cursor shown, alternate screen left
std::size_t g_crash_reset_length = 0;

constexpr int kForwardedSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
struct sigaction g_old_forwarded[std::size(kForwardedSignals)];
struct sigaction g_old_crash[std::size(kCrashSignals)];

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";
// xterm's questions: the cursor style (DECRQSS for DECSCUSR) and the text area's size in
// characters; and the request for a size.
constexpr const char* kAskCursorStyle = "\x1bP$q q\x1b\\";
constexpr const char* kAskSize = "\x1b[18t";
constexpr int kBlockCursor = 2;      // DECSCUSR: steady block
constexpr int kUnderlineCursor = 4;  // DECSCUSR: steady underline

void ForwardSignal(int signal_number) {
  const int saved_errno = errno;
  if (g_pipe_write >= 0) {
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = write(g_pipe_write, &byte, 1);
  }
  errno = saved_errno;
}

// The handler is reset to the default on entry (SA_RESETHAND), so the raise delivers the
// signal's own action once this handler returns.
void RestoreOnCrash(int signal_number) {
  if (g_terminal_open) {
    if (g_crash_reset_length > 0) {
      [[maybe_unused]] const ssize_t written = write(g_tty_fd, g_crash_reset, g_crash_reset_length);
    }
    if (g_have_saved_modes) tcsetattr(g_tty_fd, TCSANOW, &g_saved_modes);
  }
  ShowKeptStandardErrorAfterCrash();
  raise(signal_number);
}

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = ForwardSignal;
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i)
    sigaction(kForwardedSignals[i], &action, &g_old_forwarded[i]);
  action.sa_handler = RestoreOnCrash;
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &action, &g_old_crash[i]);
}

void RestoreHandlers() {
  for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i)
    sigaction(kForwardedSignals[i], &g_old_forwarded[i], nullptr);
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
    sigaction(kCrashSignals[i], &g_old_crash[i], nullptr);
}

// A terminal capability string, or nullptr when the terminal has none.
const char* Capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') return nullptr;
  return value;
}

void AppendCrashReset(const char* bytes) {
  if (bytes == nullptr) return;
  const std::size_t length = std::strlen(bytes);
  if (g_crash_reset_length + length >= sizeof g_crash_reset) return;
  std::memcpy(g_crash_reset + g_crash_reset_length, bytes, length);
  g_crash_reset_length += length;
}

std::string CapabilityText(const char* name) {
  const char* value = Capability(name);
  return value ? value : "";
}

std::string Decimal(int value) {
  char text[16];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, ec == std::errc() ? end : text);
}

// The keys of the terminal's own description, added to the decoder's built-in forms.
struct DescribedKey {
  const char* capability;
  KeyPress key;
};
constexpr DescribedKey kDescribedKeys[] = {
    {"kcuu1", {0, scan::kUp}},
    {"kcud1", {0, scan::kDown}},
    {"kcub1", {0, scan::kLeft}},
    {"kcuf1", {0, scan::kRight}},
    {"khome", {0, scan::kHome}},
    {"kend", {0, scan::kEnd}},
    {"kpp", {0, scan::kPageUp}},
    {"knp", {0, scan::kPageDown}},
    {"kich1", {0, scan::kInsert}},
    {"kdch1", {0, scan::kDelete}},
    {"kcbt", {0, scan::kShiftTab}},
    {"kent", {keych::kEnter, 0}},
    {"kf1", {0, scan::kF1}},
    {"kf2", {0, scan::kF1 + 1}},
    {"kf3", {0, scan::kF1 + 2}},
    {"kf4", {0, scan::kF1 + 3}},
    {"kf5", {0, scan::kF1 + 4}},
    {"kf6", {0, scan::kF1 + 5}},
    {"kf7", {0, scan::kF1 + 6}},
    {"kf8", {0, scan::kF1 + 7}},
    {"kf9", {0, scan::kF1 + 8}},
    {"kf10", {0, scan::kF1 + 9}},
    {"kf11", {0, scan::kF11}},
    {"kf12", {0, scan::kF12}},
    // Shift with a cursor key is the key itself; Ctrl has codes of its own.
    {"kLFT", {0, scan::kLeft}},
    {"kRIT", {0, scan::kRight}},
    {"kHOM", {0, scan::kHome}},
    {"kEND", {0, scan::kEnd}},
    {"kLFT5", {0, scan::kCtrlLeft}},
    {"kRIT5", {0, scan::kCtrlRight}},
    {"kEND5", {0, scan::kCtrlEnd}},
    {"kHOM5", {0, scan::kCtrlHome}},
    {"kPRV5", {0, scan::kCtrlPageUp}},
    {"kNXT5", {0, scan::kCtrlPageDown}},
};

}  // namespace

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::unique_ptr<TerminalBackend> OpenTerminal() {
  std::unique_ptr<TerminalBackend> backend(new TerminalBackend());
  backend->Open();  // on failure the destructor gives back what was taken
  return backend;
}

TerminalBackend::~TerminalBackend() { Shutdown(); }

void TerminalBackend::Open() {
  if (g_terminal_open) throw std::runtime_error("the terminal is already in use");
  g_terminal_open = 1;
  open_ = true;  // from here on, Shutdown gives back whatever was taken

  // Only the character type: number text never depends on the locale.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  decoder_ = KeyDecoder(EscDelayFromEnvironment(std::getenv("ESCDELAY")), utf8_);

  if (isatty(STDOUT_FILENO)) {
    out_ = stdout;
  } else {
    out_ = std::fopen("/dev/tty", "w");
    if (out_ == nullptr)
      throw std::runtime_error(std::string("cannot open the terminal /dev/tty: ") +
                               std::strerror(errno));
    own_out_ = true;
  }
  out_fd_ = fileno(out_);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot create a pipe for signals: ") +
                             std::strerror(errno));
  pipe_read_ = pipe_fds[0];
  g_pipe_write = pipe_fds[1];

  g_tty_fd = out_fd_;
  g_have_saved_modes = tcgetattr(out_fd_, &g_saved_modes) == 0;
  // Ours before the terminal library starts, so that it installs none of its own.
  InstallHandlers();
  handlers_installed_ = true;

  screen_ = newterm(nullptr, out_, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot use the terminal type \"") + (term ? term : "") +
                             "\"");
  }
  set_term(screen_);
  if (Capability("cup") == nullptr) {
    // A terminal that cannot place the cursor (TERM=dumb, say) would show garbage.
    const char* term = std::getenv("TERM");
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    throw std::runtime_error(std::string("the terminal type \"") + (term ? term : "") +
                             "\" cannot place the cursor; start partshare in a terminal "
                             "such as xterm, or set TERM to the terminal's type");
  }
  raw();
  noecho();
  nonl();
  typeahead(-1);  // input is read here, never by the library
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // NO_COLOR set and not empty: the rendering of a terminal without colours.
  const char* no_color = std::getenv("NO_COLOR");
  const bool colour_wanted = no_color == nullptr || *no_color == '\0';
  if (colour_wanted && has_colors() && start_color() == OK) {
    use_default_colors();  // the notice and the space beside the screen: the terminal's own
    colours_ = COLORS;
    colour_pairs_ = COLOR_PAIRS;
  }

  paste_on_ = CapabilityText("BE");
  paste_off_ = CapabilityText("BD");
  cursor_style_ = CapabilityText("Ss");
  cursor_style_reset_ = CapabilityText("Se");

  g_crash_reset_length = 0;
  AppendCrashReset(kMouseOff);
  AppendCrashReset(paste_off_.c_str());
  AppendCrashReset(cursor_style_reset_.c_str());
  AppendCrashReset("\x1b[0m\x1b[?25h");
  AppendCrashReset(Capability("rmcup"));

  for (const DescribedKey& described : kDescribedKeys) {
    if (const char* bytes = Capability(described.capability))
      decoder_.AddSequence(bytes, described.key);
  }

  for (int code = 0; code < 256; ++code) {
    const auto wide = static_cast<wchar_t>(kCp437ToUnicode[code]);
    glyphs_[code] = wcwidth(wide) == 1 ? wide : L'?';
  }

  terminal_rows_ = LINES;
  terminal_columns_ = COLS;
  RedrawAll();
  WriteDirect(paste_on_.c_str());
  // Answered, where the terminal knows the questions, with reports that the decoder passes
  // to Route; a terminal that does not know them ignores them.
  if (!cursor_style_.empty() || !paste_on_.empty()) WriteDirect(kAskCursorStyle);
  if (!screen_fits()) WriteDirect(kAskSize);
}

void TerminalBackend::Shutdown() {
  if (!open_) return;
  open_ = false;
  if (screen_ != nullptr) {
    WriteDirect(kMouseOff);
    mouse_on_ = false;
    WriteDirect(paste_off_.c_str());
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    clearok(curscr, TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    curs_set(1);
    endwin();
    RestoreCursorStyle();  // after the library's own cursor reset, which clears the blink
    // The size the terminal had, where it took the size asked for and has it still.
    if (size_asked_ && terminal_rows_ == asked_rows_ && terminal_columns_ == asked_columns_)
      WriteDirect(SizeRequest(original_rows_, original_columns_).c_str());
    delscreen(screen_);
    screen_ = nullptr;
  }
  if (handlers_installed_) RestoreHandlers();
  handlers_installed_ = false;
  g_terminal_open = 0;
  if (g_pipe_write >= 0) close(g_pipe_write);
  g_pipe_write = -1;
  if (pipe_read_ >= 0) close(pipe_read_);
  pipe_read_ = -1;
  if (own_out_ && out_ != nullptr) std::fclose(out_);
  out_ = nullptr;
  own_out_ = false;
}

double TerminalBackend::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// --- Output --------------------------------------------------------------------------------

void TerminalBackend::WriteDirect(const char* bytes) {
  std::fflush(out_);
  std::size_t left = std::strlen(bytes);
  while (left > 0) {
    const ssize_t written = write(out_fd_, bytes, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
}

short TerminalBackend::PairOf(int foreground, int background) {
  short& pair = pairs_[foreground * 8 + background];
  if (pair == 0 && next_pair_ < colour_pairs_ &&
      init_pair(next_pair_, static_cast<short>(foreground), static_cast<short>(background)) == OK)
    pair = next_pair_++;
  return pair;  // 0, the terminal's own colours, once the terminal has no pairs left
}

void TerminalBackend::DrawRow(int row) {
  cchar_t line[kColumns];
  for (int column = 1; column <= kColumns; ++column) {
    const Cell& cell = cells_[(row - 1) * kColumns + (column - 1)];
    const TerminalStyle style = StyleOfAttribute(cell.attr, colours_);
    attr_t attributes = A_NORMAL;
    if (style.bold) attributes |= A_BOLD;
    if (style.blink) attributes |= A_BLINK;
    if (style.reverse) attributes |= A_REVERSE;
    const short pair = colours_ > 0 ? PairOf(style.foreground, style.background) : 0;
    wchar_t text[2] = {L' ', L'\0'};
    if (utf8_) {
      text[0] = glyphs_[cell.ch];
    } else if (cell.ch >= 0x20 && cell.ch < 0x7f) {
      text[0] = cell.ch;
    } else if (const char letter = LineDrawingLetterOf(cell.ch)) {
      // The line-drawing set, or the library's ASCII stand-ins where the terminal has none.
      const chtype drawing = NCURSES_ACS(letter);
      text[0] = static_cast<wchar_t>(drawing & A_CHARTEXT);
      attributes |= drawing & A_ATTRIBUTES;
    } else if (cell.ch != 0) {
      text[0] = L'?';
    }
    setcchar(&line[column - 1], text, attributes, pair, nullptr);
  }
  mvwadd_wchnstr(stdscr, row - 1, 0, line, kColumns);
}

void TerminalBackend::SetCursorVisibility(int visibility) {
  if (visibility == cursor_visibility_) return;
  if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
  cursor_visibility_ = visibility;
}

void TerminalBackend::DrawCursor() {
  const int row = std::clamp(cursor_.row, 1, kRows);
  const int column = std::clamp(cursor_.column, 1, kColumns);  // 81: shown on column 80
  wmove(stdscr, row - 1, column - 1);
  if (!cursor_.visible)
    SetCursorVisibility(0);
  else if (CursorStylesWork())
    SetCursorVisibility(1);  // the shape is the cursor style's business
  else
    SetCursorVisibility(cursor_.stop_line - cursor_.start_line >= 3 ? 2 : 1);
}

bool TerminalBackend::CursorStylesWork() const {
  return !cursor_style_.empty() || own_cursor_style_.has_value();
}

// A shape that reaches the top of the cell (the line editor's insert mode over the normal
// shapes) is a block; every other shape an underline, as on the PC.
void TerminalBackend::ApplyCursorStyle() {
  if (!CursorStylesWork() || !cursor_.visible) return;
  const int style = cursor_.start_line == 0 ? kBlockCursor : kUnderlineCursor;
  if (style == shown_cursor_style_) return;
  shown_cursor_style_ = style;
  if (!cursor_style_.empty())
    WriteDirect(tiparm(cursor_style_.c_str(), style));
  else
    WriteDirect(("\x1b[" + Decimal(style) + " q").c_str());
}

// The terminal's own style as it reported it at the start; else its description's reset,
// else DECSCUSR 0, which terminals take as their configured style.
void TerminalBackend::RestoreCursorStyle() {
  if (shown_cursor_style_ < 0) return;
  shown_cursor_style_ = -1;
  if (own_cursor_style_)
    WriteDirect(("\x1b[" + Decimal(*own_cursor_style_) + " q").c_str());
  else if (!cursor_style_reset_.empty())
    WriteDirect(cursor_style_reset_.c_str());
  else
    WriteDirect("\x1b[0 q");
}

std::string TerminalBackend::SizeRequest(int rows, int columns) {
  return "\x1b[8;" + Decimal(rows) + ";" + Decimal(columns) + "t";
}

void TerminalBackend::HandleReport(const std::string& report) {
  if (const std::optional<int> style = CursorStyleOfReport(report)) {
    own_cursor_style_ = *style;
    return;
  }
  const std::optional<std::pair<int, int>> size = WindowSizeOfReport(report);
  if (!size || size_asked_ || screen_fits()) return;
  // The terminal answers the size question, so it may take a size request: asked once, for
  // at least 80x25 and never less than it has.
  size_asked_ = true;
  original_rows_ = size->first;
  original_columns_ = size->second;
  asked_rows_ = std::max(original_rows_, kRows);
  asked_columns_ = std::max(original_columns_, kColumns);
  WriteDirect(SizeRequest(asked_rows_, asked_columns_).c_str());
}

void TerminalBackend::DrawNotice() {
  const std::string notice =
      "partshare needs a terminal of at least 80x25 (columns x rows); this one is " +
      Decimal(terminal_columns_) + "x" + Decimal(terminal_rows_) +
      ". Please enlarge the window: drag its edge, choose a smaller font, or start the "
      "terminal with 25 rows or more (for example xterm -geometry 80x25).";
  wattrset(stdscr, A_NORMAL);
  SetCursorVisibility(0);
  if (terminal_columns_ < 1) return;
  // Broken between words to the terminal's width.
  int row = 0;
  std::size_t line_start = 0;
  while (line_start < notice.size() && row < terminal_rows_) {
    std::size_t line_end = notice.size();
    if (line_end - line_start > static_cast<std::size_t>(terminal_columns_)) {
      line_end = notice.rfind(' ', line_start + terminal_columns_);
      if (line_end == std::string::npos || line_end <= line_start)
        line_end = line_start + terminal_columns_;
    }
    mvwaddnstr(stdscr, row++, 0, notice.c_str() + line_start,
               static_cast<int>(line_end - line_start));
    line_start = line_end;
    while (line_start < notice.size() && notice[line_start] == ' ') ++line_start;
  }
}

void TerminalBackend::RedrawAll() {
  werase(stdscr);
  if (screen_fits()) {
    for (int row = 1; row <= kRows; ++row) DrawRow(row);
    DrawCursor();
  } else {
    DrawNotice();
  }
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
  if (screen_fits()) ApplyCursorStyle();
}

void TerminalBackend::Present(const Screen& screen, std::uint32_t damage) {
  if (!open_) return;
  const CursorState& cursor = screen.cursor();
  const bool cursor_moved = !presented_ || cursor.row != cursor_.row ||
                            cursor.column != cursor_.column || cursor.visible != cursor_.visible ||
                            cursor.start_line != cursor_.start_line ||
                            cursor.stop_line != cursor_.stop_line;
  if (presented_ && damage == 0 && !cursor_moved) return;
  presented_ = true;
  cursor_ = cursor;
  for (int row = 1; row <= kRows; ++row) {
    if ((damage & (1u << (row - 1))) == 0) continue;
    for (int column = 1; column <= kColumns; ++column)
      cells_[(row - 1) * kColumns + (column - 1)] = screen.at(row, column);
    if (screen_fits()) DrawRow(row);
  }
  if (!screen_fits()) return;  // the notice stays until the terminal is large enough
  DrawCursor();
  wnoutrefresh(stdscr);
  doupdate();
  ApplyCursorStyle();
}

void TerminalBackend::Bell() {
  if (!open_) return;
  beep();
  std::fflush(out_);
}

void TerminalBackend::SetMouseReporting(bool on) {
  if (!open_ || on == mouse_on_) return;
  mouse_on_ = on;
  WriteDirect(on ? kMouseOn : kMouseOff);
}

// --- Size, stop and continue -----------------------------------------------------------------

void TerminalBackend::Resize() {
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  terminal_rows_ = LINES;
  terminal_columns_ = COLS;
  RedrawAll();
}

void TerminalBackend::Suspend() {
  // Give the terminal back as it was, stop, and take it again when continued.
  if (mouse_on_) WriteDirect(kMouseOff);
  WriteDirect(paste_off_.c_str());
  endwin();
  RestoreCursorStyle();
  struct sigaction stop {};
  struct sigaction ours {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);  // not blocked here: the process stops before this returns
  sigaction(SIGTSTP, &ours, nullptr);
  Resume();
}

void TerminalBackend::Resume() {
  // The shell may have changed the terminal's modes and contents while the program was
  // stopped.
  reset_prog_mode();
  cursor_visibility_ = -1;
  if (mouse_on_) WriteDirect(kMouseOn);
  WriteDirect(paste_on_.c_str());
  Resize();
}

// --- Input ---------------------------------------------------------------------------------

void TerminalBackend::HandleSignals(std::vector<InputEvent>& events) {
  unsigned char arrived[64];
  bool resized = false;
  bool continued = false;
  ssize_t count;
  while ((count = read(pipe_read_, arrived, sizeof arrived)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      switch (arrived[i]) {
        case SIGWINCH:
          resized = true;
          break;
        case SIGTSTP:
          Suspend();
          resized = continued = false;  // redrawn on the way back
          break;
        case SIGCONT:
          continued = true;
          break;
        default:  // SIGTERM, SIGHUP, SIGINT: the program ends
          events.push_back(InputEvent::Signal(arrived[i]));
      }
    }
  }
  if (continued)
    Resume();
  else if (resized)
    Resize();
}

void TerminalBackend::Route(std::vector<InputEvent>& decoded, std::vector<InputEvent>& events) {
  const bool fits = screen_fits();
  if (fits && !held_keys_.empty()) {
    events.insert(events.end(), held_keys_.begin(), held_keys_.end());
    held_keys_.clear();
  }
  for (const InputEvent& event : decoded) {
    if (event.kind == InputEvent::Kind::kReport)
      HandleReport(event.text);
    else if (fits || event.kind == InputEvent::Kind::kSignal ||
             (event.kind == InputEvent::Kind::kKey && event.key.ch == keych::kCtrlC))
      events.push_back(event);
    else if (event.kind == InputEvent::Kind::kKey)
      held_keys_.push_back(event);  // a click or a paste on the notice means nothing: dropped
  }
  decoded.clear();
}

void TerminalBackend::WaitInput(std::optional<double> timeout, std::vector<InputEvent>& events) {
  if (!open_ || input_closed_) {
    events.push_back(InputEvent::Signal(SIGHUP));  // the terminal is gone
    return;
  }
  const std::size_t already = events.size();
  const double start = Now();
  const std::optional<double> until =
      timeout ? std::optional<double>(start + std::max(*timeout, 0.0)) : std::nullopt;
  while (true) {
    decoded_.clear();
    std::optional<double> wake = until;
    if (const std::optional<double> esc = decoder_.Deadline())
      wake = wake ? std::min(*wake, *esc) : *esc;
    int wait_ms = -1;
    if (wake) {
      const double seconds = std::max(*wake - Now(), 0.0);
      // Rounded up, so that a wait never ends a little before its time and goes round again.
      wait_ms = static_cast<int>(std::min(seconds * 1000.0 + 0.999, 3600.0 * 1000.0));
    }
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {pipe_read_, POLLIN, 0}};
    const int ready = poll(fds, 2, wait_ms);
    const double now = Now();
    if (ready > 0 && (fds[1].revents & POLLIN)) HandleSignals(decoded_);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
      char bytes[4096];
      const ssize_t count = read(in_fd_, bytes, sizeof bytes);
      if (count > 0) {
        decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(count)), now, decoded_);
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        input_closed_ = true;  // end of file or a hung-up terminal: as SIGHUP
        decoded_.push_back(InputEvent::Signal(SIGHUP));
      }
    }
    decoder_.TimePassed(now, decoded_);
    Route(decoded_, events);
    if (events.size() > already || input_closed_) return;
    if (until && now >= *until) return;
  }
}

}  // namespace partshare
