#include "console/terminal/terminal_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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
#include "console/terminal/charset.h"
#include "console/terminal/kept_stderr.h"
#include "console/terminal/terminfo.h"

namespace partshare {

namespace {

// --- What the signal handlers reach ---------------------------------------------------------
// Handlers may only touch these, and only with async-signal-safe calls.

// The self-pipe's writing end: a bare descriptor, as the signal handler writes it and no
// destructor may close it under the handler.
volatile std::sig_atomic_t g_pipe_write = -1;
volatile std::sig_atomic_t g_terminal_open = 0;
int g_tty_fd = -1;
termios g_saved_modes;
bool g_have_saved_modes = false;
char g_crash_reset[128];  // mouse off, attributes reset, cursor shown, alternate screen left
std::size_t g_crash_reset_length = 0;

// Signals the program answers itself, through the self-pipe: the stop and the continue, the
// resize, and every signal whose default action ends the process without a core (the program
// ends as for SIGTERM, with 128 + N, the terminal given back). The real-time signals are added
// at run time. SIGPIPE and SIGXFSZ are ignored by the program, so that a write beyond a pipe's
// end or a file-size limit is a write error that the program answers.
constexpr int kForwardedSignals[] = {SIGTERM,   SIGHUP,  SIGINT,    SIGWINCH, SIGTSTP,
                                     SIGCONT,   SIGUSR1, SIGUSR2,   SIGALRM,  SIGPROF,
                                     SIGVTALRM, SIGPWR,  SIGSTKFLT, SIGIO};
// Signals whose default action dumps core: the terminal is given back and the signal raised
// again, so it ends the process as it would have.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL,
                                 SIGQUIT, SIGXCPU, SIGSYS, SIGTRAP};
struct sigaction g_old_actions[NSIG];
bool g_replaced[NSIG];

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1000l";
// xterm's questions: the cursor style (DECRQSS for DECSCUSR) and the text area's size in
// characters; and the request for a size.
constexpr const char* kAskCursorStyle = "\x1bP$q q\x1b\\";
constexpr const char* kAskSize = "\x1b[18t";
constexpr int kBlockCursor = 2;      // DECSCUSR: steady block
constexpr int kUnderlineCursor = 4;  // DECSCUSR: steady underline
// A burst of resizes (a window edge being dragged) is drawn at its first size at once and at
// its last once the size has been still this long: two frames however long it lasts.
constexpr double kResizeStillSeconds = 0.03;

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

void Replace(int signal_number, const struct sigaction& action) {
  if (signal_number <= 0 || signal_number >= NSIG) return;
  g_replaced[signal_number] = sigaction(signal_number, &action, &g_old_actions[signal_number]) == 0;
}

void InstallHandlers() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = ForwardSignal;
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kForwardedSignals) Replace(signal_number, action);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    Replace(signal_number, action);
  action.sa_handler = RestoreOnCrash;
  action.sa_flags = SA_RESETHAND;
  for (const int signal_number : kCrashSignals) Replace(signal_number, action);
}

void RestoreHandlers() {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (g_replaced[signal_number]) sigaction(signal_number, &g_old_actions[signal_number], nullptr);
    g_replaced[signal_number] = false;
  }
}

void AppendCrashReset(const std::string& bytes) {
  if (g_crash_reset_length + bytes.size() >= sizeof g_crash_reset) return;
  std::memcpy(g_crash_reset + g_crash_reset_length, bytes.data(), bytes.size());
  g_crash_reset_length += bytes.size();
}

