/*
 * Runs a program on a pseudo-terminal, keeps the bytes it writes in output_, and feeds them to
 * libvterm so that a test can ask what the screen shows. The child's output comes in through
 * ReadAvailable; the waits loop on it and sleep in WaitActivity until something happens or a
 * deadline passes. The emulator may lag behind output_: TakeIn hands it the missing bytes and
 * sizes, so it has to run before the screen is read or a key is encoded. What libvterm sends back,
 * answers and keys alike, passes through OnOutput to WriteToChild. RunWithoutTerminal does without
 * the emulator and collects a run's output through pipes.
 */
#include "pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace partshare::e2e {
namespace {

// The steady clock does not jump when the system's time is set, so deadlines computed from it
// hold.
double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// poll takes whole milliseconds, so the result is rounded up: 0.0004 s gives 1, where 0 would make
// the caller's loop spin until its deadline. The cap of 60 s keeps the conversion to int in range;
// callers loop, so a longer wait just polls again.
int PollMilliseconds(double seconds) {
  if (seconds <= 0) return 0;
  return static_cast<int>(std::min(seconds, 60.0) * 1000) + 1;
}

// 24 characters are enough: the longest 64-bit value, with its sign, takes 20.
std::string Number(long value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// Reads the digits at the start and ignores what follows, so "5120 kB" gives 5120. Text that
// starts with no number gives 0.
long long ParseNumber(std::string_view text) {
  long long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Takes the reason from errno, so nothing that may change errno can stand between the failed call
// and this one.
[[noreturn]] void Fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The child's whole environment: nothing is inherited but (when `passed_on`) the library
// path, the sanitizers' settings and the print server, so a run does not depend on the
// developer's shell.
std::vector<std::string> MakeEnvironment(
    const std::string& home, const std::vector<std::pair<std::string, std::string>>& extra,
    const std::vector<std::string>& unset, bool passed_on = true) {
  std::vector<std::pair<std::string, std::string>> vars = {
      {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"},        {"HOME", home},
      {"PATH", "/usr/bin:/bin"},  {"PARTSHARE_SOUND", "off"},
  };
  // The sanitizers' settings too: a run under them reports where they are told to. And the
  // print server the tests use (their private scheduler).
  for (const char* name :
       {"LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "CUPS_SERVER"}) {
    if (const char* value = std::getenv(name); value != nullptr && passed_on)
      vars.emplace_back(name, value);
  }
  for (const auto& [name, value] : extra) {
    // A name already there has its value replaced, so each name occurs once in the result and the
    // last pair given for it wins.
    auto same = std::find_if(vars.begin(), vars.end(),
                             [&name = name](const auto& v) { return v.first == name; });
    if (same != vars.end())
      same->second = value;
    else
      vars.emplace_back(name, value);
  }
  // Names are taken out last, so one that is both in `extra` and in `unset` is left out.
  std::vector<std::string> out;
  for (const auto& [name, value] : vars)
    if (std::find(unset.begin(), unset.end(), name) == unset.end())
      out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into `strings`, which must stay alive and unchanged until execve has used
// them. The null at the end is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the child between fork and exec: only async-signal-safe calls.
void ResetSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // Ignored signals and the blocked mask survive execve, so without this the program would start
  // with whatever the test process had set. The calls for SIGKILL and SIGSTOP fail, which does no
  // harm as those cannot be changed anyway.
  for (int s = 1; s < NSIG; ++s) sigaction(s, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// An exit with status 3 gives {3, 0}, a death by SIGKILL {-1, 9}; any other status gives the
// default {-1, 0}.
ChildExit DecodeStatus(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), 0};
  if (WIFSIGNALED(status)) return {-1, WTERMSIG(status)};
  return {};
}

// The lead byte tells the length and each further byte carries six bits: U+20AC becomes E2 (0xE0 |
// 2), 82 (0x80 | 2), AC (0x80 | 0x2C).
void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Does not validate: a stray continuation byte counts as one character, and a sequence cut off by
// the end of the text gives the bits that are there.
std::vector<std::uint32_t> DecodeUtf8(std::string_view text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. C3 A9 thus gives 3, then (3 << 6) | 0x29 = 0xE9.
    std::uint32_t c = extra == 0 ? byte : byte & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

// The default is asked for first because libvterm marks it with a flag beside the colour's type,
// so a default colour also carries an index or RGB value. An RGB colour that is not the default
// has no palette number and gives kOther.
int PcColour(const VTermColor& colour, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour))
    return pc::kDefault;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return pc::kOther;
  return PcColourOfAnsi(colour.indexed.idx);
}

}  // namespace

int PcColourOfAnsi(int ansi_index) {
  // The two orders differ in which of bits 0 and 2 is red and which blue. ANSI 1 (red) gives 4,
  // and ANSI 12 (bright blue) gives 1 + 8 = 9.
  static constexpr int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (ansi_index < 0 || ansi_index > 15) return pc::kOther;
  return kSwap[ansi_index % 8] + (ansi_index >= 8 ? 8 : 0);
}

std::ostream& operator<<(std::ostream& out, const ChildExit& exit) {
  if (exit.signal != 0) return out << "killed by signal " << exit.signal;
  return out << "exit status " << exit.code;
}

std::string ProgramPath() { return PARTSHARE_EXE; }

PtyTerminal::PtyTerminal(PtyOptions options)
    : rows_(options.rows),
      columns_(options.columns),
      answers_queries_(options.answers_queries),
      takes_size_requests_(options.takes_size_requests) {
  // Only a folder made here goes into scratch_, so one named by the caller outlives the terminal.
  if (options.directory.empty()) {
    scratch_.emplace(options.scratch_name);
    directory_ = scratch_->string();
  } else {
    directory_ = options.directory;
  }
  for (const auto& [name, contents] : options.files)
    std::ofstream(std::filesystem::path(directory_) / name, std::ios::binary) << contents;
  std::vector<std::string> argv = options.argv;
  if (argv.empty()) argv.push_back(ProgramPath());
  std::vector<std::string> env =
      MakeEnvironment(directory_, options.environment, options.unset, options.passes_environment);
  // Everything that allocates is done before the fork, since the child may make only
  // async-signal-safe calls until it execs.
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> env_pointers = Pointers(env);

  // Handing the size to forkpty means the child finds it at its first look, with no resize to wait
  // for.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The emulator is made before the fork: a parent busy after it can keep a child started on
  // its processor waiting.
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &PtyTerminal::OnOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  state_ = vterm_obtain_state(vterm_);
  // libvterm keeps the pointer to this table and to the object, not copies. The table is therefore
  // a member, and the class cannot be copied.
  callbacks_.settermprop = &PtyTerminal::OnTermProp;
  callbacks_.bell = &PtyTerminal::OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  // Without this libvterm refuses the switch to the alternate screen, and alt_screen_ would stay
  // false.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  started_ = SteadyNow();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    // The destructor does not run when a constructor throws, so the emulator is freed here. errno
    // is put back because freeing may change it before Fail reads it.
    const int error = errno;
    vterm_free(vterm_);
    errno = error;
    Fail("forkpty");
  }
  if (pid_ == 0) {
    ResetSignals();
    // _exit skips the exit handlers and the unflushed stdio buffers copied from the parent. A test
    // sees a failed chdir as exit status 126 and a failed execve as 127.
    if (chdir(directory_.c_str()) != 0) _exit(126);
    // execve does not search PATH, and a relative program path is resolved in the new working
    // directory.
    execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
    _exit(127);
  }
  // ReadAvailable reads until EAGAIN; on a blocking descriptor it would hang once the output ran
  // dry.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // The descriptor turns readable when the child ends, so one poll can wait for output and for the
  // end. Where the call fails it is -1 and WaitActivity leaves it out.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  // Until the first output comes, WaitForQuiet counts the silence from here.
  last_output_ = SteadyNow();
}

PtyTerminal::~PtyTerminal() {
  // A child already reaped is not signalled, as its pid may belong to another process by now. The
  // blocking Reap sees to it that the child is gone before scratch_, destroyed after this body,
  // removes its folder.
  if (!exit_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_ >= 0) close(master_);
  if (pidfd_ >= 0) close(pidfd_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

// Read from the raw output rather than the emulator: whichever of the two sequences came last
// decides, and neither means off.
bool PtyTerminal::BracketedPaste() const {
  const std::size_t on = output_.rfind("\x1b[?2004h");
  const std::size_t off = output_.rfind("\x1b[?2004l");
  return on != std::string::npos && (off == std::string::npos || off < on);
}

namespace {

// The modes in the form of `stty -g`: the four flag words in hexadecimal, then the control
// characters.
std::string ModesText(int fd) {
  termios modes{};
  // A failure is given as text, not thrown: after CloseTerminal the descriptor is -1 and the
  // result names the error.
  if (tcgetattr(fd, &modes) != 0) return "tcgetattr: " + std::string(std::strerror(errno));
  char text[64];
  std::snprintf(text, sizeof text, "%x:%x:%x:%x", modes.c_iflag, modes.c_oflag, modes.c_cflag,
                modes.c_lflag);
  std::string out = text;
  for (const cc_t c : modes.c_cc) {
    std::snprintf(text, sizeof text, ":%x", c);
    out += text;
  }
  return out;
}

}  // namespace

// On Linux, tcgetattr on the master gives the modes of the child's side.
std::string PtyTerminal::TerminalModes() const { return ModesText(master_); }

std::string PtyTerminal::FreshTerminalModes() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Fail("openpty");
  std::string modes = ModesText(master);
  close(slave);
  close(master);
  return modes;
}

void PtyTerminal::OnOutput(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  // Bytes from libvterm go one of three ways: into KeyBytes' string while it captures; to the
  // child; or nowhere, when they answer a query met while taking in output and answers are off.
  // Keys are sent outside of a take-in, so they pass even then.
  if (self->capture_ != nullptr)
    self->capture_->append(bytes, length);
  else if (self->answers_queries_ || !self->taking_in_)
    self->WriteToChild(std::string_view(bytes, length));
}

int PtyTerminal::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = value->boolean != 0;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->alt_screen_ = value->boolean != 0;
      break;
    case VTERM_PROP_MOUSE:
      self->mouse_mode_ = value->number;
      break;
    case VTERM_PROP_CURSORSHAPE:
      self->cursor_shape_ = value->number;
      break;
    case VTERM_PROP_CURSORBLINK:
      self->cursor_blink_ = value->boolean != 0;
      break;
    default:
      break;
  }
  // Nonzero tells libvterm the change is accepted; on 0 it would refuse it.
  return 1;
}

int PtyTerminal::OnBell(void* user) {
  ++static_cast<PtyTerminal*>(user)->bells_;
  return 1;
}

void PtyTerminal::WriteToChild(std::string_view bytes) {
  // write may take only part of the bytes, so what it took is dropped from the front and the rest
  // is tried again.
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The child's input queue is full: let it read, and keep taking in its output so it
      // is not stuck writing to us meanwhile.
      pollfd fd{master_, POLLOUT, 0};
      // The short timeout lets the output be drained every 10 ms even while the input queue stays
      // full.
      poll(&fd, 1, 10);
      ReadAvailable();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the child's side is gone: the key goes nowhere, as on a closed terminal
    }
  }
}

