#pragma once
// The console: the one object every screen routine talks to. It owns the cell model, the
// keyboard buffer, the mouse queue, the tone queue and the music state, and reaches the user
// through a Backend (terminal or headless) and an AudioSink.
//
// Lifetimes of the back end and the audio sink must exceed that of the console.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/screen.h"

namespace partshare {

// Tempo, octave, default length and articulation of the music language; they last the whole
// run.
struct MusicState {
  int tempo = 120;  // quarter notes a minute
  int octave = 4;
  int length = 4;                   // 1/length of a whole note
  double articulation = 7.0 / 8.0;  // part of a note's length that sounds
};

inline constexpr double kTicksPerSecond = 18.2;

class Printer;
class Recovery;

class Console {
 public:
  Console(Backend& backend, AudioSink& audio);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- Screen ------------------------------------------------------------------------------
  void ClearScreen();
  // Foreground 0-31 and background 0-15; a value left out stays unchanged. Else condition 5.
  void SetColour(std::optional<int> foreground, std::optional<int> background = std::nullopt);
  // Row 1-25, column 1-80, visible 0/1, scan lines 0-31; a value left out stays unchanged.
  // Anything out of range is condition 5 and changes nothing.
  void PlaceCursor(std::optional<int> row, std::optional<int> column,
                   std::optional<int> visible = std::nullopt,
                   std::optional<int> start_line = std::nullopt,
                   std::optional<int> stop_line = std::nullopt);
  void PrintText(std::string_view text, bool line_end = false);
  // Each line of `text` (lines separated by "\n") on a line of its own, ended; a line longer
  // than 79 characters goes on on the next screen line, broken after the last blank that fits
  // (one more character would reach the last column and leave an empty line below it).
  // Nothing of it is lost.
  void PrintLines(std::string_view text);
  void LineEnd();
  void TabTo(int column);
  static std::string Blanks(int count);
  void SelectTextMode();

  // --- Keys --------------------------------------------------------------------------------
  // Waits for a key; a key without a character gives 0 now and its scan code on the next read.
  std::uint8_t ReadKey();
  // The next waiting key at once: "", one character, or "\0" and the scan code.
  std::string PollKey();
  // Waits `seconds` or until a key is pressed during the wait; the key stays in the buffer.
  // Keys already waiting when the pause starts do not end it.
  void Pause(int seconds);

  // --- Sound -------------------------------------------------------------------------------
  // Queues `frequency` Hz for `ticks` clock ticks (18.2 a second), after waiting until no
  // earlier tone is still waiting to start.
  void Tone(int frequency, double ticks);
  void Beep();
  // Plays a music string through the tone queue; returns when its last element has started.
  void PlayMelody(std::string_view music);
  MusicState& music() { return music_; }

  // The program-wide error recovery (recovery.h).
  Recovery& recovery() { return *recovery_; }
  // The printer channel (printer.h); it has no device until one is set on it.
  Printer& printer() { return *printer_; }

  // --- For the window kit, the line editor and tests -----------------------------------------
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Backend& backend() { return backend_; }
  double Now() { return backend_.Now(); }

  // Takes everything that has arrived without waiting.
  void DrainInput();
  // Shows pending screen changes, then waits until input arrives or `timeout` passes.
  void WaitForInput(std::optional<double> timeout);
  // Waits (taking input into the buffers) until the clock reaches `time`.
  void WaitUntil(double time);

  // Shows pending screen changes, waits up to `seconds`, taking input into the buffers, and
  // stops early when an Esc key arrives meanwhile: that Esc is taken out of the buffer and the
  // result is true. Every other key, and an Esc already waiting before the call, stays in the
  // buffer.
  bool WaitForEscape(double seconds);

  bool HasKey() const { return !keys_.empty(); }
  // Takes one key press (both codes of an extended key) from the buffer; waits for one.
  KeyPress ReadKeyPress();

  // While on (the line editor runs), a paste arrives as the keys of its characters, a line
  // break within it as a blank, so that pasting never presses Enter, and a character that
  // code page 437 has no code for as the key of such a character; line breaks at its end are
  // dropped. While off, a paste is ignored.
  void SetPasteTyping(bool on) { paste_typing_ = on; }
  bool paste_typing() const { return paste_typing_; }

  // Mouse events arrive only while reporting is on (a kit widget is waiting).
  void SetMouseReporting(bool on);
  std::optional<MouseEvent> TakeMouse();
  bool HasMouse() const { return !mouse_.empty(); }

  // Shows pending screen changes now.
  void Present();

  // Time when the last queued tone starts.
  double last_tone_start() const { return last_start_; }

 private:
  void Accept(const InputEvent& event);
  void QueueTone(int frequency, double sound_seconds, double length_seconds);
  bool ScreenUnshown() const;
  void PayOwedWait();

  Backend& backend_;
  AudioSink& audio_;
  Screen screen_;
  std::deque<std::uint8_t> keys_;
  std::deque<MouseEvent> mouse_;
  std::uint64_t key_arrivals_ = 0;
  bool mouse_reporting_ = false;
  bool paste_typing_ = false;
  MusicState music_;
  double last_start_ = 0;
  double queue_end_ = 0;
  // With a silent sink, the time the tones queued so far hold the program until: their waits
  // are paid as one, before anything the user can see or do comes next.
  double owed_until_ = 0;
  CursorState shown_cursor_;  // as last presented
  int shown_parked_row_ = -1, shown_parked_column_ = -1;
  std::vector<InputEvent> incoming_;
  std::unique_ptr<Recovery> recovery_;
  std::unique_ptr<Printer> printer_;
};

}  // namespace partshare
