#include "console/terminal/key_decoder.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "console/cp437.h"
#include "console/screen.h"

namespace partshare {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A control sequence longer than this without its final byte is garbage, not a key.
constexpr std::size_t kLongestSequence = 64;

std::uint8_t Byte(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

void EmitKey(std::vector<InputEvent>& events, std::uint8_t ch, std::uint8_t scan = 0) {
  events.push_back(InputEvent::Key({ch, scan}));
}

void EmitScan(std::vector<InputEvent>& events, std::uint8_t scan) { EmitKey(events, 0, scan); }

// A typed character in code page 437. One that it has no code for is the key of a character
// no line can hold, and so is one whose code is below 32 or 127: those are the codes of control
// keys (13 is Enter, 8 Backspace), so a typed "♪" or "◘" must not act as one.
void EmitTyped(std::vector<InputEvent>& events, std::uint8_t code) {
  if (code < 32 || code == 127)
    EmitScan(events, scan::kUnheldCharacter);
  else
    EmitKey(events, code);
}

// A byte below 32 or 127: Enter, Backspace and Ctrl+@ take their PC codes, every other control
// character is its own key (Tab 9, Ctrl+C 3, Esc 27).
void EmitControl(std::vector<InputEvent>& events, std::uint8_t byte) {
  switch (byte) {
    case '\r':
    case '\n':
      EmitKey(events, keych::kEnter);
      break;
    case 0x7f:
    case 0x08:
      EmitKey(events, keych::kBackspace);
      break;
    case 0x00:
      EmitScan(events, 3);  // Ctrl+@ (Ctrl+Space) is code 0, scan 3 on the PC
      break;
    default:
      EmitKey(events, byte);
  }
}

// Alt with a letter gives code 0 and the letter key's scan code, as on the PC keyboard.
std::uint8_t AltScanOfLetter(char letter) {
  static constexpr std::uint8_t kScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                              49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (letter >= 'a' && letter <= 'z') return kScans[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kScans[letter - 'A'];
  return 0;
}

// The parameters of a control sequence, "1;5" -> {1, 5}; an empty field is 0. False when a
// field is not a number (private forms such as "?1").
bool ParseParameters(std::string_view text, std::vector<int>& values) {
  values.clear();
  if (text.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    int value = 0;
    if (end > start) {
      const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, value);
      if (ec != std::errc() || ptr != text.data() + end) return false;
    }
    values.push_back(value);
    if (end == text.size()) return true;
    start = end + 1;
  }
}

// xterm's modifier parameter is 1 + (1 shift, 2 alt, 4 ctrl).
bool HasCtrl(int modifier) { return modifier > 1 && ((modifier - 1) & 4) != 0; }

// The key with Ctrl held. Keys without a Ctrl code of their own, and every key with Shift or Alt
// alone, give their plain code.
std::uint8_t WithCtrl(std::uint8_t scan) {
  switch (scan) {
    case scan::kLeft:
      return scan::kCtrlLeft;
    case scan::kRight:
      return scan::kCtrlRight;
    case scan::kEnd:
      return scan::kCtrlEnd;
    case scan::kHome:
      return scan::kCtrlHome;
    case scan::kPageUp:
      return scan::kCtrlPageUp;
    case scan::kPageDown:
      return scan::kCtrlPageDown;
    default:
      return scan;
  }
}

void EmitModified(std::vector<InputEvent>& events, std::uint8_t scan, int modifier) {
  EmitScan(events, HasCtrl(modifier) ? WithCtrl(scan) : scan);
}

// The key of "\x1b[n~": the vt220 numbering of the editing and function keys.
std::uint8_t ScanOfTildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan::kHome;
    case 2:
      return scan::kInsert;
    case 3:
      return scan::kDelete;
    case 4:
    case 8:
      return scan::kEnd;
    case 5:
      return scan::kPageUp;
    case 6:
      return scan::kPageDown;
    case 23:
      return scan::kF11;
    case 24:
      return scan::kF12;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(scan::kF1 + (n - 11));      // F1-F5
  if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(scan::kF1 + 5 + (n - 17));  // F6-F10
  return 0;
}

// The key of a final letter shared by the CSI and SS3 forms: arrows, Home, End, F1-F4.
std::uint8_t ScanOfFinalLetter(char final_byte) {
  switch (final_byte) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + (final_byte - 'P'));
    default:
      return 0;
  }
}