void PtyTerminal::ReadAvailable() {
  // Once set, eof_ stays set, and later calls do nothing.
  if (eof_ || master_ < 0) return;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      last_output_ = SteadyNow();
      output_.append(buffer, static_cast<std::size_t>(n));
      // Done after each read rather than at the end, so a child that waits for the answer to a
      // query gets it before more output is awaited.
      if (answers_queries_) TakeIn();
      if (takes_size_requests_) AnswerSizeRequests();
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      eof_ = true;  // EIO: no process holds the child's side any more
      return;
    }
  }
}

void PtyTerminal::WaitActivity(double seconds) {
  pollfd fds[2];
  nfds_t count = 0;
  // A source that has ended stays ready for ever and would make each poll return at once, so it is
  // left out. With both left out, poll merely sleeps for the time given.
  if (!eof_ && master_ >= 0) fds[count++] = {master_, POLLIN, 0};
  if (!exit_ && pidfd_ >= 0) fds[count++] = {pidfd_, POLLIN, 0};
  poll(fds, count, PollMilliseconds(seconds));
  ReadAvailable();
  Reap(false);
}

void PtyTerminal::Reap(bool block) {
  // The status can be collected only once; exit_ keeps it for later callers.
  if (exit_ || pid_ <= 0) return;
  int status = 0;
  pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (done == pid_) exit_ = DecodeStatus(status);
}