// The program's modes: bytes arrive one by one as typed, with no line editing, echo, signal
// keys, flow control or carriage return turned into a line feed; output as it was.
termios RawModes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// The renderer's view of the terminal's description. NO_COLOR set and not empty: the
// rendering of a terminal without colours.
TerminalDescription DescribeTerminal(const TerminalCharset& charset) {
  TerminalDescription terminal;
  terminal.cursor_address = TerminfoString("cup");
  terminal.column_address = TerminfoString("hpa");
  terminal.row_address = TerminfoString("vpa");
  terminal.cursor_right = TerminfoString("cuf");
  terminal.cursor_left = TerminfoString("cub");
  terminal.cursor_left_one = TerminfoString("cub1");
  terminal.cursor_up = TerminfoString("cuu");
  terminal.cursor_down = TerminfoString("cud");
  terminal.carriage_return = TerminfoString("cr");
  terminal.clear_screen = TerminfoString("clear");
  if (terminal.clear_screen.empty())
    terminal.clear_screen = ExpandCapability(terminal.cursor_address, 0, 0) + TerminfoString("ed");
  terminal.background_erase = TerminfoFlag("bce");
  if (terminal.background_erase) terminal.erase_characters = TerminfoString("ech");
  terminal.exit_attributes = TerminfoString("sgr0");
  terminal.bold = TerminfoString("bold");
  terminal.blink = TerminfoString("blink");
  terminal.reverse = TerminfoString("rev");
  terminal.enter_line_drawing = TerminfoString("smacs");
  terminal.exit_line_drawing = TerminfoString("rmacs");
  terminal.line_drawing_map = TerminfoString("acsc");
  terminal.cursor_hidden = TerminfoString("civis");
  terminal.cursor_normal = TerminfoString("cnorm");
  terminal.cursor_tall = TerminfoString("cvvis");
  const char* no_color = std::getenv("NO_COLOR");
  const bool colour_wanted = no_color == nullptr || *no_color == '\0';
  terminal.foreground = TerminfoString("setaf");
  terminal.background = TerminfoString("setab");
  if (colour_wanted && !terminal.foreground.empty() && !terminal.background.empty())
    terminal.colours = std::max(TerminfoNumber("colors"), 0);
  if (terminal.colours < 8) terminal.colours = 0;
  // wcwidth knows the locale's set: -1 for a character it cannot hold.
  DescribeCharacters(
      charset, [](char32_t ch) { return wcwidth(static_cast<wchar_t>(ch)); }, terminal);
  terminal.last_cell_scrolls = TerminfoFlag("am") && !TerminfoFlag("xenl");
  return terminal;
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

// What to do when no more files can be opened: EMFILE is this process's limit, ENFILE the
// system's.
std::string OpenFilesAdvice(int error_number) {
  if (error_number == ENFILE) return "close some programs";
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return "raise the limit of open files (ulimit -n, now " + std::to_string(limit.rlim_cur) + ")";
  return "raise the limit of open files (ulimit -n)";
}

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
  charset_ = TerminalCharset::OfCurrentLocale();
  decoder_ = KeyDecoder(EscDelayFromEnvironment(std::getenv("ESCDELAY")), charset_);

  if (isatty(STDOUT_FILENO)) {
    out_fd_ = STDOUT_FILENO;
  } else {
    own_out_.reset(open("/dev/tty", O_WRONLY | O_CLOEXEC));
    if (!own_out_)
      throw std::runtime_error(std::string("cannot open the terminal /dev/tty: ") +
                               std::strerror(errno));
    out_fd_ = own_out_.get();
  }

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("cannot create a pipe for signals: ") +
                             std::strerror(errno));
  pipe_read_.reset(pipe_fds[0]);
  g_pipe_write = pipe_fds[1];

  const char* term = std::getenv("TERM");
  // What to do about a terminal type that cannot be used, unknown or not able to place the
  // cursor alike.
  constexpr std::string_view kTermHint =
      "; start partshare in a terminal such as xterm, or set TERM to the terminal's type";
  if (!LoadTerminfo(out_fd_)) {
    // The description is a file: with no file left to open, the cause is the limit of open
    // files and not the terminal type. Told as such when one more file cannot be opened now.
    const UniqueFd probe(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int error_number = probe ? 0 : errno;
    if (error_number == EMFILE || error_number == ENFILE) {
      throw std::runtime_error(std::string("cannot read the description of the terminal type \"") +
                               (term ? term : "") + "\": " + std::strerror(error_number) + "; " +
                               OpenFilesAdvice(error_number) + " and start partshare again");
    }
    throw std::runtime_error(std::string("cannot use the terminal type \"") + (term ? term : "") +
                             "\"" + std::string(kTermHint));
  }
  described_ = true;
  TerminalDescription description = DescribeTerminal(charset_);
  if (description.cursor_address.empty()) {
    // A terminal that cannot place the cursor (TERM=dumb, say) would show garbage.
    throw std::runtime_error(std::string("the terminal type \"") + (term ? term : "") +
                             "\" cannot place the cursor" + std::string(kTermHint));
  }
  renderer_.emplace(std::move(description));
  enter_screen_ = TerminfoString("smcup");
  leave_screen_ = TerminfoString("rmcup");
  // Terminals that reach their line-drawing set by shifting (SO/SI) have it designated first.
  enter_screen_ += TerminfoString("enacs");
  bell_ = TerminfoString("bel");
  if (bell_.empty()) bell_ = "\a";
  paste_on_ = TerminfoString("BE");
  paste_off_ = TerminfoString("BD");
  cursor_style_ = TerminfoString("Ss");
  cursor_style_reset_ = TerminfoString("Se");

  g_crash_reset_length = 0;
  AppendCrashReset(kMouseOff);
  AppendCrashReset(paste_off_);
  AppendCrashReset(cursor_style_reset_);
  AppendCrashReset("\x1b[0m\x1b[?25h");
  AppendCrashReset(leave_screen_);

  for (const DescribedKey& described : kDescribedKeys) {
    const std::string bytes = TerminfoString(described.capability);
    if (!bytes.empty()) decoder_.AddSequence(bytes, described.key);
  }

  g_tty_fd = out_fd_;
  g_have_saved_modes = tcgetattr(out_fd_, &g_saved_modes) == 0;
  InstallHandlers();
  handlers_installed_ = true;
  // A terminal that keeps its line editing and echo cannot be used (a job in the background
  // of an orphaned process group may read the modes but not set them).
  if (const int refused = TakeTerminal())
    throw std::runtime_error(std::string("cannot set the terminal's modes: ") +
                             std::strerror(refused));
  ReadSize();
  // Answered, where the terminal knows the questions, with reports that the decoder passes
  // to Route; a terminal that does not know them ignores them.
  if (!cursor_style_.empty() || !paste_on_.empty()) Emit(kAskCursorStyle);
  if (!screen_fits()) Emit(kAskSize);
  // The set-up and the questions go out with the first frame, in its write.
  renderer_->Invalidate(terminal_rows_, terminal_columns_);
  redraw_ = true;
}