// Press, release and wheel of the SGR form "\x1b[<b;x;yM" (release: final "m"). Button bits:
// 0-2 left/middle/right, +32 motion, +64 wheel (64 up, 65 down); x and y are 1-based cells.
// Events outside the 80x25 screen (on a larger terminal) are dropped.
void EmitMouse(std::vector<InputEvent>& events, int code, int x, int y, bool release) {
  if (x < 1 || x > kColumns || y < 1 || y > kRows) return;
  if (code & 32) return;  // motion: never asked for
  MouseEvent mouse;
  mouse.row = y;
  mouse.column = x;
  if (code & 64) {
    if (release) return;
    if ((code & 3) > 1) return;  // sideways wheel
    mouse.action = (code & 3) == 0 ? MouseEvent::Action::kWheelUp : MouseEvent::Action::kWheelDown;
    mouse.button = 0;
  } else {
    mouse.action = release ? MouseEvent::Action::kRelease : MouseEvent::Action::kPress;
    mouse.button = (code & 3) + 1;
  }
  events.push_back(InputEvent::Mouse(mouse));
}

void MapCsi(std::string_view parameters, char final_byte, std::vector<InputEvent>& events) {
  if (!parameters.empty() && parameters[0] == '<') {
    std::vector<int> values;
    if ((final_byte == 'M' || final_byte == 'm') && ParseParameters(parameters.substr(1), values) &&
        values.size() == 3)
      EmitMouse(events, values[0], values[1], values[2], final_byte == 'm');
    return;
  }
  if (final_byte == 't') {  // a window report, such as the size: no key
    events.push_back(InputEvent::Report(std::string(parameters) + 't'));
    return;
  }
  std::vector<int> values;
  if (!ParseParameters(parameters, values)) return;  // private forms are no keys
  const int first = values.empty() ? 0 : values[0];
  int modifier = values.size() > 1 ? values[1] : 1;
  switch (final_byte) {
    case '~':
    case '^':  // rxvt: Ctrl
    case '$':  // rxvt: Shift
    case '@':  // rxvt: Ctrl+Shift
    {
      if (final_byte == '^' || final_byte == '@') modifier = 5;
      if (const std::uint8_t scan = ScanOfTildeKey(first)) EmitModified(events, scan, modifier);
      return;
    }
    case 'Z':
      EmitScan(events, scan::kShiftTab);
      return;
    case 'a':  // rxvt: Shift with an arrow
    case 'b':
    case 'c':
    case 'd':
      EmitScan(events, ScanOfFinalLetter(static_cast<char>(final_byte - 'a' + 'A')));
      return;
    default:
      break;
  }
  if (const std::uint8_t scan = ScanOfFinalLetter(final_byte)) {
    // "\x1b[1;5D" is the modern form; older terminals sent "\x1b[5D".
    if (values.size() == 1 && first > 1) modifier = first;
    EmitModified(events, scan, modifier);
  }
}

}  // namespace

std::optional<std::pair<int, int>> WindowSizeOfReport(std::string_view report) {
  if (!report.starts_with("8;") || !report.ends_with('t')) return std::nullopt;
  std::vector<int> values;
  if (!ParseParameters(report.substr(0, report.size() - 1), values) || values.size() != 3 ||
      values[1] < 1 || values[2] < 1)
    return std::nullopt;
  return std::pair(values[1], values[2]);
}

std::optional<int> CursorStyleOfReport(std::string_view report) {
  if (!report.starts_with("1$r") || !report.ends_with(" q")) return std::nullopt;
  const std::string_view digits = report.substr(3, report.size() - 5);
  int style = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), style);
  if (ec != std::errc() || ptr != digits.data() + digits.size() || style < 0 || style > 6)
    return std::nullopt;
  return style;
}

double EscDelayFromEnvironment(const char* value) {
  if (value == nullptr) return kDefaultEscDelay;
  const char* end = value + std::strlen(value);
  int milliseconds = 0;
  const auto [ptr, ec] = std::from_chars(value, end, milliseconds);
  if (ec != std::errc() || ptr != end || ptr == value || milliseconds < 0 || milliseconds > 10000)
    return kDefaultEscDelay;
  return milliseconds / 1000.0;
}

KeyDecoder::KeyDecoder(double esc_delay, TerminalCharset charset)
    : esc_delay_(esc_delay), charset_(std::move(charset)) {}