bool PtyTerminal::ReadFor(double seconds, bool until_output) {
  const double deadline = SteadyNow() + seconds;
  // Measured before the first read, so output already waiting in the pty counts as having come.
  const std::size_t before = output_.size();
  for (;;) {
    ReadAvailable();
    if (eof_) return false;
    if (until_output && output_.size() > before) return true;
    const double left = deadline - SteadyNow();
    if (left <= 0) return true;
    WaitActivity(left);
  }
}

// `done` is asked at least once, after a read, even with a timeout of 0.
bool PtyTerminal::WaitFor(const std::function<bool()>& done, double timeout) {
  double deadline = SteadyNow() + timeout;
  for (;;) {
    ReadAvailable();
    if (done()) return true;
    double left = deadline - SteadyNow();
    if (left <= 0) return false;
    // The cap has `done` asked again every 0.2 s even when the child is silent, for a condition
    // that depends on something other than its output.
    WaitActivity(std::min(left, 0.2));
  }
}

bool PtyTerminal::WaitForText(int row, int column, std::string_view text, double timeout) {
  // The length is in characters, one to a column, not in bytes: "é" is two bytes but one cell.
  int length = static_cast<int>(DecodeUtf8(text).size());
  return WaitFor([&] { return Text(row, column, length) == text; }, timeout);
}

