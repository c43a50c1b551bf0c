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
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/backend.h"

namespace partshare {

inline constexpr double kDefaultEscDelay = 0.025;  // seconds

// The Esc delay in seconds from the value of ESCDELAY (whole milliseconds, 0 to 10000);
// the default when the value is missing or not a number.
double EscDelayFromEnvironment(const char* value);

class KeyDecoder {
 public:
  // `utf8`: the terminal sends UTF-8; otherwise every byte of 128 and above is one Latin-1
  // character.
  explicit KeyDecoder(double esc_delay = kDefaultEscDelay, bool utf8 = true);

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
  std::size_t DecodeUtf8(std::string_view bytes, bool timed_out,
                         std::vector<InputEvent>& events) const;
  void Decode(bool timed_out, std::vector<InputEvent>& events);

  double esc_delay_;
  bool utf8_;
  std::vector<std::pair<std::string, KeyPress>> sequences_;
  std::string pending_;
  double last_byte_time_ = 0;
};

}  // namespace partshare