void KeyDecoder::AddSequence(std::string_view bytes, KeyPress key) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;
  for (auto& [known, known_key] : sequences_) {
    if (known == bytes) {
      known_key = key;
      return;
    }
  }
  sequences_.emplace_back(bytes, key);
}

void KeyDecoder::Feed(std::string_view bytes, double now, std::vector<InputEvent>& events) {
  if (bytes.empty()) return;
  // Bytes that waited past the delay before these arrived are decoded on their own: an Esc
  // followed by "[A" a second later is Esc, then "[" and "A".
  TimePassed(now, events);
  pending_.append(bytes);
  last_byte_time_ = now;
  Decode(false, events);
}

void KeyDecoder::TimePassed(double now, std::vector<InputEvent>& events) {
  if (const std::optional<double> deadline = Deadline(); deadline && now >= *deadline)
    Decode(true, events);
}

std::optional<double> KeyDecoder::Deadline() const {
  if (in_paste_) return last_byte_time_ + kPasteTimeout;
  if (pending_.empty()) return std::nullopt;
  return last_byte_time_ + esc_delay_;
}

void KeyDecoder::Decode(bool timed_out, std::vector<InputEvent>& events) {
  const std::string_view all(pending_);
  std::size_t done = 0;
  while (done < all.size() || (in_paste_ && timed_out)) {
    std::size_t used = 0;
    if (in_paste_) {
      used = TakePaste(all.substr(done), timed_out, events);
    } else if (all.substr(done).starts_with(kPasteStart)) {
      in_paste_ = true;
      paste_.clear();
      used = kPasteStart.size();
    } else {
      used = DecodeOne(all.substr(done), timed_out, events);
    }
    if (used == 0) break;
    done += used;
  }
  pending_.erase(0, done);
}

std::size_t KeyDecoder::TakePaste(std::string_view bytes, bool timed_out,
                                  std::vector<InputEvent>& events) {
  const std::size_t marker = bytes.find(kPasteEnd);
  const bool ends = marker != bytes.npos || timed_out;
  std::size_t text_end = marker != bytes.npos ? marker : bytes.size();
  if (!ends) {
    // Bytes that may be the start of the end marker wait for the next read.
    std::size_t keep = std::min(bytes.size(), kPasteEnd.size() - 1);
    while (keep > 0 && !kPasteEnd.starts_with(bytes.substr(bytes.size() - keep))) --keep;
    text_end -= keep;
  }
  paste_.append(bytes.substr(0, std::min(text_end, kLongestPaste - paste_.size())));
  if (!ends) return text_end;
  in_paste_ = false;
  std::string text = PasteText(paste_);
  paste_.clear();
  if (!text.empty()) events.push_back(InputEvent::Paste(std::move(text)));
  return marker != bytes.npos ? marker + kPasteEnd.size() : bytes.size();
}

// CR LF, CR and LF are each one line break; a tab stays; every other control character
// (an Esc among them) is dropped, so that nothing pasted acts as a key. The characters are
// read as typed ones, a letter and its combining mark composed; one that code page 437 has no
// code for is 0.
std::string KeyDecoder::PasteText(std::string_view bytes) const {
  std::string text;
  std::vector<InputEvent> typed;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t byte = Byte(bytes, i);
    if (byte == '\r' || byte == '\n') {
      text.push_back('\n');
      i += byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
    } else if (byte == '\t') {
      text.push_back('\t');
      ++i;
    } else if (byte < 0x20 || byte == 0x7f) {
      ++i;
    } else {
      typed.clear();
      i += DecodeCharacter(bytes.substr(i), true, typed);
      text.push_back(static_cast<char>(typed.back().key.ch));  // 0: not held
    }
  }
  return text;
}

std::size_t KeyDecoder::DecodeOne(std::string_view bytes, bool timed_out,
                                  std::vector<InputEvent>& events) const {
  const std::uint8_t first = Byte(bytes, 0);
  if (first == 0x1b) return DecodeEscape(bytes, timed_out, events);
  if (first < 0x20 || first == 0x7f) {
    EmitControl(events, first);
    return 1;
  }
  return DecodeCharacter(bytes, timed_out, events);
}