bool PtyTerminal::WaitForQuiet(double quiet, double timeout) {
  double deadline = SteadyNow() + timeout;
  for (;;) {
    ReadAvailable();
    double now = SteadyNow();
    // The silence is measured from the last output, which may lie before the call, so a terminal
    // already quiet long enough returns at once.
    if (now - last_output_ >= quiet) return true;
    if (now >= deadline) return false;
    // Sleeps until the silence would be complete or the deadline comes, whichever is sooner: with
    // `quiet` 0.05 and the last output 0.02 s ago, at most 0.03 s.
    WaitActivity(std::min(deadline - now, quiet - (now - last_output_)));
  }
}

std::optional<ChildExit> PtyTerminal::WaitExit(double timeout) {
  double deadline = SteadyNow() + timeout;
  for (;;) {
    ReadAvailable();
    // The child may write and end between the read above and this call, which is why its end is
    // followed by one more read.
    Reap(false);
    if (exit_) {
      ReadAvailable();  // whatever it wrote last
      return exit_;
    }
    double left = deadline - SteadyNow();
    if (left <= 0) return std::nullopt;
    WaitActivity(std::min(left, 0.2));
  }
}

bool PtyTerminal::Running() {
  Reap(false);
  return !exit_;
}

void PtyTerminal::SendKey(VTermKey key, VTermModifier modifiers) {
  // The modes the child has asked for decide the bytes: in application cursor mode the up key is
  // "\x1b[OA" without the bracket, that is Esc O A, and otherwise Esc [ A. Output not yet taken in
  // could hold the switch.
  TakeIn();
  vterm_keyboard_key(vterm_, key, modifiers);
}

void PtyTerminal::SendText(std::string_view utf8) {
  TakeIn();
  for (std::uint32_t c : DecodeUtf8(utf8)) vterm_keyboard_unichar(vterm_, c, VTERM_MOD_NONE);
}

void PtyTerminal::SendBytes(std::string_view bytes) { WriteToChild(bytes); }

void PtyTerminal::SendPaste(std::string_view bytes) {
  TakeIn();
  // libvterm sends its markers through OnOutput at once, so they reach the child before and after
  // the bytes, and only if it has turned bracketed paste on.
  vterm_keyboard_start_paste(vterm_);
  WriteToChild(bytes);
  vterm_keyboard_end_paste(vterm_);
}

