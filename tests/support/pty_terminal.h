#pragma once
// A pseudo-terminal with a terminal emulator on its master side, for running the real program
// the way a user's terminal runs it: the end-to-end tests' terminal, and the benchmarks'.
//
// The child gets an 80x25 window (or a chosen size), TERM=xterm-256color, LANG=C.UTF-8, a
// fresh temporary working directory (also its HOME) and PARTSHARE_SOUND=off unless told
// otherwise. Everything it writes goes through libvterm; keys go out as the emulated terminal
// encodes them (libvterm follows the cursor-key mode the program asks for). Every wait polls
// the pty with a deadline: output that has arrived is taken in as soon as it arrives. The
// child's figures (its CPU time, peak memory, write() calls) are read from the kernel.
//
// Rows and columns are counted from 1, as the program counts them.
#include <sys/types.h>
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scratch_folder.h"

namespace partshare::e2e {

// Colours of the PC text palette, as the program numbers them.
namespace pc {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
inline constexpr int kDefault = -1;  // no colour set: the terminal's own
inline constexpr int kOther = -2;    // a colour outside the 16 of the palette
}  // namespace pc

// The PC colour of an emulator colour index: the terminal's 0-15 are the ANSI order, in which
// blue and red, cyan and brown (yellow) trade places.
int PcColourOfAnsi(int ansi_index);

struct Cell {
  std::string text = " ";  // UTF-8 of the cell's character
  int foreground = pc::kDefault;
  int background = pc::kDefault;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

// How the child ended: an exit code, or the signal that killed it.
struct ChildExit {
  int code = -1;
  int signal = 0;
  bool operator==(const ChildExit&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ChildExit& exit);
inline ChildExit ExitedWith(int code) { return {code, 0}; }

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  std::vector<std::string> argv;  // empty: the partshare executable alone
  // Added to (or replacing) the child's environment: TERM, LANG, HOME, PATH and
  // PARTSHARE_SOUND=off.
  std::vector<std::pair<std::string, std::string>> environment;
  // The working directory (and HOME) to run in, an existing folder that is kept afterwards;
  // empty: a fresh temporary one, the scratch folder SCRATCH_NAME-XXXXXX, removed afterwards.
  std::string directory;
  std::string scratch_name = "partshare-e2e";
  // Files written into the working directory before the child starts: name and contents.
  std::vector<std::pair<std::string, std::string>> files;
  // Taken out of the child's environment (PARTSHARE_SOUND, say, for the default sound).
  std::vector<std::string> unset;
  // The library path, the sanitizers' settings and the print server passed on from this
  // process's environment where they are set; off, the child's environment is only the above.
  bool passes_environment = true;
  // The emulator answers the child's queries (the cursor position, the device attributes) as
  // a terminal does, and so takes in the output as it comes. Off, the answers go nowhere, and
  // the emulator takes in the output only when the screen or the terminal's state is looked
  // at: the pty is then read as fast as the child writes, however much it writes.
  bool answers_queries = true;
  // Answer xterm's size question ("\x1b[18t") and take its size request ("\x1b[8;R;Ct"), as
  // a terminal that lets programs set its size does.
  bool takes_size_requests = false;
};

class PtyTerminal {
 public:
  explicit PtyTerminal(PtyOptions options = {});
  ~PtyTerminal();  // kills a child still running and removes the working directory
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  const std::string& Directory() const { return directory_; }
  pid_t Pid() const { return pid_; }

  // Takes in the output for `seconds`, keeping the terminal drained, or with `until_output`
  // only until some has come; false once the child's side of the terminal is closed.
  bool ReadFor(double seconds, bool until_output = false);
  // Polls until `done` holds or `timeout` seconds have passed; gives the last answer.
  bool WaitFor(const std::function<bool()>& done, double timeout = 5);
  bool WaitForText(int row, int column, std::string_view text, double timeout = 5);
  // Waits until no output has arrived for `quiet` seconds (at most `timeout`).
  bool WaitForQuiet(double quiet, double timeout = 5);
  // Waits until the output has been quiet for a moment (a screen drawn in several writes is
  // then complete); true unless the output kept coming for `timeout` seconds.
  bool Settle(double timeout = 2) { return WaitForQuiet(0.05, timeout); }
  // Waits for the child to end, taking in its last output; no value on timeout.
  std::optional<ChildExit> WaitExit(double timeout = 5);
  bool Running();

  // Keys, as the emulated terminal sends them.
  void SendKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  void SendText(std::string_view utf8);
  // Bytes as they are, for a terminal whose character set is not UTF-8.
  void SendBytes(std::string_view bytes);
  // A paste of `bytes` (UTF-8, a line break as the terminal sends it: "\r"), bracketed
  // the way the terminal brackets it when the program asked for that.
  void SendPaste(std::string_view bytes);
  // What the terminal would send for `key` now, without sending it.
  std::string KeyBytes(VTermKey key);
  // A left click (press and release) on a cell in the SGR mouse encoding. A terminal sends
  // clicks only while the program has mouse reporting on; false (nothing sent) otherwise.
  bool Click(int row, int column);
  void Resize(int rows, int columns);
  void SendSignal(int signal_number);
  // Closes the master side, as a terminal window being closed does (the kernel hangs up).
  void CloseTerminal();
  // Bytes shown by the emulated terminal as if another program wrote them there (a
  // broadcast message, a stray write): the child knows nothing of them.
  void Scribble(std::string_view bytes);