// A letter followed by a combining mark that composes with it into a letter of code page 437
// ("u" and U+0308: "ü") is that letter; a character cut off after a letter at the end of the
// bytes is awaited, since it may be such a mark. Any other mark is a character of its own,
// which code page 437 has no code for. Malformed UTF-8 gives one such character for each
// broken character (U+FFFD), and the byte that broke it starts afresh.
std::size_t KeyDecoder::DecodeCharacter(std::string_view bytes, bool timed_out,
                                        std::vector<InputEvent>& events) const {
  char32_t unicode = 0;
  std::size_t used = 1;
  const std::uint8_t first = Byte(bytes, 0);
  if (first < 0x80)
    unicode = first;
  else
    used = charset_.Decode(bytes, timed_out, unicode);
  if (used == 0) return 0;
  std::uint8_t code = TypedToCp437(unicode);
  if (first < 0x80 && used < bytes.size() && Byte(bytes, used) >= 0x80) {
    char32_t mark = 0;
    const std::size_t mark_used = charset_.Decode(bytes.substr(used), timed_out, mark);
    if (mark_used == 0) return 0;
    if (IsCombiningMark(mark)) {
      if (const std::uint8_t composed = ComposedCp437(unicode, mark)) {
        code = composed;
        used += mark_used;
      }
    }
  }
  EmitTyped(events, code);
  return used;
}

std::size_t KeyDecoder::DecodeEscape(std::string_view bytes, bool timed_out,
                                     std::vector<InputEvent>& events) const {
  if (bytes.size() == 1) {
    if (!timed_out) return 0;
    EmitKey(events, keych::kEscape);
    return 1;
  }
  // The terminal's own description first.
  bool could_grow = false;
  for (const auto& [sequence, key] : sequences_) {
    if (bytes.starts_with(sequence)) {
      EmitKey(events, key.ch, key.scan);
      return sequence.size();
    }
    if (std::string_view(sequence).starts_with(bytes)) could_grow = true;
  }
  if (could_grow && !timed_out) return 0;

  const char second = bytes[1];
  if (second == '[') return DecodeCsi(bytes, timed_out, events);
  if (second == 'P') return DecodeDcs(bytes, timed_out, events);
  if (second == 'O') return DecodeSs3(bytes, timed_out, events);
  if (second == kEsc) {
    // "\x1b\x1b[A" is rxvt's Alt+Up: the key without Alt. Two Esc bytes alone are two Esc
    // keys, unless they are the start of such a sequence.
    if (bytes.size() == 2 && !timed_out) return 0;
    if (bytes.size() > 2 && (bytes[2] == '[' || bytes[2] == 'O')) return 1;
    EmitKey(events, keych::kEscape);
    return 1;
  }
  const auto byte = static_cast<std::uint8_t>(second);
  if (byte < 0x20 || byte == 0x7f || byte >= 0x80) {
    // Alt with a control key or a non-ASCII character: the key without Alt. (Esc then
    // Backspace, say, would clear a whole entry line.)
    return 1;
  }
  // Esc and a printable character together: the terminal's form of Alt with that key. Alt
  // with a letter is a PC key; with anything else it is no key at all.
  if (const std::uint8_t scan = AltScanOfLetter(second)) EmitScan(events, scan);
  return 2;
}

// "\x1b[" parameters (0x30-0x3f), intermediates (0x20-0x2f), one final byte (0x40-0x7e).
// Besides: the Linux console's "\x1b[[A" .. "\x1b[[E" for F1-F5, the X10 mouse report
// "\x1b[M" and three bytes, and rxvt's "\x1b[2$" whose final byte is an intermediate.
std::size_t KeyDecoder::DecodeCsi(std::string_view bytes, bool timed_out,
                                  std::vector<InputEvent>& events) const {
  auto incomplete = [&]() -> std::size_t { return timed_out ? bytes.size() : 0; };
  if (bytes.size() < 3) return incomplete();
  if (bytes[2] == '[') {
    if (bytes.size() < 4) return incomplete();
    const std::uint8_t key = Byte(bytes, 3);
    // A byte that cannot end it ("\x1b[[" then "\x1b[A") starts afresh, like the CSI below.
    if (key < 0x40 || key > 0x7e) return 3;
    if (key >= 'A' && key <= 'E')
      EmitScan(events, static_cast<std::uint8_t>(scan::kF1 + key - 'A'));
    return 4;
  }
  if (bytes[2] == 'M') {
    if (bytes.size() < 6) return incomplete();
    const int code = Byte(bytes, 3) - 32;
    if ((code & 3) == 3 && !(code & 64))
      EmitMouse(events, 0, Byte(bytes, 4) - 32, Byte(bytes, 5) - 32, true);
    else
      EmitMouse(events, code, Byte(bytes, 4) - 32, Byte(bytes, 5) - 32, false);
    return 6;
  }
  std::size_t end = 2;
  while (end < bytes.size() && Byte(bytes, end) >= 0x30 && Byte(bytes, end) <= 0x3f) ++end;
  const std::string_view parameters = bytes.substr(2, end - 2);
  const std::size_t intermediates_start = end;
  while (end < bytes.size() && Byte(bytes, end) >= 0x20 && Byte(bytes, end) <= 0x2f) {
    if (bytes[end] == '$' && end == intermediates_start && !parameters.empty()) break;
    ++end;
  }
  if (end >= bytes.size()) return end > kLongestSequence ? bytes.size() : incomplete();
  const std::uint8_t final_byte = Byte(bytes, end);
  if (final_byte != '$' && (final_byte < 0x40 || final_byte > 0x7e)) {
    // Broken off by a byte that cannot belong to it: drop what came so far and decode that
    // byte afresh.
    return end;
  }
  if (end == intermediates_start) MapCsi(parameters, static_cast<char>(final_byte), events);
  return end + 1;
}