// "\x1b[18t" is answered with "\x1b[8;ROWS;COLUMNSt"; "\x1b[8;ROWS;COLUMNSt" resizes.
void PtyTerminal::AnswerSizeRequests() {
  for (;;) {
    const std::size_t start = output_.find("\x1b[", size_requests_seen_);
    if (start == std::string::npos) {
      size_requests_seen_ = output_.size() > 0 ? output_.size() - 1 : 0;  // a lone Esc may grow
      return;
    }
    // Steps over the parameters to the byte that ends them. In "\x1b[?2004h" that is the "?" at
    // once, so the sequence is not taken for a size request.
    std::size_t end = start + 2;
    while (end < output_.size() &&
           (std::isdigit(static_cast<unsigned char>(output_[end])) || output_[end] == ';'))
      ++end;
    if (end >= output_.size()) {
      size_requests_seen_ = start;  // wait for the rest
      return;
    }
    // Moved on before answering: WriteToChild may read more output and come back into this method,
    // which would then answer the same request twice.
    size_requests_seen_ = end;
    if (output_[end] != 't') continue;
    const std::string parameters = output_.substr(start + 2, end - start - 2);
    int rows = 0, columns = 0;
    if (parameters == "18") {
      WriteToChild("\x1b[8;" + std::to_string(rows_) + ";" + std::to_string(columns_) + "t");
    } else if (std::sscanf(parameters.c_str(), "8;%d;%d", &rows, &columns) == 2 && rows > 0 &&
               columns > 0) {
      Resize(rows, columns);
    }
  }
}

std::string PtyTerminal::KeyBytes(VTermKey key) {
  // Pending output is taken in before the capture starts; otherwise answers to the child's queries
  // would end up among the key's bytes.
  TakeIn();
  std::string bytes;
  capture_ = &bytes;
  vterm_keyboard_key(vterm_, key, VTERM_MOD_NONE);
  capture_ = nullptr;
  return bytes;
}

bool PtyTerminal::Click(int row, int column) {
  TakeIn();
  if (mouse_mode_ == VTERM_PROP_MOUSE_NONE) return false;
  // The encoding puts the column first: a click on row 3, column 10 sends "\x1b[<0;10;3M" for the
  // press and the same with "m" for the release.
  std::string where = Number(column) + ";" + Number(row);
  WriteToChild("\x1b[<0;" + where + "M");
  WriteToChild("\x1b[<0;" + where + "m");
  return true;
}

void PtyTerminal::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The emulator is resized later, by TakeIn. The position notes where in the output the size
  // changed, so bytes read before are laid out at the old size and later ones at the new.
  size_changes_.push_back({output_.size(), rows, columns});
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  if (ioctl(master_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
}

void PtyTerminal::SendSignal(int signal_number) {
  // After the child has been reaped its pid may have been given to another process.
  if (!exit_) kill(pid_, signal_number);
}

void PtyTerminal::CloseTerminal() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  // Makes the reads and waits treat the output as ended. What was read before stays in output_ and
  // can still be looked at.
  eof_ = true;
}

void PtyTerminal::TakeInUpTo(std::size_t end) const {
  // A character whose bytes came in two reads is taken in whole, once its last byte is here,
  // as a terminal decodes it: libvterm would make each piece a character of its own.
  for (std::size_t back = 1; back <= 3 && back <= end - std::min(end, taken_in_); ++back) {
    const auto byte = static_cast<unsigned char>(output_[end - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > back) end -= back;
    break;
  }
  if (end <= taken_in_) return;
  // A copy, and taken as taken in first: writing an answer to the child may read more of its
  // output (and take that in) meanwhile, and output_ may move as it grows.
  const std::string bytes = output_.substr(taken_in_, end - taken_in_);
  taken_in_ = end;
  // Restored rather than cleared, because a take-in can run inside another one when an answer is
  // being written.
  const bool was_taking_in = taking_in_;
  taking_in_ = true;
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  taking_in_ = was_taking_in;
}

void PtyTerminal::TakeIn() const {
  while (!size_changes_.empty()) {
    const SizeChange change = size_changes_.front();
    // Removed before the output is taken in, since that can lead back into TakeIn, which would
    // apply the same size again.
    size_changes_.erase(size_changes_.begin());
    TakeInUpTo(change.at);
    vterm_set_size(vterm_, change.rows, change.columns);
  }
  TakeInUpTo(output_.size());
}

Cell PtyTerminal::CellAt(int row, int column) const {
  TakeIn();
  Cell out;
  VTermScreenCell cell{};
  // A place outside the screen reads as a blank cell in default colours, not as an error.
  if (row < 1 || row > rows_ || column < 1 || column > columns_ ||
      vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell) == 0)
    return out;
  // A cell never written to has no character and keeps the default blank, so the text of a row
  // stays aligned with its columns. The loop adds any combining marks the cell holds.
  if (cell.chars[0] != 0) {
    out.text.clear();
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      AppendUtf8(out.text, cell.chars[i]);
  }
  out.foreground = PcColour(cell.fg, false);
  out.background = PcColour(cell.bg, true);
  out.blink = cell.attrs.blink != 0;
  out.bold = cell.attrs.bold != 0;
  out.reverse = cell.attrs.reverse != 0;
  // The colours given are those seen on the screen; `reverse` still tells that they were
  // exchanged.
  if (out.reverse) std::swap(out.foreground, out.background);
  return out;
}