// Raw modes, the alternate screen, and the modes the program had on when it let go. Returns
// the errno of a terminal that refused the raw modes, else 0.
int TerminalBackend::TakeTerminal() {
  int refused = 0;
  if (g_have_saved_modes) {
    const termios raw = RawModes(g_saved_modes);
    // A signal while the output drains interrupts the call; it is made again.
    int result;
    do {
      result = tcsetattr(out_fd_, TCSADRAIN, &raw);
    } while (result != 0 && errno == EINTR);
    if (result != 0) refused = errno;
  }
  Emit(enter_screen_);
  if (mouse_sent_) Emit(kMouseOn);
  Emit(paste_on_);
  return refused;
}

void TerminalBackend::Shutdown() {
  if (!open_) return;
  open_ = false;
  if (renderer_) {
    Emit(kMouseOff);
    mouse_sent_ = mouse_wanted_ = false;
    Emit(paste_off_);
    renderer_->Leave(true, pending_);
    Emit(leave_screen_);
    RestoreCursorStyle();  // after the cursor's reset, which clears the blink
    // The size the terminal had, where it took the size asked for and has it still.
    if (size_asked_ && terminal_rows_ == asked_rows_ && terminal_columns_ == asked_columns_)
      Emit(SizeRequest(original_rows_, original_columns_));
    Flush();
    renderer_.reset();
  }
  if (g_have_saved_modes) tcsetattr(out_fd_, TCSADRAIN, &g_saved_modes);
  g_have_saved_modes = false;
  if (described_) FreeTerminfo();
  described_ = false;
  if (handlers_installed_) RestoreHandlers();
  handlers_installed_ = false;
  g_terminal_open = 0;
  if (g_pipe_write >= 0) close(g_pipe_write);
  g_pipe_write = -1;
  pipe_read_.reset();
  own_out_.reset();
  out_fd_ = -1;
}