// The terminal's status report "\x1bP" digit "$r" ... "\x1b\\" (the answer to a status
// question) is a report; "\x1bP" and anything else is Alt+P, as typed.
std::size_t KeyDecoder::DecodeDcs(std::string_view bytes, bool timed_out,
                                  std::vector<InputEvent>& events) const {
  constexpr std::string_view kTerminator = "\x1b\\";
  const std::string_view form = bytes.substr(2, 3);  // digit, "$", "r"
  const bool report = form.size() >= 1 && (form[0] == '0' || form[0] == '1') &&
                      std::string_view("$r").starts_with(form.substr(1));
  if (report && form.size() == 3) {
    const std::size_t end = bytes.find(kTerminator, 2);
    if (end != bytes.npos) {
      events.push_back(InputEvent::Report(std::string(bytes.substr(2, end - 2))));
      return end + kTerminator.size();
    }
    if (!timed_out && bytes.size() <= kLongestSequence) return 0;
    return bytes.size();  // cut off or garbage: dropped
  }
  if (report && !timed_out) return 0;  // it may yet be a report
  if (bytes.size() == 2 && !timed_out) return 0;
  EmitScan(events, AltScanOfLetter('P'));
  return 2;
}

// "\x1bO" and one final byte, with an optional modifier between ("\x1bO5D").
std::size_t KeyDecoder::DecodeSs3(std::string_view bytes, bool timed_out,
                                  std::vector<InputEvent>& events) const {
  if (bytes.size() < 3) {
    if (!timed_out) return 0;
    EmitScan(events, AltScanOfLetter('O'));  // Esc and "O" alone: Alt+O
    return 2;
  }
  std::size_t end = 2;
  while (end < bytes.size() && Byte(bytes, end) >= 0x30 && Byte(bytes, end) <= 0x3f) ++end;
  if (end >= bytes.size()) return end > kLongestSequence || timed_out ? bytes.size() : 0;
  const char final_byte = bytes[end];
  if (Byte(bytes, end) < 0x40 || Byte(bytes, end) > 0x7e) return end;
  std::vector<int> values;
  int modifier = 1;
  if (ParseParameters(bytes.substr(2, end - 2), values) && !values.empty())
    modifier = values.back();

  static constexpr std::string_view kKeypad = "*+,-./0123456789";  // "\x1bOj" .. "\x1bOy"
  if (const std::uint8_t scan = ScanOfFinalLetter(final_byte)) {
    EmitModified(events, scan, modifier);
  } else if (final_byte == 'a' || final_byte == 'b') {  // rxvt: Ctrl+Up, Ctrl+Down
    EmitScan(events, final_byte == 'a' ? scan::kUp : scan::kDown);
  } else if (final_byte == 'c' || final_byte == 'd') {  // rxvt: Ctrl+Right, Ctrl+Left
    EmitScan(events, final_byte == 'c' ? scan::kCtrlRight : scan::kCtrlLeft);
  } else if (final_byte == 'M') {
    EmitKey(events, keych::kEnter);  // the keypad's Enter
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    EmitKey(events, static_cast<std::uint8_t>(kKeypad[final_byte - 'j']));
  } else if (final_byte == 'X') {
    EmitKey(events, '=');
  }
  return end + 1;
}

}  // namespace partshare
