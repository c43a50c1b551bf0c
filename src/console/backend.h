#pragma once
// The two interfaces below the console: the display-and-input back end (the terminal for
// users, the headless one for tests) and the audio sink that the tone queue feeds.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace partshare {

// PC key model: a key with a character gives `ch`; a key without one gives ch 0 and its scan
// code.
struct KeyPress {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool operator==(const KeyPress&) const = default;
};

// Scan codes of keys without a character.
namespace scan {
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPageUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
// No PC key: a typed character that code page 437 has no code for (a line cannot hold it).
inline constexpr std::uint8_t kUnheldCharacter = 255;
}  // namespace scan

// Characters of keys that have one.
namespace keych {
inline constexpr std::uint8_t kCtrlC = 3;
inline constexpr std::uint8_t kCtrlL = 12;
inline constexpr std::uint8_t kCtrlZ = 26;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;
}  // namespace keych

struct MouseEvent {
  enum class Action { kPress, kRelease, kClick, kWheelUp, kWheelDown };
  int row = 1;  // screen cell, counted from 1
  int column = 1;
  Action action = Action::kClick;
  int button = 1;  // 1 left, 2 middle, 3 right
  bool operator==(const MouseEvent&) const = default;
};

// kPaste: text the user pasted, in code page 437, with a line break as "\n" and a tab as
// "\t", and a character that code page 437 has no code for as code 0; no other control
// character. kReport: the terminal's answer to a question the terminal
// back end asked (its size, its cursor style), for that back end alone.
struct InputEvent {
  enum class Kind { kKey, kMouse, kSignal, kPaste, kReport };
  Kind kind = Kind::kKey;
  KeyPress key;
  MouseEvent mouse;
  int signal = 0;    // kSignal: SIGTERM or SIGHUP; the program ends
  std::string text;  // kPaste, kReport

  static InputEvent Key(KeyPress k) { return {Kind::kKey, k, {}, 0, {}}; }
  static InputEvent Mouse(MouseEvent m) { return {Kind::kMouse, {}, m, 0, {}}; }
  static InputEvent Signal(int s) { return {Kind::kSignal, {}, {}, s, {}}; }
  static InputEvent Paste(std::string t) { return {Kind::kPaste, {}, {}, 0, std::move(t)}; }
  static InputEvent Report(std::string t) { return {Kind::kReport, {}, {}, 0, std::move(t)}; }
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Monotonic time in seconds; virtual in the headless back end.
  virtual double Now() = 0;

  // Shows the cells and cursor of `screen`. The rows changed since the last call are in
  // `damage` (bit r-1 for row r).
  virtual void Present(const Screen& screen, std::uint32_t damage) = 0;

  // Blocks until input is available or `timeout` seconds have passed (no value: no limit),
  // then appends what arrived. Never spins: an idle wait costs no CPU.
  virtual void WaitInput(std::optional<double> timeout, std::vector<InputEvent>& events) = 0;

  virtual void Bell() = 0;

  // Mouse reporting is on only while a window-kit widget waits for the mouse.
  virtual void SetMouseReporting(bool on) = 0;

  // Ctrl+L: the whole screen drawn again from the cells, whatever the terminal shows now.
  virtual void RedrawScreen() = 0;
  // Ctrl+Z: the terminal given back and the program stopped, as by SIGTSTP; returns once it
  // is continued, with the screen drawn again.
  virtual void SuspendProgram() = 0;
};

// One element of the tone queue. Frequency 0 is a rest. The tone sounds for `sound` seconds
// from `start` and the element lasts `length` seconds (the rest of it is silence).
struct ScheduledTone {
  int frequency = 0;
  double start = 0;
  double sound = 0;
  double length = 0;
  bool operator==(const ScheduledTone&) const = default;
};

class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Called in start order; `start` is on the back end's clock and never before the end of
  // the element handed over before it.
  virtual void Play(const ScheduledTone& tone) = 0;
  // True when nothing handed over can be heard (no device, or sound off): the tone queue then
  // keeps only the time the tones take.
  virtual bool silent() const { return false; }
};

}  // namespace partshare