  // The screen.
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  Cell CellAt(int row, int column) const;
  std::string Text(int row, int column, int length) const;
  std::string RowText(int row) const;
  bool ScreenContains(std::string_view text) const;
  // The colours of columns first..last of a row as "fg/bg" when all are alike, else as runs
  // "first-last:fg/bg ..."; a blinking cell's colours read "fg/bg*".
  std::string Colours(int row, int first, int last) const;
  // Every row, numbered, for failure messages.
  std::string Dump() const;
  // Every cell as the emulator holds it, row by row: a moment of the screen to compare with
  // another.
  std::vector<VTermScreenCell> Cells() const;

  // The terminal's state.
  bool CursorVisible() const {
    TakeIn();
    return cursor_visible_;
  }
  // Where the cursor stands, shown or hidden: row and column from 1.
  std::pair<int, int> CursorPosition() const;
  bool AltScreen() const {
    TakeIn();
    return alt_screen_;
  }
  int MouseMode() const {
    TakeIn();
    return mouse_mode_;
  }
  // VTERM_PROP_CURSORSHAPE_BLOCK, _UNDERLINE or _BAR_LEFT.
  int CursorShape() const {
    TakeIn();
    return cursor_shape_;
  }
  bool CursorBlink() const {
    TakeIn();
    return cursor_blink_;
  }
  // Every byte the child has written so far, when it started (just before the fork) and
  // when its last output came, in seconds of the steady clock.
  const std::string& Output() const { return output_; }
  double Started() const { return started_; }
  double LastOutput() const { return last_output_; }
  // Bracketed paste as the child last left it (xterm's mode 2004).
  bool BracketedPaste() const;
  // The modes of the pseudo-terminal (what `stty -g` shows), and those of a fresh one.
  std::string TerminalModes() const;
  static std::string FreshTerminalModes();
  // The pen (what the next character would be written with) has no attribute or colour set.
  bool PenIsDefault() const;
  int Bells() const {
    TakeIn();
    return bells_;
  }

  // The child's figures.
  //
  // Stops the child where it is and gives the CPU time (user and system, all its threads) it
  // has used so far. The kernel reports a stopped child's rusage to wait4, so the figure is
  // read while nothing of it runs. The child stays stopped: a continued one would be told so
  // by SIGCONT, and partshare repaints on it.
  double StopAndCpuSeconds();
  // CPU time in seconds: from the scheduler's nanoseconds where the kernel keeps them, else
  // from the clock ticks of /proc/PID/stat. Good for differences over a wait; a figure at an
  // instant comes from StopAndCpuSeconds.
  double CpuSeconds() const;
  // utime + stime of /proc/PID/stat, in clock ticks.
  long long CpuTicks() const;
  // A field of /proc/PID/status in kB or as a count (VmHWM, voluntary_ctxt_switches); -1 when
  // there is none.
  long long StatusField(std::string_view name) const { return ProcField("status", name); }
  // A count of /proc/PID/io: syscw is the write() calls (and their kin) of all its threads.
  long long IoField(std::string_view name) const { return ProcField("io", name); }
  long long ContextSwitches() const;

 private:
  static void OnOutput(const char* bytes, std::size_t length, void* user);
  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);

  void WriteToChild(std::string_view bytes);
  void ReadAvailable();
  void AnswerSizeRequests();
  // Waits up to `seconds` for output or the child's end, and takes in what came.
  void WaitActivity(double seconds);
  void Reap(bool block);
  // The emulator takes in the output it has not yet had, and each size the terminal was given
  // meanwhile at the point of the output where it was given: as the output comes (when it
  // answers queries) and before the screen or the terminal's state is read. A burst of
  // resizes then costs no more than the resizes. Const, as the screen is but a view of the
  // output so far.
  void TakeIn() const;
  void TakeInUpTo(std::size_t end) const;
  long long ProcField(std::string_view file, std::string_view name) const;

  struct SizeChange {
    std::size_t at;  // the length of the output when the size was set
    int rows;
    int columns;
  };

  int rows_;
  int columns_;
  mutable std::size_t taken_in_ = 0;               // how much of output_ the emulator has had
  mutable std::vector<SizeChange> size_changes_;   // the sizes it is yet to take
  mutable bool taking_in_ = false;                 // its output now answers the child's queries
  std::optional<testing::ScratchFolder> scratch_;  // the working directory when it is our own
  std::string directory_;
  pid_t pid_ = -1;
  int master_ = -1;
  int pidfd_ = -1;
  std::optional<ChildExit> exit_;
  bool eof_ = false;  // the child's side of the pty is closed
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::string* capture_ = nullptr;  // set while KeyBytes collects the terminal's answer
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int mouse_mode_ = 0;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = true;
  int bells_ = 0;
  bool answers_queries_ = true;
  bool takes_size_requests_ = false;
  std::string output_;
  std::size_t size_requests_seen_ = 0;  // how far output_ has been searched for them
  double started_ = 0;
  double last_output_ = 0;
};

// A run with standard input from /dev/null and no controlling terminal, in a fresh working
// directory, with standard output and error collected.
struct PlainRun {
  ChildExit exit;
  std::string out;
  std::string err;
  std::vector<std::string> files_left;  // what the run left in its working directory
};
PlainRun RunWithoutTerminal(const std::vector<std::string>& argv, double timeout = 5);

// The partshare executable under test.
std::string ProgramPath();

}  // namespace partshare::e2e
