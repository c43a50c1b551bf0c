#pragma once
// The terminal's key decoder: bytes as the terminal sends them in, key presses of the PC key
// model and mouse events out. No I/O and no clock of its own: the caller passes the time of
// every read and tells it when time has passed, so every sequence and the lone-Esc rule can be
// tested with a table.
//
// Examples of what it recognises:
//   "\x1b[A" and "\x1bOA"        Up (code 0, scan 72), in either cursor-key mode
//   "\x1b[1;5D", "\x1bOd"        Ctrl+Left (xterm modifier form, rxvt form)
//   "\x1b[5^"                    Ctrl+PgUp (rxvt)
//   "\x1b[<0;12;3M"              left button pressed on row 3, column 12 (SGR mouse)
//   "\x1b" and nothing more      Esc, once the Esc delay has passed without a further byte
//   "\x1b[200~abc\x1b[201~"      a paste of "abc" (bracketed paste), never read as keys
//   "\x1b[8;24;80t"              the terminal's report of its size: report "8;24;80t"
//   "\x1bP1$r2 q\x1b\\"           the terminal's report of its cursor style: report "1$r2 q"
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "console/terminal/charset.h"

namespace partshare {

inline constexpr double kDefaultEscDelay = 0.025;  // seconds
// A paste whose end marker has not come this long after its last byte ends all the same, so
// that a lost marker cannot swallow every later key.
inline constexpr double kPasteTimeout = 1.0;  // seconds
// Bytes of one paste beyond this are dropped.
inline constexpr std::size_t kLongestPaste = 65536;

// The rows and columns of a size report ("8;24;80t"); no value for any other report.
std::optional<std::pair<int, int>> WindowSizeOfReport(std::string_view report);
// The style of a cursor-style report ("1$r2 q" gives 2); no value for any other report, and
// for the terminal's answer that it has no such setting ("0$r").
std::optional<int> CursorStyleOfReport(std::string_view report);

// The Esc delay in seconds from the value of ESCDELAY (whole milliseconds, 0 to 10000);
// the default when the value is missing or not a number.
double EscDelayFromEnvironment(const char* value);

class KeyDecoder {
 public:
  // Typed characters arrive in `charset`, the terminal's character set.
  explicit KeyDecoder(double esc_delay = kDefaultEscDelay, TerminalCharset charset = {});

  // A sequence that the terminal's description gives for a key. It takes precedence over the
  // built-in forms; sequences that do not begin with Esc, or are Esc alone, are ignored.
  void AddSequence(std::string_view bytes, KeyPress key);

  // Takes the bytes of one read made at time `now` (seconds) and appends what they complete.
  // A sequence that has begun but not ended waits for the next read or the Esc delay.
  void Feed(std::string_view bytes, double now, std::vector<InputEvent>& events);

  // Time has passed without input: bytes waiting longer than the Esc delay are decoded as
  // they stand (a lone Esc becomes the Esc key, a cut-off sequence is dropped).
  void TimePassed(double now, std::vector<InputEvent>& events);

  // When the bytes waiting now time out; no value when none wait.
  std::optional<double> Deadline() const;

  double esc_delay() const { return esc_delay_; }

 private:
  // Each returns the number of bytes it took from the front of `bytes` and appends their
  // events, or returns 0 when more bytes are needed. With `timed_out` they never return 0.
  std::size_t DecodeOne(std::string_view bytes, bool timed_out,
                        std::vector<InputEvent>& events) const;
  std::size_t DecodeEscape(std::string_view bytes, bool timed_out,
                           std::vector<InputEvent>& events) const;
  std::size_t DecodeCsi(std::string_view bytes, bool timed_out,
                        std::vector<InputEvent>& events) const;
  std::size_t DecodeSs3(std::string_view bytes, bool timed_out,
                        std::vector<InputEvent>& events) const;
  // A typed character of the terminal's set (not a control character).
  std::size_t DecodeCharacter(std::string_view bytes, bool timed_out,
                              std::vector<InputEvent>& events) const;
  std::size_t DecodeDcs(std::string_view bytes, bool timed_out,
                        std::vector<InputEvent>& events) const;
  // Takes pasted bytes from the front of `bytes` up to the paste's end marker; the number of
  // bytes taken, the marker included.
  std::size_t TakePaste(std::string_view bytes, bool timed_out, std::vector<InputEvent>& events);
  std::string PasteText(std::string_view bytes) const;
  void Decode(bool timed_out, std::vector<InputEvent>& events);

  double esc_delay_;
  TerminalCharset charset_;
  std::vector<std::pair<std::string, KeyPress>> sequences_;
  std::string pending_;
  double last_byte_time_ = 0;
  bool in_paste_ = false;
  std::string paste_;  // the bytes of the paste under way
};

}  // namespace partshare