double TerminalBackend::Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// --- Output --------------------------------------------------------------------------------

// The mode as the program last asked for it, and a bell rung since the last write, go out with
// whatever is written next: a mode turned off and on again between two frames costs nothing.
void TerminalBackend::Flush() {
  if (mouse_wanted_ != mouse_sent_) {
    Emit(mouse_wanted_ ? kMouseOn : kMouseOff);
    mouse_sent_ = mouse_wanted_;
  }
  if (bell_pending_) {
    Emit(bell_);
    bell_pending_ = false;
  }
  std::size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t written = write(out_fd_, pending_.data() + done, pending_.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a terminal left non-blocking by another
        pollfd writable{out_fd_, POLLOUT, 0};
        if (poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
      }
      break;  // the terminal is gone: the next wait hears of it
    }
    done += static_cast<std::size_t>(written);
  }
  pending_.clear();
}

// The shape is the cursor style's business where the terminal takes one.
CursorVisibility TerminalBackend::VisibilityOfCursor() const {
  if (!cursor_.visible) return CursorVisibility::kHidden;
  if (!CursorStylesWork() && cursor_.stop_line - cursor_.start_line >= 3)
    return CursorVisibility::kTall;
  return CursorVisibility::kNormal;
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
    Emit(ExpandCapability(cursor_style_, style));
  else
    Emit(("\x1b[" + Decimal(style) + " q"));
}

// The terminal's own style as it reported it at the start; else its description's reset,
// else DECSCUSR 0, which terminals take as their configured style.
void TerminalBackend::RestoreCursorStyle() {
  if (shown_cursor_style_ < 0) return;
  shown_cursor_style_ = -1;
  if (own_cursor_style_)
    Emit(("\x1b[" + Decimal(*own_cursor_style_) + " q"));
  else if (!cursor_style_reset_.empty())
    Emit(cursor_style_reset_);
  else
    Emit("\x1b[0 q");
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
  Emit(SizeRequest(asked_rows_, asked_columns_));
}

std::string SmallTerminalNotice(int columns, int rows) {
  const int columns_short = std::max(kColumns - columns, 0);
  const int rows_short = std::max(kRows - rows, 0);
  const auto count = [](int n, const char* one, const char* many) {
    return Decimal(n) + " " + (n == 1 ? one : many);
  };
  std::string missing, advice;
  if (columns_short > 0 && rows_short > 0) {
    missing = count(columns_short, "column", "columns") + " too narrow and " +
              count(rows_short, "row", "rows") + " too short";
    advice =
        "Please enlarge the window: drag its corner, choose a smaller font, or start the "
        "terminal with 80 columns and 25 rows";
  } else if (columns_short > 0) {
    missing = count(columns_short, "column", "columns") + " too narrow";
    advice =
        "Please widen the window: drag its side, choose a smaller font, or start the "
        "terminal with 80 columns or more";
  } else {
    missing = count(rows_short, "row", "rows") + " too short";
    advice =
        "Please make the window taller: drag its bottom edge, choose a smaller font, or "
        "start the terminal with 25 rows or more";
  }
  return "partshare needs a terminal of at least 80x25 (columns x rows); this one is " +
         Decimal(columns) + "x" + Decimal(rows) + ", " + missing + ". " + advice +
         " (for example xterm -geometry 80x25).";
}

