// Fuzz target: the key decoder. The bytes arrive in reads whose lengths and times the input
// chooses (a byte below 0x20 at the front of a chunk says how many bytes follow and how long
// after the last read); whatever they are, once the Esc delay has passed nothing is left
// waiting, and every mouse event lies on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/terminal/key_decoder.h"

using namespace partshare;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The character set by the first byte: UTF-8, the C locale's rule, a legacy 8-bit set or a
  // multibyte one.
  static const TerminalCharset kCharsets[] = {
      TerminalCharset(),
      TerminalCharset::ForLocale("ANSI_X3.4-1968", true),
      TerminalCharset::ForLocale("ISO-8859-1", false),
      TerminalCharset::ForLocale("EUC-JP", false),
  };
  KeyDecoder decoder(0.025, kCharsets[size > 0 ? data[0] & 3 : 0]);
  // A sequence of the terminal's description, as the terminal back end adds them.
  decoder.AddSequence("\x1b[11;2~", {0, 84});
  std::vector<InputEvent> events;
  double now = 0;
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t control = data[at++];
    const std::size_t length = std::min<std::size_t>(1 + (control & 15), size - at);
    now += (control >> 4) * 0.01;
    decoder.TimePassed(now, events);
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data) + at, length), now, events);
    at += length;
  }
  now += 1;
  decoder.TimePassed(now, events);
  if (decoder.Deadline().has_value()) std::abort();
  for (const InputEvent& event : events) {
    if (event.kind != InputEvent::Kind::kMouse) continue;
    if (event.mouse.row < 1 || event.mouse.row > kRows || event.mouse.column < 1 ||
        event.mouse.column > kColumns)
      std::abort();
  }
  return 0;
}