// Cut off at the right edge, so the result may be shorter than asked for. A row outside the screen
// gives blanks.
std::string PtyTerminal::Text(int row, int column, int length) const {
  std::string out;
  for (int c = column; c < column + length && c <= columns_; ++c) out += CellAt(row, c).text;
  return out;
}

std::string PtyTerminal::RowText(int row) const { return Text(row, 1, columns_); }

// Each row is searched by itself, so text that wraps onto the next row is not found.
bool PtyTerminal::ScreenContains(std::string_view text) const {
  for (int r = 1; r <= rows_; ++r)
    if (RowText(r).find(text) != std::string::npos) return true;
  return false;
}

std::string PtyTerminal::Colours(int row, int first, int last) const {
  auto describe = [&](int column) {
    Cell cell = CellAt(row, column);
    return Number(cell.foreground) + "/" + Number(cell.background) + (cell.blink ? "*" : "");
  };
  std::string out;
  int run_start = first;
  std::string run = describe(first);
  // Runs one column past the last: the empty description there equals no real one and so closes
  // the final run. Columns 1 to 3 in 7/0 and 4 to 5 in 15/1 give "1-3:7/0 4-5:15/1".
  for (int c = first + 1; c <= last + 1; ++c) {
    std::string here = c <= last ? describe(c) : std::string();
    if (here == run) continue;
    if (run_start == first && c == last + 1) return run;
    if (!out.empty()) out += ' ';
    out += Number(run_start) + "-" + Number(c - 1) + ":" + run;
    run_start = c;
    run = here;
  }
  return out;
}

std::string PtyTerminal::Dump() const {
  std::string out = "screen:\n";
  for (int r = 1; r <= rows_; ++r) {
    std::string number = Number(r);
    // Pads the number to two places; the min keeps the unsigned subtraction from wrapping at row
    // 100 and beyond.
    out += std::string(2 - std::min<std::size_t>(2, number.size()), ' ') + number + "|" +
           RowText(r) + "|\n";
  }
  return out;
}

std::vector<VTermScreenCell> PtyTerminal::Cells() const {
  TakeIn();
  std::vector<VTermScreenCell> cells(static_cast<std::size_t>(rows_ * columns_));
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c)
      vterm_screen_get_cell(screen_, VTermPos{r, c},
                            &cells[static_cast<std::size_t>(r * columns_ + c)]);
  return cells;
}

std::pair<int, int> PtyTerminal::CursorPosition() const {
  TakeIn();
  VTermPos position{};
  vterm_state_get_cursorpos(state_, &position);
  return {position.row + 1, position.col + 1};
}

void PtyTerminal::Scribble(std::string_view bytes) {
  // The child's output so far goes in first, so the bytes land on top of it. They are not added to
  // output_, which stays what the child wrote.
  TakeIn();
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

bool PtyTerminal::PenIsDefault() const {
  TakeIn();
  // A union: which member holds the answer depends on the attribute, a number for the underline
  // style, a colour for the two colours, a boolean for the others.
  VTermValue value{};
  for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE,
                         VTERM_ATTR_STRIKE}) {
    vterm_state_get_penattr(state_, attr, &value);
    if (value.boolean != 0) return false;
  }
  vterm_state_get_penattr(state_, VTERM_ATTR_UNDERLINE, &value);
  if (value.number != 0) return false;
  vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) return false;
  vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &value);
  return VTERM_COLOR_IS_DEFAULT_BG(&value.color);
}