void TerminalBackend::DrawNotice() {
  const std::string notice = SmallTerminalNotice(terminal_columns_, terminal_rows_);
  // Broken between words to the terminal's width.
  std::vector<std::string> lines;
  std::size_t line_start = 0;
  while (terminal_columns_ > 0 && line_start < notice.size() &&
         static_cast<int>(lines.size()) < terminal_rows_) {
    std::size_t line_end = notice.size();
    if (line_end - line_start > static_cast<std::size_t>(terminal_columns_)) {
      line_end = notice.rfind(' ', line_start + terminal_columns_);
      if (line_end == std::string::npos || line_end <= line_start)
        line_end = line_start + terminal_columns_;
    }
    lines.push_back(notice.substr(line_start, line_end - line_start));
    line_start = line_end;
    while (line_start < notice.size() && notice[line_start] == ' ') ++line_start;
  }
  renderer_->Notice(lines, pending_);
}

void TerminalBackend::DrawFrame() {
  // A hidden cursor rests where the screen parked it, or where the drawing left it.
  const bool shown = cursor_.visible;
  renderer_->Frame(cells_, shown ? cursor_.row : parked_row_,
                   shown ? cursor_.column : parked_column_, VisibilityOfCursor(), pending_);
  ApplyCursorStyle();
}

void TerminalBackend::RedrawAll() {
  renderer_->Invalidate(terminal_rows_, terminal_columns_);
  redraw_ = false;
  if (screen_fits()) {
    DrawFrame();
  } else {
    DrawNotice();
  }
  Flush();
}

void TerminalBackend::Present(const Screen& screen, std::uint32_t damage) {
  if (!open_) return;
  const CursorState& cursor = screen.cursor();
  const bool cursor_moved = !presented_ || cursor != cursor_ ||
                            screen.parked_row() != parked_row_ ||
                            screen.parked_column() != parked_column_;
  if (presented_ && damage == 0 && !cursor_moved) return;
  presented_ = true;
  cursor_ = cursor;
  parked_row_ = screen.parked_row();
  parked_column_ = screen.parked_column();
  for (int row = 1; row <= kRows; ++row) {
    if ((damage & (1u << (row - 1))) == 0) continue;
    for (int column = 1; column <= kColumns; ++column)
      cells_[(row - 1) * kColumns + (column - 1)] = screen.at(row, column);
  }
  // A resize burst that has come to rest is drawn at its last size now, not a frame later.
  if (resized_again_ && Now() >= *resize_still_at_) {
    resized_again_ = false;
    ReadSize();
    redraw_ = true;
  }
  if (redraw_) {
    RedrawAll();
    return;
  }
  if (!screen_fits()) return;  // the notice stays until the terminal is large enough
  DrawFrame();
  Flush();
}

// Rung with the next write, the frame it belongs to; beeps asked for before it ring once.
void TerminalBackend::Bell() {
  if (open_) bell_pending_ = true;
}

void TerminalBackend::SetMouseReporting(bool on) {
  if (open_) mouse_wanted_ = on;  // sent with the next write, if it differs then
}

void TerminalBackend::RedrawScreen() {
  if (open_) RedrawAll();
}

void TerminalBackend::SuspendProgram() {
  if (open_) Suspend();
}

// --- Size, stop and continue -----------------------------------------------------------------

// The terminal's size as the kernel knows it, else as its description says.
void TerminalBackend::ReadSize() {
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal_rows_ = size.ws_row;
    terminal_columns_ = size.ws_col;
  } else if (terminal_rows_ == 0) {
    terminal_rows_ = std::max(TerminfoNumber("lines"), 0);
    terminal_columns_ = std::max(TerminfoNumber("cols"), 0);
  }
}

void TerminalBackend::Resize() {
  ReadSize();
  RedrawAll();
}

