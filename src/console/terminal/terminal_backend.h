#pragma once
// The terminal back end: the cell model drawn on the user's terminal from its terminfo
// description, and the terminal's bytes read from standard input and decoded into keys and
// mouse events. Every frame reaches the terminal in one write, so that it arrives whole over a
// network; so do the mode changes made between two frames, sent with the next one.
//
// The 80x25 screen is shown at the top-left corner of a larger terminal; on a smaller one a
// short notice asks for a larger window until it is resized. Keys typed meanwhile wait and are
// handed over once the screen shows again (Ctrl+C, Ctrl+L, Ctrl+Z and signals are not held back).
//
// Signals: SIGTERM, SIGHUP and SIGINT arrive as InputEvent::Signal at the next wait; standard
// input closing (the terminal hung up) arrives as SIGHUP. SIGWINCH redraws at the new size at
// once; the ones that follow it within a short time (a window edge being dragged) are drawn
// once, at the last size, when it has been still for that time.
// SIGTSTP restores the terminal and stops; SIGCONT takes the terminal back and redraws. A crash
// (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT) resets the terminal as well as it can
// before the signal takes its course.
//
// Only one terminal back end can be open at a time.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/screen.h"
#include "console/terminal/charset.h"
#include "console/terminal/frame_renderer.h"
#include "console/terminal/key_decoder.h"
#include "system/unique_fd.h"

namespace partshare {

// Whether standard input is a terminal (the program needs one).
bool StdinIsTerminal();

// The notice a terminal of `columns` x `rows`, smaller than 80x25, shows: what is missing and
// how to get it.
std::string SmallTerminalNotice(int columns, int rows);

class TerminalBackend;
// Takes over the terminal: standard input, and standard output (or /dev/tty when standard
// output is not a terminal). Throws std::runtime_error when the terminal cannot be used (an
// unknown TERM, say) or another terminal back end is open; its message is for the user,
// without the program's name in front.
std::unique_ptr<TerminalBackend> OpenTerminal();

class TerminalBackend : public Backend {
 public:
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  double Now() override;
  void Present(const Screen& screen, std::uint32_t damage) override;
  void WaitInput(std::optional<double> timeout, std::vector<InputEvent>& events) override;
  void Bell() override;
  void SetMouseReporting(bool on) override;
  void RedrawScreen() override;
  void SuspendProgram() override;

  // Clears the screen, turns mouse reporting off, shows the cursor and gives the terminal back
  // as it was. Safe to call more than once; the destructor calls it. Afterwards every wait
  // reports SIGHUP at once, as if the terminal had gone.
  void Shutdown();

  // The terminal's size and whether the 80x25 screen fits on it.
  int terminal_rows() const { return terminal_rows_; }
  int terminal_columns() const { return terminal_columns_; }
  bool screen_fits() const { return terminal_rows_ >= kRows && terminal_columns_ >= kColumns; }

 private:
  friend std::unique_ptr<TerminalBackend> OpenTerminal();
  TerminalBackend() = default;
  void Open();

  void DrawNotice();
  void DrawFrame();
  void RedrawAll();
  void Resize();
  void Resized();
  void ResizeBurstTimePassed(double now);
  void Suspend();
  void Resume();
  void HandleSignals(std::vector<InputEvent>& events);
  void Route(std::vector<InputEvent>& decoded, std::vector<InputEvent>& events);
  CursorVisibility VisibilityOfCursor() const;
  bool CursorStylesWork() const;
  void ApplyCursorStyle();
  void RestoreCursorStyle();
  void HandleReport(const std::string& report);
  static std::string SizeRequest(int rows, int columns);
  void ReadSize();
  int TakeTerminal();
  // Output is collected and written in one piece by Flush.
  void Emit(std::string_view bytes) { pending_ += bytes; }
  void Flush();

  bool open_ = false;
  bool handlers_installed_ = false;
  bool described_ = false;  // the terminal's description loaded
  int out_fd_ = -1;
  UniqueFd own_out_;  // out_fd_ when that is /dev/tty, opened here
  int in_fd_ = 0;
  UniqueFd pipe_read_;
  bool input_closed_ = false;
  TerminalCharset charset_;
  std::optional<FrameRenderer> renderer_;
  std::string pending_;
  // The alternate screen (smcup, with enacs after it) and back (rmcup).
  std::string enter_screen_, leave_screen_;
  std::string bell_;
  int terminal_rows_ = 0;
  int terminal_columns_ = 0;
  bool mouse_wanted_ = false;    // as the program asks for it
  bool mouse_sent_ = false;      // as the terminal was last told
  bool continue_noted_ = false;  // Suspend has taken the terminal again after its own stop
  bool bell_pending_ = false;
  bool redraw_ = false;  // the next frame draws everything
  // The time at which the last burst of resizes counts as still, and whether its size
  // changed after the burst's first frame (its last size is then still to be drawn).
  std::optional<double> resize_still_at_;
  bool resized_again_ = false;
  // Bracketed paste on and off, and the cursor style request and its reset, from the
  // terminal's description; empty where it has none.
  std::string paste_on_, paste_off_;
  std::string cursor_style_, cursor_style_reset_;
  std::optional<int> own_cursor_style_;  // as the terminal reported it
  int shown_cursor_style_ = -1;          // as last requested; -1 the terminal's own
  // The size request made once when the terminal was too small at the start.
  bool size_asked_ = false;
  int original_rows_ = 0, original_columns_ = 0;
  int asked_rows_ = 0, asked_columns_ = 0;
  KeyDecoder decoder_;
  std::vector<InputEvent> decoded_;
  std::vector<InputEvent> held_keys_;           // typed while the terminal is too small
  std::array<Cell, kRows * kColumns> cells_{};  // what the console last presented
  CursorState cursor_;
  int parked_row_ = 0, parked_column_ = 0;  // the screen's, as last presented
  bool presented_ = false;
};

}  // namespace partshare