double PtyTerminal::StopAndCpuSeconds() {
  if (kill(pid_, SIGSTOP) != 0) Fail("SIGSTOP");
  int status = 0;
  rusage usage{};
  // WUNTRACED makes wait4 return for a stopped child too, not just for one that has ended.
  if (wait4(pid_, &status, WUNTRACED, &usage) != pid_ || !WIFSTOPPED(status))
    throw std::runtime_error("the program did not stop");
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double PtyTerminal::CpuSeconds() const {
  std::ifstream schedstat("/proc/" + Number(pid_) + "/schedstat");
  long long run_ns = -1;
  std::string first;
  // The first figure is the time spent on a processor, in nanoseconds. If the file cannot be read
  // run_ns stays -1 and the clock ticks are used: 250 ticks at 100 a second are 2.5 s.
  if (schedstat >> first) run_ns = ParseNumber(first);
  if (run_ns >= 0) return static_cast<double>(run_ns) / 1e9;
  return static_cast<double>(CpuTicks()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long long PtyTerminal::CpuTicks() const {
  std::ifstream stat("/proc/" + Number(pid_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name before it stands in parentheses and may itself hold blanks and parentheses,
  // so the fields are counted from the last one. With the state at index 0, the file's field n is
  // at n - 3, and utime, the 14th, at 11.
  std::size_t close_paren = line.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream fields(line.substr(close_paren + 2));
  std::vector<std::string> field;
  for (std::string f; fields >> f;) field.push_back(f);
  // field[0] is the state (the stat file's third field); utime and stime are its 14th and
  // 15th.
  if (field.size() < 13) return -1;
  return ParseNumber(field[11]) + ParseNumber(field[12]);
}

long long PtyTerminal::ContextSwitches() const {
  return StatusField("voluntary_ctxt_switches") + StatusField("nonvoluntary_ctxt_switches");
}

long long PtyTerminal::ProcField(std::string_view file, std::string_view name) const {
  std::ifstream in("/proc/" + Number(pid_) + "/" + std::string(file));
  for (std::string line; std::getline(in, line);) {
    // The whole name has to match, up to the colon, so a name that is merely the start of a longer
    // one is passed over.
    if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() ||
        line[name.size()] != ':')
      continue;
    std::size_t digit = line.find_first_of("0123456789", name.size());
    return digit == std::string::npos ? -1 : ParseNumber(std::string_view(line).substr(digit));
  }
  return -1;
}

PlainRun RunWithoutTerminal(const std::vector<std::string>& argv_in, double timeout) {
  const testing::ScratchFolder scratch("partshare-e2e");
  const std::string directory = scratch.string();
  std::vector<std::string> argv = argv_in;
  std::vector<std::string> env = MakeEnvironment(directory, {}, {});
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> env_pointers = Pointers(env);
  int out_pipe[2];
  int err_pipe[2];
  // The pipes' own descriptors close at execve, while the copies dup2 makes as 1 and 2 do not
  // carry the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe2");
  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ResetSignals();
    setsid();  // no controlling terminal: the run cannot reach the developer's one
    int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0)
      _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
    _exit(127);
  }
  // While the parent held a write end, read would not report the end of the output and the loop
  // would last until the timeout.
  close(out_pipe[1]);
  close(err_pipe[1]);

  PlainRun run;
  double deadline = SteadyNow() + timeout;
  // Both pipes are drained in one loop: read one after the other, a child filling the second would
  // block and never finish the first.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_pipes = 2;
  while (open_pipes > 0 && SteadyNow() < deadline) {
    poll(fds, 2, PollMilliseconds(deadline - SteadyNow()));
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll passes over an entry with a negative descriptor, so the other pipe can be waited
        // for alone.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  if (open_pipes > 0) kill(pid, SIGKILL);  // still running after the timeout
  waitpid(pid, &status, 0);
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  run.exit = DecodeStatus(status);
  // Listed while the scratch folder still exists, as it goes when the function returns. Only the
  // top level is listed, folders included, in no set order.
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    run.files_left.push_back(entry.path().filename().string());
  return run;
}

}  // namespace partshare::e2e