// The first resize of a burst is drawn at once; the ones after it only move the time at which
// the size counts as still, and WaitInput (or the next frame) draws the last size then. A
// resize alone costs no wait for that time.
void TerminalBackend::Resized() {
  const double now = Now();
  if (!resize_still_at_ || now >= *resize_still_at_) {
    Resize();
    resized_again_ = false;
  } else {
    resized_again_ = true;
  }
  resize_still_at_ = now + kResizeStillSeconds;
}

void TerminalBackend::ResizeBurstTimePassed(double now) {
  if (!resized_again_ || now < *resize_still_at_) return;
  resized_again_ = false;
  Resize();
}

void TerminalBackend::Suspend() {
  // Give the terminal back as it was, stop, and take it again when continued (with the mode
  // the program last asked for).
  if (mouse_sent_) Emit(kMouseOff);
  mouse_sent_ = mouse_wanted_;  // as it is to be when the terminal is taken again
  Emit(paste_off_);
  renderer_->Leave(false, pending_);
  Emit(leave_screen_);
  RestoreCursorStyle();
  Flush();
  if (g_have_saved_modes) tcsetattr(out_fd_, TCSADRAIN, &g_saved_modes);
  struct sigaction stop {};
  struct sigaction ours {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);  // not blocked here: the process stops before this returns
  sigaction(SIGTSTP, &ours, nullptr);
  continue_noted_ = true;  // the continue's own note in the pipe asks for nothing more
  Resume();
}

void TerminalBackend::Resume() {
  // The shell may have changed the terminal's modes and contents while the program was
  // stopped. Taken as well as the terminal lets it: the program is running and goes on.
  TakeTerminal();
  resize_still_at_.reset();
  resized_again_ = false;
  Resize();
}

// --- Input ---------------------------------------------------------------------------------

void TerminalBackend::HandleSignals(std::vector<InputEvent>& events) {
  unsigned char arrived[64];
  bool resized = false;
  bool continued = false;
  ssize_t count;
  while ((count = read(pipe_read_.get(), arrived, sizeof arrived)) > 0) {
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
          if (continue_noted_)
            continue_noted_ = false;
          else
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
    Resized();
}

namespace {

// Ctrl+C, Ctrl+L and Ctrl+Z: for the console itself, never held back.
bool IsConsoleKey(const InputEvent& event) {
  if (event.kind != InputEvent::Kind::kKey || event.key.scan != 0) return false;
  const std::uint8_t ch = event.key.ch;
  return ch == keych::kCtrlC || ch == keych::kCtrlL || ch == keych::kCtrlZ;
}

}  // namespace

void TerminalBackend::Route(std::vector<InputEvent>& decoded, std::vector<InputEvent>& events) {
  const bool fits = screen_fits();
  if (fits && !held_keys_.empty()) {
    events.insert(events.end(), held_keys_.begin(), held_keys_.end());
    held_keys_.clear();
  }
  for (const InputEvent& event : decoded) {
    if (event.kind == InputEvent::Kind::kReport)
      HandleReport(event.text);
    else if (fits || event.kind == InputEvent::Kind::kSignal || IsConsoleKey(event))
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
    if (resized_again_) wake = wake ? std::min(*wake, *resize_still_at_) : *resize_still_at_;
    int wait_ms = -1;
    if (wake) {
      const double seconds = std::max(*wake - Now(), 0.0);
      // Rounded up, so that a wait never ends a little before its time and goes round again.
      wait_ms = static_cast<int>(std::min(seconds * 1000.0 + 0.999, 3600.0 * 1000.0));
    }
    // What was said to the terminal since the last frame, before the program sits waiting. A
    // look at what has arrived (a batch of typed keys being taken one by one) writes nothing:
    // the frame that answers them all carries it.
    if (wait_ms != 0) Flush();
    pollfd fds[2] = {{in_fd_, POLLIN, 0}, {pipe_read_.get(), POLLIN, 0}};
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
    ResizeBurstTimePassed(now);
    Route(decoded_, events);
    if (events.size() > already || input_closed_) return;
    if (until && now >= *until) return;
  }
}

}  // namespace partshare
